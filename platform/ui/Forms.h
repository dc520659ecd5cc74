#pragma once
// Forms: the windows of the package. A form is a control whose window (a Qt
// dialog) is made the first time it is shown, painted, grabbed or run
// modally; before that it is plain data. A form class names its controls and
// handlers in a TFormClass, and its layout comes from a form file (see
// FormLoader.h).

#include <kestrel/platform/rtl/Dialogs.h>
#include <kestrel/platform/rtl/Export.h>
#include <kestrel/platform/rtl/FormFile.h>
#include <kestrel/platform/ui/Controls.h>

#include <QMargins>
#include <QRegion>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QImage;

namespace KES_API kes {

namespace KES_HIDDEN detail {
struct TFormAccess;
}

enum TFormBorderStyle : std::uint8_t {
  bsNone,
  bsSingle,
  bsSizeable,
  bsDialog,
  bsToolWindow,
  bsSizeToolWin
};
using TBorderStyle = TFormBorderStyle;

enum TBorderIcon : std::uint8_t { biSystemMenu, biMinimize, biMaximize, biHelp };
// A set of TBorderIcon: bit i is member i.
using TBorderIcons = unsigned;
constexpr TBorderIcons BorderIconBit(TBorderIcon I) noexcept { return 1u << I; }

enum TPosition : std::uint8_t {
  poDesigned,
  poDefault,
  poDefaultPosOnly,
  poDefaultSizeOnly,
  poScreenCenter,
  poDesktopCenter
};

// What a form class tells the form loader: the members that receive the
// components of its form file, and the methods that event properties may
// name. One per class, built once:
//
// \code
//   #include <kestrel/reports/KesGauge.h>
//
//   static const kes::TFormClass& Class() {
//     static const kes::TFormClass c = kes::TFormClass("TKESGaugeDlg")
//         .Field("Label1", &kes::TKESGaugeDlg::Label1)
//         .Method("FormActivate", &kes::TKESGaugeDlg::FormActivate);
//     return c;
//   }
// \endcode
class TFormClass {
public:
  using TNotifyBinder = std::function<TNotifyEvent(TForm&)>;
  using TMouseBinder = std::function<TMouseEvent(TForm&)>;
  using TMouseMoveBinder = std::function<TMouseMoveEvent(TForm&)>;

  struct TField {
    std::string Name;
    // Stores Component in the member; false when its class does not fit.
    std::function<bool(TForm&, TComponent*)> Assign;
  };
  struct TMethod {
    std::string Name;
    TNotifyBinder Notify; // void (TObject* Sender)
    TMouseBinder Mouse; // void (TObject*, TMouseButton, TShiftState, int X, int Y)
    TMouseMoveBinder MouseMove; // void (TObject*, TShiftState, int X, int Y)
  };

  explicit TFormClass(std::string ClassName) : FClassName(std::move(ClassName)) {}

  const std::string& ClassName() const noexcept { return FClassName; }

  template <class F, class C> TFormClass& Field(const char* Name, C* F::*Member) {
    FFields.push_back({Name, [Member](TForm& Form, TComponent* Component) {
                         C* typed = dynamic_cast<C*>(Component);
                         if (!typed) return false;
                         static_cast<F&>(Form).*Member = typed;
                         return true;
                       }});
    return *this;
  }
  template <class F> TFormClass& Method(const char* Name, void (F::*M)(TObject*)) {
    TMethod m{Name, {}, {}, {}};
    m.Notify = [M](TForm& Form) -> TNotifyEvent {
      F* self = &static_cast<F&>(Form);
      return [self, M](TObject* Sender) { (self->*M)(Sender); };
    };
    FMethods.push_back(std::move(m));
    return *this;
  }
  template <class F>
  TFormClass& Method(const char* Name,
                     void (F::*M)(TObject*, TMouseButton, TShiftState, int, int)) {
    TMethod m{Name, {}, {}, {}};
    m.Mouse = [M](TForm& Form) -> TMouseEvent {
      F* self = &static_cast<F&>(Form);
      return [self, M](TObject* S, TMouseButton B, TShiftState Sh, int X, int Y) {
        (self->*M)(S, B, Sh, X, Y);
      };
    };
    FMethods.push_back(std::move(m));
    return *this;
  }
  template <class F>
  TFormClass& Method(const char* Name, void (F::*M)(TObject*, TShiftState, int, int)) {
    TMethod m{Name, {}, {}, {}};
    m.MouseMove = [M](TForm& Form) -> TMouseMoveEvent {
      F* self = &static_cast<F&>(Form);
      return [self, M](TObject* S, TShiftState Sh, int X, int Y) { (self->*M)(S, Sh, X, Y); };
    };
    FMethods.push_back(std::move(m));
    return *this;
  }

  // Case-insensitive, or nullptr.
  const TField* FindField(const std::string& Name) const noexcept;
  const TMethod* FindMethod(const std::string& Name) const noexcept;
  const std::vector<TField>& Fields() const noexcept { return FFields; }

private:
  std::string FClassName;
  std::vector<TField> FFields;
  std::vector<TMethod> FMethods;
};

// The handler of the form that owns Component, by name, for the event
// property Event. An empty name gives an empty handler. A name the form class
// does not know, or a method of another signature, raises EConvertError
// ("handler 'FooClick' not found in TKESGaugeDlg", "handler 'FormActivate'
// does not fit OnMouseMove").
TNotifyEvent BindNotifyHandler(const TComponent& Component, const std::string& Name,
                               const char* Event);
TMouseEvent BindMouseHandler(const TComponent& Component, const std::string& Name,
                             const char* Event);
TMouseMoveEvent BindMouseMoveHandler(const TComponent& Component, const std::string& Name,
                                     const char* Event);

class TForm : public TControl {
public:
  explicit TForm(TComponent* AOwner);
  ~TForm() override;

  const TPublishedProperties* Published() const override;
  TForm* AsForm() noexcept override { return this; }
  bool IsWindowed() const noexcept override { return true; }

  // Left and Top are the window's outer position on the screen; Width and
  // Height (and ClientWidth, ClientHeight) its client area, the frame being
  // the window manager's.
  void SetClientWidth(int Value) { SetWidth(Value); }
  void SetClientHeight(int Value) { SetHeight(Value); }
  void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override;

  TFormBorderStyle BorderStyle() const noexcept { return FBorderStyle; }
  void SetBorderStyle(TFormBorderStyle Value);
  TBorderIcons BorderIcons() const noexcept { return FBorderIcons; }
  void SetBorderIcons(TBorderIcons Value);
  // poScreenCenter (and poDesktopCenter) centre the window on the screen
  // each time it is shown.
  TPosition Position() const noexcept { return FPosition; }
  void SetPosition(TPosition Value) { FPosition = Value; }

  // Show and Hide (SetVisible) open and close the window modelessly. Showing
  // runs OnShow, then OnActivate.
  void SetVisible(bool Value) override;
  bool Showing() const noexcept override;
  // Whether the window is the active one (it was shown or activated, and has
  // not been deactivated or hidden since).
  bool Active() const noexcept { return FActive; }

  // Shows the form modally and returns how it was closed: through the modal
  // hook when one is installed (the form counts as visible, and OnActivate
  // runs, while the hook runs; no window appears), else in Qt's modal loop.
  // A hook that returns mrNone gives the form's ModalResult, or mrCancel.
  // Raises what CheckModalShowable raises, before anything is shown.
  TModalResult ShowModal();
  // Raises Exception when ShowModal could not show a window: on a thread
  // other than the GUI thread, or without a modal hook on a platform nobody
  // sees (no DISPLAY or WAYLAND_DISPLAY, one that does not answer, offscreen
  // or minimal), where Qt's modal loop would wait for ever. The message says
  // that no display can show the window and that pictures of the windows
  // can be saved without one (SaveToPng).
  static void CheckModalShowable();
  TModalResult ModalResult() const noexcept { return FModalResult; }
  // A non-zero result ends a modal showing with that result.
  void SetModalResult(TModalResult Value);
  // Ends a modal showing with mrCancel, or hides a modeless form.
  void Close();
  bool InModal() const noexcept { return FInModal; }

  // The form whose window Window is (a host or a test that meets a window
  // through Qt, e.g. the active modal one), or nullptr.
  static TForm* OfWindow(const QWidget* Window) noexcept;

  using TModalHook = std::function<TModalResult(TForm& Form)>;
  // Installs Hook (empty: Qt's modal loop) and returns the one it replaces.
  static TModalHook SetModalHook(TModalHook Hook);

  // Paints the invalid parts of the window now, synchronously. Nothing when
  // nothing changed since the last paint, or when the window is not on the
  // screen.
  void Update();
  // Whether Update would paint anything.
  bool HasInvalidRegion() const noexcept { return FDirty; }
  // Adds R (client coordinates) to what Update paints.
  void InvalidateRect(const TRect& R);

  // A picture of the client area; works for a hidden form by rendering it.
  QImage PaintToImage();
  // Writes PaintToImage() as a PNG file; Exception naming the file when it
  // cannot be written.
  void SaveToPng(const std::string& FileName);

  // Makes the window (hidden) when it does not exist yet.
  void HandleNeeded();

  // The control that has the focus when the window opens. A form file names
  // it ("ActiveControl = OKBtn"); the name is looked up among the form's
  // components when the window is shown.
  TControl* ActiveControl();
  void SetActiveControl(TControl* Value);
  const std::string& ActiveControlName() const noexcept { return FActiveControlName; }
  void SetActiveControlName(const std::string& Name) { FActiveControlName = Name; }

  // The window's icon ("Icon.File" or "Icon.Data" in form files, as for a
  // TImage's picture).
  TBitmap& Icon() noexcept { return FIcon; }
  const std::string& IconFile() const noexcept { return FIconFile; }
  void SetIconFile(const std::string& Name);
  std::vector<unsigned char> IconData() const;
  void SetIconData(const std::vector<unsigned char>& Bytes);

  // Forms never scroll; form files may still say so.
  bool VertScrollBarVisible() const noexcept { return FVertScrollBar; }
  void SetVertScrollBarVisible(bool Value) { FVertScrollBar = Value; }
  bool HorzScrollBarVisible() const noexcept { return FHorzScrollBar; }
  void SetHorzScrollBarVisible(bool Value) { FHorzScrollBar = Value; }

  // The class description the form loader used, or nullptr.
  const TFormClass* FormClass() const noexcept { return FFormClass; }

  void Paint(QPainter& Painter) override;

  TNotifyEvent OnCreate, OnShow, OnHide, OnActivate, OnDeactivate;
  const std::string& OnCreateName() const noexcept { return FOnCreateName; }
  void SetOnCreateName(const std::string& Name);
  const std::string& OnShowName() const noexcept { return FOnShowName; }
  void SetOnShowName(const std::string& Name);
  const std::string& OnHideName() const noexcept { return FOnHideName; }
  void SetOnHideName(const std::string& Name);
  const std::string& OnActivateName() const noexcept { return FOnActivateName; }
  void SetOnActivateName(const std::string& Name);
  const std::string& OnDeactivateName() const noexcept { return FOnDeactivateName; }
  void SetOnDeactivateName(const std::string& Name);

  // What the window reports; public for the widget and for tests.
  void WindowShown();
  void WindowHidden();
  void WindowActivated();
  void WindowDeactivated();
  void WindowMoved(int ALeft, int ATop);
  // Escape: clicks the form's Cancel button, if it has one; a window without
  // one does not close on Escape.
  void EscapePressed();

  // Runs Handler when the keys Keys ("Ctrl+C", "Esc": the portable names of
  // key sequences) are pressed in the window, whatever control has the
  // focus; a control that uses the same keys itself (an edit box's Ctrl+C)
  // keeps them, and so does an open menu or drop-down list. Handler gets the
  // form as its sender. Makes the window (hidden) when it does not exist yet.
  void AddShortCut(const std::string& Keys, TNotifyEvent Handler);

protected:
  // Builds the form from a form file (a resource ":/kestrel/…" or a path)
  // with Class naming its members and handlers, then runs OnCreate. The file
  // is parsed once per process.
  void ReadForm(const TFormClass& Class, const std::string& FileName);
  // The same from a parsed form.
  void ReadForm(const TFormClass& Class, const TFormObject& Root);
  // Runs OnCreate.
  void DoCreate();
  QWidget* CreateWidget(QWidget* ParentWidget) override;
  void UpdateWidget() override;
  void CaptionChanged() override;
  void PlaceWidget() override;

private:
  friend struct detail::TFormAccess;
  void PlaceOnScreen();
  // The frame the window manager puts around the window: its own once
  // known, else that of another framed window of the application.
  QMargins FrameMargins() const;
  // Delivers the window system's events (not the user's) until Done holds,
  // two seconds at most.
  void AwaitWindowSystem(const std::function<bool()>& Done);
  void ApplyWindowFlags();
  void CreateShortCut(const std::string& Keys, const TNotifyEvent& Handler);

  const TFormClass* FFormClass = nullptr;
  TFormBorderStyle FBorderStyle = bsSizeable;
  TBorderIcons FBorderIcons =
      BorderIconBit(biSystemMenu) | BorderIconBit(biMinimize) | BorderIconBit(biMaximize);
  TPosition FPosition = poDesigned;
  TModalResult FModalResult = mrNone;
  bool FInModal = false;
  // Gone with the form, so that its own modal loop can tell.
  std::shared_ptr<const TForm*> FAlive = std::make_shared<const TForm*>(this);
  bool FActive = false;
  bool FShownByHook = false;
  QRegion FInvalid;
  bool FDirty = false; // FInvalid is not empty; checked without calling Qt
  std::string FActiveControlName;
  TBitmap FIcon;
  std::string FIconFile;
  bool FVertScrollBar = true;
  bool FHorzScrollBar = true;
  std::string FOnCreateName, FOnShowName, FOnHideName, FOnActivateName, FOnDeactivateName;
};

// Installs a modal hook for the scope of the object and puts back the
// previous one when destroyed.
class TModalHookScope {
public:
  explicit TModalHookScope(TForm::TModalHook Hook)
      : FPrevious(TForm::SetModalHook(std::move(Hook))) {}
  ~TModalHookScope() { TForm::SetModalHook(std::move(FPrevious)); }
  TModalHookScope(const TModalHookScope&) = delete;
  TModalHookScope& operator=(const TModalHookScope&) = delete;

private:
  TForm::TModalHook FPrevious;
};

} // namespace kes
