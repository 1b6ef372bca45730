// Readers of value handles: the number, integer and text of a value emitted C
// holds by handle, its print, and the empty value as a handle.
#include <cmath>
#include <string>

#include "runtime/abi/core/abi_core.hpp"
#include "runtime/abi/core/abi_fail.hpp"
#include "runtime/abi/core/abi_output.hpp"
#include "runtime/abi/core/abi_text.hpp"
#include "runtime/abi/core/abi_value_text.hpp"
#include "runtime/abi/ombrix_rt.h"
#include "runtime/text/io_output.hpp"
#include "runtime/text/printf.hpp"
#include "runtime/value/int_fit.hpp"
#include "runtime/value/value_number.hpp"

namespace ombrix {

namespace {

[[noreturn]] void integerOverflow() { abiExit(2, "dorrik: :0: integer overflow"); }

}  // namespace

void abiPrintValue(AbiState& s, const AwkValue& v) {
  // A worker running a namespace hands its lines to the parent.
  ombrixEmitThreadOutput(s, ombrixConv(v, s.gOmbrixOFMT.view()).view(), true);
}

// As every other store into an int64 reads a value: its whole text as an
// integer where it is one (plain digits, no separators), else its number;
// past the 64-bit range an overflow.
int64_t abiValueInt64(AwkValue& v) {
  int64_t n;
  if (!valueToIntWidth(v, intTypeOf("i64"), false, n)) integerOverflow();
  return n;
}

}  // namespace ombrix

using namespace ombrix;

extern "C" {

int ombrix_v_uninit(void) {
  return abiGuard(0, [](AbiState& s) { return abiPushValue(s, abiEmptyValue()); });
}

double ombrix_vh_num(int h) {
  return abiGuard(0.0, [&](AbiState& s) { return toNum(abiValueAt(s, h)); });
}

long long ombrix_vh_int(int h) {
  return abiGuard(0LL, [&](AbiState& s) { return (long long)abiValueInt64(abiValueAt(s, h)); });
}

const char* ombrix_vh_str(int h) {
  return abiGuard<const char*>(nullptr, [&](AbiState& s) {
    return rootPush(s, ombrixConv(abiValueAt(s, h), s.gOmbrixCONVFMT.view()));
  });
}

const char* ombrix_vh_ostr(int h) {
  return abiGuard<const char*>(nullptr, [&](AbiState& s) {
    return rootPush(s, ombrixConv(abiValueAt(s, h), s.gOmbrixOFMT.view()));
  });
}

void ombrix_vh_print(int h) {
  abiGuardVoid([&](AbiState& s) { abiPrintValue(s, abiValueAt(s, h)); });
}

}  // extern "C"
