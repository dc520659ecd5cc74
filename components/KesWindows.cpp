#include <kestrel/components/KesWindows.h>

#include <kestrel/platform/rtl/Dialogs.h>
#include <kestrel/platform/rtl/SysUtils.h>

#include <dlfcn.h>
#include <link.h>

#include <cstring>

#include <optional>
#include <string>

namespace kes {

namespace {

std::optional<TStatisticsWindowOps>& Registered() {
  static std::optional<TStatisticsWindowOps> ops;
  return ops;
}

// A Qt host whose linker dropped the window library (it took no symbol of
// it: -Wl,--as-needed) still runs Qt's widgets: it gets the library then, so
// that its components own their windows and its questions are boxes of its
// application. A process without Qt never loads it here.
bool QtWidgetsLoaded() noexcept {
  // Looking through the loaded objects, not asking the loader for one, so
  // that nothing is searched for (or logged) in a process without Qt.
  return dl_iterate_phdr(
             [](dl_phdr_info* Info, std::size_t, void*) -> int {
               return Info->dlpi_name && std::strstr(Info->dlpi_name, "/libQt6Widgets.so") ? 1 : 0;
             },
             nullptr) != 0;
}

bool LoadForQtHost() noexcept {
  if (Registered()) return true;
  if (!QtWidgetsLoaded()) return false;
  try {
    LoadWindowLibrary();
  } catch (const Exception&) {
    return false; // the terminal then, as without Qt
  }
  return Registered().has_value();
}

[[maybe_unused]] const bool kLoaderSet = (SetDesktopMessagesLoader(LoadForQtHost), true);

} // namespace

void RegisterStatisticsWindows(const TStatisticsWindowOps& Ops) { Registered() = Ops; }

const TStatisticsWindowOps* StatisticsWindows() noexcept {
  if (!Registered()) LoadForQtHost();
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
