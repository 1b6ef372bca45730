// Native integers of compiled code: conversions into a declared width and
// checked arithmetic. Trap mode ends the program naming the source
// position; wrap mode keeps the low bits in two's complement.
#include <cmath>
#include <cstdint>
#include <string>

#include "runtime/abi/core/abi_core.hpp"
#include "runtime/abi/core/abi_fail.hpp"
#include "runtime/abi/core/abi_input.hpp"
#include "runtime/abi/core/abi_nstr.hpp"
#include "runtime/abi/core/abi_output.hpp"
#include "runtime/abi/core/abi_text.hpp"
#include "runtime/abi/ombrix_rt.h"
#include "runtime/text/fields.hpp"
#include "runtime/value/int_fit.hpp"
#include "runtime/value/value_number.hpp"

namespace ombrix {

namespace {

// The type codes of emitted C: 0 i64 or int, 1 to 6 the narrow types, 7 a
// saturating 64-bit type (bool), and kUntypedInt the plain store of a
// full-width integer variable (its text exactly, else its number
// saturated: no width, no overflow).
enum IntCode : int { icI64 = 0, icI8, icU8, icI16, icU16, icI32, icU32, icSat64 };
constexpr int kUntypedInt = -1;
// A value read in integer context, as a variable in integer arithmetic is.
constexpr int kIntContext = -3;

IntType intTypeOfCode(int code) noexcept {
  switch (code) {
    case icI8:
      return intTypeOf("i8");
    case icU8:
      return intTypeOf("u8");
    case icI16:
      return intTypeOf("i16");
    case icU16:
      return intTypeOf("u16");
    case icI32:
      return intTypeOf("i32");
    case icU32:
      return intTypeOf("u32");
    case icSat64:
      return IntType{};
    default:
      return intTypeOf("i64");
  }
}

[[noreturn]] void overflowTrap(const char* file, int line) noexcept {
  std::string msg;
  try {
    msg = "dorrik: " + std::string(cText(file)) + ":" + std::to_string(line) + ": integer overflow";
  } catch (...) {
    abiExitMessageFirst(2, "dorrik: integer overflow");
  }
  abiExitMessageFirst(2, msg);
}

int64_t normalize(int64_t v, int type, int mode, const char* file, int line) {
  int64_t out;
  if (!fitIntWidth(v, intTypeOfCode(type), mode != 0, out)) overflowTrap(file, line);
  return out;
}

int64_t fromDouble(double x, int type, int mode, const char* file, int line) {
  int64_t out;
  if (!floatToIntWidth(x, intTypeOfCode(type), mode != 0, out)) overflowTrap(file, line);
  return out;
}

int64_t fromAwkValue(const AwkValue& v, int type, int mode, const char* file, int line) {
  if (type == kUntypedInt) return nativeIntOf(v);
  if (type == kIntContext) return intOfValueExact(v);
  int64_t out;
  if (!valueToIntWidth(v, intTypeOfCode(type), mode != 0, out)) overflowTrap(file, line);
  return out;
}

int64_t fromValue(AbiState& s, int h, int type, int mode, const char* file, int line) {
  if (h < 0 || size_t(h) >= s.ombrixVals.size()) return normalize(0, type, mode, file, line);
  return fromAwkValue(s.ombrixVals[size_t(h)], type, mode, file, line);
}

}  // namespace

int64_t abiNarrowIntOfText(const AwkValue& v, int type, const char* file, int line) {
  return fromAwkValue(v, type, 0, file, line);
}

namespace {

// The integer a declared integer variable keeps of what a store left in its
// slot: code -1 reads it as the variable's plain store does, any other fits
// it to that width (wrap or trap as the store's mode says).
int64_t settleIntCell(AwkValue& v, int type, int mode, const char* file, int line) {
  if (type == kUntypedInt) return abiSettleInt(v);
  int64_t r = fromAwkValue(v, type, mode, file, line);
  v = intFitsDouble(r) ? newAwkValueNum(double(r)) : newAwkValue(r);
  return r;
}

void checkIntCellCode(int type) {
  if (type < kUntypedInt || type > icSat64) abiRangeFailure("integer width code", type);
}

}  // namespace

}  // namespace ombrix

using namespace ombrix;

extern "C" {

void ombrix_overflow_trap(const char* file, int line) { overflowTrap(file, line); }

long long ombrix_clamp_int(double x) { return truncSatI64(x); }

long long ombrix_int_normalize(long long v, int type, int mode, const char* file, int line) {
  return abiGuard(0LL, [&](AbiState&) { return normalize(v, type, mode, file, line); });
}

long long ombrix_int_from_double(double x, int type, int mode, const char* file, int line) {
  return abiGuard(0LL, [&](AbiState&) { return fromDouble(x, type, mode, file, line); });
}

long long ombrix_int_from_value(int h, int type, int mode, const char* file, int line) {
  return abiGuard(0LL, [&](AbiState& s) { return fromValue(s, h, type, mode, file, line); });
}

// A text stored into a declared integer (a for-in key, a getline record,
// the result of sub): read as the interpreter reads a field's text.
long long ombrix_int_from_text(ombrix_nstr_t t, int type, int mode, const char* file, int line) {
  return abiGuard(0LL, [&](AbiState&) {
    return fromAwkValue(newAwkValueFromField(nstrView(t)), type, mode, file, line);
  });
}

// The same conversion of a value held by the caller (a Nim program's).
long long ombrix_nv_int_from_value(const void* v, int type, int mode, const char* file, int line) {
  return abiGuard(0LL, [&](AbiState&) {
    return fromAwkValue(*static_cast<const AwkValue*>(v), type, mode, file, line);
  });
}

// A value a bool let or a declared integer takes as text (getline's, a
// for-in key), as the interpreter's integer variable takes it.
long long ombrix_nv_int_of_text(const void* v) {
  return abiGuard(
      0LL, [&](AbiState&) -> long long { return nativeIntOf(*static_cast<const AwkValue*>(v)); });
}

// A -v or name=value text given to a declared integer global of a Nim
// program, as the interpreter's variable takes it: int64 as the text above,
// a narrower width checked at once (no node: "source", line 0).
long long ombrix_nv_int_of_operand(const void* v, int type) {
  return abiGuard(0LL, [&](AbiState&) -> long long {
    const AwkValue& x = *static_cast<const AwkValue*>(v);
    return type == 0 ? nativeIntOf(x) : abiNarrowIntOfText(x, type, "source", 0);
  });
}

long long ombrix_int_from_field(int i, int type, int mode, const char* file, int line) {
  return abiGuard(0LL, [&](AbiState& s) -> long long {
    std::string_view f;
    if (fieldSpan(s.gOmbrixRF, i, f) && !f.empty() && f.size() <= 19) {
      // Short all-digit fields straight from the record's bytes.
      size_t k = f[0] == '+' || f[0] == '-' ? 1 : 0;
      size_t digits = f.size() - k;
      if (digits >= 1 && digits <= 18) {
        int64_t n = 0;
        size_t j = k;
        for (; j < f.size() && f[j] >= '0' && f[j] <= '9'; j++) n = n * 10 + (f[j] - '0');
        if (j == f.size()) return normalize(f[0] == '-' ? -n : n, type, mode, file, line);
      }
    }
    int h = abiPushValue(s, ombrixFieldValue(s, i));
    return fromValue(s, h, type, mode, file, line);
  });
}

// A declared integer the program holds in a C variable, lent to a reference
// parameter: its value goes into the variable's own slot of the running
// frame, marked with its width, so that stores through the parameter are
// fitted as the variable's own stores are.
void ombrix_l_int_cell(int slot, long long v, int type) {
  abiGuardVoid([&](AbiState& s) {
    checkIntCellCode(type);
    CallFrame& f = abiCurrentFrame(s);
    if (slot < 0 || size_t(slot) >= f.locals.size()) abiRangeFailure("local slot", slot);
    f.locals[size_t(slot)] = intFitsDouble(v) ? newAwkValueNum(double(v)) : newAwkValue(int64_t(v));
    if (f.intTypes.size() < f.locals.size())
      f.intTypes.resize(f.locals.size(), CallFrame::kNoIntCell);
    f.intTypes[size_t(slot)] = int8_t(type);
  });
}

// The C variable's value back from that slot after the call.
long long ombrix_l_int_back(int slot, int type, const char* file, int line) {
  return abiGuard(0LL, [&](AbiState& s) -> long long {
    checkIntCellCode(type);
    CallFrame& f = abiCurrentFrame(s);
    if (slot < 0 || size_t(slot) >= f.locals.size()) abiRangeFailure("local slot", slot);
    return settleIntCell(f.locals[size_t(slot)], type, 0, file, line);
  });
}

// After a store into a reference parameter: when it is bound to a declared
// integer, the stored value becomes that integer, or the store fails here.
void ombrix_l_ref_fit(int slot, int mode, const char* file, int line) {
  abiGuardVoid([&](AbiState& s) {
    CallFrame& f = abiCurrentFrame(s);
    const RefTarget* t = f.boundRef(slot);
    if (!t || !t->intCell) return;
    settleIntCell(abiRefTargetValue(s, *t), t->intType, mode, file, line);
  });
}

long long ombrix_iadd_trap(long long a, long long b, const char* file, int line) {
  long long r;
  if (__builtin_add_overflow(a, b, &r)) overflowTrap(file, line);
  return r;
}

long long ombrix_isub_trap(long long a, long long b, const char* file, int line) {
  long long r;
  if (__builtin_sub_overflow(a, b, &r)) overflowTrap(file, line);
  return r;
}

long long ombrix_imul_trap(long long a, long long b, const char* file, int line) {
  if (a == 0 || b == 0) return 0;
  long long r;
  if (__builtin_mul_overflow(a, b, &r)) overflowTrap(file, line);
  return r;
}

long long ombrix_iadd_wrap(long long a, long long b) {
  return (long long)((unsigned long long)a + (unsigned long long)b);
}

long long ombrix_isub_wrap(long long a, long long b) {
  return (long long)((unsigned long long)a - (unsigned long long)b);
}

long long ombrix_imul_wrap(long long a, long long b) {
  return (long long)((unsigned long long)a * (unsigned long long)b);
}

}  // extern "C"
