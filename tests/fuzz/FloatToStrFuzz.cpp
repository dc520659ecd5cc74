// The standard forms take any double, precision and digits without failing;
// the general form with 17 digits reads back to the same double, and the
// 15-digit FloatToStr reads back to within a unit of its last digit.
// Input: 8 bytes of the double, then a format, a precision and a digit
// count.

#include <kestrel/platform/rtl/Format.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

namespace {

double ReadBack(const std::string& Text) {
  errno = 0;
  return std::strtod(Text.c_str(), nullptr);
}

[[noreturn]] void Fail(const char* What, double Value, const std::string& Text) {
  std::fprintf(stderr, "%s: %.17g written as \"%s\"\n", What, Value, Text.c_str());
  std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  if (Size < sizeof(double)) return 0;
  double value;
  std::memcpy(&value, Data, sizeof value);
  const auto byte = [&](std::size_t I) -> int {
    return sizeof value + I < Size ? Data[sizeof value + I] : 0;
  };
  const auto format = static_cast<kes::TFloatFormat>(byte(0) % 5);
  (void)kes::FloatToStrF(value, format, byte(1) % 24 - 2, byte(2) % 24 - 2);

  const std::string general = kes::FloatToStrF(value, kes::TFloatFormat::ffGeneral, 17, 0);
  const std::string shortest = kes::FloatToStr(value);
  if (!std::isfinite(value)) return 0;
  if (ReadBack(general) != value) Fail("17 digits do not read back", value, general);
  // 15 significant digits are within a unit of the 15th, however they are
  // rounded; near the largest double they may round past it.
  const double back = ReadBack(shortest);
  const double tolerance = 2e-14 * std::fabs(value) + std::numeric_limits<double>::denorm_min();
  if (std::isinf(back) && std::fabs(value) > 1.797693134862e308) return 0;
  if (!(std::fabs(back - value) <= tolerance))
    Fail("FloatToStr is not within 15 digits", value, shortest);
  return 0;
}
