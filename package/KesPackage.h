#pragma once
// Package identity and the start-up and shut-down glue of its modules.
//
// A host (or a design environment) loads the package once, before it
// creates components by class name:
//
// \code
//   #include <kestrel/package/KesPackage.h>
//   #include <iostream>
//
//   kes::LoadKestrelPackage();                       // runs Kes32reg's Register
//   std::unique_ptr<kes::TComponent> t = kes::CreateComponent("TKestrelTable");
//   kes::SetPropertyText(*t, "StatFieldName", "'amount'");
//   for (const auto& c : kes::PaletteClasses(kes::KestrelPalettePage))
//     std::cout << c.ClassName() << "\n";
// \endcode

#include <kestrel/design/Kes32reg.h>
#include <kestrel/platform/design/Design.h>
#include <kestrel/platform/rtl/Export.h>

#include <string>

namespace KES_API kes {

/// The package's name, as the loader and a design environment list it.
inline constexpr const char* KestrelPackageName = "Kestrel";

/// The package's description for a design environment's package list.
const char* PackageDescription() noexcept;
/// The package's version, "MAJOR.MINOR.PATCH", as Version() gives it.
const char* PackageVersion() noexcept;

/// The package as the loader sees it: its modules in start-up order
/// KesTools, KesGauge, KesClass, KesPlot, KesQuery, Kesoutpt, KesTable,
/// Kes32reg (shut-down runs in reverse); Kes32reg carries Register.
const TPackageInfo& KestrelPackage();

/// LoadPackage / UnloadPackage of KestrelPackage(), with their errors
/// (EPackageError when already loaded, or not loaded).
/// @{
void LoadKestrelPackage();
void UnloadKestrelPackage();
/// @}

/// The resource of a component class's palette bitmap: the class name in
/// capitals, ":/kestrel/TKESTRELTABLE.bmp". Each is 24 x 24 with 256 colours;
/// the window library carries them (reports/KesPaletteBitmap.h loads one).
std::string PaletteBitmapResource(const std::string& ClassName);

} // namespace kes
