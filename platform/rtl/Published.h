#pragma once
// Published properties: per class, a table of named properties in published
// order, bound to the class's getters and write accessors, so that form files
// and the design-time property list read and write them by name.
//
// One table per class, built once and returned by the override of
// TComponent::Published(); a host's own component adds its properties after
// those of its base:
//
// \code
//   #include <kestrel/components/KesTable.h>
//   #include <kestrel/platform/rtl/Published.h>
//
//   class TSalesTable : public kes::TKestrelTable {
//   public:
//     using TKestrelTable::TKestrelTable;
//     const std::string& Region() const noexcept { return FRegion; }
//     void SetRegion(const std::string& Value) { FRegion = Value; }
//     kes::Word Year() const noexcept { return FYear; }
//     void SetYear(kes::Word Value) { FYear = Value; }
//
//     const kes::TPublishedProperties* Published() const override {
//       using T = TSalesTable;
//       static const kes::TPublishedProperties Table =
//           kes::TPublishedProperties("TSalesTable", TKestrelTable::Published())
//               .String("Region", &T::Region, &T::SetRegion)
//               .Integer("Year", &T::Year, &T::SetYear);
//       return &Table;
//     }
//
//   private:
//     std::string FRegion;
//     kes::Word FYear = 2024;
//   };
// \endcode
//
// Getters and setters are member function pointers (of the class or a base),
// or any callables taking `const C&` / `C&, value` with C named explicitly:
//   .String<TControl>("Font.Name", [](const TControl& c) { return c.Font().Name(); },
//                     [](TControl& c, const std::string& v) { c.Font().SetName(v); })
// Dotted names (Font.Name) are ordinary names here.

#include <kestrel/platform/rtl/Classes.h>
#include <kestrel/platform/rtl/Export.h>
#include <kestrel/platform/rtl/FormFile.h>
#include <kestrel/platform/rtl/SysUtils.h>

#include <cassert>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace KES_API kes {

class TPublishedProperty {
public:
  enum class TKind {
    String, // 'text'
    Integer, // checked against MinValue()..MaxValue()
    Float, // also accepts an integer value
    Boolean, // True / False
    Enum, // identifier, member i = ordinal i
    Set, // [a, b]: bit i of the mask = Members()[i]
    Strings, // ('line' 'line'): a TStringList
    Binary, // {0A1B}
    Event, // identifier naming a handler; not written while empty
    Value, // any form value, converted by the class's own callables
  };

  const std::string& Name() const noexcept { return FName; }
  TKind Kind() const noexcept { return FKind; }
  long long MinValue() const noexcept { return FMin; }
  long long MaxValue() const noexcept { return FMax; }
  // Member names of an Enum or Set property; empty for the other kinds.
  const std::vector<std::string>& Members() const noexcept { return FMembers; }

  // The current value as a form value. Instance must be of the class the
  // property was registered for (EInvalidCast otherwise).
  TFormValue Get(const TComponent& Instance) const;

  // Checks Value (kind, range, member names) and calls the write accessor,
  // whose own rules then apply. A value that does not fit raises
  // EConvertError "Property 'FreqClasses': 70000 is out of range 0..65535";
  // the property is then left unchanged.
  void Set(TComponent& Instance, const TFormValue& Value) const;

  // What Set checks, without writing: the returned call only runs the write
  // accessor. Raises EConvertError with the reason alone ("integer expected,
  // found string"), for callers that add their own context.
  using TStore = std::function<void(TComponent&)>;
  TStore Prepare(const TFormValue& Value) const { return FPrepare(Value); }

  // Whether WriteProperties writes the property now (an unbound event is left out).
  bool IsStored(const TComponent& Instance) const;

  // Whether reading applies the property after every other property of
  // the form (a dataset's Active, which opens it from what the others set).
  bool AppliedLast() const noexcept { return FAppliedLast; }

private:
  friend class TPublishedProperties;
  using TGetter = std::function<TFormValue(const TComponent&)>;
  using TPreparer = std::function<TStore(const TFormValue&)>;

  std::string FName;
  TKind FKind = TKind::String;
  long long FMin = 0;
  long long FMax = 0;
  bool FAppliedLast = false;
  std::vector<std::string> FMembers;
  TGetter FGet;
  TPreparer FPrepare;
};

// The checks of the property templates below, which a host's own published
// properties compile to as well. EInvalidCast "Property 'P' does not belong
// to component 'N'"; EConvertError with Reason; EConvertError "K expected,
// found K2" unless Value is of kind Expected; the index of Value (an
// identifier) among Members, case-insensitively, else EConvertError "'V' is
// not one of A, B"; the member of that ordinal, else EConvertError.
[[noreturn]] void WrongClass(const std::string& Property, const TComponent& Instance);
[[noreturn]] void ConvertFail(const std::string& Reason);
void CheckKind(const TFormValue& Value, TFormValue::TKind Expected);
int MemberIndex(const std::vector<std::string>& Members, const TFormValue& Value);
std::string MemberName(const std::vector<std::string>& Members, unsigned long long Ordinal);

namespace KES_HIDDEN detail {

template <class M> struct TMemberClass;
template <class M, class K> struct TMemberClass<M K::*> { using Type = K; };
template <class C, class G> struct TTarget { using Type = C; };
template <class G> struct TTarget<void, G> { using Type = typename TMemberClass<G>::Type; };
// The class a property applies to: C when given, else the class of the getter.
template <class C, class G> using TTargetClass = typename TTarget<C, G>::Type;

template <class G, class Cls>
using TGetResult = std::remove_cvref_t<std::invoke_result_t<G, const Cls&>>;

template <class Cls> const Cls& As(const TComponent& Instance, const std::string& Property) {
  static_assert(std::is_base_of_v<TComponent, Cls>, "published properties belong to components");
  auto* p = dynamic_cast<const Cls*>(&Instance);
  if (!p) WrongClass(Property, Instance);
  return *p;
}
template <class Cls> Cls& As(TComponent& Instance, const std::string& Property) {
  return const_cast<Cls&>(As<Cls>(static_cast<const TComponent&>(Instance), Property));
}

} // namespace detail

class TPublishedProperties {
public:
  // A class's table starts with a copy of its base class's table (if any), so
  // the base's properties come first in published order.
  explicit TPublishedProperties(std::string ClassName, const TPublishedProperties* Base = nullptr);

  const std::string& ClassName() const noexcept { return FClassName; }
  int Count() const noexcept { return static_cast<int>(FProperties.size()); }
  // Property Index in published order; EListError outside 0..Count()-1.
  const TPublishedProperty& operator[](int Index) const;
  // The property called Name (case-insensitive), or nullptr.
  const TPublishedProperty* Find(const std::string& Name) const;
  auto begin() const noexcept { return FProperties.begin(); }
  auto end() const noexcept { return FProperties.end(); }

  // Registration. Each call appends in published order; a name the table
  // already holds (from the base) is replaced where it stands.

  template <class C = void, class G, class S>
  TPublishedProperties& String(const char* Name, G Get, S SetFn) {
    using Cls = detail::TTargetClass<C, G>;
    static_assert(std::is_same_v<detail::TGetResult<G, Cls>, std::string>);
    std::string name = Name;
    return Add(Make(
        Name, TPublishedProperty::TKind::String,
        [=](const TComponent& x) {
          return TFormValue::FromString(std::invoke(Get, detail::As<Cls>(x, name)));
        },
        [=](const TFormValue& v) -> TPublishedProperty::TStore {
          CheckKind(v, TFormValue::TKind::String);
          return
              [=, s = v.Text](TComponent& x) { std::invoke(SetFn, detail::As<Cls>(x, name), s); };
        }));
  }

  // Min and Max default to the range of the getter's integer type: a 16-bit
  // unsigned property takes 0..65535 and rejects 70000 rather than wrapping.
  template <class C = void, class G, class S>
  TPublishedProperties& Integer(const char* Name, G Get, S SetFn) {
    using T = detail::TGetResult<G, detail::TTargetClass<C, G>>;
    return Integer<C>(Name, Get, SetFn, LowestOf<T>(), HighestOf<T>());
  }
  template <class C = void, class G, class S>
  TPublishedProperties& Integer(const char* Name, G Get, S SetFn, long long Min, long long Max) {
    using Cls = detail::TTargetClass<C, G>;
    using T = detail::TGetResult<G, Cls>;
    static_assert(std::is_integral_v<T> && !std::is_same_v<T, bool>, "use Boolean for bool");
    // A range wider than the type could only wrap: the type's limits win.
    if (Min < LowestOf<T>()) Min = LowestOf<T>();
    if (Max > HighestOf<T>()) Max = HighestOf<T>();
    assert(Min <= Max && "empty range for an integer property");
    std::string name = Name;
    auto p = Make(
        Name, TPublishedProperty::TKind::Integer,
        [=](const TComponent& x) {
          T value = std::invoke(Get, detail::As<Cls>(x, name));
          if constexpr (std::is_unsigned_v<T> && sizeof(T) >= sizeof(long long))
            if (value > static_cast<T>(std::numeric_limits<long long>::max()))
              ConvertFail(std::to_string(value) + " is too large to write");
          return TFormValue::FromInteger(static_cast<long long>(value));
        },
        [=](const TFormValue& v) -> TPublishedProperty::TStore {
          CheckKind(v, TFormValue::TKind::Integer);
          if (v.Integer < Min || v.Integer > Max)
            ConvertFail(std::to_string(v.Integer) + " is out of range " + std::to_string(Min) +
                        ".." + std::to_string(Max));
          T value = static_cast<T>(v.Integer);
          return [=](TComponent& x) { std::invoke(SetFn, detail::As<Cls>(x, name), value); };
        });
    p.FMin = Min;
    p.FMax = Max;
    return Add(std::move(p));
  }

  template <class C = void, class G, class S>
  TPublishedProperties& Float(const char* Name, G Get, S SetFn) {
    using Cls = detail::TTargetClass<C, G>;
    using T = detail::TGetResult<G, Cls>;
    static_assert(std::is_floating_point_v<T>);
    std::string name = Name;
    return Add(Make(
        Name, TPublishedProperty::TKind::Float,
        [=](const TComponent& x) {
          return TFormValue::FromFloat(
              static_cast<double>(std::invoke(Get, detail::As<Cls>(x, name))));
        },
        [=](const TFormValue& v) -> TPublishedProperty::TStore {
          long double d = 0;
          if (v.Kind == TFormValue::TKind::Integer) {
            d = static_cast<long double>(v.Integer);
          } else {
            CheckKind(v, TFormValue::TKind::Float);
            d = v.Float;
          }
          if (!std::isfinite(d) ||
              std::fabs(d) > static_cast<long double>(std::numeric_limits<T>::max()))
            ConvertFail(WriteFormValue(v) + " is out of range");
          T value = static_cast<T>(d);
          return [=](TComponent& x) { std::invoke(SetFn, detail::As<Cls>(x, name), value); };
        }));
  }

  template <class C = void, class G, class S>
  TPublishedProperties& Boolean(const char* Name, G Get, S SetFn) {
    using Cls = detail::TTargetClass<C, G>;
    static_assert(std::is_same_v<detail::TGetResult<G, Cls>, bool>);
    std::string name = Name;
    return Add(Make(
        Name, TPublishedProperty::TKind::Boolean,
        [=](const TComponent& x) {
          return TFormValue::FromIdentifier(std::invoke(Get, detail::As<Cls>(x, name)) ? "True"
                                                                                       : "False");
        },
        [=](const TFormValue& v) -> TPublishedProperty::TStore {
          int index = MemberIndex({"False", "True"}, v);
          return [=](TComponent& x) { std::invoke(SetFn, detail::As<Cls>(x, name), index == 1); };
        }));
  }

  // Members name the ordinals 0, 1, 2, … of the enumeration, in that order.
  template <class C = void, class G, class S>
  TPublishedProperties& Enum(const char* Name, G Get, S SetFn, std::vector<std::string> Members) {
    using Cls = detail::TTargetClass<C, G>;
    using E = detail::TGetResult<G, Cls>;
    static_assert(std::is_enum_v<E>);
    std::string name = Name;
    auto p = Make(
        Name, TPublishedProperty::TKind::Enum,
        [=](const TComponent& x) {
          auto ordinal =
              static_cast<std::underlying_type_t<E>>(std::invoke(Get, detail::As<Cls>(x, name)));
          return TFormValue::FromIdentifier(
              MemberName(Members, static_cast<unsigned long long>(ordinal)));
        },
        [=](const TFormValue& v) -> TPublishedProperty::TStore {
          E value = static_cast<E>(MemberIndex(Members, v));
          return [=](TComponent& x) { std::invoke(SetFn, detail::As<Cls>(x, name), value); };
        });
    p.FMembers = std::move(Members);
    return Add(std::move(p));
  }

  // A set held as a bit mask of an unsigned integer type: bit i is Members[i].
  template <class C = void, class G, class S>
  TPublishedProperties& Set(const char* Name, G Get, S SetFn, std::vector<std::string> Members) {
    using Cls = detail::TTargetClass<C, G>;
    using M = detail::TGetResult<G, Cls>;
    static_assert(std::is_integral_v<M> && std::is_unsigned_v<M>);
    assert(Members.size() <= static_cast<std::size_t>(std::numeric_limits<M>::digits) &&
           "more set members than bits in the mask");
    std::string name = Name;
    auto p = Make(
        Name, TPublishedProperty::TKind::Set,
        [=](const TComponent& x) {
          auto mask = static_cast<unsigned long long>(std::invoke(Get, detail::As<Cls>(x, name)));
          std::vector<std::string> items;
          for (unsigned i = 0; mask != 0; ++i, mask >>= 1)
            if (mask & 1u) items.push_back(MemberName(Members, i));
          return TFormValue::FromSet(std::move(items));
        },
        [=](const TFormValue& v) -> TPublishedProperty::TStore {
          CheckKind(v, TFormValue::TKind::Set);
          M mask = 0;
          for (const auto& item : v.Items)
            mask = static_cast<M>(mask |
                                  (1ull << MemberIndex(Members, TFormValue::FromIdentifier(item))));
          return [=](TComponent& x) { std::invoke(SetFn, detail::As<Cls>(x, name), mask); };
        });
    p.FMembers = std::move(Members);
    return Add(std::move(p));
  }

  // A string list reached by reference (`TStringList& Items()`): reading
  // assigns the form's lines to it.
  template <class C = void, class G> TPublishedProperties& Strings(const char* Name, G Get) {
    using Cls = detail::TTargetClass<C, G>;
    std::string name = Name;
    return Add(Make(
        Name, TPublishedProperty::TKind::Strings,
        [=](const TComponent& x) {
          // The getter may be non-const only because it hands out the list for writing.
          auto& self = const_cast<Cls&>(detail::As<Cls>(x, name));
          return ListValue(std::invoke(Get, self));
        },
        [=](const TFormValue& v) -> TPublishedProperty::TStore {
          CheckKind(v, TFormValue::TKind::List);
          return [=, items = v.Items](TComponent& x) {
            TStringList list;
            for (const auto& s : items) list.Add(s);
            std::invoke(Get, detail::As<Cls>(x, name)).Assign(list);
          };
        }));
  }
  // A string list with a write accessor `SetItems(const TStringList&)`.
  template <class C = void, class G, class S>
  TPublishedProperties& Strings(const char* Name, G Get, S SetFn) {
    using Cls = detail::TTargetClass<C, G>;
    std::string name = Name;
    return Add(Make(
        Name, TPublishedProperty::TKind::Strings,
        [=](const TComponent& x) { return ListValue(std::invoke(Get, detail::As<Cls>(x, name))); },
        [=](const TFormValue& v) -> TPublishedProperty::TStore {
          CheckKind(v, TFormValue::TKind::List);
          return [=, items = v.Items](TComponent& x) {
            TStringList list;
            for (const auto& s : items) list.Add(s);
            std::invoke(SetFn, detail::As<Cls>(x, name), list);
          };
        }));
  }

  template <class C = void, class G, class S>
  TPublishedProperties& Binary(const char* Name, G Get, S SetFn) {
    using Cls = detail::TTargetClass<C, G>;
    static_assert(std::is_same_v<detail::TGetResult<G, Cls>, std::vector<unsigned char>>);
    std::string name = Name;
    return Add(Make(
        Name, TPublishedProperty::TKind::Binary,
        [=](const TComponent& x) {
          return TFormValue::FromBytes(std::invoke(Get, detail::As<Cls>(x, name)));
        },
        [=](const TFormValue& v) -> TPublishedProperty::TStore {
          CheckKind(v, TFormValue::TKind::Binary);
          return [=, bytes = v.Bytes](TComponent& x) {
            std::invoke(SetFn, detail::As<Cls>(x, name), bytes);
          };
        }));
  }

  // The name of the handler bound to an event (OnClick = sbtnCloseClick);
  // binding it to a method is the setter's job. Empty means unbound.
  template <class C = void, class G, class S>
  TPublishedProperties& Event(const char* Name, G Get, S SetFn) {
    using Cls = detail::TTargetClass<C, G>;
    static_assert(std::is_same_v<detail::TGetResult<G, Cls>, std::string>);
    std::string name = Name;
    return Add(Make(
        Name, TPublishedProperty::TKind::Event,
        [=](const TComponent& x) {
          return TFormValue::FromIdentifier(std::invoke(Get, detail::As<Cls>(x, name)));
        },
        [=](const TFormValue& v) -> TPublishedProperty::TStore {
          CheckKind(v, TFormValue::TKind::Identifier);
          return
              [=, s = v.Text](TComponent& x) { std::invoke(SetFn, detail::As<Cls>(x, name), s); };
        }));
  }

  // Any value the class converts itself (colours as clBtnFace or $00FF00,
  // pictures): Get returns a TFormValue, Set takes one and raises
  // EConvertError for a value it cannot take.
  template <class C = void, class G, class S>
  TPublishedProperties& Value(const char* Name, G Get, S SetFn) {
    using Cls = detail::TTargetClass<C, G>;
    static_assert(std::is_same_v<detail::TGetResult<G, Cls>, TFormValue>);
    std::string name = Name;
    return Add(Make(
        Name, TPublishedProperty::TKind::Value,
        [=](const TComponent& x) { return std::invoke(Get, detail::As<Cls>(x, name)); },
        [=](const TFormValue& v) -> TPublishedProperty::TStore {
          return [=](TComponent& x) { std::invoke(SetFn, detail::As<Cls>(x, name), v); };
        }));
  }

  // Marks the property registered last as AppliedLast.
  TPublishedProperties& AppliedLast() {
    assert(!FProperties.empty() && "AppliedLast after a property");
    FProperties.back().FAppliedLast = true;
    return *this;
  }

private:
  template <class T> static constexpr long long LowestOf() {
    return static_cast<long long>(std::numeric_limits<T>::min());
  }
  template <class T> static constexpr long long HighestOf() {
    if constexpr (std::is_unsigned_v<T> && sizeof(T) >= sizeof(long long))
      return std::numeric_limits<long long>::max();
    else
      return static_cast<long long>(std::numeric_limits<T>::max());
  }

  static TPublishedProperty Make(const char* Name, TPublishedProperty::TKind Kind,
                                 TPublishedProperty::TGetter Get,
                                 TPublishedProperty::TPreparer Prepare);
  static TFormValue ListValue(const TStringList& List);
  TPublishedProperties& Add(TPublishedProperty Property);

  std::string FClassName;
  std::vector<TPublishedProperty> FProperties;
};

// Applies form properties to Target through its published properties,
// those marked AppliedLast after the others (inside a TFormReading: when it
// finishes). Every
// property is checked before the first setter runs; a property the class does
// not publish, a value of the wrong kind, a name that is no enum or set
// member, or a number out of the property's range raises EReadError
// "Line 7: property 'FreqClasses': 70000 is out of range 0..65535" (unknown:
// "Line 4: unknown property 'Foo'") and changes nothing. A setter that raises
// undoes the properties already written (their earlier values are written
// back) and surfaces as EReadError "Line N: property 'X': <its message>".
void ReadProperties(TComponent& Target, const std::vector<TFormProperty>& Props);

// All published properties of Source in published order, each written
// whatever its value (no defaults are left out), except unbound events.
std::vector<TFormProperty> WriteProperties(const TComponent& Source);

// Root as a form object: its name, its class's table name ("TComponent"
// without a table), its properties, and as children its named owned
// components, each with its own owned components inside it.
TFormObject WriteComponent(const TComponent& Root);

// Applies Object to Root: its properties to Root, each child object to the
// component of that name owned by the component of the enclosing object (or
// else by Root). Names and class names are not changed or checked. A child
// that cannot be found raises EReadError "Line 12: component 'Label9' not
// found in 'KESGaugeDlg'". All or nothing, as ReadProperties.
void ReadComponent(TComponent& Root, const TFormObject& Object);

// One form read in several steps (a form loader reads each object as it
// makes it): while it lives, ReadProperties and ReadComponent on this thread
// keep their AppliedLast writes, and Finish applies them in the order read,
// after every other property of the form. A write that raises stops there
// with EReadError "Line N: property 'Active': <its message>". Readings nest;
// an inner one hands its writes to the outer one.
class TFormReading {
public:
  TFormReading();
  ~TFormReading();
  TFormReading(const TFormReading&) = delete;
  TFormReading& operator=(const TFormReading&) = delete;
  void Finish();

  // The writes kept so far (defined where they are applied).
  struct TKept;

private:
  friend struct TReadingAccess;
  TFormReading* FOuter;
  std::unique_ptr<TKept> FKept;
};

} // namespace kes
