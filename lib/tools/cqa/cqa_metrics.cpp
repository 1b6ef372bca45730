// Recursive walks over a routine's tree. A lowered `case` is recognised by
// the shapes its generated `if` statements take (done guard, hit setter, hit
// test) and by the prefixes of its generated flag variables.
#include "tools/cqa/cqa_metrics.hpp"

#include <string_view>

#include "frontend/tree/ast_walk.hpp"

namespace ombrix {

namespace {

// Measures a routine by walking its syntax tree, with special care for the `if` statements that a
// `case` is lowered to. Each public measure finds the routine's root and starts its own walk,
// which carries its running result by reference. The three complexity walks first ask for the
// shape of an `if`, so that the generated flags do not count as decisions of the source. Shapes
// are told from the desugared mark, the flag names and the tree's form, so a change in the
// lowering has to be matched here.
bool varWithPrefix(const Node* n, std::string_view prefix) {
  return n && n->kind() == nkVar && n->varName().compare(0, prefix.size(), prefix) == 0;
}
bool isCaseDoneVar(const Node* n) { return varWithPrefix(n, "__ombrix_case_done_"); }
bool isCaseHitVar(const Node* n) { return varWithPrefix(n, "__ombrix_case_hit_"); }

bool isNotOf(const Node* n, bool (*var)(const Node*)) {
  return n && n->kind() == nkUnary && n->unOp() == uoNot && var(n->unOperand().get());
}

bool isBoolOp(const Node* n) {
  return n && n->kind() == nkBinary && (n->binOp() == boAnd || n->binOp() == boOr);
}

// Recognises the operator that joins a generated flag test to an arm's real test: a negated done
// flag on the left or a negated hit flag on the right. Such an operator is not in the source
// `case` and must not be counted.
bool isGuardOp(const Node* n) {
  return isBoolOp(n) &&
         (isNotOf(n->binL().get(), isCaseDoneVar) || isNotOf(n->binR().get(), isCaseHitVar));
}

bool isLiteralOne(const Node* n) { return n && n->kind() == nkNumber && n->numVal() == 1.0; }

// Matches a condition with a unary operator over the done flag on the left and one over the hit
// flag on the right: the default arm, which has no test of its own.
bool isDefaultTest(const Node* c) {
  if (!c || c->kind() != nkBinary) return false;
  const Node* l = c->binL().get();
  const Node* r = c->binR().get();
  return l && l->kind() == nkUnary && isCaseDoneVar(l->unOperand().get()) && r &&
         r->kind() == nkUnary && isCaseHitVar(r->unOperand().get());
}

enum IfShape { isPlain, isDoneGuard, isHitSetter, isHitTest };

IfShape ifShape(const Node* n) {
  // An `if` that is not marked as desugared is plain whatever its variables are called. The hit
  // setter is known by its body, a block holding just one assignment to a hit flag; the other two
  // shapes are known by their conditions.
  if (!n->desugared) return isPlain;
  if (isNotOf(n->ifCond().get(), isCaseDoneVar)) return isDoneGuard;
  const Node* t = n->ifThen().get();
  if (t && t->kind() == nkBlock && t->blkStmts().size() == 1) {
    const Node* s = t->blkStmts()[0].get();
    if (s && s->kind() == nkExprStmt && s->esExpr() && s->esExpr()->kind() == nkAssign &&
        isCaseHitVar(s->esExpr()->asgnTarget().get()))
      return isHitSetter;
  }
  const Node* c = n->ifCond().get();
  if (c && c->kind() == nkBinary && c->binOp() == boAnd && isCaseHitVar(c->binL().get()))
    return isHitTest;
  return isPlain;
}

// ------------------------------------------------------------ cyclomatic

void cyclomaticWalk(const Node* n, std::int64_t& acc) {
  if (!n) return;
  switch (n->kind()) {
    case nkIf: {
      IfShape shape = ifShape(n);
      // Guards and hit tests add nothing themselves, since the arm is counted at its setter or at
      // the `if` inside the guard; only their bodies are walked.
      if (shape == isDoneGuard || shape == isHitTest) {
        cyclomaticWalk(n->ifThen().get(), acc);
        return;
      }
      if (shape == isHitSetter) {
        const Node* c = n->ifCond().get();
        // A default arm is free, as it tests nothing. Another arm costs 1 plus the operators in
        // the right operand of its condition, so a right operand `a || b` makes the arm cost 2.
        if (isDefaultTest(c)) return;
        acc += 1;
        if (c && c->kind() == nkBinary) acc += countBoolOps(c->binR().get());
        return;
      }
      // A generated `if` on the constant 1 always runs, so it is no decision, but its branches are
      // still walked.
      if (!(n->desugared && isLiteralOne(n->ifCond().get())))
        acc += 1 + countBoolOps(n->ifCond().get());
      cyclomaticWalk(n->ifThen().get(), acc);
      cyclomaticWalk(n->ifElse().get(), acc);
      return;
    }
    case nkWhile:
      // The condition is counted here and only the body is walked, so its operators are not
      // counted twice. `while (a && b)` adds 2.
      acc += 1 + countBoolOps(n->whCond().get());
      cyclomaticWalk(n->whBody().get(), acc);
      return;
    case nkDoWhile:
      acc += 1 + countBoolOps(n->dwCond().get());
      cyclomaticWalk(n->dwBody().get(), acc);
      return;
    case nkForC:
      acc += 1 + countBoolOps(n->fcCond().get()) + countBoolOps(n->fcInit().get()) +
             countBoolOps(n->fcPost().get());
      cyclomaticWalk(n->fcBody().get(), acc);
      return;
    case nkForIn:
      acc += 1;
      cyclomaticWalk(n->fiBody().get(), acc);
      return;
    case nkSelect:
      for (const SelectGuard& g : n->selGuards()) {
        if (g.sgKind != sgkDefault) acc += 1;
        acc += countBoolOps(g.sgChan.get()) + countBoolOps(g.sgValue.get());
        cyclomaticWalk(g.sgBlock.get(), acc);
      }
      return;
    case nkTernary:
      if (!n->desugared) acc += 1;
      break;
    case nkBinary:
      if (isBoolOp(n)) acc += 1;
      break;
    default:
      break;
  }
  forEachChild(n, [&acc](const Node* c) { cyclomaticWalk(c, acc); });
}

// ------------------------------------------------------------- cognitive

void cognitiveWalk(const Node* n, std::int64_t level, bool elseIf, std::int64_t& total);

void cognitiveIf(const Node* n, std::int64_t level, bool elseIf, std::int64_t& total) {
  // An `if` costs 1 plus its nesting level, so 3 at level 2. An `else if` costs a flat 1 and keeps
  // the level of the chain, so a long chain does not grow dearer with each link; a plain `else`
  // costs nothing itself but deepens its body.
  total += elseIf ? 1 : level + 1;
  total += boolSequences(n->ifCond().get(), -1);
  cognitiveWalk(n->ifThen().get(), level + 1, false, total);
  if (const Node* e = n->ifElse().get()) {
    if (e->kind() == nkIf)
      cognitiveWalk(e, level, true, total);
    else
      cognitiveWalk(e, level + 1, false, total);
  }
}

void cognitiveWalk(const Node* n, std::int64_t level, bool elseIf, std::int64_t& total) {
  if (!n) return;
  switch (n->kind()) {
    case nkIf:
      switch (ifShape(n)) {
        case isDoneGuard: {
          const Node* inner = n->ifThen().get();
          // The guard and the `if` directly inside it are one arm, so they are charged once and
          // deepen the body by one level. A constant 1 condition marks an arm without a test,
          // which is free.
          if (inner && inner->kind() == nkIf) {
            if (!isLiteralOne(inner->ifCond().get())) total += level + 1;
            cognitiveWalk(inner->ifThen().get(), level + 1, false, total);
          }
          return;
        }
        case isHitSetter:
          // The setter is free here because the matching cost is taken at the hit test, which
          // holds the arm's body.
          return;
        case isHitTest:
          total += level + 1;
          cognitiveWalk(n->ifThen().get(), level + 1, false, total);
          return;
        case isPlain:
          cognitiveIf(n, level, elseIf, total);
          return;
      }
      return;
    case nkWhile:
      total += level + 1 + boolSequences(n->whCond().get(), -1);
      cognitiveWalk(n->whBody().get(), level + 1, false, total);
      return;
    case nkDoWhile:
      total += level + 1 + boolSequences(n->dwCond().get(), -1);
      cognitiveWalk(n->dwBody().get(), level + 1, false, total);
      return;
    case nkForC:
      total += level + 1 + boolSequences(n->fcCond().get(), -1);
      cognitiveWalk(n->fcBody().get(), level + 1, false, total);
      return;
    case nkForIn:
      total += level + 1;
      cognitiveWalk(n->fiBody().get(), level + 1, false, total);
      return;
    case nkSelect:
      total += level + 1;
      for (const SelectGuard& g : n->selGuards())
        cognitiveWalk(g.sgBlock.get(), level + 1, false, total);
      return;
    case nkTernary:
      if (n->desugared) break;
      total += level + 1 + boolSequences(n->ternCond().get(), -1);
      cognitiveWalk(n->ternThen().get(), level + 1, false, total);
      cognitiveWalk(n->ternElse().get(), level + 1, false, total);
      return;
    // A lambda costs nothing itself, but what stands in its body is one level deeper.
    case nkLambda:
      cognitiveWalk(n->lamBody().get(), level + 1, false, total);
      return;
    default:
      forEachChild(n, [&](const Node* c) {
        // A boolean operator is scored as a whole at its topmost node; walking into it as well
        // would score its inner runs again.
        if (isBoolOp(c))
          total += boolSequences(c, -1);
        else
          cognitiveWalk(c, level, false, total);
      });
      return;
  }
}

// --------------------------------------------------------------- nesting

void nestingWalk(const Node* n, std::int64_t d, bool elseIf, NestingResult& r) {
  if (!n) return;
  auto record = [&r](std::int64_t depth, const Node* at) {
    // The comparison is strict, so among nodes of equal depth the first one reached is kept.
    if (depth > r.depth) {
      r.depth = depth;
      r.deepest = at;
    }
  };
  switch (n->kind()) {
    case nkIf:
      switch (ifShape(n)) {
        case isDoneGuard: {
          record(d + 1, n);
          const Node* inner = n->ifThen().get();
          // The inner `if` is skipped over, so guard and test together make one level instead of
          // two.
          if (inner && inner->kind() == nkIf) nestingWalk(inner->ifThen().get(), d + 1, false, r);
          return;
        }
        case isHitSetter:
          return;
        case isHitTest:
          record(d + 1, n);
          nestingWalk(n->ifThen().get(), d + 1, false, r);
          return;
        case isPlain: {
          // An `else if` stays at the depth of the `if` it continues. In `if (a) {} else if (b) {
          // while (c) {} }` both tests are at depth 1 and the loop is at 2.
          std::int64_t e = elseIf ? d : d + 1;
          record(e, n);
          nestingWalk(n->ifThen().get(), e, false, r);
          const Node* els = n->ifElse().get();
          if (els) nestingWalk(els, e, els->kind() == nkIf, r);
          return;
        }
      }
      return;
    case nkWhile:
      record(d + 1, n);
      nestingWalk(n->whBody().get(), d + 1, false, r);
      return;
    case nkDoWhile:
      record(d + 1, n);
      nestingWalk(n->dwBody().get(), d + 1, false, r);
      return;
    case nkForC:
      record(d + 1, n);
      nestingWalk(n->fcBody().get(), d + 1, false, r);
      return;
    case nkForIn:
      record(d + 1, n);
      nestingWalk(n->fiBody().get(), d + 1, false, r);
      return;
    case nkSelect:
      record(d + 1, n);
      for (const SelectGuard& g : n->selGuards()) nestingWalk(g.sgBlock.get(), d + 1, false, r);
      return;
    default:
      forEachChild(n, [&](const Node* c) { nestingWalk(c, d, false, r); });
      return;
  }
}

// Blocks are not in the list: they only group statements, and counting them would make braces
// change the result.
bool isCountedStatementKind(NodeKind k) {
  switch (k) {
    case nkLet:
    case nkLocal:
    case nkStatic:
    case nkExprStmt:
    case nkPrint:
    case nkPrintf:
    case nkIf:
    case nkWhile:
    case nkDoWhile:
    case nkForC:
    case nkForIn:
    case nkBreak:
    case nkContinue:
    case nkNext:
    case nkNextfile:
    case nkExit:
    case nkAssert:
    case nkReturn:
    case nkDelete:
    case nkFreeze:
    case nkSelect:
      return true;
    default:
      return false;
  }
}

}  // namespace

const Node* routineRoot(const Node* item) {
  if (!item) return nullptr;
  // A rule without an action gives null here. The measures accept that: cyclomatic complexity is
  // then 1 and the others are 0.
  if (item->kind() == nkRule) return item->ruleAction().get();
  if (item->kind() == nkFunctionDef) return item->fnBody().get();
  return item;
}

bool isCaseFlagAssign(const Node* s) {
  if (!s || s->kind() != nkExprStmt) return false;
  const Node* e = s->esExpr().get();
  if (!e || e->kind() != nkAssign) return false;
  const Node* t = e->asgnTarget().get();
  // The flag's name decides, not the desugared mark, and the null checks above let callers pass
  // any node.
  return isCaseDoneVar(t) || isCaseHitVar(t);
}

std::int64_t countBoolOps(const Node* expr) {
  if (!expr) return 0;
  std::int64_t n = 0;
  walkPreOrder(expr, [&n](const Node* x) {
    // Counts boolean operators and source ternaries one by one, leaving out the operators that
    // only join generated flags.
    if ((x->kind() == nkTernary && !x->desugared) || (isBoolOp(x) && !isGuardOp(x))) ++n;
    return true;
  });
  return n;
}

std::int64_t boolSequences(const Node* expr, int op) {
  if (!expr) return 0;
  if (isBoolOp(expr)) {
    int o = expr->binOp();
    // A run of one operator counts once, at its top: `a && b && c` gives 1, while `a && b || c`
    // gives 2 because the inner operator differs from its parent's. Another kind of node in
    // between ends the run, so `a && !(b && c)` gives 2 as well.
    return boolSequences(expr->binL().get(), o) + (o != op ? 1 : 0) +
           boolSequences(expr->binR().get(), o);
  }
  std::int64_t sum = 0;
  forEachChild(expr, [&sum](const Node* c) { sum += boolSequences(c, -1); });
  return sum;
}

std::int64_t cyclomaticComplexity(const Node* item) {
  // Starts at 1 for the straight path, so a routine without branches measures 1.
  std::int64_t acc = 1;
  cyclomaticWalk(routineRoot(item), acc);
  return acc;
}

std::int64_t cognitiveComplexity(const Node* item) {
  std::int64_t total = 0;
  cognitiveWalk(routineRoot(item), 0, false, total);
  return total;
}

NestingResult nestingDepth(const Node* item) {
  NestingResult r;
  nestingWalk(routineRoot(item), 0, false, r);
  return r;
}

std::int64_t statementCount(const Node* item) {
  const Node* root = routineRoot(item);
  if (!root) return 0;
  std::int64_t n = 0;
  walkPreOrder(root, [&n](const Node* x) {
    // Statements made by the lowering are left out, so a `case` does not inflate the count with
    // its flags and tests.
    if (isCountedStatementKind(x->kind()) && !x->desugared && !isCaseFlagAssign(x)) ++n;
    return true;
  });
  return n;
}

}  // namespace ombrix
