#pragma once
// The application's screen cursor, and which thread is the GUI thread.
//
// Threads: windows, components and the cursor belong to the GUI thread. A
// statistics pass may run on another thread; there it leaves the cursor
// alone (SetCursor does nothing), so the GUI thread owns it alone.

#include <kestrel/platform/rtl/Export.h>

#include <functional>

namespace KES_API kes {

enum TCursor : int { crDefault = 0, crArrow = -2, crHourGlass = -11 };

// Whether the calling thread is the GUI thread: the thread of the Qt
// application once the window library runs one, else the process's first
// thread. Safe on any thread.
bool IsGuiThread() noexcept;

// The window library's answer to IsGuiThread, set as it loads; nullptr puts
// the first-thread rule back.
void SetGuiThreadQuery(bool (*Query)() noexcept) noexcept;
// Whether the calling thread is the process's first thread.
bool IsFirstThread() noexcept;

class TScreen {
public:
  // The cursor as the GUI thread last set it.
  TCursor Cursor() const noexcept { return FCursor; }
  // Setting the cursor it already has does nothing; so does any call on a
  // thread other than the GUI thread, whose passes change no cursor.
  void SetCursor(TCursor Value);

  // Called with the new cursor when it changes; the UI layer shows it on the
  // desktop through this. Returns the previous hook.
  using TCursorHook = std::function<void(TCursor)>;
  TCursorHook SetCursorHook(TCursorHook Hook);

private:
  TCursor FCursor = crDefault;
  TCursorHook FHook;
};

TScreen& Screen();

} // namespace kes
