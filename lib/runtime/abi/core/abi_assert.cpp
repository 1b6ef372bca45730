// Freezing boxed values from compiled code, and the failed assertion whose
// message is a run-time value. Both end the program in fixed ways: a frozen
// scalar binding is not something compiled code can keep.
#include <string>

#include "runtime/abi/core/abi_coll.hpp"
#include "runtime/abi/core/abi_core.hpp"
#include "runtime/abi/core/abi_fail.hpp"
#include "runtime/abi/ombrix_rt.h"
#include "runtime/value/runtime_error.hpp"
#include "runtime/value/structs.hpp"
#include "runtime/value/value_number.hpp"

namespace ombrix {

namespace {

bool freezableBox(const AwkValue& v) noexcept {
  return v.extRef != nullptr &&
         (v.extKind == vekCollection || v.extKind == vekStruct || v.extKind == vekBytes);
}

}  // namespace

}  // namespace ombrix

using namespace ombrix;

extern "C" {

void ombrix_freeze_value(int h) {
  abiGuardVoid([&](AbiState& s) { freezeValueDeep(abiValueAt(s, h)); });
}

void ombrix_freeze_target(int h) {
  abiGuardVoid([&](AbiState& s) {
    AwkValue v = abiValueAt(s, h);
    try {
      if (!freezableBox(v))
        throw ValueError(
            "ombrix: scalar freeze is unsupported in compiled backends (use 'final' or run under "
            "--interp)");
      freezeValueDeep(v);
    } catch (const ValueError&) {
      abiExit(2, abiFailureText(std::current_exception()));
    } catch (const AwkFatalError&) {
      abiExit(2, abiFailureText(std::current_exception()));
    }
  });
}

// A collection, struct or byte string is frozen with all it holds (0); a
// scalar is left to the caller, which freezes its variable's slot (1).
int ombrix_freeze_var(int h) {
  return abiGuard(0, [&](AbiState& s) {
    AwkValue v = abiValueAt(s, h);
    if (!v.extRef) return 1;
    freezeValueDeep(v);
    return 0;
  });
}

int ombrix_overload_only(int op) {
  return abiGuardEnding(0, [&](AbiState&) -> int {
    throw ValueError(op == 0 ? "'&' is not defined for operand; it is overload-only"
                             : "'|' is not defined for operand; it is overload-only");
  });
}

void ombrix_frozen_scalar(const char* name) {
  abiExitOutputFirst(2, "ombrix: cannot reassign frozen scalar '" + std::string(name ? name : "") +
                            "' (slot is immutable)");
}

int ombrix_bi_assert_fail(int h) {
  return abiGuard(0, [&](AbiState& s) -> int {
    std::string_view text;
    Str t;
    if (h >= 0 && size_t(h) < s.ombrixVals.size()) {
      t = toStr(s.ombrixVals[size_t(h)]);
      text = t.view();
    }
    abiExitOutputFirst(2, "ombrix: " + assertFailureText(text));
  });
}

}  // extern "C"
