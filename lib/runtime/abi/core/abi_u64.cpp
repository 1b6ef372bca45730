// u64 values of compiled code: literals past 2^63 and the conversions of
// parameters, lets, results and typed globals, on value handles so that the
// digits a double cannot hold survive every store; and the checked number
// of a value a declared number is bound to; the conversion of a typed
// collection literal's element, which keeps a wide integer text whole.
#include <string>

#include "runtime/abi/core/abi_core.hpp"
#include "runtime/abi/core/abi_fail.hpp"
#include "runtime/abi/core/abi_text.hpp"
#include "runtime/abi/ombrix_rt.h"
#include "runtime/collections/collections.hpp"
#include "runtime/value/int_fit.hpp"
#include "runtime/value/runtime_error.hpp"
#include "runtime/value/value_number.hpp"

using namespace ombrix;

namespace {

// The number of a value bound to a declared number under a reporting mode:
// a collection or a struct, which has none, is reported as a loss first.
double numChecked(const AwkValue& v, const char* type, int warnOnly, const char* context) {
  try {
    reportNoNumberLoss(v, cText(type), warnOnly != 0, cText(context));
  } catch (const AwkFatalError& e) {
    abiExit(2, e.what());
  }
  return toNum(v);
}

// A u64 conversion under a reporting mode. A value that has no number (a
// collection or a struct) is judged as a loss first, as for any declared
// number: a let's value, a typed literal's element, a constructor's field.
AwkValue u64Checked(const AwkValue& x, const char* type, int warnOnly, const char* context) {
  try {
    reportNoNumberLoss(x, cText(type), warnOnly != 0, cText(context));
    return ombrixCoerceValueChecked(cText(type), x, warnOnly != 0, cText(context));
  } catch (const AwkFatalError& e) {
    abiExit(2, e.what());
  }
}

}  // namespace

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

int ombrix_v_coerce_i64(int h) {
  return abiGuard(
      0, [&](AbiState& s) { return abiPushValue(s, convertToI64Value(abiValueAt(s, h))); });
}

int ombrix_v_coerce_u64_checked(int h, const char* type, int warnOnly, const char* context) {
  return abiGuard(0, [&](AbiState& s) {
    return abiPushValue(s, u64Checked(abiValueAt(s, h), type, warnOnly, context));
  });
}

int ombrix_v_coerce_u64_let_checked(int h, const char* type, int warnOnly, const char* context) {
  return abiGuard(0, [&](AbiState& s) {
    return abiPushValue(s, u64Checked(abiValueAt(s, h), type, warnOnly, context));
  });
}

int ombrix_v_coerce_elem(int h, const char* type, int mode, const char* context) {
  return abiGuard(0, [&](AbiState& s) {
    try {
      return abiPushValue(s, coerceToDeclared(abiValueAt(s, h), cText(type), mode != 0, mode == 1,
                                              cText(context), true));
    } catch (const AwkFatalError& e) {
      abiExit(2, e.what());
    }
  });
}

double ombrix_v_num_checked(int h, const char* type, int warnOnly, const char* context) {
  return abiGuard(
      0.0, [&](AbiState& s) { return numChecked(abiValueAt(s, h), type, warnOnly, context); });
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

// The same on values by address, for the Nim back end.
void ombrix_nv_set_u64(void* dst, unsigned long long u) {
  *static_cast<AwkValue*>(dst) = u64Value(uint64_t(u));
}

void ombrix_nv_coerce_u64(void* dst, const void* src) {
  *static_cast<AwkValue*>(dst) = ombrixCoerceValue("u64", *static_cast<const AwkValue*>(src));
}

void ombrix_nv_coerce_i64(void* dst, const void* src) {
  *static_cast<AwkValue*>(dst) = convertToI64Value(*static_cast<const AwkValue*>(src));
}

void ombrix_nv_coerce_u64_checked(void* dst, const void* src, const char* type, int warnOnly,
                                  const char* context) {
  *static_cast<AwkValue*>(dst) =
      u64Checked(*static_cast<const AwkValue*>(src), type, warnOnly, context);
}

void ombrix_nv_coerce_u64_let_checked(void* dst, const void* src, const char* type, int warnOnly,
                                      const char* context) {
  *static_cast<AwkValue*>(dst) =
      u64Checked(*static_cast<const AwkValue*>(src), type, warnOnly, context);
}

void ombrix_nv_coerce_elem(void* dst, const void* src, const char* type, int mode,
                           const char* context) {
  try {
    *static_cast<AwkValue*>(dst) = coerceToDeclared(*static_cast<const AwkValue*>(src), cText(type),
                                                    mode != 0, mode == 1, cText(context), true);
  } catch (const AwkFatalError& e) {
    abiExit(2, e.what());
  }
}

double ombrix_nv_num_checked(const void* v, const char* type, int warnOnly, const char* context) {
  return abiGuard(0.0, [&](AbiState&) {
    return numChecked(*static_cast<const AwkValue*>(v), type, warnOnly, context);
  });
}

void ombrix_nv_fit_u64(void* dst, const void* src, const char* file, int line, int wrap) {
  U64Fit f = fitU64(*static_cast<const AwkValue*>(src));
  if (!f.inRange && !wrap) {
    std::string msg =
        "dorrik: " + std::string(cText(file)) + ":" + std::to_string(line) + ": integer overflow";
    abiExitMessageFirst(2, msg);
  }
  *static_cast<AwkValue*>(dst) = u64Value(f.bits);
}

}  // extern "C"
