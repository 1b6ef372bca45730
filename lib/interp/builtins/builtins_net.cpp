// The network and TLS families: the runtime's service rows of the family,
// which name each operation, how many arguments are required and the
// defaults of the optional ones.
#include "interp/builtins/builtins_net.hpp"

#include "interp/builtins/builtin_rows.hpp"

namespace ombrix {

int32_t netBuiltinOp(std::string_view name) {
  if (name.substr(0, 10) != "dk_native_") return -1;
  return serviceRowIndex(sfNet, name);
}

void runNetBuiltin(Interp& in, Node* call, int32_t op, AwkValue& result) {
  runServiceRow(in, call, serviceRows(sfNet)[size_t(op)], result);
}

}  // namespace ombrix
