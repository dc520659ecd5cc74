// kestrel links the statistics alone, so that a summary starts as fast as a
// small C program and runs where no windowing system is installed. The
// commands that open windows live in a module of their own, loaded into this
// process only when one of them runs: no second program to start.

#include "apps/kestrel/Commands.h"

#include <kestrel/platform/rtl/SysUtils.h>

#include <dlfcn.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

namespace kes::app {

namespace {

// Next to the program in a build tree, in the package's private library
// folder once installed; both found from the program's own path. Never the
// current directory or a path from the environment: whoever controls those
// must not choose the code that runs on the user's data.
std::string ModulePath() {
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec)
    throw Exception("cannot find the window commands: the program's own path is unknown (" +
                    ec.message() + ")");
  const auto dir = exe.parent_path();
  const auto built = dir / KES_WINDOW_MODULE;
  if (std::filesystem::exists(built, ec)) return built.string();
  return (dir / KES_WINDOW_MODULE_DIR / KES_WINDOW_MODULE).lexically_normal().string();
}

// The loader's reason without the file's name, which the caller says first.
std::string Reason(const std::string& Path) {
  const char* why = dlerror();
  std::string text = why ? why : "unknown reason";
  if (text.compare(0, Path.size() + 2, Path + ": ") == 0) text.erase(0, Path.size() + 2);
  return text;
}

const TWindowModule& LoadModule() {
  static const TWindowModule* loaded = nullptr;
  if (loaded) return *loaded;
  const std::string path = ModulePath();
  // Kept for the life of the process: the windows' objects outlive the
  // command. Bound lazily, as a program's own libraries are: binding all of
  // Qt's calls up front would cost more than the rest of a picture. The
  // entry point's version check tells a module of another build instead.
  void* module = dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
  if (!module) throw Exception("cannot load the window commands " + path + ": " + Reason(path));
  using TEntry = const TWindowModule* (*)();
  auto entry = reinterpret_cast<TEntry>(dlsym(module, kWindowModuleEntry));
  if (!entry) throw Exception("cannot load the window commands " + path + ": " + Reason(path));
  const TWindowModule* found = entry();
  if (!found || std::strcmp(found->Version, KES_VERSION) != 0)
    throw Exception("cannot load the window commands " + path + ": it belongs to kestrel " +
                    (found ? found->Version : "?") + ", not to kestrel " + KES_VERSION);
  if (found->OptionsSize != sizeof(TOptions) || found->DataRunSize != sizeof(TDataRun))
    throw Exception("cannot load the window commands " + path +
                    ": it belongs to another build of kestrel " + KES_VERSION);
  loaded = found;
  return *loaded;
}

} // namespace

TDataRun::TDataRun(const TOptions& Options)
    : Bar(EffectiveProgress(Options)), Messages(true, &Bar), Source(Options) {}

bool ReadsData(const TOptions& Options) {
  switch (Options.Command) {
  case TCommand::Plot:
  case TCommand::Report: return true;
  case TCommand::Window: return Options.Window != "main";
  default: return false;
  }
}

int RunInWindowModule(const TOptions& Options) {
  // The data first, the windows then (TDataRun).
  std::optional<TDataRun> data;
  if (ReadsData(Options)) data.emplace(Options);
  return LoadModule().Run(Options, data ? &*data : nullptr);
}

} // namespace kes::app
