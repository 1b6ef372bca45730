// The Nim back end's entry: one parsed and analysed program in, the text of
// one Nim module out (its header, skeleton and run phases), or CodegenError.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "frontend/lex/token.hpp"
#include "frontend/registry/analysis_record.hpp"
#include "frontend/tree/node.hpp"

namespace ombrix {

class CodegenError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum FfiMode : uint8_t { fmDirect = 0, fmCoupler = 1 };

struct NimGenInputs {
  std::string fs;                                            // -F, empty when none
  std::vector<std::pair<std::string, std::string>> assigns;  // -v, command-line order
  FfiMode ffiMode = fmDirect;
  Dialect dialect = dlPosix2018;
  std::string programSource;
  std::vector<std::string> jitVarNames;
  std::vector<int64_t> jitFieldNums;
  bool jitUsesNF = false;
  // A JIT loop unit's arrays, in the order of its buffers.
  std::vector<std::string> jitArrNames;
  // Those of jitVarNames the interpreter holds as native integers: a store
  // into one gives the run up unless integral and inside ±2^53.
  std::vector<std::string> jitIntNames;
  std::vector<std::string> progFiles;  // absolute paths of the -f files
  bool rawArgs = false;
};

// The array buffers of a Nim loop unit: `arr_ptrs` holds the N float64
// buffers, then the N kind buffers (one byte per slot: 0 absent, 1
// uninitialised, 2 number); `arr_lens` holds the N capacities, then per
// array kJitArrMetaWords words from N + kJitArrMetaWords * k on.
inline constexpr int kJitArrMetaWords = 5;
// The dense length in and out.
inline constexpr int kJitArrMetaLen = 0;
// The array's growth count in (the interpreter's growth limit reads it).
inline constexpr int kJitArrMetaGrowths = 1;
// Its present dense slots in and out (out also when it needed room).
inline constexpr int kJitArrMetaLive = 2;
// Out: the lengthenings of a finished run, or the capacity a run that
// returned kJitUnitNeedsRoom needed.
inline constexpr int kJitArrMetaOut = 3;
// In: how the array holds its elements: 0 an AWK array (values and kinds),
// 1 integer lanes, 2 byte lanes (values only, every slot below the length
// an element; the kind buffer is not read).
inline constexpr int kJitArrMetaMode = 4;
// Entry results beyond 0 (done) and 1 (give up): an array needed more
// capacity; the caller may grow the buffers and run the unit again.
inline constexpr int kJitUnitNeedsRoom = 2;
// `vals` of a Nim unit has 2 × n slots: the n values, then one flag per
// value: in, 1.0 when the value is a pure number (no text: neither unset
// nor a strnum); out, 1.0 when the unit stored into it.

std::string generateNim(const Node* program, const AnalysisResult& analysis,
                        const NimGenInputs& in);

// The deepest tree one `nim c` is given (its cost grows with the square of
// the depth), the refusal naming n's line past it, and the arithmetic
// operators the lowering may write as a flat chain.
inline constexpr size_t kNimMaxNestingDepth = 1000;
std::string nestingRefusal(const Node* n);
bool isNimArithOp(BinOp op);

// The trace switch: OMBRIX_TRACE, else DORRIK_TRACE, exactly "1".
bool traceEnabled();

// Where the generated imports find the runtime modules: lib/runtime beside
// the running program's bin/ (a build tree or an install), else the build
// tree's own.
const std::string& nimRuntimeDir();

}  // namespace ombrix
