// The OS rows of the TLS and OS family (`dk_native_io_isatty` is served with
// the other descriptor built-ins in builtins_text): every argument is required and
// evaluated left to right. `dk_native_os_exit` flushes the program's open
// output files before the runtime's exit path; `have` asks for "proc"
// because it loads libraries into the process.
#include "interp/builtins/builtins_os.hpp"

#include "interp/builtins/builtin_rows.hpp"
#include "runtime/ffi/lib_loader.hpp"
#include "runtime/system/capability.hpp"
#include "runtime/system/os_utils.hpp"
#include "runtime/text/io_output.hpp"
#include "runtime/value/value_number.hpp"

namespace ombrix {

namespace {

enum OsSpecial : int32_t { osExit = 1, osHave };

// Built at the first look-up, not relocated and copied at every start:
// a program that calls none of these never builds them.
const auto& osRows() {
  static const NativeRow rows[] = {
      {"dk_native_os_exit", osExit},
      {"have", osHave},
  };
  return rows;
}

}  // namespace

int32_t osBuiltinOp(std::string_view name) { return familyRowIndex(osRows(), sfOs, name); }

void runOsBuiltin(Interp& in, Node* call, int32_t op, AwkValue& result) {
  if (size_t(op) >= std::size(osRows()))
    return runServiceRow(in, call, serviceRows(sfOs)[op - std::size(osRows())], result);
  const NativeRow& r = osRows()[op];
  switch (r.code) {
    case osExit: {
      AwkValue code = builtinArgValue(in, call, 0);
      try {
        flushAllOutFiles();
      } catch (...) {
        // The exit goes on; a failing file has reported itself.
      }
      dkNativeOsExit(code);
    }
    case osHave: {
      AwkValue name = builtinArgValue(in, call, 0);
      AwkValue candidates = builtinArgValue(in, call, 1);
      capabilityRequire(capProc, "proc");
      result = newAwkValueNum(ombrixHaveLib(toStr(name).view(), toStr(candidates).view()));
      return;
    }
  }
}

}  // namespace ombrix
