// for (k in a): a walk over the live storage when the body cannot change
// the array, else over a snapshot of its keys. Snapshots sit on the
// runtime's per-thread stack, so nested loops keep their own keys; the
// loop pops its own when it ends (frame pops drop those a return leaves).
#include "codegen/c/analysis/c_analysis.hpp"
#include "codegen/c/analysis/c_native.hpp"
#include "codegen/c/calls/c_builtins.hpp"
#include "codegen/c/cemit_error.hpp"
#include "codegen/c/cemit_state.hpp"
#include "codegen/c/expr/c_expr_internal.hpp"
#include "codegen/c/stmt/c_dispatch.hpp"
#include "codegen/c/stmt/c_stmt.hpp"
#include "frontend/registry/shown_names.hpp"
#include "frontend/tree/ast_queries.hpp"

namespace ombrix {

void stmtForIn(const Node* n, LowerCtx& cx) {
  const std::string& v = n->fiVar();
  const std::string& a = n->fiArr();
  checkNotWriteBuiltin(v);
  const AnalysisResult& an = *cx.analysis;
  // An integer variable takes each key as the interpreter's integer store
  // takes a text; a native float would not see a key in its slot.
  bool local = cx.localSlots.find(v) != nullptr;
  bool intTarget = local ? isNativeIntLocalTarget(v, cx)
                         : an.nativeIntGlobals.contains(v) && cx.varSlots->find(v);
  if (!intTarget && (local ? isNativeNumLocal(v, cx.fnName, an, cx.localSlots)
                           : isNativeNumGlobal(v, an, *cx.varSlots)))
    throw CEmitUnsupported("for-in over a natively typed variable in --emit-c: " + shownName(v));
  std::string k = std::to_string(++*cx.tempCounter);
  bool special = a == "ENVIRON" || a == "ARGV";
  // A collection the variable holds: its keys snapshotted as an array's.
  bool held = isValueElemBase(a, cx);
  bool live = !held && !cemitState().hasSignalRules && !special &&
              (cx.fnName.empty() || !isArrayParam(cx.fnName, a, an)) &&
              isSimpleForInBody(n->fiBody().get(), a, v);
  std::string ind = cx.indent;
  std::string slot = special || held ? "" : arrSlotExpr(a, cx);
  if (held)
    cx.line("{ int _n" + k + " = ombrix_value_iter_start(" + valueElemHolder(a, cx) + ");");
  else if (a == "ENVIRON")
    cx.line("{ int _n" + k + " = ombrix_environ_iter_start();");
  else if (a == "ARGV")
    cx.line("{ int _n" + k + " = ombrix_argv_iter_start();");
  else if (!live)
    cx.line("{ int _n" + k + " = ombrix_a_iter_start(" + slot + ");");
  else
    cx.line("{ long _cur" + k + " = 0; ombrix_nstr_t _k" + k + ";");
  if (!live)
    cx.line("  for (int _i" + k + " = 0; _i" + k + " < _n" + k + "; _i" + k + "++) {");
  else
    cx.line("  while ((_k" + k + " = ombrix_a_live_next_nstr(" + slot + ", &_cur" + k +
            ")).p != NULL) {");
  std::string ke = live ? "_k" + k : "ombrix_a_iter_key_nstr(_i" + k + ")";
  // A boxed variable takes the key as a string, as the interpreter stores
  // it: a numeric key compares and prints as its text.
  auto keyStore = [&](const char* head, int slot) {
    std::string s = std::to_string(slot);
    return live ? head + std::string("livekey(") + s + ");"
                : head + std::string("iterkey(") + s + ", _i" + k + ");";
  };
  if (std::string guard = frozenStoreGuard(v, cx); !guard.empty()) cx.line("    " + guard);
  if (intTarget)
    cx.line("    " + emitIntTextStore(v, ke, n, cx));
  else if (const int* s = cx.localSlots.find(v)) {
    std::string f = textFlagOf(v, cx);
    cx.line("    " + keyStore("ombrix_l_set_", *s) + (f.empty() ? "" : " " + f + " = 1;"));
  } else if (const int* g = cx.varSlots->find(v))
    cx.line("    " + keyStore("ombrix_g_set_", *g));
  else
    throw CEmitUnsupported("unregistered loop variable: " + v);
  cx.line("    ombrix_v_reset();");
  LowerCtx body = cx;
  body.indent += "    ";
  emitActionStmts(n->fiBody().get(), body);
  cx.line("  }");
  if (!live) cx.line("  ombrix_a_iter_end();");
  cx.line("}");
}

}  // namespace ombrix
