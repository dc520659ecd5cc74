// The published properties travel through a host's form file by name, in
// published order, always written, and are read back through their write
// accessors.

#include "tests/support/StatsFixture.h"

#include <kestrel/platform/rtl/FormFile.h>
#include <kestrel/platform/rtl/Published.h>

namespace kes::test {
namespace {

TEST_F(StatsTest, PublishedPropertiesRoundTripThroughFormText) {
  TKestrelTable t(nullptr);
  t.SetName("Sales");
  t.SetStatFieldName("amount");
  t.SetdsScaleFactor(1000);
  t.SetdsFreqClasses(25);
  t.SetShowCalcProgress(TBoolPlus::Never);
  const std::string text = WriteFormText(WriteComponent(t));
  EXPECT_EQ(text,
            "object Sales: TKestrelTable\n"
            "  StatFieldName = 'amount'\n"
            "  ScaleBy = 1000.0\n"
            "  FreqClasses = 25\n"
            "  RecordPlotCount = 500\n"
            "  ShowCalcProgress = Never\n"
            "end\n");

  TKestrelQuery q(nullptr);
  ReadComponent(q, ReadFormText(text));
  EXPECT_EQ(q.StatFieldName(), "amount");
  EXPECT_EQ(q.ScaleBy(), 1000);
  EXPECT_EQ(q.FreqClasses(), 25);
  EXPECT_EQ(q.GetdsCachedFreqData(0).NumClasses, 25);
  EXPECT_EQ(q.ShowCalcProgress(), TBoolPlus::Never);
}

// Reading goes through the write accessors, so their rules apply.
TEST_F(StatsTest, ReadPropertiesKeepTheirRules) {
  TKestrelQuery q(nullptr);
  ReadComponent(q,
                ReadFormText("object Q: TKestrelQuery\n"
                             "  ScaleBy = 0\n"
                             "  FreqClasses = 60\n"
                             "  RecordPlotCount = 20000\n"
                             "end\n"));
  EXPECT_EQ(q.ScaleBy(), 1.0);
  ASSERT_EQ(FMessages.Calls().size(), 1u);
  EXPECT_EQ(FMessages.Calls()[0].Msg, "Cannot Scale by 0.");
  EXPECT_EQ(q.FreqClasses(), 50);
  EXPECT_EQ(q.RecordPlotCount(), 10000);
  try {
    ReadComponent(q,
                  ReadFormText("object Q: TKestrelQuery\n  ShowCalcProgress = Sometimes\nend\n"));
    FAIL() << "unknown member accepted";
  } catch (const EReadError& e) {
    EXPECT_NE(e.Message().find("Line 2"), std::string::npos) << e.Message();
  }
  EXPECT_EQ(q.ShowCalcProgress(), TBoolPlus::Prompt);
}

} // namespace
} // namespace kes::test
