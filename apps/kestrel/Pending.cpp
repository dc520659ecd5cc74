// Subcommands whose package operations are not in this build yet.

#include "apps/kestrel/Commands.h"

#include "platform/rtl/SysUtils.h"

namespace kes::app {

namespace {
[[noreturn]] void NotAvailable(const char* What) {
  throw Exception(std::string(What) + " is not available yet in this build of the package");
}
} // namespace

int RunPlot(const TOptions&) { NotAvailable("the plot window"); }

} // namespace kes::app
