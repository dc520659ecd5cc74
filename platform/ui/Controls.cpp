#include <kestrel/platform/ui/Controls.h>

#include "internal/Paint.h"
#include "internal/Widgets.h"
#include <kestrel/platform/rtl/Published.h>
#include <kestrel/platform/ui/Application.h>
#include <kestrel/platform/ui/Forms.h>

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>
#include <cstdint>

namespace kes {

namespace {
// The control whose hint the application shows: the last one the pointer
// entered.
TControl* GHintControl = nullptr;
} // namespace

// ------------------------------------------------------------ Qt plumbing

namespace detail {

// Qt leaves the released button out of buttons() on a release. Ctrl with a left press therefore
// gives ssCtrl | ssLeft = 4 | 8 = 12, and the matching release gives only 4.
TShiftState ShiftOf(Qt::KeyboardModifiers Modifiers, Qt::MouseButtons Buttons) {
  TShiftState s = 0;
  if (Modifiers & Qt::ShiftModifier) s |= ssShift;
  if (Modifiers & Qt::AltModifier) s |= ssAlt;
  if (Modifiers & Qt::ControlModifier) s |= ssCtrl;
  if (Buttons & Qt::LeftButton) s |= ssLeft;
  if (Buttons & Qt::RightButton) s |= ssRight;
  if (Buttons & Qt::MiddleButton) s |= ssMiddle;
  return s;
}

// On false Button is left unassigned, so callers must return before reading it.
bool MouseButtonOf(Qt::MouseButton Qt, TMouseButton& Button) {
  switch (Qt) {
  case Qt::LeftButton: Button = mbLeft; return true;
  case Qt::RightButton: Button = mbRight; return true;
  case Qt::MiddleButton: Button = mbMiddle; return true;
  default: return false;
  }
}

// QRect takes a size, not a second corner, so its right() is R.Right - 1.
QRect ToQRect(const TRect& R) { return QRect(R.Left, R.Top, R.Width(), R.Height()); }

// The widget is the QObject parent, so Qt destroys the link together with the widget and FLink
// becomes null by itself.
TControlLink::TControlLink(TControl* Control, QWidget* Widget)
    : QObject(Widget), FControl(Control) {
  Widget->installEventFilter(this);
}

void TControlLink::Watch(QWidget* Child) { Child->installEventFilter(this); }

// Returns true only for tooltips, which are answered here in full; everything else goes on to the
// widget.
bool TControlLink::eventFilter(QObject* Watched, QEvent* Event) {
  switch (Event->type()) {
  case QEvent::Enter:
    // Inner widgets added by Watch have enter and leave events of their own. Only those of the
    // control's main widget count, or crossing an inner part would look like leaving the control.
    if (Watched == parent()) FControl->MouseEnter();
    break;
  case QEvent::Leave:
    if (Watched == parent()) FControl->MouseLeave();
    break;
  case QEvent::ToolTip: {
    auto* help = static_cast<QHelpEvent*>(Event);
    const std::string text = FControl->TooltipText();
    if (text.empty())
      QToolTip::hideText();
    else
      QToolTip::showText(help->globalPos(), QString::fromStdString(text),
                         qobject_cast<QWidget*>(Watched));
    return true;
  }
  default: break;
  }
  return false;
}

TControlWidget::TControlWidget(TControl* Control, QWidget* Parent)
    : QWidget(Parent), FControl(Control) {
  // Without tracking, Qt reports moves only while a button is held down, and OnMouseMove would
  // miss plain hovering.
  setMouseTracking(true);
}

void TControlWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  FControl->Paint(painter);
}

void TControlWidget::mousePressEvent(QMouseEvent* Event) {
  TMouseButton b;
  if (!MouseButtonOf(Event->button(), b)) return;
  if (b == mbLeft) FPressed = true;
  const QPoint p = Event->position().toPoint();
  FControl->MouseDown(b, ShiftOf(Event->modifiers(), Event->buttons()), p.x(), p.y());
}

void TControlWidget::mouseReleaseEvent(QMouseEvent* Event) {
  TMouseButton b;
  if (!MouseButtonOf(Event->button(), b)) return;
  const QPoint p = Event->position().toPoint();
  // Qt keeps sending mouse events to the pressed widget, so the release may lie outside it. A
  // click needs both the press and the release inside.
  const bool click = b == mbLeft && FPressed && rect().contains(p);
  if (b == mbLeft) FPressed = false;
  // The MouseUp handler may destroy the control, whose destructor deletes this widget. The check
  // on alive comes before FControl is read again, so neither object is used after that.
  QPointer<QWidget> alive(this);
  FControl->MouseUp(b, ShiftOf(Event->modifiers(), Event->buttons()), p.x(), p.y());
  if (click && alive) FControl->Click();
}

void TControlWidget::mouseMoveEvent(QMouseEvent* Event) {
  const QPoint p = Event->position().toPoint();
  FControl->MouseMove(ShiftOf(Event->modifiers(), Event->buttons()), p.x(), p.y());
}

// ------------------------------------------------------------ classic drawing

void Frame3D(QPainter& P, QRect& R, TColor TopLeft, TColor BottomRight, int Width) {
  const QColor tl = ToQColor(TopLeft), br = ToQColor(BottomRight);
  // Each turn draws one ring and shrinks R, which ends as the area inside the frame: 10x10 at
  // (0,0) with Width 2 leaves 6x6 at (2,2). The loop stops early once nothing is left of a small
  // rectangle. Top and left lines stop one pixel short, so the corners they share with the right
  // and bottom lines get BottomRight.
  for (int i = 0; i < Width && R.width() > 0 && R.height() > 0; ++i) {
    const int l = R.left(), t = R.top(), r = R.right(), b = R.bottom();
    P.fillRect(QRect(l, t, R.width() - 1, 1), tl); // top
    P.fillRect(QRect(l, t, 1, R.height() - 1), tl); // left
    P.fillRect(QRect(l, b, R.width(), 1), br); // bottom
    P.fillRect(QRect(r, t, 1, R.height()), br); // right
    R.adjust(1, 1, -1, -1);
  }
}

int TextFlags(TAlignment Alignment) {
  switch (Alignment) {
  case taRightJustify: return Qt::AlignRight;
  case taCenter: return Qt::AlignHCenter;
  case taLeftJustify: break;
  }
  return Qt::AlignLeft;
}

// ------------------------------------------------------------ form values

TFormValue ColorValue(TColor Color) {
  if (auto ident = ColorToIdent(Color)) return TFormValue::FromIdentifier(*ident);
  return TFormValue::FromInteger(Color);
}

TColor ColorFromValue(const TFormValue& Value) {
  if (Value.Kind == TFormValue::TKind::Integer) {
    // Both signed and unsigned spellings of a 32-bit colour are accepted: -1 and 4294967295 become
    // the same value through the cast to uint32_t.
    if (Value.Integer < INT32_MIN || Value.Integer > UINT32_MAX)
      throw EConvertError(std::to_string(Value.Integer) + " is not a colour");
    return static_cast<TColor>(static_cast<std::uint32_t>(Value.Integer));
  }
  if (Value.Kind == TFormValue::TKind::Identifier) {
    if (auto c = IdentToColor(Value.Text)) return *c;
    throw EConvertError("'" + Value.Text + "' is not a colour");
  }
  throw EConvertError(std::string("colour expected, found ") + FormKindName(Value.Kind));
}

// Each style's bit position is its enumerator's value. The names listed for Font.Style in
// Published must keep that order.
unsigned FontStyleBits(TFontStyles Styles) {
  unsigned bits = 0;
  for (TFontStyle s : {fsBold, fsItalic, fsUnderline, fsStrikeOut})
    if (Styles.Contains(s)) bits |= 1u << s;
  return bits;
}

// Bits that match none of the four styles are ignored.
TFontStyles FontStylesOf(unsigned Bits) {
  TFontStyles styles;
  for (TFontStyle s : {fsBold, fsItalic, fsUnderline, fsStrikeOut})
    if (Bits & (1u << s)) styles.Include(s);
  return styles;
}

} // namespace detail

using detail::ColorFromValue;
using detail::ColorValue;
using detail::FontStyleBits;
using detail::FontStylesOf;

// ------------------------------------------------------------ TControl

TControl::TControl(TComponent* AOwner) : TComponent(AOwner) {
  // Callers edit the font in place through Font(), so this hook is how the control learns of a
  // change.
  FFont.OnChange = [this] { FontChanged(); };
}

TControl::~TControl() {
  // Otherwise a later hint change or leave event would work with a dead pointer.
  if (GHintControl == this) GHintControl = nullptr;
  // Children outlive this object when they belong to an owner rather than to
  // us; they must not reach back into a parent that is gone.
  for (TControl* c : FControls) c->FParent = nullptr;
  FControls.clear();
  // Takes the control out of its parent's list, lets aligned siblings fill the gap and deletes the
  // widget. The delete below then does work only for a control without a parent.
  if (FParent) SetParent(nullptr);
  delete FWidget.data();
}

const TPublishedProperties* TControl::Published() const {
  using T = TControl;
  // Built once, on the first call, and shared by all instances. Lambdas serve the entries that
  // need a conversion or reach into the font. Writing a differing Font value goes through
  // FontChanged and so clears ParentFont, just as writing Color clears ParentColor.
  static const TPublishedProperties table =
      TPublishedProperties("TControl")
          .Integer("Left", &T::Left, &T::SetLeft)
          .Integer("Top", &T::Top, &T::SetTop)
          .Integer("Width", &T::Width, &T::SetWidth, 0, INT32_MAX)
          .Integer("Height", &T::Height, &T::SetHeight, 0, INT32_MAX)
          .Enum("Align", &T::Align, &T::SetAlign,
                {"alNone", "alTop", "alBottom", "alLeft", "alRight", "alClient"})
          .Boolean("Visible", &T::Visible, &T::SetVisible)
          .Boolean("Enabled", &T::Enabled, &T::SetEnabled)
          .String("Hint", &T::Hint, &T::SetHint)
          .Boolean("ShowHint", &T::ShowHint, &T::SetShowHint)
          .Value<T>(
              "Color", [](const T& c) { return ColorValue(c.Color()); },
              [](T& c, const TFormValue& v) { c.SetColor(ColorFromValue(v)); })
          .Boolean("ParentColor", &T::ParentColor, &T::SetParentColor)
          .Boolean("ParentFont", &T::ParentFont, &T::SetParentFont)
          .String<T>(
              "Font.Name", [](const T& c) { return c.Font().Name(); },
              [](T& c, const std::string& v) { c.Font().SetName(v); })
          .Integer<T>(
              "Font.Height", [](const T& c) { return c.Font().Height(); },
              [](T& c, int v) { c.Font().SetHeight(v); })
          .Set<T>(
              "Font.Style", [](const T& c) { return FontStyleBits(c.Font().Style()); },
              [](T& c, unsigned v) { c.Font().SetStyle(FontStylesOf(v)); },
              {"fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"})
          .Value<T>(
              "Font.Color", [](const T& c) { return ColorValue(c.Font().Color()); },
              [](T& c, const TFormValue& v) { c.Font().SetColor(ColorFromValue(v)); })
          .Integer("Tag", &T::Tag, &T::SetTag)
          .Integer("TabOrder", &T::TabOrder, &T::SetTabOrder)
          .Event("OnClick", &T::OnClickName, &T::SetOnClickName)
          .Event("OnMouseDown", &T::OnMouseDownName, &T::SetOnMouseDownName)
          .Event("OnMouseMove", &T::OnMouseMoveName, &T::SetOnMouseMoveName)
          .Event("OnMouseUp", &T::OnMouseUpName, &T::SetOnMouseUpName);
  return &table;
}

void TControl::SetParent(TControl* Value) {
  if (Value == FParent) return;
  // Also catches Value == this. The check runs before anything changes, so a throw leaves the tree
  // as it was; a cycle would make the loops that walk up the parents endless.
  for (TControl* p = Value; p; p = p->FParent)
    if (p == this) throw Exception("A control cannot be its own parent");
  if (FParent) {
    // Must come before the unlinking, because the area is computed through the old parent chain.
    InvalidateArea();
    auto& siblings = FParent->FControls;
    siblings.erase(std::find(siblings.begin(), siblings.end(), this));
    TControl* old = FParent;
    FParent = nullptr;
    if (FAlign != alNone) old->Realign();
  }
  FParent = Value;
  if (!FParent) {
    delete FWidget.data();
    return;
  }
  FParent->FControls.push_back(this);
  if (FParentFont) AdoptParentFont();
  if (FParent->FWidget) {
    // Qt hides a widget when its parent changes. CreateHandle keeps the existing widget, places it
    // again and restores its visibility.
    if (FWidget) FWidget->setParent(FParent->FWidget);
    CreateHandle(FParent->FWidget);
  } else {
    // The new parent has no widget to hold this one. It is made anew when the parent's
    // CreateHandle reaches this control.
    delete FWidget.data();
  }
  if (FAlign != alNone) FParent->Realign();
  Invalidate();
}

TControl* TControl::Controls(int Index) const {
  if (Index < 0 || Index >= ControlCount())
    throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
  return FControls[static_cast<std::size_t>(Index)];
}

TForm* TControl::ParentForm() noexcept {
  TControl* c = this;
  while (c->FParent) c = c->FParent;
  return c->AsForm();
}

void TControl::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  // Clamping comes before the comparison, so setting -5 on a control of width 0 counts as no
  // change.
  AWidth = std::max(0, AWidth);
  AHeight = std::max(0, AHeight);
  if (ALeft == FLeft && ATop == FTop && AWidth == FWidth && AHeight == FHeight) return;
  const bool resized = AWidth != FWidth || AHeight != FHeight;
  // Marks the old area while the fields still describe it; Invalidate below marks the new one.
  InvalidateArea();
  FLeft = ALeft;
  FTop = ATop;
  FWidth = AWidth;
  FHeight = AHeight;
  if (FWidget) PlaceWidget();
  Invalidate();
  if (resized) {
    Resized();
    Realign();
  }
  // While the parent is aligning, this call comes from its own Realign, and starting another would
  // be pointless.
  if (FAlign != alNone && FParent && !FParent->FAligning) FParent->Realign();
}

TPoint TControl::ClientToScreen(TPoint P) const {
  TPoint origin{0, 0};
  const TControl* c = this;
  // The topmost control's own position is not added here. A button at (10,20) in a panel at
  // (100,50) turns point (3,4) into (113,74), to which the form's screen origin is added below.
  while (c->FParent) {
    origin.X += c->FLeft;
    origin.Y += c->FTop;
    c = c->FParent;
  }
  if (const TForm* form = const_cast<TControl*>(c)->AsForm()) {
    if (QWidget* w = form->Handle(); w && w->isVisible()) {
      const QPoint g = w->mapToGlobal(QPoint(0, 0));
      origin.X += g.x();
      origin.Y += g.y();
    } else {
      // Without a visible window Qt has no real position to give, so the stored one stands in.
      origin.X += form->Left();
      origin.Y += form->Top();
    }
  }
  return {origin.X + P.X, origin.Y + P.Y};
}

void TControl::SetAlign(TAlign Value) {
  if (Value == FAlign) return;
  FAlign = Value;
  // Also needed on a change to alNone: the control keeps its bounds, but its siblings take over
  // the edge it held.
  if (FParent) FParent->Realign();
}

void TControl::Realign() {
  // SetBounds on a child can lead back here; FAligning stops that recursion.
  if (FAligning || FControls.empty()) return;
  FAligning = true;
  TRect r = AlignRect();
  // Each pass cuts its strip off r, in FControls order within a pass. In a 200x100 area, an alTop
  // of height 20 and an alLeft of width 50 leave an alClient 150x80 at (50,20). Several alClient
  // controls all get the same rectangle, and a remainder below zero is clamped by SetBounds.
  for (TAlign pass : {alTop, alBottom, alLeft, alRight, alClient}) {
    for (TControl* c : FControls) {
      if (c->FAlign != pass || !c->FVisible) continue;
      switch (pass) {
      case alTop:
        c->SetBounds(r.Left, r.Top, r.Width(), c->FHeight);
        r.Top += c->FHeight;
        break;
      case alBottom:
        c->SetBounds(r.Left, r.Bottom - c->FHeight, r.Width(), c->FHeight);
        r.Bottom -= c->FHeight;
        break;
      case alLeft:
        c->SetBounds(r.Left, r.Top, c->FWidth, r.Height());
        r.Left += c->FWidth;
        break;
      case alRight:
        c->SetBounds(r.Right - c->FWidth, r.Top, c->FWidth, r.Height());
        r.Right -= c->FWidth;
        break;
      case alClient: c->SetBounds(r.Left, r.Top, r.Width(), r.Height()); break;
      case alNone: break;
      }
    }
  }
  FAligning = false;
}

void TControl::SetVisible(bool Value) {
  if (Value == FVisible) return;
  // InvalidateArea does nothing for an invisible control, so it has to run before the flag is
  // cleared.
  if (!Value) InvalidateArea();
  FVisible = Value;
  if (FWidget) FWidget->setVisible(Value);
  if (Value) Invalidate();
  // Realign skips hidden controls, so siblings close the gap or make room again.
  if (FAlign != alNone && FParent) FParent->Realign();
}

// The recursion ends at a control without a parent, which answers false unless its class overrides
// this.
bool TControl::Showing() const noexcept { return FVisible && FParent && FParent->Showing(); }

void TControl::SetEnabled(bool Value) {
  if (Value == FEnabled) return;
  FEnabled = Value;
  if (FWidget) FWidget->setEnabled(Value);
  Invalidate();
}

void TControl::SetCaption(const std::string& Value) {
  if (Value == FCaption) return;
  FCaption = Value;
  CaptionChanged();
}

void TControl::CaptionChanged() {
  // AdjustSize may leave the bounds as they are, in which case only the Invalidate after it gets
  // the new text drawn.
  AdjustSize();
  Invalidate();
}

void TControl::SetHint(const std::string& Value) {
  if (Value == FHint) return;
  FHint = Value;
  if (GHintControl == this) {
    PublishHint();
    if (FWidget && QToolTip::isVisible()) {
      const std::string tip = TooltipText();
      if (tip.empty())
        QToolTip::hideText();
      else
        QToolTip::showText(QCursor::pos(), QString::fromStdString(tip), FWidget);
    }
  }
}

void TControl::SetShowHint(bool Value) { FShowHint = Value; }

const std::string& TControl::EffectiveHint() const noexcept {
  const TControl* c = this;
  while (c->FHint.empty() && c->FParent) c = c->FParent;
  return c->FHint;
}

std::string TControl::TooltipText() const {
  // FShowHint is the control's own switch, but the text may be inherited from a parent. The long
  // hint is published whatever the switch says.
  return FShowHint ? GetShortHint(EffectiveHint()) : std::string();
}

void TControl::PublishHint() const { Application().SetHint(GetLongHint(EffectiveHint())); }

void TControl::SetParentFont(bool Value) {
  FParentFont = Value;
  // Without a parent only the flag is stored, and SetParent adopts the font later.
  if (Value && FParent) AdoptParentFont();
}

void TControl::AdoptParentFont() {
  // Tells FontChanged that the change comes from the parent; without it, adopting a font would
  // clear ParentFont and end the inheritance.
  FAdoptingFont = true;
  FFont = FParent->FFont; // runs FontChanged when anything differs
  FAdoptingFont = false;
}

void TControl::FontChanged() {
  if (!FAdoptingFont) FParentFont = false;
  // Dropped before AdjustSize, so that an override measuring text with QtFont gets the new font.
  FQtFontValid = false;
  for (TControl* c : FControls)
    if (c->FParentFont) c->AdoptParentFont();
  AdjustSize();
  if (FWidget) {
    UpdateWidget();
    Invalidate();
  }
}

const QFont& TControl::QtFont() const {
  if (!FQtFontValid) {
    FQtFont = ToQFont(FFont);
    FQtFontValid = true;
  }
  return FQtFont;
}

TColor TControl::Color() const noexcept {
  return FParentColor && FParent ? FParent->Color() : FColor;
}

void TControl::SetColor(TColor Value) {
  // Compares effective colours, so setting the colour already inherited repaints nothing but still
  // detaches the control from its parent's colour.
  const TColor old = Color();
  FColor = Value;
  FParentColor = false;
  if (old != Value) ColorChanged();
}

void TControl::SetParentColor(bool Value) {
  if (Value == FParentColor) return;
  const TColor old = Color();
  FParentColor = Value;
  if (Color() != old) ColorChanged();
}

void TControl::ColorChanged() {
  if (FWidget) UpdateWidget();
  Invalidate();
  // Children with a colour of their own end the spread, as nothing below them depends on this one.
  for (TControl* c : FControls)
    if (c->FParentColor) c->ColorChanged();
}

// Marks only the form's area, for use just before the control moves, hides or leaves its parent.
// Invalidate also schedules the widget's own repaint.
void TControl::InvalidateArea() {
  if (!FWidget || !FVisible) return;
  TForm* form = ParentForm();
  if (!form || !form->Showing()) return;
  for (const TControl* p = FParent; p && p != form; p = p->FParent)
    if (!p->FVisible) return;
  if (form != this) form->InvalidateRect(FormRect());
}

void TControl::Invalidate() {
  if (!FWidget || !FVisible) return;
  TForm* form = ParentForm();
  if (!form || !form->Showing()) return;
  for (const TControl* p = FParent; p && p != form; p = p->FParent)
    if (!p->FVisible) return;
  form->InvalidateRect(FormRect());
  FWidget->update();
}

void TControl::Repaint() {
  Invalidate();
  if (TForm* form = ParentForm()) form->Update();
}

TRect TControl::FormRect() const noexcept {
  if (!FParent) return ClientRect();
  int x = 0, y = 0;
  // Stops before adding the topmost control's position, since the result is relative to the form's
  // client area. A 75x25 button at (10,20) in a panel at (100,50) gives {110, 70, 185, 95}.
  for (const TControl* c = this; c->FParent; c = c->FParent) {
    x += c->FLeft;
    y += c->FTop;
  }
  return {x, y, x + FWidth, y + FHeight};
}

void TControl::Paint(QPainter&) {}

void TControl::PlaceWidget() { FWidget->setGeometry(FLeft, FTop, FWidth, FHeight); }

QWidget* TControl::CreateWidget(QWidget* ParentWidget) {
  return new detail::TControlWidget(this, ParentWidget);
}

void TControl::UpdateWidget() {}

void TControl::WatchChild(QWidget* Child) {
  // The link is made after CreateWidget returns, so a call from inside CreateWidget has no effect;
  // UpdateWidget is the first point where it works. Repeating it for the same child is harmless,
  // as Qt keeps one entry per filter.
  if (auto* link = static_cast<detail::TControlLink*>(FLink.data())) link->Watch(Child);
}

void TControl::CreateHandle(QWidget* ParentWidget) {
  // An existing widget is kept when SetParent moves the control between parents that both have
  // widgets.
  if (!FWidget) {
    FWidget = CreateWidget(ParentWidget);
    FLink = new detail::TControlLink(this, FWidget);
  }
  PlaceWidget();
  FWidget->setEnabled(FEnabled);
  UpdateWidget();
  for (TControl* c : FControls) c->CreateHandle(FWidget);
  // Graphic controls paint on their parent, under every windowed sibling.
  for (TControl* c : FControls)
    if (c->IsWindowed() && c->FWidget) c->FWidget->raise();
  // Comes last, so children are already placed and stacked when the widget appears.
  FWidget->setVisible(FVisible);
}

// ---- events

namespace {
template <class E, class B>
void BindEvent(const TControl& Self, E& Event, std::string& Slot, const std::string& Name,
               const char* EventName, B Binder) {
  // Binds into a local first: if Binder throws, both the old handler and its name stay in place.
  E bound = Binder(Self, Name, EventName);
  Event = std::move(bound);
  Slot = Name;
}
} // namespace

void TControl::SetOnClickName(const std::string& Name) {
  BindEvent(*this, OnClick, FOnClickName, Name, "OnClick", BindNotifyHandler);
}
void TControl::SetOnMouseDownName(const std::string& Name) {
  BindEvent(*this, OnMouseDown, FOnMouseDownName, Name, "OnMouseDown", BindMouseHandler);
}
void TControl::SetOnMouseUpName(const std::string& Name) {
  BindEvent(*this, OnMouseUp, FOnMouseUpName, Name, "OnMouseUp", BindMouseHandler);
}
void TControl::SetOnMouseMoveName(const std::string& Name) {
  BindEvent(*this, OnMouseMove, FOnMouseMoveName, Name, "OnMouseMove", BindMouseMoveHandler);
}

void TControl::Click() {
  if (OnClick) OnClick(this);
}

void TControl::MouseEnter() {
  GHintControl = this;
  PublishHint();
}

void TControl::MouseLeave() {
  // Another control may have taken over already, and its hint must not be replaced.
  if (GHintControl != this) return;
  // Qt sends a parent no new enter event when the pointer returns to it from a child, so the hint
  // is handed up here. When the pointer leaves the window, the parents' own leave events pass it
  // on until it is cleared.
  GHintControl = FParent;
  if (FParent)
    FParent->PublishHint();
  else
    Application().SetHint(std::string());
}

void TControl::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (OnMouseDown) OnMouseDown(this, Button, Shift, X, Y);
}

// During a drag Qt keeps reporting to the pressed widget, so X and Y can be negative or beyond the
// control's size.
void TControl::MouseMove(TShiftState Shift, int X, int Y) {
  if (OnMouseMove) OnMouseMove(this, Shift, X, Y);
}

void TControl::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (OnMouseUp) OnMouseUp(this, Button, Shift, X, Y);
}

} // namespace kes
