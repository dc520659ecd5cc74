#pragma once
// Playing a user on kestrel gui's main window (on top of Driver.h).

#include "apps/kestrel/Gui.h"
#include "tests/gui/Driver.h"

namespace kes::test {

// Waits until the main window is on the screen and the source it opens at
// the start (once its modal loop runs) has opened: its name is shown, its
// tables are the choices and the status line says so. A step that acts on
// the window as soon as it is modal may come before that on a loaded
// machine. False after the time limit, or when the source did not open.
inline bool WaitOpened(app::TKestrelMainForm& Form) {
  return WaitShown(Form) && WaitUntil([&] { return Form.labDatabase->Caption() != "(none)"; });
}

} // namespace kes::test
