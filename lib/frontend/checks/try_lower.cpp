// Lowering `?`. The hoisted statements run only where the source would
// evaluate the operand: a branch or loop condition holding `?` is first
// given a block of its own. Temporaries become extra parameters of the
// enclosing function, so a recursive call cannot overwrite them.
#include "frontend/checks/try_lower.hpp"

#include <map>

#include "frontend/parse/arg_binding.hpp"
#include "frontend/tree/ast_walk.hpp"
#include "frontend/tree/node_ctors.hpp"

namespace ombrix {

namespace {

int64_t gTryCounter = 0;

using TypeTable = std::map<std::string, TypeExprRef>;

// State handed down while lowering one body. fTypes, sDefs, hoisted and temps are borrowed
// pointers that the caller keeps alive, while vTypes is held by value, so copying the environment
// gives a nested block its own view of variable types. hoisted points at the list that goes before
// the statement now being lowered.
struct TryEnv {
  TypeTable vTypes;
  const TypeTable* fTypes = nullptr;
  const NameListTable* sDefs = nullptr;
  bool inFunction = false;
  TypeExprRef fnRetType;
  TypeMode mode = TypeMode::coerce;
  NodeList* hoisted = nullptr;
  StrList* temps = nullptr;
};

// Once a `?` is found the callback returns false, so the walk goes no deeper.
bool containsTry(const Node* n) {
  bool found = false;
  walkPreOrder(n, [&found](const Node* c) {
    if (c->kind() == nkTry) found = true;
    return !found;
  });
  return found;
}

TypeExprRef namedType(std::string_view name, const Node* at) {
  TypeExprRef t(new TypeExpr());
  t->name = std::string(name);
  t->line = at->line;
  t->col = at->col;
  return t;
}

// Gives a static type from the shape of the expression alone. Null means unknown, not wrong:
// lowerTryNode treats such an operand as dynamic, or rejects it in strict mode. Ok, Err, Some and
// None are matched before user functions, and functions before struct constructors. `Ok(1)` yields
// a bare Result with no parameters, so its error type is not compared later.
TypeExprRef tryTypeOf(const Node* e, const TryEnv& env) {
  if (!e) return nullptr;
  switch (e->kind()) {
    case nkNumber:
      return namedType("f64", e);
    case nkString:
      return namedType("str", e);
    case nkVar: {
      auto it = env.vTypes.find(e->varName());
      return it == env.vTypes.end() ? nullptr : it->second;
    }
    case nkCall: {
      const std::string& n = e->callName();
      if (n == "Ok" || n == "Err") return namedType("Result", e);
      if (n == "Some" || n == "None") return namedType("Option", e);
      auto it = env.fTypes->find(n);
      if (it != env.fTypes->end()) return it->second;
      if (env.sDefs->contains(n)) return namedType(n, e);
      return nullptr;
    }
    case nkCoerce:
      if (!e->coerceTargetType().empty()) return namedType(e->coerceTargetType(), e);
      return tryTypeOf(e->coerceExpr().get(), env);
    default:
      return nullptr;
  }
}

// Records what a declaration or plain variable assignment says about a name's type. An annotation
// wins over the type of the initializer, and an unknown type leaves the table as it was.
void noteDeclTypes(Node* s, TryEnv& env) {
  if (!s) return;
  if (s->kind() == nkLet || s->kind() == nkLocal || s->kind() == nkStatic) {
    if (s->declType())
      env.vTypes[s->declName()] = s->declType();
    else if (TypeExprRef t = tryTypeOf(s->declInit().get(), env))
      env.vTypes[s->declName()] = t;
    return;
  }
  Node* a = s->kind() == nkExprStmt ? s->esExpr().get() : s;
  if (a && a->kind() == nkAssign && a->asgnTarget() && a->asgnTarget()->kind() == nkVar &&
      a->asgnValue())
    if (TypeExprRef t = tryTypeOf(a->asgnValue().get(), env))
      env.vTypes[a->asgnTarget()->varName()] = t;
}

bool isOptionName(const std::string& n) { return n == "Option" || n == "Some" || n == "None"; }
bool isResultName(const std::string& n) { return n == "Result" || n == "Ok" || n == "Err"; }

NodeRef structTypeIs(const NodeRef& tVar, std::string_view tag, int64_t l, int64_t c) {
  NodeRef call = newCall("StructType", NodeList{tVar}, true, l, c);
  return newBinary(boEq, call, newString(tag, l, c));
}

NodeRef assignStmt(std::string_view name, NodeRef value, int64_t l, int64_t c) {
  return newExprStmt(newAssign(aoAssign, newVar(name, l, c), std::move(value)));
}

// The loop that unwraps T into V or returns early. `dynamic` adds the cases
// of both kinds and keeps a plain value as it is.
NodeRef unwrapLoop(const std::string& v, const NodeRef& tVar, const std::string& t,
                   const std::string& b, bool option, bool result, bool dynamic, TryEnv& env,
                   int64_t l, int64_t c) {
  // For an Option the result reads: while (1) { if (StructType(t) == "Some") { b = t.value; v = b;
  // break; } if (StructType(t) == "None") { return None(); break; } break; }. The loop exists for
  // its breaks, which skip the remaining cases once one has matched.
  NodeList body;
  auto unwrapCase = [&](std::string_view tag) {
    NodeList then{assignStmt(b, newFieldAccess(tVar, "value", l, c), l, c),
                  assignStmt(v, newVar(b, l, c), l, c), newBreak(l, c)};
    body.push_back(
        newIf(structTypeIs(tVar, tag, l, c), newBlock(std::move(then), l, c), nullptr, l, c));
  };
  if (option) {
    unwrapCase("Some");
    NodeList then{newReturn(newCall("None", {}, false, l, c), l, c), newBreak(l, c)};
    body.push_back(
        newIf(structTypeIs(tVar, "None", l, c), newBlock(std::move(then), l, c), nullptr, l, c));
  }
  if (result) {
    unwrapCase("Ok");
    std::string r = freshTryName("err");
    env.temps->push_back(r);
    NodeList then{assignStmt(r, newFieldAccess(tVar, "error", l, c), l, c),
                  newReturn(newCall("Err", NodeList{newVar(r, l, c)}, false, l, c), l, c),
                  newBreak(l, c)};
    body.push_back(
        newIf(structTypeIs(tVar, "Err", l, c), newBlock(std::move(then), l, c), nullptr, l, c));
  }
  // Reached at run time when no case above matched, so a value that is no wrapper passes through
  // `?` unchanged.
  if (dynamic) body.push_back(assignStmt(v, newVar(t, l, c), l, c));
  // The closing break ends the loop after one round whatever the value was; without it a value
  // matching no case would spin forever.
  body.push_back(newBreak(l, c));
  return newWhile(newNumber(1.0, "1", l, c), newBlock(std::move(body), l, c), l, c);
}

std::string lowerTryNode(NodeRef& slot, TryEnv& env);

// Lowers `expr` into `into`, hoisting what it needs into `stmts`.
std::string lowerInto(NodeRef& expr, TryEnv& env, NodeList& stmts) {
  NodeList* outer = env.hoisted;
  env.hoisted = &stmts;
  std::string e = lowerTryNode(expr, env);
  env.hoisted = outer;
  return e;
}

// `a && f()?`, `a || f()?` and `c ? x : f()?` evaluate their right side
// (or branch) only sometimes: the code hoisted for it runs under the same
// condition, and the result goes through a temporary.
std::string lowerConditionalTry(NodeRef& slot, TryEnv& env, bool& done) {
  Node* n = slot.get();
  done = false;
  const bool logical = n->kind() == nkBinary && (n->binOp() == boAnd || n->binOp() == boOr);
  const bool ternary = n->kind() == nkTernary;
  if (!logical && !ternary) return {};
  const int64_t l = n->line, c = n->col;
  // Turns the right operand into 1 or 0, so the temporary holds a truth value and not the operand
  // itself.
  auto truth = [l, c](NodeRef v) {
    return newTernary(std::move(v), newNumber(1, "1", l, c), newNumber(0, "0", l, c));
  };
  if (logical) {
    if (!containsTry(n->binR().get())) return {};
    done = true;
    // The left operand is evaluated in any case, so its hoisted code goes to the outer list, ahead
    // of the test that uses it.
    std::string e = lowerTryNode(n->binL(), env);
    if (!e.empty()) return e;
    NodeList inner;
    NodeRef right = n->binR();
    if (!(e = lowerInto(right, env, inner)).empty()) return e;
    const std::string t = freshTryName("cond");
    env.temps->push_back(t);
    const bool isAnd = n->binOp() == boAnd;
    // The temporary starts with the short-circuit answer. `a && f()?` becomes t = 0; if (a) {
    // unwrap f(); t = v ? 1 : 0; }, and `a || f()?` becomes t = 1; if (!a) { the same }. When the
    // right side is skipped, the starting value stands.
    env.hoisted->push_back(assignStmt(t, newNumber(isAnd ? 0 : 1, isAnd ? "0" : "1", l, c), l, c));
    inner.push_back(assignStmt(t, truth(right), l, c));
    NodeRef test = isAnd ? n->binL() : newUnary(uoNot, n->binL(), l, c);
    env.hoisted->push_back(newIf(test, newBlock(std::move(inner), l, c), nullptr, l, c));
    slot = newVar(t, l, c);
    return {};
  }
  if (!containsTry(n->ternThen().get()) && !containsTry(n->ternElse().get())) return {};
  done = true;
  std::string e = lowerTryNode(n->ternCond(), env);
  if (!e.empty()) return e;
  NodeList thenStmts, elseStmts;
  NodeRef a = n->ternThen(), b = n->ternElse();
  // Both branches are lowered into separate lists even if just one holds a `?`, because each must
  // end by storing its value in the shared temporary.
  if (!(e = lowerInto(a, env, thenStmts)).empty()) return e;
  if (!(e = lowerInto(b, env, elseStmts)).empty()) return e;
  const std::string t = freshTryName("cond");
  env.temps->push_back(t);
  thenStmts.push_back(assignStmt(t, a, l, c));
  elseStmts.push_back(assignStmt(t, b, l, c));
  env.hoisted->push_back(newIf(n->ternCond(), newBlock(std::move(thenStmts), l, c),
                               newBlock(std::move(elseStmts), l, c), l, c));
  slot = newVar(t, l, c);
  return {};
}

// Works bottom up: children are lowered first, so in `f(g()?)?` the statements for g() are hoisted
// before those for f(). A lowered `?` leaves a plain variable in its slot. After the first error
// the remaining children are returned unchanged.
std::string lowerTryNode(NodeRef& slot, TryEnv& env) {
  if (!slot) return {};
  bool done = false;
  std::string cond = lowerConditionalTry(slot, env, done);
  if (done || !cond.empty()) return cond;
  std::string err;
  mapChildren(slot.get(), [&](Node* c) {
    NodeRef child(c);
    if (err.empty()) err = lowerTryNode(child, env);
    return child;
  });
  if (!err.empty()) return err;
  Node* n = slot.get();
  if (n->kind() != nkTry) return {};
  TypeExprRef ot = tryTypeOf(n->tryExpr().get(), env);
  const std::string name = ot ? ot->name : std::string();
  // This test precedes the operand checks, so a `?` outside a function, or in one without a
  // declared return type, gets this message whatever its operand is.
  if (!env.inFunction || !env.fnRetType)
    return "'?' error propagation is only valid inside a function returning Option or Result";
  const std::string& rn = env.fnRetType->name;
  const std::string rtext = typeExprText(env.fnRetType.get());
  if (rn != "Option" && rn != "Result")
    return "return type mismatch: '?' error propagation requires function returning Option or "
           "Result, but enclosing function returns '" +
           rtext + "'";
  bool dynamic = false;
  if (!isOptionName(name) && !isResultName(name)) {
    if (!name.empty()) return "'?' is only valid on Option/Result, got '" + name + "'";
    if (env.mode == TypeMode::strict) return "'?' on dynamic value is forbidden in strict mode";
    dynamic = true;  // None or Err still propagate at run time
  } else if (isOptionName(name) && rn != "Option") {
    return "return type mismatch: '?' on Option in function returning '" + rtext + "'";
  } else if (isResultName(name)) {
    if (rn != "Result")
      return "return type mismatch: '?' on Result in function returning '" + rtext + "'";
    // Error types are compared by their text, and just when both sides spell them out. Result[i32,
    // str] inside a function returning Result[i32, i64] is an error; a bare Result on either side
    // passes.
    if (ot->params.size() >= 2 && env.fnRetType->params.size() >= 2) {
      std::string a = typeExprText(ot->params[1].get());
      std::string b = typeExprText(env.fnRetType->params[1].get());
      if (a != b)
        return "return type mismatch: Result error type '" + a +
               "' does not match function return error type '" + b + "'";
    }
  }
  const int64_t l = n->line, c = n->col;
  std::string v = freshTryName("v"), t = freshTryName("val"), b = freshTryName("bind");
  env.temps->insert(env.temps->end(), {v, t, b});
  NodeRef tVar = newVar(t, l, c);
  // The operand is stored once and then read through the temporary, so a call such as f() runs a
  // single time although several tests look at its result.
  env.hoisted->push_back(newExprStmt(newAssign(aoAssign, tVar, n->tryExpr())));
  // A dynamic operand gets the cases of the enclosing return type alone: in a function returning
  // Option, the loop tests for Some and None, and any other value is kept as it is.
  const bool option = dynamic ? rn == "Option" : isOptionName(name);
  const bool result = dynamic ? rn == "Result" : isResultName(name);
  env.hoisted->push_back(unwrapLoop(v, tVar, t, b, option, result, dynamic, env, l, c));
  slot = newVar(v, l, c);
  return {};
}

// Wraps a lone statement so that there is a list to hoist into; null and existing blocks pass
// through.
NodeRef asBlock(const NodeRef& s) {
  if (!s || s->kind() == nkBlock) return s;
  return newBlock(NodeList{s}, s->line, s->col, s->srcFile);
}

// Lowers a block statement by statement and rebuilds its list. Nested bodies are handled first by
// recursion, so when lowerTryNode then runs on the statement itself, a body's `?` is already gone
// and cannot be hoisted above the branch that guards it. The environment is a copy, so types noted
// here end with the block.
std::string lowerTriesInBlock(Node* block, TryEnv& outer) {
  if (!block || block->kind() != nkBlock) return {};
  TryEnv env = outer;
  NodeList out;
  out.reserve(block->blkStmts().size());
  for (NodeRef& s : block->blkStmts()) {
    if (!s) continue;
    // Has to happen before lowering, while the initializer still has its source form; afterwards a
    // `?` in it is just a temporary's name.
    noteDeclTypes(s.get(), env);
    // Give a conditional `?` a block of its own, so that it runs only when
    // the source evaluates it.
    if (s->kind() == nkIf) {
      if (containsTry(s->ifThen().get())) s->ifThen() = asBlock(s->ifThen());
      // An `else if` holding `?` in its condition gets a block here as well, so that condition is
      // evaluated after the first test has failed, not before it.
      if (containsTry(s->ifElse().get())) s->ifElse() = asBlock(s->ifElse());
    } else if (s->kind() == nkWhile && containsTry(s->whCond().get())) {
      // while (c) body  =>  while (1) { if (!(c)) break; body }
      const int64_t l = s->line, c = s->col;
      // The test moves into the loop body, where its hoisted statements run again on each round.
      // Hoisted in front of the loop, they would be evaluated once and the condition would never
      // change.
      NodeRef test = newIf(newUnary(uoNot, s->whCond(), l, c), newBreak(l, c), nullptr, l, c);
      NodeList body{test};
      if (s->whBody()) body.push_back(s->whBody());
      s->whCond() = newNumber(1.0, "1", l, c);
      s->whBody() = newBlock(std::move(body), l, c);
    } else if (s->kind() == nkWhile && containsTry(s->whBody().get())) {
      s->whBody() = asBlock(s->whBody());
    } else if (s->kind() == nkDoWhile && containsTry(s->dwBody().get())) {
      s->dwBody() = asBlock(s->dwBody());
    }
    std::string e;
    switch (s->kind()) {
      case nkIf:
        e = lowerTriesInBlock(s->ifThen().get(), env);
        if (e.empty()) e = lowerTriesInBlock(s->ifElse().get(), env);
        break;
      case nkWhile:
        e = lowerTriesInBlock(s->whBody().get(), env);
        break;
      case nkDoWhile:
        e = lowerTriesInBlock(s->dwBody().get(), env);
        break;
      case nkBlock:
        e = lowerTriesInBlock(s.get(), env);
        break;
      default:
        break;
    }
    if (!e.empty()) return e;
    NodeList hoisted;
    env.hoisted = &hoisted;
    e = lowerTryNode(s, env);
    if (!e.empty()) return e;
    // Order matters: the statement reads temporaries that the hoisted statements assign.
    for (NodeRef& h : hoisted) out.push_back(std::move(h));
    out.push_back(s);
  }
  block->blkStmts() = std::move(out);
  return {};
}

std::string lowerFunction(Node* fn, const TypeTable& fTypes, const NameListTable& sDefs,
                          TypeMode mode) {
  if (!fn->fnBody() || !containsTry(fn->fnBody().get())) return {};
  TryEnv env;
  // The two lists may differ in length, so pairing stops at the shorter one; a parameter without
  // an annotation stays unknown.
  const size_t limit = std::min(fn->fnParams().size(), fn->fnParamTypes().size());
  for (size_t i = 0; i < limit; ++i)
    if (fn->fnParamTypes()[i]) env.vTypes[fn->fnParams()[i]] = fn->fnParamTypes()[i];
  env.fTypes = &fTypes;
  env.sDefs = &sDefs;
  env.inFunction = true;
  env.fnRetType = fn->fnRetType();
  env.mode = mode;
  StrList temps;
  env.temps = &temps;
  std::string e = lowerTriesInBlock(fn->fnBody().get(), env);
  // Extra parameters are the function's own locals.
  for (std::string& t : temps) fn->fnParams().push_back(std::move(t));
  return e;
}

}  // namespace

std::string freshTryName(std::string_view hint) {
  // The counter is raised before use, so the first name made with the hint "v" is __try_v_1.
  return "__try_" + std::string(hint) + "_" + std::to_string(++gTryCounter);
}

std::string lowerTryPropagation(Node* program, TypeMode mode, const NameListTable& structDefs) {
  if (!program || program->kind() != nkProgram) return {};
  TypeTable fTypes;
  // Return types are gathered in a separate loop first, so a body can use `?` on a function
  // defined further down.
  for (const NodeRef& item : program->items())
    if (item && item->kind() == nkFunctionDef && item->fnRetType())
      fTypes[item->fnName()] = item->fnRetType();
  for (const NodeRef& item : program->items()) {
    if (!item) continue;
    std::string e;
    switch (item->kind()) {
      case nkFunctionDef:
        e = lowerFunction(item.get(), fTypes, structDefs, mode);
        break;
      case nkImplDef:
        for (const NodeRef& m : item->implMethods())
          if (m && m->kind() == nkFunctionDef && e.empty())
            e = lowerFunction(m.get(), fTypes, structDefs, mode);
        break;
      case nkTraitDef:
        for (const NodeRef& m : item->traitMethods())
          if (m && m->kind() == nkFunctionDef && e.empty())
            e = lowerFunction(m.get(), fTypes, structDefs, mode);
        break;
      case nkRule:
        if (item->ruleAction() && item->ruleAction()->kind() == nkBlock &&
            containsTry(item->ruleAction().get())) {
          // inFunction keeps its default of false here, so a `?` met in a rule action ends in the
          // error for use outside a function.
          TryEnv env;
          env.fTypes = &fTypes;
          env.sDefs = &structDefs;
          env.mode = mode;
          StrList temps;
          env.temps = &temps;
          e = lowerTriesInBlock(item->ruleAction().get(), env);
        }
        break;
      default:
        break;
    }
    if (!e.empty()) return e;
  }
  return {};
}

}  // namespace ombrix
