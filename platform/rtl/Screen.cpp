#include <kestrel/platform/rtl/Screen.h>

namespace kes {

void TScreen::SetCursor(TCursor Value) {
  if (Value == FCursor) return;
  FCursor = Value;
  if (FHook) FHook(Value);
}

TScreen::TCursorHook TScreen::SetCursorHook(TCursorHook Hook) {
  TCursorHook previous = std::move(FHook);
  FHook = std::move(Hook);
  return previous;
}

TScreen& Screen() {
  static TScreen screen;
  return screen;
}

} // namespace kes
