/*
 * Checks how components publish properties by name and how form text is read into them and written
 * back. A probe component supplies a static table that binds each name to a getter and setter; its
 * setters clamp, fall back or refuse, and count calls. The tests send form text through the reader
 * into those setters, then compare the getters, the written text or the exact error message. The
 * later tests stream a tree of owned components, where one bad value anywhere must leave the whole
 * tree as it was.
 */
#include <kestrel/platform/rtl/Published.h>

#include "tests/support/Messages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

namespace kes {
namespace {

using test::MessageOf;

// The order must match the member names given to Enum in the table, since a value is turned into
// its name by ordinal: Prompt 0, Always 1, Never 2. The fixed underlying type also lets a test
// store 7, which has no name.
enum class TBoolPlus : std::uint8_t { Prompt, Always, Never };

// A component with one property of every kind, whose setters carry rules of
// their own (clamping, falling back, refusing) and count their calls.
class TProbe : public TComponent {
public:
  using TComponent::TComponent;

  const std::string& Caption() const { return FCaption; }
  void SetCaption(const std::string& V) { ++Writes, FCaption = V; }
  double ScaleBy() const { return FScaleBy; }
  // Values within 0.0001 of zero, of either sign, fall back to 1.0: 0.00005 becomes 1.0, while 2
  // is kept.
  void SetdsScaleFactor(double V) { ++Writes, FScaleBy = std::fabs(V) <= 0.0001 ? 1.0 : V; }
  Word FreqClasses() const { return FFreqClasses; }
  // Caps at 50 without an error. The table's range check comes first, so 60 passes it and is
  // stored as 50, while 70000 is rejected before this setter is called.
  void SetdsFreqClasses(Word V) { ++Writes, FFreqClasses = V > 50 ? 50 : V; }
  int Left() const { return FLeft; }
  void SetLeft(int V) { ++Writes, FLeft = V; }
  int Tag() const { return FTag; }
  void SetTag(int V) {
    // Throws before the counter and the field are touched, so a refused value leaves no trace
    // here. The table gives Tag the full int range, which leaves this the one place that refuses
    // -1.
    if (V < 0) throw ERangeError("Tag must not be negative");
    ++Writes, FTag = V;
  }
  bool Visible() const { return FVisible; }
  void SetVisible(bool V) { ++Writes, FVisible = V; }
  TBoolPlus ShowCalcProgress() const { return FShow; }
  void SetShowCalcProgress(TBoolPlus V) { ++Writes, FShow = V; }
  // One bit per set member in the order the table lists them: fsBold is bit 0, fsItalic bit 1,
  // fsUnderline bit 2.
  unsigned char Style() const { return FStyle; }
  void SetStyle(unsigned char V) { ++Writes, FStyle = V; }
  // Hands out the list itself and has no matching setter. Reading fills it in place, so Writes
  // doesn't move for it.
  TStringList& Items() { return FItems; }
  std::vector<unsigned char> Data() const { return FData; }
  void SetData(const std::vector<unsigned char>& V) { ++Writes, FData = V; }
  std::string OnClick() const { return FOnClick; }
  void SetOnClick(const std::string& V) { ++Writes, FOnClick = V; }
  unsigned Color() const { return FColor; }
  void SetColor(unsigned V) { ++Writes, FColor = V; }

  // The table is a function-local static, built on the first call and shared by all probes. It
  // outlives any single probe, which lets tests take it from a temporary.
  const TPublishedProperties* Published() const override {
    using T = TProbe;
    // The order of these calls is the published order and gives each property its index: Caption
    // is 0, FreqClasses 2, Color 11. Tests use those indexes and the written text follows them, so
    // a new entry belongs at the end unless they are updated too.
    static const TPublishedProperties Table =
        TPublishedProperties("TProbe")
            .String("Caption", &T::Caption, &T::SetCaption)
            .Float("ScaleBy", &T::ScaleBy, &T::SetdsScaleFactor)
            .Integer("FreqClasses", &T::FreqClasses, &T::SetdsFreqClasses)
            .Integer("Left", &T::Left, &T::SetLeft, -1000, 1000)
            .Integer("Tag", &T::Tag, &T::SetTag)
            .Boolean("Visible", &T::Visible, &T::SetVisible)
            .Enum("ShowCalcProgress", &T::ShowCalcProgress, &T::SetShowCalcProgress,
                  {"Prompt", "Always", "Never"})
            .Set("Font.Style", &T::Style, &T::SetStyle, {"fsBold", "fsItalic", "fsUnderline"})
            .Strings("Items.Strings", &T::Items)
            .Binary("Picture.Data", &T::Data, &T::SetData)
            .Event("OnClick", &T::OnClick, &T::SetOnClick)
            .Value<TProbe>(
                "Color",
                [](const TProbe& p) {
                  // Color has its own pair of conversions: 0xFF is written as the identifier clRed
                  // and other values as plain integers.
                  return p.Color() == 0xFF ? TFormValue::FromIdentifier("clRed")
                                           : TFormValue::FromInteger(p.Color());
                },
                [](TProbe& p, const TFormValue& v) {
                  // Accepts clRed in any letter case or an integer from 0 to 0xFFFFFF. The rest
                  // throws from inside the conversion, so such an error appears while properties
                  // are being set and not in the earlier type check.
                  if (v.Kind == TFormValue::TKind::Identifier && SameText(v.Text, "clRed"))
                    p.SetColor(0xFF);
                  else if (v.Kind == TFormValue::TKind::Integer && v.Integer >= 0 &&
                           v.Integer <= 0xFFFFFF)
                    p.SetColor(static_cast<unsigned>(v.Integer));
                  else
                    throw EConvertError("'" + WriteFormValue(v) + "' is not a valid colour");
                });
    return &Table;
  }

  // Raised by each setter that accepts its value. A count of 0 after a failed read proves that the
  // error was found before any setter ran.
  int Writes = 0;

private:
  std::string FCaption;
  double FScaleBy = 1.0;
  Word FFreqClasses = 10;
  int FLeft = 0;
  int FTag = 0;
  bool FVisible = true;
  TBoolPlus FShow = TBoolPlus::Prompt;
  unsigned char FStyle = 0;
  TStringList FItems;
  std::vector<unsigned char> FData;
  std::string FOnClick;
  unsigned FColor = 0;
};

// A derived class adds properties after the base's and republishes one.
class TDerivedProbe : public TProbe {
public:
  using TProbe::TProbe;
  long long Extra() const { return FExtra; }
  void SetExtra(long long V) { FExtra = V; }

  const TPublishedProperties* Published() const override {
    // The qualified call fetches the base table. An unqualified Published() would call this
    // override again while its own static is still being initialised. Left is narrowed to 0..10,
    // and FreqClasses gets a range deliberately wider than Word to show how it is cut.
    static const TPublishedProperties Table =
        TPublishedProperties("TDerivedProbe", TProbe::Published())
            .Integer("Extra", &TDerivedProbe::Extra, &TDerivedProbe::SetExtra)
            .Integer("Left", &TProbe::Left, &TProbe::SetLeft, 0, 10)
            .Integer("FreqClasses", &TProbe::FreqClasses, &TProbe::SetdsFreqClasses, -5, 100000);
    return &Table;
  }

private:
  long long FExtra = 0;
};

// A component with no published properties at all.
class TPlain : public TComponent {
public:
  using TComponent::TComponent;
};

std::vector<TFormProperty> Props(const std::string& Lines) {
  return ReadFormText("object P: TProbe\n" + Lines + "\nend\n").Properties;
}

std::vector<std::string> Names(const TPublishedProperties& Table) {
  std::vector<std::string> names;
  for (const auto& p : Table) names.push_back(p.Name());
  return names;
}

// The table keeps the published order, finds names case-insensitively and
// knows each property's kind, range and members.
TEST(Published, TableDescribesProperties) {
  TProbe probe(nullptr);
  const TPublishedProperties& t = *probe.Published();
  EXPECT_EQ(t.ClassName(), "TProbe");
  EXPECT_EQ(Names(t),
            (std::vector<std::string>{"Caption", "ScaleBy", "FreqClasses", "Left", "Tag", "Visible",
                                      "ShowCalcProgress", "Font.Style", "Items.Strings",
                                      "Picture.Data", "OnClick", "Color"}));
  const TPublishedProperty* freq = t.Find("freqclasses");
  ASSERT_NE(freq, nullptr);
  // Compares addresses: the lookup must return the entry in the table itself, not an equal copy.
  EXPECT_EQ(freq, &t[2]);
  EXPECT_EQ(freq->Kind(), TPublishedProperty::TKind::Integer);
  EXPECT_EQ(freq->MinValue(), 0);
  // No range was given for FreqClasses, so the limits come from its C++ type Word. Tag likewise
  // gets those of int.
  EXPECT_EQ(freq->MaxValue(), 65535);
  EXPECT_EQ(t.Find("Left")->MinValue(), -1000);
  EXPECT_EQ(t.Find("Tag")->MaxValue(), 2147483647);
  EXPECT_EQ(t.Find("font.style")->Kind(), TPublishedProperty::TKind::Set);
  EXPECT_EQ(t.Find("ShowCalcProgress")->Members(),
            (std::vector<std::string>{"Prompt", "Always", "Never"}));
  // A dotted name is one whole name. Its first part, Font, finds nothing although Font.Style
  // exists.
  EXPECT_EQ(t.Find("Font"), nullptr);
  // Twelve entries have indexes 0 to 11, so 12 is the first one outside.
  EXPECT_EQ(MessageOf<EListError>([&] { (void)t[12]; }), "List index out of bounds (12)");
  EXPECT_EQ(TPlain(nullptr).Published(), nullptr);
}

// A derived table starts with the base's properties; republishing keeps the
// place and leaves the base table alone.
TEST(Published, DerivedTableExtendsBase) {
  TDerivedProbe d(nullptr);
  const TPublishedProperties& t = *d.Published();
  // Expects the twelve base names and then Extra. Left and FreqClasses must not show up a second
  // time for having been republished.
  std::vector<std::string> names = Names(*TProbe(nullptr).Published());
  names.push_back("Extra");
  EXPECT_EQ(Names(t), names);
  EXPECT_EQ(t.Find("Left")->MaxValue(), 10);
  EXPECT_EQ(TProbe(nullptr).Published()->Find("Left")->MaxValue(), 1000);
  // Extra is beyond 32 bits, so it shows that the full long long gets through. Caption is reached
  // through an accessor inherited from the base.
  ReadProperties(d, Props("  Extra = -5000000000\n  Caption = 'x'\n  Left = 7"));
  EXPECT_EQ(d.Extra(), -5000000000LL);
  EXPECT_EQ(d.Caption(), "x");
  // 11 would fit the base's range of -1000..1000, so this error can only come from the republished
  // entry.
  EXPECT_EQ(MessageOf<EReadError>([&] { ReadProperties(d, Props("  Left = 11")); }),
            "Line 2: property 'Left': 11 is out of range 0..10");
  // A range wider than the C++ type is cut to the type, never wrapped.
  EXPECT_EQ(t.Find("FreqClasses")->MinValue(), 0);
  EXPECT_EQ(t.Find("FreqClasses")->MaxValue(), 65535);
  EXPECT_EQ(MessageOf<EReadError>([&] { ReadProperties(d, Props("  FreqClasses = 70000")); }),
            "Line 2: property 'FreqClasses': 70000 is out of range 0..65535");
}

// Reading goes through the write accessors, so their rules apply.
TEST(Published, ReadUsesSetters) {
  TProbe p(nullptr);
  ReadProperties(p,
                 Props("  Caption = 'It''s'\n"
                       "  ScaleBy = 2\n"
                       "  FreqClasses = 60\n"
                       "  Left = -1000\n"
                       "  Visible = false\n"
                       "  ShowCalcProgress = never\n"
                       "  Font.Style = [fsUnderline, fsBold]\n"
                       "  Items.Strings = (\n    'Default'\n    '5')\n"
                       "  Picture.Data = {0A1B}\n"
                       "  OnClick = sbtnCloseClick\n"
                       "  Color = clRed"));
  EXPECT_EQ(p.Caption(), "It's");
  EXPECT_EQ(p.ScaleBy(), 2.0); // an integer is a valid float
  EXPECT_EQ(p.FreqClasses(), 50);
  EXPECT_EQ(p.Left(), -1000);
  EXPECT_FALSE(p.Visible());
  EXPECT_EQ(p.ShowCalcProgress(), TBoolPlus::Never);
  // The text lists fsUnderline before fsBold, but the bits follow the table: bit 2 plus bit 0
  // gives 0b101.
  EXPECT_EQ(p.Style(), 0b101);
  EXPECT_EQ(p.Items().Text(), "Default\n5\n");
  EXPECT_EQ(p.Data(), (std::vector<unsigned char>{0x0A, 0x1B}));
  EXPECT_EQ(p.OnClick(), "sbtnCloseClick");
  EXPECT_EQ(p.Color(), 0xFFu);
  // The text holds eleven properties; Tag is missing from it. Leaving out Items gives ten setter
  // calls.
  EXPECT_EQ(p.Writes, 10); // every property read but Items (a list filled in place)

  // Takes the other branches: a scale below the threshold, a class count of zero, and a colour
  // given as a number instead of a name.
  ReadProperties(p, Props("  ScaleBy = 0.00005\n  FreqClasses = 0\n  Color = 128"));
  EXPECT_EQ(p.ScaleBy(), 1.0);
  EXPECT_EQ(p.FreqClasses(), 0);
  EXPECT_EQ(p.Color(), 128u);
}

// Every property is written, in published order, whatever its value; only an
// unbound event has nothing to write.
TEST(Published, WriteAllInPublishedOrder) {
  TProbe p(nullptr);
  p.SetName("Probe1");
  p.Items().Add("a");
  std::string expected = "object Probe1: TProbe\n"
                         "  Caption = ''\n"
                         "  ScaleBy = 1.0\n"
                         "  FreqClasses = 10\n"
                         "  Left = 0\n"
                         "  Tag = 0\n"
                         "  Visible = True\n"
                         "  ShowCalcProgress = Prompt\n"
                         "  Font.Style = []\n"
                         "  Items.Strings = (\n"
                         "    'a')\n"
                         "  Picture.Data = {}\n"
                         "  Color = 0\n"
                         "end\n";
  EXPECT_EQ(WriteFormText(WriteComponent(p)), expected);
  // OnClick is still empty here, which is why the expected text goes from Picture.Data straight to
  // Color.
  EXPECT_FALSE(p.Published()->Find("OnClick")->IsStored(p));

  p.SetOnClick("sbtnCloseClick");
  p.SetStyle(0b011);
  p.SetShowCalcProgress(TBoolPlus::Always);
  EXPECT_TRUE(p.Published()->Find("OnClick")->IsStored(p));
  std::vector<TFormProperty> props = WriteProperties(p);
  // With OnClick bound, all twelve properties are written and positions equal table indexes.
  // ASSERT stops the test here, as the lines below index into the vector.
  ASSERT_EQ(props.size(), 12u);
  EXPECT_EQ(props[6].Value, TFormValue::FromIdentifier("Always"));
  EXPECT_EQ(props[7].Value, TFormValue::FromSet({"fsBold", "fsItalic"}));
  EXPECT_EQ(props[10].Name, "OnClick");

  // What is written reads back into a fresh component as the same values.
  TProbe q(nullptr);
  ReadComponent(q, ReadFormText(WriteFormText(WriteComponent(p))));
  // Compares the properties as form values, which covers all twelve at once. Component names are
  // not part of this comparison.
  EXPECT_EQ(WriteProperties(q), props);
}

// A value that does not fit its property names the line and the property,
// and a failed read changes nothing, not even the properties before it.
TEST(Published, ReadErrorsChangeNothing) {
  struct Case {
    const char* name;
    const char* lines;
    const char* message;
  };
  const Case cases[] = {
      {"Unknown", "  Caption = 'x'\n  Foo = 1", "Line 3: unknown property 'Foo'"},
      {"StringForInteger", "  FreqClasses = '5'",
       "Line 2: property 'FreqClasses': integer expected, found string"},
      {"FloatForInteger", "  FreqClasses = 5.0",
       "Line 2: property 'FreqClasses': integer expected, found float"},
      {"WordTooLarge", "  Caption = 'x'\n  FreqClasses = 65536",
       "Line 3: property 'FreqClasses': 65536 is out of range 0..65535"},
      {"WordNegative", "  FreqClasses = -1",
       "Line 2: property 'FreqClasses': -1 is out of range 0..65535"},
      {"IntTooLarge", "  Tag = 2147483648",
       "Line 2: property 'Tag': 2147483648 is out of range -2147483648..2147483647"},
      {"OwnRange", "  Left = 1001", "Line 2: property 'Left': 1001 is out of range -1000..1000"},
      {"StringForFloat", "  ScaleBy = 'big'",
       "Line 2: property 'ScaleBy': float expected, found string"},
      {"IdentifierForString", "  Caption = Percentage",
       "Line 2: property 'Caption': string expected, found identifier"},
      {"NotBoolean", "  Visible = Maybe",
       "Line 2: property 'Visible': 'Maybe' is not one of False, True"},
      {"IntegerForBoolean", "  Visible = 1",
       "Line 2: property 'Visible': identifier expected, found integer"},
      {"NotMember", "  ShowCalcProgress = Sometimes",
       "Line 2: property 'ShowCalcProgress': 'Sometimes' is not one of Prompt, Always, Never"},
      {"OrdinalForEnum", "  ShowCalcProgress = 1",
       "Line 2: property 'ShowCalcProgress': identifier expected, found integer"},
      {"NotSetMember", "  Font.Style = [fsBold, fsStrikeOut]",
       "Line 2: property 'Font.Style': 'fsStrikeOut' is not one of fsBold, fsItalic, fsUnderline"},
      {"IdentifierForSet", "  Font.Style = fsBold",
       "Line 2: property 'Font.Style': set expected, found identifier"},
      {"StringForStrings", "  Items.Strings = 'a'",
       "Line 2: property 'Items.Strings': list expected, found string"},
      {"ListForBinary", "  Picture.Data = ()",
       "Line 2: property 'Picture.Data': binary data expected, found list"},
      {"StringForEvent", "  OnClick = 'x'",
       "Line 2: property 'OnClick': identifier expected, found string"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh probe for each case keeps Writes at 0 to start with and stops one case from
    // affecting the next.
    TProbe p(nullptr);
    std::vector<TFormProperty> before = WriteProperties(p);
    EXPECT_EQ(MessageOf<EReadError>([&] { ReadProperties(p, Props(c.lines)); }), c.message);
    // Stronger than comparing values: the bad value has to be found before the first setter call,
    // not written and then undone.
    EXPECT_EQ(p.Writes, 0);
    EXPECT_EQ(WriteProperties(p), before);
  }
}

// A setter that raises undoes the properties already written; its message
// comes out with the line and the property.
TEST(Published, SetterErrorRollsBack) {
  TProbe p(nullptr);
  // Starts from values other than the defaults, so that a rollback to defaults would not pass for
  // a rollback to the old state.
  ReadProperties(p, Props("  Caption = 'old'\n  FreqClasses = 20\n  Items.Strings = ('x')"));
  std::vector<TFormProperty> before = WriteProperties(p);
  EXPECT_EQ(MessageOf<EReadError>([&] {
              // Tag comes last and -1 lies within its int range, so the failure comes from the
              // setter after the three properties before it. Items must get its 'x' back too,
              // though it has no setter.
              ReadProperties(
                  p,
                  Props("  Caption = 'new'\n  FreqClasses = 30\n  Items.Strings = ()\n  Tag = -1"));
            }),
            "Line 5: property 'Tag': Tag must not be negative");
  EXPECT_EQ(WriteProperties(p), before);
  // clPurple is a well-formed identifier that the Color conversion refuses. Its EConvertError
  // reaches the caller as an EReadError with line and property in front.
  EXPECT_EQ(MessageOf<EReadError>(
                [&] { ReadProperties(p, Props("  Caption = 'new'\n  Color = clPurple")); }),
            "Line 3: property 'Color': 'clPurple' is not a valid colour");
  EXPECT_EQ(p.Caption(), "old");
}

// Set and Get called directly: the same checks, without a line.
TEST(Published, DirectAccess) {
  TProbe p(nullptr);
  const TPublishedProperty& freq = *p.Published()->Find("FreqClasses");
  freq.Set(p, TFormValue::FromInteger(42));
  EXPECT_EQ(p.FreqClasses(), 42);
  EXPECT_EQ(freq.Get(p), TFormValue::FromInteger(42));
  // Without form text there is no line to report, so the error is an EConvertError that starts
  // with the property name.
  EXPECT_EQ(MessageOf<EConvertError>([&] { freq.Set(p, TFormValue::FromInteger(70000)); }),
            "Property 'FreqClasses': 70000 is out of range 0..65535");
  EXPECT_EQ(p.FreqClasses(), 42);

  TPlain other(nullptr);
  other.SetName("Table1");
  // The entry is bound to TProbe accessors, so a component of another class has to be refused
  // before they are called.
  EXPECT_EQ(MessageOf<EInvalidCast>([&] { freq.Get(other); }),
            "Property 'FreqClasses' does not belong to component 'Table1'");
  EXPECT_EQ(MessageOf<EReadError>([&] { ReadProperties(other, Props("  Caption = 'x'")); }),
            "Line 2: unknown property 'Caption'");
  EXPECT_TRUE(WriteProperties(other).empty());

  // A value no member name describes cannot be written.
  p.SetShowCalcProgress(static_cast<TBoolPlus>(7));
  // The three members have ordinals 0 to 2, so 7 has no name and writing must fail instead of
  // producing text that could not be read back.
  EXPECT_EQ(MessageOf<EConvertError>([&] { WriteProperties(p); }), "ordinal 7 has no member name");
}

// A component and the components it owns stream as one object tree.
class ComponentTree : public testing::Test {
protected:
  // The owner passed to each constructor shapes the tree: Form1 owns Panel2, Label1 and the
  // unnamed probe, and Panel2 owns Gauge1.
  ComponentTree() {
    Form.SetName("Form1");
    Panel = new TProbe(&Form);
    Panel->SetName("Panel2");
    Gauge = new TProbe(Panel);
    Gauge->SetName("Gauge1");
    Label = new TProbe(&Form);
    Label->SetName("Label1");
    new TProbe(&Form); // unnamed: not streamed
  }

  TProbe Form{nullptr};
  TProbe* Panel;
  TProbe* Gauge;
  TProbe* Label;
};

TEST_F(ComponentTree, WritesOwnedTree) {
  Gauge->SetCaption("g");
  TFormObject obj = WriteComponent(Form);
  EXPECT_EQ(obj.Name, "Form1");
  EXPECT_EQ(obj.ClassName, "TProbe");
  // Form1 owns three components, but the unnamed one is left out, so two children remain, in the
  // order they were created.
  ASSERT_EQ(obj.Children.size(), 2u);
  EXPECT_EQ(obj.Children[0].Name, "Panel2");
  EXPECT_EQ(obj.Children[1].Name, "Label1");
  ASSERT_EQ(obj.Children[0].Children.size(), 1u);
  EXPECT_EQ(obj.Children[0].Children[0].FindProperty("Caption")->Value.Text, "g");

  TPlain plain(nullptr);
  plain.SetName("Plain");
  // Declared after its owner, so it is destroyed first when the test ends.
  TProbe inside(&plain);
  inside.SetName("Inside");
  TFormObject p = WriteComponent(plain);
  // TPlain has no table to take a class name from, so TComponent is written. Its children are
  // still streamed.
  EXPECT_EQ(p.ClassName, "TComponent");
  EXPECT_TRUE(p.Properties.empty());
  EXPECT_EQ(p.Children.at(0).Name, "Inside");
}

TEST_F(ComponentTree, ReadsByName) {
  // Gauge1 lies in Panel2 in the text; Label1 is found through the root even
  // when nested under a component that does not own it.
  ReadComponent(Form,
                ReadFormText("object Form1: TProbe\n"
                             "  Caption = 'form'\n"
                             "  object Panel2: TProbe\n"
                             "    Left = 3\n"
                             "    object gauge1: TProbe\n"
                             "      Caption = 'gauge'\n"
                             "    end\n"
                             "    object Label1: TProbe\n"
                             "      Tag = 9\n"
                             "    end\n"
                             "  end\n"
                             "end\n"));
  // The values land in the components the fixture made, matched by name without regard to case:
  // gauge1 in the text reaches Gauge1.
  EXPECT_EQ(Form.Caption(), "form");
  EXPECT_EQ(Panel->Left(), 3);
  EXPECT_EQ(Gauge->Caption(), "gauge");
  EXPECT_EQ(Label->Tag(), 9);
}

TEST_F(ComponentTree, ReadErrorsChangeNothing) {
  struct Case {
    const char* name;
    const char* text;
    const char* message;
  };
  // The cases fail at different stages: finding a component, checking a value, and running a
  // setter. In ChildSetter the Tag is refused only by its setter, so the captions of both Form1
  // and Label1 have to be back to their old values afterwards.
  const Case cases[] = {
      {"NotOwned", "object Form1: TProbe\n  Caption = 'x'\n  object Label9: TLabel\n  end\nend",
       "Line 3: component 'Label9' not found in 'Form1'"},
      {"NestedNotOwned",
       "object Form1: TProbe\n  object Panel2: TProbe\n    object Gauge7: TProbe\n    end\n  "
       "end\nend",
       "Line 3: component 'Gauge7' not found in 'Panel2'"},
      {"Unnamed", "object Form1: TProbe\n  object TLabel\n  end\nend",
       "Line 2: object of class 'TLabel' has no name"},
      {"ChildProperty",
       "object Form1: TProbe\n  Caption = 'x'\n  object Panel2: TProbe\n    object Gauge1: TProbe\n"
       "      FreqClasses = 99999\n    end\n  end\nend",
       "Line 5: property 'FreqClasses': 99999 is out of range 0..65535"},
      {"ChildSetter",
       "object Form1: TProbe\n  Caption = 'x'\n  object Label1: TProbe\n    Caption = 'y'\n    Tag "
       "= -3\n  end\nend",
       "Line 5: property 'Tag': Tag must not be negative"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(MessageOf<EReadError>([&] { ReadComponent(Form, ReadFormText(c.text)); }), c.message);
    // The cases share one tree, so a caption left behind by one case would also show up in the
    // next.
    EXPECT_EQ(Form.Caption(), "");
    EXPECT_EQ(Label->Caption(), "");
  }
}

} // namespace
} // namespace kes
