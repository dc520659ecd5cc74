// On a real display Qt talks to the session bus, whose library keeps a
// buffer to the end, and fontconfig keeps a few bytes once: not ours to
// free. This program's own list, as the desktop program has one.
// Exported, where the sanitizer's runtime looks for them.
#if defined(__SANITIZE_ADDRESS__)
extern "C" [[gnu::visibility("default")]] const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\nleak:libdbus-1.so\n";
}
extern "C" [[gnu::visibility("default")]] const char* __lsan_default_options() {
  return "print_suppressions=0";
}
#endif
