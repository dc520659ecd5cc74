/*
 * Formats the bounds error: index 9 in 1..5 reads "index 9 outside 1..5".
 */
#include <kestrel/platform/rtl/Arrays.h>

namespace kes {

void RaiseIndexError(long long index, long long low, long long high) {
  throw ERangeError("Range check error: index " + std::to_string(index) + " outside " +
                    std::to_string(low) + ".." + std::to_string(high));
}

} // namespace kes
