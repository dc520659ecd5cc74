/*
 * Checks the text format of object trees in both directions, from text to a tree of TFormObject
 * and back, together with the reader and writer of a lone value. Tables of named cases go to the
 * reader or the writer, and the resulting value or the whole error message is compared. ValueOf
 * and OneProperty wrap a single value in a minimal form, so the value table also passes through
 * the full reader and writer. The last test mangles a sample at random and compares whatever still
 * reads with its own round trip.
 */
#include <kestrel/platform/rtl/FormFile.h>

#include <kestrel/platform/rtl/SysUtils.h>

#include "tests/support/Messages.h"

#include <gtest/gtest.h>

#include <random>

namespace kes {
namespace {

using test::MessageOf;

// The value of the only property of a one-property form.
TFormValue ValueOf(const std::string& ValueText) {
  TFormObject root = ReadFormText("object A: TA\n  P = " + ValueText + "\nend\n");
  // Only a non-fatal check is possible here, as gtest's fatal assertions need a function returning
  // void. If no property was read, at(0) throws and the calling test fails instead of reading past
  // the vector.
  EXPECT_EQ(root.Properties.size(), 1u);
  return root.Properties.at(0).Value;
}

// Builds a small tree that can be written around one value: object A of class TA with property P.
// The property's line is 0 because it was not read from text.
TFormObject OneProperty(const TFormValue& Value) {
  TFormObject root;
  root.Name = "A";
  root.ClassName = "TA";
  root.Properties.push_back({"P", Value, 0});
  return root;
}

// The reader's view of the sample layout: names, classes, nesting, kinds, lines.
TEST(FormFile, ReadsNestedObjects) {
  // END and End close objects here as well as end, so keywords have to match in any letter case.
  TFormObject root = ReadFormText("object KESGaugeDlg: TKESGaugeDlg\n"
                                  "  Left = 133\n"
                                  "  Font.Style = [fsBold]\n"
                                  "  OnActivate = FormActivate\n"
                                  "  object Panel2: TPanel\n"
                                  "    object Gauge1: TGauge\n"
                                  "      Progress = 0\n"
                                  "    end\n"
                                  "  end\n"
                                  "  object TImage\n"
                                  "  END\n"
                                  "End\n");
  EXPECT_EQ(root.Name, "KESGaugeDlg");
  EXPECT_EQ(root.ClassName, "TKESGaugeDlg");
  EXPECT_EQ(root.Line, 1);
  ASSERT_EQ(root.Properties.size(), 3u);
  EXPECT_EQ(root.Properties[1].Name, "Font.Style");
  EXPECT_EQ(root.Properties[1].Line, 3);
  EXPECT_EQ(root.Properties[1].Value.Line, 3);
  EXPECT_EQ(root.Properties[2].Value, TFormValue::FromIdentifier("FormActivate"));
  ASSERT_EQ(root.Children.size(), 2u);
  const TFormObject& gauge = root.Children[0].Children.at(0);
  EXPECT_EQ(gauge.Name, "Gauge1");
  EXPECT_EQ(gauge.Line, 6);
  EXPECT_EQ(gauge.Properties.at(0).Line, 7);
  // With no colon after it, the single word is the class, and the name stays empty.
  EXPECT_EQ(root.Children[1].Name, "");
  EXPECT_EQ(root.Children[1].ClassName, "TImage");
  // The lookup ignores case and takes the whole dotted name. It returns the address of the element
  // inside Properties, so adding properties to the vector can leave such a pointer dangling.
  EXPECT_EQ(root.FindProperty("font.style"), &root.Properties[1]);
  EXPECT_EQ(root.FindProperty("Top"), nullptr);
}

// Each value kind reads to the value named, and writes back to the same value.
TEST(FormFile, ValueKindsReadAndRoundTrip) {
  struct Case {
    const char* name;
    const char* text;
    TFormValue expected;
  };
  // A minus sign belongs to the number before its range is checked: 9223372036854775808 fits only
  // when negated, and the expected value is written as -9223372036854775807LL - 1 because C++ has
  // no negative literals. Character codes are Unicode code points stored as UTF-8, so #233 becomes
  // the bytes C3 A9. The string for #9#0 needs its explicit length 2, or construction would stop
  // at the zero byte. Numbers in a list keep their spelling, as $1F shows. Hex digits pair up
  // across spaces and line ends, so 1 and B on separate lines give 0x1B.
  const Case cases[] = {
      {"Integer", "133", TFormValue::FromInteger(133)},
      {"NegativeInteger", "-13", TFormValue::FromInteger(-13)},
      {"PlusInteger", "+7", TFormValue::FromInteger(7)},
      {"Hex", "$00FF8000", TFormValue::FromInteger(0xFF8000)},
      {"NegativeHex", "-$10", TFormValue::FromInteger(-16)},
      {"Int64Max", "9223372036854775807", TFormValue::FromInteger(9223372036854775807LL)},
      {"Int64Min", "-9223372036854775808", TFormValue::FromInteger(-9223372036854775807LL - 1)},
      {"HexInt64Min", "-$8000000000000000", TFormValue::FromInteger(-9223372036854775807LL - 1)},
      {"Float", "2.5", TFormValue::FromFloat(2.5)},
      {"NegativeFloat", "-0.5", TFormValue::FromFloat(-0.5)},
      {"FloatTenth", "0.1", TFormValue::FromFloat(0.1)},
      {"Exponent", "1.5E+20", TFormValue::FromFloat(1.5e20)},
      {"ExponentOnly", "1e-05", TFormValue::FromFloat(1e-5)},
      {"LargeFloat", "1.7976931348623157e308", TFormValue::FromFloat(1.7976931348623157e308)},
      {"String", "'Percentage Complete'", TFormValue::FromString("Percentage Complete")},
      {"EmptyString", "''", TFormValue::FromString("")},
      {"Quote", "'It''s'", TFormValue::FromString("It's")},
      {"OnlyQuote", "''''", TFormValue::FromString("'")},
      {"CharCodes", "'a'#13#10'b'", TFormValue::FromString("a\r\nb")},
      {"CodesOnly", "#9#0", TFormValue::FromString(std::string("\t\0", 2))},
      {"CodeAsUtf8", "'caf'#233", TFormValue::FromString("caf\xC3\xA9")},
      {"FourByteCode", "#128512", TFormValue::FromString("\xF0\x9F\x98\x80")},
      {"RawUtf8", "'caf\xC3\xA9'", TFormValue::FromString("caf\xC3\xA9")},
      {"Hint", "'Clear Plot|'", TFormValue::FromString("Clear Plot|")},
      {"Continued", "'first ' +\n    'second'", TFormValue::FromString("first second")},
      {"ContinuedCodes", "'a' + #13 +\n'b'", TFormValue::FromString("a\rb")},
      {"True", "True", TFormValue::FromIdentifier("True")},
      {"Colour", "clBtnFace", TFormValue::FromIdentifier("clBtnFace")},
      {"DottedIdentifier", "Form2.Table1", TFormValue::FromIdentifier("Form2.Table1")},
      {"Set", "[fsBold, fsItalic]", TFormValue::FromSet({"fsBold", "fsItalic"})},
      {"SetOverLines", "[biSystemMenu,\n  biMinimize ]",
       TFormValue::FromSet({"biSystemMenu", "biMinimize"})},
      {"EmptySet", "[]", TFormValue::FromSet({})},
      {"List", "(\n    'Default'\n    '5 classes')",
       TFormValue::FromList({"Default", "5 classes"})},
      {"ListOneLine", "('a' 'b''c' 'd'#10)", TFormValue::FromList({"a", "b'c", "d\n"})},
      {"ListContinued", "('a' +\n 'b' 'c')", TFormValue::FromList({"ab", "c"})},
      {"ListNumbers", "(35 -2 $1F 2.5)", TFormValue::FromList({"35", "-2", "$1F", "2.5"})},
      {"EmptyList", "()", TFormValue::FromList({})},
      {"Binary", "{0A1B2c}", TFormValue::FromBytes({0x0A, 0x1B, 0x2C})},
      {"BinaryOverLines", "{\n  0A 1\n  B\n  2C}", TFormValue::FromBytes({0x0A, 0x1B, 0x2C})},
      {"EmptyBinary", "{}", TFormValue::FromBytes({})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TFormValue v;
    ASSERT_NO_THROW(v = ValueOf(c.text));
    EXPECT_EQ(v, c.expected);
    // A value that runs over several lines reports the line it starts on.
    EXPECT_EQ(v.Line, 2);
    TFormObject again = ReadFormText(WriteFormText(OneProperty(v)));
    EXPECT_EQ(again.Properties.at(0).Value, c.expected);
    EXPECT_EQ(ReadFormValue(WriteFormValue(v)), c.expected);
  }
}

// The layout the writer produces: two spaces per level, lists one item a
// line, long binary data in lines of 32 bytes, floats always with a '.' or
// an exponent so that they read back as floats.
TEST(FormFile, WriterLayout) {
  TFormObject root;
  root.Name = "KESGaugeDlg";
  root.ClassName = "TKESGaugeDlg";
  // ScaleBy is the whole number 2 held as a float and must come out as 2.0, because plain 2 would
  // read back as an integer. Picture.Data has 33 bytes, one more than a line holds, to force a
  // second line; Small has two and stays on the property's own line.
  root.Properties = {
      {"Left", TFormValue::FromInteger(-133), 0},
      {"ScaleBy", TFormValue::FromFloat(2), 0},
      {"Tiny", TFormValue::FromFloat(1e-5), 0},
      {"Caption", TFormValue::FromString("It's\r\n"), 0},
      {"Font.Style", TFormValue::FromSet({"fsBold", "fsItalic"}), 0},
      {"Items.Strings", TFormValue::FromList({"Default", "5"}), 0},
      {"Picture.Data", TFormValue::FromBytes(std::vector<unsigned char>(33, 0xAB)), 0},
      {"Small", TFormValue::FromBytes({1, 2}), 0},
      {"OnActivate", TFormValue::FromIdentifier("FormActivate"), 0},
  };
  TFormObject label;
  label.Name = "Label1";
  label.ClassName = "TLabel";
  label.Properties = {{"Visible", TFormValue::FromIdentifier("False"), 0}};
  TFormObject unnamed;
  unnamed.ClassName = "TImage";
  label.Children.push_back(unnamed);
  root.Children.push_back(label);

  std::string ab32;
  for (int i = 0; i < 32; ++i) ab32 += "AB";
  const std::string expected = "object KESGaugeDlg: TKESGaugeDlg\n"
                               "  Left = -133\n"
                               "  ScaleBy = 2.0\n"
                               "  Tiny = 1e-05\n"
                               "  Caption = 'It''s'#13#10\n"
                               "  Font.Style = [fsBold, fsItalic]\n"
                               "  Items.Strings = (\n"
                               "    'Default'\n"
                               "    '5')\n"
                               "  Picture.Data = {\n"
                               "    " +
      ab32 +
      "\n"
      "    AB}\n"
      "  Small = {0102}\n"
      "  OnActivate = FormActivate\n"
      "  object Label1: TLabel\n"
      "    Visible = False\n"
      "    object TImage\n"
      "    end\n"
      "  end\n"
      "end\n";
  EXPECT_EQ(WriteFormText(root), expected);
  EXPECT_EQ(ReadFormText(expected), root);
}

// Long strings are split into lines joined by '+', never inside a UTF-8
// sequence, and read back whole.
TEST(FormFile, LongStringsSplitAndRejoin) {
  std::string s;
  for (int i = 0; i < 40; ++i) s += "x\xC3\xA9'#"; // 5 bytes each, quote and hash included
  s += "\r\n";
  std::string text = WriteFormText(OneProperty(TFormValue::FromString(s)));
  // Makes sure that a split took place; without one the checks on each line below would prove
  // nothing about splitting.
  EXPECT_NE(text.find("' +\n    '"), std::string::npos);
  std::size_t lineStart = 0;
  // Walks the text line by line. The step searches from lineStart, so the body has to move
  // lineStart past the newline, or the same newline would be found again for ever.
  for (std::size_t nl = text.find('\n'); nl != std::string::npos; nl = text.find('\n', lineStart)) {
    std::string line = text.substr(lineStart, nl - lineStart);
    // The bound is 4 spaces of indent, 64 bytes that may all be doubled quotes, and 4 more for the
    // two enclosing quotes and the space and plus sign: 136 in all.
    EXPECT_LE(line.size(), 4u + 2u * 64u + 4u) << line;
    // Every line is whole UTF-8: no line starts with a continuation byte.
    std::size_t first = line.find_first_not_of(' ');
    if (first != std::string::npos && line[first] == '\'' && first + 1 < line.size()) {
      // UTF-8 continuation bytes have 10 as their top two bits, so masking with 0xC0 gives 0x80
      // for them: A9 gives 0x80, while the lead byte C3 gives 0xC0.
      EXPECT_NE(static_cast<unsigned char>(line[first + 1]) & 0xC0, 0x80) << line;
    }
    lineStart = nl + 1;
  }
  EXPECT_EQ(ReadFormText(text).Properties.at(0).Value.Text, s);
  // A lone value stays on one line.
  EXPECT_EQ(WriteFormValue(TFormValue::FromString(s)).find('\n'), std::string::npos);
}

// CR LF and lone CR both end a line, so line numbers stay right in files
// from any system.
TEST(FormFile, LineEndsCounted) {
  for (const char* eol : {"\n", "\r\n", "\r"}) {
    SCOPED_TRACE(testing::PrintToString(eol));
    std::string e = eol;
    TFormObject root = ReadFormText("object A: TA" + e + e + "  Left = 1" + e + "end" + e);
    EXPECT_EQ(root.Properties.at(0).Line, 3);
    EXPECT_EQ(MessageOf<EReadError>(
                  [&] { ReadFormText("object A: TA" + e + e + "  Caption = 'x" + e + "end"); }),
              "Line 3: unterminated string");
  }
  // An editor's byte order mark does not count as text.
  EXPECT_EQ(ReadFormText("\xEF\xBB\xBFobject A: TA\nend").Name, "A");
}

// Every kind of malformed text names its line and what is wrong.
TEST(FormFile, ReadErrors) {
  struct Case {
    const char* name;
    std::string text;
    const char* message;
  };
  auto body = [](const std::string& lines) { return "object A: TA\n" + lines + "\nend\n"; };
  const Case cases[] = {
      {"Empty", "", "Line 1: the form text is empty"},
      {"OnlySpace", "  \n\n\t", "Line 1: the form text is empty"},
      {"NoObject", "\nobjects A: TA\nend", "Line 2: 'object' expected, found 'objects'"},
      {"UnterminatedString", body("  Left = 1\n  Caption = 'abc"), "Line 3: unterminated string"},
      {"UnterminatedAtEnd", "object A: TA\n  Caption = 'abc", "Line 2: unterminated string"},
      {"NoEnd", "object A: TA\n  Left = 1\n", "Line 1: object 'A' is not closed by 'end'"},
      {"NoOuterEnd", "object A: TA\n  object B: TB\n  end\n",
       "Line 1: object 'A' is not closed by 'end'"},
      {"NoInnerEnd", "object A: TA\n  object TB\n", "Line 2: object 'TB' is not closed by 'end'"},
      {"StrayToken", body("  Left = 1\n  ]"), "Line 3: unexpected ']'"},
      {"StrayNumber", body("  5 = 1"), "Line 2: unexpected '5'"},
      {"StrayControl", body("\x01"), "Line 2: unexpected character #1"},
      {"StrayString", body("  'x'"), "Line 2: unexpected string"},
      {"MissingEquals", body("  Left 5"), "Line 2: '=' expected after 'Left', found '5'"},
      {"MissingEqualsAtEnd", "object A: TA\n  Left",
       "Line 2: '=' expected after 'Left', found end of text"},
      {"MissingValue", body("  Left =\n  Top = 1"), "Line 2: value expected for 'Left'"},
      {"BadValue", body("  Left = ]"), "Line 2: value expected for 'Left', found ']'"},
      {"BadName", body("  Font. = 1"), "Line 2: invalid name 'Font.'"},
      {"BadObjectName", "object A.B: TA\nend", "Line 1: invalid name 'A.B'"},
      {"NoObjectName", "object : TA\nend", "Line 1: object name expected, found ':'"},
      {"NoClassName", "object A:\n", "Line 2: class name expected after ':', found end of text"},
      {"TrailingText", "object A: TA\nend\n\nobject B: TB\nend",
       "Line 4: text after the end of the root object"},
      {"NumberLetters", body("  Left = 12x"), "Line 2: invalid number '12x'"},
      {"TwoPoints", body("  Left = 1.2.3"), "Line 2: invalid number '1.2.3'"},
      {"NoFraction", body("  Left = 1."), "Line 2: invalid number '1.'"},
      {"NoExponent", body("  Left = 1e+"), "Line 2: invalid number '1e+'"},
      {"LoneSign", body("  Left = - 1"), "Line 2: invalid number '-'"},
      {"LoneDollar", body("  Left = $"), "Line 2: invalid number '$'"},
      {"BadHex", body("  Left = $1G"), "Line 2: invalid number '$1G'"},
      {"HexFraction", body("  Left = $1.5"), "Line 2: invalid number '$1.5'"},
      {"IntegerOverflow", body("  Left = 9223372036854775808"),
       "Line 2: number out of range '9223372036854775808'"},
      {"HexOverflow", body("  Left = $8000000000000000"),
       "Line 2: number out of range '$8000000000000000'"},
      {"FloatOverflow", body("  Left = 1e999"), "Line 2: number out of range '1e999'"},
      {"NoContinuation", body("  Caption = 'a' +\n  Left = 1"),
       "Line 3: string expected after '+', found 'Left'"},
      {"EmptyCode", body("  Caption = 'a'#"), "Line 2: invalid character code '#'"},
      {"CodeTooBig", body("  Caption = #1114112"), "Line 2: invalid character code '#1114112'"},
      {"Surrogate", body("  Caption = #55296"), "Line 2: invalid character code '#55296'"},
      {"SetNoMember", body("  Style = [fsBold, ]"), "Line 2: set member expected, found ']'"},
      {"SetNoComma", body("  Style = [fsBold fsItalic]"),
       "Line 2: ',' or ']' expected in set, found 'fsItalic'"},
      {"SetNumber", body("  Style = [1]"), "Line 2: set member expected, found '1'"},
      {"UnterminatedSet", "object A: TA\n  Style = [fsBold,\n", "Line 2: unterminated set"},
      {"ListIdentifier", body("  Items = (\n    'a'\n    b)"),
       "Line 4: string expected in list, found 'b'"},
      {"UnterminatedList", "object A: TA\n  Items = (\n    'a'\n", "Line 2: unterminated list"},
      {"BadListNumber", body("  Items = (12x)"), "Line 2: invalid number '12x'"},
      {"OddHex", body("  Data = {0A1}"), "Line 2: odd number of hex digits in binary data"},
      {"BadHexDigit", body("  Data = {\n  0A\n  0G}"),
       "Line 4: invalid character 'G' in binary data"},
      {"UnterminatedBinary", "object A: TA\n  Data = {0A\n  1B\n",
       "Line 2: unterminated binary data"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(MessageOf<EReadError>([&] { ReadFormText(c.text); }), c.message);
  }
}

// Nesting is bounded, so hostile input cannot exhaust the stack.
TEST(FormFile, NestingLimit) {
  std::string deep;
  for (int i = 0; i < 200; ++i) deep += "object A: TA\n";
  for (int i = 0; i < 200; ++i) deep += "end\n";
  EXPECT_NO_THROW(ReadFormText(deep));
  std::string deeper;
  for (int i = 0; i < 100000; ++i) deeper += "object A: TA\n";
  EXPECT_EQ(MessageOf<EReadError>([&] { ReadFormText(deeper); }),
            "Line 201: objects nested more than 200 deep");
}

// A value alone, as a property list edits it.
TEST(FormFile, LoneValues) {
  EXPECT_EQ(ReadFormValue("  [a, b] "), TFormValue::FromSet({"a", "b"}));
  // Inside a form this list would take one line an item; alone it stays on one line, with a space
  // between the items.
  EXPECT_EQ(WriteFormValue(TFormValue::FromList({"a", "b"})), "('a' 'b')");
  EXPECT_EQ(WriteFormValue(TFormValue::FromBytes(std::vector<unsigned char>(40, 1))).find('\n'),
            std::string::npos);
  EXPECT_EQ(MessageOf<EReadError>([] { ReadFormValue(""); }), "Line 1: value expected");
  EXPECT_EQ(MessageOf<EReadError>([] { ReadFormValue("1 2"); }), "Line 1: text after the value");
  EXPECT_EQ(MessageOf<EReadError>([] { ReadFormValue("\n'a"); }), "Line 2: unterminated string");
}

// What the reader could not read back is refused by the writer, by name.
TEST(FormFile, WriteErrors) {
  struct Case {
    const char* name;
    TFormObject object;
    const char* message;
  };
  auto with = [](const char* Prop, TFormValue v) {
    TFormObject o = OneProperty(v);
    o.Properties[0].Name = Prop;
    return o;
  };
  TFormObject noClass = OneProperty(TFormValue::FromInteger(1));
  noClass.ClassName = "";
  TFormObject badName = OneProperty(TFormValue::FromInteger(1));
  badName.Name = "Label 1";
  // A property called End would look like the close of its object, and 'b c' in a set lacks its
  // comma. Infinity and NaN have no digits to write. A property name may hold dots but no empty
  // part between them, whereas object names, class names and set members must be single
  // identifiers.
  const Case cases[] = {
      {"NoClass", noClass, "Cannot write class name of object 'A': '' is not an identifier"},
      {"BadObjectName", badName, "Cannot write object name: 'Label 1' is not an identifier"},
      {"BadPropertyName", with("Font..Name", TFormValue::FromInteger(1)),
       "Cannot write property name: 'Font..Name' is not a name"},
      {"KeywordProperty", with("End", TFormValue::FromInteger(1)),
       "Cannot write property name: 'End' is a keyword"},
      {"EmptyIdentifier", with("P", TFormValue::FromIdentifier("")),
       "Cannot write property 'P': '' is not a name"},
      {"BadSetMember", with("P", TFormValue::FromSet({"a", "b c"})),
       "Cannot write property 'P': 'b c' is not an identifier"},
      {"Infinite", with("P", TFormValue::FromFloat(std::numeric_limits<double>::infinity())),
       "Cannot write property 'P': the float value is not finite"},
      {"NaN", with("P", TFormValue::FromFloat(std::numeric_limits<double>::quiet_NaN())),
       "Cannot write property 'P': the float value is not finite"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(MessageOf<EConvertError>([&] { WriteFormText(c.object); }), c.message);
  }
}

// Random and mangled text either reads or raises EReadError, and whatever
// reads writes back to the same objects.
TEST(FormFile, GarbageNeverCrashes) {
  const std::string sample =
      "object KESGaugeDlg: TKESGaugeDlg\n  Left = -133\n  ScaleBy = 2.5e3\n"
      "  Caption = 'It''s'#13#10'b' +\n    'c'\n  Font.Style = [fsBold, fsItalic]\n"
      "  Items.Strings = (\n    'Default'\n    35)\n  Data = {0A1B\n 2C}\n"
      "  Color = $FF\n  object Label1: TLabel\n    Visible = False\n  end\nend\n";
  const std::string alphabet = "object end: T=1.5e-$#'+[](){},AF \n\r\t\x01\x80\xC3";
  std::mt19937 rng(20240601);
  // Picks an index from 0 to n - 1. n must not be 0, as n - 1 would wrap round to the largest
  // size_t.
  auto pick = [&](std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng);
  };
  int read = 0;
  for (int i = 0; i < 20000; ++i) {
    std::string text;
    // Even rounds make one to four edits to the sample and stay close to readable text; odd rounds
    // string together up to 59 characters of the alphabet.
    if (i % 2 == 0) {
      text = sample;
      for (int edits = 1 + static_cast<int>(pick(4)); edits > 0; --edits) {
        std::size_t at = pick(text.size());
        switch (pick(3)) {
        case 0: text.erase(at, 1 + pick(3)); break;
        case 1: text.insert(at, 1, alphabet[pick(alphabet.size())]); break;
        default: text[at] = static_cast<char>(pick(256)); break;
        }
        // The next pick needs at least one character to choose from.
        if (text.empty()) break;
      }
    } else {
      for (std::size_t n = pick(60); n > 0; --n) text += alphabet[pick(alphabet.size())];
    }
    // Only EReadError is an accepted refusal; an exception outside that type escapes the catch and
    // fails the test.
    try {
      TFormObject root = ReadFormText(text);
      ++read;
      // Compares trees and not text, because the writer has its own layout: $FF in the sample, for
      // one, is read as the integer 255 and its spelling is lost.
      ASSERT_EQ(ReadFormText(WriteFormText(root)), root) << text;
    } catch (const EReadError&) {}
  }
  EXPECT_GT(read, 100); // the mangling leaves many texts readable, so the round trip is exercised
}

} // namespace
} // namespace kes
