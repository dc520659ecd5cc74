#pragma once
// Field objects of a dataset. A field reads the current record of its
// dataset straight from the running statement (or from the value that the
// dataset's walk read of it), so reading a value costs no copy and no
// allocation; its class follows the column's declared type
// (on a server, the type of the result's column).
// Fields belong to their dataset and live while it is open: Close frees them.

#include <kestrel/platform/rtl/Export.h>

#include <cstdint>
#include <string>
#include <utility>

struct sqlite3_stmt;

namespace KES_API kes {

class TDataSet;

enum class TFieldType {
  ftUnknown,
  ftString,
  ftSmallint,
  ftInteger,
  ftWord,
  ftBoolean,
  ftFloat,
  ftCurrency,
  ftBCD,
  ftDate,
  ftTime,
  ftDateTime,
  ftAutoInc,
  ftLargeint,
  ftBlob
};

class TField {
public:
  virtual ~TField() = default;
  TField(const TField&) = delete;
  TField& operator=(const TField&) = delete;

  const std::string& FieldName() const noexcept { return FFieldName; }
  TFieldType DataType() const noexcept { return FDataType; }
  /// 0-based position in the dataset's field order.
  int Index() const noexcept { return FIndex; }
  TDataSet& DataSet() const noexcept { return FDataSet; }

  /// True when the current record holds no value, and at the end of data.
  inline bool IsNull() const;
  /// The current value as a double; a null reads as 0, and so does the end
  /// of data. An integer converts as a C++ cast would (exactly up to 2^53).
  /// Text converts when all of it is one decimal number (blanks around it
  /// allowed); other text, and binary data, raise EConvertError
  /// "'abc' is not a valid floating point value (field 'amount')".
  inline double AsFloat() const;
  /// The current value as text; a null reads as the empty string. Integers
  /// in decimal, reals in the shortest form that reads back exactly, text
  /// as stored, binary data as its bytes.
  std::string AsString() const;
  /// How the current value is stored: a null (also at the end of data), an
  /// integer, a real, text or binary data. A value of a dataset on a server
  /// is its text, of whatever type its column is.
  enum class TValueClass { Null, Integer, Real, Text, Blob };
  TValueClass ValueClass() const;

protected:
  TField(TDataSet& DataSet, std::string FieldName, int Index, TFieldType DataType);

private:
  /// Storage class of the value on the current record (an SQLITE_* code),
  /// or -1 at the end of data; read once per record.
  int StorageClass(sqlite3_stmt*& Row) const;
  /// IsNull and AsFloat where the dataset's walk holds no value of this
  /// field (see TDataSet::FirstReading).
  bool IsNullOther() const;
  double AsFloatOther() const;
  double AsFloatOf(sqlite3_stmt* Row, int Class) const;
  /// A value of a dataset on a server has the class kServerValue (SQLITE_NULL
  /// when null, -1 at the end of data or over SQLite); it is read as text.
  /// A value of the rows a dataset keeps (see DataSet.h) has kKeptValue plus
  /// its storage class (SQLITE_NULL when null).
  static constexpr int kServerValue = 0x100;
  static constexpr int kKeptValue = 0x200;
  /// A value of a table over delimited text has kTextValue plus its storage
  /// class (SQLITE_NULL when null).
  static constexpr int kTextValue = 0x400;
  /// The class of a value that no running SQLite statement holds: kept, on
  /// a server, or none (-1).
  int OtherClass() const;
  double ServerFloat() const;
  std::string ServerString() const;

  friend class TDataSet;

  TDataSet& FDataSet;
  std::string FFieldName;
  int FIndex;
  TFieldType FDataType;
  /// The column of the statement being walked that holds the value: FIndex,
  /// 0 in a one-field pass over this field, -1 (null) in one over another.
  int FColumn;
  /// The statistics ask IsNull and then AsFloat of each record; remembering
  /// the storage class saves the second look-up (each costs a lock of the
  /// connection).
  mutable std::uint64_t FClassRow = 0;
  mutable int FClass = 0;
};

/// The class tree that field classification tests against.
class TNumericField : public TField {
protected:
  using TField::TField;
};
class TIntegerField : public TNumericField {
public:
  TIntegerField(TDataSet& D, std::string N, int I, TFieldType T = TFieldType::ftInteger)
      : TNumericField(D, std::move(N), I, T) {}
};
class TSmallintField : public TIntegerField {
public:
  TSmallintField(TDataSet& D, std::string N, int I)
      : TIntegerField(D, std::move(N), I, TFieldType::ftSmallint) {}
};
class TWordField : public TIntegerField {
public:
  TWordField(TDataSet& D, std::string N, int I)
      : TIntegerField(D, std::move(N), I, TFieldType::ftWord) {}
};
class TAutoIncField : public TIntegerField {
public:
  TAutoIncField(TDataSet& D, std::string N, int I)
      : TIntegerField(D, std::move(N), I, TFieldType::ftAutoInc) {}
};
class TLargeintField : public TNumericField {
public:
  TLargeintField(TDataSet& D, std::string N, int I)
      : TNumericField(D, std::move(N), I, TFieldType::ftLargeint) {}
};
class TFloatField : public TNumericField {
public:
  TFloatField(TDataSet& D, std::string N, int I, TFieldType T = TFieldType::ftFloat)
      : TNumericField(D, std::move(N), I, T) {}
};
class TCurrencyField : public TFloatField {
public:
  TCurrencyField(TDataSet& D, std::string N, int I)
      : TFloatField(D, std::move(N), I, TFieldType::ftCurrency) {}
};
class TBCDField : public TNumericField {
public:
  TBCDField(TDataSet& D, std::string N, int I)
      : TNumericField(D, std::move(N), I, TFieldType::ftBCD) {}
};
class TStringField : public TField {
public:
  TStringField(TDataSet& D, std::string N, int I)
      : TField(D, std::move(N), I, TFieldType::ftString) {}
};
class TBooleanField : public TField {
public:
  TBooleanField(TDataSet& D, std::string N, int I)
      : TField(D, std::move(N), I, TFieldType::ftBoolean) {}
};
class TDateTimeField : public TField {
public:
  TDateTimeField(TDataSet& D, std::string N, int I, TFieldType T = TFieldType::ftDateTime)
      : TField(D, std::move(N), I, T) {}
};
class TDateField : public TDateTimeField {
public:
  TDateField(TDataSet& D, std::string N, int I)
      : TDateTimeField(D, std::move(N), I, TFieldType::ftDate) {}
};
class TTimeField : public TDateTimeField {
public:
  TTimeField(TDataSet& D, std::string N, int I)
      : TDateTimeField(D, std::move(N), I, TFieldType::ftTime) {}
};
class TBlobField : public TField {
public:
  TBlobField(TDataSet& D, std::string N, int I) : TField(D, std::move(N), I, TFieldType::ftBlob) {}
};

} // namespace kes
