// On a real display Qt talks to the session bus, whose library keeps a
// buffer to the end, and fontconfig keeps a few bytes once: not ours to
// free. This program's own list, as the desktop program has one.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\nleak:libdbus-1.so\n";
}
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
#endif
