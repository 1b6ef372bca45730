// The entry of the for-header clause lowering: dispatch by clause kind and
// assignment target, the storage-class choice of a variable target, and
// the record-field and struct-field targets.
#include "codegen/c/loops/c_loop_header.hpp"

#include "codegen/c/analysis/c_analysis.hpp"
#include "codegen/c/analysis/c_native.hpp"
#include "codegen/c/c_names.hpp"
#include "codegen/c/calls/c_builtins.hpp"
#include "codegen/c/cemit_error.hpp"
#include "codegen/c/cemit_state.hpp"
#include "codegen/c/expr/c_expr.hpp"
#include "codegen/c/expr/c_expr_internal.hpp"
#include "codegen/c/loops/c_loops.hpp"

namespace ombrix {

namespace {

// Names forHdrVarAssign sends to forHdrSpecialAssign. NR and FNR are left out on purpose: they
// have a branch of their own there, through the ordinary assignment expression.
bool isHeaderSpecial(std::string_view n) {
  static constexpr std::string_view kNames[] = {"NF",     "FS",      "RS",      "OFS",
                                                "ORS",    "ARGC",    "OFMT",    "RSTART",
                                                "SUBSEP", "RLENGTH", "CONVFMT", "FILENAME"};
  for (std::string_view s : kNames)
    if (n == s) return true;
  return false;
}

// A missing value becomes the text "0.0", so the compound builders below always have an operand to
// paste in.
std::string valueOrZero(const Node* v, LowerCtx& cx) { return v ? emitExpr(v, cx) : "0.0"; }

// The field number, taken saturating (the interpreter's range errors
// included), "0" for the literal 0.
std::string fieldIndexText(const Node* e, LowerCtx& cx) {
  // The exact text "0" doubles as a mark: forHdrFieldAssign compares against it to see that the
  // field number needs no temporary. A variable that happens to hold 0 does not get it, since the
  // test is on the literal.
  if (e && e->kind() == nkNumber && e->numVal() == 0) return "0";
  return fieldNumText(e, cx, true);
}

}  // namespace

// For x += f(), where the call may have effects, the result has the shape ({ double __ombrix_rhs =
// (f()); (x += (__ombrix_rhs)); }). For x += 1 it is just build's own text. The temporary is a
// double, so this suits numeric operands only; handles and strings need another route.
std::string forHdrCompound(const Node* value, const std::string& valueText,
                           const std::function<std::string(const std::string&)>& build,
                           LowerCtx& cx) {
  if (!mayHaveEffects(value, *cx.analysis)) return build(valueText);
  return "({ double __ombrix_rhs = (" + valueText + "); " + build("__ombrix_rhs") + "; })";
}

// Turns one clause into C text, choosing by node kind and, for an assignment, by target kind. A
// form with no single-expression rendering throws CEmitUnsupported instead of yielding partial
// text, so a new target kind must be added to the switch before it can be emitted.
std::string emitForHeaderExpr(const Node* n, LowerCtx& cx) {
  // An absent clause gives empty text, which C accepts in a for header, as in for (;;).
  if (!n) return "";
  if (n->kind() == nkExprStmt) {
    n = n->esExpr().get();
    if (!n) return "";
  }
  switch (n->kind()) {
    case nkLet:
      return forHdrLet(n, cx);
    case nkPreIncr:
    case nkPostIncr:
    case nkPreDecr:
    case nkPostDecr: {
      // A step of a frozen variable is refused before it runs, as anywhere.
      bool up = n->kind() == nkPreIncr || n->kind() == nkPostIncr;
      const Node* t = n->incrTarget().get();
      // The step text is built first and wrapped afterwards. Only a variable target gets the
      // frozen guard here; elements, record fields and struct fields are returned as they come. A
      // null target has already thrown inside forHdrIncDec.
      std::string r = forHdrIncDec(n, cx, up);
      return t && t->kind() == nkVar ? withFrozenStoreGuard(t->varName(), r, cx) : r;
    }
    case nkAssign: {
      const Node* t = n->asgnTarget().get();
      if (!t) throw CEmitUnsupported("unsupported nil assignment target in for header");
      switch (t->kind()) {
        case nkVar:
          return withFrozenAssignGuard(n, forHdrVarAssign(n, cx), cx);
        case nkField:
          return forHdrFieldAssign(n, cx);
        case nkIndex:
          return forHdrIndexAssign(n, cx);
        case nkFieldAccess:
          return forHdrFieldAccessAssign(n, cx);
        default:
          throw CEmitUnsupported("unsupported assignment target in for header");
      }
    }
    default:
      // This is the path of a bare condition such as i < 10. A kind that cannot be numeric is
      // refused by name.
      if (mayBeNumeric(n, cx)) return emitExpr(n, cx);
      throw CEmitUnsupported("unsupported expression in for header: " +
                             std::string(nodeKindName(n->kind())));
  }
}

// The order of the tests decides the storage class. Special names come first, then native and
// boxed locals, then globals, so a local hides a global of the same name. Moving a global test
// above the test of ls would make such a store hit the wrong variable.
std::string forHdrVarAssign(const Node* n, LowerCtx& cx) {
  const std::string& name = n->asgnTarget()->varName();
  const Node* v = n->asgnValue().get();
  const AnalysisResult& an = *cx.analysis;
  if (isHeaderSpecial(name)) return forHdrSpecialAssign(n, cx);
  // A local called NR or FNR fails this test and is treated as any other local. The cast drops the
  // value, which a header clause does not need.
  if ((name == "NR" || name == "FNR") && !cx.localSlots.find(name))
    return "(void)" + emitAssignExprC(n, cx);
  checkNotWriteBuiltin(name);
  // The scope object lives until the return, so it covers the value text emitted by all the
  // branches below, but not the special variables handled above.
  DoubleArithScope doubles(n, cx);
  const int* ls = cx.localSlots.find(name);
  // An integer let and an integer parameter both live in a C integer variable. The type name goes
  // along because forHdrIntAssign has to fit the result to that width.
  if (isIntLet(name, an, cx.localSlots) || (ls && isIntParam(cx.fnName, size_t(*ls), an)))
    return forHdrIntAssign(n, cx, nativeLocalCName(name, cx.localSlots),
                           nativeIntTypeOf(name, cx.fnName, cx));
  if (isNativeNumLocal(name, cx.fnName, an, cx.localSlots)) {
    std::string c = nativeLocalCName(name, cx.localSlots);
    return forHdrCompound(
        v, valueOrZero(v, cx),
        [&](const std::string& t) { return forHdrF32Assign(n->asgnOp(), c, t, name, cx); }, cx);
  }
  // Tested before the plain slot lookup below, so a struct local that also has a slot is stored
  // field by field and not as one boxed value.
  if (cemitState().structLocals.contains(name)) return forHdrStructLocalAssign(n, cx);
  if (ls) return forHdrLocalAssign(n, cx);
  // The recorded type gives the width, with i64 when none is recorded. The finished store is then
  // passed through withIntGlobalSyncDiscarded, as forHdrIncDecVar also does for a step of such a
  // global.
  if (an.nativeIntGlobals.contains(name)) {
    const std::string* t = an.nativeIntTypes.find(name);
    return withIntGlobalSyncDiscarded(
        name, forHdrIntAssign(n, cx, nativeGlobalCName(name, *cx.varSlots), t ? *t : "i64"),
        *cx.varSlots);
  }
  if (isNativeNumGlobal(name, an, *cx.varSlots)) {
    std::string c = nativeGlobalCName(name, *cx.varSlots);
    return forHdrCompound(
        v, valueOrZero(v, cx),
        [&](const std::string& t) { return forHdrF32Assign(n->asgnOp(), c, t, name, cx); }, cx);
  }
  return forHdrGlobalAssign(n, cx);
}

// A plain store picks one of three runtime setters from the static kind of the value: a handle
// (vh), a C string (str) or a double (num). So $2 = "a" "b" uses str, $2 = i + 1 uses num and $2 =
// x uses vh, because x may hold either a string or a number. A compound store is always numeric.
std::string forHdrFieldAssign(const Node* n, LowerCtx& cx) {
  const Node* v = n->asgnValue().get();
  std::string fi = fieldIndexText(n->asgnTarget()->fldExpr().get(), cx);
  AssignOp op = n->asgnOp();
  if (op == aoAssign) {
    if (!v) return "ombrix_setfield_num(" + fi + ", 0.0)";
    NodeKind k = v->kind();
    std::string head = "ombrix_setfield_";
    std::string text, ctype;
    if (k == nkVar || k == nkField || k == nkCall) {
      head += "vh";
      text = vHandle(v, cx);
      ctype = "int";
    } else if (k == nkString || k == nkConcat) {
      head += "str";
      text = strCtx(v, cx);
      ctype = "const char*";
    } else if (mayBeNumeric(v, cx) && !isArrayElemRead(v, cx)) {
      // An array element read is kept out of this branch although it may be numeric. It takes the
      // handle branch below, so that an element holding text is stored as text.
      head += "num";
      text = emitExpr(v, cx);
      ctype = "double";
    } else {
      head += "vh";
      text = vHandle(v, cx);
      ctype = "int";
    }
    // A plain store takes the value before the field number, as the
    // interpreter does ($(i++) = i stores the old i).
    if (fi != "0" && k != nkNumber && k != nkString)
      return "({ " + ctype + " __ombrix_fv = (" + text + "); " + head + "(" + fi +
             ", __ombrix_fv); })";
    // With the literal field 0 or a literal value the order of the two arguments cannot be
    // observed, so no temporary is spent.
    return head + "(" + fi + ", " + text + ")";
  }
  std::string vt = valueOrZero(v, cx);
  // The lambda captures fi by reference and mentions it twice, once to read the old field and once
  // to store the new one.
  auto build = [&](const std::string& rhs) {
    return "ombrix_setfield_num(" + fi + ", " +
           numCompoundExpr(op, "ombrix_field_num(" + fi + ")", rhs) + ")";
  };
  if (fi != "0") {
    // One evaluation of the field number for both the read and the store.
    std::string pre = "int __ombrix_fx = (" + fi + "); ";
    // Reassigning fi here changes what build prints: from now on both the read and the store name
    // the temporary. For $(i++) += 2 the index is thus stepped once, not twice.
    fi = "__ombrix_fx";
    // Here the field number runs before the value, the reverse of the plain store above, and the
    // old field is read last.
    if (mayHaveEffects(v, *cx.analysis))
      return "({ " + pre + "double __ombrix_rhs = (" + vt + "); " + build("__ombrix_rhs") + "; })";
    return "({ " + pre + build(vt) + "; })";
  }
  return forHdrCompound(v, vt, build, cx);
}

// A field of a scalar-replaced struct local is a C variable of its own, so the store is written
// directly by the field's representation. Any other object goes through its handle and
// emitStructOpCall.
std::string forHdrFieldAccessAssign(const Node* n, LowerCtx& cx) {
  const Node* t = n->asgnTarget().get();
  const Node* obj = t->faTarget().get();
  const std::string& f = t->faField();
  const Node* v = n->asgnValue().get();
  AssignOp op = n->asgnOp();
  const CEmitState& st = cemitState();
  if (obj && obj->kind() == nkVar && st.structLocals.contains(obj->varName())) {
    const std::string& l = obj->varName();
    const std::string& sname = *st.structLocals.find(l);
    FieldRepr r = structFieldRepr(sname, f);
    std::string c = scalarFieldCName(l, f, cx.localSlots);
    OverflowMode m = n->overflowMode;
    switch (r.kind) {
      case frFloat:
        return forHdrCompound(
            v, valueOrZero(v, cx),
            [&](const std::string& x) { return forHdrDoubleAssign(op, c, x); }, cx);
      case frInt: {
        // The operand is converted to the field's integer type first; a missing one counts as 0LL.
        // The fallback for /=, ^= and a literal zero modulus does not use w: it emits the operand
        // again as a double.
        std::string w =
            v ? emitIntConversion(v, r.typeName, m, cx, n, TypeMode::fail, nullptr) : "0LL";
        std::string nv;
        // Add, subtract and multiply stay in integers under the statement's overflow mode, as does
        // %= unless its operand is a literal zero. What remains is computed in doubles and brought
        // back by ombrix_int_from_double, with the source position.
        if (op == aoAssign)
          nv = w;
        else if (op == aoAdd || op == aoSub || op == aoMul)
          nv = cemitNativeOpCode(op == aoAdd ? boAdd : op == aoSub ? boSub : boMul, c, w, m, n);
        else if (op == aoMod && !isZeroLiteral(v))
          nv = cIntModExpr(c, w);
        else
          nv = "ombrix_int_from_double(" +
               numCompoundExpr(op, "(double)(" + c + ")", valueOrZero(v, cx)) + ", " +
               intNormalizeCode(r.typeName) + ", " + (m == omWrap ? "1" : "0") + ", " +
               cSrcLocArgs(n) + ")";
        // All the operators meet here, so the declared width is enforced in one place.
        return "(" + c + " = " + emitIntNarrow(nv, r.typeName, m, n) + ")";
      }
      case frStr:
        if (op != aoAssign)
          throw CEmitUnsupported(
              "compound assignment to a scalar-replaced `str` struct field: " + l + "." + f);
        return "(" + c + " = " + nstrCtx(v, cx) + ")";
      default:
        // A field without a native representation holds a handle. A plain store replaces the
        // handle; a compound one reads it as a number and boxes the result anew.
        if (op == aoAssign) return "(" + c + " = " + vHandle(v, cx) + ")";
        return forHdrCompound(
            v, valueOrZero(v, cx),
            [&](const std::string& x) {
              return "(" + c + " = ombrix_v_num(" +
                     numCompoundExpr(op, "ombrix_vh_num(" + c + ")", x) + "))";
            },
            cx);
    }
  }
  // Indexed by the AssignOp value, so the entries must stay in the order of that enum.
  static constexpr std::string_view kOps[] = {"=", "+=", "-=", "*=", "/=", "%=", "^="};
  std::string h =
      op == aoAssign || op == aoPow ? vHandle(obj, cx) : fieldCompoundTarget(vHandle(obj, cx), f);
  std::string vh = op == aoAssign ? vHandle(v, cx) : fieldCompoundOperand(v, cx);
  // C leaves the order in which call arguments are evaluated open. When the value may have
  // effects, both handles are therefore bound to temporaries, the object first and the value
  // second.
  if (mayHaveEffects(v, *cx.analysis))
    return "({ int __ombrix_st = (" + h + "); int __ombrix_sv = (" + vh + "); " +
           emitStructOpCall("__ombrix_st", f, kOps[op], "__ombrix_sv") + "; })";
  return emitStructOpCall(h, f, kOps[op], vh);
}

}  // namespace ombrix
