// gui: the desktop main window, and the picture of it on a real display.

#include "apps/kestrel/Gui.h"

#include "apps/kestrel/Commands.h"
#include "apps/kestrel/Summary.h"
#include "apps/kestrel/Terminal.h"
#include <kestrel/components/KesQuery.h>
#include <kestrel/components/KesTable.h>
#include <kestrel/components/KesText.h>
#include <kestrel/package/KesPackage.h>
#include <kestrel/platform/rtl/Dialogs.h>
#include <kestrel/platform/ui/Application.h>

#include <kestrel/package/KesPackage.h>

#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFormLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <QWindow>

#include <cmath>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <set>

namespace kes::app {

namespace {

// The hook lives in one function-local static, so all forms in the process share it. It is
// returned by reference so that SetOpenFileHook can replace it; an empty hook means the Qt dialog
// is used.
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
  // The editor looked up below is registered by the package, so the package is loaded on first
  // use. The check keeps later calls from loading it again.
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
  // Wayland is asked first, and a variable that is set but empty counts as unset. With only
  // DISPLAY=:0 in the environment the result is "DISPLAY=:0".
  for (const char* name : {"WAYLAND_DISPLAY", "DISPLAY"})
    if (const char* v = std::getenv(name); v && *v) return std::string(name) + "=" + v;
  return std::string();
}

// Why Command cannot show its windows: no display named, or the one named
// cannot be reached (a platform the user chose is no display to reach).
std::string NoDisplay(const std::string& Command, bool PlatformGiven, const std::string& Unnamed) {
  // With DISPLAY=:0 set and no platform given, "gui" yields "gui cannot reach the display
  // (DISPLAY=:0)". With a platform given the display variables are ignored and the Unnamed wording
  // is used.
  const std::string named = PlatformGiven ? std::string() : NamedDisplay();
  return named.empty() ? Command + " " + Unnamed
                       : Command + " cannot reach the display (" + named + ")";
}

// A text in the source box that is not a table name is a query.
bool IsQuery(const std::string& Text, const TStringList& Tables) {
  // An exact table name wins before blanks are looked for, so a table called "daily totals" is
  // still a table. "SELECT 1" is a query; a single unknown word is passed on as a table name, and
  // an empty text is no query either.
  for (const std::string& t : Tables)
    if (t == Text) return false;
  return Text.find_first_of(" \t\n") != std::string::npos;
}

// How many sources File > Open Recent keeps.
constexpr std::size_t kRecentSources = 8;

// A server URI as it is kept: without the password of its user part
// ("user:secret@" becomes "user@") or of a password= parameter. "" when a
// password would still be in it (a form this does not take apart), so that
// none is ever kept.
std::string WithoutPassword(const std::string& Source) {
  if (DisplayDatabaseName(Source) == Source) return Source;
  std::string out = Source;
  const std::size_t scheme = out.find("://");
  if (scheme != std::string::npos) {
    const std::size_t start = scheme + 3;
    const std::size_t end = std::min(out.find_first_of("/?", start), out.size());
    const std::size_t at = out.rfind('@', end);
    if (at != std::string::npos && at >= start) {
      const std::size_t colon = out.find(':', start);
      if (colon != std::string::npos && colon < at) out.erase(colon, at - colon);
    }
    const std::size_t query = out.find('?');
    if (query != std::string::npos) {
      std::string kept;
      std::size_t from = query + 1;
      while (from <= out.size()) {
        const std::size_t amp = std::min(out.find('&', from), out.size());
        const std::string param = out.substr(from, amp - from);
        const std::string key = param.substr(0, param.find('='));
        if (!SameText(key, "password") && !param.empty()) kept += (kept.empty() ? "" : "&") + param;
        from = amp + 1;
      }
      out.erase(query);
      if (!kept.empty()) out += "?" + kept;
    }
  }
  return DisplayDatabaseName(out) == out ? out : std::string();
}

// Uri with Password as its password= parameter (percent-encoded).
std::string WithPassword(const std::string& Uri, const std::string& Password) {
  if (Password.empty()) return Uri;
  const std::string base = WithoutPassword(Uri).empty() ? Uri : WithoutPassword(Uri);
  return base + (base.find('?') == std::string::npos ? "?" : "&") +
      "password=" + QUrl::toPercentEncoding(QString::fromStdString(Password)).toStdString();
}

// Whether a server refused the connection for want of the right password.
bool WantsPassword(const std::string& Message) {
  return Message.find("password") != std::string::npos;
}

// How the status line and the recent list name a source.
std::string ShownSource(const std::string& Source) {
  return IsServerDatabaseName(Source) ? DisplayDatabaseName(Source) : ExtractFileName(Source);
}

std::string Counted(std::size_t N, const char* One, const char* Many) {
  return std::to_string(N) + " " + (N == 1 ? One : Many);
}

// Files dropped on the main window open as Open... opens them.
class TDropFilter : public QObject {
public:
  TDropFilter(QWidget* Window, std::function<void(const std::string&)> Open)
      : QObject(Window), FOpen(std::move(Open)) {
    Window->setAcceptDrops(true);
    Window->installEventFilter(this);
  }

protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override {
    if (Event->type() == QEvent::DragEnter || Event->type() == QEvent::DragMove) {
      auto* drag = static_cast<QDropEvent*>(Event);
      if (!FileOf(drag->mimeData()).empty()) {
        drag->acceptProposedAction();
        return true;
      }
    } else if (Event->type() == QEvent::Drop) {
      auto* drop = static_cast<QDropEvent*>(Event);
      const std::string file = FileOf(drop->mimeData());
      if (!file.empty()) {
        drop->acceptProposedAction();
        // After the drop is done: opening may ask in a modal box.
        QTimer::singleShot(0, this, [this, file] { FOpen(file); });
        return true;
      }
    }
    return QObject::eventFilter(Watched, Event);
  }

private:
  static std::string FileOf(const QMimeData* Data) {
    if (!Data) return {};
    for (const QUrl& url : Data->urls())
      if (url.isLocalFile()) return url.toLocalFile().toStdString();
    return {};
  }
  std::function<void(const std::string&)> FOpen;
};

// The data named in a message: "table sales", "query 'SELECT v FROM t'".
std::string SourceName(const TKestrelTable& Table) { return "table " + Table.TableName(); }
std::string SourceName(const TKestrelQuery& Query) {
  return "query '" + (Query.SQL().Count() ? Query.SQL()[0] : std::string()) + "'";
}

// What Error says, or, when the field has fewer than two values (which is
// all the statistics can tell then), what was read: how many records, how
// many of them null.
std::string Explained(const TDataSource& Source, const Exception& Error) {
  try {
    return Source.Visit([&](auto& stats) -> std::string {
      const TField& field = stats.FieldByName(stats.StatFieldName());
      long long records = 0, nulls = 0;
      for (stats.First(); !stats.Eof(); stats.Next()) {
        ++records;
        if (field.IsNull()) ++nulls;
      }
      stats.First();
      if (records - nulls >= 2) return Error.Message();
      return TooFewValuesText(stats.StatFieldName(), SourceName(stats), records, nulls);
    });
  } catch (const Exception&) {
    return Error.Message(); // the data cannot be walked: the first error says why
  }
}

} // namespace

// Ties the names used in the form file to the members and handlers here. ReadForm works from this
// table, so a control or event renamed in one place must be renamed in the other.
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
  MakeMenus();
  new TDropFilter(Handle(), [this](const std::string& File) { OpenSource(File); });
  if (!Database.empty()) OpenDatabase(Database);
}

void TKestrelMainForm::MakeMenus() {
  HandleNeeded();
  MenuBar = new QMenuBar(Handle());
  FileMenu = MenuBar->addMenu(QStringLiteral("&File"));
  QAction* open = FileMenu->addAction(QStringLiteral("&Open..."));
  open->setShortcut(QKeySequence::Open);
  QObject::connect(open, &QAction::triggered, MenuBar, [this] { btnOpenClick(this); });
  QAction* connect = FileMenu->addAction(QStringLiteral("&Connect..."));
  QObject::connect(connect, &QAction::triggered, MenuBar, [this] { ConnectClick(this); });
  FRecentMenu = FileMenu->addMenu(QStringLiteral("Open &Recent"));
  QObject::connect(FRecentMenu, &QMenu::aboutToShow, FRecentMenu, [this] { FillRecentMenu(); });
  FillRecentMenu();
  FileMenu->addSeparator();
  QAction* quit = FileMenu->addAction(QStringLiteral("&Quit"));
  quit->setShortcut(QKeySequence(QStringLiteral("Ctrl+Q")));
  QObject::connect(quit, &QAction::triggered, MenuBar, [this] { SetModalResult(mrOk); });
  HelpMenu = MenuBar->addMenu(QStringLiteral("&Help"));
  QAction* about = HelpMenu->addAction(QStringLiteral("&About Kestrel..."));
  QObject::connect(about, &QAction::triggered, MenuBar, [this] { AboutClick(this); });
  // The bar takes the top of the window; the controls move down under it.
  // A height of its own, not the style's, so that the window is the same
  // size wherever it runs.
  constexpr int h = 22;
  MenuBar->setFixedHeight(h);
  MenuBar->setGeometry(0, 0, Width(), h);
  for (int i = 0; i < ControlCount(); ++i)
    if (TControl* c = Controls(i); c->Align() == alNone) c->SetTop(c->Top() + h);
  SetClientHeight(ClientHeight() + h);
}

void TKestrelMainForm::FillRecentMenu() {
  FRecentMenu->clear();
  for (std::size_t i = 0; i < FRecent.size(); ++i) {
    const std::string source = FRecent[i];
    QAction* item = FRecentMenu->addAction(
        QString::fromStdString("&" + std::to_string(i + 1) + " " + DisplayDatabaseName(source)));
    // Opened once the menu is done with the item: opening rebuilds this
    // menu, and the item must not go while it is being triggered.
    QObject::connect(item, &QAction::triggered, FRecentMenu, [this, source] {
      QTimer::singleShot(0, FRecentMenu, [this, source] { OpenSource(source); });
    });
  }
  FRecentMenu->setEnabled(!FRecent.empty());
}

void TKestrelMainForm::AboutClick(TObject*) {
  MessageDlg(std::string("Kestrel Statistics ") + PackageVersion() +
                 "\n\nSummary statistics, frequency classes and plots of numeric fields of "
                 "SQLite databases, PostgreSQL servers and delimited text.\n\n"
                 "Released under the MIT License. Copyright (c) 2026 The Kestrel authors.",
             TMsgDlgType::mtInformation, mbOK);
}

std::string TKestrelMainForm::AskForConnection(const std::string& Uri, bool PasswordFirst) {
  QDialog dialog(Handle());
  dialog.setWindowTitle(QStringLiteral("Connect to a PostgreSQL server"));
  auto* layout = new QFormLayout(&dialog);
  auto* uri = new QLineEdit(QString::fromStdString(Uri), &dialog);
  uri->setObjectName(QStringLiteral("uri"));
  uri->setPlaceholderText(QStringLiteral("postgresql://user@host:5432/database"));
  uri->setMinimumWidth(320);
  auto* password = new QLineEdit(&dialog);
  password->setObjectName(QStringLiteral("password"));
  password->setEchoMode(QLineEdit::Password);
  layout->addRow(QStringLiteral("Connection &URI:"), uri);
  layout->addRow(QStringLiteral("&Password:"), password);
  auto* note = new QLabel(
      QStringLiteral("The password is not kept. Without one, PGPASSWORD or ~/.pgpass is used."),
      &dialog);
  note->setWordWrap(true);
  layout->addRow(note);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("&Connect"));
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  layout->addRow(buttons);
  (PasswordFirst ? password : uri)->setFocus();
  const bool accepted = dialog.exec() == QDialog::Accepted;
  if (Handle()->isVisible()) Handle()->activateWindow();
  const std::string typed = uri->text().trimmed().toStdString();
  if (!accepted || typed.empty()) return {};
  return WithPassword(typed, password->text().toStdString());
}

void TKestrelMainForm::ConnectClick(TObject*) {
  const std::string last = !FDatabase.empty() && IsServerDatabaseName(FDatabase)
      ? WithoutPassword(FDatabase)
      : std::string();
  const std::string uri = AskForConnection(last, false);
  if (uri.empty()) return;
  if (!IsServerDatabaseName(uri)) {
    ShowError("'" + uri + "' is no PostgreSQL connection URI (postgresql://...).");
    return;
  }
  OpenDatabase(uri);
}

bool TKestrelMainForm::OpenSource(const std::string& Source) {
  // A server source kept without its password: libpq may find one itself;
  // when the server wants one it has not got, the user is asked.
  if (IsServerDatabaseName(Source) && DisplayDatabaseName(Source) == Source) {
    try {
      TableNames(Source);
    } catch (const Exception& e) {
      if (WantsPassword(e.Message())) {
        const std::string uri = AskForConnection(Source, true);
        return !uri.empty() && OpenDatabase(uri);
      }
    }
  }
  return OpenDatabase(Source);
}

void TKestrelMainForm::SetStatus(const std::string& Text) {
  labStatus->SetCaption(Text);
  // A long message (a server's error, say) is read whole in its tooltip.
  labStatus->HintWhenCut(labStatus->Parent()->Width() - 2);
}

void TKestrelMainForm::ShowError(const std::string& Message) {
  SetStatus("Error: " + Message);
  MessageDlg(Message, TMsgDlgType::mtError, mbOK);
}

std::string TKestrelMainForm::DefaultSettingsFile() {
  std::string home;
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config)
    home = config;
  else if (const char* user = std::getenv("HOME"); user && *user)
    home = std::string(user) + "/.config";
  else
    return {};
  return home + "/kestrel/kestrel.conf";
}

void TKestrelMainForm::SetSettingsFile(const std::string& Path) {
  FSettingsFile = Path;
  FRecent.clear();
  if (Path.empty()) return;
  const QSettings settings(QString::fromStdString(Path), QSettings::IniFormat);
  for (const QString& source : settings.value(QStringLiteral("sources/recent")).toStringList()) {
    const std::string kept = WithoutPassword(source.toStdString());
    if (!kept.empty() && FRecent.size() < kRecentSources) FRecent.push_back(kept);
  }
  FillRecentMenu();
}

std::string TKestrelMainForm::LastSource() const {
  if (FSettingsFile.empty()) return {};
  const QSettings settings(QString::fromStdString(FSettingsFile), QSettings::IniFormat);
  return WithoutPassword(settings.value(QStringLiteral("sources/last")).toString().toStdString());
}

void TKestrelMainForm::Remember(const std::string& Source) {
  const std::string kept = IsServerDatabaseName(Source)
      ? WithoutPassword(Source)
      : QDir(QString::fromStdString(Source)).absolutePath().toStdString();
  if (kept.empty()) return;
  std::erase(FRecent, kept);
  FRecent.insert(FRecent.begin(), kept);
  if (FRecent.size() > kRecentSources) FRecent.resize(kRecentSources);
  FillRecentMenu();
  if (FSettingsFile.empty()) return;
  QSettings settings(QString::fromStdString(FSettingsFile), QSettings::IniFormat);
  QStringList recent;
  for (const std::string& r : FRecent) recent << QString::fromStdString(r);
  settings.setValue(QStringLiteral("sources/recent"), recent);
  settings.setValue(QStringLiteral("sources/last"), QString::fromStdString(kept));
}

void TKestrelMainForm::RestorePosition() {
  if (FSettingsFile.empty()) return;
  const QSettings settings(QString::fromStdString(FSettingsFile), QSettings::IniFormat);
  bool hasLeft = false, hasTop = false;
  const int left = settings.value(QStringLiteral("window/left")).toInt(&hasLeft);
  const int top = settings.value(QStringLiteral("window/top")).toInt(&hasTop);
  // A place on a screen that is gone now would hide the window.
  if (!hasLeft || !hasTop || !QGuiApplication::screenAt(QPoint(left + 20, top + 20))) return;
  SetPosition(poDesigned);
  SetBounds(left, top, Width(), Height());
}

void TKestrelMainForm::SavePosition() {
  if (FSettingsFile.empty()) return;
  QSettings settings(QString::fromStdString(FSettingsFile), QSettings::IniFormat);
  settings.setValue(QStringLiteral("window/left"), Left());
  settings.setValue(QStringLiteral("window/top"), Top());
}

TKestrelMainForm::~TKestrelMainForm() = default;

// Hands back the hook that was in force, so a caller can put it back when done.
TKestrelMainForm::TOpenFileHook TKestrelMainForm::SetOpenFileHook(TOpenFileHook Hook) {
  TOpenFileHook previous = std::move(OpenFileHook());
  OpenFileHook() = std::move(Hook);
  return previous;
}

// The present database path is offered as the dialog's starting place. A cancelled dialog leaves
// the open database as it is.
void TKestrelMainForm::btnOpenClick(TObject*) {
  const std::string path = AskForFile(FDatabase);
  if (!path.empty()) OpenDatabase(path);
}

bool TKestrelMainForm::OpenDatabase(const std::string& Path) {
  std::vector<std::string> tables;
  try {
    tables = TableNames(Path);
  } catch (const Exception& e) {
    ShowError(e.Message());
    return false;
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
  SetStatus("Opened " + ShownSource(Path) + ": " + Counted(tables.size(), "table", "tables") +
            ". " + labStatus->Caption());
  Remember(Path);
  return true;
}

// Reports no errors itself: a scale or class count that does not parse is left unset in the
// result. WithDataset finds such cases by comparing the unset option with the text still in the
// box.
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
  // The whole text must be a number: "12x" stops at the x and is left unset, as is "70000". A
  // number too large for long comes back from strtol as its limit and fails the same range test.
  if (!cmbClasses->Text().empty() && end && *end == '\0' && classes >= 0 && classes <= 65535)
    o.Classes = static_cast<int>(classes);
  const std::string progress = cmbProgress->Text();
  // Any text other than the two exact words, an empty one included, means Prompt.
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
  SetStatus(status);
}

void TKestrelMainForm::WithDataset(const std::function<void(const TDataSource&)>& Operation,
                                   const std::string& Closed) {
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
    try {
      RunExplained(source, [&] { Operation(source); });
    } catch (const Exception& e) {
      throw Exception(Explained(source, e));
    }
    SetStatus(Closed);
  } catch (const Exception& e) {
    ShowError(e.Message());
  }
}

void TKestrelMainForm::btnSummaryClick(TObject*) {
  WithDataset([](const TDataSource& s) { s.Visit([](auto& stats) { stats.Output(); }); },
              "The summary window was closed.");
}

void TKestrelMainForm::btnClassesClick(TObject*) {
  WithDataset(
      [](const TDataSource& s) {
        s.Visit([](auto& stats) {
          stats.Summarize();
          stats.FrequencyDisplay();
        });
      },
      "The class table was closed.");
}

void TKestrelMainForm::btnPlotClick(TObject*) {
  WithDataset(
      [](const TDataSource& s) {
        s.Visit([](auto& stats) {
          stats.Summarize();
          stats.SummaryChart();
        });
      },
      "The plot window was closed.");
}

int RunGui(const TOptions& Options) {
  // QT_QPA_PLATFORM of the user's own (offscreen, say) is no display to reach.
  const bool platformGiven = !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
  TApplication& app = Application();
  if (!Options.Screenshot.empty()) {
    const std::string database = Options.Database.empty() ? SampleDatabase() : Options.Database;
    // A picture taken without a user: data that do not open are told on the
    // terminal, not in a box nobody may close.
    TableNames(database, Options.Separator);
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
  if (!app.HasDisplay()) {
    // No window to show a box in: data that do not open are told first.
    if (!Options.Database.empty()) TableNames(Options.Database, Options.Separator);
    throw Exception(
        NoDisplay("gui", platformGiven, "needs a display (DISPLAY or WAYLAND_DISPLAY)"));
  }
  TKestrelMainForm form(nullptr);
  form.SetSettingsFile(TKestrelMainForm::DefaultSettingsFile());
  // What the user names, else what was open last time, else the sample.
  std::string database = Options.Database;
  if (database.empty()) database = form.LastSource();
  if (database.empty()) database = SampleDatabase();
  form.RestorePosition();
  // Opened once the window is on the screen, so that an error is a box over
  // it and not a line on a terminal nobody may see.
  QTimer::singleShot(0, form.Handle(), [&form, database] { form.OpenSource(database); });
  form.ShowModal();
  form.SavePosition();
  return 0;
}

} // namespace kes::app
