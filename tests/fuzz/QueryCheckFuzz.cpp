// The SQL text check of TQuery (one statement, that only reads and returns
// rows) against any text: whatever it lets through is then run to its end on
// a read-write connection to a scratch database, and must leave that
// database, and the folder it is in, exactly as they were. Input: the SQL
// text.

#include <kestrel/platform/db/DB.h>
#include <kestrel/platform/rtl/SysUtils.h>

#include <sqlite3.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

namespace {

struct TScratch {
  std::string Folder;
  std::string Path;
  std::string Bytes;
  std::set<std::string> Files;
};

std::string ReadBytes(const std::string& Path) {
  std::ifstream in(Path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::set<std::string> FilesIn(const std::string& Folder) {
  std::set<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(Folder))
    files.insert(entry.path().filename().string());
  return files;
}

void Exec(sqlite3* Db, const char* Sql) {
  char* error = nullptr;
  if (sqlite3_exec(Db, Sql, nullptr, nullptr, &error) != SQLITE_OK) {
    std::fprintf(stderr, "scratch database: %s\n", error ? error : "?");
    std::abort();
  }
}

// Made once, kept to the end of the process (and then removed).
const TScratch& Scratch() {
  static const TScratch* scratch = [] {
    auto* s = new TScratch;
    std::string pattern = (std::filesystem::temp_directory_path() / "kes-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    s->Folder = pattern;
    s->Path = s->Folder + "/scratch.db";
    sqlite3* db = nullptr;
    if (sqlite3_open(s->Path.c_str(), &db) != SQLITE_OK) std::abort();
    Exec(
        db,
        "CREATE TABLE data (amount REAL, name TEXT, id INTEGER PRIMARY KEY AUTOINCREMENT);"
        "CREATE INDEX data_name ON data (name);"
        "CREATE VIEW positive AS SELECT * FROM data WHERE amount > 0;"
        "CREATE TABLE log (note TEXT);"
        "CREATE TRIGGER data_log AFTER INSERT ON data BEGIN INSERT INTO log VALUES ('insert'); END;"
        "INSERT INTO data (amount, name) VALUES (1.5, 'a'), (-2, 'b'), (NULL, 'c'), (4e10, NULL);"
        "PRAGMA user_version = 7;");
    sqlite3_close(db);
    s->Bytes = ReadBytes(s->Path);
    s->Files = FilesIn(s->Folder);
    // A statement that writes to a relative path writes into the folder.
    std::filesystem::current_path(s->Folder);
    // Statements may ask for much memory or run long; neither is what this
    // looks for.
    sqlite3_hard_heap_limit64(64 << 20);
    std::atexit([] { std::filesystem::remove_all(Scratch().Folder); });
    return s;
  }();
  return *scratch;
}

bool IsRefusal(const std::string& Message) {
  return Message == "SQL text is empty" || Message == "SQL text holds more than one statement" ||
      Message == "SQL statement would write to the database" ||
      Message == "SQL statement returns no result set";
}

int StopLongRuns(void* Count) { return ++*static_cast<long*>(Count) > 200; }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  const TScratch& scratch = Scratch();
  const std::string sql(reinterpret_cast<const char*>(Data), Size);
  if (sql.find('\0') != std::string::npos) return 0; // the SQL lines are C strings to SQLite
  {
    kes::TQuery query(nullptr);
    query.SetDatabaseName(scratch.Path);
    query.SQL().SetText(sql);
    // Only the check's own refusals count as refusals: a statement that
    // passes it and then fails on the read-only connection (a write that
    // the check missed fails there) is run all the same.
    try {
      query.Open();
    } catch (const kes::Exception& e) {
      if (IsRefusal(e.Message())) return 0;
    }
  }

  sqlite3* db = nullptr;
  if (sqlite3_open_v2(scratch.Path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
    std::abort();
  long ticks = 0;
  sqlite3_progress_handler(db, 1000, StopLongRuns, &ticks);
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &stmt, nullptr) ==
      SQLITE_OK) {
    for (int rows = 0; rows < 1000 && sqlite3_step(stmt) == SQLITE_ROW; ++rows) {}
  }
  sqlite3_finalize(stmt);
  const int changes = sqlite3_total_changes(db);
  sqlite3_close(db);

  if (changes != 0 || ReadBytes(scratch.Path) != scratch.Bytes ||
      FilesIn(scratch.Folder) != scratch.Files) {
    std::fprintf(stderr, "the check let through a statement that writes: %s\n", sql.c_str());
    std::abort();
  }
  return 0;
}
