// A Qt Widgets host: its own main window, with a button that opens the
// package's summary window for a table.
//
//   kestrel-widgets-example DATABASE TABLE FIELD

#include <kestrel/components/KesTable.h>
#include <kestrel/platform/rtl/Dialogs.h>

#include <QApplication>
#include <QMainWindow>
#include <QPushButton>

#include <iostream>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc != 4) {
    std::cerr << "usage: kestrel-widgets-example DATABASE TABLE FIELD\n";
    return 2;
  }
  kes::TKestrelTable table(nullptr);
  table.SetDatabaseName(argv[1]);
  table.SetTableName(argv[2]);
  table.SetStatFieldName(argv[3]);

  QMainWindow window;
  window.setWindowTitle("Kestrel example");
  auto* button = new QPushButton("Summary of " + QString::fromLocal8Bit(argv[3]), &window);
  window.setCentralWidget(button);
  window.resize(320, 120);
  QObject::connect(button, &QPushButton::clicked, [&] {
    try {
      table.Open();
      table.Output();
    } catch (const kes::Exception& e) {
      kes::MessageDlg(e.Message(), kes::TMsgDlgType::mtError, kes::mbOK);
    }
  });
  window.show();
  return app.exec();
}
