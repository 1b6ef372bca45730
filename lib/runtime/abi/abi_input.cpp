// Main input of a compiled program: the walk over ARGV (files, "-",
// name=value operands, unopenable files reported), the standard-input
// fallback, the record loop's next record, nextfile and plain getline.
// Records are installed by exchanging buffers: no copy and no allocation
// per record once the buffers are warm.
#include <cmath>
#include <string>

#include "runtime/abi/abi_arrays.hpp"
#include "runtime/abi/abi_core.hpp"
#include "runtime/abi/abi_fail.hpp"
#include "runtime/abi/abi_input.hpp"
#include "runtime/abi/ombrix_rt.h"
#include "runtime/text/fields.hpp"
#include "runtime/text/io.hpp"
#include "runtime/text/io_output.hpp"
#include "runtime/text/printf.hpp"
#include "runtime/text/strfuncs.hpp"
#include "runtime/value/argv_walk.hpp"
#include "runtime/value/value_number.hpp"

namespace ombrix {

void abiCounterOverflow() { throw std::overflow_error("record counter overflow"); }

void abiCloseMainSource(AbiState& s) {
  if (!s.gOmbrixCurSrc) return;
  Ref<GetlineSource> src = std::move(s.gOmbrixCurSrc);
  s.gOmbrixCurSrc = nullptr;
  closeGetlineSource(src.get());
}

bool ombrixOpenNextInput(AbiState& s) {
  Ref<AwkArray> argv(&ombrixEnsureArgv(s));
  abiCloseMainSource(s);
  // Only the elements present are visited: ARGC may be huge, and an operand
  // may change ARGV and ARGC as it is read.
  int64_t i;
  while (nextArgvIndex(*argv, s.gOmbrixArgIdx, s.gOmbrixARGC, i)) {
    s.gOmbrixArgIdx = i + 1;
    Str text = toStrConvfmt((*argv)[double(i)], s.gOmbrixCONVFMT.view());
    if (text.empty()) continue;
    if (!s.gOmbrixRawArgs && ombrixIsVarValueOperand(text.view())) {
      // The held globals go back to their slots first and are read again
      // after, as if the loop had used the slots all along.
      abiGiveBackHeldNums(s);
      ombrixAssignVarValue(s, text.view());
      abiReloadHeldNums(s);
      continue;
    }
    s.gOmbrixFILENAME = text;
    abiResetCounter(s.gOmbrixFNR, s.gOmbrixFNRValue);
    s.gOmbrixAnyFileOpened = true;
    Ref<GetlineSource> src = openGetlineFile(text.view());
    if (src) {
      s.gOmbrixCurSrc = std::move(src);
      return true;
    }
    reportUnopenedOperand(text.view());
    s.gOmbrixInputExitCode = 2;
  }
  // The walk has passed every index below ARGC: an element added there later
  // is not an operand.
  if (double(s.gOmbrixArgIdx) < std::trunc(s.gOmbrixARGC))
    s.gOmbrixArgIdx = truncSatI64(s.gOmbrixARGC);
  if (s.gOmbrixUsedStdin || s.gOmbrixAnyFileOpened) return false;
  s.gOmbrixUsedStdin = true;
  s.gOmbrixFILENAME = Str();
  abiResetCounter(s.gOmbrixFNR, s.gOmbrixFNRValue);
  s.gOmbrixCurSrc = wrapStdin();
  return true;
}

namespace {

inline void countRecord(AbiState& s) { abiCountRecord(s); }

inline bool paragraphMode(const AbiState& s) { return s.gOmbrixRS.empty(); }

// Records through readRecordInto, opening operands as sources end.
int nextRecordSlow(AbiState& s) {
  for (;;) {
    if (!s.gOmbrixCurSrc && !ombrixOpenNextInput(s)) return 0;
    if (readRecordInto(s.gOmbrixCurSrc.get(), s.gOmbrixRS.view(), s.gOmbrixLineBuf)) {
      countRecord(s);
      abiForgetRecordType(s);
      splitRecordSwap(s.gOmbrixRF, s.gOmbrixLineBuf, s.gOmbrixFS, paragraphMode(s),
                      s.gOmbrixStrictParagraphNewlineSplit);
      return 1;
    }
    abiCloseMainSource(s);
  }
}

// The record loop's step when the fast one does not apply: a failure to
// report, a snapshot to drop, a line to read through the source.
[[gnu::noinline]] int nextRecordGuarded() noexcept {
  abiReportPending();
  return abiGuard(0, [](AbiState& s) -> int {
    // A rule's for-in left by next or exit leaves its snapshot behind.
    if (!s.ombrixIterBuf.empty()) abiDropIterSnapshots(s, size_t(s.ombrixFrameDepth));
    GetlineSource* src = s.gOmbrixCurSrc.get();
    const char* p;
    size_t n;
    if (src && s.gOmbrixRS.sameWords(kAbiNewlineRs) && linesFromBuffer(*src) &&
        takeBufferedLine(*src->reader, p, n)) {
      countRecord(s);
      abiForgetRecordType(s);
      installLine(s.gOmbrixRF, s.gOmbrixLineBuf, p, n, s.gOmbrixFS,
                  s.gOmbrixStrictParagraphNewlineSplit);
      return 1;
    }
    return nextRecordSlow(s);
  });
}

}  // namespace

}  // namespace ombrix

using namespace ombrix;

extern "C" {

int ombrix_next_record(void) {
  // The common case, with nothing pending and no for-in snapshot left
  // behind: a whole line already in the buffer of a plain source under the
  // default RS, copied once into the record's storage.
  AbiState* s = abiReadyState();
  if (__builtin_expect(s != nullptr && s->ombrixIterBuf.empty(), 1)) {
    GetlineSource* src = s->gOmbrixCurSrc.get();
    const char* p;
    size_t n;
    if (src && s->gOmbrixRS.sameWords(kAbiNewlineRs) && linesFromBuffer(*src) &&
        takeBufferedLine(*src->reader, p, n)) {
      try {
        countRecord(*s);
        abiForgetRecordType(*s);
        const InputReader& r = *src->reader;
        installLine(s->gOmbrixRF, s->gOmbrixLineBuf, p, n, s->gOmbrixFS,
                    s->gOmbrixStrictParagraphNewlineSplit, size_t(r.data() + r.end - p));
        return 1;
      } catch (...) {
        abiRecordFailure(std::current_exception());
        return 0;
      }
    }
  }
  return nextRecordGuarded();
}

void ombrix_next_file(void) {
  abiGuardVoid([](AbiState& s) { abiCloseMainSource(s); });
}

double ombrix_getline_main(int kind, int slot) {
  return abiGuard(0.0, [&](AbiState& s) {
    for (;;) {
      if (!s.gOmbrixCurSrc && !ombrixOpenNextInput(s)) return 0.0;
      Str rec;
      if (readRecordInto(s.gOmbrixCurSrc.get(), s.gOmbrixRS.view(), rec)) {
        setGetlineTarget(s, kind, slot, std::move(rec));
        countRecord(s);
        return 1.0;
      }
      abiCloseMainSource(s);
    }
  });
}

}  // extern "C"
