/*
 * Puts the two component classes on the palette and ties a property editor to the StatFieldName of
 * each; the package lists Register as the start-up routine of its last module.
 */
#include <kestrel/design/Kes32reg.h>

#include <kestrel/components/KesQuery.h>
#include <kestrel/components/KesTable.h>
#include <kestrel/platform/design/Design.h>
#include <kestrel/toolkit/KesTools.h>

namespace kes {

void Register() {
  RegisterComponents(KestrelPalettePage, {TComponentClass::Of<TKestrelTable>("TKestrelTable")});
  RegisterComponents(KestrelPalettePage, {TComponentClass::Of<TKestrelQuery>("TKestrelQuery")});
  RegisterPropertyEditor(TPropertyType::String, TComponentClass::Of<TKestrelTable>("TKestrelTable"),
                         "StatFieldName",
                         TPropertyEditorClass::Of<TVarFieldProperty>("TVarFieldProperty"));
  // The entry above names TKestrelTable as its class, so the query component gets its own.
  RegisterPropertyEditor(TPropertyType::String, TComponentClass::Of<TKestrelQuery>("TKestrelQuery"),
                         "StatFieldName",
                         TPropertyEditorClass::Of<TVarFieldProperty>("TVarFieldProperty"));
}

} // namespace kes
