#pragma once
// Checked floating-point arithmetic. The statistics never guard their
// divisions: a fault must surface as EZeroDivide, EInvalidOp or EOverflow at
// the step that caused it, never as an inf or NaN that poisons later results.
// Intermediates are long double (64-bit mantissa on x86-64); StoreDouble
// rounds them to double the way a store to a Double member does.

#include <kestrel/platform/rtl/Export.h>
#include <kestrel/platform/rtl/SysUtils.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>

namespace KES_API kes {

using Extended = long double;

// EInvalidOp, EZeroDivide and EOverflow with the package's messages, for the
// checks of the inline helpers below.
[[noreturn]] void RaiseInvalidOp();
[[noreturn]] void RaiseZeroDivide();
[[noreturn]] void RaiseOverflow();

namespace KES_HIDDEN detail {

inline Extended CheckResult(Extended r) {
  if (std::isnan(r)) RaiseInvalidOp();
  if (std::isinf(r)) RaiseOverflow();
  return r;
}
inline void CheckOperand(Extended a) {
  if (std::isnan(a)) RaiseInvalidOp();
}
} // namespace detail

// a / b. 0/0 (and any NaN operand) raises EInvalidOp, x/0 with x != 0
// raises EZeroDivide, a quotient out of range raises EOverflow.
inline Extended FDiv(Extended a, Extended b) {
  detail::CheckOperand(a);
  detail::CheckOperand(b);
  if (b == 0) {
    if (a == 0) RaiseInvalidOp();
    RaiseZeroDivide();
  }
  return detail::CheckResult(a / b);
}

inline Extended FAdd(Extended a, Extended b) {
  detail::CheckOperand(a);
  detail::CheckOperand(b);
  return detail::CheckResult(a + b);
}

inline Extended FSub(Extended a, Extended b) {
  detail::CheckOperand(a);
  detail::CheckOperand(b);
  return detail::CheckResult(a - b);
}

inline Extended FMul(Extended a, Extended b) {
  detail::CheckOperand(a);
  detail::CheckOperand(b);
  return detail::CheckResult(a * b);
}

// Square root; a negative operand raises EInvalidOp.
inline Extended FSqrt(Extended a) {
  detail::CheckOperand(a);
  if (a < 0) RaiseInvalidOp();
  return std::sqrt(a);
}

// Natural logarithm; ln 0 raises EZeroDivide, a negative operand EInvalidOp.
inline Extended FLn(Extended a) {
  detail::CheckOperand(a);
  if (a < 0) RaiseInvalidOp();
  if (a == 0) RaiseZeroDivide();
  return std::log(a);
}

// e^a; a result out of range raises EOverflow (underflow goes to 0).
inline Extended FExp(Extended a) {
  detail::CheckOperand(a);
  return detail::CheckResult(std::exp(a));
}

// Rounds to double; a value past the double range raises EOverflow, and a
// NaN EInvalidOp. Underflow gives a denormal or zero, silently.
inline double StoreDouble(Extended a) {
  detail::CheckOperand(a);
  const double d = static_cast<double>(a);
  if (std::isinf(d)) RaiseOverflow();
  return d;
}

// StoreDouble(FAdd(A, B)) and StoreDouble(FSub(A, B)) for doubles, on the
// hot paths of the passes: finite operands can only overflow the stored
// result, so that is all that is checked there.
//
// The sum is rounded twice, to long double and then to double, which is not
// always the double nearest the exact sum. It is wherever the exact sum
// lies clearly off a midpoint between two doubles: rounding to long double
// moves it by at most 2^-10 of an ulp of the double, which cannot carry it
// across the midpoint. The double sum and its exact error (Knuth's
// two-sum) tell how far off it lies, at the cost of a few double
// operations beside the sum rather than a round trip through the x87 unit;
// a sum near a midpoint, subnormal, past the double range or of operands
// that are not finite takes the long double way.
namespace KES_HIDDEN detail {
inline double SumOffMidpoint(double Sum, double A, double B, bool& Safe) {
  const double b = Sum - A;
  const double error = (A - (Sum - b)) + (B - b);
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(Sum);
  const std::uint64_t exponent = (bits >> 52) & 0x7FF;
  // 2^-9 ulp of Sum: half of the room that rounding to long double may take
  // (a sum just below a power of two may round across it, where ulps
  // double); below a power of two the midpoint is half as far.
  const bool powerOfTwo = (bits & 0xFFFFFFFFFFFFFull) == 0;
  // (Where doubles are evaluated in more precision, two-sum is not exact.)
  if (FLT_EVAL_METHOD != 0 || exponent <= 62 || exponent == 0x7FF) {
    Safe = false;
    return Sum;
  }
  const double margin = std::bit_cast<double>((exponent - 61) << 52); // ulp * 2^-9
  const double halfGap = std::bit_cast<double>((exponent - (powerOfTwo ? 54 : 53)) << 52);
  Safe = std::fabs(error) + margin < halfGap;
  return Sum;
}
} // namespace detail

// The long double way of AddToDouble and SubToDouble, out of line: rarely
// taken.
double AddThroughLongDouble(double A, double B);
double SubThroughLongDouble(double A, double B);

inline double AddToDouble(double A, double B) {
  bool safe;
  const double sum = detail::SumOffMidpoint(A + B, A, B, safe);
  if (safe) [[likely]]
    return sum;
  return AddThroughLongDouble(A, B);
}

inline double SubToDouble(double A, double B) {
  bool safe;
  const double difference = detail::SumOffMidpoint(A - B, A, -B, safe);
  if (safe) [[likely]]
    return difference;
  return SubThroughLongDouble(A, B);
}

} // namespace kes
