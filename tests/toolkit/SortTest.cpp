#include <kestrel/toolkit/KesTools.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace kes {
namespace {

// A value store and its sorted copy, both with room for exactly 10,000
// values on the heap, so that the sanitizer sees any step past either end.
struct StoreFixture : testing::Test {
  std::unique_ptr<double[]> source = std::make_unique<double[]>(kValueStoreSize);
  std::unique_ptr<double[]> target = std::make_unique<double[]>(kValueStoreSize);

  // The first values given, then a recognisable unsorted tail.
  void Fill(std::initializer_list<double> head) {
    int p = 0;
    for (double v : head) source[p++] = v;
    for (; p < kValueStoreSize; ++p) source[p] = 1e6 - p;
    std::fill_n(target.get(), kValueStoreSize, -7.0);
  }
  std::vector<double> Target(int count) const { return {target.get(), target.get() + count}; }
  // Positions after n are plain copies, and the source is left alone.
  void ExpectTailCopiedFrom(int n) const {
    for (int p = n; p < kValueStoreSize; ++p)
      ASSERT_EQ(target[p], source[p]) << "position " << p + 1;
  }
};

TEST_F(StoreFixture, SmallCases) {
  struct Case {
    const char* name;
    std::vector<double> head;
    int n;
    std::vector<double> expected;
  };
  const Case cases[] = {
      {"NoneSorted", {3, 1, 2}, 0, {3, 1, 2}},
      {"OneSorted", {3, 1, 2}, 1, {3, 1, 2}},
      {"ThreeOneTwo", {3, 1, 2}, 3, {1, 2, 3}},
      {"OnlyFirstTwo", {3, 1, 2}, 2, {1, 3, 2}},
      {"Ascending", {1, 2, 3, 4, 5}, 5, {1, 2, 3, 4, 5}},
      {"Descending", {5, 4, 3, 2, 1}, 5, {1, 2, 3, 4, 5}},
      {"AllEqual", {7, 7, 7, 7}, 4, {7, 7, 7, 7}},
      {"Duplicates", {2, 1, 2, 1, 2, 0}, 6, {0, 1, 1, 2, 2, 2}},
      {"Negatives", {-1, -1e300, 1e-300, 0, 4}, 5, {-1e300, -1, 0, 1e-300, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fill({});
    std::copy(c.head.begin(), c.head.end(), source.get());
    const std::vector<double> before(source.get(), source.get() + kValueStoreSize);
    sortDataset(source.get(), target.get(), c.n);
    EXPECT_EQ(Target(static_cast<int>(c.expected.size())), c.expected);
    ExpectTailCopiedFrom(c.n);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), source.get()));
  }
}

// The deepest recursion the package meets: 10,000 values already in order
// split off one element per level (also run under the sanitizers).
TEST_F(StoreFixture, FullStoreInOrderAndReversed) {
  for (int p = 0; p < kValueStoreSize; ++p) source[p] = p * 0.5;
  sortDataset(source.get(), target.get(), kValueStoreSize);
  EXPECT_EQ(std::memcmp(source.get(), target.get(), sizeof(double) * kValueStoreSize), 0);

  for (int p = 0; p < kValueStoreSize; ++p) source[p] = -p * 0.5;
  sortDataset(source.get(), target.get(), kValueStoreSize);
  for (int p = 0; p < kValueStoreSize; ++p) ASSERT_EQ(target[p], source[kValueStoreSize - 1 - p]);
  EXPECT_EQ(target[kValueStoreSize - 1], 0.0); // position 10,000 holds the largest

  std::fill_n(source.get(), kValueStoreSize, 3.25);
  sortDataset(source.get(), target.get(), kValueStoreSize);
  EXPECT_EQ(std::memcmp(source.get(), target.get(), sizeof(double) * kValueStoreSize), 0);
}

// The store's sort gives the partition exchange's result bit for bit, on
// the orders that are its worst case and where signed zeros tell the
// arrangement apart.
TEST_F(StoreFixture, AsThePartitionExchangeBitForBit) {
  std::mt19937 random(7);
  struct Case {
    const char* name;
    std::function<double(int)> value;
  };
  const Case cases[] = {
      {"in order", [](int p) { return p * 0.5; }},
      {"reversed", [](int p) { return -p * 0.25; }},
      {"few distinct", [](int p) { return p % 40 + 1.0; }},
      {"random", [&](int) { return static_cast<double>(random() % 1000) / 8; }},
      {"zeros of one sign", [](int p) { return p % 3 ? -0.0 : -1.0 * p; }},
      {"signed zeros", [](int p) { return p % 5 == 0 ? 0.0
                                       : p % 5 == 1  ? -0.0
                                                     : p % 7; }},
      {"a -0 among positives", [](int p) { return p == 77 ? -0.0 : p + 0.0; }},
  };
  for (const Case& c : cases) {
    for (int n : {2, 3, 500, kValueStoreSize}) {
      SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(n));
      for (int p = 0; p < kValueStoreSize; ++p) source[p] = c.value(p);
      std::vector<double> expected(source.get(), source.get() + kValueStoreSize);
      quickSort(expected.data(), 1, n);
      sortDataset(source.get(), target.get(), n);
      ASSERT_EQ(std::memcmp(expected.data(), target.get(), sizeof(double) * kValueStoreSize), 0);
    }
  }
}

// Both scans stop on keys equal to the pivot, so a run of equal keys is split
// at its middle. Signed zeros compare equal but can be told apart: a +0
// pivot after a run of -0 lands at position ceil(n / 2).
TEST(QuickSort, EqualKeysSplitAtTheMiddle) {
  for (int n : {2, 3, 4, 100, 101, 9999}) {
    SCOPED_TRACE(n);
    std::vector<double> a(static_cast<std::size_t>(n), -0.0);
    a.back() = 0.0;
    quickSort(a.data(), 1, n);
    for (int p = 1; p <= n; ++p) {
      ASSERT_EQ(std::signbit(a[static_cast<std::size_t>(p - 1)]), p != (n + 1) / 2)
          << "position " << p;
    }
  }
}

TEST(QuickSort, EmptyRangesChangeNothing) {
  std::vector<double> a = {9, 8, 7, 6, 5, 4, 3};
  const std::vector<double> before = a;
  quickSort(a.data(), 5, 5);
  quickSort(a.data(), 6, 5);
  quickSort(a.data(), 7, 1);
  EXPECT_EQ(a, before);
}

// Against std::sort on random stretches with many duplicates; positions
// outside lo..hi keep their values.
TEST(QuickSort, MatchesStdSortOnRandomInput) {
  std::mt19937 gen(7);
  for (int round = 0; round < 400; ++round) {
    const int size = 1 + static_cast<int>(gen() % 300);
    const int range = 1 + static_cast<int>(gen() % (round % 2 ? 5 : 100000));
    std::vector<double> a(static_cast<std::size_t>(size));
    for (double& v : a)
      v = static_cast<double>(static_cast<int>(gen() % static_cast<unsigned>(range)) - range / 2) /
          4;
    const int lo = 1 + static_cast<int>(gen() % static_cast<unsigned>(size));
    const int hi = lo + static_cast<int>(gen() % static_cast<unsigned>(size - lo + 1));
    std::vector<double> expected = a;
    std::sort(expected.begin() + (lo - 1), expected.begin() + hi);
    quickSort(a.data(), lo, hi);
    ASSERT_EQ(a, expected) << "round " << round << ", positions " << lo << ".." << hi;
  }
}

} // namespace
} // namespace kes
