#include <kestrel/platform/rtl/Arrays.h>
#include <kestrel/platform/rtl/Classes.h>
#include <kestrel/platform/rtl/FloatMath.h>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>

namespace kes {
namespace {

// Faults surface as typed exceptions, never as inf or NaN.
TEST(FloatMath, DivisionFaults) {
  EXPECT_THROW(FDiv(1, 0), EZeroDivide);
  EXPECT_THROW(FDiv(-1, 0), EZeroDivide);
  EXPECT_THROW(FDiv(0, 0), EInvalidOp);
  EXPECT_THROW(FDiv(std::numeric_limits<long double>::quiet_NaN(), 1), EInvalidOp);
  EXPECT_THROW(FDiv(std::numeric_limits<long double>::max(), 0.5L), EOverflow);
  EXPECT_EQ(FDiv(1, 4), 0.25L);
}

TEST(FloatMath, FunctionFaults) {
  EXPECT_THROW(FSqrt(-1), EInvalidOp);
  EXPECT_EQ(FSqrt(0), 0);
  EXPECT_THROW(FLn(0), EZeroDivide);
  EXPECT_THROW(FLn(-2), EInvalidOp);
  EXPECT_THROW(FExp(20000), EOverflow);
  // Underflow is no fault: e to the power -20000 is far below the smallest long double and comes
  // back as zero.
  EXPECT_EQ(FExp(-20000), 0);
}

// A long double past the double range overflows on store; tiny ones flush.
TEST(FloatMath, StoreDouble) {
  EXPECT_THROW(StoreDouble(1e309L), EOverflow);
  EXPECT_THROW(StoreDouble(-1e309L), EOverflow);
  EXPECT_EQ(StoreDouble(1e-400L), 0.0);
  EXPECT_EQ(StoreDouble(0.1L), 0.1);
  try {
    FDiv(1, 0);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Floating point division by zero");
  }
}

// The sums of the passes: the same double and the same fault as rounding
// the exact sum to long double and then to double, on random operands of
// every kind and on sums built to lie at, beside or near a midpoint between
// two doubles, where the two roundings part.
TEST(FloatMath, SumsAsTheLongDoubleWayGivesThem) {
  const auto reference = [](double A, double B, bool Subtract) {
    const Extended exact = Subtract ? FSub(A, B) : FAdd(A, B);
    return StoreDouble(exact);
  };
  std::mt19937_64 random(20270101);
  const auto bitsOf = [](double V) { return std::bit_cast<std::uint64_t>(V); };
  const auto any = [&] { return std::bit_cast<double>(random()); };
  std::uniform_real_distribution<double> unit(1.0, 2.0);
  std::uniform_int_distribution<int> shift(-80, 80);
  long long checked = 0, parted = 0;
  const auto check = [&](double A, double B) {
    for (const bool subtract : {false, true}) {
      std::string expected, got;
      double r = 0, e = 0;
      try {
        e = reference(A, B, subtract);
      } catch (const Exception& x) {
        expected = x.Message();
      }
      try {
        r = subtract ? SubToDouble(A, B) : AddToDouble(A, B);
      } catch (const Exception& x) {
        got = x.Message();
      }
      ASSERT_EQ(got, expected) << A << (subtract ? " - " : " + ") << B;
      if (expected.empty()) {
        ASSERT_EQ(bitsOf(r), bitsOf(e)) << std::hexfloat << A << (subtract ? " - " : " + ") << B;
        const double plain = subtract ? A - B : A + B;
        if (bitsOf(plain) != bitsOf(e)) ++parted;
      }
      ++checked;
    }
  };
  for (int i = 0; i < 300000; ++i) {
    check(any(), any()); // every exponent, NaNs and infinities among them
    const double a = std::ldexp(unit(random), shift(random));
    check(a, std::ldexp(unit(random), shift(random)));
    check(a * 1000, -a * 999.5); // cancellation
    // Beside a midpoint of A's ulps: half an ulp of A, nudged by a few ulps
    // of long double either way, and at it.
    const double ulp = std::nextafter(a, INFINITY) - a;
    const int nudge = static_cast<int>(random() % 9) - 4;
    check(a, ulp / 2 + std::ldexp(ulp, -11 - static_cast<int>(random() % 12)) * nudge);
    check(a, -ulp / 2 - std::ldexp(ulp, -11 - static_cast<int>(random() % 12)) * nudge);
  }
  check(1.0, 0x1p-53 + 0x1p-70); // rounds to 1 by way of long double
  check(std::numeric_limits<double>::max(), std::numeric_limits<double>::max()); // overflow
  check(std::numeric_limits<double>::denorm_min(), -0.0);
  check(0.0, -0.0);
  EXPECT_GT(parted, 0) << "no sum where the two ways part was tried";
  EXPECT_EQ(checked, 2 * (5 * 300000 + 4));
}

TEST(StaticArray, BoundsAreChecked) {
  TStaticArray<double, 1, 51> a;
  a[1] = 2.5;
  a[51] = 3.5;
  EXPECT_EQ(a[1], 2.5);
  // The raw data is zero-based, so index 51 of a range that starts at 1 sits at offset 51 - 1 =
  // 50.
  EXPECT_EQ(a.Data()[50], 3.5);
  EXPECT_THROW(a[0], ERangeError);
  EXPECT_THROW(a[52], ERangeError);
  try {
    a[52] = 1;
  } catch (const ERangeError& e) {
    EXPECT_EQ(e.Message(), "Range check error: index 52 outside 1..51");
  }
  EXPECT_EQ(ToWord(65535), 65535);
  EXPECT_THROW(ToWord(65536), ERangeError);
  EXPECT_THROW(ToWord(-1), ERangeError);
}

TEST(StringList, IndexingAndText) {
  TStringList l;
  l.Add("alpha");
  l.Add("Beta");
  EXPECT_EQ(l.Count(), 2);
  EXPECT_EQ(l.IndexOf("beta"), 1);
  EXPECT_EQ(l.IndexOf("gamma"), -1);
  EXPECT_EQ(l.Text(), "alpha\nBeta\n");
  try {
    (void)l[2];
    FAIL();
  } catch (const EListError& e) {
    EXPECT_EQ(e.Message(), "List index out of bounds (2)");
  }
  EXPECT_THROW((void)l[-1], EListError);
  l.SetText("a\r\nb\rc\n");
  // CR LF, a lone CR and a lone LF each end one line, and the final LF adds no empty fourth item.
  ASSERT_EQ(l.Count(), 3);
  EXPECT_EQ(l[2], "c");
  l.Clear();
  EXPECT_EQ(l.Count(), 0);
}

// Owned components are freed with their owner, and unlink when freed first.
TEST(Component, OwnershipFreesChildren) {
  // Static because member functions of a local struct cannot use the automatic variables of the
  // enclosing function.
  static int alive = 0;
  struct TProbe : TComponent {
    explicit TProbe(TComponent* o) : TComponent(o) { ++alive; }
    ~TProbe() override { --alive; }
  };
  {
    TComponent owner(nullptr);
    auto* a = new TProbe(&owner);
    a->SetName("First");
    new TProbe(&owner);
    EXPECT_EQ(alive, 2);
    EXPECT_EQ(owner.FindComponent("first"), a);
    // The owner must drop its pointer here, or its destructor would delete the same probe a second
    // time.
    delete a;
    EXPECT_EQ(owner.ComponentCount(), 1);
  }
  EXPECT_EQ(alive, 0);
}

} // namespace
} // namespace kes
