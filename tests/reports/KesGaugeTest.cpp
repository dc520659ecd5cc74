#include <kestrel/reports/KesGauge.h>

#include "tests/support/Pictures.h"
#include <kestrel/platform/rtl/SysUtils.h>

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

namespace kes {
namespace {

// The dialog as its form file lays it out.
TEST(KesGaugeDlg, LayoutComesFromTheFormFile) {
  TKESGaugeDlg dlg(nullptr);
  EXPECT_EQ(dlg.Name(), "KESGaugeDlg");
  EXPECT_EQ(dlg.Caption(), "Percentage Complete");
  EXPECT_EQ(dlg.ClientWidth(), 224);
  EXPECT_EQ(dlg.ClientHeight(), 150);
  EXPECT_EQ(dlg.BorderStyle(), bsDialog);
  EXPECT_EQ(dlg.BorderIcons(), BorderIconBit(biSystemMenu));
  EXPECT_EQ(dlg.Position(), poScreenCenter);
  EXPECT_EQ(dlg.Font().Name(), "System");
  EXPECT_EQ(dlg.Font().Height(), -13);

  EXPECT_EQ(dlg.Image1->BoundsRect(), Rect(5, 2, 36, 32));
  EXPECT_EQ(dlg.Image1->Picture().Width(), 31);
  EXPECT_EQ(dlg.Image1->Picture().Height(), 30);

  for (TLabel* l : {dlg.Label1, dlg.Label2}) {
    EXPECT_EQ(l->Caption(), "Kestrel Statistics");
    EXPECT_EQ(l->Alignment(), taCenter);
    EXPECT_FALSE(l->AutoSize());
    EXPECT_TRUE(l->WordWrap());
    EXPECT_TRUE(l->Transparent());
    EXPECT_EQ(l->Font().Name(), "Times New Roman");
    EXPECT_EQ(l->Font().Height(), -15);
    EXPECT_TRUE(l->Font().Style().Contains(fsBold));
  }
  EXPECT_EQ(dlg.Label1->BoundsRect(), Rect(-1, 35, 226, 71));
  EXPECT_EQ(dlg.Label2->BoundsRect(), Rect(-1, 36, 226, 72));
  EXPECT_EQ(dlg.Label1->Font().Color(), clWhite);
  EXPECT_EQ(dlg.Label2->Font().Color(), clMaroon);

  EXPECT_EQ(dlg.Gauge3->Kind(), gkPie);
  EXPECT_EQ(dlg.Gauge3->BoundsRect(), Rect(85, 72, 140, 127));
  EXPECT_EQ(dlg.Gauge3->BorderStyle(), bsNone);
  EXPECT_EQ(dlg.Gauge1->Kind(), gkHorizontalBar);
  EXPECT_EQ(dlg.Gauge1->Parent(), dlg.Panel2);
  EXPECT_EQ(dlg.Gauge1->BoundsRect(), Rect(3, 4, 178, 25));
  for (TGauge* g : {dlg.Gauge1, dlg.Gauge3}) {
    EXPECT_EQ(g->ForeColor(), clNavy);
    EXPECT_EQ(g->BackColor(), clBtnHighlight);
    EXPECT_EQ(g->Font().Name(), "Arial");
    EXPECT_EQ(g->Font().Height(), -12);
    EXPECT_EQ(g->Progress(), 0);
    EXPECT_EQ(g->MinValue(), 0);
    EXPECT_EQ(g->MaxValue(), 100);
    EXPECT_TRUE(g->ShowText());
  }

  EXPECT_EQ(dlg.Panel1->Align(), alBottom);
  EXPECT_EQ(dlg.Panel1->BoundsRect(), Rect(0, 131, 224, 150));
  EXPECT_EQ(dlg.Panel1->BevelInner(), bvLowered);
  EXPECT_EQ(dlg.Panel1->BevelOuter(), bvRaised);
  EXPECT_EQ(dlg.Panel1->Caption(), "");
  EXPECT_EQ(dlg.Panel1->Font().Height(), -11);
  EXPECT_EQ(dlg.Panel2->BoundsRect(), Rect(21, 85, 203, 114));
  EXPECT_EQ(dlg.Panel2->BevelInner(), bvRaised);
  EXPECT_EQ(dlg.Panel2->BevelOuter(), bvLowered);
  EXPECT_EQ(KESGaugeDlg, nullptr);
}

// P is the fraction times 100, truncated toward zero; the gauges keep it in 0..100.
TEST(KesGaugeDlg, ProgressIsTheTruncatedPercentage) {
  struct Case {
    const char* name;
    double fraction;
    int shown;
  } cases[] = {
      {"zero", 0.0, 0},
      {"almost_one", 0.999, 99},
      {"one", 1.0, 100},
      {"half", 0.5, 50},
      {"just_under_a_percent", 0.0099, 0},
      {"negative_shows_zero", -0.5, 0},
      {"above_one_shows_full", 7.5, 100},
      {"int_max", 21474836.47, 100},
      {"int_min", -21474836.48, 0},
  };
  for (GaugeKind kind : {GaugeKind::Horizontal, GaugeKind::Round}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      TKESGaugeDlg dlg(nullptr);
      dlg.SetGaugeProgress(kind, c.fraction, "step");
      EXPECT_EQ(dlg.Gauge1->Progress(), c.shown);
      EXPECT_EQ(dlg.Gauge3->Progress(), kind == GaugeKind::Round ? c.shown : 0);
    }
  }
}

// A hundredfold outside the 32-bit range, or NaN, is a range error and changes nothing.
TEST(KesGaugeDlg, OutOfRangeFractionRaisesRangeError) {
  struct Case {
    const char* name;
    double fraction;
    const char* message;
  } cases[] = {
      {"above", 21474836.5,
       "Range check error: progress 2147483650 does not fit in a 32-bit integer"},
      {"below", -21474836.5,
       "Range check error: progress -2147483650 does not fit in a 32-bit integer"},
      {"huge", 1e300, "Range check error: progress 1e+302 does not fit in a 32-bit integer"},
      {"nan", std::numeric_limits<double>::quiet_NaN(),
       "Range check error: progress nan does not fit in a 32-bit integer"},
      {"infinity", std::numeric_limits<double>::infinity(),
       "Range check error: progress inf does not fit in a 32-bit integer"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TKESGaugeDlg dlg(nullptr);
    dlg.SetGaugeProgress(GaugeKind::Round, 0.25, "before");
    try {
      dlg.SetGaugeProgress(GaugeKind::Horizontal, c.fraction, "after");
      ADD_FAILURE() << "no ERangeError";
    } catch (const ERangeError& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
    EXPECT_EQ(dlg.Panel1->Caption(), "before");
    EXPECT_TRUE(dlg.Gauge3->Visible());
    EXPECT_FALSE(dlg.Panel2->Visible());
    EXPECT_EQ(dlg.Gauge1->Progress(), 25);
  }
}

// Only the gauge of the latest kind shows; the status line shows the latest text.
TEST(KesGaugeDlg, SwitchingKindsSwapsTheGauges) {
  TKESGaugeDlg dlg(nullptr);
  EXPECT_TRUE(dlg.Panel2->Visible()); // both show until the first report
  EXPECT_TRUE(dlg.Gauge3->Visible());

  dlg.SetGaugeProgress(GaugeKind::Round, 0.30, "Calculating Variance");
  EXPECT_FALSE(dlg.Panel2->Visible());
  EXPECT_TRUE(dlg.Gauge3->Visible());
  // The double nearest 0.3 lies below it: a hundredfold is 29.99999999999999889.
  EXPECT_EQ(dlg.Gauge3->Progress(), 29);
  EXPECT_EQ(dlg.Gauge1->Progress(), 29); // the bar follows even while hidden
  EXPECT_EQ(dlg.Panel1->Caption(), "Calculating Variance");

  dlg.SetGaugeProgress(GaugeKind::Horizontal, 0.75, "Loading dataset, calculating totals, mean");
  EXPECT_TRUE(dlg.Panel2->Visible());
  EXPECT_TRUE(dlg.Gauge1->Visible());
  EXPECT_FALSE(dlg.Gauge3->Visible());
  EXPECT_EQ(dlg.Gauge1->Progress(), 75);
  EXPECT_EQ(dlg.Gauge3->Progress(), 29); // a hidden pie is not set
  EXPECT_EQ(dlg.Panel1->Caption(), "Loading dataset, calculating totals, mean");
}

// Operations on a dialog that was never shown change its controls and make no window.
TEST(KesGaugeDlg, HiddenDialogChangesControlsWithoutShowing) {
  TKESGaugeDlg dlg(nullptr);
  dlg.SetLabels("Summary of sales.db amount");
  dlg.SetCaption("Working");
  for (int i = 1; i <= 1000; ++i)
    dlg.SetGaugeProgress(GaugeKind::Horizontal, i / 1000.0,
                         "Loading dataset, calculating totals, mean");
  EXPECT_FALSE(dlg.Visible());
  EXPECT_FALSE(dlg.Showing());
  EXPECT_EQ(dlg.Handle(), nullptr);
  EXPECT_EQ(dlg.Gauge1->Handle(), nullptr);
  EXPECT_EQ(dlg.Label1->Caption(), "Summary of sales.db amount");
  EXPECT_EQ(dlg.Label2->Caption(), "Summary of sales.db amount");
  EXPECT_EQ(dlg.Caption(), "Working");
  EXPECT_EQ(dlg.Gauge1->Progress(), 100);
}

// A pass's dialog that nobody sees is not built, yet keeps the title and the
// latest report: a dialog built later, to be shown or for a hook, starts
// from them, and the hook sees each report once.
TEST(KesGaugeDlg, LazyDialogStartsFromWhatItKept) {
  const std::string load = "Loading dataset, calculating totals, mean";
  {
    TLazyGaugeDlg lazy;
    lazy.SetLabels("Summary of sales.db amount");
    EXPECT_FALSE(lazy.Reporting());
    lazy.SetGaugeProgress(GaugeKind::Horizontal, 0.25, load);
    lazy.SetGaugeProgress(GaugeKind::Round, 0.4, "Calculating Skewness");
    EXPECT_EQ(lazy.Dialog(), nullptr);
    EXPECT_FALSE(lazy.Reporting());
    lazy.Show();
    ASSERT_NE(lazy.Dialog(), nullptr);
    const TKESGaugeDlg& d = *lazy.Dialog();
    EXPECT_TRUE(d.Visible());
    EXPECT_EQ(d.Label2->Caption(), "Summary of sales.db amount");
    EXPECT_EQ(d.Label1->Caption(), "Summary of sales.db amount");
    EXPECT_EQ(d.Panel1->Caption(), "Calculating Skewness");
    EXPECT_TRUE(d.Gauge3->Visible());
    EXPECT_FALSE(d.Panel2->Visible());
    EXPECT_EQ(d.Gauge3->Progress(), 40);
    EXPECT_EQ(d.Gauge1->Progress(), 0); // activation reset the bar
    EXPECT_TRUE(lazy.Reporting());
  }

  struct TSeen {
    std::string Title, Status;
    int Bar;
    bool Shown;
    bool operator==(const TSeen&) const = default;
  };
  std::vector<TSeen> seen;
  {
    TLazyGaugeDlg lazy;
    lazy.SetLabels("Summary of t.db x");
    lazy.SetGaugeProgress(GaugeKind::Round, 0.7, "Calculating Kurtosis");
    TKESGaugeDlg::TReportHook previous = TKESGaugeDlg::SetReportHook([&](const TKESGaugeDlg& d,
                                                                         GaugeKind, double,
                                                                         const std::string&) {
      seen.push_back({d.Label2->Caption(), d.Panel1->Caption(), d.Gauge1->Progress(), d.Visible()});
    });
    EXPECT_TRUE(lazy.Reporting());
    EXPECT_EQ(lazy.Dialog(), nullptr); // asking builds nothing
    lazy.SetGaugeProgress(GaugeKind::Horizontal, 0.5, load);
    lazy.SetGaugeProgress(GaugeKind::Horizontal, 0.75, load);
    TKESGaugeDlg::SetReportHook(std::move(previous));
    ASSERT_NE(lazy.Dialog(), nullptr);
    EXPECT_FALSE(lazy.Dialog()->Visible());
  }
  EXPECT_EQ(seen,
            (std::vector<TSeen>{{"Summary of t.db x", load, 50, false},
                                {"Summary of t.db x", load, 75, false}}));
}

// A hidden report with a fraction the dialog rejects fails as a shown one
// does, and the report kept before it stays.
TEST(KesGaugeDlg, LazyDialogRejectsWhatTheDialogRejects) {
  TLazyGaugeDlg lazy;
  lazy.SetGaugeProgress(GaugeKind::Round, 0.25, "before");
  try {
    lazy.SetGaugeProgress(GaugeKind::Horizontal, 21474836.5, "after");
    ADD_FAILURE() << "no ERangeError";
  } catch (const ERangeError& e) {
    EXPECT_EQ(e.Message(),
              "Range check error: progress 2147483650 does not fit in a 32-bit integer");
  }
  EXPECT_EQ(lazy.Dialog(), nullptr);
  lazy.Show();
  ASSERT_NE(lazy.Dialog(), nullptr);
  EXPECT_EQ(lazy.Dialog()->Panel1->Caption(), "before");
  EXPECT_TRUE(lazy.Dialog()->Gauge3->Visible());
  EXPECT_EQ(lazy.Dialog()->Gauge3->Progress(), 25);
}

// Becoming active resets the bar and leaves the pie as it was, each time.
TEST(KesGaugeDlg, ActivationResetsOnlyTheBar) {
  TKESGaugeDlg dlg(nullptr);
  dlg.SetGaugeProgress(GaugeKind::Round, 0.4, "Calculating Skewness");
  ASSERT_EQ(dlg.Gauge1->Progress(), 40);
  dlg.Show();
  EXPECT_TRUE(dlg.Visible());
  EXPECT_TRUE(dlg.Showing());
  EXPECT_TRUE(dlg.Active());
  EXPECT_EQ(dlg.Gauge1->Progress(), 0);
  EXPECT_EQ(dlg.Gauge3->Progress(), 40);

  dlg.SetGaugeProgress(GaugeKind::Horizontal, 0.6, "Loading dataset, calculating totals, mean");
  dlg.WindowDeactivated();
  dlg.WindowActivated();
  EXPECT_EQ(dlg.Gauge1->Progress(), 0);
  EXPECT_EQ(dlg.Gauge3->Progress(), 40);
  dlg.Hide();
  EXPECT_FALSE(dlg.Visible());
}

// A shown dialog paints what a report changed, and a report that changes
// nothing leaves nothing to paint.
TEST(KesGaugeDlg, ShownDialogRepaintsOnlyChanges) {
  TKESGaugeDlg dlg(nullptr);
  dlg.Show();
  dlg.SetGaugeProgress(GaugeKind::Horizontal, 0.5, "Loading dataset, calculating totals, mean");
  EXPECT_FALSE(dlg.HasInvalidRegion()); // the report ended with its repaint
  dlg.Gauge1->SetProgress(50);
  dlg.Panel1->SetCaption("Loading dataset, calculating totals, mean");
  EXPECT_FALSE(dlg.HasInvalidRegion());
  dlg.Gauge1->SetProgress(51);
  EXPECT_TRUE(dlg.HasInvalidRegion());
  dlg.Update();
  EXPECT_FALSE(dlg.HasInvalidRegion());
}

// The picture of a dialog in the middle of a pass shows the title, the gauge
// and the status line. Set KES_TEST_PICTURES to keep the pictures there
// (KesGauge-bar.png, KesGauge-pie.png).
TEST(KesGaugeDlg, PictureOfARunningPass) {
  struct Case {
    const char* name;
    GaugeKind kind;
    double fraction;
    const char* status;
  } cases[] = {
      {"bar", GaugeKind::Horizontal, 0.63, "Loading dataset, calculating totals, mean"},
      {"pie", GaugeKind::Round, 0.40, "Calculating Variance, Skew, Kurtosis"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TKESGaugeDlg dlg(nullptr);
    dlg.SetLabels("Summary of sales.db amount");
    dlg.Show();
    dlg.SetGaugeProgress(c.kind, c.fraction, c.status);

    const QImage image = test::SavedPicture(std::string("KesGauge-") + c.name + ".png",
                                            [&](const std::string& Path) { dlg.SaveToPng(Path); });
    ASSERT_FALSE(image.isNull());
    ASSERT_EQ(image.size(), QSize(224, 150));

    auto count = [&](QRect area, QColor colour) {
      int n = 0;
      for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
          if (image.pixelColor(x, y) == colour) ++n;
      return n;
    };
    const QColor navy(0, 0, 128), white(255, 255, 255);
    // The title: maroon text over its white edge.
    EXPECT_GT(count(QRect(0, 35, 224, 37), QColor(128, 0, 0)), 100);
    EXPECT_GT(count(QRect(0, 35, 224, 37), white), 20);
    // The status line has dark text on the button face.
    EXPECT_GT(count(QRect(2, 133, 220, 15), QColor(0, 0, 0)), 40);
    if (c.kind == GaugeKind::Horizontal) {
      // 63 % of the bar's inside in navy, from the left.
      const QRect bar(21 + 3 + 1, 85 + 4 + 1, 173, 19);
      EXPECT_EQ(image.pixelColor(bar.left(), bar.center().y()), navy);
      EXPECT_EQ(image.pixelColor(bar.right(), bar.center().y()), white);
      EXPECT_GT(count(bar, navy), 173 * 19 * 55 / 100);
    } else {
      // 40 % of the pie, clockwise from twelve o'clock; no bar.
      const QRect pie(85, 72, 55, 55);
      EXPECT_EQ(image.pixelColor(pie.center().x() + 12, pie.top() + 12), navy);
      EXPECT_EQ(image.pixelColor(pie.center().x() - 12, pie.top() + 12), white);
      EXPECT_EQ(count(QRect(21, 85, 60, 29), navy), 0);
    }
  }
}

} // namespace
} // namespace kes
