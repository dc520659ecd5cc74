// gui: the desktop main window, and the picture of it on a real display.

#include "apps/kestrel/Gui.h"

#include "apps/kestrel/Commands.h"
#include "apps/kestrel/Summary.h"
#include "apps/kestrel/Terminal.h"
#include <kestrel/package/KesPackage.h>
#include <kestrel/platform/rtl/Dialogs.h>
#include <kestrel/platform/ui/Application.h>

#include <QElapsedTimer>
#include <QFileDialog>
#include <QGuiApplication>
#include <QScreen>
#include <QThread>
#include <QWidget>
#include <QWindow>

#include <cmath>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <set>

namespace kes::app {

namespace {

TKestrelMainForm::TOpenFileHook& OpenFileHook() {
  static TKestrelMainForm::TOpenFileHook hook;
  return hook;
}

std::string AskForFile(const std::string& Folder) {
  if (const auto& hook = OpenFileHook()) return hook();
  Application();
  const QString chosen = QFileDialog::getOpenFileName(
      nullptr, QStringLiteral("Open a database or a CSV or TSV file"),
      QString::fromStdString(Folder),
      QStringLiteral("Databases and delimited text (*.db *.sqlite *.sqlite3 *.csv *.tsv);;"
                     "SQLite databases (*.db *.sqlite *.sqlite3);;CSV and TSV files (*.csv "
                     "*.tsv);;All files (*)"));
  return chosen.toStdString();
}

// The numeric fields as the StatFieldName drop-down offers them, and as
// kestrel fields lists them: the package's own editor, sorted as shown.
TStringList OfferedFields(TDataSet& DataSet) {
  if (!PackageLoaded(KestrelPackageName)) LoadKestrelPackage();
  const std::vector<TComponent*> selection = {&DataSet};
  const std::unique_ptr<TPropertyEditor> editor = GetPropertyEditor(selection, "StatFieldName");
  if (!editor) throw Exception("no property editor is registered for StatFieldName");
  TStringList fields;
  for (const std::string& name : ValueList(*editor)) fields.Add(name);
  return fields;
}

// The display the environment names, or "".
std::string NamedDisplay() {
  for (const char* name : {"WAYLAND_DISPLAY", "DISPLAY"})
    if (const char* v = std::getenv(name); v && *v) return std::string(name) + "=" + v;
  return std::string();
}

// Why Command cannot show its windows: no display named, or the one named
// cannot be reached (a platform the user chose is no display to reach).
std::string NoDisplay(const std::string& Command, bool PlatformGiven, const std::string& Unnamed) {
  const std::string named = PlatformGiven ? std::string() : NamedDisplay();
  return named.empty() ? Command + " " + Unnamed
                       : Command + " cannot reach the display (" + named + ")";
}

// A text in the source box that is not a table name is a query.
bool IsQuery(const std::string& Text, const TStringList& Tables) {
  for (const std::string& t : Tables)
    if (t == Text) return false;
  return Text.find_first_of(" \t\n") != std::string::npos;
}

} // namespace

const TFormClass& TKestrelMainForm::Class() {
  using T = TKestrelMainForm;
  static const TFormClass cls = TFormClass("TKestrelMainForm")
                                    .Field("Label1", &T::Label1)
                                    .Field("Label2", &T::Label2)
                                    .Field("Panel1", &T::Panel1)
                                    .Field("labDatabase", &T::labDatabase)
                                    .Field("btnOpen", &T::btnOpen)
                                    .Field("cmbSource", &T::cmbSource)
                                    .Field("cmbField", &T::cmbField)
                                    .Field("cmbScale", &T::cmbScale)
                                    .Field("cmbClasses", &T::cmbClasses)
                                    .Field("cmbProgress", &T::cmbProgress)
                                    .Field("btnSummary", &T::btnSummary)
                                    .Field("btnClasses", &T::btnClasses)
                                    .Field("btnPlot", &T::btnPlot)
                                    .Field("btnClose", &T::btnClose)
                                    .Field("labStatus", &T::labStatus)
                                    .Method("btnOpenClick", &T::btnOpenClick)
                                    .Method("cmbSourceChange", &T::cmbSourceChange)
                                    .Method("btnSummaryClick", &T::btnSummaryClick)
                                    .Method("btnClassesClick", &T::btnClassesClick)
                                    .Method("btnPlotClick", &T::btnPlotClick);
  return cls;
}

TKestrelMainForm::TKestrelMainForm(TComponent* AOwner, const std::string& Database)
    : TForm(AOwner) {
  ReadForm(Class(), ":/kestrel-app/KestrelMain.kfm");
  if (!Database.empty()) OpenDatabase(Database);
}

TKestrelMainForm::~TKestrelMainForm() = default;

TKestrelMainForm::TOpenFileHook TKestrelMainForm::SetOpenFileHook(TOpenFileHook Hook) {
  TOpenFileHook previous = std::move(OpenFileHook());
  OpenFileHook() = std::move(Hook);
  return previous;
}

void TKestrelMainForm::btnOpenClick(TObject*) {
  const std::string path = AskForFile(FDatabase);
  if (!path.empty()) OpenDatabase(path);
}

void TKestrelMainForm::OpenDatabase(const std::string& Path) {
  std::vector<std::string> tables;
  try {
    tables = TableNames(Path);
  } catch (const Exception& e) {
    MessageDlg(e.Message(), TMsgDlgType::mtError, mbOK);
    return;
  }
  FDatabase = Path;
  FSource.reset();
  // A server URI is shown whole but for its password; a file by its name.
  const std::string shown = DisplayDatabaseName(Path);
  labDatabase->SetCaption(IsServerDatabaseName(Path) ? shown : ExtractFileName(Path));
  labDatabase->SetHint(shown);
  TStringList items;
  for (const std::string& t : tables) items.Add(t);
  cmbSource->SetItems(items);
  if (!tables.empty()) {
    cmbSource->SetItemIndex(0);
  } else {
    cmbSource->SetText("");
  }
  cmbSourceChange(cmbSource);
}

TOptions TKestrelMainForm::Choices() const {
  TOptions o;
  o.Database = FDatabase;
  const std::string source = cmbSource->Text();
  if (IsQuery(source, cmbSource->Items()))
    o.Sql = source;
  else
    o.Table = source;
  o.Field = cmbField->Text();
  o.Scale = ScaleNumber(cmbScale->Text());
  char* end = nullptr;
  const long classes = std::strtol(cmbClasses->Text().c_str(), &end, 10);
  if (!cmbClasses->Text().empty() && end && *end == '\0' && classes >= 0 && classes <= 65535)
    o.Classes = static_cast<int>(classes);
  const std::string progress = cmbProgress->Text();
  o.Progress = progress == "Always" ? TProgressMode::Always
      : progress == "Never"         ? TProgressMode::Never
                                    : TProgressMode::Prompt;
  return o;
}

void TKestrelMainForm::cmbSourceChange(TObject*) {
  const std::string previous = cmbField->Text();
  TStringList fields;
  std::set<std::string> floats;
  std::string status;
  const TOptions o = Choices();
  if (FDatabase.empty()) {
    status = "Open an SQLite database to begin.";
  } else if (o.Table.empty() && o.Sql.empty()) {
    status = "Pick a table or type a query.";
  } else {
    try {
      TDataSource source(o, TDataSource::TUnchecked{});
      source.Visit([&](auto& stats) {
        fields = OfferedFields(stats);
        stats.Open();
        for (const std::string& f : fields)
          if (dynamic_cast<const TFloatField*>(&stats.FieldByName(f))) floats.insert(f);
      });
      status =
          fields.Count() == 0 ? "No numeric fields here." : "Pick the field and open a window.";
    } catch (const Exception& e) {
      // While a query is typed, say what is wrong without a box per key.
      status = e.Message();
    }
  }
  cmbField->SetItems(fields);
  // The field chosen before, else the first floating-point one, else the first.
  int keep = -1;
  for (int i = 0; i < fields.Count(); ++i)
    if (fields[i] == previous) keep = i;
  for (int i = 0; i < fields.Count() && keep < 0; ++i)
    if (floats.count(fields[i])) keep = i;
  if (keep < 0) keep = 0;
  if (fields.Count() > 0)
    cmbField->SetItemIndex(keep);
  else
    cmbField->SetText("");
  labStatus->SetCaption(status);
}

void TKestrelMainForm::WithDataset(const std::function<void(const TDataSource&)>& Operation) {
  try {
    const TOptions o = Choices();
    if (o.Field.empty()) throw Exception("Pick a numeric field first.");
    if (!o.Scale && !cmbScale->Text().empty())
      throw Exception("Scale by: '" + cmbScale->Text() + "' is not a number.");
    if (!o.Classes && !cmbClasses->Text().empty())
      throw Exception("Classes: '" + cmbClasses->Text() +
                      "' is not a whole number from 0 to 65535.");
    if (o.Scale && std::fabs(*o.Scale) <= 0.0001) throw Exception("Cannot Scale by 0.");
    const std::string key = o.Database + '\n' + o.Table + '\n' + o.Sql + '\n' + o.Field + '\n' +
        cmbScale->Text() + '\n' + cmbClasses->Text() + '\n' + cmbProgress->Text();
    if (!FSource || key != FSourceKey) {
      FSource.reset();
      FSource = std::make_unique<TDataSource>(o);
      FSourceKey = key;
    }
    const TDataSource& source = *FSource;
    RunExplained(source, [&] { Operation(source); });
    labStatus->SetCaption("");
  } catch (const Exception& e) {
    MessageDlg(e.Message(), TMsgDlgType::mtError, mbOK);
  }
}

void TKestrelMainForm::btnSummaryClick(TObject*) {
  WithDataset([](const TDataSource& s) { s.Visit([](auto& stats) { stats.Output(); }); });
}

void TKestrelMainForm::btnClassesClick(TObject*) {
  WithDataset([](const TDataSource& s) {
    s.Visit([](auto& stats) {
      stats.Summarize();
      stats.FrequencyDisplay();
    });
  });
}

void TKestrelMainForm::btnPlotClick(TObject*) {
  WithDataset([](const TDataSource& s) {
    s.Visit([](auto& stats) {
      stats.Summarize();
      stats.SummaryChart();
    });
  });
}

int RunGui(const TOptions& Options) {
  // QT_QPA_PLATFORM of the user's own (offscreen, say) is no display to reach.
  const bool platformGiven = !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
  TApplication& app = Application();
  const std::string database = Options.Database.empty() ? SampleDatabase() : Options.Database;
  // A file that does not open is told here, not in a box nobody may close.
  TableNames(database, Options.Separator);
  if (!Options.Screenshot.empty()) {
    if (!app.HasDisplay())
      throw Exception(NoDisplay("gui --screenshot", platformGiven, "needs a display"));
    TKestrelMainForm form(nullptr, database);
    form.Show();
    QWidget* window = form.Handle();
    // Let the display map and paint it (a loaded machine may take a while),
    // then take it off the screen.
    QElapsedTimer waited;
    waited.start();
    while (!(window->windowHandle() && window->windowHandle()->isExposed()) &&
           waited.elapsed() < 10000) {
      app.ProcessMessages();
      QThread::msleep(10);
    }
    window->repaint();
    for (int i = 0; i < 20; ++i) app.ProcessMessages();
    QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    const QImage shot = screen->grabWindow(window->winId()).toImage();
    WritePicture(shot, Options.Screenshot, database);
    if (Options.Screenshot != "-") std::cout << EscapeControls(Options.Screenshot) << "\n";
    Flush();
    return 0;
  }
  if (!app.HasDisplay())
    throw Exception(
        NoDisplay("gui", platformGiven, "needs a display (DISPLAY or WAYLAND_DISPLAY)"));
  TKestrelMainForm form(nullptr, database);
  form.ShowModal();
  return 0;
}

} // namespace kes::app
