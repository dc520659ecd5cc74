// The kept rows' temporary file where the file system refuses unnamed files
// (O_TMPFILE): the fallback names a file and unlinks it at once, so nothing
// is left in TMPDIR while the dataset is open, nor after.

#include "tests/support/SqliteFixture.h"
#include <kestrel/platform/db/DB.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// While set, open() refuses O_TMPFILE as a file system without it does.
std::atomic<bool> gRefuseTmpfile{false};
std::atomic<int> gRefused{0};

int OpenFile(const char* Path, int Flags, va_list Args) {
  mode_t mode = 0;
  if ((Flags & O_CREAT) || (Flags & O_TMPFILE) == O_TMPFILE) mode = va_arg(Args, mode_t);
  if (gRefuseTmpfile && (Flags & O_TMPFILE) == O_TMPFILE) {
    ++gRefused;
    errno = EOPNOTSUPP;
    return -1;
  }
  return static_cast<int>(syscall(SYS_openat, AT_FDCWD, Path, Flags, mode));
}

} // namespace

// The program's own open(), in place of the C library's for the whole test
// program: the product calls it through the usual symbol.
extern "C" int open(const char* Path, int Flags, ...) {
  va_list args;
  va_start(args, Flags);
  const int fd = OpenFile(Path, Flags, args);
  va_end(args);
  return fd;
}
extern "C" int open64(const char* Path, int Flags, ...) {
  va_list args;
  va_start(args, Flags);
  const int fd = OpenFile(Path, Flags, args);
  va_end(args);
  return fd;
}

namespace kes {
namespace {

using test::TSqliteBuilder;
using test::TTempDir;

std::size_t Entries(const std::string& Folder) {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(Folder)) ++n;
  return n;
}

TEST(KeptRowsFile, NothingLeftWhereUnnamedFilesAreRefused) {
  TTempDir dir, temporary;
  const std::string path = dir.File("big.db");
  {
    TSqliteBuilder b(path);
    b.Exec("CREATE TABLE t (x REAL, pad TEXT)");
    b.Insert("t", 2, 5000, [](std::size_t row, test::TSqlRow& v) {
      v = {static_cast<double>(row), std::string(300, 'p')};
    });
  }
  const std::size_t bound = TDataSet::KeptRowsMemory();
  const char* tmpdir = std::getenv("TMPDIR");
  const std::string previousTmpdir = tmpdir ? tmpdir : "";
  struct Restore {
    std::size_t Bytes;
    std::string Tmpdir;
    ~Restore() {
      gRefuseTmpfile = false;
      TDataSet::SetKeptRowsMemory(Bytes);
      if (Tmpdir.empty())
        unsetenv("TMPDIR");
      else
        setenv("TMPDIR", Tmpdir.c_str(), 1);
    }
  } restore{bound, previousTmpdir};
  setenv("TMPDIR", temporary.Path().c_str(), 1);
  TDataSet::SetKeptRowsMemory(64 << 10);
  gRefuseTmpfile = true;
  {
    TQuery query(nullptr);
    query.SetDatabaseName(path);
    // A statement whose rows are kept (one that repeats is read again).
    query.SQL().SetText("SELECT x, pad FROM t WHERE length(pad) > 0");
    query.Open();
    EXPECT_EQ(query.RecordCount(), 5000);
    EXPECT_GT(gRefused.load(), 0); // the fallback ran
    EXPECT_LT(query.KeptRowsInMemory(), std::size_t{1} << 20);
    double total = 0;
    for (query.First(); !query.Eof(); query.Next()) total += query.FieldByName("x").AsFloat();
    EXPECT_EQ(total, 4999.0 * 5000 / 2);
    EXPECT_EQ(Entries(temporary.Path()), 0u);
  }
  EXPECT_EQ(Entries(temporary.Path()), 0u);
}

} // namespace
} // namespace kes
