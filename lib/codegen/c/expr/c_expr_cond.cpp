// The condition context: any expression as a C int, non-zero exactly when
// the language calls it true. Comparisons pick, at compile time, plain C
// comparisons on native operands, slot or substring shortcuts, or the
// runtime's general value comparison.
#include <set>
#include <vector>

#include "codegen/c/analysis/c_analysis.hpp"
#include "codegen/c/analysis/c_native.hpp"
#include "codegen/c/c_names.hpp"
#include "codegen/c/calls/c_builtins.hpp"
#include "codegen/c/cemit_error.hpp"
#include "codegen/c/cemit_state.hpp"
#include "codegen/c/expr/c_expr_internal.hpp"
#include "frontend/parse/arg_binding.hpp"

namespace ombrix {

namespace {

const char* cmpOpText(BinOp op) {
  switch (op) {
    case boLt:
      return "<";
    case boLe:
      return "<=";
    case boGt:
      return ">";
    case boGe:
      return ">=";
    case boEq:
      return "==";
    default:
      return "!=";
  }
}

bool isCmp(BinOp op) { return op >= boLt && op <= boNe; }

const Node* substrCmpLitCall(const Node* n) {
  auto isSubstr = [](const Node* x) {
    return x && x->kind() == nkCall && x->callIsBuiltin() && x->callName() == "substr" &&
           (x->callArgs().size() == 2 || x->callArgs().size() == 3);
  };
  const Node* l = n->binL().get();
  const Node* r = n->binR().get();
  if (isSubstr(l) && r && r->kind() == nkString) return l;
  if (isSubstr(r) && l && l->kind() == nkString) return r;
  return nullptr;
}

bool isSubstrSlotCmpLit(const Node* n, LowerCtx& cx) {
  const Node* c = substrCmpLitCall(n);
  if (!c) return false;
  // The slot entries read the string after the bounds.
  if (nodesNeedOrder(c->callArgs(), *cx.analysis)) return false;
  auto [l, g] = boxedVarSlot(c->callArgs()[0].get(), cx);
  return l >= 0 || g >= 0;
}

std::string cboolSubstrCmpLit(const Node* n, LowerCtx& cx) {
  const Node* c = substrCmpLitCall(n);
  bool left = c == n->binL().get();
  const Node* lit = left ? n->binR().get() : n->binL().get();
  auto [l, g] = boxedVarSlot(c->callArgs()[0].get(), cx);
  int code = 0;
  switch (n->binOp()) {
    case boLt:
      code = left ? 0 : 2;
      break;
    case boLe:
      code = left ? 1 : 3;
      break;
    case boGt:
      code = left ? 2 : 0;
      break;
    case boGe:
      code = left ? 3 : 1;
      break;
    case boEq:
      code = 4;
      break;
    default:
      code = 5;
  }
  const NodeList& args = c->callArgs();
  std::string head = l >= 0 ? "ombrix_l_substr_cmp_lit(" + std::to_string(l)
                            : "ombrix_g_substr_cmp_lit(" + std::to_string(g);
  std::vector<COperand> ops;
  ops.push_back({"double", emitExpr(args[1].get(), cx), args[1].get()});
  if (args.size() == 3) ops.push_back({"double", emitExpr(args[2].get(), cx), args[2].get()});
  std::string tail = std::string(args.size() == 3 ? ", 1, " : ", 0.0, 0, ") +
                     cStrLit(lit->strVal()) + ", " + std::to_string(lit->strVal().size()) + ", " +
                     std::to_string(code) + ")";
  return orderedCall(head + ", ", ops, tail, cx);
}

// $i against a numeric literal, either way round: the runtime compares
// the field's value with the number without a handle for either.
std::string cboolFieldCmpNum(const Node* n, int code, LowerCtx& cx) {
  const Node* l = n->binL().get();
  const Node* r = n->binR().get();
  auto field = [](const Node* x) {
    return x && x->kind() == nkField &&
           !(x->fldExpr() && x->fldExpr()->kind() == nkNumber && x->fldExpr()->numVal() == 0);
  };
  // A literal whose value is a plain double (not an exact integer's).
  auto num = [&](const Node* x) {
    return x && x->kind() == nkNumber && vHandle(x, cx).starts_with("ombrix_v_num(");
  };
  if (field(l) && num(r))
    return "ombrix_field_cmp_num(" + fieldNumText(l->fldExpr().get(), cx) + ", " +
           cDoubleLit(r->numVal()) + ", " + std::to_string(code) + ")";
  if (num(l) && field(r)) {
    static constexpr int kMirror[] = {2, 3, 0, 1, 4, 5};
    return "ombrix_field_cmp_num(" + fieldNumText(r->fldExpr().get(), cx) + ", " +
           cDoubleLit(l->numVal()) + ", " + std::to_string(kMirror[code < 5 ? code : 5]) + ")";
  }
  return "";
}

std::string cboolValueCmp(const Node* n, int code, LowerCtx& cx) {
  const Node* l = n->binL().get();
  const Node* r = n->binR().get();
  if (std::string f = cboolFieldCmpNum(n, code, cx); !f.empty()) return f;
  std::string a = vHandle(l, cx);
  std::string b = vHandle(r, cx);
  auto lit = [](const Node* x) { return x && (x->kind() == nkNumber || x->kind() == nkString); };
  if ((isSimpleOperand(l) && isSimpleOperand(r)) || lit(l) || lit(r)) {
    // A literal beside an effectful operand still needs the order kept.
    if (!operandsNeedOrder({{"int", a, l}, {"int", b, r}}, *cx.analysis))
      return "ombrix_v_cmp(" + a + ", " + b + ", " + std::to_string(code) + ")";
  }
  std::string t1 = freshTemp("__ombrix_ccat");
  std::string t2 = freshTemp("__ombrix_ccat");
  return "({ int " + t1 + " = " + a + "; int " + t2 + " = " + b + "; ombrix_v_cmp(" + t1 + ", " +
         t2 + ", " + std::to_string(code) + "); })";
}

std::string cboolCmpNumSlot(const Node* n, LowerCtx& cx) {
  DoubleSlotCompare m = matchDoubleSlotCompare(n, cx);
  if (!m.matched) return "";
  return std::string("(") + (m.slot.isLocal ? "ombrix_cmp_num_l" : "ombrix_cmp_num_g") + "((" +
         emitExpr(m.expr, cx) + "), " + std::to_string(m.slot.slot) + ", " + std::to_string(m.op) +
         ") != 0)";
}

// Integer arithmetic holding a remainder whose divisor may be zero: as a
// value it is NaN where that divisor is 0, but a comparison of two integer
// operands compares their int64 steps, in which such a remainder is 0, as
// the interpreter compares them. The leaves are declared integers, integer
// literals and declared integer calls; the facts tell whether such a
// remainder was met.
struct RemTreeFacts {
  bool remainder = false;
};

bool isDeclaredIntVar(const Node* e, const LowerCtx& cx) {
  const std::string& v = e->varName();
  const AnalysisResult& an = *cx.analysis;
  if (const int* s = cx.localSlots.find(v))
    return isDeclaredIntLet(v, an, cx.localSlots) || isDeclaredIntParam(cx.fnName, size_t(*s), an);
  return an.nativeIntGlobals.contains(v) && an.nativeIntTypes.contains(v) &&
         !cemitState().unsetIntGlobals.contains(v);
}

// The literal rule of such a comparison: digits that fit an int64.
bool isIntCmpLiteral(const Node* e) {
  if (!e || e->kind() != nkNumber) return false;
  const std::string& t = e->numText();
  return !t.empty() && t.find_first_not_of("0123456789") == std::string::npos &&
         !cIntLiteral(e).empty();
}

bool remIntTree(const Node* e, const LowerCtx& cx, RemTreeFacts& facts, int depth) {
  if (!e || depth > 64) return false;
  const AnalysisResult& an = *cx.analysis;
  switch (e->kind()) {
    case nkNumber:
      return isIntCmpLiteral(e);
    case nkVar:
      return isDeclaredIntVar(e, cx);
    case nkUnary: {
      const Node* x = e->unOperand().get();
      // -0 is the negative zero no integer holds.
      if (e->unOp() == uoNot ||
          (e->unOp() == uoNeg && x && x->kind() == nkNumber && x->numVal() == 0))
        return false;
      return (e->unOp() == uoNeg || e->unOp() == uoPos) && remIntTree(x, cx, facts, depth + 1);
    }
    case nkBinary: {
      BinOp op = e->binOp();
      if (op != boAdd && op != boSub && op != boMul && op != boMod) return false;
      if (op == boMod) {
        if (!cemitIntInferOn()) return false;
        facts.remainder = true;
      }
      return remIntTree(e->binL().get(), cx, facts, depth + 1) &&
             remIntTree(e->binR().get(), cx, facts, depth + 1);
    }
    case nkCall:
      // A declared integer function's result.
      return !e->callIsBuiltin() && isNativeIntExpr(e, cx.fnName, an, cx.localSlots);
    default:
      return false;
  }
}

// Such a tree as the int64 the interpreter's integer evaluation gives.
std::string emitRemIntTree(const Node* e, LowerCtx& cx) {
  const AnalysisResult& an = *cx.analysis;
  if (e->kind() != nkNumber && isNativeIntExpr(e, cx.fnName, an, cx.localSlots))
    return emitIntCtx(e, cx);
  switch (e->kind()) {
    case nkNumber:
      return cIntLiteral(e);
    case nkUnary: {
      std::string x = emitRemIntTree(e->unOperand().get(), cx);
      if (e->unOp() == uoPos) return x;
      // A sign is 64-bit, never narrowed, as interpreted.
      return cemitNativeOpCode(boSub, "0LL", x, e->overflowMode, e);
    }
    default: {
      const Node* l = e->binL().get();
      const Node* r = e->binR().get();
      std::string a = emitRemIntTree(l, cx);
      std::string b = emitRemIntTree(r, cx);
      if (e->binOp() == boMod) return cIntModExpr(a, b);
      std::string ta = freshTemp("__ombrix_ccat");
      std::string tb = freshTemp("__ombrix_ccat");
      return "({ long long " + ta + " = (" + a + "); long long " + tb + " = (" + b + "); " +
             emitIntNarrow(cemitNativeOpCode(e->binOp(), ta, tb, e->overflowMode, e),
                           intExprTypeName(e, cx), e->overflowMode, e) +
             "; })";
    }
  }
}

// The interpreter compares integer operands by their steps only in a
// program that declares an integer let, global or struct field, or in a
// function with a declared integer parameter; then a tree of literals alone
// is one too.
bool intStepCompareInPlay(const LowerCtx& cx) {
  const AnalysisResult& an = *cx.analysis;
  if (!an.nativeIntLets.empty() || hasDeclaredIntGlobals(an)) return true;
  for (const auto& entry : cemitState().structFieldTypes)
    for (const std::string& t : entry.second)
      if (isIntDictValueType(t)) return true;
  if (cx.fnName.empty()) return false;
  const std::set<int64_t>* params = an.intParams.find(cx.fnName);
  return params && !params->empty();
}

// The comparison of two such operands (one of them holding the remainder),
// or "" where the interpreter would compare the values.
std::string cboolRemIntCmp(const Node* n, LowerCtx& cx) {
  const Node* l = n->binL().get();
  const Node* r = n->binR().get();
  if (!l || !r || (l->kind() == nkNumber && r->kind() == nkNumber)) return "";
  RemTreeFacts facts;
  if (!remIntTree(l, cx, facts, 0) || !remIntTree(r, cx, facts, 0)) return "";
  if (!facts.remainder || !intStepCompareInPlay(cx)) return "";
  COperand a{"long long", emitRemIntTree(l, cx), l};
  COperand b{"long long", emitRemIntTree(r, cx), r};
  return orderedBinary(a, cmpOpText(n->binOp()), b, cx);
}

// A get_path read of an integer-typed collection beside an integer, where
// integer comparisons are in play: a present element compares exactly as
// its integer, a missing one is "" and compares by value. The left operand
// is evaluated first. "" where another route applies.
std::string cboolIntPathCmp(const Node* n, LowerCtx& cx) {
  const Node* l = n->binL().get();
  const Node* r = n->binR().get();
  const AnalysisResult& an = *cx.analysis;
  const bool lg = isIntElementPathRead(l, cx.fnName, an);
  const bool rg = isIntElementPathRead(r, cx.fnName, an);
  if (lg == rg || !intStepCompareInPlay(cx)) return "";
  const Node* g = lg ? l : r;
  const Node* o = lg ? r : l;
  std::string oi = cIntLiteral(o);
  if (oi.empty() && !isNativeIntExpr(o, cx.fnName, an, cx.localSlots)) return "";
  std::string h = freshTemp("__ombrix_ccat");
  std::string v = freshTemp("__ombrix_ccat");
  std::string gs = "int " + h + " = " + vHandle(g, cx) + "; ";
  std::string os = "long long " + v + " = " + (oi.empty() ? emitIntCtx(o, cx) : oi) + "; ";
  std::string exact = lg ? "ombrix_vh_int(" + h + ") " + cmpOpText(n->binOp()) + " " + v
                         : v + " " + cmpOpText(n->binOp()) + " ombrix_vh_int(" + h + ")";
  std::string ov = "ombrix_v_int(" + v + ")";
  std::string byValue = "ombrix_v_cmp(" + (lg ? h + ", " + ov : ov + ", " + h) + ", " +
                        std::to_string(int(n->binOp()) - int(boLt)) + ")";
  return "({ " + (lg ? gs + os : os + gs) + "ombrix_vh_str(" + h + ")[0] == '\\0' ? " + byValue +
         " : (" + exact + "); })";
}

std::string cboolBinaryOp(const Node* n, LowerCtx& cx) {
  BinOp op = n->binOp();
  const Node* l = n->binL().get();
  const Node* r = n->binR().get();
  const AnalysisResult& an = *cx.analysis;
  if (op != boPow && op != boAnd && op != boOr && dispatchesOperatorAt(n, cx)) {
    if (!isCmp(op)) return "ombrix_v_truthy(" + vHandle(n, cx) + ")";
    std::vector<COperand> ops = {{"int", vHandle(l, cx), l}, {"int", vHandle(r, cx), r}};
    if (op == boEq) return "ombrix_v_truthy(" + orderedCall("ombrix_dynop_eq(", ops, ")", cx) + ")";
    if (op == boNe) return "ombrix_v_truthy(" + orderedCall("ombrix_dynop_ne(", ops, ")", cx) + ")";
    return "(ombrix_vh_num(" + orderedCall("ombrix_dynop_cmp(", ops, ")", cx) + ") " +
           cmpOpText(op) + " 0.0)";
  }
  if (isCmp(op)) {
    // Literals from 2^53 up compare as the doubles the interpreter makes,
    // except against a declared integer, or integer arithmetic over one,
    // which compares exactly (an integer parameter only under dorrik, where
    // it holds an int64 throughout).
    auto declaredVar = [&](const Node* e) {
      return e && e->kind() == nkVar &&
             (an.nativeIntTypes.contains(e->varName()) ||
              (isDorrikFamily(cemitState().dialect) && cx.localSlots.contains(e->varName()) &&
               isDeclaredIntParam(cx.fnName, size_t(*cx.localSlots.find(e->varName())), an)));
    };
    // A signed integer struct field compares as its integer, as the
    // interpreter compares a present one (an absent one's value is 0 either
    // way).
    auto intField = [&](const Node* e) {
      return isSignedIntFieldRead(e, cx.fnName, an, cx.localSlots);
    };
    auto intOperand = [&](const Node* e) {
      return isNativeIntExpr(e, cx.fnName, an, cx.localSlots) || intField(e);
    };
    auto declaredInt = [&](const Node* e) {
      if (!e || !intOperand(e)) return false;
      std::vector<const Node*> work{e};
      bool named = false;
      while (!work.empty()) {
        const Node* x = work.back();
        work.pop_back();
        if (!x) return false;
        if (x->kind() == nkVar) {
          if (!declaredVar(x)) return false;
          named = true;
        } else if (x->kind() == nkFieldAccess) {
          if (!intField(x)) return false;
          named = true;
        } else if (x->kind() == nkBinary && (x->binOp() == boAdd || x->binOp() == boSub ||
                                             x->binOp() == boMul || x->binOp() == boMod)) {
          work.push_back(x->binL().get());
          work.push_back(x->binR().get());
        } else if (x->kind() == nkUnary && (x->unOp() == uoNeg || x->unOp() == uoPos)) {
          work.push_back(x->unOperand().get());
        } else if (cIntLiteral(x).empty()) {
          return false;
        }
      }
      return named;
    };
    std::string li = isHugeIntLiteral(l) && !declaredInt(r) ? "" : cIntLiteral(l);
    std::string ri = isHugeIntLiteral(r) && !declaredInt(l) ? "" : cIntLiteral(r);
    if (std::string c = cboolIntPathCmp(n, cx); !c.empty()) return c;
    bool lInt = intOperand(l) || !li.empty();
    bool rInt = intOperand(r) || !ri.empty();
    if (lInt && rInt) {
      COperand a{"long long", li.empty() ? emitIntCtx(l, cx) : li, l};
      COperand b{"long long", ri.empty() ? emitIntCtx(r, cx) : ri, r};
      return orderedBinary(a, cmpOpText(op), b, cx);
    }
    if (std::string c = cboolRemIntCmp(n, cx); !c.empty()) return c;
    bool lNum = isNativeNumExpr(l, cx) || isNativeArrayRead(l, cx);
    bool rNum = isNativeNumExpr(r, cx) || isNativeArrayRead(r, cx);
    if ((lNum && rNum) || (lNum && isNumArrayRead(r, cx)) || (isNumArrayRead(l, cx) && rNum)) {
      COperand a{"double", emitExpr(l, cx), l};
      COperand b{"double", emitExpr(r, cx), r};
      // The interpreter's <= is "not greater" and >= "not less": true when
      // either side is NaN, where C's operators say false.
      if (op == boLe) return "(!" + orderedBinary(a, ">", b, cx) + ")";
      if (op == boGe) return "(!" + orderedBinary(a, "<", b, cx) + ")";
      return orderedBinary(a, cmpOpText(op), b, cx);
    }
    // strcmp would stop at a NUL byte of the literal.
    auto cText = [](const Node* x) {
      return x && x->kind() == nkString && x->strVal().find('\0') == std::string::npos;
    };
    // An absent Dict element is "" as a text, not "0".
    if ((cText(l) && rNum && !isTypedIntDictRead(r, cx)) ||
        (cText(r) && lNum && !isTypedIntDictRead(l, cx))) {
      std::string a = l->kind() == nkString ? cStrLit(l->strVal())
                                            : "ombrix_num_to_str(" + emitExpr(l, cx) + ")";
      std::string b = r->kind() == nkString ? cStrLit(r->strVal())
                                            : "ombrix_num_to_str(" + emitExpr(r, cx) + ")";
      return "(strcmp(" + a + ", " + b + ") " + cmpOpText(op) + " 0)";
    }
    if (isSubstrSlotCmpLit(n, cx)) return cboolSubstrCmpLit(n, cx);
    return cboolValueCmp(n, int(op) - int(boLt), cx);
  }
  if (op == boAnd) return "(" + cbool(l, cx) + " && " + cbool(r, cx) + ")";
  if (op == boOr) return "(" + cbool(l, cx) + " || " + cbool(r, cx) + ")";
  return "ombrix_v_truthy(" + vHandle(n, cx) + ")";
}

std::string cboolBinary(const Node* n, LowerCtx& cx) {
  std::string c = cboolCmpNumSlot(n, cx);
  if (!c.empty()) return c;
  BinOp op = n->binOp();
  if (op == boEq || op == boNe) {
    const Node* l = n->binL().get();
    const Node* r = n->binR().get();
    auto oneByte = [](const Node* x) {
      return x && x->kind() == nkString && x->strVal().size() == 1;
    };
    const Node* lit = oneByte(l) ? l : oneByte(r) ? r : nullptr;
    if (lit) {
      const Node* other = lit == l ? r : l;
      std::string e = emitSubstrByteAt(other, cx);
      if (!e.empty())
        return "((" + e + ") " + (op == boEq ? "==" : "!=") + " " +
               std::to_string(unsigned(static_cast<unsigned char>(lit->strVal()[0]))) + ")";
    }
  }
  return cboolBinaryOp(n, cx);
}

std::string cboolIn(const Node* n, LowerCtx& cx) {
  const std::string& arr = n->inArr();
  if (arr == "ENVIRON" || arr == "ARGV")
    return specialArrayFn(arr, "in") + "(" + specialArrayKey(n->inIndices(), cx) + ")";
  checkNotUnsupportedBuiltin(arr);
  if (isValueElemBase(arr, cx)) return valueElemIn(arr, n->inIndices(), cx);
  std::string slot = arrSlotExpr(arr, cx);
  KeyShape shape = keyShapeOf(n->inIndices(), cx);
  std::string key = shape.suffix.empty() ? emitSubscriptKey(n->inIndices(), cx) : "";
  return emitArrayKeyCall("ombrix_a_in", slot, shape, key, "");
}

}  // namespace

std::string cbool(const Node* n, LowerCtx& cx) {
  if (!n) throw CEmitUnsupported("nil condition node");
  const AnalysisResult& an = *cx.analysis;
  if (isNativeIntExpr(n, cx.fnName, an, cx.localSlots)) return "((" + emitIntCtx(n, cx) + ") != 0)";
  if (isNativeArrayRead(n, cx)) return "(" + emitExpr(n, cx) + " != 0.0)";
  auto [found, value] = numericLiteralValue(n);
  if (found) return value == 0 ? "0" : "1";
  switch (n->kind()) {
    case nkString:
      return n->strVal().empty() ? "0" : "1";
    case nkRegex:
      return "ombrix_re_matches_record(" + emitReId(n, cx) + ")";
    case nkVar:
    case nkPreIncr:
    case nkPreDecr:
    case nkPostIncr:
    case nkPostDecr:
      if (isNativeNumExpr(n, cx)) return "(" + emitExpr(n, cx) + " != 0.0)";
      return "ombrix_v_truthy(" + vHandle(n, cx) + ")";
    case nkIndex:
      return "ombrix_v_truthy(" + vHandle(n, cx) + ")";
    case nkBinary:
      return cboolBinary(n, cx);
    case nkUnary:
      if (dispatchesUnaryAt(n, cx)) {
        if (n->unOp() == uoNot)
          return "ombrix_v_truthy(ombrix_dynop_lnot(" + vHandle(n->unOperand().get(), cx) + "))";
        return "ombrix_v_truthy(" + vHandle(n, cx) + ")";
      }
      if (n->unOp() == uoNot) return "(!(" + cbool(n->unOperand().get(), cx) + "))";
      return "ombrix_v_truthy(" + vHandle(n, cx) + ")";
    case nkTernary:
      return "(" + cbool(n->ternCond().get(), cx) + " ? " + cbool(n->ternThen().get(), cx) + " : " +
             cbool(n->ternElse().get(), cx) + ")";
    case nkMatch: {
      const Node* r = n->matchR().get();
      std::string re = emitReId(r, cx);
      const Node* s = n->matchL().get();
      // The subject's bytes whole: a NUL in it is matched as data.
      std::string subject = nstrCtx(s, cx);
      std::string m;
      // The subject is evaluated before a regex made from a value, which
      // may fail or read what the subject assigned.
      if (r->kind() != nkRegex &&
          operandsNeedOrder({{"ombrix_nstr_t", subject, s}, {"int", re, r, true}}, *cx.analysis)) {
        std::string t = freshTemp("__ombrix_ccat");
        m = "({ ombrix_nstr_t " + t + " = (" + subject + "); ombrix_re_matches_nstr(" + re + ", " +
            t + "); })";
      } else {
        m = orderedCall("ombrix_re_matches_nstr(", {{"int", re, r}, {"ombrix_nstr_t", subject, s}},
                        ")", cx);
      }
      return n->matchNeg() ? "(!" + m + ")" : m;
    }
    case nkIn:
      return cboolIn(n, cx);
    case nkCall:
      if (!n->callIsBuiltin()) return "ombrix_v_truthy(" + vHandle(n, cx) + ")";
      checkBuiltinSupported(n->callName());
      if (inNameList(numericBuiltinNames(), n->callName()))
        return "(" + emitBuiltinCallNum(n, cx) + " != 0.0)";
      // A string result is true when it has any byte, NUL included.
      if (inNameList(stringBuiltinNames(), n->callName())) return "(" + nstrCtx(n, cx) + ".n > 0)";
      return "ombrix_v_truthy(" + vHandle(n, cx) + ")";
    case nkCoerce:
      if (std::string h = coerceU64HandleC(n, cx); !h.empty()) return "ombrix_v_truthy(" + h + ")";
      return "(" + coerceExprC(n, cx) + " != 0.0)";
    default:
      return "ombrix_v_truthy(" + vHandle(n, cx) + ")";
  }
}

}  // namespace ombrix
