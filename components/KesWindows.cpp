#include "components/KesWindows.h"

#include "platform/rtl/SysUtils.h"

#include <dlfcn.h>

#include <optional>
#include <string>

namespace kes {

namespace {

std::optional<TStatisticsWindowOps>& Registered() {
  static std::optional<TStatisticsWindowOps> ops;
  return ops;
}

} // namespace

void RegisterStatisticsWindows(const TStatisticsWindowOps& Ops) { Registered() = Ops; }

const TStatisticsWindowOps* StatisticsWindows() noexcept {
  return Registered() ? &*Registered() : nullptr;
}

void LoadWindowLibrary() {
  if (Registered()) return;
  // Next to this library, so that an installed tree can move as a whole.
  std::string path = KES_WIDGETS_LIBRARY;
  Dl_info self{};
  if (dladdr(reinterpret_cast<void*>(&LoadWindowLibrary), &self) && self.dli_fname) {
    const std::string here = self.dli_fname;
    const auto slash = here.rfind('/');
    if (slash != std::string::npos) path = here.substr(0, slash + 1) + path;
  }
  // The library stays loaded for the life of the process.
  if (!dlopen(path.c_str(), RTLD_NOW | RTLD_GLOBAL) || !Registered()) {
    const char* why = dlerror();
    throw Exception("Cannot load the package's windows (" + path + "): " +
                    (why ? why : "it registers no windows"));
  }
}

} // namespace kes
