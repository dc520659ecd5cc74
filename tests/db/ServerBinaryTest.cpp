// Results that travel in binary: every text and number a field gives is
// the one the same value gives when the result travels as text.

#include "platform/db/internal/ServerCursor.h"
#include "tests/support/Messages.h"
#include "tests/support/PostgresFixture.h"
#include "tests/support/Run.h"
#include <kestrel/components/KesTable.h>
#include <kestrel/platform/db/DB.h>
#include <kestrel/platform/rtl/Dialogs.h>

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <random>
#include <regex>
#include <string>
#include <vector>

namespace kes {
namespace {

using detail::TServerCursor;
using test::TPgBuilder;
using test::TPgServer;

using TTexts = std::vector<std::optional<std::string>>;

template <class T> std::string Shortest(T Value) {
  if (std::isnan(Value)) return "NaN";
  if (std::isinf(Value)) return Value < 0 ? "-Infinity" : "Infinity";
  char buffer[64];
  return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, Value).ptr);
}

// Doubles of every shape: each bit pattern, decimals of a few digits, and
// the neighbourhoods of the exponents where the printed layout changes.
TTexts Float8Texts(std::mt19937_64& Random) {
  TTexts texts = {"0",
                  "-0",
                  "Infinity",
                  "-Infinity",
                  "NaN",
                  "5e-324",
                  "-5e-324",
                  "2.225073858507201e-308",
                  "2.2250738585072014e-308",
                  "1.7976931348623157e308",
                  "-1.7976931348623157e308",
                  "1e15",
                  "1e14",
                  "999999999999999",
                  "999999999999999.9",
                  "9999999999999998",
                  "123456789012345.6",
                  "0.0001",
                  "0.00001",
                  "0.000123456789",
                  "0.1",
                  "1",
                  "-1",
                  "100",
                  "1e22",
                  "1e23",
                  "9007199254740993",
                  "1.5",
                  "-3.14159",
                  std::nullopt};
  for (int e = -30; e <= 30; ++e) {
    texts.push_back("1e" + std::to_string(e));
    texts.push_back(Shortest(std::nextafter(std::pow(10.0, e), 0.0)));
    texts.push_back(Shortest(std::ldexp(1.0, e * 10)));
  }
  // Short decimals that lie halfway between two doubles (1e23 is one),
  // which read back as the even one but are not what the server prints.
  for (int i = 0; i < 2'000; ++i)
    texts.push_back(std::to_string(1 + Random() % 999) + "e" + std::to_string(14 + Random() % 12));
  for (int i = 0; i < 12'000; ++i) {
    const std::uint64_t bits = Random();
    switch (i % 4) {
    case 0: texts.push_back(Shortest(std::bit_cast<double>(bits))); break;
    case 1:
      texts.push_back(
          Shortest(static_cast<double>(static_cast<int>(bits % 2'000'001) - 1'000'000) / 1000.0));
      break;
    case 2: {
      // About the edges of fixed notation: 1e-5 to 1e-3 and 1e13 to 1e16.
      const double unit = static_cast<double>(bits >> 11) / 9007199254740992.0;
      texts.push_back(Shortest((bits & 1 ? 1e-5 : 1e13) * std::pow(1000.0, unit)));
      break;
    }
    default:
      if (i % 37 == 3)
        texts.push_back(std::nullopt);
      else
        texts.push_back(Shortest(
            std::ldexp(static_cast<double>(bits >> 40), static_cast<int>(bits % 2100) - 1100)));
    }
  }
  return texts;
}

TTexts Float4Texts(std::mt19937_64& Random) {
  TTexts texts = {"0",         "-0",       "Infinity",      "-Infinity",     "NaN",
                  "1e-45",     "-1.4e-45", "1.1754942e-38", "1.1754944e-38", "3.4028235e38",
                  "1e6",       "999999",   "999999.94",     "123456",        "1234567",
                  "0.0001",    "0.00001",  "0.1",           "16777217",      "-2.5",
                  std::nullopt};
  for (int e = -20; e <= 20; ++e) {
    texts.push_back("1e" + std::to_string(e));
    texts.push_back(Shortest(std::nextafter(std::pow(10.0f, static_cast<float>(e)), 0.0f)));
  }
  for (int i = 0; i < 2'000; ++i)
    texts.push_back(std::to_string(1 + Random() % 999) + "e" + std::to_string(5 + Random() % 8));
  for (int i = 0; i < 6'000; ++i) {
    const std::uint64_t bits = Random();
    if (i % 3 == 0)
      texts.push_back(Shortest(std::bit_cast<float>(static_cast<std::uint32_t>(bits))));
    else if (i % 3 == 1)
      texts.push_back(
          Shortest(static_cast<float>(static_cast<int>(bits % 200'001) - 100'000) / 100.0f));
    else
      texts.push_back(
          i % 41 == 2 ? std::nullopt
                      : std::optional(Shortest(std::ldexp(static_cast<float>(bits >> 40),
                                                          static_cast<int>(bits % 300) - 170))));
  }
  return texts;
}

// Decimals of up to sixty digits each side of the point, very large and
// very small, zeros of every scale, and the special values; or (Scaled)
// what a numeric(40,7) holds, which rounds every value to its scale.
TTexts NumericTexts(std::mt19937_64& Random, bool Scaled = false) {
  TTexts texts = {"0",
                  "-0",
                  "0.000",
                  "-0.000",
                  "NaN",
                  "Infinity",
                  "-Infinity",
                  "10000",
                  "9999",
                  "9999.9999",
                  "0.0001",
                  "0.00001",
                  "100000000.00000001",
                  "1e-900",
                  "-1e-900",
                  "1e900",
                  "-1.5e900",
                  "123456789012345678901234567890.123456789012345678901234567890",
                  std::nullopt};
  if (Scaled)
    texts = {"0",
             "-0",
             "0.000",
             "NaN",
             "1.5",
             "-123.45678915",
             "99999999999999999999999999999999.9999999",
             std::nullopt};
  const auto digits = [&](int Count, bool Lead) {
    std::string s;
    for (int i = 0; i < Count; ++i)
      s += static_cast<char>('0' + (i == 0 && Lead ? 1 + Random() % 9 : Random() % 10));
    return s;
  };
  for (int i = 0; i < 5'000; ++i) {
    if (i % 43 == 5) {
      texts.push_back(std::nullopt);
      continue;
    }
    std::string s = Random() % 3 == 0 ? "-" : "";
    const int whole = static_cast<int>(Random() % (Scaled ? 33 : 61));
    const int fraction = static_cast<int>(Random() % (Scaled ? 13 : 61));
    s += whole ? digits(whole, true) : "0";
    if (fraction) s += "." + digits(fraction, false);
    if (i % 5 == 0 && !Scaled) s += "e" + std::to_string(static_cast<int>(Random() % 1201) - 600);
    texts.push_back(s);
  }
  return texts;
}

TTexts IntegerTexts(std::mt19937_64& Random, long long Min, long long Max) {
  TTexts texts = {std::to_string(Min), std::to_string(Max), "0", "-1", "1", std::nullopt};
  const auto span = static_cast<std::uint64_t>(Max) - static_cast<std::uint64_t>(Min);
  for (int i = 0; i < 2'000; ++i) {
    const std::uint64_t bits = Random();
    const std::uint64_t offset = span == UINT64_MAX ? bits : bits % (span + 1);
    const long long value = static_cast<long long>(static_cast<std::uint64_t>(Min) + offset);
    texts.push_back(i % 29 == 1 ? std::nullopt
                                : std::optional(std::to_string(i % 2 ? value : value % 1000)));
  }
  return texts;
}

TTexts WordTexts() {
  TTexts texts;
  const char* const words[] = {"",
                               " ",
                               "a",
                               "ab ",
                               "  lead",
                               "tab\there",
                               "back\\slash",
                               "\xc4\x8d\xc5\xa1\xc5\xbe",
                               "\xe2\x82\xac 5",
                               "\xf0\x9f\x98\x80",
                               "42.5",
                               "-0",
                               "NaN",
                               "t"};
  for (int i = 0; i < 300; ++i)
    texts.push_back(i % 17 == 4 ? std::nullopt
                                : std::optional<std::string>(words[i % std::size(words)]));
  return texts;
}

// The digits of a number's text, without its sign, point, exponent and
// the zeros before and after them.
int SignificantDigits(const std::string& Text) {
  std::string digits;
  for (char c : Text.substr(0, Text.find_first_of("eE")))
    if (c >= '0' && c <= '9' && (c != '0' || !digits.empty())) digits += c;
  while (!digits.empty() && digits.back() == '0') digits.pop_back();
  return static_cast<int>(digits.size());
}

// The cursor's rows of Sql, each value's text and, for the numeric types,
// its number's bits; whether they came in binary.
struct TRead {
  bool Binary = false;
  std::vector<std::optional<std::string>> Texts;
  std::vector<std::uint64_t> Numbers;
};

TRead ReadCursor(const std::string& Uri, const std::string& Sql) {
  TServerCursor cursor(Uri, DisplayDatabaseName(Uri), nullptr, Sql);
  TRead read;
  read.Binary = cursor.Binary();
  for (bool more = cursor.First(); more; more = cursor.Next()) {
    if (cursor.IsNull(0)) {
      read.Texts.push_back(std::nullopt);
      continue;
    }
    read.Texts.push_back(std::string(cursor.Text(0)));
    if (cursor.HasNumber(0)) {
      read.Numbers.push_back(std::bit_cast<std::uint64_t>(cursor.Number(0)));
      // The text path's number of the server's text.
      EXPECT_EQ(read.Numbers.back(),
                std::bit_cast<std::uint64_t>(detail::ServerNumber(cursor.Kind(0), cursor.Text(0))))
          << cursor.Text(0);
    }
  }
  return read;
}

// For every type a binary result carries, many values of every shape read
// back as the same texts and numbers in binary as in text; NULLs as NULLs.
TEST(ServerBinary, ValuesAsTheTextResultGivesThem) {
  KES_SERVER_OR_SKIP(server);
  const std::string uri = server->NewDatabase();
  TPgBuilder db(uri);
  std::mt19937_64 random(20270101);
  // Rows that the server makes: a NaN of arithmetic, whose sign and
  // payload may be others; times at random across their range.
  const char* const nan = "INSERT INTO %T VALUES (-1, 'Infinity'::%Y - 'Infinity'::%Y)";
  const char* const randomly = "SELECT setseed(0.25); INSERT INTO %T SELECT 100000 + g, %E"
                               " FROM generate_series(1, 3000) g";
  const struct {
    const char* Name;
    const char* Type;
    TTexts Texts;
    std::string More = {};
  } cases[] = {
      {"float8", "float8", Float8Texts(random), nan},
      {"float4", "float4", Float4Texts(random), nan},
      {"numeric", "numeric", NumericTexts(random)},
      {"numeric_scaled", "numeric(40,7)", NumericTexts(random, true)},
      {"int2", "int2", IntegerTexts(random, -32768, 32767)},
      {"int4", "int4", IntegerTexts(random, INT32_MIN, INT32_MAX)},
      {"int8", "int8", IntegerTexts(random, INT64_MIN, INT64_MAX)},
      {"bool", "bool", {"t", "f", std::nullopt, "true", "no"}},
      {"text", "text", WordTexts()},
      {"varchar", "varchar(20)", WordTexts()},
      {"bpchar", "char(10)", WordTexts()},
      {"name", "name", WordTexts()},
      {"date",
       "date",
       {"2000-01-01", "1999-12-31", "2024-02-29", "1970-01-01", "1900-02-28", "2100-03-01",
        "0001-01-01", "0001-12-31 BC", "0044-03-15 BC", "4713-11-24 BC", "5874897-12-31",
        "infinity", "-infinity", std::nullopt},
       std::regex_replace(randomly, std::regex("%E"),
                          "'2000-01-01'::date + ((random() - 0.5) * 4800000)::int")},
      {"time",
       "time",
       {"00:00:00", "23:59:59.999999", "24:00:00", "12:34:56.5", "00:00:00.000001", "13:45",
        "07:08:09.1", std::nullopt},
       std::regex_replace(randomly, std::regex("%E"),
                          "'00:00'::time + (random() * 86400e6)::int8 * interval '1 microsecond'")},
      {"timestamp",
       "timestamp",
       {"2000-01-01 00:00:00", "1999-12-31 23:59:59.999999", "2024-02-29 13:45:00.5",
        "0001-01-01 00:00:00 BC", "4713-11-24 00:00:00 BC", "294276-12-31 23:59:59.999999",
        "1970-01-01 00:00:00.000001", "1960-06-15 12:00:00.12", "infinity", "-infinity",
        std::nullopt},
       std::regex_replace(randomly, std::regex("%E"),
                          "'2000-01-01'::timestamp + ((random() - 0.5) * 4800000)::int *"
                          " interval '1 day' + (random() * 86400e6)::int8 / (1 + g % 3 * 999999)"
                          " * (1 + g % 3 * 999999) * interval '1 microsecond'")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string table = std::string("t_") + c.Name;
    db.Exec("CREATE TABLE " + table + " (id int, v " + c.Type + ")");
    db.Insert(table, 2, c.Texts.size(), [&](std::size_t Row, test::TSqlRow& Values) {
      Values[0] = static_cast<long long>(Row);
      if (c.Texts[Row])
        Values[1] = *c.Texts[Row];
      else
        Values[1] = std::monostate{};
    });
    if (!c.More.empty())
      db.Exec(std::regex_replace(std::regex_replace(c.More, std::regex("%T"), table),
                                 std::regex("%Y"), c.Type));
    const std::string select = "SELECT v FROM " + table + " ORDER BY id";
    const TRead binary = ReadCursor(uri, select);
    const TRead text = ReadCursor(uri, "SELECT v, NULL::interval FROM " + table + " ORDER BY id");
    EXPECT_TRUE(binary.Binary);
    EXPECT_FALSE(text.Binary);
    ASSERT_GT(binary.Texts.size(), c.Texts.size() - (c.More.empty() ? 1 : 0));
    ASSERT_EQ(binary.Texts.size(), text.Texts.size());
    for (std::size_t i = 0; i < text.Texts.size(); ++i) {
      if (binary.Texts[i] != text.Texts[i]) {
        ADD_FAILURE() << "row " << i << ": " << binary.Texts[i].value_or("NULL") << " in binary, "
                      << text.Texts[i].value_or("NULL") << " in text";
      }
    }
    EXPECT_EQ(binary.Numbers, text.Numbers);
    if (std::strncmp(c.Type, "float", 5) == 0) {
      // The values include decimals on a bound, printed with more digits
      // than the shortest that reads back.
      int longer = 0;
      for (const auto& t : text.Texts) {
        const double v = t ? std::strtod(t->c_str(), nullptr) : 0.0;
        if (!t || !std::isfinite(v)) continue;
        longer += SignificantDigits(*t) >
            SignificantDigits(c.Type[5] == '4' ? Shortest(static_cast<float>(v)) : Shortest(v));
      }
      EXPECT_GT(longer, 0);
    }
  }
}


// A summary's figures, to the bit, and its groups, keyed and shown by their
// text, are the same whether the rows come in binary or, with one column
// that keeps them in text, as text.
TEST(ServerBinary, SummariesAndGroupsAsInText) {
  KES_SERVER_OR_SKIP(server);
  const std::string uri = server->NewDatabase();
  TPgBuilder db(uri);
  db.Exec("CREATE TABLE vals (id int4, f8 float8, f4 float4, n numeric, i8 int8, g_text text,"
          " g_bool bool, g_f8 float8, g_i2 int2, g_f4 float4, g_day date)");
  const char* const words[] = {"north", "south", "", " east ", "w\xc3\xa9st"};
  std::mt19937_64 random(7);
  db.Insert("vals", 11, 12'345, [&](std::size_t Row, test::TSqlRow& Values) {
    const double x = static_cast<double>(random() >> 11) / 9007199254740992.0;
    Values[0] = static_cast<long long>(Row);
    Values[1] = Row % 61 == 7 ? test::TSqlValue() : test::TSqlValue(x * 2000.0 - 500.0);
    Values[2] = Shortest(static_cast<float>(x * 1e6));
    Values[3] = std::to_string(static_cast<long long>(random() % 10'000'000) - 5'000'000) + "." +
        std::to_string(random() % 1000) + "e-1";
    Values[4] = static_cast<long long>(random() >> 1);
    Values[5] = std::string(words[Row % std::size(words)]);
    Values[6] =
        Row % 11 == 0 ? test::TSqlValue() : test::TSqlValue(std::string(Row % 3 ? "t" : "f"));
    // Sums of tenths print with their rounding (0.30000000000000004), a
    // negative zero as "-0", a group of its own, 1e14 in full and 1e23, a
    // decimal on a rounding bound, with sixteen digits.
    Values[7] = Row % 13 == 0 ? -0.0
        : Row % 17 == 0       ? 1e14
        : Row % 19 == 0       ? 1e23
                              : static_cast<double>(Row % 7) * 0.1;
    Values[8] = static_cast<long long>(Row % 5) - 2;
    Values[9] = Shortest(static_cast<float>(Row % 9) / 3.0f * (Row % 2 ? 1e5f : 1e7f));
    Values[10] =
        (Row % 4 ? "2024-02-2" : "0044-03-1") + std::to_string(Row % 10) + (Row % 4 ? "" : " BC");
  });
  db.Exec("CREATE VIEW vals_text AS SELECT *, NULL::interval AS pad FROM vals");
  EXPECT_TRUE(TServerCursor(uri, DisplayDatabaseName(uri), nullptr, "SELECT * FROM vals").Binary());
  EXPECT_FALSE(
      TServerCursor(uri, DisplayDatabaseName(uri), nullptr, "SELECT * FROM vals_text").Binary());

  TScriptedMessages messages;
  const auto figures = [&](const char* Table, const char* Field) {
    TKestrelTable t(nullptr);
    t.SetDatabaseName(uri);
    t.SetTableName(Table);
    t.SetStatFieldName(Field);
    t.SetShowCalcProgress(TBoolPlus::Never);
    t.Open();
    t.Summarize();
    std::vector<std::uint64_t> bits;
    for (double v : {static_cast<double>(t.GetdsDataCount()), t.GetdsMean(), t.dsMinimum,
                     t.dsMaximum, t.GetdsMode(), t.GetdsMedian(), t.GetdsTotal(), t.GetdsVariance(),
                     t.GetdsStdDev(), t.GetdsSkew(), t.GetdsKurtosis(), t.GetdsMu3(), t.GetdsMu4()})
      bits.push_back(std::bit_cast<std::uint64_t>(v));
    for (int i = 1; i <= t.FreqClasses(); ++i)
      bits.push_back(std::bit_cast<std::uint64_t>(t.GetdsClassPercent(static_cast<Word>(i))));
    return bits;
  };
  for (const char* field : {"f8", "f4", "n", "i8", "g_f8", "g_i2", "g_f4"}) {
    SCOPED_TRACE(field);
    EXPECT_EQ(figures("vals", field), figures("vals_text", field));
  }

  const auto run = [&](std::vector<std::string> Args) {
    Args.insert(Args.begin(), {"--db", uri});
    test::TRunResult r = test::RunProgram(KES_KESTREL_APP, Args);
    EXPECT_EQ(r.Status, 0) << r.Err;
    return r.Out;
  };
  for (const char* group : {"g_text", "g_bool", "g_f8", "g_i2", "g_f4", "g_day"}) {
    SCOPED_TRACE(group);
    const auto args = [&](const char* Table) {
      return std::vector<std::string>{"--table", Table,        "--field", "f8",       "--field",
                                      "n",       "--group-by", group,     "--format", "json"};
    };
    std::string inText = run(args("vals_text"));
    for (std::size_t at = inText.find("vals_text"); at != std::string::npos;
         at = inText.find("vals_text", at))
      inText.replace(at, 9, "vals");
    const std::string inBinary = run(args("vals"));
    EXPECT_EQ(inBinary, inText);
    EXPECT_NE(inBinary.find("\"group\""), std::string::npos) << inBinary;
  }
  // The groups of a float column are its values' texts.
  const std::string shown = run({"--table", "vals", "--field", "f8", "--group-by", "g_f8"});
  for (const char* g : {"0.30000000000000004", "-0", "100000000000000", "9.999999999999999e+22"}) {
    EXPECT_NE(shown.find(std::string("Group g_f8 = '") + g + "'\n"), std::string::npos) << g;
  }
}

} // namespace
} // namespace kes
