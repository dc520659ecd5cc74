// The floor of a window picture: a bare Qt Widgets program that lays out a
// dialog of fifteen labels (a bold title line and fourteen lines of figures,
// the summary window's number of texts) over a panel, with an OK button, in
// the summary window's size and faces, drawn without antialiasing as the
// package draws, and saves it as a PNG with Qt's default writer. Nothing is
// read from a database: what `kestrel window summary --png` costs beyond
// this is the package's, its data included.
//
// Usage: kes_bare_dialog FILE.png

#include <QApplication>
#include <QDialog>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: kes_bare_dialog FILE.png\n");
    return 2;
  }
  if (!std::getenv("DISPLAY") && !std::getenv("QT_QPA_PLATFORM"))
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  QFont plain("Liberation Sans");
  plain.setPixelSize(11);
  plain.setStyleStrategy(QFont::NoAntialias);
  QApplication::setFont(plain);
  QDialog dialog;
  dialog.setWindowTitle("Summary");
  auto* outer = new QVBoxLayout(&dialog);
  auto* title = new QLabel("Summary Statistics");
  QFont big("Liberation Serif");
  big.setPixelSize(21);
  big.setBold(true);
  big.setStyleStrategy(QFont::NoAntialias);
  title->setFont(big);
  outer->addWidget(title);
  auto* panel = new QFrame;
  panel->setFrameShape(QFrame::Panel);
  auto* grid = new QGridLayout(panel);
  static const char* const kLines[14] = {"Table: orders",
                                         "Field: amount",
                                         "Count: 1000",
                                         "Total: 500123.456",
                                         "Mean: 500.123456",
                                         "Minimum: 0.123",
                                         "Maximum: 999.876",
                                         "Range: 999.753",
                                         "Variance: 83333.123",
                                         "Standard Deviation: 288.675",
                                         "Coefficient of Variation: 57.72",
                                         "Skewness: 0.0012 (+)",
                                         "Kurtosis: 1.8012",
                                         "Median: 499.5 / Mode: 450 - 500"};
  for (int i = 0; i < 14; ++i) grid->addWidget(new QLabel(kLines[i]), i / 2, i % 2);
  outer->addWidget(panel, 1);
  outer->addWidget(new QPushButton("OK"), 0, Qt::AlignHCenter);
  dialog.setFixedSize(343, 335);
  if (!dialog.grab().save(QString::fromLocal8Bit(argv[1]), "PNG")) {
    std::fprintf(stderr, "cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
