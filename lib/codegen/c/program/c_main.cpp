// The C main of an ordinary unit: runtime start, initialisation, BEGIN, the
// record loop, END and the exit status, with the one setjmp that exit from
// deep code returns to.
#include <algorithm>
#include <iterator>
#include <string_view>

#include "codegen/c/analysis/c_native.hpp"
#include "codegen/c/c_names.hpp"
#include "codegen/c/cabi/abi_model.hpp"
#include "codegen/c/cemit_state.hpp"
#include "codegen/c/program/c_decls.hpp"
#include "codegen/c/program/c_skeleton.hpp"
#include "frontend/tree/ast_queries.hpp"
#include "frontend/tree/ast_walk.hpp"

namespace ombrix {

namespace {

// The highest field, up to the few a partial split scans, that every record
// is read as far as: constant field numbers in the rules' patterns and in the
// simple statements at the top level of pattern-less rules (not in their
// branches or loops). A guess that errs costs a scan, never a result: the
// split is the same however far it goes.
int fieldsReadEveryRecord(const Node* program) {
  constexpr int kMost = 8;
  int most = 0;
  auto scan = [&most](const Node* n) {
    walkPreOrder(n, [&most](const Node* c) {
      most = std::max(most, literalFieldNumber(c, kMost));
      return true;
    });
  };
  for (const NodeRef& it : program->items()) {
    if (!it || it->kind() != nkRule || !it->rulePattern()) continue;
    const Node* pat = it->rulePattern().get();
    if (pat->kind() == nkPatExpr) {
      scan(pat->peExpr().get());
      continue;
    }
    if (pat->kind() != nkPatAlways || !it->ruleAction()) continue;
    const Node* act = it->ruleAction().get();
    if (act->kind() != nkBlock) continue;
    for (const NodeRef& st : act->blkStmts()) {
      NodeKind k = st ? st->kind() : nkBlock;
      if (k == nkExprStmt || k == nkPrint || k == nkPrintf) scan(st.get());
    }
  }
  return most;
}

// Whether lines may leave a temporary behind (a value handle, an arena
// string, transient region memory): any call but of the few entries known
// to make none. A string literal's text counts as code here, which only
// errs towards the reset.
bool mayLeaveTemporaries(const CLines& lines) {
  static constexpr std::string_view kClean[] = {
      "if",
      "ombrix_re_matches_record",
      "ombrix_g_num",
      "ombrix_g_set_num",
      "ombrix_print_record",
      "ombrix_field_num",
      "ombrix_fields_num",
      "ombrix_field_index",
      "ombrix_field_print",
      "ombrix_nf",
      "ombrix_print_begin",
      "ombrix_print_end",
      "ombrix_a_in_fk",
      "ombrix_a_get_num_fk",
      "ombrix_a_set_num_fk",
      "ombrix_a_incr_fk",
      "ombrix_a_incr_fk_fnum",
      "_awk_rl_at",
  };
  auto identChar = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  };
  for (const std::string& l : lines) {
    for (size_t i = 0; i < l.size();) {
      if (!identChar(l[i])) {
        ++i;
        continue;
      }
      size_t b = i;
      while (i < l.size() && identChar(l[i])) ++i;
      size_t j = i;
      while (j < l.size() && l[j] == ' ') ++j;
      if (j == l.size() || l[j] != '(') continue;
      std::string_view name(l.data() + b, i - b);
      if (std::find(std::begin(kClean), std::end(kClean), name) == std::end(kClean)) return true;
    }
  }
  return false;
}

// Rules of a module used under a grant.
bool hasScopedRules(const Node* program) {
  for (const NodeRef& it : program->items())
    if (it && it->kind() == nkRule && it->ruleCapabilityScoped()) return true;
  return false;
}

}  // namespace

std::string cgenTraceMark(const CEmitCtx& ctx) {
  return ctx.traceProbes && !ctx.reactor ? "  int _awk_trace_mark = ombrix_trace_depth();\n" : "";
}

std::string cgenTraceUnwind(const CEmitCtx& ctx) {
  return ctx.traceProbes && !ctx.reactor ? "    ombrix_trace_unwind(_awk_trace_mark);\n" : "";
}

void cgenMain(const CEmitCtx& ctx, std::string& u) {
  const CEmitState& st = cemitState();
  const Node* program = ctx.program.get();
  // The body runs on a stack as large as the interpreter's and guarded as
  // its is: recursion goes as deep, and overflow ends with its message.
  u += recordPromotedDecls(ctx);
  u += "#if !defined(OMBRIX_WASI) && !defined(OMBRIX_WASM_FREESTANDING)\n";
  u += "static int _awk_main(int argc, char** argv);\n";
  u += "int main(int argc, char** argv) {\n"
       "  return ombrix_run_on_large_stack(_awk_main, argc, argv);\n}\n";
  u += "static int _awk_main(int argc, char** argv) {\n";
  u += "#else\nint main(int argc, char** argv) {\n#endif\n";
  u += "  _awk_wasm_initialized = 1;\n";
  u += "  ombrix_rt_init();\n";
  if (!st.reactor && !st.hasThreadHatch)
    u += "#ifdef AWK_IVIEW\n  awk_ireg = (const awk_seqhdr_t*)ombrix_int_registry();\n#endif\n";
  u += cgenLibRequires(program);
  u += cgenGlobalInit(ctx);
  u += "  ombrix_init_args(argc, (void*)argv);\n";
  u += operandFlagInits();
  u += ctx.ruleHoistDecls;
  // Set once before the setjmp: a jump back finds them as they were.
  for (size_t i = 0; i < ctx.ruleRegexLits.size(); ++i)
    u += "  const int __awk_re_" + std::to_string(i) + " = ombrix_re_lit(" +
         cStrLit(ctx.ruleRegexLits[i]) + ");\n";
  u += cgenSpecialArrayBinds(ctx);
  if (ctx.needsEnviron) u += "  ombrix_environ_init();\n";
  // After ENVIRON is read: the program names itself to the commands it
  // starts, not to its own ENVIRON.
  if (!ctx.programSources.empty()) {
    size_t n = ctx.programSources.size();
    // A count or first name set (not empty) by a parent is kept; stale or
    // empty entries of the names are replaced.
    u += "  {\n    const char* _awk_pc = getenv(\"DK_PROGRAM_SOURCE_COUNT\");\n"
         "    const char* _awk_pf = getenv(\"DK_PROGRAM_SOURCE\");\n"
         "    if ((_awk_pc == NULL || *_awk_pc == 0) && (_awk_pf == NULL || *_awk_pf == 0)) {\n";
    u += "      setenv(\"DK_PROGRAM_SOURCE_COUNT\", \"" + std::to_string(n) + "\", 1);\n";
    for (size_t i = 0; i < n; ++i)
      u += "      setenv(\"DK_PROGRAM_SOURCE_" + std::to_string(i + 1) + "\", " +
           cStrLit(ctx.programSources[i]) + ", 1);\n";
    u += "      setenv(\"DK_PROGRAM_SOURCE\", " + cStrLit(ctx.programSources[0]) + ", 1);\n";
    u += "    }\n  }\n";
  }
  if (ctx.ruleNextLocalSlot > 0)
    u += "  ombrix_call_push(" + std::to_string(ctx.ruleNextLocalSlot) + ");\n";
  // An exit inside user functions longjmps past their epilogues: the depths
  // recorded here are what END and the shutdown unwind back to. setjmp
  // stands where C allows it, as the controlling expression of a switch.
  u += "  int _awk_frame_mark = ombrix_call_depth();\n";
  u += "  int _awk_cap_mark = ombrix_cap_depth();\n";
  // next and nextfile from a function called in BEGIN or END end the run
  // (END not run, the status kept), as the interpreter does.
  u += "  volatile int _awk_in_rules = 0;\n";
  // A jump out of guarded functions skips their depth decrements.
  std::string reset = ctx.recGuardFuncs.empty() ? "" : "    _awk_rh_reset();\n";
  // The traced calls it leaves write their return lines where it lands.
  reset += cgenTraceUnwind(ctx);
  u += "#if !defined(OMBRIX_WASI) && !defined(OMBRIX_WASM_FREESTANDING)\n";
  u += cgenTraceMark(ctx);
  u += "  switch (setjmp(_awk_control)) {\n";
  u += "  case 0:\n    break;\n";
  u += "  case 1:\n";
  if (st.usesArenas) u += "    ombrix_region_reset_all();\n";
  if (st.hasSignalRules) u += "    ombrix_sig_leave();\n";
  u += "    ombrix_call_unwind(_awk_frame_mark);\n";
  u += "    ombrix_cap_unwind(_awk_cap_mark);\n";
  u += reset;
  u += "    if (_awk_in_end) goto _awk_shutdown;\n";
  u += "    goto _awk_end;\n";
  u += "  case 2:\n";
  if (st.usesArenas) u += "    ombrix_region_reset_all();\n";
  u += "    ombrix_call_unwind(_awk_frame_mark);\n";
  u += "    ombrix_cap_unwind(_awk_cap_mark);\n";
  u += reset;
  u += "    if (!_awk_in_rules || _awk_in_end) goto _awk_shutdown;\n";
  u += "    ombrix_next_file();\n";
  u += "    goto _awk_main_loop;\n";
  u += "  default:\n";
  if (st.usesArenas) u += "    ombrix_region_reset_all();\n";
  u += "    ombrix_call_unwind(_awk_frame_mark);\n";
  u += "    ombrix_cap_unwind(_awk_cap_mark);\n";
  u += reset;
  u += "    if (!_awk_in_rules || _awk_in_end) goto _awk_shutdown;\n";
  u += "    goto _awk_main_loop;\n";
  u += "  }\n";
  u += "#else\n  (void)_awk_frame_mark;\n  (void)_awk_cap_mark;\n#endif\n";
  // Under WASI a flagged exit, next or nextfile arrives here instead,
  // through the epilogues of the functions it leaves.
  u += cgenWasmUnwindPoint(st.usesArenas ? "    ombrix_region_reset_all();\n" : "");
  if (st.hasSignalRules) u += cgenSignalInstall(program);
  if (!ctx.beginLines.empty()) {
    u += "  ombrix_v_reset();\n";
    if (!ctx.beginDecls.empty()) u += "  {\n" + ctx.beginDecls;
    for (const std::string& l : ctx.beginLines) u += l + "\n";
    if (!ctx.beginDecls.empty()) u += "  }\n";
  }
  if (st.hasSignalRules) u += "  awk_check_signals();\n";
  // Past BEGIN and before the label `next` jumps back to.
  if (ctx.hasMainRules) u += recordPromotedLoads(ctx);
  if (ctx.hasMainRules)
    if (int k = fieldsReadEveryRecord(program); k > 1)
      u += "  ombrix_fields_hint(" + std::to_string(k) + ");\n";
  u += "_awk_main_loop:\n  _awk_in_rules = 1;\n";
  if (hasScopedRules(program)) u += "  ombrix_cap_unwind(_awk_cap_mark);\n";
  // With no signal rules and no regions, a loop that needs nothing of the
  // program's for most records is left to the runtime.
  const bool plainLoop = ctx.hasMainRules && !st.hasSignalRules && !st.usesArenas;
  const bool filterLoop = plainLoop && ctx.recordRuleCount == 1 && !ctx.filterRegexId.empty() &&
                          ctx.filterTestLine < ctx.mainLines.size();
  if (plainLoop && ctx.recordRuleCount == 0) {
    u += "  ombrix_records_skip();\n";
  } else if (plainLoop && ctx.recordRuleCount == 1 && ctx.copyRecordRule) {
    u += "  ombrix_records_copy();\n";
  } else if (filterLoop) {
    u += "  while (ombrix_next_record_re(" + ctx.filterRegexId + ")) {\n";
    if (mayLeaveTemporaries(ctx.mainLines)) u += "    ombrix_v_reset();\n";
    for (size_t i = 0; i < ctx.mainLines.size(); ++i)
      u += (i == ctx.filterTestLine ? std::string("    {") : ctx.mainLines[i]) + "\n";
    u += "  }\n";
  } else if (ctx.hasMainRules) {
    if (st.hasSignalRules)
      u += "  while (1) {\n    awk_check_signals();\n    if (!ombrix_next_record()) break;\n";
    else
      u += "  while (ombrix_next_record()) {\n";
    // With nothing to give back, the reset of each record is left out.
    if (st.usesArenas || st.hasSignalRules || mayLeaveTemporaries(ctx.mainLines))
      u += "    ombrix_v_reset();\n";
    if (st.usesArenas) u += "    ombrix_region_reset_all();\n";
    for (const std::string& l : ctx.mainLines) u += l + "\n";
    u += "  }\n";
  }
  u += "_awk_end:\n  _awk_in_end = 1;\n";
  u += recordPromotedStores(ctx);
  if (hasScopedRules(program)) u += "  ombrix_cap_unwind(_awk_cap_mark);\n";
  if (st.usesArenas) u += "  ombrix_region_reset_all();\n";
  if (!ctx.endLines.empty()) {
    u += "  ombrix_v_reset();\n";
    for (const std::string& l : ctx.endLines) u += l + "\n";
  }
  u += "_awk_shutdown:\n";
  u += "  if (ombrix_input_exit_code()) _awk_exit_code = ombrix_input_exit_code();\n";
  if (ctx.ruleNextLocalSlot > 0) u += "  ombrix_call_pop();\n";
  // The shutdown reports a pending failure or a failed output itself (its
  // message, status 2) and does not return then.
  if (st.hasThreadHatch)
    u += "  {\n    int _awk_hatch_rc = ombrix_hatch_thread_shutdown();\n    ombrix_rt_shutdown();\n"
         "    ombrix_rt_leave();\n    if (_awk_hatch_rc) return _awk_hatch_rc;\n  }\n";
  else
    u += "  ombrix_rt_shutdown();\n  ombrix_rt_leave();\n";
  u += "  return _awk_exit_code;\n}\n";
}

}  // namespace ombrix

namespace ombrix {

namespace {

std::string exportAttr(const std::string& name) {
  return "__attribute__((visibility(\"default\"))) __attribute__((export_name(\"" + name +
         "\")))\n";
}

}  // namespace

std::string cgenReactorCallExports(const CEmitCtx& ctx) {
  const AnalysisResult& an = ctx.analysis;
  std::string s;
  for (const AbiExport& e : collectAbiExports(ctx.program.get())) {
    const Node* fn = e.node.get();
    const StrList& params = fn->fnParams();
    const std::string& name = fn->fnName();
    bool native = isNativeFunc(name);
    std::string sym = "ombrix_call_" + e.cSymbol;
    s += exportAttr(sym);
    s += "char* " + sym + "(char* in_ptr, int in_len, int* out_len) {\n";
    // One frame per call: the handles the call makes go when it returns.
    s += "  ombrix_call_push(0);\n";
    for (size_t i = 0; i < params.size(); ++i)
      s += "  int _a" + std::to_string(i) + " = ombrix_v_uninit();\n";
    s += "  if (in_ptr && in_len > 0) {\n";
    s += "    char* _in_str = (char*)malloc((size_t)in_len + 1);\n";
    s += "    if (_in_str) {\n";
    s += "      memcpy(_in_str, in_ptr, (size_t)in_len);\n";
    s += "      _in_str[in_len] = '\\0';\n";
    s += "      int _in_vh = ombrix_v_str(_in_str);\n";
    s += "      free(_in_str);\n";
    s += "      int _args_vh = ombrix_bi_json_parse(_in_vh);\n";
    for (size_t i = 0; i < params.size(); ++i) {
      std::string k = std::to_string(i);
      s += "      int _p_path" + k + "[1];\n";
      s += "      _p_path" + k + "[0] = ombrix_v_num(" + k + ");\n";
      s += "      _a" + k + " = ombrix_bi_get_path(_args_vh, _p_path" + k + ", 1);\n";
    }
    s += "    }\n  }\n";
    std::string args;
    for (size_t i = 0; i < params.size(); ++i) {
      std::string k = std::to_string(i);
      if (i) args += ", ";
      if (!native)
        args += "_a" + k;
      else if (an.nativeIntParams.contains(name + std::string(1, '\0') + params[i]))
        args += "ombrix_vh_int(_a" + k + ")";
      else
        args += "ombrix_vh_num(_a" + k + ")";
    }
    std::string call = e.callee + "(" + args + ")";
    if (!native)
      s += "  int _ret_vh = " + call + ";\n";
    else if (isNativeIntFunc(name, an))
      s += "  int _ret_vh = ombrix_v_int(" + call + ");\n";
    else if (an.voidFuncs.contains(name))
      s += "  " + call + ";\n  int _ret_vh = ombrix_v_uninit();\n";
    else
      s += "  int _ret_vh = ombrix_v_num(" + call + ");\n";
    s += "  int _json_out_vh = ombrix_bi_json_stringify(_ret_vh);\n";
    s += "  const char* _out_str = ombrix_vh_str(_json_out_vh);\n";
    s += "  if (!_out_str) _out_str = \"\";\n";
    s += "  int _out_l = (int)strlen(_out_str);\n";
    s += "  char* _res_ptr = (char*)malloc((size_t)_out_l + 1);\n";
    s += "  if (_res_ptr) {\n    memcpy(_res_ptr, _out_str, (size_t)_out_l + 1);\n  }\n";
    s += "  if (out_len) *out_len = _out_l;\n";
    s += "  ombrix_call_pop();\n  return _res_ptr;\n}\n\n";
  }
  return s;
}

void cgenReactorInit(const CEmitCtx& ctx, std::string& u) {
  // Once per start: an exit in the program and the library's shutdown
  // both close the runtime's outputs, so nothing it printed is lost.
  u += "static int _awk_rt_live = 0;\n";
  u += "static void _awk_reactor_shutdown(void) {\n";
  // The host's own C streams first: the runtime closes the descriptors.
  u += "  if (!_awk_rt_live) return;\n  _awk_rt_live = 0;\n  fflush(NULL);\n"
       "  ombrix_rt_shutdown();\n}\n\n";
  u += exportAttr("ombrix_reactor_init");
  u += "int ombrix_reactor_init(void) {\n";
  u += "  ombrix_rt_init();\n";
  u += "  _awk_rt_live = 1;\n";
  u += cgenLibRequires(ctx.program.get());
  u += cgenGlobalInit(ctx);
  u += "  ombrix_init_args(0, (void*)0);\n";
  u += cgenSpecialArrayBinds(ctx);
  if (ctx.needsEnviron) u += "  ombrix_environ_init();\n";
  if (ctx.ruleNextLocalSlot > 0)
    u += "  ombrix_call_push(" + std::to_string(ctx.ruleNextLocalSlot) + ");\n";
  if (!ctx.beginLines.empty()) {
    u += "  ombrix_v_reset();\n";
    for (const std::string& l : ctx.beginLines) u += l + "\n";
  }
  u += "  return 0;\n}\n\n";
  u += exportAttr("guest_alloc") + "void* guest_alloc(int n) {\n  return malloc((size_t)n);\n}\n\n";
  u += exportAttr("guest_free") + "void guest_free(void* p) {\n  free(p);\n}\n\n";
  u += cgenReactorCallExports(ctx);
}

}  // namespace ombrix
