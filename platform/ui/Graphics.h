#pragma once
// Colours, fonts, pens, brushes and the raster canvas over a 32-bit image.
//
// Drawing is never antialiased and follows the classic raster rules, so every
// pixel a drawing call touches is predictable and testable:
//  - Rectangle, Ellipse, FillRect and FrameRect cover [Left, Right) x
//    [Top, Bottom): the last column and row are left alone;
//  - LineTo leaves out its end point, so a chain of LineTo calls draws each
//    shared vertex once;
//  - FloodFill never writes outside the image, and a start point outside it
//    fills nothing.
// Text needs a Qt GUI application (fonts come from the font database); the
// font and text calls start Application() when there is none yet.

#include <kestrel/platform/rtl/Export.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QColor>
#include <QFont>
#include <QImage>

namespace KES_API kes {

// ---------------------------------------------------------------- geometry

struct TPoint {
  int X = 0;
  int Y = 0;
  friend bool operator==(const TPoint&, const TPoint&) = default;
};

struct TSize {
  int cx = 0;
  int cy = 0;
  friend bool operator==(const TSize&, const TSize&) = default;
};

// Right and Bottom are exclusive.
struct TRect {
  int Left = 0;
  int Top = 0;
  int Right = 0;
  int Bottom = 0;
  int Width() const noexcept { return Right - Left; }
  int Height() const noexcept { return Bottom - Top; }
  friend bool operator==(const TRect&, const TRect&) = default;
};

constexpr TPoint Point(int X, int Y) noexcept { return {X, Y}; }
constexpr TRect Rect(int Left, int Top, int Right, int Bottom) noexcept {
  return {Left, Top, Right, Bottom};
}

// ------------------------------------------------------------------ colours

// A colour as an integer: 0x00BBGGRR for an RGB colour (red in the low
// byte), so form files can give colours as plain integers. Values with the
// top bit set (0x80000000 | index) name system colours, which ColorToRGB
// resolves to fixed RGB values.
using TColor = std::int32_t;

constexpr TColor RGB(int R, int G, int B) noexcept {
  return static_cast<TColor>((R & 0xFF) | ((G & 0xFF) << 8) | ((B & 0xFF) << 16));
}

inline constexpr TColor clBlack = RGB(0, 0, 0);
inline constexpr TColor clMaroon = RGB(128, 0, 0);
inline constexpr TColor clGreen = RGB(0, 128, 0);
inline constexpr TColor clOlive = RGB(128, 128, 0);
inline constexpr TColor clNavy = RGB(0, 0, 128);
inline constexpr TColor clPurple = RGB(128, 0, 128);
inline constexpr TColor clTeal = RGB(0, 128, 128);
inline constexpr TColor clGray = RGB(128, 128, 128);
inline constexpr TColor clSilver = RGB(192, 192, 192);
inline constexpr TColor clRed = RGB(255, 0, 0);
inline constexpr TColor clLime = RGB(0, 255, 0);
inline constexpr TColor clYellow = RGB(255, 255, 0);
inline constexpr TColor clBlue = RGB(0, 0, 255);
inline constexpr TColor clFuchsia = RGB(255, 0, 255);
inline constexpr TColor clAqua = RGB(0, 255, 255);
inline constexpr TColor clWhite = RGB(255, 255, 255);
inline constexpr TColor clLtGray = clSilver;
inline constexpr TColor clDkGray = clGray;
// No colour: what Pixels reads outside the image.
inline constexpr TColor clNone = 0x1FFFFFFF;

constexpr TColor SystemColor(int Index) noexcept {
  return static_cast<TColor>(0x80000000u | static_cast<unsigned>(Index));
}
inline constexpr TColor clScrollBar = SystemColor(0);
inline constexpr TColor clBackground = SystemColor(1);
inline constexpr TColor clActiveCaption = SystemColor(2);
inline constexpr TColor clInactiveCaption = SystemColor(3);
inline constexpr TColor clMenu = SystemColor(4);
inline constexpr TColor clWindow = SystemColor(5);
inline constexpr TColor clWindowFrame = SystemColor(6);
inline constexpr TColor clMenuText = SystemColor(7);
inline constexpr TColor clWindowText = SystemColor(8);
inline constexpr TColor clCaptionText = SystemColor(9);
inline constexpr TColor clActiveBorder = SystemColor(10);
inline constexpr TColor clInactiveBorder = SystemColor(11);
inline constexpr TColor clAppWorkSpace = SystemColor(12);
inline constexpr TColor clHighlight = SystemColor(13);
inline constexpr TColor clHighlightText = SystemColor(14);
inline constexpr TColor clBtnFace = SystemColor(15);
inline constexpr TColor clBtnShadow = SystemColor(16);
inline constexpr TColor clGrayText = SystemColor(17);
inline constexpr TColor clBtnText = SystemColor(18);
inline constexpr TColor clInactiveCaptionText = SystemColor(19);
inline constexpr TColor clBtnHighlight = SystemColor(20);
inline constexpr TColor cl3DDkShadow = SystemColor(21);
inline constexpr TColor cl3DLight = SystemColor(22);
inline constexpr TColor clInfoText = SystemColor(23);
inline constexpr TColor clInfoBk = SystemColor(24);

// The RGB value of Color (0x00BBGGRR): system colours map to fixed values
// (clBtnFace is silver, clWindow and clBtnHighlight white, clWindowText
// black; unknown system colours black), RGB colours keep their low 24 bits.
TColor ColorToRGB(TColor Color) noexcept;
QColor ToQColor(TColor Color) noexcept;
// The RGB colour of Value; alpha is dropped.
TColor FromQColor(const QColor& Value) noexcept;
QRgb ToQRgb(TColor Color) noexcept;
TColor FromQRgb(QRgb Value) noexcept;

// The identifier of a named colour ("clNavy"), else "$00BBGGRR" in hex.
std::string ColorToString(TColor Color);
// A colour identifier (case-insensitive), "$hex" or a decimal integer;
// nothing when Text is none of these.
std::optional<TColor> StringToColor(std::string_view Text);
// The value of a colour identifier ("clNavy"), case-insensitive.
std::optional<TColor> IdentToColor(std::string_view Ident);
// The identifier of Color when it is a named colour.
std::optional<std::string> ColorToIdent(TColor Color);

// ------------------------------------------------------------ font, pen, brush

enum TFontStyle : std::uint8_t { fsBold, fsItalic, fsUnderline, fsStrikeOut };

// A set of TFontStyle, as form files write it: [fsBold, fsItalic].
class TFontStyles {
public:
  constexpr TFontStyles() noexcept = default;
  constexpr TFontStyles(std::initializer_list<TFontStyle> Styles) noexcept {
    for (TFontStyle S : Styles) FBits |= Bit(S);
  }
  constexpr bool Contains(TFontStyle S) const noexcept { return (FBits & Bit(S)) != 0; }
  constexpr bool Empty() const noexcept { return FBits == 0; }
  constexpr TFontStyles& Include(TFontStyle S) noexcept {
    FBits |= Bit(S);
    return *this;
  }
  constexpr TFontStyles& Exclude(TFontStyle S) noexcept {
    FBits = static_cast<std::uint8_t>(FBits & ~Bit(S));
    return *this;
  }
  friend constexpr bool operator==(TFontStyles, TFontStyles) noexcept = default;

private:
  static constexpr std::uint8_t Bit(TFontStyle S) noexcept {
    return static_cast<std::uint8_t>(1u << S);
  }
  std::uint8_t FBits = 0;
};

// "fsBold" <-> fsBold, case-insensitive.
std::optional<TFontStyle> IdentToFontStyle(std::string_view Ident);
std::string FontStyleToIdent(TFontStyle Style);

// Screen resolution used to convert point sizes to pixels; fixed so that
// layouts do not depend on the display.
inline constexpr int PixelsPerInch = 96;

// Font of text drawn on a canvas and of controls. Height follows the classic
// convention: a negative value is the character height in pixels (-13 means
// 13 pixels); a positive one is the cell height, internal leading included.
// Size is in points at PixelsPerInch: Size 8 is Height -11. The default font
// is "MS Sans Serif", Height -11, black, regular.
class TFont {
public:
  TFont() = default;
  // Copies the attributes only, not OnChange.
  TFont(const TFont& Other);
  TFont& operator=(const TFont& Other);
  void Assign(const TFont& Source) { *this = Source; }

  const std::string& Name() const noexcept { return FName; }
  void SetName(const std::string& Value);
  int Height() const noexcept { return FHeight; }
  void SetHeight(int Value);
  // -Height * 72 / PixelsPerInch, rounded.
  int Size() const noexcept;
  void SetSize(int Value);
  TColor Color() const noexcept { return FColor; }
  void SetColor(TColor Value);
  TFontStyles Style() const noexcept { return FStyle; }
  void SetStyle(TFontStyles Value);

  // Called after any attribute changed (not when a setter changes nothing).
  std::function<void()> OnChange;

  friend bool SameFont(const TFont& A, const TFont& B) noexcept;

private:
  void Changed();
  std::string FName = "MS Sans Serif";
  int FHeight = -11;
  TColor FColor = clBlack;
  TFontStyles FStyle;
};

// The installed face that draws text of the family Name. The classic faces
// map to metric-compatible ones: "Arial", "MS Sans Serif", "System" and other
// sans faces to Liberation Sans; "Times New Roman" and serif faces to
// Liberation Serif; "Arial Narrow" and condensed faces (names containing
// "Narrow" or "Cond") to Liberation Sans Narrow; "Courier New" to Liberation
// Mono. DejaVu faces stand in when Liberation is missing. A name the font
// database knows is used as it is; anything else is a sans face.
QString MapFontFamily(const std::string& Name);
// Font with a pixel size, no antialiasing and no hinting surprises, so text
// pixels are exact. Font.Color is not part of a QFont.
QFont ToQFont(const TFont& Font);

// Image as the bytes of a PNG file with its pixels exactly (an opaque image
// as RGB, one with an alpha channel as RGBA), at zlib's fastest level and
// without row filters: a window picture is long runs of a few colours, which
// the filters' trials do not make smaller. Exception for an empty image.
std::string EncodePng(const QImage& Image);
// EncodePng written to FileName whole or not at all (WriteWholeFile of
// platform/rtl/Files.h): the whole new picture or what was there before;
// Exception with the file and the system's reason when it cannot be written.
void SavePng(const QImage& Image, const std::string& FileName);

enum TPenStyle : std::uint8_t {
  psSolid,
  psDash,
  psDot,
  psDashDot,
  psDashDotDot,
  psClear,
  psInsideFrame
};
// How the pen combines with what is there: pmCopy paints its colour, pmNot
// inverts the destination, pmXor exclusive-ors its colour into it.
enum TPenMode : std::uint8_t { pmCopy, pmNot, pmXor };

class TPen {
public:
  TPen() = default;
  TPen(const TPen& Other);
  TPen& operator=(const TPen& Other);
  void Assign(const TPen& Source) { *this = Source; }

  TColor Color() const noexcept { return FColor; }
  void SetColor(TColor Value);
  // Widths below 1 draw as 1.
  int Width() const noexcept { return FWidth; }
  void SetWidth(int Value);
  TPenStyle Style() const noexcept { return FStyle; }
  void SetStyle(TPenStyle Value);
  TPenMode Mode() const noexcept { return FMode; }
  void SetMode(TPenMode Value);

  std::function<void()> OnChange;

private:
  void Changed();
  TColor FColor = clBlack;
  int FWidth = 1;
  TPenStyle FStyle = psSolid;
  TPenMode FMode = pmCopy;
};

enum TBrushStyle : std::uint8_t { bsSolid, bsClear };

class TBrush {
public:
  TBrush() = default;
  TBrush(const TBrush& Other);
  TBrush& operator=(const TBrush& Other);
  void Assign(const TBrush& Source) { *this = Source; }

  TColor Color() const noexcept { return FColor; }
  void SetColor(TColor Value);
  TBrushStyle Style() const noexcept { return FStyle; }
  void SetStyle(TBrushStyle Value);

  std::function<void()> OnChange;

private:
  void Changed();
  TColor FColor = clWhite;
  TBrushStyle FStyle = bsSolid;
};

// ------------------------------------------------------------------ canvas

// fsBorder: fill every connected pixel that is not the given colour;
// fsSurface: fill every connected pixel that has the given colour.
enum TFillStyle : std::uint8_t { fsSurface, fsBorder };

// Draws on a 32-bit QImage that it does not own (a TBitmap's, or any other
// image that outlives the canvas). Coordinates outside the image are clipped;
// nothing is ever written outside it. A canvas without an image draws nothing
// and reads clNone.
class TCanvas {
public:
  explicit TCanvas(QImage* Image = nullptr);
  TCanvas(const TCanvas&) = delete;
  TCanvas& operator=(const TCanvas&) = delete;

  // An image in another format is converted to 32 bits in place.
  void SetImage(QImage* Image);
  QImage* Image() const noexcept { return FImage; }

  TPen& Pen() noexcept { return FPen; }
  TBrush& Brush() noexcept { return FBrush; }
  TFont& Font() noexcept { return FFont; }

  TPoint PenPos() const noexcept { return FPenPos; }
  void SetPenPos(TPoint Value) noexcept { FPenPos = Value; }
  void MoveTo(int X, int Y) noexcept { FPenPos = {X, Y}; }
  // A line with the pen from PenPos up to, not including, (X, Y); then
  // PenPos is (X, Y). A line to PenPos itself draws nothing. Pens wider
  // than 1 stamp a Width x Width square along the line; the dash styles
  // apply to width 1 only.
  void LineTo(int X, int Y);
  // Lines through Points (LineTo rules, so the last point is left out);
  // PenPos is not used and does not change.
  void Polyline(const std::vector<TPoint>& Points);

  // Filled with the brush and outlined with the pen inside [X1, X2) x
  // [Y1, Y2); corners given in any order. A pen wider than 1 draws inward;
  // outlines are solid whatever the pen style, and a clear pen leaves the
  // brush to fill the whole box.
  void Rectangle(int X1, int Y1, int X2, int Y2);
  void Rectangle(const TRect& R) { Rectangle(R.Left, R.Top, R.Right, R.Bottom); }
  // The ellipse inscribed in [X1, X2) x [Y1, Y2): a pixel belongs to it when
  // its centre lies inside; its outline is the ring of pixels that touch the
  // outside on a side.
  void Ellipse(int X1, int Y1, int X2, int Y2);
  void Ellipse(const TRect& R) { Ellipse(R.Left, R.Top, R.Right, R.Bottom); }
  // Rect with the brush and no outline; nothing with a clear brush.
  void FillRect(const TRect& R);
  // A one-pixel frame just inside Rect in the brush colour.
  void FrameRect(const TRect& R);

  // Fills with the brush colour from (X, Y) over the 4-connected area that
  // FillStyle describes (see TFillStyle). A start outside the image, a start
  // on the border colour (fsBorder) or off the surface colour (fsSurface),
  // and a clear brush fill nothing.
  void FloodFill(int X, int Y, TColor Color, TFillStyle FillStyle);

  // Text in the font and Font.Color with its top-left corner at (X, Y), on a
  // background of the brush colour unless the brush is clear. Only pixels of
  // [X, X + TextWidth) x [Y, Y + TextHeight) change. PenPos moves to
  // (X + TextWidth(Text), Y).
  void TextOut(int X, int Y, const std::string& Text);
  // TextOut at (X, Y) clipped to Rect; a solid brush fills all of Rect.
  void TextRect(const TRect& R, int X, int Y, const std::string& Text);
  int TextWidth(const std::string& Text);
  // The font's cell height (ascent plus descent), the same for every text.
  int TextHeight(const std::string& Text);
  TSize TextExtent(const std::string& Text);

  // The RGB colour of a pixel; clNone outside the image.
  TColor Pixels(int X, int Y) const noexcept;
  // Writing outside the image does nothing.
  void SetPixel(int X, int Y, TColor Color) noexcept;

  // Copies Source with its top-left corner at (X, Y), clipped.
  void Draw(int X, int Y, const QImage& Source);

  // Drawing state is applied on every call, so this only signals a change.
  void Refresh();

  // Called after every drawing call that may have changed pixels, so the
  // control showing the image can repaint.
  std::function<void()> OnChange;

private:
  void Changed();
  QImage* FImage = nullptr;
  TPen FPen;
  TBrush FBrush;
  TFont FFont;
  TPoint FPenPos;
};

// A 32-bit image with its own canvas. A new bitmap is empty (0 x 0); growing
// keeps the old pixels at the top left and paints the new area white.
class TBitmap {
public:
  TBitmap();
  TBitmap(int Width, int Height);
  TBitmap(const TBitmap&) = delete;
  TBitmap& operator=(const TBitmap&) = delete;

  int Width() const noexcept { return FWidth; }
  int Height() const noexcept { return FHeight; }
  void SetWidth(int Value) { SetSize(Value, Height()); }
  void SetHeight(int Value) { SetSize(Width(), Value); }
  // Negative sizes count as 0.
  void SetSize(int Width, int Height);
  bool Empty() const noexcept { return FWidth == 0 || FHeight == 0; }

  TCanvas& Canvas() noexcept { return FCanvas; }
  QImage& Image() noexcept { return FImage; }
  const QImage& Image() const noexcept { return FImage; }

  // Takes size and pixels of Source, converted to 32 bits (with alpha when
  // Source has it, so pictures keep their transparent parts).
  void Assign(const QImage& Source);
  void Assign(const TBitmap& Source) { Assign(Source.Image()); }
  // Reads a picture file or resource (":/kestrel/…"); throws EReadError
  // naming the file when it cannot be read, and keeps the old picture then.
  void LoadFromFile(const std::string& FileName);

  // Called after the size or the picture changed, and after drawing on
  // Canvas() (the bitmap owns its canvas's OnChange for this).
  std::function<void()> OnChange;

private:
  int FWidth = 0;
  int FHeight = 0;
  QImage FImage;
  TCanvas FCanvas;
};

} // namespace kes
