// Global slots and the local slots of the current call frame: the variables
// whose type the analyses left open, read and written with C numbers and C
// strings, printed, incremented, and coerced to declared numeric types.
#include "runtime/abi/core/abi_core.hpp"
#include "runtime/abi/core/abi_fail.hpp"
#include "runtime/abi/core/abi_input.hpp"
#include "runtime/abi/core/abi_output.hpp"
#include "runtime/abi/core/abi_text.hpp"
#include "runtime/abi/core/abi_value_text.hpp"
#include "runtime/abi/ombrix_rt.h"
#include "runtime/collections/collections.hpp"
#include "runtime/text/fields.hpp"
#include "runtime/value/runtime_error.hpp"
#include "runtime/value/value_number.hpp"

namespace ombrix {

namespace {

const char* slotText(AbiState& s, const AwkValue& v) {
  return rootPush(s, ombrixConv(v, s.gOmbrixCONVFMT.view()));
}

// slot := $i. A split field's bytes go straight into the slot, no value
// built on the way; the rest through the field's value.
void setFromField(AbiState& s, AwkValue& slot, int i) {
  std::string_view bytes;
  if (fieldSpan(s.gOmbrixRF, i, bytes)) {
    setFromFieldBytes(slot, bytes.data(), int64_t(bytes.size()));
    return;
  }
  slot = cowShareValue(ombrixFieldValue(s, i));
}

}  // namespace

}  // namespace ombrix

using namespace ombrix;

namespace ombrix {

void abiGiveBackHeldNums(AbiState& s) {
  for (const AbiState::HeldNum& h : s.heldNums)
    if (*h.stored) {
      *h.stored = 0;
      abiGlobal(s, h.slot) = newAwkValueNum(*h.value);
    }
}

void abiReloadHeldNums(AbiState& s) {
  for (const AbiState::HeldNum& h : s.heldNums) *h.value = toNum(abiGlobal(s, h.slot));
}

}  // namespace ombrix

extern "C" {

// A global the record loop holds in the C double *v, its flag *stored set
// by the loop's stores: read now, and kept in step with the slot across the
// operand assignments the input's walk makes, until ombrix_g_hold_end.
void ombrix_g_hold_num(int slot, double* v, int* stored) {
  abiGuardVoid([&](AbiState& s) {
    *v = toNum(abiGlobal(s, slot));
    s.heldNums.push_back({slot, v, stored});
  });
}

// The loop has stored its held globals back: nothing is held any more.
void ombrix_g_hold_end(void) {
  abiGuardVoid([](AbiState& s) { s.heldNums.clear(); });
}

void ombrix_g_init(int n) {
  abiGuardVoid([&](AbiState& s) {
    if (n < 0) abiRangeFailure("global count", n);
    std::vector<AwkValue> slots(size_t(n), abiEmptyValue());
    s.ombrixGlobals.swap(slots);
  });
}

double ombrix_g_set_num(int slot, double x) {
  return abiGuard(0.0, [&](AbiState& s) {
    abiGlobal(s, slot) = newAwkValueNum(x);
    return x;
  });
}

const char* ombrix_g_set_str(int slot, const char* text) {
  return abiGuard<const char*>(nullptr, [&](AbiState& s) {
    abiGlobal(s, slot) = newAwkValue(cText(text));
    return text;
  });
}

int ombrix_g_copy(int dst, int src) {
  return abiGuard(0, [&](AbiState& s) {
    AwkValue v = abiGlobal(s, src);
    AwkValue& d = abiGlobal(s, dst);
    d = cowShareValue(std::move(v));
    return dst;
  });
}

double ombrix_g_num(int slot) {
  return abiGuard(0.0, [&](AbiState& s) { return toNum(abiGlobal(s, slot)); });
}

// A declared integer global read back from its slot after untyped stores
// into it (a -v text, a reference parameter's): as the variable holds them.
long long ombrix_g_int(int slot) {
  return abiGuard(0LL, [&](AbiState& s) { return (long long)abiSettleInt(abiGlobal(s, slot)); });
}

// The C variable of such a global, loaded from the slot first: while a
// reference parameter reaches the slot, every use reads the variable there.
long long* ombrix_g_int_at(long long* c, int slot) {
  *c = ombrix_g_int(slot);
  return c;
}

const char* ombrix_g_str(int slot) {
  return abiGuard<const char*>(nullptr,
                               [&](AbiState& s) { return slotText(s, abiGlobal(s, slot)); });
}

void ombrix_g_set_field(int slot, int i) {
  abiGuardVoid([&](AbiState& s) { setFromField(s, abiGlobal(s, slot), i); });
}

void ombrix_l_set_field(int slot, int i) {
  abiGuardVoid([&](AbiState& s) { setFromField(s, abiLocal(s, slot), i); });
}

int ombrix_v_field(int i) {
  return abiGuard(0, [&](AbiState& s) {
    // A split field not yet read as a value: its value made from the
    // record's bytes, with no cached field value on the way.
    std::string_view bytes;
    if (fieldSourceSpan(s.gOmbrixRF, i, bytes)) {
      AwkValue& v = abiPushSlot(s);
      v.strVal.assign(bytes.data(), bytes.size());
      v.flags = flagStrValid | flagIsStr | flagFromFieldSrc;
      return int(s.ombrixVals.size() - 1);
    }
    return abiPushValue(s, ombrixFieldValue(s, i));
  });
}

void ombrix_g_print(int slot) {
  abiGuardVoid([&](AbiState& s) { abiPrintValue(s, abiGlobal(s, slot)); });
}

double ombrix_l_num(int slot) {
  return abiGuard(0.0, [&](AbiState& s) { return toNum(abiLocal(s, slot)); });
}

const char* ombrix_l_str(int slot) {
  return abiGuard<const char*>(nullptr,
                               [&](AbiState& s) { return slotText(s, abiLocal(s, slot)); });
}

double ombrix_l_set_num(int slot, double x) {
  return abiGuard(0.0, [&](AbiState& s) {
    abiLocal(s, slot) = newAwkValueNum(x);
    return x;
  });
}

const char* ombrix_l_set_str(int slot, const char* text) {
  return abiGuard<const char*>(nullptr, [&](AbiState& s) {
    abiLocal(s, slot) = newAwkValue(cText(text));
    return text;
  });
}

void ombrix_l_copy(int slot, int h) {
  abiGuardVoid([&](AbiState& s) {
    AwkValue& d = abiLocal(s, slot);
    d = cowShareValue(AwkValue(abiValueAt(s, h)));
  });
}

double ombrix_l_set_coerced(int slot, double x, const char* type) {
  return abiGuard(0.0, [&](AbiState& s) {
    AwkValue& d = abiLocal(s, slot);
    double y = ombrixCoerceNumeric(cText(type), x);
    d = newAwkValueNum(y);
    return y;
  });
}

double ombrix_l_incr(int slot, double delta) {
  return abiGuard(0.0, [&](AbiState& s) {
    AwkValue& d = abiLocal(s, slot);
    double y = toNum(d) + delta;
    d = newAwkValueNum(y);
    return y;
  });
}

void ombrix_l_print(int slot) {
  abiGuardVoid([&](AbiState& s) { abiPrintValue(s, abiLocal(s, slot)); });
}

int ombrix_v_local(int slot) {
  return abiGuard(0, [&](AbiState& s) {
    AwkValue v = abiLocal(s, slot);
    return abiPushValue(s, std::move(v));
  });
}

double ombrix_coerce_checked(double x, const char* type, int warnOnly, const char* context) {
  return abiGuard(0.0, [&](AbiState& s) {
    (void)s;
    try {
      return ombrixCoerceChecked(cText(type), x, warnOnly != 0, cText(context));
    } catch (const AwkFatalError& e) {
      abiExit(2, e.what());
    } catch (const ValueError& e) {
      abiExit(2, e.what());
    }
  });
}

}  // extern "C"
