// The current record and its fields as compiled code reads them: $0, $i as
// text or number (straight from the record's bytes when no store changed
// the field), NF, NR, FNR and FILENAME.
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/abi/core/abi_core.hpp"
#include "runtime/abi/core/abi_fail.hpp"
#include "runtime/abi/core/abi_input.hpp"
#include "runtime/abi/core/abi_nstr.hpp"
#include "runtime/abi/core/abi_text.hpp"
#include "runtime/abi/ombrix_rt.h"
#include "runtime/text/fields.hpp"
#include "runtime/text/io_output.hpp"
#include "runtime/text/printf.hpp"
#include "runtime/value/value_number.hpp"

namespace ombrix {

const Str& ombrixRebuiltRecordText(AbiState& s) {
  // A store rebuilds $0 with the OFS it saw, as the interpreter does.
  if (s.gOmbrixRecordDirty && s.gOmbrixRF.recordDirty)
    return getRecordText(s.gOmbrixRF, s.gOmbrixRebuildOfs.view(), s.gOmbrixRebuildConvfmt.view());
  return getRecordText(s.gOmbrixRF, s.gOmbrixOFS.view(), s.gOmbrixCONVFMT.view());
}

AwkValue ombrixFieldValue(AbiState& s, int64_t i) {
  if (i == 0)
    return recordValueOf(s.gOmbrixRecordType, ombrixCurrentRecordText(s), s.gOmbrixRecordNum);
  // A negative field number is the same error as one past the limit, as the
  // interpreter reports it.
  if (i < 0 || i > kMaxFieldNumber)
    throw AwkFieldError("trying to access out of range field " + std::to_string(i));
  AwkValue* f = getField(s.gOmbrixRF, i);
  return f ? *f : newAwkValue(Str());
}

std::string_view ombrixFieldText(AbiState& s, int i, Str& scratch) {
  if (i == 0) {
    if (abiRecordIsNumber(s)) {
      scratch = toStrConvfmt(newAwkValueNum(s.gOmbrixRecordNum), s.gOmbrixCONVFMT.view());
      return scratch.view();
    }
    return ombrixCurrentRecordText(s).view();
  }
  std::string_view t;
  if (fieldSpan(s.gOmbrixRF, i, t)) return t;
  scratch = toStrConvfmt(ombrixFieldValue(s, i), s.gOmbrixCONVFMT.view());
  return scratch.view();
}

double abiFieldNumSlow(AbiState& s, int i) {
  if (i == 0) {
    if (abiRecordIsNumber(s)) return s.gOmbrixRecordNum;
    return awkParseFloat(ombrixCurrentRecordText(s).view());
  }
  std::string_view t;
  if (fieldSpanSlow(s.gOmbrixRF, i, t)) return awkParseFloatBytes(t.data(), int64_t(t.size()));
  AwkValue f = ombrixFieldValue(s, i);
  return toNum(f);
}

void abiInstallRecord(AbiState& s, Str text) {
  abiForgetRecordType(s);
  splitRecord(s.gOmbrixRF, std::move(text), s.gOmbrixFS.view(), s.gOmbrixRS.empty(),
              s.gOmbrixStrictParagraphNewlineSplit);
}

void abiSetCounterNum(int64_t& counter, AbiState::CounterValue& c, double num) {
  counter = truncSatI64(num);
  // Past 2^53 the interpreter's double stops moving by one, so the 64-bit
  // counter would drift from it; NaN fails the test too.
  c.dbl = !(num == double(counter) && num < 9007199254740992.0 && num >= -9007199254740992.0);
  c.d = num;
  c.kept = false;
}

void abiSetCounterText(int64_t& counter, AbiState::CounterValue& c, std::string_view text) {
  AwkValue v = newAwkValueFromField(text);
  abiSetCounterNum(counter, c, toNum(v));
  c.kept = true;
  c.keptAt = counter;
  c.keptText = std::move(v);
}

}  // namespace ombrix

using namespace ombrix;

namespace {

using CounterValue = AbiState::CounterValue;

double counterNum(const CounterValue& c, int64_t counter) { return c.dbl ? c.d : double(counter); }

// The traced calls under way on this thread, innermost last. A long jump
// out of them (exit, next) or a run ending inside them still writes their
// exit lines, as the interpreter's unwinding does; a call made while a
// failure is pending is one the interpreter never made, and writes none.
struct TraceFrame {
  const char* fn;
  const char* file;
  int line;
  bool written;
};
thread_local std::vector<TraceFrame> tTraceFrames;

void writeTraceLine(const char* arrow, const TraceFrame& f) noexcept {
  try {
    writeTraceCallLine(arrow, f.fn, f.file, f.line);
  } catch (...) {
  }
}

}  // namespace

namespace ombrix {

void abiTraceUnwindAll() noexcept { ombrix_trace_unwind(0); }

}  // namespace ombrix

extern "C" {

const char* ombrix_record_str(void) { return ombrix_field_str(0); }

double ombrix_record_num(void) {
  return abiGuard(0.0, [](AbiState& s) { return abiFieldNumSlow(s, 0); });
}

const char* ombrix_field_str(int i) {
  return abiGuard<const char*>(nullptr, [&](AbiState& s) {
    Str scratch;
    std::string_view t = ombrixFieldText(s, i, scratch);
    return rootPush(s, t.data(), t.size());
  });
}

// As ombrix_field_str, with the length: the text may hold NUL bytes.
ombrix_nstr_t ombrix_field_nstr(int i) {
  return abiGuard(kNoString, [&](AbiState& s) {
    Str scratch;
    return nstrRoot(s, ombrixFieldText(s, i, scratch));
  });
}

double ombrix_field_num(int i) {
  return abiGuard(0.0, [&](AbiState& s) { return abiFieldNum(s, i); });
}

// Fields a run of statements reads as numbers, read at once: one state
// check and one partial split for all of them.
void ombrix_fields_num(const int* fields, int n, double* out) {
  AbiState* s = abiReadyState();
  int k = 0;
  if (__builtin_expect(s != nullptr, 1)) {
    try {
      for (; k < n; ++k) out[k] = abiFieldNum(*s, fields[k]);
      return;
    } catch (...) {
      abiRecordFailure(std::current_exception());
    }
  }
  // A failure pending or just met: zeros, as single reads give then.
  for (; k < n; ++k) out[k] = ombrix_field_num(fields[k]);
}

void ombrix_fields_hint(int n) {
  abiGuardVoid([&](AbiState& s) { setFieldScanHint(s.gOmbrixRF, n); });
}

int ombrix_field_index(double x) {
  return abiGuard(0, [&](AbiState&) {
    // NaN and values outside int64 name no field, as in the interpreter.
    int64_t n = (x > -9223372036854775808.0 && x < 9223372036854775808.0) ? int64_t(x) : INT64_MIN;
    if (n < 0 || n > kMaxFieldNumber)
      throw AwkFieldError("trying to access out of range field " + std::to_string(n));
    return int(n);
  });
}

int ombrix_field_store_index(double x) {
  return abiGuard(0, [&](AbiState&) {
    // A store's field number (and NF's) saturates, NaN being 0, as the
    // interpreter converts the number it stores to.
    int64_t n = truncSatI64(x);
    if (n < 0 || n > kMaxFieldNumber)
      throw AwkFieldError("trying to access out of range field " + std::to_string(n));
    return int(n);
  });
}

double ombrix_nf(void) {
  return abiGuard(0.0, [](AbiState& s) { return double(getNF(s.gOmbrixRF)); });
}

double ombrix_nr(void) {
  return abiGuard(0.0, [](AbiState& s) { return counterNum(s.gOmbrixNRValue, s.gOmbrixNR); });
}

double ombrix_fnr(void) {
  return abiGuard(0.0, [](AbiState& s) { return counterNum(s.gOmbrixFNRValue, s.gOmbrixFNR); });
}

// NR (fnr 0) or FNR as a value: the text an operand or -v gave it until a
// record moves it, else the count.
int ombrix_v_counter(int fnr) {
  return abiGuard(0, [&](AbiState& s) {
    const CounterValue& c = fnr ? s.gOmbrixFNRValue : s.gOmbrixNRValue;
    const int64_t counter = fnr ? s.gOmbrixFNR : s.gOmbrixNR;
    if (__builtin_expect(c.kept, 0) && c.keptAt == counter) return abiPushValue(s, c.keptText);
    return abiPushValue(s, newAwkValueNum(counterNum(c, counter)));
  });
}

// The trace line of a BEGIN or END rule about to run, NR as the
// interpreter writes it.
void ombrix_trace_rule(const char* kind, const char* file, int line) {
  abiGuardVoid([&](AbiState& s) {
    std::string t = "[TRACE] rule ";
    t += kind;
    t += " NR=";
    t += toStrConvfmt(newAwkValueNum(counterNum(s.gOmbrixNRValue, s.gOmbrixNR)), "%.6g").view();
    t += " (";
    t += file;
    t += ":" + std::to_string(line) + ")\n";
    writeStderr(t);
  });
}

// A traced call's entry: its line, unless a failure is pending.
void ombrix_trace_enter(const char* fn, const char* file, int line) {
  try {
    AbiState* s = tAbiState;
    tTraceFrames.push_back({fn ? fn : "?", file ? file : "", line, !(s && s->failed)});
  } catch (...) {
    return;
  }
  if (tTraceFrames.back().written) writeTraceLine("[TRACE] -> ", tTraceFrames.back());
}

// Its return, by whatever way it leaves.
void ombrix_trace_leave(void) {
  if (tTraceFrames.empty()) return;
  TraceFrame f = tTraceFrames.back();
  tTraceFrames.pop_back();
  if (f.written) writeTraceLine("[TRACE] <- ", f);
}

int ombrix_trace_depth(void) { return int(tTraceFrames.size()); }

// The calls a long jump left, down to the depth its landing point had.
void ombrix_trace_unwind(int mark) {
  if (mark < 0) mark = 0;
  while (tTraceFrames.size() > size_t(mark)) ombrix_trace_leave();
}

}  // extern "C"
