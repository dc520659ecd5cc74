#pragma once
// The Qt widgets behind controls and forms. Internal to the UI layer.

#include <kestrel/platform/ui/Controls.h>

#include <QDialog>
#include <QObject>
#include <QWidget>

namespace kes {
class TForm;
}

namespace kes::detail {

TShiftState ShiftOf(Qt::KeyboardModifiers Modifiers, Qt::MouseButtons Buttons);
bool MouseButtonOf(Qt::MouseButton Qt, TMouseButton& Button);
// The QRect of a TRect (exclusive right and bottom).
QRect ToQRect(const TRect& R);
// Where a hint-bearing widget meets its control: the pointer entering and
// leaving, and tooltips. Installed on every control's widget.
class TControlLink : public QObject {
public:
  TControlLink(TControl* Control, QWidget* Widget);
  bool eventFilter(QObject* Watched, QEvent* Event) override;
  // Also watches Child (a native widget's inner part, such as a line edit).
  void Watch(QWidget* Child);

private:
  TControl* FControl;
};

// A widget that paints through its control's Paint() and reports the mouse.
class TControlWidget : public QWidget {
public:
  TControlWidget(TControl* Control, QWidget* Parent);

protected:
  void paintEvent(QPaintEvent* Event) override;
  void mousePressEvent(QMouseEvent* Event) override;
  void mouseReleaseEvent(QMouseEvent* Event) override;
  void mouseMoveEvent(QMouseEvent* Event) override;

  TControl* FControl;
  bool FPressed = false;
};

// The window of a form.
class TFormWidget : public QDialog {
public:
  explicit TFormWidget(TForm* Form);
  // The form is going away: stop reporting to it.
  void Detach() noexcept { FForm = nullptr; }
  TForm* Form() const noexcept { return FForm; }

protected:
  bool event(QEvent* Event) override;
  void paintEvent(QPaintEvent* Event) override;
  void showEvent(QShowEvent* Event) override;
  void hideEvent(QHideEvent* Event) override;
  void moveEvent(QMoveEvent* Event) override;
  void keyPressEvent(QKeyEvent* Event) override;
  void mousePressEvent(QMouseEvent* Event) override;
  void mouseReleaseEvent(QMouseEvent* Event) override;
  void mouseMoveEvent(QMouseEvent* Event) override;

private:
  TForm* FForm;
};

} // namespace kes::detail
