#pragma once
// The control base class. A control is a plain object that holds its own
// state (bounds, visibility, caption, font, colour, hint); the Qt widget
// behind it exists only once its form's window has been made (the form is
// shown, painted, grabbed or run modally). Until then setters only store, so
// building and driving a hidden form costs no Qt work at all.

#include <kestrel/platform/rtl/Classes.h>
#include <kestrel/platform/rtl/Export.h>
#include <kestrel/platform/ui/Graphics.h>

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QPainter;

namespace KES_API kes {

class TForm;

enum TAlign : std::uint8_t { alNone, alTop, alBottom, alLeft, alRight, alClient };
enum TAlignment : std::uint8_t { taLeftJustify, taRightJustify, taCenter };
enum TMouseButton : std::uint8_t { mbLeft, mbRight, mbMiddle };

enum TShiftStateFlag : unsigned {
  ssShift = 1u << 0,
  ssAlt = 1u << 1,
  ssCtrl = 1u << 2,
  ssLeft = 1u << 3,
  ssRight = 1u << 4,
  ssMiddle = 1u << 5,
  ssDouble = 1u << 6,
};
// TShiftStateFlag values or-ed together.
using TShiftState = unsigned;

// Mouse positions are in the control's client pixels.
using TMouseEvent =
    std::function<void(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;
using TMouseMoveEvent = std::function<void(TObject* Sender, TShiftState Shift, int X, int Y)>;

class TControl : public TComponent {
public:
  explicit TControl(TComponent* AOwner);
  ~TControl() override;

  const TPublishedProperties* Published() const override;

  // ---- placement
  TControl* Parent() const noexcept { return FParent; }
  // Moves the control into Value's client area (nullptr: out of any). A
  // control with ParentFont set takes the new parent's font.
  void SetParent(TControl* Value);
  int ControlCount() const noexcept { return static_cast<int>(FControls.size()); }
  // EListError outside 0..ControlCount()-1.
  TControl* Controls(int Index) const;
  // The form at the top of the parent chain (the control itself when it is a
  // form), or nullptr.
  TForm* ParentForm() noexcept;

  int Left() const noexcept { return FLeft; }
  int Top() const noexcept { return FTop; }
  int Width() const noexcept { return FWidth; }
  int Height() const noexcept { return FHeight; }
  void SetLeft(int Value) { SetBounds(Value, FTop, FWidth, FHeight); }
  void SetTop(int Value) { SetBounds(FLeft, Value, FWidth, FHeight); }
  void SetWidth(int Value) { SetBounds(FLeft, FTop, Value, FHeight); }
  void SetHeight(int Value) { SetBounds(FLeft, FTop, FWidth, Value); }
  // Negative sizes count as 0.
  virtual void SetBounds(int ALeft, int ATop, int AWidth, int AHeight);
  TRect BoundsRect() const noexcept { return {FLeft, FTop, FLeft + FWidth, FTop + FHeight}; }
  TRect ClientRect() const noexcept { return {0, 0, FWidth, FHeight}; }
  int ClientWidth() const noexcept { return FWidth; }
  int ClientHeight() const noexcept { return FHeight; }
  // Client point -> screen point, through the parents and the form's
  // position on the screen.
  TPoint ClientToScreen(TPoint P) const;

  // Aligned controls fill an edge (alTop, alBottom, alLeft, alRight, in that
  // order) or the rest (alClient) of their parent's client area, and follow
  // it when it changes size.
  TAlign Align() const noexcept { return FAlign; }
  void SetAlign(TAlign Value);

  // ---- state
  bool Visible() const noexcept { return FVisible; }
  virtual void SetVisible(bool Value);
  void Show() { SetVisible(true); }
  void Hide() { SetVisible(false); }
  // Visible, in visible parents, on a form that is on the screen.
  virtual bool Showing() const noexcept;
  bool Enabled() const noexcept { return FEnabled; }
  void SetEnabled(bool Value);

  const std::string& Caption() const noexcept { return FCaption; }
  void SetCaption(const std::string& Value);

  // "tooltip|status line" (see GetShortHint / GetLongHint).
  const std::string& Hint() const noexcept { return FHint; }
  void SetHint(const std::string& Value);
  // Whether the control shows the short part of its hint as a tooltip.
  bool ShowHint() const noexcept { return FShowHint; }
  void SetShowHint(bool Value);

  // The control's font. Changing it clears ParentFont; while ParentFont is
  // set the control follows its parent's font.
  TFont& Font() noexcept { return FFont; }
  const TFont& Font() const noexcept { return FFont; }
  bool ParentFont() const noexcept { return FParentFont; }
  void SetParentFont(bool Value);

  // The background colour; the parent's while ParentColor is set. Setting a
  // colour clears ParentColor.
  TColor Color() const noexcept;
  void SetColor(TColor Value);
  bool ParentColor() const noexcept { return FParentColor; }
  void SetParentColor(bool Value);

  int Tag() const noexcept { return FTag; }
  void SetTag(int Value) { FTag = Value; }
  int TabOrder() const noexcept { return FTabOrder; }
  void SetTabOrder(int Value) { FTabOrder = Value; }

  // ---- painting
  // Marks the control's area for the next TForm::Update (and the event
  // loop). Nothing to do while the form is not on the screen.
  void Invalidate();
  // Invalidate, then paint the form's invalid parts now.
  void Repaint();
  void Refresh() { Repaint(); }
  // Draws the control itself (not its children) with its top-left corner at
  // the painter's origin.
  virtual void Paint(QPainter& Painter);

  // Windowed controls (panels, buttons, combo boxes, grids) always lie above
  // their graphic siblings (labels, images, bevels, gauges, speed buttons).
  virtual bool IsWindowed() const noexcept { return false; }
  virtual TForm* AsForm() noexcept { return nullptr; }
  // The font as Qt draws it, made once per font change.
  const QFont& QtFont() const;

  // The widget behind the control; nullptr until the form's window exists.
  QWidget* Handle() const noexcept { return FWidget; }
  bool HandleAllocated() const noexcept { return !FWidget.isNull(); }

  // The hint that applies to the control: its own, else the nearest parent's.
  const std::string& EffectiveHint() const noexcept;

  // ---- events
  TNotifyEvent OnClick;
  TMouseEvent OnMouseDown;
  TMouseEvent OnMouseUp;
  TMouseMoveEvent OnMouseMove;
  // The handler names the form file bound (empty for handlers set in code).
  const std::string& OnClickName() const noexcept { return FOnClickName; }
  void SetOnClickName(const std::string& Name);
  const std::string& OnMouseDownName() const noexcept { return FOnMouseDownName; }
  void SetOnMouseDownName(const std::string& Name);
  const std::string& OnMouseUpName() const noexcept { return FOnMouseUpName; }
  void SetOnMouseUpName(const std::string& Name);
  const std::string& OnMouseMoveName() const noexcept { return FOnMouseMoveName; }
  void SetOnMouseMoveName(const std::string& Name);

  // What a press and release of the left button does: runs OnClick.
  virtual void Click();

  // The pointer entering and leaving the control, and the mouse over it.
  // The widget calls these; tests call them to play the pointer.
  virtual void MouseEnter();
  virtual void MouseLeave();
  virtual void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y);
  virtual void MouseMove(TShiftState Shift, int X, int Y);
  virtual void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y);
  // The tooltip the control shows now: the short part of its hint when
  // ShowHint is on, else empty.
  std::string TooltipText() const;

protected:
  // Makes the widget (not yet shown) inside ParentWidget. The default is a
  // widget that paints through Paint() and reports the mouse.
  virtual QWidget* CreateWidget(QWidget* ParentWidget);
  // Pushes the whole state into the widget: after creation, and by
  // subclasses whose native widget must follow a change.
  virtual void UpdateWidget();
  // Called after the font, the caption or the bounds changed.
  virtual void FontChanged();
  virtual void CaptionChanged();
  virtual void Resized() {}
  // Puts the widget where the control's bounds say.
  virtual void PlaceWidget();
  // The part of the client area that aligned children share.
  virtual TRect AlignRect() const noexcept { return ClientRect(); }
  // Sets the bounds that AutoSize wants; controls without AutoSize keep theirs.
  virtual void AdjustSize() {}
  // Lets Child (an inner part of a native widget) report the pointer and
  // tooltips for this control too.
  void WatchChild(QWidget* Child);
  // Makes the widgets of this control and its children, inside ParentWidget.
  void CreateHandle(QWidget* ParentWidget);
  // The control's area in the coordinates of its form's client area.
  TRect FormRect() const noexcept;
  void Realign();

  QPointer<QWidget> FWidget;

private:
  QPointer<QObject> FLink; // the widget's detail::TControlLink
  friend class TForm;
  void AdoptParentFont();
  void ColorChanged();
  void InvalidateArea();
  void PublishHint() const;

  TControl* FParent = nullptr;
  std::vector<TControl*> FControls;
  int FLeft = 0, FTop = 0, FWidth = 0, FHeight = 0;
  TAlign FAlign = alNone;
  bool FVisible = true;
  bool FEnabled = true;
  bool FShowHint = false;
  bool FParentFont = true;
  bool FParentColor = false;
  bool FAdoptingFont = false;
  bool FAligning = false;
  TColor FColor = clBtnFace;
  int FTag = 0;
  int FTabOrder = -1;
  std::string FCaption;
  std::string FHint;
  TFont FFont;
  mutable QFont FQtFont;
  mutable bool FQtFontValid = false;
  std::string FOnClickName, FOnMouseDownName, FOnMouseUpName, FOnMouseMoveName;
};

} // namespace kes
