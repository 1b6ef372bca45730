// next, nextfile, exit and assert: jumps to the record loop and the end
// labels of main, or from a function to main's control point (a long jump,
// or under WASI the unwind flag, see cgenControlMacros).
#include "codegen/c/cemit_error.hpp"
#include "codegen/c/cemit_state.hpp"
#include "codegen/c/expr/c_expr.hpp"
#include "codegen/c/stmt/c_stmt.hpp"

namespace ombrix {

namespace {

// The jump of `exit` once its status is stored.
void leaveAsExit(LowerCtx& cx) {
  const CEmitState& st = cemitState();
  if (st.reactor)
    cx.line("exit(_awk_exit_code);");
  else if (!cx.fnName.empty() || cx.inLambda || st.inSignalDispatcher)
    cx.line("OMBRIX_CONTROL_JUMP(1);");
  else if (cx.exitLabel)
    cx.line(std::string("goto ") + cx.exitLabel + ";");
  else
    cx.line("if (_awk_in_end) goto _awk_shutdown; else goto _awk_end;");
}

}  // namespace

void stmtControl(const Node* n, LowerCtx& cx) {
  const CEmitState& st = cemitState();
  switch (n->kind()) {
    case nkNext:
    case nkNextfile: {
      bool next = n->kind() == nkNext;
      if (st.reactor) throw CEmitUnsupported("next/nextfile not valid in a :>use library");
      if (cx.nextFailsWorker && cx.fnName.empty()) {
        cx.line("ombrix_hatch_left_by_next();");
        cx.line("goto _awk_shutdown;");
        return;
      }
      // A signal rule runs inside the signal check, a C function called
      // between statements: a jump out of it would leave the check entered,
      // and no later signal's rule would run.
      if (st.inSignalDispatcher && cx.fnName.empty() && !cx.inLambda)
        throw CEmitUnsupported(std::string(next ? "'next'" : "'nextfile'") +
                               " in a signal rule is interp-only for now (the native signal "
                               "check cannot be left by a jump); run with --interp");
      if (cx.bodyCtx != bcRecord)
        throw CEmitUnsupported(next ? "'next' statement is not allowed in BEGIN or END block"
                                    : "'nextfile' statement is not allowed in BEGIN or END block");
      if (!cx.fnName.empty() || cx.inLambda)
        cx.line(next ? "OMBRIX_CONTROL_JUMP(3);" : "OMBRIX_CONTROL_JUMP(2);");
      else
        cx.line(next ? "goto _awk_main_loop;" : "ombrix_next_file(); goto _awk_main_loop;");
      return;
    }
    case nkExit: {
      if (const Node* code = n->exCode().get()) {
        // Saturated to 64 bits, then the low 32 bits, as the interpreter
        // hands its status to the system.
        std::string e = emitExpr(code, cx);
        cx.line("_awk_exit_code = (int)OMBRIX_D2I(" + e + ");");
        if (!st.reactor) cx.line("ombrix_input_exit_clear();");
      }
      leaveAsExit(cx);
      return;
    }
    case nkAssert: {
      // A failed assert reports and then leaves as `exit 1` does: END runs.
      std::string c = cbool(n->assertCond().get(), cx);
      std::string args = "(const char*)0, " + std::to_string(n->line);
      if (const Node* m = n->assertMsg().get()) args = strCtx(m, cx) + ", 0";
      cx.line("if (!(" + c + ")) {");
      cx.line("ombrix_assert_note(" + args + ");");
      cx.line("_awk_exit_code = 1;");
      if (!st.reactor) cx.line("ombrix_input_exit_clear();");
      leaveAsExit(cx);
      cx.line("}");
      return;
    }
    default:
      return;
  }
}

}  // namespace ombrix
