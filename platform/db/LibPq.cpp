#include "internal/LibPq.h"

#include <kestrel/platform/rtl/SysUtils.h>

#include <dlfcn.h>

namespace kes::detail {

namespace {

// The library's soname: the interface of major version 5, as the headers
// it was built with declare it.
constexpr const char* kLibPq = "libpq.so.5";

bool Load(std::string& Error) {
  void* lib = dlopen(kLibPq, RTLD_NOW | RTLD_LOCAL);
  if (lib == nullptr) {
    const char* why = dlerror();
    Error = why ? why : kLibPq;
    return false;
  }
  TLibPq pq;
  const char* missing = nullptr;
#define KES_LIBPQ_RESOLVE(Name)                                                                    \
  pq.Name = reinterpret_cast<decltype(&::Name)>(dlsym(lib, #Name));                                \
  if (pq.Name == nullptr && missing == nullptr) missing = #Name;
  KES_LIBPQ_FUNCTIONS(KES_LIBPQ_RESOLVE)
#undef KES_LIBPQ_RESOLVE
  if (missing) {
    Error = std::string(kLibPq) + " has no " + missing;
    dlclose(lib);
    return false;
  }
  // The library stays loaded for the life of the process: connections may
  // be opened and closed at any time.
  LibPqTable() = pq;
  return true;
}

} // namespace

void LoadLibPq(const std::string& DisplayName) {
  // Datasets live on the user-interface thread, so no lock; a failed load
  // is tried again at the next connection.
  if (LibPq().PQclear != nullptr) return;
  std::string error;
  if (!Load(error))
    throw EDatabaseError("Cannot open database '" + DisplayName +
                         "': the PostgreSQL client library cannot be loaded (" + error + ")");
}

} // namespace kes::detail
