/*
 * Small conversions: checked narrowing, number to text, and file name extraction.
 */
#include <kestrel/platform/rtl/SysUtils.h>

namespace kes {

Word ToWord(long long v) {
  if (v < 0 || v > 65535)
    throw ERangeError("Range check error: " + IntToStr(v) + " does not fit in 0..65535");
  return static_cast<Word>(v);
}

std::string ExtractFileName(const std::string& fileName) {
  const auto pos = fileName.find_last_of("/\\:");
  // "a/b.txt" gives "b.txt"; a name ending in a separator gives an empty string.
  return pos == std::string::npos ? fileName : fileName.substr(pos + 1);
}

std::string IntToStr(long long v) { return std::to_string(v); }

} // namespace kes
