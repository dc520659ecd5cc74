// Faults of the database below SQLite: every read of a summary failing in
// turn, and damaged files.

#include "tests/support/StatsFixture.h"

#include "tests/support/FaultVfs.h"
#include "tests/support/Messages.h"
#include <kestrel/reports/KesGauge.h>

#include <QApplication>
#include <QPointer>
#include <QWidget>

#include <sqlite3.h>

#include <filesystem>

namespace kes::test {
namespace {

// Keeps SQLite's page cache small while it lives, so that every pass reads
// the table from the file again as it would for a table larger than memory.
class TSmallPageCache {
public:
  TSmallPageCache() : FPrevious(sqlite3_soft_heap_limit64(64 * 1024)) {}
  ~TSmallPageCache() { sqlite3_soft_heap_limit64(FPrevious); }

private:
  sqlite3_int64 FPrevious;
};

// Remembers the progress dialogs that reports came from.
class TDialogWatch {
public:
  TDialogWatch() {
    FPrevious = TKESGaugeDlg::SetReportHook(
        [this](const TKESGaugeDlg& d, GaugeKind, double, const std::string&) {
          if (FDialogs.empty() || FDialogs.back() != d.Handle()) FDialogs.emplace_back(d.Handle());
        });
  }
  ~TDialogWatch() { TKESGaugeDlg::SetReportHook(std::move(FPrevious)); }
  std::size_t Seen() const { return FDialogs.size(); }
  bool AllFreed() const {
    for (const auto& d : FDialogs)
      if (d) return false;
    return true;
  }

private:
  std::vector<QPointer<QWidget>> FDialogs;
  TKESGaugeDlg::TReportHook FPrevious;
};

class FaultTest : public StatsTest {
protected:
  // 400 values with nulls, in about 50 pages.
  std::string PaddedDatabase() {
    const std::string path = FDir.File("padded.db");
    TSqliteBuilder b(path);
    b.Exec("CREATE TABLE data (amount REAL, pad TEXT)");
    b.Insert("data", 2, 400, [](std::size_t row, TSqlRow& v) {
      v[0] = row % 37 == 5 ? TSqlValue{} : TSqlValue{static_cast<double>(row * row % 101) / 7};
      v[1] = std::string(400, static_cast<char>('a' + row % 26));
    });
    return path;
  }
  // Its table "data", opened (by the VFS in place, if any).
  std::unique_ptr<TKestrelTable> OpenTable(const std::string& Path) {
    auto t = std::make_unique<TKestrelTable>(nullptr);
    t->SetDatabaseName(Path);
    t->SetTableName("data");
    Prepare(*t);
    return t;
  }
};

// Whichever read fails, the summary stops with the I/O error, frees its
// dialogs, gives back the cursor and the controls, and the file stays as it
// was; afterwards the same dataset summarises correctly.
TEST_F(FaultTest, EveryFailingReadOfASummary) {
  const std::string path = PaddedDatabase();
  const std::string before = ReadFileBytes(path);
  TSmallPageCache small;
  TFaultVfs vfs;
  auto t = OpenTable(path);
  t->Summarize();
  const double mean = t->GetdsMean(), variance = t->GetdsVariance();
  t->Close();

  t->Open();
  vfs.FailRead(0);
  t->Summarize();
  const std::uint64_t reads = vfs.Reads();
  // The page cache is too small to hold the table, yet the file is read
  // once: the later passes read the values that the first one kept.
  const std::uint64_t pages = before.size() / 4096;
  ASSERT_GT(reads, pages / 2);
  ASSERT_LT(reads, 3 * pages / 2) << "the passes should read the table once";
  t->Close();

  const std::string error = "Cannot read database '" + path + "': disk I/O error";
  const std::size_t windows = QApplication::topLevelWidgets().size();
  std::uint64_t withDialogs = 0; // runs that failed while a dialog was up
  for (std::uint64_t n = 1; n <= reads; ++n) {
    SCOPED_TRACE("read " + std::to_string(n));
    t->Open();
    TDialogWatch dialogs;
    vfs.FailRead(n);
    ExpectThrowMessage<EDatabaseError>([&] { t->Summarize(); }, error);
    EXPECT_TRUE(vfs.Failed());
    EXPECT_TRUE(dialogs.AllFreed());
    if (dialogs.Seen() > 0) ++withDialogs;
    EXPECT_EQ(QApplication::topLevelWidgets().size(), windows);
    EXPECT_EQ(Screen().Cursor(), crDefault);
    EXPECT_FALSE(t->ControlsDisabled());
    vfs.FailRead(0);
    if (n % 50 == 1) { // the dataset is still usable
      t->Summarize();
      EXPECT_EQ(t->GetdsMean(), mean);
      EXPECT_EQ(t->GetdsVariance(), variance);
    }
    t->Close();
    if (HasFailure()) break;
  }
  // Most reads are the record count's, made before the first report; the
  // rest are the first pass's, with its dialog up.
  EXPECT_GT(withDialogs, 0u);
  EXPECT_EQ(ReadFileBytes(path), before);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(FDir.Path()), {}), 1);
}


// After an I/O error SQLite may end the dataset's read transaction. The
// next pass then reads on if nobody has committed meanwhile, and says that
// the data changed if somebody has, until the dataset is opened again.
TEST_F(FaultTest, ReadTransactionLostToAnError) {
  const std::string path = PaddedDatabase();
  TSqliteBuilder(path).Exec("PRAGMA journal_mode=WAL");
  TSmallPageCache small;
  TFaultVfs vfs;
  auto t = OpenTable(path);
  t->Summarize();
  const double variance = t->GetdsVariance();
  // A walk of every field reads the file; the summary's passes read the
  // values they kept.
  const auto walk = [&] {
    for (t->First(); !t->Eof(); t->Next()) {}
  };

  vfs.FailRead(10, true);
  EXPECT_THROW(walk(), EDatabaseError);
  vfs.FailRead(0);
  walk();
  t->Summarize();
  EXPECT_EQ(t->GetdsVariance(), variance);

  vfs.FailRead(10, true);
  EXPECT_THROW(walk(), EDatabaseError);
  vfs.FailRead(0);
  TSqliteBuilder(path).Exec("UPDATE data SET amount = amount * 2");
  const std::string changed = "Cannot read database '" + path +
      "': the data changed while it was being read; open it again";
  ExpectThrowMessage<EDatabaseError>([&] { t->Summarize(); }, changed);
  ExpectThrowMessage<EDatabaseError>([&] { t->CalculateMoments(); }, changed);
  EXPECT_FALSE(t->ControlsDisabled());
  t->Close();
  t->Open();
  t->Summarize();
  EXPECT_NE(t->GetdsVariance(), variance);
}

} // namespace
} // namespace kes::test
