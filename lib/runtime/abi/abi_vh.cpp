// Readers of value handles: the number, integer and text of a value emitted C
// holds by handle, its print, and the empty value as a handle.
#include <cmath>
#include <string>

#include "runtime/abi/abi_core.hpp"
#include "runtime/abi/abi_fail.hpp"
#include "runtime/abi/abi_output.hpp"
#include "runtime/abi/abi_text.hpp"
#include "runtime/abi/abi_value_text.hpp"
#include "runtime/abi/ombrix_rt.h"
#include "runtime/text/io_output.hpp"
#include "runtime/text/printf.hpp"
#include "runtime/value/value_number.hpp"

namespace ombrix {

namespace {

// The whole text as a signed decimal integer: a sign, digits, and runs of
// underscores after a digit skipped; false when anything else is there or
// the number leaves the 64-bit range.
bool readDecimalInt64(std::string_view t, int64_t& out) {
  size_t i = 0;
  bool neg = false;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) neg = t[i++] == '-';
  if (i >= t.size() || t[i] < '0' || t[i] > '9') return false;
  uint64_t mag = 0;
  const uint64_t limit = neg ? uint64_t(INT64_MAX) + 1 : uint64_t(INT64_MAX);
  while (i < t.size()) {
    char c = t[i];
    if (c == '_' && t[i - 1] != '_' && t[i - 1] >= '0' && t[i - 1] <= '9') {
      while (i < t.size() && t[i] == '_') i++;
      if (i >= t.size() || t[i] < '0' || t[i] > '9') return false;
      continue;
    }
    if (c < '0' || c > '9') return false;
    unsigned d = unsigned(c - '0');
    if (mag > (limit - d) / 10) return false;
    mag = mag * 10 + d;
    i++;
  }
  out = neg ? int64_t(0 - mag) : int64_t(mag);
  return true;
}

[[noreturn]] void integerOverflow() { abiExit(2, "dorrik: :0: integer overflow"); }

}  // namespace

void abiPrintValue(AbiState& s, const AwkValue& v) {
  // A worker running a namespace hands its lines to the parent.
  ombrixEmitThreadOutput(s, ombrixConv(v, s.gOmbrixOFMT.view()).view(), true);
}

int64_t abiValueInt64(AwkValue& v) {
  if ((v.flags & flagStrValid) && !v.strVal.empty()) {
    int64_t n;
    if (readDecimalInt64(v.strVal.view(), n)) return n;
  }
  double x = toNum(v);
  if (std::isnan(x)) return 0;
  if (x >= 9223372036854775808.0 || x < -9223372036854775808.0) integerOverflow();
  return int64_t(x);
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
