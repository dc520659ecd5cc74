// Compiled into every program of a sanitizer build (KES_SANITIZE), and into
// no other build: the leak checker's list of what is not ours to free.
// Fontconfig loses a few bytes once per process while it parses its
// configuration, on the first font lookup; on a real display Qt talks to
// the session bus, whose library keeps a buffer to the end. Their frames
// carry no frame pointers, so only the library names are reliably in the
// stack. The list is the program's own, so it holds also when the window
// library is loaded after the checker has read it. Both are exported, where
// the checker's runtime looks for them (the build's default is hidden).
#if defined(__SANITIZE_ADDRESS__)
extern "C" [[gnu::visibility("default")]] const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\nleak:libdbus-1.so\n";
}
// Standard error is the program's own: no table of the suppressions used.
extern "C" [[gnu::visibility("default")]] const char* __lsan_default_options() {
  return "print_suppressions=0";
}
// A library loaded with dlopen after start-up (kestrel's window module and
// Qt under it) keeps its thread-local data in dynamic TLS, whose blocks
// this runtime's tracking misreads on this C library: the leak checker's
// scan at exit then reads a wild range and dies ("Tracer caught signal 11")
// in a process that has other threads. Untracked, those blocks are not
// scanned; nothing of ours lives only there.
extern "C" [[gnu::visibility("default")]] const char* __asan_default_options() {
  return "intercept_tls_get_addr=0";
}
#endif
