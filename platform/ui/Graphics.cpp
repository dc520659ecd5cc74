/*
 * Turns colours, font descriptions, pens and brushes into Qt's terms, draws with them on a QImage
 * and encodes images as PNG. Pen, brush and font setters call OnChange only when a value really
 * changes; a canvas reads their current values at the time of a drawing call. Lines and shapes are
 * written straight into 32-bit pixel rows, so those methods first call SetImage to bring the image
 * into such a format, while text and pictures go through a short-lived QPainter. A bitmap owns its
 * image, lends it to its canvas by address and passes the canvas's change notices on.
 */
#include <kestrel/platform/ui/Graphics.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <new>
#include <string>
#include <utility>

#include <cerrno>
#include <csetjmp>
#include <cstring>

#include <png.h>

#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>

#include <kestrel/platform/rtl/Files.h>
#include <kestrel/platform/rtl/SysUtils.h>
#include <kestrel/platform/ui/Application.h>

namespace kes {

namespace {

// ------------------------------------------------------------------ colours

// The classic standard scheme, so layouts look the same on every desktop.
constexpr std::array<TColor, 25> SystemRGB = {
    RGB(192, 192, 192), // scroll bar
    RGB(0, 128, 128), // background
    RGB(0, 0, 128), // active caption
    RGB(128, 128, 128), // inactive caption
    RGB(192, 192, 192), // menu
    RGB(255, 255, 255), // window
    RGB(0, 0, 0), // window frame
    RGB(0, 0, 0), // menu text
    RGB(0, 0, 0), // window text
    RGB(255, 255, 255), // caption text
    RGB(192, 192, 192), // active border
    RGB(192, 192, 192), // inactive border
    RGB(128, 128, 128), // application work space
    RGB(0, 0, 128), // highlight
    RGB(255, 255, 255), // highlight text
    RGB(192, 192, 192), // button face
    RGB(128, 128, 128), // button shadow
    RGB(128, 128, 128), // grey text
    RGB(0, 0, 0), // button text
    RGB(192, 192, 192), // inactive caption text
    RGB(255, 255, 255), // button highlight
    RGB(0, 0, 0), // 3D dark shadow
    RGB(192, 192, 192), // 3D light
    RGB(0, 0, 0), // tooltip text
    RGB(255, 255, 225), // tooltip background
};

struct TColorName {
  const char* Name;
  TColor Value;
};

// First entry wins when a value has two names (clSilver before clLtGray).
constexpr TColorName ColorNames[] = {
    {"clBlack", clBlack},
    {"clMaroon", clMaroon},
    {"clGreen", clGreen},
    {"clOlive", clOlive},
    {"clNavy", clNavy},
    {"clPurple", clPurple},
    {"clTeal", clTeal},
    {"clGray", clGray},
    {"clSilver", clSilver},
    {"clRed", clRed},
    {"clLime", clLime},
    {"clYellow", clYellow},
    {"clBlue", clBlue},
    {"clFuchsia", clFuchsia},
    {"clAqua", clAqua},
    {"clWhite", clWhite},
    {"clNone", clNone},
    {"clScrollBar", clScrollBar},
    {"clBackground", clBackground},
    {"clActiveCaption", clActiveCaption},
    {"clInactiveCaption", clInactiveCaption},
    {"clMenu", clMenu},
    {"clWindow", clWindow},
    {"clWindowFrame", clWindowFrame},
    {"clMenuText", clMenuText},
    {"clWindowText", clWindowText},
    {"clCaptionText", clCaptionText},
    {"clActiveBorder", clActiveBorder},
    {"clInactiveBorder", clInactiveBorder},
    {"clAppWorkSpace", clAppWorkSpace},
    {"clHighlight", clHighlight},
    {"clHighlightText", clHighlightText},
    {"clBtnFace", clBtnFace},
    {"clBtnShadow", clBtnShadow},
    {"clGrayText", clGrayText},
    {"clBtnText", clBtnText},
    {"clInactiveCaptionText", clInactiveCaptionText},
    {"clBtnHighlight", clBtnHighlight},
    {"cl3DDkShadow", cl3DDkShadow},
    {"cl3DLight", cl3DLight},
    {"clInfoText", clInfoText},
    {"clInfoBk", clInfoBk},
    {"clLtGray", clLtGray},
    {"clDkGray", clDkGray},
};

// Compares byte by byte, ignoring case. The casts to unsigned char matter because tolower is
// undefined for negative values, which a plain char above 127 can have.
bool SameIdent(std::string_view A, std::string_view B) noexcept {
  return A.size() == B.size() && std::equal(A.begin(), A.end(), B.begin(), [](char X, char Y) {
           return std::tolower(static_cast<unsigned char>(X)) ==
               std::tolower(static_cast<unsigned char>(Y));
         });
}

// Tries SameIdent at each start position, so the search ignores case as well. An empty Part is
// found in whatever Text holds, even an empty one.
bool ContainsIdent(std::string_view Text, std::string_view Part) noexcept {
  if (Part.size() > Text.size()) return false;
  for (std::size_t I = 0; I + Part.size() <= Text.size(); ++I)
    if (SameIdent(Text.substr(I, Part.size()), Part)) return true;
  return false;
}

// a * b / c rounded half away from zero, the classic point/pixel conversion.
int MulDiv(int A, int B, int C) noexcept {
  // The product is formed in 64 bits, so two large ints cannot overflow it. Rounding works on the
  // magnitude and the sign is put back afterwards: MulDiv(-13, 72, 96) has P = -936, Q = (1872 +
  // 96) / 192 = 10, and returns -10. C must be positive.
  const long long P = static_cast<long long>(A) * B;
  const long long Q = (2 * (P < 0 ? -P : P) + C) / (2LL * C);
  return static_cast<int>(P < 0 ? -Q : Q);
}

// ------------------------------------------------------------------ Qt setup

// Fonts need a GUI application. Windows normally made one long before text
// is drawn; a bare canvas (tests, batch export) gets the package's own.
void EnsureGuiApplication() {
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return;
  (void)Application();
}

// ------------------------------------------------------------ pixel access

inline QRgb* Row(QImage& Image, int Y) { return reinterpret_cast<QRgb*>(Image.scanLine(Y)); }
// The const overload reads through constScanLine, which leaves a shared image shared; scanLine in
// the other overload makes a deep copy first if the pixels are shared. Both need four bytes a
// pixel, so the image must be in a 32-bit format.
inline const QRgb* Row(const QImage& Image, int Y) {
  return reinterpret_cast<const QRgb*>(Image.constScanLine(Y));
}

constexpr QRgb Opaque = 0xFF000000u;

// Pixel [X0, X1) of row Y in RGB Color, clipped to the image.
void FillSpan(QImage& Image, int Y, int X0, int X1, QRgb Color) {
  // Clipping here lets callers pass spans that lie partly or wholly outside: X0 = -3 and X1 = 4
  // fills pixels 0 to 3. An empty or reversed span draws nothing. The colour replaces what was
  // there, whatever the pen mode.
  if (Y < 0 || Y >= Image.height()) return;
  X0 = std::max(X0, 0);
  X1 = std::min(X1, Image.width());
  if (X0 >= X1) return;
  QRgb* P = Row(Image, Y);
  std::fill(P + X0, P + X1, Color);
}

// Whether pixel (X, Y) of an ellipse inscribed in a W x H box, relative to
// the box, has its centre inside the ellipse. Doubled coordinates keep it in
// integers and symmetric.
inline bool InEllipse(long long X, long long Y, long long W, long long H) noexcept {
  // DX and DY are twice the distance from the box centre to the pixel centre. In a 4 x 4 box pixel
  // (0, 0) has DX = DY = -3 and gives 288 > 256, outside; pixel (1, 0) gives 16 + 144 = 160,
  // inside.
  const long long DX = 2 * X + 1 - W, DY = 2 * Y + 1 - H;
  return DX * DX * H * H + DY * DY * W * W <= W * W * H * H;
}

// Per row of an ellipse's box, the span [first, last) of its pixels; rows of
// an ellipse are contiguous and symmetric about the centre.
struct TEllipseSpans {
  int Left = 0, Top = 0, W = 0, H = 0;
  std::vector<std::pair<int, int>> Spans; // box-relative

  // Only the left half of a row is searched; the right end mirrors it. With W = 4 the top row
  // finds X = 1 and stores {1, 3}. A row with no pixel inside stores {0, 0}, which Contains treats
  // as empty. A box with no area gets W = H = 0 and no spans, so Contains is false everywhere.
  TEllipseSpans(int L, int T, int R, int B) : Left(L), Top(T), W(R - L), H(B - T) {
    if (W <= 0 || H <= 0) {
      W = H = 0;
      return;
    }
    Spans.resize(static_cast<std::size_t>(H));
    for (int Y = 0; Y < H; ++Y) {
      int X = 0;
      const int Mid = (W - 1) / 2;
      while (X <= Mid && !InEllipse(X, Y, W, H)) ++X;
      Spans[static_cast<std::size_t>(Y)] = X > Mid ? std::pair{0, 0} : std::pair{X, W - X};
    }
  }
  // Absolute coordinates.
  bool Contains(int X, int Y) const noexcept {
    X -= Left;
    Y -= Top;
    if (Y < 0 || Y >= H) return false;
    const auto [A, B] = Spans[static_cast<std::size_t>(Y)];
    return X >= A && X < B;
  }
  // Inside and not touching the outside on any side.
  bool InInterior(int X, int Y) const noexcept {
    // Only the four direct neighbours are tested, not the diagonal ones, so the ring left over as
    // an outline may step diagonally from pixel to pixel.
    return Contains(X, Y) && Contains(X - 1, Y) && Contains(X + 1, Y) && Contains(X, Y - 1) &&
        Contains(X, Y + 1);
  }
};

// On-off run lengths of the dash styles for one-pixel pens.
const std::vector<int>& DashPattern(TPenStyle Style) {
  // Entries at even positions are drawn and those at odd positions are gaps. The lists have an
  // even length, so wrapping round starts again with a drawn run. An empty list means an unbroken
  // line, which is also what psSolid gets through the default case.
  static const std::vector<int> Solid;
  static const std::vector<int> Dash = {18, 6};
  static const std::vector<int> Dot = {3, 3};
  static const std::vector<int> DashDot = {9, 6, 3, 6};
  static const std::vector<int> DashDotDot = {9, 3, 3, 3, 3, 3};
  switch (Style) {
  case psDash: return Dash;
  case psDot: return Dot;
  case psDashDot: return DashDot;
  case psDashDotDot: return DashDotDot;
  default: return Solid;
  }
}

} // namespace

// ---------------------------------------------------------------- colours

TColor ColorToRGB(TColor Color) noexcept {
  const auto U = static_cast<std::uint32_t>(Color);
  // The top bit marks a system colour whose low byte is an index into SystemRGB: 0x80000005 picks
  // entry 5, the white of a window. An index past the table gives black. Other values lose their
  // top byte, leaving plain RGB.
  if (U & 0x80000000u) {
    const std::uint32_t Index = U & 0xFFu;
    return Index < SystemRGB.size() ? SystemRGB[Index] : clBlack;
  }
  return static_cast<TColor>(U & 0x00FFFFFFu);
}

// A TColor keeps red in its lowest byte and a QRgb keeps blue there, so the bytes must be swapped
// round: 0x000000FF becomes 0xFFFF0000. System colours are resolved first, and the result has full
// alpha.
QRgb ToQRgb(TColor Color) noexcept {
  const auto C = static_cast<std::uint32_t>(ColorToRGB(Color));
  return qRgb(static_cast<int>(C & 0xFF), static_cast<int>((C >> 8) & 0xFF),
              static_cast<int>((C >> 16) & 0xFF));
}

// Alpha is dropped, so a round trip through ToQRgb gives an opaque colour.
TColor FromQRgb(QRgb Value) noexcept { return RGB(qRed(Value), qGreen(Value), qBlue(Value)); }

QColor ToQColor(TColor Color) noexcept { return QColor(ToQRgb(Color)); }

TColor FromQColor(const QColor& Value) noexcept { return FromQRgb(Value.rgb()); }

std::optional<TColor> IdentToColor(std::string_view Ident) {
  for (const auto& C : ColorNames)
    if (SameIdent(Ident, C.Name)) return C.Value;
  return std::nullopt;
}

// Compares the stored value without resolving it, so a system colour keeps its own name rather
// than that of the plain colour it currently looks like.
std::optional<std::string> ColorToIdent(TColor Color) {
  for (const auto& C : ColorNames)
    if (C.Value == Color) return std::string(C.Name);
  return std::nullopt;
}

// The hexadecimal form is the one StringToColor reads back, so a colour without a name survives
// the round trip: 0x00123456 is written as $00123456.
std::string ColorToString(TColor Color) {
  if (auto Ident = ColorToIdent(Color)) return *Ident;
  char Buf[16];
  std::snprintf(Buf, sizeof Buf, "$%08X", static_cast<unsigned>(Color));
  return Buf;
}

// Accepts a colour name, hexadecimal after a $, or a decimal number. The whole text has to be used
// up, so trailing characters or blanks give nullopt, as does a lone $.
std::optional<TColor> StringToColor(std::string_view Text) {
  if (Text.empty()) return std::nullopt;
  if (auto C = IdentToColor(Text)) return C;
  const char* First = Text.data();
  const char* Last = Text.data() + Text.size();
  if (Text.front() == '$') {
    std::uint32_t U = 0;
    auto [End, Ec] = std::from_chars(First + 1, Last, U, 16);
    if (Ec != std::errc() || End != Last || Text.size() == 1) return std::nullopt;
    return static_cast<TColor>(U);
  }
  long long V = 0;
  auto [End, Ec] = std::from_chars(First, Last, V, 10);
  // Both signed and unsigned 32-bit spellings are allowed, since the top bit of a system colour
  // makes it negative when printed as an int: -2147483643 and 2147483653 both become 0x80000005.
  if (Ec != std::errc() || End != Last || V < INT32_MIN || V > UINT32_MAX) return std::nullopt;
  return static_cast<TColor>(static_cast<std::uint32_t>(V));
}

// ------------------------------------------------------------ font styles

namespace {
// The position of a name is the numeric value of its TFontStyle, which both functions below rely
// on, so the order must follow the enumeration.
constexpr const char* FontStyleIdents[] = {"fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"};
}

std::optional<TFontStyle> IdentToFontStyle(std::string_view Ident) {
  for (int I = 0; I < 4; ++I)
    if (SameIdent(Ident, FontStyleIdents[I])) return static_cast<TFontStyle>(I);
  return std::nullopt;
}

std::string FontStyleToIdent(TFontStyle Style) { return FontStyleIdents[Style & 3]; }

// ------------------------------------------------------------------ TFont

TFont::TFont(const TFont& Other)
    : FName(Other.FName), FHeight(Other.FHeight), FColor(Other.FColor), FStyle(Other.FStyle) {}

// Copies the look but not OnChange, so the target keeps its own listener; the copy constructor
// likewise leaves the handler out. An equal font causes no notification.
TFont& TFont::operator=(const TFont& Other) {
  if (this == &Other || SameFont(*this, Other)) return *this;
  FName = Other.FName;
  FHeight = Other.FHeight;
  FColor = Other.FColor;
  FStyle = Other.FStyle;
  Changed();
  return *this;
}

bool SameFont(const TFont& A, const TFont& B) noexcept {
  return A.FName == B.FName && A.FHeight == B.FHeight && A.FColor == B.FColor &&
      A.FStyle == B.FStyle;
}

void TFont::Changed() {
  if (OnChange) OnChange();
}

void TFont::SetName(const std::string& Value) {
  if (FName == Value) return;
  FName = Value;
  Changed();
}

void TFont::SetHeight(int Value) {
  if (FHeight == Value) return;
  FHeight = Value;
  Changed();
}

// A font given in points has a negative height, hence the sign change here and in SetSize. At 96
// pixels an inch, size 10 is stored as height -13, and -13 reads back as 10. Rounding means that
// not all heights survive such a round trip.
int TFont::Size() const noexcept { return -MulDiv(FHeight, 72, PixelsPerInch); }

void TFont::SetSize(int Value) { SetHeight(-MulDiv(Value, PixelsPerInch, 72)); }

void TFont::SetColor(TColor Value) {
  if (FColor == Value) return;
  FColor = Value;
  Changed();
}

void TFont::SetStyle(TFontStyles Value) {
  if (FStyle == Value) return;
  FStyle = Value;
  Changed();
}

// ------------------------------------------------------------ font mapping

namespace {

enum class TFace { Sans, Serif, Narrow, Mono };

// Matches whole names, ignoring case. A longer name such as "Arial Black" is therefore not found
// here and goes on to the later steps of MapFontFamily.
std::optional<TFace> KnownFace(std::string_view Name) {
  static constexpr std::pair<const char*, TFace> Known[] = {
      {"Arial", TFace::Sans},
      {"MS Sans Serif", TFace::Sans},
      {"Microsoft Sans Serif", TFace::Sans},
      {"MS Shell Dlg", TFace::Sans},
      {"MS Shell Dlg 2", TFace::Sans},
      {"System", TFace::Sans},
      {"Small Fonts", TFace::Sans},
      {"Tahoma", TFace::Sans},
      {"Verdana", TFace::Sans},
      {"Helvetica", TFace::Sans},
      {"Segoe UI", TFace::Sans},
      {"Times New Roman", TFace::Serif},
      {"Times", TFace::Serif},
      {"MS Serif", TFace::Serif},
      {"Georgia", TFace::Serif},
      {"Roman", TFace::Serif},
      {"Arial Narrow", TFace::Narrow},
      {"Courier New", TFace::Mono},
      {"Courier", TFace::Mono},
      {"Fixedsys", TFace::Mono},
      {"Terminal", TFace::Mono},
      {"Lucida Console", TFace::Mono},
  };
  for (const auto& [KnownName, Face] : Known)
    if (SameIdent(Name, KnownName)) return Face;
  return std::nullopt;
}

// Whether Family is installed, from the font database's list of families.
// QFontDatabase::hasFamily resolves aliases through fontconfig's whole rule
// set at every call (some 14 M instructions each, more than laying out and
// painting a window); the list is read once, when the database is filled,
// which drawing any text does anyway.
bool HasFamily(const QString& Family) {
  static const QStringList Families = QFontDatabase::families();
  return Families.contains(Family, Qt::CaseInsensitive);
}

QString FaceFamily(TFace Face) {
  static const std::map<TFace, std::pair<QString, QString>> Candidates = {
      {TFace::Sans, {"Liberation Sans", "DejaVu Sans"}},
      {TFace::Serif, {"Liberation Serif", "DejaVu Serif"}},
      {TFace::Narrow, {"Liberation Sans Narrow", "DejaVu Sans Condensed"}},
      {TFace::Mono, {"Liberation Mono", "DejaVu Sans Mono"}},
  };
  // Each TFace needs an entry in the map, because at() throws for a missing key. If neither family
  // is installed the preferred name is returned anyway and Qt chooses a substitute.
  const auto& [Preferred, Fallback] = Candidates.at(Face);
  if (HasFamily(Preferred)) return Preferred;
  if (HasFamily(Fallback)) return Fallback;
  return Preferred;
}

} // namespace

QString MapFontFamily(const std::string& Name) {
  // Has to come first: the font database queried below needs a GUI application object, and so do
  // the fonts that callers build from the result.
  EnsureGuiApplication();
  static std::map<std::string, QString> Cache;
  // Results are kept for the life of the process under the exact spelling of the name. The map has
  // no lock, so calls must not overlap between threads.
  if (auto It = Cache.find(Name); It != Cache.end()) return It->second;
  QString Family;
  if (auto Face = KnownFace(Name)) {
    Family = FaceFamily(*Face);
  } else if (const QString Q = QString::fromStdString(Name); !Q.isEmpty() && HasFamily(Q)) {
    Family = Q;
  } else if (ContainsIdent(Name, "Narrow") || ContainsIdent(Name, "Cond")) {
    Family = FaceFamily(TFace::Narrow);
  } else {
    Family = FaceFamily(TFace::Sans);
  }
  Cache.emplace(Name, Family);
  return Family;
}

QFont ToQFont(const TFont& Font) {
  const QString Family = MapFontFamily(Font.Name());
  QFont Q(Family);
  // Without antialiasing, glyph pixels take the text colour itself and no blended shades, and full
  // hinting fits the outlines to the pixel grid.
  Q.setStyleStrategy(QFont::StyleStrategy(QFont::NoAntialias | QFont::NoSubpixelAntialias));
  Q.setHintingPreference(QFont::PreferFullHinting);
  // A heavy face that is missing ("...Black") keeps its weight on the stand-in.
  const bool Heavy = Family != QString::fromStdString(Font.Name()) &&
      (ContainsIdent(Font.Name(), "Black") || ContainsIdent(Font.Name(), "Heavy") ||
       ContainsIdent(Font.Name(), "Bold"));
  Q.setWeight(Font.Style().Contains(fsBold) || Heavy ? QFont::Bold : QFont::Normal);
  Q.setItalic(Font.Style().Contains(fsItalic));
  Q.setUnderline(Font.Style().Contains(fsUnderline));
  Q.setStrikeOut(Font.Style().Contains(fsStrikeOut));
  int Pixels = Font.Height() < 0 ? -Font.Height() : Font.Height();
  if (Font.Height() > 0) {
    // A positive height is the whole cell; scale the em size to fit it.
    Q.setPixelSize(Pixels);
    // Measures a trial font whose em size equals the wanted cell, then shrinks in proportion. For
    // height 20 with a measured cell of 23, MulDiv(20, 20, 23) gives an em size of 17. A negative
    // height is already the em size and skips this.
    const int Cell = QFontMetrics(Q).height();
    if (Cell > 0) Pixels = std::max(1, MulDiv(Pixels, Pixels, Cell));
  }
  // Qt refuses a pixel size below 1, so a height of 0 ends up as 1.
  Q.setPixelSize(std::max(Pixels, 1));
  return Q;
}

// ------------------------------------------------------------- pen, brush

TPen::TPen(const TPen& Other)
    : FColor(Other.FColor), FWidth(Other.FWidth), FStyle(Other.FStyle), FMode(Other.FMode) {}

// As with fonts, OnChange stays with the target, and four equal values mean no notification. One
// assignment notifies once, however many of the values differ.
TPen& TPen::operator=(const TPen& Other) {
  if (this == &Other) return *this;
  if (FColor == Other.FColor && FWidth == Other.FWidth && FStyle == Other.FStyle &&
      FMode == Other.FMode)
    return *this;
  FColor = Other.FColor;
  FWidth = Other.FWidth;
  FStyle = Other.FStyle;
  FMode = Other.FMode;
  Changed();
  return *this;
}

void TPen::Changed() {
  if (OnChange) OnChange();
}

void TPen::SetColor(TColor Value) {
  if (FColor == Value) return;
  FColor = Value;
  Changed();
}

void TPen::SetWidth(int Value) {
  // The clamp comes before the comparison, so setting 0 on a pen of width 1 counts as no change.
  Value = std::max(Value, 1);
  if (FWidth == Value) return;
  FWidth = Value;
  Changed();
}

void TPen::SetStyle(TPenStyle Value) {
  if (FStyle == Value) return;
  FStyle = Value;
  Changed();
}

void TPen::SetMode(TPenMode Value) {
  if (FMode == Value) return;
  FMode = Value;
  Changed();
}

TBrush::TBrush(const TBrush& Other) : FColor(Other.FColor), FStyle(Other.FStyle) {}

TBrush& TBrush::operator=(const TBrush& Other) {
  if (this == &Other || (FColor == Other.FColor && FStyle == Other.FStyle)) return *this;
  FColor = Other.FColor;
  FStyle = Other.FStyle;
  Changed();
  return *this;
}

void TBrush::Changed() {
  if (OnChange) OnChange();
}

void TBrush::SetColor(TColor Value) {
  if (FColor == Value) return;
  FColor = Value;
  Changed();
}

void TBrush::SetStyle(TBrushStyle Value) {
  if (FStyle == Value) return;
  FStyle = Value;
  Changed();
}

// ----------------------------------------------------------------- TCanvas

namespace {

bool Is32Bit(const QImage& Image) {
  return Image.format() == QImage::Format_RGB32 || Image.format() == QImage::Format_ARGB32;
}

// One pixel in the pen's mode, clipped.
void PenPixel(QImage& Image, int X, int Y, QRgb Color, TPenMode Mode) {
  // pmNot ignores the colour. Drawing twice with pmXor restores the pixel: white xor red gives
  // 0x00FFFF, and xor red again gives 0xFFFFFF. Both modes force alpha back to full, since only
  // the colour bits should flip.
  if (X < 0 || Y < 0 || X >= Image.width() || Y >= Image.height()) return;
  QRgb& P = Row(Image, Y)[X];
  switch (Mode) {
  case pmCopy: P = Color; break;
  case pmNot: P = Opaque | (~P & 0x00FFFFFFu); break;
  case pmXor: P = Opaque | ((P ^ Color) & 0x00FFFFFFu); break;
  }
}

} // namespace

TCanvas::TCanvas(QImage* Image) { SetImage(Image); }

// The canvas does not own the image, so it has to outlive its use here. An image in another format
// is converted in place, which the owner sees too. Drawing methods call this again because the
// owner may have put a different image at the same address since.
void TCanvas::SetImage(QImage* Image) {
  FImage = Image;
  if (FImage && !FImage->isNull() && !Is32Bit(*FImage))
    *FImage = FImage->convertToFormat(QImage::Format_RGB32);
}

void TCanvas::Changed() {
  if (OnChange) OnChange();
}

void TCanvas::Refresh() { Changed(); }

TColor TCanvas::Pixels(int X, int Y) const noexcept {
  // A null image has width and height 0, so the range test covers it as well.
  if (!FImage || X < 0 || Y < 0 || X >= FImage->width() || Y >= FImage->height()) return clNone;
  return FromQRgb(FImage->pixel(X, Y));
}

void TCanvas::SetPixel(int X, int Y, TColor Color) noexcept {
  if (!FImage || X < 0 || Y < 0 || X >= FImage->width() || Y >= FImage->height()) return;
  SetImage(FImage);
  Row(*FImage, Y)[X] = ToQRgb(Color);
  Changed();
}

void TCanvas::LineTo(int X, int Y) {
  const TPoint From = FPenPos;
  // The pen moves even when nothing can be drawn, so a following LineTo starts from the right
  // place with a clear pen or without an image.
  FPenPos = {X, Y};
  if (!FImage || FImage->isNull() || FPen.Style() == psClear) return;
  SetImage(FImage);
  const QRgb Color = ToQRgb(FPen.Color());
  const TPenMode Mode = FPen.Mode();
  const int Width = FPen.Width();
  // Only one-pixel pens are dashed; wider ones draw unbroken. The pattern starts afresh with each
  // call, so the corners of a polyline begin with a drawn run.
  const std::vector<int>& Dashes = Width == 1 ? DashPattern(FPen.Style()) : DashPattern(psSolid);
  std::size_t Dash = 0;
  int DashLeft = Dashes.empty() ? 0 : Dashes[0];

  // Bresenham over max(|dx|, |dy|) steps: the end point is never plotted.
  const int DX = std::abs(X - From.X), DY = -std::abs(Y - From.Y);
  const int SX = From.X < X ? 1 : -1, SY = From.Y < Y ? 1 : -1;
  int Err = DX + DY;
  int PX = From.X, PY = From.Y;
  const int Steps = std::max(DX, -DY);
  // Leaving out the end point lets joined segments share a corner without plotting it twice, which
  // would cancel it in pmXor. From (0, 0) to (3, 1), Err starts at 2 and the loop plots (0, 0),
  // (1, 0) and (2, 1). A line of zero length plots nothing.
  for (int I = 0; I < Steps; ++I) {
    const bool On = Dashes.empty() || Dash % 2 == 0;
    if (On) {
      if (Width == 1) {
        PenPixel(*FImage, PX, PY, Color, Mode);
      } else {
        // A wide pen stamps a square around each step: width 3 covers offsets -1 to 1, width 2
        // covers 0 to 1. Neighbouring stamps overlap, so in pmNot and pmXor they would undo one
        // another; those modes therefore plot only the centre pixel.
        const int Lo = -(Width - 1) / 2;
        for (int OY = Lo; OY < Lo + Width; ++OY)
          for (int OX = Lo; OX < Lo + Width; ++OX)
            if (Mode == pmCopy)
              PenPixel(*FImage, PX + OX, PY + OY, Color, Mode);
            else if (OX == 0 && OY == 0)
              PenPixel(*FImage, PX, PY, Color, Mode);
      }
    }
    // Gaps use up steps just as drawn runs do: with {3, 3} three pixels are plotted and the next
    // three are passed over.
    if (!Dashes.empty() && --DashLeft == 0) {
      Dash = (Dash + 1) % Dashes.size();
      DashLeft = Dashes[Dash];
    }
    // E2 must be taken before either update, because both tests refer to the same old error. A
    // diagonal step passes both.
    const int E2 = 2 * Err;
    if (E2 >= DY) {
      Err += DY;
      PX += SX;
    }
    if (E2 <= DX) {
      Err += DX;
      PY += SY;
    }
  }
  Changed();
}

// Borrows the pen position to chain LineTo calls and puts it back, so the caller's position is
// unchanged. OnChange fires once for each segment, and a single point draws nothing.
void TCanvas::Polyline(const std::vector<TPoint>& Points) {
  if (Points.empty()) return;
  const TPoint Saved = FPenPos;
  FPenPos = Points.front();
  for (std::size_t I = 1; I < Points.size(); ++I) LineTo(Points[I].X, Points[I].Y);
  FPenPos = Saved;
}

void TCanvas::Rectangle(int X1, int Y1, int X2, int Y2) {
  if (!FImage || FImage->isNull()) return;
  SetImage(FImage);
  if (X1 > X2) std::swap(X1, X2);
  if (Y1 > Y2) std::swap(Y1, Y2);
  if (X1 == X2 || Y1 == Y2) return;
  // The right and bottom coordinates are exclusive. The fill stays inside the border, so pixels
  // drawn in pmNot or pmXor combine with the old picture and not with the brush. If the border is
  // wider than half the box, no pixel counts as inner and the pen covers it all.
  const int Edge = FPen.Style() == psClear ? 0 : FPen.Width();
  if (FBrush.Style() == bsSolid) {
    const QRgb Fill = ToQRgb(FBrush.Color());
    for (int Y = Y1 + Edge; Y < Y2 - Edge; ++Y) FillSpan(*FImage, Y, X1 + Edge, X2 - Edge, Fill);
  }
  if (Edge > 0) {
    const QRgb Color = ToQRgb(FPen.Color());
    for (int Y = Y1; Y < Y2; ++Y)
      for (int X = X1; X < X2; ++X) {
        const bool Inner = X >= X1 + Edge && X < X2 - Edge && Y >= Y1 + Edge && Y < Y2 - Edge;
        if (!Inner)
          PenPixel(*FImage, X, Y, Color, FPen.Mode());
        else
          X = X2 - Edge - 1; // skip the interior of the row
      }
  }
  Changed();
}

void TCanvas::Ellipse(int X1, int Y1, int X2, int Y2) {
  if (!FImage || FImage->isNull()) return;
  SetImage(FImage);
  if (X1 > X2) std::swap(X1, X2);
  if (Y1 > Y2) std::swap(Y1, Y2);
  const TEllipseSpans Outer(X1, Y1, X2, Y2);
  if (Outer.W == 0) return;
  // The outline is what lies between the outer ellipse and the interior of
  // the one inset by the pen width less one; width 1 gives the edge ring.
  const int Edge = FPen.Style() == psClear ? 0 : FPen.Width();
  const int Inset = std::max(Edge - 1, 0);
  // If the inset box has no area, Inner.W is 0 and the whole ellipse is drawn as outline. A clear
  // pen makes Edge 0, and then the brush reaches the outer edge.
  const TEllipseSpans Inner(X1 + Inset, Y1 + Inset, X2 - Inset, Y2 - Inset);
  const QRgb Fill = ToQRgb(FBrush.Color());
  const QRgb Color = ToQRgb(FPen.Color());
  const int Height = FImage->height(), Width = FImage->width();
  for (int Y = std::max(Y1, 0); Y < std::min(Y2, Height); ++Y) {
    const auto [A, B] = Outer.Spans[static_cast<std::size_t>(Y - Y1)];
    for (int X = std::max(X1 + A, 0); X < std::min(X1 + B, Width); ++X) {
      const bool Interior = Edge == 0 || (Inner.W > 0 && Inner.InInterior(X, Y));
      if (!Interior)
        PenPixel(*FImage, X, Y, Color, FPen.Mode());
      else if (FBrush.Style() == bsSolid)
        Row(*FImage, Y)[X] = Fill;
    }
  }
  Changed();
}

void TCanvas::FillRect(const TRect& R) {
  if (!FImage || FImage->isNull() || FBrush.Style() == bsClear) return;
  SetImage(FImage);
  const QRgb Fill = ToQRgb(FBrush.Color());
  for (int Y = std::max(R.Top, 0); Y < std::min(R.Bottom, FImage->height()); ++Y)
    FillSpan(*FImage, Y, R.Left, R.Right, Fill);
  Changed();
}

// Draws a frame one pixel wide inside R in the brush's colour; the pen plays no part and the brush
// style is not looked at. The side loop leaves out the first and last rows, which are already
// filled.
void TCanvas::FrameRect(const TRect& R) {
  if (!FImage || FImage->isNull() || R.Left >= R.Right || R.Top >= R.Bottom) return;
  SetImage(FImage);
  const QRgb Color = ToQRgb(FBrush.Color());
  FillSpan(*FImage, R.Top, R.Left, R.Right, Color);
  FillSpan(*FImage, R.Bottom - 1, R.Left, R.Right, Color);
  for (int Y = R.Top + 1; Y < R.Bottom - 1; ++Y) {
    FillSpan(*FImage, Y, R.Left, R.Left + 1, Color);
    FillSpan(*FImage, Y, R.Right - 1, R.Right, Color);
  }
  Changed();
}

void TCanvas::FloodFill(int X, int Y, TColor Color, TFillStyle FillStyle) {
  if (!FImage || FImage->isNull() || FBrush.Style() == bsClear) return;
  const int W = FImage->width(), H = FImage->height();
  if (X < 0 || Y < 0 || X >= W || Y >= H) return;
  SetImage(FImage);
  const QRgb Key = ToQRgb(Color) & 0x00FFFFFFu;
  auto Fillable = [&](QRgb P) {
    // With fsBorder the fill spreads until it meets Color; otherwise it spreads only over pixels
    // of that colour. Alpha is masked off on both sides of the comparison.
    return FillStyle == fsBorder ? (P & 0x00FFFFFFu) != Key : (P & 0x00FFFFFFu) == Key;
  };
  const QRgb Fill = ToQRgb(FBrush.Color());
  // Filled pixels may still match (a border fill in a colour other than the
  // border), so visited ones are remembered rather than recognised.
  std::vector<std::uint8_t> Done(static_cast<std::size_t>(W) * static_cast<std::size_t>(H), 0);
  auto Open = [&](int PX, int PY) {
    return !Done[static_cast<std::size_t>(PY) * static_cast<std::size_t>(W) +
                 static_cast<std::size_t>(PX)] &&
        Fillable(Row(*FImage, PY)[PX]);
  };
  // Scanline fill with an explicit stack: deep recursion would overflow on a
  // large surface.
  std::vector<TPoint> Stack;
  Stack.push_back({X, Y});
  while (!Stack.empty()) {
    const TPoint Seed = Stack.back();
    Stack.pop_back();
    // A pixel can be pushed from the row above and the row below, or be covered by another run
    // before its turn, so it is tested again when popped. This also handles a start pixel that may
    // not be filled.
    if (!Open(Seed.X, Seed.Y)) continue;
    int L = Seed.X, R = Seed.X + 1;
    while (L > 0 && Open(L - 1, Seed.Y)) --L;
    while (R < W && Open(R, Seed.Y)) ++R;
    QRgb* P = Row(*FImage, Seed.Y);
    std::uint8_t* D = &Done[static_cast<std::size_t>(Seed.Y) * static_cast<std::size_t>(W)];
    std::fill(P + L, P + R, Fill);
    std::fill(D + L, D + R, std::uint8_t{1});
    // One seed per unbroken stretch is enough, because popping it widens the run both ways, even
    // beyond L and R. If open pixels above are 2 to 4 and 7 to 8, only 2 and 7 are pushed.
    for (int NY : {Seed.Y - 1, Seed.Y + 1}) {
      if (NY < 0 || NY >= H) continue;
      bool InRun = false;
      for (int NX = L; NX < R; ++NX) {
        const bool O = Open(NX, NY);
        if (O && !InRun) Stack.push_back({NX, NY});
        InRun = O;
      }
    }
  }
  Changed();
}

int TCanvas::TextWidth(const std::string& Text) { return TextExtent(Text).cx; }

int TCanvas::TextHeight(const std::string& Text) { return TextExtent(Text).cy; }

// The height is the font's line height and does not depend on the text, so an empty string has
// width 0 but full height.
TSize TCanvas::TextExtent(const std::string& Text) {
  const QFontMetrics M(ToQFont(FFont));
  return {M.horizontalAdvance(QString::fromStdString(Text)), M.height()};
}

void TCanvas::TextRect(const TRect& R, int X, int Y, const std::string& Text) {
  if (!FImage || FImage->isNull()) return;
  SetImage(FImage);
  const QFont Q = ToQFont(FFont);
  const QFontMetrics M(Q);
  const QRect Clip(R.Left, R.Top, std::max(R.Width(), 0), std::max(R.Height(), 0));
  {
    // The inner block ends the painter before Changed runs. Qt allows one active painter on an
    // image, so a listener that paints on it would otherwise fail.
    QPainter P(FImage);
    P.setRenderHint(QPainter::Antialiasing, false);
    P.setRenderHint(QPainter::TextAntialiasing, false);
    P.setClipRect(Clip);
    if (FBrush.Style() == bsSolid) P.fillRect(Clip, ToQColor(FBrush.Color()));
    P.setFont(Q);
    P.setPen(ToQColor(FFont.Color()));
    // drawText expects the baseline, while Y is the top of the line, hence the added ascent.
    P.drawText(X, Y + M.ascent(), QString::fromStdString(Text));
  }
  Changed();
}

void TCanvas::TextOut(int X, int Y, const std::string& Text) {
  const TSize Extent = TextExtent(Text);
  TextRect(Rect(X, Y, X + Extent.cx, Y + Extent.cy), X, Y, Text);
  // Leaves the pen at the top right of the text, so a following TextOut at that position continues
  // the line. This happens even when there is no image to draw on.
  FPenPos = {X + Extent.cx, Y};
}

void TCanvas::Draw(int X, int Y, const QImage& Source) {
  if (!FImage || FImage->isNull() || Source.isNull()) return;
  SetImage(FImage);
  {
    QPainter P(FImage);
    P.drawImage(X, Y, Source);
  }
  Changed();
}

// ----------------------------------------------------------------- TBitmap

TBitmap::TBitmap() : FCanvas(&FImage) {
  // The canvas holds the address of FImage, so later code may replace the image's contents but
  // must keep using that same member. Drawing on the canvas reaches the bitmap's listener through
  // this handler, which looks up OnChange at the time of the call.
  FCanvas.OnChange = [this] {
    if (OnChange) OnChange();
  };
}

TBitmap::TBitmap(int Width, int Height) : TBitmap() { SetSize(Width, Height); }

void TBitmap::SetSize(int Width, int Height) {
  Width = std::max(Width, 0);
  Height = std::max(Height, 0);
  // Compares with the requested size, not the image's, as the two can differ: SetSize(10, 0)
  // leaves a null image but a width of 10.
  if (Width == FWidth && Height == FHeight) return;
  QImage Grown;
  if (Width > 0 && Height > 0) {
    Grown = QImage(Width, Height, QImage::Format_RGB32);
    Grown.fill(ToQRgb(clWhite));
    // Keeps the overlapping top-left part and leaves new area white. A null old image has height
    // 0, so nothing is copied. Copying whole QRgb values relies on the old image being 32-bit,
    // which SetSize and Assign both ensure.
    for (int Y = 0; Y < std::min(Height, FImage.height()); ++Y) {
      const QRgb* From = Row(std::as_const(FImage), Y);
      std::copy(From, From + std::min(Width, FImage.width()), Row(Grown, Y));
    }
  }
  FImage = std::move(Grown);
  FWidth = Width;
  FHeight = Height;
  if (OnChange) OnChange();
}

// Keeps alpha only if the source has it. Unlike SetSize, this notifies even when the size stays
// the same, since the pixels may differ.
void TBitmap::Assign(const QImage& Source) {
  FImage = Source.isNull()
      ? QImage()
      : Source.convertToFormat(Source.hasAlphaChannel() ? QImage::Format_ARGB32
                                                        : QImage::Format_RGB32);
  FWidth = FImage.width();
  FHeight = FImage.height();
  if (OnChange) OnChange();
}

void TBitmap::LoadFromFile(const std::string& FileName) {
  QImage Loaded;
  // Loading into a separate image first leaves the bitmap as it was when the file cannot be read.
  if (!Loaded.load(QString::fromStdString(FileName)))
    throw EReadError("Cannot load picture '" + FileName + "'");
  Assign(Loaded);
}

// ------------------------------------------------------------- PNG files

namespace {

// libpng reports errors by longjmp, so what its callbacks fill lives in the
// caller's frame and nothing with a destructor lives in WritePngRows.
struct TPngOutput {
  std::string* Bytes;
  bool OutOfMemory;
  char Message[256];
};

// libpng requires that an error handler does not return. The message is copied, cut to the buffer
// size if need be, before the jump back to the setjmp in WritePngRows.
void PngError(png_structp Png, png_const_charp Message) {
  auto* out = static_cast<TPngOutput*>(png_get_error_ptr(Png));
  std::snprintf(out->Message, sizeof out->Message, "%s", Message);
  png_longjmp(Png, 1);
}

void PngWarning(png_structp, png_const_charp) {}

// A failed append is recorded as a flag, so that EncodePng can report it as bad_alloc rather than
// as a picture error.
void PngWrite(png_structp Png, png_bytep Data, png_size_t Length) {
  auto* out = static_cast<TPngOutput*>(png_get_error_ptr(Png));
  try {
    out->Bytes->append(reinterpret_cast<const char*>(Data), Length);
  } catch (const std::bad_alloc&) {
    out->OutOfMemory = true;
    png_error(Png, "out of memory");
  }
}

void PngFlush(png_structp) {}

bool WritePngRows(const QImage& Image, bool Alpha, TPngOutput& Out) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &Out, PngError, PngWarning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  // Errors raised after this point come back here with a nonzero setjmp result. Both pointers were
  // set before the setjmp and are not changed between it and a jump, so their values can be relied
  // on for the clean-up.
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, info ? &info : nullptr);
    return false;
  }
  png_set_write_fn(png, &Out, PngWrite, PngFlush);
  // The lowest compression level and unfiltered rows trade file size for speed.
  png_set_compression_level(png, 1);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_set_IHDR(png, info, static_cast<png_uint_32>(Image.width()),
               static_cast<png_uint_32>(Image.height()), 8,
               Alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
  if (Image.dotsPerMeterX() > 0 && Image.dotsPerMeterY() > 0)
    png_set_pHYs(png, info, static_cast<png_uint_32>(Image.dotsPerMeterX()),
                 static_cast<png_uint_32>(Image.dotsPerMeterY()), PNG_RESOLUTION_METER);
  png_write_info(png, info);
  // Rows are passed on as they lie in memory, so Image must already hold 8-bit channels in R, G, B
  // order, with a fourth for alpha exactly when Alpha is set. EncodePng makes that conversion.
  for (int y = 0; y < Image.height(); ++y)
    png_write_row(png, const_cast<png_bytep>(Image.constScanLine(y)));
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

} // namespace

std::string EncodePng(const QImage& Image) {
  if (Image.isNull()) throw Exception("Cannot encode picture: the picture is empty");
  const bool alpha = Image.hasAlphaChannel();
  const QImage rows =
      Image.convertToFormat(alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
  std::string bytes;
  // A window picture compresses to a few bytes a pixel at most.
  bytes.reserve(static_cast<std::size_t>(rows.sizeInBytes()) / 4 + 1024);
  TPngOutput out{&bytes, false, {}};
  // The memory flag is tested first, because running out of memory also fills in Message.
  if (!WritePngRows(rows, alpha, out)) {
    if (out.OutOfMemory) throw std::bad_alloc();
    throw Exception(std::string("Cannot encode picture: ") + out.Message);
  }
  return bytes;
}

// Replaces the prefix of an encoding error with one that names the file: "Cannot encode picture:
// the picture is empty" becomes "Cannot write picture 'a.png': the picture is empty". Messages
// from EncodePng must therefore keep a colon and a space after their prefix. bad_alloc passes
// through unchanged, and nothing is written unless encoding succeeded.
void SavePng(const QImage& Image, const std::string& FileName) {
  std::string bytes;
  try {
    bytes = EncodePng(Image);
  } catch (const Exception& e) {
    throw Exception("Cannot write picture '" + FileName +
                    "': " + e.Message().substr(e.Message().find(": ") + 2));
  }
  WriteWholeFile(FileName, bytes, "picture");
}

} // namespace kes
