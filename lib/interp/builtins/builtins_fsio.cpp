// The file-system rows, and `dk_native_io_read` (the one descriptor name with
// an optional argument; the others are served with the text family):
// required arguments left to right; an optional second argument is settled
// first (recursive = 0, n = 4096) and the path or descriptor evaluated after.
// The sandbox names hand their values to the sandbox client.
#include "interp/builtins/builtins_fsio.hpp"

#include <string>
#include <vector>

#include "frontend/tree/node.hpp"
#include "interp/builtins/builtin_rows.hpp"
#include "interp/exec/interp.hpp"
#include "runtime/ffi/sandbox_client.hpp"
#include "runtime/system/fs_builtins.hpp"
#include "runtime/text/io_native.hpp"

namespace ombrix {

namespace {

enum FsIoSpecial : int32_t { fsRemoveDir = 1, ioRead, sbSpawn, sbCall };

// Built at the first look-up, not relocated and copied at every start:
// a program that calls none of these never builds them.
const auto& fsIoRows() {
  static const NativeRow rows[] = {
      {"dk_native_fs_remove_dir", fsRemoveDir},
      {"dk_native_io_read", ioRead},
      {"dk_sandbox_spawn", sbSpawn},
      {"dk_sandbox_call", sbCall},
  };
  return rows;
}

// The optional second argument when written, else the default number.
AwkValue optionalSecond(Interp& in, Node* call, int64_t dflt) {
  if (call->callArgs().size() < 2) return newAwkValue(dflt);
  return builtinArgValue(in, call, 1);
}

}  // namespace

int32_t fsIoBuiltinOp(std::string_view name) { return familyRowIndex(fsIoRows(), sfFsIo, name); }

void runFsIoBuiltin(Interp& in, Node* call, int32_t op, AwkValue& result) {
  if (size_t(op) >= std::size(fsIoRows()))
    return runServiceRow(in, call, serviceRows(sfFsIo)[op - std::size(fsIoRows())], result);
  const NativeRow& r = fsIoRows()[op];
  switch (r.code) {
    case fsRemoveDir: {
      AwkValue recursive = optionalSecond(in, call, 0);
      result = dkNativeFsRemoveDir(builtinArgValue(in, call, 0), recursive);
      return;
    }
    case ioRead: {
      AwkValue n = optionalSecond(in, call, 4096);
      result = dkNativeIoRead(builtinArgValue(in, call, 0), n);
      return;
    }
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
