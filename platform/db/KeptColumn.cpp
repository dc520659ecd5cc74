/*
 * Keeps one column as chunks of 64-bit values, each value with a one-byte kind, and moves the
 * oldest chunks to a temporary file when memory runs short. NewChunk opens the chunk that is
 * filled next, spilling others first; NextChunk hands the reader one chunk after another, from
 * memory or through a single read buffer. A failure to store drops all that was kept and leaves
 * the column unusable until Clear, while a failed read only sets FReadError and ends the walk.
 */
#include "internal/KeptColumn.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>

namespace kes::detail {

namespace {

// A short write goes on from where it stopped; a write of nothing counts as failure, or the loop
// might never end.
bool WriteAll(int File, const void* Data, std::size_t Bytes, std::uint64_t Offset) noexcept {
  const char* p = static_cast<const char*>(Data);
  while (Bytes > 0) {
    const ssize_t n = ::pwrite(File, p, Bytes, static_cast<off_t>(Offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    Bytes -= static_cast<std::size_t>(n);
    Offset += static_cast<std::uint64_t>(n);
  }
  return true;
}

// 0 when all of it was read, else the system's error (EIO for a short file).
int ReadAll(int File, void* Data, std::size_t Bytes, std::uint64_t Offset) noexcept {
  char* p = static_cast<char*>(Data);
  while (Bytes > 0) {
    const ssize_t n = ::pread(File, p, Bytes, static_cast<off_t>(Offset));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return EIO;
    p += n;
    Bytes -= static_cast<std::size_t>(n);
    Offset += static_cast<std::uint64_t>(n);
  }
  return 0;
}

} // namespace

// Two chunks are the least that works: one being filled and the buffer for reading back.
TKeptColumn::TKeptColumn(std::size_t MemoryBytes)
    : FMemoryBytes(std::max(MemoryBytes, 2 * kChunkBytes)) {}

TKeptColumn::~TKeptColumn() { Clear(); }

void TKeptColumn::Clear() noexcept {
  FChunks.clear();
  FRows = 0;
  FInMemory = 0;
  FSpilled = 0;
  if (FFile >= 0) ::close(FFile);
  FFile = -1;
  FFileSize = 0;
  FFillValues = nullptr;
  FFillKinds = nullptr;
  // The position stands at a chunk's end, since there is no room behind the null pointers.
  FFill = kChunkValues;
  FReadValues.reset();
  FReadKinds.reset();
  FUsable = true;
  FReadError = 0;
  Rewind();
}

void TKeptColumn::Fail() noexcept {
  Clear();
  // Must follow Clear, which sets the flag to true.
  FUsable = false;
}

bool TKeptColumn::NewChunk() noexcept {
  if (!FUsable) return false;
  // Call this only when the last chunk is full: its count is fixed here.
  if (!FChunks.empty()) FChunks.back().Count = kChunkValues;
  // Room for the new chunk and for the buffer that reads spilled ones back.
  while (FInMemory + 2 * kChunkBytes > FMemoryBytes && FSpilled < FChunks.size())
    if (!Spill()) {
      Fail();
      return false;
    }
  TChunk chunk;
  chunk.Values.reset(new (std::nothrow) std::uint64_t[kChunkValues]);
  chunk.Kinds.reset(new (std::nothrow) unsigned char[kChunkValues]);
  if (!chunk.Values || !chunk.Kinds) {
    Fail();
    return false;
  }
  try {
    FChunks.push_back(std::move(chunk));
  } catch (...) {
    Fail();
    return false;
  }
  FInMemory += kChunkBytes;
  FFillValues = FChunks.back().Values.get();
  FFillKinds = FChunks.back().Kinds.get();
  FFill = 0;
  return true;
}

// Writes the oldest chunk still in memory, its kinds right behind its values: 1000 values take
// 8000 bytes, then 1000 for kinds. The chunk is released only after both writes succeed.
bool TKeptColumn::Spill() noexcept {
  if (FFile < 0) {
    int error = 0;
    FFile = OpenTemporaryFile(error);
    if (FFile < 0) return false;
  }
  TChunk& chunk = FChunks[FSpilled];
  const std::size_t values = chunk.Count * sizeof(std::uint64_t);
  if (!WriteAll(FFile, chunk.Values.get(), values, FFileSize) ||
      !WriteAll(FFile, chunk.Kinds.get(), chunk.Count, FFileSize + values))
    return false;
  chunk.FileOffset = FFileSize;
  FFileSize += values + chunk.Count;
  chunk.Values.reset();
  chunk.Kinds.reset();
  FInMemory -= kChunkBytes;
  ++FSpilled;
  return true;
}

// False means the end or a failed read; FReadError tells them apart.
bool TKeptColumn::NextChunk() noexcept {
  for (;;) {
    const std::size_t next = FChunk + 1;
    if (next >= FChunks.size()) return false;
    FChunk = next;
    const TChunk& chunk = FChunks[next];
    // The last chunk has no final count yet, so the fill position serves.
    const std::size_t count = next + 1 == FChunks.size() ? FFill : chunk.Count;
    if (chunk.Values) {
      FValues = chunk.Values.get();
      FKinds = chunk.Kinds.get();
    } else {
      if (!FReadValues) {
        FReadValues.reset(new (std::nothrow) std::uint64_t[kChunkValues]);
        FReadKinds.reset(new (std::nothrow) unsigned char[kChunkValues]);
        if (!FReadValues || !FReadKinds) {
          FReadValues.reset();
          FReadKinds.reset();
          FReadError = ENOMEM;
          return false;
        }
        FInMemory += kChunkBytes;
      }
      const std::size_t values = count * sizeof(std::uint64_t);
      int error = ReadAll(FFile, FReadValues.get(), values, chunk.FileOffset);
      if (error == 0) error = ReadAll(FFile, FReadKinds.get(), count, chunk.FileOffset + values);
      if (error != 0) {
        FReadError = error;
        return false;
      }
      // The next spilled chunk overwrites this buffer.
      FValues = FReadValues.get();
      FKinds = FReadKinds.get();
    }
    FAt = 0;
    FEnd = count;
    if (count > 0) return true;
  }
}

} // namespace kes::detail
