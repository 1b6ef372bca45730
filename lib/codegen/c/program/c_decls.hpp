// The declaration sections of a C unit around the statements: parameter
// prologues, hoisted typed-array pointers and the recursion guard, the
// signal dispatcher, natively held globals and the trait operator helpers.
#pragma once

#include <string>
#include <vector>

#include "codegen/c/cemit_ctx.hpp"

namespace ombrix {

// The C type of an extern parameter or result kind.
const char* externCTypeName(ExternType t);

// The coercion function of a declared numeric parameter type; "" for none.
std::string paramCoerceHelper(const Node* fn, size_t pos);
// Opens the call frame of a boxed function and binds its parameters; with
// `bindRefsOnce`, reference parameters only while `__awk_tail_turn` is 0.
std::string cgenBoxedParamPrologue(const std::string& name, const Node* fn, size_t paramCount,
                                   const AnalysisResult& analysis, const SlotMap& localSlots,
                                   bool bindRefsOnce = false);
// Copies the parameters of a native function into typed C locals.
std::string cgenNativeParamLocals(const std::string& name, const Node* fn,
                                  const AnalysisResult& analysis, const SlotMap& localSlots);

// The recursion guard's depth counter and root flag of a function.
std::string recDepthVar(std::string_view fn);
std::string recRootVar(std::string_view fn);
// The hoisted pointer declarations of the read set R, then the write set W.
std::vector<std::string> hoistedArrayDecls(const std::string& indent, std::string_view fn,
                                           const AnalysisResult& analysis, bool guard,
                                           const NameSet& reads, const NameSet& writes,
                                           const SlotMap& localSlots, const SlotMap& arrSlots);
std::string cgenHoistedArrays(std::string_view fn, const AnalysisResult& analysis, bool guard,
                              const NameSet& reads, const NameSet& writes,
                              const SlotMap& localSlots, const SlotMap& arrSlots);
// A static of the unit that each thread holds its own of (init is its
// initialiser text, " = 0" or empty: every one starts at zero). tcc has no
// thread-local storage: built by it, the name reaches a zeroed block the
// runtime keeps per thread instead, through a macro, which a block-scope
// declaration takes back at the end of its function (cThreadLocalEnd).
std::string cThreadLocalDecl(std::string_view indent, std::string_view type, std::string_view name,
                             std::string_view init);
std::string cThreadLocalEnd(const std::vector<std::string>& names);
// The hoisted statics of a guarded function, taken back at its end.
std::string cgenHoistedArraysEnd(std::string_view fn, const AnalysisResult& analysis, bool guard,
                                 const NameSet& reads, const NameSet& writes,
                                 const SlotMap& localSlots, const SlotMap& arrSlots);
// File-scope counters of the guarded functions and the reset that every
// non-local exit runs (a longjmp skips the decrement in the epilogue).
std::string cgenRecGuardDecls(const std::vector<std::string>& guarded);
// True when the body calls the named function directly.
bool callsSelf(const Node* n, std::string_view fn);

// awk_check_signals, the safe-point dispatcher of the signal rules.
std::string cemitSignalDispatcher(const Node* program, AnalysisResult& analysis,
                                  const SlotMap& varSlots, const SlotMap& arrSlots,
                                  const FuncDefMap& userFuncDefs);
// The install lines main runs before BEGIN.
std::string cgenSignalInstall(const Node* program);

// The C declarations of the natively held globals; fills ctx.beginDecls.
std::string cgenNativeGlobals(CEmitCtx& ctx);
NameSet beginOnlyGlobals(const CEmitCtx& ctx);

// The C text of a capability set pushed on entry to a grant: its bits, and
// a narrowing as the variable its start-up registration fills.
std::string cgenCapSet(uint32_t set);
// Those variables' declarations, and the registrations at start-up.
std::string cgenCapNarrowingDecls();
std::string cgenCapNarrowingInit();

// The ombrix_dynop_ functions of the trait operators the program defines.
std::string cgenDynopHelpers(const AnalysisResult& analysis);

}  // namespace ombrix

namespace ombrix {

// A function offered to a WebAssembly host.
struct WasmExport {
  std::string fnName;
  std::string exportName;
  NodeRef fnDef;
};
std::vector<WasmExport> collectWasmExports(const CEmitCtx& ctx);
std::string wasmParamCType(const TypeExpr* t);
std::string wasmRetCType(const TypeExpr* t);
// The flag main sets, and the initialiser and wrappers of the exports.
std::string cgenWasmExports(const CEmitCtx& ctx);
// The jump from a function to main's control point: natively a long jump
// through _awk_control; under WASI (no setjmp) a flag that each user call
// site tests, leaving through its function's epilogue label _awk_epi up to
// main, whose _awk_epi dispatches as the long jump's target does. p is the
// storage class of the skeleton's variables.
std::string cgenControlMacros(bool threadLocal);
// A user-function call as the flag protocol wants it: every call of a user
// function is written through this (the void form for statement calls).
std::string wrapUserCall(const std::string& call, bool isVoid);
// main's dispatch of the flag under WASI: leaveExtra runs first on every
// leave (arena resets), as in the long jump's target.
std::string cgenWasmUnwindPoint(const std::string& leaveExtra);
// When calls are traced, the trace depth an entry's long jump comes back
// to, and the unwinding that writes the return lines of the traced calls it
// leaves; "" when they are not.
std::string cgenTraceMark(const CEmitCtx& ctx);
std::string cgenTraceUnwind(const CEmitCtx& ctx);

// Thread hatches: the functions and namespaces hatched on the thread
// carrier, in the order a parent-first walk of the program meets them.
struct HatchTargets {
  std::vector<std::string> fnTargets;
  std::vector<std::string> actorTargets;
};
HatchTargets collectThreadHatchTargets(const Node* program);
bool callsOnHatch(const Node* n);
// A hatched namespace's worker: its BEGIN and hatch actions, a loop over the
// records sent to it, its END actions.
std::string cgenWorkerNamespace(CEmitCtx& ctx, const Node* ns, const std::string& dotted,
                                const std::string& worker);
// ombrix_emitc_hatch_entry: one branch per hatched function, then one per
// hatched namespace with a worker (namespace name, worker name).
std::string cgenHatchEntry(const CEmitCtx& ctx, const HatchTargets& t,
                           const std::vector<std::pair<std::string, std::string>>& workers);
// The whole section: the workers, then the entry; "" without thread hatches.
std::string cgenHatchWorkers(CEmitCtx& ctx);

}  // namespace ombrix

namespace ombrix {

// The dynamic-library extern section: pointers, resolvers and loaders;
// "" for a program without such externs.
std::string cgenDynlibSection(const Node* program, const AnalysisResult& analysis);
std::string cgenDynlibParamList(const FuncInfo& fi);
std::vector<std::string> dynlibCandidates(const std::string& lib);
std::string cgenDynlibLoadBody(int i, const FuncInfo& fi);

}  // namespace ombrix
