// Operator rewriting and method binding of the trait pass. Types are known
// only from literals, constructor calls, coercions, annotations and type
// tests; for anything else the run-time dispatch functions take over.
#include "frontend/checks/method_resolve.hpp"

#include <algorithm>

#include "frontend/checks/dispatch_lower.hpp"
#include "frontend/checks/impl_check.hpp"
#include "frontend/checks/operator_methods.hpp"
#include "frontend/tree/ast_queries.hpp"
#include "frontend/tree/ast_walk.hpp"
#include "frontend/tree/node_ctors.hpp"

namespace ombrix {

namespace {

// Pairs the trait an operator needs with the method that trait provides. For an operator without
// an overload both parts are empty strings, not null, so lowerOperatorNode can test the first
// character of trait.
struct OpRow {
  const char* trait;
  std::string_view method;
};

// The four orderings share Ord, and == and != share Eq, so a type implements one method per group
// and lowerOperatorNode derives the single operator from its result. The cases must stay in step
// with operatorMethodName: a trait given here without a method name there would produce a call
// with an empty name.
const char* opTrait(BinOp op) {
  switch (op) {
    case boAdd:
      return "Add";
    case boSub:
      return "Sub";
    case boMul:
      return "Mul";
    case boDiv:
      return "Div";
    case boMod:
      return "Mod";
    case boLt:
    case boLe:
    case boGt:
    case boGe:
      return "Ord";
    case boEq:
    case boNe:
      return "Eq";
    case boBitAnd:
      return "BitAnd";
    case boBitOr:
      return "BitOr";
    default:
      return "";
  }
}

OpRow opRow(BinOp op) { return {opTrait(op), operatorMethodName(op)}; }

// The call takes the position of the node it replaces, so it still points at the operator or
// attribute in the source.
NodeRef methodCall(std::string_view name, NodeList args, const Node* at) {
  return newCall(name, std::move(args), false, at->line, at->col);
}

bool isStructOrEnum(const TraitCtx& ctx, const std::string& t) {
  return ctx.structDefs.contains(t) || ctx.enumDefs.contains(t);
}

// Also false for a name that is no struct, so callers test structDefs first; after that test,
// false means an undeclared field.
bool hasField(const TraitCtx& ctx, const std::string& s, const std::string& f) {
  const StrList* fields = ctx.structDefs.find(s);
  return fields && std::find(fields->begin(), fields->end(), f) != fields->end();
}

// Records the type an assignment or declaration statement gives its name.
void noteStatementType(TraitCtx& ctx, Node* s, VarTypeTable& vt) {
  if (!s) return;
  if (s->kind() == nkExprStmt) s = s->esExpr().get();
  if (!s) return;
  if (s->kind() == nkAssign) {
    Node* t = s->asgnTarget().get();
    if (t && t->kind() == nkVar && s->asgnValue()) {
      // Only a plain `=` teaches a type: `x = 1` records f64 for x, while `x += 1` drops the
      // entry, because the type of the combined result is not worked out here.
      std::string ty = staticTypeOf(s->asgnValue().get(), ctx.structDefs, vt);
      if (!ty.empty() && s->asgnOp() == aoAssign)
        vt[t->varName()] = ty;
      else
        vt.erase(t->varName());  // a reassignment of unknown type
    }
  } else if (s->kind() == nkLet || s->kind() == nkLocal || s->kind() == nkStatic) {
    // An annotation wins over the initializer, which is consulted only when no type name was
    // written.
    if (s->declType() && !s->declType()->name.empty())
      vt[s->declName()] = s->declType()->name;
    else if (s->declInit()) {
      std::string ty = staticTypeOf(s->declInit().get(), ctx.structDefs, vt);
      if (!ty.empty())
        vt[s->declName()] = ty;
      else
        vt.erase(s->declName());
    }
  }
}

// StructType(v) == "S" (either order) with S a struct: v, S.
bool structTypeTest(const TraitCtx& ctx, const Node* c, std::string& var, std::string& type) {
  // Only == is accepted, since the caller uses the result to type the branch that runs when the
  // test holds.
  if (!c || c->kind() != nkBinary || c->binOp() != boEq) return false;
  const Node* sides[2] = {c->binL().get(), c->binR().get()};
  for (int i = 0; i < 2; ++i) {
    const Node* call = sides[i];
    const Node* str = sides[1 - i];
    if (!call || !str || call->kind() != nkCall || str->kind() != nkString) continue;
    if (call->callName() != "StructType" || call->callArgs().size() != 1) continue;
    const Node* a = call->callArgs()[0].get();
    // The argument must be a plain variable, as the type table has entries for variables only.
    if (!a || a->kind() != nkVar || !ctx.structDefs.contains(str->strVal())) continue;
    var = a->varName();
    type = str->strVal();
    return true;
  }
  return false;
}

}  // namespace

void dropChangedTypes(VarTypeTable& outer, const VarTypeTable& inner) {
  // Entries found only in inner are not copied out. With outer {x: f64, y: str} and inner {x: f64,
  // y: f64, z: str}, outer ends as {x: f64}. The loop continues from the iterator erase returns,
  // because the erased one is no longer valid.
  for (auto it = outer.begin(); it != outer.end();) {
    auto in = inner.find(it->first);
    if (in == inner.end() || in->second != it->second)
      it = outer.erase(it);
    else
      ++it;
  }
}

std::string opTraitName(BinOp op) { return opRow(op).trait; }

// Operators yield no type, and a call yields one only when it bears a struct's name. So in a + b +
// c the left side of the outer addition is unknown, and c alone decides which implementation is
// looked up.
std::string staticTypeOf(const Node* e, const NameListTable& structDefs, const VarTypeTable& vt) {
  if (!e) return {};
  switch (e->kind()) {
    case nkNumber:
      return "f64";
    case nkString:
      return "str";
    case nkVar: {
      auto it = vt.find(e->varName());
      return it == vt.end() ? std::string() : it->second;
    }
    case nkCall:
      return structDefs.contains(e->callName()) ? e->callName() : std::string();
    case nkCoerce:
      if (structDefs.contains(e->coerceTargetType())) return e->coerceTargetType();
      return staticTypeOf(e->coerceExpr().get(), structDefs, vt);
    default:
      return {};
  }
}

// Expects the children of n to be lowered already and looks at n alone. Returns n itself when
// nothing applies, else a new node that the caller must put in its place. Errors go to ctx.opErr,
// where the first one is kept, and the node is still returned so that the walk can go on.
NodeRef lowerOperatorNode(TraitCtx& ctx, Node* n, VarTypeTable& vt) {
  if (n->kind() == nkBinary) {
    OpRow row = opRow(n->binOp());
    if (!*row.trait) return NodeRef(n);
    // The left operand decides; the right one is asked only when the left is unknown. For x + p
    // with x unknown and p a Point, the lookup is {Add, Point}. If both are unknown the node stays
    // for run time.
    std::string t = staticTypeOf(n->binL().get(), ctx.structDefs, vt);
    if (t.empty()) t = staticTypeOf(n->binR().get(), ctx.structDefs, vt);
    if (t.empty()) return NodeRef(n);
    if (ctx.implReg.contains({row.trait, t})) {
      NodeRef call = methodCall(row.method, NodeList{n->binL(), n->binR()}, n);
      switch (n->binOp()) {
        case boLt:
        case boLe:
        case boGt:
        case boGe: {
          // The sign of the method's result carries the order, so the operator is kept and
          // compared with zero: a < b becomes cmp(a, b) < 0 and a >= b becomes cmp(a, b) >= 0. The
          // new comparison is not lowered again; its right side is an f64, so an Ord
          // implementation for f64 would wrap it a second time.
          NodeRef cmp = newBinary(n->binOp(), call, newNumber(0, "0", n->line, n->col));
          return cmp;
        }
        case boNe:
          return newUnary(uoNot, call, n->line, n->col);
        default:
          return call;
      }
    }
    // Reached only when the type is known and has no implementation. The other operators keep
    // their ordinary meaning here, but & and | have none to fall back on.
    if ((n->binOp() == boBitAnd || n->binOp() == boBitOr) && ctx.opErr.empty())
      ctx.opErr = std::string("'") + (n->binOp() == boBitAnd ? "&" : "|") +
                  "' is not defined for '" + t + "'; it is overload-only";
    return NodeRef(n);
  }
  if (n->kind() == nkUnary && (n->unOp() == uoNeg || n->unOp() == uoNot)) {
    std::string t = staticTypeOf(n->unOperand().get(), ctx.structDefs, vt);
    const bool neg = n->unOp() == uoNeg;
    // Unlike the binary case, this asks for a struct or enum, so -1 stays an ordinary negation
    // even if Neg is implemented for f64.
    if (!t.empty() && isStructOrEnum(ctx, t) && ctx.implReg.contains({neg ? "Neg" : "Not", t}))
      return methodCall(neg ? "neg" : "lnot", NodeList{n->unOperand()}, n);
    return NodeRef(n);
  }
  if (n->kind() == nkFieldAccess) {
    std::string t = staticTypeOf(n->faTarget().get(), ctx.structDefs, vt);
    // A declared field wins over Dynamic. An unknown receiver leaves here too, so only a known
    // struct with an undeclared field goes on: p.size becomes get_attr(p, "size").
    if (!ctx.structDefs.contains(t) || hasField(ctx, t, n->faField())) return NodeRef(n);
    if (ctx.implReg.contains({"Dynamic", t}))
      return methodCall("get_attr",
                        NodeList{n->faTarget(), newString(n->faField(), n->line, n->col)}, n);
    // Only these two modes report the access; in the others the node is returned unchanged.
    if ((ctx.mode == TypeMode::fail || ctx.mode == TypeMode::strict) && ctx.opErr.empty())
      ctx.opErr = "type '" + t + "' has no method or impl for '" + n->faField() + "'";
  }
  return NodeRef(n);
}

namespace {

// The kinds with a table or a lowering of their own: out is their result.
// All others lower their children and then themselves.
bool resolveOwnKind(TraitCtx& ctx, Node* n, VarTypeTable& vt, NodeRef& out) {
  switch (n->kind()) {
    case nkProgram:
      // The items share the caller's table. Resolving can only take entries out of the table it is
      // given; new types are learnt on the copies made for function bodies, blocks and tested
      // branches.
      for (NodeRef& item : n->items()) item = resolveOperators(ctx, item.get(), vt);
      out = NodeRef(n);
      return true;
    case nkFunctionDef: {
      out = NodeRef(n);
      // The run-time dispatch functions keep their bodies as they are; they are what
      // resolveMethodCall falls back to.
      if (n->fnName().rfind("__trait_dispatch_", 0) == 0) return true;
      VarTypeTable inner = vt;
      // The two lists may differ in length, so only positions present in both are read.
      const size_t limit = std::min(n->fnParams().size(), n->fnParamTypes().size());
      for (size_t i = 0; i < limit; ++i)
        if (const TypeExprRef& t = n->fnParamTypes()[i]) inner[n->fnParams()[i]] = t->name;
      if (n->fnBody()) n->fnBody() = resolveOperators(ctx, n->fnBody().get(), inner);
      return true;
    }
    case nkBlock: {
      VarTypeTable inner = vt;
      for (NodeRef& s : n->blkStmts()) {
        // Resolve first, record after: in `x = x + y` the right side must see the type x had
        // before the assignment. Recording also reads the rewritten statement, so a field
        // assignment that became a set_attr call changes no variable's type.
        s = resolveOperators(ctx, s.get(), inner);
        noteStatementType(ctx, s.get(), inner);
      }
      dropChangedTypes(vt, inner);
      out = NodeRef(n);
      return true;
    }
    case nkIf: {
      n->ifCond() = resolveOperators(ctx, n->ifCond().get(), vt);
      VarTypeTable thenVt = vt;
      std::string v, t;
      const bool tested = structTypeTest(ctx, n->ifCond().get(), v, t);
      if (tested) thenVt[v] = t;
      n->ifThen() = resolveOperators(ctx, n->ifThen().get(), thenVt);
      // The test's own entry ends with the branch; what the branch changed
      // is unknown after the if.
      if (tested && thenVt.count(v) && thenVt[v] == t) {
        // Puts back what was known before the test, so that dropChangedTypes sees no change. If p
        // was a Shape outside and the test made it a Point, the entry returns to Shape and
        // survives; if p was unknown, it is removed again.
        if (vt.count(v))
          thenVt[v] = vt[v];
        else
          thenVt.erase(v);
      }
      // The else branch runs on vt before the losses of the then branch are taken off, because the
      // two branches never both run. Its own losses go straight into vt, so afterwards only types
      // that held through both branches remain.
      if (n->ifElse()) n->ifElse() = resolveOperators(ctx, n->ifElse().get(), vt);
      dropChangedTypes(vt, thenVt);
      out = NodeRef(n);
      return true;
    }
    case nkAssign: {
      Node* target = n->asgnTarget().get();
      // Must be caught before the children are walked: the ordinary route would lower the target
      // first and turn p.size into a get_attr call, which cannot stand on the left of an
      // assignment.
      if (ctx.hasDynamicImpls && target && target->kind() == nkFieldAccess) {
        std::string t = staticTypeOf(target->faTarget().get(), ctx.structDefs, vt);
        if (ctx.structDefs.contains(t) && !hasField(ctx, t, target->faField()) &&
            ctx.implReg.contains({"Dynamic", t})) {
          // Returning true skips the ordinary walk, so the receiver and the value have to be
          // resolved here.
          NodeRef obj = resolveOperators(ctx, target->faTarget().get(), vt);
          NodeRef value = resolveOperators(ctx, n->asgnValue().get(), vt);
          NodeRef attr = newString(target->faField(), target->line, target->col);
          // `p.size += 2` becomes set_attr(p, "size", get_attr(p, "size") + 2). The new binary
          // node never passes through the walk, hence the direct call of lowerOperatorNode, which
          // may turn it into an add call.
          if (n->asgnOp() != aoAssign) {
            NodeRef get =
                newCall("get_attr", NodeList{obj, attr}, false, target->line, target->col);
            NodeRef bin = newBinary(compoundBinOp(n->asgnOp()), get, value);
            value = lowerOperatorNode(ctx, bin.get(), vt);
          }
          out = newCall("set_attr", NodeList{obj, attr, value}, false, target->line, target->col);
          return true;
        }
      }
      return false;
    }
    default:
      return false;
  }
}

}  // namespace

// Post-order on an explicit stack, so that a chain of plain nodes (a run of
// signs, a long concatenation) costs no native stack per link; a node's
// lowered children wait on `done` until the node itself is lowered.
NodeRef resolveOperators(TraitCtx& ctx, Node* n, VarTypeTable& vt) {
  if (!n) return nullptr;
  struct Step {
    Node* node;
    size_t base;  // where its children's results start in done, once entered
  };
  // Marks a node whose children have not been visited yet. The largest size_t cannot be a real
  // position in done.
  constexpr size_t kEnter = static_cast<size_t>(-1);
  std::vector<Step> todo{{n, kEnter}};
  std::vector<NodeRef> done;
  std::vector<Node*> kids;
  while (!todo.empty()) {
    Step st = todo.back();
    todo.pop_back();
    Node* m = st.node;
    if (st.base == kEnter) {
      NodeRef own;
      // These kinds call resolveOperators for their parts, so nested blocks and ifs do use native
      // stack, one level each.
      if (resolveOwnKind(ctx, m, vt, own)) {
        done.push_back(std::move(own));
        continue;
      }
      todo.push_back({m, done.size()});
      kids.clear();
      forEachChild(m, [&](Node* c) {
        if (c) kids.push_back(c);
      });
      // Pushed in reverse so that the first child is popped first and results reach done in child
      // order. For a + b the stack holds +, b, a; then a fills done[0], b fills done[1], and + is
      // popped with base 0.
      for (auto it = kids.rbegin(); it != kids.rend(); ++it) todo.push_back({*it, kEnter});
      continue;
    }
    size_t next = st.base;
    // Relies on mapChildren visiting children in the same order as forEachChild. An absent child
    // was never pushed, so it takes no slot from done.
    mapChildren(m, [&](Node* c) { return c ? std::move(done[next++]) : NodeRef(); });
    done.resize(st.base);
    done.push_back(lowerOperatorNode(ctx, m, vt));
  }
  return std::move(done.back());
}

// Rewrites the call in place and returns an error text, or "" both when it bound the call and when
// it left it alone. Inherent methods come first, then trait implementations for the type or its
// enum, then the run-time dispatch functions.
std::string resolveMethodCall(TraitCtx& ctx, Node* call, const VarTypeTable& vt) {
  // A plain call of a built-in stays the built-in, whatever methods share its
  // name; only method sugar (c.length()) binds one of them.
  if (call->callIsBuiltin() && !call->callFromMethodSugar()) return {};
  const std::string n = call->callName();
  const NodeList& args = call->callArgs();
  const bool isTrait = ctx.traitMethodMap.contains(n);
  // The method spelling of a built-in on a value known to be no struct and
  // to have no method of that name ("ab".length()) is the built-in too.
  if (call->callIsBuiltin() && !args.empty()) {
    std::string t = staticTypeOf(args[0].get(), ctx.structDefs, vt);
    const std::vector<NamePair>* pairs = isTrait ? ctx.traitMethodMap.find(n) : nullptr;
    auto implemented = [&] {
      if (ctx.inherentReg.contains({t, n})) return true;
      return pairs && std::any_of(pairs->begin(), pairs->end(),
                                  [&](const NamePair& p) { return p.second == t; });
    };
    if (!t.empty() && !isStructOrEnum(ctx, t) && !implemented()) return {};
  }
  // A built-in's method spelling on a receiver of unknown type: a receiver
  // no method takes goes to the built-in, with the arguments given.
  auto toDispatch = [&](std::string name) {
    if (call->callIsBuiltin()) {
      // Each pair of dispatch name and argument count is recorded once, however many calls use it,
      // and the call is given the fallback name for that same pair.
      std::pair<std::string, size_t> use{name, args.size()};
      auto& uses = ctx.builtinMethodCalls;
      if (std::find(uses.begin(), uses.end(), use) == uses.end()) uses.push_back(use);
      name = builtinFallbackName(name, args.size());
    }
    call->callName() = std::move(name);
    call->callIsBuiltin() = false;
  };
  // A name that is also a trait method skips this part and is bound by the trait rules below.
  if (!args.empty() && ctx.inherentMethodNames.contains(n) && !isTrait) {
    std::string t = staticTypeOf(args[0].get(), ctx.structDefs, vt);
    if (!t.empty() && ctx.inherentReg.contains({t, n})) {
      call->callName() = inherentImplName(t, n);
      call->callIsBuiltin() = false;
    } else if (t.empty()) {
      toDispatch("__inherent_dispatch_" + n);
    } else {
      // The type is known here but has no such inherent method, so the call goes to the dispatch
      // function without a fallback to the built-in.
      call->callName() = "__inherent_dispatch_" + n;
      call->callIsBuiltin() = false;
    }
    return {};
  }
  if (!isTrait) return {};
  if (args.empty()) return {};  // no receiver to bind by
  const std::vector<NamePair>& pairs = *ctx.traitMethodMap.find(n);
  std::string t = staticTypeOf(args[0].get(), ctx.structDefs, vt);
  auto rename = [&](std::string name) {
    call->callName() = std::move(name);
    call->callIsBuiltin() = false;
  };
  if (!t.empty() && (ctx.structDefs.contains(t) || isValueTypeName(t))) {
    // The comma expression renames the call and then returns the empty string that means no error.
    // The first pair that matches wins.
    for (const NamePair& p : pairs)
      if (p.second == t) return rename(implFunctionName(p.first, t, n)), std::string();
    if (ctx.structDefs.contains(t)) {
      // A struct without an implementation of its own may use that of an enum it belongs to: with
      // Circle a member of Shape and Area implemented for Shape, c.area() binds to Shape's
      // function. The struct's own implementation was tried first, so it takes precedence.
      for (auto& [e, members] : ctx.enumDefs) {
        if (std::find(members.begin(), members.end(), t) == members.end()) continue;
        for (const NamePair& p : pairs)
          if (p.second == e) return rename(implFunctionName(p.first, e, n)), std::string();
      }
      // A free function of the same name keeps the call as written; without one, a known struct
      // that lacks the method is an error at compile time.
      if (ctx.freeFuncs.contains(n)) return {};
      return "type '" + t + "' has no method or impl for '" + n + "'";
    }
  }
  // Besides unknown receivers, known types that are not structs arrive here when no implementation
  // matched. Only an unknown type with no free function of that name can need the built-in
  // fallback.
  if (t.empty() && !ctx.freeFuncs.contains(n))
    toDispatch("__trait_dispatch_" + n);
  else
    rename("__trait_dispatch_" + n);
  return {};
}

}  // namespace ombrix
