// What the input entries share: the ARGV walk, the record's text and field
// values, operand assignments and getline targets. Fields and the record
// live in RecordFields alone: field stores go through setField, so a read
// here sees what the program assigned.
#pragma once

#include <cstdint>
#include <string_view>

#include "runtime/abi/core/abi_state.hpp"
#include "runtime/text/fields.hpp"
#include "runtime/value/value_number.hpp"

namespace ombrix {

// ARGV, built from the raw command line on first use.
AwkArray& ombrixEnsureArgv(AbiState& s);
// A name=value operand or command-line assignment: the specials FS, RS,
// OFS, ORS, SUBSEP, CONVFMT and OFMT, else a registered global.
void ombrixAssignVarValueRaw(AbiState& s, std::string_view name, std::string_view value);
// Set by a Nim program: every operand and -v assignment is also handed to it.
extern void (*abiVarAssignHook)(const char*, long, const char*, long);
// An operand text name=value, its value's escapes interpreted.
void ombrixAssignVarValue(AbiState& s, std::string_view text);

// The globals a record loop holds in C doubles: those it stored into back
// to their slots (their flags cleared), and every one read again.
void abiGiveBackHeldNums(AbiState& s);
void abiReloadHeldNums(AbiState& s);

// NR and FNR one record further; past INT64_MAX an overflow failure.
[[noreturn]] void abiCounterOverflow();
inline void abiCountRecord(AbiState& s) {
  if (__builtin_expect(s.gOmbrixNRValue.dbl | s.gOmbrixFNRValue.dbl, 0)) {
    const bool nrOver = abiBumpCounter(s.gOmbrixNR, s.gOmbrixNRValue);
    if (abiBumpCounter(s.gOmbrixFNR, s.gOmbrixFNRValue) || nrOver) abiCounterOverflow();
    return;
  }
  if (__builtin_add_overflow(s.gOmbrixNR, 1, &s.gOmbrixNR) ||
      __builtin_add_overflow(s.gOmbrixFNR, 1, &s.gOmbrixFNR))
    abiCounterOverflow();
}
// Whether the next record counts by abiCountPlainly: neither counter a
// stored double nor at its limit, so abiCountRecord could not fail.
inline bool abiCountsPlainly(const AbiState& s) {
  return !(s.gOmbrixNRValue.dbl | s.gOmbrixFNRValue.dbl) && s.gOmbrixNR < INT64_MAX &&
         s.gOmbrixFNR < INT64_MAX;
}
inline void abiCountPlainly(AbiState& s) {
  ++s.gOmbrixNR;
  ++s.gOmbrixFNR;
}
// The default RS, whose records a source's buffer hands out as lines.
inline constexpr Str kAbiNewlineRs = Str::ofByte('\n');

// Opens the next main-input source; false when the operands are used up.
bool ombrixOpenNextInput(AbiState& s);
// Ends the current main-input source.
void abiCloseMainSource(AbiState& s);

// $0 as it reads now (rebuilt after a field store); inline while no store
// is waiting, as every `print` of the record asks.
const Str& ombrixRebuiltRecordText(AbiState& s);
inline const Str& ombrixCurrentRecordText(AbiState& s) {
  if (__builtin_expect(s.gOmbrixRF.recordDirty, 0)) return ombrixRebuiltRecordText(s);
  return s.gOmbrixRF.record;
}
// The value of $i, as a field read in an expression gives it.
AwkValue ombrixFieldValue(AbiState& s, int64_t i);
// The text of $i: read where it lies when it can be, else its CONVFMT
// text held in scratch. Valid until the record or scratch changes.
std::string_view ombrixFieldText(AbiState& s, int i, Str& scratch);
// The number of $i: a field still in the record's bytes is read from them
// (plain digits without the general parse), anything else the long way.
double abiFieldNumSlow(AbiState& s, int i);
[[gnu::always_inline]] inline double abiFieldNum(AbiState& s, int i) {
  std::string_view t;
  double v;
  if (fieldSourceSpan(s.gOmbrixRF, i, t)) {
    if (plainDecimalWithin(t.data(), t.size(), s.gOmbrixRF.record.storageEnd(), v)) return v;
    return awkParseFloatBytes(t.data(), int64_t(t.size()));
  }
  return abiFieldNumSlow(s, i);
}
// Installs text as the record, split by FS when a field is read.
void abiInstallRecord(AbiState& s, Str text);
// Whether a number stored into $0 is its value: its text is then not the
// record's but made anew under CONVFMT. (A stored string's text is the
// record's own.)
inline bool abiRecordIsNumber(const AbiState& s) {
  return __builtin_expect(s.gOmbrixRecordType == rtNumber, 0);
}
// Back to the text as input, as a record read makes it.
inline void abiForgetRecordType(AbiState& s) { s.gOmbrixRecordType = rtText; }
// Stores a getline or getval text: kind 0 the record, 1 a global slot,
// any other a local slot of the current frame.
void setGetlineTarget(AbiState& s, int kind, int slot, Str text);

}  // namespace ombrix
