// The delimited-text reader against any bytes. Input: one byte choosing the
// separator (comma, tab, semicolon or bar), then the text.
// - The reader either gives records or raises kes::Exception "NAME:LINE: ..."
//   with a line inside the text; nothing else escapes.
// - Records written back with every cell quoted read again as the very same
//   cells, so quoting, line breaks and separators inside cells survive.
// - Read without unquoting (the load's first reading), the same records and
//   cells, doubled quotes aside.
// - The whole load (typing, the database, its removal) gives the table as
//   many rows as the reader read records after the header, or an Exception.

#include "apps/kestrel/Delimited.h"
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
  kes::app::detail::TDelimitedReader reader(Text.data(), Text.size(), Separator, "fuzz", Unquote);
  std::vector<std::string_view> cells;
  try {
    for (;;) {
      const std::size_t before = cells.size();
      if (!reader.Next(cells)) break;
      Sizes.push_back(cells.size() - before);
    }
  } catch (const kes::Exception& e) {
    Failure = e.Message();
    return false;
  }
  for (const std::string_view c : cells) Flat.emplace_back(c);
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
  // The load drops a byte-order mark before it reads.
  const std::size_t mark = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;

  std::vector<std::string> flat;
  std::vector<std::size_t> sizes;
  std::string failure;
  if (Read(text.substr(mark), separator, flat, sizes, failure)) {
    // Read without unquoting, the same records, and the same cells as they
    // stand or, for quoted ones, once their doubled quotes are made single.
    {
      std::vector<std::string> raw;
      std::vector<std::size_t> rawSizes;
      std::string rawFailure;
      bool same = Read(text.substr(mark), separator, raw, rawSizes, rawFailure, false) &&
          rawSizes == sizes && raw.size() == flat.size();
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
  try {
    const auto table = kes::app::LoadDelimitedText(path, separator);
    // The header is the first record; a NUL or a bad header would have thrown.
    if (sizes.empty() || table->RowCount() != static_cast<long long>(sizes.size() - 1)) {
      std::fprintf(stderr, "%lld rows from %zu records\n", table->RowCount(), sizes.size());
      std::abort();
    }
  } catch (const kes::Exception& e) {
    if (e.Message().rfind(path + ":", 0) != 0) {
      std::fprintf(stderr, "unexpected message: %s\n", e.Message().c_str());
      std::abort();
    }
  }
  std::remove(path.c_str());
  return 0;
}
