#pragma once
// The gauge: a progress display as a bar or a pie, with the percentage as
// text.

#include <kestrel/platform/rtl/Export.h>
#include <kestrel/platform/ui/Controls.h>
#include <kestrel/platform/ui/Forms.h>

namespace KES_API kes {

enum TGaugeKind : std::uint8_t { gkText, gkHorizontalBar, gkVerticalBar, gkPie, gkNeedle };

class TGauge : public TControl {
public:
  explicit TGauge(TComponent* AOwner);

  const TPublishedProperties* Published() const override;

  TGaugeKind Kind() const noexcept { return FKind; }
  void SetKind(TGaugeKind Value);

  // Progress is kept within MinValue..MaxValue (0..100 by default): a value
  // outside shows as the nearest end. Setting the value it already shows
  // does nothing at all, so a caller may report every step.
  int Progress() const noexcept { return FProgress; }
  void SetProgress(int Value) {
    if (Value < FMinValue) Value = FMinValue;
    if (Value > FMaxValue) Value = FMaxValue;
    if (Value == FProgress) return;
    FProgress = Value;
    Invalidate();
  }
  // Raising MinValue above MaxValue (or the reverse) moves the other bound.
  int MinValue() const noexcept { return FMinValue; }
  void SetMinValue(int Value);
  int MaxValue() const noexcept { return FMaxValue; }
  void SetMaxValue(int Value);
  // (Progress - MinValue) * 100 / (MaxValue - MinValue), truncated; 0 when
  // the range is empty.
  int PercentDone() const noexcept;

  TColor ForeColor() const noexcept { return FForeColor; }
  void SetForeColor(TColor Value);
  TColor BackColor() const noexcept { return FBackColor; }
  void SetBackColor(TColor Value);
  TBorderStyle BorderStyle() const noexcept { return FBorderStyle; }
  void SetBorderStyle(TBorderStyle Value);
  // Shows "NN%" (PercentDone) in the middle, in the font.
  bool ShowText() const noexcept { return FShowText; }
  void SetShowText(bool Value);

  void Paint(QPainter& Painter) override;
  // Draws the gauge on Canvas with its top-left corner at (X, Y).
  void PaintTo(TCanvas& Canvas, int X, int Y);

private:
  TGaugeKind FKind = gkHorizontalBar;
  int FProgress = 0;
  int FMinValue = 0;
  int FMaxValue = 100;
  TColor FForeColor = clBlack;
  TColor FBackColor = clWhite;
  TBorderStyle FBorderStyle = bsSingle;
  bool FShowText = true;
};

} // namespace kes
