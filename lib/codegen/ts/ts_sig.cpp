// Signature inference: the local types of a body, the joined argument types
// of every call, and the signature built from them; run three times over
// the program so that non-scalar values reach a few levels of calls.
#include "codegen/ts/ts_sig.hpp"
#include "frontend/tree/ast_queries.hpp"

#include <algorithm>
#include <optional>

#include "codegen/ts/ts_emitter.hpp"
#include "codegen/ts/ts_names.hpp"
#include "frontend/parse/arg_binding.hpp"
#include "frontend/tree/ast_walk.hpp"

namespace ombrix {

namespace {

bool isParamOf(const Node* fn, const std::string& name) {
  if (!fn) return false;
  const StrList& ps = fn->fnParams();
  return std::find(ps.begin(), ps.end(), name) != ps.end();
}

std::string fnKeyOfDef(const TsEmitter& st, const Node* fn) {
  return fnKeyOf(fn->fnName(), fn->srcFile, st.privSrcs);
}

// A body's statements, for the fall-off test.
const NodeList* stmtsOf(const Node* body) {
  // Null also stands for a body that is a single statement, which buildFnSig then tests with
  // isJumpStmt instead.
  return body && body->kind() == nkBlock ? &body->blkStmts() : nullptr;
}

// Runs visit(callee key, callee, parameter position, argument) for every
// argument of a user call of a known function (a call whose arguments do
// not bind is skipped).
template <class Visit>
void forBoundArgs(const TsEmitter& st, const Node* call, Visit visit) {
  if (call->kind() != nkCall || call->callIsBuiltin()) return;
  std::string key = fnKeyOf(call->callName(), call->srcFile, st.privSrcs);
  auto def = st.fns.find(key);
  if (def == st.fns.end()) return;
  // The slots are indexed by parameter and hold argument positions, negative for a parameter left
  // out. For parameters a and b and a call that names b first and a second they are {1, 0}, so
  // visit receives the parameter's position, not the argument's.
  ArgBinding b =
      bindNamedArgs(call->callArgNames(), call->callArgs().size(), def->second->fnParams());
  if (!b.error.empty()) return;
  for (size_t i = 0; i < b.slots.size(); i++)
    if (b.slots[i] >= 0 && size_t(b.slots[i]) < call->callArgs().size())
      visit(key, def->second, i, call->callArgs()[size_t(b.slots[i])].get());
}

}  // namespace

// A name with a single listed file resolves to that file wherever the call stands. With several
// files the caller's own is used even if it is not listed; the key then matches no definition and
// forBoundArgs skips the call.
std::string fnKeyOf(const std::string& name, const std::string& srcFile,
                    const TsPrivSrcs& privSrcs) {
  auto l = privSrcs.find(name);
  if (l == privSrcs.end()) return name;
  const std::vector<std::string>& files = l->second;
  std::string src = srcFile;
  if (files.size() == 1 && std::find(files.begin(), files.end(), src) == files.end())
    src = files.front();
  return name + '\x1f' + src;
}

// Adds to st.preTys without clearing it, so the caller seeds the parameters first. The walk goes
// into nested lambdas as well, and names are not kept apart by block.
void inferLocals(TsEmitter& st, const Node* node, const Node* fnNode) {
  if (!node) return;
  walkPreOrder(node, [&](const Node* n) {
    NodeKind k = n->kind();
    if (k != nkLet && k != nkLocal && k != nkStatic) return true;
    // A written type wins over the initialiser; with neither, the name is a plain value.
    TsTy t = n->declType()   ? tyOfTypeName(st, n->declType()->name)
             : n->declInit() ? exprTyNum(st, n->declInit().get())
                             : tyVal;
    auto [it, fresh] = st.preTys.emplace(n->declName(), t);
    // A local declared twice gets the join of both types. A parameter's name is overwritten
    // instead, because the entry found there may be the parameter's seeded type, which says
    // nothing about the new declaration.
    if (!fresh) it->second = isParamOf(fnNode, n->declName()) ? t : joinTy(it->second, t);
    return true;
  });
}

// Works in st.preTys but leaves it as found: the caller's table is set aside, the parameters and
// then the declarations are filled in, and the result is moved out. A null fnNode, as for a rule,
// has no parameters to seed.
TsTyTable inferFnLocals(TsEmitter& st, const Node* fnNode, const Node* body) {
  TsTyTable saved = std::move(st.preTys);
  st.preTys.clear();
  if (fnNode) {
    std::string key = fnKeyOfDef(st, fnNode);
    auto sig = st.infos.find(key);
    const StrList& ps = fnNode->fnParams();
    for (size_t i = 0; i < ps.size(); i++) {
      // The signature in st.infos comes first, then the recorded array uses, else a plain value.
      TsTy t = tyVal;
      if (sig != st.infos.end() && i < sig->second.paramTys.size())
        t = sig->second.paramTys[i];
      else if (st.arrays.count(key + "\t" + ps[i]))
        t = tyArr;
      st.preTys.emplace(ps[i], t);  // a name given twice is its first parameter
    }
  }
  inferLocals(st, body, fnNode);
  TsTyTable out = std::move(st.preTys);
  st.preTys = std::move(saved);
  return out;
}

// The result is keyed by callee and parameter position, so f(1) and f("a") both join under "f", a
// tab and "0". A parameter that no call fills has no entry. Calls in functions and in rules count,
// each typed with the locals of the body it stands in.
TsTyTable inferArgTypes(TsEmitter& st, const Node* program) {
  TsTyTable argTys;
  TsTyTable saved = st.preTys;
  for (const NodeRef& item : program->items()) {
    const Node* fn = item->kind() == nkFunctionDef ? item.get() : nullptr;
    if (!fn && item->kind() != nkRule) continue;
    const Node* body = fn ? fn->fnBody().get() : item->ruleAction().get();
    st.preTys = inferFnLocals(st, fn, body);
    if (!body) continue;
    walkPreOrder(body, [&](const Node* n) {
      forBoundArgs(st, n, [&](const std::string& key, const Node*, size_t i, const Node* arg) {
        TsTy t = exprTyNum(st, arg);
        auto [it, fresh] = argTys.emplace(key + "\t" + std::to_string(i), t);
        if (!fresh) it->second = joinTy(it->second, t);
      });
      return true;
    });
  }
  st.preTys = std::move(saved);
  return argTys;
}

// Finds names that are called as x(...), read as x.field, or copied whole into a "__ombrix_" name.
// Matching is by name alone, so an inner variable that shares a parameter's name counts as that
// parameter.
void collectAnyUses(const Node* node, std::set<std::string>& names) {
  if (!node) return;
  walkPreOrder(node, [&](const Node* n) {
    if (n->kind() == nkInvoke && n->invCallee() && n->invCallee()->kind() == nkVar)
      names.insert(n->invCallee()->varName());
    else if (n->kind() == nkFieldAccess && n->faTarget() && n->faTarget()->kind() == nkVar)
      names.insert(n->faTarget()->varName());
    else if (n->kind() == nkAssign && n->asgnTarget() && n->asgnTarget()->kind() == nkVar &&
             n->asgnTarget()->varName().rfind("__ombrix_", 0) == 0 && n->asgnValue() &&
             n->asgnValue()->kind() == nkVar)
      names.insert(n->asgnValue()->varName());
    return true;
  });
}

void collectAnyLocals(const TsEmitter& st, const Node* node, std::set<std::string>& names) {
  if (!node) return;
  walkPreOrder(node, [&](const Node* n) {
    // The test against tyBool relies on the order of TsTy: whatever is declared after tyBool
    // counts as more than a scalar here and in buildFnSig. Reordering the enum changes which names
    // become any.
    if (n->kind() == nkAssign && n->asgnOp() == aoAssign && n->asgnTarget() &&
        n->asgnTarget()->kind() == nkVar && exprTy(st, n->asgnValue().get()) > tyBool)
      names.insert(n->asgnTarget()->varName());
    forBoundArgs(st, n, [&](const std::string& key, const Node*, size_t i, const Node* arg) {
      auto sig = st.infos.find(key);
      if (sig == st.infos.end() || arg->kind() != nkVar) return;
      const TsFnSig& s = sig->second;
      // The callee hands an inout parameter's final value back, so the argument variable can end
      // up holding whatever that parameter's type allows.
      if (std::find(s.inout.begin(), s.inout.end(), i) != s.inout.end() && i < s.paramTys.size() &&
          s.paramTys[i] > tyBool)
        names.insert(arg->varName());
    });
    return true;
  });
}

std::vector<const Node*> collectReturns(const Node* node) {
  std::vector<const Node*> out;
  if (!node) return out;
  walkPreOrder(node, [&](const Node* n) {
    // A lambda's returns are its own results, so the walk does not enter it.
    if (n->kind() == nkLambda) return false;
    if (n->kind() == nkReturn) out.push_back(n);
    return true;
  });
  return out;
}

// Settles the parameters first, then the locals that depend on them, then the result, which
// depends on both. st.infos and st.preTys are changed on the way and put back before the result
// type is chosen.
TsFnSig buildFnSig(TsEmitter& st, const Node* fnNode, const TsTyTable& argTys) {
  std::string key = fnKeyOfDef(st, fnNode);
  const Node* body = fnNode->fnBody().get();
  std::set<std::string> anyUses;
  collectAnyUses(body, anyUses);
  TsFnSig sig;
  const StrList& ps = fnNode->fnParams();
  const TypeList& types = fnNode->fnParamTypes();
  const auto& modes = fnNode->fnParamModes();
  for (size_t j = 0; j < ps.size(); j++) {
    auto a = argTys.find(key + "\t" + std::to_string(j));
    // A parameter no call fills counts as a plain value and takes the scalar branch below unless
    // its type is written.
    TsTy w = a == argTys.end() ? tyVal : a->second;
    const TypeExpr* pt = j < types.size() ? types[j].get() : nullptr;
    TsTy t;
    std::string text;
    if (pt) {
      t = tyOfTypeName(st, pt->name);
      text = tsTypeText(st, pt);
    } else if (w <= tyBool || w == tyArr) {
      // Scalar or array arguments do not decide the type by themselves: a recorded array use comes
      // first, then a use that needs any, else AwkVal.
      if (st.arrays.count(key + "\t" + ps[j]))
        t = tyArr, text = "RtAwkArray";
      else if (anyUses.count(ps[j]))
        t = tyAny, text = "any";
      else
        t = tyVal, text = "AwkVal";
    } else {
      t = tyAny, text = "any";
    }
    sig.paramTys.push_back(t);
    sig.paramTs.push_back(text);
    if (j < modes.size() && modes[j] == pmInout) sig.inout.push_back(j);
  }
  // The local-type and any-local steps see the new parameter types through
  // infos; the entry there is put back afterwards.
  auto had = st.infos.find(key);
  // A copy is needed because the assignment below overwrites the entry that had points to.
  std::optional<TsFnSig> before;
  if (had != st.infos.end()) before = had->second;
  st.infos[key] = sig;
  TsTyTable saved = st.preTys;
  st.preTys = inferFnLocals(st, fnNode, body);
  std::set<std::string> anyLocals;
  collectAnyLocals(st, body, anyLocals);
  // Parameters still at tyVal become any when the body stores a non-scalar into them.
  bool changed = false;
  for (size_t j = 0; j < ps.size(); j++)
    if (sig.paramTys[j] == tyVal && anyLocals.count(ps[j])) {
      sig.paramTys[j] = tyAny;
      sig.paramTs[j] = "any";
      changed = true;
    }
  st.infos[key] = sig;
  // Locals initialised from a widened parameter were typed with its old type, so they are inferred
  // again before the returns are read.
  if (changed) st.preTys = inferFnLocals(st, fnNode, body);
  bool anyValue = false, bare = false;
  TsTy l = tyVal;
  for (const Node* r : collectReturns(body)) {
    if (!r->retVal()) {
      bare = true;
      continue;
    }
    TsTy t = exprTyNum(st, r->retVal().get());
    // The first result is taken as it is, which keeps the tyVal placeholder out of the join.
    l = anyValue ? joinTy(l, t) : t;
    anyValue = true;
  }
  st.preTys = std::move(saved);
  // Restoring the old entry lets every function of a pass be built against the same table, so the
  // order of st.fns does not affect the outcome.
  if (before)
    st.infos[key] = *before;
  else
    st.infos.erase(key);
  if (const TypeExpr* rt = fnNode->fnRetType().get()) {
    sig.retTy = tyOfTypeName(st, rt->name);
    sig.retTs = tsTypeText(st, rt);
  } else if (anyValue) {
    const NodeList* stmts = stmtsOf(body);
    bool jumps = stmts ? endsInJump(*stmts) : isJumpStmt(body);
    // Running off the end counts as a bare return. A body that is just "if (x) return 1" may hand
    // back nothing, so its scalar type widens to tyVal; a non-scalar one widens to any.
    if (!bare && !jumps) bare = true;
    sig.retTy = !bare ? l : l <= tyBool ? tyVal : tyAny;
    sig.retTs = tsTyName(sig.retTy);
  } else {
    // With no declared type and no returned value the text is "void", while retTy stays tyVal.
    sig.retVoid = true;
    sig.retTy = tyVal;
    sig.retTs = "void";
  }
  return sig;
}

void inferSignatures(TsEmitter& st) {
  for (int pass = 0; pass < 3; pass++) {
    TsTyTable argTys = inferArgTypes(st, st.program);
    // The new signatures are gathered apart and swapped in together. If f passes its parameter to
    // g and g passes it to h, a non-scalar argument of f types f in the first pass, g in the
    // second and h in the third; a fourth level would not see it.
    std::map<std::string, TsFnSig> next;
    for (const auto& [key, fn] : st.fns) next[key] = buildFnSig(st, fn, argTys);
    st.infos = std::move(next);
  }
}

}  // namespace ombrix
