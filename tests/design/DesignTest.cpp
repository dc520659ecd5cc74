/*
 * Exercises property editing, the component palette, the property editor registry and package
 * loading with small components made for the purpose. Each component publishes a table of names
 * and accessors, and editors, form text and lookups by name all reach its properties through that
 * table. Registrations made by a unit's Register routine belong to the package being loaded and go
 * when it is unloaded or its load fails. Since the registry outlives a test, a test that leaves an
 * entry behind would disturb the counts and lookups of the next.
 */
#include <kestrel/platform/design/Design.h>

#include "tests/support/Messages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kes {
namespace {

using test::ExpectThrowMessage;

// The member names are published separately as text, in this same order; a new member needs its
// name added there too.
enum class TShade : std::uint8_t { Light, Dark };

// A component with one property of each kind the editors treat apart.
class TWidget : public TComponent {
public:
  using TComponent::TComponent;
  const std::string& Caption() const { return FCaption; }
  void SetCaption(const std::string& V) { FCaption = V; }
  unsigned short Size() const { return FSize; }
  // Clamps instead of refusing, so 250 becomes 100. The parameter type sets the range that the
  // editors accept, 0..65535, and this rule applies only to values within it.
  void SetSize(unsigned short V) { FSize = V > 100 ? 100 : V; }
  TShade Shade() const { return FShade; }
  void SetShade(TShade V) { FShade = V; }
  bool Visible() const { return FVisible; }
  void SetVisible(bool V) { FVisible = V; }

  const TPublishedProperties* Published() const override {
    using T = TWidget;
    // Built once, at the first call, and shared by all instances, so the returned pointer stays
    // valid after a component is gone. The Enum names go by position: "Light" is 0 and "Dark" is
    // 1.
    static const TPublishedProperties table =
        TPublishedProperties("TWidget")
            .String("Caption", &T::Caption, &T::SetCaption)
            .Integer("Size", &T::Size, &T::SetSize)
            .Enum("Shade", &T::Shade, &T::SetShade, {"Light", "Dark"})
            .Boolean("Visible", &T::Visible, &T::SetVisible);
    return &table;
  }

private:
  std::string FCaption;
  unsigned short FSize = 0;
  TShade FShade = TShade::Light;
  bool FVisible = true;
};

// Inherits the published table unchanged, so its properties are found through the base class; only
// its C++ type and the class name it is registered under set it apart.
class TBigWidget : public TWidget {
public:
  using TWidget::TWidget;
};

// Same property names, a narrower Size and no relation to TWidget.
class TGadget : public TComponent {
public:
  using TComponent::TComponent;
  const std::string& Caption() const { return FCaption; }
  void SetCaption(const std::string& V) { FCaption = V; }
  std::uint8_t Size() const { return FSize; }
  // Has no clamp: the eight-bit parameter alone limits the value, giving the range 0..255.
  void SetSize(std::uint8_t V) { FSize = V; }
  const TPublishedProperties* Published() const override {
    static const TPublishedProperties table =
        TPublishedProperties("TGadget")
            .String("Caption", &TGadget::Caption, &TGadget::SetCaption)
            .Integer("Size", &TGadget::Size, &TGadget::SetSize);
    return &table;
  }

private:
  std::string FCaption;
  std::uint8_t FSize = 0;
};

class TCaptionEditor : public TStringProperty {
public:
  // Replaces the inherited attributes entirely. Leaving out paMultiSelect is what makes this
  // editor unusable for a selection of several components.
  TPropertyAttributes GetAttributes() override { return {TPropertyAttribute::paDialog}; }
};

// Collects the values in the order in which the editor hands them out, before any sorting that
// paSortList asks for.
std::vector<std::string> ValuesOf(TPropertyEditor& Editor) {
  std::vector<std::string> values;
  Editor.GetValues([&](const std::string& v) { values.push_back(v); });
  return values;
}

// The registry is process-wide: every test that registers does it inside a
// package and unloads it, leaving the registry empty.

// The string editor shows and stores the text as it is, in every selected component.
TEST(PropertyEditors, StringEditorWritesTheTextUnchangedIntoEverySelectedComponent) {
  TWidget a(nullptr), b(nullptr);
  a.SetCaption("first");
  b.SetCaption("second");
  auto editor = GetPropertyEditor({&a, &b}, "Caption");
  ASSERT_TRUE(editor);
  EXPECT_NE(dynamic_cast<TStringProperty*>(editor.get()), nullptr);
  EXPECT_EQ(editor->GetName(), "Caption");
  // With differing values the editor shows that of the first selected component, and AllEqual
  // tells the caller that the others differ.
  EXPECT_EQ(editor->GetValue(), "first");
  EXPECT_FALSE(editor->AllEqual());
  EXPECT_EQ(
      editor->GetAttributes(),
      (TPropertyAttributes{TPropertyAttribute::paMultiSelect, TPropertyAttribute::paRevertable}));
  EXPECT_EQ(editor->GetEditLimit(), 0);
  int modified = 0;
  editor->OnModified = [&] { ++modified; };
  // The blanks and quotes check that nothing is trimmed or parsed as a quoted form string, unlike
  // the Size and Shade editors below.
  editor->SetValue(" it's  'quoted' ");
  EXPECT_EQ(a.Caption(), " it's  'quoted' ");
  EXPECT_EQ(b.Caption(), " it's  'quoted' ");
  EXPECT_TRUE(editor->AllEqual());
  // One edit notifies once, however many components it was written into.
  EXPECT_EQ(modified, 1);
}

// Other kinds are edited as form text, through the write accessors.
TEST(PropertyEditors, GenericEditorReadsFormTextAndOffersMembers) {
  TWidget w(nullptr);
  auto size = GetPropertyEditor({&w}, "Size");
  ASSERT_TRUE(size);
  size->SetValue("250");
  EXPECT_EQ(w.Size(), 100); // the accessor's own rule
  EXPECT_EQ(size->GetValue(), "100");
  EXPECT_FALSE(size->GetAttributes().Contains(TPropertyAttribute::paValueList));
  EXPECT_TRUE(ValuesOf(*size).empty());
  // 70000 does not fit an unsigned short and is refused before the setter runs, whereas 250 above
  // fits and is clamped by it.
  ExpectThrowMessage<EConvertError>([&] { size->SetValue("70000"); },
                                    "Property 'Size': 70000 is out of range 0..65535");
  ExpectThrowMessage<EConvertError>([&] { size->SetValue("'big'"); },
                                    "Property 'Size': integer expected, found string");

  auto shade = GetPropertyEditor({&w}, "Shade");
  ASSERT_TRUE(shade);
  EXPECT_EQ(ValuesOf(*shade), (std::vector<std::string>{"Light", "Dark"}));
  EXPECT_TRUE(shade->GetAttributes().Contains(TPropertyAttribute::paValueList));
  EXPECT_TRUE(shade->GetAttributes().Contains(TPropertyAttribute::paSortList));
  // ValueList honours paSortList and so puts Dark first, while GetValues keeps the declaration
  // order.
  EXPECT_EQ(ValueList(*shade), (std::vector<std::string>{"Dark", "Light"}));
  // Member names match whatever their case.
  shade->SetValue("dark");
  EXPECT_EQ(w.Shade(), TShade::Dark);
  shade->Edit(); // steps to the next member, round to the first
  EXPECT_EQ(w.Shade(), TShade::Light);

  auto visible = GetPropertyEditor({&w}, "Visible");
  ASSERT_TRUE(visible);
  EXPECT_EQ(ValuesOf(*visible), (std::vector<std::string>{"False", "True"}));
  // Visible starts as true, the last member of False, True, so one step wraps round to False.
  visible->Edit();
  EXPECT_FALSE(w.Visible());
}

// A value one selected component refuses is written into none of them.
TEST(PropertyEditors, ValueRefusedByOneComponentChangesNone) {
  TWidget w(nullptr);
  TGadget g(nullptr);
  w.SetSize(7);
  g.SetSize(7);
  auto editor = GetPropertyEditor({&w, &g}, "Size");
  ASSERT_TRUE(editor);
  // 99 suits both components: it is below the clamp at 100 and within eight bits.
  editor->SetValue("99");
  EXPECT_EQ(w.Size(), 99);
  // 300 would be acceptable to the widget, which would clamp it to 100, but not to the gadget's
  // eight bits. The widget still holding 99 shows that the value is checked against every
  // component before the first write.
  ExpectThrowMessage<EConvertError>([&] { editor->SetValue("300"); },
                                    "Property 'Size': 300 is out of range 0..255");
  EXPECT_EQ(w.Size(), 99);
  EXPECT_EQ(g.Size(), 99);
}

// The result is null, not an exception, for an empty selection, an unknown name, a property that
// only one of the components has, and a component that publishes nothing.
TEST(PropertyEditors, NoEditorWhereThePropertyIsNotSharedOrNothingIsSelected) {
  TWidget w(nullptr);
  TGadget g(nullptr);
  EXPECT_EQ(GetPropertyEditor({}, "Caption"), nullptr);
  EXPECT_EQ(GetPropertyEditor({&w}, "Colour"), nullptr);
  EXPECT_EQ(GetPropertyEditor({&w, &g}, "Shade"), nullptr);
  TComponent plain(nullptr);
  EXPECT_EQ(GetPropertyEditor({&plain}, "Caption"), nullptr);
  // An editor made directly, not through GetPropertyEditor, has no components, so even index 0 is
  // out of bounds.
  TStringProperty unbound;
  ExpectThrowMessage<EListError>([&] { unbound.GetComponent(0); }, "List index out of bounds (0)");
}

TEST(PropertyEditors, AttributesTextListsTheMembersInDeclarationOrder) {
  // The attributes are passed in the reverse of the expected order, so the text cannot simply
  // follow the argument list.
  EXPECT_EQ(AttributesText({TPropertyAttribute::paSortList, TPropertyAttribute::paValueList}),
            "[paValueList, paSortList]");
  EXPECT_EQ(AttributesText({}), "[]");
}

// Registration order, pages, lookup by class name, creation.
TEST(Palette, PagesAndClassesKeepRegistrationOrder) {
  // The unit has no start-up or shut-down routine, only a Register routine, which runs during
  // LoadPackage.
  TPackageInfo p{"Palette",
                 "",
                 {{"Widgets", {}, {}, [] {
                     RegisterComponents("Basic", {TComponentClass::Of<TWidget>("TWidget")});
                     RegisterComponents("Extra", {TComponentClass::Of<TGadget>("TGadget")});
                     // Naming "Basic" again adds to the existing page: the pages stay Basic,
                     // Extra, and TBigWidget follows TWidget on the first.
                     RegisterComponents("Basic", {TComponentClass::Of<TBigWidget>("TBigWidget")});
                   }}}};
  LoadPackage(p);
  EXPECT_EQ(PalettePages(), (std::vector<std::string>{"Basic", "Extra"}));
  // Page names are matched without regard to case, and a page that does not exist gives an empty
  // list.
  auto basic = PaletteClasses("basic");
  ASSERT_EQ(basic.size(), 2u);
  EXPECT_EQ(basic[0].ClassName(), "TWidget");
  EXPECT_EQ(basic[1].ClassName(), "TBigWidget");
  EXPECT_TRUE(PaletteClasses("Nowhere").empty());
  ASSERT_EQ(PaletteEntries().size(), 3u);
  EXPECT_EQ(PaletteEntries()[1].Package, "Palette");

  TWidget owner(nullptr);
  // The class name is matched without regard to case too, and the new component is entered with
  // the owner given.
  TComponent* made = CreateComponent("tbigwidget", &owner);
  EXPECT_NE(dynamic_cast<TBigWidget*>(made), nullptr);
  EXPECT_EQ(owner.ComponentCount(), 1);
  ExpectThrowMessage<EClassNotFound>([] { CreateComponent("TNothing"); },
                                     "Class 'TNothing' not found");
  // A class name may be registered once across all pages, so another page does not help. The
  // refused call adds nothing, and the count stays at three.
  ExpectThrowMessage<EListError>(
      [] { RegisterComponents("Other", {TComponentClass::Of<TWidget>("TWidget")}); },
      "Class 'TWidget' is already registered");
  EXPECT_EQ(PaletteEntries().size(), 3u);

  // Takes the package's classes out of the palette, which also lets a later test register the same
  // names again.
  UnloadPackage("Palette");
  EXPECT_TRUE(PaletteEntries().empty());
  EXPECT_EQ(FindPaletteClass("TWidget"), nullptr);
}

// Published properties by name, as a form file sets them.
TEST(Palette, PropertiesAreSetByNameThroughTheirAccessors) {
  TWidget w(nullptr);
  // The text is in form syntax, so a string needs its quotes: 'a b' with quotes sets a b without
  // them, and reading it back puts them on again.
  SetPropertyText(w, "caption", "'a b'");
  // The value passes through SetSize, so 500 is stored as 100.
  SetPropertyText(w, "Size", "500");
  SetPropertyValue(w, "Shade", TFormValue::FromIdentifier("Dark"));
  EXPECT_EQ(w.Caption(), "a b");
  EXPECT_EQ(w.Size(), 100);
  EXPECT_EQ(w.Shade(), TShade::Dark);
  EXPECT_EQ(GetPropertyText(w, "Caption"), "'a b'");
  ExpectThrowMessage<EReadError>([&] { SetPropertyText(w, "Colour", "1"); },
                                 "Unknown property 'Colour' of TWidget");
  // A name outside the enumeration is refused before the setter is called, so the shade stays
  // Dark.
  ExpectThrowMessage<EConvertError>([&] { SetPropertyText(w, "Shade", "Grey"); },
                                    "Property 'Shade': 'Grey' is not one of Light, Dark");
  EXPECT_EQ(w.Shade(), TShade::Dark);
}

// The editor of a class serves its descendants; the last matching
// registration wins; a selection with different editors gets the default.
TEST(PropertyEditorRegistry, LookupFollowsClassDerivationAndRegistrationOrder) {
  // The registration is narrowed three ways: to string properties, to TWidget and its descendants,
  // and to the name Caption.
  TPackageInfo p{"Editors", "", {{"Widgets", {}, {}, [] {
                                    RegisterPropertyEditor(
                                        TPropertyType::String,
                                        TComponentClass::Of<TWidget>("TWidget"), "Caption",
                                        TPropertyEditorClass::Of<TCaptionEditor>("TCaptionEditor"));
                                  }}}};
  LoadPackage(p);
  TWidget w(nullptr);
  TBigWidget big(nullptr);
  TGadget g(nullptr);
  for (TComponent* c : std::vector<TComponent*>{&w, &big}) {
    // The property name is matched in any case, and the descendant finds the editor registered for
    // its base class.
    const TPropertyEditorClass* e = FindPropertyEditor(*c, "CAPTION");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->ClassName(), "TCaptionEditor");
  }
  // Null here means that no registration matches, not that the property cannot be edited: the
  // gadget is no TWidget, and Size is neither a string nor called Caption.
  EXPECT_EQ(FindPropertyEditor(g, "Caption"), nullptr);
  EXPECT_EQ(FindPropertyEditor(w, "Size"), nullptr);

  auto editor = GetPropertyEditor({&big}, "Caption");
  ASSERT_TRUE(editor);
  EXPECT_NE(dynamic_cast<TCaptionEditor*>(editor.get()), nullptr);
  // It lacks paMultiSelect: no editor for several components.
  EXPECT_EQ(GetPropertyEditor({&w, &big}, "Caption"), nullptr);
  // The widget alone would get TCaptionEditor and the gadget the default. As they differ, the
  // default string editor serves both, and it does allow several components.
  auto mixed = GetPropertyEditor({&w, &g}, "Caption");
  ASSERT_TRUE(mixed);
  EXPECT_EQ(dynamic_cast<TCaptionEditor*>(mixed.get()), nullptr);

  // Any string property of any component, registered later, wins.
  RegisterPropertyEditor(TPropertyType::String, std::nullopt, "",
                         TPropertyEditorClass::Of<TStringProperty>("TStringProperty"));
  // No class and an empty name match every string property, so this entry now overrides the
  // narrower one for the widget and covers the gadget as well.
  EXPECT_EQ(FindPropertyEditor(w, "Caption")->ClassName(), "TStringProperty");
  EXPECT_EQ(FindPropertyEditor(g, "Caption")->ClassName(), "TStringProperty");
  // Made outside a load, it is the process's: remove it by hand.
  EXPECT_EQ(PropertyEditorEntries().back().Package, "");
  // The empty name stands for registrations made outside a load. UnloadPackage("Editors") takes
  // only that package's entries, so without this call the final check for an empty registry would
  // fail.
  detail::UnregisterPackage("");
  UnloadPackage("Editors");
  EXPECT_TRUE(PropertyEditorEntries().empty());
}

// Start-up sections in unit order, then Register routines; shut-down in reverse.
TEST(Packages, SectionsRunInUnitOrderAndShutDownInReverse) {
  std::vector<std::string> log;
  // The observer writes to a local log, so the previous one is kept and put back before the log
  // goes out of scope.
  auto previous =
      SetSectionObserver([&](const std::string& P, const std::string& U, TPackageSection S) {
        log.push_back(P + "." + U + "." + SectionName(S));
      });
  std::vector<std::string> ran;
  // The routines capture ran by reference, as it outlives the package, but name by value, as the
  // parameter is gone once this lambda returns.
  auto unit = [&](const std::string& name, bool reg) {
    TPackageUnit u{name,
                   [&ran, name] { ran.push_back("init " + name); },
                   [&ran, name] { ran.push_back("fini " + name); },
                   {}};
    // A unit without a Register routine is passed over in that phase: B appears in neither list
    // between the entries for A and C.
    if (reg) u.Register = [&ran, name] { ran.push_back("reg " + name); };
    return u;
  };
  TPackageInfo p{"P", "", {unit("A", true), unit("B", false), unit("C", true)}};
  LoadPackage(p);
  EXPECT_TRUE(PackageLoaded("p"));
  EXPECT_EQ(LoadedPackages(), (std::vector<std::string>{"P"}));
  // The second load is refused before it runs anything; otherwise the list checked below would
  // hold "init A" twice.
  ExpectThrowMessage<EPackageError>([&] { LoadPackage(p); }, "Package 'P' is already loaded");
  UnloadPackage("P");
  EXPECT_FALSE(PackageLoaded("P"));
  ExpectThrowMessage<EPackageError>([] { UnloadPackage("P"); }, "Package 'P' is not loaded");
  SetSectionObserver(previous);

  // All units are initialized before the first Register routine runs, so a routine can rely on the
  // start-up of units listed after its own.
  EXPECT_EQ(ran,
            (std::vector<std::string>{"init A", "init B", "init C", "reg A", "reg C", "fini C",
                                      "fini B", "fini A"}));
  EXPECT_EQ(log,
            (std::vector<std::string>{"P.A.initialization", "P.B.initialization",
                                      "P.C.initialization", "P.A.Register", "P.C.Register",
                                      "P.C.finalization", "P.B.finalization", "P.A.finalization"}));
}

// A load that fails part-way leaves nothing behind and passes the error on.
TEST(Packages, FailedLoadUndoesWhatItDid) {
  std::vector<std::string> ran;
  // Unit A registers a class and then B's Register routine throws, so there are two initialized
  // units and one registration to take back.
  TPackageInfo p{
      "Broken",
      "",
      {
          {"A", [&] { ran.push_back("init A"); }, [&] { ran.push_back("fini A"); },
           [] { RegisterComponents("Page", {TComponentClass::Of<TWidget>("TWidget")}); }},
          {"B", [&] { ran.push_back("init B"); }, [&] { ran.push_back("fini B"); },
           [] { throw EListError("registration failed"); }},
      }};
  ExpectThrowMessage<EListError>([&] { LoadPackage(p); }, "registration failed");
  // Both units had finished their start-up, so both are finalized, the last one first, although
  // only B failed.
  EXPECT_EQ(ran, (std::vector<std::string>{"init A", "init B", "fini B", "fini A"}));
  // The class that A had registered successfully is withdrawn as well.
  EXPECT_TRUE(PaletteEntries().empty());
  EXPECT_FALSE(PackageLoaded("Broken"));

  // The same package can be loaded again because the failed attempt did not count as a load.
  // Clearing the list leaves only the second attempt in it.
  ran.clear();
  p.Units[1].Initialization = [] { throw EConvertError("start-up failed"); };
  ExpectThrowMessage<EConvertError>([&] { LoadPackage(p); }, "start-up failed");
  // B's start-up did not complete, so its finalization is not run; only A, which had completed, is
  // shut down, and no Register routine is reached.
  EXPECT_EQ(ran, (std::vector<std::string>{"init A", "fini A"}));
  EXPECT_FALSE(PackageLoaded("Broken"));
}

} // namespace
} // namespace kes
