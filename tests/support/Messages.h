#pragma once
// The message of an expected error, so tests can check it exactly.

#include <gtest/gtest.h>

#include <exception>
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

// Runs Body and checks that it throws exactly E with exactly Message.
template <class E, class F> void ExpectThrowMessage(F&& Body, const std::string& Message) {
  try {
    Body();
    ADD_FAILURE() << "no exception; expected: " << Message;
  } catch (const E& e) {
    EXPECT_EQ(e.Message(), Message);
  } catch (const std::exception& e) {
    ADD_FAILURE() << "wrong exception type: " << e.what() << "; expected: " << Message;
  }
}

} // namespace kes::test
