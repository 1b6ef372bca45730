// Main input of an interpreted program (the ARGV walk, assignment operands,
// standard input) and the getline and getval expressions.
#pragma once

#include <cstdint>
#include <string_view>

#include "interp/eval/var_reads.hpp"
#include "interp/exec/interp.hpp"
#include "runtime/text/fields.hpp"

namespace ombrix {

// Forgets the previous record's rebuilt text, assigned fields and the type
// a $0 store gave it.
inline void resetRecordState(Interp& in) {
  in.recordRebuilt = false;
  in.recordRebuildPending = false;
  in.recordType = rtText;
  if (!in.fieldOverride.empty()) in.fieldOverride.clear();
}
// The next main-input record; false when the input is exhausted.
bool nextMainRecord(Interp& in);
// nextMainRecord's common case, inline for the record loop: a line already
// whole in the buffer of a plain source under the default RS, copied once
// into the record's storage. False when the record needs the general path.
[[gnu::always_inline]] inline bool nextBufferedLine(Interp& in) {
  static constexpr Str kNewlineRs = Str::ofByte('\n');
  GetlineSource* src = in.mainSrc.get();
  const char* p;
  size_t n;
  if (src == nullptr || !in.awkRS.sameWords(kNewlineRs) || !linesFromBuffer(*src) ||
      !takeBufferedLine(*src->reader, p, n))
    return false;
  in.awkNR += 1;
  in.awkFNR += 1;
  resetRecordState(in);
  installLine(in.rf, in.recordSpare, p, n, in.awkFS, in.dialect == dlPosix2024);
  return true;
}
bool openNextArgvInput(Interp& in);
GetlineResult readMainRecordRaw(Interp& in);
void evalGetline(Interp& in, Node* node, AwkValue& out);
void getlineTargetAssign(Interp& in, Node* target, const Str& text);
void evalGetval(Interp& in, Node* node, AwkValue& out);
Str strSlice(std::string_view s, int64_t a, int64_t b);
// Installs text as the current record (fields split lazily).
void installRecord(Interp& in, const Str& text);
// The number a `$expr` node names, its index evaluated once. NaN and values
// outside int64 name no field (INT64_MIN), as for field reads.
inline int64_t fieldNumberNamed(Interp& in, Node* field) {
  double x = evalNum(in, field->fldExpr().get());
  return (x > -9223372036854775808.0 && x < 9223372036854775808.0) ? int64_t(x) : INT64_MIN;
}
// The text of field n borrowed from the record, without making a value,
// when no assignment overrides the field; otherwise false, with the field's
// value as a field read gives it in `value`. The text may lie in the field
// cache, so it lives only until the next field read, store or record: take
// it after evaluating anything else. With `recordText`, $0 is the record's
// text even when a store gave it a type (print writes the record as it
// stands).
inline bool fieldTextAt(Interp& in, int64_t n, std::string_view& text, AwkValue& value,
                        bool recordText = false) {
  if (n >= 1 && in.fieldOverride.empty() && fieldSpan(in.rf, n, text)) return true;
  if (n == 0 && recordText) {
    text = currentRecordText(in).view();
    return true;
  }
  value = interpGetField(in, n);
  return false;
}
// fieldTextAt for the field a `$expr` node names.
// Inline: print and the case functions call it for every field argument.
inline bool fieldTextDirect(Interp& in, Node* field, std::string_view& text, AwkValue& value,
                            bool recordText = false) {
  return fieldTextAt(in, fieldNumberNamed(in, field), text, value, recordText);
}

}  // namespace ombrix
