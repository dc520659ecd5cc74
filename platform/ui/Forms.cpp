/*
 * Backs a form with a Qt dialog window and turns that window's events into the form's state and
 * handler calls. HandleNeeded makes the window on demand; from then on TFormWidget passes show,
 * hide, move, activation, key and mouse events to its TForm. Border, size and position flow the
 * other way, through ApplyWindowFlags and PlaceWidget. ShowModal either runs Qt's modal loop or
 * hands the form to a process-wide hook without creating a window for it. Event names are resolved
 * here against the form class, which has to be set before they are assigned.
 */
#include <kestrel/platform/ui/Forms.h>

#include "internal/Paint.h"
#include "internal/Widgets.h"
#include <kestrel/platform/rtl/Published.h>
#include <kestrel/platform/rtl/Screen.h>
#include <kestrel/platform/ui/Application.h>
#include <kestrel/platform/ui/Buttons.h>
#include <kestrel/platform/ui/FormLoader.h>

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QShortcut>
#include <QThread>
#include <QWindow>

namespace kes {

// ------------------------------------------------------------ TFormClass

const TFormClass::TField* TFormClass::FindField(const std::string& Name) const noexcept {
  // Names match without regard to case, and the first entry wins.
  for (const TField& f : FFields)
    if (SameText(f.Name, Name)) return &f;
  return nullptr;
}

const TFormClass::TMethod* TFormClass::FindMethod(const std::string& Name) const noexcept {
  for (const TMethod& m : FMethods)
    if (SameText(m.Name, Name)) return &m;
  return nullptr;
}

namespace {

// The form whose handlers a component's event properties name: the form
// itself, or the form that owns it.
TForm* HandlerForm(const TComponent& Component) {
  for (TComponent* c = const_cast<TComponent*>(&Component); c; c = c->Owner())
    if (auto* control = dynamic_cast<TControl*>(c))
      if (TForm* form = control->AsForm()) return form;
  return nullptr;
}

// Looks up the method and passes its form back through Form. A missing form, class or method
// throws, so after a normal return Form is not null and the caller may dereference it.
const TFormClass::TMethod& FindHandler(const TComponent& Component, const std::string& Name,
                                       TForm*& Form) {
  Form = HandlerForm(Component);
  const TFormClass* cls = Form ? Form->FormClass() : nullptr;
  if (!cls) throw EConvertError("handler '" + Name + "' not found: no form class to bind to");
  const TFormClass::TMethod* m = cls->FindMethod(Name);
  if (!m) throw EConvertError("handler '" + Name + "' not found in " + cls->ClassName());
  return *m;
}

[[noreturn]] void DoesNotFit(const std::string& Name, const char* Event) {
  throw EConvertError("handler '" + Name + "' does not fit " + Event);
}

// One hook serves all forms of the process; it is empty until SetModalHook fills it.
TForm::TModalHook& ModalHook() {
  static TForm::TModalHook hook;
  return hook;
}

} // namespace

// An empty name gives an empty handler, which is how an event is unbound. Otherwise the class
// entry's Notify slot makes a handler tied to this form; an empty slot means the method has
// another signature. The mouse variants below do the same with their own slots.
TNotifyEvent BindNotifyHandler(const TComponent& Component, const std::string& Name,
                               const char* Event) {
  if (Name.empty()) return {};
  TForm* form = nullptr;
  const auto& m = FindHandler(Component, Name, form);
  if (!m.Notify) DoesNotFit(Name, Event);
  return m.Notify(*form);
}

TMouseEvent BindMouseHandler(const TComponent& Component, const std::string& Name,
                             const char* Event) {
  if (Name.empty()) return {};
  TForm* form = nullptr;
  const auto& m = FindHandler(Component, Name, form);
  if (!m.Mouse) DoesNotFit(Name, Event);
  return m.Mouse(*form);
}

TMouseMoveEvent BindMouseMoveHandler(const TComponent& Component, const std::string& Name,
                                     const char* Event) {
  if (Name.empty()) return {};
  TForm* form = nullptr;
  const auto& m = FindHandler(Component, Name, form);
  if (!m.MouseMove) DoesNotFit(Name, Event);
  return m.MouseMove(*form);
}

// ------------------------------------------------------------ the window

namespace detail {

TFormWidget::TFormWidget(TForm* Form) : QDialog(nullptr), FForm(Form) {
  // Without tracking, Qt sends move events only while a button is held down.
  setMouseTracking(true);
  setSizeGripEnabled(false);
}

bool TFormWidget::event(QEvent* Event) {
  // FForm is tested in each handler because the widget can outlive its tie to the form: ~TForm
  // detaches it before deleting it.
  if (FForm) {
    if (Event->type() == QEvent::WindowActivate) FForm->WindowActivated();
    if (Event->type() == QEvent::WindowDeactivate) FForm->WindowDeactivated();
  }
  return QDialog::event(Event);
}

void TFormWidget::paintEvent(QPaintEvent*) {
  if (!FForm) return;
  QPainter painter(this);
  FForm->Paint(painter);
}

void TFormWidget::showEvent(QShowEvent* Event) {
  QDialog::showEvent(Event);
  if (FForm) FForm->WindowShown();
}

void TFormWidget::hideEvent(QHideEvent* Event) {
  QDialog::hideEvent(Event);
  // A spontaneous hide comes from the window system, as when the user minimises the window. The
  // form still counts as visible then, and OnHide does not run.
  if (FForm && !Event->spontaneous()) FForm->WindowHidden();
}

void TFormWidget::moveEvent(QMoveEvent* Event) {
  QDialog::moveEvent(Event);
  // Moves made while the window is hidden are not reported, so the position the form holds stays
  // as it was set.
  if (FForm && isVisible()) {
    // The frame's corner is reported, not the client area's, because Left and Top describe the
    // frame and PlaceWidget passes them to move().
    const QPoint p = frameGeometry().topLeft();
    FForm->WindowMoved(p.x(), p.y());
  }
}

void TFormWidget::keyPressEvent(QKeyEvent* Event) {
  // QDialog would reject the dialog on Escape. Here the key goes to the form's cancel button
  // instead, and without such a button the window stays open.
  if (Event->key() == Qt::Key_Escape && Event->modifiers() == Qt::NoModifier) {
    if (FForm) FForm->EscapePressed();
    return;
  }
  QDialog::keyPressEvent(Event);
}

void TFormWidget::mousePressEvent(QMouseEvent* Event) {
  TMouseButton b;
  // MouseButtonOf returns false for a button that has no TMouseButton; b holds nothing usable
  // then, and the press is dropped.
  if (!FForm || !MouseButtonOf(Event->button(), b)) return;
  const QPoint p = Event->position().toPoint();
  FForm->MouseDown(b, ShiftOf(Event->modifiers(), Event->buttons()), p.x(), p.y());
}

void TFormWidget::mouseReleaseEvent(QMouseEvent* Event) {
  TMouseButton b;
  if (!FForm || !MouseButtonOf(Event->button(), b)) return;
  const QPoint p = Event->position().toPoint();
  FForm->MouseUp(b, ShiftOf(Event->modifiers(), Event->buttons()), p.x(), p.y());
}

void TFormWidget::mouseMoveEvent(QMouseEvent* Event) {
  if (!FForm) return;
  const QPoint p = Event->position().toPoint();
  FForm->MouseMove(ShiftOf(Event->modifiers(), Event->buttons()), p.x(), p.y());
}

} // namespace detail

// ------------------------------------------------------------ TForm

TForm::TForm(TComponent* AOwner) : TControl(AOwner) {
  // Forms start hidden; everything else starts visible.
  FVisible = false;
  // Makes the application object available early, before a window or a screen query needs it.
  Application();
}

TForm::~TForm() {
  if (auto* w = static_cast<detail::TFormWidget*>(FWidget.data())) {
    // Detaching comes first: deleting the widget can still send it events, and these must not
    // reach a form that is being destroyed.
    w->Detach();
    delete w;
  }
}

// The table is built on the first call, extends TControl's and is shared by all forms. The strings
// of an Enum or Set stand in the order of the C++ values, so a new value has to be added in both
// places at the same position.
const TPublishedProperties* TForm::Published() const {
  using T = TForm;
  static const TPublishedProperties table =
      TPublishedProperties("TForm", TControl::Published())
          .String("Caption", &T::Caption, &T::SetCaption)
          .Integer<T>("ClientWidth", &T::ClientWidth, &T::SetClientWidth, 0, INT32_MAX)
          .Integer<T>("ClientHeight", &T::ClientHeight, &T::SetClientHeight, 0, INT32_MAX)
          .Enum("BorderStyle", &T::BorderStyle, &T::SetBorderStyle,
                {"bsNone", "bsSingle", "bsSizeable", "bsDialog", "bsToolWindow", "bsSizeToolWin"})
          .Set("BorderIcons", &T::BorderIcons, &T::SetBorderIcons,
               {"biSystemMenu", "biMinimize", "biMaximize", "biHelp"})
          .Enum("Position", &T::Position, &T::SetPosition,
                {"poDesigned", "poDefault", "poDefaultPosOnly", "poDefaultSizeOnly",
                 "poScreenCenter", "poDesktopCenter"})
          .Value<T>(
              "ActiveControl",
              [](const T& f) {
                // No active control is written as the identifier nil, and the setter below turns
                // nil back into an empty name.
                return f.ActiveControlName().empty()
                    ? TFormValue::FromIdentifier("nil")
                    : TFormValue::FromIdentifier(f.ActiveControlName());
              },
              [](T& f, const TFormValue& v) {
                if (v.Kind != TFormValue::TKind::Identifier)
                  throw EConvertError(std::string("component name expected, found ") +
                                      FormKindName(v.Kind));
                f.SetActiveControlName(SameText(v.Text, "nil") ? std::string() : v.Text);
              })
          .String("Icon.File", &T::IconFile, &T::SetIconFile)
          .Binary("Icon.Data", &T::IconData, &T::SetIconData)
          .Boolean("VertScrollBar.Visible", &T::VertScrollBarVisible, &T::SetVertScrollBarVisible)
          .Boolean("HorzScrollBar.Visible", &T::HorzScrollBarVisible, &T::SetHorzScrollBarVisible)
          .Event("OnCreate", &T::OnCreateName, &T::SetOnCreateName)
          .Event("OnShow", &T::OnShowName, &T::SetOnShowName)
          .Event("OnHide", &T::OnHideName, &T::SetOnHideName)
          .Event("OnActivate", &T::OnActivateName, &T::SetOnActivateName)
          .Event("OnDeactivate", &T::OnDeactivateName, &T::SetOnDeactivateName);
  return &table;
}

// Binding comes before the name is stored. When it throws, both the old handler and the old name
// remain, so the two always agree; the setters below keep the same order.
void TForm::SetOnCreateName(const std::string& Name) {
  OnCreate = BindNotifyHandler(*this, Name, "OnCreate");
  FOnCreateName = Name;
}
void TForm::SetOnShowName(const std::string& Name) {
  OnShow = BindNotifyHandler(*this, Name, "OnShow");
  FOnShowName = Name;
}
void TForm::SetOnHideName(const std::string& Name) {
  OnHide = BindNotifyHandler(*this, Name, "OnHide");
  FOnHideName = Name;
}
void TForm::SetOnActivateName(const std::string& Name) {
  OnActivate = BindNotifyHandler(*this, Name, "OnActivate");
  FOnActivateName = Name;
}
void TForm::SetOnDeactivateName(const std::string& Name) {
  OnDeactivate = BindNotifyHandler(*this, Name, "OnDeactivate");
  FOnDeactivateName = Name;
}

// The control is looked up by name on each call. A form's properties are read before its children
// exist, so the name may have to wait for its component; until then the result is nullptr.
TControl* TForm::ActiveControl() {
  if (FActiveControlName.empty()) return nullptr;
  return dynamic_cast<TControl*>(FindComponent(FActiveControlName));
}

void TForm::SetActiveControl(TControl* Value) {
  FActiveControlName = Value ? Value->Name() : std::string();
  // On a form that is not showing just the name is kept, and WindowShown sets the focus later.
  if (Value && Value->Handle() && Showing()) Value->Handle()->setFocus();
}

void TForm::SetIconFile(const std::string& Name) {
  if (Name.empty()) {
    FIconFile.clear();
    return;
  }
  // LoadFormPicture throws on an unreadable file, before either member has changed.
  FIcon.Assign(LoadFormPicture(Name));
  FIconFile = Name;
  if (FWidget) UpdateWidget();
}

std::vector<unsigned char> TForm::IconData() const { return PictureToBytes(FIcon.Image()); }

void TForm::SetIconData(const std::vector<unsigned char>& Bytes) {
  if (Bytes.empty())
    FIcon.SetSize(0, 0);
  else
    FIcon.Assign(PictureFromBytes(Bytes));
  // The icon no longer comes from a file, so the old name must not be reported as its source.
  FIconFile.clear();
  if (FWidget) UpdateWidget();
}

void TForm::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  TControl::SetBounds(ALeft, ATop, AWidth, AHeight);
}

void TForm::PlaceWidget() {
  // A window's position is its frame's; its size is the client area's, fixed
  // unless the border is sizeable.
  FWidget->move(Left(), Top());
  // The size goes through ApplyWindowFlags because a window with a fixed border has equal minimum
  // and maximum sizes; a plain resize() would be held to the old ones.
  if (FWidget->size() != QSize(Width(), Height())) ApplyWindowFlags();
}

void TForm::SetBorderStyle(TFormBorderStyle Value) {
  if (Value == FBorderStyle) return;
  FBorderStyle = Value;
  if (FWidget) ApplyWindowFlags();
}

void TForm::SetBorderIcons(TBorderIcons Value) {
  if (Value == FBorderIcons) return;
  FBorderIcons = Value;
  if (FWidget) ApplyWindowFlags();
}

// Works out the Qt flags from border style and icons, then applies them together with the size.
// CustomizeWindowHint switches off Qt's default decorations, so a button appears only when its
// flag is added here. For example, bsDialog with biSystemMenu and biMinimize gets a title, system
// menu and close button, but no minimise button. Needs an existing widget.
void TForm::ApplyWindowFlags() {
  QWidget* w = FWidget;
  Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint;
  if (FBorderStyle == bsNone) {
    flags = Qt::Dialog | Qt::FramelessWindowHint;
  } else {
    flags |= Qt::WindowTitleHint;
    if (FBorderStyle == bsToolWindow || FBorderStyle == bsSizeToolWin) flags |= Qt::Tool;
    if (FBorderIcons & BorderIconBit(biSystemMenu))
      flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    const bool sizeable = FBorderStyle == bsSizeable || FBorderStyle == bsSizeToolWin;
    if (FBorderStyle != bsDialog && (FBorderIcons & BorderIconBit(biMinimize)))
      flags |= Qt::WindowMinimizeButtonHint;
    if (sizeable && (FBorderIcons & BorderIconBit(biMaximize)))
      flags |= Qt::WindowMaximizeButtonHint;
    if (FBorderIcons & BorderIconBit(biHelp)) flags |= Qt::WindowContextHelpButtonHint;
  }
  const bool wasVisible = w->isVisible();
  if (w->windowFlags() != flags) w->setWindowFlags(flags); // hides the window
  const bool sizeable = FBorderStyle == bsSizeable || FBorderStyle == bsSizeToolWin;
  if (sizeable) {
    // Lifts the limits that setFixedSize may have left behind under an earlier border style.
    w->setMinimumSize(0, 0);
    w->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    w->resize(Width(), Height());
  } else {
    w->setFixedSize(Width(), Height());
  }
  // Qt hides a window whose flags change, so one that was visible is shown again. That passes
  // through showEvent, and OnShow runs again.
  if (wasVisible && !w->isVisible()) w->show();
}

QWidget* TForm::CreateWidget(QWidget*) { return new detail::TFormWidget(this); }

// Brings a widget up to date with what was set on the form before the widget existed. Callers make
// sure that FWidget is there.
void TForm::UpdateWidget() {
  FWidget->setWindowTitle(QString::fromStdString(Caption()));
  FWidget->setFont(QtFont());
  if (!FIcon.Empty()) FWidget->setWindowIcon(QIcon(QPixmap::fromImage(FIcon.Image())));
  ApplyWindowFlags();
  FWidget->move(Left(), Top());
}

void TForm::CaptionChanged() {
  if (FWidget) FWidget->setWindowTitle(QString::fromStdString(Caption()));
}

// Does nothing when the window exists. FWidget is set before the children create their handles,
// since it is their parent widget.
void TForm::HandleNeeded() {
  if (FWidget) return;
  Application();
  FWidget = CreateWidget(nullptr);
  FLink = new detail::TControlLink(this, FWidget);
  UpdateWidget();
  for (TControl* c : FControls) c->CreateHandle(FWidget);
  // A second pass, once the handles exist: windowed controls end up above the others wherever they
  // stand in FControls, and among themselves the last one lies on top.
  for (TControl* c : FControls)
    if (c->IsWindowed() && c->Handle()) c->Handle()->raise();
}

void TForm::AddShortCut(const std::string& Keys, TNotifyEvent Handler) {
  // The key belongs to the window, which keeps it as long as it lives.
  HandleNeeded();
  CreateShortCut(Keys, Handler);
}

void TForm::CreateShortCut(const std::string& Keys, const TNotifyEvent& Handler) {
  auto* shortcut = new QShortcut(
      QKeySequence::fromString(QString::fromStdString(Keys), QKeySequence::PortableText),
      FWidget.data());
  shortcut->setContext(Qt::WindowShortcut);
  // The shortcut is a child of the window and is also the connection's context, so the captured
  // handler goes away with the window and cannot be called after it.
  QObject::connect(shortcut, &QShortcut::activated, shortcut, [this, Handler] {
    if (Handler) Handler(this);
  });
}

void TForm::Paint(QPainter& Painter) {
  Painter.fillRect(QRect(0, 0, Width(), Height()), ToQColor(Color()));
}

// Visible() alone is not enough: while a modal hook runs, the flag is set although no window is on
// the screen.
bool TForm::Showing() const noexcept { return Visible() && FWidget && FWidget->isVisible(); }

// Centres the frame, not the client area, in the screen's available space; other positions are
// left alone. With 1920x1040 available at 0,0, a 400x300 form and margins of 4 left, right and
// below and 30 above, the outer size is 408x334, so Left becomes 756 and Top 353.
void TForm::PlaceOnScreen() {
  if (FPosition != poScreenCenter && FPosition != poDesktopCenter) return;
  Application();
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  const QMargins frame = FrameMargins();
  const int w = Width() + frame.left() + frame.right();
  const int h = Height() + frame.top() + frame.bottom();
  SetBounds(area.left() + (area.width() - w) / 2, area.top() + (area.height() - h) / 2, Width(),
            Height());
}

// Gives the width of the window's frame on each side, taken from the distance between frame and
// client rectangle: a frame starting at x 100 around a client area at 104 has a left margin of 4.
// Zero margins come back when no framed window can be measured.
QMargins TForm::FrameMargins() const {
  auto margins = [](const QWidget* W) {
    const QRect frame = W->frameGeometry(), client = W->geometry();
    return QMargins(client.left() - frame.left(), client.top() - frame.top(),
                    frame.right() - client.right(), frame.bottom() - client.bottom());
  };
  if (FWidget && FWidget->isVisible() && FWidget->frameGeometry() != FWidget->geometry())
    return margins(FWidget);
  // Not framed yet: the window manager frames this window as it framed the
  // others of the application, so theirs tell where it will stand.
  for (const QWidget* w : QApplication::topLevelWidgets())
    if (w != FWidget && w->isVisible() && w->isWindow() && w->windowType() != Qt::Popup &&
        w->windowType() != Qt::ToolTip && !(w->windowFlags() & Qt::FramelessWindowHint) &&
        w->frameGeometry() != w->geometry())
      return margins(w);
  return {};
}

void TForm::AwaitWindowSystem(const std::function<bool()>& Done) {
  // Only events that are not the user's: a pass that shows a window goes on
  // without letting the user act, as it always has.
  QElapsedTimer waited;
  waited.start();
  // Gives up after two seconds, so a window manager that never answers cannot hang the caller. The
  // events processed may delete the window, so FWidget is tested again before each Done(), whose
  // callers' conditions dereference it.
  while (FWidget && !Done() && waited.elapsed() < 2000) {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
    if (FWidget && !Done()) QThread::msleep(2);
  }
}

void TForm::SetVisible(bool Value) {
  // A repeated True is ignored only when the window really is on the screen. If the flag is set
  // but the window is missing or hidden, the call goes on and shows it.
  if (Value == Visible() && (!Value || !FWidget || FWidget->isVisible())) return;
  if (Value) {
    HandleNeeded();
    PlaceOnScreen();
    FWidget->show(); // runs WindowShown
    // Let the window system map and frame the window, so that Update can
    // paint it before the event loop gets another turn (a window manager
    // maps it only after a round trip of its own).
    AwaitWindowSystem(
        [this] { return FWidget->windowHandle() && FWidget->windowHandle()->isExposed(); });
    // The frame is known only now; centre the whole window. Had the guess
    // been wrong, the window moves: the windows it uncovers are let paint
    // themselves again, or a pass that holds the event loop would leave a
    // copy of it on them.
    if (FWidget) {
      const QPoint before(Left(), Top());
      PlaceOnScreen();
      const QPoint placed(Left(), Top());
      if (placed != before)
        AwaitWindowSystem([this, placed] { return FWidget->frameGeometry().topLeft() == placed; });
      if (placed != before) QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
  } else {
    if (FWidget && FWidget->isVisible()) FWidget->hide(); // runs WindowHidden
    // Set here as well, because a form without a visible window gets no WindowHidden call.
    FVisible = false;
    FActive = false;
  }
}

// The flag is set first, so handlers find the form visible. Focus is given before OnShow, which
// lets a handler move it elsewhere. FActive keeps OnActivate from running a second time when Qt's
// own activation event arrives.
void TForm::WindowShown() {
  FVisible = true;
  if (TControl* focus = ActiveControl())
    if (focus->Handle()) focus->Handle()->setFocus();
  if (OnShow) OnShow(this);
  if (!FActive) {
    FActive = true;
    if (OnActivate) OnActivate(this);
  }
}

// The state is cleared before the handlers run, so they see a form that is already hidden, and
// repaints still pending are dropped. An active form gets OnDeactivate first, then OnHide.
void TForm::WindowHidden() {
  const bool wasActive = FActive;
  FActive = false;
  FInvalid = QRegion();
  FDirty = false;
  FVisible = false;
  if (wasActive && OnDeactivate) OnDeactivate(this);
  if (OnHide) OnHide(this);
}

void TForm::WindowActivated() {
  if (FActive) return;
  FActive = true;
  if (OnActivate) OnActivate(this);
}

void TForm::WindowDeactivated() {
  if (!FActive) return;
  FActive = false;
  if (OnDeactivate) OnDeactivate(this);
}

void TForm::WindowMoved(int ALeft, int ATop) {
  // Only records where the window already is; the widget is not moved again.
  FLeft = ALeft;
  FTop = ATop;
}

// Clicks the first cancel button, in component order, that is visible and enabled. It returns
// right after the click, as the handler may have changed the component list or closed the form.
void TForm::EscapePressed() {
  for (int i = 0; i < ComponentCount(); ++i)
    if (auto* button = dynamic_cast<TBitBtn*>(Components(i)))
      if (button->Cancel() && button->Visible() && button->Enabled()) {
        button->Click();
        return;
      }
}

TForm* TForm::OfWindow(const QWidget* Window) noexcept {
  const auto* w = dynamic_cast<const detail::TFormWidget*>(Window);
  return w ? w->Form() : nullptr;
}

// Returns the previous hook, so a caller can put it back afterwards.
TForm::TModalHook TForm::SetModalHook(TModalHook Hook) {
  TModalHook previous = std::move(ModalHook());
  ModalHook() = std::move(Hook);
  return previous;
}

// A hook lifts the need for a display, since it answers in place of Qt's modal loop, but not the
// need for the GUI thread.
void TForm::CheckModalShowable() {
  if (!IsGuiThread()) throw Exception("Windows are shown on the GUI thread only");
  // Qt's modal loop on a platform nobody sees would wait for a click that
  // never comes.
  if (!ModalHook() && !Application().HasDisplay())
    throw Exception("No display can show the window (no DISPLAY or WAYLAND_DISPLAY that "
                    "answers, or a platform nobody sees); pictures of the windows can be saved "
                    "without one");
}

// Shows the form and returns its result once it is closed. With a hook installed, the show and
// activate handlers are run here directly and the hook supplies the result; otherwise
// QDialog::exec() does the showing, and those handlers run through the window's events.
TModalResult TForm::ShowModal() {
  if (FInModal) throw Exception("Cannot make a visible window modal");
  CheckModalShowable();
  FModalResult = mrNone;
  TModalResult result = mrNone;
  if (const TModalHook& hook = ModalHook()) {
    if (FWidget && FWidget->isVisible()) FWidget->hide();
    PlaceOnScreen();
    FInModal = true;
    FShownByHook = true;
    FVisible = true;
    // A destructor does the resetting, so the flags are also cleared when a handler or the hook
    // throws; otherwise FInModal would stay set and the next ShowModal would refuse.
    struct TRestore {
      TForm* F;
      ~TRestore() {
        F->FInModal = false;
        F->FShownByHook = false;
        F->FVisible = false;
        F->FActive = false;
      }
    } restore{this};
    if (OnShow) OnShow(this);
    FActive = true;
    if (OnActivate) OnActivate(this);
    result = hook(*this);
    // A result the hook returns comes first; mrNone from it leaves the decision to what a handler
    // stored through SetModalResult.
    if (result == mrNone) result = FModalResult;
  } else {
    HandleNeeded();
    // A window already on the screen is hidden first, so that exec() shows it afresh and OnShow
    // runs for this modal pass too.
    if (FWidget->isVisible()) FWidget->hide();
    PlaceOnScreen();
    FInModal = true;
    const std::weak_ptr<const TForm*> alive = FAlive;
    const int r = static_cast<QDialog*>(FWidget.data())->exec();
    // A handler that ran in the loop (a host's timer, say) may have freed
    // the form: nothing of it is touched then.
    if (alive.expired()) return mrCancel;
    FInModal = false;
    result = FModalResult != mrNone ? FModalResult : r;
  }
  // mrNone never reaches the caller: a window closed without a result counts as cancelled.
  return result == mrNone ? mrCancel : result;
}

void TForm::SetModalResult(TModalResult Value) {
  FModalResult = Value;
  // done() ends the loop in exec(). Under a hook there is no such loop, so the value is just
  // stored for ShowModal to pick up.
  if (Value != mrNone && FInModal && !FShownByHook && FWidget)
    static_cast<QDialog*>(FWidget.data())->done(Value);
}

void TForm::Close() {
  if (FInModal)
    SetModalResult(mrCancel);
  else
    Hide();
}

// Collects areas until the next Update; rectangles without an area are ignored.
void TForm::InvalidateRect(const TRect& R) {
  if (R.Width() <= 0 || R.Height() <= 0) return;
  FInvalid += detail::ToQRect(R);
  FDirty = true;
}

// Paints the collected areas at once instead of waiting for the event loop. For a form that is not
// showing they are dropped, as a window is painted in full when it appears. If the window is still
// unmapped after the events were processed, they are kept.
void TForm::Update() {
  if (!FDirty) return;
  if (!Showing()) {
    FInvalid = QRegion();
    FDirty = false;
    return;
  }
  if (!FWidget->testAttribute(Qt::WA_Mapped)) {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    if (!FWidget->testAttribute(Qt::WA_Mapped)) return; // painted when it is mapped
  }
  // The region is taken out before painting, so an area invalidated while painting is kept for the
  // next Update rather than wiped.
  const QRegion region = std::exchange(FInvalid, QRegion());
  FDirty = false;
  FWidget->repaint(region);
}

// The window is created if need be but not shown; grab() renders the widget and its children into
// a pixmap.
QImage TForm::PaintToImage() {
  HandleNeeded();
  return FWidget->grab(QRect(0, 0, Width(), Height())).toImage();
}

void TForm::SaveToPng(const std::string& FileName) { SavePng(PaintToImage(), FileName); }

void TForm::DoCreate() {
  if (OnCreate) OnCreate(this);
}

} // namespace kes
