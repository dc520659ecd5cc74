// The delimited-text reader against any bytes. Input: one byte choosing the
// separator (comma, tab, semicolon or bar), then the text.
// - The reader either gives records or raises kes::Exception "NAME:LINE: ..."
//   with a line inside the text; nothing else escapes. It reads the text a
//   block at a time, so records that cross a block's end are met too.
// - Records written back with every cell quoted read again as the very same
//   cells, so quoting, line breaks and separators inside cells survive.
// - Read without unquoting (the load's first reading), the same records and
//   cells, doubled quotes aside.
// - A table over the file (the typed columns) has as many rows as the
//   reader read records after the header, and a query over it (the rows
//   loaded into SQLite) as many, or both raise the same Exception.

#include "platform/db/internal/DelimitedText.h"
#include <kestrel/platform/db/DataSet.h>
#include <kestrel/platform/db/Delimited.h>
#include <kestrel/platform/rtl/SysUtils.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr char kSeparators[] = {',', '\t', ';', '|'};

std::string Quoted(const std::vector<std::vector<std::string_view>>& Records, char Separator,
                   bool Crlf) {
  std::string text;
  for (const auto& record : Records) {
    for (std::size_t i = 0; i < record.size(); ++i) {
      if (i) text += Separator;
      text += '"';
      for (const char c : record[i]) {
        if (c == '"') text += '"';
        text += c;
      }
      text += '"';
    }
    text += Crlf ? "\r\n" : "\n";
  }
  return text;
}

bool Read(std::string Text, char Separator, std::vector<std::string>& Flat,
          std::vector<std::size_t>& Sizes, std::string& Failure, bool Unquote = true) {
  kes::detail::TDelimitedReader reader(kes::detail::TTextSource::FromText(std::move(Text), "fuzz"),
                                       Separator, Unquote);
  std::vector<std::string_view> cells;
  try {
    for (;;) {
      cells.clear();
      if (!reader.Next(cells)) break;
      Sizes.push_back(cells.size());
      for (const std::string_view c : cells) Flat.emplace_back(c); // valid until the next record
    }
  } catch (const kes::Exception& e) {
    Failure = e.Message();
    return false;
  }
  return true;
}

// One input file for the process, written for each input and removed after
// it (libFuzzer ends without running exit handlers).
const std::string& InputPath() {
  static const std::string path = (std::filesystem::temp_directory_path() /
                                   ("kes_fuzz_csv_" + std::to_string(getpid()) + ".csv"))
                                      .string();
  return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  if (Size == 0) return 0;
  const char separator = kSeparators[Data[0] % 4];
  const std::string text(reinterpret_cast<const char*>(Data) + 1, Size - 1);

  std::vector<std::string> flat;
  std::vector<std::size_t> sizes;
  std::string failure;
  if (Read(text, separator, flat, sizes, failure)) {
    // Read without unquoting, the same records, and the same cells as they
    // stand or, for quoted ones, once their doubled quotes are made single.
    {
      std::vector<std::string> raw;
      std::vector<std::size_t> rawSizes;
      std::string rawFailure;
      bool same = Read(text, separator, raw, rawSizes, rawFailure, false) && rawSizes == sizes &&
          raw.size() == flat.size();
      for (std::size_t i = 0; same && i < raw.size(); ++i) {
        std::string single;
        for (std::size_t k = 0; k < raw[i].size(); ++k) {
          single += raw[i][k];
          if (raw[i][k] == '"' && k + 1 < raw[i].size() && raw[i][k + 1] == '"') ++k;
        }
        same = raw[i] == flat[i] || single == flat[i]; // unquoted cells keep theirs
      }
      if (!same) {
        std::fprintf(stderr, "the reading without unquoting differs: %s\n", rawFailure.c_str());
        std::abort();
      }
    }
    // Quoted again, the same cells.
    std::vector<std::vector<std::string_view>> records;
    std::size_t at = 0;
    for (const std::size_t n : sizes) {
      records.emplace_back(flat.begin() + static_cast<std::ptrdiff_t>(at),
                           flat.begin() + static_cast<std::ptrdiff_t>(at + n));
      at += n;
    }
    for (const bool crlf : {false, true}) {
      std::vector<std::string> again;
      std::vector<std::size_t> againSizes;
      std::string againFailure;
      if (!Read(Quoted(records, separator, crlf), separator, again, againSizes, againFailure) ||
          again != flat || againSizes != sizes) {
        std::fprintf(stderr, "quoted records read back differently: %s\n", againFailure.c_str());
        std::abort();
      }
    }
  } else if (failure.rfind("fuzz:", 0) != 0) {
    std::fprintf(stderr, "unexpected message: %s\n", failure.c_str());
    std::abort();
  }

  // The whole load, from a file.
  const std::string& path = InputPath();
  {
    std::ofstream out(path, std::ios::binary);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
  }
  std::string failures[2];
  long long rows[2] = {-1, -1};
  for (int query = 0; query < 2; ++query) {
    try {
      std::unique_ptr<kes::TDBDataSet> data;
      if (query) {
        auto q = std::make_unique<kes::TQuery>(nullptr);
        q->SQL().Add("SELECT * FROM \"" + kes::DelimitedTableName(path) + "\"");
        data = std::move(q);
      } else {
        data = std::make_unique<kes::TTable>(nullptr);
      }
      data->SetDatabaseName(path);
      data->SetTextSeparator(separator);
      data->Open();
      rows[query] = data->RecordCount();
      // Every value of every field reads, text ones too.
      for (data->First(); !data->Eof(); data->Next())
        for (int f = 0; f < data->FieldCount(); ++f) (void)data->Fields(f).AsString();
    } catch (const kes::Exception& e) {
      failures[query] = e.Message();
      if (e.Message().rfind(path + ":", 0) != 0) {
        std::fprintf(stderr, "unexpected message: %s\n", e.Message().c_str());
        std::abort();
      }
    }
  }
  // The header is the first record; a NUL or a bad header would have thrown.
  if (failures[0] != failures[1] ||
      (failures[0].empty() &&
       (sizes.empty() || rows[0] != static_cast<long long>(sizes.size() - 1) ||
        rows[1] != rows[0]))) {
    std::fprintf(stderr, "table %lld rows (%s), query %lld rows (%s), %zu records\n", rows[0],
                 failures[0].c_str(), rows[1], failures[1].c_str(), sizes.size());
    std::abort();
  }
  std::remove(path.c_str());
  return 0;
}
