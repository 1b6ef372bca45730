// The 4-lane exact 64-bit integer vector loop.
#include "codegen/c/c_loops.hpp"

namespace ombrix {

bool emitAutovecFor(const Node*, const std::string&, const std::string&, const std::string&, bool,
                    LowerCtx&) {
  return false;
}

std::string cgenI64SafeHelpers() { return ""; }

}  // namespace ombrix
