#include <kestrel/platform/rtl/Published.h>

namespace kes {

void WrongClass(const std::string& Property, const TComponent& Instance) {
  std::string who =
      Instance.Name().empty() ? "this component" : "component '" + Instance.Name() + "'";
  throw EInvalidCast("Property '" + Property + "' does not belong to " + who);
}

void ConvertFail(const std::string& Reason) { throw EConvertError(Reason); }

void CheckKind(const TFormValue& Value, TFormValue::TKind Expected) {
  if (Value.Kind != Expected)
    ConvertFail(std::string(FormKindName(Expected)) + " expected, found " +
                FormKindName(Value.Kind));
}

// The first match wins and case is ignored. Boolean properties use this too, with False at 0 and
// True at 1, so "TRUE" gives 1.
int MemberIndex(const std::vector<std::string>& Members, const TFormValue& Value) {
  CheckKind(Value, TFormValue::TKind::Identifier);
  for (std::size_t i = 0; i < Members.size(); ++i)
    if (SameText(Members[i], Value.Text)) return static_cast<int>(i);
  std::string names;
  for (const auto& m : Members) names += (names.empty() ? "" : ", ") + m;
  ConvertFail("'" + Value.Text + "' is not one of " + names);
}

std::string MemberName(const std::vector<std::string>& Members, unsigned long long Ordinal) {
  // One upper bound is enough: a negative enum value arrives converted to unsigned, -1 as
  // 18446744073709551615, and fails here too.
  if (Ordinal >= Members.size())
    ConvertFail("ordinal " + std::to_string(Ordinal) + " has no member name");
  return Members[static_cast<std::size_t>(Ordinal)];
}

// --- a property ---------------------------------------------------------------

TFormValue TPublishedProperty::Get(const TComponent& Instance) const { return FGet(Instance); }

void TPublishedProperty::Set(TComponent& Instance, const TFormValue& Value) const {
  TStore store;
  try {
    store = FPrepare(Value);
  } catch (const EConvertError& e) {
    throw EConvertError("Property '" + FName + "': " + e.Message());
  }
  // Runs outside the try, so an exception from the setter reaches the caller unchanged, without
  // the property prefix.
  store(Instance);
}

bool TPublishedProperty::IsStored(const TComponent& Instance) const {
  return FKind != TKind::Event || !Get(Instance).Text.empty();
}

// --- a class's table ----------------------------------------------------------

TPublishedProperties::TPublishedProperties(std::string ClassName, const TPublishedProperties* Base)
    : FClassName(std::move(ClassName)) {
  // The entries are copied, so the base table must be complete by now, and replacing one here
  // leaves the base's own entry alone.
  if (Base) FProperties = Base->FProperties;
}

const TPublishedProperty& TPublishedProperties::operator[](int Index) const {
  if (Index < 0 || Index >= Count())
    throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
  return FProperties[static_cast<std::size_t>(Index)];
}

const TPublishedProperty* TPublishedProperties::Find(const std::string& Name) const {
  for (const auto& p : FProperties)
    if (SameText(p.Name(), Name)) return &p;
  return nullptr;
}

// Leaves the range at 0..0 and the member list empty; Integer, Enum and Set fill these in before
// calling Add.
TPublishedProperty TPublishedProperties::Make(const char* Name, TPublishedProperty::TKind Kind,
                                              TPublishedProperty::TGetter Get,
                                              TPublishedProperty::TPreparer Prepare) {
  TPublishedProperty p;
  p.FName = Name;
  p.FKind = Kind;
  p.FGet = std::move(Get);
  p.FPrepare = std::move(Prepare);
  return p;
}

TFormValue TPublishedProperties::ListValue(const TStringList& List) {
  return TFormValue::FromList(std::vector<std::string>(List.begin(), List.end()));
}

TPublishedProperties& TPublishedProperties::Add(TPublishedProperty Property) {
  // Replacing in place keeps the published order: with A, B, C inherited, registering "b" again
  // gives A, b, C.
  for (auto& p : FProperties)
    if (SameText(p.Name(), Property.Name())) {
      p = std::move(Property);
      return *this;
    }
  FProperties.push_back(std::move(Property));
  return *this;
}

// --- streaming ----------------------------------------------------------------

namespace detail {
struct TPendingWrite {
  TComponent* Target;
  const TPublishedProperty* Property;
  TPublishedProperty::TStore Store;
  int Line;
};
} // namespace detail

struct TFormReading::TKept {
  std::vector<detail::TPendingWrite> Writes;
};

struct TReadingAccess {
  static std::vector<detail::TPendingWrite>& Kept(TFormReading& R) { return R.FKept->Writes; }
};

namespace {

using detail::TPendingWrite;

thread_local TFormReading* CurrentReading = nullptr;

[[noreturn]] void LineFail(int Line, const std::string& What) {
  throw EReadError("Line " + std::to_string(Line) + ": " + What);
}

void CollectProperties(TComponent& Target, const std::vector<TFormProperty>& Props,
                       std::vector<TPendingWrite>& Writes) {
  // A component without a table accepts an empty property list, but the first property given is
  // reported as unknown.
  const TPublishedProperties* table = Target.Published();
  for (const auto& fp : Props) {
    const TPublishedProperty* p = table ? table->Find(fp.Name) : nullptr;
    if (!p) LineFail(fp.Line, "unknown property '" + fp.Name + "'");
    try {
      Writes.push_back({&Target, p, p->Prepare(fp.Value), fp.Line});
    } catch (const EConvertError& e) {
      LineFail(fp.Line, "property '" + p->Name() + "': " + e.Message());
    }
  }
}

// Queues a component's own properties before those of its children. Lookups happen before any
// store runs, so a child that a setter would create cannot be found here.
void CollectObject(TComponent& Root, TComponent& Target, const TFormObject& Object,
                   std::vector<TPendingWrite>& Writes) {
  CollectProperties(Target, Object.Properties, Writes);
  for (const auto& child : Object.Children) {
    if (child.Name.empty())
      LineFail(child.Line, "object of class '" + child.ClassName + "' has no name");
    TComponent* c = Target.FindComponent(child.Name);
    // Covers a component nested in one object but owned by the root. When Target is the root, the
    // same search has already failed.
    if (!c && &Target != &Root) c = Root.FindComponent(child.Name);
    if (!c)
      LineFail(child.Line,
               "component '" + child.Name + "' not found" +
                   (Target.Name().empty() ? "" : " in '" + Target.Name() + "'"));
    CollectObject(Root, *c, child, Writes);
  }
}

// Runs the checked writes; if a setter raises, writes the earlier values
// back (last first) so that a failed read leaves the components as they were.
void ApplyWrites(const std::vector<TPendingWrite>& Writes) {
  if (Writes.empty()) return;
  std::vector<TPublishedProperty::TStore> undo;
  undo.reserve(Writes.size());
  for (const auto& w : Writes) {
    try {
      undo.push_back(w.Property->Prepare(w.Property->Get(*w.Target)));
    } catch (const Exception&) {
      undo.emplace_back(); // a value the property cannot take back: left as the read sets it
    }
  }
  std::size_t i = 0;
  try {
    for (; i < Writes.size(); ++i) Writes[i].Store(*Writes[i].Target);
  } catch (...) {
    for (std::size_t k = i + 1; k-- > 0;) {
      if (!undo[k]) continue;
      try {
        undo[k](*Writes[k].Target);
      } catch (...) {
        // Keep undoing the rest; the first error is the one to report.
      }
    }
    try {
      throw;
    } catch (const Exception& e) {
      LineFail(Writes[i].Line, "property '" + Writes[i].Property->Name() + "': " + e.Message());
    }
  }
}

// Applies what was read, the AppliedLast writes last, or keeps those for
// the reading in progress.
void ApplyRead(std::vector<TPendingWrite> Writes) {
  std::vector<TPendingWrite> now, last;
  for (auto& w : Writes) (w.Property->AppliedLast() ? last : now).push_back(std::move(w));
  if (CurrentReading) {
    auto& kept = TReadingAccess::Kept(*CurrentReading);
    ApplyWrites(now);
    kept.insert(kept.end(), std::make_move_iterator(last.begin()),
                std::make_move_iterator(last.end()));
    return;
  }
  now.insert(now.end(), std::make_move_iterator(last.begin()), std::make_move_iterator(last.end()));
  ApplyWrites(now);
}

} // namespace

TFormReading::TFormReading() : FOuter(CurrentReading), FKept(std::make_unique<TKept>()) {
  CurrentReading = this;
}

TFormReading::~TFormReading() {
  if (CurrentReading == this) CurrentReading = FOuter;
}

void TFormReading::Finish() {
  if (CurrentReading == this) CurrentReading = FOuter;
  std::vector<TPendingWrite> writes = std::move(FKept->Writes);
  FKept->Writes.clear();
  if (FOuter) {
    auto& outer = TReadingAccess::Kept(*FOuter);
    outer.insert(outer.end(), std::make_move_iterator(writes.begin()),
                 std::make_move_iterator(writes.end()));
    return;
  }
  ApplyWrites(writes);
}

void ReadProperties(TComponent& Target, const std::vector<TFormProperty>& Props) {
  std::vector<TPendingWrite> writes;
  CollectProperties(Target, Props, writes);
  ApplyRead(std::move(writes));
}

std::vector<TFormProperty> WriteProperties(const TComponent& Source) {
  std::vector<TFormProperty> out;
  const TPublishedProperties* table = Source.Published();
  if (!table) return out;
  for (const auto& p : *table) {
    TFormValue v = p.Get(Source);
    if (p.Kind() == TPublishedProperty::TKind::Event && v.Text.empty()) continue;
    out.push_back({p.Name(), std::move(v), 0});
  }
  return out;
}

TFormObject WriteComponent(const TComponent& Root) {
  TFormObject obj;
  obj.Name = Root.Name();
  const TPublishedProperties* table = Root.Published();
  obj.ClassName = table ? table->ClassName() : "TComponent";
  obj.Properties = WriteProperties(Root);
  for (int i = 0; i < Root.ComponentCount(); ++i) {
    const TComponent* child = Root.Components(i);
    // An unnamed child is left out with everything it owns, because CollectObject refuses an
    // object without a name.
    if (!child->Name().empty()) obj.Children.push_back(WriteComponent(*child));
  }
  return obj;
}

void ReadComponent(TComponent& Root, const TFormObject& Object) {
  std::vector<TPendingWrite> writes;
  CollectObject(Root, Root, Object, writes);
  ApplyRead(std::move(writes));
}

} // namespace kes
