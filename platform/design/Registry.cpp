/*
 * Component classes and property editors are kept in one shared object in registration order, each
 * entry stamped with the package name set at that moment. Palette lookups scan forward and ignore
 * case; editor lookups scan backward so that the newest match wins. GetPropertyEditor uses that
 * lookup to choose, create, bind and initialize an editor for a selection. UnregisterPackage drops
 * entries by their stamp, so SetRegisteringPackage must run before the registrations it is meant
 * to cover. Property access by name goes straight to the instance's published table and uses none
 * of this state.
 */
#include <kestrel/platform/design/Registry.h>

#include <algorithm>
#include <utility>

namespace kes {

namespace {

struct TRegistry {
  std::vector<TPaletteEntry> Palette;
  std::vector<TPropertyEditorEntry> Editors;
  std::string Registering;
  // Rises by one per successful RegisterComponents call, so all classes of one list share a
  // number. Unloading does not lower it, so numbers are not reused.
  int Calls = 0;
};

// A function-local static is built on first use, so registrations made from static initializers of
// other units find it ready.
TRegistry& Registry() {
  static TRegistry registry;
  return registry;
}

const TPublishedProperty& PublishedProperty(const TComponent& Instance, const std::string& Name) {
  const TPublishedProperties* table = Instance.Published();
  const TPublishedProperty* p = table ? table->Find(Name) : nullptr;
  if (!p)
    throw EReadError("Unknown property '" + Name + "' of " +
                     (table ? table->ClassName() : std::string("TComponent")));
  return *p;
}

const TPublishedProperty* FindPublished(const TComponent* Instance, const std::string& Name) {
  const TPublishedProperties* table = Instance ? Instance->Published() : nullptr;
  return table ? table->Find(Name) : nullptr;
}

} // namespace

// --- palette ------------------------------------------------------------------

void RegisterComponents(const std::string& Page, std::initializer_list<TComponentClass> Classes) {
  TRegistry& r = Registry();
  // The whole list is checked before the first insertion, each class against the palette and
  // against those earlier in the list. For TFoo, TBar, tfoo the third matches the first, so the
  // call throws with Calls and Palette untouched.
  for (auto it = Classes.begin(); it != Classes.end(); ++it) {
    bool repeated = FindPaletteClass(it->ClassName()) != nullptr ||
        std::any_of(Classes.begin(), it, [&](const TComponentClass& c) {
                      return SameText(c.ClassName(), it->ClassName());
                    });
    if (repeated) throw EListError("Class '" + it->ClassName() + "' is already registered");
  }
  ++r.Calls;
  for (const TComponentClass& c : Classes) r.Palette.push_back({Page, c, r.Registering, r.Calls});
}

const std::vector<TPaletteEntry>& PaletteEntries() noexcept { return Registry().Palette; }

std::vector<std::string> PalettePages() {
  std::vector<std::string> pages;
  // Page names that differ only in case count as one page, listed in the spelling registered
  // first.
  for (const TPaletteEntry& e : Registry().Palette)
    if (std::none_of(pages.begin(), pages.end(),
                     [&](const std::string& p) { return SameText(p, e.Page); }))
      pages.push_back(e.Page);
  return pages;
}

std::vector<TComponentClass> PaletteClasses(const std::string& Page) {
  std::vector<TComponentClass> classes;
  for (const TPaletteEntry& e : Registry().Palette)
    if (SameText(e.Page, Page)) classes.push_back(e.ComponentClass);
  return classes;
}

const TComponentClass* FindPaletteClass(const std::string& ClassName) {
  for (const TPaletteEntry& e : Registry().Palette)
    if (SameText(e.ComponentClass.ClassName(), ClassName)) return &e.ComponentClass;
  return nullptr;
}

TComponent* CreateComponent(const std::string& ClassName, TComponent* AOwner) {
  const TComponentClass* c = FindPaletteClass(ClassName);
  if (!c) throw EClassNotFound("Class '" + ClassName + "' not found");
  return c->Create(AOwner);
}

std::unique_ptr<TComponent> CreateComponent(const std::string& ClassName) {
  // With a nullptr owner no other component will delete the instance, so the unique_ptr can be its
  // sole owner.
  return std::unique_ptr<TComponent>(CreateComponent(ClassName, nullptr));
}

// --- properties by name -------------------------------------------------------

void SetPropertyValue(TComponent& Instance, const std::string& Name, const TFormValue& Value) {
  PublishedProperty(Instance, Name).Set(Instance, Value);
}

void SetPropertyText(TComponent& Instance, const std::string& Name, const std::string& Text) {
  // The name is looked up before the text is parsed, so an unknown property is reported even when
  // the text is malformed too.
  const TPublishedProperty& p = PublishedProperty(Instance, Name);
  p.Set(Instance, ReadFormValue(Text));
}

std::string GetPropertyText(const TComponent& Instance, const std::string& Name) {
  return WriteFormValue(PublishedProperty(Instance, Name).Get(Instance));
}

// --- property editors ---------------------------------------------------------

void RegisterPropertyEditor(TPropertyType PropertyType,
                            std::optional<TComponentClass> ComponentClass,
                            const std::string& PropertyName, TPropertyEditorClass EditorClass) {
  TRegistry& r = Registry();
  r.Editors.push_back({PropertyType, std::move(ComponentClass), PropertyName,
                       std::move(EditorClass), r.Registering});
}

const std::vector<TPropertyEditorEntry>& PropertyEditorEntries() noexcept {
  return Registry().Editors;
}

const TPropertyEditorClass* FindPropertyEditor(const TComponent& Instance,
                                               const std::string& Name) {
  const TPublishedProperty* p = FindPublished(&Instance, Name);
  if (!p) return nullptr;
  const auto& editors = Registry().Editors;
  // Order alone decides, not how specific an entry is: a later entry with no name and no class
  // beats an earlier one made for exactly this property.
  for (auto it = editors.rbegin(); it != editors.rend(); ++it) {
    if (it->PropertyType != p->Kind()) continue;
    if (!it->PropertyName.empty() && !SameText(it->PropertyName, p->Name())) continue;
    if (it->ComponentClass && !it->ComponentClass->IsClassOf(Instance)) continue;
    // Points into the Editors vector, so a later registration or unloading can leave it dangling.
    return &it->EditorClass;
  }
  return nullptr;
}

std::unique_ptr<TPropertyEditor> GetPropertyEditor(const std::vector<TComponent*>& Selection,
                                                   const std::string& Name) {
  if (Selection.empty()) return nullptr;
  const TPublishedProperty* first = FindPublished(Selection.front(), Name);
  if (!first) return nullptr;
  // The registered editor serves only when every component finds the same.
  const TPropertyEditorClass* editorClass = FindPropertyEditor(*Selection.front(), Name);
  for (TComponent* c : Selection) {
    const TPublishedProperty* p = FindPublished(c, Name);
    if (!p || p->Kind() != first->Kind()) return nullptr;
    const TPropertyEditorClass* found = FindPropertyEditor(*c, Name);
    // Once cleared, editorClass stays null because of the middle test, yet the loop goes on to
    // check the remaining kinds. Classes compare by type, so two registrations of one editor class
    // agree.
    if (!found || !editorClass || !(*found == *editorClass)) editorClass = nullptr;
  }
  std::unique_ptr<TPropertyEditor> editor;
  if (editorClass)
    editor = editorClass->Create();
  else if (first->Kind() == TPropertyType::String)
    editor = std::make_unique<TStringProperty>();
  else
    editor = std::make_unique<TPropertyEditor>();
  // Bind must precede the calls below: the base GetAttributes reads the bound property's kind, and
  // an Initialize override may rely on the binding too.
  editor->Bind(Selection, Name);
  editor->Initialize();
  if (Selection.size() > 1 && !editor->GetAttributes().Contains(TPropertyAttribute::paMultiSelect))
    return nullptr;
  return editor;
}

namespace detail {

void SetRegisteringPackage(const std::string& Package) { Registry().Registering = Package; }

const std::string& RegisteringPackage() noexcept { return Registry().Registering; }

void UnregisterPackage(const std::string& Package) {
  TRegistry& r = Registry();
  // Package names are compared exactly, case included, unlike class and page names.
  std::erase_if(r.Palette, [&](const TPaletteEntry& e) { return e.Package == Package; });
  std::erase_if(r.Editors, [&](const TPropertyEditorEntry& e) { return e.Package == Package; });
}

} // namespace detail

} // namespace kes
