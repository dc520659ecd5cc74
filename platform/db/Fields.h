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

/// The type of a field, from its column's declared type (on a server, the
/// type of the result's column).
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

/// One field of an open dataset: reads the value of the current record.
/// Fields are made by the dataset as it opens and freed by Close; a
/// reference to one is good until then. Read it on the thread that moves
/// the dataset.
class TField {
public:
  virtual ~TField() = default;
  TField(const TField&) = delete;
  TField& operator=(const TField&) = delete;

  /// The column's name, as the statement gives it.
  const std::string& FieldName() const noexcept { return FFieldName; }
  /// The field's type.
  TFieldType DataType() const noexcept { return FDataType; }
  /// 0-based position in the dataset's field order.
  int Index() const noexcept { return FIndex; }
  /// The dataset the field belongs to.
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
  /// The class of the current value (see TValueClass).
  TValueClass ValueClass() const;

protected:
  /// Made by the dataset as it opens, at position Index.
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
/// An integer column (INTEGER, INT; int4 on a server).
class TIntegerField : public TNumericField {
public:
  /// Made by the dataset as it opens; a host never makes one.
  TIntegerField(TDataSet& D, std::string N, int I, TFieldType T = TFieldType::ftInteger)
      : TNumericField(D, std::move(N), I, T) {}
};
/// A SMALLINT column (int2 on a server).
class TSmallintField : public TIntegerField {
public:
  /// Made by the dataset as it opens; a host never makes one.
  TSmallintField(TDataSet& D, std::string N, int I)
      : TIntegerField(D, std::move(N), I, TFieldType::ftSmallint) {}
};
/// A WORD column.
class TWordField : public TIntegerField {
public:
  /// Made by the dataset as it opens; a host never makes one.
  TWordField(TDataSet& D, std::string N, int I)
      : TIntegerField(D, std::move(N), I, TFieldType::ftWord) {}
};
/// An INTEGER PRIMARY KEY column (on a server, an int4 column filled by a
/// sequence).
class TAutoIncField : public TIntegerField {
public:
  /// Made by the dataset as it opens; a host never makes one.
  TAutoIncField(TDataSet& D, std::string N, int I)
      : TIntegerField(D, std::move(N), I, TFieldType::ftAutoInc) {}
};
/// A BIGINT column (int8 on a server).
class TLargeintField : public TNumericField {
public:
  /// Made by the dataset as it opens; a host never makes one.
  TLargeintField(TDataSet& D, std::string N, int I)
      : TNumericField(D, std::move(N), I, TFieldType::ftLargeint) {}
};
/// A real column (REAL, FLOAT, DOUBLE, and a column of no declared type; float4
/// and float8 on a server).
class TFloatField : public TNumericField {
public:
  /// Made by the dataset as it opens; a host never makes one.
  TFloatField(TDataSet& D, std::string N, int I, TFieldType T = TFieldType::ftFloat)
      : TNumericField(D, std::move(N), I, T) {}
};
/// A MONEY or CURRENCY column (money on a server).
class TCurrencyField : public TFloatField {
public:
  /// Made by the dataset as it opens; a host never makes one.
  TCurrencyField(TDataSet& D, std::string N, int I)
      : TFloatField(D, std::move(N), I, TFieldType::ftCurrency) {}
};
/// A DECIMAL or NUMERIC column (numeric on a server).
class TBCDField : public TNumericField {
public:
  /// Made by the dataset as it opens; a host never makes one.
  TBCDField(TDataSet& D, std::string N, int I)
      : TNumericField(D, std::move(N), I, TFieldType::ftBCD) {}
};
/// A text column (TEXT, CHAR, VARCHAR; on a server every type without a class
/// of its own, read as its text).
class TStringField : public TField {
public:
  /// Made by the dataset as it opens; a host never makes one.
  TStringField(TDataSet& D, std::string N, int I)
      : TField(D, std::move(N), I, TFieldType::ftString) {}
};
/// A BOOLEAN column.
class TBooleanField : public TField {
public:
  /// Made by the dataset as it opens; a host never makes one.
  TBooleanField(TDataSet& D, std::string N, int I)
      : TField(D, std::move(N), I, TFieldType::ftBoolean) {}
};
/// A DATETIME or TIMESTAMP column.
class TDateTimeField : public TField {
public:
  /// Made by the dataset as it opens; a host never makes one.
  TDateTimeField(TDataSet& D, std::string N, int I, TFieldType T = TFieldType::ftDateTime)
      : TField(D, std::move(N), I, T) {}
};
/// A DATE column.
class TDateField : public TDateTimeField {
public:
  /// Made by the dataset as it opens; a host never makes one.
  TDateField(TDataSet& D, std::string N, int I)
      : TDateTimeField(D, std::move(N), I, TFieldType::ftDate) {}
};
/// A TIME column.
class TTimeField : public TDateTimeField {
public:
  /// Made by the dataset as it opens; a host never makes one.
  TTimeField(TDataSet& D, std::string N, int I)
      : TDateTimeField(D, std::move(N), I, TFieldType::ftTime) {}
};
/// A BLOB column (bytea on a server).
class TBlobField : public TField {
public:
  /// Made by the dataset as it opens; a host never makes one.
  TBlobField(TDataSet& D, std::string N, int I) : TField(D, std::move(N), I, TFieldType::ftBlob) {}
};

} // namespace kes
