#pragma once
// Property editors: how a design environment shows and edits one published
// property of the selected components. The environment creates one editor
// per edited property (GetPropertyEditor in Registry.h), asks it for its
// attributes, text and offered values, and writes what the user picked or
// typed back through SetValue.

#include <kestrel/platform/rtl/Export.h>
#include <kestrel/platform/rtl/Published.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace KES_API kes {

// What a property offers the environment's property list.
enum class TPropertyAttribute : unsigned {
  paValueList, // a drop-down list of values (GetValues)
  paSubProperties, // nested properties (GetProperties)
  paDialog, // an editing dialog (Edit)
  paMultiSelect, // editable while several components are selected
  paAutoUpdate, // each keystroke is written at once
  paSortList, // the environment sorts the offered values before showing them
  paReadOnly, // shown, not edited
  paRevertable, // can be set back to its inherited value
};

// A set of attributes.
class TPropertyAttributes {
public:
  constexpr TPropertyAttributes() noexcept = default;
  constexpr TPropertyAttributes(std::initializer_list<TPropertyAttribute> Items) noexcept {
    for (TPropertyAttribute a : Items) FBits |= Bit(a);
  }

  constexpr bool Contains(TPropertyAttribute A) const noexcept { return (FBits & Bit(A)) != 0; }
  constexpr TPropertyAttributes& Include(TPropertyAttribute A) noexcept {
    FBits |= Bit(A);
    return *this;
  }
  constexpr TPropertyAttributes& Exclude(TPropertyAttribute A) noexcept {
    FBits &= ~Bit(A);
    return *this;
  }
  constexpr bool Empty() const noexcept { return FBits == 0; }
  constexpr unsigned Bits() const noexcept { return FBits; }
  friend constexpr bool operator==(TPropertyAttributes, TPropertyAttributes) noexcept = default;

private:
  static constexpr unsigned Bit(TPropertyAttribute A) noexcept {
    return 1u << static_cast<unsigned>(A);
  }
  unsigned FBits = 0;
};

// "paValueList", … for messages and listings.
const char* AttributeName(TPropertyAttribute A) noexcept;
// The members of the set in declaration order: "[paValueList, paSortList]".
std::string AttributesText(TPropertyAttributes Attributes);

class TPropertyEditor;
// Receives one offered value per call.
using TGetStrProc = std::function<void(const std::string& Value)>;
// Receives one sub-property editor per call.
using TGetPropProc = std::function<void(TPropertyEditor& Editor)>;

// Edits one published property of one or several selected components. The
// base class edits any kind as its form-file text ("2.5", "[a, b]",
// "'text'"); subclasses give a kind its own text and values.
class TPropertyEditor {
public:
  TPropertyEditor() = default;
  virtual ~TPropertyEditor() = default;
  TPropertyEditor(const TPropertyEditor&) = delete;
  TPropertyEditor& operator=(const TPropertyEditor&) = delete;

  // The operations the environment calls, in their slot order.

  // The property became the selected row of the property list.
  virtual void Activate();
  // Whether every selected component holds the same value; the list shows
  // the value only then.
  virtual bool AllEqual();
  // Whether typing may complete from the offered values.
  virtual bool AutoFill();
  // Double-click or the ellipsis button: a value-list property steps to the
  // value after the current one (the first when the current one is not
  // offered); others do nothing.
  virtual void Edit();
  // paMultiSelect and paRevertable; an enumeration or a Boolean also
  // paValueList and paSortList.
  virtual TPropertyAttributes GetAttributes();
  // Longest text the edit box takes; 0 means no limit.
  virtual int GetEditLimit();
  // The property's name as published.
  virtual std::string GetName();
  // Sub-property editors; none by default.
  virtual void GetProperties(const TGetPropProc& Proc);
  // The value of the first selected component, as form text.
  virtual std::string GetValue();
  // The members of an enumeration or Boolean; nothing for other kinds.
  virtual void GetValues(const TGetStrProc& Proc);
  // Called once after the editor is bound to its components.
  virtual void Initialize();
  // Reads Value as form text and writes it into every selected component.
  // A text that does not read or does not fit raises EReadError or
  // EConvertError before any component is changed.
  virtual void SetValue(const std::string& Value);

  // Binds the editor to the selected components and the property they all
  // publish (the environment does this before Initialize). Raises
  // EListError for an empty selection and EInvalidCast when a component
  // does not publish PropertyName.
  void Bind(std::vector<TComponent*> Components, const std::string& PropertyName);

  int PropCount() const noexcept { return static_cast<int>(FComponents.size()); }
  // Selected component Index, from 0; EListError outside 0..PropCount()-1.
  TComponent* GetComponent(int Index) const;
  // The property as the component Index publishes it.
  const TPublishedProperty& Property(int Index = 0) const;

  // Called after SetValue changed the components, so the environment can
  // mark its form as modified.
  std::function<void()> OnModified;

protected:
  TFormValue GetFormValue(int Index = 0) const;
  // Writes Value into every selected component, each checked before the
  // first is written.
  void SetFormValue(const TFormValue& Value);
  // The text of a string property of component Index, and of all of them.
  std::string GetStrValue(int Index = 0) const;
  void SetStrValue(const std::string& Value) { SetFormValue(TFormValue::FromString(Value)); }
  void Modified();

private:
  std::vector<TComponent*> FComponents;
  std::string FPropertyName;
};

// The editor of string properties: shows the text itself and stores what is
// typed unchanged, in every selected component.
class TStringProperty : public TPropertyEditor {
public:
  bool AllEqual() override;
  // paMultiSelect and paRevertable.
  TPropertyAttributes GetAttributes() override;
  // No limit: a text is stored as typed, however long.
  int GetEditLimit() override;
  std::string GetValue() override;
  void SetValue(const std::string& Value) override;
};

// The drop-down list as the environment shows it: the editor's GetValues,
// sorted alphabetically (case-insensitive, equal names in offered order)
// when its attributes hold paSortList, else in offered order. Errors of
// GetValues go on to the caller.
std::vector<std::string> ValueList(TPropertyEditor& Editor);

} // namespace kes
