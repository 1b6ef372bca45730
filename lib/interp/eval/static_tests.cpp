// Static expression tests: the shape checks that pick the int64, in-place
// and fast built-in routes. Walks use an explicit work list so that a long
// operator chain cannot exhaust the native stack.
#include "interp/eval/static_tests.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "frontend/tree/ast_queries.hpp"
#include "frontend/tree/node.hpp"
#include "interp/eval/cells.hpp"
#include "interp/eval/int_facts.hpp"
#include "interp/eval/var_reads.hpp"
#include "interp/exec/interp.hpp"
#include "interp/support/interp_procs.hpp"
#include "runtime/collections/collection_box.hpp"
#include "runtime/value/small_stack.hpp"
#include "runtime/value/structs.hpp"
#include "runtime/value/value_number.hpp"

namespace ombrix {

namespace {

// The integer type names, grouped by length for a cheap first test.
constexpr std::string_view kIntTypeNames[] = {"i8",  "u8",  "i16", "i32",  "i64", "int",
                                              "u16", "u32", "u64", "uint", "byte"};

bool isIntBuiltinCall(Node* n, std::string_view name, size_t argc) {
  return n->callIsBuiltin() && n->callArgs().size() == argc && n->callName() == name;
}

bool isGetPathCall(Node* n) {
  return n->callIsBuiltin() && n->callArgs().size() == 2 &&
         (n->callName() == "get_path" || n->callName() == "GetPath");
}

bool isIntIncrTarget(Interp& in, Node* t) {
  return t && t->kind() == nkVar &&
         ((!in.nativeIntLets.empty() && isNativeIntLet(in, t)) || isNativeIntGlobalVar(in, t));
}

// An increment or assignment of an inferred integer is a number, as its
// plain read is: -(x--) is AWK's -0 when x was 0.
bool isDeclaredIntTarget(Interp& in, Node* t) {
  if (!isIntIncrTarget(in, t)) return false;
  const std::string& name = t->varName();
  return !(isNativeIntLet(in, t) ? isInferredIntLet(in, name) : isInferredIntGlobal(in, name));
}

// The collection behind a cell: a collection cell's own, or a boxed
// collection value of a scalar without native parts.
const RtObject* collOfCell(const Cell* c) {
  if (!c) return nullptr;
  if (c->kind == ckCollection) return c->coll.get();
  if (c->kind == ckScalar && !c->isNativeInt && !c->isNativeFloat && c->scalarBox) {
    const AwkValue& v = c->scalarBox->value;
    if (v.extKind == vekCollection) return v.extRef;
  }
  return nullptr;
}

// A u64 element past 2^63 does not fit the signed integer path: it is read
// as a value.
Str intTypeOrEmpty(Str t) {
  return isIntTypeName(t.view()) && !isU64TypeName(t.view()) ? t : Str();
}

}  // namespace

bool isIntTypeName(std::string_view name) noexcept {
  if (name.size() < 2 || name.size() > 4) return false;
  for (std::string_view t : kIntTypeNames)
    if (t == name) return true;
  return false;
}

Node* matchIntOfDiv(Node* n) noexcept {
  if (!n || n->kind() != nkCall || !n->callIsBuiltin()) return nullptr;
  if (n->callName() != "int" || n->callArgs().size() != 1) return nullptr;
  Node* a = n->callArgs()[0].get();
  if (!a || a->kind() != nkBinary || a->binOp() != boDiv) return nullptr;
  return a;
}

Node* matchIntOfLiteralDiv(Node* n) noexcept {
  Node* d = matchIntOfDiv(n);
  return d && isIntLiteralTree(d->binL().get()) && isIntLiteralTree(d->binR().get()) ? d : nullptr;
}

Node* matchIntZeroSignSource(Node* call) {
  if (Node* d = matchIntOfLiteralDiv(call)) return d;
  if (call->callArgs().size() != 1) return nullptr;
  Node* a = call->callArgs()[0].get();
  return a && isPureExpr(a) ? a : nullptr;
}

double evalReturnNum(Interp& in, Node* fn, Node* rv) {
  // Arithmetic goes the value's way too, which decides what is an integer
  // (a remainder of integers with inference off as well).
  if ((fn->fnHasIntParams() || !in.nativeIntLets.empty() || !in.nativeIntGlobals.empty()) &&
      (rv->kind() == nkBinary || rv->kind() == nkUnary || isIntExpr(in, rv))) {
    AwkValue v;
    evalExpr(in, rv, v);
    return (v.flags & flagNumValid) ? v.numVal : toNum(v);
  }
  return evalNum(in, rv);
}

double intZeroFromSource(Interp& in, Node* call, Node* src) {
  // The integer answer is 0; the doubles only tell its sign. Literals alone
  // are AWK numbers, where 0 * -1 is -0; with a declared integer in the tree
  // the value is an integer, and no integer is -0. Doubles that are no zero
  // (a NaN, a rounded difference of large integers) leave the integer 0.
  Node* a = call->callArgs()[0].get();
  if (!matchIntOfLiteralDiv(call) && !isIntLiteralTree(a)) return 0.0;
  double x = std::trunc(evalNum(in, src));
  return x == 0 ? x : 0.0;
}

namespace {

// `!` gives no integer, and `-0` is AWK's negative zero, which no integer
// holds.
bool unaryNeverInt(const Node* n) {
  return n->unOp() == uoNot ||
         (n->unOp() == uoNeg && n->unOperand() && n->unOperand()->kind() == nkNumber &&
          n->unOperand()->numVal() == 0);
}

// The test itself. `dynamic` comes back true when the answer rests on
// run-time state (native let and global sets, a collection's element type,
// an unresolved call), so it must be asked again next time.
bool isIntExprWalk(Interp& in, Node* root, bool& dynamic, bool remaindersCount = false) {
  // Every rule is a conjunction over sub-expressions, so the test is: each
  // node on the work list passes its own rule. A node that fails by its
  // shape alone makes the answer false for good.
  const bool nativeSets = !in.nativeIntLets.empty() || !in.nativeIntGlobals.empty();
  dynamic = false;
  auto failsForGood = [&dynamic]() {
    dynamic = false;
    return false;
  };
  auto failsForNow = [&dynamic]() {
    dynamic = true;
    return false;
  };
  // With inference off a remainder counts only over integer literals (the
  // digits are exact there either way); its operands go on `literals`,
  // where only literal arithmetic passes. Each node is seen once.
  SmallStack<Node*> work;
  SmallStack<Node*> literals;
  work.push(root);
  while (!work.empty() || !literals.empty()) {
    if (!literals.empty()) {
      Node* n = literals.pop();
      if (!n) return failsForGood();
      int64_t v;
      switch (n->kind()) {
        case nkNumber:
          if (!parseIntLiteral(n, v)) return failsForGood();
          break;
        case nkUnary:
          if (unaryNeverInt(n)) return failsForGood();
          literals.push(n->unOperand().get());
          break;
        case nkBinary:
          if (n->binOp() != boAdd && n->binOp() != boSub && n->binOp() != boMul &&
              n->binOp() != boMod)
            return failsForGood();
          literals.push(n->binR().get());
          literals.push(n->binL().get());
          break;
        default:
          return failsForGood();
      }
      continue;
    }
    Node* n = work.pop();
    if (!n) return failsForGood();
    switch (n->kind()) {
      case nkNumber: {
        int64_t v;
        if (!parseIntLiteral(n, v)) return failsForGood();
        break;
      }
      case nkVar:
        // Inferred integers follow AWK arithmetic (isInferredIntGlobal).
        if (n->varIsIntParam()) break;
        if (in.inferredIntsOnly || !nativeSets) return failsForGood();
        dynamic = true;
        if (!in.nativeIntLets.empty() && isNativeIntLet(in, n)) {
          if (isInferredIntLet(in, n->varName())) return failsForNow();
          break;
        }
        if (!isNativeIntGlobalVar(in, n) || isInferredIntGlobal(in, n->varName()))
          return failsForNow();
        break;
      case nkIndex:
        if (in.comptimeMode) return failsForGood();
        dynamic = true;
        if (indexCollElemIntType(in, n).empty()) return failsForNow();
        break;
      case nkFieldAccess:
        if (in.comptimeMode) return failsForGood();
        dynamic = true;
        if (fieldAccessIntType(in, n).empty()) return failsForNow();
        break;
      case nkBinary:
        switch (n->binOp()) {
          case boMod:
            if (!in.intInferOn && !remaindersCount) {
              literals.push(n->binR().get());
              literals.push(n->binL().get());
              break;
            }
            [[fallthrough]];
          case boAdd:
          case boSub:
          case boMul:
            work.push(n->binR().get());
            work.push(n->binL().get());
            break;
          default:
            return failsForGood();
        }
        break;
      case nkUnary:
        if (unaryNeverInt(n)) return failsForGood();
        work.push(n->unOperand().get());
        break;
      case nkPreIncr:
      case nkPreDecr:
      case nkPostIncr:
      case nkPostDecr:
        if (!nativeSets) return failsForGood();
        dynamic = true;
        if (!isDeclaredIntTarget(in, n->incrTarget().get())) return failsForNow();
        break;
      case nkAssign:
        if (!nativeSets) return failsForGood();
        dynamic = true;
        if (!isDeclaredIntTarget(in, n->asgnTarget().get())) return failsForNow();
        break;
      case nkCall:
        if (!n->callIsBuiltin()) {
          if (!n->callIsIntTarget()) return failsForGood();
          break;
        }
        if (isGetPathCall(n)) {
          dynamic = true;
          if (varCollElemIntType(in, n->callArgs()[0].get()).empty()) return failsForNow();
          break;
        }
        if (isIntBuiltinCall(n, "int", 1) && in.intInferOn) {
          if (Node* d = matchIntOfDiv(n)) {
            if (!isExactIntDivisor(d->binR().get())) return failsForGood();
            work.push(d->binR().get());
            work.push(d->binL().get());
          } else {
            work.push(n->callArgs()[0].get());
          }
          break;
        }
        return failsForGood();
      case nkCoerce:
        work.push(n->coerceExpr().get());
        break;
      default:
        return failsForGood();
    }
  }
  return true;
}

}  // namespace

namespace {

bool knownIntExpr(Interp& in, Node* n, bool& r) {
  const uint64_t w = intfacts::factsOf(n, in.bindStamp);
  r = (w & intfacts::kIntExpr) != 0;
  return (w & intfacts::kIntExprKnown) != 0;
}

// A run of signs `- - - x` is asked about at every sign as it is
// evaluated: the answer for each sign is that of the first non-sign below
// (unless a `!` or `-0` decides it), so it is found once and stored down
// the run, not walked again from every sign.
bool signRunIsIntExpr(Interp& in, Node* top) {
  SmallStack<Node*> run;
  Node* n = top;
  bool r = false;
  while (n && n->kind() == nkUnary && !knownIntExpr(in, n, r)) {
    run.push(n);
    n = n->unOperand().get();
  }
  // Stopped at a sign whose answer is stored (r holds it), or below the run:
  // that answer is stored too unless it rests on run-time state.
  bool settled = true;
  if (!n || n->kind() != nkUnary) {
    r = isIntExprSlow(in, n);
    bool stored = false;
    settled = n && knownIntExpr(in, n, stored);
  }
  while (!run.empty()) {
    Node* u = run.pop();
    if (unaryNeverInt(u)) {
      r = false;
      settled = true;
    }
    if (settled)
      intfacts::addFacts(u, in.bindStamp, intfacts::kIntExpr,
                         intfacts::kIntExprKnown | (r ? intfacts::kIntExpr : 0));
  }
  return r;
}

}  // namespace

bool isIntExpr(Interp& in, Node* n) {
  if (n) {
    const uint64_t w = intfacts::factsOf(n, in.bindStamp);
    if (w & intfacts::kIntExprKnown) return (w & intfacts::kIntExpr) != 0;
    if (n->kind() == nkUnary) return signRunIsIntExpr(in, n);
  }
  return isIntExprSlow(in, n);
}

bool isIntExprCountingRemainders(Interp& in, Node* n) {
  if (n) {
    const uint64_t w = intfacts::factsOf(n, in.bindStamp);
    if (w & intfacts::kIntExprRemKnown) return (w & intfacts::kIntExprRem) != 0;
  }
  bool dynamic = false;
  const bool r = isIntExprWalk(in, n, dynamic, true);
  if (!dynamic && n)
    intfacts::addFacts(n, in.bindStamp, intfacts::kIntExprRem,
                       intfacts::kIntExprRemKnown | (r ? intfacts::kIntExprRem : 0));
  return r;
}

bool stepsHoldRemainderCached(Interp& in, Node* root) {
  if (!root) return false;
  auto known = [&in](Node* n, bool& r) {
    const uint64_t w = intfacts::factsOf(n, in.bindStamp);
    r = (w & intfacts::kStepsRem) != 0;
    return (w & intfacts::kStepsRemKnown) != 0;
  };
  auto stepsOf = [](Node* n) {
    switch (n->kind()) {
      case nkBinary:
      case nkUnary:
      case nkCoerce:
        return true;
      default:
        return false;
    }
  };
  bool r = false;
  if (!stepsOf(root) || known(root, r)) return r;
  // Post-order over the operator nodes, each answer stored where it is
  // found: nested comparisons ask again about the operands below them, so
  // every node is decided once, not once per comparison above it.
  SmallStack<std::pair<Node*, bool>> work;
  work.push({root, false});
  while (!work.empty()) {
    auto [n, expanded] = work.pop();
    Node* kids[2] = {nullptr, nullptr};
    if (n->kind() == nkBinary) {
      kids[0] = n->binL().get();
      kids[1] = n->binR().get();
    } else {
      kids[0] = n->kind() == nkUnary ? n->unOperand().get() : n->coerceExpr().get();
    }
    if (!expanded) {
      work.push({n, true});
      for (Node* k : kids)
        if (k && stepsOf(k) && !known(k, r)) work.push({k, false});
      continue;
    }
    bool holds = n->kind() == nkBinary && n->binOp() == boMod;
    for (Node* k : kids) {
      if (holds || !k || !stepsOf(k)) continue;
      // (A fact another interpreter overwrote is decided again.)
      bool kr = false;
      if (!known(k, kr)) kr = stepsHoldRemainder(k);
      holds = kr;
    }
    intfacts::addFacts(n, in.bindStamp, intfacts::kStepsRem,
                       intfacts::kStepsRemKnown | (holds ? intfacts::kStepsRem : 0));
  }
  if (!known(root, r)) r = stepsHoldRemainder(root);
  return r;
}

bool isIntExprSlow(Interp& in, Node* root) {
  bool dynamic = false;
  const bool r = isIntExprWalk(in, root, dynamic);
  if (!dynamic && root)
    intfacts::addFacts(root, in.bindStamp, intfacts::kIntExpr,
                       intfacts::kIntExprKnown | (r ? intfacts::kIntExpr : 0));
  return r;
}

Str varCollElemIntType(Interp& in, Node* n) {
  if (!n || n->kind() != nkVar || n->varIsBuiltinScalar() || n->varIsFuncRef()) return Str();
  if (in.comptimeMode) return Str();
  const RtObject* coll = collOfCell(resolveVarCell(in, n));
  if (!coll) return Str();
  return intTypeOrEmpty(collElemTypeOf(coll));
}

Str indexCollElemIntType(Interp& in, Node* n) {
  if (!n || n->kind() != nkIndex || n->idxIndices().size() != 1) return Str();
  if (in.comptimeMode) return Str();
  const RtObject* coll = collOfCell(resolveArrayCell(in, n));
  if (!coll || coll->tag != RtTag::rtCollection ||
      static_cast<const DorrikinCollection*>(coll)->kind != ckDict)
    return Str();
  return intTypeOrEmpty(collElemTypeOf(coll));
}

Str fieldAccessIntType(Interp& in, Node* n) {
  if (!n || n->kind() != nkFieldAccess || in.comptimeMode) return Str();
  Node* t = n->faTarget().get();
  if (!t || t->kind() != nkVar || t->varIsBuiltinScalar() || t->varIsFuncRef() ||
      t->varIsIntParam())
    return Str();
  const Cell* c = resolveVarCell(in, t);
  if (!c || c->kind != ckScalar || c->isNativeInt || c->isNativeFloat || !c->scalarBox)
    return Str();
  const AwkValue& v = c->scalarBox->value;
  const DorrikinStruct* s = v.extKind == vekStruct ? asDorrikinStruct(v.extRef) : nullptr;
  if (!s) return Str();
  const int64_t p = fieldOrdinal(s, n->faField());
  if (p < 0 || size_t(p) >= s->fields.size() || size_t(p) >= s->fieldPresent.size() ||
      !s->fieldPresent[size_t(p)])
    return Str();
  // What the slot stores decides, not the declared field: a struct built
  // from a subset of its fields has other positions' kinds. An unsigned
  // slot past 2^63 does not fit the signed path and reads as a number. A
  // narrow field keeps the 64-bit integer it was given, so every signed
  // slot reads as an i64.
  const StructField& f = s->fields[size_t(p)];
  if (f.kind() != sfInt || f.isUnsignedInt()) return Str();
  return Str("i64");
}

bool isPureExpr(Node* root) {
  SmallStack<Node*> work;
  work.push(root);
  while (!work.empty()) {
    Node* n = work.pop();
    if (!n) return false;
    switch (n->kind()) {
      case nkNumber:
      case nkString:
      case nkVar:
        break;
      case nkField:
        work.push(n->fldExpr().get());
        break;
      case nkIndex:
        for (const NodeRef& i : n->idxIndices()) work.push(i.get());
        break;
      case nkBinary:
        work.push(n->binL().get());
        work.push(n->binR().get());
        break;
      case nkConcat:
        work.push(n->catL().get());
        work.push(n->catR().get());
        break;
      case nkUnary:
        work.push(n->unOperand().get());
        break;
      case nkTernary:
        work.push(n->ternCond().get());
        work.push(n->ternThen().get());
        work.push(n->ternElse().get());
        break;
      default:
        return false;
    }
  }
  return true;
}

}  // namespace ombrix
