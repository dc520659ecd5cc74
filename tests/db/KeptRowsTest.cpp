// The store of kept rows on its own: a walk that reached the last row kept
// goes on once more rows come, even where they push its row into the file,
// and a store that cannot keep a row says so in its back end's words.

#include "platform/db/internal/KeptRows.h"
#include "tests/support/Messages.h"
#include <kestrel/platform/rtl/SysUtils.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace kes::test {
namespace {

using detail::TKeptRows;

// Rows of an integer, a number with its text, a blob and a null; some
// 300 bytes each, so that a few thousand fill several chunks.
void AppendRows(TKeptRows& Rows, long long From, long long To) {
  for (long long i = From; i < To; ++i) {
    const std::string text = std::to_string(i) + ".50";
    const std::string blob(300, static_cast<char>(i % 251));
    Rows.BeginRow();
    Rows.PutNumberText(1, static_cast<double>(i) + 0.5, text.data(), text.size());
    Rows.PutInteger(0, i);
    Rows.PutNull(3);
    Rows.PutBytes(2, SQLITE_BLOB, blob.data(), blob.size());
    Rows.EndRow();
  }
}

void ExpectRow(const TKeptRows& Rows, long long I) {
  SCOPED_TRACE(I);
  ASSERT_EQ(Rows.Class(0), SQLITE_INTEGER);
  EXPECT_EQ(Rows.Integer(0), I);
  ASSERT_EQ(Rows.Class(1), TKeptRows::kNumberText);
  EXPECT_EQ(Rows.Number(1), static_cast<double>(I) + 0.5);
  EXPECT_EQ(Rows.Bytes(1), std::to_string(I) + ".50");
  ASSERT_EQ(Rows.Class(2), SQLITE_BLOB);
  EXPECT_EQ(Rows.Bytes(2), std::string(300, static_cast<char>(I % 251)));
  EXPECT_EQ(Rows.Class(3), SQLITE_NULL);
  EXPECT_TRUE(Rows.Bytes(3).empty());
}

TEST(KeptRows, WalkGoesOnAsRowsArrive) {
  // With no room to spare every full chunk goes to the file, the one the
  // walk stands in too.
  TKeptRows rows("db", 4, 0);
  rows.Rewind();
  EXPECT_FALSE(rows.Next());
  AppendRows(rows, 0, 1);
  ASSERT_TRUE(rows.Next());
  ExpectRow(rows, 0);

  long long at = 0;
  for (const long long upTo : {1'000LL, 1'001LL, 5'000LL}) {
    AppendRows(rows, rows.Rows(), upTo);
    // Still on its row, whichever chunk it went to.
    ExpectRow(rows, at);
    while (rows.Next()) ExpectRow(rows, ++at);
    EXPECT_EQ(at, upTo - 1);
    ExpectRow(rows, at);
  }
  EXPECT_GT(rows.FileBytes(), 0u);
  EXPECT_LE(rows.MemoryBytes(), 2 * TKeptRows::kChunkBytes);

  // From the top again, and from any row.
  rows.Rewind();
  for (long long i = 0; i < 5'000; ++i) {
    ASSERT_TRUE(rows.Next());
    ExpectRow(rows, i);
  }
  EXPECT_FALSE(rows.Next());
  for (const long long i : {4'999LL, 0LL, 2'345LL, 700LL}) {
    ASSERT_TRUE(rows.Seek(i));
    ExpectRow(rows, i);
  }
  EXPECT_FALSE(rows.Seek(5'000));
}

TEST(KeptRows, NoFolderForTheFile) {
  const char* old = std::getenv("TMPDIR");
  const std::string kept = old ? old : "";
  setenv("TMPDIR", "/nonexistent-kes-folder", 1);
  const std::string message =
      "Cannot read database 'db': cannot keep the rows it returned: no such file or directory";
  {
    TKeptRows rows("db", 4, 0);
    EXPECT_EQ(MessageOf<EDatabaseError>([&] { AppendRows(rows, 0, 5'000); }), message);
    // Every later use says the same, until the rows are cleared.
    EXPECT_EQ(MessageOf<EDatabaseError>([&] { AppendRows(rows, 0, 1); }), message);
    EXPECT_EQ(MessageOf<EDatabaseError>([&] { (void)rows.Seek(0); }), message);
    rows.Clear();
    AppendRows(rows, 0, 1);
    ASSERT_TRUE(rows.Seek(0));
    ExpectRow(rows, 0);
  }
  if (old)
    setenv("TMPDIR", kept.c_str(), 1);
  else
    unsetenv("TMPDIR");
}

} // namespace
} // namespace kes::test
