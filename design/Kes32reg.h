#pragma once
// Design-time registration of the package: both statistics components on
// the palette page "Tarn Statistics", and the field-list editor of their
// StatFieldName.

#include <kestrel/platform/rtl/Export.h>

namespace KES_API kes {

/// Palette page of the package's components.
inline constexpr const char* KestrelPalettePage = "Tarn Statistics";

/// Run once by the package loader (KesPackage) when the package loads for
/// design; the registrations last until it is unloaded. In this order:
/// TKestrelTable on the page, TKestrelQuery on the page (each by a call of
/// its own), then TVarFieldProperty for the string property StatFieldName of
/// TKestrelTable and its descendants, and the same for TKestrelQuery.
void Register();

} // namespace kes
