#include "internal/DelimitedRows.h"

#include "internal/DelimitedText.h"
#include "internal/TemporaryFile.h"
#include <kestrel/platform/db/Delimited.h>
#include <kestrel/platform/rtl/Classes.h>
#include <kestrel/platform/rtl/SysUtils.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

namespace kes::detail {

namespace {

// The class byte of a kept number.
constexpr char kNull = 0, kInteger = 1, kReal = 2;

std::string LowerReason(int Error) {
  std::string text = std::strerror(Error);
  if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  return text;
}

} // namespace

struct TDelimitedRows::TColumn {
  TCellKind Kind = TCellKind::Empty;
  bool Loaded = false; // its values are kept (else read from the text when asked for)
  std::vector<TChunk> Chunks;
  // The chunk being filled: numbers, or the offsets and bytes of texts.
  std::unique_ptr<char[]> Fill;
  std::vector<std::uint32_t> FillOffsets;
  std::string FillText;
  // The buffer of a chunk read back (the cursor's is in FCursors).
  std::unique_ptr<char[]> Buffer;
  std::size_t BufferCapacity = 0;
};

// Takes the numbers of the numeric-so-far columns as the text is read.
class TDelimitedRows::TFiller : public TShapeSink {
public:
  explicit TFiller(const TDelimitedRows& Rows) : FRows(Rows) {}

  void Begin(const std::vector<std::string>& Names) override {
    TDelimitedRows& rows = const_cast<TDelimitedRows&>(FRows);
    const std::size_t Columns = Names.size();
    // Every column fills a chunk at once: at most half the bound for them.
    std::size_t chunkRows = 16384;
    int shift = 14;
    while (chunkRows > 256 && Columns * chunkRows * 9 * 2 > rows.FMemoryBytes) {
      chunkRows /= 2;
      --shift;
    }
    rows.FChunkRows = chunkRows;
    rows.FRowMask = chunkRows - 1;
    rows.FRowShift = shift;
    ChunkRows = chunkRows;
    InChunk = 0;
    Fills.assign(Columns, nullptr);
    rows.FColumns.clear();
    for (std::size_t j = 0; j < Columns; ++j) {
      auto column = std::make_unique<TColumn>();
      bool keep = rows.FKeep.empty();
      for (const std::string& name : rows.FKeep) keep = keep || SameText(name, Names[j]);
      if (keep) {
        column->Fill.reset(new char[ChunkBytes()]);
        column->Loaded = true;
        Fills[j] = column->Fill.get();
      }
      rows.FColumns.push_back(std::move(column));
    }
  }

  void ChunkFull() override { Flush(); }

  void Drop(std::size_t Column) override {
    TColumn& c = *FRows.FColumns[Column];
    c.Loaded = false;
    c.Fill.reset();
    Fills[Column] = nullptr;
    for (TChunk& chunk : c.Chunks)
      if (chunk.Data) FRows.FInMemory -= chunk.Bytes;
    c.Chunks.clear();
    auto& order = FRows.FOrder;
    order.erase(std::remove_if(order.begin() + static_cast<std::ptrdiff_t>(FRows.FSpilled),
                               order.end(), [&](const auto& P) { return P.first == Column; }),
                order.end());
  }

  // The last chunk, however full.
  void Flush() {
    if (InChunk == 0) return;
    for (std::size_t j = 0; j < FRows.FColumns.size(); ++j) {
      TColumn& c = *FRows.FColumns[j];
      if (!c.Fill) continue;
      std::unique_ptr<char[]> full = std::move(c.Fill);
      c.Fill.reset(new char[ChunkBytes()]);
      Fills[j] = c.Fill.get();
      FRows.AddChunk(j, std::move(full), ChunkBytes());
    }
    InChunk = 0;
  }

  void Finish() {
    Flush();
    for (auto& c : FRows.FColumns) c->Fill.reset();
    Fills.clear();
  }

private:
  std::size_t ChunkBytes() const { return FRows.FChunkRows * 9; }

  const TDelimitedRows& FRows;
};

TDelimitedRows::TDelimitedRows(const std::string& Path, char Separator, std::size_t MemoryBytes,
                               const std::vector<std::string>& Keep)
    : FSeparator(SeparatorFor(Path, Separator)), FTableName(DelimitedTableName(Path)),
      FChunkRows(16384), FRowMask(16383), FRowShift(14),
      FMemoryBytes(std::max<std::size_t>(MemoryBytes, std::size_t{1} << 20)), FKeep(Keep) {
  FSource = TTextSource::Open(Path);
  TFiller filler(*this);
  TDelimitedShape shape = ReadShape(FSource, FSeparator, &filler);
  filler.Finish();
  FNames = std::move(shape.Names);
  FRows = shape.Rows;
  FCursors.resize(FNames.size());
  for (std::size_t j = 0; j < FNames.size(); ++j) {
    FColumns[j]->Kind = shape.Kinds[j];
    FCursors[j].Kind = static_cast<int>(shape.Kinds[j]);
  }
}

TDelimitedRows::~TDelimitedRows() = default;

TDelimitedRows::TCloser::~TCloser() {
  if (Fd >= 0) ::close(Fd);
}

const char* TDelimitedRows::DeclaredType(int Column) const noexcept {
  switch (FColumns[static_cast<std::size_t>(Column)]->Kind) {
  case TCellKind::Integer: return "INTEGER";
  case TCellKind::Text: return "TEXT";
  default: return "REAL";
  }
}

void TDelimitedRows::AddChunk(std::size_t Column, std::unique_ptr<char[]> Data,
                              std::size_t Bytes) const {
  TColumn& c = *FColumns[Column];
  TChunk chunk;
  chunk.Data = std::move(Data);
  chunk.Bytes = Bytes;
  c.Chunks.push_back(std::move(chunk));
  FInMemory += Bytes;
  FOrder.emplace_back(Column, c.Chunks.size() - 1);
  SpillUntilFits();
}

void TDelimitedRows::SpillUntilFits() const {
  while (FInMemory > FMemoryBytes && FSpilled < FOrder.size()) {
    const auto [column, index] = FOrder[FSpilled];
    TColumn& c = *FColumns[column];
    TChunk& chunk = c.Chunks[index];
    if (FFile < 0) {
      int error = 0;
      FFile = OpenTemporaryFile(TemporaryFolder(), error);
      if (FFile < 0)
        throw EDatabaseError("Cannot read database '" + FSource->Shown() +
                             "': cannot keep its rows: " + LowerReason(error));
    }
    const char* data = chunk.Data.get();
    std::size_t left = chunk.Bytes;
    std::uint64_t at = FFileSize;
    while (left > 0) {
      const ssize_t n = ::pwrite(FFile, data, left, static_cast<off_t>(at));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0)
        throw EDatabaseError("Cannot read database '" + FSource->Shown() +
                             "': cannot keep its rows: " + LowerReason(n < 0 ? errno : ENOSPC));
      data += n;
      left -= static_cast<std::size_t>(n);
      at += static_cast<std::uint64_t>(n);
    }
    chunk.FileOffset = FFileSize;
    FFileSize = at;
    if (column < FCursors.size() && FCursors[column].Data == chunk.Data.get())
      FCursors[column].Chunk = -1; // the cursor reads it back
    chunk.Data.reset();
    FInMemory -= chunk.Bytes;
    ++FSpilled;
  }
}

const char* TDelimitedRows::Chunk(std::size_t Column) const {
  TColumn& C = *FColumns[Column];
  TCursor& cursor = FCursors[Column];
  const long long index = FRow >> FRowShift;
  if (index == cursor.Chunk) return cursor.Data;
  const TChunk& chunk = C.Chunks[static_cast<std::size_t>(index)];
  cursor.Chunk = -1;
  if (chunk.Data) {
    cursor.Data = chunk.Data.get();
  } else {
    if (C.BufferCapacity < chunk.Bytes) {
      C.Buffer.reset();
      C.BufferCapacity = 0;
      C.Buffer.reset(new (std::nothrow) char[chunk.Bytes]);
      if (!C.Buffer)
        throw EDatabaseError("Cannot read database '" + FSource->Shown() +
                             "': cannot keep its rows: out of memory");
      C.BufferCapacity = chunk.Bytes;
    }
    char* to = C.Buffer.get();
    std::size_t left = chunk.Bytes;
    std::uint64_t at = chunk.FileOffset;
    while (left > 0) {
      const ssize_t n = ::pread(FFile, to, left, static_cast<off_t>(at));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0)
        throw EDatabaseError("Cannot read database '" + FSource->Shown() +
                             "': cannot keep its rows: " + LowerReason(n < 0 ? errno : EIO));
      to += n;
      left -= static_cast<std::size_t>(n);
      at += static_cast<std::uint64_t>(n);
    }
    cursor.Data = C.Buffer.get();
  }
  cursor.Chunk = index;
  return cursor.Data;
}

const char* TDelimitedRows::Loaded(std::size_t Column) const {
  if (!FColumns[Column]->Loaded) LoadDeferredColumns();
  return Chunk(Column);
}

int TDelimitedRows::ClassOther(int Column) const {
  const auto j = static_cast<std::size_t>(Column);
  const TColumn& c = *FColumns[j];
  if (c.Kind == TCellKind::Text) {
    const char* chunk = Loaded(j);
    std::uint32_t offsets[2];
    std::memcpy(offsets, chunk + At() * 4, sizeof offsets);
    return offsets[0] == offsets[1] ? SQLITE_NULL : SQLITE_TEXT;
  }
  const char cls = Loaded(j)[At()];
  if (cls == kNull) return SQLITE_NULL;
  return c.Kind == TCellKind::Integer ? SQLITE_INTEGER : SQLITE_FLOAT;
}

std::string_view TDelimitedRows::Bytes(int Column) const {
  const char* chunk = Loaded(static_cast<std::size_t>(Column));
  std::uint32_t offsets[2];
  std::memcpy(offsets, chunk + At() * 4, sizeof offsets);
  return {chunk + (FChunkRows + 1) * 4 + offsets[0], offsets[1] - offsets[0]};
}

// Moves the rows read into the deferred columns so far into chunks of
// their own and starts the next ones empty.
void TDelimitedRows::FlushDeferred(const std::vector<std::size_t>& Text,
                                   const std::vector<std::size_t>& Numbers) const {
  const std::size_t numberBytes = FChunkRows * 9;
  for (const std::size_t j : Numbers) {
    TColumn& c = *FColumns[j];
    std::unique_ptr<char[]> full = std::move(c.Fill);
    c.Fill.reset(new char[numberBytes]);
    AddChunk(j, std::move(full), numberBytes);
  }
  for (const std::size_t j : Text) {
    TColumn& c = *FColumns[j];
    c.FillOffsets.resize(FChunkRows + 1, c.FillOffsets.back());
    const std::size_t bytes = (FChunkRows + 1) * 4 + c.FillText.size();
    std::unique_ptr<char[]> data(new char[bytes]);
    std::memcpy(data.get(), c.FillOffsets.data(), (FChunkRows + 1) * 4);
    if (!c.FillText.empty())
      std::memcpy(data.get() + (FChunkRows + 1) * 4, c.FillText.data(), c.FillText.size());
    c.FillOffsets.assign(1, 0);
    c.FillText.clear();
    AddChunk(j, std::move(data), bytes);
  }
}

// Drops what a reading of the deferred columns left of them.
void TDelimitedRows::ForgetDeferred(const std::vector<std::size_t>& Text,
                                    const std::vector<std::size_t>& Numbers) const {
  for (const std::vector<std::size_t>* group : {&Text, &Numbers})
    for (const std::size_t j : *group) {
      TColumn& c = *FColumns[j];
      for (TChunk& chunk : c.Chunks)
        if (chunk.Data) FInMemory -= chunk.Bytes;
      c.Chunks.clear();
      FCursors[j].Chunk = -1;
      c.Fill.reset();
      c.FillOffsets.clear();
      c.FillText.clear();
      FOrder.erase(std::remove_if(FOrder.begin() + static_cast<std::ptrdiff_t>(FSpilled),
                                  FOrder.end(), [&](const auto& P) { return P.first == j; }),
                   FOrder.end());
    }
}

void TDelimitedRows::LoadDeferredColumns() const {
  std::vector<std::size_t> text, numbers;
  for (std::size_t j = 0; j < FColumns.size(); ++j)
    if (!FColumns[j]->Loaded) (FColumns[j]->Kind == TCellKind::Text ? text : numbers).push_back(j);
  const auto changed = [&] {
    throw EDatabaseError("Cannot read database '" + FSource->Shown() +
                         "': the data changed while it was being read; open it again");
  };
  const std::size_t numberBytes = FChunkRows * 9;
  const auto flush = [&] { FlushDeferred(text, numbers); };
  try {
    FSource->CheckUnchanged();
    TDelimitedReader reader(FSource, FSeparator, true);
    ReadHeader(reader);
    for (const std::size_t j : text) FColumns[j]->FillOffsets.assign(1, 0);
    for (const std::size_t j : numbers) FColumns[j]->Fill.reset(new char[numberBytes]);
    std::vector<std::string_view> cells;
    std::vector<const char*> ends(FColumns.size());
    long long rows = 0;
    for (;; cells.clear()) {
      // A plain record's cells are found in one search each, as at the open.
      if (const char* from = reader.NextPlain(FColumns.size(), ends.data())) {
        for (const char* const end : ends) {
          cells.emplace_back(from, static_cast<std::size_t>(end - from));
          from = end + 1;
        }
      } else if (!reader.Next(cells)) {
        break;
      }
      if (cells.size() != FColumns.size() || rows == FRows) changed();
      const std::size_t at = static_cast<std::size_t>(rows) & FRowMask;
      for (const std::size_t j : numbers) {
        const TCellValue v = ClassifyCell(cells[j]);
        char* fill = FColumns[j]->Fill.get();
        if (v.Kind == TCellKind::Text || v.OutOfRange) changed(); // the open found a number
        fill[at] = v.Kind == TCellKind::Integer ? kInteger
            : v.Kind == TCellKind::Real         ? kReal
                                                : kNull;
        std::memcpy(fill + FChunkRows + at * 8,
                    v.Kind == TCellKind::Integer ? static_cast<const void*>(&v.Integer)
                                                 : static_cast<const void*>(&v.Real),
                    8);
      }
      for (const std::size_t j : text) {
        TColumn& c = *FColumns[j];
        if (c.FillText.size() + cells[j].size() > UINT32_MAX)
          throw EDatabaseError("Cannot read database '" + FSource->Shown() +
                               "': the cells of field '" + FNames[j] + "' near line " +
                               std::to_string(reader.RecordLine()) + " hold more than 4 GiB");
        c.FillText.append(cells[j]);
        c.FillOffsets.push_back(static_cast<std::uint32_t>(c.FillText.size()));
      }
      if ((++rows & static_cast<long long>(FRowMask)) == 0) flush();
    }
    if (rows != FRows) changed();
    if (rows & static_cast<long long>(FRowMask)) flush();
    FSource->CheckUnchanged();
  } catch (...) {
    // Nothing half-read stays: the next read of such a field tries again.
    ForgetDeferred(text, numbers);
    throw;
  }
  for (const std::vector<std::size_t>* group : {&text, &numbers})
    for (const std::size_t j : *group) {
      FColumns[j]->Loaded = true;
      FColumns[j]->Fill.reset();
    }
}

} // namespace kes::detail
