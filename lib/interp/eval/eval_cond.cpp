// Condition context of the tree walker: truth of any expression, the AWK
// comparison with its fast paths tried in a fixed order (plain numbers,
// int64 operands, a literal right operand, overloads, values), regex
// matches, element truth, membership, and the string context `evalStr`.
#include "interp/eval/eval_cond.hpp"

#include <bit>
#include <cmath>
#include <vector>

#include "frontend/tree/node.hpp"
#include "interp/eval/arith_ops.hpp"
#include "interp/eval/builtin_fast.hpp"
#include "interp/eval/cells.hpp"
#include "interp/eval/coll_elems.hpp"
#include "interp/eval/eval_expr.hpp"
#include "interp/eval/int_param_ops.hpp"
#include "interp/eval/static_tests.hpp"
#include "interp/eval/var_fast.hpp"
#include "interp/eval/var_reads.hpp"
#include "interp/exec/eval_ops.hpp"
#include "interp/exec/interp.hpp"
#include "interp/exec/native_int.hpp"
#include "interp/vm/vm_convert.hpp"
#include "runtime/text/posixregex.hpp"
#include "runtime/text/printf.hpp"
#include "runtime/value/awk_array.hpp"
#include "runtime/value/awk_int_array.hpp"
#include "runtime/value/bytes.hpp"
#include "runtime/value/int_fit.hpp"
#include "runtime/value/small_stack.hpp"
#include "runtime/value/value_number.hpp"

namespace ombrix {

namespace {

constexpr double kTwo53 = 9007199254740992.0;

inline bool isCompare(BinOp op) noexcept { return op >= boLt && op <= boNe; }

bool isCompoundKind(const Node* n) noexcept {
  if (!n) return false;
  switch (n->kind()) {
    case nkBinary:
    case nkUnary:
    case nkPreIncr:
    case nkPreDecr:
    case nkPostIncr:
    case nkPostDecr:
    case nkAssign:
    case nkCall:
    case nkCoerce:
    case nkFieldAccess:  // an integer struct field compares exactly
      return true;
    default:
      return false;
  }
}

}  // namespace

bool compareValues(BinOp op, const AwkValue& a, const AwkValue& b) {
  switch (op) {
    case boLt:
      return awkLess(a, b);
    case boLe:
      return !awkLess(b, a);
    case boGt:
      return awkLess(b, a);
    case boGe:
      return !awkLess(a, b);
    case boEq:
      return interpEqualValues(a, b);
    case boNe:
      return !interpEqualValues(a, b);
    default:
      return false;
  }
}

namespace {

bool regexMatches(Interp& in, Node* pattern, std::string_view subject) {
  if (pattern && pattern->kind() == nkRegex) return regexTest(subject, literalRegex(pattern));
  Ref<Regex> re = regexOfNode(in, pattern);
  return regexTest(subject, *re);
}

// The built-in NF (the field loop's `i <= NF`): it reads as its number
// whichever route compares it.
[[gnu::always_inline]] inline bool nfOperand(Interp& in, Node* n, double& x) {
  if (n->kind() != nkVar || !n->varIsBuiltinScalar() || in.comptimeMode || !in.letScopes.empty())
    return false;
  const std::string& name = n->varName();
  if (name.size() != 2 || name[0] != 'N' || name[1] != 'F') return false;
  x = double(readNF(in.rf));
  return true;
}

// numOperandFast's answer for the common operands without its binding
// lookups: a number literal, or a plain variable outside let scopes whose
// node facts settle the integer and float bindings. -1: not decided here.
// The number a native integer or float global holds, as its general read
// gives it; false when its cell holds none yet (the general routes decide).
[[gnu::always_inline]] inline bool nativeNumOperand(Interp& in, Node* n, uint8_t facts, double& x) {
  const Cell* c = resolveVarCellFast(in, n);
  if (!c || c->kind != ckScalar) return false;
  if (facts & vfNativeIntGlobal) {
    if (!c->isNativeInt) return false;
    x = double(c->nativeInt);
    return true;
  }
  if (!c->isNativeFloat) return false;
  x = c->nativeFloatSet ? c->nativeFloat : 0.0;
  return true;
}

int numOperandQuick(Interp& in, Node* n, double& x) {
  if (!n) return -1;
  if (n->kind() == nkNumber) {
    x = n->numVal();
    return 1;
  }
  if (n->kind() != nkVar || in.comptimeMode || !in.letScopes.empty()) return -1;
  uint8_t f = varFactsFast(in, n);
  if (f & vfNotPlain) {
    if (nfOperand(in, n, x)) return 1;
    // An integer parameter reads from its lane, as numOperandFast reads it.
    return n->varIsIntParam() && intParamNum(in, n, x) ? 1 : -1;
  }
  if (f & (vfNativeIntGlobal | vfNativeFloat)) return nativeNumOperand(in, n, f, x) ? 1 : -1;
  Cell* c = resolveVarCellFast(in, n);
  if (!c) return 0;
  promoteToScalar(*c);
  if (c->kind != ckScalar || c->scalarBox || c->isNativeStr) return 0;
  if (!(c->isNativeInt || wordIsDouble(c->word) || wordTag(c->word) == 1)) return 0;
  x = cellGetNum(*c);
  return 1;
}

// The number a native integer or float cell holds, as cellGetNum reads it;
// false for any other cell that is no plain double.
inline bool nativeCellNum(const Cell& c, double& x) {
  if (c.scalarBox || c.isNativeStr) return false;
  if (c.isNativeInt) {
    x = double(c.nativeInt);
    return true;
  }
  if (!c.isNativeFloat) return false;
  x = c.nativeFloatSet ? c.nativeFloat : 0.0;
  return true;
}

// A number literal, or a variable with no special binding whose cell holds
// a plain double or a native number: the operands numOperandQuick answers
// first, read with no other test. False (nothing changed) for anything else.
// The cell's own flags tell a native global from a plain one, so the plain
// read tests nothing more than it did.
[[gnu::always_inline]] inline bool plainNumOperand(Interp& in, Node* n, double& x) {
  if (n->kind() == nkNumber) {
    x = n->numVal();
    return true;
  }
  if (n->kind() != nkVar || in.comptimeMode || !in.letScopes.empty()) return false;
  if (varFactsFast(in, n) & vfNotPlain) return false;
  const Cell* c = resolveVarCellFast(in, n);
  if (!c || c->kind != ckScalar) return false;
  if (!(c->scalarBox || c->isNativeInt || c->isNativeFloat || c->isNativeStr) &&
      wordIsDouble(c->word)) {
    x = std::bit_cast<double>(c->word);
    return true;
  }
  return nativeCellNum(*c, x);
}

bool numOperand(Interp& in, Node* n, double& x) {
  int q = numOperandQuick(in, n, x);
  return q >= 0 ? q == 1 : numOperandFast(in, n, x);
}

bool isIntElementRead(Interp& in, Node* n) {
  return n && n->kind() == nkCall && n->callIsBuiltin() && n->callArgs().size() == 2 &&
         (n->callName() == "get_path" || n->callName() == "GetPath") &&
         !varCollElemIntType(in, n->callArgs()[0].get()).empty();
}

bool isIntLiteralOperand(const Node* n) {
  if (!n || n->kind() != nkNumber) return false;
  const std::string& t = n->numText();
  int64_t v;
  return !t.empty() && t.find_first_of(".eE") == std::string::npos && parseSignedI64(t, v);
}

// Where declared integers are in play (as canCompareAsInt decides), a
// get_path read of an integer-typed collection beside an integer compares
// exactly as its integer when the element is present; a missing one is the
// empty string and compares by value, as it does in every other program.
// Each operand is evaluated once, the left first.
bool compareIntElementRead(Interp& in, Node* e, bool& truth) {
  Node* l = e->binL().get();
  Node* r = e->binR().get();
  const bool lg = isIntElementRead(in, l), rg = isIntElementRead(in, r);
  if ((!lg && !rg) || in.comptimeMode || in.hasOperatorImpls) return false;
  const bool inPlay =
      (!in.inferredIntsOnly && (!in.nativeIntLets.empty() || !in.nativeIntGlobals.empty())) ||
      (!in.frames.empty() && in.frames.back().fn && in.frames.back().fn->fnHasIntParams());
  if (!inPlay || (lg && rg)) return false;
  auto intSide = [&](Node* n, bool g) { return g || isIntLiteralOperand(n) || isIntExpr(in, n); };
  if (!intSide(l, lg) || !intSide(r, rg)) return false;
  auto missing = [](const AwkValue& v) {
    return v.extKind == vekScalar && !(v.flags & flagNumValid) && (v.flags & flagIsStr) &&
           v.strVal.empty();
  };
  AwkValue lv, rv;
  int64_t a = 0, b = 0;
  bool byValue = false;
  if (lg) {
    evalExpr(in, l, lv);
    byValue = missing(lv);
    if (!byValue) a = valueToInt(lv);
  } else {
    a = evalInt(in, l);
    lv = newAwkValue(a);
  }
  if (rg) {
    evalExpr(in, r, rv);
    byValue = byValue || missing(rv);
    if (!missing(rv)) b = valueToInt(rv);
  } else if (byValue) {
    evalExpr(in, r, rv);
  } else {
    b = evalInt(in, r);
  }
  if (byValue) {
    if (!lg) lv = newAwkValue(a);
    truth = compareValues(e->binOp(), lv, rv);
    return true;
  }
  truth = cmpOrdered<int64_t>(e->binOp(), a, b);
  return true;
}

// Every route of a comparison but the first (compareNodes); out of line so
// that the first stays small where it is inlined.
[[gnu::noinline]] bool compareNodesRest(Interp& in, Node* e) {
  BinOp op = e->binOp();
  Node* l = e->binL().get();
  Node* r = e->binR().get();
  if (((l && l->kind() == nkCall) || (r && r->kind() == nkCall)))
    if (bool truth; compareIntElementRead(in, e, truth)) return truth;
  double lf = 0, rf = 0;
  bool leftFast = numOperand(in, l, lf);
  bool skipToRightInt = false;
  if (leftFast) {
    if (numOperand(in, r, rf)) {
      if (std::fabs(lf) < kTwo53 && std::fabs(rf) < kTwo53) return compareFloat(op, lf, rf);
      if (std::isnan(lf) || std::isnan(rf)) return compareFloat(op, lf, rf);
      bool truth;
      if (canCompareAsInt(in, e, truth)) return truth;
      return compareFloat(op, lf, rf);
    }
    skipToRightInt = true;
  }
  if (!skipToRightInt) {
    if (isCompoundKind(l) || isCompoundKind(r)) {
      bool truth;
      if (canCompareAsInt(in, e, truth)) return truth;
    }
    if (r && r->kind() == nkNumber && !in.hasOperatorImpls) {
      AwkValue a;
      evalExpr(in, l, a);
      if (settledNumber(a)) return compareFloat(op, a.numVal, r->numVal());
      AwkValue b = newAwkValueNum(r->numVal());
      return compareValues(op, a, b);
    }
  } else if (isCompoundKind(r)) {
    bool truth;
    if (canCompareAsInt(in, e, truth)) return truth;
  }
  if (in.hasOperatorImpls) {
    // The operator evaluator dispatches a struct left operand to its
    // overload and compares any other pair by value, each operand once.
    AwkValue res;
    evalExprBinary(in, e, res);
    return toAwkBool(res);
  }
  AwkValue a, b;
  evalExpr(in, l, a);
  evalExpr(in, r, b);
  return compareValues(op, a, b);
}

// An integer parameter on the left: beside a small literal (`n < 2`) it
// needs none of the second route's set-up.
[[gnu::noinline]] bool compareNodesSecond(Interp& in, Node* e) {
  if (bool truth; compareIntParamLiteral(in, e, truth)) return truth;
  return compareNodesRest(in, e);
}

// Two plain numbers within 2^53, the loop and recursion tests, compared
// here; the other routes would compare them as floats too. Inline in
// evalCond; evalComparison is the entry for other evaluators.
[[gnu::always_inline]] inline bool compareNodes(Interp& in, Node* e) {
  Node* l = e->binL().get();
  Node* r = e->binR().get();
  double lf, rf;
  if (l && r && plainNumOperand(in, l, lf) &&
      (plainNumOperand(in, r, rf) || nfOperand(in, r, rf)) && std::fabs(lf) < kTwo53 &&
      std::fabs(rf) < kTwo53)
    return compareFloat(e->binOp(), lf, rf);
  // Only an integer parameter on the left pays for its test.
  if (l && l->kind() == nkVar && l->varIsIntParam()) return compareNodesSecond(in, e);
  return compareNodesRest(in, e);
}

}  // namespace

bool evalComparison(Interp& in, Node* e) { return compareNodes(in, e); }

namespace {

bool elementTruth(const AwkValue& v) {
  constexpr uint8_t k = flagClassified | flagNumValid;
  if (v.extKind == vekScalar && (v.flags & (k | flagIsStr)) == k) return v.numVal != 0;
  return toAwkBool(v);
}

Str keyOfIndices(Interp& in, const NodeList& idx) {
  std::vector<Node*> raw;
  raw.reserve(idx.size());
  for (const NodeRef& r : idx) raw.push_back(r.get());
  return subscriptKey(in, int64_t(raw.size()), raw.data());
}

bool evalElementCond(Interp& in, Node* e) {
  Cell* c = resolveArrayCell(in, e);
  if (!c) return false;
  if (c->kind == ckScalar && c->scalarBox && isBytesValue(c->scalarBox->value)) {
    AwkValue bytes = c->scalarBox->value;
    double at = evalNum(in, e->idxIndices().empty() ? nullptr : e->idxIndices()[0].get());
    return toNum(bytesGetIndex(bytes, at)) != 0;
  }
  if (c->kind == ckCollection ||
      (c->kind == ckScalar && c->scalarBox && c->scalarBox->value.extKind == vekCollection)) {
    AwkValue v;
    evalExpr(in, e, v);
    return toAwkBool(v);
  }
  promoteToArray(*c);
  const NodeList& idx = e->idxIndices();
  if (idx.size() != 1 || c->kind != ckArray) {
    if (idx.size() != 1) return elementTruth(readArrayCellElem(in, *c, keyOfIndices(in, idx)));
    AwkValue sub;
    evalExpr(in, idx[0].get(), sub);
    uint32_t d;
    // An integer array's dense lanes are read by the number: no key text.
    if (c->kind == ckIntArray && isPureNumber(sub) && denseNumIndex(sub.numVal, d))
      return c->intArr->get(sub.numVal) != 0;
    Str key = valueToStrFmt(sub, in.awkCONVFMT.view());
    return elementTruth(readArrayElem(in, *c, sub, key));
  }
  AwkArray& a = *c->arr;
  uint32_t d;
  if (literalDenseIndex(idx[0].get(), d)) return elementTruth(denseElemSlot(a, d));
  AwkValue sub;
  evalExpr(in, idx[0].get(), sub);
  if (isPureNumber(sub) && denseNumIndex(sub.numVal, d)) return elementTruth(denseElemSlot(a, d));
  Str key = valueToStrFmt(sub, in.awkCONVFMT.view());
  return elementTruth(arrayElemSlot(a, key.view()));
}

Cell* membershipCell(Interp& in, Node* e) {
  int64_t slot = e->inSlot();
  if (slot == 0) {
    slot = -1;
    if (!in.frames.empty() && in.frames.back().fn) {
      const StrList& params = in.frames.back().fn->fnParams();
      for (size_t i = 0; i < params.size(); ++i)
        if (params[i] == e->inArr()) {
          slot = int64_t(i) + 1;
          break;
        }
    }
    e->inSlot() = slot;
  }
  if (slot >= 1 && !in.frames.empty()) {
    size_t row = size_t(in.frames.back().poolRow);
    if (row < in.cellPool.size() && size_t(slot) <= in.cellPool[row].size())
      return in.cellPool[row][size_t(slot - 1)].get();
  }
  return globalOrLetCell(in, e->inArr());
}

bool evalMembership(Interp& in, Node* e) {
  Cell* c = membershipCell(in, e);
  if (!c) return false;
  if (RtObject* coll = cellIndexCollection(*c)) return collHasElem(in, e->inIndices(), coll);
  promoteToArray(*c);
  const NodeList& idx = e->inIndices();
  if (c->kind == ckIntArray && c->intArr) {
    // Every slot of the dense part counts as present.
    AwkIntArray& ia = *c->intArr;
    if (idx.size() != 1) return ia.contains(keyOfIndices(in, idx).view());
    AwkValue sub;
    evalExpr(in, idx[0].get(), sub);
    uint32_t d;
    if (isPureNumber(sub) && denseNumIndex(sub.numVal, d)) return ia.contains(double(d));
    Str key = valueToStrFmt(sub, in.awkCONVFMT.view());
    return ia.contains(key.view());
  }
  if (c->kind != ckArray || !c->arr) return false;
  const AwkArray& a = *c->arr;
  if (idx.size() != 1) return a.contains(keyOfIndices(in, idx).view());
  AwkValue sub;
  evalExpr(in, idx[0].get(), sub);
  uint32_t d;
  if (isPureNumber(sub) && denseNumIndex(sub.numVal, d)) return a.contains(double(d));
  Str key = valueToStrFmt(sub, in.awkCONVFMT.view());
  return a.contains(key.view());
}

void appendStrOf(Interp& in, Node* e, Str& acc);
bool evalCondOne(Interp& in, Node* e);

}  // namespace

// A run of '!' is counted down instead of recursed on, so a long one costs
// no native stack.
bool evalCond(Interp& in, Node* e) {
  bool flip = false;
  while (e && e->kind() == nkUnary && e->unOp() == uoNot && !in.hasOperatorImpls &&
         !in.substitutesSelfCall(e)) {
    flip = !flip;
    e = e->unOperand().get();
  }
  return evalCondOne(in, e) != flip;
}

namespace {

bool evalCondOne(Interp& in, Node* e) {
  for (;;) {
    if (!e) return false;
    if (in.substitutesSelfCall(e)) return toAwkBool(in.stacklessCallValue);
    switch (e->kind()) {
      case nkRegex: {
        const Str& rec = in.recordRebuilt ? currentRecordText(in) : in.rf.record;
        return regexTest(rec.view(), literalRegex(e));
      }
      case nkMatch: {
        Str subject = evalStr(in, e->matchL().get());
        return regexMatches(in, e->matchR().get(), subject.view()) != e->matchNeg();
      }
      case nkUnary:
        if (e->unOp() == uoNot && !in.hasOperatorImpls) return !evalCond(in, e->unOperand().get());
        break;
      case nkBinary: {
        BinOp op = e->binOp();
        if (op == boAnd) {
          if (!evalCond(in, e->binL().get())) return false;
          e = e->binR().get();
          continue;
        }
        if (op == boOr) {
          if (evalCond(in, e->binL().get())) return true;
          e = e->binR().get();
          continue;
        }
        if (isCompare(op)) return evalComparison(in, e);
        break;
      }
      case nkIndex:
        return evalElementCond(in, e);
      case nkIn:
        return evalMembership(in, e);
      default:
        break;
    }
    AwkValue v;
    evalExpr(in, e, v);
    return toAwkBool(v);
  }
}

void appendStrOf(Interp& in, Node* e, Str& acc) {
  if (!e) return;
  switch (e->kind()) {
    case nkString:
      acc.append(e->strVal());
      return;
    case nkVar:
      if (!e->varIsBuiltinScalar() && !e->varIsFuncRef()) {
        Cell* c = resolveVarCell(in, e);
        if (c) {
          promoteToScalar(*c);
          if (c->kind == ckScalar && c->isNativeStr) {
            acc.append(c->nativeStr.view());
            return;
          }
        }
      }
      break;
    default:
      break;
  }
  AwkValue v;
  evalExpr(in, e, v);
  if (v.flags & flagStrValid) {
    acc.append(v.strVal.view());
  } else {
    // Numbers in string context follow CONVFMT, as in concatenation.
    Str s = valueToStrFmt(v, in.awkCONVFMT.view());
    acc.append(s.view());
  }
}

}  // namespace

Str evalStr(Interp& in, Node* e) {
  if (!e) return Str();
  if (e->kind() == nkString) return Str(e->strVal());
  if (e->kind() != nkConcat) {
    // A single operand shares its string instead of copying it.
    if (e->kind() == nkVar && !e->varIsBuiltinScalar() && !e->varIsFuncRef()) {
      Cell* c = resolveVarCell(in, e);
      if (c) {
        promoteToScalar(*c);
        if (c->kind == ckScalar && c->isNativeStr) return c->nativeStr;
      }
    }
    AwkValue v;
    evalExpr(in, e, v);
    if (v.flags & flagStrValid) return std::move(v.strVal);
    return valueToStrFmt(v, in.awkCONVFMT.view());
  }
  // Gather the left spine so long chains are joined in a loop.
  SmallStack<Node*> rights;
  Node* left = e;
  while (left && left->kind() == nkConcat) {
    rights.push(left->catR().get());
    left = left->catL().get();
  }
  Str acc;
  appendStrOf(in, left, acc);
  while (!rights.empty()) appendStrOf(in, rights.pop(), acc);
  return acc;
}

}  // namespace ombrix
