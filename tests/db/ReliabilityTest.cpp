// Databases that are damaged, locked, not files at all, or on folders that
// cannot be written: each fails with its own message and nothing is written.

#include "tests/support/Messages.h"
#include "tests/support/SqliteFixture.h"
#include <kestrel/platform/db/DB.h>
#include <kestrel/platform/rtl/SysUtils.h>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

namespace kes {
namespace {

using test::ExpectThrowMessage;
using test::MakeValuesDatabase;
using test::MessageOf;
using test::ReadFileBytes;
using test::TSqliteBuilder;
using test::TTempDir;

std::set<std::string> FilesIn(const std::string& Folder) {
  std::set<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(Folder))
    files.insert(entry.path().filename().string());
  return files;
}

// Opens PATH's table "data", reads a pass over Field and counts; the first
// error's message, or "<no error>".
std::string FirstError(TDataSet& Ds, const std::string& Field) {
  return MessageOf<EDatabaseError>([&] {
    Ds.Open();
    TField& f = Ds.FieldByName(Field);
    for (Ds.First(); !Ds.Eof(); Ds.Next()) (void)f.IsNull();
    (void)Ds.RecordCount();
  });
}

// Each kind of damage gives the error that names it, from the open or
// from the pass that reaches it; the file stays as it was.
TEST(DamagedDatabases, EachGivesItsError) {
  struct Case {
    const char* Name;
    test::TDamage Damage;
    const char* Sql; // empty: the table "data"
    const char* Message;
  };
  const Case cases[] = {
      {"truncated", test::TDamage::Truncated, "",
       "Cannot open database '%P': database disk image is malformed"},
      {"page of noise", test::TDamage::NoisePage, "",
       "Cannot read database '%P': database disk image is malformed"},
      {"damaged header", test::TDamage::Header, "",
       "Cannot open database '%P': file is not a database"},
      {"damaged index, read through it", test::TDamage::Index,
       "SELECT amount FROM data WHERE amount > 10 ORDER BY amount",
       "Cannot open database '%P': database disk image is malformed"},
      // The pass reads the table only, but the count goes through the index.
      {"damaged index, table read", test::TDamage::Index, "",
       "Cannot read database '%P': database disk image is malformed"},
  };
  TTempDir dir;
  int files = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string path =
        test::MakeDamagedDatabase(dir, "d" + std::to_string(++files) + ".db", c.Damage);
    const std::string before = ReadFileBytes(path);
    std::string expected = c.Message;
    if (auto at = expected.find("%P"); at != std::string::npos) expected.replace(at, 2, path);
    if (*c.Sql) {
      TQuery q(nullptr);
      q.SetDatabaseName(path);
      q.SQL().Add(c.Sql);
      EXPECT_EQ(FirstError(q, "amount"), expected);
    } else {
      TTable t(nullptr);
      t.SetDatabaseName(path);
      t.SetTableName("data");
      EXPECT_EQ(FirstError(t, "amount"), expected);
    }
    EXPECT_EQ(ReadFileBytes(path), before);
  }
  EXPECT_EQ(FilesIn(dir.Path()).size(), std::size(cases));
}


// What cannot be a database file is refused before SQLite opens it: a FIFO
// would block the open for ever, a device would read as an empty database.
// Links are followed.
TEST(DatabaseFiles, OnlyRegularFiles) {
  TTempDir dir;
  const std::string db = MakeValuesDatabase(dir, "v.db", "data", "amount REAL", {1, 2});
  ASSERT_EQ(mkfifo(dir.File("fifo").c_str(), 0600), 0);
  std::filesystem::create_symlink(dir.File("fifo"), dir.File("to-fifo"));
  std::filesystem::create_symlink("/dev/null", dir.File("to-null"));
  std::filesystem::create_symlink(db, dir.File("to-db"));
  std::filesystem::create_symlink(dir.Path(), dir.File("to-folder"));
  std::filesystem::create_symlink(dir.File("gone"), dir.File("dangling"));
  struct Case {
    std::string Path;
    std::string Reason; // empty: opens
  };
  const Case cases[] = {
      {dir.File("fifo"), "it is not a regular file"},
      {dir.File("to-fifo"), "it is not a regular file"},
      {"/dev/null", "it is not a regular file"},
      {"/dev/zero", "it is not a regular file"},
      {dir.File("to-null"), "it is not a regular file"},
      {dir.File("to-folder"), "it is a folder, not a file"},
      {dir.File("dangling"), "no such file or folder"},
      {dir.File("to-db"), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Path);
    TTable t(nullptr);
    t.SetDatabaseName(c.Path);
    t.SetTableName("data");
    if (c.Reason.empty()) {
      t.Open();
      EXPECT_EQ(t.RecordCount(), 2);
    } else {
      ExpectThrowMessage<EDatabaseError>([&] { t.Open(); },
                                         "Cannot open database '" + c.Path + "': " + c.Reason);
    }
  }
}

// Sets the busy timeout for one test.
class TBusyTimeout {
public:
  explicit TBusyTimeout(int Ms) : FPrevious(TDataSet::BusyTimeoutMs()) {
    TDataSet::SetBusyTimeoutMs(Ms);
  }
  ~TBusyTimeout() { TDataSet::SetBusyTimeoutMs(FPrevious); }

private:
  int FPrevious;
};

// A database that another program holds locked is waited for, and when the
// lock outlasts the busy timeout the message says who holds it.
TEST(DatabaseFiles, LockedByAnotherProgram) {
  EXPECT_EQ(TDataSet::BusyTimeoutMs(), 5000);
  TTempDir dir;
  const std::string path = MakeValuesDatabase(dir, "v.db", "data", "amount REAL", {1, 2, 3});
  TSqliteBuilder holder(path);
  holder.Exec("BEGIN EXCLUSIVE");
  {
    TBusyTimeout shortWait(100);
    TTable t(nullptr);
    t.SetDatabaseName(path);
    t.SetTableName("data");
    ExpectThrowMessage<EDatabaseError>(
        [&] { t.Open(); },
        "Cannot open database '" + path +
            "': another program holds the database locked; try again when it has finished");
    EXPECT_FALSE(t.Active());
  }
  // Released while the open waits: the open goes through.
  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    holder.Exec("INSERT INTO data VALUES (4); COMMIT");
  });
  TTable t(nullptr);
  t.SetDatabaseName(path);
  t.SetTableName("data");
  EXPECT_NO_THROW(t.Open());
  release.join();
  EXPECT_EQ(t.RecordCount(), 4);
}

// Runs Body in a child process and returns what it returned (or Failure,
// when Setup in the child fails).
std::string InChild(const std::function<bool()>& Setup, const std::function<std::string()>& Body,
                    const std::string& Failure) {
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return "<no pipe>";
  const pid_t child = fork();
  if (child == 0) {
    close(pipeEnds[0]);
    const std::string result = Setup() ? Body() : Failure;
    (void)!write(pipeEnds[1], result.data(), result.size());
    _exit(0);
  }
  close(pipeEnds[1]);
  std::string result;
  char buffer[512];
  for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
    result.append(buffer, static_cast<std::size_t>(n));
  close(pipeEnds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  return result;
}

// Runs Body as a user without privileges: as "nobody" in a child when we
// are root, who may read and write everywhere; else here.
std::string AsUnprivileged(const std::function<std::string()>& Body) {
  if (geteuid() != 0) return Body();
  return InChild([] { return setgid(65534) == 0 && setuid(65534) == 0; }, Body,
                 "<cannot drop root>");
}

// Runs Body where Folder cannot be written (as another user when we are
// root) and returns its result.
std::string WithoutWriteAccess(const std::string& Folder,
                               const std::function<std::string()>& Body) {
  if (geteuid() != 0) {
    std::filesystem::permissions(
        Folder, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    std::string result = Body();
    std::filesystem::permissions(Folder, std::filesystem::perms::owner_all);
    return result;
  }
  std::filesystem::permissions(
      Folder,
      std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
          std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
          std::filesystem::perms::others_exec);
  for (const auto& entry : std::filesystem::directory_iterator(Folder))
    std::filesystem::permissions(entry.path(), std::filesystem::perms::others_read,
                                 std::filesystem::perm_options::add);
  return AsUnprivileged(Body);
}

// Runs Body in a child that sees Folder as a file system of its own, filled
// by Fill and then mounted read-only; "<cannot mount>" where this system
// lets neither root nor a user namespace mount one.
std::string OnReadOnlyFileSystem(const std::string& Folder, const std::function<void()>& Fill,
                                 const std::function<std::string()>& Body) {
  const auto setup = [&] {
    if (unshare(CLONE_NEWNS) != 0 && unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
    if (mount("tmpfs", Folder.c_str(), "tmpfs", 0, "size=4m") != 0) return false;
    Fill();
    return mount("tmpfs", Folder.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0;
  };
  return InChild(setup, Body, "<cannot mount>");
}

std::string OpenError(const std::string& Path) {
  return MessageOf<EDatabaseError>([&] {
    TTable t(nullptr);
    t.SetDatabaseName(Path);
    t.SetTableName("data");
    t.Open();
    (void)t.RecordCount();
  });
}

// A WAL database needs to write beside itself even to be read; in a folder
// the user cannot write, the message says so and what to do. A database in
// rollback-journal mode reads there as anywhere.
TEST(DatabaseFiles, WalInAFolderThatCannotBeWritten) {
  TTempDir dir;
  const std::string wal = MakeValuesDatabase(dir, "wal.db", "data", "amount REAL", {1, 2});
  TSqliteBuilder(wal).Exec("PRAGMA journal_mode=WAL");
  const std::string plain = MakeValuesDatabase(dir, "plain.db", "data", "amount REAL", {1, 2});
  const std::string before = ReadFileBytes(wal);
  EXPECT_EQ(WithoutWriteAccess(dir.Path(), [&] { return OpenError(wal) + "|" + OpenError(plain); }),
            "Cannot open database '" + wal +
                "': it is in WAL mode and its folder cannot be written, which WAL needs even for "
                "reading; "
                "copy the database to a folder you can write and open the copy|<no error>");
  EXPECT_EQ(ReadFileBytes(wal), before);
  EXPECT_EQ(FilesIn(dir.Path()), (std::set<std::string>{"plain.db", "wal.db"}));
  // What the message advises works.
  TTempDir writable;
  std::filesystem::copy_file(wal, writable.File("wal.db"));
  EXPECT_EQ(OpenError(writable.File("wal.db")), "<no error>");
}

// A program that stopped in the middle of a write leaves a hot journal,
// which must be rolled back before the database can be read; a read-only
// reader says so and leaves both files alone.
TEST(DatabaseFiles, HotJournal) {
  TTempDir dir;
  const std::string path = MakeValuesDatabase(dir, "h.db", "data", "amount REAL", {});
  TSqliteBuilder(path).Exec(
      "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 3000) "
      "INSERT INTO data SELECT x FROM c");
  const pid_t writer = fork();
  if (writer == 0) { // a writer that dies with its transaction half written
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_exec(db, "PRAGMA cache_size = 2; BEGIN; UPDATE data SET amount = -amount", nullptr,
                 nullptr, nullptr);
    _exit(0);
  }
  int status = 0;
  waitpid(writer, &status, 0);
  ASSERT_TRUE(std::filesystem::exists(path + "-journal"));
  const std::string db = ReadFileBytes(path), journal = ReadFileBytes(path + "-journal");
  EXPECT_EQ(OpenError(path),
            "Cannot open database '" + path +
                "': an interrupted write left a hot journal beside it; open the database "
                "once with a program that may write to it, which rolls that write back, "
                "then read it again");
  EXPECT_EQ(ReadFileBytes(path), db);
  EXPECT_EQ(ReadFileBytes(path + "-journal"), journal);
  EXPECT_EQ(FilesIn(dir.Path()), (std::set<std::string>{"h.db", "h.db-journal"}));
  // What the message advises works: a writer's first read rolls back.
  TSqliteBuilder(path).Exec("SELECT count(*) FROM data");
  EXPECT_FALSE(std::filesystem::exists(path + "-journal"));
  TTable t(nullptr);
  t.SetDatabaseName(path);
  t.SetTableName("data");
  t.Open();
  EXPECT_EQ(t.RecordCount(), 3000);
  EXPECT_EQ(t.FieldByName("amount").AsFloat(), 1);
}

// SQLite says "unable to open database file" whatever keeps it from a
// file; the message gives the system's reason instead.
TEST(DatabaseFiles, OpenFailuresSayWhy) {
  TTempDir dir;
  const std::string plain = MakeValuesDatabase(dir, "plain.db", "data", "amount REAL", {1, 2});
  const std::string secret = MakeValuesDatabase(dir, "secret.db", "data", "amount REAL", {1, 2});
  std::filesystem::permissions(secret, std::filesystem::perms::none);
  std::filesystem::create_directory(dir.File("locked"));
  const std::string locked = MakeValuesDatabase(dir, "locked/in.db", "data", "amount REAL", {1, 2});
  std::filesystem::permissions(dir.File("locked"), std::filesystem::perms::owner_all);
  std::filesystem::permissions(
      dir.Path(), std::filesystem::perms::others_read | std::filesystem::perms::others_exec,
      std::filesystem::perm_options::add);
  const auto expect = [](const std::string& Path, const std::string& Reason) {
    return "Cannot open database '" + Path + "': " + Reason;
  };
  struct Case {
    std::string Path, Message;
  };
  const Case cases[] = {
      {dir.File("none.db"), expect(dir.File("none.db"), "no such file or folder")},
      {dir.File("gone/x.db"), expect(dir.File("gone/x.db"), "no such file or folder")},
      {plain + "/x.db", expect(plain + "/x.db", "a part of the path is not a folder")},
      {secret, expect(secret, "permission denied")},
      {locked, expect(locked, "permission denied")},
      {plain, "<no error>"},
  };
  std::string expected, got;
  for (const Case& c : cases) expected += c.Message + "\n";
  got = AsUnprivileged([&] {
    std::string all;
    for (const Case& c : cases) all += OpenError(c.Path) + "\n";
    return all;
  });
  EXPECT_EQ(got, expected);

  // A WAL database on a read-only file system cannot make the file that
  // WAL needs beside it; one in rollback-journal mode reads there.
  const std::string mount = dir.File("mount");
  std::filesystem::create_directory(mount);
  const std::string wal = mount + "/wal.db", journal = mount + "/journal.db";
  const std::string result = OnReadOnlyFileSystem(
      mount,
      [&] {
        TTempDir scratch;
        std::filesystem::copy_file(
            MakeValuesDatabase(scratch, "j.db", "data", "amount REAL", {1, 2}), journal);
        std::filesystem::copy_file(journal, wal);
        TSqliteBuilder(wal).Exec("PRAGMA journal_mode=WAL");
      },
      [&] { return OpenError(wal) + "|" + OpenError(journal); });
  if (result == "<cannot mount>") GTEST_SKIP() << "this system lets no test mount a file system";
  EXPECT_EQ(result,
            expect(wal,
                   "read-only file system: it is in WAL mode, which needs to write beside the "
                   "database even for reading; copy the database to a folder you can write "
                   "and open the copy") +
                "|<no error>");
}

// Rows kept beyond the memory bound go to the temporary folder; when it is
// full the count and the pass say so, keep nothing half-written, and the
// dataset reads again once there is room.
TEST(DatabaseFiles, TemporaryFolderFull) {
  TTempDir dir;
  const std::string path = dir.File("big.db");
  {
    TSqliteBuilder b(path);
    b.Exec("CREATE TABLE data (amount REAL, pad TEXT)");
    b.Insert("data", 2, 20000, [](std::size_t row, test::TSqlRow& v) {
      v = {static_cast<double>(row), std::string(300, 'p')};
    });
  }
  const std::string before = ReadFileBytes(path);
  const std::string small = dir.File("small");
  std::filesystem::create_directory(small);
  const auto setup = [&] {
    if (unshare(CLONE_NEWNS) != 0 && unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
    return mount("tmpfs", small.c_str(), "tmpfs", 0, "size=1m") == 0 &&
        setenv("TMPDIR", small.c_str(), 1) == 0;
  };
  const std::string result = InChild(
      setup,
      [&] {
        TDataSet::SetKeptRowsMemory(64 * 1024);
        TQuery query(nullptr);
        query.SetDatabaseName(path);
        query.SQL().SetText("SELECT amount, pad FROM data WHERE length(pad) > 0"); // kept
        query.Open();
        std::string out = MessageOf<EDatabaseError>([&] { (void)query.RecordCount(); });
        out += "|" + std::to_string(query.Eof());
        out += "|" + MessageOf<EDatabaseError>([&] {
                 long long n = 0;
                 for (query.First(); !query.Eof(); query.Next()) ++n;
               });
        query.Close();
        // Room again: the bound holds them all in memory.
        TDataSet::SetKeptRowsMemory(std::size_t{16} << 20);
        query.Open();
        out += "|" + std::to_string(query.RecordCount());
        return out;
      },
      "<cannot mount>");
  if (result == "<cannot mount>") GTEST_SKIP() << "this system lets no test mount a file system";
  const std::string full = "Cannot read database '" + path +
      "': cannot keep the rows it returned: no space left on device";
  EXPECT_EQ(result, full + "|1|" + full + "|20000");
  EXPECT_EQ(ReadFileBytes(path), before);
  EXPECT_EQ(FilesIn(dir.Path()), (std::set<std::string>{"big.db", "small"}));
}

} // namespace
} // namespace kes
