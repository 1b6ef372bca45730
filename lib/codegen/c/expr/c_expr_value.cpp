// The value-handle context: any expression as a C int naming a boxed
// runtime value, valid until the frame's next ombrix_v_reset(). Everything
// that is not natively typed, and every place that needs a value of any
// kind, goes through vHandle.
#include <cmath>
#include <cstdint>
#include <string>

#include "codegen/c/analysis/c_analysis.hpp"
#include "codegen/c/analysis/c_native.hpp"
#include "codegen/c/c_names.hpp"
#include "codegen/c/calls/c_builtin_internal.hpp"
#include "codegen/c/cemit_error.hpp"
#include "codegen/c/cemit_state.hpp"
#include "codegen/c/expr/c_expr.hpp"
#include "codegen/c/expr/c_expr_internal.hpp"

namespace ombrix {

namespace {

// The kind of name picks one of three routes: a value held by a variable, ARGV or ENVIRON, or an
// AWK array. isValueElemBase turns down the two special arrays and known arrays itself, so testing
// it first takes nothing away from the later routes. The C truth value is cast to double because
// ombrix_v_num boxes a number.
std::string vhInHandle(const Node* n, LowerCtx& cx) {
  const std::string& arr = n->inArr();
  if (isValueElemBase(arr, cx))
    return "ombrix_v_num((double)" + valueElemIn(arr, n->inIndices(), cx) + ")";
  if (arr == "ARGV" || arr == "ENVIRON")
    return "ombrix_v_num((double)" + specialArrayFn(arr, "in") + "(" +
           specialArrayKey(n->inIndices(), cx) + "))";
  checkNotUnsupportedBuiltin(arr);
  std::string slot = arrSlotExpr(arr, cx);
  // One KeyShape serves both the key text and the call. Working it out separately for the two
  // could pair a key of one form with a runtime entry meant for another.
  KeyShape shape = keyShapeOf(n->inIndices(), cx);
  std::string key = shapeKeyText(shape, n->inIndices(), cx);
  return "ombrix_v_num((double)" + emitArrayKeyCall("ombrix_a_in", slot, shape, key, "") + ")";
}

}  // namespace

// The tests before the switch must stay before it: many cases there go through emitExpr and
// ombrix_v_num, which carry the result as a double, while the early ones keep integers whole or
// tell an absent key from 0. The helpers that return text signal "not my case" with an empty
// string, and control falls on to the next test.
std::string vHandle(const Node* n, LowerCtx& cx) {
  if (!n) throw CEmitUnsupported("nil expression node for vHandle");
  // An absent key reads as the uninitialised value, which no number is.
  if (isTypedIntDictRead(n, cx)) {
    auto [kt, vt] = nativeMapTypes(n->idxArr(), cx.fnName, *cx.analysis);
    std::string h = vhSlotExpr(n->idxArr(), *cx.varSlots, cx.localSlots);
    // The first subscript is taken without a size test, so this relies on isTypedIntDictRead
    // having accepted the node. Only the key type matters from here on.
    const Node* k = n->idxIndices()[0].get();
    if (kt == "str") return "ombrix_dict_str_int_get_vh(" + h + ", " + strCtx(k, cx) + ")";
    return "ombrix_dict_int_int_get_vh(" + h + ", " + emitDictIntKey(k, cx) + ")";
  }
  // A native integer is boxed as a long long because a double holds every integer only up to 2^53:
  // 9007199254740993 would come back as 9007199254740992. When doubleArithText gives text, the
  // arithmetic is done in doubles and the result is boxed as a number instead.
  if (isNativeIntExpr(n, cx.fnName, *cx.analysis, cx.localSlots)) {
    if (std::string d = doubleArithText(n, cx); !d.empty()) return "ombrix_v_num(" + d + ")";
    return "ombrix_v_int((long long)(" + emitIntCtx(n, cx) + "))";
  }
  // An integer literal from 2^53 up, either sign, keeps every digit.
  if (std::string lit = exactValueLiteral(n); !lit.empty())
    return "ombrix_v_int((long long)(" + lit + "))";
  if (std::string q = foldedExactIntDiv(n); !q.empty())
    return "ombrix_v_int((long long)(" + q + "))";
  if (const Node* d = runDivisorDiv(n, cx)) return runDivisorText(d, cx, 'v');
  switch (n->kind()) {
    case nkNumber:
      // Past 2^63 the digits a u64 binds are the unsigned integer's.
      if (std::string u = unsignedWideLiteral(n); !u.empty()) return "ombrix_v_u64(" + u + ")";
      return "ombrix_v_num(" + emitExpr(n, cx) + ")";
    case nkString:
      return "ombrix_nstr_box(" + nstrLiteral(n->strVal()) + ")";
    case nkRegex:
    case nkMatch:
      return "ombrix_v_num((double)(" + cbool(n, cx) + "))";
    case nkVar:
      return vhVarHandle(n, cx);
    case nkField: {
      const Node* f = n->fldExpr().get();
      // A literal $0 gets the constant index directly. An index that merely evaluates to 0 at run
      // time still goes through fieldNumText.
      if (f && f->kind() == nkNumber && f->numVal() == 0) return "ombrix_v_field(0)";
      return "ombrix_v_field(" + fieldNumText(f, cx) + ")";
    }
    case nkIndex:
      return vhIndexHandle(n, cx);
    case nkBinary:
      return vhBinaryHandle(n, cx);
    case nkConcat: {
      // The operands are handed over as one list, so the finished string is boxed once.
      NodeList ops;
      appendConcatOperands(n, ops);
      return "ombrix_nstr_box(" + emitConcatNStr(ops, cx) + ")";
    }
    case nkUnary: {
      UnOp op = n->unOp();
      // With dispatch the operand is passed as a handle, and the call's result is already a
      // handle, so it is not boxed again. Whatever is not uoNeg becomes a logical not here, which
      // relies on dispatchesUnaryAt accepting just those two operators.
      if (dispatchesUnaryAt(n, cx)) {
        std::string h = vHandle(n->unOperand().get(), cx);
        return (op == uoNeg ? "ombrix_dynop_neg(" : "ombrix_dynop_lnot(") + h + ")";
      }
      if (op == uoNot) return "ombrix_v_num((double)(" + cbool(n, cx) + "))";
      // The negated integer 0 is 0: no integer is -0.
      if (op == uoNeg && isIntArithOverInts(n, cx.fnName, *cx.analysis, cx.localSlots)) {
        // The temporary lets the result be tested and used while the operand runs once. In C -0.0
        // == 0 is true, so negating 0 yields 0.0, while negating 5 passes the test by and yields
        // -5.
        std::string t = freshTemp("__ombrix_neg");
        return "ombrix_v_num(({ double " + t + " = " + emitExpr(n, cx) + "; " + t +
               " == 0 ? 0.0 : " + t + "; }))";
      }
      return "ombrix_v_num(" + emitExpr(n, cx) + ")";
    }
    case nkPreIncr:
    case nkPreDecr:
    case nkPostIncr:
    case nkPostDecr:
      // Both helpers box an integer result without a trip through double and return empty text for
      // targets they don't handle. The first one takes elements of a collection of integers held
      // by a variable; what is left is stepped as a double by emitExpr.
      if (std::string e = valueElemStepIntVh(n, cx); !e.empty()) return e;
      if (std::string e = fieldStepIntVh(n, cx); !e.empty()) return e;
      return "ombrix_v_num(" + emitExpr(n, cx) + ")";
    case nkGetline:
    case nkGetval:
      return "ombrix_v_num(" + emitExpr(n, cx) + ")";
    case nkAssign:
      // The text is returned unboxed, so emitAssignExprC has to yield a value handle itself.
      return emitAssignExprC(n, cx);
    case nkTernary:
      // Both arms are lowered to handles, which gives the C conditional one type, int, even when
      // one arm is a string and the other a number. C evaluates just the chosen arm, so side
      // effects in the other do not happen.
      return "(" + cbool(n->ternCond().get(), cx) + " ? " + vHandle(n->ternThen().get(), cx) +
             " : " + vHandle(n->ternElse().get(), cx) + ")";
    case nkIn:
      return vhInHandle(n, cx);
    case nkCall:
      return vhCallHandle(n, cx);
    case nkLambda:
      return vhLambdaHandle(n, cx);
    case nkInvoke:
      return vhInvokeHandle(n, cx);
    case nkCollectionLit:
      return vhCollectionLitHandle(n, cx);
    case nkCoerce:
      // A u64 result comes back as a finished handle; passing it through coerceExprC and
      // ombrix_v_num would round large values to a double.
      if (std::string h = coerceU64HandleC(n, cx); !h.empty()) return h;
      return "ombrix_v_num(" + coerceExprC(n, cx) + ")";
    case nkFieldAccess:
      return vhFieldAccessHandle(n, cx);
    case nkHatch:
      return vhHatchHandle(n, cx);
    case nkSlice: {
      // C leaves the evaluation order of call arguments open, so the three operands go to
      // orderedCall with their C types and nodes instead of being pasted into one argument list.
      const Node* t = n->sliceTarget().get();
      const Node* a = n->sliceStart().get();
      const Node* b = n->sliceEnd().get();
      return orderedCall("ombrix_bytes_get_slice(",
                         {{"int", vHandle(t, cx), t},
                          {"double", emitExpr(a, cx), a},
                          {"double", emitExpr(b, cx), b}},
                         ")", cx);
    }
    default:
      throw CEmitUnsupported("unsupported expression kind in --emit-c: " +
                             std::string(nodeKindName(n->kind())));
  }
}

// Lookup runs from locals to special variables to globals, so a local hides a special or a global
// of the same name. A name found nowhere stops the emission instead of producing C that refers to
// an undeclared slot.
std::string vhVarHandle(const Node* n, LowerCtx& cx) {
  const std::string& v = n->varName();
  checkNotUnsupportedBuiltin(v);
  if (const int* slot = cx.localSlots.find(v)) {
    // A native local lives in a C double or integer variable, not in the runtime's slot, so its
    // current value is boxed from there. The same split is made for globals below.
    if (isNativeNumLocal(v, cx.fnName, *cx.analysis, cx.localSlots))
      return "ombrix_v_num(" + nativeLocalCName(v, cx.localSlots) + ")";
    return "ombrix_v_local(" + std::to_string(*slot) + ")";
  }
  static const std::pair<std::string_view, std::string_view> kSpecials[] = {
      {"NR", "ombrix_v_num(ombrix_nr())"},         {"NF", "ombrix_v_num(ombrix_nf())"},
      {"FNR", "ombrix_v_num(ombrix_fnr())"},       {"ARGC", "ombrix_v_num(ombrix_argc())"},
      {"RSTART", "ombrix_v_num(ombrix_rstart())"}, {"RLENGTH", "ombrix_v_num(ombrix_rlength())"},
  };
  // This has to come before the table, which would read NR as a plain number and lose a text
  // stored into it. Counter 0 is NR; any other name accepted by the test goes to counter 1.
  if (counterMayKeepText(v, cx)) return v == "NR" ? "ombrix_v_counter(0)" : "ombrix_v_counter(1)";
  // A text special reads back a number or an input text stored into it.
  if (int ts = textSpecialIndex(v); ts >= 0) return "ombrix_v_special(" + std::to_string(ts) + ")";
  for (const auto& [name, text] : kSpecials)
    if (v == name) return std::string(text);
  if (const int* slot = cx.varSlots->find(v)) {
    if (isNativeNumGlobal(v, *cx.analysis, *cx.varSlots))
      return "ombrix_v_num(" + nativeGlobalCName(v, *cx.varSlots) + ")";
    return "ombrix_v_slot(" + std::to_string(*slot) + ")";
  }
  throw CEmitUnsupported("unregistered scalar variable: " + v);
}

// Sources are tried from the most specific to the least: a typed map, ARGV or ENVIRON, an AWK
// array, and last a value held by a variable.
std::string vhIndexHandle(const Node* n, LowerCtx& cx) {
  const std::string& a = n->idxArr();
  const NodeList& idx = n->idxIndices();
  auto [kt, vt] = nativeMapTypes(a, cx.fnName, *cx.analysis);
  std::string fam = typedElemFamily(vt);
  // The typed reads take exactly one key, so a subscript such as m[i, j] skips this path even when
  // the map's types are known. Once the "num" family has returned, the remaining ones share the
  // string getters, chosen by key type.
  if (idx.size() == 1 && !fam.empty() && (kt == "str" || isIntDictKeyType(kt))) {
    std::string m = vhSlotExpr(a, *cx.varSlots, cx.localSlots);
    const Node* i0 = idx[0].get();
    // As a value an absent key is the empty value, not the number 0.
    if (fam == "num") return valueElemHandle(m, idx, cx);
    if (isIntDictKeyType(kt)) return "ombrix_bi_dict_i_str(" + m + ", " + emitExpr(i0, cx) + ")";
    return "ombrix_bi_dict_s_str(" + m + ", " + strCtx(i0, cx) + ")";
  }
  if (a == "ENVIRON" || a == "ARGV")
    return specialArrayFn(a, "v") + "(" + specialArrayKey(idx, cx) + ")";
  if (isKnownArray(a, cx)) {
    checkNotUnsupportedBuiltin(a);
    std::string slot = arrSlotExpr(a, cx);
    KeyShape shape = keyShapeOf(idx, cx);
    std::string key = shapeKeyText(shape, idx, cx);
    return emitArrayKeyCall("ombrix_v_arr", slot, shape, key, "");
  }
  // valueElemHolder throws for a name in neither slot table, so an unregistered name is reported
  // ahead of an empty subscript.
  std::string b = valueElemHolder(a, cx);
  if (idx.empty()) throw CEmitUnsupported("empty subscript indices");
  return valueElemHandle(b, idx, cx);
}

namespace {

// The uninitialised third argument goes only to a function that takes it.
std::string dispatchTail(std::string_view op, const LowerCtx& cx) {
  // A dispatch function with one or two parameters gets a plain closing parenthesis, and one with
  // three gets the extra argument. A function that is not found, or that lists no parameters, also
  // gets the extra argument.
  const FuncInfo* f = cx.analysis->functions.find("__trait_dispatch_" + std::string(op));
  return f && !f->params.empty() && f->params.size() < 3 ? ")" : ", ombrix_v_uninit())";
}

}  // namespace

std::string vhBinaryHandle(const Node* n, LowerCtx& cx) {
  BinOp op = n->binOp();
  const Node* l = n->binL().get();
  const Node* r = n->binR().get();
  // && and || are kept out because the dispatch path lowers both operands to handles that run
  // before the call, which would end short-circuiting. boPow has no case in the switch and goes on
  // to emitExpr.
  if (op != boPow && op != boAnd && op != boOr && dispatchesOperatorAt(n, cx)) {
    std::vector<COperand> ops = {{"int", vHandle(l, cx), l}, {"int", vHandle(r, cx), r}};
    switch (op) {
      case boAdd:
        return orderedCall("ombrix_dynop_add(", ops, ")", cx);
      case boSub:
        return orderedCall("ombrix_dynop_sub(", ops, ")", cx);
      case boMul:
        return orderedCall("ombrix_dynop_mul(", ops, ")", cx);
      case boDiv:
        return orderedCall("ombrix_dynop_div(", ops, ")", cx);
      case boMod:
        return orderedCall("ombrix_dynop_mod(", ops, ")", cx);
      // The four orderings share one compare implementation, whose handle is read as a number and
      // tested against zero. If it gives -1, < and <= box 1 while > and >= box 0. Equality and
      // inequality have their own calls, and their handles are returned as they are.
      case boLt:
        return "ombrix_v_num((double)(ombrix_vh_num(" +
               orderedCall("ombrix_dynop_cmp(", ops, ")", cx) + ") < 0.0))";
      case boLe:
        return "ombrix_v_num((double)(ombrix_vh_num(" +
               orderedCall("ombrix_dynop_cmp(", ops, ")", cx) + ") <= 0.0))";
      case boGt:
        return "ombrix_v_num((double)(ombrix_vh_num(" +
               orderedCall("ombrix_dynop_cmp(", ops, ")", cx) + ") > 0.0))";
      case boGe:
        return "ombrix_v_num((double)(ombrix_vh_num(" +
               orderedCall("ombrix_dynop_cmp(", ops, ")", cx) + ") >= 0.0))";
      case boEq:
        return orderedCall("ombrix_dynop_eq(", ops, ")", cx);
      case boNe:
        return orderedCall("ombrix_dynop_ne(", ops, ")", cx);
      case boBitAnd:
      case boBitOr: {
        // & and | mean something only for a struct: any other left operand
        // ends the run before the right one runs, as in the interpreter.
        const bool band = op == boBitAnd;
        // Binding the left handle to a temporary finishes it before the struct test, and the right
        // operand's text sits inside the dispatch call, after that test. The argument 0 stands for
        // & and 1 for |, the same as in the fallback further down.
        std::string t = freshTemp("__ombrix_opl");
        return "({ int " + t + " = (" + ops[0].text + "); if (!ombrix_is_struct(" + t +
               ")) ombrix_overload_only(" + (band ? "0" : "1") + "); awk___trait_dispatch_" +
               (band ? "band(" : "bor(") + t + ", " + ops[1].text +
               dispatchTail(band ? "band" : "bor", cx) + "; })";
      }
      default:
        break;
    }
  }
  // These range tests depend on the order of the BinOp enumerators: comparisons and logic must lie
  // between boLt and boOr, and arithmetic must not lie past boPow. An operator inserted elsewhere
  // in the enum would silently take the wrong route.
  if (op >= boLt && op <= boOr) return "ombrix_v_num((double)(" + cbool(n, cx) + "))";
  if (op <= boPow) return "ombrix_v_num(" + emitExpr(n, cx) + ")";
  // Without an implementation & and | mean nothing: the run ends, once the
  // left operand is taken where the program implements some operator (it
  // could have been a struct), before either one otherwise.
  if (isDorrikFamily(cemitState().dialect)) {
    std::string stop = "ombrix_overload_only(" + std::string(op == boBitAnd ? "0" : "1") + ")";
    if (!hasOperatorImpls(*cx.analysis)) return stop;
    return "({ (void)(" + vHandle(l, cx) + "); " + stop + "; })";
  }
  throw CEmitUnsupported("unsupported binary operator: " + std::string(binOpSymbol(op)));
}

// A field is read without building a struct where that is possible: from the separate C variable
// of a struct local, or from the arguments of a constructor call. Other targets are lowered to a
// handle and asked at run time.
std::string vhFieldAccessHandle(const Node* n, LowerCtx& cx) {
  const Node* t = n->faTarget().get();
  const std::string& f = n->faField();
  const CEmitState& st = cemitState();
  if (t && t->kind() == nkVar) {
    if (const std::string* sname = st.structLocals.find(t->varName())) {
      FieldRepr r = structFieldRepr(*sname, f);
      std::string c = scalarFieldCName(t->varName(), f, cx.localSlots);
      // The representation decides how the C variable is boxed, with frInt keeping its integer
      // form. In the default case the variable is returned as it stands, so it must already hold a
      // value handle.
      switch (r.kind) {
        case frFloat:
          return "ombrix_v_num(" + c + ")";
        case frInt:
          return "ombrix_v_int(" + c + ")";
        case frStr:
          return "ombrix_v_nstr(" + c + ")";
        default:
          return c;
      }
    }
  }
  if (t && t->kind() == nkCall && st.structFields.find(t->callName())) {
    // Empty text means the field can't be taken from the call directly, and the read falls through
    // to the getter on the built struct.
    std::string s = ctorFieldText(t, f, 'v', cx);
    if (!s.empty()) return s;
  }
  return vhStructGet(vHandle(t, cx), f);
}

std::string vhStructGet(const std::string& h, std::string_view field) {
  // The runtime checks the name at the position, and looks the field up by
  // name when a struct has it elsewhere: a hint, never trusted blindly.
  int64_t p = fieldOrdinalAcrossStructs(field);
  // Position 0 is a valid hint, so just a negative ordinal selects the lookup by name.
  if (p >= 0)
    return "ombrix_struct_get_ordinal(" + h + ", " + nameLit(field) + ", " + std::to_string(p) +
           ")";
  return "ombrix_struct_get(" + h + ", " + nameLit(field) + ")";
}

// A hatch becomes one runtime call taking the quoted name, an int array of argument handles, their
// count and a function flag. The thread carrier also passes the program's entry function; carriers
// not named here use the plain ombrix_hatch call.
std::string vhHatchHandle(const Node* n, LowerCtx& cx) {
  const std::string& carrier = n->hatchCarrier();
  if (carrier == "inline" || carrier == "coop")
    throw CEmitUnsupported("hatch " + carrier +
                           " is interp-only for now (--emit-c has no embedded interpreter); run "
                           "with --interp, or use 'detached' for a compiled build");
  const NodeList& args = n->hatchArgs();
  std::vector<COperand> ops;
  for (const NodeRef& a : args) ops.push_back({"int", vHandle(a.get(), cx), a.get()});
  std::string tail = "}";
  std::string arr;
  std::string count = std::to_string(args.size());
  std::string fn = n->hatchIsFn() ? "1" : "0";
  std::string q = cStrLit(n->hatchNs());
  if (carrier == "thread") {
    // A name with no worker in the program: the arguments are still
    // evaluated, in order, then the worker fails naming it.
    const NodeRef* def = n->hatchIsFn() ? cx.userFuncDefs->find(n->hatchNs()) : nullptr;
    // A function counts as known when it has an entry whose node is not null; a namespace must be
    // among the actor namespaces.
    bool known = n->hatchIsFn() ? def && *def : cemitState().actorNamespaces.contains(n->hatchNs());
    if (!known) {
      std::string miss = "ombrix_hatch_thread_missing(" + q + ", " + fn + ")";
      if (args.empty()) return miss;
      // The comma expression builds the array just for the effects of its elements, discards it,
      // and then yields the handle of the failing call.
      return orderedCall("((void)(int[]){", ops, "}, " + miss + ")", cx);
    }
  }
  std::string entry = carrier == "thread" ? ", (void*)ombrix_emitc_hatch_entry)" : ")";
  std::string head = carrier == "thread" ? "ombrix_hatch_thread(" : "ombrix_hatch(";
  // Standard C has no zero-length array, so a call without arguments passes a null pointer and a
  // count of 0 instead of an empty compound literal.
  if (args.empty()) return head + q + ", (int*)0, 0, " + fn + entry;
  return orderedCall(head + q + ", (int[]){", ops, "}, " + count + ", " + fn + entry, cx);
}

}  // namespace ombrix
