// A window module of another kestrel: it has the entry point, of another
// version, and nothing to run.

#include "apps/kestrel/Commands.h"

extern "C" __attribute__((visibility("default"))) const kes::app::TWindowModule*
KestrelWindowModule() {
  static const kes::app::TWindowModule module{"0.9.0", sizeof(kes::app::TOptions), nullptr};
  return &module;
}
