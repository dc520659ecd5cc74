#include "internal/DelimitedText.h"

#include "internal/TemporaryFile.h"
#include <kestrel/platform/db/DataSet.h>
#include <kestrel/platform/db/Delimited.h>
#include <kestrel/platform/rtl/SysUtils.h>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <locale.h>
#include <mutex>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <unordered_map>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kes {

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

} // namespace

bool IsDelimitedText(const std::string& Path) {
  if (Path == "-") return true;
  if (Path.empty() || IsServerDatabaseName(Path)) return false;
  if (EndsWithNoCase(Path, ".csv") || EndsWithNoCase(Path, ".tsv")) return true;
  // A damaged or empty database is told as such, not read as text.
  for (const char* database : {".db", ".sqlite", ".sqlite3", ".db3"})
    if (EndsWithNoCase(Path, database)) return false;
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

std::string DelimitedTableName(const std::string& Path) {
  if (Path == "-") return "stdin";
  const std::string base = Path.substr(Path.find_last_of('/') + 1);
  const std::size_t dot = base.find_last_of('.');
  return dot == std::string::npos || dot == 0 ? base : base.substr(0, dot);
}

namespace detail {

namespace {

std::string ShownName(const std::string& Path) { return Path == "-" ? "stdin" : Path; }

// The system's reason, as within a sentence.
std::string Reason(int Error) {
  if (Error == ENOENT) return "no such file or folder";
  std::string text = std::strerror(Error);
  if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  return text;
}

[[noreturn]] void CannotRead(const std::string& Shown, const std::string& Why) {
  throw EDatabaseError("Cannot read '" + Shown + "': " + Why);
}

std::int64_t ModifiedNs(const struct stat& Info) {
  return static_cast<std::int64_t>(Info.st_mtim.tv_sec) * 1000000000 + Info.st_mtim.tv_nsec;
}

constexpr std::size_t kStoredInMemory = std::size_t{4} << 20;

} // namespace

// ---------------------------------------------------------------- sources

TTextSource::~TTextSource() {
  if (FFile >= 0) ::close(FFile);
}

std::shared_ptr<const TTextSource> TTextSource::FromText(std::string Text, std::string Shown) {
  std::shared_ptr<TTextSource> source(new TTextSource);
  source->FShown = std::move(Shown);
  source->FMemory = std::move(Text);
  return source;
}

std::shared_ptr<const TTextSource> TTextSource::Store(int Input, std::string Shown,
                                                      const std::string& Folder,
                                                      std::size_t MemoryBytes) {
  std::shared_ptr<TTextSource> source(new TTextSource);
  source->FShown = std::move(Shown);
  const std::size_t block = std::size_t{1} << 16;
  std::unique_ptr<char[]> buffer(new char[block]);
  std::uint64_t inFile = 0;
  for (;;) {
    const ssize_t n = ::read(Input, buffer.get(), block);
    if (n < 0) {
      if (errno == EINTR) continue;
      CannotRead(source->FShown, Reason(errno));
    }
    if (n == 0) break;
    const auto got = static_cast<std::size_t>(n);
    if (source->FFile < 0 && source->FMemory.size() + got <= MemoryBytes) {
      source->FMemory.append(buffer.get(), got);
    } else {
      if (source->FFile < 0) {
        int error = 0;
        source->FFile = OpenTemporaryFile(Folder, error);
        if (source->FFile < 0)
          CannotRead(source->FShown,
                     "cannot store it in the temporary folder '" + Folder + "': " + Reason(error));
        source->FOwnFile = true;
      }
      // The bound is the room the folder has: a full disk is told as such,
      // before any write can fail half-way.
      struct statvfs room {};
      if (::fstatvfs(source->FFile, &room) == 0 &&
          static_cast<std::uint64_t>(room.f_bavail) * room.f_frsize < got)
        CannotRead(source->FShown,
                   "it is larger than the " +
                       std::to_string(static_cast<std::uint64_t>(room.f_bavail) * room.f_frsize /
                                          (1024 * 1024) +
                                      (inFile + source->FMemory.size()) / (1024 * 1024)) +
                       " MiB that the temporary folder '" + Folder + "' has free");
      const char* data = buffer.get();
      std::size_t left = got;
      while (left > 0) {
        const ssize_t w = ::pwrite(source->FFile, data, left, static_cast<off_t>(inFile));
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
          const int error = w < 0 ? errno : ENOSPC;
          if (error == ENOSPC || error == EDQUOT)
            CannotRead(source->FShown,
                       "it is larger than the temporary folder '" + Folder + "' has room for");
          CannotRead(source->FShown,
                     "cannot store it in the temporary folder '" + Folder + "': " + Reason(error));
        }
        data += w;
        left -= static_cast<std::size_t>(w);
        inFile += static_cast<std::uint64_t>(w);
      }
    }
    // A NUL ends the text (the reader says so): an endless device of them
    // is not stored for ever.
    if (std::memchr(buffer.get(), '\0', got)) break;
  }
  source->FSize = static_cast<std::int64_t>(source->FMemory.size() + inFile);
  return source;
}

std::shared_ptr<const TTextSource> TTextSource::Open(const std::string& Path) {
  const std::string shown = ShownName(Path);
  if (Path == "-") {
    // Standard input can be read once: the text of its first reading serves
    // every dataset of the process.
    static std::mutex lock;
    static std::shared_ptr<const TTextSource>* stored = new std::shared_ptr<const TTextSource>;
    std::lock_guard guard(lock);
    if (!*stored) *stored = Store(0, shown, TemporaryFolder(), kStoredInMemory);
    return *stored;
  }
  const int fd = ::open(Path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) CannotRead(shown, Reason(errno));
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    const int error = errno;
    ::close(fd);
    CannotRead(shown, Reason(error));
  }
  if (S_ISDIR(info.st_mode)) {
    ::close(fd);
    CannotRead(shown, "it is a folder, not a file");
  }
  if (!S_ISREG(info.st_mode)) {
    // A pipe or a device: read once, so stored like standard input.
    struct TCloser {
      int Fd;
      ~TCloser() { ::close(Fd); }
    } closer{fd};
    return Store(fd, shown, TemporaryFolder(), kStoredInMemory);
  }
  std::shared_ptr<TTextSource> source(new TTextSource);
  source->FShown = shown;
  source->FFile = fd;
  source->FOwnFile = true;
  source->FRegular = true;
  source->FSize = static_cast<std::int64_t>(info.st_size);
  source->FModified = ModifiedNs(info);
  return source;
}

std::size_t TTextSource::ReadAt(std::uint64_t Offset, char* To, std::size_t Bytes) const {
  std::size_t done = 0;
  if (Offset < FMemory.size()) {
    done = std::min<std::size_t>(Bytes, FMemory.size() - static_cast<std::size_t>(Offset));
    std::memcpy(To, FMemory.data() + Offset, done);
  }
  if (FFile < 0) return done;
  // The file holds what follows the part in memory.
  std::uint64_t at = Offset + done - (FRegular ? 0 : FMemory.size());
  while (done < Bytes) {
    const ssize_t n = ::pread(FFile, To + done, Bytes - done, static_cast<off_t>(at));
    if (n < 0) {
      if (errno == EINTR) continue;
      CannotRead(FShown, Reason(errno));
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
    at += static_cast<std::uint64_t>(n);
  }
  return done;
}

void TTextSource::CheckUnchanged() const {
  if (!FRegular) return;
  struct stat info {};
  if (::fstat(FFile, &info) != 0 || static_cast<std::int64_t>(info.st_size) != FSize ||
      ModifiedNs(info) != FModified)
    throw EDatabaseError("Cannot read database '" + FShown +
                         "': the data changed while it was being read; open it again");
}

// ------------------------------------------------------------- the reader

namespace {

constexpr std::size_t kBlock = std::size_t{1} << 20;
// Room behind the text of a block: the sentinel that ends the last cell,
// and the rest of the word that the search for a cell's end reads.
constexpr std::size_t kSlack = 16;

// The word of Bytes with 0x80 in each byte equal to Byte's (exact for the
// lowest such byte, which is all the search uses).
inline std::uint64_t BytesEqual(std::uint64_t Bytes, std::uint64_t Byte) {
  const std::uint64_t x = Bytes ^ (Byte * 0x0101010101010101ull);
  return (x - 0x0101010101010101ull) & ~x & 0x8080808080808080ull;
}

// The first of the separator, LF, CR or a quote from P on; the sentinel at
// the end of the block stops the search, which reads at most 15 bytes past
// it (the block's slack).
#if defined(__SSE2__)
inline const char* PlainCellEnd(const char* P, __m128i Sep) {
  const __m128i lf = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r'), quote = _mm_set1_epi8('"');
  for (;; P += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(P));
    const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, Sep), _mm_cmpeq_epi8(v, lf)),
                                     _mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, quote)));
    if (const int mask = _mm_movemask_epi8(hit))
      return P + __builtin_ctz(static_cast<unsigned>(mask));
  }
}
#else
inline const char* PlainCellEnd(const char* P, std::uint64_t Sep) {
  for (;; P += 8) {
    std::uint64_t word;
    std::memcpy(&word, P, sizeof word);
    const std::uint64_t ends = BytesEqual(word, Sep) | BytesEqual(word, '\n') |
        BytesEqual(word, '\r') | BytesEqual(word, '"');
    if (ends) return P + __builtin_ctzll(ends) / 8;
  }
}
#endif

} // namespace

TDelimitedReader::TDelimitedReader(std::shared_ptr<const TTextSource> Source, char Separator,
                                   bool Unquote)
    : FSource(std::move(Source)), FSeparator(Separator), FUnquote(Unquote) {}

TDelimitedReader::~TDelimitedReader() = default;

void TDelimitedReader::Fail(long long Line, const std::string& What) const {
  throw EDatabaseError(Name() + ":" + std::to_string(Line) + ": " + What);
}

void TDelimitedReader::FailNul() const { Fail(FLine, "a NUL byte, which text never has"); }

bool TDelimitedReader::Refill(const char* RecordStart) {
  if (FAtEnd) return false;
  const std::size_t kept = RecordStart ? static_cast<std::size_t>(FEnd - RecordStart) : 0;
  if (kept == FCapacity || !FBuffer) {
    // One record fills the buffer: it grows to hold it (and never shrinks).
    const std::size_t capacity = FBuffer ? FCapacity * 2 : kBlock;
    std::unique_ptr<char[]> bigger(new (std::nothrow) char[capacity + kSlack]);
    if (!bigger)
      Fail(FRecordLine ? FRecordLine : FLine,
           "a record of more than " + std::to_string(FCapacity >> 20) +
               " MiB, more than memory can hold");
    std::memset(bigger.get() + capacity, 0, kSlack);
    if (kept) std::memcpy(bigger.get(), RecordStart, kept);
    FBuffer = std::move(bigger);
    FCapacity = capacity;
  } else if (kept) {
    std::memmove(FBuffer.get(), RecordStart, kept);
  }
  char* const start = FBuffer.get();
  std::size_t used = kept;
  // Reads until the buffer is full, so that a long record is parsed again
  // only once per doubling.
  while (used < FCapacity) {
    const std::size_t n = FSource->ReadAt(FOffset, start + used, FCapacity - used);
    if (n == 0) {
      FAtEnd = true;
      break;
    }
    if (const void* nul = std::memchr(start + used, '\0', n)) {
      // The text ends here, and the reader says why when it gets there.
      used = static_cast<std::size_t>(static_cast<const char*>(nul) - start);
      FAtEnd = FNul = true;
      break;
    }
    FOffset += n;
    used += n;
  }
  FPos = start;
  FEnd = start + used;
  // No cell reads past it, and what is read past a cell's end is known.
  *FEnd = FSeparator;
  std::memset(FEnd + 1, 0, kSlack - 1);
  if (!FStarted) {
    FStarted = true;
    // Spreadsheets write a byte-order mark.
    if (used >= 3 && std::memcmp(start, "\xEF\xBB\xBF", 3) == 0) FPos += 3;
  }
  return true;
}

bool TDelimitedReader::Next(std::vector<std::string_view>& Cells) {
  const std::size_t first = Cells.size();
  if (!FBuffer) Refill(nullptr);
  for (;;) {
    char* const start = FPos;
    const long long line = FLine;
    FDoubled.clear();
    const TParse r = Parse(Cells);
    if (r == TParse::End) return false;
    if (r == TParse::Done) break;
    // The record goes on past the buffer: read it again once more is read.
    Cells.resize(first);
    FLine = line;
    FPos = start;
    Refill(start);
  }
  for (const std::size_t i : FDoubled) {
    // Unquoting only ever shortens the cell, and the buffer is ours.
    char* const begin = const_cast<char*>(Cells[i].data());
    const char* in = begin;
    const char* const end = begin + Cells[i].size();
    char* out = begin;
    while (in < end) {
      if (*in == '"') ++in; // the first of two
      *out++ = *in++;
    }
    Cells[i] = std::string_view(begin, static_cast<std::size_t>(out - begin));
  }
  return true;
}

const char* TDelimitedReader::NextPlain(std::size_t Columns, const char** Ends) {
  const char* const start = FPos;
  // A blank line, a quoted cell or the end: Next knows what to do.
  if (start == nullptr || start == FEnd || *start == '\n' || *start == '\r' || *start == '"')
    return nullptr;
#if defined(__SSE2__)
  const __m128i sep = _mm_set1_epi8(FSeparator);
#else
  const std::uint64_t sep = static_cast<unsigned char>(FSeparator);
#endif
  const char* p = start;
  const std::size_t last = Columns - 1;
  for (std::size_t j = 0;; ++j) {
    p = PlainCellEnd(p, sep);
    if (p == FEnd) return nullptr; // the sentinel: the record goes on past the block
    const char c = *p;
    if (j == last) {
      // A CR before the LF is part of the line end.
      if (c != '\n' && (c != '\r' || p[1] != '\n')) return nullptr;
      Ends[j] = p;
      break;
    }
    if (c != FSeparator) return nullptr;
    Ends[j] = p++;
  }
  FPos = const_cast<char*>(p) + (*p == '\r' ? 2 : 1);
  FRecordLine = FLine++;
  return start;
}

TDelimitedReader::TParse TDelimitedReader::SkipBlankLines() {
  // Lines with no characters are no records.
  for (;;) {
    if (FPos == FEnd) {
      if (!FAtEnd) return TParse::More;
      if (FNul) FailNul();
      return TParse::End;
    }
    const TParse end = TakeLineEnd();
    if (end != TParse::Done) return end == TParse::More ? end : TParse::Done;
    ++FLine;
  }
}

TDelimitedReader::TParse TDelimitedReader::TakeLineEnd() {
  if (*FPos == '\n') {
    ++FPos;
  } else if (*FPos == '\r') {
    if (FPos + 1 == FEnd && !FAtEnd) return TParse::More;
    ++FPos;
    if (FPos < FEnd && *FPos == '\n') ++FPos;
  } else {
    return TParse::End;
  }
  return TParse::Done;
}

TDelimitedReader::TParse TDelimitedReader::QuotedCell(std::vector<std::string_view>& Cells) {
  const long long opened = FLine;
  char* const start = ++FPos;
  bool doubled = false;
  for (;;) {
    if (FPos == FEnd) {
      if (!FAtEnd) return TParse::More;
      if (FNul) FailNul();
      Fail(opened, "the quoted cell that begins here has no closing quote");
    }
    const char c = *FPos;
    if (c == '"') {
      if (FPos + 1 == FEnd && !FAtEnd) return TParse::More;
      if (FPos + 1 < FEnd && FPos[1] == '"') {
        doubled = true;
        FPos += 2;
        continue;
      }
      break;
    }
    if (c == '\n') {
      ++FLine;
    } else if (c == '\r') {
      if (FPos + 1 == FEnd && !FAtEnd) return TParse::More;
      if (FPos + 1 == FEnd || FPos[1] != '\n') ++FLine;
    }
    ++FPos;
  }
  Cells.emplace_back(start, static_cast<std::size_t>(FPos - start));
  if (doubled && FUnquote) FDoubled.push_back(Cells.size() - 1);
  ++FPos; // the closing quote
  return TParse::Done;
}

TDelimitedReader::TParse TDelimitedReader::PlainCell(std::vector<std::string_view>& Cells) {
  char* const start = FPos;
  const char sep = FSeparator;
  // Eight bytes at a time: cells are short, and most of the text is in
  // them. The sentinel at FEnd stops the search.
  for (;;) {
    std::uint64_t word;
    std::memcpy(&word, FPos, sizeof word);
    const std::uint64_t ends = BytesEqual(word, static_cast<unsigned char>(sep)) |
        BytesEqual(word, '\n') | BytesEqual(word, '\r');
    if (ends) {
      FPos += __builtin_ctzll(ends) / 8;
      break;
    }
    FPos += 8;
  }
  if (FPos == FEnd && !FAtEnd) return TParse::More;
  Cells.emplace_back(start, static_cast<std::size_t>(FPos - start));
  return TParse::Done;
}

TDelimitedReader::TParse TDelimitedReader::RecordEnd() {
  const TParse end = TakeLineEnd();
  if (end == TParse::More) return end;
  if (end == TParse::End) {
    Fail(FLine,
         "text after the closing quote of a cell (a quote inside a quoted cell is "
         "written twice)");
  }
  ++FLine;
  return TParse::Done;
}

TDelimitedReader::TParse TDelimitedReader::Parse(std::vector<std::string_view>& Cells) {
  if (const TParse r = SkipBlankLines(); r != TParse::Done) return r;
  FRecordLine = FLine;
  for (;;) {
    const TParse cell = *FPos == '"' ? QuotedCell(Cells) : PlainCell(Cells);
    if (cell == TParse::More) return cell;
    if (FPos == FEnd) {
      if (!FAtEnd) return TParse::More;
      if (FNul) FailNul();
      return TParse::Done;
    }
    if (*FPos != FSeparator) return RecordEnd();
    ++FPos;
    if (FPos == FEnd) {
      if (!FAtEnd) return TParse::More;
      if (FNul) FailNul();
      Cells.emplace_back(); // an empty last cell
      return TParse::Done;
    }
  }
}

// ------------------------------------------------------------------ cells

namespace {

bool IsBlank(char C) { return C == ' ' || C == '\t'; }
bool IsDigit(char C) { return C >= '0' && C <= '9'; }

std::string_view TrimBlanks(std::string_view S) {
  while (!S.empty() && IsBlank(S.front())) S.remove_prefix(1);
  while (!S.empty() && IsBlank(S.back())) S.remove_suffix(1);
  return S;
}

std::string LowerAscii(std::string_view Text) {
  std::string lower(Text);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower;
}

std::string CellCount(std::size_t N) { return std::to_string(N) + (N == 1 ? " cell" : " cells"); }

[[noreturn]] void FailAt(const std::string& Shown, long long Line, const std::string& What) {
  throw EDatabaseError(Shown + ":" + std::to_string(Line) + ": " + What);
}

// A number of at most 15 digits with a small power of ten is its digits
// times or divided by an exact power of ten: one correctly rounded
// operation on exact operands, so the very double from_chars gives.
// Past 15 digits from_chars reads the number, so the walk stops there;
// a cell longer than a sign, 15 digits and a point has more digits, or
// an exponent, and goes to it at once (rare as those are, they read the
// same either way). R is past the integer digits, M their value and Count
// their number; true when V is read.
bool ReadShortNumber(const char* R, const char* E, std::size_t Size, std::uint64_t M, int Count,
                     bool Negative, TCellValue& V) {
  const char* r = R;
  std::uint64_t m = M;
  int count = Count, fraction = 0;
  if (Size > 17) count = 16;
  if (r < E && *r == '.' && count <= 15)
    for (++r; r < E && IsDigit(*r) && count <= 15; ++r, ++count, ++fraction)
      m = m * 10 + static_cast<unsigned>(*r - '0');
  bool fast = count > 0 && count <= 15;
  int exponent = 0;
  if (fast && r < E && (*r == 'e' || *r == 'E')) {
    ++r;
    const bool minus = r < E && *r == '-';
    if (r < E && (*r == '+' || *r == '-')) ++r;
    const char* first = r;
    for (; r < E && IsDigit(*r) && r - first < 4; ++r) exponent = exponent * 10 + (*r - '0');
    fast = r != first;
    if (minus) exponent = -exponent;
  }
  const int power = exponent - fraction;
  if (!fast || r != E || power < -22 || power > 22) return false;
  static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                       1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  const double x = static_cast<double>(m);
  const double value = power < 0 ? x / kPowers[-power] : x * kPowers[power];
  V.Real = Negative ? -value : value;
  V.Kind = TCellKind::Real;
  return true;
}

// Any other number, or text, as from_chars reads it; only the rare number
// that it finds out of range goes to strtod_l, to tell an overflow from an
// underflow.
TCellValue ReadByFromChars(const char* P, const char* E) {
  TCellValue v;
  const auto [end, ec] = std::from_chars(P, E, v.Real, std::chars_format::general);
  if (end != E || (ec != std::errc() && ec != std::errc::result_out_of_range)) {
    v.Kind = TCellKind::Text;
    return v;
  }
  v.Kind = TCellKind::Real;
  if (ec == std::errc::result_out_of_range) {
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    const std::string copy(P, E);
    v.Real = strtod_l(copy.c_str(), nullptr, c);
    if (std::isinf(v.Real)) {
      v.OutOfRange = true;
      v.Real = 0;
    }
  }
  return v;
}

} // namespace

// Reads Cell as strtod reads a decimal number in the C locale, all of it.
// from_chars reads the same numbers to the same (correctly rounded) doubles,
// without a locale or a terminating NUL; only the rare number that it finds
// out of range goes to strtod_l, to tell an overflow from an underflow.
TCellValue ClassifyCell(std::string_view Cell) {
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
    v.Kind = TCellKind::Text;
    return v;
  }
  const bool negative = digits != p;
  // One walk over the digits gives an integer, or the digits of a number
  // that a power of ten makes (see below).
  const char* r = digits;
  std::uint64_t m = 0;
  int count = 0;
  for (; r < e && IsDigit(*r); ++r, ++count)
    if (count < 19) m = m * 10 + static_cast<unsigned>(*r - '0');
  if (r == e) {
    // Up to 18 digits cannot overflow: the common integer, without a call.
    if (count <= 18) {
      v.Integer = negative ? -static_cast<long long>(m) : static_cast<long long>(m);
      v.Kind = TCellKind::Integer;
      return v;
    }
    const auto [end, ec] = std::from_chars(p, e, v.Integer);
    if (ec == std::errc() && end == e) {
      v.Kind = TCellKind::Integer;
      return v;
    }
  }
  if (ReadShortNumber(r, e, s.size(), m, count, negative, v)) return v;
  return ReadByFromChars(p, e);
}

std::string QuoteCell(std::string_view Cell) {
  constexpr std::size_t kShown = 40;
  if (Cell.size() <= kShown) return "'" + std::string(Cell) + "'";
  std::size_t cut = kShown;
  // Not inside a UTF-8 sequence.
  while (cut > 0 && (static_cast<unsigned char>(Cell[cut]) & 0xC0) == 0x80) --cut;
  return "'" + std::string(Cell.substr(0, cut)) + "...' (" + std::to_string(Cell.size()) +
      " bytes)";
}

char SeparatorFor(const std::string& Path, char Separator) {
  const char sep = Separator ? Separator : EndsWithNoCase(Path, ".tsv") ? '\t' : ',';
  if (sep == '"' || sep == '\n' || sep == '\r')
    throw EDatabaseError("A quote or a line break cannot separate the cells of '" +
                         ShownName(Path) + "'");
  return sep;
}

std::vector<std::string> ReadHeader(TDelimitedReader& Reader) {
  std::vector<std::string_view> header;
  if (!Reader.Next(header)) {
    // An empty file is most often no text at all (a database that was never
    // written, say): it is told as empty.
    if (Reader.Empty())
      throw EDatabaseError(Reader.Name() + ": " +
                           (Reader.Name() == "stdin" ? "standard input" : "the file") +
                           " is empty: it holds neither a database nor a header row naming "
                           "the fields of delimited text");
    FailAt(Reader.Name(), 1, "there is no header row naming the fields");
  }
  const long long line = Reader.RecordLine();
  if (header.size() > kMaxFields)
    FailAt(Reader.Name(), line,
           "the header names " + std::to_string(header.size()) + " fields; at most " +
               std::to_string(kMaxFields) + " can be read");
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
             "the header names field " + QuoteCell(name) + " twice (fields " +
                 std::to_string(at->second + 1) + " and " + std::to_string(j + 1) + ")");
    names.emplace_back(name);
  }
  return names;
}

namespace {

// The value of the N (1 to 8) digits at P, read as one word (the 8 bytes
// at P must be readable); false when one of them is not a digit. The
// digits go to the word's top, zeros before them, and are summed in pairs,
// fours and eights.
inline bool EightDigits(const char* P, std::size_t N, std::uint64_t& Value) {
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  std::uint64_t w;
  std::memcpy(&w, P, sizeof w);
  const auto shift = static_cast<unsigned>(8 - N) * 8;
  w = (w << shift) | (0x3030303030303030ull & ((std::uint64_t{1} << shift) - 1));
  // Every byte's high half is 3, and stays 3 with 6 added: '0' to '9'.
  if (((w & 0xF0F0F0F0F0F0F0F0ull) |
       (((w + 0x0606060606060606ull) & 0xF0F0F0F0F0F0F0F0ull) >> 4)) != 0x3333333333333333ull)
    return false;
  w -= 0x3030303030303030ull;
  w = w * 10 + (w >> 8);
  Value = (((w & 0x000000FF000000FFull) * 0x000F424000000064ull) +
           (((w >> 16) & 0x000000FF000000FFull) * 0x0000271000000001ull)) >>
      32;
  return true;
#else
  std::uint64_t m = 0;
  for (std::size_t i = 0; i < N; ++i) {
    const auto d = static_cast<unsigned>(P[i] - '0');
    if (d > 9) return false;
    m = m * 10 + d;
  }
  Value = m;
  return true;
#endif
}

// ClassifyCell's answer as Classify gives it.
[[gnu::noinline]] TCellKind ClassifyOther(std::string_view Cell, std::uint64_t& Bits,
                                          bool& OutOfRange) {
  const TCellValue v = ClassifyCell(Cell);
  OutOfRange = v.OutOfRange;
  Bits = v.Kind == TCellKind::Integer ? std::bit_cast<std::uint64_t>(v.Integer)
                                      : std::bit_cast<std::uint64_t>(v.Real);
  return v.Kind;
}

// ClassifyCell of the commonest numeric cells of a block (whose slack lets
// EightDigits read past a cell) without the call: an integer of up to 18
// digits, or digits with a point and at most 15 digits in all (exact as
// ReadShortNumber makes them) or more (as from_chars reads them), with no
// blanks around; anything else goes to it. The value comes as the bits of
// the integer or the double, and the kind is returned: in registers, where
// a TCellValue would be stored and loaded whole.
[[gnu::always_inline]] inline TCellKind Classify(std::string_view Cell, std::uint64_t& Bits,
                                                 bool& OutOfRange) {
  OutOfRange = false;
  const char* const first = Cell.data();
  const char* const e = first + Cell.size();
  const char* p = first;
  if (Cell.empty()) return ClassifyOther(Cell, Bits, OutOfRange);
  const bool negative = *p == '-';
  if (negative && ++p == e) return ClassifyOther(Cell, Bits, OutOfRange);
  std::uint64_t m = 0;
  const auto integer = [&] {
    Bits = std::bit_cast<std::uint64_t>(negative ? -static_cast<long long>(m)
                                                 : static_cast<long long>(m));
    return TCellKind::Integer;
  };
  if (const auto n = static_cast<std::size_t>(e - p); n <= 8 && EightDigits(p, n, m))
    return integer();
  const char* const digits = p;
  for (; p < e; ++p) {
    const auto d = static_cast<unsigned>(*p - '0');
    if (d > 9) break;
    m = m * 10 + d;
  }
  if (p == e) {
    if (p - digits > 18) return ClassifyOther(Cell, Bits, OutOfRange);
    return integer();
  }
  if (*p != '.') return ClassifyOther(Cell, Bits, OutOfRange);
  const char* const point = p;
  // The digits there are if all the rest are: past 15, from_chars reads
  // them (and tells whether they are).
  const auto count = (point - digits) + (e - point - 1);
  if (count > 15) {
    double real = 0;
    const auto [end, ec] = std::from_chars(first, e, real, std::chars_format::general);
    if (ec != std::errc() || end != e) return ClassifyOther(Cell, Bits, OutOfRange);
    Bits = std::bit_cast<std::uint64_t>(real);
    return TCellKind::Real;
  }
  for (++p; p < e; ++p) {
    const auto d = static_cast<unsigned>(*p - '0');
    if (d > 9) return ClassifyOther(Cell, Bits, OutOfRange);
    m = m * 10 + d;
  }
  if (count == 0) return ClassifyOther(Cell, Bits, OutOfRange);
  static constexpr double kPowers[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  const double value = static_cast<double>(m) / kPowers[e - point - 1];
  Bits = std::bit_cast<std::uint64_t>(negative ? -value : value);
  return TCellKind::Real;
}

// A few threads that run the parts of one job at a time with the thread
// that asks; they live as long as one reading of a text.
class TWorkers {
public:
  explicit TWorkers(unsigned Helpers) {
    try {
      for (unsigned i = 1; i <= Helpers; ++i) FThreads.emplace_back([this, i] { Serve(i); });
    } catch (const std::system_error&) {
      // No more threads to be had: the ones made share the work.
    }
  }
  ~TWorkers() {
    {
      std::lock_guard guard(FLock);
      FStop = true;
    }
    FWake.notify_all();
    for (std::thread& t : FThreads) t.join();
  }
  TWorkers(const TWorkers&) = delete;
  TWorkers& operator=(const TWorkers&) = delete;

  unsigned Parts() const noexcept { return static_cast<unsigned>(FThreads.size()) + 1; }

  // Job(0) to Job(Parts() - 1), Job(0) here; rethrows what a part raised.
  void Run(const std::function<void(unsigned)>& Job) {
    {
      std::lock_guard guard(FLock);
      FJob = &Job;
      FPending = FThreads.size();
      FError = nullptr;
      ++FGeneration;
    }
    FWake.notify_all();
    std::exception_ptr error;
    try {
      Job(0);
    } catch (...) {
      error = std::current_exception();
    }
    std::unique_lock lock(FLock);
    FDone.wait(lock, [&] { return FPending == 0; });
    FJob = nullptr;
    if (!error) error = FError;
    lock.unlock();
    if (error) std::rethrow_exception(error);
  }

private:
  void Serve(unsigned Part) {
    unsigned long long seen = 0;
    std::unique_lock lock(FLock);
    for (;;) {
      FWake.wait(lock, [&] { return FStop || FGeneration != seen; });
      if (FStop) return;
      seen = FGeneration;
      const std::function<void(unsigned)>* job = FJob;
      lock.unlock();
      std::exception_ptr error;
      try {
        (*job)(Part);
      } catch (...) {
        error = std::current_exception();
      }
      lock.lock();
      if (error && !FError) FError = error;
      if (--FPending == 0) FDone.notify_one();
    }
  }

  std::vector<std::thread> FThreads;
  std::mutex FLock;
  std::condition_variable FWake, FDone;
  const std::function<void(unsigned)>* FJob = nullptr;
  std::size_t FPending = 0;
  unsigned long long FGeneration = 0;
  std::exception_ptr FError;
  bool FStop = false;
};

// A block is read in parts on a few threads when the part of it that is
// plain for sure is at least kParallelBytes, in parts of kPieceBytes at
// least.
constexpr std::size_t kParallelBytes = std::size_t{256} << 10;
constexpr std::size_t kPieceBytes = std::size_t{64} << 10;
constexpr unsigned kMostHelpers = 3;
constexpr std::size_t kPiecesPerPart = 3;

// Keeps a value of Kind (Empty, Integer or Real, the class bytes) and Bits
// as the row At of a chunk (see TShapeSink) of Rows rows.
inline void PutValue(char* Fill, std::size_t Rows, std::size_t At, TCellKind Kind,
                     std::uint64_t Bits) {
  Fill[At] = static_cast<char>(Kind);
  std::memcpy(Fill + Rows + At * 8, &Bits, sizeof Bits);
}

// What the cells of one column in a piece of a block were.
struct TPieceColumn {
  TCellKind Kind = TCellKind::Empty;
  bool Text = false;
  std::size_t OutOfRange = SIZE_MAX; // the piece's first such row
  std::string OutOfRangeText;
  // The values, as a chunk of Capacity rows, when the sink takes them.
  std::unique_ptr<char[]> Values;
  std::size_t Capacity = 0;
};

// A piece of a block, read on one thread: plain records from Begin, each
// one line ended by its LF (or CRLF), up to End (just past a LF). Stop is where they
// end: End, or a record that is not plain (which the reading thread reads
// then as any other).
struct TPiece {
  const char* Begin = nullptr;
  const char* End = nullptr;
  const char* Stop = nullptr;
  std::size_t Rows = 0;
  std::vector<TPieceColumn> Columns;
};

// Reads Piece, whose text has no quote; Kinds are the columns'
// kinds before it, Fills the sink's (null without one).
void ReadPiece(TPiece& Piece, char Separator, const std::vector<TCellKind>& Kinds,
               const std::vector<char*>* Fills) {
  const std::size_t columns = Kinds.size();
  Piece.Columns.resize(columns);
  // A record has a byte at least for each cell.
  const auto most = static_cast<std::size_t>(Piece.End - Piece.Begin) / columns + 1;
  std::vector<char*> values(columns, nullptr);
  for (std::size_t j = 0; j < columns; ++j) {
    TPieceColumn& c = Piece.Columns[j];
    c.Kind = TCellKind::Empty;
    c.Text = Kinds[j] == TCellKind::Text;
    c.OutOfRange = SIZE_MAX;
    if (c.Text || !Fills || !(*Fills)[j]) continue;
    if (c.Capacity < most) {
      c.Values.reset();
      c.Values.reset(new char[most * 9]);
      c.Capacity = most;
    }
    values[j] = c.Values.get();
  }
#if defined(__SSE2__)
  const __m128i sep = _mm_set1_epi8(Separator);
#else
  const std::uint64_t sep = static_cast<unsigned char>(Separator);
#endif
  const std::size_t last = columns - 1;
  const char* p = Piece.Begin;
  std::size_t row = 0;
  // A record that is not plain here (a blank line, a lone CR, too few or
  // too many cells) is read again on the reading thread; what was read of
  // its cells is read there alike, so it changes no kind and no first
  // number out of range, and its values are not counted.
  for (; p < Piece.End && *p != '\n' && *p != '\r'; ++row) {
    const char* from = p;
    bool plain = false;
    for (std::size_t j = 0;; ++j) {
      const char* const end = PlainCellEnd(from, sep); // a separator, a CR or a LF here
      const bool crlf = *end == '\r' && end[1] == '\n';
      const bool lf = *end == '\n' || crlf;
      if (lf != (j == last) || (!lf && *end != Separator)) break;
      TPieceColumn& c = Piece.Columns[j];
      if (!c.Text) {
        const std::string_view cell(from, static_cast<std::size_t>(end - from));
        std::uint64_t bits;
        bool outOfRange;
        const TCellKind kind = Classify(cell, bits, outOfRange);
        if (kind == TCellKind::Text) {
          c.Text = true;
        } else {
          if (kind > c.Kind) c.Kind = kind;
          if (outOfRange && c.OutOfRange == SIZE_MAX) {
            c.OutOfRange = row;
            c.OutOfRangeText = QuoteCell(TrimBlanks(cell));
          }
          if (values[j]) PutValue(values[j], c.Capacity, row, kind, bits);
        }
      }
      from = end + (crlf ? 2 : 1);
      if (lf) {
        plain = true;
        break;
      }
    }
    if (!plain) break;
    p = from;
  }
  Piece.Stop = p;
  Piece.Rows = row;
}

} // namespace

TDelimitedShape ReadShape(const std::shared_ptr<const TTextSource>& Source, char Separator,
                          TShapeSink* Sink) {
  TDelimitedReader reader(Source, Separator, true);
  TDelimitedShape r;
  r.Names = ReadHeader(reader);
  // The rest without unquoting: a cell with a doubled quote is text either
  // way, since no number has a quote in it.
  reader.SetUnquote(false);
  const std::size_t columns = r.Names.size();
  r.Kinds.assign(columns, TCellKind::Empty);
  if (Sink) Sink->Begin(r.Names);
  // A number beyond a double's range is an error only in a column that
  // stays numeric; the first one of each column, with its line.
  std::vector<long long> outOfRangeLine(columns, 0);
  std::vector<std::string> outOfRangeText(columns);
  const auto endRow = [&] {
    ++r.Rows;
    if (Sink && ++Sink->InChunk == Sink->ChunkRows) Sink->ChunkFull();
  };
  const auto take = [&](std::size_t J, std::string_view Cell) {
    std::uint64_t bits;
    bool outOfRange;
    const TCellKind kind = Classify(Cell, bits, outOfRange);
    if (kind == TCellKind::Text) {
      r.Kinds[J] = TCellKind::Text;
      if (Sink && Sink->Fills[J]) Sink->Drop(J);
      return;
    }
    if (kind > r.Kinds[J]) r.Kinds[J] = kind;
    if (outOfRange && outOfRangeLine[J] == 0) {
      outOfRangeLine[J] = reader.RecordLine();
      outOfRangeText[J] = QuoteCell(TrimBlanks(Cell));
    }
    if (Sink && Sink->Fills[J])
      PutValue(Sink->Fills[J], Sink->ChunkRows, Sink->InChunk, kind, bits);
  };

  // The plain part of a block (up to its first quote, whole records)
  // is read in pieces on a few threads, which give the very kinds, numbers
  // out of range and values a reading in one gives: a piece's records are
  // whole lines, so each begins where the one before ends, and the pieces
  // count in their order. Any record that is not plain is read here.
  std::unique_ptr<TWorkers> workers;
  bool parallel = std::thread::hardware_concurrency() > 1;
  std::uint64_t triedBlock = 0;
  std::vector<TPiece> pieces;
  const auto readInPieces = [&] {
    const std::string_view block = reader.Unread();
    if (block.size() < kParallelBytes) return;
    const char* const begin = block.data();
    const char* clean = begin + block.size();
    if (const void* q = std::memchr(begin, '"', block.size())) clean = static_cast<const char*>(q);
    const void* lf = memrchr(begin, '\n', static_cast<std::size_t>(clean - begin));
    if (!lf) return;
    const char* const end = static_cast<const char*>(lf) + 1;
    const auto bytes = static_cast<std::size_t>(end - begin);
    if (bytes < kParallelBytes) return;
    if (!workers) {
      workers = std::make_unique<TWorkers>(
          std::min(kMostHelpers, std::thread::hardware_concurrency() - 1));
      if (workers->Parts() == 1) {
        parallel = false;
        return;
      }
    }
    // A few pieces a thread, taken in turn: a thread that the machine
    // holds back leaves its next pieces to the others.
    const std::size_t count = std::max<std::size_t>(
        1, std::min<std::size_t>(kPiecesPerPart * workers->Parts(), bytes / kPieceBytes));
    pieces.resize(count);
    const char* from = begin;
    for (std::size_t k = 0; k < count; ++k) {
      const char* to = end;
      if (k + 1 < count) {
        const char* const near = begin + bytes * (k + 1) / count;
        to = static_cast<const char*>(
                 std::memchr(near, '\n', static_cast<std::size_t>(end - near))) +
            1;
      }
      pieces[k].Begin = from;
      pieces[k].End = to;
      from = to;
    }
    const std::vector<char*>* fills = Sink ? &Sink->Fills : nullptr;
    std::atomic<std::size_t> next{0};
    const std::function<void(unsigned)> job = [&](unsigned) {
      for (std::size_t k = next++; k < count; k = next++)
        ReadPiece(pieces[k], Separator, r.Kinds, fills);
    };
    workers->Run(job);
    // The pieces in their order, up to the first that stops short.
    const long long firstLine = reader.Line();
    long long rows = 0;
    const char* stop = begin;
    for (std::size_t k = 0; k < count; ++k) {
      TPiece& piece = pieces[k];
      for (std::size_t j = 0; j < columns; ++j) {
        TPieceColumn& c = piece.Columns[j];
        if (r.Kinds[j] == TCellKind::Text) continue;
        if (c.OutOfRange != SIZE_MAX && outOfRangeLine[j] == 0) {
          outOfRangeLine[j] = firstLine + rows + static_cast<long long>(c.OutOfRange);
          outOfRangeText[j] = std::move(c.OutOfRangeText);
        }
        if (c.Text) {
          r.Kinds[j] = TCellKind::Text;
          if (Sink && Sink->Fills[j]) Sink->Drop(j);
        } else if (c.Kind > r.Kinds[j]) {
          r.Kinds[j] = c.Kind;
        }
      }
      for (std::size_t done = 0; Sink && done < piece.Rows;) {
        const std::size_t n = std::min(piece.Rows - done, Sink->ChunkRows - Sink->InChunk);
        for (std::size_t j = 0; j < columns; ++j) {
          char* const fill = Sink->Fills[j];
          if (!fill) continue;
          const TPieceColumn& c = piece.Columns[j];
          const char* const values = c.Values.get();
          std::memcpy(fill + Sink->InChunk, values + done, n);
          std::memcpy(fill + Sink->ChunkRows + Sink->InChunk * 8, values + c.Capacity + done * 8,
                      n * 8);
        }
        done += n;
        if ((Sink->InChunk += n) == Sink->ChunkRows) Sink->ChunkFull();
      }
      rows += static_cast<long long>(piece.Rows);
      r.Rows += static_cast<long long>(piece.Rows);
      stop = piece.Stop;
      if (piece.Stop != piece.End) break;
    }
    reader.Skip(stop, rows);
  };

  std::vector<std::string_view> cells;
  cells.reserve(columns);
  std::vector<const char*> ends(columns);
  for (;; cells.clear()) {
    if (parallel && reader.BlockEnd() != triedBlock) {
      triedBlock = reader.BlockEnd();
      readInPieces();
    }
    // Most records are plain: their cells are found in one search each.
    if (const char* begin = reader.NextPlain(columns, ends.data())) {
      for (std::size_t j = 0; j < columns; ++j) {
        const char* const from = j ? ends[j - 1] + 1 : begin;
        if (r.Kinds[j] != TCellKind::Text)
          take(j, std::string_view(from, static_cast<std::size_t>(ends[j] - from)));
      }
    } else {
      if (!reader.Next(cells)) break;
      if (cells.size() != columns)
        FailAt(reader.Name(), reader.RecordLine(),
               CellCount(cells.size()) + " where the header has " + std::to_string(columns));
      for (std::size_t j = 0; j < columns; ++j)
        if (r.Kinds[j] != TCellKind::Text) take(j, cells[j]);
    }
    endRow();
  }
  for (std::size_t j = 0; j < columns; ++j)
    if (r.Kinds[j] != TCellKind::Text && outOfRangeLine[j] != 0)
      FailAt(reader.Name(), outOfRangeLine[j],
             outOfRangeText[j] + " is beyond the range of a floating point number (field '" +
                 r.Names[j] + "')");
  for (TCellKind& kind : r.Kinds)
    if (kind == TCellKind::Empty) kind = TCellKind::Real; // no values: numeric, and empty
  return r;
}

// ---------------------------------------------------------------- SQLite

namespace {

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

// The rows, written as one transaction into a database that no other
// connection sees and that SQLite removes itself: no journal, no waiting
// for the disk.
class TDatabaseWriter {
public:
  explicit TDatabaseWriter(std::string Shown) : FShown(std::move(Shown)) {
    sqlite3* raw = nullptr;
    // An empty name: SQLite's own temporary database, in memory until its
    // cache is full and then in a file it unlinks as it creates it.
    const int rc = sqlite3_open_v2(
        "", &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    FDb.reset(raw);
    if (rc != SQLITE_OK) Fail();
    Exec("PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF; PRAGMA cache_size = -8192");
  }

  // Writes the records that Reader reads (unquoting them) as the rows of
  // Table; their shape has been read once already.
  void Write(const std::string& Table, const TDelimitedShape& Shape, TDelimitedReader& Reader) {
    const std::size_t columns = Shape.Names.size();
    std::string create = "CREATE TABLE " + QuoteIdentifier(Table) + " (";
    std::string row = "(";
    for (std::size_t j = 0; j < columns; ++j) {
      const TCellKind kind = Shape.Kinds[j];
      create += (j ? ", " : "") + QuoteIdentifier(Shape.Names[j]) +
          (kind == TCellKind::Integer    ? " INTEGER"
               : kind == TCellKind::Real ? " REAL"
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
    std::vector<std::string> held; // the cells of a batch: a record's go with the next read
    std::vector<std::string_view> cells;
    const auto rows = static_cast<std::size_t>(Shape.Rows);
    for (std::size_t first = 0; first < rows;) {
      const std::size_t count = std::min(perStatement, rows - first);
      held.clear();
      for (std::size_t r = 0; r < count; ++r) {
        cells.clear();
        if (!Reader.Next(cells) || cells.size() != columns) Changed();
        for (const std::string_view c : cells) held.emplace_back(c);
      }
      TStmtPtr last;
      if (count == perStatement && !batch) batch = Prepare(insert, row, count);
      if (count != perStatement) last = Prepare(insert, row, count); // the last rows, once
      sqlite3_stmt* stmt = count == perStatement ? batch.get() : last.get();
      Bind(stmt, Shape.Kinds, held);
      if (sqlite3_step(stmt) != SQLITE_DONE) Fail();
      sqlite3_reset(stmt);
      first += count;
    }
    cells.clear();
    if (Reader.Next(cells)) Changed();
    batch.reset();
    Exec("COMMIT");
  }

  sqlite3* Release() { return FDb.release(); }

private:
  using TStmtPtr = std::unique_ptr<sqlite3_stmt, TStmtFinalizer>;

  [[noreturn]] void Fail() const {
    throw EDatabaseError("Cannot load '" + FShown +
                         "': " + (FDb ? sqlite3_errmsg(FDb.get()) : "out of memory"));
  }
  [[noreturn]] void Changed() const {
    throw EDatabaseError("Cannot read database '" + FShown +
                         "': the data changed while it was being read; open it again");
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
  void Bind(sqlite3_stmt* Stmt, const std::vector<TCellKind>& Kinds,
            const std::vector<std::string>& Cells) {
    const std::size_t columns = Kinds.size();
    for (std::size_t cell = 0; cell < Cells.size(); ++cell) {
      const TCellKind kind = Kinds[cell % columns];
      const std::string& text = Cells[cell];
      const int at = static_cast<int>(cell + 1);
      int rc = SQLITE_OK;
      if (kind == TCellKind::Text) {
        if (text.size() > INT_MAX)
          throw EDatabaseError("Cannot load '" + FShown + "': a cell is longer than 2 GB");
        rc = text.empty() ? sqlite3_bind_null(Stmt, at)
                          : sqlite3_bind_text(Stmt, at, text.data(), static_cast<int>(text.size()),
                                              SQLITE_STATIC);
      } else {
        const TCellValue v = ClassifyCell(text);
        if (v.Kind == TCellKind::Empty)
          rc = sqlite3_bind_null(Stmt, at);
        else if (kind == TCellKind::Integer)
          rc = sqlite3_bind_int64(Stmt, at, v.Integer);
        else
          rc = sqlite3_bind_double(
              Stmt, at, v.Kind == TCellKind::Integer ? static_cast<double>(v.Integer) : v.Real);
      }
      if (rc != SQLITE_OK) Fail();
    }
  }

  std::string FShown;
  std::unique_ptr<sqlite3, TDbCloser> FDb;
};

} // namespace

sqlite3* LoadIntoTemporaryDatabase(const std::string& Path, char Separator) {
  const char sep = SeparatorFor(Path, Separator);
  const std::shared_ptr<const TTextSource> source = TTextSource::Open(Path);
  const TDelimitedShape shape = ReadShape(source, sep, nullptr);
  source->CheckUnchanged();
  TDatabaseWriter writer(source->Shown());
  TDelimitedReader rows(source, sep, true);
  ReadHeader(rows);
  writer.Write(DelimitedTableName(Path), shape, rows);
  source->CheckUnchanged();
  return writer.Release();
}

} // namespace detail

} // namespace kes
