// The array tables by handle: a general array per handle, with the float,
// integer and pooled forms beside it where a handle uses them.
#include "runtime/abi/abi_core.hpp"

namespace ombrix {

void abiArraysClear(AbiState& s) {
  s.ombrixArrays.clear();
  s.ombrixNumArrays.clear();
  s.ombrixIntArrays.clear();
  s.ombrixPool2D.clear();
}

int abiArrayAdd(AbiState& s) {
  s.ombrixArrays.push_back(newAwkArray());
  s.ombrixNumArrays.push_back(nullptr);
  s.ombrixPool2D.push_back(nullptr);
  return int(s.ombrixArrays.size() - 1);
}

}  // namespace ombrix
