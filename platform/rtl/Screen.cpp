/*
 * Keeps the current cursor and tells a hook about changes, accepting them on the GUI thread only.
 */
#include <kestrel/platform/rtl/Screen.h>

#include <atomic>
#include <unistd.h>

namespace kes {

namespace {
std::atomic<bool (*)() noexcept> GuiThreadQuery{nullptr};
} // namespace

// On Linux the first thread's id equals the process id.
bool IsFirstThread() noexcept { return gettid() == getpid(); }

void SetGuiThreadQuery(bool (*Query)() noexcept) noexcept { GuiThreadQuery = Query; }

bool IsGuiThread() noexcept {
  // Loaded once, so a concurrent reset to nullptr cannot fall between test and call.
  const auto query = GuiThreadQuery.load();
  return query ? query() : IsFirstThread();
}

void TScreen::SetCursor(TCursor Value) {
  if (!IsGuiThread() || Value == FCursor) return;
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
