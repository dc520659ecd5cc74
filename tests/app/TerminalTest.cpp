// Text from the data as the terminal gets it: controls escaped, the rest
// left as it is.

#include "apps/kestrel/Terminal.h"

#include <gtest/gtest.h>

namespace kes::test {
namespace {

TEST(EscapeControls, ControlsNeverReachTheTerminal) {
  struct Case {
    const char* Name;
    std::string In;
    std::string Out;
  } cases[] = {
      {"plain", "sales 2024", "sales 2024"},
      {"escape sequence", "odd\x1b[31mname", "odd\\x1b[31mname"},
      {"bell, tab, newline, carriage return", "a\x07\t\n\rb", "a\\x07\\x09\\x0a\\x0db"},
      {"delete", "x\x7fy", "x\\x7fy"},
      {"UTF-8 text stays", "Z\xc3\xbcrich \xe2\x82\xac", "Z\xc3\xbcrich \xe2\x82\xac"},
      // U+009B is a one-character CSI for some terminals.
      {"C1 control",
       "a\xc2\x9b"
       "31mb",
       "a\\u009b31mb"},
      {"byte that is not UTF-8",
       "a\x9b"
       "b\xff",
       "a\\x9bb\\xff"},
      {"truncated sequence", "a\xe2\x82", "a\\xe2\\x82"},
      {"overlong encoding", "\xc0\xaf", "\\xc0\\xaf"},
      {"surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(app::EscapeControls(c.In), c.Out);
  }
}

} // namespace
} // namespace kes::test
