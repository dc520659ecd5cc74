/*
 * An editor is bound to a list of components and one property name, and reads and writes that
 * property through the components' own published tables. Reads show the first component as form
 * text. Writes go from SetValue through SetFormValue, which checks the value against every
 * component before storing it and then fires OnModified. Bind has to come first, since the base
 * class looks up name, kind, values and text through component 0. The string editor replaces the
 * text steps so that plain text passes unparsed, and ValueList collects and sorts what an editor
 * offers.
 */
#include <kestrel/platform/design/PropEdit.h>

#include <kestrel/platform/rtl/SysUtils.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <utility>

namespace kes {

namespace {

using TKind = TPublishedProperty::TKind;

// Indexed by the numeric value of TPropertyAttribute, so the names must stay in the enum's
// declaration order and grow with it.
constexpr const char* AttributeNames[] = {
    "paValueList",  "paSubProperties", "paDialog",   "paMultiSelect",
    "paAutoUpdate", "paSortList",      "paReadOnly", "paRevertable",
};

bool HasValueList(TKind Kind) { return Kind == TKind::Enum || Kind == TKind::Boolean; }

} // namespace

const char* AttributeName(TPropertyAttribute A) noexcept {
  return AttributeNames[static_cast<unsigned>(A)];
}

std::string AttributesText(TPropertyAttributes Attributes) {
  std::string text;
  for (unsigned i = 0; i < std::size(AttributeNames); ++i) {
    auto a = static_cast<TPropertyAttribute>(i);
    if (Attributes.Contains(a)) text += (text.empty() ? "" : ", ") + std::string(AttributeName(a));
  }
  return "[" + text + "]";
}

// --- binding ------------------------------------------------------------------

void TPropertyEditor::Bind(std::vector<TComponent*> Components, const std::string& PropertyName) {
  if (Components.empty()) throw EListError("List index out of bounds (0)");
  // Nothing is stored until every component has passed, so a failed Bind leaves an earlier binding
  // in place. A null component counts as one that does not publish the property.
  for (TComponent* c : Components) {
    const TPublishedProperties* table = c ? c->Published() : nullptr;
    if (!table || !table->Find(PropertyName)) {
      std::string who =
          !c || c->Name().empty() ? "this component" : "component '" + c->Name() + "'";
      throw EInvalidCast("Property '" + PropertyName + "' does not belong to " + who);
    }
  }
  FComponents = std::move(Components);
  FPropertyName = PropertyName;
}

TComponent* TPropertyEditor::GetComponent(int Index) const {
  if (Index < 0 || Index >= PropCount())
    throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
  return FComponents[static_cast<std::size_t>(Index)];
}

const TPublishedProperty& TPropertyEditor::Property(int Index) const {
  // Bind made sure every component publishes it.
  return *GetComponent(Index)->Published()->Find(FPropertyName);
}

TFormValue TPropertyEditor::GetFormValue(int Index) const {
  return Property(Index).Get(*GetComponent(Index));
}

std::string TPropertyEditor::GetStrValue(int Index) const { return GetFormValue(Index).Text; }

void TPropertyEditor::SetFormValue(const TFormValue& Value) {
  // All checks first: a value one component refuses changes none of them.
  std::vector<TPublishedProperty::TStore> stores;
  stores.reserve(FComponents.size());
  for (int i = 0; i < PropCount(); ++i) {
    const TPublishedProperty& p = Property(i);
    // The error is raised again only to put the property name in front; other exception types pass
    // through as they are.
    try {
      stores.push_back(p.Prepare(Value));
    } catch (const EConvertError& e) {
      throw EConvertError("Property '" + p.Name() + "': " + e.Message());
    }
  }
  // stores[i] was prepared from component i's own published property, so both lists must keep the
  // same order. Modified runs once after all stores, however many components there are.
  for (std::size_t i = 0; i < stores.size(); ++i) stores[i](*FComponents[i]);
  Modified();
}

void TPropertyEditor::Modified() {
  if (OnModified) OnModified();
}

// --- the generic editor -------------------------------------------------------

void TPropertyEditor::Activate() {}

bool TPropertyEditor::AllEqual() {
  const TFormValue first = GetFormValue(0);
  for (int i = 1; i < PropCount(); ++i)
    if (!(GetFormValue(i) == first)) return false;
  return true;
}

bool TPropertyEditor::AutoFill() { return true; }

void TPropertyEditor::Edit() {
  if (!GetAttributes().Contains(TPropertyAttribute::paValueList)) return;
  std::vector<std::string> values;
  GetValues([&](const std::string& v) { values.push_back(v); });
  if (values.empty()) return;
  const std::string current = GetValue();
  // Steps in the order GetValues offers, not the sorted order of ValueList. For a Boolean at True,
  // i is 1 and (1 + 1) % 2 gives 0, so False comes next; without a match next stays 0.
  std::size_t next = 0;
  for (std::size_t i = 0; i < values.size(); ++i)
    if (SameText(values[i], current)) {
      next = (i + 1) % values.size();
      break;
    }
  SetValue(values[next]);
}

TPropertyAttributes TPropertyEditor::GetAttributes() {
  TPropertyAttributes a{TPropertyAttribute::paMultiSelect, TPropertyAttribute::paRevertable};
  if (HasValueList(Property().Kind()))
    a.Include(TPropertyAttribute::paValueList).Include(TPropertyAttribute::paSortList);
  return a;
}

int TPropertyEditor::GetEditLimit() { return 255; }

std::string TPropertyEditor::GetName() { return Property().Name(); }

void TPropertyEditor::GetProperties(const TGetPropProc&) {}

std::string TPropertyEditor::GetValue() { return WriteFormValue(GetFormValue()); }

void TPropertyEditor::GetValues(const TGetStrProc& Proc) {
  const TPublishedProperty& p = Property();
  if (p.Kind() == TKind::Boolean) {
    Proc("False");
    Proc("True");
  } else if (p.Kind() == TKind::Enum) {
    for (const std::string& m : p.Members()) Proc(m);
  }
}

void TPropertyEditor::Initialize() {}

void TPropertyEditor::SetValue(const std::string& Value) {
  // The first component's kind decides how the text is read for all of them; GetPropertyEditor
  // hands out editors only for components that agree on it.
  const TKind kind = Property().Kind();
  // A bare member name is what a value list offers and what a user types.
  if (HasValueList(kind) || kind == TKind::Event)
    SetFormValue(TFormValue::FromIdentifier(Value));
  else
    SetFormValue(ReadFormValue(Value));
}

// --- strings ------------------------------------------------------------------

bool TStringProperty::AllEqual() {
  const std::string first = GetStrValue(0);
  for (int i = 1; i < PropCount(); ++i)
    if (GetStrValue(i) != first) return false;
  return true;
}

TPropertyAttributes TStringProperty::GetAttributes() {
  return {TPropertyAttribute::paMultiSelect, TPropertyAttribute::paRevertable};
}

int TStringProperty::GetEditLimit() { return 0; }

std::string TStringProperty::GetValue() { return GetStrValue(); }

// The text skips ReadFormValue, so quotes typed by the user become part of the string instead of
// delimiting it.
void TStringProperty::SetValue(const std::string& Value) { SetStrValue(Value); }

std::vector<std::string> ValueList(TPropertyEditor& Editor) {
  std::vector<std::string> values;
  Editor.GetValues([&](const std::string& v) { values.push_back(v); });
  // Offered as b, A, a, the values come out as A, a, b: A and a compare equal, and the stable sort
  // keeps their offered order.
  if (Editor.GetAttributes().Contains(TPropertyAttribute::paSortList))
    std::stable_sort(values.begin(), values.end(), [](const std::string& a, const std::string& b) {
      return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                          [](char x, char y) {
                                            // tolower takes only unsigned char values and EOF,
                                            // hence the casts for bytes that a signed char holds
                                            // as negative.
                                            return std::tolower(static_cast<unsigned char>(x)) <
                                                std::tolower(static_cast<unsigned char>(y));
                                          });
    });
  return values;
}

} // namespace kes
