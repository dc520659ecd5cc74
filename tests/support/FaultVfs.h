#pragma once
// Fault injection below SQLite: a VFS that passes every call through to the
// default one and can make the N-th read fail, the way SQLite tests its own
// error paths. While a TFaultVfs lives it is the default VFS, so datasets
// opened meanwhile use it without knowing; it reads and writes through the
// real files, so the files stay what they were.
//
//   kes::test::TFaultVfs vfs;
//   vfs.FailRead(3);   // the third read from now fails with SQLITE_IOERR_READ
//   ... vfs.Failed() ...
//
// One at a time; tests only.

#include <cstdint>

struct sqlite3_vfs;

namespace kes::test {

class TFaultVfs {
public:
  TFaultVfs();
  ~TFaultVfs();
  TFaultVfs(const TFaultVfs&) = delete;
  TFaultVfs& operator=(const TFaultVfs&) = delete;

  // Counts reads from 0 again; the N-th read after this call (from 1) fails,
  // and so does every later one while Sticky. N = 0 fails none.
  void FailRead(std::uint64_t N, bool Sticky = false);
  // Reads of any file (database, journal, WAL) since the last FailRead.
  std::uint64_t Reads() const noexcept;
  // Whether a read was made to fail since the last FailRead.
  bool Failed() const noexcept;

private:
  sqlite3_vfs* FPrevious = nullptr;
};

} // namespace kes::test
