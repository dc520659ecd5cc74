#pragma once
// The values of one field over every record of a walk, kept by a dataset
// for the later walks over that field (see FirstReading in DataSet.h); used
// by the dataset, not part of the layer's interface.
//
// Tuned for the passes of a summary: the first appends every record's value
// once, in record order, and the next ones read them back from the first,
// with no database call and no decoding. A value is eight bytes and a kind
// (null, integer or real), kept in chunks of kChunkValues; chunks stay in
// memory while all of them fit in the bound, and beyond it the oldest go to
// a temporary file, unlinked at its creation (see OpenTemporaryFile), read
// back one at a time into one buffer. Keeping is an aid, never a need: a
// failure to keep (no memory, a full temporary folder) drops what was kept,
// and the walks read the data themselves again.

#include <kestrel/platform/db/DataSet.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace kes::detail {

// A file in TMPDIR (or /tmp) that no other program can open and that goes
// when it is closed; -1 with the reason in Error when none can be made.
int OpenTemporaryFile(int& Error);

class TKeptColumn {
public:
  static constexpr std::size_t kChunkValues = 32768;

  // Values held in memory up to MemoryBytes (but two chunks at least).
  explicit TKeptColumn(std::size_t MemoryBytes);
  ~TKeptColumn();
  TKeptColumn(const TKeptColumn&) = delete;
  TKeptColumn& operator=(const TKeptColumn&) = delete;

  long long Rows() const noexcept { return FRows; }
  std::size_t MemoryBytes() const noexcept { return FInMemory; }
  std::uint64_t FileBytes() const noexcept { return FFileSize; }
  // False once keeping failed: the column holds nothing and takes nothing.
  bool Usable() const noexcept { return FUsable; }

  void Append(TWalkKind Kind, std::uint64_t Bits) noexcept {
    if (FFill == kChunkValues) [[unlikely]] {
      if (!NewChunk()) return;
    }
    FFillKinds[FFill] = static_cast<unsigned char>(Kind);
    FFillValues[FFill] = Bits;
    ++FFill;
    ++FRows;
  }
  // Forgets every value (and the file); usable again.
  void Clear() noexcept;

  // Puts the cursor before the first value.
  void Rewind() noexcept {
    FChunk = static_cast<std::size_t>(-1);
    FAt = FEnd = 0;
    FReadError = 0;
  }
  // The next value; false past the last one, and where a chunk cannot be
  // read back from the file (ReadError() then tells why).
  bool Next(TWalkKind& Kind, std::uint64_t& Bits) noexcept {
    if (FAt == FEnd) [[unlikely]] {
      if (!NextChunk()) return false;
    }
    Kind = static_cast<TWalkKind>(FKinds[FAt]);
    Bits = FValues[FAt];
    ++FAt;
    return true;
  }

  // The values after the cursor that are held in one run with it.
  std::size_t Ahead(const unsigned char*& Kinds, const std::uint64_t*& Values) const noexcept {
    Kinds = FKinds + FAt;
    Values = FValues + FAt;
    return FEnd - FAt;
  }
  // Past N of them.
  void Skip(std::size_t N) noexcept { FAt += N; }

  // The system's error of the last failed read back (0: none).
  int ReadError() const noexcept { return FReadError; }

private:
  struct TChunk {
    std::unique_ptr<std::uint64_t[]> Values; // nullptr once in the file
    std::unique_ptr<unsigned char[]> Kinds;
    std::size_t Count = 0;
    std::uint64_t FileOffset = 0;
  };
  static constexpr std::size_t kChunkBytes = kChunkValues * (sizeof(std::uint64_t) + 1);

  bool NewChunk() noexcept;
  bool Spill() noexcept;
  bool NextChunk() noexcept;
  void Fail() noexcept;

  std::size_t FMemoryBytes;
  bool FUsable = true;
  std::vector<TChunk> FChunks;
  long long FRows = 0;
  std::size_t FInMemory = 0;
  std::size_t FSpilled = 0; // the first FSpilled chunks are in the file
  int FFile = -1;
  std::uint64_t FFileSize = 0;
  // The chunk being filled (the last one) and how full it is.
  std::uint64_t* FFillValues = nullptr;
  unsigned char* FFillKinds = nullptr;
  std::size_t FFill = kChunkValues;
  // The read buffer, for chunks in the file.
  std::unique_ptr<std::uint64_t[]> FReadValues;
  std::unique_ptr<unsigned char[]> FReadKinds;
  // The cursor: its chunk, and its place in the values it reads.
  std::size_t FChunk = static_cast<std::size_t>(-1);
  const std::uint64_t* FValues = nullptr;
  const unsigned char* FKinds = nullptr;
  std::size_t FAt = 0;
  std::size_t FEnd = 0;
  int FReadError = 0;
};

} // namespace kes::detail
