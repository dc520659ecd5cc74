#include <kestrel/toolkit/KesTools.h>

#include <kestrel/platform/rtl/Dialogs.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace kes {
namespace {

// The generator is module-wide; every test starts from the state the
// library has when it is loaded, and records any message box.
struct RandomFixture : testing::Test {
  TScriptedMessages messages;
  void SetUp() override { detail::ResetRandomState(); }
  void TearDown() override { detail::ResetRandomState(); }

  static const detail::TRandomState& State() { return detail::RandomState(); }
};

// Ten significant digits.
void ExpectTenDigits(double actual, double expected) {
  EXPECT_NEAR(actual, expected, std::fabs(expected) * 5e-10) << "actual " << actual;
}

TEST_F(RandomFixture, SeededSequence) {
  const double expected[] = {3.900425110, 1.711484140, 6.423839055, 8.688522419, 1.705670430};
  int seed = -1;
  double first[5];
  for (int i = 0; i < 5; ++i) {
    first[i] = ran1(seed);
    EXPECT_EQ(seed, 1);
    ExpectTenDigits(first[i], expected[i]);
  }
  // Seeding again repeats the sequence bit for bit.
  seed = -1;
  for (double v : first) EXPECT_EQ(ran1(seed), v);
  EXPECT_TRUE(messages.Calls().empty());
}

// Zero or any positive seed continues the one shared sequence.
TEST_F(RandomFixture, NonNegativeSeedContinues) {
  int seed = -1;
  double continued[4];
  ran1(seed);
  for (double& v : continued) v = ran1(seed);

  seed = -1;
  ran1(seed);
  int zero = 0, other = 12345;
  EXPECT_EQ(ran1(zero), continued[0]);
  EXPECT_EQ(ran1(other), continued[1]);
  EXPECT_EQ(ran1(zero), continued[2]);
  EXPECT_EQ(zero, 0);
  EXPECT_EQ(other, 12345);
}

// A generator that was never seeded runs from the all-zero state: its first
// draws read the still-empty table at slots 21, 1 and 34.
TEST_F(RandomFixture, NeverSeededDrawsFromEmptyTable) {
  const int slots[] = {21, 1, 34};
  int seed = 0;
  for (int draw = 0; draw < 3; ++draw) {
    EXPECT_EQ(ran1(seed), 0.0);
    for (int k = 1; k <= 97; ++k) {
      const bool written = std::find(slots, slots + draw + 1, k) != slots + draw + 1;
      ASSERT_EQ(State().ranTable[k] != 0.0, written) << "draw " << draw + 1 << ", slot " << k;
    }
  }
  EXPECT_EQ(seed, 0);
}

// Results lie from 0 up to ten times the largest entry, which can pass 1 by
// a hair (only once in billions of draws); about nine draws in ten are 1 or
// more.
TEST_F(RandomFixture, RangeOfResults) {
  int seed = -1;
  double lo = 10, hi = 0;
  int belowOne = 0;
  const int draws = 500000;
  for (int i = 0; i < draws; ++i) {
    const double v = ran1(seed);
    lo = std::min(lo, v);
    hi = std::max(hi, v);
    belowOne += v < 1.0;
  }
  EXPECT_GE(lo, 0.0);
  EXPECT_GT(hi, 9.9999);
  EXPECT_LE(hi, 10.0000000225);
  EXPECT_NEAR(static_cast<double>(belowOne) / draws, 0.1, 0.005);
  EXPECT_TRUE(messages.Calls().empty());
}

// expdev seeds afresh on every call with a negative seed, because it works on
// a copy; a positive seed continues the shared sequence.
TEST_F(RandomFixture, ExponentialDeviate) {
  const double first = expdev(-1);
  ExpectTenDigits(first, 0.003738989586);
  EXPECT_EQ(expdev(-1), first);
  const double next = expdev(1);

  // The same by hand: the 44th draw is the first strictly between 0 and 1.
  int seed = -1;
  int draws = 0;
  double u;
  do {
    u = ran1(seed);
    ++draws;
  } while (!(u > 0 && u < 1));
  EXPECT_EQ(draws, 44);
  ExpectTenDigits(u, 0.9962679917);
  do u = ran1(seed);
  while (!(u > 0 && u < 1));
  EXPECT_EQ(next, static_cast<double>(-std::log(static_cast<long double>(u))));
}

TEST_F(RandomFixture, GaussianDeviateAndSpare) {
  const double first = gasdev(-1);
  ExpectTenDigits(first, 1.135804550);
  EXPECT_EQ(State().gliset, 1);
  const detail::TRandomState afterFirst = State();

  // The spare comes without a draw, and the seed is not looked at.
  const double spare = gasdev(-1);
  ExpectTenDigits(spare, 0.8477214523);
  EXPECT_EQ(State().gliset, 0);
  EXPECT_EQ(State().ranState1, afterFirst.ranState1);
  EXPECT_EQ(std::memcmp(&State().ranTable, &afterFirst.ranTable, sizeof afterFirst.ranTable), 0);

  // The third call seeds afresh.
  EXPECT_EQ(gasdev(-1), first);
  // Seeding leaves a pending spare alone.
  int seed = -7;
  ran1(seed);
  EXPECT_EQ(gasdev(-1), spare);

  // The first call accepted its 253rd pair: its state is that of a seeding
  // followed by 506 draws.
  detail::ResetRandomState();
  seed = -1;
  for (int i = 0; i < 506; ++i) ran1(seed);
  EXPECT_EQ(State().ranState1, afterFirst.ranState1);
  EXPECT_EQ(State().ranState2, afterFirst.ranState2);
  EXPECT_EQ(State().ranState3, afterFirst.ranState3);
  EXPECT_EQ(std::memcmp(&State().ranTable, &afterFirst.ranTable, sizeof afterFirst.ranTable), 0);
}

TEST_F(RandomFixture, InitGlisetControlsTheSpare) {
  // On a fresh generator the stored spare is 0, returned without drawing.
  initgliset(1);
  const detail::TRandomState before = State();
  EXPECT_EQ(gasdev(-1), 0.0);
  EXPECT_EQ(State().ranState1, before.ranState1);
  EXPECT_EQ(State().gliset, 0);

  // Any non-zero value counts; 0 drops a pending spare.
  initgliset(-3);
  EXPECT_EQ(gasdev(5), 0.0);
  const double first = gasdev(-1);
  initgliset(0);
  EXPECT_EQ(gasdev(-1), first);
  EXPECT_EQ(State().gliset, 1);
}

// The lowest seed whose seeding fits 32 bits is an ordinary one.
TEST_F(RandomFixture, LowestRegularSeed) {
  int seed = -2147428874;
  for (int i = 0; i < 10000; ++i) {
    const double v = ran1(seed);
    ASSERT_GE(v, 0.0);
    ASSERT_GE(State().ranState1, 0);
    ASSERT_GE(State().ranState2, 0);
    ASSERT_GE(State().ranState3, 0);
  }
  EXPECT_TRUE(messages.Calls().empty());
}

// Below it the seeding wraps around (no signed overflow: the sanitizer build
// would stop here) and the states go negative. A draw whose slot falls
// outside the table shows one error box and raises ERangeError without
// touching the table; any other draw rewrites exactly the slot it read.
TEST_F(RandomFixture, WrappedSeedNeverLeavesTheTable) {
  for (int start : {INT_MIN, INT_MIN + 1, -2147428875, -2147440000}) {
    SCOPED_TRACE(start);
    messages.ClearCalls();
    int seed = start;
    std::size_t bad = 0, good = 0;
    for (int draw = 0; draw < 3000; ++draw) {
      const detail::TRandomState before = State();
      try {
        const double v = ran1(seed);
        ++good;
        ASSERT_EQ(messages.Calls().size(), bad);
        int changed = 0;
        for (int k = 1; k <= 97; ++k) {
          if (State().ranTable[k] != before.ranTable[k]) {
            ++changed;
            if (draw > 0) {
              ASSERT_EQ(v, 10.0 * before.ranTable[k]);
            }
          }
        }
        if (draw > 0) {
          ASSERT_LE(changed, 1);
        }
      } catch (const ERangeError&) {
        ++bad;
        ASSERT_EQ(messages.Calls().size(), bad);
        const auto& call = messages.Calls().back();
        EXPECT_EQ(call.Msg, "Problem with ran1 generator.");
        EXPECT_EQ(call.DlgType, TMsgDlgType::mtError);
        EXPECT_EQ(call.Buttons, static_cast<TMsgDlgButtons>(mbOK));
        if (draw > 0) {
          ASSERT_EQ(std::memcmp(&State().ranTable, &before.ranTable, sizeof before.ranTable), 0);
        }
      }
      EXPECT_EQ(seed, 1);
      ASSERT_GT(State().ranState1, -259200);
      ASSERT_GT(State().ranState2, -134456);
      ASSERT_GT(State().ranState3, -243000);
    }
    EXPECT_GT(bad, 0u);
    EXPECT_GT(good, 0u);
  }
}

// The deviates stop at the first bad slot instead of looping through box
// after box.
TEST_F(RandomFixture, WrappedSeedStopsTheDeviates) {
  EXPECT_THROW(expdev(INT_MIN), ERangeError);
  EXPECT_EQ(messages.Calls().size(), 1u);
  EXPECT_THROW(gasdev(INT_MIN), ERangeError);
  EXPECT_EQ(messages.Calls().size(), 2u);
  EXPECT_EQ(State().gliset, 0);
}

} // namespace
} // namespace kes
