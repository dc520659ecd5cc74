// Any text the form-file reader accepts is written back so that reading the
// written text gives the same objects, and writing those gives the same
// text. Text it refuses raises EReadError, nothing else.

#include <kestrel/platform/rtl/FormFile.h>
#include <kestrel/platform/rtl/SysUtils.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  const std::string text(reinterpret_cast<const char*>(Data), Size);
  kes::TFormObject root;
  try {
    root = kes::ReadFormText(text);
  } catch (const kes::EReadError&) {
    return 0;
  }
  const std::string written = kes::WriteFormText(root); // anything read can be written
  const kes::TFormObject again = kes::ReadFormText(written);
  if (!(again == root)) {
    std::fprintf(stderr, "read back differs from what was written:\n%s\n", written.c_str());
    std::abort();
  }
  if (kes::WriteFormText(again) != written) {
    std::fprintf(stderr, "writing twice differs:\n%s\n", written.c_str());
    std::abort();
  }
  return 0;
}
