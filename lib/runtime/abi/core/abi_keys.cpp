// Subscripts that name something the runtime holds: a variable (`_k`
// keys, read where it lives) and a field of the current record (`_fk`
// keys, whose bytes are read inside the record when they can be).
#include <string>

#include "runtime/abi/core/abi_element_ops.hpp"
#include "runtime/abi/core/abi_input.hpp"
#include "runtime/text/fields.hpp"

namespace ombrix {

AwkValue& abiKeyPtr(AbiState& s, int kind, int slot) {
  if (kind == 2) return abiGlobal(s, slot);
  if (kind == 1) return abiLocal(s, slot);
  return abiValueAt(s, slot);
}

Str abiFieldText(AbiState& s, int n) {
  if (n == 0 && !abiRecordIsNumber(s)) return ombrixCurrentRecordText(s);
  return abiConvText(s, ombrixFieldValue(s, n));
}

}  // namespace ombrix
