// The stackless coroutine emitter.
// Refuses until its lowering is written: the program then runs interpreted.
#include "codegen/c/c_loops.hpp"

#include "codegen/c/cemit_error.hpp"

namespace ombrix {

std::string generateStacklessC(const Node*, const YieldInfo&) {
  throw StacklessError("the stackless coroutine emitter is not available yet");
}

}  // namespace ombrix
