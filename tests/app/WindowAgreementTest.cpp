// The command line prints what the summary window shows: its fifteen lines
// are the window's fifteen labels, in the order the window fills them.

#include "tests/support/Run.h"
#include <kestrel/components/KesQuery.h>
#include <kestrel/reports/Kesoutpt.h>

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace kes::test {
namespace {

TEST(WindowAgreement, SummaryLinesAreTheWindowsLabels) {
  const TRunResult r = RunProgram(KES_KESTREL, {"--progress", "never"});
  ASSERT_EQ(r.Status, 0) << r.Err;
  std::vector<std::string> lines;
  std::istringstream in(r.Out);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 16u); // and the records read

  TScriptedMessages messages;
  TKestrelQuery q(nullptr);
  q.SetDatabaseName(KES_SAMPLE_DB);
  q.SQL().Add("SELECT * FROM readings");
  q.SetStatFieldName("amount");
  q.SetShowCalcProgress(TBoolPlus::Never);
  q.Open();
  std::vector<std::string> labels;
  TModalHookScope hook([&](TForm& Form) {
    auto& w = dynamic_cast<TOutputForm&>(Form);
    for (TLabel* l : {w.labTableName, w.labFieldName, w.labCount, w.labMean, w.labMin, w.labMax,
                      w.labMode, w.labMedian, w.labTotal, w.labCoeff, w.labRange, w.labVariance,
                      w.labStdDev, w.labSkew, w.labKurtosis})
      labels.push_back(l->Caption());
    return mrOk;
  });
  q.Output();
  ASSERT_EQ(labels.size(), 15u);
  for (std::size_t i = 0; i < labels.size(); ++i) EXPECT_EQ(lines[i], labels[i]);
}

} // namespace
} // namespace kes::test
