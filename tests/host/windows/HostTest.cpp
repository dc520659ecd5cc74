// A host of the window library, built with hidden visibility: it reaches the
// forms behind a component's windows with the dynamic_cast that
// reports/KesDisplay.h shows, across the two libraries and the host.

#include <kestrel/components/KesTable.h>
#include <kestrel/reports/KesDisplay.h>

#include <gtest/gtest.h>

namespace {

TEST(WindowsHost, DynamicCastsTheOwnedWindows) {
  kes::TKestrelTable t(nullptr);
  auto* classes = dynamic_cast<kes::TOwnedForm<kes::TClassDisplayForm>*>(t.ClassDisplayWindow());
  auto* plot = dynamic_cast<kes::TOwnedForm<kes::TKestrelPlotForm>*>(t.PlotWindow());
  ASSERT_NE(classes, nullptr);
  ASSERT_NE(plot, nullptr);
  EXPECT_EQ(dynamic_cast<kes::TOwnedForm<kes::TKestrelPlotForm>*>(t.ClassDisplayWindow()), nullptr);
  EXPECT_EQ(dynamic_cast<kes::TOwnedForm<kes::TClassDisplayForm>*>(t.PlotWindow()), nullptr);
  // The forms are the library's, made from its layouts and driven by it.
  EXPECT_NE(classes->Form().ComboBox1, nullptr);
  EXPECT_FALSE(plot->Form().Visible());
  plot->Form().SetCaption("Readings");
  EXPECT_EQ(plot->Form().Caption(), "Readings");
}

} // namespace
