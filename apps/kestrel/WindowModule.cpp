// The window module: the commands that open the package's windows, for
// kestrel to load into its own process when one of them runs
// (WindowLoader.cpp). Its one exported symbol is the entry point.

#include "apps/kestrel/Commands.h"

extern "C" __attribute__((visibility("default"))) const kes::app::TWindowModule*
KestrelWindowModule() {
  static const kes::app::TWindowModule module{KES_VERSION, sizeof(kes::app::TOptions),
                                              sizeof(kes::app::TDataRun),
                                              &kes::app::RunWindowCommand};
  return &module;
}
