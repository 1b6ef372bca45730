// split, match, sub and gsub in numeric context, and regex operands as the
// runtime's regex ids: a literal is compiled by the runtime from its text
// once, any other operand converted from its value at run time. sub and
// gsub reach their target by slot, never by value.
#include <algorithm>

#include "codegen/c/analysis/c_analysis.hpp"
#include "codegen/c/c_names.hpp"
#include "codegen/c/calls/c_builtin_internal.hpp"
#include "codegen/c/calls/c_builtins.hpp"
#include "codegen/c/cemit_error.hpp"
#include "codegen/c/cemit_state.hpp"
#include "codegen/c/expr/c_expr.hpp"
#include "codegen/c/expr/c_expr_internal.hpp"
#include "frontend/registry/shown_names.hpp"
#include "frontend/tree/syntax_records.hpp"

namespace ombrix {

namespace {

BArg argR(const Node* call, size_t i, LowerCtx& cx) {
  const Node* n = call->callArgs()[i].get();
  return {"int", emitReId(n, cx), n, n->kind() != nkRegex};
}

}  // namespace

std::string emitReId(const Node* re, LowerCtx& cx) {
  if (!re) throw CEmitUnsupported("nil regex node");
  if (re->kind() == nkRegex) {
    const std::string& t = re->reText();
    // A NUL byte written into the pattern itself would end its C text.
    if (t.find('\0') != std::string::npos)
      return "ombrix_reid_of_value(ombrix_nstr_box(" + nstrLiteral(t) + "))";
    if (cx.regexHoists) {
      std::vector<std::string>& lits = *cx.regexHoists;
      size_t i = size_t(std::find(lits.begin(), lits.end(), t) - lits.begin());
      if (i == lits.size()) lits.push_back(t);
      return "__awk_re_" + std::to_string(i);
    }
    return "ombrix_re_lit(" + cStrLit(t) + ")";
  }
  return "ombrix_reid_of_value(" + vHandle(re, cx) + ")";
}

std::string emitBuiltinSplitNum(const Node* call, LowerCtx& cx) {
  const NodeList& args = call->callArgs();
  if (args.size() != 2 && args.size() != 3)
    throw CEmitUnsupported("split expects 2 or 3 arguments");
  const Node* a = args[1].get();
  if (!a || a->kind() != nkVar)
    throw CEmitUnsupported("split second argument must be a bare array name");
  checkNotWriteBuiltin(a->varName());
  std::string arr = arrSlotExpr(a->varName(), cx);
  BArg subject = argN(call, 0, cx);
  BArg slot = fixedArg("int", arr);
  if (args.size() == 2)
    return builtinCall("ombrix_bi_split_nstr(",
                       {subject, slot, fixedArg("", "ombrix_nstr_of_cstr(ombrix_default_fs())")},
                       ")", cx);
  if (args[2]->kind() == nkRegex)
    return builtinCall("ombrix_bi_split_re_nstr(", {subject, slot, argR(call, 2, cx)}, ")", cx);
  // Any separator but a string may be a regex value, which splits by its
  // pattern rather than its text ("." matches every byte).
  if (args[2]->kind() != nkString && args[2]->kind() != nkConcat)
    return builtinCall("ombrix_bi_split_vh_nstr(", {subject, slot, argH(call, 2, cx)}, ")", cx);
  return builtinCall("ombrix_bi_split_nstr(", {subject, slot, argN(call, 2, cx)}, ")", cx);
}

std::string emitBuiltinMatchNum(const Node* call, LowerCtx& cx) {
  const NodeList& args = call->callArgs();
  if (args.size() != 2) throw CEmitUnsupported("match expects 2 arguments");
  auto [l, g] = builtinArgSlot(args[0].get(), cx);
  BArg re = argR(call, 1, cx);
  // The interpreter reads the string before the regex: a slot read by the
  // call comes after it, so a regex with effects takes the value form.
  bool slotOk = !mayHaveEffects(args[1].get(), *cx.analysis);
  if (slotOk && l >= 0) return "ombrix_l_match(" + std::to_string(l) + ", " + re.text + ")";
  if (slotOk && g >= 0) return "ombrix_g_match(" + std::to_string(g) + ", " + re.text + ")";
  return builtinCall("ombrix_bi_match_nstr(", {argN(call, 0, cx), re}, ")", cx);
}

std::string emitBuiltinSubNum(const Node* call, LowerCtx& cx) {
  const NodeList& args = call->callArgs();
  const std::string& name = call->callName();
  if (args.size() != 2 && args.size() != 3)
    throw CEmitUnsupported(name + " expects 2 or 3 arguments");
  BArg flag = fixedArg("int", name == "gsub" ? "1" : "0");
  BArg re = argR(call, 0, cx);
  // The replacement, and an element's key, keep their length: NUL bytes in
  // them are text.
  BArg repl = argN(call, 1, cx);
  const Node* t = args.size() == 3 ? args[2].get() : nullptr;
  if (!t) return builtinCall("ombrix_sub_rec_n(", {re, repl, flag}, ")", cx);
  switch (t->kind()) {
    case nkVar: {
      const std::string& v = t->varName();
      checkNotWriteBuiltin(v);
      if (std::string c = nativeIntVarCName(v, cx); !c.empty()) {
        // An integer's text is replaced in the scratch slot and stored back
        // as the interpreter stores a text into the integer.
        cemitState().getlineScratchSlot = true;
        std::string d = std::to_string(cx.varSlots->size());
        std::string r = freshTemp("__ombrix_sr");
        std::string s = freshTemp("__ombrix_ss");
        std::string n = freshTemp("__ombrix_sn");
        std::string sub =
            "({ ombrix_g_set_nstr(" + d + ", ombrix_nstr_of_cstr(ombrix_int_to_str(" + c +
            "))); double " + n + " = ombrix_sub_var_n(" + r + ", " + s + ", " + d + ", " +
            flag.text + "); if (" + n + " >= 1) { " +
            emitIntTextStore(v, "ombrix_nstr_of_vh(ombrix_v_slot(" + d + "))", t, cx) + " } " + n +
            "; })";
        std::string f = frozenFlagOf(v, cx);
        if (!f.empty())
          sub = f + " ? ombrix_sub_frozen_n(" + r + ", " + s + ", " + vHandle(t, cx) + ", " +
                flag.text + ", " + nameLit(shownName(v)) + ") : " + sub;
        return "({ int " + r + " = " + re.text + "; ombrix_nstr_t " + s + " = " + repl.text + "; " +
               sub + "; })";
      }
      if (std::string f = frozenFlagOf(v, cx); !f.empty()) {
        // A frozen variable fails once something would be replaced in it.
        std::string r = freshTemp("__ombrix_sr");
        std::string s = freshTemp("__ombrix_ss");
        bool local = cx.localSlots.find(v) != nullptr;
        std::string slot = std::to_string(local ? *cx.localSlots.find(v) : *cx.varSlots->find(v));
        return "({ int " + r + " = " + re.text + "; ombrix_nstr_t " + s + " = " + repl.text + "; " +
               f + " ? ombrix_sub_frozen_n(" + r + ", " + s + ", " + vHandle(t, cx) + ", " +
               flag.text + ", " + nameLit(shownName(v)) +
               ") : " + (local ? "ombrix_sub_local_n(" : "ombrix_sub_var_n(") + r + ", " + s +
               ", " + slot + ", " + flag.text + "); })";
      }
      if (const int* s = cx.localSlots.find(v)) {
        if (!cx.fnName.empty() && isArrayParam(cx.fnName, v, *cx.analysis))
          throw CEmitUnsupported("sub/gsub target cannot be an array parameter: " + v);
        if (builtinArgSlot(t, cx).first < 0)
          throw CEmitUnsupported("sub/gsub target held in a C variable: " + v);
        return withTextFlagSet(
            v,
            builtinCall("ombrix_sub_local_n(",
                        {re, repl, fixedArg("int", std::to_string(*s)), flag}, ")", cx),
            " >= 1", cx);
      }
      if (const int* s = cx.varSlots->find(v)) {
        if (!isSpecialScalarName(v) && builtinArgSlot(t, cx).second < 0)
          throw CEmitUnsupported("sub/gsub target held in a C variable: " + v);
        return builtinCall("ombrix_sub_var_n(",
                           {re, repl, fixedArg("int", std::to_string(*s)), flag}, ")", cx);
      }
      throw CEmitUnsupported("unregistered scalar variable in sub/gsub: " + v);
    }
    case nkIndex: {
      checkNotWriteBuiltin(t->idxArr());
      if (isValueElemBase(t->idxArr(), cx)) {
        // The regex and the replacement first, then the element's keys.
        std::string r = freshTemp("__ombrix_sr");
        std::string s = freshTemp("__ombrix_ss");
        ValueElemParts p = bindValueElem(t->idxArr(), t->idxIndices(), cx);
        return "({ int " + r + " = " + re.text + "; ombrix_nstr_t " + s + " = " + repl.text + "; " +
               p.pre + "ombrix_sub_value_elem_n(" + r + ", " + s + ", " + p.holder + ", " + p.keys +
               ", " + flag.text + "); })";
      }
      std::string arr = arrSlotExpr(t->idxArr(), cx);
      BArg key{"ombrix_nstr_t", subscriptKeyNStr(t->idxIndices(), cx), t};
      return builtinCall("ombrix_sub_arr_n(", {re, repl, fixedArg("int", arr), key, flag}, ")", cx);
    }
    case nkField: {
      const Node* f = t->fldExpr().get();
      BArg idx = f && f->kind() == nkNumber && f->numVal() == 0.0
                     ? fixedArg("int", "0")
                     : BArg{"int", fieldNumText(f, cx, true), f};
      return builtinCall("ombrix_sub_field_n(", {re, repl, idx, flag}, ")", cx);
    }
    default:
      throw CEmitUnsupported("unsupported target in sub/gsub: " +
                             std::string(nodeKindName(t->kind())));
  }
}

}  // namespace ombrix
