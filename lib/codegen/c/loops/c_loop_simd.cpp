// The vector loop's shape analysis: a walk over the for header and a body
// of array stores and accumulations, and the magnitude bounds that keep
// the lanes exact in trap mode.
#include "codegen/c/loops/c_loop_simd.hpp"

#include <algorithm>

#include "codegen/c/c_names.hpp"
#include "frontend/tree/ast_walk.hpp"

namespace ombrix {

namespace {

using Mag = unsigned __int128;
constexpr Mag kMagCap = Mag(1) << 100;
constexpr Mag kInputMag = Mag(1) << 18;
constexpr int64_t kLiteralLimit = int64_t(1) << 18;
constexpr Mag kInt64Max = Mag(INT64_MAX);
constexpr Mag kDoubleExact = Mag(1) << 53;

Mag satAdd(Mag a, Mag b) { return std::min(a + b, kMagCap); }
Mag satMul(Mag a, Mag b) {
  if (a == 0 || b == 0) return 0;
  if (a > kMagCap / b) return kMagCap;
  return std::min(a * b, kMagCap);
}
// The bitwise results of values in [-P, P) lie in [-P, P) for P a power of
// two: the smallest such P above the magnitude.
Mag bitSpan(Mag m) {
  Mag p = 1;
  while (p <= m && p < kMagCap) p <<= 1;
  return p;
}

const Node* unwrapExprStmt(const Node* n) {
  return n && n->kind() == nkExprStmt ? n->esExpr().get() : n;
}
bool isVarNamed(const Node* n, std::string_view name) {
  return n && n->kind() == nkVar && n->varName() == name;
}
bool isPlainVar(const Node* n) {
  return n && n->kind() == nkVar && n->varName() != "NF" && !n->varName().empty() &&
         !n->varIsBuiltinScalar();
}
bool isLiteralOne(const Node* n) {
  int64_t v = 0;
  return intLiteralValue(n, v) && v == 1;
}
void addUniqueName(std::vector<std::string>& acc, const std::string& s) {
  if (std::find(acc.begin(), acc.end(), s) == acc.end()) acc.push_back(s);
}
bool containsName(const std::vector<std::string>& v, std::string_view s) {
  return std::find(v.begin(), v.end(), s) != v.end();
}
// a[index] with that one subscript.
bool isIndexElem(const Node* n, std::string_view iv) {
  return n && n->kind() == nkIndex && n->idxIndices().size() == 1 &&
         isVarNamed(n->idxIndices()[0].get(), iv);
}

// Whether a variable is an integer operand; without a test every one is.
bool isIntVar(const Node* v, const IntVarTest& intVar) { return !intVar || intVar(v); }

// Magnitude of the value of e, with every intermediate value inside int64,
// and whether the scalar loop computes it in doubles (an element of an
// untyped array or a variable that is no integer operand takes its
// operator into doubles): there every intermediate value must stay within
// 2^53, where doubles are exact. None otherwise.
struct LaneMag {
  Mag m = 0;
  bool inDoubles = false;
};

std::optional<LaneMag> magOf(const Node* e, const IntVarTest& intVar) {
  if (!e) return std::nullopt;
  LaneMag r;
  switch (e->kind()) {
    case nkNumber:
    case nkUnary:
      if (int64_t v = 0; intLiteralValue(e, v)) {
        r.m = v < 0 ? Mag(-(v + 1)) + 1 : Mag(v);
        break;
      }
      if (e->kind() == nkNumber) return std::nullopt;
      if (e->unOp() != uoNeg && e->unOp() != uoPos) return std::nullopt;
      return magOf(e->unOperand().get(), intVar);
    case nkVar:
      r.m = kInputMag;
      r.inDoubles = !isIntVar(e, intVar);
      break;
    case nkIndex:
      r.m = kInputMag;
      r.inDoubles = true;
      break;
    case nkBinary: {
      std::optional<LaneMag> l = magOf(e->binL().get(), intVar);
      std::optional<LaneMag> rr = magOf(e->binR().get(), intVar);
      if (!l || !rr) return std::nullopt;
      if (e->binOp() == boAdd || e->binOp() == boSub)
        r.m = satAdd(l->m, rr->m);
      else if (e->binOp() == boMul)
        r.m = satMul(l->m, rr->m);
      else
        return std::nullopt;
      r.inDoubles = l->inDoubles || rr->inDoubles;
      break;
    }
    case nkCall: {
      const NodeList& a = e->callArgs();
      const std::string& f = e->callName();
      if (f == "i64" && a.size() == 1) {
        std::optional<LaneMag> x = magOf(a[0].get(), intVar);
        if (x) x->inDoubles = false;
        return x;
      }
      // The bitwise built-ins compute through doubles: they agree with the
      // lanes only on operands a double holds exactly.
      if (f == "compl" && a.size() == 1) {
        std::optional<LaneMag> x = magOf(a[0].get(), intVar);
        if (!x || x->m > kDoubleExact) return std::nullopt;
        r.m = satAdd(x->m, 1);
        r.inDoubles = true;
        break;
      }
      if (a.size() != 2) return std::nullopt;
      std::optional<LaneMag> x = magOf(a[0].get(), intVar);
      std::optional<LaneMag> y = magOf(a[1].get(), intVar);
      if (!x || !y || x->m > kDoubleExact || y->m > kDoubleExact) return std::nullopt;
      r.m = bitSpan(std::max(x->m, y->m));
      r.inDoubles = true;
      break;
    }
    default:
      return std::nullopt;
  }
  if (r.m > kInt64Max || (r.inDoubles && r.m > kDoubleExact)) return std::nullopt;
  return r;
}

// Whether e reads a value the scalar loop computes over in doubles.
bool readsDoubles(const Node* e, const IntVarTest& intVar) {
  if (!e) return false;
  if (e->kind() == nkIndex) return true;
  if (e->kind() == nkVar) return !isIntVar(e, intVar);
  bool any = false;
  forEachChild(e, [&](const Node* c) { any = any || readsDoubles(c, intVar); });
  return any;
}

struct ShapeWalk {
  std::string iv;
  VecLoopShape& shape;
  std::vector<std::string> reads;  // arrays read by the current statement
  std::vector<std::vector<std::string>> stmtReads;
  IntVarTest intVar;
  int ops = 0, muls = 0;
  bool bounded = false;

  bool vecValueOk(const Node* e) {
    if (!e) return false;
    switch (e->kind()) {
      case nkNumber: {
        int64_t v = 0;
        return intLiteralValue(e, v) && (!bounded || (v >= -kLiteralLimit && v < kLiteralLimit));
      }
      case nkVar:
        if (!isPlainVar(e)) return false;
        if (e->varName() == iv)
          shape.usesIv = true;
        else
          addUniqueName(shape.scalarReads, e->varName());
        return true;
      case nkIndex:
        if (!isIndexElem(e, iv)) return false;
        addUniqueName(reads, e->idxArr());
        return true;
      case nkBinary:
        if (e->binOp() != boAdd && e->binOp() != boSub && e->binOp() != boMul) return false;
        ++ops;
        if (e->binOp() == boMul) ++muls;
        return vecValueOk(e->binL().get()) && vecValueOk(e->binR().get());
      case nkUnary:
        if (int64_t v = 0; intLiteralValue(e, v))
          return !bounded || (v >= -kLiteralLimit && v < kLiteralLimit);
        if (e->unOp() != uoNeg && e->unOp() != uoPos) return false;
        ++ops;
        return vecValueOk(e->unOperand().get());
      case nkCall: {
        if (!e->callIsBuiltin()) return false;
        const std::string& f = e->callName();
        const NodeList& a = e->callArgs();
        if (!e->callArgNames().empty()) return false;
        if (f == "i64" && a.size() == 1) return vecValueOk(a[0].get());
        // Only where the bounds keep the operands exact in doubles.
        if (!bounded) return false;
        if (f == "compl" && a.size() == 1) {
          ++ops;
          return vecValueOk(a[0].get());
        }
        if ((f == "and" || f == "or" || f == "xor") && a.size() == 2) {
          ++ops;
          return vecValueOk(a[0].get()) && vecValueOk(a[1].get());
        }
        return false;
      }
      default:
        return false;
    }
  }

  bool vecStmtShape(const Node* s, OverflowMode loopMode) {
    if (!s || s->noVectorize) return false;
    const Node* a = unwrapExprStmt(s);
    if (!a || a->kind() != nkAssign || !a->asgnTarget() || !a->asgnValue()) return false;
    const Node* t = a->asgnTarget().get();
    VecLoopStmt v;
    v.stmt = a;
    // A wrapping statement that computes in doubles agrees with the lanes
    // only while its values stay exact there: it takes the trap mode's
    // bounds on its inputs.
    bounded = loopMode == omTrap || a->overflowMode == omTrap ||
              readsDoubles(a->asgnValue().get(), intVar) ||
              (isIndexElem(t, iv) && a->asgnOp() != aoAssign);
    ops = muls = 0;
    reads.clear();
    if (isIndexElem(t, iv)) {
      AssignOp op = a->asgnOp();
      if (op != aoAssign && op != aoAdd && op != aoSub && op != aoMul) return false;
      v.target = t->idxArr();
      v.op = op;
      v.value = a->asgnValue().get();
      if (op != aoAssign) {
        ++ops;
        if (op == aoMul) ++muls;
        reads.push_back(v.target);
      }
      if (containsName(shape.storedArrays, v.target)) return false;
    } else if (isPlainVar(t) && t->varName() != iv) {
      // An accumulator that is no integer operand adds in doubles.
      if (!isIntVar(t, intVar)) return false;
      v.isReduction = true;
      v.target = t->varName();
      const Node* val = a->asgnValue().get();
      if (a->asgnOp() == aoAdd || a->asgnOp() == aoSub) {
        v.op = a->asgnOp() == aoAdd ? 1 : 2;
        v.value = val;
      } else if (a->asgnOp() == aoAssign && val->kind() == nkBinary &&
                 (val->binOp() == boAdd || val->binOp() == boSub) &&
                 isVarNamed(val->binL().get(), v.target) &&
                 !readsDoubles(val->binR().get(), intVar)) {
        // s = s + e adds in doubles where e is a double; s += e adds e's
        // integer.
        v.op = val->binOp() == boAdd ? 1 : 2;
        v.value = val->binR().get();
      } else {
        return false;
      }
      ++ops;
      if (containsName(shape.reductions, v.target)) return false;
    } else {
      return false;
    }
    if (!vecValueOk(v.value)) return false;
    if (bounded && (muls > 2 || ops > 16)) return false;
    v.mulCount = muls;
    v.opCount = ops;
    if (v.isReduction) {
      shape.reductions.push_back(v.target);
    } else {
      shape.storedArrays.push_back(v.target);
      addUniqueName(shape.allArrays, v.target);
    }
    for (const std::string& r : reads) {
      addUniqueName(shape.readArrays, r);
      addUniqueName(shape.allArrays, r);
    }
    if (bounded && !vecStmtFitsInt64(v, intVar)) return false;
    v.bounded = bounded;
    shape.boundedInputs = shape.boundedInputs || bounded;
    shape.stmts.push_back(v);
    stmtReads.push_back(reads);
    return true;
  }
};

// Bounds: numbers, plain variables other than the index and the
// accumulators, + - * and unary signs.
bool vecBoundOk(const Node* e, const VecLoopShape& s) {
  if (!e) return false;
  switch (e->kind()) {
    case nkNumber:
      return true;
    case nkVar:
      return isPlainVar(e) && e->varName() != s.ivName && !containsName(s.reductions, e->varName());
    case nkBinary:
      return (e->binOp() == boAdd || e->binOp() == boSub || e->binOp() == boMul) &&
             vecBoundOk(e->binL().get(), s) && vecBoundOk(e->binR().get(), s);
    case nkUnary:
      return (e->unOp() == uoNeg || e->unOp() == uoPos) && vecBoundOk(e->unOperand().get(), s);
    default:
      return false;
  }
}

bool isUnitIncrement(const Node* post, std::string_view iv) {
  post = unwrapExprStmt(post);
  if (!post) return false;
  switch (post->kind()) {
    case nkPreIncr:
    case nkPostIncr:
      return isVarNamed(post->incrTarget().get(), iv);
    case nkAssign: {
      if (!isVarNamed(post->asgnTarget().get(), iv)) return false;
      const Node* v = post->asgnValue().get();
      if (post->asgnOp() == aoAdd) return isLiteralOne(v);
      if (post->asgnOp() != aoAssign || !v || v->kind() != nkBinary || v->binOp() != boAdd)
        return false;
      return (isVarNamed(v->binL().get(), iv) && isLiteralOne(v->binR().get())) ||
             (isLiteralOne(v->binL().get()) && isVarNamed(v->binR().get(), iv));
    }
    default:
      return false;
  }
}

}  // namespace

bool intLiteralValue(const Node* e, int64_t& value) {
  if (!e) return false;
  if (e->kind() == nkUnary && (e->unOp() == uoNeg || e->unOp() == uoPos)) {
    int64_t v = 0;
    if (!intLiteralValue(e->unOperand().get(), v) || e->unOperand()->kind() != nkNumber)
      return false;
    if (e->unOp() == uoNeg) {
      if (v == INT64_MIN) return false;
      v = -v;
    }
    value = v;
    return true;
  }
  if (e->kind() != nkNumber) return false;
  // Decimal digits read whole: the double beside them rounds past 2^53.
  if (long long exact = 0; cIntLiteralValue(e, exact)) {
    value = exact;
    return true;
  }
  double d = e->numVal();
  if (!(d >= -9223372036854775808.0) || !(d < 9223372036854775808.0)) return false;
  const std::string& text = e->numText();
  if (text.find_first_of(".eE") != std::string::npos &&
      text.find_first_of("xX") == std::string::npos)
    return false;
  int64_t i = static_cast<int64_t>(d);
  if (static_cast<double>(i) != d) return false;
  value = i;
  return true;
}

std::optional<uint64_t> laneMagnitude(const Node* e, const IntVarTest& intVar) {
  std::optional<LaneMag> m = magOf(e, intVar);
  if (!m) return std::nullopt;
  return uint64_t(m->m);
}

bool vecStmtFitsInt64(const VecLoopStmt& s, const IntVarTest& intVar) {
  std::optional<LaneMag> m = magOf(s.value, intVar);
  if (!m) return false;
  if (s.isReduction) return m->m <= kAccStepLimit;
  // The element a compound store reads is a double in the scalar loop.
  if (s.op == aoAdd || s.op == aoSub) return satAdd(kInputMag, m->m) <= kDoubleExact;
  if (s.op == aoMul) return satMul(kInputMag, m->m) <= kDoubleExact;
  return true;
}

VecLoopShape vecLoopShape(const Node* n, const IntVarTest& intVar) {
  VecLoopShape shape;
  if (!n || n->kind() != nkForC || n->noVectorize) return shape;
  const Node* init = unwrapExprStmt(n->fcInit().get());
  const Node* cond = n->fcCond().get();
  const Node* post = n->fcPost().get();
  const Node* body = n->fcBody().get();
  if (!init || !cond || !post || !body || body->noVectorize) return shape;
  if (init->kind() == nkLet) {
    if (!init->declInit() || init->declName().empty()) return shape;
    shape.ivName = init->declName();
    shape.start = init->declInit().get();
  } else if (init->kind() == nkAssign && init->asgnOp() == aoAssign &&
             isPlainVar(init->asgnTarget().get()) && init->asgnValue()) {
    shape.ivName = init->asgnTarget()->varName();
    shape.start = init->asgnValue().get();
  } else {
    return shape;
  }
  if (shape.ivName == "NF") return shape;
  if (cond->kind() != nkBinary || (cond->binOp() != boLt && cond->binOp() != boLe) ||
      !isVarNamed(cond->binL().get(), shape.ivName) || !cond->binR())
    return shape;
  shape.inclusive = cond->binOp() == boLe;
  shape.bound = cond->binR().get();
  if (!isUnitIncrement(post, shape.ivName)) return shape;
  std::vector<const Node*> stmts;
  if (body->kind() == nkBlock) {
    if (body->blkHasLet() || !body->blkLetDecls().empty() || body->blkArena()) return shape;
    for (const NodeRef& s : body->blkStmts()) stmts.push_back(s.get());
  } else {
    stmts.push_back(body);
  }
  if (stmts.empty() || stmts.size() > 8) return shape;
  ShapeWalk w{shape.ivName, shape, {}, {}, intVar, 0, 0, false};
  for (const Node* s : stmts)
    if (!w.vecStmtShape(s, n->overflowMode)) return VecLoopShape{};
  // A stored array is read by no other statement; no accumulator is read.
  for (size_t i = 0; i < shape.stmts.size(); ++i) {
    const VecLoopStmt& s = shape.stmts[i];
    if (s.isReduction) {
      if (containsName(shape.scalarReads, s.target)) return VecLoopShape{};
      continue;
    }
    for (size_t j = 0; j < shape.stmts.size(); ++j)
      if (j != i && containsName(w.stmtReads[j], s.target)) return VecLoopShape{};
  }
  if (!vecBoundOk(shape.start, shape) || !vecBoundOk(shape.bound, shape)) return VecLoopShape{};
  shape.matched = true;
  return shape;
}

}  // namespace ombrix
