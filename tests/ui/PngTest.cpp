#include <kestrel/platform/rtl/SysUtils.h>
#include <kestrel/platform/ui/Application.h>
#include <kestrel/platform/ui/Graphics.h>

#include <gtest/gtest.h>

#include <QImage>
#include <QImageReader>
#include <QPainter>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>

using namespace kes;

namespace {

std::filesystem::path Scratch(const char* Name) {
  const auto dir =
      std::filesystem::temp_directory_path() / ("kes_png_test_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  return dir / Name;
}

// Every pixel of A equals the same pixel of B, as 32-bit ARGB.
void ExpectSamePixels(const QImage& A, const QImage& B) {
  ASSERT_EQ(A.size(), B.size());
  const QImage a = A.convertToFormat(QImage::Format_ARGB32);
  const QImage b = B.convertToFormat(QImage::Format_ARGB32);
  int differing = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) differing += a.pixel(x, y) != b.pixel(x, y);
  EXPECT_EQ(differing, 0);
}

} // namespace

// A picture decodes to exactly the pixels it was made of, opaque or not, and
// to what Qt's own writer gives for the same image.
TEST(PngTest, DecodesToTheSamePixels) {
  Application();
  for (const QImage::Format format :
       {QImage::Format_RGB32, QImage::Format_ARGB32_Premultiplied, QImage::Format_ARGB32}) {
    SCOPED_TRACE(static_cast<int>(format));
    QImage image(97, 61, format);
    image.fill(QColor(212, 208, 200));
    {
      QPainter p(&image);
      p.setPen(QColor(128, 0, 0));
      p.drawText(5, 20, "Datafield 1.250");
      p.fillRect(30, 30, 40, 20, QColor(0, 0, 128, 100));
      p.drawEllipse(QPoint(60, 40), 15, 9);
    }
    for (int x = 0; x < image.width(); ++x)
      image.setPixelColor(x, 60, QColor(x * 2, 255 - x, 7, 255));
    const auto path = Scratch("same.png");
    SavePng(image, path.string());
    const QImage back(QString::fromStdString(path.string()));
    ExpectSamePixels(back, image);
    EXPECT_EQ(back.hasAlphaChannel(), image.hasAlphaChannel());

    const auto qtPath = Scratch("qt.png");
    ASSERT_TRUE(image.save(QString::fromStdString(qtPath.string()), "PNG"));
    ExpectSamePixels(back, QImage(QString::fromStdString(qtPath.string())));
  }
  std::filesystem::remove_all(Scratch("").parent_path());
}

// A file that cannot be written says which and why; a picture that fails
// leaves the old file as it was and no scratch file beside it.
TEST(PngTest, FailureNamesTheFileAndKeepsTheOldOne) {
  Application();
  QImage image(8, 8, QImage::Format_RGB32);
  image.fill(Qt::red);
  try {
    SavePng(image, "/nonexistent-folder/x.png");
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(),
              "Cannot write picture '/nonexistent-folder/x.png': No such file or directory");
  }
  try {
    SavePng(image, "/dev/full"); // a full disk, written in place as devices are
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Cannot write picture '/dev/full': No space left on device");
  }
  EXPECT_THROW(SavePng(QImage(), Scratch("empty.png").string()), Exception);
  EXPECT_FALSE(std::filesystem::exists(Scratch("empty.png")));

  const auto path = Scratch("old.png");
  { std::ofstream(path) << "old"; }
  const auto dir = path.parent_path();
  if (getuid() != 0) { // root writes in a read-only folder
    chmod(dir.c_str(), 0555);
    EXPECT_THROW(SavePng(image, path.string()), Exception);
    chmod(dir.c_str(), 0755);
    std::ifstream in(path);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "old");
  }
  SavePng(image, path.string());
  EXPECT_EQ(QImage(QString::fromStdString(path.string())).pixelColor(3, 3), QColor(Qt::red));
  int entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir)) ++entries;
  EXPECT_EQ(entries, 1); // old.png, no scratch file
  std::filesystem::remove_all(dir);
}

// A picture written over a file keeps that file's mode, and one written
// through a symbolic link leaves the link in place.
TEST(PngTest, ReplacesAFileKeepingItsModeAndLinks) {
  Application();
  QImage image(4, 4, QImage::Format_RGB32);
  image.fill(Qt::blue);
  const auto path = Scratch("kept.png");
  { std::ofstream(path) << "old"; }
  chmod(path.c_str(), 0640);
  SavePng(image, path.string());
  struct stat info {};
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);

  const auto link = Scratch("link.png");
  std::filesystem::create_symlink(Scratch("target.png"), link); // dangling until written
  SavePng(image, link.string());
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(QImage(QString::fromStdString(Scratch("target.png").string())).pixelColor(1, 1),
            QColor(Qt::blue));
  std::filesystem::remove_all(path.parent_path());
}
