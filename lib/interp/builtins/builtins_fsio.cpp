// The file-system family: its rows are the runtime's service rows; the
// sandbox names, served here, hand their values to the sandbox client.
#include "interp/builtins/builtins_fsio.hpp"

#include <string>
#include <vector>

#include "frontend/tree/node.hpp"
#include "interp/builtins/builtin_rows.hpp"
#include "interp/exec/interp.hpp"
#include "runtime/ffi/sandbox_client.hpp"

namespace ombrix {

namespace {

enum FsIoSpecial : int32_t { sbSpawn = 1, sbCall };

// Built at the first look-up, not relocated and copied at every start:
// a program that calls none of these never builds them.
const auto& fsIoRows() {
  static const NativeRow rows[] = {
      {"dk_sandbox_spawn", sbSpawn},
      {"dk_sandbox_call", sbCall},
  };
  return rows;
}

}  // namespace

int32_t fsIoBuiltinOp(std::string_view name) { return familyRowIndex(fsIoRows(), sfFsIo, name); }

void runFsIoBuiltin(Interp& in, Node* call, int32_t op, AwkValue& result) {
  if (size_t(op) >= std::size(fsIoRows()))
    return runServiceRow(in, call, serviceRows(sfFsIo)[op - std::size(fsIoRows())], result);
  const NativeRow& r = fsIoRows()[op];
  switch (r.code) {
    case sbSpawn: {
      const std::string name(toStr(builtinArgValue(in, call, 0)).view());
      const std::string spec(toStr(builtinArgValue(in, call, 1)).view());
      result = dkSandboxSpawn(name, spec);
      return;
    }
    case sbCall: {
      // The call's own arguments first, then the handle and the name.
      const NodeList& a = call->callArgs();
      std::vector<AwkValue> args;
      for (size_t i = 2; i < a.size(); ++i) evalExpr(in, a[i].get(), args.emplace_back());
      AwkValue handle = builtinArgValue(in, call, 0);
      AwkValue fn = builtinArgValue(in, call, 1);
      result = dkSandboxCall(handle, fn, args);
      return;
    }
  }
}

}  // namespace ombrix
