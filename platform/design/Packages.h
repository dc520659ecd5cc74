#pragma once
// Package loading: a package is a list of modules (units), each with an
// optional start-up section, shut-down section and Register routine.
//
// LoadPackage runs every start-up section in unit order, then every Register
// routine in unit order; what the routines register belongs to the package.
// UnloadPackage removes those registrations, then runs the shut-down
// sections in reverse unit order.

#include <kestrel/platform/rtl/Export.h>
#include <kestrel/platform/rtl/SysUtils.h>

#include <functional>
#include <string>
#include <vector>

namespace KES_API kes {

// A package that cannot be loaded or unloaded.
class EPackageError : public Exception {
public:
  using Exception::Exception;
};

struct TPackageUnit {
  std::string Name;
  std::function<void()> Initialization; // start-up section; may be empty
  std::function<void()> Finalization; // shut-down section; may be empty
  std::function<void()> Register; // design-time registration; may be empty
};

struct TPackageInfo {
  std::string Name;
  std::string Description;
  std::vector<TPackageUnit> Units;
};

enum class TPackageSection { Initialization, Register, Finalization };

// "initialization", "Register", "finalization".
const char* SectionName(TPackageSection Section) noexcept;

// Told of every section the loader runs, just before it runs: every unit's
// start-up and shut-down section (empty ones too, so a listener sees the
// whole order) and each Register routine a unit has.
using TSectionObserver = std::function<void(const std::string& Package, const std::string& Unit,
                                            TPackageSection Section)>;
// Installs Observer (empty for none) and returns the one it replaces.
TSectionObserver SetSectionObserver(TSectionObserver Observer);

// Loads Package. A package of that name already loaded raises EPackageError
// "Package 'Kestrel' is already loaded". A section or Register routine that
// raises unloads what was done so far (registrations removed, the shut-down
// sections of the units already started run in reverse) and the error goes
// on to the caller.
void LoadPackage(const TPackageInfo& Package);
// Unloads the package called Name; EPackageError "Package 'Kestrel' is not
// loaded" when it is not. The package is gone even when a shut-down section
// raises; the first such error goes on after all sections have run.
void UnloadPackage(const std::string& Name);
bool PackageLoaded(const std::string& Name);
// Names of the loaded packages in load order.
std::vector<std::string> LoadedPackages();

} // namespace kes
