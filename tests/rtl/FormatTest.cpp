/*
 * Checks how doubles become text: through pattern strings with FormatFloat, through named forms
 * with FloatToStrF, and in the general form with FloatToStr. Most cases sit in tables with literal
 * expected text, and CheckPatterns runs the pattern tables. One test instead draws random values
 * and compares with snprintf, leaving out ties, where the two round differently. The separators
 * are global to the process and the tables expect a point and a comma, so the fixture that changes
 * them puts them back.
 */
#include <kestrel/platform/rtl/Format.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>

namespace kes {
namespace {

struct PatternCase {
  const char* name;
  const char* pattern;
  double value;
  const char* expected;
};

// Runs the cases from begin up to, but not including, end. A failure is reported at the same line
// below whatever the case, so the trace is what tells which entry failed; the loop then goes on to
// the remaining cases.
void CheckPatterns(const PatternCase* begin, const PatternCase* end) {
  for (const PatternCase* c = begin; c != end; ++c) {
    SCOPED_TRACE(c->name);
    EXPECT_EQ(FormatFloat(c->pattern, c->value), c->expected);
  }
}

// The patterns of the summary and class-table windows.
TEST(FormatFloat, WindowPatterns) {
  // A 0 forces a digit and a # does not, which is why 0.5 has no leading zero under #.000 and 5.5
  // is padded to 005.500 under 000.000. The integer places set a minimum width only: 1234.5 keeps
  // its four digits under three places. The minus stands directly before the number, after the
  // words, and is dropped when the value rounds to zero, as -0.0001 does.
  const PatternCase cases[] = {
      {"NoThousands", "#.000", 1234567.8916, "1234567.892"},
      {"NoLeadingZero", "#.000", 0.5, ".500"},
      {"Zero", "#.000", 0, ".000"},
      {"NegativeFraction", "#.000", -0.25, "-.250"},
      {"SmallRoundsUp", "#.000", 0.0005, ".001"},
      {"NegativeRoundsToZero", "#.000", -0.0001, ".000"},
      {"NegativeZero", "#.000", -0.0, ".000"},
      {"Integer", "#.000", 42, "42.000"},
      {"WordsKept", "Range: #.000", 7, "Range: 7.000"},
      {"WordsThenMinus", "Skewness: #.000", -1.23456, "Skewness: -1.235"},
      {"WordsFraction", "Standard Deviation: #.000", 0.5, "Standard Deviation: .500"},
      {"WordsLargeValue", "Variance: #.000", 1234567.8916, "Variance: 1234567.892"},
      {"PaddedBound", "000.000", 5.5, "005.500"},
      {"WideBound", "000.000", 1234.5, "1234.500"},
      {"NegativeBound", "000.000", -2.5, "-002.500"},
      {"Hundred", "000.000", 100, "100.000"},
      {"ZeroBound", "000.000", 0, "000.000"},
      {"Percentage", "#000.00", 12.5, "012.50"},
      {"PercentageZero", "#000.00", 0, "000.00"},
      {"PercentageWide", "#000.00", 1234.567, "1234.57"},
  };
  CheckPatterns(std::begin(cases), std::end(cases));
}

// Half away from zero, from the 15-digit decimal form: 1.005, 2.675 and
// 0.995 are stored a little below the tie, but their 15-digit forms are
// ties and round away, as spreadsheets show them.
TEST(FormatFloat, Rounding) {
  // The value is rounded twice, first to 15 significant digits and then to the places of the
  // pattern. So 0.4999999999999999 becomes 0.500000000000000 and then 1, while 0.49999999999999
  // survives the first step and gives 0. Likewise 1000000000000.125 has 16 digits, turns into
  // 1000000000000.13 and ends in .130. Places beyond the 15th digit are filled with zeros.
  const PatternCase cases[] = {
      {"TieUp", "0", 2.5, "3"},
      {"TieUpNegative", "0", -2.5, "-3"},
      {"TieOdd", "0", 3.5, "4"},
      {"BelowHalf", "0", 0.49999999999999, "0"},
      {"SixteenNinesReadAsHalf", "0", 0.4999999999999999, "1"},
      {"Eighth", "0.00", 0.125, "0.13"},
      {"EighthNegative", "0.00", -0.125, "-0.13"},
      {"StoredBelowTie", "0.00", 1.005, "1.01"},
      {"StoredBelowTie2", "0.00", 2.675, "2.68"},
      {"StoredBelowTie3", "0.00", 0.995, "1.00"},
      {"StoredBelowTieWide", "0.00", 264.005, "264.01"},
      {"StoredBelowTieNegative", "#.000", -46.4895, "-46.490"},
      {"BelowTieInFifteenDigits", "0.00", 1.00499999999999, "1.00"},
      {"StoredAboveTie", "0.00", 2.345, "2.35"}, // 2.34500000000000019…
      {"CarryIntoInteger", "0.00", 9.9951, "10.00"},
      {"CarryAll", "0.00", 99.999, "100.00"},
      {"CarryPastPlaces", "#.000", 999.9996, "1000.000"},
      {"CarryFromZeroInteger", "#.000", 0.9996, "1.000"},
      {"ManyDecimalsStopAtFifteenDigits", "0.000000000000000000000", 0.1,
       "0.100000000000000000000"},
      {"SixteenthDigitRounds", "0.000000000000000000", 2.0 / 3, "0.666666666666667000"},
      // Exact ties at the 16th digit: the 15-digit form rounds away, not to even.
      {"TieAtFifteenDigits", "0", 1000000000000005.0, "1000000000000010"},
      {"TieAtFifteenDigitsNegative", "0", -1000000000000005.0, "-1000000000000010"},
      {"TieAtFifteenDigitsInDecimals", "#.000", 1000000000000.125, "1000000000000.130"},
  };
  CheckPatterns(std::begin(cases), std::end(cases));
}

// Optional places, grouping, literals and the decimal point.
TEST(FormatFloat, PlacesAndLiterals) {
  // A comma outside quotes turns on grouping wherever it stands and is not printed itself, so '0.0
  // ,units' gives 1,234.5 units. Digits fill the integer places from the right and literals keep
  // their position among them: 1234 under 00-00 becomes 12-34. Only the first point is the decimal
  // point. A pattern with no places prints just its words, even for a negative number, but one
  // whose # places would all stay blank still shows 0.
  const PatternCase cases[] = {
      {"OptionalDecimalsGone", "#.##", 5, "5"},
      {"OptionalDecimalsTrimmed", "#.##", 1.5, "1.5"},
      {"OptionalDecimalsRounded", "#.##", 1.256, "1.26"},
      {"NothingShownGivesZero", "#.##", 0, "0"},
      {"RoundedAwayGivesZero", "#", 0.3, "0"},
      {"MinimumThenOptional", "0.0#", 1, "1.0"},
      {"MinimumThenOptional2", "0.0#", 1.25, "1.25"},
      {"PointOnly", "0.", 5, "5"},
      {"NoIntegerPlaces", ".00", 12.5, "12.50"},
      {"Thousands", "#,##0.00", 1234567.891, "1,234,567.89"},
      {"ThousandsSmall", "#,##0.00", 123, "123.00"},
      {"ThousandsExact", "#,##0", 1000, "1,000"},
      {"ThousandsCarry", "#,##0", 999999.5, "1,000,000"},
      {"ThousandsNegative", "#,##0.00", -1234, "-1,234.00"},
      {"ThousandsZeroPadded", "0,000,000", 1234, "0,001,234"},
      {"ThousandsCommaAfterPoint", "0.00,", 1234567, "1,234,567.00"},
      {"ThousandsCommaInWordsAfter", "0.0 ,units", 1234.5, "1,234.5 units"},
      {"SingleQuoted", "'Total: '0.0", 5, "Total: 5.0"},
      {"DoubleQuotedPlaces", "\"#0.\"0", 5, "#0.5"},
      {"QuotedComma", "'a, b' 0", 5, "a, b 5"},
      {"UnterminatedQuote", "0 'abc", 5, "5 abc"},
      {"LaterPointIsText", "0.0 m.s", 1.5, "1.5 m.s"},
      {"WordsWithoutPlaces", "abc", -5, "abc"},
      {"LiteralBetweenPlaces", "00-00", 1234, "12-34"},
  };
  CheckPatterns(std::begin(cases), std::end(cases));
}

TEST(FormatFloat, Scientific) {
  // The integer places decide how many digits stand before the point: 12345 under 00.0e+000 is
  // 12.3e+003. A mantissa that rounds up to the next power of ten moves into the exponent, so
  // 9.999 gives 1.00E+01 and not 10.00E+00. E+ signs the exponent in both directions, E- only when
  // it is negative, and an E without a sign is plain text. A comma does not group the mantissa.
  const PatternCase cases[] = {
      {"Plus", "0.00E+00", 12345, "1.23E+04"},
      {"PlusNegativeExponent", "0.00E+00", 0.000123, "1.23E-04"},
      {"NegativeValue", "0.00E+00", -12345, "-1.23E+04"},
      {"Zero", "0.00E+00", 0, "0.00E+00"},
      {"CarryIntoExponent", "0.00E+00", 9.999, "1.00E+01"},
      {"ThreeDigitExponent", "0.00E+00", 1e300, "1.00E+300"},
      {"MinusSignOnly", "0.0E-0", 12345, "1.2E4"},
      {"MinusSignNegative", "0.0E-0", 0.00012, "1.2E-4"},
      {"LowerCaseTwoPlaces", "00.0e+000", 12345, "12.3e+003"},
      {"OptionalDecimals", "#.###E+0", 1e20, "1E+20"},
      {"OptionalZero", "#.##E+00", 0, "0E+00"},
      {"NoThousandsInMantissa", "#,##0.0E+0", 12345, "1234.5E+1"},
      {"HugeValueStaysScientific", "0.0E+0", 2.5e20, "2.5E+20"},
      {"TextAfterExponent", "0E+0 #", 5, "5E+0 #"},
      {"EWithoutSignIsText", "0 E", 5, "5 E"},
      {"WordBeforePlaces", "Size e+ 0", 5, "Size e+ 5"},
  };
  CheckPatterns(std::begin(cases), std::end(cases));
}

// positive; negative; zero — and what counts as zero.
TEST(FormatFloat, Sections) {
  // The section is chosen by the value as rounded, not as passed in: -0.01 under 0.0 is zero, so
  // it takes the third section, or the first if there is no third. The negative section shows the
  // number without a minus. An empty negative section falls back to the first, and there the minus
  // returns.
  const PatternCase cases[] = {
      {"Positive", "0.0;(0.0);zero", 1.5, "1.5"},
      {"NegativeWithoutMinus", "0.0;(0.0);zero", -1.5, "(1.5)"},
      {"Zero", "0.0;(0.0);zero", 0, "zero"},
      {"NegativeZeroIsZero", "0.0;(0.0);zero", -0.0, "zero"},
      {"NegativeRoundsToZero", "0.0;(0.0);zero", -0.01, "zero"},
      {"PositiveRoundsToZero", "0.0;(0.0);zero", 0.01, "zero"},
      {"RoundsToZeroWithoutZeroSection", "0.0;(0.0)", -0.01, "0.0"},
      {"EmptyNegativeSection", "0.0;;zero", -1.5, "-1.5"},
      {"EmptyZeroSection", "0.0;(0.0);", 0, "0.0"},
      {"QuotedSemicolon", "'a;b'0;(0)", 5, "a;b5"},
      {"QuotedSemicolonNegative", "'a;b'0;(0)", -5, "(5)"},
      {"FourthSectionIgnored", "0;(0);z;w", 0, "z"},
      {"EmptyFirstSectionIsGeneral", ";(0)", 2.5, "2.5"},
  };
  CheckPatterns(std::begin(cases), std::end(cases));
}

// The general form stands in where a pattern cannot serve, and from 1E+18
// on it takes the number's place among the pattern's words.
TEST(FormatFloat, Fallbacks) {
  // The limit applies to the 15-digit form. 999999999999999872 rounds to 1E+18 there and so leaves
  // the pattern, while 999999999999998976 rounds to 999999999999999000 and stays within it.
  const PatternCase cases[] = {
      {"EmptyPattern", "", 0.1, "0.1"},
      {"EmptyPatternLarge", "", 1e15, "1E+15"},
      {"AtLimit", "#.000", 1e18, "1E+18"},
      {"PastLimitNegative", "#.000", -2.5e20, "-2.5E+20"},
      {"BelowLimit", "#.000", 999999999999998976.0, "999999999999999000.000"},
      {"FifteenDigitsReachLimit", "#.000", 999999999999999872.0, "1E+18"},
      {"WordsKeptPastLimit", "Variance: #.000", 1.08108000000001e18,
       "Variance: 1.08108000000001E+18"},
      {"WordsAndMinusPastLimit", "Range: #.000", -2.5e20, "Range: -2.5E+20"},
      {"WordsOnBothSides", "about 0.0 units", 3e19, "about 3E+19 units"},
      {"NegativeSectionPastLimit", "0.0;(0.0)", -2.5e20, "(2.5E+20)"},
      {"PaddedPastLimit", "000.000", 1e300, "1E+300"},
  };
  CheckPatterns(std::begin(cases), std::end(cases));
  EXPECT_EQ(FormatFloat("#.000", std::numeric_limits<double>::quiet_NaN()), "NAN");
  EXPECT_EQ(FormatFloat("#.000", std::numeric_limits<double>::infinity()), "INF");
  EXPECT_EQ(FormatFloat("#.000", -std::numeric_limits<double>::infinity()), "-INF");
}

// precision is a count of significant digits. What digits means depends on the form: decimals for
// fixed, number and currency, and the least number of exponent digits for ffExponent.
struct FormatCase {
  const char* name;
  double value;
  TFloatFormat format;
  int precision;
  int digits;
  const char* expected;
};

TEST(FloatToStrF, Forms) {
  using F = TFloatFormat;
  // precision and digits both limit a fixed number, and the coarser one wins: 123456.78 at
  // precision 7 is cut to 123456.8, then padded to 123456.80. The rounding is done once, from the
  // stored value, so 1.005 gives 1.00 here although FormatFloat gives 1.01. If the integer part
  // needs more digits than precision allows, the general form takes over, also when only rounding
  // adds the digit: 9999999.6 at 7 becomes 1E+7. Precision is held between 1 and 18.
  const FormatCase cases[] = {
      {"GeneralCutsDigits", 0.12345, F::ffGeneral, 3, 0, "0.123"},
      {"GeneralScientificAtPrecision", 1234, F::ffGeneral, 3, 0, "1.23E+3"},
      {"GeneralBelowPrecision", 123, F::ffGeneral, 3, 0, "123"},
      {"GeneralCarryToScientific", 999.6, F::ffGeneral, 3, 0, "1E+3"},
      {"GeneralPrecisionClampedLow", 25, F::ffGeneral, 0, 0, "3E+1"},
      {"GeneralPrecisionClampedHigh", 0.1, F::ffGeneral, 40, 0, "0.100000000000000006"},
      {"ExponentTie", 1234.5, F::ffExponent, 4, 2, "1.235E+03"},
      {"ExponentNoPadding", 0.00012345, F::ffExponent, 3, 0, "1.23E-4"},
      {"ExponentZero", 0, F::ffExponent, 3, 2, "0.00E+00"},
      {"ExponentOneDigit", -1, F::ffExponent, 1, 4, "-1E+0000"},
      {"ExponentCarry", 9.9996, F::ffExponent, 4, 2, "1.000E+01"},
      {"ExponentDigitsClamped", 1, F::ffExponent, 2, 9, "1.0E+0000"},
      {"FixedAxisLabel", 1234.5678, F::ffFixed, 7, 2, "1234.57"},
      {"FixedPrecisionBeforeDecimals", 123456.78, F::ffFixed, 7, 2, "123456.80"},
      {"FixedFewSignificant", 0.000123, F::ffFixed, 2, 6, "0.000120"},
      {"FixedTinyToZero", 0.000123, F::ffFixed, 7, 2, "0.00"},
      {"FixedNoMinusZero", -0.001, F::ffFixed, 15, 2, "0.00"},
      {"FixedTie", 0.125, F::ffFixed, 15, 2, "0.13"},
      {"FixedStoredBelowTie", 1.005, F::ffFixed, 15, 2, "1.00"},
      {"FixedNoDecimals", -2.5, F::ffFixed, 7, 0, "-3"},
      {"FixedDigitsClamped", 2.25, F::ffFixed, 7, -1, "2"},
      {"FixedMidpoint", 15, F::ffFixed, 8, 2, "15.00"},
      {"FixedFullPrecision", 1234567, F::ffFixed, 7, 0, "1234567"},
      {"FixedPrecisionThenDecimals", 1234567.8916, F::ffFixed, 8, 2, "1234567.90"},
      {"FixedNoThousands", 1234567.25, F::ffFixed, 15, 2, "1234567.25"},
      {"FixedFallsBack", 12345678, F::ffFixed, 7, 2, "1.234568E+7"},
      {"FixedFallsBackAfterCarry", 9999999.6, F::ffFixed, 7, 0, "1E+7"},
      {"FixedHuge", 1e20, F::ffFixed, 18, 2, "1E+20"},
      {"Number", 1234567.891, F::ffNumber, 15, 2, "1,234,567.89"},
      {"NumberNegative", -1234, F::ffNumber, 15, 0, "-1,234"},
      {"NumberShort", 999, F::ffNumber, 15, 1, "999.0"},
      {"NumberFallsBack", 12345678, F::ffNumber, 7, 2, "1.234568E+7"},
      {"Currency", 1234.5, F::ffCurrency, 15, 2, "1,234.50"},
      {"NaN", std::numeric_limits<double>::quiet_NaN(), F::ffFixed, 7, 2, "NAN"},
      {"MinusInfinity", -std::numeric_limits<double>::infinity(), F::ffGeneral, 15, 0, "-INF"},
  };
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FloatToStrF(c.value, c.format, c.precision, c.digits), c.expected);
  }
}

// 15 significant digits; fixed from 0.00001 up to 15 integer digits,
// scientific outside; the exponent always signed and never padded.
TEST(FloatToStr, GeneralForm) {
  struct Case {
    const char* name;
    double value;
    const char* expected;
  };
  // The choice between fixed and scientific is settled after rounding to 15 digits:
  // 9.9999999999999991e-6 rounds to 0.00001 and is shown fixed, while 9.99999999999e-6 keeps its
  // digits and stays scientific.
  const Case cases[] = {
      {"Tenth", 0.1, "0.1"},
      {"One", 1.0, "1"},
      {"Zero", 0, "0"},
      {"NegativeZero", -0.0, "0"},
      {"Negative", -1.5, "-1.5"},
      {"ScaleThousand", 1000, "1000"},
      {"ScaleHalf", 0.5, "0.5"},
      {"ScaleClose", 1.00005, "1.00005"},
      {"ScaleTiny", 2.5e-5, "0.000025"},
      {"ScaleTinyManyDigits", 2.31903772507e-5, "0.0000231903772507"},
      {"FifteenDigits", 123456789012345.0, "123456789012345"},
      {"SixteenDigits", 1e15, "1E+15"},
      {"LastFixedSmall", 0.0001, "0.0001"},
      {"LastFixedSmallest", 1e-5, "0.00001"},
      {"RoundsUpToFixed", 9.9999999999999991e-6, "0.00001"},
      {"FirstScientificSmall", 1e-6, "1E-6"},
      {"JustBelowFixed", 9.99999999999e-6, "9.99999999999E-6"},
      {"Large", 1e20, "1E+20"},
      {"SmallFraction", 1.5e-7, "1.5E-7"},
      {"Third", 1.0 / 3, "0.333333333333333"},
      {"TwoThirds", 2.0 / 3, "0.666666666666667"},
      {"StoredBelowTie", 1.005, "1.005"},
      {"Max", std::numeric_limits<double>::max(), "1.79769313486232E+308"},
      {"Denormal", std::numeric_limits<double>::denorm_min(), "4.94065645841247E-324"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FloatToStr(c.value), c.expected);
  }
}

// True when the digits of Text from Pos to the end or the exponent are a 5
// and zeros only: an exact tie, where the C library rounds to even.
bool IsTie(const char* Text, size_t Pos) {
  // Pos must be the index of a digit in Text, the first one to be rounded off. In 1.250E+00 index
  // 3 is a tie; in 1.251E+00 it is not.
  if (Text[Pos] != '5') return false;
  for (const char* c = Text + Pos + 1; *c && *c != 'E'; ++c)
    if (*c != '0') return false;
  return true;
}

// Away from ties, half-away and the C library's correctly rounded output
// agree, so random values check the digit machinery against it. For
// patterns the tie that matters is one of the 15-digit form: below 1e11
// that form has at least four decimals, and unless those after the third
// read 5000… it rounds to three decimals as the exact value does.
TEST(FloatToStrF, AgreesWithCLibraryOffTies) {
  std::mt19937_64 rng(20240611);
  std::uniform_real_distribution<double> mantissa(-10.0, 10.0);
  std::uniform_int_distribution<int> exponent(-12, 17);
  std::uniform_int_distribution<int> precision(1, 17);
  int compared = 0;
  for (int i = 0; i < 4000; ++i) {
    const double v = mantissa(rng) * std::pow(10.0, exponent(rng));
    const int p = precision(rng);
    // Long enough to hold every digit of these values exactly.
    char exact[160];
    std::snprintf(exact, sizeof exact, "%.120E", v);
    char expected[64];
    std::snprintf(expected, sizeof expected, "%.*E", p - 1, v);
    SCOPED_TRACE(exact);
    const size_t sign = v < 0 ? 1 : 0;
    // The first dropped digit follows the sign, the leading digit, the point and p - 1 decimals.
    // With p = 3 and 1.2345 that is index 4, the digit 4.
    if (!IsTie(exact, sign + static_cast<size_t>(p) + 1)) {
      ASSERT_EQ(FloatToStrF(v, TFloatFormat::ffExponent, p, 2), expected);
      ++compared;
    }
    if (std::fabs(v) < 1e11) {
      std::snprintf(exact, sizeof exact, "%.100f", v);
      std::snprintf(expected, sizeof expected, "%.3f", v);
      std::string want = expected;
      // printf keeps the minus of a value that rounds to zero, but FormatFloat drops it.
      if (want == "-0.000") want = "0.000";
      // The 15-digit form, as fixed text with its decimals.
      char fifteen[64];
      const double magnitude = std::fabs(v);
      const int intDigits =
          magnitude < 1 ? 0 : static_cast<int>(std::floor(std::log10(magnitude))) + 1;
      // Fifteen digits less those before the point leave the decimals: 1234.5 has four integer
      // digits and gets 11. The minimum of 4 keeps the fourth decimal in the text, since IsTie
      // reads it below.
      std::snprintf(fifteen, sizeof fifteen, "%.*f", std::max(15 - intDigits, 4), v);
      const size_t fourth = static_cast<size_t>(std::strchr(exact, '.') - exact) + 4;
      // Both texts have to be off a tie: the exact one because snprintf rounds from it, the
      // 15-digit one because FormatFloat does.
      if (!IsTie(exact, fourth) && !IsTie(fifteen, fourth)) {
        ASSERT_EQ(FormatFloat("0.000", v), want);
        ++compared;
      }
    }
  }
  // A value gives at most two comparisons, so 8000 is the ceiling. The bound makes sure that
  // skipping ties and large values has not emptied the test.
  EXPECT_GT(compared, 5000);
}

// The separators are process-wide; each test here restores them.
class FormatSeparators : public ::testing::Test {
protected:
  // gtest calls this even after a failed assertion in the test body, so a failure there does not
  // leave swapped separators to the tests that follow.
  void TearDown() override {
    SetDecimalSeparator('.');
    SetThousandSeparator(',');
  }
};

TEST_F(FormatSeparators, Defaults) {
  EXPECT_EQ(DecimalSeparator(), '.');
  EXPECT_EQ(ThousandSeparator(), ',');
}

TEST_F(FormatSeparators, ApplyToEveryForm) {
  // Patterns are still written with a point and a comma whatever the separators are; only the
  // output changes. So #,##0.00 turns 1234567.891 into 1.234.567,89.
  SetDecimalSeparator(',');
  SetThousandSeparator('.');
  EXPECT_EQ(DecimalSeparator(), ',');
  EXPECT_EQ(ThousandSeparator(), '.');
  EXPECT_EQ(FormatFloat("#.000", 0.5), ",500");
  EXPECT_EQ(FormatFloat("000.000", -2.5), "-002,500");
  EXPECT_EQ(FormatFloat("#,##0.00", 1234567.891), "1.234.567,89");
  EXPECT_EQ(FormatFloat("0.00E+00", 12345), "1,23E+04");
  EXPECT_EQ(FloatToStr(1.5e-7), "1,5E-7");
  EXPECT_EQ(FloatToStr(2.5e-5), "0,000025");
  EXPECT_EQ(FloatToStr(0.5), "0,5");
  EXPECT_EQ(FloatToStrF(15, TFloatFormat::ffFixed, 8, 2), "15,00");
  EXPECT_EQ(FloatToStrF(1234.5, TFloatFormat::ffNumber, 15, 2), "1.234,50");
  EXPECT_EQ(FloatToStrF(1234.5, TFloatFormat::ffExponent, 4, 2), "1,235E+03");
}

} // namespace
} // namespace kes
