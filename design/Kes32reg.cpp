/*
 * Makes the two statistics components available to a design environment, each with a palette entry
 * and an editor for choosing its field.
 */
#include "design/Kes32reg.h"

#include "components/KesQuery.h"
#include "components/KesTable.h"
#include "platform/design/Design.h"
#include "toolkit/KesTools.h"

namespace kes {

void Register() {
  RegisterComponents(KestrelPalettePage, {TComponentClass::Of<TKestrelTable>("TKestrelTable")});
  RegisterComponents(KestrelPalettePage, {TComponentClass::Of<TKestrelQuery>("TKestrelQuery")});
  // The property is matched by its name as text, so renaming it in the components without changing
  // it here would still compile.
  RegisterPropertyEditor(TPropertyType::String, TComponentClass::Of<TKestrelTable>("TKestrelTable"),
                         "StatFieldName",
                         TPropertyEditorClass::Of<TVarFieldProperty>("TVarFieldProperty"));
  RegisterPropertyEditor(TPropertyType::String, TComponentClass::Of<TKestrelQuery>("TKestrelQuery"),
                         "StatFieldName",
                         TPropertyEditorClass::Of<TVarFieldProperty>("TVarFieldProperty"));
}

} // namespace kes
