// Lambdas become closures here: the free names of the body are found by one
// walk (explicit stack, so deep bodies cannot overflow it), their current
// values are copied into the box, and a synthesized function receives them
// as trailing parameters. callClosure binds a call's values into a pool row.
#include "interp/eval/closures.hpp"

#include <string>
#include <utility>

#include "frontend/parse/arg_binding.hpp"
#include "frontend/tree/ast_queries.hpp"
#include "frontend/tree/ast_walk.hpp"
#include "frontend/tree/node_ctors.hpp"
#include "interp/builtins/builtin_dispatch.hpp"
#include "interp/eval/cells.hpp"
#include "interp/eval/eval_func.hpp"
#include "runtime/value/runtime_error.hpp"
#include "runtime/value/value_number.hpp"

namespace ombrix {

namespace {

// Built-in variables are read live by the body, never captured. (Other
// special names such as RT are not in this list on purpose.)
constexpr std::string_view kLiveBuiltinVars[16] = {
    "NF",   "NR",   "FS",     "RS",     "FNR",     "OFS",     "ORS",     "ARGC",
    "ARGV", "OFMT", "RSTART", "SUBSEP", "RLENGTH", "CONVFMT", "ENVIRON", "FILENAME"};

bool isLiveBuiltinVar(std::string_view n) noexcept {
  if (n.size() < 2 || n[0] < 'A' || n[0] > 'Z') return false;
  for (std::string_view b : kLiveBuiltinVars)
    if (b == n) return true;
  return false;
}

bool listHas(const std::vector<std::string_view>& l, std::string_view n) noexcept {
  for (std::string_view s : l)
    if (s == n) return true;
  return false;
}

// One level of bound names: a nested lambda adds its parameters and lets
// on top of the level it appears in.
struct BoundScope {
  int parent;
  std::vector<std::string_view> names;
};

struct WalkItem {
  Node* node;
  int scope;
};

bool isBound(const std::vector<BoundScope>& scopes, int s, std::string_view n) noexcept {
  for (; s >= 0; s = scopes[size_t(s)].parent)
    if (listHas(scopes[size_t(s)].names, n)) return true;
  return false;
}

bool isFreeName(const FreeNameState& st, const std::vector<BoundScope>& scopes, int scope,
                std::string_view n) {
  if (isBound(scopes, scope, n) || listHas(st.seen, n) || isLiveBuiltinVar(n)) return false;
  // A static's hidden value and guard are globals the body must share
  // across calls: they are read live, never copied into the closure.
  return !n.starts_with("__ombrix_static_");
}

void recordIfFree(FreeNameState& st, const std::vector<BoundScope>& scopes, int scope,
                  std::string_view n) {
  if (isFreeName(st, scopes, scope, n)) st.seen.push_back(n);
}

// A name used only as an array (subscript, `in`, for-in, delete) is
// captured only where the code making the closure binds it; otherwise it
// stays the program's global array, read live.
void recordArrayUse(FreeNameState& st, const std::vector<BoundScope>& scopes, int scope,
                    std::string_view n, const StrList& nsScope) {
  if (!nsScope.empty() || !isFreeName(st, scopes, scope, n) || listHas(st.arrayUses, n)) return;
  st.arrayUses.push_back(n);
}

// A call through a variable that holds a callable: not a built-in, not a
// method form, not a function or struct of the program.
bool callsThroughVariable(const Interp* in, Node* call) {
  if (call->callIsBuiltin() || call->callFromMethodSugar()) return false;
  const std::string& name = call->callName();
  if (!in) return true;
  return !in->functions.find(name) && !in->structDefs.find(name);
}

}  // namespace

void letNamesIn(Node* node, std::vector<std::string_view>& out) {
  if (!node || node->kind() == nkLambda) return;
  std::vector<Node*> stack{node};
  while (!stack.empty()) {
    Node* n = stack.back();
    stack.pop_back();
    if (n->kind() == nkLet && !listHas(out, n->declName())) out.push_back(n->declName());
    forEachChild(n, [&stack](Node* c) {
      if (c && c->kind() != nkLambda) stack.push_back(c);
    });
  }
}

void collectFreeNames(Node* node, FreeNameState& st, std::vector<std::string_view>& bound) {
  if (!node) return;
  std::vector<BoundScope> scopes;
  scopes.push_back(BoundScope{-1, bound});
  std::vector<WalkItem> stack{WalkItem{node, 0}};
  std::vector<Node*> kids;
  while (!stack.empty()) {
    WalkItem it = stack.back();
    stack.pop_back();
    Node* n = it.node;
    switch (n->kind()) {
      case nkVar:
        recordIfFree(st, scopes, it.scope, n->varName());
        break;
      case nkCall:
        if (callsThroughVariable(st.in, n)) recordIfFree(st, scopes, it.scope, n->callName());
        break;
      case nkLambda: {
        BoundScope inner{it.scope, {}};
        for (const std::string& p : n->lamParams()) inner.names.push_back(p);
        letNamesIn(n->lamBody().get(), inner.names);
        scopes.push_back(std::move(inner));
        int innerScope = int(scopes.size()) - 1;
        // Defaults first (in the enclosing scope), then the body.
        if (n->lamBody()) stack.push_back(WalkItem{n->lamBody().get(), innerScope});
        const NodeList& defs = n->lamDefaults();
        for (size_t i = defs.size(); i-- > 0;)
          if (defs[i]) stack.push_back(WalkItem{defs[i].get(), it.scope});
        continue;
      }
      default:
        if (ArrayUse u = arrayUseOf(n); u.name)
          recordArrayUse(st, scopes, it.scope, *u.name, *u.nsScope);
        break;
    }
    kids.clear();
    forEachChild(n, [&kids](Node* c) {
      if (c) kids.push_back(c);
    });
    for (size_t i = kids.size(); i-- > 0;) stack.push_back(WalkItem{kids[i], it.scope});
  }
}

namespace {

// A let in scope or a parameter of the running call (a lambda's captures
// are parameters of its synthesized function too).
bool isLocalHere(const Interp& in, std::string_view name) {
  for (const CellTable& t : in.letScopes)
    if (t.find(name)) return true;
  if (in.frames.empty() || !in.frames.back().fn) return false;
  for (const std::string& p : in.frames.back().fn->fnParams())
    if (p == name) return true;
  return false;
}

// A global AWK array named whole in the body (an argument of length, split
// or a user call, delete of the whole array) is never copied: the body
// reaches it through the ordinary lookup, as it does a subscripted one.
bool isGlobalArrayHere(const Interp& in, std::string_view name, const Cell& c) {
  if (isLocalHere(in, name)) return false;
  if (c.kind == ckArray || c.kind == ckIntArray) return true;
  return c.kind == ckUnset && !in.globalArrays.empty() && in.globalArrays.contains(name);
}

}  // namespace

AwkValue makeClosure(Interp& in, Node* lambda) {
  const StrList& params = lambda->lamParams();
  std::vector<std::string_view> bound(params.begin(), params.end());
  letNamesIn(lambda->lamBody().get(), bound);
  FreeNameState st;
  st.in = &in;
  // The lambda's own defaults are evaluated in the caller at call time.
  collectFreeNames(lambda->lamBody().get(), st, bound);
  for (std::string_view name : st.arrayUses)
    if (!listHas(st.seen, name) && isLocalHere(in, name)) st.seen.push_back(name);

  Ref<ClosureBox> box = makeRef<ClosureBox>();
  box->captured.reserve(st.seen.size());
  StrList synthParams;
  synthParams.reserve(params.size() + st.seen.size());
  synthParams.assign(params.begin(), params.end());
  for (std::string_view name : st.seen) {
    Cell* c = lookupCellBorrowed(in, name);
    if (isGlobalArrayHere(in, name, *c)) continue;
    promoteToScalar(*c);
    box->captured.push_back(cellGetValue(*c));
    synthParams.emplace_back(name);
  }
  TypeList types(lambda->lamParamTypes());
  types.resize(synthParams.size());
  box->synthFn = newFunctionDef("<lambda>", std::move(synthParams), lambda->lamBody(), lambda->line,
                                lambda->col, std::move(types));
  box->declaredCount = int64_t(params.size());
  box->defaults = lambda->lamDefaults();
  return newAwkValueCallable(box.get());
}

AwkValue funcRefValue(Node* fnDef) {
  Ref<ClosureBox> box = makeRef<ClosureBox>();
  box->synthFn = NodeRef(fnDef);
  box->declaredCount = int64_t(fnDef->fnParams().size());
  return newAwkValueCallable(box.get());
}

namespace {

// Gives the pool row back and restores the caller's let scopes on every
// exit, binding failures included.
struct ClosureCallScope {
  Interp& in;
  std::vector<CellTable> savedLets;
  explicit ClosureCallScope(Interp& i) : in(i) { savedLets.swap(in.letScopes); }
  ~ClosureCallScope() {
    in.letScopes.swap(savedLets);
    releasePoolRow(in);
  }
};

// A default runs in whatever scope calls the lambda, so the parameter slots
// its names found under one caller must not be taken under the next.
void forgetCallerSlots(Node* e) {
  walkPreOrder(e, [](Node* n) {
    switch (n->kind()) {
      case nkVar:
        n->varSlot() = 0;
        break;
      case nkIndex:
        n->idxSlot() = 0;
        break;
      case nkIn:
        n->inSlot() = 0;
        break;
      case nkDelete:
        n->delSlot() = 0;
        break;
      case nkForIn:
        n->fiSlot() = 0;
        break;
      default:
        break;
    }
    return true;
  });
}

bool isIntParamOf(Node* fn, size_t i) {
  return fn->fnHasIntParams() && i < fn->fnIntParams().size() && fn->fnIntParams()[i];
}

}  // namespace

void callClosure(Interp& in, ClosureBox& c, const AwkValue* args, size_t argc,
                 const StrList& argNames, AwkValue& out) {
  Node* fn = c.synthFn.get();
  const StrList& params = fn->fnParams();
  const size_t n = params.size();
  const size_t d = size_t(c.declaredCount) < n ? size_t(c.declaredCount) : n;

  // Argument index per declared parameter, or -1.
  std::vector<int64_t> argOf;
  bool named = false;
  for (const std::string& nm : argNames)
    if (!nm.empty()) named = true;
  if (named) {
    StrList declared(params.begin(), params.begin() + std::ptrdiff_t(d));
    ArgBinding b = bindNamedArgs(argNames, argc, declared);
    if (!b.error.empty()) throw ValueError("lambda call: " + b.error);
    argOf = std::move(b.slots);
  }

  int64_t row = acquirePoolRow(in);
  // The row is not active yet: defaults below still see the caller's scope.
  struct RowGuard {
    Interp& in;
    bool armed = true;
    ~RowGuard() {
      if (armed) releasePoolRow(in);
    }
  } rowGuard{in};
  sizePoolRow(in, row, int64_t(n));
  if (fn->fnHasIntParams()) reserveIntPoolRow(in, row, int64_t(n));
  const TypeList& types = fn->fnParamTypes();
  for (size_t i = 0; i < n; ++i) {
    if (i < d) {
      int64_t a = named ? argOf[i] : (i < argc ? int64_t(i) : -1);
      AwkValue v;
      if (a >= 0) {
        v = args[size_t(a)];
      } else if (i < c.defaults.size() && c.defaults[i]) {
        forgetCallerSlots(c.defaults[i].get());
        evalExpr(in, c.defaults[i].get(), v);
      } else {
        v = newAwkValue(std::string_view());
      }
      const TypeExpr* t = i < types.size() ? types[i].get() : nullptr;
      if (t && isNumericType(t)) v = ombrixCoerceValue(t->name, v);
      poolSetScalar(in, row, int64_t(i), v);
    } else {
      // Captured values: collections are shared copy-on-write.
      if (i - d < c.captured.size())
        poolSetByValue(in, row, int64_t(i), c.captured[i - d]);
      else
        poolResetUnset(in, row, int64_t(i));
    }
    if (isIntParamOf(fn, i)) {
      AwkValue stored = cellGetValue(*in.cellPool[size_t(row)][i]);
      in.intCellPool[size_t(row)][i] = truncSatI64(forceNum(stored));
    }
  }

  rowGuard.armed = false;
  ClosureCallScope scope(in);
  Frame frame{fn, false, false, row};
  runFunctionBodyTreeWalk(in, fn, frame, out);
}

}  // namespace ombrix
