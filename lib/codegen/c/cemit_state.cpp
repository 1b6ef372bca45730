// The process-wide emitter state and its fresh value.
#include "codegen/c/cemit_state.hpp"

#include <cstdlib>

namespace ombrix {

std::string fnArrKey(std::string_view fn, std::string_view arr) {
  std::string k(fn);
  k += '\x1F';
  k += arr;
  return k;
}

CEmitState& cemitState() {
  static CEmitState state;
  return state;
}

void cemitFreshState() {
  // Every run starts its temporaries at 0: one program, one C text.
  cemitState() = CEmitState{};
}

bool pairStoreOff() {
  // Read once: the switch is a start-up setting.
  static const bool off = [] {
    const char* v = std::getenv("OMBRIX_PAIRSTORE_OFF");
    return v && *v;
  }();
  return off;
}

}  // namespace ombrix
