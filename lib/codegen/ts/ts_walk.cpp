// The pre-pass's child enumeration, its scope-aware walk, the arrays and
// the globals that must stay untyped.
#include "codegen/ts/ts_walk.hpp"

#include <algorithm>
#include <optional>

#include "codegen/ts/ts_emitter.hpp"
#include "frontend/parse/arg_binding.hpp"
#include "frontend/registry/analysis_record.hpp"

namespace ombrix {

namespace {

// Lists the children of a syntax node, walks a program while tracking which names are local, and
// derives from such walks the variables that hold arrays and the globals that must be typed as
// any. walkScoped starts a fresh state for each top-level rule or function, and Walker shows every
// node to the visitor before its children. Variables are identified by a function key, a tab and
// the name, with the first part empty for globals. computeArrays walks twice, since passing arrays
// on through call arguments needs the full set of scalar writes first. A verdict of the front end
// outranks what the walks infer.
void add(std::vector<const Node*>& out, const NodeRef& n) {
  if (n) out.push_back(n.get());
}

void addAll(std::vector<const Node*>& out, const NodeList& ns) {
  for (const NodeRef& n : ns) add(out, n);
}

// Declarations insert into the innermost scope, so the scope stack must hold at least one entry
// before walk is called; walkScoped sees to that. The visitor is held by reference and must
// outlive the walker.
struct Walker {
  TsWalkState ws;
  const std::function<void(const TsWalkState&, const Node*)>& visit;

  void walk(const Node* n) {
    if (!n) return;
    // The visitor runs before the node's own names enter the scope, so at a declaration the
    // declared name is not yet local.
    visit(ws, n);
    switch (n->kind()) {
      case nkBlock:
        // A list of locals is one declaration held in a block. A scope of its own would drop the
        // names before the statements that follow could see them.
        if (isLocalList(n)) {
          for (const NodeRef& s : n->blkStmts()) walk(s.get());
        } else {
          ws.scopes.emplace_back();
          for (const NodeRef& s : n->blkStmts()) walk(s.get());
          ws.scopes.pop_back();
        }
        return;
      case nkLet:
      case nkLocal:
      case nkStatic:
        // The initial value is walked first, so in `let x = x + 1` the x on the right is still the
        // outer one.
        walk(n->declInit().get());
        ws.scopes.back().insert(n->declName());
        return;
      case nkForC:
        // The scope spans the whole loop: a variable declared in the initialiser is seen by the
        // condition, step and body, and is gone afterwards.
        ws.scopes.emplace_back();
        for (const Node* c : tsChildren(n)) walk(c);
        ws.scopes.pop_back();
        return;
      case nkSelect:
        for (const SelectGuard& g : n->selGuards()) {
          // Channel and value are walked outside the guard's scope, because the bound name exists
          // only within its block.
          walk(g.sgChan.get());
          walk(g.sgValue.get());
          ws.scopes.emplace_back();
          if (!g.sgBind.empty()) ws.scopes.back().insert(g.sgBind);
          walk(g.sgBlock.get());
          ws.scopes.pop_back();
        }
        return;
      case nkLambda:
        // The parameters are in scope for the defaults as well as the body. The function key is
        // unchanged, so a lambda parameter is keyed under the enclosing function.
        ws.scopes.emplace_back(n->lamParams().begin(), n->lamParams().end());
        for (const Node* c : tsChildren(n)) walk(c);
        ws.scopes.pop_back();
        return;
      default:
        for (const Node* c : tsChildren(n)) walk(c);
    }
  }
};

bool isGlobalVar(const TsWalkState& ws, const Node* n) {
  return n && n->kind() == nkVar && !isScopedLocal(ws, n->varName());
}

bool isVar(const Node* n) { return n && n->kind() == nkVar; }

// What the front end has judged of a variable key: for a global and for a
// parameter of a function (its `local`s among them), whether it holds an
// array; nothing for the names a block declares.
std::optional<bool> judgedArray(const TsEmitter& st, const std::string& key) {
  const size_t tab = key.find('\t');
  const std::string fn = key.substr(0, tab);
  const std::string name = key.substr(tab + 1);
  // An empty first part marks a global, and for a global there is always an answer, true or false.
  if (fn.empty()) return st.arrayGlobals.count(name) != 0;
  auto f = st.fns.find(fn);
  if (f == st.fns.end()) return std::nullopt;
  const StrList& ps = f->second->fnParams();
  if (std::find(ps.begin(), ps.end(), name) == ps.end()) return std::nullopt;
  const FuncInfo* fi = st.analysis.functions.find(f->second->fnName());
  const VarInfo* vi = fi ? fi->locals.find(name) : nullptr;
  // A parameter with no record counts as judged not an array. That differs from the empty result,
  // which leaves the decision to the uses seen in the walk.
  return vi && vi->kind == vkArray;
}

// Keys used as arrays and keys written as scalars.
struct ArrayUses {
  // A key may land in both sets; computeArrays then lets the scalar use win.
  std::set<std::string> arrays;
  std::set<std::string> scalars;
};

// Records the uses of one node. Names kept as strings, such as the array of an index or a for-in,
// are read here because tsChildren yields nodes only.
void noteArrayUse(const TsWalkState& ws, const Node* n, ArrayUses& u) {
  auto array = [&](const std::string& name) { u.arrays.insert(varKeyOf(ws, name)); };
  auto scalar = [&](const Node* v) {
    if (isVar(v)) u.scalars.insert(varKeyOf(ws, v->varName()));
  };
  switch (n->kind()) {
    case nkLet:
    case nkLocal:
    case nkStatic:
      // The name is not in scope yet, so varKeyOf would take it for a global; the key is built by
      // hand. A declaration without a value says nothing either way.
      if (n->declInit()) u.scalars.insert(ws.fnKey + "\t" + n->declName());
      break;
    case nkForIn:
      array(n->fiArr());
      u.scalars.insert(varKeyOf(ws, n->fiVar()));
      break;
    case nkDelete:
      array(n->delArr());
      break;
    case nkIndex:
      array(n->idxArr());
      break;
    case nkIn:
      array(n->inArr());
      break;
    case nkPreIncr:
    case nkPreDecr:
    case nkPostIncr:
    case nkPostDecr:
      scalar(n->incrTarget().get());
      break;
    case nkGetline:
      scalar(n->glTarget().get());
      break;
    case nkGetval:
      scalar(n->gvTarget().get());
      break;
    case nkAssign: {
      const Node* t = n->asgnTarget().get();
      // For `a[i] = v` the target is an index, not a variable, so nothing is marked here; the walk
      // reaches that index next and notes a as an array.
      scalar(t);
      if (t && t->kind() == nkSlice) scalar(t->sliceTarget().get());
      break;
    }
    case nkCall: {
      // Arguments of the program's own functions depend on the parameter they reach, which
      // propagateArrayArgs settles later.
      if (!n->callIsBuiltin()) break;
      const NodeList& args = n->callArgs();
      // split fills its second argument, which makes that variable an array; sub and gsub write
      // their third one in place, which makes it a scalar.
      if (n->callName() == "split" && args.size() >= 2 && isVar(args[1].get()))
        array(args[1]->varName());
      else if ((n->callName() == "sub" || n->callName() == "gsub") && args.size() >= 3)
        scalar(args[2].get());
      break;
    }
    default:
      break;
  }
}

// A block-declared variable given to a parameter that holds an array holds
// one too, unless it is written as a scalar. The parameters' verdicts are
// final, so one walk settles every argument.
void propagateArrayArgs(const TsEmitter& st, ArrayUses& u) {
  walkScoped(st.program, st.privSrcs, [&](const TsWalkState& ws, const Node* n) {
    if (n->kind() != nkCall || n->callIsBuiltin()) return;
    const std::string callee = fnKeyOf(n->callName(), n->srcFile, st.privSrcs);
    auto def = st.fns.find(callee);
    if (def == st.fns.end()) return;
    const StrList& ps = def->second->fnParams();
    // slots[i] is the index of the argument given to parameter i, negative when there is none.
    // With slots {1, 0} the first parameter takes the second argument.
    ArgBinding b = bindNamedArgs(n->callArgNames(), n->callArgs().size(), ps);
    // A call whose arguments do not fit the parameters tells nothing about them and is passed
    // over.
    if (!b.error.empty()) return;
    for (size_t i = 0; i < b.slots.size() && i < ps.size(); i++) {
      if (b.slots[i] < 0 || size_t(b.slots[i]) >= n->callArgs().size()) continue;
      const Node* a = n->callArgs()[size_t(b.slots[i])].get();
      if (!isVar(a)) continue;
      const std::string k = varKeyOf(ws, a->varName());
      // This tests whether a verdict exists, not whether it is true: a variable judged not to be
      // an array is skipped too.
      if (judgedArray(st, k) || u.scalars.count(k)) continue;
      if (judgedArray(st, callee + "\t" + ps[i]).value_or(false)) u.arrays.insert(k);
    }
  });
}

}  // namespace

// Null children are left out, and kinds not listed yield an empty result. The pointers are
// borrowed from the tree and last only as long as it does. The order matters to the scoped walk,
// where a declaration must come before its uses.
std::vector<const Node*> tsChildren(const Node* n) {
  std::vector<const Node*> out;
  if (!n) return out;
  switch (n->kind()) {
    case nkProgram:
      addAll(out, n->items());
      break;
    case nkFunctionDef:
      add(out, n->fnBody());
      break;
    case nkExport:
      add(out, n->exInit());
      break;
    case nkTraitDef:
      addAll(out, n->traitMethods());
      break;
    case nkImplDef:
      addAll(out, n->implMethods());
      break;
    case nkNamespaceActor:
      addAll(out, n->nsActorItems());
      break;
    case nkRule:
      add(out, n->rulePattern());
      add(out, n->ruleAction());
      break;
    case nkPatExpr:
      add(out, n->peExpr());
      break;
    case nkExprStmt:
      add(out, n->esExpr());
      break;
    case nkExit:
      add(out, n->exCode());
      break;
    case nkReturn:
      add(out, n->retVal());
      break;
    case nkFreeze:
      add(out, n->freezeTarget());
      break;
    case nkComptime:
      add(out, n->comptimeBody());
      break;
    case nkField:
      add(out, n->fldExpr());
      break;
    case nkCoerce:
      add(out, n->coerceExpr());
      break;
    case nkFieldAccess:
      add(out, n->faTarget());
      break;
    case nkTry:
      add(out, n->tryExpr());
      break;
    case nkPatRange:
      add(out, n->prFrom());
      add(out, n->prTo());
      break;
    case nkBlock:
      addAll(out, n->blkStmts());
      break;
    case nkLet:
    case nkLocal:
    case nkStatic:
      add(out, n->declInit());
      break;
    case nkPrint:
      addAll(out, n->prArgs());
      add(out, n->prTarget());
      break;
    case nkPrintf:
      addAll(out, n->pfArgs());
      add(out, n->pfTarget());
      break;
    case nkIf:
      add(out, n->ifCond());
      add(out, n->ifThen());
      add(out, n->ifElse());
      break;
    case nkWhile:
      add(out, n->whCond());
      add(out, n->whBody());
      break;
    case nkDoWhile:
      add(out, n->dwBody());
      add(out, n->dwCond());
      break;
    case nkForC:
      // The initialiser comes first so that its variable is in scope for the rest; the step
      // precedes the body, as in the source and not as executed.
      add(out, n->fcInit());
      add(out, n->fcCond());
      add(out, n->fcPost());
      add(out, n->fcBody());
      break;
    case nkForIn:
      add(out, n->fiBody());
      break;
    case nkAssert:
      add(out, n->assertCond());
      add(out, n->assertMsg());
      break;
    case nkDelete:
      addAll(out, n->delIndices());
      break;
    case nkSelect:
      // The guards are flattened here, which loses the reach of each bound name, so Walker goes
      // through them itself.
      for (const SelectGuard& g : n->selGuards()) {
        add(out, g.sgChan);
        add(out, g.sgValue);
        add(out, g.sgBlock);
      }
      break;
    case nkIndex:
      addAll(out, n->idxIndices());
      break;
    case nkBinary:
      add(out, n->binL());
      add(out, n->binR());
      break;
    case nkConcat:
      add(out, n->catL());
      add(out, n->catR());
      break;
    case nkUnary:
      add(out, n->unOperand());
      break;
    case nkPreIncr:
    case nkPreDecr:
    case nkPostIncr:
    case nkPostDecr:
      add(out, n->incrTarget());
      break;
    case nkAssign:
      add(out, n->asgnTarget());
      add(out, n->asgnValue());
      break;
    case nkTernary:
      add(out, n->ternCond());
      add(out, n->ternThen());
      add(out, n->ternElse());
      break;
    case nkRange:
      add(out, n->rangeLo());
      add(out, n->rangeHi());
      break;
    case nkMatch:
      add(out, n->matchL());
      add(out, n->matchR());
      break;
    case nkIn:
      addAll(out, n->inIndices());
      break;
    case nkCall:
      addAll(out, n->callArgs());
      break;
    case nkGetline:
      add(out, n->glTarget());
      add(out, n->glSource());
      break;
    case nkGetval:
      add(out, n->gvTarget());
      add(out, n->gvSource());
      add(out, n->gvTimeout());
      add(out, n->gvNbytes());
      break;
    case nkLambda:
      addAll(out, n->lamDefaults());
      add(out, n->lamBody());
      break;
    case nkInvoke:
      add(out, n->invCallee());
      addAll(out, n->invArgs());
      break;
    case nkCollectionLit:
      // All keys come before all values, so a key and its value are not neighbours in the result.
      addAll(out, n->collElements());
      addAll(out, n->collKeys());
      addAll(out, n->collValues());
      break;
    case nkHatch:
      addAll(out, n->hatchArgs());
      break;
    case nkSlice:
      add(out, n->sliceTarget());
      add(out, n->sliceStart());
      add(out, n->sliceEnd());
      break;
    default:
      break;
  }
  return out;
}

bool isLocalList(const Node* block) {
  // A block with one local is an ordinary block with its own scope. The size test also keeps out
  // the empty block, for which all_of would be true.
  if (!block || block->kind() != nkBlock || block->blkStmts().size() < 2) return false;
  const NodeList& ss = block->blkStmts();
  return std::all_of(ss.begin(), ss.end(),
                     [](const NodeRef& s) { return s && s->kind() == nkLocal; });
}

// Tells only that some open scope has the name, not which one, since all of them share one
// function key.
bool isScopedLocal(const TsWalkState& ws, const std::string& name) {
  for (const std::set<std::string>& s : ws.scopes)
    if (s.count(name)) return true;
  return false;
}

// In function f a local x gives "f", a tab and "x"; a name that is not local gives just the tab
// and "x". Two blocks of f that each declare x share one key, so their uses are merged.
std::string varKeyOf(const TsWalkState& ws, const std::string& name) {
  return (isScopedLocal(ws, name) ? ws.fnKey : std::string()) + "\t" + name;
}

void walkScoped(const Node* program, const TsPrivSrcs& privSrcs,
                const std::function<void(const TsWalkState&, const Node*)>& visit) {
  // Only rules and functions at the top level are entered; other items are skipped. Each gets a
  // new walker, so no scope leaks from one to the next.
  for (const NodeRef& item : program->items()) {
    Walker w{{}, visit};
    if (item->kind() == nkRule) {
      // The rules share this key, so locals of the same name in two rules count as one variable.
      w.ws.fnKey = "@main";
      w.ws.scopes.emplace_back();
      w.walk(item->rulePattern().get());
      w.walk(item->ruleAction().get());
    } else if (item->kind() == nkFunctionDef) {
      w.ws.fnKey = fnKeyOf(item->fnName(), item->srcFile, privSrcs);
      // The parameters form the outermost scope, which makes them local throughout the body.
      w.ws.scopes.emplace_back(item->fnParams().begin(), item->fnParams().end());
      w.walk(item->fnBody().get());
    }
  }
}

std::set<std::string> computeArrays(const TsEmitter& st) {
  std::set<std::string> out;
  // The judged globals and parameters go in first and are final; the walks below can only add keys
  // that have no verdict.
  for (const std::string& g : st.arrayGlobals) out.insert("\t" + g);
  for (const auto& [key, fn] : st.fns)
    for (const std::string& p : fn->fnParams())
      if (judgedArray(st, key + "\t" + p).value_or(false)) out.insert(key + "\t" + p);
  ArrayUses u;
  walkScoped(st.program, st.privSrcs,
             [&](const TsWalkState& ws, const Node* n) { noteArrayUse(ws, n, u); });
  propagateArrayArgs(st, u);
  // With `let m` in f, `m["a"] = 1` puts m among the arrays and it is kept. A further `m = 0` puts
  // it among the scalars too, and it is left out.
  for (const std::string& k : u.arrays)
    if (!u.scalars.count(k) && !judgedArray(st, k)) out.insert(k);
  return out;
}

// A single such use anywhere in the program decides, and tyAny is the only type entered, so the
// order of the walk does not matter. Globals missing from the map were not forced to any.
std::map<std::string, TsTy> computeAnyGlobals(const TsEmitter& st) {
  std::map<std::string, TsTy> t;
  walkScoped(st.program, st.privSrcs, [&](const TsWalkState& ws, const Node* n) {
    // Types above tyBig are containers, structs, functions, bytes and the unknown. Assigning a
    // list literal to g enters g, while assigning 3 does not.
    if (n->kind() == nkAssign && n->asgnOp() == aoAssign &&
        isGlobalVar(ws, n->asgnTarget().get()) && exprTyNum(st, n->asgnValue().get()) > tyBig)
      t[n->asgnTarget()->varName()] = tyAny;
    else if (n->kind() == nkFieldAccess && isGlobalVar(ws, n->faTarget().get()))
      t[n->faTarget()->varName()] = tyAny;
    else if (n->kind() == nkInvoke && isGlobalVar(ws, n->invCallee().get()))
      t[n->invCallee()->varName()] = tyAny;
  });
  return t;
}

}  // namespace ombrix
