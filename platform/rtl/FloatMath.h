#pragma once
// Checked floating-point arithmetic. The statistics never guard their
// divisions: a fault must surface as EZeroDivide, EInvalidOp or EOverflow at
// the step that caused it, never as an inf or NaN that poisons later results.
// Intermediates are long double (64-bit mantissa on x86-64); StoreDouble
// rounds them to double the way a store to a Double member does.

#include <kestrel/platform/rtl/Export.h>
#include <kestrel/platform/rtl/SysUtils.h>

#include <cmath>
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
inline double AddToDouble(double A, double B) {
  if (!std::isfinite(A) || !std::isfinite(B)) return StoreDouble(FAdd(A, B));
  const double r = static_cast<double>(static_cast<Extended>(A) + B);
  if (std::isinf(r)) RaiseOverflow();
  return r;
}

inline double SubToDouble(double A, double B) {
  if (!std::isfinite(A) || !std::isfinite(B)) return StoreDouble(FSub(A, B));
  const double r = static_cast<double>(static_cast<Extended>(A) - B);
  if (std::isinf(r)) RaiseOverflow();
  return r;
}

} // namespace kes
