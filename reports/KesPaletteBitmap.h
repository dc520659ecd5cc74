#pragma once
// The palette bitmaps of the components, which travel inside the window
// library with the other pictures.

#include <kestrel/platform/rtl/Export.h>

#include <string>

namespace KES_API kes {

class TBitmap;

/// Loads the palette bitmap of ClassName (package/KesPackage.h,
/// PaletteBitmapResource) into Bitmap; EReadError "Cannot load picture '…'"
/// for a class without one (Bitmap keeps its picture then).
void LoadPaletteBitmap(const std::string& ClassName, TBitmap& Bitmap);

} // namespace kes
