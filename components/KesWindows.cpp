#include <kestrel/components/KesWindows.h>

#include <kestrel/platform/rtl/SysUtils.h>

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
  // The loader's reason names the file.
  if (!dlopen(path.c_str(), RTLD_NOW | RTLD_GLOBAL)) {
    const char* why = dlerror();
    throw Exception(std::string("Cannot load the package's windows: ") +
                    (why ? why : path.c_str()));
  }
  if (!Registered())
    throw Exception("Cannot load the package's windows: " + path + " registers none");
}

} // namespace kes
