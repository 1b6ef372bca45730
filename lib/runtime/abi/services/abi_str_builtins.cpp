// substr, index, toupper and tolower on C strings and slots, the number of a
// text read as input, and the substring-versus-literal test that compares
// in place, without building the substring, when the slot's text is current.
#include <cstring>

#include "runtime/abi/core/abi_core.hpp"
#include "runtime/abi/core/abi_fail.hpp"
#include "runtime/abi/core/abi_input.hpp"
#include "runtime/abi/core/abi_nstr.hpp"
#include "runtime/abi/core/abi_output.hpp"
#include "runtime/abi/core/abi_text.hpp"
#include "runtime/abi/ombrix_rt.h"
#include "runtime/text/printf.hpp"
#include "runtime/text/strfuncs.hpp"
#include "runtime/value/value_number.hpp"
#include "runtime/value/value_text.hpp"

namespace ombrix {

namespace {

// When the slot's text is valid the piece is cut as a view of it, and only that piece is rooted.
// Otherwise abiSubstrOfValue has to produce the text first. With hasLen false, n carries no length
// and the callers pass 0.
const char* substrOfValueC(AbiState& s, const AwkValue& v, bool hasLen, double m, double n) {
  if (v.flags & flagStrValid) return rootPush(s, awkSubstrView(v.strVal.view(), m, hasLen, n));
  return rootPush(s, abiSubstrOfValue(s, v, hasLen, m, n));
}

// Only the sign of order matters. Codes 0 to 4 stand for <, <=, >, >= and ==; any other code,
// negative ones included, tests for !=. An order of -1 therefore holds for codes 0, 1 and 5.
bool orderHolds(int order, int code) noexcept {
  switch (code) {
    case 0:
      return order < 0;
    case 1:
      return order <= 0;
    case 2:
      return order > 0;
    case 3:
      return order >= 0;
    case 4:
      return order == 0;
    default:
      return order != 0;
  }
}

// Compares bytes, not numbers and not by locale. With the slot text "foobar", m 4 and n 3, the
// piece is "bar"; against the literal "baz" memcmp is negative at the third byte, so code 0 gives
// 1 and code 3 gives 0.
int substrCmpLit(AbiState& s, const AwkValue& v, double m, double n, int hasLen, const char* lit,
                 long litLen, int code) {
  // A null literal or a length of zero or less becomes the empty text; without the test a negative
  // litLen would turn into a huge size_t. The length is explicit, so a NUL inside the literal is
  // compared as data.
  std::string_view litView(lit ? lit : "", lit && litLen > 0 ? size_t(litLen) : 0);
  // Declared outside the branch because piece may view its bytes until the comparison is done.
  Str owned;
  std::string_view piece;
  if (v.flags & flagStrValid) {
    piece = awkSubstrView(v.strVal.view(), m, hasLen != 0, n);
  } else {
    owned = abiSubstrOfValue(s, v, hasLen != 0, m, n);
    piece = owned.view();
  }
  // Only the common length is compared. When it is 0 memcmp is skipped, as an empty view may hold
  // a null pointer, which memcmp must not be given even for zero bytes.
  size_t k = piece.size() < litView.size() ? piece.size() : litView.size();
  int order = k ? std::memcmp(piece.data(), litView.data(), k) : 0;
  // On equal common bytes the shorter text sorts first: "ab" against "abc" gives -1, the reverse
  // gives 1, and equal lengths give 0.
  if (order == 0) order = piece.size() < litView.size() ? -1 : piece.size() > litView.size();
  return orderHolds(order, code) ? 1 : 0;
}

}  // namespace

}  // namespace ombrix

using namespace ombrix;

extern "C" {

// A null result means a failure is pending; an empty substring is not reported that way.
const char* ombrix_bi_substr2(const char* t, double m) {
  return abiGuard<const char*>(
      nullptr, [&](AbiState& s) { return rootPush(s, awkSubstrView(cText(t), m, false, 0)); });
}

const char* ombrix_bi_substr3(const char* t, double m, double n) {
  return abiGuard<const char*>(
      nullptr, [&](AbiState& s) { return rootPush(s, awkSubstrView(cText(t), m, true, n)); });
}

const char* ombrix_g_substr2(int slot, double m) {
  return abiGuard<const char*>(
      nullptr, [&](AbiState& s) { return substrOfValueC(s, abiGlobal(s, slot), false, m, 0); });
}

const char* ombrix_g_substr3(int slot, double m, double n) {
  return abiGuard<const char*>(
      nullptr, [&](AbiState& s) { return substrOfValueC(s, abiGlobal(s, slot), true, m, n); });
}

const char* ombrix_l_substr2(int slot, double m) {
  return abiGuard<const char*>(
      nullptr, [&](AbiState& s) { return substrOfValueC(s, abiLocal(s, slot), false, m, 0); });
}

const char* ombrix_l_substr3(int slot, double m, double n) {
  return abiGuard<const char*>(
      nullptr, [&](AbiState& s) { return substrOfValueC(s, abiLocal(s, slot), true, m, n); });
}

// A failure also returns 0, which is AWK's answer for "not found", so a caller that must tell them
// apart has to look at the pending failure.
double ombrix_bi_index(const char* t, const char* needle) {
  return abiGuard(0.0, [&](AbiState&) { return double(awkIndex(cText(t), cText(needle))); });
}

// The slot's value is handed over whole, not as text, which leaves any conversion of a number to
// awkIndexOfValue.
double ombrix_g_index(int slot, const char* needle) {
  return abiGuard(
      0.0, [&](AbiState& s) { return double(awkIndexOfValue(abiGlobal(s, slot), cText(needle))); });
}

double ombrix_l_index(int slot, const char* needle) {
  return abiGuard(
      0.0, [&](AbiState& s) { return double(awkIndexOfValue(abiLocal(s, slot), cText(needle))); });
}

const char* ombrix_bi_toupper(const char* t) {
  return abiGuard<const char*>(nullptr,
                               [&](AbiState& s) { return rootPush(s, awkToUpper(cText(t))); });
}

const char* ombrix_bi_tolower(const char* t) {
  return abiGuard<const char*>(nullptr,
                               [&](AbiState& s) { return rootPush(s, awkToLower(cText(t))); });
}

// The converted text is a temporary that lives to the end of the return expression, long enough
// for nstrRoot to read the view of it.
ombrix_nstr_t ombrix_bi_toupper_nstr(ombrix_nstr_t x) {
  return abiGuard(kNoString,
                  [&](AbiState& s) { return nstrRoot(s, awkToUpper(nstrView(x)).view()); });
}

ombrix_nstr_t ombrix_bi_tolower_nstr(ombrix_nstr_t x) {
  return abiGuard(kNoString,
                  [&](AbiState& s) { return nstrRoot(s, awkToLower(nstrView(x)).view()); });
}

// toupper and tolower where a value is wanted: the result moves into the
// value table with no native-string copy on the way, and a field's text is
// read where it lies.
namespace {

// The conversion is finished before abiPushValue appends to the table, so t is no longer needed
// when the table grows.
int caseValue(AbiState& s, std::string_view t, bool upper) {
  return abiPushValue(s, newAwkValue(upper ? awkToUpper(t) : awkToLower(t)));
}

int caseField(AbiState& s, int i, bool upper) {
  // The returned view may point into scratch, which therefore has to stay alive until caseValue
  // has converted the text.
  Str scratch;
  return caseValue(s, ombrixFieldText(s, i, scratch), upper);
}

}  // namespace

int ombrix_v_toupper_nstr(ombrix_nstr_t x) {
  return abiGuard(0, [&](AbiState& s) { return caseValue(s, nstrView(x), true); });
}

int ombrix_v_tolower_nstr(ombrix_nstr_t x) {
  return abiGuard(0, [&](AbiState& s) { return caseValue(s, nstrView(x), false); });
}

int ombrix_v_toupper_field(int i) {
  return abiGuard(0, [&](AbiState& s) { return caseField(s, i, true); });
}

int ombrix_v_tolower_field(int i) {
  return abiGuard(0, [&](AbiState& s) { return caseField(s, i, false); });
}

// The value is built as an input field, not as a plain string, so the text is read by the rules
// for fields before toNum takes its number.
double ombrix_str_to_num(const char* t) {
  return abiGuard(0.0, [&](AbiState&) {
    AwkValue v = newAwkValueFromField(cText(t));
    return toNum(v);
  });
}

// The result is 1 when the comparison holds and 0 when it does not. A failure gives 0 for every
// code, so even a != test then reads as not holding.
int ombrix_g_substr_cmp_lit(int slot, double m, double n, int hasLen, const char* lit, long litLen,
                            int code) {
  return abiGuard(0, [&](AbiState& s) {
    return substrCmpLit(s, abiGlobal(s, slot), m, n, hasLen, lit, litLen, code);
  });
}

int ombrix_l_substr_cmp_lit(int slot, double m, double n, int hasLen, const char* lit, long litLen,
                            int code) {
  return abiGuard(0, [&](AbiState& s) {
    return substrCmpLit(s, abiLocal(s, slot), m, n, hasLen, lit, litLen, code);
  });
}

}  // extern "C"
