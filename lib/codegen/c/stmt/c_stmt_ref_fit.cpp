// The fit after a store into a reference parameter: the caller may have lent
// it a declared integer it holds in a C variable, whose width the stored
// value must fit at this store, as the variable's own stores do. The
// runtime leaves a parameter bound to anything else as it is.
#include <vector>

#include "codegen/c/calls/c_builtins.hpp"
#include "codegen/c/stmt/c_stmt.hpp"
#include "frontend/parse/arg_binding.hpp"
#include "frontend/tree/ast_walk.hpp"

namespace ombrix {

namespace {

// The parameter at i binds the caller's variable by reference.
bool isRefAt(const Node* fn, size_t i) {
  ParamMode m = paramModeAt(fn, i);
  return m == pmInout || m == pmAlias;
}

bool isRefParam(const Node* fn, const std::string& name) {
  const StrList& params = fn->fnParams();
  for (size_t i = 0; i < params.size(); ++i)
    if (params[i] == name) return isRefAt(fn, i);
  return false;
}

bool hasRefParam(const Node* fn) {
  for (size_t i = 0; i < fn->fnParams().size(); ++i)
    if (isRefAt(fn, i)) return true;
  return false;
}

// The variable a store node writes, or null: =, op=, ++ and --, getline
// into a name, sub and gsub on a name.
const Node* storedVar(const Node* n) {
  const Node* t = nullptr;
  switch (n->kind()) {
    case nkAssign:
      t = n->asgnTarget().get();
      break;
    case nkPreIncr:
    case nkPostIncr:
    case nkPreDecr:
    case nkPostDecr:
      t = n->incrTarget().get();
      break;
    case nkGetline:
      t = n->glTarget().get();
      break;
    case nkCall:
      if (n->callIsBuiltin() && (n->callName() == "sub" || n->callName() == "gsub") &&
          n->callArgs().size() >= 3)
        t = n->callArgs()[2].get();
      break;
    default:
      break;
  }
  return t && t->kind() == nkVar ? t : nullptr;
}

// Statements whose bodies the dispatcher lowers statement by statement:
// their own stores are left to the read-back after the call.
bool holdsStatements(NodeKind k) {
  switch (k) {
    case nkBlock:
    case nkIf:
    case nkTernary:
    case nkWhile:
    case nkDoWhile:
    case nkForC:
    case nkForIn:
    case nkReturn:
    case nkExit:
    case nkExport:
    case nkLet:
      return true;
    default:
      return false;
  }
}

bool storesInto(const Node* n, const std::string& name) {
  bool found = false;
  walkPreOrder(n, [&](const Node* m) {
    if (const Node* v = storedVar(m); v && v->varName() == name) found = true;
    return !found;
  });
  return found;
}

// Every store into `name` in the statement is one fitRefParamStores fits:
// none in a condition, a loop header, a for-in variable or a statement that
// holds others.
bool storesFitted(const Node* st, const std::string& name) {
  if (!st) return true;
  switch (st->kind()) {
    case nkBlock:
      for (const NodeRef& s : st->blkStmts())
        if (!storesFitted(s.get(), name)) return false;
      return true;
    case nkExprStmt:
      return storesFitted(st->esExpr().get(), name);
    case nkIf:
      return !storesInto(st->ifCond().get(), name) && storesFitted(st->ifThen().get(), name) &&
             storesFitted(st->ifElse().get(), name);
    case nkTernary:
      return !storesInto(st->ternCond().get(), name) && storesFitted(st->ternThen().get(), name) &&
             storesFitted(st->ternElse().get(), name);
    case nkWhile:
      return !storesInto(st->whCond().get(), name) && storesFitted(st->whBody().get(), name);
    case nkDoWhile:
      return !storesInto(st->dwCond().get(), name) && storesFitted(st->dwBody().get(), name);
    case nkForC:
      return !storesInto(st->fcInit().get(), name) && !storesInto(st->fcCond().get(), name) &&
             !storesInto(st->fcPost().get(), name) && storesFitted(st->fcBody().get(), name);
    case nkForIn:
      return st->fiVar() != name && storesFitted(st->fiBody().get(), name);
    default:
      if (holdsStatements(st->kind())) return !storesInto(st, name);
      // A lambda's body runs where the dispatcher does not fit it.
      bool ok = true;
      walkPreOrder(st, [&](const Node* n) {
        if (n->kind() == nkLambda && storesInto(n, name)) ok = false;
        return ok && n->kind() != nkLambda;
      });
      return ok;
  }
}

}  // namespace

bool refParamStoresFitted(const Node* fn, const std::string& name, const FuncDefMap& funcs,
                          NameSet& seen) {
  if (!seen.insert(fn->fnName() + '\x1F' + name)) return true;
  if (!storesFitted(fn->fnBody().get(), name)) return false;
  // The parameter passed on by reference: the callee's stores count too.
  bool ok = true;
  walkPreOrder(fn->fnBody().get(), [&](const Node* n) {
    if (n->kind() != nkCall || n->callIsBuiltin()) return ok;
    const NodeList& args = n->callArgs();
    bool passed = false;
    for (const NodeRef& a : args)
      passed = passed || (a && a->kind() == nkVar && a->varName() == name);
    if (!passed) return ok;
    const NodeRef* f = funcs.find(n->callName());
    if (!f || !*f) return ok = false;
    const Node* callee = f->get();
    // Named arguments reach their parameters through the binding.
    ArgBinding b = bindNamedArgs(n->callArgNames(), args.size(), callee->fnParams());
    if (!b.error.empty()) return ok = false;
    for (size_t p = 0; p < b.slots.size() && ok; ++p) {
      int64_t i = b.slots[p];
      if (i < 0 || size_t(i) >= args.size() || !args[size_t(i)] ||
          args[size_t(i)]->kind() != nkVar || args[size_t(i)]->varName() != name)
        continue;
      if (isRefAt(callee, p)) ok = refParamStoresFitted(callee, callee->fnParams()[p], funcs, seen);
    }
    return ok;
  });
  return ok;
}

void fitRefParamStores(const Node* stmt, LowerCtx& cx) {
  if (!stmt || cx.fnName.empty() || !cx.userFuncDefs || holdsStatements(stmt->kind())) return;
  const NodeRef* f = cx.userFuncDefs->find(cx.fnName);
  if (!f || !*f || !hasRefParam(f->get())) return;
  const Node* fn = f->get();
  std::vector<std::string> done;
  walkPreOrder(stmt, [&](const Node* n) {
    if (n->kind() == nkLambda) return false;
    const Node* v = storedVar(n);
    if (!v) return true;
    const std::string& name = v->varName();
    const int* slot = cx.localSlots.find(name);
    if (!slot || !isRefParam(fn, name)) return true;
    for (const std::string& d : done)
      if (d == name) return true;
    done.push_back(name);
    cx.line("ombrix_l_ref_fit(" + std::to_string(*slot) + ", " +
            (n->overflowMode == omWrap ? "1" : "0") + ", " + cSrcLocArgs(n) + ");");
    return true;
  });
}

}  // namespace ombrix
