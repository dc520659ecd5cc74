// Qt's modal loop, on a display: ShowModal runs it until a result ends it.

#include <kestrel/platform/ui/UI.h>

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>

namespace kes {
namespace {

// Without a hook, ShowModal runs Qt's modal loop until a result ends it.
TEST(ModalHook, WithoutHookQtsModalLoopRuns) {
  ASSERT_FALSE(TForm::SetModalHook(nullptr));
  TForm form(nullptr);
  auto* ok = new TBitBtn(&form);
  ok->SetParent(&form);
  ok->SetKind(bkOK);
  bool shownInLoop = false;
  form.HandleNeeded();
  // Never hang: a failing test ends up closing the window. The window is the
  // timer's context, so the timer goes with the form.
  auto failsafe = [&] { QTimer::singleShot(3000, form.Handle(), [&] { form.Handle()->close(); }); };
  failsafe();
  QTimer::singleShot(0, [&] {
    shownInLoop = form.Showing() && form.InModal();
    static_cast<QAbstractButton*>(ok->Handle())->click(); // as the user would
  });
  EXPECT_EQ(form.ShowModal(), mrOk);
  EXPECT_TRUE(shownInLoop);
  EXPECT_FALSE(form.Visible());

  // Escape does not close a window without a Cancel button; the close box does.
  bool stillShown = false;
  QTimer::singleShot(0, [&] {
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(form.Handle(), &escape);
    stillShown = form.Showing();
    form.Handle()->close();
  });
  EXPECT_EQ(form.ShowModal(), mrCancel);
  EXPECT_TRUE(stillShown);

  auto* cancel = new TBitBtn(&form);
  cancel->SetParent(&form);
  cancel->SetKind(bkCancel);
  bool cancelled = false;
  cancel->OnClick = [&](TObject*) { cancelled = true; };
  QTimer::singleShot(0, [&] {
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(form.Handle(), &escape);
  });
  failsafe();
  EXPECT_EQ(form.ShowModal(), mrCancel);
  EXPECT_TRUE(cancelled);
  EXPECT_FALSE(form.Visible());
}

} // namespace
} // namespace kes
