#include "package/KesPackage.h"

namespace kes {

const char* PackageDescription() noexcept {
  return "Kestrel statistics components: summary statistics and frequency classes "
         "of a numeric field, with summary, class table, plot and progress windows";
}

const char* PackageVersion() noexcept { return "0.1.0"; }

} // namespace kes
