// The command line of a compiled program: the raw operands, ARGV and
// ARGC built from them, and the exit status main-input failures ask for.
#include "runtime/abi/abi_core.hpp"
#include "runtime/abi/abi_fail.hpp"
#include "runtime/abi/ombrix_rt.h"

using namespace ombrix;

extern "C" {

void ombrix_init_args(int argc, char** argv) {
  abiGuardVoid([&](AbiState& s) {
    s.gOmbrixArgvRaw = argv;
    s.gOmbrixArgvRawCount = argc;
  });
}

int ombrix_input_exit_code(void) {
  return abiGuard(0, [](AbiState& s) { return s.gOmbrixInputExitCode; });
}

}  // extern "C"
