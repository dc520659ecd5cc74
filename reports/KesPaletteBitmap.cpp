/*
 * Loads a component's palette picture from the resource named for its class.
 */
#include "reports/KesPaletteBitmap.h"

#include "package/KesPackage.h"
#include "platform/ui/Graphics.h"

namespace kes {

void LoadPaletteBitmap(const std::string& ClassName, TBitmap& Bitmap) {
  Bitmap.LoadFromFile(PaletteBitmapResource(ClassName));
}

} // namespace kes
