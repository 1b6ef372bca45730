// The error of the task layer: a failed hand-off with a worker, a coroutine
// stack that cannot be mapped, a carrier that is full. Programs may catch it.
#pragma once

#include <stdexcept>
#include <string>

namespace ombrix {

class TaskError : public std::runtime_error {
 public:
  explicit TaskError(const std::string& msg) : std::runtime_error(msg) {}
};

}  // namespace ombrix
