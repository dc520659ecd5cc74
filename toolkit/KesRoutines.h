#pragma once
// Numeric toolkit of the package: minimum and maximum, sign, integer powers,
// field classification, string helpers, sorting of the value store, and the
// uniform, exponential and Gaussian deviates offered to applications. What
// the statistics use, without the design environment (KesTools.h adds the
// field-list editor of StatFieldName).
//
// Everything here is a free routine without state, except the random
// deviates, which share one module-wide generator. Reals are doubles;
// intermediates are long double (64-bit mantissa) and rounded to double once
// where a result is stored.

#include <kestrel/platform/rtl/Arrays.h>
#include <kestrel/platform/rtl/Classes.h>
#include <kestrel/platform/rtl/Export.h>
#include <kestrel/platform/rtl/FloatMath.h>

#include <cmath>
#include <cstdint>
#include <string>

namespace KES_API kes {

class TField;

/// How the statistics components treat the progress dialog of a long pass
/// (the type of ShowCalcProgress). One byte; the member names are published
/// and stored in form files as spelled.
enum class TBoolPlus : std::uint8_t { Prompt = 0, Always = 1, Never = 2 };

// ---------------------------------------------------------------------------
// Minimum, maximum, sign, evenness

/// The larger and the smaller of a and b.
/// @{
inline int imax(int a, int b) noexcept { return a > b ? a : b; }
inline int imin(int a, int b) noexcept { return a < b ? a : b; }
/// @}

/// a when a < b, otherwise b: on a tie the second argument wins, so
/// min(0.0, -0.0) is -0.0. When either operand is NaN the first argument is
/// returned (written as "b unless b <= a fails" to get exactly that).
inline double min(double a, double b) noexcept { return b <= a ? b : a; }
/// a when a > b, otherwise b; ties and NaN as for min.
inline double max(double a, double b) noexcept { return b >= a ? b : a; }

/// +1, -1, or 0 for zero of either sign (and for NaN).
inline int sgn(double x) noexcept { return x > 0 ? 1 : (x < 0 ? -1 : 0); }

/// True when n is divisible by 2, negatives included (-4 yes, -3 no).
inline bool even(int n) noexcept { return n % 2 == 0; }

/// 100 * x truncated toward zero (0.125 gives 12, -0.015 gives -1). The
/// product is exact in long double, so 0.29 (stored just below 0.29) gives
/// 28. A NaN, or a result past the 64-bit range, raises EInvalidOp.
std::int64_t percentage(double x);

// ---------------------------------------------------------------------------
// Integer powers

/// x to the integer power n as e^(n ln|x|) in long double, with the sign of x
/// for odd n, rounded to double once. Zero (either sign) and NaN give 0 for
/// every n, so 0^0 and 0^-1 are 0. Not repeated multiplication: the last bits
/// may differ from the exact product (raiseTo(2, 3.0) is 9 within rounding).
/// A result past the double range raises EOverflow; one below it flushes to 0.
inline double raiseTo(int n, double x) {
  if (!(x < 0 || x > 0)) return 0.0;
  const long double l = std::log(std::fabs(static_cast<long double>(x)));
  const long double p = FExp(static_cast<long double>(n) * l);
  if (even(n)) return StoreDouble(p);
  return StoreDouble(static_cast<long double>(sgn(x)) * p);
}

// ---------------------------------------------------------------------------
// Field classification and strings

/// True when the field can be analysed: an instance of TFloatField,
/// TIntegerField, TSmallintField, TWordField or TCurrencyField (tested in
/// that order), or of a class derived from one of them. So money and
/// auto-increment fields count; BCD, 64-bit integer, boolean, date and time,
/// string and blob fields do not. An absent field (nullptr) gives false.
bool NumericField(const TField* field);

/// s without count characters from the 1-based position index. An index
/// below 1 or past the end, or a count of 0 or less, removes nothing; a count
/// past the end removes the rest. deleteStr(sqlLine, 1, 13) drops a query's
/// 13-character select clause.
std::string deleteStr(std::string s, int index, int count);

/// The lines of the list, each followed by LF CR (codes 10, 13, in that
/// order), the last one too. An empty list gives "".
std::string ParseMessage(const TStringList& lines);

// ---------------------------------------------------------------------------
// Sorting. Positions are 1-based: position p of a is a[p - 1].

/// Sorts positions lo..hi of a ascending in place: partition exchange with
/// the last element as pivot; both scans stop on keys equal to the pivot, so
/// runs of equal values split evenly. Touches nothing outside lo..hi and
/// needs no sentinel; does nothing when hi <= lo. Not stable. Recursion depth
/// reaches hi - lo + 1 on input already in order (10,000 in this package).
void quickSort(double* a, int lo, int hi);

/// Capacity of a statistics component's value store and its sorted copy.
inline constexpr int kValueStoreSize = 10000;

/// Copies all 10,000 elements of source into target, then sorts positions
/// 1..n of target. Both arrays must hold 10,000 doubles; n must lie in
/// 0..10,000 (the caller clamps it). Positions after n are plain copies.
/// source is not changed; nothing is allocated.
void sortDataset(const double* source, double* target, int n);

// ---------------------------------------------------------------------------
// Random deviates, all drawing from one module-wide generator: three linear
// congruential generators and a 97-entry shuffle table. The state is zero
// when the library is loaded and is rebuilt only by seeding; a generator that
// was never seeded runs from the all-zero state (its first draws are 0).
// Single-threaded: no lock guards the state.

/// A uniform deviate: ten times a table entry, so from 0 up to about
/// 10.000000022, and 1 or more about nine times in ten. A negative seed
/// (re)seeds the generator and sets seed to 1 (before the draw, so also when
/// the draw then fails); zero or positive continues the sequence.
/// Seeds below -2147428874 wrap around in the 32-bit seeding and can leave
/// the generator states negative (for tens of thousands of draws). A draw
/// whose table slot then falls outside 1..97 shows the error box "Problem
/// with ran1 generator." and then raises ERangeError from the table's range
/// check, with the states advanced and the table untouched; the other draws
/// return negative values. expdev and gasdev stop at that error as well.
double ran1(int& seed);

/// An exponential deviate with mean 1: -ln u for the first draw u with
/// 0 < u < 1. seed is taken by value: a negative one seeds afresh at every
/// call (so expdev(-1) repeats), zero or positive continues the sequence.
double expdev(int seed);

/// A standard normal deviate (polar form, pairs inside the unit circle; a
/// pair at the exact centre is drawn again). Each pair gives two deviates:
/// one is returned and the other kept as a spare, which the next call returns
/// without drawing or looking at seed. seed as for expdev.
double gasdev(int seed);

/// Sets the pending-spare flag of gasdev: 0 drops a pending spare, any other
/// value makes the next gasdev return the stored spare (0 on a fresh
/// generator) without drawing.
void initgliset(int value);

namespace KES_HIDDEN detail {

/// A read-only view of the generator, for tests.
struct TRandomState {
  std::int32_t ranState1; ///< modulus 259200
  std::int32_t ranState2; ///< modulus 134456
  std::int32_t ranState3; ///< modulus 243000; picks the table slot
  TStaticArray<double, 1, 97> ranTable; ///< the shuffle table
  std::int32_t gliset; ///< non-zero while a spare Gaussian deviate is pending
  double spareGauss;
};

const TRandomState& RandomState() noexcept;

/// Puts the generator back to its state when the library is loaded (all
/// zero, no spare pending). Tests run in one process and need a fresh start;
/// the package itself never calls it.
void ResetRandomState() noexcept;

} // namespace detail

} // namespace kes
