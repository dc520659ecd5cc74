#include <kestrel/platform/rtl/Files.h>

#include <kestrel/platform/rtl/SysUtils.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kes {

namespace {

[[noreturn]] void CannotWrite(const std::string& What, const std::string& Path, int Error) {
  throw Exception("Cannot write " + What + " '" + Path + "': " + std::strerror(Error));
}

// Writes all of Bytes to Fd; false with errno set on the first failure
// (a short write that makes no progress is a full disk).
bool WriteAll(int Fd, std::string_view Bytes) {
  while (!Bytes.empty()) {
    const ssize_t n = ::write(Fd, Bytes.data(), Bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) {
      errno = ENOSPC;
      return false;
    }
    Bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// A device or a pipe cannot be replaced, only written.
void WriteInPlace(const std::string& Path, std::string_view Bytes, const std::string& What) {
  const int fd = ::open(Path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) CannotWrite(What, Path, errno);
  if (!WriteAll(fd, Bytes)) {
    const int err = errno;
    ::close(fd);
    CannotWrite(What, Path, err);
  }
  // A terminal or a pipe has nothing to sync: only real failures count.
  if (::fsync(fd) != 0 && errno != EINVAL && errno != EROFS) {
    const int err = errno;
    ::close(fd);
    CannotWrite(What, Path, err);
  }
  if (::close(fd) != 0) CannotWrite(What, Path, errno);
}

// The file that Path names after its links, which may not exist yet (a
// link to a picture still to be written).
std::string FileBehindLinks(const std::string& Path) {
  std::string file = Path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat link {};
    if (::lstat(file.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return file;
    std::string target(static_cast<std::size_t>(link.st_size > 0 ? link.st_size : 255) + 1, '\0');
    const ssize_t n = ::readlink(file.c_str(), target.data(), target.size());
    if (n < 0 || static_cast<std::size_t>(n) >= target.size()) return file;
    target.resize(static_cast<std::size_t>(n));
    const auto slash = file.rfind('/');
    file = target.front() == '/' || slash == std::string::npos ? target
                                                               : file.substr(0, slash + 1) + target;
  }
  return file; // a loop of links: the rename then fails with the system's reason
}

} // namespace

void WriteWholeFile(const std::string& Path, std::string_view Bytes, const std::string& What,
                    const std::vector<std::string>& Protected) {
  struct stat target {};
  const bool exists = ::stat(Path.c_str(), &target) == 0;
  if (exists) {
    for (const std::string& p : Protected) {
      struct stat other {};
      if (!p.empty() && ::stat(p.c_str(), &other) == 0 && other.st_dev == target.st_dev &&
          other.st_ino == target.st_ino)
        throw Exception("Cannot write " + What + " '" + Path + "': it is the database being read");
    }
    if (!S_ISREG(target.st_mode)) return WriteInPlace(Path, Bytes, What);
  }
  // The file a link names is the one replaced; the link stays.
  const std::string file = FileBehindLinks(Path);
  const auto slash = file.rfind('/');
  const std::string folder = slash == std::string::npos ? "."
      : slash == 0                                      ? "/"
                                                        : file.substr(0, slash);
  const std::string name = slash == std::string::npos ? file : file.substr(slash + 1);
  std::string temp = folder + "/." + name + ".XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) CannotWrite(What, Path, errno);
  auto fail = [&](int Error) {
    ::close(fd);
    ::unlink(temp.c_str());
    CannotWrite(What, Path, Error);
  };
  // The mode a new file would have, or the one the replaced file had.
  mode_t mode = target.st_mode & 07777;
  if (!exists) {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  if (::fchmod(fd, mode) != 0) fail(errno);
  if (!WriteAll(fd, Bytes)) fail(errno);
  if (::fsync(fd) != 0) fail(errno);
  if (::close(fd) != 0) {
    const int err = errno;
    ::unlink(temp.c_str());
    CannotWrite(What, Path, err);
  }
  if (::rename(temp.c_str(), file.c_str()) != 0) {
    const int err = errno;
    ::unlink(temp.c_str());
    CannotWrite(What, Path, err);
  }
  // The rename lasts once the folder is on the disk too; a folder that
  // cannot be synced (some file systems) has still renamed.
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}

} // namespace kes
