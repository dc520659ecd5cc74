#include "tests/support/Messages.h"
#include "tests/support/SqliteFixture.h"
#include <kestrel/platform/db/DB.h>
#include <kestrel/platform/rtl/SysUtils.h>

#include <gtest/gtest.h>

#include <cmath>

namespace kes {
namespace {

using test::ExpectThrowMessage;
using test::TSqliteBuilder;
using test::TTempDir;

// The class test of the statistics' field filter: an instance of one of the
// five numeric classes or of a class derived from one of them.
bool IsNumericClass(const TField* f) {
  return dynamic_cast<const TFloatField*>(f) || dynamic_cast<const TIntegerField*>(f) ||
      dynamic_cast<const TSmallintField*>(f) || dynamic_cast<const TWordField*>(f) ||
      dynamic_cast<const TCurrencyField*>(f);
}

// True when f is exactly of the class that belongs to Type.
bool HasClassOf(const TField* f, TFieldType Type) {
  switch (Type) {
  case TFieldType::ftFloat: return typeid(*f) == typeid(TFloatField);
  case TFieldType::ftCurrency: return typeid(*f) == typeid(TCurrencyField);
  case TFieldType::ftInteger: return typeid(*f) == typeid(TIntegerField);
  case TFieldType::ftSmallint: return typeid(*f) == typeid(TSmallintField);
  case TFieldType::ftWord: return typeid(*f) == typeid(TWordField);
  case TFieldType::ftAutoInc: return typeid(*f) == typeid(TAutoIncField);
  case TFieldType::ftLargeint: return typeid(*f) == typeid(TLargeintField);
  case TFieldType::ftBCD: return typeid(*f) == typeid(TBCDField);
  case TFieldType::ftString: return typeid(*f) == typeid(TStringField);
  case TFieldType::ftDate: return typeid(*f) == typeid(TDateField);
  case TFieldType::ftTime: return typeid(*f) == typeid(TTimeField);
  case TFieldType::ftDateTime: return typeid(*f) == typeid(TDateTimeField);
  case TFieldType::ftBoolean: return typeid(*f) == typeid(TBooleanField);
  case TFieldType::ftBlob: return typeid(*f) == typeid(TBlobField);
  case TFieldType::ftUnknown: break;
  }
  return false;
}

struct TypeCase {
  const char* Decl;
  TFieldType Type;
  bool Numeric;
};

// Declared column types choose the field class; money, the 16-bit integers
// and auto-increment count as numeric through their bases, BCD, 64-bit
// integers, dates, strings, booleans and blobs do not.
TEST(FieldClasses, FromDeclaredTypesOfATable) {
  const TypeCase cases[] = {
      {"REAL", TFieldType::ftFloat, true},
      {"FLOAT", TFieldType::ftFloat, true},
      {"DOUBLE", TFieldType::ftFloat, true},
      {"double precision", TFieldType::ftFloat, true},
      {"MONEY", TFieldType::ftCurrency, true},
      {"Currency", TFieldType::ftCurrency, true},
      {"INTEGER", TFieldType::ftInteger, true},
      {"int", TFieldType::ftInteger, true},
      {"SMALLINT", TFieldType::ftSmallint, true},
      {"WORD", TFieldType::ftWord, true},
      {"BIGINT", TFieldType::ftLargeint, false},
      {"DECIMAL(10, 2)", TFieldType::ftBCD, false},
      {"NUMERIC", TFieldType::ftBCD, false},
      {"TEXT", TFieldType::ftString, false},
      {"CHAR(3)", TFieldType::ftString, false},
      {"VARCHAR(20)", TFieldType::ftString, false},
      {"DATE", TFieldType::ftDate, false},
      {"TIME", TFieldType::ftTime, false},
      {"DATETIME", TFieldType::ftDateTime, false},
      {"TIMESTAMP", TFieldType::ftDateTime, false},
      {"BOOLEAN", TFieldType::ftBoolean, false},
      {"BLOB", TFieldType::ftBlob, false},
      // Other names follow the affinity SQLite gives them.
      {"TINYINT", TFieldType::ftInteger, true},
      {"NVARCHAR(10)", TFieldType::ftString, false},
  };
  TTempDir dir;
  std::string ddl = "CREATE TABLE t (id INTEGER PRIMARY KEY AUTOINCREMENT";
  for (std::size_t i = 0; i < std::size(cases); ++i)
    ddl += ", c" + std::to_string(i) + " " + cases[i].Decl;
  ddl += ")";
  TSqliteBuilder builder(dir.File("types.db"));
  builder.Exec(ddl);
  builder.Close();

  TTable table(nullptr);
  table.SetDatabaseName(dir.File("types.db"));
  table.SetTableName("t");
  table.Open();
  ASSERT_EQ(table.FieldCount(), static_cast<int>(std::size(cases)) + 1);

  TField& id = table.FieldByName("id");
  EXPECT_EQ(id.DataType(), TFieldType::ftAutoInc);
  EXPECT_TRUE(HasClassOf(&id, TFieldType::ftAutoInc));
  EXPECT_NE(dynamic_cast<TIntegerField*>(&id), nullptr);
  EXPECT_TRUE(IsNumericClass(&id));

  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].Decl);
    TField& f = table.Fields(static_cast<int>(i) + 1);
    EXPECT_EQ(f.FieldName(), "c" + std::to_string(i));
    EXPECT_EQ(f.Index(), static_cast<int>(i) + 1);
    EXPECT_EQ(f.DataType(), cases[i].Type);
    EXPECT_TRUE(HasClassOf(&f, cases[i].Type));
    EXPECT_EQ(IsNumericClass(&f), cases[i].Numeric);
  }
  EXPECT_NE(dynamic_cast<TFloatField*>(&table.FieldByName("c4")),
            nullptr); // money is a float field
  EXPECT_NE(dynamic_cast<TIntegerField*>(&table.FieldByName("c9")),
            nullptr); // word is an integer field
  EXPECT_NE(dynamic_cast<TDateTimeField*>(&table.FieldByName("c16")), nullptr);
  EXPECT_FALSE(IsNumericClass(nullptr));
}

// Only AUTOINCREMENT makes an auto-increment field; a plain rowid alias is
// an integer.
TEST(FieldClasses, PlainIntegerPrimaryKeyIsNoAutoInc) {
  TTempDir dir;
  TSqliteBuilder builder(dir.File("pk.db"));
  builder.Exec("CREATE TABLE t (id INTEGER PRIMARY KEY, v REAL)");
  builder.Close();
  TTable table(nullptr);
  table.SetDatabaseName(dir.File("pk.db"));
  table.SetTableName("t");
  table.Open();
  EXPECT_TRUE(HasClassOf(&table.FieldByName("id"), TFieldType::ftInteger));
}

// Query columns keep the class of the table column they come from; an
// expression takes it from the storage class of its first value.
TEST(FieldClasses, FromQueryColumns) {
  TTempDir dir;
  TSqliteBuilder builder(dir.File("q.db"));
  builder.Exec("CREATE TABLE t (id INTEGER PRIMARY KEY AUTOINCREMENT, price MONEY, note TEXT)");
  builder.Insert("t", {{std::monostate{}, 2.5, std::string("x")}});
  builder.Close();

  TQuery query(nullptr);
  query.SetDatabaseName(dir.File("q.db"));
  query.SQL().Add("SELECT id, price AS p, price * 2 AS twice, 1 AS one, note || '!' AS s,");
  query.SQL().Add("       x'00' AS b, NULL AS n, price > 1 AS flag FROM t");
  query.Open();
  const std::pair<const char*, TFieldType> expected[] = {
      {"id", TFieldType::ftAutoInc},  {"p", TFieldType::ftCurrency},
      {"twice", TFieldType::ftFloat}, {"one", TFieldType::ftInteger},
      {"s", TFieldType::ftString},    {"b", TFieldType::ftBlob},
      {"n", TFieldType::ftFloat},     {"flag", TFieldType::ftInteger},
  };
  ASSERT_EQ(query.FieldCount(), static_cast<int>(std::size(expected)));
  for (const auto& [name, type] : expected) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(HasClassOf(&query.FieldByName(name), type));
  }

  // With no first record to look at, an expression reads as a number.
  query.Close();
  query.SQL().Clear();
  query.SQL().Add("SELECT 'text' AS s, price FROM t WHERE 0");
  query.Open();
  EXPECT_TRUE(HasClassOf(&query.FieldByName("s"), TFieldType::ftFloat));
  EXPECT_TRUE(HasClassOf(&query.FieldByName("price"), TFieldType::ftCurrency));
}

struct ValueCase {
  const char* Literal; // SQL literal stored as is in an untyped column
  bool Null;
  double Float;
  const char* String;
  const char* Error; // EConvertError message of AsFloat, or nullptr
};

// AsFloat reads every storage class: reals and integers as they are, text
// only when it is one plain decimal number; AsString gives the stored text.
// The same from the statement and from the rows a query keeps of it.
TEST(FieldValues, ConvertByStorageClass) {
  const ValueCase cases[] = {
      {"1.5", false, 1.5, "1.5", nullptr},
      {"1e308", false, 1e308, "1e+308", nullptr},
      {"4.9406564584124654e-324", false, 4.9406564584124654e-324, "5e-324", nullptr},
      {"-9223372036854775808", false, -9223372036854775808.0, "-9223372036854775808", nullptr},
      {"0.1", false, 0.1, "0.1", nullptr},
      {"-7", false, -7, "-7", nullptr},
      {"9007199254740992", false, 9007199254740992.0, "9007199254740992", nullptr},
      {"NULL", true, 0, "", nullptr},
      {"'12.5'", false, 12.5, "12.5", nullptr},
      {"' -3e2 '", false, -300, " -3e2 ", nullptr},
      {"'+4'", false, 4, "+4", nullptr},
      {"'.5'", false, 0.5, ".5", nullptr},
      {"'abc'", false, 0, "abc", "'abc' is not a valid floating point value (field 'v')"},
      {"''", false, 0, "", "'' is not a valid floating point value (field 'v')"},
      {"'12abc'", false, 0, "12abc", "'12abc' is not a valid floating point value (field 'v')"},
      {"'inf'", false, 0, "inf", "'inf' is not a valid floating point value (field 'v')"},
      {"'nan'", false, 0, "nan", "'nan' is not a valid floating point value (field 'v')"},
      {"'0x10'", false, 0, "0x10", "'0x10' is not a valid floating point value (field 'v')"},
      {"'1e999'", false, 0, "1e999", "'1e999' is not a valid floating point value (field 'v')"},
      {"'1,5'", false, 0, "1,5", "'1,5' is not a valid floating point value (field 'v')"},
      {"x'4142'", false, 0, "AB", "Binary value is not a valid floating point value (field 'v')"},
  };
  TTempDir dir;
  TSqliteBuilder builder(dir.File("v.db"));
  builder.Exec("CREATE TABLE t (k INTEGER, v)");
  for (std::size_t i = 0; i < std::size(cases); ++i)
    builder.Exec("INSERT INTO t VALUES (" + std::to_string(i) + ", " + cases[i].Literal + ")");
  builder.Close();

  TQuery query(nullptr);
  query.SetDatabaseName(dir.File("v.db"));
  query.SQL().Add("SELECT v FROM t ORDER BY k");
  query.Open();
  TField& v = query.FieldByName("v");
  // The walk from the open reads the statement; a pass from First, the
  // rows kept of it.
  for (const char* walk : {"statement", "kept rows"}) {
    SCOPED_TRACE(walk);
    if (walk == std::string("kept rows")) query.First();
    for (const auto& c : cases) {
      SCOPED_TRACE(c.Literal);
      ASSERT_FALSE(query.Eof());
      EXPECT_EQ(v.IsNull(), c.Null);
      EXPECT_EQ(v.AsString(), c.String);
      if (c.Error) {
        ExpectThrowMessage<EConvertError>([&] { v.AsFloat(); }, c.Error);
      } else {
        EXPECT_EQ(v.AsFloat(), c.Float);
      }
      // Reading never converts the stored value in place.
      EXPECT_EQ(v.IsNull(), c.Null);
      EXPECT_EQ(v.AsString(), c.String);
      query.Next();
    }
    EXPECT_TRUE(query.Eof());
  }
}

// Text in a REAL column, which SQLite keeps as text, names the value and the
// field; the declared class does not matter.
TEST(FieldValues, TextInARealColumn) {
  TTempDir dir;
  TSqliteBuilder builder(dir.File("r.db"));
  builder.Exec("CREATE TABLE sales (amount REAL); INSERT INTO sales VALUES ('abc'), ('12.5')");
  builder.Close();
  TTable table(nullptr);
  table.SetDatabaseName(dir.File("r.db"));
  table.SetTableName("sales");
  table.Open();
  TField& amount = table.FieldByName("AMOUNT");
  EXPECT_EQ(amount.FieldName(), "amount");
  ExpectThrowMessage<EConvertError>([&] { amount.AsFloat(); },
                                    "'abc' is not a valid floating point value (field 'amount')");
  table.Next();
  EXPECT_EQ(amount.AsFloat(), 12.5); // affinity made this one a real
}

} // namespace
} // namespace kes
