#include <kestrel/platform/ui/ExtCtrls.h>

#include "internal/Paint.h"
#include <kestrel/platform/rtl/Published.h>
#include <kestrel/platform/ui/FormLoader.h>

#include <QPainter>

namespace kes {

// ------------------------------------------------------------ TPanel

TPanel::TPanel(TComponent* AOwner) : TControl(AOwner) { SetBounds(0, 0, 185, 41); }

// The table is built on the first call and shared by all panels, which is why it holds member
// pointers and no values.
const TPublishedProperties* TPanel::Published() const {
  using T = TPanel;
  // The names stand in the order of the TBevelCut enumerators; a new cut has to be added at the
  // same place in both.
  static const std::vector<std::string> cuts = {"bvNone", "bvLowered", "bvRaised", "bvSpace"};
  static const TPublishedProperties table =
      TPublishedProperties("TPanel", TControl::Published())
          .String("Caption", &T::Caption, &T::SetCaption)
          .Enum("Alignment", &T::Alignment, &T::SetAlignment,
                {"taLeftJustify", "taRightJustify", "taCenter"})
          .Enum("BevelInner", &T::BevelInner, &T::SetBevelInner, cuts)
          .Enum("BevelOuter", &T::BevelOuter, &T::SetBevelOuter, cuts)
          .Integer("BevelWidth", &T::BevelWidth, &T::SetBevelWidth, 1, 1000)
          .Integer("BorderWidth", &T::BorderWidth, &T::SetBorderWidth, 0, 1000);
  return &table;
}

void TPanel::SetAlignment(TAlignment Value) {
  if (Value == FAlignment) return;
  FAlignment = Value;
  Invalidate();
}

void TPanel::SetBevelInner(TBevelCut Value) {
  if (Value == FBevelInner) return;
  FBevelInner = Value;
  // Children are laid out inside AlignRect, whose inset depends on whether this cut is bvNone, so
  // a change moves them as well as the drawing.
  Realign();
  Invalidate();
}

void TPanel::SetBevelOuter(TBevelCut Value) {
  if (Value == FBevelOuter) return;
  FBevelOuter = Value;
  Realign();
  Invalidate();
}

void TPanel::SetBevelWidth(int Value) {
  if (Value == FBevelWidth) return;
  FBevelWidth = Value;
  Realign();
  Invalidate();
}

void TPanel::SetBorderWidth(int Value) {
  if (Value == FBorderWidth) return;
  FBorderWidth = Value;
  Realign();
  Invalidate();
}

// The inset adds the border and one bevel width for each cut other than bvNone. With BorderWidth
// 2, BevelWidth 1 and only the outer bevel, a 185 by 41 panel gives 3, 3, 182, 38. The std::max
// calls keep a tiny panel from yielding an inverted rectangle: at width 4 the right edge is max(3,
// 1) = 3, so the area is empty.
TRect TPanel::AlignRect() const noexcept {
  int inset = FBorderWidth;
  if (FBevelOuter != bvNone) inset += FBevelWidth;
  if (FBevelInner != bvNone) inset += FBevelWidth;
  return {inset, inset, std::max(inset, Width() - inset), std::max(inset, Height() - inset)};
}

namespace {
// R is passed by reference so that the next layer can start from what this one leaves. Swapping
// the two colours turns a lowered edge into a raised one; bvSpace takes its room without drawing.
void PanelBevel(QPainter& P, QRect& R, TBevelCut Cut, int Width) {
  switch (Cut) {
  case bvLowered: detail::Frame3D(P, R, clBtnShadow, clBtnHighlight, Width); break;
  case bvRaised: detail::Frame3D(P, R, clBtnHighlight, clBtnShadow, Width); break;
  case bvSpace: R.adjust(Width, Width, -Width, -Width); break;
  case bvNone: break;
  }
}
} // namespace

void TPanel::Paint(QPainter& Painter) {
  QRect r(0, 0, Width(), Height());
  Painter.fillRect(r, ToQColor(Color()));
  PanelBevel(Painter, r, FBevelOuter, FBevelWidth);
  // Outer bevel, border, inner bevel: these are the same parts that AlignRect adds up, so a change
  // here needs one there.
  r.adjust(FBorderWidth, FBorderWidth, -FBorderWidth, -FBorderWidth);
  PanelBevel(Painter, r, FBevelInner, FBevelWidth);
  if (Caption().empty()) return;
  Painter.setFont(QtFont());
  Painter.setPen(ToQColor(Enabled() ? Font().Color() : clGrayText));
  // A little air between the bevel and left- or right-justified text.
  if (FAlignment != taCenter) r.adjust(2, 0, -2, 0);
  Painter.drawText(r, detail::TextFlags(FAlignment) | Qt::AlignVCenter | Qt::TextSingleLine,
                   QString::fromStdString(Caption()));
}

// ------------------------------------------------------------ TBevel

TBevel::TBevel(TComponent* AOwner) : TControl(AOwner) {
  SetParentColor(true);
  SetBounds(0, 0, 50, 50);
}

const TPublishedProperties* TBevel::Published() const {
  using T = TBevel;
  static const TPublishedProperties table =
      TPublishedProperties("TBevel", TControl::Published())
          .Enum("Shape", &T::Shape, &T::SetShape,
                {"bsBox", "bsFrame", "bsTopLine", "bsBottomLine", "bsLeftLine", "bsRightLine",
                 "bsSpacer"})
          .Enum("Style", &T::Style, &T::SetStyle, {"bsLowered", "bsRaised"});
  return &table;
}

void TBevel::SetShape(TBevelShape Value) {
  if (Value == FShape) return;
  FShape = Value;
  Invalidate();
}

void TBevel::SetStyle(TBevelStyle Value) {
  if (Value == FStyle) return;
  FStyle = Value;
  Invalidate();
}

void TBevel::Paint(QPainter& Painter) {
  // Lowered and raised differ only in which colour comes first; every shape below uses the pair in
  // that order.
  const TColor c1 = FStyle == bsLowered ? clBtnShadow : clBtnHighlight;
  const TColor c2 = FStyle == bsLowered ? clBtnHighlight : clBtnShadow;
  const int w = Width(), h = Height();
  const QColor q1 = ToQColor(c1), q2 = ToQColor(c2);
  QRect r(0, 0, w, h);
  switch (FShape) {
  case bsBox: detail::Frame3D(Painter, r, c1, c2); break;
  case bsFrame: {
    // Two outlines, one pixel apart, make an etched frame. drawRect with a one-pixel pen covers
    // one pixel more than the rectangle's width, hence the adjusted sizes: with w = 50 the first
    // outline covers columns 0 to 48 and the second 1 to 49, both inside the control.
    QRect outer(0, 0, w - 1, h - 1), inner(1, 1, w - 1, h - 1);
    Painter.setPen(q1);
    Painter.drawRect(outer.adjusted(0, 0, -1, -1));
    Painter.setPen(q2);
    Painter.drawRect(inner.adjusted(0, 0, -1, -1));
    break;
  }
  case bsTopLine:
    Painter.fillRect(QRect(0, 0, w, 1), q1);
    Painter.fillRect(QRect(0, 1, w, 1), q2);
    break;
  case bsBottomLine:
    // The line is two pixels thick and ends at the last row: with h = 50 it fills rows 48 and 49.
    Painter.fillRect(QRect(0, h - 2, w, 1), q1);
    Painter.fillRect(QRect(0, h - 1, w, 1), q2);
    break;
  case bsLeftLine:
    Painter.fillRect(QRect(0, 0, 1, h), q1);
    Painter.fillRect(QRect(1, 0, 1, h), q2);
    break;
  case bsRightLine:
    Painter.fillRect(QRect(w - 2, 0, 1, h), q1);
    Painter.fillRect(QRect(w - 1, 0, 1, h), q2);
    break;
  // A spacer takes up room in the layout and draws nothing.
  case bsSpacer: break;
  }
}

// ------------------------------------------------------------ TPicture, TImage

TPicture::TPicture() {
  // OnChange is looked up at each call, so an owner may set it after construction. The lambda
  // holds this, so a copied picture would notify the wrong object; copying is deleted for that
  // class.
  FBitmap.OnChange = [this] {
    if (OnChange) OnChange();
  };
}

TImage::TImage(TComponent* AOwner) : TControl(AOwner) {
  // Drawing on the canvas and assigning a new picture both come back through this callback, which
  // is why the picture setters do not call Invalidate themselves.
  FPicture.OnChange = [this] { PictureChanged(); };
  SetBounds(0, 0, 105, 105);
}

const TPublishedProperties* TImage::Published() const {
  using T = TImage;
  static const TPublishedProperties table =
      TPublishedProperties("TImage", TControl::Published())
          .Boolean("AutoSize", &T::AutoSize, &T::SetAutoSize)
          .Boolean("Center", &T::Center, &T::SetCenter)
          .Boolean("Stretch", &T::Stretch, &T::SetStretch)
          .String("Picture.File", &T::PictureFile, &T::SetPictureFile)
          .Binary("Picture.Data", &T::PictureData, &T::SetPictureData);
  return &table;
}

TCanvas& TImage::Canvas() {
  // The size is given before the canvas is handed out, so that there are pixels to draw on.
  if (FPicture.Empty()) FPicture.Bitmap().SetSize(Width(), Height());
  return FPicture.Bitmap().Canvas();
}

void TImage::SetStretch(bool Value) {
  if (Value == FStretch) return;
  FStretch = Value;
  Invalidate();
}

void TImage::SetCenter(bool Value) {
  if (Value == FCenter) return;
  FCenter = Value;
  Invalidate();
}

// Switching it on fits the control to the picture at once; switching it off leaves the size as it
// is, because AdjustSize then does nothing.
void TImage::SetAutoSize(bool Value) {
  if (Value == FAutoSize) return;
  FAutoSize = Value;
  AdjustSize();
}

void TImage::SetPictureFile(const std::string& Name) {
  // An empty name forgets the file but leaves the picture in place.
  if (Name.empty()) {
    FPictureFile.clear();
    return;
  }
  // Loading comes first because it may throw; the old picture and the old name then both stay.
  FPicture.Assign(LoadFormPicture(Name));
  FPictureFile = Name;
}

std::vector<unsigned char> TImage::PictureData() const {
  return PictureToBytes(FPicture.Bitmap().Image());
}

// Empty bytes clear the picture. Bytes that cannot be decoded throw before anything changes, and
// after a success the file name is dropped because the picture no longer comes from that file.
void TImage::SetPictureData(const std::vector<unsigned char>& Bytes) {
  if (Bytes.empty())
    FPicture.Bitmap().SetSize(0, 0);
  else
    FPicture.Assign(PictureFromBytes(Bytes));
  FPictureFile.clear();
}

void TImage::PictureChanged() {
  AdjustSize();
  Invalidate();
}

void TImage::AdjustSize() {
  // An empty picture is skipped so that the control keeps its size instead of shrinking to
  // nothing.
  if (FAutoSize && !FPicture.Empty()) SetBounds(Left(), Top(), FPicture.Width(), FPicture.Height());
}

void TImage::Paint(QPainter& Painter) {
  if (FPicture.Empty()) return;
  const QImage& image = FPicture.Bitmap().Image();
  // Stretch wins over Center when both are set.
  if (FStretch) {
    Painter.drawImage(QRect(0, 0, Width(), Height()), image);
  } else if (FCenter) {
    // A picture 25 wide in a control 105 wide starts at (105 - 25) / 2 = 40. One 125 wide starts
    // at -10, so both sides are cut off equally.
    Painter.drawImage(QPoint((Width() - image.width()) / 2, (Height() - image.height()) / 2),
                      image);
  } else {
    Painter.drawImage(QPoint(0, 0), image);
  }
}

} // namespace kes
