#pragma once
// The text form file: nested `object Name: TClass … end` blocks holding
// `Property = value` lines. Window layouts and the host's stored component
// properties are both kept in it.
//
//   object KESGaugeDlg: TKESGaugeDlg
//     Left = 133
//     Caption = 'Percentage Complete'
//     Font.Style = [fsBold]
//     Items.Strings = (
//       'Default'
//       '5 classes')
//     OnActivate = FormActivate
//     object Label1: TLabel
//       Caption = 'It''s'
//     end
//   end
//
// Values:
//   integer     -13, 65535, $00FF00 (hex, written back in decimal)
//   float       2.5, -0.5, 1e-05, 1.5E+20 (a '.' or an exponent makes it float)
//   string      'It''s', 'a'#13#10'b', 'first part' + <new line> 'second part'
//               (#n is the character with code n, 0..1114111, stored as UTF-8)
//   identifier  True, clBtnFace, FormActivate, Form2.Table1
//   set         [fsBold, fsItalic], []
//   list        ('Default' '5 classes'), () — items separated by white space;
//               a number item (35) is kept as its text, like '35'
//   binary      {0A1B2C} — hex digits, white space allowed anywhere inside
// Names (objects, classes, properties) are identifiers; property names may be
// dotted (Font.Name). `object`, `end`, True and False are case-insensitive.
// A value starts on the line of its '='. There are no comments.

#include <kestrel/platform/rtl/Export.h>

#include <string>
#include <vector>

namespace KES_API kes {

struct TFormValue {
  enum class TKind { Integer, Float, String, Identifier, Set, List, Binary };

  TKind Kind = TKind::Integer;
  long long Integer = 0;
  double Float = 0;
  std::string Text; // String and Identifier
  std::vector<std::string> Items; // Set members, List strings
  std::vector<unsigned char> Bytes;
  int Line = 0; // where the value starts; 0 when not read

  static TFormValue FromInteger(long long Value);
  static TFormValue FromFloat(double Value);
  static TFormValue FromString(std::string Value);
  static TFormValue FromIdentifier(std::string Value);
  static TFormValue FromSet(std::vector<std::string> Members);
  static TFormValue FromList(std::vector<std::string> Strings);
  static TFormValue FromBytes(std::vector<unsigned char> Bytes);

  // Same kind and content; Line is where a value came from, not part of it.
  // A float compares by value (0.0 == -0.0).
  friend bool operator==(const TFormValue& A, const TFormValue& B);
};

struct TFormProperty {
  std::string Name;
  TFormValue Value;
  int Line = 0;

  friend bool operator==(const TFormProperty& A, const TFormProperty& B) {
    return A.Name == B.Name && A.Value == B.Value; // Line ignored
  }
};

struct TFormObject {
  std::string Name; // may be empty: written as `object TClass`
  std::string ClassName;
  std::vector<TFormProperty> Properties;
  std::vector<TFormObject> Children;
  int Line = 0;

  // The first property called Name (case-insensitive), or nullptr.
  const TFormProperty* FindProperty(const std::string& Name) const;

  friend bool operator==(const TFormObject& A, const TFormObject& B);
};

// Reads a whole form text holding exactly one root object. Malformed text
// raises EReadError "Line N: <what>", N counted from 1, for example
// "Line 7: unterminated string". Any input either reads or raises EReadError;
// objects nest at most 200 deep.
TFormObject ReadFormText(const std::string& Text);

// Writes Root so that ReadFormText gives it back (operator== holds): two
// spaces of indent per level, LF line ends, long strings split with '+'.
// A name or identifier that the reader could not read back (empty, a space
// in it, `end` as a property name), a class name missing, or a non-finite
// float raises EConvertError naming it.
std::string WriteFormText(const TFormObject& Root);

// One value alone, in the form syntax ("2.5", "'It''s'", "[a, b]"): for a
// property list that shows and edits values as text. ReadFormValue raises
// EReadError as ReadFormText does, with lines counted within Text.
std::string WriteFormValue(const TFormValue& Value);
TFormValue ReadFormValue(const std::string& Text);

// "integer", "float", "string", "identifier", "set", "list", "binary data".
const char* FormKindName(TFormValue::TKind Kind) noexcept;

} // namespace kes
