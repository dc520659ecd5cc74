#include <kestrel/plot/KesPlot.h>

#include "tests/plot/PlotFixture.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace kes {
namespace {

using namespace plot;
using test::PlotTest;

// What the set commands offer when the popup opens, and the set shown.
struct TSetState {
  int start, stop;
  bool prev, next;
  std::string firstHint, prevHint, nextHint;
};

class PlotSetsTest : public PlotTest {
protected:
  // Opens the popup as the input-order button does and reads the commands.
  TSetState Popup(TKestrelPlotForm& f) {
    f.sbtnInputOrder->Click();
    EXPECT_EQ(FLastPopup, f.ScatterPopup);
    return {glStart,
            glStop,
            f.PrevSet1->Enabled(),
            f.NextSet1->Enabled(),
            f.FirstSet1->Hint(),
            f.PrevSet1->Hint(),
            f.NextSet1->Hint()};
  }
  static void Expect(const TSetState& Got, const TSetState& Want) {
    EXPECT_EQ(Got.start, Want.start);
    EXPECT_EQ(Got.stop, Want.stop);
    EXPECT_EQ(Got.prev, Want.prev);
    EXPECT_EQ(Got.next, Want.next);
    EXPECT_EQ(Got.firstHint, Want.firstHint);
    EXPECT_EQ(Got.prevHint, Want.prevHint);
    EXPECT_EQ(Got.nextHint, Want.nextHint);
  }
  // The drawn set: x holds exactly records glStart + 1 .. glStop.
  static void ExpectSetValues(TKestrelStatistics<TQuery>& q) {
    for (int i = 1; i <= glStop - glStart; ++i)
      ASSERT_EQ(x[i], q.GetdsValue(static_cast<Word>(glStart + i))) << "position " << i;
  }
};

// 1200 values, all at the minimum 0 but for a few at the maximum 100, so
// each of those shows as a lone dot: in row 12 (one below the top of the
// box at 213 - trunc(202.35) = 11) a dot at X covers columns X .. X + 3.
// A dot whose fill starts past the right edge keeps its black outline.
TEST_F(PlotSetsTest, TwelveHundredValuesInSetsOfFiveHundred) {
  test::TValues values(1200, 0.0);
  for (int record : {2, 500, 502, 1000, 1002, 1200}) values[record - 1] = 100.0;
  auto q = Query(values);
  TKestrelPlotForm f(nullptr);
  const auto dotColumns = [&] {
    std::vector<int> c;
    for (int x0 = 0; x0 < 306; ++x0)
      if (Pixel(f, x0, 12) != clWhite) c.push_back(x0);
    return c;
  };
  const auto columns = [](std::initializer_list<int> starts) {
    std::vector<int> c;
    for (int s : starts)
      for (int k = 0; k < 4; ++k)
        if (s + k < 306) c.push_back(s + k);
    return c;
  };
  WhileShown(f, *q, [&] {
    // Before First Set only First Set is offered; Next has no hint yet.
    Expect(Popup(f), {1, 500, false, false, "Plot first 500 records.", "No prior record set.", ""});

    f.FirstSet1->Click();
    EXPECT_EQ(glLastDrawn, TDrawHistory::InputOrder);
    EXPECT_EQ(f.Caption(), "Plot of amount from  data by Dataset Order");
    EXPECT_EQ(f.xMinLabel->Caption(), "1");
    EXPECT_EQ(f.xMidLabel->Caption(), "251");
    EXPECT_EQ(f.xMaxLabel->Caption(), "500");
    EXPECT_EQ(f.yMinLabel->Caption(), "0.00");
    EXPECT_EQ(f.yMaxLabel->Caption(), "100.00");
    EXPECT_FALSE(f.PlotImage->ShowHint());
    ExpectSetValues(*q);
    // Dot 1 (record 2) at X 0, dot 499 (record 500) at X 305; boxed from row 11.
    EXPECT_EQ(dotColumns(), columns({0, 305}));
    EXPECT_EQ(ColumnsOf(f, 12, DotColor), columns({0}));
    EXPECT_EQ(ColumnsOf(f, 11, DotColor), std::vector<int>({1, 2}));
    EXPECT_EQ(ColumnsOf(f, 10, DotColor), std::vector<int>());
    Expect(Popup(f),
           {1, 500, false, true, "Plot first 500 records.", "No prior record set.",
            "Plot records 501 to 1000."});

    f.NextSet1->Click();
    ExpectSetValues(*q);
    EXPECT_EQ(f.xMinLabel->Caption(), "501");
    EXPECT_EQ(dotColumns(), columns({0, 305})); // records 502 and 1000
    Expect(Popup(f),
           {501, 1000, true, true, "Plot first 500 records.", "Plot records 1 to 501.",
            "Plot records 1001 to 1200."});

    f.NextSet1->Click();
    ExpectSetValues(*q);
    // 199 dots stretched over the width: record 1002 is dot 1 at trunc(305.388 / 199).
    EXPECT_EQ(dotColumns(), columns({1, 305}));
    Expect(Popup(f),
           {1001, 1200, true, false, "Plot first 500 records.", "Plot records 501 to 1001.",
            "All records have been plotted."});

    f.PrevSet1->Click();
    ExpectSetValues(*q);
    // 500 dots for records 502 .. 1001: record 1000 is dot 499 at trunc(499 / 500 * 305.388).
    EXPECT_EQ(glStop - glStart, 500);
    EXPECT_EQ(dotColumns(), columns({0, 304}));
    Expect(Popup(f),
           {501, 1001, true, true, "Plot first 500 records.", "Plot records 1 to 501.",
            "Plot records 1001 to 1200."});

    f.PrevSet1->Click();
    ExpectSetValues(*q);
    EXPECT_EQ(dotColumns(), columns({0, 304})); // records 2 and 500 of the set 1 .. 501
    Expect(Popup(f),
           {1, 501, false, true, "Plot first 500 records.", "No prior record set.",
            "Plot records 501 to 1001."});

    // A colour change redraws the set from x: the dataset is not asked again.
    const double record2 = x[1];
    x[1] = 0;
    f.mnuGreen->Click();
    EXPECT_EQ(dotColumns(), columns({304}));
    EXPECT_EQ(ColumnsOf(f, 12, clGreen), std::vector<int>({305}));
    x[1] = record2;
    f.mnuMaroon->Click();

    f.FirstSet1->Click();
    Expect(Popup(f),
           {1, 500, false, true, "Plot first 500 records.", "No prior record set.",
            "Plot records 501 to 1000."});
  });
}

// One set holds everything: Next is never offered.
TEST_F(PlotSetsTest, ThreeHundredValuesMakeOneSet) {
  auto q = Query(test::Range(1, 300));
  TKestrelPlotForm f(nullptr);
  WhileShown(f, *q, [&] {
    const TSetState one{1,
                        300,
                        false,
                        false,
                        "Plot first 300 records.",
                        "No prior record set.",
                        "Only one set of records."};
    Expect(Popup(f), one);
    f.FirstSet1->Click();
    ExpectSetValues(*q);
    Expect(Popup(f), one);
  });
}

// Sets run up to record 10,000, the end of the store; later records read 0.
TEST_F(PlotSetsTest, TwelveThousandValuesStopAtTheStore) {
  test::TValues values;
  for (int i = 1; i <= 12000; ++i) values.push_back(1 + i % 97);
  struct Case {
    Word recordPlotCount;
    int nexts;
    TSetState last;
    std::size_t warnings; // for record 10,001
  } cases[] = {
      {300,
       33,
       {9901, 10200, true, false, "Plot first 300 records.", "Plot records 9601 to 9901.",
        "Cannot plot records above 10200."},
       1},
      {500,
       19,
       {9501, 10000, true, false, "Plot first 500 records.", "Plot records 9001 to 9501.",
        "Plot records 9501 to 10000."},
       0},
  };
  auto q = Query(values);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.recordPlotCount);
    q->SetdsMaxPlotCount(c.recordPlotCount);
    FMessages.ClearCalls();
    TKestrelPlotForm f(nullptr);
    WhileShown(f, *q, [&] {
      EXPECT_EQ(n, 12000);
      f.FirstSet1->Click();
      for (int k = 0; k < c.nexts; ++k) {
        ASSERT_TRUE(Popup(f).next) << "Next Set " << k + 1;
        f.NextSet1->Click();
      }
      Expect(Popup(f), c.last);
      ASSERT_EQ(FMessages.Calls().size(), c.warnings);
      if (c.warnings) {
        EXPECT_EQ(FMessages.Calls()[0].Msg, "Records above # 10000 not stored.");
      }
      // Past the store the dots show what the dataset answers: 0.
      for (int i = 1; i <= glStop - glStart; ++i)
        if (glStart + i > 10000) {
          ASSERT_EQ(x[i], 0.0);
        }
    });
  }
}

// A set of one record draws no dot, and Next still moves it on by one.
TEST_F(PlotSetsTest, RecordPlotCountOne) {
  auto q = Query(test::Range(1, 1200));
  q->SetdsMaxPlotCount(1);
  TKestrelPlotForm f(nullptr);
  WhileShown(f, *q, [&] {
    EXPECT_EQ(nPlot, 1);
    EXPECT_EQ(WidthScale, 0.0);
    f.FirstSet1->Click();
    EXPECT_EQ(glStart, 1);
    EXPECT_EQ(glStop, 1);
    EXPECT_EQ(glLastDrawn, TDrawHistory::InputOrder);
    EXPECT_EQ(CountOf(f, clWhite), 306 * 213);
    Expect(Popup(f),
           {1, 1, false, true, "Plot first 1 records.", "No prior record set.",
            "Plot records 2 to 2."});
    f.NextSet1->Click();
    EXPECT_EQ(glStart, 2);
    EXPECT_EQ(glStop, 2);
    EXPECT_EQ(CountOf(f, clWhite), 306 * 213);
    f.PrevSet1->Click();
    EXPECT_EQ(glStart, 1);
    EXPECT_EQ(glStop, 2);
  });
}

// NextPlotSet refuses a move past the larger of 10000 and n, or to a start
// that is not positive, and changes nothing then.
TEST_F(PlotSetsTest, NextPlotSetRefusesMovesOutOfRange) {
  auto q = Query(test::Range(1, 1200));
  TKestrelPlotForm f(nullptr);
  WhileShown(f, *q, [&] {
    f.FirstSet1->Click();
    x[1] = -1;
    EXPECT_FALSE(f.NextPlotSet(x, -1, 0));
    EXPECT_FALSE(f.NextPlotSet(x, 0, 10000 - 500 + 1));
    EXPECT_EQ(glStart, 1);
    EXPECT_EQ(glStop, 500);
    EXPECT_EQ(x[1], -1);
    EXPECT_TRUE(f.NextPlotSet(x, 0, 10000 - 500)); // the end is capped at n
    EXPECT_EQ(glStop, 1200);
    EXPECT_EQ(x[1], 2);
  });
}

// Record numbers past 65,535 do not fit the value getter's index: they read
// 0, as every record past the store does, instead of wrapping around.
TEST_F(PlotSetsTest, RecordsPastTheIndexRangeReadZero) {
  test::TValues values(70000, 5.0);
  auto q = Query(values);
  TKestrelPlotForm f(nullptr);
  WhileShown(f, *q, [&] {
    f.FirstSet1->Click();
    ASSERT_TRUE(f.NextPlotSet(x, 65100, 65100));
    EXPECT_EQ(glStart, 65101);
    EXPECT_EQ(glStop, 65600);
    for (int i = 1; i <= glStop - glStart; ++i) ASSERT_EQ(x[i], 0.0) << "record " << glStart + i;
  });
}

} // namespace
} // namespace kes
