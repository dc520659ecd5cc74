// Accuracy of the mean and standard deviation against certified reference
// values of univariate data sets. The NumAcc sets are defined by
// construction and always run; the measured sets are read from the shared
// reference folder beside the checkout when it is there.

#include "tests/support/StatsFixture.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace kes::test {
namespace {

struct TCertified {
  std::string Name;
  std::vector<std::string> Values; // decimal text, exactly as given
  long double Mean;
  long double StdDev;
  int MeanDigits;
  int StdDevDigits;
};

// Significant digits on which Actual agrees with Expected.
double AgreeingDigits(long double Actual, long double Expected) {
  if (Actual == Expected) return 99;
  return -std::log10(std::fabs(static_cast<double>((Actual - Expected) / Expected)));
}

TCertified NumAcc(const std::string& Name, const std::string& Centre, const std::string& Low,
                  const std::string& High, long double Mean, int SdDigits) {
  TCertified c{Name, {Centre}, Mean, 0.1L, 13, SdDigits};
  for (int i = 0; i < 500; ++i) {
    c.Values.push_back(Low);
    c.Values.push_back(High);
  }
  return c;
}

std::filesystem::path ReferenceDir() {
  return std::filesystem::path(KES_SOURCE_DIR) / "tests" / "data" / "strd";
}

// The values go in as SQL literals, so the database holds the doubles that
// the decimal text denotes, as a user's import would.
void Check(const TCertified& C, const std::string& Path) {
  SCOPED_TRACE(C.Name);
  {
    TSqliteBuilder b(Path);
    b.Exec("CREATE TABLE data (amount REAL)");
    std::string sql = "BEGIN;";
    for (const std::string& v : C.Values) sql += "INSERT INTO data VALUES (" + v + ");";
    b.Exec(sql + "COMMIT;");
  }
  TKestrelQuery q(nullptr);
  q.SetDatabaseName(Path);
  q.SQL().Add("SELECT amount FROM data");
  q.SetStatFieldName("amount");
  q.SetShowCalcProgress(TBoolPlus::Never);
  q.Open();
  TScriptedMessages quiet;
  q.Summarize();
  EXPECT_EQ(q.GetdsDataCount(), static_cast<int>(C.Values.size()));
  EXPECT_GE(AgreeingDigits(q.GetdsMean(), C.Mean), C.MeanDigits) << q.GetdsMean();
  EXPECT_GE(AgreeingDigits(q.GetdsStdDev(), C.StdDev), C.StdDevDigits) << q.GetdsStdDev();
}

TEST_F(StatsTest, CertifiedConstructedSets) {
  const TCertified sets[] = {
      {"NumAcc1", {"10000001", "10000003", "10000002"}, 10000002.0L, 1.0L, 13, 13},
      NumAcc("NumAcc2", "1.2", "1.1", "1.3", 1.2L, 13),
      NumAcc("NumAcc3", "1000000.2", "1000000.1", "1000000.3", 1000000.2L, 9),
      NumAcc("NumAcc4", "10000000.2", "10000000.1", "10000000.3", 10000000.2L, 8),
  };
  for (const TCertified& c : sets) Check(c, FDir.File(c.Name + ".sqlite"));
}

TEST_F(StatsTest, CertifiedMeasuredSets) {
  const std::filesystem::path dir = ReferenceDir();
  std::ifstream certified(dir / "certified.tsv");
  // The data travel with the sources, so a run without them is a broken checkout.
  ASSERT_TRUE(certified) << "reference data not found in " << dir.string();
  std::string line;
  std::getline(certified, line); // header
  int checked = 0;
  while (std::getline(certified, line)) {
    std::istringstream fields(line);
    std::string name, n, mean, sd;
    fields >> name >> n >> mean >> sd;
    if (name.rfind("NumAcc", 0) == 0) continue; // built above
    TCertified c{name, {}, std::stold(mean), std::stold(sd), 13, 13};
    std::ifstream data(dir / (name + ".txt"));
    ASSERT_TRUE(data) << name;
    for (std::string v; std::getline(data, v);)
      if (!v.empty()) c.Values.push_back(v);
    ASSERT_EQ(c.Values.size(), std::stoul(n)) << name;
    Check(c, FDir.File(name + ".sqlite"));
    ++checked;
  }
  EXPECT_EQ(checked, 5);
}

} // namespace
} // namespace kes::test
