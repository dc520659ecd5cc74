#include "apps/kestrel/Delimited.h"

#include <kestrel/platform/db/DataSet.h>
#include <kestrel/platform/rtl/SysUtils.h>

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <locale.h>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

namespace kes::app {

namespace {

constexpr char kSqliteHeader[16] = {'S', 'Q', 'L', 'i', 't', 'e', ' ', 'f',
                                    'o', 'r', 'm', 'a', 't', ' ', '3', '\0'};

bool EndsWithNoCase(const std::string& Text, std::string_view Suffix) {
  if (Text.size() < Suffix.size()) return false;
  for (std::size_t i = 0; i < Suffix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(Text[Text.size() - Suffix.size() + i])) !=
        Suffix[i])
      return false;
  return true;
}

std::string ShownName(const std::string& Path) { return Path == "-" ? "stdin" : Path; }

std::string TableNameOf(const std::string& Path) {
  if (Path == "-") return "stdin";
  const std::string base = Path.substr(Path.find_last_of('/') + 1);
  const std::size_t dot = base.find_last_of('.');
  return dot == std::string::npos || dot == 0 ? base : base.substr(0, dot);
}

// --------------------------------------------------------------- cells

// Kinds in the order a column widens through them.
enum class TKind : std::uint8_t { Empty, Integer, Real, Text };

struct TCellValue {
  TKind Kind = TKind::Empty;
  bool OutOfRange = false; // a number beyond a double's range: an error if the column is numeric
  long long Integer = 0;
  double Real = 0;
};

bool IsBlank(char C) { return C == ' ' || C == '\t'; }
bool IsDigit(char C) { return C >= '0' && C <= '9'; }

std::string_view TrimBlanks(std::string_view S) {
  while (!S.empty() && IsBlank(S.front())) S.remove_prefix(1);
  while (!S.empty() && IsBlank(S.back())) S.remove_suffix(1);
  return S;
}

// Reads Cell as strtod reads a decimal number in the C locale, all of it.
// from_chars reads the same numbers to the same (correctly rounded) doubles,
// without a locale or a terminating NUL; only the rare number that it finds
// out of range goes to strtod_l, to tell an overflow from an underflow.
TCellValue Classify(std::string_view Cell) {
  TCellValue v;
  const std::string_view s = TrimBlanks(Cell);
  if (s.empty()) return v;
  const char* p = s.data();
  const char* const e = p + s.size();
  const bool plus = *p == '+';
  if (plus) ++p; // from_chars takes a minus sign only
  const char* digits = p < e && *p == '-' && !plus ? p + 1 : p;
  // A digit or a point must open the number: this leaves out "inf", "nan",
  // a second sign and blanks after the sign.
  if (digits == e || !(IsDigit(*digits) || *digits == '.')) {
    v.Kind = TKind::Text;
    return v;
  }
  const char* q = digits;
  while (q < e && IsDigit(*q)) ++q;
  if (q == e) {
    const auto [end, ec] = std::from_chars(p, e, v.Integer);
    if (ec == std::errc() && end == e) {
      v.Kind = TKind::Integer;
      return v;
    }
  }
  const auto [end, ec] = std::from_chars(p, e, v.Real, std::chars_format::general);
  if (end != e || (ec != std::errc() && ec != std::errc::result_out_of_range)) {
    v.Kind = TKind::Text;
    return v;
  }
  v.Kind = TKind::Real;
  if (ec == std::errc::result_out_of_range) {
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    const std::string copy(p, e);
    v.Real = strtod_l(copy.c_str(), nullptr, c);
    if (std::isinf(v.Real)) {
      v.OutOfRange = true;
      v.Real = 0;
    }
  }
  return v;
}

// ------------------------------------------------------ temporary folders

// Folders of tables still alive, removed at exit() as well: a command that
// ends the process with exit() unwinds no stack.
std::mutex& FoldersLock() {
  static std::mutex* lock = new std::mutex;
  return *lock;
}

std::set<std::string>& LiveFolders() {
  static std::set<std::string>* folders = [] {
    auto* set = new std::set<std::string>; // outlives every static destructor
    std::atexit([] {
      std::lock_guard guard(FoldersLock());
      std::error_code ignored;
      for (const std::string& folder : LiveFolders()) std::filesystem::remove_all(folder, ignored);
      LiveFolders().clear();
    });
    return set;
  }();
  return *folders;
}

std::string MakeFolder(const std::string& Shown) {
  const char* tmp = std::getenv("TMPDIR");
  const std::string base = tmp && *tmp ? tmp : "/tmp";
  std::string folder = base + "/kestrel-XXXXXX";
  std::lock_guard guard(FoldersLock());
  std::set<std::string>& live = LiveFolders();
  if (!mkdtemp(folder.data()))
    throw Exception("Cannot load '" + Shown + "': cannot make a folder in '" + base +
                    "': " + std::strerror(errno));
  live.insert(folder);
  return folder;
}

// ----------------------------------------------------------------- input

std::string ReadAll(const std::string& Path) {
  const std::string shown = ShownName(Path);
  const bool standardInput = Path == "-";
  const int fd = standardInput ? 0 : open(Path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw Exception("Cannot read '" + shown + "': " + std::strerror(errno));
  struct TCloser {
    int Fd;
    bool Own;
    ~TCloser() {
      if (Own) close(Fd);
    }
  } closer{fd, !standardInput};
  struct stat info {};
  if (fstat(fd, &info) != 0)
    throw Exception("Cannot read '" + shown + "': " + std::strerror(errno));
  if (S_ISDIR(info.st_mode))
    throw Exception("Cannot read '" + shown + "': it is a folder, not a file");
  std::string text;
  // A regular file is read in one go; a pipe grows the buffer as it comes.
  text.resize(S_ISREG(info.st_mode) ? static_cast<std::size_t>(info.st_size) + 1 : 1 << 16);
  std::size_t used = 0;
  for (;;) {
    if (used == text.size()) text.resize(text.size() * 2);
    const ssize_t n = read(fd, text.data() + used, text.size() - used);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw Exception("Cannot read '" + shown + "': " + std::strerror(errno));
    }
    if (n == 0) break;
    // Checked as it comes, so that a device of zeros ends at once.
    if (const void* nul = std::memchr(text.data() + used, '\0', static_cast<std::size_t>(n))) {
      const char* at = static_cast<const char*>(nul);
      const long long line = 1 + std::count(static_cast<const char*>(text.data()), at, '\n');
      throw Exception(shown + ":" + std::to_string(line) + ": a NUL byte, which text never has");
    }
    used += static_cast<std::size_t>(n);
  }
  text.resize(used);
  return text;
}

// ---------------------------------------------------------------- SQLite

struct TDbCloser {
  void operator()(sqlite3* Db) const { sqlite3_close(Db); }
};
struct TStmtFinalizer {
  void operator()(sqlite3_stmt* Stmt) const { sqlite3_finalize(Stmt); }
};

std::string QuoteIdentifier(std::string_view Name) {
  std::string quoted = "\"";
  for (const char c : Name) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + '"';
}

std::string LowerAscii(std::string_view Text) {
  std::string lower(Text);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower;
}

std::string CellCount(std::size_t N) { return std::to_string(N) + (N == 1 ? " cell" : " cells"); }

} // namespace

// ------------------------------------------------------------- the reader

namespace detail {

TDelimitedReader::TDelimitedReader(char* Text, std::size_t Size, char Separator, std::string Name,
                                   bool Unquote)
    : FPos(Text), FEnd(Text + Size), FSeparator(Separator), FUnquote(Unquote),
      FName(std::move(Name)) {
  for (const char c : {Separator, '\n', '\r'}) FEndsCell[static_cast<unsigned char>(c)] = true;
}

void TDelimitedReader::Fail(long long Line, const std::string& What) const {
  throw Exception(FName + ":" + std::to_string(Line) + ": " + What);
}

TDelimitedReader TDelimitedReader::Rest(bool Unquote) const {
  TDelimitedReader rest(FPos, static_cast<std::size_t>(FEnd - FPos), FSeparator, FName, Unquote);
  rest.FLine = FLine;
  return rest;
}

bool TDelimitedReader::SkipLineEnd() noexcept {
  if (FPos >= FEnd) return false;
  if (*FPos == '\n') {
    ++FPos;
  } else if (*FPos == '\r') {
    ++FPos;
    if (FPos < FEnd && *FPos == '\n') ++FPos;
  } else {
    return false;
  }
  ++FLine;
  return true;
}

bool TDelimitedReader::Next(std::vector<std::string_view>& Cells) {
  while (SkipLineEnd()) {} // lines with no characters are no records
  if (FPos >= FEnd) return false;
  FRecordLine = FLine;
  const char sep = FSeparator;
  for (;;) {
    if (*FPos == '"') {
      const long long opened = FLine;
      char* const start = ++FPos;
      char* out = start; // unquoting only ever shortens the cell
      for (;;) {
        if (FPos >= FEnd) Fail(opened, "the quoted cell that begins here has no closing quote");
        const char c = *FPos;
        if (c == '"') {
          if (FPos + 1 < FEnd && FPos[1] == '"') {
            if (FUnquote) *out = '"';
            ++out;
            FPos += 2;
            continue;
          }
          ++FPos;
          break;
        }
        if (c == '\n' || (c == '\r' && (FPos + 1 == FEnd || FPos[1] != '\n'))) ++FLine;
        if (FUnquote) *out = c;
        ++out;
        ++FPos;
      }
      // Left quoted, a cell keeps its doubled quotes and its own length.
      Cells.emplace_back(start,
                         FUnquote ? static_cast<std::size_t>(out - start)
                                  : static_cast<std::size_t>(FPos - 1 - start));
      if (FPos >= FEnd) return true;
      if (*FPos == sep) {
        ++FPos;
        if (FPos == FEnd) break; // an empty last cell
        continue;
      }
      if (SkipLineEnd()) return true;
      Fail(FLine,
           "text after the closing quote of a cell (a quote inside a quoted cell is "
           "written twice)");
    }
    char* const start = FPos;
    while (FPos < FEnd && !FEndsCell[static_cast<unsigned char>(*FPos)]) ++FPos;
    Cells.emplace_back(start, static_cast<std::size_t>(FPos - start));
    if (FPos < FEnd && *FPos == sep) {
      ++FPos;
      if (FPos == FEnd) break; // an empty last cell
      continue;
    }
    SkipLineEnd();
    return true;
  }
  Cells.emplace_back();
  return true;
}

} // namespace detail

// -------------------------------------------------------------- the table

bool IsDelimitedText(const std::string& Path) {
  if (Path == "-") return true;
  if (Path.empty() || IsServerDatabaseName(Path)) return false;
  if (EndsWithNoCase(Path, ".csv") || EndsWithNoCase(Path, ".tsv")) return true;
  struct stat info {};
  if (stat(Path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  const int fd = open(Path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false; // the database layer says why it cannot be read
  char header[sizeof kSqliteHeader] = {};
  const ssize_t n = read(fd, header, sizeof header);
  close(fd);
  if (n < 0) return false;
  return n < static_cast<ssize_t>(sizeof header) ||
      std::memcmp(header, kSqliteHeader, sizeof header) != 0;
}

TDelimitedTable::~TDelimitedTable() {
  if (FFolder.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(FFolder, ignored);
  std::lock_guard guard(FoldersLock());
  LiveFolders().erase(FFolder);
}

namespace {

// What a first reading of the records finds: the kind of each column and
// the number of rows. Nothing of the cells is kept, so memory stays flat in
// the rows; the writer reads them again.
struct TColumns {
  std::vector<TKind> Kinds;
  std::size_t Rows = 0;
};

[[noreturn]] void FailAt(const std::string& Shown, long long Line, const std::string& What) {
  throw Exception(Shown + ":" + std::to_string(Line) + ": " + What);
}

std::vector<std::string> ReadHeader(detail::TDelimitedReader& Reader) {
  std::vector<std::string_view> header;
  if (!Reader.Next(header)) FailAt(Reader.Name(), 1, "there is no header row naming the fields");
  const long long line = Reader.RecordLine();
  std::vector<std::string> names;
  names.reserve(header.size());
  std::unordered_map<std::string, std::size_t> seen;
  for (std::size_t j = 0; j < header.size(); ++j) {
    const std::string_view name = TrimBlanks(header[j]);
    if (name.empty())
      FailAt(Reader.Name(), line, "field " + std::to_string(j + 1) + " of the header has no name");
    const auto [at, fresh] = seen.emplace(LowerAscii(name), j);
    if (!fresh)
      FailAt(Reader.Name(), line,
             "the header names field '" + std::string(name) + "' twice (fields " +
                 std::to_string(at->second + 1) + " and " + std::to_string(j + 1) + ")");
    names.emplace_back(name);
  }
  return names;
}

// Reads the records after the header without unquoting them: a cell with a
// doubled quote is text either way, since no number has a quote in it.
TColumns ScanRecords(detail::TDelimitedReader& Reader, const std::vector<std::string>& Names) {
  const std::size_t columns = Names.size();
  TColumns r;
  r.Kinds.assign(columns, TKind::Empty);
  // A number beyond a double's range is an error only in a column that
  // stays numeric; the first one of each column, with its line.
  std::vector<long long> outOfRangeLine(columns, 0);
  std::vector<std::string> outOfRangeText(columns);
  std::vector<std::string_view> cells;
  cells.reserve(columns);
  for (;; cells.clear()) {
    if (!Reader.Next(cells)) break;
    if (cells.size() != columns)
      FailAt(Reader.Name(), Reader.RecordLine(),
             CellCount(cells.size()) + " where the header has " + std::to_string(columns));
    ++r.Rows;
    for (std::size_t j = 0; j < columns; ++j) {
      if (r.Kinds[j] == TKind::Text) continue;
      const TCellValue v = Classify(cells[j]);
      if (v.Kind > r.Kinds[j]) r.Kinds[j] = v.Kind;
      if (v.OutOfRange && outOfRangeLine[j] == 0) {
        outOfRangeLine[j] = Reader.RecordLine();
        outOfRangeText[j] = std::string(TrimBlanks(cells[j]));
      }
    }
  }
  for (std::size_t j = 0; j < columns; ++j)
    if (r.Kinds[j] != TKind::Text && outOfRangeLine[j] != 0)
      FailAt(Reader.Name(), outOfRangeLine[j],
             "'" + outOfRangeText[j] + "' is beyond the range of a floating point number (field '" +
                 Names[j] + "')");
  for (TKind& kind : r.Kinds)
    if (kind == TKind::Empty) kind = TKind::Real; // no values: numeric, and empty
  return r;
}

// The database of the records, written as one transaction into a file of
// this process alone that is thrown away on any failure: no journal, no
// waiting for the disk, no other connection to lock out.
class TDatabaseWriter {
public:
  TDatabaseWriter(const std::string& File, std::string Shown) : FShown(std::move(Shown)) {
    sqlite3* raw = nullptr;
    const int rc =
        sqlite3_open_v2(File.c_str(), &raw,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    FDb.reset(raw);
    if (rc != SQLITE_OK) Fail();
    Exec("PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF; PRAGMA locking_mode = EXCLUSIVE; "
         "PRAGMA cache_size = -32768");
  }

  // Writes the records that Reader reads (unquoting them) as the rows of
  // Table; the reading has been done once already, so it cannot fail.
  void Write(const std::string& Table, const std::vector<std::string>& Names,
             const TColumns& Columns, detail::TDelimitedReader& Reader) {
    const std::size_t columns = Names.size();
    std::string create = "CREATE TABLE " + QuoteIdentifier(Table) + " (";
    std::string row = "(";
    for (std::size_t j = 0; j < columns; ++j) {
      const TKind kind = Columns.Kinds[j];
      create += (j ? ", " : "") + QuoteIdentifier(Names[j]) +
          (kind == TKind::Integer    ? " INTEGER"
               : kind == TKind::Real ? " REAL"
                                     : " TEXT");
      row += j ? ", ?" : "?";
    }
    row += ")";
    Exec(create + ")");
    Exec("BEGIN");
    // Rows go in a batch at a time: one statement of many VALUES rows costs
    // SQLite one statement's start and end for all of them, which for a row
    // of a few numbers are most of the work of inserting it.
    const std::size_t variables =
        static_cast<std::size_t>(sqlite3_limit(FDb.get(), SQLITE_LIMIT_VARIABLE_NUMBER, -1));
    const std::size_t perStatement = std::clamp<std::size_t>(variables / columns, 1, 64);
    const std::string insert = "INSERT INTO " + QuoteIdentifier(Table) + " VALUES ";
    TStmtPtr batch;
    std::vector<std::string_view> cells;
    cells.reserve(perStatement * columns);
    for (std::size_t first = 0; first < Columns.Rows;) {
      const std::size_t count = std::min(perStatement, Columns.Rows - first);
      cells.clear();
      for (std::size_t r = 0; r < count; ++r) Reader.Next(cells);
      TStmtPtr last;
      if (count == perStatement && !batch) batch = Prepare(insert, row, count);
      if (count != perStatement) last = Prepare(insert, row, count); // the last rows, once
      sqlite3_stmt* stmt = count == perStatement ? batch.get() : last.get();
      Bind(stmt, Columns.Kinds, cells);
      if (sqlite3_step(stmt) != SQLITE_DONE) Fail();
      sqlite3_reset(stmt);
      first += count;
    }
    batch.reset();
    Exec("COMMIT");
  }

  void Close() {
    if (sqlite3_close(FDb.release()) != SQLITE_OK)
      throw Exception("Cannot load '" + FShown + "': the database could not be closed");
  }

private:
  using TStmtPtr = std::unique_ptr<sqlite3_stmt, TStmtFinalizer>;

  [[noreturn]] void Fail() const {
    throw Exception("Cannot load '" + FShown +
                    "': " + (FDb ? sqlite3_errmsg(FDb.get()) : "out of memory"));
  }

  void Exec(const std::string& Sql) {
    if (sqlite3_exec(FDb.get(), Sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) Fail();
  }

  TStmtPtr Prepare(const std::string& Insert, const std::string& Row, std::size_t Rows) {
    std::string sql = Insert;
    for (std::size_t r = 0; r < Rows; ++r) sql += (r ? ", " : "") + Row;
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(FDb.get(), sql.c_str(), static_cast<int>(sql.size()), &raw, nullptr) !=
        SQLITE_OK)
      Fail();
    return TStmtPtr(raw);
  }

  // Binds Cells to the statement's variables in order. Text is bound where
  // it lies: the cells outlive the statement's step.
  void Bind(sqlite3_stmt* Stmt, const std::vector<TKind>& Kinds,
            const std::vector<std::string_view>& Cells) {
    const std::size_t columns = Kinds.size();
    for (std::size_t cell = 0; cell < Cells.size(); ++cell) {
      const TKind kind = Kinds[cell % columns];
      const std::string_view text = Cells[cell];
      const int at = static_cast<int>(cell + 1);
      int rc = SQLITE_OK;
      if (kind == TKind::Text) {
        if (text.size() > INT_MAX)
          throw Exception("Cannot load '" + FShown + "': a cell is longer than 2 GB");
        rc = text.empty() ? sqlite3_bind_null(Stmt, at)
                          : sqlite3_bind_text(Stmt, at, text.data(), static_cast<int>(text.size()),
                                              SQLITE_STATIC);
      } else {
        const TCellValue v = Classify(text);
        if (v.Kind == TKind::Empty)
          rc = sqlite3_bind_null(Stmt, at);
        else if (kind == TKind::Integer)
          rc = sqlite3_bind_int64(Stmt, at, v.Integer);
        else
          rc = sqlite3_bind_double(
              Stmt, at, v.Kind == TKind::Integer ? static_cast<double>(v.Integer) : v.Real);
      }
      if (rc != SQLITE_OK) Fail();
    }
  }

  std::string FShown;
  std::unique_ptr<sqlite3, TDbCloser> FDb;
};

} // namespace

std::unique_ptr<TDelimitedTable> LoadDelimitedText(const std::string& Path, char Separator) {
  const std::string shown = ShownName(Path);
  const char sep = Separator ? Separator : EndsWithNoCase(Path, ".tsv") ? '\t' : ',';
  if (sep == '"' || sep == '\n' || sep == '\r')
    throw Exception("A quote or a line break cannot separate the cells of '" + shown + "'");

  std::string text = ReadAll(Path);
  // Spreadsheets write a byte-order mark.
  const std::size_t mark = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  detail::TDelimitedReader header(text.data() + mark, text.size() - mark, sep, shown);
  const std::vector<std::string> names = ReadHeader(header);
  detail::TDelimitedReader scan = header.Rest(false);
  const TColumns columns = ScanRecords(scan, names);

  // The table owns its folder from here on, so any failure below removes it.
  std::unique_ptr<TDelimitedTable> table(new TDelimitedTable);
  table->FFolder = MakeFolder(shown);
  table->FDatabasePath = table->FFolder + "/table.sqlite";
  table->FTableName = TableNameOf(Path);
  table->FRowCount = static_cast<long long>(columns.Rows);
  detail::TDelimitedReader rows = header.Rest(true);
  TDatabaseWriter writer(table->FDatabasePath, shown);
  writer.Write(table->FTableName, names, columns, rows);
  writer.Close();
  return table;
}

} // namespace kes::app
