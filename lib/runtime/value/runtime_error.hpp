// The errors of the runtime value layer: the fatal error that value, bytes and
// struct operations raise when they cannot go on, and the language's value
// error. The component that runs the program catches them.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace ombrix {

class AwkFatalError : public std::runtime_error {
 public:
  explicit AwkFatalError(const std::string& msg) : std::runtime_error(msg) {}
  // The exception's name as the runtime reports it.
  static constexpr const char* kName = "AwkFatalError";
};

// The language's value error: a rejected operand (an invalid regex, a bad
// lambda argument, a refused struct write) that programs may catch.
class ValueError : public std::runtime_error {
 public:
  explicit ValueError(const std::string& msg) : std::runtime_error(msg) {}
};

// The message of a failed `_assert_fail(text)`: a text that names its kind
// of check keeps its wording, any other follows "assertion failed: ".
std::string assertFailureText(std::string_view text);

// Raises AwkFatalError; messages start with "ombrix: ".
[[noreturn]] void ombrixRaiseFatal(std::string_view message);

}  // namespace ombrix
