// The main window of kestrel gui through its real entry point (RunGui) on
// a real display: sources that do not open, data too few to summarise, the
// menus, Connect... to a server, files dropped on the window, and what the
// window remembers between runs.

#include "apps/kestrel/Commands.h"
#include "apps/kestrel/Gui.h"
#include "tests/gui/Driver.h"
#include "tests/support/PostgresFixture.h"
#include "tests/support/SqliteFixture.h"
#include <kestrel/package/KesPackage.h>

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDropEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QTest>
#include <QUrl>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace kes::test {
namespace {

using app::TKestrelMainForm;

// Null both when nothing is modal and when the modal widget is of another class. The steps ask
// afresh each time instead of keeping the pointer, since a box is there no longer than it is open.
QMessageBox* ActiveBox() { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); }

// A step that waits for a message box, keeps its text and presses OK.
TScript& OnBox(TScript& S, std::string Name, std::string& Text) {
  // On<T> looks for forms by way of TForm::OfWindow, so a plain Qt box needs a readiness test of
  // its own. The action keeps a reference to Text, which must therefore outlive the script's run
  // and stay at the same address.
  return S.Step(
      std::move(Name), [] { return ActiveBox() && ActiveBox()->isVisible(); },
      [&Text] {
        QMessageBox* box = ActiveBox();
        // The text is read before the click, which closes the box.
        Text = box->text().toStdString();
        Screenshot("box");
        QAbstractButton* ok = box->button(QMessageBox::Ok);
        ClickAt(ok, ok->rect().center());
      });
}

// The dialog whose window is modal now, if it is the Connect dialog.
QDialog* ConnectDialog() {
  // A message box is a QDialog too, so the class alone does not tell; the child line edit named
  // "password" does.
  auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
  return d && d->findChild<QLineEdit*>(QStringLiteral("password")) ? d : nullptr;
}

// Picks an item of the menu bar by clicks, through submenus separated by
// '/' ("File/Open Recent/1 shop.db"); the item's text is matched without
// '&' and from its start.
void PickInMenuBar(QMenuBar* Bar, const std::string& Path) {
  // rfind with position 0 can match at the start alone, which makes this a prefix test: "2" finds
  // the item "&2 /tmp/shop.db" once its '&' is removed. '&' goes from the item's text but not from
  // Text, so a Path is written without it.
  auto matches = [](QAction* A, const std::string& Text) {
    return QString(A->text()).remove(QLatin1Char('&')).toStdString().rfind(Text, 0) == 0;
  };
  std::string rest = Path;
  // "File/Open Recent/2" splits into the top menu "File" and the rest "Open Recent/2". Path needs
  // at least one '/': without one, find gives npos, npos + 1 wraps to 0, and the menu's own name
  // would be looked up again as an item in it.
  const std::string top = rest.substr(0, rest.find('/'));
  rest = rest.substr(rest.find('/') + 1);
  QAction* menuAction = nullptr;
  // The loop does not stop at a match, so the last action that fits wins, here and among the items
  // below; a prefix has to be long enough to single out one item.
  for (QAction* a : Bar->actions())
    if (matches(a, top)) menuAction = a;
  if (!menuAction) throw Exception("no menu '" + top + "'");
  ClickAt(Bar, Bar->actionGeometry(menuAction).center());
  QMenu* menu = menuAction->menu();
  // The items are clicked by their geometry inside the menu, so the menu has to be on the screen
  // before the first of them is looked up.
  if (!WaitUntil([&] { return menu->isVisible(); })) throw Exception("the menu did not open");
  for (;;) {
    // One level per turn. At the last level slash is npos, so name takes all of rest and the
    // function returns after the click; before that the click opens a submenu, which becomes the
    // menu of the next turn.
    const auto slash = rest.find('/');
    const std::string name = rest.substr(0, slash);
    QAction* action = nullptr;
    for (QAction* a : menu->actions())
      if (matches(a, name)) action = a;
    if (!action) throw Exception("no item '" + name + "'");
    const QPoint at = menu->actionGeometry(action).center();
    QTest::mouseMove(menu, at);
    QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, at);
    if (slash == std::string::npos) return;
    menu = action->menu();
    if (!WaitUntil([&] { return menu->isVisible(); })) throw Exception("the submenu did not open");
    rest = rest.substr(slash + 1);
  }
}

// A file that cannot be opened reads as "", with no error. A check that some text is absent would
// pass on it, so callers also need a check that something is present.
std::string ReadText(const std::string& File) {
  std::ifstream in(File);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Each test has a temporary folder of its own and so starts with no remembered settings, while
// several runs within one test share them. The tests of what is remembered rest on that.
class MainWindowRun : public ::testing::Test {
protected:
  // PGPASSFILE names a file in the fresh folder that does not exist, and PGPASSWORD is removed, so
  // that libpq finds no password on the machine that would let a connection through without the
  // dialog. This has to be in place before RunGui.
  void SetUp() override {
    // The window's memory of its own, here.
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // An unset variable is kept as "" and put back as an empty one; the XDG base directory rules
    // treat the two alike.
    FConfig = config ? config : "";
    ::setenv("XDG_CONFIG_HOME", FDir.File("config").c_str(), 1);
    ::setenv("PGPASSFILE", FDir.File("no-pgpass").c_str(), 1);
    ::unsetenv("PGPASSWORD");
  }
  void TearDown() override {
    ::setenv("XDG_CONFIG_HOME", FConfig.c_str(), 1);
    ::unsetenv("PGPASSFILE");
    ::unsetenv("PGPASSWORD");
    // Events still queued for the closed window are delivered here and do not reach the next test.
    Settle();
  }
  // Blocks until the main window has closed and returns the exit status. A script must be started
  // before this call: Start() merely sets a timer, and the steps run from the event loop in here.
  // An empty Database stands for a run without --db.
  int Run(const std::string& Database) {
    app::TOptions options;
    options.Command = app::TCommand::Gui;
    options.Database = Database;
    return app::RunGui(options);
  }
  std::string Settings() const { return ReadText(TKestrelMainForm::DefaultSettingsFile()); }
  TTempDir FDir;
  std::string FConfig;
};

// A file that does not open and a server that refuses: the main window
// opens, and the error is a box over it and on its status line; Quit ends.
TEST_F(MainWindowRun, SourceThatDoesNotOpenIsToldInABoxOverTheWindow) {
  struct TCase {
    const char* Name;
    std::string Database;
    // Compared as a prefix, since the refused server's message goes on with details that the test
    // does not fix.
    std::string Told; // the start of the box's text
  } cases[] = {
      {"missing file", FDir.File("missing.db"),
       "Cannot open database '" + FDir.File("missing.db") + "': no such file or folder"},
      {"refused server", "postgresql://kes@127.0.0.1:1/x", "Cannot open database"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    std::string told, status, title;
    bool windowBehind = false;
    TScript s;
    s.Step(
         "box", [] { return ActiveBox() && ActiveBox()->isVisible(); },
         [&] {
           // Looked up while the box is still open: the main window must already be visible behind
           // it, not appear after OK. OfWindow leads from a Qt widget back to its form, and the
           // cast picks out the main one.
           for (QWidget* w : QApplication::topLevelWidgets())
             if (dynamic_cast<TKestrelMainForm*>(TForm::OfWindow(w))) windowBehind = w->isVisible();
           told = ActiveBox()->text().toStdString();
           QAbstractButton* ok = ActiveBox()->button(QMessageBox::Ok);
           ClickAt(ok, ok->rect().center());
         })
        .On<TKestrelMainForm>("quit", [&](TKestrelMainForm& f) {
          // In a lambda, ASSERT_TRUE returns from the lambda alone. The script then sees
          // HasFatalFailure(), stops and closes the modal windows, so that Run returns.
          ASSERT_TRUE(WaitShown(f));
          status = f.labStatus->Caption();
          title = f.Caption();
          Screenshot("error-on-the-status-line");
          PickInMenuBar(f.MenuBar, "File/Quit");
        });
    s.Start();
    // A source that fails to open is told in the window and does not change the exit status.
    EXPECT_EQ(Run(c.Database), 0);
    EXPECT_TRUE(s.Finished()) << s.Failure();
    EXPECT_TRUE(windowBehind);
    EXPECT_EQ(told.rfind(c.Told, 0), 0u) << told;
    EXPECT_EQ(status, "Error: " + told);
    EXPECT_EQ(title, "Kestrel Statistics");
  }
}

// A table of one value, of nulls only, or of no rows: Summary, Class Table
// and Plot say what was read and why that gives no summary.
TEST_F(MainWindowRun, DataTooFewToSummariseSayWhatWasRead) {
  TSqliteBuilder b(FDir.File("few.db"));
  b.Exec("CREATE TABLE one (v REAL); INSERT INTO one VALUES (4.5);"
         "CREATE TABLE t (v REAL); INSERT INTO t VALUES (NULL), (NULL), (NULL);"
         "CREATE TABLE blank (v REAL);"
         "CREATE TABLE halfnull (v REAL); INSERT INTO halfnull VALUES (NULL), (7), (NULL);");
  // Closed before the run, so that the window reads a finished file.
  b.Close();
  const char* const tail = ": a summary needs at least two values.";
  struct TCase {
    const char* Table;
    std::string Told;
  } cases[] = {
      {"t", std::string("Field 'v' of table t: 3 records read, all 3 null") + tail},
      {"one", std::string("Field 'v' of table one: 1 record read, 1 value") + tail},
      {"blank", std::string("Field 'v' of table blank: no records read") + tail},
      {"halfnull",
       std::string("Field 'v' of table halfnull: 3 records read, 2 null, 1 value") + tail},
  };
  const char* const buttons[] = {"Summary", "Class Table", "Plot"};
  // Sized in full beforehand, 4 tables x 3 buttons = 12 texts: OnBox keeps references to the
  // elements, and a vector that grew would move them.
  std::vector<std::string> told(std::size(cases) * std::size(buttons));
  TScript s;
  std::size_t k = 0;
  for (const TCase& c : cases)
    for (const char* button : buttons) {
      // c refers to an element of cases, which outlives the run; button is a loop variable and is
      // copied, since the step acts long after the loop has ended.
      s.On<TKestrelMainForm>(std::string(c.Table) + " " + button,
                             [&c, button](TKestrelMainForm& f) {
                               ASSERT_TRUE(WaitShown(f));
                               // Picked for a table's first button; for the other two the table is
                               // already chosen and the list stays closed.
                               if (f.cmbSource->Text() != c.Table)
                                 PickInDropDown(*f.cmbSource, c.Table);
                               TBitBtn* b = std::string(button) == "Summary" ? f.btnSummary
                                   : std::string(button) == "Plot"           ? f.btnPlot
                                                                             : f.btnClasses;
                               ClickOn(*b);
                             });
      OnBox(s, std::string(c.Table) + " " + button + ": box", told[k++]);
    }
  s.On<TKestrelMainForm>("close", [](TKestrelMainForm& f) { ClickOn(*f.btnClose); });
  s.Start();
  EXPECT_EQ(Run(b.Path()), 0);
  EXPECT_TRUE(s.Finished()) << s.Failure();
  // Counts through the texts again in the order in which the steps were added, tables outside and
  // buttons inside.
  k = 0;
  for (const TCase& c : cases)
    for (const char* button : buttons) EXPECT_EQ(told[k++], c.Told) << c.Table << ", " << button;
}

// Help > About names the version and the licence; the status line says what
// was opened and which window was closed last.
TEST_F(MainWindowRun, AboutAndTheStatusLine) {
  std::string about, opened, closed;
  TScript s;
  s.On<TKestrelMainForm>("about", [&](TKestrelMainForm& f) {
    ASSERT_TRUE(WaitShown(f));
    // Read before any other window opens, since closing one replaces the status text.
    opened = f.labStatus->Caption();
    PickInMenuBar(f.MenuBar, "Help/About");
  });
  OnBox(s, "about box", about)
      .On<TKestrelMainForm>("summary", [&](TKestrelMainForm& f) { ClickOn(*f.btnSummary); })
      .Step(
          "the large-dataset question",
          [] { return ActiveBox() && ActiveBox()->text().contains(QStringLiteral("Large")); },
          [] {
            // Answering No still leads to the summary window, which the next step waits for. The
            // word "Large" in the readiness test keeps this step from taking another box for the
            // question.
            QAbstractButton* no = ActiveBox()->button(QMessageBox::No);
            ClickAt(no, no->rect().center());
          })
      .Step(
          "summary window",
          [] { return ModalForm() && !dynamic_cast<TKestrelMainForm*>(ModalForm()); },
          [] { KeyOn(Focused(), Qt::Key_Escape); })
      .On<TKestrelMainForm>("close", [&](TKestrelMainForm& f) {
        closed = f.labStatus->Caption();
        ClickOn(*f.btnClose);
      });
  s.Start();
  EXPECT_EQ(Run(KES_SAMPLE_DB), 0);
  EXPECT_TRUE(s.Finished()) << s.Failure();
  EXPECT_NE(about.find(std::string("Kestrel Statistics ") + PackageVersion()), std::string::npos)
      << about;
  EXPECT_NE(about.find("MIT License"), std::string::npos) << about;
  EXPECT_EQ(opened, "Opened kestrel-sample.db: 1 table. Pick the field and open a window.");
  EXPECT_EQ(closed, "The summary window was closed.");
}

// A file dropped on the window opens; the next run, without --db, opens it
// again, where the window was, and lists it under Open Recent.
TEST_F(MainWindowRun, DroppedFileOpensAndIsRememberedWithThePlace) {
  TSqliteBuilder b(FDir.File("shop.db"));
  b.Exec("CREATE TABLE sales (amount REAL); INSERT INTO sales VALUES (2), (4), (9);");
  b.Close();
  std::string dropped;
  QPoint placed;
  TScript first;
  first.On<TKestrelMainForm>("drop", [&](TKestrelMainForm& f) {
    ASSERT_TRUE(WaitShown(f));
    QWidget* w = f.Handle();
    // The events hold no more than a pointer to data. It may live on the stack because sendEvent
    // returns after the handler has run.
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(b.Path()))});
    const QPoint at = f.Panel1->Handle()->geometry().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &enter);
    // In a real drag, Qt drops on a widget that has accepted the drag. Events sent directly skip
    // that rule, so acceptance is checked here.
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &drop);
    // The result is not tested: after a timeout the caption is read all the same, and the
    // comparison after the run shows what it was.
    WaitUntil([&] { return f.labDatabase->Caption() == "shop.db"; });
    dropped = f.labDatabase->Caption();
    w->move(150, 120);
    // The move takes effect through the X server, so the window is closed once the form itself
    // reports the new place.
    WaitUntil([&] { return f.Left() == 150 && f.Top() == 120; });
    placed = QPoint(f.Left(), f.Top());
    ClickOn(*f.btnClose);
  });
  first.Start();
  EXPECT_EQ(Run(KES_SAMPLE_DB), 0);
  EXPECT_TRUE(first.Finished()) << first.Failure();
  EXPECT_EQ(dropped, "shop.db");
  EXPECT_EQ(placed, QPoint(150, 120));

  std::string reopened, recent;
  QPoint at;
  TScript second;
  second.On<TKestrelMainForm>("again", [&](TKestrelMainForm& f) {
    ASSERT_TRUE(WaitShown(f));
    WaitUntil([&] { return f.labDatabase->Caption() != "(none)"; });
    reopened = f.labDatabase->Caption();
    // move() places the frame's corner, so the frame's corner is what must come back.
    at = f.Handle()->frameGeometry().topLeft();
    // The texts keep their '&' here, which is why the expected list begins with "&1 " and "&2 ".
    for (QAction* a : f.FileMenu->actions())
      if (a->menu() && a->text().contains(QStringLiteral("Recent")))
        for (QAction* r : a->menu()->actions()) recent += r->text().toStdString() + "\n";
    ClickOn(*f.btnClose);
  });
  second.Start();
  // No source is named, so shop.db can come from nowhere but the settings the first run left in
  // the same folder.
  EXPECT_EQ(Run(""), 0);
  EXPECT_TRUE(second.Finished()) << second.Failure();
  EXPECT_EQ(reopened, "shop.db");
  EXPECT_EQ(at, QPoint(150, 120));
  // The dropped file first, then the sample the first run opened.
  EXPECT_EQ(recent.rfind("&1 " + b.Path() + "\n&2 ", 0), 0u) << recent;
}

// Connect... to a server: the password is masked as typed and never kept;
// the recent server source asks for it again, or takes PGPASSWORD.
TEST_F(MainWindowRun, ConnectToAServerKeepsNoPassword) {
  KES_SERVER_OR_SKIP(server);
  const std::string withPassword = server->NewDatabase();
  MakeValuesTable(withPassword, "sales", "amount float8", {1.5, 2.5, 4.0});
  // postgresql://kes@/kes_N?host=...: the user part without its password.
  std::string uri = withPassword;
  // The colon and the '@' belong to the search, so that the same letters elsewhere in the URI stay
  // untouched. The ASSERT comes before replace, which would throw at npos.
  const std::string secret = std::string(":") + TPgServer::kPassword + "@";
  ASSERT_NE(uri.find(secret), std::string::npos) << uri;
  uri.replace(uri.find(secret), secret.size(), "@");
  std::string tables, masked;
  bool echoHidden = false;
  // Used for both dialogs: the first has the URI typed in, the second must already show it,
  // without a password. The password is typed each time.
  auto typeIntoConnect = [&](bool WithUri) {
    QDialog* d = ConnectDialog();
    auto* u = d->findChild<QLineEdit*>(QStringLiteral("uri"));
    auto* p = d->findChild<QLineEdit*>(QStringLiteral("password"));
    if (WithUri) {
      u->setFocus();
      QTest::keyClicks(u, QString::fromStdString(uri));
    } else {
      EXPECT_EQ(u->text().toStdString(), uri);
    }
    p->setFocus();
    QTest::keyClicks(p, QString::fromLatin1(TPgServer::kPassword));
    echoHidden = p->echoMode() == QLineEdit::Password;
    // displayText() is what the field draws, while text() would give the password itself.
    masked = p->displayText().toStdString();
    Screenshot(WithUri ? "connect-dialog" : "connect-dialog-asks-again");
    KeyOn(p, Qt::Key_Return);
  };
  TScript s;
  s.On<TKestrelMainForm>("connect",
                         [&](TKestrelMainForm& f) {
                           ASSERT_TRUE(WaitShown(f));
                           PickInMenuBar(f.MenuBar, "File/Connect");
                         })
      .Step(
          "connect dialog", [] { return ConnectDialog() != nullptr; },
          [&] { typeIntoConnect(true); })
      .On<TKestrelMainForm>("connected",
                            [&](TKestrelMainForm& f) {
                              WaitUntil([&] { return f.cmbSource->Text() == "sales"; });
                              tables = f.cmbSource->Text();
                              // Opening the sample again puts it first among the recent sources
                              // and moves the server to second place: sample; then server, sample;
                              // then sample, server. Item 2 is thus the server.
                              f.OpenSource(KES_SAMPLE_DB);
                              PickInMenuBar(f.MenuBar, "File/Open Recent/2");
                            })
      .Step(
          "asked again", [] { return ConnectDialog() != nullptr; }, [&] { typeIntoConnect(false); })
      .On<TKestrelMainForm>("close", [&](TKestrelMainForm& f) {
        WaitUntil([&] { return f.cmbSource->Text() == "sales"; });
        // Appended to the first reading, so "sales sales" shows that the table came up after both
        // connections.
        tables += " " + f.cmbSource->Text();
        ClickOn(*f.btnClose);
      });
  s.Start();
  EXPECT_EQ(Run(KES_SAMPLE_DB), 0);
  EXPECT_TRUE(s.Finished()) << s.Failure();
  EXPECT_EQ(tables, "sales sales");
  EXPECT_TRUE(echoHidden);
  EXPECT_EQ(masked.find(TPgServer::kPassword), std::string::npos);
  const std::string kept = Settings();
  EXPECT_EQ(kept.find(TPgServer::kPassword), std::string::npos) << kept;
  // Shows that the server was remembered at all; without this, an empty settings file would pass
  // the check above.
  EXPECT_NE(kept.find("postgresql://kes@"), std::string::npos) << kept;

  // With PGPASSWORD the recent source opens at once, no question asked.
  ::setenv("PGPASSWORD", TPgServer::kPassword, 1);
  std::string direct;
  TScript again;
  again.On<TKestrelMainForm>("recent", [&](TKestrelMainForm& f) {
    ASSERT_TRUE(WaitShown(f));
    // The last run ended with the server first; this one opens the sample at the start, which
    // makes the server item 2 again.
    PickInMenuBar(f.MenuBar, "File/Open Recent/2");
    WaitUntil([&] { return f.cmbSource->Text() == "sales"; });
    direct = f.cmbSource->Text();
    // The script has no step for a Connect dialog: if one came up, "sales" would not appear and
    // the wait above would run out.
    EXPECT_EQ(ConnectDialog(), nullptr);
    ClickOn(*f.btnClose);
  });
  again.Start();
  EXPECT_EQ(Run(KES_SAMPLE_DB), 0);
  EXPECT_TRUE(again.Finished()) << again.Failure();
  EXPECT_EQ(direct, "sales");
}

} // namespace
} // namespace kes::test
