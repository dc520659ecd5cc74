/*
 * Wraps SQLite's default VFS so that a chosen file read fails with an I/O error, while other work
 * goes to the real VFS. Constructing TFaultVfs registers the wrapper as the default, so it must
 * exist before the connections under test are opened and outlive them. FailRead arms the fault,
 * Read counts and decides, and Reads and Failed report the outcome. They share one global state,
 * because SQLite calls plain functions that know nothing of the C++ object.
 */
#include "tests/support/FaultVfs.h"

#include <sqlite3.h>

#include <cstring>
#include <stdexcept>

namespace kes::test {

namespace {

struct TState {
  // Doubles as the in-use mark: it is non-null exactly while a TFaultVfs is alive.
  sqlite3_vfs* Real = nullptr;
  std::uint64_t Reads = 0;
  std::uint64_t FailAt = 0;
  bool Sticky = false;
  bool Failed = false;
};
TState gState;
// SQLite keeps the pointer it is given at registration, so this needs static storage.
sqlite3_vfs gVfs;

// Our file handle, followed in the same allocation by the real VFS's one.
struct TFile {
  // Must stay the first member, since SQLite's sqlite3_file pointer is cast to TFile and back.
  sqlite3_file Base;
  sqlite3_file* Real;
};

sqlite3_file* RealOf(sqlite3_file* F) { return reinterpret_cast<TFile*>(F)->Real; }

int Close(sqlite3_file* F) { return RealOf(F)->pMethods->xClose(RealOf(F)); }

// Counts from 1 across all files opened through the wrapper. With FailAt 3, reads 1 and 2 pass and
// 3 fails; read 4 passes again unless Sticky is set. A FailAt of 0 fails nothing. A failing read
// leaves the buffer alone and does not reach the real file.
int Read(sqlite3_file* F, void* Buf, int Amount, sqlite3_int64 Offset) {
  ++gState.Reads;
  if (gState.FailAt != 0 &&
      (gState.Reads == gState.FailAt || (gState.Sticky && gState.Reads > gState.FailAt))) {
    gState.Failed = true;
    return SQLITE_IOERR_READ;
  }
  return RealOf(F)->pMethods->xRead(RealOf(F), Buf, Amount, Offset);
}

// This and the forwarders below pass the real handle, not F, because the real VFS casts it to its
// own file type.
int Write(sqlite3_file* F, const void* Buf, int Amount, sqlite3_int64 Offset) {
  return RealOf(F)->pMethods->xWrite(RealOf(F), Buf, Amount, Offset);
}
int Truncate(sqlite3_file* F, sqlite3_int64 Size) {
  return RealOf(F)->pMethods->xTruncate(RealOf(F), Size);
}
int Sync(sqlite3_file* F, int Flags) { return RealOf(F)->pMethods->xSync(RealOf(F), Flags); }
int FileSize(sqlite3_file* F, sqlite3_int64* Size) {
  return RealOf(F)->pMethods->xFileSize(RealOf(F), Size);
}
int Lock(sqlite3_file* F, int Level) { return RealOf(F)->pMethods->xLock(RealOf(F), Level); }
int Unlock(sqlite3_file* F, int Level) { return RealOf(F)->pMethods->xUnlock(RealOf(F), Level); }
int CheckReservedLock(sqlite3_file* F, int* Out) {
  return RealOf(F)->pMethods->xCheckReservedLock(RealOf(F), Out);
}
int FileControl(sqlite3_file* F, int Op, void* Arg) {
  return RealOf(F)->pMethods->xFileControl(RealOf(F), Op, Arg);
}
int SectorSize(sqlite3_file* F) { return RealOf(F)->pMethods->xSectorSize(RealOf(F)); }
int DeviceCharacteristics(sqlite3_file* F) {
  return RealOf(F)->pMethods->xDeviceCharacteristics(RealOf(F));
}
int ShmMap(sqlite3_file* F, int Region, int Size, int Extend, void volatile** Out) {
  return RealOf(F)->pMethods->xShmMap(RealOf(F), Region, Size, Extend, Out);
}
int ShmLock(sqlite3_file* F, int Offset, int N, int Flags) {
  return RealOf(F)->pMethods->xShmLock(RealOf(F), Offset, N, Flags);
}
void ShmBarrier(sqlite3_file* F) { RealOf(F)->pMethods->xShmBarrier(RealOf(F)); }
int ShmUnmap(sqlite3_file* F, int Delete) {
  return RealOf(F)->pMethods->xShmUnmap(RealOf(F), Delete);
}
// No memory-mapped pages: every page comes through Read.
int Fetch(sqlite3_file*, sqlite3_int64, int, void** Out) {
  *Out = nullptr;
  // Success with a null pointer tells SQLite to fall back to xRead, which keeps the read count
  // complete.
  return SQLITE_OK;
}
int Unfetch(sqlite3_file*, sqlite3_int64, void*) { return SQLITE_OK; }

// Filled by position, so the order is that of sqlite3_io_methods. Version 3 is the one that
// includes Fetch and Unfetch.
const sqlite3_io_methods kMethods = {3,
                                     Close,
                                     Read,
                                     Write,
                                     Truncate,
                                     Sync,
                                     FileSize,
                                     Lock,
                                     Unlock,
                                     CheckReservedLock,
                                     FileControl,
                                     SectorSize,
                                     DeviceCharacteristics,
                                     ShmMap,
                                     ShmLock,
                                     ShmBarrier,
                                     ShmUnmap,
                                     Fetch,
                                     Unfetch};

// SQLite calls xClose whenever pMethods is set, even after a failed open. It is therefore cleared
// first and set just when the real VFS set its own, so that Close has a real file to close.
int Open(sqlite3_vfs*, sqlite3_filename Name, sqlite3_file* F, int Flags, int* OutFlags) {
  auto* file = reinterpret_cast<TFile*>(F);
  file->Base.pMethods = nullptr;
  file->Real = reinterpret_cast<sqlite3_file*>(file + 1);
  const int rc = gState.Real->xOpen(gState.Real, Name, file->Real, Flags, OutFlags);
  if (file->Real->pMethods != nullptr) file->Base.pMethods = &kMethods;
  return rc;
}

// The functions from here on replace the VFS argument with the real one, which expects its own
// structure.
int Delete(sqlite3_vfs*, const char* Name, int SyncDir) {
  return gState.Real->xDelete(gState.Real, Name, SyncDir);
}
int Access(sqlite3_vfs*, const char* Name, int Flags, int* Out) {
  return gState.Real->xAccess(gState.Real, Name, Flags, Out);
}
int FullPathname(sqlite3_vfs*, const char* Name, int Size, char* Out) {
  return gState.Real->xFullPathname(gState.Real, Name, Size, Out);
}
void* DlOpen(sqlite3_vfs*, const char* Name) { return gState.Real->xDlOpen(gState.Real, Name); }
void DlError(sqlite3_vfs*, int Size, char* Out) { gState.Real->xDlError(gState.Real, Size, Out); }
void (*DlSym(sqlite3_vfs*, void* Handle, const char* Symbol))(void) {
  return gState.Real->xDlSym(gState.Real, Handle, Symbol);
}
void DlClose(sqlite3_vfs*, void* Handle) { gState.Real->xDlClose(gState.Real, Handle); }
int Randomness(sqlite3_vfs*, int Size, char* Out) {
  return gState.Real->xRandomness(gState.Real, Size, Out);
}
int Sleep(sqlite3_vfs*, int Micro) { return gState.Real->xSleep(gState.Real, Micro); }
int CurrentTime(sqlite3_vfs*, double* Out) { return gState.Real->xCurrentTime(gState.Real, Out); }
int GetLastError(sqlite3_vfs*, int Size, char* Out) {
  return gState.Real->xGetLastError ? gState.Real->xGetLastError(gState.Real, Size, Out) : 0;
}
int CurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* Out) {
  return gState.Real->xCurrentTimeInt64(gState.Real, Out);
}

} // namespace

// Initialising SQLite first makes sure that a default VFS is registered to be found. Version 2 is
// required because xCurrentTimeInt64 is forwarded.
TFaultVfs::TFaultVfs() {
  if (gState.Real != nullptr) throw std::logic_error("one TFaultVfs at a time");
  sqlite3_initialize();
  FPrevious = sqlite3_vfs_find(nullptr);
  if (FPrevious == nullptr || FPrevious->iVersion < 2)
    throw std::runtime_error("no default VFS to wrap");
  gState = TState{};
  gState.Real = FPrevious;
  std::memset(&gVfs, 0, sizeof gVfs);
  gVfs.iVersion = 2;
  // SQLite allocates this many bytes per file: room for TFile and, right behind it, the real
  // handle that Open places there.
  gVfs.szOsFile = static_cast<int>(sizeof(TFile)) + FPrevious->szOsFile;
  gVfs.mxPathname = FPrevious->mxPathname;
  gVfs.zName = "kes-fault";
  gVfs.xOpen = Open;
  gVfs.xDelete = Delete;
  gVfs.xAccess = Access;
  gVfs.xFullPathname = FullPathname;
  gVfs.xDlOpen = DlOpen;
  gVfs.xDlError = DlError;
  gVfs.xDlSym = DlSym;
  gVfs.xDlClose = DlClose;
  gVfs.xRandomness = Randomness;
  gVfs.xSleep = Sleep;
  gVfs.xCurrentTime = CurrentTime;
  gVfs.xGetLastError = GetLastError;
  gVfs.xCurrentTimeInt64 = CurrentTimeInt64;
  // The 1 makes it the default, so connections that name no VFS use it. On failure Real is cleared
  // by hand, as no destructor runs after a throwing constructor.
  if (sqlite3_vfs_register(&gVfs, 1) != SQLITE_OK) {
    gState.Real = nullptr;
    throw std::runtime_error("cannot register the fault VFS");
  }
}

// The previous default is put back before the state is cleared. Clearing Real allows another
// TFaultVfs, but callbacks such as Open would then have nothing to forward to.
TFaultVfs::~TFaultVfs() {
  sqlite3_vfs_unregister(&gVfs);
  sqlite3_vfs_register(FPrevious, 1);
  gState = TState{};
}

// N counts from this call, and 0 disarms the fault while still counting. A test can count a run
// that way and then fail its reads one after another.
void TFaultVfs::FailRead(std::uint64_t N, bool Sticky) {
  gState.Reads = 0;
  gState.FailAt = N;
  gState.Sticky = Sticky;
  gState.Failed = false;
}

std::uint64_t TFaultVfs::Reads() const noexcept { return gState.Reads; }

// Stays false when fewer than N reads took place, which tells a run that survived the fault from
// one that did not reach it.
bool TFaultVfs::Failed() const noexcept { return gState.Failed; }

} // namespace kes::test
