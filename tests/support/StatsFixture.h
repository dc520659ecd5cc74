/*
 * Gives GoogleTest fixtures opened query and table components, each over a database file of its
 * own. Database writes the file into the fixture's folder, Query or Table points a component at
 * it, and Prepare selects the field and opens it. A separate log hooks the screen to record cursor
 * changes.
 */
#pragma once
// Statistics components over real SQLite files made from a list of values.

#include "tests/support/SqliteFixture.h"
#include <kestrel/components/KesQuery.h>
#include <kestrel/components/KesTable.h>
#include <kestrel/platform/rtl/Dialogs.h>
#include <kestrel/platform/rtl/Screen.h>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kes::test {

using TValues = std::vector<std::optional<double>>;

// Both ends are included: Range(1, 3) gives 1, 2, 3, and From above To gives no values.
inline TValues Range(int From, int To) {
  TValues v;
  for (int i = From; i <= To; ++i) v.push_back(i);
  return v;
}

class StatsTest : public ::testing::Test {
protected:
  // A query "SELECT * FROM data" over one REAL column "amount", opened, with
  // progress never shown.
  std::unique_ptr<TKestrelQuery> Query(const TValues& Values,
                                       const std::string& Decl = "amount REAL") {
    auto q = std::make_unique<TKestrelQuery>(nullptr);
    q->SetDatabaseName(Database(Values, Decl));
    q->SQL().Add("SELECT * FROM data");
    Prepare(*q);
    return q;
  }

  std::unique_ptr<TKestrelTable> Table(const TValues& Values,
                                       const std::string& Decl = "amount REAL") {
    auto t = std::make_unique<TKestrelTable>(nullptr);
    t->SetDatabaseName(Database(Values, Decl));
    t->SetTableName("data");
    Prepare(*t);
    return t;
  }

  std::string Database(const TValues& Values, const std::string& Decl = "amount REAL") {
    // Counting up first names the files db1.sqlite, db2.sqlite and so on, so components within one
    // test never share data.
    return MakeValuesDatabase(FDir, "db" + std::to_string(++FFiles) + ".sqlite", "data", Decl,
                              Values);
  }

  // The field name is fixed, so a custom Decl must still call its column amount.
  template <class T> static void Prepare(T& Stats) {
    Stats.SetStatFieldName("amount");
    Stats.SetShowCalcProgress(TBoolPlus::Never);
    Stats.Open();
  }

  TTempDir FDir;
  int FFiles = 0;
  TScriptedMessages FMessages;
};

// Records every cursor change while it lives.
class TCursorLog {
public:
  TCursorLog() {
    FPrevious = Screen().SetCursorHook([this](TCursor c) { FChanges.push_back(c); });
  }
  // Putting the earlier hook back lets logs nest, provided they are destroyed in reverse order.
  ~TCursorLog() { Screen().SetCursorHook(std::move(FPrevious)); }
  const std::vector<TCursor>& Changes() const { return FChanges; }

private:
  std::vector<TCursor> FChanges;
  TScreen::TCursorHook FPrevious;
};

} // namespace kes::test
