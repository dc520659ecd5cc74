#include <kestrel/platform/ui/Forms.h>

#include <kestrel/platform/rtl/SysUtils.h>
#include <kestrel/platform/ui/UI.h>

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <filesystem>

namespace kes {
namespace {

// A control that counts its paints and fills itself with one colour.
class TPaintProbe : public TControl {
public:
  explicit TPaintProbe(TComponent* AOwner, TColor Fill = clRed) : TControl(AOwner), FFill(Fill) {}
  int Paints = 0;
  void Paint(QPainter& Painter) override {
    ++Paints;
    Painter.fillRect(0, 0, Width(), Height(), ToQColor(FFill));
  }

private:
  TColor FFill;
};

struct TFormFixture : ::testing::Test {
  TForm Form{nullptr};
  TPaintProbe* Probe = new TPaintProbe(&Form);
  void SetUp() override {
    Form.SetClientWidth(120);
    Form.SetClientHeight(80);
    Probe->SetParent(&Form);
    Probe->SetBounds(10, 10, 30, 20);
  }
};

// A form that was never shown has no window, and Update paints nothing.
TEST_F(TFormFixture, HiddenFormHasNoWindowAndPaintsNothing) {
  Probe->Invalidate();
  Probe->SetCaption("changed");
  Form.Update();
  EXPECT_EQ(Form.Handle(), nullptr);
  EXPECT_EQ(Probe->Handle(), nullptr);
  EXPECT_FALSE(Form.HasInvalidRegion());
  EXPECT_EQ(Probe->Paints, 0);
}

// Update paints the invalid parts at once, and nothing when nothing changed.
TEST_F(TFormFixture, UpdatePaintsOnlyWhatChanged) {
  Form.Show();
  ASSERT_TRUE(Form.Showing());
  ASSERT_NE(Probe->Handle(), nullptr);
  Probe->Invalidate();
  Form.Update();
  const int afterFirst = Probe->Paints;
  EXPECT_GE(afterFirst, 1);
  EXPECT_FALSE(Form.HasInvalidRegion());

  Form.Update(); // nothing changed
  Probe->SetBounds(10, 10, 30, 20);
  Probe->SetVisible(true);
  Form.Update();
  EXPECT_EQ(Probe->Paints, afterFirst);

  Probe->Invalidate();
  Form.Update();
  EXPECT_EQ(Probe->Paints, afterFirst + 1);

  // A change elsewhere on the form does not repaint the probe.
  auto* other = new TPaintProbe(&Form, clBlue);
  other->SetParent(&Form);
  other->SetBounds(70, 40, 20, 20);
  Form.Update();
  const int probeBefore = Probe->Paints;
  other->Invalidate();
  Form.Update();
  EXPECT_EQ(Probe->Paints, probeBefore);
  EXPECT_GE(other->Paints, 2);
}

// A picture of a hidden form renders it without showing it.
TEST_F(TFormFixture, PictureOfAHiddenForm) {
  Form.SetColor(clYellow);
  const QImage image = Form.PaintToImage();
  EXPECT_FALSE(Form.Visible());
  ASSERT_EQ(image.size(), QSize(120, 80));
  EXPECT_EQ(image.pixelColor(0, 0), QColor(255, 255, 0));
  EXPECT_EQ(image.pixelColor(10, 10), QColor(255, 0, 0));
  EXPECT_EQ(image.pixelColor(39, 29), QColor(255, 0, 0));
  EXPECT_EQ(image.pixelColor(40, 30), QColor(255, 255, 0));

  const auto path = std::filesystem::temp_directory_path() / "kes_forms_test.png";
  Form.SaveToPng(path.string());
  EXPECT_EQ(QImage(QString::fromStdString(path.string())).pixelColor(20, 20), QColor(255, 0, 0));
  std::filesystem::remove(path);
  EXPECT_THROW(Form.SaveToPng("/nonexistent-folder/x.png"), Exception);
}

// Showing runs OnShow then OnActivate; activating again runs OnActivate again.
TEST_F(TFormFixture, ShowActivateAndHide) {
  std::vector<std::string> events;
  Form.OnShow = [&](TObject* s) { events.push_back(s == &Form ? "show" : "?"); };
  Form.OnActivate = [&](TObject*) { events.push_back("activate"); };
  Form.OnDeactivate = [&](TObject*) { events.push_back("deactivate"); };
  Form.OnHide = [&](TObject*) { events.push_back("hide"); };
  Form.Show();
  EXPECT_TRUE(Form.Visible());
  EXPECT_TRUE(Form.Active());
  Form.Show(); // already shown
  Form.WindowActivated(); // Qt reports the activation it already had
  EXPECT_EQ(events, (std::vector<std::string>{"show", "activate"}));
  // Another window became active, then this one again: as Qt reports it.
  QEvent deactivate(QEvent::WindowDeactivate), activate(QEvent::WindowActivate);
  QCoreApplication::sendEvent(Form.Handle(), &deactivate);
  QCoreApplication::sendEvent(Form.Handle(), &activate);
  Form.Hide();
  EXPECT_FALSE(Form.Visible());
  EXPECT_FALSE(Form.Showing());
  EXPECT_EQ(events,
            (std::vector<std::string>{"show", "activate", "deactivate", "activate", "deactivate",
                                      "hide"}));
}

// A centred form is placed in the middle of the screen when shown.
TEST_F(TFormFixture, ScreenCentredPosition) {
  Form.SetPosition(poScreenCenter);
  Form.SetBorderStyle(bsDialog);
  Form.Show();
  const QRect frame = Form.Handle()->frameGeometry();
  const QRect screen = Form.Handle()->screen()->availableGeometry();
  EXPECT_NEAR(frame.center().x(), screen.center().x(), 1);
  EXPECT_NEAR(frame.center().y(), screen.center().y(), 1);
  EXPECT_EQ(Form.Left(), frame.left());
  EXPECT_EQ(Form.Top(), frame.top());
  EXPECT_EQ(Form.Handle()->size(), QSize(120, 80));
  EXPECT_EQ(Form.Handle()->minimumSize(), Form.Handle()->maximumSize()); // fixed size
}

// The modal hook gets the form while it counts as shown, and decides the result.
TEST(ModalHook, DrivesModalShowing) {
  TForm form(nullptr);
  int activations = 0;
  form.OnActivate = [&](TObject*) { ++activations; };
  auto* ok = new TBitBtn(&form);
  ok->SetParent(&form);
  ok->SetKind(bkOK);
  EXPECT_EQ(ok->Caption(), "OK");
  EXPECT_EQ(ok->ModalResult(), mrOk);

  struct Case {
    const char* name;
    std::function<TModalResult(TForm&)> hook;
    TModalResult expected;
  } cases[] = {
      {"hook_answers", [](TForm&) { return mrYes; }, mrYes},
      {"ok_button_pressed",
       [&](TForm&) {
         ok->Click();
         return mrNone;
       },
       mrOk},
      {"closed",
       [](TForm& f) {
         f.Close();
         return mrNone;
       },
       mrCancel},
      {"nothing_done", [](TForm&) { return mrNone; }, mrCancel},
      {"modal_result_set",
       [](TForm& f) {
         f.SetModalResult(mrRetry);
         return mrNone;
       },
       mrRetry},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool sawVisible = false;
    TModalHookScope scope([&](TForm& f) {
      EXPECT_EQ(&f, &form);
      sawVisible = f.Visible() && f.InModal();
      return c.hook(f);
    });
    const int before = activations;
    EXPECT_EQ(form.ShowModal(), c.expected);
    EXPECT_TRUE(sawVisible);
    EXPECT_EQ(activations, before + 1);
    EXPECT_FALSE(form.Visible());
    EXPECT_FALSE(form.InModal());
  }
  EXPECT_EQ(form.Handle(), nullptr); // no window was ever made
}

// Installing a hook returns the previous one, so it can be put back.
TEST(ModalHook, InstallReturnsThePreviousHook) {
  auto first = [](TForm&) { return mrAbort; };
  TForm::TModalHook before = TForm::SetModalHook(first);
  TForm::TModalHook replaced = TForm::SetModalHook(nullptr);
  TForm form(nullptr);
  ASSERT_TRUE(replaced);
  EXPECT_EQ(replaced(form), mrAbort);
  TForm::SetModalHook(std::move(before));
}

// Without a hook and without a display, Qt's modal loop would wait for a
// click that never comes: ShowModal raises at once instead, and the form is
// left as it was. (The loop itself runs on a display: tests/gui.)
TEST(ModalHook, WithoutHookOrDisplayShowModalRaises) {
  ASSERT_FALSE(TForm::SetModalHook(nullptr));
  ASSERT_FALSE(Application().HasDisplay());
  TForm form(nullptr);
  form.SetClientWidth(40);
  form.SetClientHeight(30);
  try {
    form.ShowModal();
    FAIL() << "no error";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(),
              "No display can show the window (no DISPLAY or WAYLAND_DISPLAY that "
              "answers, or a platform nobody sees); pictures of the windows can be "
              "saved without one");
  }
  EXPECT_FALSE(form.Visible());
  EXPECT_FALSE(form.InModal());
  // Its picture can still be taken.
  EXPECT_FALSE(form.PaintToImage().isNull());
}

// Aligned controls share the parent's client area in edge order and follow its size.
TEST(Align, EdgesThenClient) {
  TForm form(nullptr);
  form.SetClientWidth(420);
  form.SetClientHeight(272);
  auto* right = new TPanel(&form);
  right->SetParent(&form);
  right->SetBounds(0, 0, 44, 10);
  right->SetAlign(alRight);
  auto* bottom = new TPanel(&form);
  bottom->SetParent(&form);
  bottom->SetHeight(19);
  bottom->SetAlign(alBottom);
  auto* client = new TPanel(&form);
  client->SetParent(&form);
  client->SetAlign(alClient);
  EXPECT_EQ(bottom->BoundsRect(), Rect(0, 253, 420, 272));
  EXPECT_EQ(right->BoundsRect(), Rect(376, 0, 420, 253));
  EXPECT_EQ(client->BoundsRect(), Rect(0, 0, 376, 253));

  form.SetClientHeight(300);
  EXPECT_EQ(bottom->BoundsRect(), Rect(0, 281, 420, 300));
  EXPECT_EQ(client->BoundsRect(), Rect(0, 0, 376, 281));
  bottom->Hide();
  EXPECT_EQ(right->BoundsRect(), Rect(376, 0, 420, 300));

  // Inside a panel, aligned children stay within its bevels.
  auto* inner = new TPanel(&form);
  inner->SetParent(client);
  inner->SetAlign(alClient);
  client->SetBevelInner(bvLowered);
  EXPECT_EQ(inner->BoundsRect(), Rect(2, 2, 374, 298));
}

// Drawing on an image's canvas repaints the image; an empty picture takes the control's size.
TEST(Controls, ImageCanvasDrawingRepaints) {
  TForm form(nullptr);
  form.SetClientWidth(320);
  form.SetClientHeight(230);
  auto* image = new TImage(&form);
  image->SetParent(&form);
  image->SetBounds(5, 5, 306, 213);
  image->SetStretch(true);
  form.Show();
  form.Update();
  TCanvas& canvas = image->Canvas();
  EXPECT_EQ(image->Picture().Width(), 306);
  EXPECT_EQ(image->Picture().Height(), 213);
  form.Update();
  canvas.Brush().SetColor(clTeal);
  canvas.FillRect(Rect(0, 0, 306, 213));
  EXPECT_TRUE(form.HasInvalidRegion());
  form.Update();
  EXPECT_EQ(form.PaintToImage().pixelColor(100, 100), QColor(0, 128, 128));
}

// ParentFont: children follow their parent's font until they change their own.
TEST(Controls, ParentFontFollowsUntilChanged) {
  TForm form(nullptr);
  auto* panel = new TPanel(&form);
  panel->SetParent(&form);
  auto* label = new TLabel(&form);
  label->SetParent(panel);
  form.Font().SetName("Arial");
  EXPECT_EQ(label->Font().Name(), "Arial");
  EXPECT_TRUE(label->ParentFont());
  label->Font().SetColor(clMaroon);
  EXPECT_FALSE(label->ParentFont());
  form.Font().SetHeight(-20);
  EXPECT_EQ(label->Font().Height(), -11);
  EXPECT_EQ(panel->Font().Height(), -20);
  label->SetParentFont(true);
  EXPECT_EQ(label->Font().Height(), -20);
  EXPECT_EQ(label->Font().Color(), clBlack);
}

// A label with AutoSize takes its text's size; a right-justified one keeps its right edge.
TEST(Controls, LabelAutoSize) {
  TLabel label(nullptr);
  label.SetBounds(100, 10, 50, 5);
  label.SetCaption("A wider caption");
  const int wide = label.Width();
  EXPECT_GT(wide, 50);
  EXPECT_GT(label.Height(), 5);
  label.SetAlignment(taRightJustify);
  const int right = label.Left() + label.Width();
  label.SetCaption("W");
  EXPECT_LT(label.Width(), wide);
  EXPECT_EQ(label.Left() + label.Width(), right);
  label.SetAutoSize(false);
  label.SetCaption("A much, much wider caption than before");
  EXPECT_EQ(label.Left() + label.Width(), right);
}

} // namespace
} // namespace kes
