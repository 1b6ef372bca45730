// Generated statements of the `case` lowering (desugared ones and flag
// assignments) are neither reported nor taken as jumps.
#include "tools/cqa/cqa_control_rules.hpp"

#include "frontend/registry/builtin_registry.hpp"
#include "frontend/tree/ast_walk.hpp"
#include "tools/cqa/cqa_metrics.hpp"

namespace ombrix {

namespace {

// Both the unreachable walk and the empty-arm test use this, so what counts as a statement is the
// same for the two. It needs a non-null node, and the callers test the reference first.
bool isIgnoredStmt(const Node* s) { return s->desugared || isCaseFlagAssign(s); }

// Null means "not a jump", which lets the caller store the result for each statement without a
// separate test. An `if` holding a `return` is an nkIf, so it yields null: a conditional jump does
// not make what follows it unreachable.
const char* jumpWord(NodeKind k) {
  switch (k) {
    case nkBreak:
      return "break";
    case nkContinue:
      return "continue";
    case nkNext:
      return "next";
    case nkNextfile:
      return "nextfile";
    case nkExit:
      return "exit";
    case nkReturn:
      return "return";
    default:
      return nullptr;
  }
}

// A name shorter than the prefix compares unequal, so no length check is needed first.
bool isCaseValueVar(const Node* n) {
  static constexpr std::string_view kPrefix = "__ombrix_case_value_";
  return n && n->kind() == nkVar && n->varName().compare(0, kPrefix.size(), kPrefix) == 0;
}

void unreachableWalk(CqaFileContext& ctx, const Node* n) {
  if (!n) return;
  if (n->kind() == nkBlock) {
    // The state belongs to one block: a jump inside a nested block does not mark the statements
    // that follow that block outside.
    const char* jump = nullptr;
    for (const NodeRef& s : n->blkStmts()) {
      if (!s || isIgnoredStmt(s.get())) continue;
      // Tested before `jump` is updated, so the jump itself is not reported. For `return; a = 1; b
      // = 2` the finding is on `a = 1`, and the loop stops there: one finding per block however
      // long the dead tail is.
      if (jump) {
        addCqaFinding(ctx, "CQA-CTRL-001", "unreachable-code", s->line,
                      std::string("unreachable statement after '") + jump + "' in the same block",
                      s->col, CqaSeverity::warning, 1, 0, s.get());
        break;
      }
      jump = jumpWord(s->kind());
    }
  }
  // The children are walked whether or not this block gave a finding, so blocks nested in the dead
  // tail are examined too.
  forEachChild(n, [&ctx](const Node* c) { unreachableWalk(ctx, c); });
}

// Fatal is the default here; addCqaFinding may replace it with a configured severity.
void reportSwallowed(CqaFileContext& ctx, const Node* n, std::string msg) {
  addCqaFinding(ctx, "CQA-ERR-001", "ignored-result-or-swallowed-error", n->line, std::move(msg),
                n->col, CqaSeverity::fatal, 1, 0, n);
}

// `scope` stays the routine's root during the whole recursion, while `n` moves down. The reads of
// a variable are therefore counted over the whole routine and not just in the block that binds it.
void swallowedWalk(CqaFileContext& ctx, const Node* scope, const Node* n) {
  if (!n) return;
  if (isEmptyErrArm(n)) {
    reportSwallowed(
        ctx, n,
        "empty 'Err' handler in case statement silently swallows Result error without inspection");
    return;
  }
  const NodeKind k = n->kind();
  if ((k == nkLet || k == nkLocal || k == nkStatic) && n->declInit()) {
    // Leaving out `n` keeps the declaration's own initialiser from counting as a read. The name
    // `_` is reported even when something reads it.
    std::optional<std::string> t = fallibleExprText(ctx, n->declInit().get());
    if (t && (n->declName() == "_" || countVarReads(scope, n->declName(), n) == 0))
      reportSwallowed(
          ctx, n,
          *t + " bound to '" + n->declName() + "' is never inspected (error silently swallowed)");
  } else if (k == nkExprStmt && !isCaseFlagAssign(n) && n->esExpr()) {
    const Node* e = n->esExpr().get();
    // An assignment is judged by its value and its target, never as a discarded expression. Only a
    // plain variable as target is checked: a result stored in a field or an element gives no
    // finding.
    if (e->kind() == nkAssign) {
      std::optional<std::string> t = fallibleExprText(ctx, e->asgnValue().get());
      const Node* target = e->asgnTarget().get();
      if (t && target && target->kind() == nkVar &&
          (target->varName() == "_" || countVarReads(scope, target->varName(), n) == 0))
        reportSwallowed(ctx, n,
                        *t + " assigned to '" + target->varName() +
                            "' is never inspected (error silently swallowed)");
    } else if (std::optional<std::string> t = fallibleExprText(ctx, e)) {
      // Reached when the fallible expression is the whole statement. A fallible call used as an
      // argument of another call is not reported for itself, because the tests look at
      // declarations and expression statements.
      reportSwallowed(ctx, n, *t + " is silently discarded without inspection");
    }
  }
  forEachChild(n, [&](const Node* c) { swallowedWalk(ctx, scope, c); });
}

// Looks for a `return` whose value is itself a call of Ok or Err. `return Ok(1)` counts; `return
// r`, with a Result held in r, does not.
bool returnsOkOrErr(const Node* body) {
  bool found = false;
  walkPreOrder(body, [&found](const Node* x) {
    if (found) return false;
    if (x->kind() == nkReturn) {
      const Node* v = x->retVal().get();
      if (v && v->kind() == nkCall && (v->callName() == "Ok" || v->callName() == "Err")) {
        found = true;
        return false;
      }
    }
    return true;
  });
  return found;
}

}  // namespace

// The result goes into the file context before any routine is analysed, because fallibleExprText
// looks call names up there. With a null program the set holds just the built-ins and the four
// fixed names.
std::set<std::string> collectResultFuncs(const Node* program) {
  std::set<std::string> names;
  for (const BuiltinRow& row : builtinRegistry()) {
    if (row.result != brResult) continue;
    names.insert(row.id);
    // A dotted built-in is entered twice, as "a.b" and as "b", so that a call matches whether its
    // node carries the full name or the last part. An id without a dot, or ending in one, is
    // entered once.
    std::size_t dot = row.id.rfind('.');
    if (dot != std::string::npos && dot + 1 < row.id.size()) names.insert(row.id.substr(dot + 1));
  }
  for (const char* n : {"Ok", "Err", "try_send", "try_recv"}) names.insert(n);
  if (!program) return names;
  for (const NodeRef& item : program->items()) {
    if (!item || item->kind() != nkFunctionDef) continue;
    // A namespace's function is called by its qualified name, which no
    // discarded call of a bare name can be taken for.
    if (!item->fnNsRename().empty()) continue;
    // A declared return type decides alone: the body is scanned when there is none. It is a single
    // pass over the items, so a function that merely returns another function's result, as in
    // `return f()`, is not added by the scan.
    if (item->fnRetType()) {
      if (item->fnRetType()->name == "Result") names.insert(item->fnName());
    } else if (item->fnBody() && returnsOkOrErr(item->fnBody().get())) {
      names.insert(item->fnName());
    }
  }
  return names;
}

void checkUnreachable(CqaFileContext& ctx, const Node* item) {
  unreachableWalk(ctx, routineRoot(item));
}

void checkSwallowedErrors(CqaFileContext& ctx, const Node* item) {
  const Node* root = routineRoot(item);
  // The root is passed twice: once as the fixed scope for counting reads, once as the node where
  // the walk begins.
  swallowedWalk(ctx, root, root);
}

// Gives the opening words of a message, to which the callers add what became of the value. Only
// the outermost node is judged, so `f() + 1` is not fallible even if `f()` is.
std::optional<std::string> fallibleExprText(const CqaFileContext& ctx, const Node* e) {
  if (!e) return std::nullopt;
  switch (e->kind()) {
    case nkCall: {
      // A call through a namespace leaves the plain call name empty; its function part is then
      // looked up.
      const std::string& name = e->callName().empty() ? e->nsFunc() : e->callName();
      // Comes before the prefix test, so `try_send`, which satisfies both, is described as a
      // Result-returning call.
      if (ctx.resultFuncs.count(name)) return "Result-returning call '" + name + "()'";
      if (name.compare(0, 4, "try_") == 0 || name == "dk_try" || name == "try")
        return "try call '" + name + "()'";
      return std::nullopt;
    }
    case nkGetline:
      return std::string("'getline' expression");
    case nkTry:
      return std::string("'?' try expression");
    default:
      return std::nullopt;
  }
}

// Counts the uses of `name` under `scope`, without the subtree at `leaveOut`. `x = x + 1` counts
// one read, from its value; `x += 1` counts one as well, since its target is not exempt. The count
// goes by name alone, so a second variable of the same name adds to it. A null scope gives 0.
std::int64_t countVarReads(const Node* scope, std::string_view name, const Node* leaveOut) {
  std::int64_t count = 0;
  // Pre-order with the plain-assignment rule: the target of `name = v` is a
  // write, so only its value is walked.
  std::vector<const Node*> work;
  if (scope) work.push_back(scope);
  while (!work.empty()) {
    const Node* n = work.back();
    work.pop_back();
    // Compared by address: the node and all below it are passed over, while an equal statement
    // elsewhere still counts.
    if (n == leaveOut) continue;
    if (n->kind() == nkAssign && n->asgnOp() == aoAssign && n->asgnTarget() &&
        n->asgnTarget()->kind() == nkVar && n->asgnTarget()->varName() == name) {
      if (n->asgnValue()) work.push_back(n->asgnValue().get());
      continue;
    }
    if (n->kind() == nkVar && n->varName() == name) ++count;
    forEachChild(n, [&work](const Node* c) {
      if (c) work.push_back(c);
    });
  }
  return count;
}

namespace {

// Whether an arm's block holds a statement that counts: the payload binding
// and the case bookkeeping do not, and neither does a nested block holding
// nothing else (an arm written `Err(e): { }` is as empty as one with no body).
bool armDoesSomething(const Node* block) {
  for (const NodeRef& s : block->blkStmts()) {
    if (!s || isIgnoredStmt(s.get())) continue;
    // The payload binding is a `let` that reads a field of the generated case-value variable. A
    // `let` with another kind of initialiser, or reading a field of another variable, is the arm's
    // own work and makes it non-empty.
    if (s->kind() == nkLet && s->declInit() && s->declInit()->kind() == nkFieldAccess &&
        isCaseValueVar(s->declInit()->faTarget().get()))
      continue;
    if (s->kind() == nkBlock && !armDoesSomething(s.get())) continue;
    return true;
  }
  return false;
}

}  // namespace

// Recognises the shape that an `Err` arm has after lowering: a desugared `if` whose condition is a
// StructType call on the left, `==`, and the string "Err" on the right. The desugared flag is
// required, so the same test written by hand is not taken for an arm. A change to how `case` is
// lowered must be followed here.
bool isEmptyErrArm(const Node* n) {
  if (!n || n->kind() != nkIf || !n->desugared) return false;
  const Node* c = n->ifCond().get();
  if (!c || c->kind() != nkBinary || c->binOp() != boEq) return false;
  const Node* l = c->binL().get();
  const Node* r = c->binR().get();
  if (!l || l->kind() != nkCall || l->callName() != "StructType") return false;
  if (!r || r->kind() != nkString || r->strVal() != "Err") return false;
  const Node* t = n->ifThen().get();
  if (!t || t->kind() != nkBlock) return true;
  return !armDoesSomething(t);
}

}  // namespace ombrix
