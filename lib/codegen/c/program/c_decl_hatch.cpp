// Thread hatches: the entry the runtime's thread carrier calls on a worker
// (one branch per hatched function and namespace) and, per hatched
// namespace, a worker that runs the namespace like a small program fed with
// records.
#include <cstdlib>
#include <optional>

#include "codegen/c/analysis/c_analysis.hpp"
#include "codegen/c/analysis/c_native.hpp"
#include "codegen/c/c_names.hpp"
#include "codegen/c/calls/c_builtins.hpp"
#include "codegen/c/cemit_error.hpp"
#include "codegen/c/cemit_state.hpp"
#include "codegen/c/expr/c_expr.hpp"
#include "codegen/c/program/c_decls.hpp"
#include "codegen/c/program/c_skeleton.hpp"
#include "codegen/c/stmt/c_dispatch.hpp"
#include "frontend/analysis/analyzer.hpp"
#include "frontend/infer/analysis_switches.hpp"
#include "frontend/tree/ast_walk.hpp"

namespace ombrix {

namespace {

void addUnique(std::vector<std::string>& list, const std::string& name) {
  for (const std::string& s : list)
    if (s == name) return;
  list.push_back(name);
}

void walkHatches(const Node* n, HatchTargets& t) {
  if (!n) return;
  if (n->kind() == nkHatch && n->hatchCarrier() == "thread")
    addUnique(n->hatchIsFn() ? t.fnTargets : t.actorTargets, n->hatchNs());
  forEachChild(n, [&t](const Node* c) { walkHatches(c, t); });
}

std::string joined(const StrList& path, const char* sep) {
  std::string s;
  for (size_t i = 0; i < path.size(); ++i) s += (i ? sep : "") + path[i];
  return s;
}

std::string argOrUninit(size_t i) {
  std::string p = std::to_string(i);
  return "((argc > " + p + ") ? args[" + p + "] : ombrix_v_uninit())";
}

bool containsOnHatch(const Node* n) {
  if (!n) return false;
  if (n->kind() == nkCall) {
    const std::string& c = n->callName();
    if (c == "on_hatch" || c.ends_with("__on_hatch")) return true;
  }
  bool found = false;
  forEachChild(n, [&found](const Node* c) { found = found || containsOnHatch(c); });
  return found;
}

LowerCtx workerCtx(CEmitCtx& ctx, CLines& out, int indent, uint8_t section, int& slots,
                   const SlotMap& locals) {
  // The rules' context, with the worker's own local slots.
  LowerCtx cx = ruleCtx(ctx, out, indent, section);
  cx.nextLocalSlot = &slots;
  cx.localSlots = locals;
  return cx;
}

bool sameOrigin(const StrList& a, const StrList& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) return false;
  return true;
}

}  // namespace

bool callsOnHatch(const Node* n) { return containsOnHatch(n); }

HatchTargets collectThreadHatchTargets(const Node* program) {
  HatchTargets t;
  walkHatches(program, t);
  return t;
}

std::string cgenWorkerNamespace(CEmitCtx& ctx, const Node* ns, const std::string& dotted,
                                const std::string& worker) {
  CLines start, record, end, ranges;
  int slots = 0;
  SlotMap locals;
  // An exit in the start-up code (BEGIN and HATCH) ends only that code: the
  // worker goes on to take its messages.
  auto emitStartStmts = [&](const Node* act) {
    LowerCtx cx = workerCtx(ctx, start, 2, bcBegin, slots, locals);
    cx.exitLabel = "_awk_wloop";
    cx.nextFailsWorker = true;
    emitActionStmts(act, cx);
  };
  auto emitEndStmts = [&](const Node* act) {
    LowerCtx cx = workerCtx(ctx, end, 2, bcEnd, slots, locals);
    cx.nextFailsWorker = true;
    emitActionStmts(act, cx);
  };
  for (const NodeRef& item : ctx.program->items()) {
    if (!item || item->kind() != nkRule) continue;
    if (!item->ruleUseInit() && !sameOrigin(item->ruleNsOrigin(), ns->nsActorPath())) continue;
    const Node* pat = item->rulePattern().get();
    if (!pat || !item->ruleAction()) continue;
    if (pat->kind() == nkPatBegin)
      emitStartStmts(item->ruleAction().get());
    else if (pat->kind() == nkPatEnd)
      emitEndStmts(item->ruleAction().get());
  }
  for (const NodeRef& item : ns->nsActorItems()) {
    if (!item || item->kind() != nkRule) continue;
    const Node* pat = item->rulePattern().get();
    const Node* act = item->ruleAction().get();
    if (!pat) continue;
    switch (pat->kind()) {
      case nkPatAlways:
        if (act) emitActionStmts(act, workerCtx(ctx, record, 4, bcRecord, slots, locals));
        break;
      case nkPatHatch:
        if (act && !callsOnHatch(act)) emitStartStmts(act);
        break;
      case nkPatExpr:
      case nkRegex: {
        LowerCtx cx = workerCtx(ctx, record, 6, bcRecord, slots, locals);
        const Node* cond = pat->kind() == nkPatExpr ? pat->peExpr().get() : pat;
        record.push_back("    if (" + cbool(cond, cx) + ") {");
        if (act)
          emitActionStmts(act, cx);
        else
          record.push_back("      ombrix_print_record();");
        record.push_back("    }");
        break;
      }
      case nkPatRange: {
        // Each worker keeps its own flags: two hatches of one namespace
        // are two independent programs.
        std::string n = std::to_string(ranges.size());
        // volatile: a long jump back into the loop keeps what it holds.
        ranges.push_back("  volatile int _awk_wrange_active_" + n + " = 0;");
        emitRangeRuleLines(item.get(), workerCtx(ctx, record, 8, bcRecord, slots, locals),
                           "_awk_wrange_active_" + n, "_awk_wrange_run_" + n);
        break;
      }
      case nkPatBegin:
      case nkPatEnd:
        break;
      case nkPatSignal:
        // Only the program's own signal rules are installed, never a
        // namespace's.
        break;
      default:
        // Never drop a rule silently: the sender would wait for its output.
        throw CEmitUnsupported("unsupported pattern kind in a thread-hatched namespace: " +
                               std::string(nodeKindName(pat->kind())));
    }
  }
  std::string onHatch;
  std::string prefix = sanitizeCName(dotted) + "__";
  for (const auto& [name, def] : ctx.userFuncDefs) {
    if (!name.ends_with("__on_hatch") || !name.starts_with(prefix) || !def) continue;
    std::string args;
    for (size_t j = 0; j < def->fnParams().size(); ++j) args += (j ? ", " : "") + argOrUninit(j);
    onHatch =
        "  (void)" + wrapUserCall("awk_" + sanitizeCName(name) + "(" + args + ")", false) + ";\n";
    break;
  }
  // The rule-level frame's slots (getline targets among them) are the
  // worker's too: its actions are lowered as rule-level code.
  int frame = slots > ctx.ruleNextLocalSlot ? slots : ctx.ruleNextLocalSlot;
  std::string s = "static int " + worker + "(int* args, int argc) {\n";
  s += "  ombrix_call_push(" + std::to_string(frame) + ");\n";
  for (const std::string& l : ranges) s += l + "\n";
  // An exit, next or nextfile inside a function comes back here with a long
  // jump, as in main: an exit in the start-up code goes on to the message
  // loop, one in a message's rules to END, one in END ends the worker; next
  // and nextfile end a message's rules and fail the worker from the
  // start-up code or END.
  std::string unwind =
      "    ombrix_region_reset_all();\n"
      "    ombrix_call_unwind(_awk_frame_mark);\n"
      "    ombrix_cap_unwind(_awk_cap_mark);\n";
  if (!ctx.recGuardFuncs.empty()) unwind += "    _awk_rh_reset();\n";
  unwind += cgenTraceUnwind(ctx);
  s += "  volatile int _awk_wphase = 0;\n";
  s += "#if !defined(OMBRIX_WASI) && !defined(OMBRIX_WASM_FREESTANDING)\n";
  s += cgenTraceMark(ctx);
  s += "  int _awk_frame_mark = ombrix_call_depth();\n";
  s += "  int _awk_cap_mark = ombrix_cap_depth();\n";
  s += "  switch (setjmp(_awk_control)) {\n  case 0:\n    break;\n";
  s += "  case 1:\n" + unwind;
  s += "    if (_awk_wphase == 0) goto _awk_wloop;\n";
  s += "    if (_awk_wphase == 1) goto _awk_end;\n";
  s += "    goto _awk_shutdown;\n";
  s += "  default:\n" + unwind;
  s += "    if (_awk_wphase != 1) {\n      ombrix_hatch_left_by_next();\n"
       "      goto _awk_shutdown;\n    }\n";
  s += "    goto _awk_main_loop;\n  }\n";
  s += "#endif\n";
  for (const std::string& l : start) s += l + "\n";
  s += onHatch;
  s += "_awk_wloop:\n  _awk_wphase = 1;\n";
  s += "  for (;;) {\n";
  s += "    _awk_main_loop: ;\n";
  s += "    int _thread_record = ombrix_thread_recv_record();\n";
  s += "    if (_thread_record < 0) break;\n";
  s += "    ombrix_thread_set_record(_thread_record);\n";
  s += "    ombrix_v_reset();\n";
  for (const std::string& l : record) s += l + "\n";
  s += "  }\n";
  // A rule-level exit in the worker's actions goes to its own END and end.
  s += "_awk_end:\n  _awk_wphase = 2;\n  _awk_in_end = 1;\n";
  for (const std::string& l : end) s += l + "\n";
  s += "_awk_shutdown:\n";
  s += "  ombrix_thread_flush_output();\n";
  s += "  ombrix_call_pop();\n";
  s += "  return 0;\n}\n\n";
  return s;
}

std::string cgenHatchEntry(const CEmitCtx& ctx, const HatchTargets& t,
                           const std::vector<std::pair<std::string, std::string>>& workers) {
  const AnalysisResult& an = ctx.analysis;
  std::string s =
      "static int ombrix_emitc_hatch_entry(const char* target, int* args, int argc, int isFn) {\n";
  s += "  if (!target) return 2;\n";
  s += "  ombrix_thread_init(" + std::to_string(ctx.varSlots.size()) + ", " +
       std::to_string(ctx.arrSlots.size()) + ");\n";
  s += "  ombrix_set_strict_paragraph_newline_split(" +
       std::string(ctx.strictParagraphSplit ? "1" : "0") + ");\n";
  // A worker's ARGV and ENVIRON are its own, made as a run makes them:
  // ENVIRON read from the process environment now, not the hatching
  // code's copy.
  s += cgenSpecialArrayBinds(ctx);
  if (ctx.needsEnviron) s += "  ombrix_environ_init();\n";
  bool intInfer = !intInferOff();
  SlotMap none;
  // The integer arrays again, as the main thread registers them; other
  // numeric arrays stay general there too, so that no integer past 2^53
  // stored in one is rounded.
  for (const auto& [name, slot] : ctx.arrSlots) {
    if (name == "ENVIRON" || name == "ARGV" || !isNumericGlobalArray(an, name)) continue;
    if (!intInfer || !isIntArrayVar(name, "", an)) continue;
    s += "  ombrix_a_set_int_array(" + std::to_string(slot) + ", " +
         std::string(isU8ArrayVar(name, "", an, none) ? "1" : "0") + ");\n";
  }
  // An exit comes back here, on this thread, with a long jump. In a
  // hatched function it ends that call only: the result is unset and the
  // worker ends normally; a next or nextfile there fails the worker. A
  // worker ends with the exit's status.
  s += "#if !defined(OMBRIX_WASI) && !defined(OMBRIX_WASM_FREESTANDING)\n";
  const std::string traceUnwind = cgenTraceUnwind(ctx);
  s += cgenTraceMark(ctx);
  s += "  switch (setjmp(_awk_control)) {\n  case 0:\n    break;\n  case 1:\n" + traceUnwind;
  s += "    if (isFn) {\n      ombrix_thread_emit(ombrix_v_uninit());\n"
       "      ombrix_thread_flush_output();\n      return 0;\n    }\n";
  s += "    ombrix_thread_flush_output();\n    return _awk_exit_code;\n";
  s += "  default:\n" + traceUnwind;
  s += "    if (isFn) ombrix_hatch_left_by_next();\n";
  s += "    ombrix_thread_flush_output();\n    return isFn ? 0 : _awk_exit_code;\n  }\n";
  s += "#endif\n";
  bool first = true;
  auto open = [&](bool fn, const std::string& name) {
    s += first ? "  if (" : "  else if (";
    s += fn ? "isFn" : "!isFn";
    s += " && strcmp(target, " + cStrLit(name) + ") == 0) {\n";
    first = false;
  };
  for (const std::string& name : t.fnTargets) {
    const NodeRef* defp = ctx.userFuncDefs.find(name);
    if (!defp || !*defp) continue;
    const Node* def = defp->get();
    const StrList& params = def->fnParams();
    bool native = isNativeFunc(name);
    std::vector<std::string> prep;
    std::string args;
    // The hatch hands over values only: an array parameter it gave one
    // fails the worker, as the call's binding does; one left out starts
    // as a fresh array.
    std::optional<size_t> firstArray;
    for (size_t i = 0; i < params.size(); ++i) {
      std::string a = argOrUninit(i), p = std::to_string(i), arg;
      if (isArrayParam(name, params[i], an)) {
        if (!firstArray) firstArray = i;
        arg = absentArrayArg(name, params[i], an);
      } else if (native) {
        arg = isIntParam(name, i, an) ? "(long long)ombrix_vh_num(" + a + ")"
                                      : "ombrix_vh_num(" + a + ")";
      } else if (ParamMode m = paramModeAt(def, i); m == pmInout || m == pmAlias) {
        prep.push_back("    ombrix_arg_set(" + p + ", " + a + ");");
        arg = "ombrix_ref_local(" + p + ")";
      } else if (m == pmBorrow) {
        arg = "ombrix_ref_value(" + a + ")";
      } else {
        arg = a;
      }
      args += (i ? ", " : "") + arg;
    }
    std::string call = userFuncCName(name, def->srcFile, def->exported()) + "(" + args + ")";
    open(true, name);
    if (firstArray)
      s += "    if (argc > " + std::to_string(*firstArray) +
           ") return ombrix_hatch_scalar_array_arg();\n";
    if (!prep.empty()) {
      s += "    ombrix_call_push(" + std::to_string(params.size()) + ");\n";
      for (const std::string& l : prep) s += l + "\n";
    }
    if (native && cemitState().nativeOtherFuncs.contains(name)) {
      s += "    (void)" + call + ";\n";
      s += "    ombrix_thread_emit(ombrix_v_uninit());\n";
      s += "    ombrix_thread_flush_output();\n    return 0;\n  }\n";
      continue;
    }
    if (native) {
      bool isInt = isNativeIntFunc(name, an);
      s += std::string("    ") + (isInt ? "long long" : "double") + " _thread_result = " + call +
           ";\n";
      s += std::string("    ombrix_thread_emit(") +
           (isInt ? "ombrix_v_int(_thread_result)" : "ombrix_v_num((double)_thread_result)") +
           ");\n";
    } else {
      s += "    int _thread_result = " + call + ";\n";
      s += "    ombrix_thread_emit(_thread_result);\n";
    }
    s += "    ombrix_thread_flush_output();\n";
    if (!prep.empty()) s += "    ombrix_call_pop();\n";
    s += "    return 0;\n  }\n";
  }
  for (const std::string& name : t.actorTargets) {
    const std::string* worker = nullptr;
    for (const auto& [ns, w] : workers)
      if (ns == name) worker = &w;
    if (!worker) continue;
    open(false, name);
    s += "    return " + *worker + "(args, argc);\n  }\n";
  }
  s += "  return 2;\n}\n\n";
  return s;
}

std::string cgenHatchWorkers(CEmitCtx& ctx) {
  HatchTargets t = collectThreadHatchTargets(ctx.program.get());
  std::vector<std::pair<std::string, std::string>> workers;
  std::string s;
  int counter = 0;
  for (const NodeRef& item : ctx.program->items()) {
    if (!item || item->kind() != nkNamespaceActor) continue;
    std::string dotted = joined(item->nsActorPath(), ".");
    bool hatched = false;
    for (const std::string& a : t.actorTargets) hatched = hatched || a == dotted;
    // A hatch of a name takes the first namespace of that name.
    for (const auto& [ns, w] : workers) hatched = hatched && ns != dotted;
    if (!hatched) continue;
    std::string worker = "ombrix_emitc_worker_ns" + std::to_string(counter++);
    workers.emplace_back(dotted, worker);
    s += cgenWorkerNamespace(ctx, item.get(), dotted, worker);
  }
  if (!t.fnTargets.empty() || !t.actorTargets.empty()) s += cgenHatchEntry(ctx, t, workers);
  return s;
}

}  // namespace ombrix
