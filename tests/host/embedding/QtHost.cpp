// A Qt Widgets host as an application developer writes one: it makes its
// own QApplication, uses only the statistics headers, and is linked with
// -Wl,--as-needed, so the linker keeps no library it takes no symbol from.
//
//   kes_qt_host MODE DATABASE      (table "data", field "amount")
//
// question  summarises with the large-dataset question; a modal message box
//           that appears is reported ("box: TEXT") and answered Yes
// windows   reports whether a component owns its class table and plot window
// display   calls Output, FrequencyDisplay and SummaryChart, reporting each
//           error ("error: TEXT")
// worker    summarises on a worker thread while the GUI thread waits in
//           join(), following progress through the progress hook

#include <kestrel/components/KesGaugeLazy.h>
#include <kestrel/components/KesTable.h>
#include <kestrel/platform/rtl/Screen.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <atomic>
#include <cstring>
#include <iostream>
#include <thread>

namespace {

void Open(kes::TKestrelTable& Table, const char* Database) {
  Table.SetDatabaseName(Database);
  Table.SetTableName("data");
  Table.SetStatFieldName("amount");
  Table.Open();
}

int Question(const char* Database) {
  kes::TKestrelTable table(nullptr);
  Open(table, Database);
  // What a user does: read the box, press Yes.
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      std::cout << "box: " << box->text().toStdString() << std::endl;
      box->button(QMessageBox::Yes)->click();
    }
  });
  watch.start(20);
  table.Summarize();
  std::cout << "count " << table.GetdsDataCount() << std::endl;
  return 0;
}

int Windows() {
  kes::TKestrelTable table(nullptr);
  std::cout << "class table window " << (table.ClassDisplayWindow() ? "yes" : "no") << "\n"
            << "plot window " << (table.PlotWindow() ? "yes" : "no") << std::endl;
  return 0;
}

int Displays(const char* Database) {
  kes::TKestrelTable table(nullptr);
  Open(table, Database);
  table.SetShowCalcProgress(kes::TBoolPlus::Never);
  for (auto call : {&kes::TKestrelTable::Output, &kes::TKestrelTable::FrequencyDisplay,
                    &kes::TKestrelTable::SummaryChart}) {
    try {
      (table.*call)();
      std::cout << "shown" << std::endl;
    } catch (const kes::Exception& e) {
      std::cout << "error: " << e.Message() << std::endl;
    }
  }
  return 0;
}

int Worker(const char* Database) {
  kes::TKestrelTable table(nullptr);
  Open(table, Database); // the large-dataset question is asked on the worker
  std::atomic<int> reports{0}, onGui{0};
  kes::SetProgressHook([&](kes::GaugeKind, int, const std::string&) {
    ++reports;
    if (kes::IsGuiThread()) ++onGui;
  });
  int cursorChanges = 0;
  kes::Screen().SetCursorHook([&](kes::TCursor) { ++cursorChanges; });
  double mean = 0;
  std::thread pass([&] {
    table.Summarize();
    mean = table.GetdsMean();
  });
  pass.join(); // the GUI thread waits: nothing of the pass may wait for it
  std::cout << "mean " << mean << "\nreports " << (reports > 0 ? "some" : "none")
            << "\nreports on the GUI thread " << onGui << "\ncursor changes " << cursorChanges
            << std::endl;
  return 0;
}

} // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const char* mode = argv[1];
  const char* database = argc > 2 ? argv[2] : "";
  try {
    // This host leaves the application to the package: without a display
    // Qt's own platform choice would end the process.
    if (!std::strcmp(mode, "display")) return Displays(database);
    QApplication app(argc, argv);
    if (!std::strcmp(mode, "question")) return Question(database);
    if (!std::strcmp(mode, "windows")) return Windows();
    if (!std::strcmp(mode, "worker")) return Worker(database);
  } catch (const kes::Exception& e) {
    std::cout << "failed: " << e.Message() << std::endl;
    return 1;
  }
  return 2;
}
