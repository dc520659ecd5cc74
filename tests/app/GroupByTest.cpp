// kestrel summary and classes --group-by, and several fields at once: the
// three output forms read whole, each group against a query of its records
// alone.

#include "tests/support/PostgresFixture.h"
#include "tests/support/Run.h"
#include "tests/support/SqliteFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace kes::test {
namespace {

const std::string kKestrel = KES_KESTREL;

// A JSON value, read whole: a malformed text fails the test.
struct TJson {
  // Null is the default, so an empty TJson is a JSON null. ParseJsonText returns that after a
  // failed parse, and a check on Kind or on the number of items then fails.
  enum TKind { Null, Bool, Number, String, Array, Object } Kind = Null;
  // Numbers are never converted. Comparing the written digits shows differences in formatting that
  // a comparison of doubles would hide.
  std::string Text; // a number as written, a string decoded
  std::vector<TJson> Items;
  std::vector<std::pair<std::string, TJson>> Members;

  // Finds the first member of that name. A missing one fails the test and yields a static null
  // value, so the returned reference stays valid and the caller can go on comparing.
  const TJson& operator[](const std::string& Name) const {
    for (const auto& [name, value] : Members)
      if (name == Name) return value;
    static const TJson missing{};
    ADD_FAILURE() << "no member " << Name;
    return missing;
  }
};

// A recursive descent reader: Value picks the kind from the first character and calls itself for
// nested values, while all methods move the one cursor FAt forward. Errors are thrown, so they
// leave any depth at once, and ParseJsonText turns them into a test failure.
class TJsonReader {
public:
  explicit TJsonReader(const std::string& Text) : FText(Text) {}
  // Meant for one call per reader, as the cursor is not reset. Text left after the value fails the
  // test, but the value is still returned.
  TJson Document() {
    TJson v = Value();
    Blanks();
    EXPECT_EQ(FAt, FText.size()) << "text after the value";
    return v;
  }

private:
  // The cast matters: isspace is undefined for a negative char, which a byte of UTF-8 text can be.
  void Blanks() {
    while (FAt < FText.size() && std::isspace(static_cast<unsigned char>(FText[FAt]))) ++FAt;
  }
  // Skips blanks first, then consumes the character on a match. Without a match the cursor stays
  // on the next non-blank character, so callers can try another one.
  bool Take(char C) {
    Blanks();
    if (FAt < FText.size() && FText[FAt] == C) return ++FAt, true;
    return false;
  }
  void Expect(char C) {
    if (!Take(C))
      throw std::runtime_error(std::string("expected ") + C + " at " + std::to_string(FAt));
  }
  std::string String() {
    Expect('"');
    std::string s;
    // Stops at the closing quote or at the end of the text. In the second case the Expect below
    // throws, so an unclosed string is an error.
    while (FAt < FText.size() && FText[FAt] != '"') {
      char c = FText[FAt++];
      if (static_cast<unsigned char>(c) < 0x20) throw std::runtime_error("control in a string");
      if (c == '\\') {
        // at() throws when the backslash is the last character, and ParseJsonText catches that as
        // it does the reader's own errors. Apart from n and t, the character after the backslash
        // stands for itself, which is right for a quote and for a backslash.
        const char e = FText.at(FAt++);
        if (e == 'u') throw std::runtime_error("\\u not expected here");
        c = e == 'n' ? '\n' : e == 't' ? '\t' : e;
      }
      s += c;
    }
    Expect('"');
    return s;
  }
  TJson Value() {
    Blanks();
    TJson v;
    if (FAt >= FText.size()) throw std::runtime_error("end of text");
    const char c = FText[FAt];
    if (c == '{') {
      ++FAt;
      v.Kind = TJson::Object;
      // The empty object is taken here because the loop below requires a name first; the array
      // branch does the same with its bracket.
      if (Take('}')) return v;
      do {
        std::string name = String();
        Expect(':');
        // std::move is merely a cast. The name is moved from inside emplace_back, after the nested
        // Value has returned, so the order in which the arguments are evaluated does not matter.
        v.Members.emplace_back(std::move(name), Value());
      } while (Take(','));
      Expect('}');
    } else if (c == '[') {
      ++FAt;
      v.Kind = TJson::Array;
      if (Take(']')) return v;
      do v.Items.push_back(Value());
      while (Take(','));
      Expect(']');
    } else if (c == '"') {
      v.Kind = TJson::String;
      v.Text = String();
    } else if (FText.compare(FAt, 4, "null") == 0) {
      FAt += 4;
    } else {
      // Takes the longest run of characters that can occur in a number, without checking its
      // grammar: from "1.5}" it takes 1.5 and leaves the brace. An empty run means the text is no
      // JSON value known here, and throws.
      const std::size_t from = FAt;
      while (FAt < FText.size() && std::strchr("+-0123456789.eE", FText[FAt])) ++FAt;
      if (FAt == from) throw std::runtime_error("no value at " + std::to_string(FAt));
      v.Kind = TJson::Number;
      v.Text = FText.substr(from, FAt - from);
    }
    return v;
  }
  // A reference, not a copy, so the text must outlive the reader.
  const std::string& FText;
  std::size_t FAt = 0;
};

// Catches whatever the reader throws and fails the test with the reason and the whole text. The
// null value returned lets the caller reach its own checks.
TJson ParseJsonText(const std::string& Text) {
  try {
    return TJsonReader(Text).Document();
  } catch (const std::exception& e) {
    ADD_FAILURE() << e.what() << " in\n" << Text;
    return {};
  }
}

// The rows of a CSV text without quoted commas, under its header.
std::vector<std::map<std::string, std::string>> ParseCsvRows(const std::string& Text) {
  std::istringstream in(Text);
  // getline yields no last cell when the line ends in a comma, so "1," would give one cell. The
  // empty one is added by hand, as an empty last column is a valid row.
  auto split = [](const std::string& Line) {
    std::vector<std::string> cells;
    std::string cell;
    std::istringstream s(Line);
    while (std::getline(s, cell, ',')) cells.push_back(cell);
    if (!Line.empty() && Line.back() == ',') cells.emplace_back();
    return cells;
  };
  std::string line;
  std::getline(in, line);
  const std::vector<std::string> header = split(line);
  std::vector<std::map<std::string, std::string>> rows;
  while (std::getline(in, line)) {
    const std::vector<std::string> cells = split(line);
    EXPECT_EQ(cells.size(), header.size()) << line;
    std::map<std::string, std::string> row;
    // Cells are filed under their column's name, so tests do not depend on positions. The loop
    // stops at the shorter of the two lists, and a row of the wrong length fails above without
    // reading past either.
    for (std::size_t i = 0; i < header.size() && i < cells.size(); ++i) row[header[i]] = cells[i];
    rows.push_back(std::move(row));
  }
  return rows;
}

// The database is built at the first call and shared by the later ones. The folder is declared
// before the path because building the file needs it, and as a static it lasts until the program
// ends.
const std::string& GroupsDatabase() {
  static TTempDir dir;
  static const std::string path = [] {
    const std::string p = dir.File("groups.db");
    TSqliteBuilder b(p);
    // Column g has no declared type, so SQLite stores each value as given. 1 and 1.0 compare equal
    // and form one group, while the text '1' is another, as are 'a' and 'A'. In order of first
    // appearance the groups are 1, 'a', '1', NULL and 'A', with 3, 2, 2, 2 and 1 values of v that
    // are not NULL.
    b.Exec("CREATE TABLE t (g, v REAL, w REAL);"
           "INSERT INTO t VALUES (1, 1.5, 3), ('a', 10, 1), (1.0, 2.5, 4), ('1', 3.5, 2),"
           " (NULL, 4, 9), (NULL, NULL, 8), ('1', 4.5, 2), (1, 12, 5), (NULL, 6.25, 7),"
           " ('a', 11, 1), ('A', 3, 3), (1, NULL, 6);");
    return p;
  }();
  return path;
}

// Puts --db and the shared database into the arguments. The command word has to stay first, so for
// classes the pair goes in behind it: classes --db FILE --table t. Otherwise it goes in front.
TRunResult Kestrel(std::vector<std::string> Args) {
  const bool command = !Args.empty() && Args.front() == "classes";
  Args.insert(Args.begin() + (command ? 1 : 0), {"--db", GroupsDatabase()});
  return RunProgram(kKestrel, Args);
}

struct TGroup {
  const char* Json; // the group as JSON writes it
  // Ambiguous on its own: the number 1 and the text '1' are both written 1, and NULL is an empty
  // cell. The tests therefore match CSV rows to groups by position.
  const char* Csv;
  const char* Text; // the text form's group line
  // A condition that selects the group's records with SQLite's own comparison, independent of how
  // the program groups.
  const char* Where;
};
// In order of first appearance in the table. The tests index the output with the same positions,
// so the order here must follow the INSERT above.
const TGroup kGroups[] = {
    {"1", "1", "Group g = 1", "g = 1"},         {"\"a\"", "a", "Group g = 'a'", "g = 'a'"},
    {"\"1\"", "1", "Group g = '1'", "g = '1'"}, {"null", "", "Group g = NULL", "g IS NULL"},
    {"\"A\"", "A", "Group g = 'A'", "g = 'A'"},
};

// Puts the quotes back around strings so that the text "1" and the number 1 stay different.
// Nothing is escaped again, which is enough for comparing two values that were decoded the same
// way.
std::string JsonOf(const TJson& V) {
  return V.Kind == TJson::Null ? "null" : V.Kind == TJson::String ? "\"" + V.Text + "\"" : V.Text;
}

// One object per group and field, in the order of first appearance; each as
// the query of its records alone gives it, figure for figure.
TEST(GroupBy, SummaryJsonAsAQueryOfEachGroup) {
  const TRunResult r = Kestrel(
      {"--table", "t", "--field", "v", "--field", "w", "--group-by", "g", "--format", "json"});
  ASSERT_EQ(r.Status, 0) << r.Err;
  const TJson all = ParseJsonText(r.Out);
  ASSERT_EQ(all.Kind, TJson::Array);
  ASSERT_EQ(all.Items.size(), 2 * std::size(kGroups));
  for (std::size_t i = 0; i < all.Items.size(); ++i) {
    // The fields change fastest: two objects per group, v then w. Object 3, for example, is
    // kGroups[1], the group 'a', with field w.
    const TGroup& g = kGroups[i / 2];
    const TJson& o = all.Items[i];
    SCOPED_TRACE(g.Where);
    EXPECT_EQ(JsonOf(o["group"]), g.Json);
    EXPECT_EQ(o["field"].Text, i % 2 ? "w" : "v");
    // ORDER BY rowid feeds the records in the order in which the grouped run meets them, so sums
    // round alike and the figures can be compared as text.
    const TRunResult alone =
        Kestrel({"--sql", std::string("SELECT * FROM t WHERE ") + g.Where + " ORDER BY rowid",
                 "--field", o["field"].Text, "--format", "json"});
    ASSERT_EQ(alone.Status, 0) << alone.Err;
    const TJson a = ParseJsonText(alone.Out);
    for (const auto& [name, value] : a.Members) {
      // The member about the query describes where the records came from, not a figure, so it is
      // left out of the comparison.
      if (name == "query") continue;
      EXPECT_EQ(JsonOf(o[name]), JsonOf(value)) << name;
    }
    EXPECT_EQ(o.Members.size(), a.Members.size() + 1); // group in place of query
  }
}

// CSV: one header with a group column, one row per group; text: each
// summary under its group's line. Both agree with the JSON.
TEST(GroupBy, SummaryCsvAndText) {
  const TRunResult json =
      Kestrel({"--table", "t", "--field", "v", "--group-by", "g", "--format", "json"});
  const TRunResult csv =
      Kestrel({"--table", "t", "--field", "v", "--group-by", "g", "--format", "csv"});
  const TRunResult text = Kestrel({"--table", "t", "--field", "v", "--group-by", "g"});
  ASSERT_EQ(csv.Status, 0) << csv.Err;
  ASSERT_EQ(text.Status, 0) << text.Err;
  const TJson objects = ParseJsonText(json.Out);
  const auto rows = ParseCsvRows(csv.Out);
  ASSERT_EQ(rows.size(), std::size(kGroups));
  ASSERT_EQ(objects.Items.size(), rows.size());
  EXPECT_EQ(csv.Out.substr(0, csv.Out.find('\n')).rfind("table,group,field,count,", 0), 0u);
  // The search position in the text output. It moves past each group's line once found, so the
  // groups have to appear in the order of kGroups and not merely somewhere.
  std::size_t at = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(kGroups[i].Where);
    EXPECT_EQ(rows[i].at("group"), kGroups[i].Csv);
    for (const auto& [name, value] : objects.Items[i].Members) {
      // The group is compared above with its own CSV spelling. The other members must each have a
      // column of the same name, where a JSON null is an empty cell.
      if (name != "group") {
        EXPECT_EQ(rows[i].at(name), value.Kind == TJson::Null ? "" : value.Text) << name;
      }
    }
    // The line break and the table line belong to the search text, so a longer group name that
    // begins the same way cannot match.
    const std::size_t line = text.Out.find(std::string(kGroups[i].Text) + "\nTable: t\n", at);
    ASSERT_NE(line, std::string::npos);
    at = line + 1;
    const std::size_t count = text.Out.find("Record Count: ", line);
    // 14 is the length of "Record Count: "; what follows up to the line's end is the number. The
    // search started at this group's line, so the first count found is this group's.
    EXPECT_EQ(text.Out.substr(count + 14, text.Out.find('\n', count) - count - 14),
              objects.Items[i]["count"].Text);
  }
  // Groups of fewer than two values are said to be so, naming the group.
  EXPECT_NE(text.Err.find("field 'v' in the group g = 'A': variance"), std::string::npos)
      << text.Err;
}

// The class table per group in the three forms.
TEST(GroupBy, Classes) {
  const TRunResult json =
      Kestrel({"classes", "--table", "t", "--field", "v", "--group-by", "g", "--format", "json"});
  ASSERT_EQ(json.Status, 0) << json.Err;
  const TJson all = ParseJsonText(json.Out);
  ASSERT_EQ(all.Items.size(), std::size(kGroups));
  // Without --entry a group gets ten classes.
  EXPECT_EQ(all.Items[0]["classes"].Items.size(), 10u);
  EXPECT_EQ(all.Items[4]["classes"].Kind, TJson::Null); // 'A' has one value
  const TRunResult csv = Kestrel({"classes", "--table", "t", "--field", "v", "--group-by", "g",
                                  "--entry", "5", "--format", "csv"});
  ASSERT_EQ(csv.Status, 0) << csv.Err;
  const auto rows = ParseCsvRows(csv.Out);
  // Keyed by the CSV cell, so the number 1 and the text '1' share the key "1" and add up to ten
  // rows. The checks below therefore look at 'a', at NULL (the empty key) and at the total.
  std::map<std::string, int> perGroup;
  for (const auto& row : rows) ++perGroup[row.at("group")];
  // Groups 1 (3 values), 'a' (2), '1' (2), NULL (2): five classes each;
  // 'A' none.
  EXPECT_EQ(rows.size(), 20u);
  EXPECT_EQ(perGroup["a"], 5);
  EXPECT_EQ(perGroup[""], 5);
  const TRunResult text = Kestrel({"classes", "--table", "t", "--field", "v", "--group-by", "g"});
  ASSERT_EQ(text.Status, 0) << text.Err;
  for (const TGroup& g : kGroups)
    EXPECT_NE(text.Out.find(std::string(g.Text) + "\nt: v\n"), std::string::npos) << g.Text;
}

TEST(GroupBy, MostGroupsAndErrors) {
  // The table has five groups, one more than allowed here. The empty standard output shows that no
  // group is written before the limit is found to be passed.
  const TRunResult over = Kestrel(
      {"--table", "t", "--field", "v", "--group-by", "g", "--max-groups", "4", "--format", "csv"});
  EXPECT_EQ(over.Status, 1);
  EXPECT_EQ(over.Out, "");
  EXPECT_EQ(over.Err,
            "kestrel: Column 'g' has more than 4 groups, the most a summary takes; "
            "--max-groups N takes more\n");
  // The limit is inclusive: exactly five groups with a limit of five succeed.
  EXPECT_EQ(
      Kestrel({"--table", "t", "--field", "v", "--group-by", "g", "--max-groups", "5"}).Status, 0);
  const TRunResult missing = Kestrel({"--table", "t", "--field", "v", "--group-by", "nope"});
  EXPECT_EQ(missing.Status, 1);
  EXPECT_EQ(missing.Err, "kestrel: Column 'nope' to group by not found\n");
  // A limit without --group-by is a mistake in the command line and ends with status 2, while the
  // failures above, met when reading the data, end with 1.
  const TRunResult lone = Kestrel({"--table", "t", "--field", "v", "--max-groups", "3"});
  EXPECT_EQ(lone.Status, 2);
}

// On a server the values compare as their column's type does, each group
// as a query of its records alone.
TEST(GroupBy, OnAServer) {
  KES_SERVER_OR_SKIP(server);
  const std::string uri = server->NewDatabase();
  TPgBuilder db(uri);
  // The serial id numbers the rows in the order of insertion, which gives the queries below an
  // order to sort by. Unlike in the SQLite table, both group columns have a declared type, one
  // text and one integer.
  db.Exec("CREATE TABLE t (id serial PRIMARY KEY, g text, n integer, v float8);"
          "INSERT INTO t (g, n, v) VALUES ('a', 1, 1.5), ('A', 2, 2), (NULL, 1, 3.25),"
          " ('a', NULL, 4), ('A', 2, 8), ('a', 1, 16), (NULL, 1, NULL), ('b', 3, 5);");
  struct TCase {
    const char* Column;
    std::vector<std::pair<std::string, std::string>> Groups; // JSON, WHERE
  };
  // Groups are listed by first appearance: column n runs 1, 2, 1, NULL, 2, 1, 1, 3, which gives 1,
  // 2, NULL, 3.
  const TCase cases[] = {
      {"g",
       {{"\"a\"", "g = 'a'"}, {"\"A\"", "g = 'A'"}, {"null", "g IS NULL"}, {"\"b\"", "g = 'b'"}}},
      {"n", {{"1", "n = 1"}, {"2", "n = 2"}, {"null", "n IS NULL"}, {"3", "n = 3"}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Column);
    // Called directly, because the Kestrel helper would add the SQLite database as --db.
    const TRunResult r = RunProgram(
        kKestrel,
        {"--db", uri, "--table", "t", "--field", "v", "--group-by", c.Column, "--format", "json"});
    ASSERT_EQ(r.Status, 0) << r.Err;
    const TJson all = ParseJsonText(r.Out);
    ASSERT_EQ(all.Items.size(), c.Groups.size());
    for (std::size_t i = 0; i < c.Groups.size(); ++i) {
      const auto& [group, where] = c.Groups[i];
      SCOPED_TRACE(where);
      EXPECT_EQ(JsonOf(all.Items[i]["group"]), group);
      // A server promises no row order without ORDER BY, and a different order could change the
      // last digits of a sum.
      const TRunResult alone =
          RunProgram(kKestrel,
                     {"--db", uri, "--sql", "SELECT * FROM t WHERE " + where + " ORDER BY id",
                      "--field", "v", "--format", "json"});
      ASSERT_EQ(alone.Status, 0) << alone.Err;
      // The loop's hidden reference binds to a member of the temporary, which keeps the whole
      // parsed value alive until the loop ends.
      for (const auto& [name, value] : ParseJsonText(alone.Out).Members) {
        if (name != "query") {
          EXPECT_EQ(JsonOf(all.Items[i][name]), JsonOf(value)) << name;
        }
      }
    }
  }
}

// A CSV file groups as a database of the same rows does: its group column
// is text that no --field names, read only because the grouping asks.
TEST(GroupBy, CsvFileGroupsAsTheSameRowsInADatabase) {
  TTempDir dir;
  const std::string csv = dir.File("t.csv");
  {
    // The inner scope closes the stream, so the text is written out before the program reads the
    // file.
    std::ofstream out(csv);
    out << "g,v\na,1\nb,2\na,3\n,4\nb,\nc,5.5\na,8\nb,13\n";
  }
  const std::string db = dir.File("t.db");
  TSqliteBuilder b(db);
  b.Exec("CREATE TABLE t (g TEXT, v REAL);"
         "INSERT INTO t VALUES ('a', 1), ('b', 2), ('a', 3), (NULL, 4), ('b', NULL),"
         " ('c', 5.5), ('a', 8), ('b', 13);");
  // Closed before another process opens the file.
  b.Close();
  const std::vector<std::string> options = {"--field", "v", "--group-by", "g", "--format", "json"};
  // The two runs differ in their source alone. The CSV needs no --table, and its table is named t
  // after the file, so the table's name agrees in both outputs too.
  std::vector<std::string> text = {"--db", csv}, table = {"--db", db, "--table", "t"};
  text.insert(text.end(), options.begin(), options.end());
  table.insert(table.end(), options.begin(), options.end());
  const TRunResult fromText = RunProgram(kKestrel, text);
  const TRunResult fromTable = RunProgram(kKestrel, table);
  ASSERT_EQ(fromText.Status, 0) << fromText.Err;
  ASSERT_EQ(fromTable.Status, 0) << fromTable.Err;
  const TJson t = ParseJsonText(fromText.Out), d = ParseJsonText(fromTable.Out);
  // The groups are a (1, 3, 8), b (2, NULL, 13), NULL (4) and c (5.5). An empty cell in column g
  // thus forms the NULL group, as it does in the database.
  ASSERT_EQ(t.Items.size(), 4u) << fromText.Out;
  ASSERT_EQ(d.Items.size(), 4u);
  for (std::size_t i = 0; i < t.Items.size(); ++i)
    for (const auto& [name, value] : d.Items[i].Members) {
      SCOPED_TRACE(JsonOf(d.Items[i]["group"]));
      EXPECT_EQ(JsonOf(t.Items[i][name]), JsonOf(value)) << name;
    }
}

} // namespace
} // namespace kes::test
