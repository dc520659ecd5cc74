#pragma once
// The message of an expected error, so tests can check it exactly.

#include <string>

namespace kes::test {

// The Message() of the E that F raises, or "<no error>" when it raises none.
template <class E, class F> std::string MessageOf(F&& f) {
  try {
    f();
  } catch (const E& e) {
    return e.Message();
  }
  return "<no error>";
}

} // namespace kes::test
