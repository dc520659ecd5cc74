// FormatFloat takes any pattern and any double without failing, and a
// pattern with no digit places (nor anything else it interprets) gives its
// text as it is. Input: 8 bytes of the double, then the pattern.

#include <kestrel/platform/rtl/Format.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Characters a pattern gives a meaning: digit places, the point, grouping,
// the exponent, sections and quotes.
bool IsPatternCharacter(char C) { return std::strchr("0#.,Ee;'\"", C) != nullptr || C == '\0'; }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  if (Size < sizeof(double)) return 0;
  double value;
  std::memcpy(&value, Data, sizeof value);
  const std::string pattern(reinterpret_cast<const char*>(Data) + sizeof value,
                            Size - sizeof value);
  (void)kes::FormatFloat(pattern, value);

  std::string literal;
  for (char c : pattern)
    if (!IsPatternCharacter(c)) literal += c;
  // A positive, finite value below 1e18 takes the first section as it is.
  double shown = std::fabs(value);
  if (!std::isfinite(shown) || shown >= 1e18) shown = 1.0;
  if (!literal.empty()) {
    const std::string out = kes::FormatFloat(literal, shown);
    if (out != literal) {
      std::fprintf(stderr, "FormatFloat(\"%s\", %.17g) gave \"%s\"\n", literal.c_str(), shown,
                   out.c_str());
      std::abort();
    }
  }
  return 0;
}
