// User functions: one C function each, with one epilogue behind _awk_epi
// that every return passes, and the prototypes that let them call each
// other in any order.
#include "codegen/c/c_analysis.hpp"
#include "codegen/c/c_builtins.hpp"
#include "codegen/c/c_dispatch.hpp"
#include "codegen/c/c_names.hpp"
#include "codegen/c/c_native.hpp"
#include "codegen/c/c_skeleton.hpp"
#include "codegen/c/cemit_error.hpp"
#include "codegen/c/cemit_state.hpp"

namespace ombrix {

// Turns user functions into C text. Prototypes and definitions both take their head from
// cgenFuncSignature, so they agree as long as the analysis and the native verdicts do not change
// between the two. cgenEmitFunction lowers the body into its own buffer first, then writes the
// prologue, that body and the shared epilogue around it.
std::string cgenFuncSignature(const std::string& name, const Node* fn,
                              const AnalysisResult& analysis) {
  bool native = isNativeFunc(name);
  bool nativeInt = native && isNativeIntFunc(name, analysis);
  std::string s = analysis.inlineFuncs.contains(name) ? "static inline " : "";
  s += nativeInt ? "long long " : native ? "double " : "int ";
  s += userFuncCName(name, fn->srcFile, fn->exported());
  s += '(';
  const StrList& params = fn->fnParams();
  for (size_t i = 0; i < params.size(); ++i) {
    if (i) s += ", ";
    std::string pos = std::to_string(i);
    // Arrays travel as int handles even in a native function. A non-native f(a, b) without a
    // private file prefix becomes int awk_f(int _a0, int _a1).
    if (!native || isArrayParam(name, params[i], analysis))
      s += "int _a" + pos;
    else if (isIntParam(name, i, analysis))
      s += "long long _a" + pos;
    else
      s += "double _a" + pos;
  }
  s += ')';
  return s;
}

std::string cgenEmitFunction(CEmitCtx& ctx, const std::string& name, const Node* fn) {
  const AnalysisResult& analysis = ctx.analysis;
  if (isNativeFunc(name))
    throw CEmitUnsupported("native user functions are not supported in --emit-c yet: " + name);
  const StrList& params = fn->fnParams();
  // Declared parameter types need the coercions of the parameter prologue.
  for (const TypeExprRef& t : fn->fnParamTypes())
    if (t) throw CEmitUnsupported("typed parameters are not supported in --emit-c yet: " + name);
  SlotMap localSlots;
  // Parameter i owns frame slot i, the same number as its C argument _a<i>; the prologue and the
  // write-back below depend on this match.
  for (size_t i = 0; i < params.size(); ++i) localSlots.put(params[i], static_cast<int>(i));

  CEmitState& st = cemitState();
  CLines body;
  // Body lowering advances this through cx.nextLocalSlot. With two parameters and three lets it
  // ends at 5, the size given to ombrix_call_push, so the body has to be lowered before the
  // prologue is written.
  int nextLocal = static_cast<int>(params.size());
  int temps = 0;
  {
    // The body starts with empty facts, since what is known about variables at one place in the
    // program need not hold when the function is entered. The guards end with this block.
    StateRestore reads(st.bodyRawReads, NameSet{});
    StateRestore writes(st.bodyRawWrites, NameSet{});
    StateRestore nonNeg(st.nonNegVars, OrderedTable<int>{});
    StateRestore consts(st.knownConsts, OrderedTable<int64_t>{});
    StateRestore tail(st.tailCallFn, std::string());
    StateRestore tco(st.tcoActive, false);
    LowerCtx cx;
    cx.lines = &body;
    cx.indent = "  ";
    cx.bodyCtx = bcRecord;
    cx.tempCounter = &temps;
    cx.varSlots = &ctx.varSlots;
    cx.arrSlots = &ctx.arrSlots;
    cx.nextLocalSlot = &nextLocal;
    cx.localSlots = localSlots;
    cx.userFuncDefs = &ctx.userFuncDefs;
    cx.fnName = name;
    cx.analysis = &ctx.analysis;
    emitActionStmts(fn->fnBody().get(), cx);
  }

  bool tracing = ctx.traceProbes && !ctx.reactor;
  std::string file = fn->srcFile.empty() ? "<input>" : fn->srcFile;
  std::string traceArgs = cStrLit(name) + ", " + cStrLit(file) + ", " + std::to_string(fn->line);
  std::string s = cgenFuncSignature(name, fn, analysis) + " {\n";
  if (tracing) s += "  ombrix_trace_func_entry(" + traceArgs + ");\n";
  if (fn->fnCapabilityScoped())
    s += "  ombrix_cap_push(" + std::to_string(fn->fnCapabilities()) + "U);\n";
  // One frame slot per parameter, and one per let the body declares.
  s += "  ombrix_call_push(" + std::to_string(nextLocal) + ");\n";
  for (size_t i = 0; i < params.size(); ++i) {
    // Array parameters get no argument set-up here, and the epilogue skips them by the same test;
    // the two loops must stay in step.
    if (isArrayParam(name, params[i], analysis)) continue;
    std::string pos = std::to_string(i);
    switch (paramModeAt(fn, i)) {
      case pmInout:
        s += "  ombrix_arg_set_ref(" + pos + ", _a" + pos + ");\n";
        break;
      case pmAlias:
        s += "  ombrix_arg_set_alias(" + pos + ", _a" + pos + ");\n";
        break;
      default:
        s += "  ombrix_arg_set(" + pos + ", _a" + pos + ");\n";
        break;
    }
  }
  for (const std::string& l : body) s += l + "\n";
  // Reached only by falling off the end of the body, which yields the uninitialised value. A
  // return jumps to the label below and so keeps the value it set.
  s += "  ombrix_ret_set(ombrix_v_uninit());\n";
  s += "_awk_epi:\n";
  for (size_t i = 0; i < params.size(); ++i) {
    if (isArrayParam(name, params[i], analysis)) continue;
    ParamMode m = paramModeAt(fn, i);
    if (m == pmInout || m == pmAlias) {
      std::string pos = std::to_string(i);
      // Copies the final local value back to the caller's variable. It must come before
      // ombrix_call_pop, because it reads the slot from this call's frame.
      s += "  ombrix_ref_writeback(_a" + pos + ", ombrix_v_local(" + pos + "));\n";
    }
  }
  if (fn->fnCapabilityScoped()) s += "  ombrix_cap_pop();\n";
  if (tracing) s += "  ombrix_trace_func_return(" + traceArgs + ");\n";
  s += "  ombrix_call_pop();\n";
  s += "  return ombrix_v_ret();\n}\n";
  return s;
}

// Lists one prototype per entry of funcDefOrder, then the closure prototypes recorded so far; any
// closure added to closureProtos after this call is left out. The blank line is added only when
// there is something to separate.
std::string cgenPrototypes(const CEmitCtx& ctx) {
  std::string s;
  for (const auto& [name, fn] : ctx.funcDefOrder)
    s += cgenFuncSignature(name, fn.get(), ctx.analysis) + ";\n";
  for (const std::string& l : cemitState().closureProtos) s += l + "\n";
  if (!s.empty()) s += "\n";
  return s;
}

}  // namespace ombrix
