#include "internal/TemporaryFile.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace kes::detail {

std::string TemporaryFolder() {
  const char* env = std::getenv("TMPDIR");
  return env && *env ? env : "/tmp";
}

int OpenTemporaryFile(const std::string& Folder, int& Error) {
  const int tmpfile = ::open(Folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (tmpfile >= 0) return tmpfile;
  // Between mkostemp and unlink the file has a name; a kill in that moment
  // is the one way it can stay behind.
  std::string name = Folder + "/kes-rows-XXXXXX";
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) {
    Error = errno;
    return -1;
  }
  ::unlink(name.c_str());
  return fd;
}

} // namespace kes::detail
