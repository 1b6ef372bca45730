// Main input of a compiled program: the walk over ARGV (files, "-",
// name=value operands, unopenable files reported), the standard-input
// fallback, the record loop's next record, nextfile and plain getline.
// Records are installed by exchanging buffers: no copy and no allocation
// per record once the buffers are warm.
#include <cerrno>
#include <cmath>
#include <string>

#include "runtime/abi/core/abi_arrays.hpp"
#include "runtime/abi/core/abi_core.hpp"
#include "runtime/abi/core/abi_fail.hpp"
#include "runtime/abi/core/abi_input.hpp"
#include "runtime/abi/ombrix_rt.h"
#include "runtime/text/fields.hpp"
#include "runtime/text/io.hpp"
#include "runtime/text/io_output.hpp"
#include "runtime/text/line_take.hpp"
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
    abiDropTextHeld(s, 7);
    abiRewindCounter(s.gOmbrixFNR, s.gOmbrixFNRValue);
    s.gOmbrixAnyFileOpened = true;
    Ref<GetlineSource> src = openGetlineFile(text.view());
    if (src) {
      s.gOmbrixCurSrc = std::move(src);
      return true;
    }
    reportUnopenedOperand(text.view(), errno);
    s.gOmbrixInputExitCode = 2;
  }
  // The walk has passed every index below ARGC: an element added there later
  // is not an operand.
  if (double(s.gOmbrixArgIdx) < std::trunc(s.gOmbrixARGC))
    s.gOmbrixArgIdx = truncSatI64(s.gOmbrixARGC);
  if (s.gOmbrixUsedStdin || s.gOmbrixAnyFileOpened) return false;
  s.gOmbrixUsedStdin = true;
  s.gOmbrixFILENAME = Str();
  abiDropTextHeld(s, 7);
  abiRewindCounter(s.gOmbrixFNR, s.gOmbrixFNRValue);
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

// The default FS, under which a scan hint reads the line's blank mask.
constexpr Str kAbiBlankFs = Str::ofByte(' ');

// A consumed line [p, p + n) of the reader's buffer installed as the
// record, counted; blank is its mask when masked (a scan hint under the
// default FS asked for one).
int installTakenLine(AbiState& s, const char* p, size_t n, uint64_t blank, bool masked) noexcept {
  try {
    countRecord(s);
    abiForgetRecordType(s);
    RecordFields& rf = s.gOmbrixRF;
    if (masked)
      installLineMasked(rf, s.gOmbrixLineBuf, p, n, blank, s.gOmbrixFS,
                        s.gOmbrixStrictParagraphNewlineSplit);
    else
      installLine(rf, s.gOmbrixLineBuf, p, n, s.gOmbrixFS, s.gOmbrixStrictParagraphNewlineSplit);
    return 1;
  } catch (...) {
    abiRecordFailure(std::current_exception());
    return 0;
  }
}

// A line of the current source that findLineInBlocks found, which the
// record cannot take in place: consumed and installed the general way.
[[gnu::noinline]] int installFoundLine(size_t len, size_t n, uint64_t blank) noexcept {
  AbiState& s = *tAbiState;
  InputReader& r = *s.gOmbrixCurSrc->reader;
  const char* p = r.data() + r.pos;
  r.pos += len + 1;
  return installTakenLine(s, p, n, blank,
                          s.gOmbrixRF.scanHint > 1 && s.gOmbrixFS.sameWords(kAbiBlankFs));
}

// A line findLineInBlocks or findLineInPairs found installed in place, or the general way.
template <bool kByteFs = false>
[[gnu::always_inline]] inline int takeFoundLine(AbiState& s, InputReader& r,
                                                const FoundLine& line) {
  if (!installLineInPlace<kByteFs>(r, s.gOmbrixRF, line, s.gOmbrixFS,
                                   s.gOmbrixStrictParagraphNewlineSplit))
    return installFoundLine(line.len, line.n, line.blank);
  abiCountPlainly(s);
  abiForgetRecordType(s);
  return 1;
}

// The record step when the direct take does not apply, for a plain
// source under the default RS: a line the buffer holds whole goes without
// the source's read, its hinted fields from the loads that find its end.
// The wide lines' search is here rather than in the step itself, whose
// frame the default FS's lines then do not pay for.
[[gnu::noinline]] int nextBufferedRecord(AbiState* s, GetlineSource* src) noexcept {
  const char* p;
  size_t n;
  RecordFields& rf = s->gOmbrixRF;
  // A wide table's line under its one-byte FS, while FS is still the one
  // the step was chosen for: a line found here has no blank mask, which a
  // new default FS would read.
  if (rf.lineStep == lstByteFsBlocks && rf.pendByteFs && rf.pendFs.sameWords(s->gOmbrixFS) &&
      abiCountsPlainly(*s)) {
    FoundLine line;
    if (findLineInPairs(*src->reader, line)) return takeFoundLine<true>(*s, *src->reader, line);
  }
  uint64_t blank = 0;
  // Only the default FS reads the blank mask; a one-byte FS scans its
  // hinted fields as the line is installed.
  const bool masked = rf.scanHint > 1 && s->gOmbrixFS.sameWords(kAbiBlankFs);
  if (masked ? takeBufferedLineMasked(*src->reader, p, n, blank)
             : takeBufferedLine(*src->reader, p, n)) {
    const bool byteFs = rf.scanHint > 1 && rf.pendByteFs;
    rf.lineStep = n >= (byteFs ? kByteFsLineBytes : kLineBlockBytes) ? lstLibrary
                  : byteFs                                           ? lstByteFsBlocks
                                                                     : lstBlocks;
    return installTakenLine(*s, p, n, blank, masked);
  }
  return nextRecordGuarded();
}

}  // namespace

}  // namespace ombrix

using namespace ombrix;

extern "C" {

int ombrix_next_record(void) {
  // The common case, with nothing pending and no for-in snapshot left
  // behind: a line already whole in the buffer of a plain source under the
  // default RS. A short one is found and installed by passes that call
  // nothing (no registers saved), or, found but not to be installed in
  // place, the general way without another search. A long one, and the
  // line after it, are the library search's. The lines of a one-byte FS
  // with hinted fields (a wide table's, longer) are searched further, by
  // nextBufferedRecord, and find their hinted fields as they are installed.
  AbiState* s = abiReadyState();
  if (__builtin_expect(s != nullptr && s->ombrixIterBuf.empty(), 1)) {
    GetlineSource* src = s->gOmbrixCurSrc.get();
    if (src && s->gOmbrixRS.sameWords(kAbiNewlineRs) && linesFromBuffer(*src)) {
      RecordFields& rf = s->gOmbrixRF;
      if (rf.lineStep == lstBlocks && abiCountsPlainly(*s)) {
        InputReader& r = *src->reader;
        FoundLine line;
        if (findLineInBlocks(r, rf.scanHint > 1 && s->gOmbrixFS.sameWords(kAbiBlankFs), line))
          return takeFoundLine(*s, r, line);
      }
      return nextBufferedRecord(s, src);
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
