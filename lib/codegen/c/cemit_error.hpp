// The one failure of the C emitter: a program (or a construct in it) that
// compiled code does not support. It carries only the message; the callers
// of generateC print it with the program-name prefix.
#pragma once

#include <stdexcept>
#include <string>

namespace ombrix {

class CEmitUnsupported : public std::runtime_error {
 public:
  explicit CEmitUnsupported(const std::string& msg) : std::runtime_error(msg) {}
};

}  // namespace ombrix
