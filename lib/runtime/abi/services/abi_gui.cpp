// The GUI entry of compiled programs: a call of an extern declared with one
// of the runtime's own headers whose symbol the runtime serves, converted by
// the same table the interpreter calls through.
#include <vector>

#include "runtime/abi/core/abi_coll.hpp"
#include "runtime/abi/core/abi_fail.hpp"
#include "runtime/abi/ombrix_rt.h"
#include "runtime/gui/gui_calls.hpp"

using namespace ombrix;

extern "C" {

int ombrix_gui_call(const char* symbol, const int* args, int n) {
  return abiGuard(0, [&](AbiState& s) {
    std::vector<AwkValue> vals = abiValuesOf(s, args, n);
    AwkValue out;
    if (!callBuiltinGui(symbol, vals.data(), int64_t(vals.size()), out))
      throw std::invalid_argument(std::string("no runtime GUI function ") + symbol);
    return abiPushValue(s, std::move(out));
  });
}

}  // extern "C"
