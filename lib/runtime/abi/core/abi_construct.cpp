// Value constructors: C numbers, integers, texts and global slots turned into
// value handles of the current frame, and a handle stored into a global.
#include "runtime/abi/core/abi_core.hpp"
#include "runtime/abi/core/abi_fail.hpp"
#include "runtime/abi/core/abi_text.hpp"
#include "runtime/abi/ombrix_rt.h"
#include "runtime/collections/collections.hpp"
#include "runtime/value/value_number.hpp"

using namespace ombrix;

extern "C" {

int ombrix_v_num(double x) {
  return abiGuard(0, [&](AbiState& s) { return abiPushValue(s, newAwkValueNum(x)); });
}

int ombrix_v_int(long long n) {
  return abiGuard(0, [&](AbiState& s) {
    // The exact digits: above 2^53 the double alone would print rounded.
    AwkValue v;
    v.strVal = int64ToStr(int64_t(n));
    v.numVal = double(n);
    v.flags = flagStrValid | flagNumValid | flagClassified;
    return abiPushValue(s, std::move(v));
  });
}

int ombrix_v_str(const char* text) {
  return abiGuard(0, [&](AbiState& s) { return abiPushValue(s, newAwkValue(cText(text))); });
}

int ombrix_v_slot(int slot) {
  return abiGuard(0, [&](AbiState& s) {
    AwkValue v = abiGlobal(s, slot);
    return abiPushValue(s, std::move(v));
  });
}

void ombrix_g_set_vh(int slot, int h) {
  abiGuardVoid([&](AbiState& s) {
    AwkValue& d = abiGlobal(s, slot);
    d = cowShareValue(AwkValue(abiValueAt(s, h)));
  });
}

}  // extern "C"
