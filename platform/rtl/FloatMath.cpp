/*
 * Raises the package's floating-point faults and does the double sums and differences that the
 * inline fast path cannot settle.
 */
#include <kestrel/platform/rtl/FloatMath.h>

namespace kes {

void RaiseInvalidOp() { throw EInvalidOp("Invalid floating point operation"); }
void RaiseZeroDivide() { throw EZeroDivide("Floating point division by zero"); }
void RaiseOverflow() { throw EOverflow("Floating point overflow"); }

double AddThroughLongDouble(double A, double B) {
  // FAdd raises EInvalidOp for a NaN or for opposite infinities; past this line an infinite result
  // can only mean overflow.
  if (!std::isfinite(A) || !std::isfinite(B)) return StoreDouble(FAdd(A, B));
  const double r = static_cast<double>(static_cast<Extended>(A) + B);
  if (std::isinf(r)) RaiseOverflow();
  return r;
}

double SubThroughLongDouble(double A, double B) {
  if (!std::isfinite(A) || !std::isfinite(B)) return StoreDouble(FSub(A, B));
  const double r = static_cast<double>(static_cast<Extended>(A) - B);
  if (std::isinf(r)) RaiseOverflow();
  return r;
}

} // namespace kes
