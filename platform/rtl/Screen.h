#pragma once
// The application's screen cursor.

#include <kestrel/platform/rtl/Export.h>

#include <functional>

namespace KES_API kes {

enum TCursor : int { crDefault = 0, crArrow = -2, crHourGlass = -11 };

class TScreen {
public:
  TCursor Cursor() const noexcept { return FCursor; }
  // Setting the cursor it already has does nothing.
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
