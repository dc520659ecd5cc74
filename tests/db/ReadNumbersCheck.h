// ReadNumbers against the fields (ReadNumbersTest.cpp and the server's).
#pragma once

#include <kestrel/platform/db/DB.h>
#include <kestrel/platform/rtl/SysUtils.h>

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

namespace kes::test {

// One field's values in record order: a number's bits, "null", or what the
// field says of a value that is not one.
using TSeen = std::vector<std::string>;

inline std::string Seen(const TField& F) {
  if (F.IsNull()) return "null";
  try {
    return std::to_string(std::bit_cast<std::uint64_t>(F.AsFloat()));
  } catch (const Exception& e) {
    return e.Message();
  }
}

inline bool OnlyTheFieldsRead(const TField& F) {
  const TField::TValueClass c = F.ValueClass();
  return c == TField::TValueClass::Text || c == TField::TValueClass::Blob;
}

// Each field's values, record by record through the fields.
inline std::vector<TSeen> ByFields(TDataSet& Data, const std::vector<const TField*>& Fields) {
  std::vector<TSeen> out(Fields.size());
  for (Data.First(); !Data.Eof(); Data.Next())
    for (std::size_t i = 0; i < Fields.size(); ++i) out[i].push_back(Seen(*Fields[i]));
  return out;
}

// The same through ReadNumbers, Max records at a time, the records it
// leaves read through the fields; nulls are those it does not write.
inline std::vector<TSeen> ByRows(TDataSet& Data, const std::vector<const TField*>& Fields,
                                 std::size_t Max, std::uint64_t& Steps) {
  const std::size_t n = Fields.size();
  std::vector<TSeen> out(n);
  std::vector<std::vector<double>> room(n, std::vector<double>(Max + 1, -7));
  std::vector<double*> into(n);
  std::vector<std::size_t> written(n);
  const std::uint64_t before = Data.StepCount();
  Data.First();
  while (!Data.Eof()) {
    for (std::size_t i = 0; i < n; ++i) {
      into[i] = room[i].data() + 1; // after one value already there
      written[i] = 0;
    }
    const std::size_t read = Data.ReadNumbers(Fields.data(), n, Max, into.data(), written.data());
    for (std::size_t i = 0; i < n; ++i) {
      EXPECT_LE(written[i], read);
      for (std::size_t k = 0; k < written[i]; ++k)
        out[i].push_back(std::to_string(std::bit_cast<std::uint64_t>(into[i][k])));
      // A null is a record that wrote nothing: only their count shows.
      out[i].insert(out[i].end(), read - written[i], "null");
    }
    if (read == Max || Data.Eof()) continue;
    // It stopped before a record that only the fields can read.
    bool any = false;
    for (const TField* f : Fields) any = any || OnlyTheFieldsRead(*f);
    EXPECT_TRUE(any) << "stopped early at a record of numbers";
    for (std::size_t i = 0; i < n; ++i) out[i].push_back(Seen(*Fields[i]));
    Data.Next();
  }
  Steps = Data.StepCount() - before;
  return out;
}

// The fields' values with the nulls left out (ByRows cannot place them),
// and the count of those.
inline TSeen Numbers(const TSeen& Values) {
  TSeen out;
  for (const std::string& v : Values)
    if (v != "null") out.push_back(v);
  return out;
}

// Every record of Data read by ReadNumbers at most 1, 2, 3 and 100 at a
// time gives each field's values as the fields give them, in as many steps
// and walked records.
inline void ExpectReadsAsTheFields(TDataSet& Data, const std::vector<const TField*>& Fields) {
  const std::vector<TSeen> expected = ByFields(Data, Fields);
  for (std::size_t max : {1u, 2u, 3u, 100u}) {
    SCOPED_TRACE("at most " + std::to_string(max));
    std::uint64_t steps = 0;
    const std::vector<TSeen> got = ByRows(Data, Fields, max, steps);
    EXPECT_EQ(steps, expected[0].size()); // one step per record, as Next
    EXPECT_EQ(Data.WalkedRecords(), static_cast<long long>(expected[0].size()));
    for (std::size_t i = 0; i < Fields.size(); ++i) {
      SCOPED_TRACE("field " + std::to_string(i));
      EXPECT_EQ(got[i].size(), expected[i].size()); // so the nulls are as many
      EXPECT_EQ(Numbers(got[i]), Numbers(expected[i]));
    }
  }
}

} // namespace kes::test
