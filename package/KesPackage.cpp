#include <kestrel/package/KesPackage.h>

#include <kestrel/Version.h>

#include <cctype>

namespace kes {

const char* PackageDescription() noexcept {
  return "Kestrel statistics components: summary statistics and frequency classes "
         "of a numeric field, with summary, class table, plot and progress windows";
}

const char* PackageVersion() noexcept { return Version(); }

const TPackageInfo& KestrelPackage() {
  // The modules keep no state that needs setting up or tearing down here;
  // their sections exist so that the loader runs every module in the
  // package's order, as a design environment expects.
  static const TPackageInfo package{KestrelPackageName,
                                    PackageDescription(),
                                    {
                                        {"KesTools", {}, {}, {}},
                                        {"KesGauge", {}, {}, {}},
                                        {"KesClass", {}, {}, {}},
                                        {"KesPlot", {}, {}, {}},
                                        {"KesQuery", {}, {}, {}},
                                        {"Kesoutpt", {}, {}, {}},
                                        {"KesTable", {}, {}, {}},
                                        {"Kes32reg", {}, {}, &Register},
                                    }};
  return package;
}

void LoadKestrelPackage() { LoadPackage(KestrelPackage()); }

void UnloadKestrelPackage() { UnloadPackage(KestrelPackageName); }

std::string PaletteBitmapResource(const std::string& ClassName) {
  std::string upper = ClassName;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return ":/kestrel/" + upper + ".bmp";
}

} // namespace kes
