// The single-item prints of compiled code and a worker thread's output:
// standard output on the main thread and in hatched functions, whole lines
// handed to the parent on a worker that runs a namespace.
#include <climits>
#include <cstring>
#include <string>

#include "runtime/abi/core/abi_core.hpp"
#include "runtime/abi/core/abi_fail.hpp"
#include "runtime/abi/core/abi_input.hpp"
#include "runtime/abi/core/abi_nstr.hpp"
#include "runtime/abi/core/abi_output.hpp"
#include "runtime/abi/core/abi_text.hpp"
#include "runtime/abi/ombrix_rt.h"
#include "runtime/json/json_channel.hpp"
#include "runtime/tasks/thread_carrier.hpp"
#include "runtime/text/fields.hpp"
#include "runtime/text/io_output.hpp"
#include "runtime/value/awk_array.hpp"

namespace ombrix {

namespace {

// Hands every complete line of the buffer to the parent; the bytes after
// the last newline stay. The bytes before `fresh` hold no newline (the
// buffer never keeps a whole line), so only the new ones are searched. A
// failed hand-off keeps what it did not send.
void drainLines(AbiState& s, int slot, size_t fresh) {
  std::string& b = s.ombrixThreadOutput;
  size_t from = 0, scan = fresh;
  std::string line;
  try {
    while (const void* nl = std::memchr(b.data() + scan, '\n', b.size() - scan)) {
      size_t end = size_t(static_cast<const char*>(nl) - b.data());
      line.assign(b, from, end - from);
      threadWorkerEmit(slot, line);
      from = scan = end + 1;
    }
  } catch (...) {
    b.erase(0, from);
    throw;
  }
  b.erase(0, from);
}

// A worker running a namespace: its slot; -1 for every other thread.
int lineWorkerSlot() {
  int slot = threadCurrentSlot();
  if (slot < 0 || threadCurrentIsGoroutine()) return -1;
  return slot;
}

}  // namespace

void ombrixEmitWorkerOutput(AbiState& s, std::string_view text, bool addOrs) {
  int slot = threadCurrentSlot();
  if (slot >= 0 && !threadCurrentIsGoroutine()) {
    size_t fresh = s.ombrixThreadOutput.size();
    s.ombrixThreadOutput.append(text);
    if (addOrs) s.ombrixThreadOutput.append(s.gOmbrixORS.view());
    drainLines(s, slot, fresh);
    return;
  }
  if (addOrs)
    writeStdout(text, s.gOmbrixORS.view());
  else
    writeStdout(text);
}

}  // namespace ombrix

using namespace ombrix;

extern "C" {

void ombrix_print_record(void) {
  // `{ print }`: the record as read and ORS, straight to standard output.
  AbiState* s = abiReadyState();
  if (__builtin_expect(s != nullptr && !s->gOmbrixRF.recordDirty && tWorkerSlot1 == 0, 1)) {
    try {
      writeStdout(s->gOmbrixRF.record.view(), s->gOmbrixORS.view());
    } catch (...) {
      abiRecordFailure(std::current_exception());
    }
    return;
  }
  abiGuardVoid([](AbiState& s) { ombrixEmitThreadOutput(s, ombrixCurrentRecordText(s), true); });
}

void ombrix_print_num(double x) {
  abiGuardVoid([&](AbiState& s) {
    Str t = formatNum(s.gOmbrixOFMT.view(), x);
    ombrixEmitThreadOutput(s, t, true);
  });
}

void ombrix_print_str(const char* text) {
  abiGuardVoid([&](AbiState& s) { ombrixEmitThreadOutput(s, cText(text), true); });
}

void ombrix_print_nstr(ombrix_nstr_t text) {
  abiGuardVoid([&](AbiState& s) { ombrixEmitThreadOutput(s, nstrView(text), true); });
}

void ombrix_field_print(int i) {
  abiGuardVoid([&](AbiState& s) {
    if (i == 0 && !abiRecordIsNumber(s))
      return ombrixEmitThreadOutput(s, ombrixCurrentRecordText(s), true);
    // A field read as input text is printed from the record's bytes.
    std::string_view span;
    if (fieldSpan(s.gOmbrixRF, i, span)) return ombrixEmitThreadOutput(s, span, true);
    Str t = ombrixConv(ombrixFieldValue(s, i), s.gOmbrixOFMT.view());
    ombrixEmitThreadOutput(s, t, true);
  });
}

// print $e with e a number: the field number converted as the interpreter
// converts it (NaN and values outside int64 the smallest int64), so $1e10
// is the out-of-range error it is there, not a wrapped int.
void ombrix_field_print_num(double x) {
  int64_t i = (x > -9223372036854775808.0 && x < 9223372036854775808.0) ? int64_t(x) : INT64_MIN;
  abiGuardVoid([&](AbiState& s) {
    if (i == 0 && !abiRecordIsNumber(s))
      return ombrixEmitThreadOutput(s, ombrixCurrentRecordText(s), true);
    std::string_view span;
    if (i > 0 && i <= kMaxFieldNumber && fieldSpan(s.gOmbrixRF, i, span))
      return ombrixEmitThreadOutput(s, span, true);
    Str t = ombrixConv(ombrixFieldValue(s, i), s.gOmbrixOFMT.view());
    ombrixEmitThreadOutput(s, t, true);
  });
}

void ombrix_thread_flush_output(void) {
  abiGuardVoid([](AbiState& s) {
    if (s.ombrixThreadOutput.empty()) return;
    int slot = lineWorkerSlot();
    if (slot < 0) return;
    // The worker's last message: it ends right after.
    threadWorkerDeliverResult(slot, s.ombrixThreadOutput);
    s.ombrixThreadOutput.clear();
  });
}

void ombrix_thread_emit(int h) {
  abiGuardVoid([&](AbiState& s) {
    int slot = threadCurrentSlot();
    if (h < 0 || slot < 0 || size_t(h) >= s.ombrixVals.size()) return;
    AwkValue enc = awkChannelEncode(s.ombrixVals[size_t(h)]);
    threadWorkerDeliverResult(slot, std::string(toStr(enc).view()));
  });
}

}  // extern "C"
