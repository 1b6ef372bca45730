// The raw read and write sets of one rule section or function body: the
// integer-approved numeric arrays whose every access there is a plain
// one-subscript element read (reads) or a statement-level element store
// (writes), so the body may keep pointers to their storage. An array that
// a called function can reach is left out: the call may grow or move its
// storage under the pointers.
#include "codegen/c/analysis/c_analysis.hpp"
#include "codegen/c/analysis/c_native.hpp"
#include "codegen/c/c_names.hpp"
#include "codegen/c/cemit_state.hpp"
#include "frontend/tree/ast_queries.hpp"
#include "frontend/tree/ast_walk.hpp"

namespace ombrix {

namespace {

struct RawWalk {
  std::string_view fn;
  const AnalysisResult* analysis = nullptr;
  const SlotMap* localSlots = nullptr;
  NameSet excludes;
  NameSet found;  // reads or writes
};

bool isNumArray(std::string_view name, const RawWalk& w) {
  return isNumArrayVar(name, w.fn, *w.analysis, *w.localSlots);
}

// An array passed unchanged to the same parameter of a recursive call,
// both sides approved as integer arrays, keeps its raw path.
bool selfCallArgKeeps(const Node* arg, size_t i, const RawWalk& w) {
  if (!arg || arg->kind() != nkVar || w.fn.empty()) return false;
  const FuncInfo* f = w.analysis->functions.find(w.fn);
  if (!f || i >= f->params.size()) return false;
  const std::string& v = arg->varName();
  const std::string& p = f->params[i];
  if (!isNumArray(v, w) || !isArrayParam(w.fn, p, *w.analysis) || v != p) return false;
  const CEmitState& st = cemitState();
  bool local = w.localSlots->contains(v) && isArrayParam(w.fn, v, *w.analysis);
  std::string caller = fnArrKey(local ? w.fn : std::string_view(), v);
  return st.uniformIntAliasArrays.contains(caller) &&
         st.uniformIntAliasArrays.contains(fnArrKey(w.fn, p));
}

bool isSelfCall(const Node* n, const RawWalk& w) {
  return n->kind() == nkCall && !n->callIsBuiltin() && !w.fn.empty() && n->callName() == w.fn;
}

// Built-ins that store into an element argument.
bool storesIntoArg(const Node* call) {
  if (!call->callIsBuiltin()) return false;
  const std::string& c = call->callName();
  return c == "sub" || c == "gsub" || c == "split" || c == "patsplit";
}

void excludeStoredArgs(const Node* n, RawWalk& w) {
  if (n->kind() == nkGetline) {
    const Node* t = n->glTarget().get();
    if (t && t->kind() == nkIndex) w.excludes.insert(t->idxArr());
    return;
  }
  if (n->kind() != nkCall || !storesIntoArg(n)) return;
  for (const NodeRef& a : n->callArgs())
    if (a && a->kind() == nkIndex) w.excludes.insert(a->idxArr());
}

void walkRead(const Node* n, bool arg, RawWalk& w);

void readChildren(const Node* n, RawWalk& w) {
  forEachChild(n, [&](const Node* c) { walkRead(c, false, w); });
}

void readSubscripts(const Node* index, RawWalk& w) {
  for (const NodeRef& s : index->idxIndices()) walkRead(s.get(), false, w);
}

void walkRead(const Node* n, bool arg, RawWalk& w) {
  if (!n) return;
  excludeStoredArgs(n, w);
  switch (n->kind()) {
    case nkPreIncr:
    case nkPreDecr:
    case nkPostIncr:
    case nkPostDecr: {
      const Node* t = n->incrTarget().get();
      if (t && t->kind() == nkIndex) {
        w.excludes.insert(t->idxArr());
        readSubscripts(t, w);
      } else {
        walkRead(t, false, w);
      }
      return;
    }
    case nkForIn:
      w.excludes.insert(n->fiArr());
      return readChildren(n, w);
    case nkIn:
      w.excludes.insert(n->inArr());
      return readChildren(n, w);
    case nkDelete:
      w.excludes.insert(n->delArr());
      for (const NodeRef& s : n->delIndices()) walkRead(s.get(), false, w);
      return;
    case nkIndex:
      if (n->idxIndices().size() == 1 && isNumArray(n->idxArr(), w))
        w.found.insert(n->idxArr());
      else
        w.excludes.insert(n->idxArr());
      return readSubscripts(n, w);
    case nkVar:
      if (!arg && isNumArray(n->varName(), w)) w.excludes.insert(n->varName());
      return;
    case nkAssign: {
      const Node* t = n->asgnTarget().get();
      if (t && t->kind() == nkIndex) {
        w.excludes.insert(t->idxArr());
        readSubscripts(t, w);
      } else {
        walkRead(t, false, w);
      }
      return walkRead(n->asgnValue().get(), false, w);
    }
    default:
      if (isSelfCall(n, w)) {
        const NodeList& args = n->callArgs();
        for (size_t i = 0; i < args.size(); ++i)
          walkRead(args[i].get(), selfCallArgKeeps(args[i].get(), i, w), w);
        return;
      }
      return readChildren(n, w);
  }
}

// A statement-level store whose subscript the raw path can take.
bool isRawWriteCandidate(const Node* t, RawWalk& w, const LowerCtx& cx) {
  if (t->idxIndices().size() != 1 || !isNumArray(t->idxArr(), w)) return false;
  const Node* k = t->idxIndices()[0].get();
  if (!k) return false;
  if (k->kind() == nkNumber || k->kind() == nkVar) return true;
  return isPureArithExpr(k) && isNativeNumExpr(k, cx);
}

void walkWrite(const Node* n, bool arg, RawWalk& w, const LowerCtx& cx);

void writeChildren(const Node* n, RawWalk& w, const LowerCtx& cx) {
  forEachChild(n, [&](const Node* c) { walkWrite(c, false, w, cx); });
}

void writeSubscripts(const Node* index, RawWalk& w, const LowerCtx& cx) {
  for (const NodeRef& s : index->idxIndices()) walkWrite(s.get(), false, w, cx);
}

void storeTarget(const Node* t, RawWalk& w, const LowerCtx& cx) {
  if (isRawWriteCandidate(t, w, cx))
    w.found.insert(t->idxArr());
  else if (isNumArray(t->idxArr(), w))
    w.excludes.insert(t->idxArr());
  writeSubscripts(t, w, cx);
}

void walkWrite(const Node* n, bool arg, RawWalk& w, const LowerCtx& cx) {
  if (!n) return;
  excludeStoredArgs(n, w);
  switch (n->kind()) {
    case nkExprStmt: {
      const Node* e = n->esExpr().get();
      if (e && e->kind() == nkAssign && e->asgnTarget() && e->asgnTarget()->kind() == nkIndex) {
        storeTarget(e->asgnTarget().get(), w, cx);
        return walkWrite(e->asgnValue().get(), false, w, cx);
      }
      if (e && isStepKind(e->kind()) && e->incrTarget() && e->incrTarget()->kind() == nkIndex)
        return storeTarget(e->incrTarget().get(), w, cx);
      return walkWrite(e, false, w, cx);
    }
    case nkPreIncr:
    case nkPreDecr:
    case nkPostIncr:
    case nkPostDecr: {
      const Node* t = n->incrTarget().get();
      if (t && t->kind() == nkIndex && isNumArray(t->idxArr(), w)) w.excludes.insert(t->idxArr());
      return walkWrite(t, false, w, cx);
    }
    case nkAssign: {
      const Node* t = n->asgnTarget().get();
      if (t && t->kind() == nkIndex && isNumArray(t->idxArr(), w)) w.excludes.insert(t->idxArr());
      walkWrite(t, false, w, cx);
      return walkWrite(n->asgnValue().get(), false, w, cx);
    }
    case nkForIn:
      w.excludes.insert(n->fiArr());
      return writeChildren(n, w, cx);
    case nkIn:
      w.excludes.insert(n->inArr());
      return writeChildren(n, w, cx);
    case nkDelete:
      w.excludes.insert(n->delArr());
      for (const NodeRef& s : n->delIndices()) walkWrite(s.get(), false, w, cx);
      return;
    case nkVar:
      if (!arg && isNumArray(n->varName(), w)) w.excludes.insert(n->varName());
      return;
    default:
      if (isSelfCall(n, w)) {
        const NodeList& args = n->callArgs();
        for (size_t i = 0; i < args.size(); ++i)
          walkWrite(args[i].get(), selfCallArgKeeps(args[i].get(), i, w), w, cx);
        return;
      }
      return writeChildren(n, w, cx);
  }
}

// The global names a call out of this body may reach: every name the
// functions it calls (transitively) mention. False when the body runs code
// the walk cannot follow (a closure, a function value, a hatch), which may
// reach any array.
bool calleeReach(const Node* body, std::string_view fn, const FuncDefMap& userFuncDefs,
                 NameSet& names) {
  std::vector<const Node*> work{body};
  NameSet visited;
  bool followed = true;
  bool inBody = true;
  while (!work.empty() && followed) {
    const Node* root = work.back();
    work.pop_back();
    walkPreOrder(root, [&](const Node* c) {
      switch (c->kind()) {
        case nkLambda:
        case nkHatch:
          followed = false;
          return false;
        case nkVar:
          if (!inBody) names.insert(c->varName());
          return true;
        case nkForIn:
          if (!inBody) names.insert(c->fiArr());
          return true;
        case nkIn:
          if (!inBody) names.insert(c->inArr());
          return true;
        case nkDelete:
          if (!inBody) names.insert(c->delArr());
          return true;
        case nkIndex:
          if (!inBody) names.insert(c->idxArr());
          return true;
        case nkCall:
          // The body's own self calls share its pointers (the recursion
          // guard); a call back into it through another function does not.
          if (c->callIsBuiltin() || (inBody && c->callName() == fn)) return true;
          if (const Node* d = resolveCallTarget(c->callName(), c->srcFile, userFuncDefs)) {
            if (visited.insert(c->callName())) work.push_back(d->fnBody().get());
          } else {
            followed = false;
          }
          return true;
        default:
          return true;
      }
    });
    inBody = false;
  }
  return followed;
}

NameSet finish(RawWalk& w, const Node* body, const FuncDefMap* userFuncDefs, bool writes) {
  NameSet out;
  NameSet reached;
  if (userFuncDefs && !calleeReach(body, w.fn, *userFuncDefs, reached)) return out;
  for (const std::string& a : w.found) {
    if (w.excludes.contains(a)) continue;
    // A parameter is the callee's own name; a global is shared.
    bool param = !w.fn.empty() && isArrayParam(w.fn, a, *w.analysis);
    if (!param && reached.contains(a)) continue;
    // Only an integer array's storage is reachable: every other numeric
    // array stays general, so its data pointer is always null and a raw
    // access would pay for the pointer reloads and take the call anyway.
    if (!isNativeIntArray(a, w.fn, *w.analysis, *w.localSlots)) continue;
    bool ok = isRawReadIntArray(a, w.fn, *w.analysis, *w.localSlots);
    if (writes) ok = ok && isRawWriteIntArray(a, w.fn, *w.analysis, *w.localSlots);
    if (ok) out.insert(a);
  }
  return out;
}

}  // namespace

NameSet rawReadArraysOf(const Node* body, std::string_view fn, const AnalysisResult& analysis,
                        const SlotMap& localSlots, const FuncDefMap& userFuncDefs) {
  if (cemitState().hasSignalRules) return {};
  RawWalk w;
  w.fn = fn;
  w.analysis = &analysis;
  w.localSlots = &localSlots;
  walkRead(body, false, w);
  return finish(w, body, &userFuncDefs, false);
}

NameSet rawWriteArraysOf(const Node* body, std::string_view fn, const FuncDefMap& userFuncDefs,
                         const AnalysisResult& analysis, const SlotMap& localSlots,
                         const SlotMap& varSlots, const SlotMap& arrSlots) {
  if (cemitState().hasSignalRules) return {};
  RawWalk w;
  w.fn = fn;
  w.analysis = &analysis;
  w.localSlots = &localSlots;
  // The subscript test asks the expression typing, which takes a lowering
  // context; only its tables are read.
  int temps = 0, next = 0;
  LowerCtx cx;
  cx.tempCounter = &temps;
  cx.nextLocalSlot = &next;
  cx.varSlots = &varSlots;
  cx.arrSlots = &arrSlots;
  cx.localSlots = localSlots;
  cx.userFuncDefs = &userFuncDefs;
  cx.fnName = std::string(fn);
  cx.analysis = const_cast<AnalysisResult*>(&analysis);
  walkWrite(body, false, w, cx);
  return finish(w, body, &userFuncDefs, true);
}

}  // namespace ombrix

namespace ombrix {

std::vector<std::string> cgenHoistedArrayDecls(const std::string& indent, const NameSet& reads,
                                               const NameSet& writes, const SlotMap& arrSlots) {
  std::vector<std::string> out;
  // Static, so that the values survive the longjmp of exit into END. The
  // sets hold integer arrays only.
  auto decl = [&](const std::string& a) {
    const int* slot = arrSlots.find(a);
    if (!slot) return;
    std::string s = std::to_string(*slot);
    std::string nb = "__awk_nb_" + sanitizeCName(a), nl = "__awk_nl_" + sanitizeCName(a);
    out.push_back(indent + "  static long long* " + nb + "; " + nb + " = ombrix_arr_int_data(" + s +
                  "); (void)" + nb + ";");
    out.push_back(indent + "  static long " + nl + "; " + nl + " = ombrix_arr_int_len(" + s +
                  "); (void)" + nl + ";");
  };
  // An array of both sets is declared once, with the read set.
  for (const std::string& a : reads) decl(a);
  for (const std::string& a : writes)
    if (!reads.contains(a)) decl(a);
  return out;
}

RuleSectionRaw ruleSectionRawSets(const CEmitCtx& ctx) {
  RuleSectionRaw r;
  const CEmitState& st = cemitState();
  // main alone runs the rules; reactor and hatch units keep the general path.
  if (st.reactor || st.hasThreadHatch) return r;
  NodeRef block(new Node(nkBlock));
  for (const NodeRef& it : ctx.program->items())
    if (it && it->kind() == nkRule) block->blkStmts().push_back(it);
  SlotMap none;
  r.reads = rawReadArraysOf(block.get(), "", ctx.analysis, none, ctx.userFuncDefs);
  r.writes = rawWriteArraysOf(block.get(), "", ctx.userFuncDefs, ctx.analysis, none, ctx.varSlots,
                              ctx.arrSlots);
  for (std::string& line : cgenHoistedArrayDecls("", r.reads, r.writes, ctx.arrSlots))
    r.decls += line + "\n";
  return r;
}

}  // namespace ombrix
