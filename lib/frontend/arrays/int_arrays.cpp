// Integer array narrowing: candidates from the analysis record, a pairing
// walk that binds arrays passed by name to the parameters receiving them, a
// structural walk that poisons what a raw store could not serve, write
// certificates and the per-class verdict.
#include "frontend/arrays/int_arrays.hpp"

#include <algorithm>
#include <cstdlib>
#include <map>

#include "frontend/infer/analysis_switches.hpp"
#include "frontend/tree/ast_walk.hpp"
#include "frontend/tree/node.hpp"
#include "runtime/system/os_utils.hpp"

namespace ombrix {

namespace {

bool envSet(const char* name) {
  const char* v = std::getenv(name);
  return v && *v;
}

void debugLine(const std::string& s) { writeStderrQuiet("intarr: " + s + "\n"); }

struct RefSet {
  std::vector<VarRef> order;
  std::unordered_set<std::string> keys;
  bool contains(const VarRef& r) const { return keys.count(fnVarKey(r)) != 0; }
  void insert(const VarRef& r) {
    if (keys.insert(fnVarKey(r)).second) order.push_back(r);
  }
};

VarRef resolve(const AnalysisResult& res, const std::string& scope, const std::string& name) {
  if (!scope.empty())
    if (const FuncInfo* f = res.functions.find(scope))
      if (std::find(f->params.begin(), f->params.end(), name) != f->params.end())
        return VarRef{scope, name};
  return VarRef{"", name};
}

const FuncInfo* userCallee(const AnalysisResult& res, const Node* call) {
  if (call->callIsBuiltin()) return nullptr;
  const FuncInfo* f = res.functions.find(call->callName());
  return f && !f->isExtern ? f : nullptr;
}

std::string paramNameAt(const Node* call, const FuncInfo* f, size_t i) {
  const StrList& names = call->callArgNames();
  if (i < names.size() && !names[i].empty()) return names[i];
  return f && i < f->params.size() ? f->params[i] : std::string();
}

struct AliasInference {
  std::unordered_set<const Node*> safeArgs;
  RefSet safeParams;
  std::vector<std::vector<VarRef>> classes;
};

struct IntArrState {
  RefSet candidates;
  bool allowWholeArrayDelete = false;
  std::map<std::string, int64_t> idOf;
  std::vector<VarRef> ids;
  std::vector<int64_t> parent;
  RefSet poison;
  std::unordered_map<const Node*, VarRef> argPassSym;
  RefSet filledParams;

  int64_t find(int64_t i) {
    int64_t r = i;
    while (parent[size_t(r)] != r) r = parent[size_t(r)];
    while (parent[size_t(i)] != r) {
      int64_t next = parent[size_t(i)];
      parent[size_t(i)] = r;
      i = next;
    }
    return r;
  }
  int64_t rootOf(const VarRef& r) { return find(idOf.at(fnVarKey(r))); }
  void unite(const VarRef& a, const VarRef& b) {
    int64_t ra = rootOf(a), rb = rootOf(b);
    if (ra != rb) parent[size_t(ra)] = rb;
  }
};

AliasInference inferIntArrAliases(Node* program, const AnalysisResult& res, bool allowDelete,
                                  const std::vector<VarRef>& candidates) {
  IntArrState st;
  st.allowWholeArrayDelete = allowDelete;
  for (const VarRef& c : candidates) {
    st.candidates.insert(c);
    st.idOf[fnVarKey(c)] = int64_t(st.ids.size());
    st.parent.push_back(int64_t(st.ids.size()));
    st.ids.push_back(c);
  }
  const bool dbg = envSet("OMBRIX_INTARR_DEBUG");
  walkScoped(program, [&](Node* n, const std::string& scope) {
    if (n->kind() != nkCall) return;
    const FuncInfo* f = userCallee(res, n);
    const NodeList& args = n->callArgs();
    for (size_t i = 0; i < args.size(); ++i) {
      const Node* a = args[i].get();
      bool argCand = false;
      VarRef argRef;
      if (a && a->kind() == nkVar) {
        argRef = resolve(res, scope, a->varName());
        argCand = st.candidates.contains(argRef);
      }
      if (!f) {
        if (argCand) st.poison.insert(argRef);
        continue;
      }
      std::string pname = paramNameAt(n, f, i);
      VarRef paramRef{n->callName(), pname};
      bool paramCand = !pname.empty() && st.candidates.contains(paramRef);
      if (argCand && paramCand) {
        st.argPassSym[a] = argRef;
        st.filledParams.insert(paramRef);
        st.unite(argRef, paramRef);
      } else if (argCand) {
        st.poison.insert(argRef);
      } else if (paramCand) {
        st.poison.insert(paramRef);
      }
    }
  });
  walkScoped(program, [&](Node* n, const std::string& scope) {
    auto check = [&](const std::string& name, bool poisons) {
      VarRef r = resolve(res, scope, name);
      if (poisons && st.candidates.contains(r)) st.poison.insert(r);
    };
    switch (n->kind()) {
      case nkForIn:
        check(n->fiArr(), true);
        break;
      case nkIn:
        check(n->inArr(), true);
        break;
      case nkDelete:
        check(n->delArr(), !allowDelete || !n->delIndices().empty());
        break;
      case nkVar:
        check(n->varName(), !st.argPassSym.count(n));
        break;
      case nkIndex:
        check(n->idxArr(), n->idxIndices().size() != 1);
        break;
      default:
        break;
    }
  });
  for (const VarRef& c : st.candidates.order)
    if (res.elemStrObserved.contains(fnVarKey(c))) {
      if (dbg && !st.poison.contains(c))
        debugLine("poison " + intArrLabel(c) + " - element string identity observed");
      st.poison.insert(c);
    }
  if (dbg)
    for (const VarRef& p : st.poison.order)
      if (!res.elemStrObserved.contains(fnVarKey(p)))
        debugLine("poison " + intArrLabel(p) +
                  " - structural observation / escape into a boxed sink");
  std::unordered_set<int64_t> poisonedRoots;
  for (const VarRef& p : st.poison.order) poisonedRoots.insert(st.rootOf(p));
  AliasInference out;
  for (const auto& [node, ref] : st.argPassSym)
    if (!poisonedRoots.count(st.rootOf(ref))) out.safeArgs.insert(node);
  for (const VarRef& p : st.filledParams.order)
    if (!poisonedRoots.count(st.rootOf(p))) out.safeParams.insert(p);
  std::unordered_set<int64_t> argRoots;
  for (const auto& [node, ref] : st.argPassSym) argRoots.insert(st.rootOf(ref));
  for (const VarRef& p : st.filledParams.order) argRoots.insert(st.rootOf(p));
  std::map<int64_t, std::vector<VarRef>> groups;
  for (const VarRef& c : st.candidates.order) {
    int64_t r = st.rootOf(c);
    if (argRoots.count(r) && !poisonedRoots.count(r)) groups[r].push_back(c);
  }
  for (auto& [r, g] : groups) out.classes.push_back(std::move(g));
  return out;
}

struct ClassVerdict {
  bool ok = false;
  bool u8 = true;
  std::string reason;
};

bool inRefs(const std::vector<VarRef>& v, const VarRef& r) {
  return std::find(v.begin(), v.end(), r) != v.end();
}

ClassVerdict classVerdict(const AnalysisResult& res, const std::vector<VarRef>& cls,
                          bool globalsAllowed, const std::vector<VarRef>& raw,
                          const std::vector<VarRef>& clearSafe, const std::vector<VarRef>& u8Set) {
  ClassVerdict v;
  bool witness = false;
  const bool inferOff = intInferOff();
  for (const VarRef& m : cls) {
    const std::string label = intArrLabel(m);
    if (m.fn.empty() && !globalsAllowed) {
      v.reason = "global member (OMBRIX_POOLARR_OFF): " + label;
      v.ok = false;
      return v;
    }
    if (m.fn.empty() && inferOff) {
      v.reason = "global member needs DORRIK_INT_INFER: " + label;
      return v;
    }
    if (!inRefs(raw, m) && !inRefs(clearSafe, m)) {
      v.reason = "no raw/clear-safe write certificate: " + label;
      return v;
    }
    ReprKind k = arrayElemReprOf(res, m);
    if (k == rvInt64) {
      witness = true;
      if (!inRefs(u8Set, m)) v.u8 = false;
    } else if (k != rvBoxed) {
      v.reason = "dissenting element verdict (" + std::string(reprKindName(k)) + "): " + label;
      return v;
    }
  }
  v.ok = witness;
  return v;
}

}  // namespace

std::string intArrLabel(const VarRef& r) {
  return (r.fn.empty() ? "<global>" : r.fn) + "." + r.name;
}

std::vector<VarRef> intArrCandidates(const AnalysisResult& res) {
  std::vector<VarRef> out;
  for (const auto& [name, info] : res.globals)
    if (info.kind == vkArray && info.valueNumericEligible) out.push_back(VarRef{"", name});
  for (const auto& [fn, f] : res.functions) {
    if (f.isExtern) continue;
    for (const std::string& p : f.params) {
      const VarInfo* v = f.locals.find(p);
      if (v && v->kind == vkArray && v->valueNumericEligible) out.push_back(VarRef{fn, p});
    }
  }
  return out;
}

std::vector<std::vector<VarRef>> intArrAliasClasses(Node* program, const AnalysisResult& res,
                                                    bool allowWholeArrayDelete) {
  std::vector<VarRef> c = intArrCandidates(res);
  if (c.empty() || !program) return {};
  return inferIntArrAliases(program, res, allowWholeArrayDelete, c).classes;
}

std::vector<VarRef> dropStrObserved(const AnalysisResult& res, const std::vector<VarRef>& refs) {
  std::vector<VarRef> out;
  for (const VarRef& r : refs)
    if (!res.elemStrObserved.contains(fnVarKey(r))) out.push_back(r);
  return out;
}

std::vector<VarRef> clearSafeWriteSet(Node* program, const AnalysisResult& res,
                                      bool allowWholeArrayDelete) {
  std::vector<VarRef> candidates = intArrCandidates(res);
  if (candidates.empty() || !program) return {};
  const NameSet& declaredRaw = res.declaredRawArrays;
  std::unordered_set<const Node*> safeAliasArgs;
  if (!declaredRaw.empty())
    walkScoped(program, [&](Node* n, const std::string&) {
      if (n->kind() != nkCall || n->callIsBuiltin() || !res.functions.find(n->callName())) return;
      for (const NodeRef& a : n->callArgs())
        if (a && a->kind() == nkVar && declaredRaw.contains(a->varName()))
          safeAliasArgs.insert(a.get());
    });
  AliasInference inferred = inferIntArrAliases(program, res, allowWholeArrayDelete, candidates);
  safeAliasArgs.insert(inferred.safeArgs.begin(), inferred.safeArgs.end());
  RefSet cand;
  for (const VarRef& c : candidates) cand.insert(c);
  RefSet disq;
  walkScoped(program, [&](Node* n, const std::string& scope) {
    auto hit = [&](const std::string& name, bool disqualifies) {
      VarRef r = resolve(res, scope, name);
      if (disqualifies && cand.contains(r)) disq.insert(r);
    };
    switch (n->kind()) {
      case nkForIn:
        hit(n->fiArr(), true);
        break;
      case nkIn:
        hit(n->inArr(), true);
        break;
      case nkDelete:
        hit(n->delArr(), !allowWholeArrayDelete || !n->delIndices().empty());
        break;
      case nkVar:
        hit(n->varName(), !safeAliasArgs.count(n));
        break;
      case nkIndex:
        hit(n->idxArr(), n->idxIndices().size() != 1);
        break;
      case nkCall: {
        const FuncInfo* f = n->callIsBuiltin() ? nullptr : res.functions.find(n->callName());
        if (!f) break;
        for (size_t i = 0; i < n->callArgs().size(); ++i) {
          std::string p = paramNameAt(n, f, i);
          if (p.empty()) continue;
          VarRef pr{n->callName(), p};
          if (!declaredRaw.contains(p) && !inferred.safeParams.contains(pr) && cand.contains(pr))
            disq.insert(pr);
        }
        break;
      }
      default:
        break;
    }
  });
  std::vector<VarRef> out;
  for (const VarRef& c : candidates)
    if (!disq.contains(c) && !res.elemStrObserved.contains(fnVarKey(c))) out.push_back(c);
  return out;
}

void decideIntArrays(Node* program, const AnalysisResult& res, IntArrDecision& decision,
                     const std::vector<VarRef>& rawWriteSet, const std::vector<VarRef>& u8Set) {
  decision.approved.clear();
  decision.u8Narrow.clear();
  const bool poolOn = !envSet("OMBRIX_POOLARR_OFF");
  const bool dbg = envSet("OMBRIX_INTARR_DEBUG");
  std::vector<std::vector<VarRef>> classes = intArrAliasClasses(program, res, poolOn);
  if (dbg) debugLine(std::to_string(classes.size()) + " clear-safe alias class(es)");
  if (classes.empty()) return;
  std::vector<VarRef> clearSafe;
  if (poolOn) clearSafe = dropStrObserved(res, clearSafeWriteSet(program, res, true));
  for (const std::vector<VarRef>& cls : classes) {
    ClassVerdict v = classVerdict(res, cls, poolOn, rawWriteSet, clearSafe, u8Set);
    if (dbg) {
      std::vector<std::string> labels;
      for (const VarRef& m : cls) labels.push_back(intArrLabel(m));
      std::sort(labels.begin(), labels.end());
      std::string joined;
      for (const std::string& l : labels) joined += (joined.empty() ? "" : ", ") + l;
      std::string verdict = v.ok ? std::string("APPROVED ") + (v.u8 ? "u8-narrow" : "wide int64")
                            : v.reason.empty()
                                ? std::string("REFUSED - no rvInt64 witness (class is all readers)")
                                : "REFUSED - " + v.reason;
      debugLine("class {" + joined + "} -> " + verdict);
    }
    if (!v.ok) continue;
    for (const VarRef& m : cls) {
      decision.approved.push_back(m);
      if (v.u8) decision.u8Narrow.push_back(m);
    }
  }
}

std::vector<std::string> nativeIntArrayGlobals(const AnalysisResult& res,
                                               const std::vector<VarRef>& rawWriteSet,
                                               const IntArrDecision& decision) {
  std::vector<std::string> out;
  std::unordered_set<std::string> seen;
  auto take = [&](const std::string& name) {
    if (name == "ARGV" || name == "ENVIRON" || !seen.insert(name).second) return;
    out.push_back(name);
  };
  for (const VarRef& r : rawWriteSet) {
    if (!r.fn.empty()) continue;
    const VarInfo* v = res.globals.find(r.name);
    if (v && v->kind == vkArray && arrayElemReprOf(res, r) == rvInt64) take(r.name);
  }
  for (const VarRef& r : decision.approved)
    if (r.fn.empty()) take(r.name);
  return out;
}

}  // namespace ombrix
