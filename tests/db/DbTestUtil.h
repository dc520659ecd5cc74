#pragma once
// Helpers shared by the database-layer tests.

#include "platform/rtl/SysUtils.h"

#include <gtest/gtest.h>

#include <string>

namespace kes::test {

// Runs Body and checks that it throws exactly E with exactly Message.
template <class E, class F>
void ExpectThrowMessage(F&& Body, const std::string& Message) {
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
