// A Qt Widgets host that summarises on a worker thread, so that its window
// stays alive during a long pass, and shows the pass's progress in a bar of
// its own window through the progress hook.
//
//   kestrel-worker-example DATABASE TABLE FIELD [--once]
//
// --once starts the summary at once, prints the figures and quits when it
// is done.
//
// The component is made, and destroyed, on the GUI thread; only its pass
// runs on the worker. There the pass changes no cursor and shows no dialog,
// and the large-dataset question gets its default answer, so nothing on the
// worker waits for the GUI thread.

#include <kestrel/components/KesGaugeLazy.h>
#include <kestrel/components/KesTable.h>

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <iostream>
#include <string>
#include <thread>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const bool once = argc == 5 && std::string(argv[4]) == "--once";
  if (argc != 4 && !once) {
    std::cerr << "usage: kestrel-worker-example DATABASE TABLE FIELD [--once]\n";
    return 2;
  }
  kes::TKestrelTable table(nullptr);
  table.SetDatabaseName(argv[1]);
  table.SetTableName(argv[2]);
  table.SetStatFieldName(argv[3]);

  QMainWindow window;
  window.setWindowTitle("Kestrel on a worker thread");
  auto* panel = new QWidget(&window);
  auto* layout = new QVBoxLayout(panel);
  auto* button = new QPushButton("Summarize " + QString::fromLocal8Bit(argv[3]), panel);
  auto* step = new QLabel(panel);
  auto* bar = new QProgressBar(panel);
  auto* result = new QLabel(panel);
  bar->setRange(0, 100);
  for (QWidget* w : {static_cast<QWidget*>(button), static_cast<QWidget*>(step),
                     static_cast<QWidget*>(bar), static_cast<QWidget*>(result)})
    layout->addWidget(w);
  window.setCentralWidget(panel);
  window.resize(420, 160);

  // Called on the worker for every report: hand it to the GUI thread (a
  // queued call) when it changes what the bar shows, and never wait for it.
  int shown = -1;
  std::string shownStep;
  kes::SetProgressHook([&](kes::GaugeKind, int Percent, const std::string& Text) {
    if (Percent == shown && Text == shownStep) return;
    shown = Percent;
    shownStep = Text;
    QMetaObject::invokeMethod(
        bar,
        [bar, step, Percent, Text = QString::fromStdString(Text)] {
          bar->setValue(Percent);
          step->setText(Text);
        },
        Qt::QueuedConnection);
  });

  std::thread worker;
  auto finish = [&](const QString& Text) {
    if (worker.joinable()) worker.join();
    result->setText(Text);
    button->setEnabled(true);
    if (once) {
      std::cout << Text.toStdString() << std::endl;
      app.exit(Text.startsWith("mean") ? 0 : 1);
    }
  };
  auto start = [&] {
    button->setEnabled(false);
    result->setText("Summarizing...");
    worker = std::thread([&] {
      QString text;
      try {
        if (!table.Active()) table.Open();
        table.Summarize();
        text = QString("mean %1, standard deviation %2, median %3 of %4 values")
                   .arg(table.GetdsMean())
                   .arg(table.GetdsStdDev())
                   .arg(table.GetdsMedian())
                   .arg(table.GetdsDataCount());
      } catch (const kes::Exception& e) {
        text = "Cannot summarize: " + QString::fromStdString(e.Message());
      }
      QMetaObject::invokeMethod(
          result, [&finish, text] { finish(text); }, Qt::QueuedConnection);
    });
  };
  QObject::connect(button, &QPushButton::clicked, start);
  // A window closed during a pass waits for it before the table goes.
  QObject::connect(&app, &QCoreApplication::aboutToQuit, [&] {
    if (worker.joinable()) worker.join();
  });

  window.show();
  if (once) QMetaObject::invokeMethod(button, start, Qt::QueuedConnection);
  const int status = app.exec();
  kes::SetProgressHook(nullptr);
  return status;
}
