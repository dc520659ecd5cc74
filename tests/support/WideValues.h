#pragma once
// Fields of more values than a 16-bit class count can hold, the same every
// run: each value is the sum of three pseudo-random whole numbers 0..999,
// so the values are exact in a double, their sums are exact, and they pile
// up in the middle classes (with 5 classes the middle one holds over 40 %).

#include "tests/support/StatsFixture.h"

#include <cstdint>

namespace kes::test {

// Count non-null values; with NullEvery > 0, a null after every NullEvery
// values (the nulls must be skipped, never counted).
inline TValues WideValues(int Count, int NullEvery = 0) {
  TValues v;
  v.reserve(static_cast<std::size_t>(Count) + (NullEvery > 0 ? Count / NullEvery : 0));
  std::uint64_t x = 0x2545F4914F6CDD1Dull;
  auto next = [&] {
    x = x * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<int>((x >> 33) % 1000);
  };
  for (int i = 1; i <= Count; ++i) {
    v.push_back(static_cast<double>(next() + next() + next()));
    if (NullEvery > 0 && i % NullEvery == 0) v.push_back(std::nullopt);
  }
  return v;
}

} // namespace kes::test
