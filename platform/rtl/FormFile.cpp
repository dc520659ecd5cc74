/*
 * Converts a tree of form objects to and from text. ReadFormText runs a TReader, which works by
 * recursive descent: ReadObject calls itself for children, and ReadValue picks the syntax by the
 * first character. WriteFormText walks the tree through WriteObject and WriteValue and checks
 * names by the same IsName rule as the reader. ReadFormValue and WriteFormValue use the same parts
 * for a single value. Bad text raises EReadError with a line number, and a tree that cannot be
 * written raises EConvertError.
 */
#include <kestrel/platform/rtl/FormFile.h>

#include <kestrel/platform/rtl/Classes.h>
#include <kestrel/platform/rtl/SysUtils.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace kes {

// --- values -------------------------------------------------------------------

TFormValue TFormValue::FromInteger(long long Value) {
  // Like the factories below, this fills only the member that goes with Kind. Code that uses a
  // value must look at Kind first, since String and Identifier share Text, and Set and List share
  // Items.
  TFormValue v;
  v.Kind = TKind::Integer;
  v.Integer = Value;
  return v;
}

TFormValue TFormValue::FromFloat(double Value) {
  TFormValue v;
  v.Kind = TKind::Float;
  v.Float = Value;
  return v;
}

TFormValue TFormValue::FromString(std::string Value) {
  TFormValue v;
  v.Kind = TKind::String;
  v.Text = std::move(Value);
  return v;
}

TFormValue TFormValue::FromIdentifier(std::string Value) {
  TFormValue v;
  v.Kind = TKind::Identifier;
  v.Text = std::move(Value);
  return v;
}

TFormValue TFormValue::FromSet(std::vector<std::string> Members) {
  TFormValue v;
  v.Kind = TKind::Set;
  v.Items = std::move(Members);
  return v;
}

TFormValue TFormValue::FromList(std::vector<std::string> Strings) {
  TFormValue v;
  v.Kind = TKind::List;
  v.Items = std::move(Strings);
  return v;
}

TFormValue TFormValue::FromBytes(std::vector<unsigned char> Bytes) {
  TFormValue v;
  v.Kind = TKind::Binary;
  v.Bytes = std::move(Bytes);
  return v;
}

// Line is left out, so values read from differently laid out texts can be equal. Kinds must match:
// the integer 1 differs from the float 1.0, and the string 'a' from the identifier a.
bool operator==(const TFormValue& A, const TFormValue& B) {
  if (A.Kind != B.Kind) return false;
  switch (A.Kind) {
  case TFormValue::TKind::Integer: return A.Integer == B.Integer;
  case TFormValue::TKind::Float: return A.Float == B.Float;
  case TFormValue::TKind::String:
  case TFormValue::TKind::Identifier: return A.Text == B.Text;
  case TFormValue::TKind::Set:
  case TFormValue::TKind::List: return A.Items == B.Items;
  case TFormValue::TKind::Binary: return A.Bytes == B.Bytes;
  }
  return false;
}

// The reader keeps repeated properties, and here the first of them wins, whatever its case. The
// pointer refers into Properties and holds only until that vector changes.
const TFormProperty* TFormObject::FindProperty(const std::string& PropName) const {
  for (const auto& p : Properties)
    if (SameText(p.Name, PropName)) return &p;
  return nullptr;
}

bool operator==(const TFormObject& A, const TFormObject& B) {
  return A.Name == B.Name && A.ClassName == B.ClassName && A.Properties == B.Properties &&
      A.Children == B.Children;
}

const char* FormKindName(TFormValue::TKind Kind) noexcept {
  switch (Kind) {
  case TFormValue::TKind::Integer: return "integer";
  case TFormValue::TKind::Float: return "float";
  case TFormValue::TKind::String: return "string";
  case TFormValue::TKind::Identifier: return "identifier";
  case TFormValue::TKind::Set: return "set";
  case TFormValue::TKind::List: return "list";
  case TFormValue::TKind::Binary: return "binary data";
  }
  return "value";
}

namespace {

// Bounds the recursion of both ReadObject and WriteObject, so deep nesting ends in an error
// instead of using up the stack. The root counts as 1.
constexpr int KMaxDepth = 200;

bool IsIdentStart(char c) noexcept {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
bool IsIdentChar(char c) noexcept { return IsIdentStart(c) || (c >= '0' && c <= '9'); }
bool IsDigit(char c) noexcept { return c >= '0' && c <= '9'; }
bool IsHexDigit(char c) noexcept {
  return IsDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}
int HexValue(char c) noexcept {
  if (IsDigit(c)) return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return c - 'a' + 10;
}

// A plain (undotted) or dotted identifier, as the reader reads names.
bool IsName(const std::string& s, bool AllowDots) {
  if (s.empty()) return false;
  // True where a part of the name has to begin, so a.1, a..b and a trailing dot all fail.
  bool start = true;
  for (char c : s) {
    if (start) {
      if (!IsIdentStart(c)) return false;
      start = false;
    } else if (c == '.' && AllowDots) {
      start = true;
    } else if (!IsIdentChar(c)) {
      return false;
    }
  }
  return !start;
}

// Spreads the code over one to four bytes, with six bits in each byte after the first. Code 233
// (E9 hex) takes the second branch: 233 >> 6 is 3, which gives C3, and the low six bits, 29 hex,
// give A9. The caller has already refused surrogates and codes above 10FFFF hex.
void AppendUtf8(std::string& out, unsigned long code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// --- reader -------------------------------------------------------------------

// Reads straight from the characters; the few token kinds do not pay for a
// separate token stream.
class TReader {
public:
  explicit TReader(const std::string& Text) : S(Text) {
    if (S.compare(0, 3, "\xEF\xBB\xBF") == 0) P = 3; // editors add a BOM
  }

  TFormObject ReadRoot() {
    SkipSpace();
    if (AtEnd()) Fail(1, "the form text is empty");
    if (!AtKeyword("object")) Fail(Line, "'object' expected, found " + Describe());
    TFormObject root = ReadObject(1);
    SkipSpace();
    if (!AtEnd()) Fail(Line, "text after the end of the root object");
    return root;
  }

  TFormValue ReadLoneValue() {
    SkipSpace();
    if (AtEnd()) Fail(Line, "value expected");
    TFormValue v = ReadValue("");
    SkipSpace();
    if (!AtEnd()) Fail(Line, "text after the value");
    return v;
  }

private:
  // A position to return to after looking ahead. Line has to go back with P, or later messages
  // would name the wrong line.
  struct TMark {
    std::size_t P;
    int Line;
  };

  [[noreturn]] static void Fail(int AtLine, const std::string& What) {
    throw EReadError("Line " + std::to_string(AtLine) + ": " + What);
  }

  bool AtEnd() const noexcept { return P >= S.size(); }
  // Past the end this gives a NUL, which starts no token, so callers can test a character without
  // checking for the end first.
  char Peek(std::size_t Ahead = 0) const noexcept {
    return P + Ahead < S.size() ? S[P + Ahead] : '\0';
  }
  TMark Mark() const noexcept { return {P, Line}; }
  void Restore(TMark m) noexcept {
    P = m.P;
    Line = m.Line;
  }

  // Skips white space, line ends included, counting lines (LF, CR LF or CR).
  void SkipSpace() noexcept {
    while (!AtEnd()) {
      char c = S[P];
      if (c == '\n') {
        ++Line;
      } else if (c == '\r') {
        // In CR LF the LF does the counting, so the pair is one line.
        if (Peek(1) != '\n') ++Line;
      } else if (c != ' ' && c != '\t' && c != '\f' && c != '\v') {
        return;
      }
      ++P;
    }
  }

  // Skips spaces and tabs only: a value starts on the line of its '='.
  void SkipBlanks() noexcept {
    while (!AtEnd() && (S[P] == ' ' || S[P] == '\t')) ++P;
  }

  bool AtLineEnd() const noexcept { return AtEnd() || S[P] == '\n' || S[P] == '\r'; }

  // The characters of a name token at P, dots included, without consuming.
  std::size_t NameLength() const noexcept {
    std::size_t n = 0;
    while (P + n < S.size() && (IsIdentChar(S[P + n]) || S[P + n] == '.')) ++n;
    return n;
  }

  // Compares the whole token, so a property named EndColor or end.x is not taken for the keyword
  // end.
  bool AtKeyword(const char* Word) const {
    if (!IsIdentStart(Peek())) return false;
    return SameText(S.substr(P, NameLength()), Word);
  }

  // How the next token reads in a message: "found a string", "unexpected string".
  std::string Describe(bool Article = true) const {
    if (AtEnd()) return "end of text";
    char c = S[P];
    if (IsIdentStart(c) || IsDigit(c) || c == '$') {
      std::size_t n = NameLength();
      if (n == 0) n = 1;
      std::string t = S.substr(P, n < 40 ? n : 40);
      return "'" + t + "'";
    }
    if (c == '\'' || c == '#') return Article ? "a string" : "string";
    auto u = static_cast<unsigned char>(c);
    if (u < 32 || u >= 127) return "character #" + std::to_string(u);
    return std::string("'") + c + "'";
  }

  // A name at P (dotted when AllowDots); fails with Expected otherwise.
  std::string ReadName(bool AllowDots, const std::string& Expected) {
    if (!IsIdentStart(Peek())) Fail(Line, Expected + ", found " + Describe());
    // The token is taken with its dots even where they are not allowed, so a.b as a set member is
    // refused whole instead of being cut at the dot.
    std::size_t n = NameLength();
    std::string name = S.substr(P, n);
    if (!IsName(name, AllowDots)) Fail(Line, "invalid name '" + name + "'");
    P += n;
    return name;
  }

  // Reads one object, with P at the word object, which the caller has checked. Properties and
  // children may be mixed in the text but go to separate lists, each in text order.
  TFormObject ReadObject(int Depth) {
    if (Depth > KMaxDepth)
      Fail(Line, "objects nested more than " + std::to_string(KMaxDepth) + " deep");
    TFormObject obj;
    obj.Line = Line;
    P += 6; // "object"
    SkipSpace();
    std::string first = ReadName(false, "object name expected");
    SkipSpace();
    // Without a colon the single name is the class, and the object stays unnamed.
    if (Peek() == ':') {
      ++P;
      SkipSpace();
      obj.Name = first;
      obj.ClassName = ReadName(false, "class name expected after ':'");
    } else {
      obj.ClassName = first;
    }
    const std::string& label = obj.Name.empty() ? obj.ClassName : obj.Name;
    for (;;) {
      SkipSpace();
      // Reported at the line where the object began, since the end of the text does not tell which
      // object is open.
      if (AtEnd()) Fail(obj.Line, "object '" + label + "' is not closed by 'end'");
      if (AtKeyword("end")) {
        P += 3;
        return obj;
      }
      if (AtKeyword("object")) {
        obj.Children.push_back(ReadObject(Depth + 1));
        continue;
      }
      if (!IsIdentStart(Peek())) Fail(Line, "unexpected " + Describe(false));
      TFormProperty prop;
      prop.Line = Line;
      prop.Name = ReadName(true, "property name expected");
      SkipSpace();
      if (Peek() != '=') Fail(Line, "'=' expected after '" + prop.Name + "', found " + Describe());
      ++P;
      // Line ends are not skipped here, so a value left out is reported instead of the next line's
      // name being read as the value.
      SkipBlanks();
      if (AtLineEnd()) Fail(Line, "value expected for '" + prop.Name + "'");
      prop.Value = ReadValue(prop.Name);
      obj.Properties.push_back(std::move(prop));
    }
  }

  // The first character alone decides the kind, and each branch that succeeds leaves P just past
  // the value. An empty PropName, as from ReadLoneValue, only changes the message.
  TFormValue ReadValue(const std::string& PropName) {
    TFormValue v;
    v.Line = Line;
    char c = Peek();
    if (c == '\'' || c == '#') {
      v.Kind = TFormValue::TKind::String;
      v.Text = ReadString();
    } else if (IsDigit(c) || c == '$' || c == '-' || c == '+') {
      ReadNumber(v);
    } else if (IsIdentStart(c)) {
      v.Kind = TFormValue::TKind::Identifier;
      v.Text = ReadName(true, "identifier expected");
    } else if (c == '[') {
      v.Kind = TFormValue::TKind::Set;
      ReadSet(v);
    } else if (c == '(') {
      v.Kind = TFormValue::TKind::List;
      ReadList(v);
    } else if (c == '{') {
      v.Kind = TFormValue::TKind::Binary;
      ReadBinary(v);
    } else {
      Fail(Line,
           PropName.empty() ? "value expected, found " + Describe()
                            : "value expected for '" + PropName + "', found " + Describe());
    }
    return v;
  }

  // Quoted parts and #n codes written together make one string; a '+'
  // between two such strings continues it, across lines.
  std::string ReadString() {
    std::string out;
    for (;;) {
      ReadStringParts(out);
      // Looks past white space and line ends for a '+'. Where there is none, P and Line go back to
      // the end of the string, as if nothing had been read.
      TMark m = Mark();
      SkipSpace();
      if (Peek() != '+') {
        Restore(m);
        return out;
      }
      ++P;
      SkipSpace();
      if (Peek() != '\'' && Peek() != '#')
        Fail(Line, "string expected after '+', found " + Describe());
    }
  }

  // Appends a run of adjacent parts to out: 'it''s'#33 gives it's! as one string. A quoted part
  // cannot cross a line end, so a line break has to be written as codes.
  void ReadStringParts(std::string& out) {
    while (Peek() == '\'' || Peek() == '#') {
      if (Peek() == '\'') {
        int start = Line;
        ++P;
        for (;;) {
          if (AtLineEnd()) Fail(start, "unterminated string");
          char c = S[P++];
          if (c != '\'') {
            out += c;
          } else if (Peek() == '\'') {
            out += '\'';
            ++P;
          } else {
            break;
          }
        }
      } else {
        std::size_t begin = P++;
        unsigned long code = 0;
        std::size_t digits = 0;
        bool tooBig = false;
        while (IsDigit(Peek())) {
          code = code * 10 + static_cast<unsigned long>(Peek() - '0');
          // Pins a code that is too big at 110000 hex, so that further digits, however many,
          // cannot overflow it while the loop takes them in.
          if (code > 0x10FFFF) tooBig = true, code = 0x110000;
          ++P;
          ++digits;
        }
        if (digits == 0 || tooBig || (code >= 0xD800 && code <= 0xDFFF))
          Fail(Line,
               "invalid character code '" + S.substr(begin, P - begin < 20 ? P - begin : 20) + "'");
        AppendUtf8(out, code);
      }
    }
  }

  // $ and hexadecimal digits, after the sign: an integer of 64 bits.
  static void ReadHexNumber(TFormValue& v, const std::string& Text, const std::string& Digits,
                            bool Negative) {
    auto bad = [&] { Fail(v.Line, "invalid number '" + Text.substr(0, 40) + "'"); };
    auto range = [&] { Fail(v.Line, "number out of range '" + Text.substr(0, 40) + "'"); };
    if (Digits.empty()) bad();
    for (char c : Digits)
      if (!IsHexDigit(c)) bad();
    unsigned long long u = 0;
    auto [ptr, ec] = std::from_chars(Digits.data(), Digits.data() + Digits.size(), u, 16);
    // The digits were checked above, so only a value wider than 64 bits can fail here.
    if (ec != std::errc() || ptr != Digits.data() + Digits.size()) range();
    constexpr auto kMax = static_cast<unsigned long long>(std::numeric_limits<long long>::max());
    // The negative side reaches one further: -$8000000000000000 is the lowest 64-bit integer. The
    // negation below is done unsigned, where wrapping is defined.
    if (u > kMax + (Negative ? 1 : 0)) range();
    v.Kind = TFormValue::TKind::Integer;
    v.Integer = Negative ? static_cast<long long>(0 - u) : static_cast<long long>(u);
  }

  // Takes the longest run that could be a number and checks its form afterwards, so 12abc is one
  // invalid number and not 12 followed by a name. For -1.5e+3, digits becomes 1.5e+3 with the runs
  // 1, 5 and 3, and the result is the float -1500. The caller has to set v.Line first, because
  // failures are reported there.
  void ReadNumber(TFormValue& v) {
    std::size_t begin = P;
    bool negative = false;
    if (Peek() == '-' || Peek() == '+') {
      negative = Peek() == '-';
      ++P;
    }
    std::size_t body = P;
    bool hex = Peek() == '$';
    if (hex) ++P;
    while (!AtEnd()) {
      char c = S[P];
      if (IsIdentChar(c) || c == '.') {
        ++P;
      } else if ((c == '+' || c == '-') && !hex && P > body &&
                 (S[P - 1] == 'e' || S[P - 1] == 'E')) {
        // A sign inside the number is taken only right after the e of an exponent. In a
        // hexadecimal number e is a digit, so a sign ends it.
        ++P;
      } else {
        break;
      }
    }
    std::string text = S.substr(begin, P - begin);
    std::string digits = S.substr(body, P - body);
    auto bad = [&] { Fail(v.Line, "invalid number '" + text.substr(0, 40) + "'"); };
    auto range = [&] { Fail(v.Line, "number out of range '" + text.substr(0, 40) + "'"); };
    if (digits.empty()) bad();

    if (hex) {
      ReadHexNumber(v, text, digits.substr(1), negative);
      return;
    }

    // digits [. digits] [(e|E) [+|-] digits]
    std::size_t i = 0;
    // Steps i over digits and returns how many there were; a count of 0 makes 1. and 1e+ invalid.
    auto run = [&] {
      std::size_t n = 0;
      while (i < digits.size() && IsDigit(digits[i])) ++i, ++n;
      return n;
    };
    bool isFloat = false;
    if (run() == 0) bad();
    if (i < digits.size() && digits[i] == '.') {
      ++i;
      isFloat = true;
      if (run() == 0) bad();
    }
    if (i < digits.size() && (digits[i] == 'e' || digits[i] == 'E')) {
      ++i;
      isFloat = true;
      if (i < digits.size() && (digits[i] == '+' || digits[i] == '-')) ++i;
      if (run() == 0) bad();
    }
    if (i != digits.size()) bad();

    // from_chars takes a minus sign but no plus, so the sign is put back only when negative.
    // Parsing it together with the digits also makes -9223372036854775808 fit.
    std::string number = (negative ? "-" : "") + digits;
    const char* first = number.data();
    const char* last = number.data() + number.size();
    if (isFloat) {
      double d = 0;
      auto [ptr, ec] = std::from_chars(first, last, d);
      if (ec != std::errc() || ptr != last || !std::isfinite(d)) range();
      v.Kind = TFormValue::TKind::Float;
      v.Float = d;
    } else {
      long long n = 0;
      auto [ptr, ec] = std::from_chars(first, last, n);
      if (ec != std::errc() || ptr != last) range();
      v.Kind = TFormValue::TKind::Integer;
      v.Integer = n;
    }
  }

  // The empty set is settled before the loop, so a comma must be followed by another name and [a,]
  // fails.
  void ReadSet(TFormValue& v) {
    ++P;
    SkipSpace();
    if (Peek() == ']') {
      ++P;
      return;
    }
    for (;;) {
      SkipSpace();
      if (AtEnd()) Fail(v.Line, "unterminated set");
      v.Items.push_back(ReadName(false, "set member expected"));
      SkipSpace();
      if (AtEnd()) Fail(v.Line, "unterminated set");
      char c = S[P];
      if (c == ']') {
        ++P;
        return;
      }
      if (c != ',') Fail(Line, "',' or ']' expected in set, found " + Describe());
      ++P;
    }
  }

  // Items need only white space between them. Numbers are checked by ReadNumber but kept as their
  // source text, so ($1F 2) gives the strings $1F and 2.
  void ReadList(TFormValue& v) {
    ++P;
    for (;;) {
      SkipSpace();
      if (AtEnd()) Fail(v.Line, "unterminated list");
      char c = S[P];
      if (c == ')') {
        ++P;
        return;
      }
      if (c == '\'' || c == '#') {
        v.Items.push_back(ReadString());
      } else if (IsDigit(c) || c == '$' || c == '-' || c == '+') {
        std::size_t begin = P;
        TFormValue number;
        number.Line = Line;
        ReadNumber(number);
        v.Items.push_back(S.substr(begin, P - begin));
      } else {
        Fail(Line, "string expected in list, found " + Describe());
      }
    }
  }

  void ReadBinary(TFormValue& v) {
    ++P;
    // The first digit of a byte that waits for its second, or -1. White space may fall between the
    // two: 4 A gives 4 * 16 + 10 = 74.
    int high = -1;
    for (;;) {
      SkipSpace();
      if (AtEnd()) Fail(v.Line, "unterminated binary data");
      char c = S[P];
      if (c == '}') {
        ++P;
        if (high >= 0) Fail(v.Line, "odd number of hex digits in binary data");
        return;
      }
      if (!IsHexDigit(c)) Fail(Line, "invalid character " + Describe() + " in binary data");
      ++P;
      if (high < 0) {
        high = HexValue(c);
      } else {
        v.Bytes.push_back(static_cast<unsigned char>(high * 16 + HexValue(c)));
        high = -1;
      }
    }
  }

  // Refers to the caller's text, which must outlive the reader.
  const std::string& S;
  // P and Line move together: code that steps P over a line end has to count it, as SkipSpace
  // does.
  std::size_t P = 0;
  int Line = 1;
};

// --- writer -------------------------------------------------------------------

constexpr std::size_t KStringChunk = 64; // bytes of a string per line
// A longer value is split: 33 bytes make one line of 64 digits and one of 2.
constexpr std::size_t KBytesPerLine = 32;

[[noreturn]] void WriteFail(const std::string& What) {
  throw EConvertError("Cannot write " + What);
}

void CheckIdentifier(const std::string& Text, bool AllowDots, const std::string& Where) {
  if (!IsName(Text, AllowDots))
    WriteFail(Where + ": '" + Text + "' is not " + (AllowDots ? "a name" : "an identifier"));
}

// One chunk of a string as quoted runs and #n codes: 'ab'#13#10'c'.
void WriteStringChunk(std::string& out, const std::string& s, std::size_t begin, std::size_t end) {
  // Tells whether a quote is open. Bytes from 128 up stay inside the quotes unchanged, which keeps
  // UTF-8 text whole, and a quote is doubled as ReadStringParts expects.
  bool quoted = false;
  for (std::size_t i = begin; i < end; ++i) {
    auto u = static_cast<unsigned char>(s[i]);
    if (u < 32 || u == 127) {
      if (quoted) out += '\'', quoted = false;
      out += '#';
      out += std::to_string(u);
    } else {
      if (!quoted) out += '\'', quoted = true;
      out += s[i];
      if (s[i] == '\'') out += '\'';
    }
  }
  if (quoted) out += '\'';
}

// Long strings go in chunks with '+' at each line end; a chunk never splits
// a UTF-8 sequence, so every line stays readable text.
void WriteString(std::string& out, const std::string& s, const std::string& Continuation,
                 bool Multiline) {
  if (s.empty()) {
    out += "''";
    return;
  }
  // With Multiline, 100 ASCII characters go out as chunks of 64 and 36. Moving end back stops at
  // begin + 1, so each round makes progress even on bytes that are not UTF-8.
  std::size_t begin = 0;
  while (begin < s.size()) {
    std::size_t end = s.size();
    if (Multiline && end - begin > KStringChunk) {
      end = begin + KStringChunk;
      while (end > begin + 1 && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80) --end;
    }
    if (begin > 0) out += " +\n" + Continuation;
    WriteStringChunk(out, s, begin, end);
    begin = end;
  }
}

// Where names the place for error messages. The opening character is written without a line break
// before it, since the reader wants a value to start on the line of its '='. With Multiline off
// the whole value stays on one line.
void WriteValue(std::string& out, const TFormValue& v, const std::string& Indent,
                const std::string& Where, bool Multiline) {
  const std::string inner = Indent + "  ";
  switch (v.Kind) {
  case TFormValue::TKind::Integer: out += std::to_string(v.Integer); break;
  case TFormValue::TKind::Float: {
    if (!std::isfinite(v.Float)) WriteFail(Where + ": the float value is not finite");
    char buf[64];
    auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, v.Float);
    std::string t(buf, ec == std::errc() ? ptr : buf);
    // A bare 3 would be read back as an integer, so it is written 3.0; 1e+30 already shows that it
    // is a float.
    if (t.find_first_of(".eE") == std::string::npos) t += ".0";
    out += t;
    break;
  }
  case TFormValue::TKind::String: WriteString(out, v.Text, inner, Multiline); break;
  case TFormValue::TKind::Identifier:
    CheckIdentifier(v.Text, true, Where);
    out += v.Text;
    break;
  case TFormValue::TKind::Set:
    out += '[';
    for (std::size_t i = 0; i < v.Items.size(); ++i) {
      CheckIdentifier(v.Items[i], false, Where);
      if (i > 0) out += ", ";
      out += v.Items[i];
    }
    out += ']';
    break;
  case TFormValue::TKind::List:
    out += '(';
    for (std::size_t i = 0; i < v.Items.size(); ++i) {
      if (Multiline) {
        out += '\n' + inner;
      } else if (i > 0) {
        // The space keeps items apart: 'a''b' would be read as the one string a'b.
        out += ' ';
      }
      WriteString(out, v.Items[i], inner + "  ", Multiline);
    }
    out += ')';
    break;
  case TFormValue::TKind::Binary: {
    static const char* const kHex = "0123456789ABCDEF";
    bool split = Multiline && v.Bytes.size() > KBytesPerLine;
    out += '{';
    for (std::size_t i = 0; i < v.Bytes.size(); ++i) {
      if (split && i % KBytesPerLine == 0) out += '\n' + inner;
      out += kHex[v.Bytes[i] >> 4];
      out += kHex[v.Bytes[i] & 15];
    }
    out += '}';
    break;
  }
  }
}

// Appends obj and its subtree, properties before children whatever their order was in a text that
// was read. A failure leaves the part already written in out, so the caller has to drop it, as
// WriteFormText does with its local string.
void WriteObject(std::string& out, const TFormObject& obj, const std::string& Indent, int Depth) {
  if (Depth > KMaxDepth)
    WriteFail("object '" + obj.Name + "': objects nested more than " + std::to_string(KMaxDepth) +
              " deep");
  if (!obj.Name.empty()) CheckIdentifier(obj.Name, false, "object name");
  CheckIdentifier(obj.ClassName, false, "class name of object '" + obj.Name + "'");
  out += Indent + "object ";
  if (!obj.Name.empty()) out += obj.Name + ": ";
  out += obj.ClassName + '\n';
  const std::string inner = Indent + "  ";
  for (const auto& p : obj.Properties) {
    CheckIdentifier(p.Name, true, "property name");
    // The reader tests for these words before it looks for a property name, so such a property
    // would close the object or open a child.
    if (SameText(p.Name, "end") || SameText(p.Name, "object"))
      WriteFail("property name: '" + p.Name + "' is a keyword");
    out += inner + p.Name + " = ";
    WriteValue(out, p.Value, inner, "property '" + p.Name + "'", true);
    out += '\n';
  }
  for (const auto& child : obj.Children) WriteObject(out, child, inner, Depth + 1);
  out += Indent + "end\n";
}

} // namespace

TFormObject ReadFormText(const std::string& Text) { return TReader(Text).ReadRoot(); }

std::string WriteFormText(const TFormObject& Root) {
  std::string out;
  WriteObject(out, Root, "", 1);
  return out;
}

std::string WriteFormValue(const TFormValue& Value) {
  std::string out;
  WriteValue(out, Value, "", "value", false);
  return out;
}

// White space around the value is accepted, line ends included, but no other text may follow it.
TFormValue ReadFormValue(const std::string& Text) { return TReader(Text).ReadLoneValue(); }

} // namespace kes
