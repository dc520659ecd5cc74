/*
 * Checks the small helpers of the toolkit at the edges of their input: integer limits, signed
 * zeros, NaN, results out of range, and string positions outside the text. Most tests walk a table
 * of cases and put the case into SCOPED_TRACE, so a failure names the row it came from. The tests
 * share no state and can run in any order.
 */
#include <kestrel/toolkit/KesTools.h>

#include <kestrel/platform/db/DataSet.h>
#include <kestrel/platform/rtl/Classes.h>

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <memory>

namespace kes {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The published enumeration is one byte with fixed ordinals.
static_assert(sizeof(TBoolPlus) == 1);
static_assert(static_cast<int>(TBoolPlus::Prompt) == 0);
static_assert(static_cast<int>(TBoolPlus::Always) == 1);
static_assert(static_cast<int>(TBoolPlus::Never) == 2);

// The pairs of INT_MIN and INT_MAX would catch a comparison made by subtracting, since their
// difference does not fit an int.
TEST(IntegerMinMax, MatchPlainComparison) {
  struct Case {
    int a, b, lo, hi;
  };
  const Case cases[] = {
      {5, 5, 5, 5},
      {-3, 2, -3, 2},
      {2, -3, -3, 2},
      {INT_MIN, INT_MAX, INT_MIN, INT_MAX},
      {INT_MAX, INT_MIN, INT_MIN, INT_MAX},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.a << ", " << c.b);
    EXPECT_EQ(imin(c.a, c.b), c.lo);
    EXPECT_EQ(imax(c.a, c.b), c.hi);
  }
}

// Ties give the second argument (visible on signed zeros); a NaN on either
// side gives the first.
TEST(RealMinMax, TiesAndNaN) {
  // EXPECT_EQ treats 0.0 and -0.0 as equal, so only the sign bit shows which argument came back.
  // Here the second one is -0.0, so the bit must be set for min and max alike.
  EXPECT_TRUE(std::signbit(min(0.0, -0.0)));
  EXPECT_TRUE(std::signbit(max(0.0, -0.0)));
  EXPECT_FALSE(std::signbit(min(-0.0, 0.0)));
  EXPECT_FALSE(std::signbit(max(-0.0, 0.0)));
  EXPECT_EQ(min(1.0, 2.0), 1.0);
  EXPECT_EQ(min(2.0, 1.0), 1.0);
  EXPECT_EQ(max(1.0, 2.0), 2.0);
  EXPECT_EQ(max(2.0, 1.0), 2.0);
  EXPECT_EQ(min(-1e300, 1e-300), -1e300);
  // One form of comparison satisfies both rules: with b <= a ? b : a, a tie yields b, while a
  // comparison with NaN is false and yields a. Swapping the operands or using < instead would
  // change the results expected here.
  EXPECT_TRUE(std::isnan(min(kNaN, 1.0)));
  EXPECT_TRUE(std::isnan(max(kNaN, 1.0)));
  EXPECT_EQ(min(1.0, kNaN), 1.0);
  EXPECT_EQ(max(1.0, kNaN), 1.0);
}

TEST(Sign, ZeroOfEitherSignAndTinyValues) {
  EXPECT_EQ(sgn(0.0), 0);
  EXPECT_EQ(sgn(-0.0), 0);
  EXPECT_EQ(sgn(1e-300), 1);
  EXPECT_EQ(sgn(-1e-300), -1);
  // The smallest positive double must still count as positive, so sgn may not use a tolerance
  // around zero.
  EXPECT_EQ(sgn(std::numeric_limits<double>::denorm_min()), 1);
  EXPECT_EQ(sgn(-5.0), -1);
}

// In C++ -3 % 2 is -1, so a check for a remainder of 1 would wrongly call -3 even. INT_MIN has no
// positive counterpart in int, so negating the argument first would overflow.
TEST(Even, NegativesAndExtremes) {
  EXPECT_TRUE(even(0));
  EXPECT_FALSE(even(-3));
  EXPECT_TRUE(even(-4));
  EXPECT_FALSE(even(7));
  EXPECT_TRUE(even(INT_MIN));
  EXPECT_FALSE(even(INT_MAX));
}

// Truncation toward zero of the exact product, not rounding.
TEST(Percentage, TruncatesTowardZero) {
  // The row -0.015 tells truncation from flooring: the product is -1.5, which truncates to -1 but
  // floors to -2. Likewise 0.125 gives 12.5 and must become 12.
  struct Case {
    double x;
    std::int64_t expected;
  };
  const Case cases[] = {
      {0.125, 12},
      {-0.015, -1},
      {0.0, 0},
      {-0.0, 0},
      {1.0, 100},
      {-0.999, -99},
      // 0.29 is stored as 0.28999999999999998; the exact product truncates
      // to 28 where a double product would round up to 29 first.
      {0.29, 28},
      {1e10, 1000000000000LL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x);
    EXPECT_EQ(percentage(c.x), c.expected);
  }
}

// The result must fit a signed 64-bit integer, whose limit is about 9.22e18. 1e17 would give 1e19
// and raises, while 9.2e16 gives 9.2e18 and still fits.
TEST(Percentage, UnrepresentableResultRaisesInvalidOp) {
  EXPECT_THROW(percentage(kNaN), EInvalidOp);
  EXPECT_THROW(percentage(1e17), EInvalidOp);
  EXPECT_THROW(percentage(-1e17), EInvalidOp);
  EXPECT_THROW(percentage(std::numeric_limits<double>::infinity()), EInvalidOp);
  EXPECT_EQ(percentage(9.2e16), 9200000000000000000LL);
}

// The exponent comes first and the base second. A zero base gives 0 for a zero or negative
// exponent too, so 0 to the power 0 is 0 here, not the 1 that std::pow returns, and -1 raises no
// division error. A NaN base with exponent 2 also gives 0 instead of spreading.
TEST(RaiseTo, Cases) {
  struct Case {
    const char* name;
    int n;
    double x;
    double expected;
  };
  const Case cases[] = {
      {"OddPowerOfNegative", 3, -2.0, -8.0},
      {"EvenPowerOfNegative", 2, -2.0, 4.0},
      {"ZeroPower", 0, 5.0, 1.0},
      {"ZeroPowerOfNegative", 0, -5.0, 1.0},
      {"ZeroToZero", 0, 0.0, 0.0},
      {"ZeroToNegative", -1, 0.0, 0.0},
      {"NegativeZeroToNegative", -3, -0.0, 0.0},
      {"NaNBase", 2, kNaN, 0.0},
      {"NegativePower", -1, 4.0, 0.25},
      {"NegativeOddPowerOfNegative", -3, -2.0, -0.125},
      {"Square", 2, 3.0, 9.0},
      {"FirstPower", 1, -3.5, -3.5},
      {"FourthPowerOfSmall", 4, 1e-3, 1e-12},
      {"LargeButInRange", 4, 1e75, 1e300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const double r = raiseTo(c.n, c.x);
    // Zero is compared on its own, which accepts either sign of zero; the branch below also
    // insists on the sign.
    if (c.expected == 0.0) {
      EXPECT_EQ(r, 0.0);
    } else {
      // The tolerance is relative, a little under two steps of double precision at 1.0: for an
      // expected 9 it allows 3.6e-15.
      EXPECT_NEAR(r, c.expected, std::fabs(c.expected) * 4e-16);
      EXPECT_EQ(std::signbit(r), std::signbit(c.expected));
    }
  }
}

// A result past the double range is an overflow, not an infinity; one below
// it flushes to zero.
TEST(RaiseTo, OutOfRange) {
  // The largest double is about 1.8e308. The first and third calls would reach 1e400 and the
  // second -1e600, so a negative exponent on a tiny base overflows as well. The last would be
  // 1e-400, below the smallest positive double.
  EXPECT_THROW(raiseTo(4, 1e100), EOverflow);
  EXPECT_THROW(raiseTo(3, -1e200), EOverflow);
  EXPECT_THROW(raiseTo(-2, 1e-200), EOverflow);
  EXPECT_EQ(raiseTo(4, 1e-100), 0.0);
}

// Positions count from 1. An index outside the text or a count below 1 removes nothing, and a
// count past the end is cut to what is left: "abc" from 2 for 10 leaves "a". The rows with INT_MAX
// would expose an end position computed as index plus count, which overflows int.
TEST(DeleteStr, Cases) {
  struct Case {
    const char* name;
    const char* s;
    int index, count;
    const char* expected;
  };
  const Case cases[] = {
      {"CountPastEndRemovesRest", "abc", 2, 10, "a"},
      {"IndexZero", "abc", 0, 2, "abc"},
      {"IndexPastEnd", "abc", 4, 1, "abc"},
      {"CountZero", "abc", 2, 0, "abc"},
      {"CountNegative", "abc", 1, -1, "abc"},
      {"IndexNegative", "abc", -1, 2, "abc"},
      {"Middle", "abcd", 2, 2, "ad"},
      {"LastCharacter", "abc", 3, 1, "ab"},
      {"HugeIndexAndCount", "abc", INT_MAX, INT_MAX, "abc"},
      {"WholeFromStart", "abc", 1, INT_MAX, ""},
      {"EmptyString", "", 1, 13, ""},
      {"SelectClauseLeavesBlank", "SELECT * FROM sales", 1, 13, " sales"},
      {"ExactlyThirteen", "SELECT * FROM", 1, 13, ""},
      {"ShorterThanThirteen", "SELECT *", 1, 13, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string s = c.s;
    EXPECT_EQ(deleteStr(s, c.index, c.count), c.expected);
    EXPECT_EQ(s, c.s); // the caller's string is a copy
  }
}

// Lines end in LF CR, in that order, the last one included.
TEST(ParseMessage, JoinsWithLineFeedCarriageReturn) {
  TStringList lines;
  EXPECT_EQ(ParseMessage(lines), "");
  lines.Add("a");
  lines.Add("b");
  const std::string text = ParseMessage(lines);
  // Each line is one character and two terminators, so two lines make 6.
  EXPECT_EQ(text.size(), 6u);
  // The literal is split because a hex escape takes in every hex digit that follows: unsplit,
  // \x0Db would be read as one character, 0xDB.
  EXPECT_EQ(text,
            std::string("a\x0A\x0D"
                        "b\x0A\x0D"));
  lines.Clear();
  // One empty line still gets its terminator, unlike the empty list above, which gives an empty
  // text.
  lines.Add("");
  EXPECT_EQ(ParseMessage(lines), "\n\r");
}

// Instances of the five numeric classes and of classes derived from them are
// analysable; everything else is not.
TEST(NumericField, ClassifiesByFieldClass) {
  // The table is declared before the fields built on it, so it is destroyed after them.
  TTable table(nullptr);
  struct Case {
    const char* name;
    std::unique_ptr<TField> field;
    bool expected;
  };
  // BCD and Largeint hold numbers yet are expected to be refused, so the answer depends on the
  // field's class and not on whether its values are numeric.
  Case cases[] = {
      {"Float", std::make_unique<TFloatField>(table, "f", 0), true},
      {"Integer", std::make_unique<TIntegerField>(table, "i", 1), true},
      {"Smallint", std::make_unique<TSmallintField>(table, "s", 2), true},
      {"Word", std::make_unique<TWordField>(table, "w", 3), true},
      {"Currency", std::make_unique<TCurrencyField>(table, "c", 4), true},
      {"AutoInc", std::make_unique<TAutoIncField>(table, "id", 5), true},
      {"BCD", std::make_unique<TBCDField>(table, "d", 6), false},
      {"Largeint", std::make_unique<TLargeintField>(table, "l", 7), false},
      {"Date", std::make_unique<TDateField>(table, "dt", 8), false},
      {"Time", std::make_unique<TTimeField>(table, "t", 9), false},
      {"DateTime", std::make_unique<TDateTimeField>(table, "ts", 10), false},
      {"String", std::make_unique<TStringField>(table, "name", 11), false},
      {"Boolean", std::make_unique<TBooleanField>(table, "b", 12), false},
      {"Blob", std::make_unique<TBlobField>(table, "blob", 13), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(NumericField(c.field.get()), c.expected);
  }
  // A null pointer must be answered with false, not dereferenced.
  EXPECT_FALSE(NumericField(nullptr));
}

} // namespace
} // namespace kes
