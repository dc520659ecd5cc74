/*
 * Runs the sections of a package's units in order and keeps a process-wide list of the packages
 * that loaded completely. Loading and unloading both go through Run, which tells the observer
 * before it calls a section. The registry is told which package is registering only while the
 * Register routines run. A failed load and an unload share Finalize, which needs the number of
 * units that started.
 */
#include <kestrel/platform/design/Packages.h>

#include <kestrel/platform/design/Registry.h>
#include <kestrel/platform/rtl/Classes.h>

#include <algorithm>
#include <exception>
#include <utility>

namespace kes {

namespace {

struct TLoaded {
  TPackageInfo Info;
  // Equals Units.size() once a load has succeeded, since the entry is added only then.
  std::size_t Started; // units whose start-up section ran
};

std::vector<TLoaded>& Loaded() {
  static std::vector<TLoaded> loaded;
  return loaded;
}

TSectionObserver& Observer() {
  static TSectionObserver observer;
  return observer;
}

void Run(const std::string& Package, const TPackageUnit& Unit, TPackageSection Section) {
  if (Section == TPackageSection::Register && !Unit.Register) return;
  if (Observer()) Observer()(Package, Unit.Name, Section);
  const std::function<void()>& body = Section == TPackageSection::Initialization
      ? Unit.Initialization
      : Section == TPackageSection::Register ? Unit.Register
                                             : Unit.Finalization;
  if (body) body();
}

// Shut-down sections of the first Started units, last first. Every section
// runs; the first error is rethrown at the end.
void Finalize(const TPackageInfo& Info, std::size_t Started) {
  std::exception_ptr first;
  // Testing before decrementing keeps the unsigned index from wrapping: Started 3 visits 2, 1, 0,
  // and Started 0 visits nothing.
  for (std::size_t i = Started; i-- > 0;) {
    try {
      Run(Info.Name, Info.Units[i], TPackageSection::Finalization);
    } catch (...) {
      if (!first) first = std::current_exception();
    }
  }
  if (first) std::rethrow_exception(first);
}

auto FindLoaded(const std::string& Name) {
  return std::find_if(Loaded().begin(), Loaded().end(),
                      [&](const TLoaded& l) { return SameText(l.Info.Name, Name); });
}

} // namespace

const char* SectionName(TPackageSection Section) noexcept {
  switch (Section) {
  case TPackageSection::Initialization: return "initialization";
  case TPackageSection::Register: return "Register";
  case TPackageSection::Finalization: return "finalization";
  }
  return "";
}

TSectionObserver SetSectionObserver(TSectionObserver Value) {
  return std::exchange(Observer(), std::move(Value));
}

void LoadPackage(const TPackageInfo& Package) {
  if (FindLoaded(Package.Name) != Loaded().end())
    throw EPackageError("Package '" + Package.Name + "' is already loaded");
  // Declared outside the try so the handler can read it. If the unit at index 2 raises, it stays
  // 2, so units 1 and 0 are finalized and the failing one is not.
  std::size_t started = 0;
  // A Register routine may load another package; its registrations are its own.
  const std::string outer = detail::RegisteringPackage();
  try {
    for (; started < Package.Units.size(); ++started)
      Run(Package.Name, Package.Units[started], TPackageSection::Initialization);
    detail::SetRegisteringPackage(Package.Name);
    for (const TPackageUnit& unit : Package.Units)
      Run(Package.Name, unit, TPackageSection::Register);
    detail::SetRegisteringPackage(outer);
  } catch (...) {
    detail::SetRegisteringPackage(outer);
    detail::UnregisterPackage(Package.Name);
    try {
      Finalize(Package, started);
    } catch (...) {
      // The error that stopped the load is the one the caller needs.
    }
    throw;
  }
  // The list keeps its own copy, so the caller's Package may go. A package loaded by one of the
  // Register routines is already in the list, ahead of this one.
  Loaded().push_back({Package, started});
}

void UnloadPackage(const std::string& Name) {
  auto it = FindLoaded(Name);
  if (it == Loaded().end()) throw EPackageError("Package '" + Name + "' is not loaded");
  // Taken out of the list before any shut-down section runs, because a section may load or unload
  // packages and so invalidate the iterator.
  TLoaded package = std::move(*it);
  Loaded().erase(it);
  detail::UnregisterPackage(package.Info.Name);
  Finalize(package.Info, package.Started);
}

bool PackageLoaded(const std::string& Name) { return FindLoaded(Name) != Loaded().end(); }

std::vector<std::string> LoadedPackages() {
  std::vector<std::string> names;
  for (const TLoaded& l : Loaded()) names.push_back(l.Info.Name);
  return names;
}

} // namespace kes
