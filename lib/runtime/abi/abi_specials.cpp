// The special variables' derived state: what follows FS, CONVFMT and OFMT
// when the program or a restart sets them.
#include "runtime/abi/abi_core.hpp"

namespace ombrix {

void abiSpecialsChanged(AbiState&) {}

void abiThreadInitHook(AbiState&) {}

}  // namespace ombrix
