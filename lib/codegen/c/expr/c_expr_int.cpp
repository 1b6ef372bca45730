// The integer context: expressions the analyses prove to be 64-bit
// integers as plain C long long arithmetic; whatever has no native form is
// computed as a double and clamped. Also the two integer remainder and
// quotient shapes, and the typed-array readers through hoisted pointers.
#include <cctype>
#include <cmath>
#include <unordered_map>

#include "codegen/c/analysis/c_analysis.hpp"
#include "codegen/c/analysis/c_native.hpp"
#include "codegen/c/c_names.hpp"
#include "codegen/c/calls/c_builtin_internal.hpp"
#include "codegen/c/calls/c_builtins.hpp"
#include "codegen/c/cemit_error.hpp"
#include "codegen/c/cemit_state.hpp"
#include "codegen/c/expr/c_expr_internal.hpp"
#include "frontend/parse/arg_binding.hpp"
#include "frontend/tree/ast_queries.hpp"
#include "frontend/tree/int_type_names.hpp"

namespace ombrix {

namespace {

std::string fallback(const Node* n, LowerCtx& cx) {
  return "ombrix_clamp_int(" + emitExpr(n, cx) + ")";
}

// emitExpr sends every expression isNativeIntExpr accepts back here: a node
// with no integer form of its own must not take that road again.
std::string fallbackChecked(const Node* n, LowerCtx& cx) {
  if (isNativeIntExpr(n, cx.fnName, *cx.analysis, cx.localSlots))
    throw CEmitUnsupported("integer expression without an integer form in --emit-c: " +
                           std::string(nodeKindName(n->kind())));
  return fallback(n, cx);
}

bool isIntTypeName(std::string_view t) { return isIntDictValueType(t); }

// The type of a left spine of + - *, link by link, as the interpreter types
// each link: its left part's type wins over the right operand's, and an
// untyped part leaves the rest untyped. `narrow()` is the name the link's
// result narrows to ("i64" for none).
struct ChainType {
  std::string t;
  bool counts = false;
  bool applies = false;
  std::string dflt;
  ChainType(const Node* first, LowerCtx& cx);
  void link(const Node* r, LowerCtx& cx);
  std::string narrow() const { return t.empty() ? "i64" : t; }
};

// The value of an integer literal term written in digits.
bool literalTerm(const Node* e, long long& v) {
  return e && e->kind() == nkNumber && cIntLiteralValue(e, v);
}

// Links from which a left spine of + - * is written as a running total.
constexpr size_t kFlatIntChainLinks = 16;

// Links from which a chain of plain terms on one line is written as a loop.
constexpr size_t kLoopIntChainLinks = 256;

bool isCIdentifier(std::string_view t) {
  if (t.empty() || std::isdigit(static_cast<unsigned char>(t[0]))) return false;
  for (char c : t)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
  return true;
}

// A long chain whose terms are plain reads of integer variables and
// literals, all on one line in one overflow mode, as a loop over a table of
// its distinct terms: a few bytes a link instead of a checked step each,
// which would make a unit too large to build. The reads have no effects, so
// reading each term once before the loop gives what reading it at its link
// gives; each step checks as the link would, and every link reports the
// same place. Empty when the chain has another shape.
std::string loopIntChain(const std::vector<const Node*>& links, const std::string& acc,
                         const std::string& head, ChainType type, LowerCtx& cx) {
  if (links.size() < kLoopIntChainLinks) return "";
  const Node* top = links.front();
  std::string loc = cSrcLocArgs(top);
  ChainTable chain;
  const Node* opAt[3] = {nullptr, nullptr, nullptr};
  for (auto it = links.rbegin(); it != links.rend(); ++it) {
    const Node* link = *it;
    const Node* r = link->binR().get();
    type.link(r, cx);
    if (isNarrowIntType(type.narrow()) || link->overflowMode != top->overflowMode ||
        cSrcLocArgs(link) != loc)
      return "";
    long long v = 0;
    bool lit = literalTerm(r, v);
    if (!lit && r->kind() != nkVar) return "";
    std::string b = lit ? cLongLit(v) : emitIntOperand(r, cx);
    if (!lit && !isCIdentifier(b)) return "";
    int op = link->binOp() == boAdd ? 0 : link->binOp() == boSub ? 1 : 2;
    if (!opAt[op]) opAt[op] = link;
    chain.addLink(b, "+-*"[op]);
  }
  // Each operator's first link stands for all of its links.
  return chainLoopText(chain, "long long", "i", head, acc, "*-+",
                       [&](char op, const std::string& term) {
                         int at = op == '+' ? 0 : op == '-' ? 1 : 2;
                         BinOp bop = at == 0 ? boAdd : at == 1 ? boSub : boMul;
                         return cemitNativeOpCode(bop, acc, term, opAt[at]->overflowMode, opAt[at]);
                       });
}

// A long left spine of integer + - * as one checked running total, a
// statement per link in the interpreter's order (the left operand, then the
// right one, then the check): one checked step inside the next nests as
// deep as the chain is long, which C compilers take minutes over. Empty
// when n heads no such spine.
std::string flatIntChain(const Node* n, LowerCtx& cx) {
  const AnalysisResult& an = *cx.analysis;
  std::vector<const Node*> links;
  for (const Node* m = n; m && m->kind() == nkBinary; m = m->binL().get()) {
    BinOp op = m->binOp();
    if (op != boAdd && op != boSub && op != boMul) break;
    links.push_back(m);
  }
  if (links.size() < kFlatIntChainLinks) return "";
  // Every link below a typed top is typed as well.
  if (!isLiteralIntArith(n) && !(isIntValuedExpr(n->binL().get(), cx.fnName, an, cx.localSlots) &&
                                 isIntValuedExpr(n->binR().get(), cx.fnName, an, cx.localSlots)))
    return "";
  const Node* first = links.back()->binL().get();
  std::string acc = freshTemp("__ombrix_iacc");
  ChainType type(first, cx);
  std::string s = "({ long long " + acc + " = (" + emitIntOperand(first, cx) + "); ";
  if (std::string loop = loopIntChain(links, acc, s, type, cx); !loop.empty()) return loop;
  // A run of literal terms of one sign on one line is added as one: the
  // running total moves one way, so it leaves the 64-bit range at some term
  // exactly when it leaves it with their sum, and the error names the line.
  const Node* runAt = nullptr;
  long long runSum = 0;
  int runSign = 0;
  auto flushRun = [&]() {
    if (!runAt) return;
    s += acc + " = " + cemitNativeOpCode(boAdd, acc, cLongLit(runSum), omTrap, runAt) + "; ";
    runAt = nullptr;
    runSum = 0;
    runSign = 0;
  };
  for (auto it = links.rbegin(); it != links.rend(); ++it) {
    const Node* link = *it;
    const Node* r = link->binR().get();
    type.link(r, cx);
    long long term = 0;
    if (!isNarrowIntType(type.narrow()) && link->overflowMode == omTrap && link->binOp() != boMul &&
        literalTerm(r, term)) {
      if (link->binOp() == boSub) term = -term;
      int sign = term > 0 ? 1 : term < 0 ? -1 : 0;
      long long sum = 0;
      if (runAt &&
          (cSrcLocArgs(runAt) != cSrcLocArgs(link) || (sign && runSign && sign != runSign) ||
           __builtin_add_overflow(runSum, term, &sum)))
        flushRun();
      if (!runAt) runAt = link;
      runSum += term;
      if (sign) runSign = sign;
      continue;
    }
    flushRun();
    std::string b = emitIntOperand(r, cx);
    s += acc + " = " +
         emitIntNarrow(cemitNativeOpCode(link->binOp(), acc, b, link->overflowMode, link),
                       type.narrow(), link->overflowMode, link) +
         "; ";
  }
  flushRun();
  return s + acc + "; })";
}

std::string intCall(const Node* n, LowerCtx& cx) {
  const std::string& name = n->callName();
  const AnalysisResult& an = *cx.analysis;
  if (!n->callIsBuiltin()) {
    if (isNativeIntFunc(name, an)) return emitNativeNumCall(n, cx);
    // A declared integer result held boxed: its exact int64.
    if (isDeclaredIntCall(name, an) && cx.userFuncDefs->contains(name))
      return "ombrix_vh_int(" + vhCallHandle(n, cx) + ")";
    return fallbackChecked(n, cx);
  }
  std::string bn = emitBnCallInt(n, cx);
  if (!bn.empty()) return bn;
  const NodeList& args = n->callArgs();
  if ((name == "get_path" || name == "GetPath") && args.size() == 2 && args[0]->kind() == nkVar) {
    const std::string& v = args[0]->varName();
    const Node* k = args[1].get();
    std::string h = vhSlotExpr(v, *cx.varSlots, cx.localSlots);
    if (isIntTypeName(nativeListElemType(v, cx.fnName, an)) && isNativeNumExpr(k, cx))
      return "ombrix_list_int_get(" + h + ", " + emitDictIntKey(k, cx) + ")";
    auto [kt, vt] = nativeMapTypes(v, cx.fnName, an);
    if (isIntTypeName(vt) && isIntDictKeyType(kt))
      return "ombrix_dict_int_int_get(" + h + ", " + emitDictIntKey(k, cx) + ")";
    if (isIntTypeName(vt) && kt == "str")
      return "ombrix_dict_str_int_get(" + h + ", " + strCtx(k, cx) + ")";
  }
  if (cemitIntInferOn() && name == "int" && args.size() == 1) {
    const Node* a = args[0].get();
    if (a->kind() == nkBinary && a->binOp() == boDiv && isExactIntDivisor(a->binR().get()) &&
        isIntValuedExpr(a->binL().get(), cx.fnName, an, cx.localSlots)) {
      std::string l = emitIntOperand(a->binL().get(), cx);
      return cIntDivExpr(l, emitIntOperand(a->binR().get(), cx));
    }
    if (const Node* d = runDivisorDiv(n, cx)) return runDivisorText(d, cx, 'i');
    if (a->kind() == nkIndex && a->idxArr() == "ARGV") return fallback(a, cx);
    // Typed as an integer, its value computed in doubles.
    if (std::string c = choiceIntNum(a, cx); !c.empty()) return "ombrix_clamp_int(" + c + ")";
    if (isNativeIntExpr(a, cx.fnName, an, cx.localSlots) ||
        isSignedIntFieldRead(a, cx.fnName, an, cx.localSlots))
      return emitIntCtx(a, cx);
  }
  return fallbackChecked(n, cx);
}

std::string intFieldAccess(const Node* n, LowerCtx& cx) {
  const Node* t = n->faTarget().get();
  const CEmitState& st = cemitState();
  if (t && t->kind() == nkVar)
    if (const std::string* s = st.structLocals.find(t->varName())) {
      FieldRepr r = structFieldRepr(*s, n->faField());
      std::string c = scalarFieldCName(t->varName(), n->faField(), cx.localSlots);
      if (r.kind == frInt) return c;
      if (r.kind == frFloat) return "ombrix_clamp_int(" + c + ")";
      return fallbackChecked(n, cx);
    }
  if (t && t->kind() == nkCall && st.structFields.find(t->callName())) {
    std::string s = ctorFieldText(t, n->faField(), 'i', cx);
    if (!s.empty()) return s;
  }
  if (isSignedIntFieldRead(n, cx.fnName, *cx.analysis, cx.localSlots)) {
    // The interpreter takes the integer way only where the slot holds one,
    // which a struct MakeStruct builds from a subset of its fields need not.
    if (st.reflectedStructs)
      throw CEmitUnsupported(
          "an integer struct field as an operand where MakeStruct builds structs");
    return "ombrix_struct_get_int_ordinal(" + vHandle(t, cx) + ", " + nameLit(n->faField()) + ", " +
           std::to_string(fieldOrdinalAcrossStructs(n->faField())) + ")";
  }
  return fallbackChecked(n, cx);
}

}  // namespace

std::string emitIntCtx(const Node* n, LowerCtx& cx) {
  if (!n) throw CEmitUnsupported("nil expression node for emitIntCtx");
  std::string lit = cIntLiteral(n);
  if (!lit.empty()) return lit;
  if (long long bits = 0; cIntPatternLiteralValue(n, bits)) return cLongLit(bits);
  const AnalysisResult& an = *cx.analysis;
  if (isNativeIntIncr(n, cx.fnName, an, cx.localSlots)) return emitIncrVarInt(n, cx);
  switch (n->kind()) {
    case nkVar: {
      const std::string& v = n->varName();
      if (cx.localSlots.find(v)) {
        if (isIntLet(v, an, cx.localSlots) || isIntParamVar(cx.fnName, v, an, cx.localSlots))
          return nativeLocalCName(v, cx.localSlots);
        return fallbackChecked(n, cx);
      }
      if (an.nativeIntGlobals.contains(v) && cx.varSlots->find(v))
        return nativeGlobalCName(v, *cx.varSlots);
      return fallbackChecked(n, cx);
    }
    case nkIndex: {
      const NodeList& idx = n->idxIndices();
      if (idx.size() != 1) return fallbackChecked(n, cx);
      const std::string& a = n->idxArr();
      const Node* k = idx[0].get();
      auto [kt, vt] = nativeMapTypes(a, cx.fnName, an);
      if (isIntTypeName(vt) && (kt == "str" || isIntDictKeyType(kt))) {
        std::string h = vhSlotExpr(a, *cx.varSlots, cx.localSlots);
        if (kt == "str") return "ombrix_dict_str_int_get(" + h + ", " + strCtx(k, cx) + ")";
        return "ombrix_dict_int_int_get(" + h + ", " + emitDictIntKey(k, cx) + ")";
      }
      if (isNativeNumExpr(k, cx) && isNativeIntArray(a, cx.fnName, an, cx.localSlots))
        return typedArrayReadInt(n, cx);
      return fallbackChecked(n, cx);
    }
    case nkBinary: {
      BinOp op = n->binOp();
      if (dispatchesOperatorAt(n, cx)) return fallbackChecked(n, cx);
      if (std::string flat = flatIntChain(n, cx); !flat.empty()) return flat;
      const Node* l = n->binL().get();
      const Node* r = n->binR().get();
      bool both = isLiteralIntArith(n) || (isIntValuedExpr(l, cx.fnName, an, cx.localSlots) &&
                                           isIntValuedExpr(r, cx.fnName, an, cx.localSlots));
      if ((op == boAdd || op == boSub || op == boMul) && both) {
        std::string a = emitIntOperand(l, cx);
        std::string b = emitIntOperand(r, cx);
        if (operandsNeedOrder({{"long long", a, l}, {"long long", b, r}}, an)) {
          std::string ta = freshTemp("__ombrix_ccat");
          std::string tb = freshTemp("__ombrix_ccat");
          return "({ long long " + ta + " = (" + a + "); long long " + tb + " = (" + b + "); " +
                 emitIntNarrow(cemitNativeOpCode(op, ta, tb, n->overflowMode, n),
                               intExprTypeName(n, cx), n->overflowMode, n) +
                 "; })";
        }
        return emitIntNarrow(cemitNativeOpCode(op, a, b, n->overflowMode, n),
                             intExprTypeName(n, cx), n->overflowMode, n);
      }
      if (op == boMod && !isZeroLiteral(r) && both) {
        std::string a = emitIntOperand(l, cx);
        return cIntModExpr(a, emitIntOperand(r, cx));
      }
      return fallbackChecked(n, cx);
    }
    case nkUnary: {
      // With inference off a sign still negates what the integer rules
      // type (literal arithmetic, a ?: of it) exactly.
      if (!isLiteralIntArith(n) &&
          (n->unOp() == uoNot ||
           !isIntTypedOperand(n->unOperand().get(), cx.fnName, an, cx.localSlots)))
        return fallbackChecked(n, cx);
      std::string e = emitIntCtx(n->unOperand().get(), cx);
      if (n->unOp() == uoPos) return e;
      // Negation is 64-bit and never narrowed, as interpreted:
      // -a of an i8 holding -128 is 128.
      return cemitNativeOpCode(boSub, "0LL", e, n->overflowMode, n);
    }
    case nkTernary:
      if ((cemitIntInferOn() || isNativeIntExpr(n, cx.fnName, an, cx.localSlots)) &&
          isIntValuedExpr(n->ternThen().get(), cx.fnName, an, cx.localSlots) &&
          isIntValuedExpr(n->ternElse().get(), cx.fnName, an, cx.localSlots))
        return "(" + cbool(n->ternCond().get(), cx) + " ? " +
               emitIntOperand(n->ternThen().get(), cx) + " : " +
               emitIntOperand(n->ternElse().get(), cx) + ")";
      return fallbackChecked(n, cx);
    case nkCall:
      return intCall(n, cx);
    case nkFieldAccess:
      return intFieldAccess(n, cx);
    default:
      return fallbackChecked(n, cx);
  }
}

std::string cIntModExpr(const std::string& a, const std::string& b) {
  return "({ long long ombrix_imod_a = (" + a + "); long long ombrix_imod_b = (" + b +
         "); (ombrix_imod_b == 0 || (ombrix_imod_a == (-9223372036854775807LL - 1LL) && "
         "ombrix_imod_b == -1)) ? 0LL : (ombrix_imod_a % ombrix_imod_b); })";
}

std::string cIntDivExpr(const std::string& a, const std::string& b) {
  return "({ long long ombrix_idiv_a = (" + a + "); long long ombrix_idiv_b = (" + b +
         "); (ombrix_idiv_b == 0 || (ombrix_idiv_a == (-9223372036854775807LL - 1LL) && "
         "ombrix_idiv_b == -1)) ? ombrix_clamp_int((double)ombrix_idiv_a / "
         "(double)ombrix_idiv_b) : (ombrix_idiv_a / ombrix_idiv_b); })";
}

namespace {

// Some parameter of the function being emitted is held as an integer.
bool fnHasIntParams(LowerCtx& cx) {
  const FuncInfo* f = cx.fnName.empty() ? nullptr : cx.analysis->functions.find(cx.fnName);
  if (!f) return false;
  for (size_t i = 0; i < f->params.size(); ++i)
    if (isIntParam(cx.fnName, i, *cx.analysis)) return true;
  return false;
}

// Arithmetic is typed at all: under dorrik, or with an integer-typed
// global or parameter about.
bool intTypingInPlay(LowerCtx& cx) {
  return isDorrikOnly(cemitState().dialect) || !cx.analysis->nativeIntTypes.empty() ||
         fnHasIntParams(cx);
}

// byte is u8 to the narrowing.
std::string heldIntName(const std::string& t) { return t == "byte" ? "u8" : t; }

std::string declaredIntType(const Node* n, LowerCtx& cx);

// The declared type of an operand into t; whether the operand takes part in
// typing at all (typed, or an integer literal).
bool typedOperand(const Node* n, LowerCtx& cx, std::string& t) {
  int64_t v;
  t = declaredIntType(n, cx);
  return !t.empty() || parseIntLiteral(n, v);
}

// Two operands' types combined as the interpreter combines them: each must
// take part, and then the left one's type wins, else the right one's, else
// dflt; untyped (empty) otherwise.
std::string combineIntTypes(const Node* l, const Node* r, std::string_view dflt, LowerCtx& cx) {
  std::string lt, rt;
  if (!typedOperand(l, cx, lt) || !typedOperand(r, cx, rt)) return "";
  return !lt.empty() ? lt : !rt.empty() ? rt : std::string(dflt);
}

// The declared integer type of an expression as the interpreter types it
// for narrowing, empty for an untyped one: a declared i64 on either side
// keeps a sum with a narrow operand at 64 bits, and an inferred integer
// types nothing.
std::string declaredIntType(const Node* n, LowerCtx& cx) {
  if (!n) return "";
  const AnalysisResult& an = *cx.analysis;
  switch (n->kind()) {
    case nkVar: {
      const std::string& v = n->varName();
      if (const int* s = cx.localSlots.find(v); s && isIntParam(cx.fnName, size_t(*s), an))
        return nativeIntTypeOf(v, cx.fnName, cx);
      if (an.nativeIntTypes.find(v)) return nativeIntTypeOf(v, cx.fnName, cx);
      return "";
    }
    case nkBinary: {
      BinOp op = n->binOp();
      if (op != boAdd && op != boSub && op != boMul && op != boMod) return "";
      if (!intTypingInPlay(cx)) return "";
      return combineIntTypes(n->binL().get(), n->binR().get(),
                             isDorrikOnly(cemitState().dialect) ? "i64" : "", cx);
    }
    case nkFieldAccess:
      return isSignedIntFieldRead(n, cx.fnName, an, cx.localSlots) ? "i64" : "";
    case nkUnary:
      return n->unOp() == uoNot ? "" : declaredIntType(n->unOperand().get(), cx);
    case nkTernary:
      return combineIntTypes(n->ternThen().get(), n->ternElse().get(), "", cx);
    case nkCall: {
      if (!n->callIsBuiltin()) {
        const Node* def = resolveCallTarget(n->callName(), n->srcFile, *cx.userFuncDefs);
        if (def && def->fnRetType() && def->fnRetType()->params.empty() &&
            intOrBoolTypeName(def->fnRetType()->name))
          return heldIntName(def->fnRetType()->name);
        return "";
      }
      // int() of a declared integer keeps its width: int(b) + 100 of an i8
      // b traps past 127.
      if (n->callName() == "int" && n->callArgs().size() == 1 && cemitIntInferOn()) {
        const Node* a = n->callArgs()[0].get();
        if (a->kind() == nkBinary && a->binOp() == boDiv)
          return combineIntTypes(a->binL().get(), a->binR().get(), "i64", cx);
        return declaredIntType(a, cx);
      }
      // A get_path read of an integer-typed List or Dict is of its element
      // type: get_path(l8, 0) + 100 of a List[i8] traps past 127.
      if (isIntElementPathRead(n, cx.fnName, an)) {
        const std::string& c = n->callArgs()[0]->varName();
        std::string et = nativeListElemType(c, cx.fnName, an);
        if (!isIntDictValueType(et)) et = nativeMapTypes(c, cx.fnName, an).second;
        return heldIntName(et);
      }
      return "";
    }
    case nkCoerce: {
      const std::string& t = n->coerceTargetType();
      return intTypeName(t) ? heldIntName(t) : "";
    }
    case nkIndex: {
      std::string vt = nativeMapTypes(n->idxArr(), cx.fnName, an).second;
      if (vt.empty()) vt = nativeListElemType(n->idxArr(), cx.fnName, an);
      return isIntDictValueType(vt) ? heldIntName(vt) : "";
    }
    default:
      return "";
  }
}

}  // namespace

ChainType::ChainType(const Node* first, LowerCtx& cx) {
  applies = intTypingInPlay(cx);
  dflt = isDorrikOnly(cemitState().dialect) ? "i64" : "";
  counts = applies && typedOperand(first, cx, t);
}

void ChainType::link(const Node* r, LowerCtx& cx) {
  if (!applies) return;
  std::string rt;
  bool rq = typedOperand(r, cx, rt);
  t = !counts || !rq ? "" : !t.empty() ? t : !rt.empty() ? rt : dflt;
  counts = !t.empty();
}

std::string intExprTypeName(const Node* n, LowerCtx& cx) {
  std::string t = declaredIntType(n, cx);
  return t.empty() ? "i64" : t;
}

// ---- Typed-array element reads ------------------------------------------

bool isHoistedInBounds(const Node* n) {
  if (!n || n->kind() != nkIndex || n->idxIndices().size() != 1) return false;
  const CEmitState& st = cemitState();
  const RangeHoist* e = st.rangeHoists.find(n->idxArr());
  if (!e) return false;
  const Node* k = n->idxIndices()[0].get();
  if (!e->loVar.empty() && k->kind() == nkVar && !k->varIsBuiltinScalar() &&
      (k->varName() == e->loVar || k->varName() == e->hiVar))
    return true;
  if (st.boundsFacts && e->hasCap) {
    const IndexCert& cert = st.boundsFacts->certOf(n);
    if (cert.hasLo && cert.lo >= 0 && certsCover(cert.uppers, e->cap)) return true;
  }
  return false;
}

std::string indexAsCLong(const Node* k, LowerCtx& cx) {
  if (isNativeIntExpr(k, cx.fnName, *cx.analysis, cx.localSlots))
    return "(" + emitIntCtx(k, cx) + ")";
  return "(long)(" + emitExpr(k, cx) + ")";
}

std::string emitLongIndex(const Node* sub, LowerCtx& cx) { return indexAsCLong(sub, cx); }

bool isNonNegIntExpr(const Node* e) {
  if (!e) return false;
  switch (e->kind()) {
    case nkNumber: {
      double v = e->numVal();
      return v >= 0 && v < 9223372036854775808.0 && v == std::floor(v);
    }
    case nkVar: {
      const CEmitState& st = cemitState();
      return st.nonNegVars.find(e->varName()) || st.knownConsts.find(e->varName());
    }
    case nkBinary:
      return (e->binOp() == boAdd || e->binOp() == boMul) && isNonNegIntExpr(e->binL().get()) &&
             isNonNegIntExpr(e->binR().get());
    default:
      return false;
  }
}

namespace {

// Integral, at least 0, and exactly a long long: the only constants read
// through the hoisted pointer or written as an integer key.
bool constIndex(const Node* k, int64_t& out) {
  if (!k || k->kind() != nkNumber) return false;
  double v = k->numVal();
  if (!(v >= -9223372036854775808.0 && v < 9223372036854775808.0) || v != std::floor(v))
    return false;
  out = int64_t(v);
  return true;
}

std::string typedRead(const Node* n, const std::string& slot, bool intCtx, LowerCtx& cx) {
  const std::string& a = n->idxArr();
  const Node* k = n->idxIndices()[0].get();
  const AnalysisResult& an = *cx.analysis;
  const CEmitState& st = cemitState();
  bool raw = isRawReadIntArray(a, cx.fnName, an, cx.localSlots);
  bool fast = raw && (st.bodyRawReads.contains(a) || st.bodyRawWrites.contains(a));
  bool pure = isPureArithExpr(k);
  bool intFamily = intCtx || isNativeIntArray(a, cx.fnName, an, cx.localSlots);
  std::string gi = std::string(intFamily ? "ombrix_arr_get_int_i" : "ombrix_arr_get_num_i") +
                   (raw ? "_raw" : "");
  std::string gf = std::string(intFamily ? "ombrix_arr_get_int_f" : "ombrix_arr_get_num_f") +
                   (raw ? "_raw" : "");
  std::string nb = numBaseVar(a);
  std::string nl = numLenVar(a);
  std::string cast = intCtx ? "(long long)" : "";
  // Read in a number context, a raw element is a double, as the checked
  // read gives it: integer products of elements must not wrap in C.
  std::string rawCast = intCtx ? "" : "(double)";
  if (isHoistedInBounds(n)) return rawCast + nb + "[" + indexAsCLong(k, cx) + "]";
  if (fast && st.reservedLoopArrays.contains(a) && k->kind() == nkVar &&
      k->varName() == st.reservedLoopVar)
    return rawCast + nb + "[" + indexAsCLong(k, cx) + "]";
  int64_t c = 0;
  if (constIndex(k, c)) {
    std::string lit = cLongLit(c);
    if (fast && c >= 0)
      return "((" + lit + ") < " + nl + " ? " + nb + "[" + lit + "] : " + cast + gi + "(" + slot +
             ", " + lit + "))";
    return intCtx ? "((long long)" + gi + "(" + slot + ", " + lit + "))"
                  : gi + "(" + slot + ", " + lit + ")";
  }
  bool nativeInt = isNativeIntExpr(k, cx.fnName, an, cx.localSlots);
  bool nonNeg = !intCtx && isNonNegIntExpr(k);
  if (nativeInt || (!intCtx && nonNeg)) {
    // A non-negative double index is converted saturating: 1e19 must not
    // become a negative store index.
    std::string ie = nativeInt ? emitIntCtx(k, cx) : "OMBRIX_D2I(" + emitExpr(k, cx) + ")";
    if (fast && pure) {
      std::string guard =
          (!intCtx && nonNeg) ? "ombrix_ii < " + nl : "ombrix_ii >= 0 && ombrix_ii < " + nl;
      if (intCtx)
        return "({ long long ombrix_ii = (" + ie + "); (" + guard + ") ? " + nb +
               "[ombrix_ii] : (long long)" + gi + "(" + slot + ", ombrix_ii); })";
      return "({ long long ombrix_ii = (" + ie + "); (" + guard + ") ? (double)" + nb +
             "[ombrix_ii] : " + gi + "(" + slot + ", ombrix_ii); })";
    }
    return intCtx ? "((long long)" + gi + "(" + slot + ", " + ie + "))"
                  : gi + "(" + slot + ", " + ie + ")";
  }
  std::string ne = emitExpr(k, cx);
  if (fast && pure) {
    // The index is bound once and tested in range before the cast.
    std::string body = "({ double ombrix_di = (" + ne +
                       "); (ombrix_di >= 0.0 && ombrix_di < (double)" + nl +
                       " && ombrix_di == (double)(long)ombrix_di) ? " + (intCtx ? "" : "(double)") +
                       nb + "[(long)ombrix_di] : " + cast + gf + "(" + slot + ", ombrix_di); })";
    return body;
  }
  return intCtx ? "((long long)" + gf + "(" + slot + ", " + ne + "))"
                : gf + "(" + slot + ", " + ne + ")";
}

}  // namespace

std::string typedArrayReadInt(const Node* n, LowerCtx& cx) {
  std::string slot = arrSlotExpr(n->idxArr(), cx);
  return typedRead(n, slot, true, cx);
}

std::string typedArrayReadNum(const Node* n, const std::string& slot, LowerCtx& cx) {
  return typedRead(n, slot, false, cx);
}

}  // namespace ombrix
