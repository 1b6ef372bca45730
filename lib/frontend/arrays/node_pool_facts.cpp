// The node-pool analysis's first stages: the program facts (call sites,
// array writers, alias classes), the builder test and family discovery,
// instance consistency and the writers and deleters of each family.
#include "frontend/arrays/node_pool_facts.hpp"

#include <algorithm>
#include <atomic>
#include <cstdlib>

#include "frontend/arrays/node_pools.hpp"
#include "frontend/tree/ast_queries.hpp"
#include "frontend/tree/ast_walk.hpp"
#include "runtime/system/os_utils.hpp"

namespace ombrix {

namespace nodepool {

// ---- Switches and debug output --------------------------------------------

namespace {

std::atomic<bool> gDebug{false};
std::atomic<bool> gOff{false};

bool envNonEmpty(const char* name) {
  const char* v = std::getenv(name);
  return v && *v;
}

void ensureSwitches() {
  // A function-local static, not std::call_once: that one's first pass makes
  // a futex system call.
  static const bool once = (nodepoolInit(), true);
  (void)once;
}

bool debugOn() {
  ensureSwitches();
  return gDebug.load(std::memory_order_relaxed);
}

}  // namespace
}  // namespace nodepool

void nodepoolInit() {
  using namespace nodepool;
  gDebug.store(envNonEmpty("OMBRIX_NODEPOOL_DEBUG"), std::memory_order_relaxed);
  gOff.store(envNonEmpty("OMBRIX_NODEPOOL_OFF"), std::memory_order_relaxed);
}

namespace nodepool {

bool nodepoolDebugOn() { return debugOn(); }

bool nodepoolOff() {
  ensureSwitches();
  return gOff.load(std::memory_order_relaxed);
}

void nodepoolDebug(const std::string& msg) {
  if (debugOn()) writeStderrQuiet("[nodepool] " + msg + "\n");
}

// ---- Names ----------------------------------------------------------------

std::string keyName(const Key& k) {
  size_t p = k.find(kVarKeySep);
  return p == std::string::npos ? k : k.substr(p + 1);
}
std::string keyFn(const Key& k) {
  size_t p = k.find(kVarKeySep);
  return p == std::string::npos ? std::string() : k.substr(0, p);
}

bool isParamName(const StrList& params, const std::string& name) {
  for (const std::string& p : params)
    if (p == name) return true;
  return false;
}

Key poolRef(const std::string& fn, const StrList& params, const std::string& name) {
  if (!fn.empty() && isParamName(params, name)) return fnVarKey(fn, name);
  return fnVarKey("", name);
}

std::string paramKey(const std::string& fn, size_t index) {
  std::string k = fn;
  k.push_back('\0');
  k += std::to_string(index);
  return k;
}

bool hasNamedArgs(const Node* call) {
  for (const std::string& n : call->callArgNames())
    if (!n.empty()) return true;
  return false;
}

bool isUserCall(const Node* n) { return n && n->kind() == nkCall && !n->callIsBuiltin(); }

bool isVarNamed(const Node* n, const std::string& name) {
  return n && n->kind() == nkVar && n->varName() == name;
}

// The record's kind of a variable, without adding entries: the analysis is
// a reader of the record.
VarKind kindOf(const AnalysisResult& res, const Key& k) {
  std::string fn = keyFn(k), name = keyName(k);
  const VarInfo* v = nullptr;
  if (fn.empty()) {
    v = res.globals.find(name);
  } else if (const FuncInfo* f = res.functions.find(fn)) {
    v = f->locals.find(name);
  }
  return v ? v->kind : vkUnknown;
}

// ---- Program facts ----------------------------------------------------------

Key ufFind(AliasUnionFind& uf, const Key& x) {
  if (!uf.parent.contains(x)) {
    uf.parent.put(x, x);
    return x;
  }
  Key r = x;
  for (;;) {
    const Key& p = *uf.parent.find(r);
    if (p == r) break;
    r = p;
  }
  Key c = x;
  while (c != r) {
    Key* p = uf.parent.find(c);
    Key next = *p;
    *p = r;
    c = std::move(next);
  }
  return r;
}

void ufUnion(AliasUnionFind& uf, const Key& a, const Key& b) {
  Key ra = ufFind(uf, a), rb = ufFind(uf, b);
  if (ra != rb) uf.parent.put(ra, rb);
}

bool isUnmodelledNode(const Node* n) {
  switch (n->kind()) {
    case nkVar:
      return !n->varNsScope().empty();
    case nkIndex:
      return !n->idxNsScope().empty();
    case nkIn:
      return !n->inNsScope().empty();
    case nkCall:
      return !n->callIsBuiltin() && (n->callName().empty() || !n->nsPath().empty());
    case nkLambda:
    // A closure invocation or a hatched call reaches a function through no
    // call site of its own: the proof could not see what it passes.
    case nkInvoke:
    case nkHatch:
      return true;
    case nkGetval:
      return n->gvTarget() && n->gvTarget()->kind() == nkIndex;
    // Signal and hatch rules run between the statements of other code and
    // may store into the globals that hold its keys.
    case nkPatSignal:
    case nkPatHatch:
      return true;
    case nkSelect:
      // A received message is stored into the bound name on some paths.
      for (const SelectGuard& g : n->selGuards())
        if (!g.sgBind.empty()) return true;
      return false;
    default:
      return false;
  }
}

bool hasUnmodelledConstruct(const Node* item) {
  bool found = false;
  walkPreOrder(item, [&](const Node* n) {
    if (!found) found = isUnmodelledNode(n);
    return !found;
  });
  return found;
}

void recordWriter(NodePoolFacts& facts, const std::string& fn, const StrList& params,
                  const std::string& arr) {
  facts.writesArr[poolRef(fn, params, arr)].insert(fn);
}

void noteScalarWrite(NodePoolFacts& facts, const std::string& fn, const StrList& params,
                     const Node* target) {
  if (fn.empty() || !target || target->kind() != nkVar) return;
  if (!isParamName(params, target->varName()))
    facts.globalsAssignedInFunctions.insert(target->varName());
}

void collectPoolFacts(Node* root, const std::string& fn, const StrList& params,
                      NodePoolFacts& facts) {
  walkPreOrder(root, [&](Node* n) {
    if (facts.unmodelled) return false;
    if (isUnmodelledNode(n)) {
      facts.unmodelled = true;
      return false;
    }
    switch (n->kind()) {
      case nkCall:
        if (!n->callIsBuiltin()) {
          if (facts.defs.contains(n->callName())) facts.calls.push_back({fn, &params, n});
        } else {
          forEachBuiltinStore(n, [&](const Node* a) {
            if (a->kind() == nkIndex) recordWriter(facts, fn, params, a->idxArr());
            if (a->kind() == nkVar) {
              recordWriter(facts, fn, params, a->varName());
              noteScalarWrite(facts, fn, params, a);
            }
          });
        }
        break;
      case nkAssign:
        if (n->asgnTarget() && n->asgnTarget()->kind() == nkIndex)
          recordWriter(facts, fn, params, n->asgnTarget()->idxArr());
        noteScalarWrite(facts, fn, params, n->asgnTarget().get());
        break;
      case nkPreIncr:
      case nkPreDecr:
      case nkPostIncr:
      case nkPostDecr:
        if (n->incrTarget() && n->incrTarget()->kind() == nkIndex)
          recordWriter(facts, fn, params, n->incrTarget()->idxArr());
        noteScalarWrite(facts, fn, params, n->incrTarget().get());
        break;
      case nkDelete:
        if (!n->delIndices().empty()) facts.elemDeleted.insert(poolRef(fn, params, n->delArr()));
        break;
      case nkGetline:
        if (n->glTarget() && n->glTarget()->kind() == nkIndex)
          recordWriter(facts, fn, params, n->glTarget()->idxArr());
        noteScalarWrite(facts, fn, params, n->glTarget().get());
        break;
      case nkGetval:
        noteScalarWrite(facts, fn, params, n->gvTarget().get());
        break;
      case nkForIn:
        recordWriter(facts, fn, params, n->fiArr());
        if (!fn.empty() && !isParamName(params, n->fiVar()))
          facts.globalsAssignedInFunctions.insert(n->fiVar());
        break;
      default:
        break;
    }
    return true;
  });
}

NodePoolFacts gatherNodePoolFacts(Node* program, const AnalysisResult& analysis) {
  NodePoolFacts facts;
  facts.defs.reserve(32);
  for (const NodeRef& item : program->items())
    if (item && item->kind() == nkFunctionDef) facts.defs.put(item->fnName(), item.get());
  for (const NodeRef& item : program->items()) {
    if (!item) continue;
    if (item->kind() == nkRule) {
      collectPoolFacts(item->rulePattern().get(), "", emptyParams(), facts);
      collectPoolFacts(item->ruleAction().get(), "", emptyParams(), facts);
    } else if (item->kind() == nkFunctionDef) {
      collectPoolFacts(item->fnBody().get(), item->fnName(), item->fnParams(), facts);
    } else if (hasUnmodelledConstruct(item.get())) {
      facts.unmodelled = true;
    }
    if (facts.unmodelled) return facts;
  }
  for (const PoolCallSite& s : facts.calls) {
    const Node* callee = defOf(facts, s.node->callName());
    if (!callee || hasNamedArgs(s.node)) continue;
    const NodeList& args = s.node->callArgs();
    const StrList& cps = callee->fnParams();
    for (size_t i = 0; i < args.size() && i < cps.size(); ++i) {
      const Node* a = args[i].get();
      if (!a || a->kind() != nkVar) continue;
      Key r = poolRef(s.fnName, *s.params, a->varName());
      if (kindOf(analysis, r) == vkArray) ufUnion(facts.uf, r, fnVarKey(callee->fnName(), cps[i]));
    }
  }
  return facts;
}

const StrList& emptyParams() {
  static const StrList e;
  return e;
}

const Node* defOf(const NodePoolFacts& facts, const std::string& name) {
  Node* const* d = facts.defs.find(name);
  return d ? *d : nullptr;
}

}  // namespace nodepool

int64_t countAssignments(const Node* tree, const std::string& name) {
  using namespace nodepool;
  int64_t count = 0;
  walkPreOrder(tree, [&](const Node* n) {
    switch (n->kind()) {
      case nkAssign:
        if (isVarNamed(n->asgnTarget().get(), name)) ++count;
        break;
      case nkForIn:
        if (n->fiVar() == name) ++count;
        break;
      case nkPreIncr:
      case nkPreDecr:
      case nkPostIncr:
      case nkPostDecr:
        if (isVarNamed(n->incrTarget().get(), name)) ++count;
        break;
      case nkGetline:
        if (isVarNamed(n->glTarget().get(), name)) ++count;
        break;
      case nkGetval:
        if (isVarNamed(n->gvTarget().get(), name)) ++count;
        break;
      case nkCall:
        if (n->callIsBuiltin())
          forEachBuiltinStore(n, [&](const Node* a) {
            if (isVarNamed(a, name)) ++count;
          });
        break;
      default:
        break;
    }
    return true;
  });
  return count;
}

namespace nodepool {

// Every assignment of `name` stores a number. Assignments other than `=`
// and compound ones (getline, getval, for-in, built-in stores) bring text.
bool assignsOnlyNumbers(const Node* tree, const std::string& name) {
  bool ok = true;
  walkPreOrder(tree, [&](const Node* n) {
    if (!ok) return false;
    switch (n->kind()) {
      case nkAssign:
        if (isVarNamed(n->asgnTarget().get(), name) && n->asgnOp() == aoAssign) {
          if (!isNumberByForm(n->asgnValue().get())) ok = false;
        }
        break;
      case nkForIn:
        if (n->fiVar() == name) ok = false;
        break;
      case nkGetline:
        if (isVarNamed(n->glTarget().get(), name)) ok = false;
        break;
      case nkGetval:
        if (isVarNamed(n->gvTarget().get(), name)) ok = false;
        break;
      case nkCall:
        if (n->callIsBuiltin())
          forEachBuiltinStore(n, [&](const Node* a) {
            if (isVarNamed(a, name)) ok = false;
          });
        break;
      default:
        break;
    }
    return ok;
  });
  return ok;
}

// ---- Builder test: write shape --------------------------------------------

struct BuilderScan {
  std::string idName;
  std::unordered_set<Key> arrays;
  std::vector<Key> order;
  bool ok = true;
  // Arrays a built-in call in the body may store into: a builder must write
  // its family only through its own element assignments.
  std::vector<Key> builtinStores;
};

struct BuilderInfo {
  bool isBuilder = false;
  std::string keyLocal;
  std::unordered_set<Key> arrays;
  std::vector<Key> order;
};

void scanBuilderShape(const Node* body, const std::string& fn, const StrList& params,
                      BuilderScan& scan) {
  walkPreOrder(body, [&](const Node* n) {
    if (!scan.ok) return false;
    switch (n->kind()) {
      case nkAssign: {
        const Node* t = n->asgnTarget().get();
        if (!t || t->kind() != nkIndex) break;
        const NodeList& subs = t->idxIndices();
        if (subs.size() != 1 || !subs[0] || subs[0]->kind() != nkVar) {
          scan.ok = false;
          break;
        }
        const std::string& v = subs[0]->varName();
        if (scan.idName.empty())
          scan.idName = v;
        else if (scan.idName != v)
          scan.ok = false;
        if (n->asgnOp() != aoAssign) scan.ok = false;
        Key r = poolRef(fn, params, t->idxArr());
        if (scan.arrays.insert(r).second) scan.order.push_back(r);
        break;
      }
      case nkGetline:
        if (n->glTarget() && n->glTarget()->kind() == nkIndex) scan.ok = false;
        break;
      case nkPreIncr:
      case nkPreDecr:
      case nkPostIncr:
      case nkPostDecr:
        if (n->incrTarget() && n->incrTarget()->kind() == nkIndex) scan.ok = false;
        break;
      case nkCall:
        if (n->callIsBuiltin())
          forEachBuiltinStore(n, [&](const Node* a) {
            const std::string& arr = a->kind() == nkIndex ? a->idxArr() : a->varName();
            scan.builtinStores.push_back(poolRef(fn, params, arr));
          });
        break;
      default:
        break;
    }
    return scan.ok;
  });
  if (scan.ok)
    for (const Key& k : scan.builtinStores)
      if (scan.arrays.count(k)) scan.ok = false;
}

// ---- Builder test: the walk -------------------------------------------------

struct WalkState {
  std::vector<std::pair<Key, bool>> open;  // few entries: a family is small
  int64_t groups = 0;
  bool returned = false;
  bool ok = true;

  bool isOpen(const Key& k) const {
    for (const auto& e : open)
      if (e.first == k) return true;
    return false;
  }
};

struct BuilderCtx {
  const Node* def;
  const std::string& fn;
  const StrList& params;
  const std::string& key;
  const std::unordered_set<Key>& arrays;
  std::unordered_set<std::string> keyHolders;
};

bool isSameInstanceCall(const Node* call, const Node* def, const std::unordered_set<Key>& arrays) {
  if (hasNamedArgs(call)) return false;
  const StrList& ps = def->fnParams();
  const NodeList& args = call->callArgs();
  for (size_t i = 0; i < ps.size(); ++i) {
    if (!arrays.count(fnVarKey(def->fnName(), ps[i]))) continue;
    if (i >= args.size() || !args[i] || args[i]->kind() != nkVar) return false;
    if (poolRef(def->fnName(), ps, args[i]->varName()) != fnVarKey(def->fnName(), ps[i]))
      return false;
  }
  return true;
}

bool isBuilderSelfCall(const Node* v, const BuilderCtx& b) {
  return isUserCall(v) && v->callName() == b.fn && isSameInstanceCall(v, b.def, b.arrays);
}

void classifyLocalAssignments(const Node* tree, BuilderCtx& b) {
  std::unordered_set<std::string> others, fromBuilder;
  walkPreOrder(tree, [&](const Node* n) {
    switch (n->kind()) {
      case nkAssign: {
        const Node* t = n->asgnTarget().get();
        if (!t || t->kind() != nkVar) break;
        if (n->asgnOp() == aoAssign && isBuilderSelfCall(n->asgnValue().get(), b))
          fromBuilder.insert(t->varName());
        else
          others.insert(t->varName());
        break;
      }
      case nkPreIncr:
      case nkPreDecr:
      case nkPostIncr:
      case nkPostDecr:
        if (n->incrTarget() && n->incrTarget()->kind() == nkVar)
          others.insert(n->incrTarget()->varName());
        break;
      case nkForIn:
        others.insert(n->fiVar());
        break;
      // Stores that are not assignments bring text, never a node number.
      case nkGetline:
        if (n->glTarget() && n->glTarget()->kind() == nkVar)
          others.insert(n->glTarget()->varName());
        break;
      case nkGetval:
        if (n->gvTarget() && n->gvTarget()->kind() == nkVar)
          others.insert(n->gvTarget()->varName());
        break;
      case nkCall:
        if (n->callIsBuiltin())
          forEachBuiltinStore(n, [&](const Node* a) {
            if (a->kind() == nkVar) others.insert(a->varName());
          });
        break;
      default:
        break;
    }
    return true;
  });
  for (const std::string& v : fromBuilder)
    if (!others.count(v)) b.keyHolders.insert(v);
}

// (acceptable, allocated)
std::pair<bool, bool> storedKeyKind(const Node* v, const BuilderCtx& b) {
  if (!v) return {false, false};
  switch (v->kind()) {
    case nkNumber:
      return {v->numVal() == 0, false};
    case nkVar: {
      bool holder = b.keyHolders.count(v->varName()) != 0;
      return {holder, holder};
    }
    case nkCall:
      if (!v->callIsBuiltin() && v->callName() == b.fn)
        return {isSameInstanceCall(v, b.def, b.arrays), true};
      return {false, false};
    default:
      return {false, false};
  }
}

bool isFamilyWriteTarget(const Node* t, const BuilderCtx& b) {
  return t && t->kind() == nkIndex && b.arrays.count(poolRef(b.fn, b.params, t->idxArr()));
}

bool containsFamilyWrite(const Node* tree, const BuilderCtx& b) {
  bool found = false;
  walkPreOrder(tree, [&](const Node* n) {
    if (found) return false;
    switch (n->kind()) {
      case nkAssign:
        found = isFamilyWriteTarget(n->asgnTarget().get(), b);
        break;
      case nkPreIncr:
      case nkPreDecr:
      case nkPostIncr:
      case nkPostDecr:
        found = isFamilyWriteTarget(n->incrTarget().get(), b);
        break;
      case nkGetline:
        found = isFamilyWriteTarget(n->glTarget().get(), b);
        break;
      default:
        break;
    }
    return !found;
  });
  return found;
}

void refuseWalk(const BuilderCtx& b, WalkState& st, const std::string& text) {
  nodepoolDebug(b.fn + text);
  st.ok = false;
}

void walkBuilder(const Node* s, const BuilderCtx& b, WalkState& st) {
  while (s && s->kind() == nkExprStmt) s = s->esExpr().get();
  if (!s || !st.ok) return;
  const size_t n = b.arrays.size();
  switch (s->kind()) {
    case nkBlock:
      for (const NodeRef& c : s->blkStmts()) {
        walkBuilder(c.get(), b, st);
        if (!st.ok || st.returned) break;
      }
      return;
    case nkIf: {
      if (containsFamilyWrite(s->ifCond().get(), b))
        return refuseWalk(b, st, ": family write inside an if condition");
      WalkState t{st.open, st.groups, false, true};
      walkBuilder(s->ifThen().get(), b, t);
      if (!t.ok) {
        st.ok = false;
        return;
      }
      if (!s->ifElse()) {
        if (!t.returned && (t.open.size() != st.open.size() || t.groups != st.groups))
          return refuseWalk(b, st, ": one-armed if leaves the write group unbalanced");
        if (!t.returned) {
          st.open = std::move(t.open);
          st.groups = t.groups;
        }
        return;
      }
      WalkState e{st.open, st.groups, false, true};
      walkBuilder(s->ifElse().get(), b, e);
      if (!e.ok) {
        st.ok = false;
        return;
      }
      if (t.returned && e.returned) {
        st.returned = true;
      } else if (t.returned) {
        st.open = std::move(e.open);
        st.groups = e.groups;
      } else if (e.returned) {
        st.open = std::move(t.open);
        st.groups = t.groups;
      } else {
        if (!t.open.empty() || !e.open.empty())
          return refuseWalk(b, st, ": a write group spans an if/else merge");
        st.open.clear();
        st.groups = std::min(t.groups, e.groups);
      }
      return;
    }
    case nkWhile:
    case nkDoWhile:
    case nkForC:
    case nkForIn:
      if (containsFamilyWrite(s, b)) refuseWalk(b, st, ": family write under a loop");
      return;
    case nkReturn: {
      const Node* v = s->retVal().get();
      if (!isVarNamed(v, b.key))
        return refuseWalk(b, st, ": a return does not return the bare key local");
      if (st.open.empty() && st.groups >= 1)
        st.returned = true;
      else
        refuseWalk(b, st, ": return not dominated by one complete write group");
      return;
    }
    case nkAssign: {
      if (containsFamilyWrite(s->asgnValue().get(), b))
        return refuseWalk(b, st, ": family write nested inside an assignment value");
      const Node* a = s->asgnTarget().get();
      if (!a || a->kind() != nkIndex) return;
      for (const NodeRef& x : a->idxIndices())
        if (containsFamilyWrite(x.get(), b))
          return refuseWalk(b, st, ": family write nested inside a subscript");
      Key r = poolRef(b.fn, b.params, a->idxArr());
      if (!b.arrays.count(r)) return;
      auto [acceptable, allocated] = storedKeyKind(s->asgnValue().get(), b);
      if (!acceptable)
        return refuseWalk(b, st, ": stored value is not 0 nor a same-instance builder call");
      if (st.isOpen(r)) return refuseWalk(b, st, ": " + keyName(r) + " rewritten inside one group");
      st.open.emplace_back(r, allocated);
      if (st.open.size() == n) {
        for (const auto& e : st.open)
          if (e.second != st.open[0].second)
            return refuseWalk(b, st, ": write group mixes 0 and allocated keys");
        ++st.groups;
        st.open.clear();
      }
      return;
    }
    default:
      if (containsFamilyWrite(s, b))
        refuseWalk(b, st,
                   ": family write in an unmodelled position (" +
                       std::string(nodeKindName(s->kind())) + ")");
      return;
  }
}

BuilderInfo checkBuilder(const Node* def, const NodePoolFacts& facts,
                         const AnalysisResult& analysis) {
  BuilderInfo info;
  const std::string& f = def->fnName();
  const StrList& params = def->fnParams();
  const Node* body = def->fnBody().get();
  auto refuse = [&](const std::string& why) {
    nodepoolDebug(f + why);
    return BuilderInfo{};
  };
  BuilderScan scan;
  scanBuilderShape(body, f, params, scan);
  if (!scan.ok || scan.arrays.empty() || scan.idName.empty()) {
    if (!scan.arrays.empty() || !scan.ok)
      return refuse(": not a builder (write shape / no single key local)");
    return info;
  }
  const std::string& k = scan.idName;
  if (!isParamName(params, k)) return refuse(": key `" + k + "` is not a local of the builder");
  if (countAssignments(body, k) != 1)
    return refuse(": key `" + k + "` is not assigned exactly once");
  if (!assignsOnlyNumbers(body, k)) return refuse(": key `" + k + "` may carry original text");
  for (const Key& a : scan.order) {
    if (kindOf(analysis, a) != vkArray) return refuse(": " + keyName(a) + " is not an array");
    if (facts.elemDeleted.count(a)) return refuse(": " + keyName(a) + " has an element-delete");
    auto w = facts.writesArr.find(a);
    if (w != facts.writesArr.end())
      for (const std::string& by : w->second)
        if (by != f) return refuse(": " + keyName(a) + " is also written by " + by);
  }
  BuilderCtx b{def, f, params, k, scan.arrays, {}};
  classifyLocalAssignments(body, b);
  WalkState st;
  walkBuilder(body, b, st);
  if (!st.ok) return refuse(": builder totality/uniformity walk refused");
  if (!st.returned) return refuse(": builder can fall off its end");
  info.isBuilder = true;
  info.keyLocal = k;
  info.arrays = std::move(scan.arrays);
  info.order = std::move(scan.order);
  return info;
}

// ---- Families -------------------------------------------------------------

std::vector<Family> discoverFamilies(Node* program, NodePoolFacts& facts,
                                     const AnalysisResult& analysis) {
  std::vector<Family> result;
  for (const NodeRef& item : program->items()) {
    if (!item || item->kind() != nkFunctionDef) continue;
    const std::string& f = item->fnName();
    BuilderInfo info = checkBuilder(item.get(), facts, analysis);
    if (!info.isBuilder) continue;
    Family fam;
    fam.builder = f;
    std::vector<Key> roots;
    bool dropped = false;
    for (const Key& a : info.order) {
      Key r = ufFind(facts.uf, a);
      for (const Key& earlier : roots)
        if (earlier == r) dropped = true;
      if (dropped) {
        nodepoolDebug(f + ": two family positions share one alias class");
        break;
      }
      roots.push_back(std::move(r));
    }
    if (dropped) continue;
    std::vector<std::vector<Key>> members(roots.size());
    std::vector<std::unordered_set<Key>> seen(roots.size());
    std::vector<Key> keys;
    keys.reserve(facts.uf.parent.size());
    for (const auto& e : facts.uf.parent) keys.push_back(e.first);
    for (const Key& k : keys) {
      Key r = ufFind(facts.uf, k);
      for (size_t w = 0; w < roots.size(); ++w)
        if (roots[w] == r && seen[w].insert(k).second) members[w].push_back(k);
    }
    for (size_t w = 0; w < roots.size(); ++w)
      if (seen[w].insert(info.order[w]).second) members[w].push_back(info.order[w]);
    for (size_t w = 0; w < members.size() && !dropped; ++w) {
      for (const Key& m : members[w]) {
        if (fam.posOf.count(m)) {
          nodepoolDebug(keyName(m) + ": one array holds two family positions");
          dropped = true;
          break;
        }
        fam.posOf[m] = int64_t(w);
        if (facts.elemDeleted.count(m)) {
          nodepoolDebug(keyName(m) + ": class member has an element-delete");
          dropped = true;
          break;
        }
        auto wr = facts.writesArr.find(m);
        if (wr != facts.writesArr.end()) {
          for (const std::string& by : wr->second)
            if (by != f) {
              nodepoolDebug(keyName(m) + ": class member written outside the builder, by " + by);
              dropped = true;
              break;
            }
        }
        if (dropped) break;
      }
    }
    if (dropped) continue;
    fam.posArrays = std::move(members);
    result.push_back(std::move(fam));
  }
  for (size_t i = 0; i < result.size(); ++i)
    for (size_t j = i + 1; j < result.size(); ++j)
      for (const auto& pos : result[i].posArrays)
        for (const Key& m : pos)
          if (result[j].posOf.count(m)) {
            nodepoolDebug("families overlap on " + keyName(m));
            return {};
          }
  return result;
}

// ---- Instances and partners -------------------------------------------------

using PartnerTable = std::unordered_map<std::string, Key>;

std::string partnerKey(const Key& member, size_t pos) {
  std::string k = member;
  k.push_back('\x02');
  k += std::to_string(pos);
  return k;
}

bool recordPartners(const std::vector<Key>& tuple, PartnerTable& partner) {
  for (size_t i = 0; i < tuple.size(); ++i) {
    if (tuple[i].empty()) continue;
    for (size_t j = 0; j < tuple.size(); ++j) {
      if (j == i || tuple[j].empty()) continue;
      auto [it, fresh] = partner.try_emplace(partnerKey(tuple[i], j), tuple[j]);
      if (!fresh && it->second != tuple[j]) return false;
    }
  }
  return true;
}

bool checkInstanceConsistency(Family& fam, const NodePoolFacts& facts) {
  const size_t p = fam.posArrays.size();
  PartnerTable partner;
  for (const PoolCallSite& s : facts.calls) {
    if (hasNamedArgs(s.node)) continue;
    const Node* callee = defOf(facts, s.node->callName());
    if (!callee) continue;
    const NodeList& args = s.node->callArgs();
    const StrList& cps = callee->fnParams();
    const size_t n = std::min(args.size(), cps.size());
    std::vector<Key> callerT(p), calleeT(p);
    bool touches = false;
    for (size_t i = 0; i < n; ++i) {
      const Node* a = args[i].get();
      if (!a || a->kind() != nkVar) continue;
      Key r = poolRef(s.fnName, *s.params, a->varName());
      auto pos = fam.posOf.find(r);
      if (pos == fam.posOf.end()) continue;
      size_t w = size_t(pos->second);
      touches = true;
      if (!callerT[w].empty()) return false;
      callerT[w] = r;
      Key cp = fnVarKey(callee->fnName(), cps[i]);
      auto cpos = fam.posOf.find(cp);
      if (cpos == fam.posOf.end() || size_t(cpos->second) != w) return false;
      calleeT[w] = std::move(cp);
    }
    if (!touches) continue;
    for (const Key& e : callerT)
      if (e.empty()) return false;
    if (!recordPartners(callerT, partner)) return false;
    if (!recordPartners(calleeT, partner)) return false;
  }
  for (const auto& [m, pos] : fam.posOf) {
    if (pos == 0) {
      fam.instOf[m] = m;
      continue;
    }
    auto it = partner.find(partnerKey(m, 0));
    if (it == partner.end()) return false;
    fam.instOf[m] = it->second;
  }
  return true;
}

std::pair<bool, bool> scanFamilyMutations(const Node* tree, const std::string& fn,
                                          const StrList& params, const Family& fam) {
  bool writes = false, deletes = false;
  auto member = [&](const std::string& arr) { return fam.posOf.count(poolRef(fn, params, arr)); };
  auto elemTarget = [&](const Node* t) { return t && t->kind() == nkIndex && member(t->idxArr()); };
  walkPreOrder(tree, [&](const Node* n) {
    switch (n->kind()) {
      case nkAssign:
        if (elemTarget(n->asgnTarget().get())) writes = true;
        break;
      case nkPreIncr:
      case nkPreDecr:
      case nkPostIncr:
      case nkPostDecr:
        if (elemTarget(n->incrTarget().get())) writes = true;
        break;
      case nkDelete:
        if (n->delIndices().empty() && member(n->delArr())) deletes = true;
        break;
      default:
        break;
    }
    return true;
  });
  return {writes, deletes};
}

Mutators familyWritersAndDeleters(const Family& fam, const NodePoolFacts& facts) {
  Mutators m;
  for (const auto& [name, def] : facts.defs) {
    auto [w, d] = scanFamilyMutations(def->fnBody().get(), name, def->fnParams(), fam);
    if (w) m.writers.insert(name);
    if (d) m.deleters.insert(name);
  }
  if (facts.calls.empty()) return m;
  for (bool changed = true; changed;) {
    changed = false;
    for (const PoolCallSite& s : facts.calls) {
      const std::string& c = s.node->callName();
      if (m.writers.count(c) && m.writers.insert(s.fnName).second) changed = true;
      if (m.deleters.count(c) && m.deleters.insert(s.fnName).second) changed = true;
    }
  }
  return m;
}

}  // namespace nodepool
}  // namespace ombrix
