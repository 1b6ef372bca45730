// u64 values of compiled code: literals past 2^63 and the conversions of
// parameters, lets, results and typed globals, on value handles so that the
// digits a double cannot hold survive every store.
#include <string>

#include "runtime/abi/abi_core.hpp"
#include "runtime/abi/abi_fail.hpp"
#include "runtime/abi/abi_text.hpp"
#include "runtime/abi/ombrix_rt.h"
#include "runtime/value/runtime_error.hpp"
#include "runtime/value/value_number.hpp"

using namespace ombrix;

extern "C" {

int ombrix_v_u64(unsigned long long u) {
  return abiGuard(0, [&](AbiState& s) { return abiPushValue(s, u64Value(uint64_t(u))); });
}

int ombrix_v_coerce_u64(int h) {
  return abiGuard(0, [&](AbiState& s) {
    AwkValue v = ombrixCoerceValue("u64", abiValueAt(s, h));
    return abiPushValue(s, std::move(v));
  });
}

int ombrix_v_coerce_u64_checked(int h, const char* type, int warnOnly, const char* context) {
  return abiGuard(0, [&](AbiState& s) {
    AwkValue v;
    try {
      v = ombrixCoerceValueChecked(cText(type), abiValueAt(s, h), warnOnly != 0, cText(context));
    } catch (const AwkFatalError& e) {
      abiExit(2, e.what());
    }
    return abiPushValue(s, std::move(v));
  });
}

int ombrix_v_fit_u64(int h, const char* file, int line, int wrap) {
  return abiGuard(0, [&](AbiState& s) {
    U64Fit f = fitU64(abiValueAt(s, h));
    if (!f.inRange && !wrap) {
      std::string msg =
          "dorrik: " + std::string(cText(file)) + ":" + std::to_string(line) + ": integer overflow";
      abiExitMessageFirst(2, msg);
    }
    return abiPushValue(s, u64Value(f.bits));
  });
}

}  // extern "C"
