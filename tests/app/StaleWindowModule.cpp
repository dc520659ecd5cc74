// Window modules that kestrel must refuse: one of another version, and (with
// KES_WITHOUT_ENTRY) a shared object without the entry point.

#include "apps/kestrel/Commands.h"

#if defined(KES_WITHOUT_ENTRY)
extern "C" __attribute__((visibility("default"))) int KestrelSomethingElse() { return 0; }
#else
extern "C" __attribute__((visibility("default"))) const kes::app::TWindowModule*
KestrelWindowModule() {
  static const kes::app::TWindowModule module{"0.9.0", sizeof(kes::app::TOptions),
                                              sizeof(kes::app::TDataRun), nullptr};
  return &module;
}
#endif
