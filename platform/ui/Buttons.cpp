/*
 * Implements two buttons that keep their state in their own fields and copy it to a Qt widget.
 * Setters store the value first and touch the widget only if one exists, so properties can be set
 * before it is created; UpdateWidget then applies the stored state. Both buttons share the glyph
 * code, which cuts one picture into icon states and remembers the file it was loaded from. Clicks
 * travel the other way, from the Qt signal into Click().
 */
#include <kestrel/platform/ui/Buttons.h>

#include <kestrel/platform/rtl/Published.h>
#include <kestrel/platform/ui/FormLoader.h>
#include <kestrel/platform/ui/Forms.h>

#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QToolButton>

namespace kes {

// ------------------------------------------------------------ TGlyph

QIcon TGlyph::Icon() const {
  // The picture is cut into FNumGlyphs equal columns, so 36x18 with two glyphs gives two 18x18
  // parts. A remainder is dropped on the right, and a picture narrower than the count gives an
  // empty icon.
  const QImage& all = FBitmap.Image();
  if (all.isNull() || all.width() == 0 || all.height() == 0) return QIcon();
  const int w = all.width() / FNumGlyphs;
  if (w == 0) return QIcon();
  // Taken from the whole picture, so every state shares the first glyph's bottom-left colour.
  // Alpha is masked off here and in the comparison below, so only red, green and blue decide a
  // match.
  const QRgb clear = all.pixel(0, all.height() - 1) & 0xFFFFFFu;
  auto state = [&](int index) {
    QImage part = all.copy(index * w, 0, w, all.height()).convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < part.height(); ++y) {
      auto* row = reinterpret_cast<QRgb*>(part.scanLine(y));
      for (int x = 0; x < part.width(); ++x)
        if ((row[x] & 0xFFFFFFu) == clear) row[x] = 0;
    }
    return QPixmap::fromImage(part);
  };
  QIcon icon;
  icon.addPixmap(state(0), QIcon::Normal);
  // Glyphs past the second are not used. With just one, Qt derives the disabled look from the
  // normal icon.
  if (FNumGlyphs >= 2) icon.addPixmap(state(1), QIcon::Disabled);
  return icon;
}

namespace {

// The pictures of the standard kinds, drawn once: a green tick and a red
// cross on a magenta background that the bottom-left rule makes clear.
QImage KindGlyph(TBitBtnKind Kind) {
  // The other kinds get a null image, which leaves them without a picture.
  if (Kind != bkOK && Kind != bkCancel) return QImage();
  QImage image(18, 18, QImage::Format_RGB32);
  // No stroke below reaches pixel (0, 17), so it stays magenta and marks the background as clear.
  // The painter does not antialias by default, so no blended magenta fringe survives the exact
  // colour match.
  image.fill(QColor(255, 0, 255));
  QPainter p(&image);
  if (Kind == bkOK) {
    p.setPen(QPen(QColor(0, 128, 0), 3, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    const QPoint tick[] = {{3, 9}, {7, 13}, {14, 4}};
    p.drawPolyline(tick, 3);
  } else {
    p.setPen(QPen(QColor(192, 0, 0), 3));
    p.drawLine(4, 4, 13, 13);
    p.drawLine(13, 4, 4, 13);
  }
  return image;
}

struct TKindInfo {
  const char* Caption;
  TModalResult Result;
};

// The "&" marks the letter Qt uses as the keyboard shortcut. Kinds with mrNone leave the form's
// modal result alone when clicked.
TKindInfo KindInfo(TBitBtnKind Kind) {
  switch (Kind) {
  case bkOK: return {"OK", mrOk};
  case bkCancel: return {"Cancel", mrCancel};
  case bkHelp: return {"&Help", mrNone};
  case bkYes: return {"&Yes", mrYes};
  case bkNo: return {"&No", mrNo};
  case bkClose: return {"&Close", mrNone};
  case bkAbort: return {"Abort", mrAbort};
  case bkRetry: return {"&Retry", mrRetry};
  case bkIgnore: return {"&Ignore", mrIgnore};
  case bkAll: return {"&All", mrNone};
  case bkCustom: break;
  }
  return {"", mrNone};
}

// An empty name forgets the file but keeps the picture. Otherwise the name is stored after the
// load, so a load that throws leaves the old name in place.
void SetGlyphPicture(TGlyph& Glyph, std::string& File, const std::string& Name) {
  if (Name.empty()) {
    File.clear();
    return;
  }
  Glyph.Bitmap().Assign(LoadFormPicture(Name));
  File = Name;
}

void SetGlyphBytes(TGlyph& Glyph, std::string& File, const std::vector<unsigned char>& Bytes) {
  if (Bytes.empty())
    Glyph.Bitmap().SetSize(0, 0);
  else
    Glyph.Bitmap().Assign(PictureFromBytes(Bytes));
  // The picture now comes from bytes, so an earlier file name no longer describes it.
  File.clear();
}

void ApplyLook(QAbstractButton* Button, const TControl& Control, const TGlyph& Glyph) {
  Button->setText(QString::fromStdString(Control.Caption()));
  Button->setIcon(Glyph.Icon());
  // The icon size is that of one glyph, not of the whole strip: a 36x18 picture with two glyphs
  // shows at 18x18.
  if (!Glyph.Bitmap().Empty())
    Button->setIconSize(QSize(Glyph.Bitmap().Width() / Glyph.NumGlyphs(), Glyph.Bitmap().Height()));
  Button->setFont(Control.QtFont());
  QPalette palette = Button->palette();
  palette.setColor(QPalette::ButtonText, ToQColor(Control.Font().Color()));
  palette.setColor(QPalette::Button, ToQColor(Control.Color()));
  Button->setPalette(palette);
}

} // namespace

// ------------------------------------------------------------ TGlyphButton

TPublishedProperties& TGlyphButton::AddGlyphProperties(TPublishedProperties& Table) {
  using T = TGlyphButton;
  return Table.Integer("Margin", &T::Margin, &T::SetMargin)
      .Integer("Spacing", &T::Spacing, &T::SetSpacing)
      .Integer("NumGlyphs", &T::NumGlyphs, &T::SetNumGlyphs, 1, 4)
      .String("Glyph.File", &T::GlyphFile, &T::SetGlyphFile)
      .Binary("Glyph.Data", &T::GlyphData, &T::SetGlyphData);
}

void TGlyphButton::SetGlyphFile(const std::string& Name) {
  SetGlyphPicture(FGlyph, FGlyphFile, Name);
  if (FWidget) UpdateWidget();
}

std::vector<unsigned char> TGlyphButton::GlyphData() const {
  return PictureToBytes(FGlyph.Bitmap().Image());
}

void TGlyphButton::SetGlyphData(const std::vector<unsigned char>& Bytes) {
  SetGlyphBytes(FGlyph, FGlyphFile, Bytes);
  if (FWidget) UpdateWidget();
}

void TGlyphButton::SetNumGlyphs(int Value) {
  FGlyph.SetNumGlyphs(Value);
  if (FWidget) UpdateWidget();
}

void TGlyphButton::CaptionChanged() {
  if (FWidget) UpdateWidget();
  TControl::CaptionChanged();
}

// ------------------------------------------------------------ TBitBtn

TBitBtn::TBitBtn(TComponent* AOwner) : TGlyphButton(AOwner) { SetBounds(0, 0, 75, 25); }

// The click handler connected in CreateWidget captures this, so the widget must not outlive the
// button.
TBitBtn::~TBitBtn() { delete FWidget.data(); }

// The kind names stand in the order of TBitBtnKind, counted from 0 (bkClose is 6); keep the two
// lists in step. AddGlyphProperties returns a reference to the temporary table, which is copied
// into the static one before the temporary ends.
const TPublishedProperties* TBitBtn::Published() const {
  using T = TBitBtn;
  // The glyph's properties come last, in the same order for both buttons.
  static const TPublishedProperties table =
      AddGlyphProperties(TPublishedProperties("TBitBtn", TControl::Published())
                             .Enum("Kind", &T::Kind, &T::SetKind,
                                   {"bkCustom", "bkOK", "bkCancel", "bkHelp", "bkYes", "bkNo",
                                    "bkClose", "bkAbort", "bkRetry", "bkIgnore", "bkAll"})
                             .String("Caption", &T::Caption, &T::SetCaption)
                             .Integer("ModalResult", &T::ModalResult, &T::SetModalResult)
                             .Boolean("Default", &T::Default, &T::SetDefault)
                             .Boolean("Cancel", &T::Cancel, &T::SetCancel));
  return &table;
}

// Changing to bkCustom keeps the caption, result and glyph already there; any other new kind
// overwrites them. Properties that should differ from the kind's values must therefore be set
// after it.
void TBitBtn::SetKind(TBitBtnKind Value) {
  if (Value == FKind) return;
  FKind = Value;
  if (Value == bkCustom) return;
  const TKindInfo info = KindInfo(Value);
  FModalResult = info.Result;
  if (Value == bkOK) FDefault = true;
  if (Value == bkCancel) FCancel = true;
  FGlyph.Bitmap().Assign(KindGlyph(Value));
  FGlyph.SetNumGlyphs(1);
  // The drawn glyph replaces whatever a file supplied, so the file name goes too.
  FGlyphFile.clear();
  SetCaption(info.Caption);
  if (FWidget) UpdateWidget();
}

void TBitBtn::SetDefault(bool Value) {
  FDefault = Value;
  if (FWidget) static_cast<QPushButton*>(FWidget.data())->setDefault(Value);
}

void TBitBtn::Click() {
  if (TForm* form = ParentForm()) {
    // A modal result takes precedence over closing. bkClose starts with mrNone and so reaches
    // Close(), unless a result was set on it later.
    if (FModalResult != mrNone)
      form->SetModalResult(FModalResult);
    else if (FKind == bkClose)
      form->Close();
  }
  TControl::Click();
}

QWidget* TBitBtn::CreateWidget(QWidget* ParentWidget) {
  auto* button = new QPushButton(ParentWidget);
  // Qt turns auto-default on for push buttons inside a dialog, which would let Enter press a
  // button other than the one marked Default.
  button->setAutoDefault(false);
  QObject::connect(button, &QPushButton::clicked, button, [this] { Click(); });
  return button;
}

void TBitBtn::UpdateWidget() {
  auto* button = static_cast<QPushButton*>(FWidget.data());
  ApplyLook(button, *this, FGlyph);
  button->setDefault(FDefault);
}

// ------------------------------------------------------------ TSpeedButton

TSpeedButton::TSpeedButton(TComponent* AOwner) : TGlyphButton(AOwner) {
  SetParentColor(true);
  SetBounds(0, 0, 23, 22);
}

// As with TBitBtn, the widget's click handler holds this, so the widget goes first.
TSpeedButton::~TSpeedButton() { delete FWidget.data(); }

const TPublishedProperties* TSpeedButton::Published() const {
  using T = TSpeedButton;
  // The glyph's properties come last, in the same order for both buttons.
  static const TPublishedProperties table =
      AddGlyphProperties(TPublishedProperties("TSpeedButton", TControl::Published())
                             .String("Caption", &T::Caption, &T::SetCaption)
                             .Boolean("Flat", &T::Flat, &T::SetFlat));
  return &table;
}

void TSpeedButton::SetFlat(bool Value) {
  if (Value == FFlat) return;
  FFlat = Value;
  if (FWidget) UpdateWidget();
}

QWidget* TSpeedButton::CreateWidget(QWidget* ParentWidget) {
  auto* button = new QToolButton(ParentWidget);
  QObject::connect(button, &QToolButton::clicked, button, [this] { Click(); });
  return button;
}

void TSpeedButton::UpdateWidget() {
  auto* button = static_cast<QToolButton*>(FWidget.data());
  ApplyLook(button, *this, FGlyph);
  button->setAutoRaise(FFlat);
  const bool glyph = !FGlyph.Bitmap().Empty();
  // Without a glyph only the text shows, with a glyph and no caption only the icon, and with both
  // the text stands beside the icon.
  button->setToolButtonStyle(!glyph                  ? Qt::ToolButtonTextOnly
                                 : Caption().empty() ? Qt::ToolButtonIconOnly
                                                     : Qt::ToolButtonTextBesideIcon);
}

} // namespace kes
