#include "platform/db/internal/KeptRows.h"

#include "platform/rtl/SysUtils.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <limits>

namespace kes::detail {

namespace {

std::string Reason(int Code) {
  std::string text = std::strerror(Code);
  if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  return text;
}

// A file in the temporary folder that no other program can open and that
// goes when it is closed: unnamed where the file system allows it, else
// named and unlinked at once.
int OpenTemporaryFile(int& Error) {
  const char* env = std::getenv("TMPDIR");
  const std::string folder = env && *env ? env : "/tmp";
  int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
  std::string name = folder + "/kes-rows-XXXXXX";
  fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd >= 0)
    ::unlink(name.c_str());
  else
    Error = errno;
  return fd;
}

} // namespace

TKeptRows::TKeptRows(std::string Database, int Columns, std::size_t MemoryBytes)
    : FDatabase(std::move(Database)), FColumns(Columns), FMemoryBytes(MemoryBytes) {}

TKeptRows::~TKeptRows() { Clear(); }

void TKeptRows::Clear() noexcept {
  FChunks.clear();
  FRows = 0;
  FInMemory = 0;
  FSpilled = 0;
  if (FFile >= 0) ::close(FFile);
  FFile = -1;
  FFileSize = 0;
  FBuffer.reset();
  FBufferCapacity = 0;
  FBufferChunk = -1;
  FChunk = 0;
  FOffset = 0;
  FIndex = -1;
  FRow = nullptr;
  FBroken.clear();
}

void TKeptRows::Raise() const {
  throw EDatabaseError("Cannot read database '" + FDatabase + "': cannot keep the rows it returned: " + FBroken);
}

void TKeptRows::Fail(const std::string& Reason) {
  FBroken = Reason;
  Raise();
}

void TKeptRows::Append(sqlite3_stmt* Row) {
  if (!FBroken.empty()) Raise();
  const std::size_t fixed = sizeof(std::uint32_t) + static_cast<std::size_t>(FColumns) * kSlot;
  FRecord.resize(fixed);
  // Through the values rather than the column calls, which look the column
  // up and check the statement at every call. The values are unprotected;
  // a dataset's connection is used on one thread only.
  for (int i = 0; i < FColumns; ++i) {
    sqlite3_value* value = sqlite3_column_value(Row, i);
    const int cls = sqlite3_value_type(value);
    std::uint64_t payload = 0;
    switch (cls) {
    case SQLITE_INTEGER: {
      const long long v = sqlite3_value_int64(value);
      std::memcpy(&payload, &v, sizeof v);
      break;
    }
    case SQLITE_FLOAT: {
      const double v = sqlite3_value_double(value);
      std::memcpy(&payload, &v, sizeof v);
      break;
    }
    case SQLITE_TEXT:
    case SQLITE_BLOB: {
      const void* bytes = cls == SQLITE_TEXT ? static_cast<const void*>(sqlite3_value_text(value))
                                             : sqlite3_value_blob(value);
      const auto length = static_cast<std::size_t>(sqlite3_value_bytes(value));
      if (FRecord.size() > std::numeric_limits<std::uint32_t>::max() - length)
        Fail("a row is larger than 4 GiB");
      payload = (static_cast<std::uint64_t>(FRecord.size()) << 32) | length;
      if (length) FRecord.append(static_cast<const char*>(bytes), length);
      break;
    }
    default:
      break;
    }
    char* slot = FRecord.data() + sizeof(std::uint32_t) + static_cast<std::size_t>(i) * kSlot;
    slot[0] = static_cast<char>(cls);
    std::memcpy(slot + 1, &payload, sizeof payload);
  }
  const auto length = static_cast<std::uint32_t>(FRecord.size());
  std::memcpy(FRecord.data(), &length, sizeof length);

  TChunk& chunk = ChunkFor(FRecord.size());
  std::memcpy(chunk.Data.get() + chunk.Used, FRecord.data(), FRecord.size());
  chunk.Used += FRecord.size();
  ++chunk.RowCount;
  ++FRows;
}

TKeptRows::TChunk& TKeptRows::ChunkFor(std::size_t Bytes) {
  if (!FChunks.empty()) {
    TChunk& last = FChunks.back();
    if (last.Data && last.Capacity - last.Used >= Bytes) return last;
  }
  const std::size_t capacity = std::max(kChunkBytes, Bytes);
  SpillUntil(capacity);
  TChunk chunk;
  chunk.FirstRow = FRows;
  chunk.Capacity = capacity;
  chunk.Data.reset(new (std::nothrow) char[capacity]);
  if (!chunk.Data) Fail("out of memory");
  FInMemory += capacity;
  FChunks.push_back(std::move(chunk));
  return FChunks.back();
}

void TKeptRows::SpillUntil(std::size_t Needed) {
  // The oldest chunks go first: a pass walks from the first row, so the
  // newest are the ones it meets last, and the file is written in order.
  // Once rows go to the file, the room of one chunk is for reading them
  // back.
  const bool spilling = FSpilled > 0 || FInMemory + Needed > FMemoryBytes;
  const std::size_t reserve = spilling && FBufferCapacity == 0 ? kChunkBytes : 0;
  while (FInMemory + Needed + reserve > FMemoryBytes && FSpilled < FChunks.size()) {
    WriteToFile(FChunks[FSpilled]);
    ++FSpilled;
  }
}

void TKeptRows::WriteToFile(TChunk& Chunk) {
  if (FFile < 0) {
    int error = 0;
    FFile = OpenTemporaryFile(error);
    if (FFile < 0) Fail(Reason(error));
  }
  const char* data = Chunk.Data.get();
  std::size_t left = Chunk.Used;
  std::uint64_t at = FFileSize;
  while (left > 0) {
    const ssize_t n = ::pwrite(FFile, data, left, static_cast<off_t>(at));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) Fail(Reason(n < 0 ? errno : ENOSPC));
    data += n;
    left -= static_cast<std::size_t>(n);
    at += static_cast<std::uint64_t>(n);
  }
  Chunk.FileOffset = FFileSize;
  FFileSize = at;
  Chunk.Data.reset();
  FInMemory -= Chunk.Capacity;
  // The cursor may stand in it.
  FRow = nullptr;
  FIndex = -1;
}

const char* TKeptRows::ChunkData(std::size_t Index) {
  TChunk& chunk = FChunks[Index];
  if (chunk.Data) return chunk.Data.get();
  if (FBufferChunk == static_cast<long long>(Index)) return FBuffer.get();
  if (FBufferCapacity < chunk.Used) {
    FInMemory -= FBufferCapacity;
    FBuffer.reset(new (std::nothrow) char[chunk.Used]);
    FBufferCapacity = FBuffer ? chunk.Used : 0;
    FBufferChunk = -1;
    if (!FBuffer) Fail("out of memory");
    FInMemory += FBufferCapacity;
  }
  char* data = FBuffer.get();
  std::size_t left = chunk.Used;
  std::uint64_t at = chunk.FileOffset;
  FBufferChunk = -1;
  while (left > 0) {
    const ssize_t n = ::pread(FFile, data, left, static_cast<off_t>(at));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) Fail(Reason(n < 0 ? errno : EIO));
    data += n;
    left -= static_cast<std::size_t>(n);
    at += static_cast<std::uint64_t>(n);
  }
  FBufferChunk = static_cast<long long>(Index);
  return FBuffer.get();
}

bool TKeptRows::Seek(long long Index) {
  if (!FBroken.empty()) Raise();
  FRow = nullptr;
  FIndex = -1;
  if (Index < 0 || Index >= FRows) return false;
  const auto chunk = std::upper_bound(FChunks.begin(), FChunks.end(), Index,
                                      [](long long Row, const TChunk& C) { return Row < C.FirstRow; }) -
                     1;
  FChunk = static_cast<std::size_t>(chunk - FChunks.begin());
  const char* data = ChunkData(FChunk);
  std::size_t offset = 0;
  for (long long row = chunk->FirstRow; row < Index; ++row) {
    std::uint32_t length;
    std::memcpy(&length, data + offset, sizeof length);
    offset += length;
  }
  FOffset = offset;
  FIndex = Index;
  FRow = data + offset;
  return true;
}

bool TKeptRows::Next() {
  if (FRow == nullptr) return false;
  if (FIndex + 1 >= FRows) {
    FRow = nullptr;
    FIndex = -1;
    return false;
  }
  const TChunk& chunk = FChunks[FChunk];
  if (FIndex + 1 < chunk.FirstRow + chunk.RowCount) {
    std::uint32_t length;
    std::memcpy(&length, FRow, sizeof length);
    FOffset += length;
    FRow += length;
  } else {
    ++FChunk;
    FOffset = 0;
    FRow = ChunkData(FChunk);
  }
  ++FIndex;
  return true;
}

} // namespace kes::detail
