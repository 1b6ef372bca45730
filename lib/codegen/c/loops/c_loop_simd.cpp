// The vector loop's shape analysis: a walk over the for header and a body
// of array stores and accumulations, and the magnitude bounds that keep
// the lanes exact in trap mode.
#include "codegen/c/loops/c_loop_simd.hpp"

#include <algorithm>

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

// Magnitude of the value of e, with every intermediate value inside int64;
// none otherwise.
std::optional<Mag> magOf(const Node* e) {
  if (!e) return std::nullopt;
  Mag m = 0;
  switch (e->kind()) {
    case nkNumber:
    case nkUnary:
      if (int64_t v = 0; intLiteralValue(e, v)) {
        m = v < 0 ? Mag(-(v + 1)) + 1 : Mag(v);
        break;
      }
      if (e->kind() == nkNumber) return std::nullopt;
      if (e->unOp() != uoNeg && e->unOp() != uoPos) return std::nullopt;
      return magOf(e->unOperand().get());
    case nkVar:
    case nkIndex:
      m = kInputMag;
      break;
    case nkBinary: {
      std::optional<Mag> l = magOf(e->binL().get());
      std::optional<Mag> r = magOf(e->binR().get());
      if (!l || !r) return std::nullopt;
      if (e->binOp() == boAdd || e->binOp() == boSub)
        m = satAdd(*l, *r);
      else if (e->binOp() == boMul)
        m = satMul(*l, *r);
      else
        return std::nullopt;
      break;
    }
    case nkCall: {
      const NodeList& a = e->callArgs();
      const std::string& f = e->callName();
      if (f == "i64" && a.size() == 1) return magOf(a[0].get());
      // The bitwise built-ins compute through doubles: they agree with the
      // lanes only on operands a double holds exactly.
      if (f == "compl" && a.size() == 1) {
        std::optional<Mag> x = magOf(a[0].get());
        if (!x || *x > kDoubleExact) return std::nullopt;
        m = satAdd(*x, 1);
        break;
      }
      if (a.size() != 2) return std::nullopt;
      std::optional<Mag> x = magOf(a[0].get());
      std::optional<Mag> y = magOf(a[1].get());
      if (!x || !y || *x > kDoubleExact || *y > kDoubleExact) return std::nullopt;
      m = bitSpan(std::max(*x, *y));
      break;
    }
    default:
      return std::nullopt;
  }
  if (m > kInt64Max) return std::nullopt;
  return m;
}

struct ShapeWalk {
  std::string iv;
  VecLoopShape& shape;
  std::vector<std::string> reads;  // arrays read by the current statement
  std::vector<std::vector<std::string>> stmtReads;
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
    bounded = loopMode == omTrap || a->overflowMode == omTrap;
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
      v.isReduction = true;
      v.target = t->varName();
      const Node* val = a->asgnValue().get();
      if (a->asgnOp() == aoAdd || a->asgnOp() == aoSub) {
        v.op = a->asgnOp() == aoAdd ? 1 : 2;
        v.value = val;
      } else if (a->asgnOp() == aoAssign && val->kind() == nkBinary &&
                 (val->binOp() == boAdd || val->binOp() == boSub) &&
                 isVarNamed(val->binL().get(), v.target)) {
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
    if (bounded && !vecStmtFitsInt64(v)) return false;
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

std::optional<uint64_t> laneMagnitude(const Node* e) {
  std::optional<Mag> m = magOf(e);
  if (!m) return std::nullopt;
  return uint64_t(*m);
}

bool vecStmtFitsInt64(const VecLoopStmt& s) {
  std::optional<Mag> m = magOf(s.value);
  if (!m) return false;
  if (s.isReduction) return *m <= kAccStepLimit;
  if (s.op == aoAdd || s.op == aoSub) return satAdd(kInputMag, *m) <= kInt64Max;
  if (s.op == aoMul) return satMul(kInputMag, *m) <= kInt64Max;
  return true;
}

VecLoopShape vecLoopShape(const Node* n) {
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
  ShapeWalk w{shape.ivName, shape, {}, {}, 0, 0, false};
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
