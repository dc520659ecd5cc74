#pragma once
// Classic drawing and form-value helpers shared by the controls. Internal to
// the UI layer.

#include <kestrel/platform/rtl/FormFile.h>
#include <kestrel/platform/ui/Controls.h>

#include <QRect>

class QPainter;

namespace kes::detail {

// Draws Width one-pixel rings just inside R, top and left edges in TopLeft,
// bottom and right edges in BottomRight, and shrinks R by Width on each side.
void Frame3D(QPainter& P, QRect& R, TColor TopLeft, TColor BottomRight, int Width = 1);
// Horizontal Qt alignment flags of Alignment.
int TextFlags(TAlignment Alignment);

// A colour as a form value: its identifier when it has one, else an integer.
TFormValue ColorValue(TColor Color);
// Identifier or integer; EConvertError for anything else.
TColor ColorFromValue(const TFormValue& Value);

} // namespace kes::detail
