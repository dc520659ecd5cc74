// The published properties travel through a host's form file by name, in
// published order, always written, and are read back through their write
// accessors.

#include "tests/support/Messages.h"
#include "tests/support/StatsFixture.h"

#include <kestrel/platform/rtl/FormFile.h>
#include <kestrel/platform/rtl/Published.h>
#include <kestrel/platform/ui/FormLoader.h>

#include <filesystem>

namespace kes::test {
namespace {

TEST_F(StatsTest, PublishedPropertiesRoundTripThroughFormText) {
  TKestrelTable t(nullptr);
  t.SetName("Sales");
  t.SetStatFieldName("amount");
  t.SetdsScaleFactor(1000);
  t.SetdsFreqClasses(25);
  t.SetShowCalcProgress(TBoolPlus::Never);
  const std::string text = WriteFormText(WriteComponent(t));
  EXPECT_EQ(text,
            "object Sales: TKestrelTable\n"
            "  Active = False\n"
            "  DatabaseName = ''\n"
            "  TableName = ''\n"
            "  StatFieldName = 'amount'\n"
            "  ScaleBy = 1000.0\n"
            "  FreqClasses = 25\n"
            "  RecordPlotCount = 500\n"
            "  ShowCalcProgress = Never\n"
            "end\n");

  TKestrelTable q(nullptr);
  ReadComponent(q, ReadFormText(text));
  EXPECT_EQ(q.StatFieldName(), "amount");
  EXPECT_EQ(q.ScaleBy(), 1000);
  EXPECT_EQ(q.FreqClasses(), 25);
  EXPECT_EQ(q.GetdsCachedFreqData(0).NumClasses, 25);
  EXPECT_EQ(q.ShowCalcProgress(), TBoolPlus::Never);
}

// Reading goes through the write accessors, so their rules apply.
TEST_F(StatsTest, ReadPropertiesKeepTheirRules) {
  TKestrelQuery q(nullptr);
  ReadComponent(q,
                ReadFormText("object Q: TKestrelQuery\n"
                             "  ScaleBy = 0\n"
                             "  FreqClasses = 60\n"
                             "  RecordPlotCount = 20000\n"
                             "end\n"));
  EXPECT_EQ(q.ScaleBy(), 1.0);
  // One message for the whole read: the zero scale reports and becomes 1.0, the later lines are
  // still read, and capping 60 to 50 and 20000 to 10000 is silent.
  ASSERT_EQ(FMessages.Calls().size(), 1u);
  EXPECT_EQ(FMessages.Calls()[0].Msg, "Cannot Scale by 0.");
  EXPECT_EQ(q.FreqClasses(), 50);
  EXPECT_EQ(q.RecordPlotCount(), 10000);
  try {
    ReadComponent(q,
                  ReadFormText("object Q: TKestrelQuery\n  ShowCalcProgress = Sometimes\nend\n"));
    FAIL() << "unknown member accepted";
  } catch (const EReadError& e) {
    EXPECT_NE(e.Message().find("Line 2"), std::string::npos) << e.Message();
  }
  EXPECT_EQ(q.ShowCalcProgress(), TBoolPlus::Prompt);
}

// The current folder for one test.
class TInFolder {
public:
  explicit TInFolder(const std::string& Folder) : FPrevious(std::filesystem::current_path()) {
    std::filesystem::current_path(Folder);
  }
  ~TInFolder() { std::filesystem::current_path(FPrevious); }

private:
  std::filesystem::path FPrevious;
};

// A data module's file says where its data are, before the statistics, and
// reading it opens them: the summary of the read components is that of the
// written ones. A relative DatabaseName stays as given.
TEST_F(StatsTest, FormFileRoundTripOpensTheData) {
  const std::string path = Database(Range(1, 30));
  TInFolder here(std::filesystem::path(path).parent_path());
  const std::string file = std::filesystem::path(path).filename();

  TComponent module(nullptr);
  module.SetName("DataModule1");
  auto* t = new TKestrelTable(&module);
  t->SetName("Sales");
  t->SetDatabaseName(file);
  t->SetTableName("data");
  t->SetStatFieldName("amount");
  t->Open();
  auto* q = new TKestrelQuery(&module);
  q->SetName("Big");
  q->SetDatabaseName(file);
  q->SQL().Add("SELECT amount * 2 AS amount");
  q->SQL().Add("FROM data");
  q->SetStatFieldName("amount");
  q->SetdsFreqClasses(5);
  q->Open();
  const std::string text = WriteFormText(WriteComponent(module));
  EXPECT_EQ(text.substr(text.find("object Big")),
            "object Big: TKestrelQuery\n"
            "    Active = True\n"
            "    DatabaseName = '" +
                file +
                "'\n"
                "    SQL = (\n"
                "      'SELECT amount * 2 AS amount'\n"
                "      'FROM data')\n"
                "    StatFieldName = 'amount'\n"
                "    ScaleBy = 1.0\n"
                "    FreqClasses = 5\n"
                "    RecordPlotCount = 500\n"
                "    ShowCalcProgress = Prompt\n"
                "  end\n"
                "end\n")
      << text;

  TComponent read(nullptr);
  auto* rt = new TKestrelTable(&read);
  rt->SetName("Sales");
  auto* rq = new TKestrelQuery(&read);
  rq->SetName("Big");
  ReadComponent(read, ReadFormText(text));
  ASSERT_TRUE(rt->Active());
  ASSERT_TRUE(rq->Active());
  EXPECT_EQ(rt->DatabaseName(), file);
  EXPECT_EQ(rt->TableName(), "data");
  EXPECT_EQ(rq->SQL().Count(), 2);
  rt->Summarize();
  rq->Summarize();
  EXPECT_EQ(rt->GetdsMean(), 15.5);
  EXPECT_EQ(rq->GetdsMean(), 31);
  EXPECT_EQ(rq->FreqClasses(), 5);
  q->Summarize();
  for (Word k = 1; k <= 5; ++k) EXPECT_EQ(rq->GetdsClassCount(k), q->GetdsClassCount(k)) << k;
}

// Active is applied after every other property of the form, wherever it
// stands in the file and whichever component comes first; so is it when a
// form loader makes the components as it reads them.
TEST_F(StatsTest, ActiveIsAppliedAfterTheWholeForm) {
  const std::string path = Database(Range(1, 10));
  const std::string text = "object DataModule1: TForm\n"
                           "  object Sales: TKestrelTable\n"
                           "    Active = True\n"
                           "    StatFieldName = 'amount'\n"
                           "  end\n"
                           "  object Sales2: TKestrelTable\n"
                           "    Active = True\n"
                           "    DatabaseName = '" +
      path +
      "'\n"
      "    TableName = 'data'\n"
      "  end\n"
      "end\n";
  TComponent module(nullptr);
  auto* a = new TKestrelTable(&module);
  a->SetName("Sales");
  auto* b = new TKestrelTable(&module);
  b->SetName("Sales2");
  // Sales names no data: the whole read fails at its Active, and undoes
  // what it set.
  ExpectThrowMessage<EReadError>([&] { ReadComponent(module, ReadFormText(text)); },
                                 "Line 3: property 'Active': DatabaseName is empty");
  EXPECT_FALSE(b->Active());
  EXPECT_EQ(b->DatabaseName(), "");
  EXPECT_EQ(a->StatFieldName(), "");

  // With the data named after Active, both open.
  std::string fixed = text;
  fixed.replace(fixed.find("    StatFieldName"), 0,
                "    TableName = 'data'\n    DatabaseName = '" + path + "'\n");
  ReadComponent(module, ReadFormText(fixed));
  EXPECT_TRUE(a->Active());
  EXPECT_TRUE(b->Active());

  // A form loader that makes the components from the file.
  TForm form(nullptr);
  LoadForm(form, TFormClass("TForm"), ReadFormText(fixed));
  auto* loaded = dynamic_cast<TKestrelTable*>(form.FindComponent("Sales"));
  ASSERT_NE(loaded, nullptr);
  EXPECT_TRUE(loaded->Active());
  EXPECT_EQ(loaded->GetdsDataCount(), 10);
  TForm broken(nullptr);
  ExpectThrowMessage<EReadError>([&] { LoadForm(broken, TFormClass("TForm"), ReadFormText(text)); },
                                 "Line 3: property 'Active': DatabaseName is empty");
}

// A source that cannot be opened is the reading error, with the line.
TEST_F(StatsTest, FormWhoseDataCannotBeOpenedRaisesWithTheLine) {
  TKestrelQuery q(nullptr);
  q.SetName("Q");
  ExpectThrowMessage<EReadError>(
      [&] {
        ReadComponent(q,
                      ReadFormText("object Q: TKestrelQuery\n"
                                   "  DatabaseName = '/nonexistent/sales.db'\n"
                                   "  SQL = ('SELECT 1 AS amount')\n"
                                   "  Active = True\n"
                                   "end\n"));
      },
      "Line 4: property 'Active': Cannot open database '/nonexistent/sales.db': no such file or "
      "folder");
  EXPECT_FALSE(q.Active());
  EXPECT_EQ(q.DatabaseName(), "");
  EXPECT_EQ(q.SQL().Count(), 0);
}

} // namespace
} // namespace kes::test
