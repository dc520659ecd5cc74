/*
 * Draws a gauge that shows where a progress value lies between a minimum and a maximum, as text, a
 * bar or a filled slice. The setters store a value and call Invalidate only when it differs, and
 * the two limit setters also move the other limit and the progress so that the three stay in
 * order. Paint reads that state afresh each time and does all the drawing, while PaintTo runs the
 * same code against a canvas's image. The percentage label comes from PercentDone, but the filled
 * part is computed from the raw values, so it can move in finer steps than the label.
 */
#include <kestrel/platform/ui/Gauges.h>

#include "internal/Paint.h"
#include <kestrel/platform/rtl/Published.h>

#include <QPainter>
#include <QPainterPath>

namespace kes {

TGauge::TGauge(TComponent* AOwner) : TControl(AOwner) {
  // Color() is painted only by the round kinds, where it fills the corners outside the ellipse.
  SetParentColor(true);
  SetBounds(0, 0, 100, 100);
}

const TPublishedProperties* TGauge::Published() const {
  using T = TGauge;
  // Built on the first call and shared by all gauges; being static, it outlives the call that
  // returns its address.
  static const TPublishedProperties table =
      TPublishedProperties("TGauge", TControl::Published())
          .Enum("Kind", &T::Kind, &T::SetKind,
                {"gkText", "gkHorizontalBar", "gkVerticalBar", "gkPie", "gkNeedle"})
          .Integer("MinValue", &T::MinValue, &T::SetMinValue)
          .Integer("MaxValue", &T::MaxValue, &T::SetMaxValue)
          .Integer("Progress", &T::Progress, &T::SetProgress)
          .Value<T>(
              "ForeColor", [](const T& g) { return detail::ColorValue(g.ForeColor()); },
              [](T& g, const TFormValue& v) { g.SetForeColor(detail::ColorFromValue(v)); })
          .Value<T>(
              "BackColor", [](const T& g) { return detail::ColorValue(g.BackColor()); },
              [](T& g, const TFormValue& v) { g.SetBackColor(detail::ColorFromValue(v)); })
          .Enum("BorderStyle", &T::BorderStyle, &T::SetBorderStyle, {"bsNone", "bsSingle"})
          .Boolean("ShowText", &T::ShowText, &T::SetShowText);
  return &table;
}

void TGauge::SetKind(TGaugeKind Value) {
  if (Value == FKind) return;
  FKind = Value;
  Invalidate();
}

void TGauge::SetMinValue(int Value) {
  if (Value == FMinValue) return;
  FMinValue = Value;
  // A minimum above the maximum drags the maximum up with it: with 0..40 and progress 10, setting
  // 50 makes all three 50. The range is then zero, which PercentDone and Paint have to handle.
  if (FMaxValue < Value) FMaxValue = Value;
  if (FProgress < Value) FProgress = Value;
  Invalidate();
}

void TGauge::SetMaxValue(int Value) {
  if (Value == FMaxValue) return;
  FMaxValue = Value;
  if (FMinValue > Value) FMinValue = Value;
  if (FProgress > Value) FProgress = Value;
  Invalidate();
}

int TGauge::PercentDone() const noexcept {
  // Widened before subtracting, because limits near both ends of int would overflow it, as would
  // the multiplication by 100 below.
  const long long range = static_cast<long long>(FMaxValue) - FMinValue;
  if (range <= 0) return 0;
  // The division truncates: progress 2 in 0..3 gives 66, and 100 appears only once the maximum is
  // reached.
  return static_cast<int>((static_cast<long long>(FProgress) - FMinValue) * 100 / range);
}

void TGauge::SetForeColor(TColor Value) {
  if (Value == FForeColor) return;
  FForeColor = Value;
  Invalidate();
}

void TGauge::SetBackColor(TColor Value) {
  if (Value == FBackColor) return;
  FBackColor = Value;
  Invalidate();
}

void TGauge::SetBorderStyle(TBorderStyle Value) {
  if (Value == FBorderStyle) return;
  FBorderStyle = Value;
  Invalidate();
}

void TGauge::SetShowText(bool Value) {
  if (Value == FShowText) return;
  FShowText = Value;
  Invalidate();
}

void TGauge::PaintTo(TCanvas& Canvas, int X, int Y) {
  QImage* image = Canvas.Image();
  if (!image) return;
  {
    // The inner block destroys the painter, which ends its work on the image, before Refresh is
    // called. The clip is set after the translation, so it is in the gauge's own coordinates.
    QPainter painter(image);
    painter.translate(X, Y);
    painter.setClipRect(QRect(0, 0, Width(), Height()));
    Paint(painter);
  }
  Canvas.Refresh();
}

void TGauge::Paint(QPainter& Painter) {
  QRect r(0, 0, Width(), Height());
  if (r.isEmpty()) return;
  const QColor fore = ToQColor(FForeColor), back = ToQColor(FBackColor);
  const QColor text = ToQColor(Font().Color());
  const long long range = static_cast<long long>(FMaxValue) - FMinValue;
  const long long done = static_cast<long long>(FProgress) - FMinValue;
  const QString label = QString::number(PercentDone()) + QLatin1Char('%');

  if (FKind == gkPie || FKind == gkNeedle) {
    Painter.fillRect(r, ToQColor(Color()));
    if (FBorderStyle == bsSingle) detail::Frame3D(Painter, r, clBlack, clBlack);
    Painter.save();
    Painter.setRenderHint(QPainter::Antialiasing, true);
    // Half a pixel inward on each side puts the one-pixel outline on pixel centres and keeps it
    // inside r.
    const QRectF box = QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5);
    Painter.setPen(QPen(fore, 1));
    Painter.setBrush(back);
    Painter.drawEllipse(box);
    // Stays empty at zero progress or zero range; the label code below then draws in the font
    // colour alone.
    QPainterPath slice;
    if (range > 0 && done > 0) {
      // Clockwise from twelve o'clock.
      const double span = -360.0 * static_cast<double>(done) / static_cast<double>(range);
      slice.moveTo(box.center());
      // Qt counts angles counter-clockwise from three o'clock, so 90 is the top and a negative
      // span runs clockwise. Progress 25 in 0..100 gives -90 and ends at three o'clock.
      slice.arcTo(box, 90.0, span);
      slice.closeSubpath();
      Painter.setPen(Qt::NoPen);
      Painter.setBrush(fore);
      Painter.drawPath(slice);
    }
    Painter.restore();
    if (FShowText) {
      // The percentage shows in the font colour on the background and in the
      // background colour on the filled part, so it reads on both.
      Painter.setFont(QtFont());
      QPainterPath all;
      all.addRect(QRectF(r));
      Painter.save();
      Painter.setClipPath(all.subtracted(slice));
      Painter.setPen(text);
      Painter.drawText(r, Qt::AlignCenter, label);
      Painter.restore();
      if (!slice.isEmpty()) {
        Painter.save();
        Painter.setClipPath(slice);
        Painter.setPen(back);
        Painter.drawText(r, Qt::AlignCenter, label);
        Painter.restore();
      }
    }
    return;
  }

  if (FBorderStyle == bsSingle) detail::Frame3D(Painter, r, clBlack, clBlack);
  Painter.fillRect(r, back);
  QRect filled = r;
  if (FKind == gkHorizontalBar) {
    // done is long long, so the product is computed in 64 bits before the division.
    filled.setWidth(range > 0 ? static_cast<int>(r.width() * done / range) : 0);
  } else if (FKind == gkVerticalBar) {
    const int h = range > 0 ? static_cast<int>(r.height() * done / range) : 0;
    // QRect::bottom() is top + height - 1, hence the + 1. With height 100 and h 25 the top becomes
    // 75 and rows 75 to 99 are filled; h 0 gives an empty rectangle.
    filled.setTop(r.bottom() + 1 - h);
  } else {
    // The remaining kind has no filled part, so its label is drawn once, in the font colour.
    filled = QRect();
  }
  if (!filled.isEmpty()) Painter.fillRect(filled, fore);
  if (!FShowText) return;
  Painter.setFont(QtFont());
  Painter.save();
  // The label is drawn twice at the same place under complementary clips, so a digit crossing the
  // bar's edge changes colour exactly there.
  QRegion rest = QRegion(r).subtracted(QRegion(filled));
  Painter.setClipRegion(rest);
  Painter.setPen(text);
  Painter.drawText(r, Qt::AlignCenter, label);
  Painter.restore();
  if (!filled.isEmpty()) {
    Painter.save();
    Painter.setClipRect(filled);
    Painter.setPen(back);
    Painter.drawText(r, Qt::AlignCenter, label);
    Painter.restore();
  }
}

} // namespace kes
