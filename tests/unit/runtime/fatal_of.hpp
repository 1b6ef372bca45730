// The message a call raises as an AwkFatalError: the runtime tests check
// fatal errors by their text.
#pragma once

#include <string>

#include "runtime/value/runtime_error.hpp"

namespace ombrix::testing {

// The message of the AwkFatalError that f raises, or "" when none.
template <class F>
std::string fatalOf(F&& f) {
  try {
    f();
  } catch (const AwkFatalError& e) {
    return e.what();
  }
  return "";
}

}  // namespace ombrix::testing
