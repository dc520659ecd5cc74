/*
 * Reads a dataset field's current value as a number, a string or a value class, and builds the
 * field object that suits a column. The current row can come from a live SQLite statement, rows
 * kept in memory, delimited text or a server's result. StorageClass folds source and stored type
 * into one code: plain SQLite codes for the statement, the same codes offset by kKeptValue or
 * kTextValue, kServerValue, or -1 for no value. The accessors switch on that code to pick the
 * reader. CreateField chooses a class from the declared type, then the storage class, while
 * CreateServerField chooses by type id.
 */
#include <kestrel/platform/db/Fields.h>

#include "internal/DelimitedRows.h"
#include "internal/DelimitedText.h"
#include "internal/FieldFactory.h"
#include "internal/KeptRows.h"
#include "internal/ServerCursor.h"
#include <kestrel/platform/db/DataSet.h>
#include <kestrel/platform/rtl/SysUtils.h>

#include <sqlite3.h>

#include <array>
#include <bit>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>

namespace kes {

namespace {

// Spelled out instead of using std::isspace, so the result does not depend on the C locale and a
// negative char needs no cast.
bool IsBlank(char c) noexcept {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// SQLite lets text into any column, so a numeric field can meet "12.5" or
// "abc". Only a plain decimal number is a value: no hex, no inf or nan, no
// trailing unit, and nothing that overflows a double.
bool ParseDecimal(std::string_view Text, double& Value) noexcept {
  while (!Text.empty() && IsBlank(Text.front())) Text.remove_prefix(1);
  while (!Text.empty() && IsBlank(Text.back())) Text.remove_suffix(1);
  // The sign is taken off by hand because from_chars rejects a leading '+'. Only one is removed:
  // "-+5" leaves "+5", which fails the digit-or-point test below.
  bool negative = false;
  if (!Text.empty() && (Text.front() == '+' || Text.front() == '-')) {
    negative = Text.front() == '-';
    Text.remove_prefix(1);
  }
  // from_chars takes no sign of its own here, and would accept "inf"/"nan".
  if (Text.empty() ||
      !(std::isdigit(static_cast<unsigned char>(Text.front())) || Text.front() == '.'))
    return false;
  // Parsed into a local so that Value keeps its old content when the text is refused.
  double v = 0;
  const auto [end, ec] =
      std::from_chars(Text.data(), Text.data() + Text.size(), v, std::chars_format::general);
  // Stopping short of the end means trailing characters: "12abc" stops after "12" and "0x10" after
  // "0", so both fail. "1e999" comes back as out of range, and a lone "." passes the
  // first-character test but fails here as no number.
  if (ec != std::errc() || end != Text.data() + Text.size() || !std::isfinite(v)) return false;
  Value = negative ? -v : v;
  return true;
}

using detail::QuoteCell; // a 10 MB text must not become a 10 MB line of a message

// Shown goes into the message as it stands, so callers quote cell text with QuoteCell first.
// Because this never returns, the switch cases that call it need no break.
[[noreturn]] void RaiseNotAFloat(const std::string& Shown, const std::string& FieldName) {
  throw EConvertError(Shown + " is not a valid floating point value (field '" + FieldName + "')");
}

// The view points into memory owned by the statement, so it must be used or copied before the
// statement steps on or the column is converted. An SQL null or a failed conversion gives an empty
// view.
std::string_view ColumnText(sqlite3_stmt* Row, int Index) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(Row, Index));
  // Asked for after the text, so that it counts the bytes of the UTF-8 form just produced. Using
  // this length instead of strlen keeps embedded zero bytes.
  const int bytes = sqlite3_column_bytes(Row, Index);
  return text ? std::string_view(text, static_cast<std::size_t>(bytes)) : std::string_view();
}

} // namespace

// FColumn starts equal to FIndex but has a separate role: it addresses the SQLite statement, while
// FIndex addresses the kept, text and server rows.
TField::TField(TDataSet& DataSet, std::string FieldName, int Index, TFieldType DataType)
    : FDataSet(DataSet), FFieldName(std::move(FieldName)), FIndex(Index), FDataType(DataType),
      FColumn(Index) {}

// Row is set on every call and is null when no statement row is current; callers may read columns
// from it only for the plain SQLite codes.
int TField::StorageClass(sqlite3_stmt*& Row) const {
  Row = FDataSet.CurrentRow();
  if (Row == nullptr) return OtherClass();
  // A negative column has no counterpart in the statement, so the field reads as null there.
  if (FColumn < 0) return -1;
  const std::uint64_t stamp = FDataSet.RowStamp();
  // The class is asked for once per row and then remembered. SQLite leaves sqlite3_column_type
  // undefined after a conversion, such as reading an integer as text, so a repeated query could
  // give a wrong answer. This relies on RowStamp changing with the row; a repeated stamp would
  // bring back the previous row's class.
  if (FClassRow != stamp) {
    FClass = sqlite3_column_type(Row, FColumn);
    FClassRow = stamp;
  }
  return FClass;
}

// A negative class counts as null too, so a field with no current row reports null instead of
// failing.
bool TField::IsNullOther() const {
  sqlite3_stmt* row;
  const int cls = StorageClass(row);
  return cls == SQLITE_NULL || cls < 0;
}

double TField::AsFloatOther() const {
  sqlite3_stmt* row;
  const int cls = StorageClass(row);
  // Real columns skip the larger switch; the other classes go through AsFloatOf with the class
  // already found.
  if (cls == SQLITE_FLOAT) return sqlite3_column_double(row, FColumn);
  return AsFloatOf(row, cls);
}

// IsNull and AsFloat run once per record in every statistics pass; they read
// the statement's column directly and never convert a value in place (after
// a conversion sqlite3_column_type would no longer tell the stored class).
double TField::AsFloatOf(sqlite3_stmt* Row, int Class) const {
  switch (Class) {
  case SQLITE_FLOAT: return sqlite3_column_double(Row, FColumn);
  // A double holds integers exactly only up to 2^53; beyond that the result is rounded, so
  // 9007199254740993 reads as 9007199254740992.
  case SQLITE_INTEGER: return static_cast<double>(sqlite3_column_int64(Row, FColumn));
  case SQLITE_TEXT: {
    const std::string_view text = ColumnText(Row, FColumn);
    double value = 0;
    if (!ParseDecimal(text, value)) RaiseNotAFloat(QuoteCell(text), FFieldName);
    return value;
  }
  case SQLITE_BLOB:
  case kKeptValue + SQLITE_BLOB: RaiseNotAFloat("Binary value", FFieldName);
  case kKeptValue + SQLITE_FLOAT: return FDataSet.KeptRows()->Float(FIndex);
  case kKeptValue + SQLITE_INTEGER:
    return static_cast<double>(FDataSet.KeptRows()->Integer(FIndex));
  case kKeptValue + SQLITE_TEXT: {
    const std::string_view text = FDataSet.KeptRows()->Bytes(FIndex);
    double value = 0;
    if (!ParseDecimal(text, value)) RaiseNotAFloat(QuoteCell(text), FFieldName);
    return value;
  }
  case kServerValue: return ServerFloat();
  case kTextValue + SQLITE_FLOAT: return FDataSet.TextRows()->Float(FIndex);
  case kTextValue + SQLITE_INTEGER:
    return static_cast<double>(FDataSet.TextRows()->Integer(FIndex));
  case kTextValue + SQLITE_TEXT: {
    const std::string_view text = FDataSet.TextRows()->Bytes(FIndex);
    double value = 0;
    if (!ParseDecimal(text, value)) RaiseNotAFloat(QuoteCell(text), FFieldName);
    return value;
  }
  default: // null, or the end of data
    return 0;
  }
}

std::string TField::AsString() const {
  sqlite3_stmt* row;
  // to_chars without a precision writes the shortest text that reads back as the same double: 0.1
  // gives "0.1" and 2.0 gives "2". The longest such text has 24 characters, so 32 are enough. No
  // terminating zero is written, hence the length from result.ptr.
  const auto realText = [](double Value) {
    std::array<char, 32> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), Value);
    return std::string(buffer.data(), result.ptr);
  };
  // While this is the walk field on kept values, the number is taken from FWalkBits and no row is
  // consulted. The 64 bits are reinterpreted, not converted, so FWalkKind has to be checked before
  // they mean anything.
  if (FDataSet.FWalkField == this && FDataSet.FOnKeptValues) {
    switch (FDataSet.FWalkKind) {
    case detail::TWalkKind::Integer: return IntToStr(std::bit_cast<long long>(FDataSet.FWalkBits));
    case detail::TWalkKind::Real: return realText(std::bit_cast<double>(FDataSet.FWalkBits));
    default: return {};
    }
  }
  switch (StorageClass(row)) {
  // A null and a missing row both become an empty string; callers that must tell null from empty
  // text need IsNull or ValueClass.
  case SQLITE_NULL:
  case -1: return {};
  case SQLITE_INTEGER: return IntToStr(sqlite3_column_int64(row, FColumn));
  case SQLITE_FLOAT: return realText(sqlite3_column_double(row, FColumn));
  case SQLITE_TEXT: return std::string(ColumnText(row, FColumn));
  case kKeptValue + SQLITE_INTEGER: return IntToStr(FDataSet.KeptRows()->Integer(FIndex));
  case kKeptValue + SQLITE_FLOAT: return realText(FDataSet.KeptRows()->Float(FIndex));
  case kKeptValue + SQLITE_TEXT:
  case kKeptValue + SQLITE_BLOB: return std::string(FDataSet.KeptRows()->Bytes(FIndex));
  case kServerValue: return ServerString();
  case kTextValue + SQLITE_INTEGER: return IntToStr(FDataSet.TextRows()->Integer(FIndex));
  case kTextValue + SQLITE_FLOAT: return realText(FDataSet.TextRows()->Float(FIndex));
  case kTextValue + SQLITE_TEXT: return std::string(FDataSet.TextRows()->Bytes(FIndex));
  // Of the statement's own classes only a blob is left here, and its bytes are copied unchanged.
  // SQLite returns a null pointer for a zero-length blob, which becomes an empty string.
  default: {
    const auto* data = static_cast<const char*>(sqlite3_column_blob(row, FColumn));
    const int bytes = sqlite3_column_bytes(row, FColumn);
    return data ? std::string(data, static_cast<std::size_t>(bytes)) : std::string();
  }
  }
}

// Drops the source from the code, so callers see the same five classes wherever the row lives. It
// follows the same walk-field shortcut as AsString.
TField::TValueClass TField::ValueClass() const {
  if (FDataSet.FWalkField == this && FDataSet.FOnKeptValues) {
    switch (FDataSet.FWalkKind) {
    case detail::TWalkKind::Null: return TValueClass::Null;
    case detail::TWalkKind::Integer: return TValueClass::Integer;
    case detail::TWalkKind::Real: return TValueClass::Real;
    default: return TValueClass::Text;
    }
  }
  sqlite3_stmt* row;
  switch (StorageClass(row)) {
  case SQLITE_INTEGER:
  case kKeptValue + SQLITE_INTEGER:
  case kTextValue + SQLITE_INTEGER: return TValueClass::Integer;
  case SQLITE_FLOAT:
  case kKeptValue + SQLITE_FLOAT:
  case kTextValue + SQLITE_FLOAT: return TValueClass::Real;
  case SQLITE_TEXT:
  case kKeptValue + SQLITE_TEXT:
  case kTextValue + SQLITE_TEXT:
  // A server value counts as text even in a numeric column, since the server sends it as text;
  // AsFloat can still read it as a number.
  case kServerValue: return TValueClass::Text;
  case SQLITE_BLOB:
  case kKeptValue + SQLITE_BLOB: return TValueClass::Blob;
  default: return TValueClass::Null;
  }
}

// ---- Values of a server's result, which come as the server's text --------

int TField::OtherClass() const {
  if (const detail::TDelimitedRows* text = FDataSet.TextRows()) {
    const int cls = text->Class(FIndex);
    // Null is returned without the offset, so callers test for one null code whatever the source.
    return cls == SQLITE_NULL ? SQLITE_NULL : kTextValue + cls;
  }
  if (const detail::TKeptRows* kept = FDataSet.KeptRows()) {
    const int cls = kept->Class(FIndex);
    return cls == SQLITE_NULL ? SQLITE_NULL : kKeptValue + cls;
  }
  const detail::TServerCursor* rows = FDataSet.ServerRows();
  // With no source at all there is no current value, which the accessors treat as null.
  if (rows == nullptr) return -1;
  return rows->IsNull(FIndex) ? SQLITE_NULL : kServerValue;
}

// Dereferencing ServerRows rests on OtherClass, which gives kServerValue only when the server rows
// exist and the value is not null.
double TField::ServerFloat() const {
  const detail::TServerCursor& rows = *FDataSet.ServerRows();
  const std::string_view text = rows.Text(FIndex);
  double value = 0;
  // The numbers of the numeric types are read once, when the row arrives.
  if (rows.HasNumber(FIndex)) return rows.Number(FIndex);
  switch (rows.Kind(FIndex)) {
  case detail::TServerKind::Money: {
    // "-$1,234.50" in the session's C monetary locale.
    std::string plain;
    // Keeps only the minus sign, the point and the digits, so "-$1,234.50" becomes "-1234.50" and
    // reads as -1234.5. An error still quotes the text as received.
    for (char c : text)
      if (c == '-' || c == '.' || std::isdigit(static_cast<unsigned char>(c))) plain += c;
    if (!ParseDecimal(plain, value)) RaiseNotAFloat(QuoteCell(text), FFieldName);
    return value;
  }
  case detail::TServerKind::Binary: RaiseNotAFloat("Binary value", FFieldName);
  default: break;
  }
  if (!ParseDecimal(text, value)) RaiseNotAFloat(QuoteCell(text), FFieldName);
  return value;
}

std::string TField::ServerString() const {
  const detail::TServerCursor& rows = *FDataSet.ServerRows();
  const std::string_view text = rows.Text(FIndex);
  if (rows.Kind(FIndex) != detail::TServerKind::Binary) return std::string(text);
  // bytea comes as "\x" and two hex digits per byte.
  std::string bytes;
  // The text holds 2 + 2n characters for n bytes, so this reserves n + 1 and the loop does not
  // reallocate.
  bytes.reserve(text.size() / 2);
  // Digits sort before letters in ASCII, and OR with 0x20 lower-cases a letter, so 'F' and 'f'
  // both give 15. The input is taken to be hex digits; nothing here checks it.
  const auto hex = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
  // Starts at 2 to step over "\x". For "\x4f6B" the pairs give 4 * 16 + 15 = 79 and 6 * 16 + 11 =
  // 107, the bytes "Ok". An empty value or a bare prefix gives no bytes.
  for (std::size_t i = 2; i + 1 < text.size(); i += 2)
    bytes += static_cast<char>(hex(text[i]) * 16 + hex(text[i + 1]));
  return bytes;
}

namespace detail {

namespace {

// The step between a column's description and its field class in CreateField. None means the type
// name did not settle the matter and the storage class must decide.
enum class TFieldClass {
  None,
  Float,
  Currency,
  Integer,
  Smallint,
  Word,
  Largeint,
  BCD,
  String,
  Date,
  Time,
  DateTime,
  Boolean,
  Blob
};

// The leading word of a declared type ("DOUBLE PRECISION" -> DOUBLE,
// "VARCHAR(20)" -> VARCHAR), upper-cased.
std::string LeadingWord(const char* DeclType) {
  std::string word;
  const char* p = DeclType;
  while (*p && IsBlank(*p)) ++p;
  // Stops at the first character that cannot be part of a word. A type that starts with such a
  // character gives an empty word, which matches no table entry.
  for (; *p && (std::isalnum(static_cast<unsigned char>(*p)) || *p == '_'); ++p)
    word += static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
  return word;
}

TFieldClass ClassOfTypeName(const char* DeclType) {
  struct TEntry {
    const char* Word;
    TFieldClass Class;
  };
  // Whole words are compared, so DATETIME is not taken for DATE. The table must be searched before
  // the substring rules below, where SMALLINT and BIGINT would both match "INT" and lose their own
  // classes.
  static constexpr TEntry kNames[] = {
      {"REAL", TFieldClass::Float},         {"FLOAT", TFieldClass::Float},
      {"DOUBLE", TFieldClass::Float},       {"MONEY", TFieldClass::Currency},
      {"CURRENCY", TFieldClass::Currency},  {"INTEGER", TFieldClass::Integer},
      {"INT", TFieldClass::Integer},        {"SMALLINT", TFieldClass::Smallint},
      {"WORD", TFieldClass::Word},          {"BIGINT", TFieldClass::Largeint},
      {"DECIMAL", TFieldClass::BCD},        {"NUMERIC", TFieldClass::BCD},
      {"TEXT", TFieldClass::String},        {"CHAR", TFieldClass::String},
      {"VARCHAR", TFieldClass::String},     {"DATE", TFieldClass::Date},
      {"TIME", TFieldClass::Time},          {"DATETIME", TFieldClass::DateTime},
      {"TIMESTAMP", TFieldClass::DateTime}, {"BOOLEAN", TFieldClass::Boolean},
      {"BLOB", TFieldClass::Blob},
  };
  const std::string word = LeadingWord(DeclType);
  for (const auto& entry : kNames)
    if (word == entry.Word) return entry.Class;

  // Other type names get the class of the affinity SQLite gives them
  // (TINYINT stores integers, NVARCHAR text); a name with only numeric
  // affinity (NUMBER, JSON, ...) says nothing about its values.
  std::string upper;
  // Searches the whole declaration, not just its first word, so "UNSIGNED BIG INT" is still found
  // to be an integer.
  for (const char* p = DeclType; *p; ++p)
    upper += static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
  const auto has = [&](const char* part) { return upper.find(part) != std::string::npos; };
  // The order of these tests matters, as in SQLite's own affinity rules: "FLOATING POINT" contains
  // "INT" inside "POINT" and so becomes Integer before "FLOA" is tried.
  if (has("INT")) return TFieldClass::Integer;
  if (has("CHAR") || has("CLOB") || has("TEXT")) return TFieldClass::String;
  if (has("BLOB")) return TFieldClass::Blob;
  if (has("REAL") || has("FLOA") || has("DOUB")) return TFieldClass::Float;
  return TFieldClass::None;
}

// Expects a plain SQLite code, without the offsets StorageClass adds for other sources.
TFieldClass ClassOfStorage(int StorageClass) {
  switch (StorageClass) {
  case SQLITE_INTEGER: return TFieldClass::Integer;
  case SQLITE_TEXT: return TFieldClass::String;
  case SQLITE_BLOB: return TFieldClass::Blob;
  default: return TFieldClass::Float; // REAL, and NULL: an unknown value is read as a number
  }
}

} // namespace

std::unique_ptr<TField> CreateField(TDataSet& DataSet, std::string Name, int Index,
                                    const char* DeclType, bool AutoInc, int StorageClass) {
  // DeclType may be null or empty; both leave the choice to the storage class.
  TFieldClass cls = DeclType && *DeclType ? ClassOfTypeName(DeclType) : TFieldClass::None;
  if (cls == TFieldClass::None) cls = ClassOfStorage(StorageClass);
  // Only a column classed as Integer can become an auto-increment field; a BIGINT column keeps
  // TLargeintField even when AutoInc is set.
  if (AutoInc && cls == TFieldClass::Integer)
    return std::make_unique<TAutoIncField>(DataSet, std::move(Name), Index);
  switch (cls) {
  case TFieldClass::Currency:
    return std::make_unique<TCurrencyField>(DataSet, std::move(Name), Index);
  case TFieldClass::Integer:
    return std::make_unique<TIntegerField>(DataSet, std::move(Name), Index);
  case TFieldClass::Smallint:
    return std::make_unique<TSmallintField>(DataSet, std::move(Name), Index);
  case TFieldClass::Word: return std::make_unique<TWordField>(DataSet, std::move(Name), Index);
  case TFieldClass::Largeint:
    return std::make_unique<TLargeintField>(DataSet, std::move(Name), Index);
  case TFieldClass::BCD: return std::make_unique<TBCDField>(DataSet, std::move(Name), Index);
  case TFieldClass::String: return std::make_unique<TStringField>(DataSet, std::move(Name), Index);
  case TFieldClass::Date: return std::make_unique<TDateField>(DataSet, std::move(Name), Index);
  case TFieldClass::Time: return std::make_unique<TTimeField>(DataSet, std::move(Name), Index);
  case TFieldClass::DateTime:
    return std::make_unique<TDateTimeField>(DataSet, std::move(Name), Index);
  case TFieldClass::Boolean:
    return std::make_unique<TBooleanField>(DataSet, std::move(Name), Index);
  case TFieldClass::Blob: return std::make_unique<TBlobField>(DataSet, std::move(Name), Index);
  // None cannot reach this point, because ClassOfStorage never returns it; it is listed so the
  // switch names each enumerator and a newly added one can draw a compiler warning.
  case TFieldClass::Float:
  case TFieldClass::None: break;
  }
  return std::make_unique<TFloatField>(DataSet, std::move(Name), Index);
}

// Goes straight from the type id to the field class, without TFieldClass. AutoInc matters for id
// 23 alone; the other integer ids, 20 and 21, ignore it.
std::unique_ptr<TField> CreateServerField(TDataSet& DataSet, std::string Name, int Index,
                                          unsigned Type, bool AutoInc) {
  // Type object ids are fixed for the built-in types (pg_type.dat).
  switch (Type) {
  case 21: return std::make_unique<TSmallintField>(DataSet, std::move(Name), Index);
  case 23:
    if (AutoInc) return std::make_unique<TAutoIncField>(DataSet, std::move(Name), Index);
    return std::make_unique<TIntegerField>(DataSet, std::move(Name), Index);
  case 20: return std::make_unique<TLargeintField>(DataSet, std::move(Name), Index);
  case 700:
  case 701: return std::make_unique<TFloatField>(DataSet, std::move(Name), Index);
  case 790: return std::make_unique<TCurrencyField>(DataSet, std::move(Name), Index);
  case 1700: return std::make_unique<TBCDField>(DataSet, std::move(Name), Index);
  case 16: return std::make_unique<TBooleanField>(DataSet, std::move(Name), Index);
  case 1082: return std::make_unique<TDateField>(DataSet, std::move(Name), Index);
  case 1083:
  case 1266: return std::make_unique<TTimeField>(DataSet, std::move(Name), Index);
  case 1114:
  case 1184: return std::make_unique<TDateTimeField>(DataSet, std::move(Name), Index);
  case 17: return std::make_unique<TBlobField>(DataSet, std::move(Name), Index);
  default: // text, varchar, char, name, and every type read as its text
    return std::make_unique<TStringField>(DataSet, std::move(Name), Index);
  }
}

} // namespace detail

} // namespace kes
