/*
 * Lets a test save a picture through its own callback and get it back as a QImage, keeping the
 * file only when the environment names a folder for it.
 */
#include "tests/support/Pictures.h"

#include <cstdlib>
#include <filesystem>

namespace kes::test {

std::string PictureFolder() {
  const char* folder = std::getenv("KES_TEST_PICTURES");
  return folder ? folder : "";
}

QImage SavedPicture(const std::string& Name, const std::function<void(const std::string&)>& Save) {
  const std::string folder = PictureFolder();
  const std::filesystem::path path = folder.empty() ? std::filesystem::temp_directory_path() / Name
                                                    : std::filesystem::path(folder) / Name;
  std::filesystem::remove(path); // a picture of an earlier run is not this one
  Save(path.string());
  QImage image(QString::fromStdString(path.string()));
  // The image was loaded above, so the temporary file is no longer needed.
  if (folder.empty()) std::filesystem::remove(path);
  return image;
}

} // namespace kes::test
