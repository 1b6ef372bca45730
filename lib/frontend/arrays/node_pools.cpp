// Node pools: the program facts (call sites, array writers, alias classes),
// the builder test and family discovery, instance consistency, the liveness
// pass that tracks live keys and element guards, and the never-absent verdict
// per family. Only reads the tree; every refusal is a debug line.
#include "frontend/arrays/node_pools.hpp"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "frontend/registry/builtin_sigs.hpp"
#include "frontend/tree/ast_walk.hpp"
#include "frontend/tree/node.hpp"
#include "runtime/system/os_utils.hpp"

namespace ombrix {

namespace {

// ---- Switches and debug output --------------------------------------------

std::atomic<bool> gDebug{false};
std::atomic<bool> gOff{false};
std::once_flag gSwitchesOnce;

bool envNonEmpty(const char* name) {
  const char* v = std::getenv(name);
  return v && *v;
}

void ensureSwitches() {
  std::call_once(gSwitchesOnce, [] { nodepoolInit(); });
}

bool debugOn() { return gDebug.load(std::memory_order_relaxed); }

void nodepoolDebug(const std::string& msg) {
  if (debugOn()) writeStderrQuiet("[nodepool] " + msg + "\n");
}

// ---- Names ----------------------------------------------------------------

// A VarRef is carried as its fnVarKey text throughout: every set and table
// test is then one hash lookup.
using Key = std::string;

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

const Key& noInstance() {
  static const Key k = fnVarKey(std::string_view("\0none", 5), "");
  return k;
}

Key guardKey(const Key& inst, const Key& var) {
  Key g = inst;
  g.push_back('\x01');
  g += var;
  return g;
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

// The arguments of a built-in call that it may store into: targets of an
// assignable position, bare array names, and every variable or element
// passed to a built-in that has no signature row (nothing is known of it).
template <class F>
void forEachBuiltinStore(const Node* call, F&& f) {
  const BuiltinSig* sig = findBuiltinSig(call->callName());
  const NodeList& args = call->callArgs();
  for (size_t i = 0; i < args.size(); ++i) {
    const Node* a = args[i].get();
    if (!a) continue;
    if (!sig) {
      if (a->kind() == nkVar || a->kind() == nkIndex) f(a);
      continue;
    }
    if (i >= sig->argKinds.size()) continue;
    BuiltinArgKind k = sig->argKinds[i];
    if (k == akAssignable && (a->kind() == nkIndex || a->kind() == nkVar)) f(a);
    if (k != akAny && k != akAssignable && a->kind() == nkVar) f(a);
  }
}

// ---- Program facts ----------------------------------------------------------

struct PoolCallSite {
  std::string fnName;
  const StrList* params;  // the caller's parameters; empty outside functions
  Node* node;
};

struct AliasUnionFind {
  OrderedTable<Key> parent;
};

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

struct NodePoolFacts {
  OrderedTable<Node*> defs;
  std::vector<PoolCallSite> calls;
  std::unordered_map<Key, NameSet> writesArr;
  std::unordered_set<Key> elemDeleted;
  AliasUnionFind uf;
  // Globals that some function body may assign: a call of any function may
  // change them (not in the model this analysis started from; kept sound).
  std::unordered_set<std::string> globalsAssignedInFunctions;
};

const StrList& emptyParams() {
  static const StrList e;
  return e;
}

const Node* defOf(const NodePoolFacts& facts, const std::string& name) {
  Node* const* d = facts.defs.find(name);
  return d ? *d : nullptr;
}

bool hasUnmodelledConstruct(const Node* item) {
  bool found = false;
  walkPreOrder(item, [&](const Node* n) {
    if (found) return false;
    switch (n->kind()) {
      case nkVar:
        found = !n->varNsScope().empty();
        break;
      case nkIndex:
        found = !n->idxNsScope().empty();
        break;
      case nkIn:
        found = !n->inNsScope().empty();
        break;
      case nkCall:
        if (!n->callIsBuiltin()) found = n->callName().empty() || !n->nsPath().empty();
        break;
      case nkLambda:
      // A closure invocation or a hatched call reaches a function through no
      // call site of its own: the proof could not see what it passes.
      case nkInvoke:
      case nkHatch:
        found = true;
        break;
      case nkGetval:
        found = n->gvTarget() && n->gvTarget()->kind() == nkIndex;
        break;
      default:
        break;
    }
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
    }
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

}  // namespace

int64_t countAssignments(const Node* tree, const std::string& name) {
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

namespace {

// Every assignment of `name` stores a number. Assignments other than `=`
// and compound ones (getline, getval, for-in, built-in stores) bring text.
bool assignsOnlyNumbers(const Node* tree, const std::string& name) {
  bool ok = true;
  walkPreOrder(tree, [&](const Node* n) {
    if (!ok) return false;
    switch (n->kind()) {
      case nkAssign:
        if (isVarNamed(n->asgnTarget().get(), name) && n->asgnOp() == aoAssign) {
          const Node* v = n->asgnValue().get();
          if (!v) {
            ok = false;
            break;
          }
          switch (v->kind()) {
            case nkNumber:
            case nkBinary:
            case nkUnary:
            case nkPreIncr:
            case nkPreDecr:
            case nkPostIncr:
            case nkPostDecr:
              break;
            default:
              ok = false;
          }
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

struct Family {
  std::string builder;
  std::vector<std::vector<Key>> posArrays;
  std::unordered_map<Key, int64_t> posOf;
  std::unordered_map<Key, Key> instOf;
};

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

struct Mutators {
  std::unordered_set<std::string> writers;
  std::unordered_set<std::string> deleters;
};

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

// ---- Liveness pass ----------------------------------------------------------

struct LiveState {
  std::unordered_map<Key, Key> live;
  std::unordered_set<std::string> guards;
};

struct GuardFact {
  bool hasGuard = false;
  Key inst;
  Key keyVar;
  bool positive = true;
};

struct PoolCtx {
  Family fam;
  const NodePoolFacts& facts;
  const AnalysisResult& analysis;
  std::unordered_set<std::string> writers;
  std::unordered_set<std::string> deleters;
  std::unordered_set<Key> paramLive;
  std::unordered_map<std::string, Key> fnInst;
  LiveState st;
  std::string curFn;
  const StrList* curParams = &emptyParams();
  std::unordered_map<std::string, bool> argPresent;
  std::unordered_map<std::string, bool> argIsElemFlow;
  std::unordered_set<std::string> seenPos;
  std::unordered_set<std::string> badPos;
  std::unordered_set<const Node*> liveSubscriptReads;

  PoolCtx(const Family& f, const NodePoolFacts& fa, const AnalysisResult& an)
      : fam(f), facts(fa), analysis(an) {}

  Key ctxRef(const std::string& name) const { return poolRef(curFn, *curParams, name); }
  bool isMember(const Key& k) const { return fam.posOf.count(k) != 0; }
  const Key& instOf(const Key& k) const {
    auto it = fam.instOf.find(k);
    return it == fam.instOf.end() ? noInstance() : it->second;
  }
};

Key keyInstanceOf(const PoolCtx& c, const Node* e);

bool isLiveFamilyRead(const PoolCtx& c, const Node* e) {
  if (!e || e->kind() != nkIndex || e->idxIndices().size() != 1) return false;
  Key a = c.ctxRef(e->idxArr());
  if (!c.isMember(a)) return false;
  return keyInstanceOf(c, e->idxIndices()[0].get()) == c.instOf(a);
}

Key builderCallInstance(const PoolCtx& c, const Node* call) {
  const Node* callee = defOf(c.facts, call->callName());
  if (!callee || hasNamedArgs(call)) return noInstance();
  Key result = noInstance();
  const NodeList& args = call->callArgs();
  for (size_t i = 0; i < args.size() && i < callee->fnParams().size(); ++i) {
    const Node* a = args[i].get();
    if (!a || a->kind() != nkVar) continue;
    Key r = c.ctxRef(a->varName());
    if (!c.isMember(r)) continue;
    const Key& t = c.instOf(r);
    if (result == noInstance())
      result = t;
    else if (result != t)
      return noInstance();
  }
  return result;
}

Key keyInstanceOf(const PoolCtx& c, const Node* e) {
  if (!e) return noInstance();
  switch (e->kind()) {
    case nkVar: {
      const std::string& name = e->varName();
      if (!c.curFn.empty() && isParamName(*c.curParams, name)) {
        auto fi = c.fnInst.find(c.curFn);
        if (fi != c.fnInst.end() && c.paramLive.count(fnVarKey(c.curFn, name))) return fi->second;
        return noInstance();
      }
      auto it = c.st.live.find(fnVarKey("", name));
      return it == c.st.live.end() ? noInstance() : it->second;
    }
    case nkIndex: {
      if (!isLiveFamilyRead(c, e)) return noInstance();
      const Key& s = c.instOf(c.ctxRef(e->idxArr()));
      const Node* sub = e->idxIndices()[0].get();
      if (sub->kind() == nkVar && c.st.guards.count(guardKey(s, c.ctxRef(sub->varName()))))
        return s;
      return noInstance();
    }
    case nkCall:
      if (!e->callIsBuiltin() && e->callName() == c.fam.builder) return builderCallInstance(c, e);
      return noInstance();
    default:
      return noInstance();
  }
}

GuardFact elementTestOf(const PoolCtx& c, const Node* e, bool positive) {
  GuardFact g;
  g.positive = positive;
  if (!e || e->kind() != nkIndex || e->idxIndices().size() != 1) return g;
  Key a = c.ctxRef(e->idxArr());
  const Node* sub = e->idxIndices()[0].get();
  if (!c.isMember(a) || !sub || sub->kind() != nkVar) return g;
  g.hasGuard = true;
  g.inst = c.instOf(a);
  g.keyVar = c.ctxRef(sub->varName());
  return g;
}

bool isZeroNumber(const Node* n) { return n && n->kind() == nkNumber && n->numVal() == 0; }

GuardFact guardOfCondition(const PoolCtx& c, const Node* cond) {
  if (!cond) return {};
  switch (cond->kind()) {
    case nkIndex:
      return elementTestOf(c, cond, true);
    case nkUnary:
      if (cond->unOp() == uoNot) return elementTestOf(c, cond->unOperand().get(), false);
      return {};
    case nkBinary: {
      if (cond->binOp() != boEq && cond->binOp() != boNe) return {};
      const Node* side = nullptr;
      if (isZeroNumber(cond->binR().get()))
        side = cond->binL().get();
      else if (isZeroNumber(cond->binL().get()))
        side = cond->binR().get();
      if (!side) return {};
      return elementTestOf(c, side, cond->binOp() == boNe);
    }
    default:
      return {};
  }
}

bool endsWith(const std::string& s, const std::string& suffix) {
  return s.size() >= suffix.size() &&
         s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}
bool startsWith(const std::string& s, const std::string& prefix) {
  return s.compare(0, prefix.size(), prefix) == 0;
}

template <class P>
void eraseGuardsIf(LiveState& st, P&& pred) {
  for (auto it = st.guards.begin(); it != st.guards.end();)
    it = pred(*it) ? st.guards.erase(it) : std::next(it);
}

void killVar(PoolCtx& c, const Key& r) {
  c.st.live.erase(r);
  std::string suffix = "\x01" + r;
  eraseGuardsIf(c.st, [&](const std::string& g) { return endsWith(g, suffix); });
}

void dropInstanceGuards(PoolCtx& c, const Key& inst) {
  if (inst == noInstance()) {
    c.st.guards.clear();
    return;
  }
  std::string prefix = inst + "\x01";
  eraseGuardsIf(c.st, [&](const std::string& g) { return startsWith(g, prefix); });
}

void dropLiveOfInstance(PoolCtx& c, const Key& inst) {
  for (auto it = c.st.live.begin(); it != c.st.live.end();)
    it = it->second == inst ? c.st.live.erase(it) : std::next(it);
}

LiveState meetLiveStates(const LiveState& a, const LiveState& b) {
  LiveState m;
  for (const auto& [v, i] : a.live) {
    auto it = b.live.find(v);
    if (it != b.live.end() && it->second == i) m.live.emplace(v, i);
  }
  for (const std::string& g : a.guards)
    if (b.guards.count(g)) m.guards.insert(g);
  return m;
}

bool alwaysLeaves(const Node* s) {
  if (!s) return false;
  switch (s->kind()) {
    case nkBreak:
    case nkContinue:
    case nkNext:
    case nkNextfile:
    case nkExit:
    case nkReturn:
      return true;
    case nkBlock:
      for (const NodeRef& c : s->blkStmts())
        if (alwaysLeaves(c.get())) return true;
      return false;
    case nkIf:
      return s->ifElse() && alwaysLeaves(s->ifThen().get()) && alwaysLeaves(s->ifElse().get());
    default:
      return false;
  }
}

void recordCallSite(PoolCtx& c, const Node* call) {
  const Node* callee = defOf(c.facts, call->callName());
  const StrList& ps = callee->fnParams();
  const std::string& cn = callee->fnName();
  if (hasNamedArgs(call)) {
    for (size_t d = 0; d < ps.size(); ++d) {
      std::string k = paramKey(cn, d);
      c.seenPos.insert(k);
      c.badPos.insert(k);
      c.argIsElemFlow[k] = true;
      c.argPresent[k] = false;
    }
    return;
  }
  Key ci = builderCallInstance(c, call);
  const NodeList& args = call->callArgs();
  for (size_t d = 0; d < ps.size(); ++d) {
    if (c.isMember(fnVarKey(cn, ps[d]))) continue;
    std::string k = paramKey(cn, d);
    c.seenPos.insert(k);
    if (args.size() < d + 1) {
      c.badPos.insert(k);
      c.argPresent[k] = false;
      continue;
    }
    const Node* x = args[d].get();
    if (ci == noInstance() || keyInstanceOf(c, x) != ci) c.badPos.insert(k);
    if (x && (x->kind() == nkTernary || x->kind() == nkIndex)) {
      c.argIsElemFlow[k] = true;
      if (x->kind() == nkIndex && isLiveFamilyRead(c, x))
        c.argPresent.try_emplace(k, true);
      else
        c.argPresent[k] = false;
    }
  }
}

// A global that some function body assigns (a call may change it).
bool isFnAssignedGlobal(const PoolCtx& c, const Key& var) {
  return !var.empty() && var[0] == kVarKeySep &&
         c.facts.globalsAssignedInFunctions.count(var.substr(1)) != 0;
}

// Forgets what a called function may overwrite: globals that function
// bodies assign, and the variables it takes by reference. Only the few live
// keys and guards are scanned, never the program's globals.
void killCallWrites(PoolCtx& c, const Node* call) {
  if (!c.facts.globalsAssignedInFunctions.empty()) {
    for (auto it = c.st.live.begin(); it != c.st.live.end();)
      it = isFnAssignedGlobal(c, it->first) ? c.st.live.erase(it) : std::next(it);
    eraseGuardsIf(c.st, [&](const std::string& g) {
      size_t sep = g.find('\x01');
      return sep != std::string::npos && isFnAssignedGlobal(c, g.substr(sep + 1));
    });
  }
  const Node* callee = defOf(c.facts, call->callName());
  const std::vector<ParamMode>& modes = callee->fnParamModes();
  const NodeList& args = call->callArgs();
  for (size_t i = 0; i < args.size() && i < modes.size(); ++i)
    if ((modes[i] == pmInout || modes[i] == pmAlias) && args[i] && args[i]->kind() == nkVar)
      killVar(c, c.ctxRef(args[i]->varName()));
}

void applyCallEffects(PoolCtx& c, const Node* call) {
  Key i = builderCallInstance(c, call);
  const std::string& name = call->callName();
  if (c.deleters.count(name)) {
    if (i == noInstance()) {
      c.st.live.clear();
      c.st.guards.clear();
    } else {
      dropLiveOfInstance(c, i);
      dropInstanceGuards(c, i);
    }
  } else if (c.writers.count(name)) {
    dropInstanceGuards(c, i);
  }
  killCallWrites(c, call);
}

// Stores met inside an expression define no live key, but the variable they
// store into no longer holds the key it held.
void killExprStore(PoolCtx& c, const Node* n) {
  auto killTarget = [&](const Node* t) {
    if (t && t->kind() == nkVar) killVar(c, c.ctxRef(t->varName()));
  };
  switch (n->kind()) {
    case nkAssign:
      killTarget(n->asgnTarget().get());
      break;
    case nkPreIncr:
    case nkPreDecr:
    case nkPostIncr:
    case nkPostDecr:
      killTarget(n->incrTarget().get());
      break;
    case nkGetline:
      killTarget(n->glTarget().get());
      break;
    case nkGetval:
      killTarget(n->gvTarget().get());
      break;
    case nkCall:
      if (n->callIsBuiltin()) forEachBuiltinStore(n, killTarget);
      break;
    default:
      break;
  }
}

// Iterative: a long concatenation is one deep expression.
void walkExpr(PoolCtx& c, const Node* root) {
  if (!root) return;
  std::vector<std::pair<const Node*, bool>> work{{root, false}};
  while (!work.empty()) {
    auto [e, after] = work.back();
    work.pop_back();
    if (after) {
      recordCallSite(c, e);
      applyCallEffects(c, e);
      continue;
    }
    if (isUserCall(e) && c.facts.defs.contains(e->callName())) {
      work.emplace_back(e, true);
      const NodeList& args = e->callArgs();
      for (size_t i = args.size(); i-- > 0;)
        if (args[i]) work.emplace_back(args[i].get(), false);
      continue;
    }
    if (e->kind() == nkIndex)
      for (const NodeRef& x : e->idxIndices())
        if (keyInstanceOf(c, x.get()) != noInstance()) c.liveSubscriptReads.insert(x.get());
    killExprStore(c, e);
    size_t mark = work.size();
    forEachChild(e, [&](const Node* ch) {
      if (ch) work.emplace_back(ch, false);
    });
    std::reverse(work.begin() + std::ptrdiff_t(mark), work.end());
  }
}

void walkStmt(PoolCtx& c, const Node* s);

struct LoopKills {
  std::unordered_set<Key> vars;
  std::unordered_set<Key> insts;
  bool killAll = false;
  bool fnGlobals = false;  // a user call: the globals functions assign
};

LoopKills collectLoopKills(const PoolCtx& c, const Node* loop) {
  LoopKills k;
  bool userCall = false;
  auto addVar = [&](const Node* t) {
    if (t && t->kind() == nkVar) k.vars.insert(c.ctxRef(t->varName()));
  };
  walkPreOrder(loop, [&](const Node* n) {
    switch (n->kind()) {
      case nkForIn:
        k.vars.insert(c.ctxRef(n->fiVar()));
        break;
      case nkDelete:
        if (n->delIndices().empty()) {
          Key a = c.ctxRef(n->delArr());
          if (c.isMember(a)) k.insts.insert(c.instOf(a));
        }
        break;
      case nkPreIncr:
      case nkPreDecr:
      case nkPostIncr:
      case nkPostDecr:
        addVar(n->incrTarget().get());
        break;
      case nkAssign:
        addVar(n->asgnTarget().get());
        break;
      case nkGetline:
        addVar(n->glTarget().get());
        break;
      case nkGetval:
        addVar(n->gvTarget().get());
        break;
      case nkCall:
        if (n->callIsBuiltin()) {
          forEachBuiltinStore(n, addVar);
        } else if (c.facts.defs.contains(n->callName())) {
          userCall = true;
          if (c.deleters.count(n->callName())) {
            Key i = builderCallInstance(c, n);
            if (i == noInstance())
              k.killAll = true;
            else
              k.insts.insert(i);
          }
          const Node* callee = defOf(c.facts, n->callName());
          const auto& modes = callee->fnParamModes();
          const NodeList& args = n->callArgs();
          for (size_t i = 0; i < args.size() && i < modes.size(); ++i)
            if (modes[i] == pmInout || modes[i] == pmAlias) addVar(args[i].get());
        }
        break;
      default:
        break;
    }
    return true;
  });
  k.fnGlobals = userCall && !c.facts.globalsAssignedInFunctions.empty();
  return k;
}

void applyLoopKills(PoolCtx& c, const LoopKills& k) {
  if (k.killAll) {
    c.st.live.clear();
    c.st.guards.clear();
    return;
  }
  auto varKilled = [&](const Key& v) {
    return k.vars.count(v) != 0 || (k.fnGlobals && isFnAssignedGlobal(c, v));
  };
  for (auto it = c.st.live.begin(); it != c.st.live.end();)
    it = (varKilled(it->first) || k.insts.count(it->second)) ? c.st.live.erase(it) : std::next(it);
  if (k.vars.empty() && k.insts.empty() && !k.fnGlobals) return;
  eraseGuardsIf(c.st, [&](const std::string& g) {
    size_t sep = g.find('\x01');
    if (sep == std::string::npos) return false;
    return k.insts.count(g.substr(0, sep)) != 0 || varKilled(g.substr(sep + 1));
  });
}

void walkLoop(PoolCtx& c, const Node* loop, std::initializer_list<const Node*> parts) {
  applyLoopKills(c, collectLoopKills(c, loop));
  LiveState entry = c.st;
  for (const Node* p : parts) walkStmt(c, p);
  c.st = meetLiveStates(entry, c.st);
}

void walkIf(PoolCtx& c, const Node* s) {
  walkExpr(c, s->ifCond().get());
  GuardFact g = guardOfCondition(c, s->ifCond().get());
  std::string k = g.hasGuard ? guardKey(g.inst, g.keyVar) : std::string();
  LiveState s0 = c.st;
  if (g.hasGuard && g.positive) c.st.guards.insert(k);
  walkStmt(c, s->ifThen().get());
  LiveState s1 = std::move(c.st);
  bool thenLeaves = alwaysLeaves(s->ifThen().get());
  c.st = s0;
  if (g.hasGuard && !g.positive) c.st.guards.insert(k);
  if (s->ifElse()) walkStmt(c, s->ifElse().get());
  bool elseLeaves = s->ifElse() && alwaysLeaves(s->ifElse().get());
  if (thenLeaves && elseLeaves)
    c.st = std::move(s0);
  else if (thenLeaves)
    ;  // the else state stands
  else if (elseLeaves)
    c.st = std::move(s1);
  else
    c.st = meetLiveStates(s1, c.st);
}

void walkStmt(PoolCtx& c, const Node* s) {
  if (!s) return;
  switch (s->kind()) {
    case nkBlock:
      for (const NodeRef& x : s->blkStmts()) walkStmt(c, x.get());
      return;
    case nkExprStmt:
      walkStmt(c, s->esExpr().get());
      return;
    case nkIf:
      walkIf(c, s);
      return;
    case nkWhile:
      walkLoop(c, s, {s->whCond().get(), s->whBody().get()});
      return;
    case nkDoWhile:
      walkLoop(c, s, {s->dwBody().get(), s->dwCond().get()});
      return;
    case nkForC:
      walkLoop(c, s, {s->fcInit().get(), s->fcCond().get(), s->fcPost().get(), s->fcBody().get()});
      return;
    case nkForIn:
      walkLoop(c, s, {s->fiBody().get()});
      return;
    case nkDelete: {
      for (const NodeRef& x : s->delIndices()) walkExpr(c, x.get());
      if (!s->delIndices().empty()) return;
      Key a = c.ctxRef(s->delArr());
      if (!c.isMember(a)) return;
      Key inst = c.instOf(a);
      dropLiveOfInstance(c, inst);
      dropInstanceGuards(c, inst);
      return;
    }
    case nkPreIncr:
    case nkPreDecr:
    case nkPostIncr:
    case nkPostDecr: {
      const Node* t = s->incrTarget().get();
      walkExpr(c, t);
      if (t && t->kind() == nkVar) {
        killVar(c, c.ctxRef(t->varName()));
      } else if (t && t->kind() == nkIndex) {
        Key a = c.ctxRef(t->idxArr());
        if (c.isMember(a)) dropInstanceGuards(c, c.instOf(a));
      }
      return;
    }
    case nkAssign: {
      walkExpr(c, s->asgnValue().get());
      const Node* t = s->asgnTarget().get();
      if (!t) return;
      if (t->kind() == nkIndex) {
        for (const NodeRef& x : t->idxIndices()) walkExpr(c, x.get());
        Key a = c.ctxRef(t->idxArr());
        if (c.isMember(a)) dropInstanceGuards(c, c.instOf(a));
        return;
      }
      if (t->kind() != nkVar) {
        walkExpr(c, t);
        return;
      }
      Key r = c.ctxRef(t->varName());
      Key inst = s->asgnOp() != aoAssign ? noInstance() : keyInstanceOf(c, s->asgnValue().get());
      killVar(c, r);
      if (inst != noInstance()) c.st.live[r] = std::move(inst);
      return;
    }
    case nkGetline: {
      walkExpr(c, s->glSource().get());
      const Node* t = s->glTarget().get();
      if (t && t->kind() == nkVar)
        killVar(c, c.ctxRef(t->varName()));
      else
        walkExpr(c, t);
      return;
    }
    default:
      walkExpr(c, s);
      return;
  }
}

void livenessPass(PoolCtx& c, Node* program) {
  c.badPos.clear();
  c.seenPos.clear();
  c.argIsElemFlow.clear();
  c.argPresent.clear();
  c.liveSubscriptReads.clear();
  for (const NodeRef& item : program->items()) {
    if (!item) continue;
    c.st = LiveState{};
    if (item->kind() == nkFunctionDef) {
      c.curFn = item->fnName();
      c.curParams = &item->fnParams();
      walkStmt(c, item->fnBody().get());
    } else if (item->kind() == nkRule) {
      c.curFn.clear();
      c.curParams = &emptyParams();
      walkExpr(c, item->rulePattern().get());
      walkStmt(c, item->ruleAction().get());
    }
  }
}

// ---- The verdict ------------------------------------------------------------

bool functionInstances(const Family& fam, const NodePoolFacts& facts,
                       std::unordered_map<std::string, Key>& table) {
  const size_t npos = fam.posArrays.size();
  for (const auto& [f, def] : facts.defs) {
    std::unordered_map<int64_t, Key> positions;
    for (const std::string& p : def->fnParams()) {
      Key r = fnVarKey(f, p);
      auto it = fam.posOf.find(r);
      if (it == fam.posOf.end()) continue;
      if (!positions.emplace(it->second, r).second) return false;
    }
    if (positions.empty()) continue;
    if (positions.size() != npos || !positions.count(0)) return false;
    auto inst = fam.instOf.find(positions[0]);
    if (inst == fam.instOf.end()) return false;
    for (const auto& [pos, r] : positions) {
      auto other = fam.instOf.find(r);
      if (other == fam.instOf.end() || other->second != inst->second) return false;
    }
    table[f] = inst->second;
  }
  return true;
}

std::unordered_set<Key> initialCandidates(const Family& fam, const NodePoolFacts& facts,
                                          const AnalysisResult& analysis) {
  std::unordered_set<Key> out;
  for (const auto& [f, def] : facts.defs) {
    size_t taken = 0;
    for (const std::string& p : def->fnParams())
      if (fam.posOf.count(fnVarKey(f, p))) ++taken;
    if (taken != fam.posArrays.size()) continue;
    for (const std::string& p : def->fnParams()) {
      Key r = fnVarKey(f, p);
      if (fam.posOf.count(r) || kindOf(analysis, r) == vkArray) continue;
      if (countAssignments(def->fnBody().get(), p) == 0) out.insert(r);
    }
  }
  return out;
}

size_t firstParamIndex(const StrList& params, const std::string& p) {
  for (size_t i = 0; i < params.size(); ++i)
    if (params[i] == p) return i;
  return params.size();
}

void proveFamily(Node* program, const Family& fam, const NodePoolFacts& facts,
                 const AnalysisResult& analysis, NodePoolResult& result) {
  Mutators mut = familyWritersAndDeleters(fam, facts);
  if (mut.deleters.count(fam.builder)) {
    nodepoolDebug(fam.builder + ": the builder itself deletes family arrays");
    return;
  }
  std::unordered_map<std::string, Key> fnInst;
  if (!functionInstances(fam, facts, fnInst)) {
    nodepoolDebug(fam.builder + ": a function's family array params are not one instance");
    return;
  }
  PoolCtx c(fam, facts, analysis);
  c.writers = std::move(mut.writers);
  c.deleters = std::move(mut.deleters);
  c.paramLive = initialCandidates(fam, facts, analysis);
  c.fnInst = std::move(fnInst);
  if (c.paramLive.empty()) {
    nodepoolDebug(fam.builder + ": no candidate scalar parameters");
    return;
  }
  for (;;) {
    livenessPass(c, program);
    std::vector<Key> drop;
    for (const Key& r : c.paramLive) {
      const Node* def = defOf(facts, keyFn(r));
      if (!def) {
        drop.push_back(r);
        continue;
      }
      size_t j = firstParamIndex(def->fnParams(), keyName(r));
      if (j == def->fnParams().size()) {
        drop.push_back(r);
        continue;
      }
      std::string k = paramKey(def->fnName(), j);
      if (!c.seenPos.count(k) || c.badPos.count(k)) drop.push_back(r);
    }
    size_t removed = 0;
    for (const Key& r : drop) removed += c.paramLive.erase(r);
    if (removed == 0) break;
  }
  livenessPass(c, program);
  result.provenReads.insert(c.liveSubscriptReads.begin(), c.liveSubscriptReads.end());
  for (const auto& [f, def] : facts.defs) {
    const StrList& ps = def->fnParams();
    for (size_t j = 0; j < ps.size(); ++j) {
      Key r = fnVarKey(f, ps[j]);
      if (fam.posOf.count(r) || kindOf(analysis, r) == vkArray) continue;
      std::string k = paramKey(f, j);
      auto flow = c.argIsElemFlow.find(k);
      if (!c.seenPos.count(k) || flow == c.argIsElemFlow.end() || !flow->second) continue;
      auto present = c.argPresent.find(k);
      std::string who = f + "." + ps[j];
      if (present == c.argPresent.end() || !present->second) {
        nodepoolDebug(who + ": element-flow argument not proven present");
      } else if (c.badPos.count(k)) {
        nodepoolDebug(who + ": some call site does not pass a live key");
      } else {
        nodepoolDebug(who + ": PROVEN never-absent - unboxing permitted");
        result.proven.insert(r);
      }
    }
  }
}

}  // namespace

void nodepoolInit() {
  gDebug.store(envNonEmpty("OMBRIX_NODEPOOL_DEBUG"), std::memory_order_relaxed);
  gOff.store(envNonEmpty("OMBRIX_NODEPOOL_OFF"), std::memory_order_relaxed);
}

void analyzeNodePools(Node* program, AnalysisResult& analysis, NodePoolResult& result) {
  ensureSwitches();
  result.proven.clear();
  result.provenReads.clear();
  if (gOff.load(std::memory_order_relaxed)) {
    nodepoolDebug("disabled by OMBRIX_NODEPOOL_OFF");
    return;
  }
  if (!program || program->kind() != nkProgram) return;
  for (const NodeRef& item : program->items())
    if (hasUnmodelledConstruct(item.get())) {
      nodepoolDebug("program contains a construct this module does not model - analysing nothing");
      return;
    }
  NodePoolFacts facts = gatherNodePoolFacts(program, analysis);
  if (facts.calls.empty()) return;
  std::vector<Family> families = discoverFamilies(program, facts, analysis);
  nodepoolDebug("families found: " + std::to_string(families.size()));
  for (Family& fam : families) {
    if (checkInstanceConsistency(fam, facts))
      proveFamily(program, fam, facts, analysis, result);
    else
      nodepoolDebug(fam.builder + ": instance (partner) consistency failed");
  }
}

}  // namespace ombrix
