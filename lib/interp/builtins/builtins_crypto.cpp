// The cryptography family: the runtime's service rows of the family, by
// name. Arguments are values, unconverted: each operation reads bytes,
// numbers or key dictionaries itself.
#include "interp/builtins/builtins_crypto.hpp"

#include "frontend/tree/node.hpp"
#include "interp/builtins/builtin_rows.hpp"

namespace ombrix {

int32_t cryptoBuiltinOp(std::string_view name) {
  if (name.substr(0, 8) != "_crypto_") return -1;
  return serviceRowIndex(sfCrypto, name);
}

void runCryptoBuiltin(Interp& in, Node* call, int32_t op, AwkValue& result) {
  runServiceRow(in, call, serviceRows(sfCrypto)[size_t(op)], result);
}

bool callBuiltinCrypto(Interp& in, Node* call, AwkValue& result) {
  int32_t op = cryptoBuiltinOp(call->callName());
  if (op < 0) return false;
  runCryptoBuiltin(in, call, op, result);
  return true;
}

}  // namespace ombrix
