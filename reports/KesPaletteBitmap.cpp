/*
 * Resolves a component class name to its picture resource and loads that into the caller's bitmap.
 */
#include <kestrel/reports/KesPaletteBitmap.h>

#include <kestrel/package/KesPackage.h>
#include <kestrel/platform/ui/Graphics.h>

namespace kes {

void LoadPaletteBitmap(const std::string& ClassName, TBitmap& Bitmap) {
  Bitmap.LoadFromFile(PaletteBitmapResource(ClassName));
}

} // namespace kes
