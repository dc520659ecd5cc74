// fields and palette: what the design environment would offer, from the
// package's own registrations.

#include "apps/kestrel/Commands.h"

#include "apps/kestrel/DataSource.h"
#include "apps/kestrel/Terminal.h"
#include <kestrel/package/KesPackage.h>

#include <iostream>
#include <vector>

namespace kes::app {

namespace {

const char* KindName(TPropertyType Kind) {
  switch (Kind) {
  case TPublishedProperty::TKind::String: return "string";
  case TPublishedProperty::TKind::Integer: return "integer";
  case TPublishedProperty::TKind::Float: return "float";
  case TPublishedProperty::TKind::Enum: return "enumeration";
  default: return "other";
  }
}

} // namespace

int RunFields(const TOptions& Options) {
  TTerminalMessages messages(false);
  LoadKestrelPackage();
  TDataSource source(Options, TDataSource::TUnchecked{});
  // The editor asks a closed dataset: it opens it and closes it again.
  source.DataSet().Close();
  std::vector<TComponent*> selection = {&source.DataSet()};
  const std::unique_ptr<TPropertyEditor> editor = GetPropertyEditor(selection, "StatFieldName");
  if (!editor) throw Exception("no property editor is registered for StatFieldName");
  // As the design environment shows the drop-down list: sorted.
  for (const std::string& name : ValueList(*editor)) std::cout << EscapeControls(name) << "\n";
  Flush();
  return 0;
}

int RunPalette(const TOptions&) {
  TTerminalMessages messages(false);
  LoadKestrelPackage();
  for (const std::string& page : PalettePages()) {
    std::cout << "Page: " << EscapeControls(page) << "\n";
    for (const TComponentClass& cls : PaletteClasses(page)) {
      std::cout << "  " << cls.ClassName() << "\n";
      for (const TPropertyEditorEntry& e : PropertyEditorEntries()) {
        if (!e.ComponentClass || !(*e.ComponentClass == cls)) continue;
        std::cout << "    " << e.PropertyName << " (" << KindName(e.PropertyType)
                  << "): " << e.EditorClass.ClassName() << "\n";
      }
    }
  }
  Flush();
  return 0;
}

} // namespace kes::app
