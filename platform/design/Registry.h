#pragma once
// The design environment's registries: the component palette (component
// classes on named pages) and the property editors (an editor class per
// property type, component class and property name). Packages fill them
// from their Register routines; a host reads them to list the palette,
// create a component by class name and edit its published properties.
//
// One process-wide registry, used on the user-interface thread only.
// Registrations made while a package loads belong to that package and go
// when it is unloaded (Packages.h); others stay for the life of the process.

#include <kestrel/platform/design/PropEdit.h>
#include <kestrel/platform/rtl/Export.h>
#include <kestrel/platform/rtl/Published.h>
#include <kestrel/platform/rtl/SysUtils.h>

#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <typeindex>
#include <vector>

namespace KES_API kes {

// A class name the registry does not know.
class EClassNotFound : public Exception {
public:
  using Exception::Exception;
};

// A component class as the environment handles it: its name, a way to
// create an instance, and a test whether a component is of the class.
class TComponentClass {
public:
  // The class T, created by T(AOwner).
  template <class T> static TComponentClass Of(std::string ClassName) {
    static_assert(std::is_base_of_v<TComponent, T>, "palette classes are components");
    return TComponentClass(
        std::move(ClassName), typeid(T),
        [](TComponent* AOwner) -> TComponent* { return new T(AOwner); },
        [](const TComponent& C) { return dynamic_cast<const T*>(&C) != nullptr; });
  }

  const std::string& ClassName() const noexcept { return FClassName; }
  // A new instance owned by AOwner, or by the caller when AOwner is nullptr.
  TComponent* Create(TComponent* AOwner) const { return FCreate(AOwner); }
  // True when Instance is of this class or of a class derived from it.
  bool IsClassOf(const TComponent& Instance) const { return FIsClassOf(Instance); }

  friend bool operator==(const TComponentClass& A, const TComponentClass& B) noexcept {
    return A.FType == B.FType;
  }

private:
  TComponentClass(std::string ClassName, std::type_index Type,
                  std::function<TComponent*(TComponent*)> Create,
                  std::function<bool(const TComponent&)> IsClassOf)
      : FClassName(std::move(ClassName)), FType(Type), FCreate(std::move(Create)),
        FIsClassOf(std::move(IsClassOf)) {}

  std::string FClassName;
  std::type_index FType;
  std::function<TComponent*(TComponent*)> FCreate;
  std::function<bool(const TComponent&)> FIsClassOf;
};

// A property editor class: its name and a way to create an unbound editor.
class TPropertyEditorClass {
public:
  template <class E> static TPropertyEditorClass Of(std::string ClassName) {
    static_assert(std::is_base_of_v<TPropertyEditor, E>, "editor classes are property editors");
    return TPropertyEditorClass(std::move(ClassName), typeid(E),
                                [] { return std::unique_ptr<TPropertyEditor>(new E()); });
  }

  const std::string& ClassName() const noexcept { return FClassName; }
  std::unique_ptr<TPropertyEditor> Create() const { return FCreate(); }

  friend bool operator==(const TPropertyEditorClass& A, const TPropertyEditorClass& B) noexcept {
    return A.FType == B.FType;
  }

private:
  TPropertyEditorClass(std::string ClassName, std::type_index Type,
                       std::function<std::unique_ptr<TPropertyEditor>()> Create)
      : FClassName(std::move(ClassName)), FType(Type), FCreate(std::move(Create)) {}

  std::string FClassName;
  std::type_index FType;
  std::function<std::unique_ptr<TPropertyEditor>()> FCreate;
};

// The type of a property, as the editor registry matches it.
using TPropertyType = TPublishedProperty::TKind;

// ---------------------------------------------------------------------------
// Component palette

struct TPaletteEntry {
  std::string Page;
  TComponentClass ComponentClass;
  std::string Package; // the package whose Register made the entry; "" for none
  int Call; // which RegisterComponents call made it, counted from 1
};

// Puts the classes on the palette page Page, after those already there. A
// class name already on the palette raises EListError "Class 'TFoo' is
// already registered" and registers none of the list.
void RegisterComponents(const std::string& Page, std::initializer_list<TComponentClass> Classes);

// Every palette entry in registration order.
const std::vector<TPaletteEntry>& PaletteEntries() noexcept;
// The pages in the order of their first registration.
std::vector<std::string> PalettePages();
// The classes on Page (case-insensitive) in registration order; none for a
// page that does not exist.
std::vector<TComponentClass> PaletteClasses(const std::string& Page);
// The registered class called ClassName (case-insensitive), or nullptr; the
// pointer is good until the next registration or unloading.
const TComponentClass* FindPaletteClass(const std::string& ClassName);
// A new component of the registered class ClassName, owned by AOwner (or by
// the caller when AOwner is nullptr). EClassNotFound "Class 'TFoo' not
// found" when no such class is registered.
TComponent* CreateComponent(const std::string& ClassName, TComponent* AOwner);
std::unique_ptr<TComponent> CreateComponent(const std::string& ClassName);

// ---------------------------------------------------------------------------
// Published properties by name, as a form file sets them

// Sets the published property Name of Instance to Value, with the
// property's checks and write accessor. EReadError "Unknown property 'Foo'
// of TKestrelTable" when the class does not publish it; a value of the
// wrong kind or out of range raises EConvertError "Property 'FreqClasses':
// 70000 is out of range 0..65535" and changes nothing.
void SetPropertyValue(TComponent& Instance, const std::string& Name, const TFormValue& Value);
// The same with the value in form-file syntax ("2.5", "'amount'", "Never").
void SetPropertyText(TComponent& Instance, const std::string& Name, const std::string& Text);
// The value in form-file syntax; EReadError as above.
std::string GetPropertyText(const TComponent& Instance, const std::string& Name);

// ---------------------------------------------------------------------------
// Property editors

struct TPropertyEditorEntry {
  TPropertyType PropertyType;
  // The class whose instances, and those of its descendants, get the
  // editor; none means every component.
  std::optional<TComponentClass> ComponentClass;
  // The property name (case-insensitive); empty means every property of
  // the type.
  std::string PropertyName;
  TPropertyEditorClass EditorClass;
  std::string Package;
};

// Makes EditorClass the editor of properties of PropertyType named
// PropertyName of ComponentClass and its descendants. A later registration
// that matches the same property wins over an earlier one.
void RegisterPropertyEditor(TPropertyType PropertyType,
                            std::optional<TComponentClass> ComponentClass,
                            const std::string& PropertyName, TPropertyEditorClass EditorClass);

// Every editor registration in registration order.
const std::vector<TPropertyEditorEntry>& PropertyEditorEntries() noexcept;

// The editor class registered for the property Name of Instance (the last
// matching registration), or nullptr when none matches or the class does
// not publish Name.
const TPropertyEditorClass* FindPropertyEditor(const TComponent& Instance, const std::string& Name);

// An editor for the property Name of the selected components, bound and
// initialized: the registered editor when all of them find the same one,
// else the default for the property's type (TStringProperty for strings,
// TPropertyEditor for the others). nullptr when the selection is empty, a
// component does not publish Name, the components publish it with
// different types, or several are selected and the editor lacks
// paMultiSelect.
std::unique_ptr<TPropertyEditor> GetPropertyEditor(const std::vector<TComponent*>& Selection,
                                                   const std::string& Name);

namespace KES_HIDDEN detail {
// The package that registrations are made for now (set by the package
// loader while it runs a Register routine), and the removal of a package's
// registrations when it is unloaded.
void SetRegisteringPackage(const std::string& Package);
const std::string& RegisteringPackage() noexcept;
void UnregisterPackage(const std::string& Package);
} // namespace detail

} // namespace kes
