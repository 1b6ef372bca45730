// The C text of JIT units: loop units (`ombrixJitEntry`, one pass per
// count over float64 slots and array buffers, bailing out with 1) and
// function units (`ombrixJitFn`, a numeric user function over its
// parameters, array tables and global pointers, reporting through a status
// word). Emission is pure text building; a construct no unit can express
// raises CEmitJitUnsupported and the caller keeps the code on tier 1.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/registry/analysis_record.hpp"
#include "frontend/tree/node.hpp"

namespace ombrix {

class CEmitJitUnsupported : public std::runtime_error {
 public:
  explicit CEmitJitUnsupported(const std::string& reason) : std::runtime_error(reason) {}
};

// The include header units are generated with. The runtime's entries
// resolve in the running process, which exports them; the maths functions
// it declares come from the maths library the unit links.
extern const char* const kJitIncludePrelude;

// Whether the unit's text, past the prelude, calls one of the maths
// functions the prelude declares: only then does its link name the maths
// library, whose reading is most of what the link of a small unit costs.
bool jitUnitCallsLibm(std::string_view text);

// Status words a function unit leaves (status[0]); status[1] is the depth
// count and status[2] the depth budget.
inline constexpr int kJitFnNeedsRoom = 1;
inline constexpr int kJitFnBadIndex = 2;
inline constexpr int kJitFnTooDeep = 3;
inline constexpr int kJitFnSignal = 4;
inline constexpr int kJitFnBadStore = 5;

// How a loop unit's array crosses: an AWK array's dense part with holes,
// or an integer array's lanes (every slot below its length an element;
// byte lanes keep the low 8 bits of what is stored).
enum JitArrKind : uint8_t { jakAwk = 0, jakInt = 1, jakByte = 2 };

// A loop unit over integer arrays: `arr_lens` holds the N buffer
// capacities, then kJitIntArrWords words per array from N + 3 * k on.
inline constexpr int kJitIntArrWords = 3;
// The dense length in and out.
inline constexpr int kJitIntArrLen = 0;
// The array's growth count in and out (its density limit reads it).
inline constexpr int kJitIntArrGrowths = 1;
// Out, with the result kJitLoopNeedsRoom: the capacity the run needed.
inline constexpr int kJitIntArrNeeds = 2;
// A loop unit's result beyond 0 (done) and 1 (give up): an integer array
// needed more room; the caller may run it again over larger buffers.
inline constexpr int kJitLoopNeedsRoom = 2;

struct JitEmitCtx {
  std::vector<std::string> names;
  std::vector<std::string> arrayNames;
  // One per array name; absent entries are AWK arrays.
  std::vector<uint8_t> arrayKinds;
  std::vector<std::string> intNames;
  bool intInfer = true;
  // The program has signal rules: every C loop polls the pending flag and
  // bails so the rule runs on tier 1.
  bool pollSignals = false;
  // `vals` carries a flag per slot after the n values: in, 1.0 when the
  // value has no text (a number, not unset, not a strnum); out, 1.0 when
  // the unit stored into it. A slot standing alone as a subscript, or
  // copied as it stands, gives the run up while it holds text.
  bool storedFlags = false;
};

std::string emitJitEntryC(const Node* body, const AnalysisResult& analysis,
                          const std::vector<std::string>& names,
                          const std::vector<std::string>& arrayNames, const std::string& prelude,
                          const std::vector<std::string>& intNames, bool pollSignals = false,
                          const std::vector<uint8_t>& arrayKinds = {}, bool storedFlags = false);

// The loop-unit lowering, exposed for the emitter's tables of texts.
std::string genStmt(const Node* n, JitEmitCtx& cx);
std::string genExpr(const Node* n, JitEmitCtx& cx);
std::string genIntExpr(const Node* n, JitEmitCtx& cx);
bool isJitIntExpr(const Node* n, const JitEmitCtx& cx);

// Operator texts over lowered operands, shared by both unit kinds. An
// ordered binary binds its operands left to right first; && and || never
// are (C orders them); bit operators raise CEmitJitUnsupported.
std::string jitBinaryText(BinOp op, const std::string& l, const std::string& r, bool ordered);
// The unit's remainder helper (ombrix_jit_mod, fmod's result computed by
// integer division where it can be), for a body that calls it; else "".
std::string jitModHelperFor(const std::string& body);
std::string jitUnaryText(UnOp op, const std::string& x);
std::string jitTernaryText(const std::string& c, const std::string& t, const std::string& e);
const char* jitBinSym(BinOp op);  // " + ", " < "...; "" for others
std::string jitKindName(const Node* n);
long jitIndexOf(const std::vector<std::string>& list, const std::string& s);

// Guard texts shared by the loop lowering.
std::string jitIndexGuard(const std::string& index, size_t slot);
std::string jitHoleGuard(const std::string& value);
std::string jitChecked53(const std::string& e);
std::string jitTruncChecked53(const std::string& e);

std::string emitJitFunctionExtC(const Node* fn, const AnalysisResult& analysis,
                                const std::vector<std::string>& arrayNames,
                                const std::vector<std::string>& globalNames,
                                const std::string& prelude, bool pollSignals = false);

// Whether evaluating the expression can change a variable, an element or
// call a user function (C leaves operand order open, the interpreter goes
// left to right).
bool jitHasEffect(const Node* n);

}  // namespace ombrix
