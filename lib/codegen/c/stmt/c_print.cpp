// print and printf statements. Every byte goes through the runtime's
// writer, so output keeps program order whatever mix of calls prints it.
#include "codegen/c/stmt/c_print.hpp"

#include "codegen/c/analysis/c_analysis.hpp"
#include "codegen/c/analysis/c_native.hpp"
#include "codegen/c/c_names.hpp"
#include "codegen/c/calls/c_builtin_internal.hpp"
#include "codegen/c/calls/c_builtins.hpp"
#include "codegen/c/cemit_error.hpp"
#include "codegen/c/expr/c_expr.hpp"
#include "codegen/c/expr/c_expr_internal.hpp"
#include "runtime/text/litfmt.hpp"

namespace ombrix {

namespace {

bool oneOf(std::string_view n, std::initializer_list<std::string_view> names) {
  for (std::string_view x : names)
    if (n == x) return true;
  return false;
}

// The special variables whose value prints as a string.
constexpr std::string_view stringSpecialNames[] = {"FS",     "OFS",      "ORS",     "RS",
                                                   "SUBSEP", "FILENAME", "CONVFMT", "OFMT"};

bool isStringSpecial(std::string_view n) {
  for (std::string_view s : stringSpecialNames)
    if (n == s) return true;
  return false;
}

// Built-ins whose calls yield a string: the expression contexts' one list.
bool isStringBuiltin(std::string_view n) {
  for (const std::string& b : stringBuiltinNames())
    if (b == n) return true;
  return false;
}

// Built-ins whose calls yield a number, as far as print needs to know: the
// rest print through their value handle, which is always right.
bool isNumericBuiltin(std::string_view n) {
  return oneOf(n, {"length", "index", "int", "sqrt", "sin", "cos", "exp", "log", "atan2", "split",
                   "match", "sub", "gsub", "rand", "srand", "system", "close", "fflush"});
}

std::string redirMode(RedirectKind k) { return std::to_string(static_cast<int>(k)); }

std::string printSubstrCall(const Node* a, LowerCtx& cx) {
  if (a->kind() != nkCall || !a->callIsBuiltin() || a->callName() != "substr") return "";
  const NodeList& args = a->callArgs();
  if (args.size() != 2 && args.size() != 3) return "";
  // These entries read the string after the bounds, or in C's order: when
  // that could matter the general form keeps the order.
  if (nodesNeedOrder(args, *cx.analysis)) return "";
  std::string n = std::to_string(args.size());
  const Node* x = args[0].get();
  std::string head;
  const int* slot = nullptr;
  if (x && x->kind() == nkVar && (slot = cx.localSlots.find(x->varName())) && *slot >= 0)
    head = "ombrix_print_substr_l" + n + "(" + std::to_string(*slot);
  else if (x && x->kind() == nkVar && !x->varIsBuiltinScalar() &&
           !isSpecialScalarName(x->varName()) && (slot = cx.varSlots->find(x->varName())) &&
           *slot >= 0)
    head = "ombrix_print_substr_g" + n + "(" + std::to_string(*slot);
  else
    head = "ombrix_print_substr_ns" + n + "(" + nstrCtx(x, cx);
  head += ", " + emitExpr(args[1].get(), cx);
  if (args.size() == 3) head += ", " + emitExpr(args[2].get(), cx);
  return head + ")";
}

std::string printArgStr(const Node* a, LowerCtx& cx) {
  if (isNativeIntExpr(a, cx.fnName, *cx.analysis, cx.localSlots))
    return "ombrix_int_to_str(" + emitIntCtx(a, cx) + ")";
  return "ombrix_vh_ostr(" + vHandle(a, cx) + ")";
}

void emitPrintArgs(const NodeList& args, LowerCtx& cx) {
  cx.line("ombrix_print_begin();");
  for (const NodeRef& a : args) {
    if (isNativeIntExpr(a.get(), cx.fnName, *cx.analysis, cx.localSlots))
      cx.line("ombrix_print_arg(ombrix_v_str(ombrix_int_to_str(" + emitIntCtx(a.get(), cx) +
              ")));");
    else if (a->kind() == nkField && a->fldExpr() && a->fldExpr()->kind() == nkNumber)
      // A field's text straight from the record: no value handle.
      cx.line("ombrix_print_arg_field(" + fieldNumText(a->fldExpr().get(), cx) + ");");
    else
      cx.line("ombrix_print_arg(" + vHandle(a.get(), cx) + ");");
  }
}

void stmtPrintOne(const Node* a, LowerCtx& cx) {
  if (!a) throw CEmitUnsupported("unsupported print argument kind: nil");
  std::string s = printSubstrCall(a, cx);
  if (!s.empty()) return cx.line(s + ";");
  if (isNativeIntExpr(a, cx.fnName, *cx.analysis, cx.localSlots))
    return cx.line("ombrix_print_str(ombrix_int_to_str(" + emitIntCtx(a, cx) + "));");
  if (std::string q = foldedExactIntDiv(a); !q.empty())
    return cx.line("ombrix_print_str(ombrix_int_to_str(" + q + "));");
  // Exact, or by 0 or -1 the float quotient: its value decides the text.
  if (const Node* d = runDivisorDiv(a, cx))
    return cx.line("ombrix_vh_print(" + runDivisorText(d, cx, 'v') + ");");
  switch (a->kind()) {
    case nkVar: {
      const std::string& v = a->varName();
      checkNotUnsupportedBuiltin(v);
      if (const int* l = cx.localSlots.find(v)) {
        if (isNativeNumLocal(v, cx.fnName, *cx.analysis, cx.localSlots))
          return cx.line("ombrix_print_num(" + nativeLocalCName(v, cx.localSlots) + ");");
        return cx.line("ombrix_l_print(" + std::to_string(*l) + ");");
      }
      if (isStringSpecial(v)) {
        // A number stored there prints through OFMT.
        if (specialMayHoldValue(v)) return cx.line("ombrix_vh_print(" + vHandle(a, cx) + ");");
        if (std::string t = textSpecialNStr(v); !t.empty() && specialMayHoldNul(v))
          return cx.line("ombrix_print_nstr(" + t + ");");
        return cx.line("ombrix_print_str(" + strCtx(a, cx) + ");");
      }
      if (counterMayKeepText(v, cx)) return cx.line("ombrix_vh_print(" + vHandle(a, cx) + ");");
      if (isSpecialScalarName(v)) return cx.line("ombrix_print_num(" + emitExpr(a, cx) + ");");
      if (isNativeNumGlobal(v, *cx.analysis, *cx.varSlots))
        return cx.line("ombrix_print_num(" + nativeGlobalCName(v, *cx.varSlots) + ");");
      const int* g = cx.varSlots->find(v);
      if (!g) throw CEmitUnsupported("unregistered variable: " + v);
      return cx.line("ombrix_g_print(" + std::to_string(*g) + ");");
    }
    case nkIndex:
      if (isArrayElemRead(a, cx)) return cx.line("ombrix_vh_print(" + vHandle(a, cx) + ");");
      return cx.line("ombrix_print_str(" + printArgStr(a, cx) + ");");
    case nkField: {
      const Node* f = a->fldExpr().get();
      if (f && f->kind() == nkNumber && f->numVal() == 0) return cx.line("ombrix_print_record();");
      // The number itself goes to the runtime, which converts it as the
      // interpreter does: $1e10 is an out-of-range field there, not a
      // field number cut to an int.
      return cx.line("ombrix_field_print_num(" + emitExpr(f, cx) + ");");
    }
    case nkCall:
      if (!a->callIsBuiltin()) return cx.line("ombrix_vh_print(" + vHandle(a, cx) + ");");
      checkBuiltinSupported(a->callName());
      if (isNumericBuiltin(a->callName()))
        return cx.line("ombrix_print_num(" + emitBuiltinCallNum(a, cx) + ");");
      if (isStringBuiltin(a->callName())) {
        // With the length where the call gives it: the text may hold NUL bytes.
        if (std::string t = emitBuiltinCallNStr(a, cx); !t.empty())
          return cx.line("ombrix_print_nstr(" + t + ");");
        return cx.line("ombrix_print_str(" + emitBuiltinCallStr(a, cx) + ");");
      }
      return cx.line("ombrix_vh_print(" + vHandle(a, cx) + ");");
    default:
      break;
  }
  if (isHugeExactInt(a)) return cx.line("ombrix_vh_print(" + vHandle(a, cx) + ");");
  // An integer field holds 64 bits that a double would round.
  if (isIntFieldRead(a)) return cx.line("ombrix_vh_print(" + vHandle(a, cx) + ");");
  if (mayBeNumeric(a, cx)) return cx.line("ombrix_print_num(" + emitExpr(a, cx) + ");");
  switch (a->kind()) {
    case nkString:
    case nkConcat:
      // With the length: the text may hold NUL bytes.
      return cx.line("ombrix_print_nstr(" + nstrCtx(a, cx) + ");");
    case nkBinary:  // an overloaded operator: its result may be a struct
    case nkTernary:
    case nkLambda:
    case nkInvoke:
    case nkCollectionLit:
    case nkCoerce:
    case nkFieldAccess:
    case nkHatch:
    case nkSlice:
    case nkAssign:  // what the target holds, an exact integer too
      return cx.line("ombrix_vh_print(" + vHandle(a, cx) + ");");
    default:
      throw CEmitUnsupported("unsupported print argument kind: " +
                             std::string(nodeKindName(a->kind())));
  }
}

bool litFmtFits(std::string_view fmt, int64_t n) {
  LitFmt plan = compileLitFmt(fmt);
  return plan.ok && plan.argCount == n;
}

}  // namespace

void stmtPrint(const Node* node, LowerCtx& cx) {
  const NodeList& args = node->prArgs();
  if (node->prRedirect() == rkNone) {
    if (args.empty()) return cx.line("ombrix_print_record();");
    if (args.size() == 1) return stmtPrintOne(args[0].get(), cx);
    emitPrintArgs(args, cx);
    return cx.line("ombrix_print_end();");
  }
  std::string target = strCtx(node->prTarget().get(), cx);
  std::string mode = redirMode(node->prRedirect());
  // `print $0` alone writes the record as it stands, whatever type a store gave it.
  const Node* f =
      args.size() == 1 && args[0]->kind() == nkField ? args[0]->fldExpr().get() : nullptr;
  if (args.empty() || (f && f->kind() == nkNumber && f->numVal() == 0))
    return cx.line("ombrix_redir_print_record(" + target + ", " + mode + ");");
  emitPrintArgs(args, cx);
  cx.line("ombrix_redir_print_end(" + target + ", " + mode + ");");
}

void stmtPrintf(const Node* node, LowerCtx& cx) {
  const NodeList& args = node->pfArgs();
  if (args.empty()) throw CEmitUnsupported("printf expects at least 1 argument");
  const Node* f = args[0].get();
  size_t n = args.size();
  auto pushes = [&] {
    std::string p = "ombrix_pf_begin()";
    for (size_t i = 1; i < n; ++i) p += ", ombrix_pf_push(" + vHandle(args[i].get(), cx) + ")";
    return p;
  };
  if (node->pfRedirect() != rkNone) {
    // The format, the values, then the target, each once and in that order.
    FirstFormat ff = bindFormatFirst(args, cx);
    std::string p = pushes();
    std::string t = strCtx(node->pfTarget().get(), cx);
    std::string r = freshTemp("__ombrix_pfout");
    return cx.line("{ " + ff.decl + "ombrix_nstr_t " + r + " = (" + p + ", ombrix_sprintf_do_n(" +
                   ff.text + ")); ombrix_redir_write_nstr(" + t + ", " +
                   redirMode(node->pfRedirect()) + ", " + r + "); }");
  }
  bool lit = f && f->kind() == nkString;
  if (n == 1 && lit && f->strVal().find('%') == std::string::npos &&
      f->strVal().find('\0') == std::string::npos)
    return cx.line("ombrix_printf_raw(" + strCtx(f, cx) + ");");
  if (n == 2 && lit && f->strVal() == "%c") {
    const Node* a = args[1].get();
    // Only a value known to be a number is a character code; a string
    // prints its first character. Both go through the runtime's writer.
    if (isNativeNumExpr(a, cx))
      return cx.line("ombrix_printf_char_num((double)(" + emitExpr(a, cx) + "));");
    return cx.line("ombrix_printf_char_direct(" + vHandle(a, cx) + ");");
  }
  if ((n == 2 || n == 3) && lit && f->strVal().find('\0') == std::string::npos &&
      litFmtFits(f->strVal(), static_cast<int64_t>(n - 1))) {
    std::string h0 = vHandle(args[1].get(), cx);
    std::string h1 = n == 3 ? vHandle(args[2].get(), cx) : "0";
    return cx.line("{ int pfh0 = " + h0 + "; int pfh1 = " + h1 + "; ombrix_printf_lit(" +
                   strCtx(f, cx) + ", " + std::to_string(n - 1) + ", pfh0, pfh1); }");
  }
  std::string p = pushes();
  // A literal that fits its arguments is parsed once, by the runtime.
  if (lit && f->strVal().find('\0') == std::string::npos &&
      litFmtFits(f->strVal(), static_cast<int64_t>(n - 1)))
    return cx.line("(" + p + ", ombrix_printf_do_lit(" + strCtx(f, cx) + "));");
  // The format keeps its length: a NUL byte in it is output.
  FirstFormat ff = bindFormatFirst(args, cx);
  if (ff.decl.empty()) return cx.line("(" + p + ", ombrix_printf_do_n(" + ff.text + "));");
  cx.line("{ " + ff.decl + "(" + p + ", ombrix_printf_do_n(" + ff.text + ")); }");
}

}  // namespace ombrix
