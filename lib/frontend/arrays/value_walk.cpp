// The reason walker of the array value analysis: statements, element
// reads, string observations and exposures, built-in and user calls,
// assignments with their value flow, and the return-purity check; with the
// expression predicates it rests on.
#include "frontend/arrays/value_walk.hpp"

#include <algorithm>
#include <cstdlib>

#include "frontend/analysis/analyzer.hpp"
#include "frontend/arrays/value_eligibility.hpp"
#include "frontend/checks/operator_methods.hpp"
#include "frontend/parse/arg_binding.hpp"
#include "runtime/text/packed_names.hpp"

namespace ombrix {

namespace valueflow {

namespace {

// These take numbers and give a number, so observe() and walkBuiltinCall() do not treat their
// arguments as read in text form. Adding a name here therefore changes the verdict on its
// arguments as well as on its result.
constexpr std::string_view kNumericBuiltinsList[] = {"and",    "atan2", "compl",  "cos",   "exp",
                                                     "int",    "log",   "lshift", "or",    "rand",
                                                     "rshift", "sin",   "sqrt",   "srand", "xor"};
// These return a number but work on text, so their arguments are still observed and exposed. That
// is why they are kept apart from the list above.
constexpr std::string_view kIntResultBuiltinsList[] = {"gsub",  "index", "length",
                                                       "match", "split", "sub"};
// Assignments from these add no dependency. NR and FNR are listed although they may keep text in
// some places; the assignment and argument rules ask keepsCounterText first, and that order has to
// stay.
constexpr std::string_view kNumericSpecialVarsList[] = {"NF",     "NR",      "FNR",
                                                        "RSTART", "RLENGTH", "ARGC"};

// Packed (one text, offsets): constant data with no pointers to relocate.
constexpr auto kNumericBuiltins = packNames<kNumericBuiltinsList>();
constexpr auto kIntResultBuiltins = packNames<kIntResultBuiltinsList>();
constexpr auto kNumericSpecialVars = packNames<kNumericSpecialVarsList>();

}  // namespace

bool isNumericBuiltin(std::string_view n) { return kNumericBuiltins.contains(n); }
// Speaks of the result alone: length passes here but not in isNumericBuiltin, because its argument
// is read as text.
bool isCountBuiltin(std::string_view n) {
  return isNumericBuiltin(n) || kIntResultBuiltins.contains(n);
}
bool isNumericSpecial(std::string_view n) { return kNumericSpecialVars.contains(n); }

// Function name, a zero byte and the position in decimal. The zero byte keeps the parts apart:
// without it, position 2 of f1 and position 12 of f would both read f12. Unlike the keys of
// fnVarKey, these name a position and not a parameter name.
std::string paramKey(std::string_view fn, size_t j) {
  std::string k(fn);
  k.push_back('\0');
  k += std::to_string(j);
  return k;
}

// Splits a variable key at its first separator. The key must contain one. An empty function part
// stands for a global, and "$return" for the result of the function named in the second part.
VarRef refOf(const Key& k) {
  size_t sep = k.find(kVarKeySep);
  return VarRef{k.substr(0, sep), k.substr(sep + 1)};
}

// Judges the form of the argument and a few names only, so a user array passes this test. Callers
// that care about the difference ask kindOf as well.
bool isBareVarArg(const Node* a) {
  if (!a || a->kind() != nkVar || a->varIsFuncRef() || a->varIsBuiltinScalar()) return false;
  const std::string& n = a->varName();
  return n != "ENVIRON" && n != "SIGINFO" && n != "ARGV";
}

// Per parameter of the callee, the index of the argument it receives (-1:
// none). Named arguments bind by name; a binding error falls back to
// positions, as the front end has already reported it.
std::vector<int64_t> argsOfParams(const Node* call, const StrList& params) {
  const NodeList& args = call->callArgs();
  const StrList& names = call->callArgNames();
  bool named = false;
  for (const std::string& s : names) named = named || !s.empty();
  if (named) {
    ArgBinding b = bindNamedArgs(names, args.size(), params);
    if (b.error.empty() && b.slots.size() == params.size()) return b.slots;
  }
  // Surplus arguments are dropped and parameters left over keep -1: three parameters and one
  // argument give {0, -1, -1}. The result always has one entry per parameter, which callers rely
  // on when they index it.
  std::vector<int64_t> slots(params.size(), -1);
  for (size_t j = 0; j < params.size() && j < args.size(); ++j) slots[j] = int64_t(j);
  return slots;
}

namespace {

// ---- Operators that a trait implementation may take over ------------------

std::string_view unaryMethod(UnOp op) { return op == uoNeg ? "neg" : op == uoNot ? "lnot" : ""; }
// An overload shows itself by a dispatch function in the record under the method's name. An empty
// method name stands for an operator that cannot be taken over, and the answer is then no.
bool dispatches(const AnalysisResult& res, std::string_view method) {
  return !method.empty() && res.functions.contains("__trait_dispatch_" + std::string(method));
}

// Numbers, NR and friends, and arithmetic over them: never an overload.
bool isPlainNumericOperand(const Node* e) {
  // Returning true goes on into the operands, returning false stops at a leaf that has been
  // judged. `NR + 1` and `-length(s)` pass; `n + 1` fails because n may hold a value with an
  // implementation of its own.
  bool ok = true;
  walkPreOrder(e, [&](const Node* x) {
    if (!ok) return false;
    switch (x->kind()) {
      case nkNumber:
        return false;
      case nkVar:
        ok = isNumericSpecial(x->varName());
        return false;
      case nkBinary:
        switch (x->binOp()) {
          case boAdd:
          case boSub:
          case boMul:
          case boDiv:
          case boMod:
          case boPow:
            return true;
          default:
            ok = false;
            return false;
        }
      case nkUnary:
        ok = x->unOp() == uoNeg || x->unOp() == uoPos;
        return ok;
      case nkCall:
        ok = x->callIsBuiltin() && isCountBuiltin(x->callName());
        return false;
      default:
        ok = false;
        return false;
    }
  });
  return ok;
}

// An operator that dispatches to a user method may produce anything, unless
// its operands are plain numbers no implementation can receive.
bool overloadMayDecide(const Node* e, const AnalysisResult& res) {
  // One operand that is not a plain number is enough for doubt. If the program implements +, `n +
  // 1` may yield anything, while `2 + 3` is still a number.
  if (e->kind() == nkBinary)
    return dispatches(res, operatorMethodName(e->binOp())) &&
           !(isPlainNumericOperand(e->binL().get()) && isPlainNumericOperand(e->binR().get()));
  if (e->kind() == nkUnary)
    return dispatches(res, unaryMethod(e->unOp())) && !isPlainNumericOperand(e->unOperand().get());
  return false;
}

// A field of a struct, a slice, a received or recovered value and a range
// may be anything: none is a number by its form.
bool isNeverNumberKind(NodeKind k) {
  // A kind that is not listed counts as possibly numeric, so numericTree goes on into it. A new
  // kind of node that can yield something other than a number has to be added here, or it will
  // pass as one.
  switch (k) {
    case nkFieldAccess:
    case nkSlice:
    case nkTry:
    case nkGetval:
    case nkRange:
    case nkString:
    case nkRegex:
    case nkField:
    case nkConcat:
    case nkMatch:
    case nkIn:
    case nkGetline:
    case nkLambda:
    case nkInvoke:
    case nkCollectionLit:
    case nkHatch:
      return true;
    default:
      return false;
  }
}

// The comparison is exact, so any other type name makes the conversion count as not numeric. The
// inner array size leaves room for five letters and the closing zero; a longer name needs a larger
// size.
bool isNumericTypeName(const std::string& t) {
  // Inline texts: constant data with no pointers to relocate.
  static constexpr char kNames[][6] = {"i8",  "u8",  "i16",  "u16",  "i32", "u32", "i64",
                                       "int", "u64", "uint", "byte", "f32", "f64", "float"};
  for (const char* n : kNames)
    if (t == n) return true;
  return false;
}

// The shared shape of the plain-number and pure-result tests: every node of
// the tree must pass; element reads (and, for results, variables) end the
// search there. Iterative: addition chains run to tens of thousands of terms.
bool numericTree(const Node* e, const AnalysisResult& res, bool varsCount) {
  bool ok = true;
  walkPreOrder(e, [&](const Node* x) {
    if (!ok) return false;
    NodeKind k = x->kind();
    if (isNeverNumberKind(k)) {
      ok = false;
      return false;
    }
    if (k == nkIndex || (varsCount && k == nkVar)) return false;
    if (k == nkCall) {
      // A call to a known function passes without a look at its arguments or its result. Whether
      // that result really is a number is settled later, through the dependency on its return key
      // that the callers of this test add.
      ok = x->callIsBuiltin() ? isCountBuiltin(x->callName())
                              : res.functions.contains(x->callName());
      return false;
    }
    if ((k == nkBinary || k == nkUnary) && overloadMayDecide(x, res)) {
      ok = false;
      return false;
    }
    // Only a conversion to a numeric type makes a number.
    if (k == nkCoerce && !isNumericTypeName(x->coerceTargetType())) {
      ok = false;
      return false;
    }
    return true;
  });
  return ok;
}

}  // namespace

}  // namespace valueflow

// A true answer is conditional: names, elements and known calls inside the expression are taken to
// be numbers. The assignment and argument rules pair this test with addValueDeps, so that the
// condition is checked when the verdicts spread.
bool isPlainNumericExpr(const Node* e, const AnalysisResult& res) {
  return valueflow::numericTree(e, res, false);
}

// Stricter than the plain test about what stands at the top. `x + 1` passes because the addition
// makes a new number; `x` and `a[i]` fail, since they would hand on whatever they hold. `c ? 1 :
// x` fails through its else arm. A call to a user function fails even when the function is known.
bool isPureNumericExpr(const Node* e, const AnalysisResult& res) {
  // Ternary chains nest in their else arm: followed in a loop.
  while (e && isPlainNumericExpr(e, res)) {
    switch (e->kind()) {
      case nkVar:
      case nkIndex:
      case nkAssign:
        return false;
      case nkTernary:
        if (!isPureNumericExpr(e->ternThen().get(), res)) return false;
        e = e->ternElse().get();
        continue;
      case nkCall:
        return e->callIsBuiltin() && valueflow::isCountBuiltin(e->callName());
      default:
        return true;
    }
  }
  return false;
}

namespace valueflow {

namespace {

// The pure-result test of returned values: variables and elements count
// (their own verdicts follow through the dependencies).
bool isPureNumericResult(const Node* e, const AnalysisResult& res) {
  return numericTree(e, res, true);
}

// Calls that may run code this analysis does not follow: a closure or an
// unknown callee may assign any global.
bool isUnmodelledCall(const Node* n, const AnalysisResult& res) {
  if (n->kind() == nkInvoke) return true;
  return n->kind() == nkCall && !n->callIsBuiltin() && !res.functions.contains(n->callName());
}

bool hasNamedArgs(const Node* call) {
  for (const std::string& s : call->callArgNames())
    if (!s.empty()) return true;
  return false;
}

// ---- Record access: entries made during a run start eligible ---------------

const VarInfo& eligibleInfo() {
  static const VarInfo v = [] {
    VarInfo e;
    e.numericEligible = true;
    e.valueNumericEligible = true;
    return e;
  }();
  return v;
}

// Looking up an unseen variable adds an entry for it, so even a question such as kindOf can change
// the record. Do not call this while iterating the same table. The result is null for a return key
// and for a function without a record.
VarInfo* entryOf(AnalysisResult& res, const VarRef& r) {
  bool inserted;
  if (r.fn.empty()) return &res.globals.findOrInsert(r.name, eligibleInfo(), inserted);
  if (r.fn == "$return") return nullptr;
  FuncInfo* f = res.functions.find(r.fn);
  return f ? &f->locals.findOrInsert(r.name, eligibleInfo(), inserted) : nullptr;
}

}  // namespace

// Going through entryOf first makes sure the entry exists before it is marked; return keys and
// unknown functions are passed over in silence. dqValue does the same for the verdict on an
// array's elements.
void dqNumeric(ArrayValueCtx& c, const Key& k, std::string_view why) {
  VarRef r = refOf(k);
  if (entryOf(c.res, r)) disqualifyNumeric(c.res, r, why);
}
void dqValue(ArrayValueCtx& c, const Key& k, std::string_view why) {
  VarRef r = refOf(k);
  if (entryOf(c.res, r)) disqualifyValueNumeric(c.res, r, why);
}
// For code that holds a key without knowing what it stands for: a return key loses the purity of
// that function's result, and any other key is left to disqualifyRef.
void dqRef(ArrayValueCtx& c, const Key& k, std::string_view why) {
  VarRef r = refOf(k);
  if (r.fn == "$return") {
    if (c.res.functions.contains(r.name)) disqualifyReturnPure(c.res, r.name, why);
  } else if (entryOf(c.res, r)) {
    disqualifyRef(c.res, r, why);
  }
}
// The counterpart of dqRef: it reads returnPure for a return key, the element verdict for an array
// and the scalar verdict for the rest. Something without a record is not eligible, so whatever
// depends on it is turned down too.
bool eligibleRef(ArrayValueCtx& c, const Key& k) {
  VarRef r = refOf(k);
  if (r.fn == "$return") {
    const FuncInfo* f = c.res.functions.find(r.name);
    return f && f->returnPure;
  }
  const VarInfo* v = entryOf(c.res, r);
  if (!v) return false;
  return v->kind == vkArray ? v->valueNumericEligible : v->numericEligible;
}
VarKind kindOf(ArrayValueCtx& c, const Key& k) {
  const VarInfo* v = entryOf(c.res, refOf(k));
  return v ? v->kind : vkUnknown;
}

namespace {

// ---- printf format positions -------------------------------------------------

bool isFlagChar(char ch) { return ch == ' ' || ch == '#' || ch == '+' || ch == '-' || ch == '0'; }
bool isDigit(char ch) { return ch >= '0' && ch <= '9'; }

// Whether conversion n (from 1) of a literal format is numeric.
bool convIsNumeric(const Node* node, size_t n) {
  // Only a printf statement or a call to sprintf has a format to look at. For `printf "%s %d", s,
  // n` conversion 1 ends in s and gives false, conversion 2 ends in d and gives true. "%%" takes
  // no argument and is not counted.
  const NodeList* args = nullptr;
  if (node->kind() == nkPrintf)
    args = &node->pfArgs();
  else if (node->kind() == nkCall && node->callName() == "sprintf")
    args = &node->callArgs();
  // A format that is not a literal cannot be judged, so its arguments count as text. n == 0 would
  // be the format itself, which is text too.
  if (!args || args->empty() || !(*args)[0] || (*args)[0]->kind() != nkString || n == 0)
    return false;
  const std::string& f = (*args)[0]->strVal();
  size_t count = 0;
  for (size_t i = 0; i < f.size();) {
    if (f[i] != '%') {
      ++i;
      continue;
    }
    if (i + 1 < f.size() && f[i + 1] == '%') {
      i += 2;
      continue;
    }
    ++i;
    while (i < f.size() && isFlagChar(f[i])) ++i;
    while (i < f.size() && isDigit(f[i])) ++i;
    if (i < f.size() && f[i] == '.') {
      ++i;
      while (i < f.size() && isDigit(f[i])) ++i;
    }
    while (i < f.size() && std::string_view("Lhjltz").find(f[i]) != std::string_view::npos) ++i;
    if (i >= f.size()) return false;
    char conv = f[i++];
    if (++count == n)
      return std::string_view("AEFGXadefgioux").find(conv) != std::string_view::npos;
  }
  return false;
}

// Whether value argument k (from 0) of a literal format is read as a number.
bool formatArgIsNumeric(const Node* fmt, size_t k) {
  // pos counts the value arguments used so far, and a * for width or precision uses one of its
  // own. For "%*.3f|%s" argument 0 is the width and argument 1 goes to f, both numeric; argument 2
  // goes to s and is not.
  if (!fmt || fmt->kind() != nkString) return false;
  const std::string& f = fmt->strVal();
  size_t pos = 0;
  for (size_t i = 0; i < f.size();) {
    if (f[i] != '%') {
      ++i;
      continue;
    }
    if (i + 1 < f.size() && f[i + 1] == '%') {
      i += 2;
      continue;
    }
    ++i;
    while (i < f.size() && isFlagChar(f[i])) ++i;
    bool starWidth = false, starPrec = false;
    if (i < f.size() && f[i] == '*') {
      starWidth = true;
      ++i;
    } else {
      while (i < f.size() && isDigit(f[i])) ++i;
    }
    if (i < f.size() && f[i] == '.') {
      ++i;
      if (i < f.size() && f[i] == '*') {
        starPrec = true;
        ++i;
      } else {
        while (i < f.size() && isDigit(f[i])) ++i;
      }
    }
    if (i >= f.size() || std::string_view("EFGXcdefgiosux").find(f[i]) == std::string_view::npos)
      return false;
    char conv = f[i++];
    // The counter moves only when a star was present, since the right side of && is skipped
    // otherwise. Width, precision and value must be tested in this order, the order in which the
    // arguments are taken.
    if (starWidth && pos++ == k) return true;
    if (starPrec && pos++ == k) return true;
    if (pos++ == k) return std::string_view("EFGXdefgioux").find(conv) != std::string_view::npos;
  }
  return false;
}

// ---- The reason walker -------------------------------------------------------

bool isElemValue(const Node* e) {
  // One arm of a ternary is enough: `c ? a[i] : 0` counts as an element value, because a[i] may
  // reach the target unchanged.
  if (!e) return false;
  if (e->kind() == nkIndex) return true;
  if (e->kind() == nkTernary)
    return isElemValue(e->ternThen().get()) || isElemValue(e->ternElse().get());
  return false;
}

// One walker serves one body or pattern, while `c` is shared by all of them. Two sets in `c`
// follow the flow of control: `safe` holds variables known to be initialised at this point,
// `dualFree` those known to hold a computed number. The rest, such as deps, taintCopy, taintOrigin
// and stringObs, only collects facts that the closing steps combine. A verdict taken away during
// the walk is not given back.
struct Walker {
  ArrayValueCtx& c;
  ScopeCtx scope;
  // Outside a record rule (or where a getline may read past an operand), NR
  // and FNR may still hold the text an operand or -v gave them.
  bool counterMayKeepText = true;

  bool keepsCounterText(const Node* e) const {
    return counterMayKeepText && e && e->kind() == nkVar &&
           (e->varName() == "NR" || e->varName() == "FNR");
  }

  Key resolve(std::string_view name) const { return fnVarKey(resolveVarRef(scope, name)); }
  bool plain(const Node* e) const { return isPlainNumericExpr(e, c.res); }
  bool pure(const Node* e) const { return isPureNumericExpr(e, c.res); }
  const FuncInfo* knownCallee(const Node* call) const {
    return call->callIsBuiltin() ? nullptr : c.res.functions.find(call->callName());
  }

  // Keeps what both sets have. erase returns the next valid iterator, so the loop must not advance
  // past it a second time.
  void restrictTo(KeySet& set, const KeySet& keep) {
    for (auto it = set.begin(); it != set.end();)
      it = keep.count(*it) ? std::next(it) : set.erase(it);
  }
  void dropGlobals(KeySet& set) {
    for (auto it = set.begin(); it != set.end();)
      it = isGlobalKey(*it) ? set.erase(it) : std::next(it);
  }

  // Statements and expressions in evaluation order. Kinds without a rule of
  // their own, and the operator kinds whose rule acts before their operands,
  // continue on an explicit stack, so long chains cost no native stack.
  void walk(const Node* root) {
    std::vector<const Node*> work{root};
    auto pushKids = [&work](const Node* n) {
      // Children go on the stack in reverse, so they are popped in evaluation order. The flow
      // facts would be wrong if a later operand were handled before an earlier one.
      size_t at = work.size();
      forEachChild(n, [&work](const Node* ch) { work.push_back(ch); });
      std::reverse(work.begin() + std::ptrdiff_t(at), work.end());
    };
    while (!work.empty()) {
      const Node* n = work.back();
      work.pop_back();
      if (!n) continue;
      switch (n->kind()) {
        case nkIf:
          walkIf(n);
          break;
        case nkWhile:
          walkWhile(n);
          break;
        case nkForC:
          walkForC(n);
          break;
        case nkForIn:
          walkForIn(n);
          break;
        case nkDoWhile:
          killLoopDualFree({n->dwBody().get(), n->dwCond().get()});
          // The stack works last in, first out: the condition goes on first so that the body is
          // walked before it.
          work.push_back(n->dwCond().get());
          work.push_back(n->dwBody().get());
          break;
        case nkPrint:
          walkPrint(n);
          break;
        case nkPrintf:
          walkPrintf(n);
          break;
        case nkGetline:
          walkGetline(n);
          break;
        case nkReturn: {
          const Node* v = n->retVal().get();
          // Only a bare `return x` hands on the variable's own state, so only that form is judged
          // here. A parameter that may be unset taints the function's result. Whether the result
          // is pure is decided apart, in checkReturnPurity.
          if (v && v->kind() == nkVar) {
            Key k = resolve(v->varName());
            if (isGlobalKey(k) && !c.safe.count(k))
              dqNumeric(c, k, "returned directly (bare return value)");
            if (!scope.funcName.empty()) noteUninitParamCopy(returnKey(scope.funcName), k);
          }
          work.push_back(v);
          break;
        }
        case nkDelete:
          // The name stands for an array, so it cannot live as a native number. The verdict on its
          // elements is not touched by a delete.
          dqNumeric(c, resolve(n->delArr()), "delete target array");
          pushKids(n);
          break;
        case nkIndex:
          walkIndexRead(n);
          break;
        case nkBinary:
          switch (n->binOp()) {
            case boLt:
            case boLe:
            case boGt:
            case boGe:
            case boEq:
            case boNe: {
              // Comparing with a string literal is a comparison of texts, so the other side is
              // read in its text form: `x == "a"` observes x. Two variables compared with each
              // other are not observed here.
              const Node* l = n->binL().get();
              const Node* r = n->binR().get();
              if (l && l->kind() == nkString) observe(r);
              if (r && r->kind() == nkString) observe(l);
              break;
            }
            default:
              break;
          }
          pushKids(n);
          break;
        case nkConcat:
          // observe() stops at a nested concatenation, so each node speaks only for its direct
          // operands: in `a b c` the outer node notes c and the inner one a and b. A long chain is
          // thus handled in time proportional to its length.
          observe(n->catL().get());
          observe(n->catR().get());
          pushKids(n);
          break;
        case nkMatch:
          observe(n->matchL().get());
          observe(n->matchR().get());
          pushKids(n);
          break;
        case nkPreIncr:
        case nkPreDecr:
        case nkPostIncr:
        case nkPostDecr: {
          // An increment or decrement reads the variable as a number and stores a number, so
          // afterwards it is assigned and initialised, even if it was unset before. An element as
          // target goes on to the rule for element reads, which judges its subscripts.
          const Node* t = n->incrTarget().get();
          if (t && t->kind() == nkVar) {
            Key k = resolve(t->varName());
            c.assigned.insert(k);
            c.safe.insert(k);
          }
          work.push_back(t);
          break;
        }
        case nkAssign:
          work.push_back(walkAssign(n));
          break;
        case nkCall:
          if (n->callIsBuiltin())
            walkBuiltinCall(n);
          else if (c.res.functions.contains(n->callName()))
            walkUserCall(n);
          // The arguments are walked here and not put on the stack: they are evaluated before the
          // call, so afterCall may only drop facts once they have been handled.
          for (const NodeRef& a : n->callArgs()) walk(a.get());
          if (!n->callIsBuiltin()) afterCall(n);
          break;
        case nkInvoke:
          forEachChild(n, [this](const Node* ch) { walk(ch); });
          afterCall(n);
          break;
        case nkLambda: {
          // The body runs later, any number of times: nothing known here
          // holds there, and nothing it makes holds here.
          KeySet s0 = std::move(c.safe), d0 = std::move(c.dualFree);
          // A set that has been moved from is valid but its content is unspecified, so both are
          // cleared explicitly before the body is walked.
          c.safe.clear();
          c.dualFree.clear();
          forEachChild(n, [this](const Node* ch) { walk(ch); });
          c.safe = std::move(s0);
          c.dualFree = std::move(d0);
          break;
        }
        case nkGetval: {
          const Node* t = n->gvTarget().get();
          // What is received may be of any type. A variable loses its own verdict and its place in
          // dualFree; for an element the array's element verdict goes instead.
          if (t && t->kind() == nkVar) {
            Key k = resolve(t->varName());
            dqNumeric(c, k, "getval target");
            c.dualFree.erase(k);
          } else if (t && t->kind() == nkIndex) {
            dqValue(c, resolve(t->idxArr()), "getval target");
          }
          pushKids(n);
          break;
        }
        case nkHatch:
          // A hatched function receives the text of each argument.
          if (n->hatchIsFn())
            if (const FuncInfo* f = c.res.functions.find(n->hatchNs())) {
              // A copy of the names, because dqNumeric can add entries to the record while the
              // loop runs.
              const StrList params = f->params;
              for (size_t j = 0; j < params.size() && j < n->hatchArgs().size(); ++j)
                dqNumeric(c, fnVarKey(n->hatchNs(), params[j]),
                          "hatch argument (received as text)");
            }
          pushKids(n);
          break;
        case nkSelect:
          for (const SelectGuard& g : n->selGuards())
            if (!g.sgBind.empty()) {
              Key k = resolve(g.sgBind);
              dqNumeric(c, k, "select bind target");
              c.dualFree.erase(k);
            }
          pushKids(n);
          break;
        case nkLet:
        case nkLocal:
        case nkStatic:
          // A declaration without a value does not count as an assignment. A variable that gets
          // none anywhere else is later turned down by disqualifyNeverAssigned.
          if (n->declInit()) {
            // `let x = v` assigns like `x = v`.
            walkScalarAssign(resolve(n->declName()), true, n->declInit().get());
            work.push_back(n->declInit().get());
            break;
          }
          pushKids(n);
          break;
        default:
          pushKids(n);
          break;
      }
    }
  }

  // After a non-built-in call: the callee may have given any global another
  // value, so none is still known to hold a pure number; a call this
  // analysis does not follow may also have stored into arrays passed to it
  // or left a global uninitialised.
  void afterCall(const Node* n) {
    // Done for known callees as well: they are walked separately, and which globals they assign is
    // not looked up here. A known callee leaves `safe` alone, since initialised and holding a
    // computed number are separate facts.
    dropGlobals(c.dualFree);
    if (!isUnmodelledCall(n, c.res)) return;
    dropGlobals(c.safe);
    const NodeList& args = n->kind() == nkInvoke ? n->invArgs() : n->callArgs();
    for (const NodeRef& a : args)
      if (a && a->kind() == nkVar) {
        Key k = resolve(a->varName());
        VarKind kind = kindOf(c, k);
        if (kind == vkArray || kind == vkConflict)
          dqValue(c, k, "array passed to an unmodelled call");
      }
  }

  // An else-if chain is followed in a loop; the facts of each then-branch
  // are met with what the rest of the chain leaves.
  void walkIf(const Node* n) {
    std::vector<std::pair<KeySet, KeySet>> thens;
    for (const Node* x = n;;) {
      walk(x->ifCond().get());
      // Saved after the condition has been walked, so facts the condition established hold in the
      // branch and in the rest of the chain alike. What the branch adds is stored in `thens` and
      // does not leak into the else part.
      KeySet s0 = c.safe, d0 = c.dualFree;
      walk(x->ifThen().get());
      thens.emplace_back(std::move(c.safe), std::move(c.dualFree));
      c.safe = std::move(s0);
      c.dualFree = std::move(d0);
      const Node* e = x->ifElse().get();
      if (e && e->kind() == nkIf) {
        x = e;
        continue;
      }
      walk(e);
      break;
    }
    // A fact holds after the if only when each way through it agrees. `if (c) x = 1; else y = 1`
    // leaves neither x nor y known; with `x = 1` in both branches x is. Without an else, the facts
    // from before the branches stand in for it, so those gained in a then-branch are dropped.
    for (const auto& [s1, d1] : thens) {
      restrictTo(c.safe, s1);
      restrictTo(c.dualFree, d1);
    }
  }

  void walkWhile(const Node* n) {
    // The condition is evaluated again after each pass, so facts the body may destroy have to go
    // before the condition is walked. The body may also not run at all: its gains are undone by
    // restoring the sets, which were saved after this removal and so keep what it took out.
    killLoopDualFree({n->whCond().get(), n->whBody().get()});
    walk(n->whCond().get());
    KeySet s0 = c.safe, d0 = c.dualFree;
    walk(n->whBody().get());
    c.safe = std::move(s0);
    c.dualFree = std::move(d0);
  }

  void walkForC(const Node* n) {
    walk(n->fcInit().get());
    // The first part runs once, before the loop, so its facts are there to be tested: in `for (i =
    // 0; i < n; i++) i = s` the first part puts i into dualFree, and the assignment in the body
    // takes it out again before the condition is looked at.
    killLoopDualFree({n->fcCond().get(), n->fcBody().get(), n->fcPost().get()});
    walk(n->fcCond().get());
    KeySet s0 = c.safe, d0 = c.dualFree;
    walk(n->fcBody().get());
    walk(n->fcPost().get());
    c.safe = std::move(s0);
    c.dualFree = std::move(d0);
  }

  void walkForIn(const Node* n) {
    Key v = resolve(n->fiVar());
    // The loop variable receives keys, which are strings, so it can be no native number. It also
    // leaves dualFree before the sets are saved, so restoring them after the loop does not bring
    // it back.
    dqNumeric(c, v, "for-in loop variable");
    killLoopDualFree({n->fiBody().get()});
    c.dualFree.erase(v);
    KeySet s0 = c.safe, d0 = c.dualFree;
    walk(n->fiBody().get());
    c.safe = std::move(s0);
    c.dualFree = std::move(d0);
  }

  // Variables a later pass of the loop may overwrite with something other
  // than a pure number leave dualFree before the loop.
  void killLoopDualFree(std::initializer_list<const Node*> parts) {
    if (c.dualFree.empty()) return;
    // The walk goes through the body once, but the program may run it many times. With `x = 1;
    // while (c) { print x; x = $1 }` the print sees the number 1 on the first pass and the text of
    // a field on the second. Removing x beforehand makes the single walk hold for each pass.
    KeySet kills;
    bool killGlobals = false;
    for (const Node* part : parts) {
      walkPreOrder(part, [&](const Node* x) {
        switch (x->kind()) {
          case nkAssign: {
            const Node* t = x->asgnTarget().get();
            // Judged by the form of the value alone: `x = y` removes x even when y is known to
            // hold a computed number. That loses a fact at worst. Compound assignments do not
            // remove anything.
            if (t && t->kind() == nkVar && x->asgnOp() == aoAssign && !pure(x->asgnValue().get()))
              kills.insert(resolve(t->varName()));
            break;
          }
          case nkLet:
          case nkLocal:
          case nkStatic:
            if (x->declInit() && !pure(x->declInit().get())) kills.insert(resolve(x->declName()));
            break;
          case nkForIn:
            kills.insert(resolve(x->fiVar()));
            break;
          case nkGetline: {
            const Node* t = x->glTarget().get();
            if (t && t->kind() == nkVar) kills.insert(resolve(t->varName()));
            break;
          }
          case nkGetval: {
            const Node* t = x->gvTarget().get();
            if (t && t->kind() == nkVar) kills.insert(resolve(t->varName()));
            break;
          }
          case nkSelect:
            for (const SelectGuard& g : x->selGuards())
              if (!g.sgBind.empty()) kills.insert(resolve(g.sgBind));
            break;
          case nkInvoke:
            killGlobals = true;
            break;
          case nkCall:
            if (!x->callIsBuiltin()) {
              killGlobals = true;
            } else if ((x->callName() == "gsub" || x->callName() == "sub") &&
                       x->callArgs().size() >= 3) {
              // Substitution leaves text in its third argument. The other built-ins are not taken
              // to change a scalar here.
              const Node* t = x->callArgs()[2].get();
              if (t && t->kind() == nkVar) kills.insert(resolve(t->varName()));
            }
            break;
          default:
            break;
        }
        return true;
      });
    }
    for (auto it = c.dualFree.begin(); it != c.dualFree.end();) {
      bool drop = kills.count(*it) || (killGlobals && isGlobalKey(*it));
      it = drop ? c.dualFree.erase(it) : std::next(it);
    }
  }

  void walkPrint(const Node* n) {
    for (const NodeRef& ar : n->prArgs()) {
      const Node* a = ar.get();
      if (a && a->kind() == nkVar) {
        Key k = resolve(a->varName());
        // Only a global is turned down on the spot, with a reason that promoteOverrideGuards
        // recognises. A parameter or local is left to observe() and to the closing steps.
        if (isGlobalKey(k) && !c.safe.count(k) && !c.dualFree.count(k))
          dqNumeric(c, k, "printed directly (bare print argument)");
      }
      observe(a);
      walk(a);
    }
    walk(n->prTarget().get());
  }

  void walkPrintf(const Node* n) {
    const NodeList& args = n->pfArgs();
    if (!args.empty()) {
      const Node* fmt = args[0].get();
      // The format is always used as text, so variables in it lose their eligibility at once,
      // locals included.
      expose(fmt, "printf format string");
      observe(fmt);
      // Walked like every other expression: an assignment inside it is one.
      walk(fmt);
      for (size_t b = 1; b < args.size(); ++b) {
        const Node* a = args[b].get();
        // The two format tests count differently: convIsNumeric takes conversions from 1,
        // formatArgIsNumeric value arguments from 0, hence b and b - 1. In `printf "%d %s", n, s`
        // the value n at b = 1 is read as a number and stays untouched, while s at b = 2 is
        // exposed if it is a global not known to be initialised, and is observed.
        bool numericConv = convIsNumeric(n, b);
        if (a && a->kind() == nkVar && !numericConv) {
          Key k = resolve(a->varName());
          if (isGlobalKey(k) && !c.safe.count(k) && !c.dualFree.count(k))
            dqNumeric(c, k, "printf argument, exposed directly");
        }
        if (!(numericConv || formatArgIsNumeric(fmt, b - 1))) observe(a);
        walk(a);
      }
    }
    walk(n->pfTarget().get());
  }

  void walkGetline(const Node* n) {
    const Node* t = n->glTarget().get();
    if (t) {
      // What is read is input text, even when it looks like a number, so the target cannot be a
      // native number and is no longer known to hold a computed one.
      if (t->kind() == nkVar) {
        Key k = resolve(t->varName());
        dqNumeric(c, k, "getline target");
        c.dualFree.erase(k);
      } else if (t->kind() == nkIndex) {
        dqValue(c, resolve(t->idxArr()), "getline target (STRNUM value)");
      }
      walk(t);
    }
    walk(n->glSource().get());
  }

  void walkIndexRead(const Node* n) {
    // Being subscripted shows that the name is an array, so it is ruled out as a scalar number.
    // Its elements are judged apart, by what is stored in them.
    dqNumeric(c, resolve(n->idxArr()), "array name");
    for (const NodeRef& sr : n->idxIndices()) {
      const Node* s = sr.get();
      bool observed = false;
      // A subscript is turned into a text key, and there an unset variable differs from 0: `a[x]`
      // with x unset uses the empty key, not "0". A variable is therefore observed unless it is
      // proven to be set. Each subscript of `a[i,j]` is judged by itself.
      if (s && s->kind() == nkVar) {
        Key k = resolve(s->varName());
        if (isGlobalKey(k) && !c.safe.count(k) && !c.dualFree.count(k))
          dqNumeric(c, k, "used as array subscript");
        observed =
            !((c.poolArrOn && c.poolProven.count(k)) || c.safe.count(k) || c.dualFree.count(k));
      } else if (s && s->kind() == nkIndex) {
        // An absent element used as a subscript would also give the empty key, so it is observed
        // unless the read is known to find a value. Other expressions are simply walked, and their
        // own rules observe what they read as text.
        observed = !(c.cleanReads.count(s) || (c.poolArrOn && c.poolProvenReads.count(s)));
      }
      if (observed) observe(s);
      walk(s);
    }
  }

  // A chain a b c ... nests on the left: walked along its spine so that
  // each operand is observed once and a long chain costs no deep stack.
  void walkConcat(const Node* n) {
    std::vector<const Node*> spine;
    for (const Node* x = n; x && x->kind() == nkConcat; x = x->catL().get()) spine.push_back(x);
    for (const Node* x : spine) {
      observe(x->catL().get());
      observe(x->catR().get());
    }
    walk(spine.back()->catL().get());
    for (auto it = spine.rbegin(); it != spine.rend(); ++it) walk((*it)->catR().get());
  }

  void observe(const Node* root) {
    // Records the names whose text form may be read, without turning anything down yet; the
    // closing steps decide together with the taint. Operators without a rule here are searched
    // too, so `print x + 1` marks x, which errs on the side of caution.
    walkPreOrder(root, [this](const Node* e) {
      switch (e->kind()) {
        case nkVar: {
          Key k = resolve(e->varName());
          // A variable that holds a computed number has no other text form than that of its
          // number, so reading it as text tells nothing new.
          if (c.dualFree.count(k)) return false;
          // Kept apart from stringObs because the state at this point matters: here the variable
          // may still be unset when its text is read, which the later steps answer with a
          // disqualification or a sentinel.
          if (!c.safe.count(k)) c.uninitStringRead.insert(k);
          c.stringObs.insert(std::move(k));
          return false;
        }
        case nkField:
          return false;
        case nkIndex:
          if (!c.cleanReads.count(e)) c.stringObs.insert(resolve(e->idxArr()));
          return false;
        // Walking these observes their operands, at the point they are read.
        case nkConcat:
        case nkMatch:
          return false;
        case nkCall: {
          const std::string& name = e->callName();
          const NodeList& args = e->callArgs();
          if (e->callIsBuiltin()) {
            if (isNumericBuiltin(name)) return false;
            bool fmt = name == "printf" || name == "sprintf";
            for (size_t i = 0; i < args.size(); ++i) {
              // Positions read as numbers are skipped: the start and length of substr, and
              // arguments that meet a numeric conversion. Argument 0 is always observed, being the
              // text or the format.
              if (i > 0 && (name == "substr" || convIsNumeric(e, i) ||
                            (fmt && formatArgIsNumeric(args[0].get(), i - 1))))
                continue;
              observe(args[i].get());
            }
            return false;
          }
          if (c.res.functions.contains(name)) {
            // Reading the result of a known function as text is noted on its return key, from
            // where it runs back through the copies to what the function returns. The arguments
            // are not observed, since the caller sees only the result.
            c.stringObs.insert(returnKey(name));
            return false;
          }
          return true;
        }
        default:
          return true;
      }
    });
  }

  void expose(const Node* root, std::string_view why) {
    // Harsher than observe(): each variable found loses its eligibility at once, locals too,
    // whatever `safe` and `dualFree` say. Element reads end the search, because they concern the
    // array's elements, which observe() takes care of.
    walkPreOrder(root, [&](const Node* e) {
      switch (e->kind()) {
        case nkVar:
          dqNumeric(c, resolve(e->varName()), why);
          return false;
        case nkField:
        case nkIndex:
          return false;
        case nkCall:
          if (e->callIsBuiltin() && !isNumericBuiltin(e->callName())) {
            const NodeList& args = e->callArgs();
            // Applies the same exceptions for numeric positions as observe(), so `substr(s, i, n)`
            // exposes s and spares i and n.
            for (size_t i = 0; i < args.size(); ++i)
              if (i == 0 || !(e->callName() == "substr" || convIsNumeric(e, i)))
                expose(args[i].get(), why);
            return false;
          }
          return true;
        default:
          return true;
      }
    });
  }

  // ---- Built-in and user calls ----

  void walkBuiltinCall(const Node* n) {
    const std::string& name = n->callName();
    const NodeList& args = n->callArgs();
    if (!isNumericBuiltin(name)) {
      bool fmt = name == "printf" || name == "sprintf";
      std::string why = "argument to " + name + "()";
      for (size_t i = 0; i < args.size(); ++i) {
        // Both expose() and observe() are applied to what remains: the first settles variables
        // given to the built-in directly, the second notes arrays and function results whose text
        // form is read.
        if ((name == "substr" && i > 0) || convIsNumeric(n, i) ||
            (fmt && i > 0 && formatArgIsNumeric(args[0].get(), i - 1)))
          continue;
        expose(args[i].get(), why);
        observe(args[i].get());
      }
    }
    auto argIs = [&](size_t i, NodeKind k) {
      return i < args.size() && args[i] && args[i]->kind() == k;
    };
    // Built-ins that write through an argument need a rule for the array they write to, as
    // expose() does not look at elements. A plain variable as the target of sub or gsub needs
    // none: it is one of the arguments and was exposed above.
    if (name == "split" && args.size() > 1 && argIs(1, nkVar)) {
      dqValue(c, resolve(args[1]->varName()),
              "split() target (STRNUM values, original text preserved)");
    } else if ((name == "gsub" || name == "sub") && args.size() > 2 && argIs(2, nkIndex)) {
      dqValue(c, resolve(args[2]->idxArr()), "sub()/gsub() target (string result)");
    } else if (name == "_vec_load" && args.size() == 4 && argIs(2, nkVar)) {
      dqValue(c, resolve(args[2]->varName()),
              "_vec_load() view (boxed AwkArray required for exact 64-bit lanes)");
    } else if (name == "_vec_store" && args.size() == 3 && argIs(0, nkVar)) {
      dqValue(c, resolve(args[0]->varName()),
              "_vec_store() view (boxed AwkArray required for exact 64-bit lanes)");
    }
  }

  // Sorts the positions into `seen`, where an initialised variable arrived, and `unsafe`, where an
  // array or a possibly unset variable did. `safe` is read as it stands at the call, so this has
  // to run while the walk is at that point. Other arguments leave no mark, as collectNumericParams
  // judges them by their form.
  void noteBareArgs(const Node* n, const FuncInfo& f) {
    const std::string& fn = n->callName();
    size_t np = f.params.size();
    // A call with named arguments spoils all positions of the callee, since the loop below matches
    // arguments by place.
    if (hasNamedArgs(n)) {
      for (size_t j = 0; j < np; ++j) c.bareArgUnsafe.insert(paramKey(fn, j));
      return;
    }
    const NodeList& args = n->callArgs();
    for (size_t j = 0; j < np && j < args.size(); ++j) {
      const Node* a = args[j].get();
      if (!a || pure(a) || !isBareVarArg(a)) continue;
      Key r = resolve(a->varName());
      if (kindOf(c, r) == vkArray)
        c.bareArgUnsafe.insert(paramKey(fn, j));
      else if (c.safe.count(r))
        c.bareArgSeen.insert(paramKey(fn, j));
      else
        c.bareArgUnsafe.insert(paramKey(fn, j));
    }
  }

  void walkUserCall(const Node* n) {
    const std::string& fn = n->callName();
    const FuncInfo& f = *c.res.functions.find(fn);
    const StrList params = f.params;  // the record may grow while we walk
    noteBareArgs(n, f);
    const NodeList& args = n->callArgs();
    std::vector<int64_t> slots = argsOfParams(n, params);
    for (size_t j = 0; j < params.size(); ++j) {
      Key p = fnVarKey(fn, params[j]);
      const Node* a = slots[j] >= 0 ? nthOrNull(args, size_t(slots[j])) : nullptr;
      if (!a) continue;  // a missing parameter (collectMissingParams)
      // The parameter and the caller's variable are one and the same storage here, so neither can
      // be turned into a separate native number. No dependency is needed, as both sides are turned
      // down directly.
      if (isByRefParam(c.res, fn, params[j]) && kindOf(c, p) != vkArray) {
        dqNumeric(c, p, "inout/alias parameter is a caller-visible reference");
        if (a->kind() == nkVar && !isNumericSpecial(a->varName()))
          dqNumeric(c, resolve(a->varName()), "passed to an inout/alias parameter");
        continue;
      }
      if (kindOf(c, p) == vkArray) {
        checkIntentArrayParam(fn, j, p);
        if (a->kind() == nkVar) {
          Key s = resolve(a->varName());
          // An array is passed by reference, so caller and callee see the same elements. The pairs
          // go both ways: a bad store on either side takes away the element verdict of the other,
          // and so do taint and observation.
          c.deps.emplace_back(p, s);
          c.deps.emplace_back(s, p);
          c.taintCopy.emplace_back(p, s);
          c.taintCopy.emplace_back(s, p);
        }
        continue;
      }
      // Every argument actually passed counts, even at positions that some
      // other call leaves out.
      c.assigned.insert(p);
      // The order of the tests matters. The plain test near the end also accepts variables,
      // element reads and known calls, so these must be caught before it to get their copies
      // recorded.
      if (a->kind() == nkString) {
        dqNumeric(c, p, "passed a STRING literal argument at a call site");
      } else if (isHugeIntLiteral(a)) {
        // A double holds every integer exactly only up to 2^53: 9007199254740993, which is 2^53 +
        // 1, would become 9007199254740992 as a native number.
        dqNumeric(c, p, "passed an integer literal at/beyond 2^53 at a call site");
      } else if (keepsCounterText(a)) {
        dqNumeric(c, p, "passed NR or FNR, which may keep an operand's text");
      } else if (a->kind() == nkVar) {
        if (isNumericSpecial(a->varName())) continue;
        Key s = resolve(a->varName());
        // For a parameter the node-pool analysis has proven, the verdict on the variable passed in
        // is not carried over. The copy is still recorded, so an observation of the parameter
        // reaches the variable.
        if (!c.poolProven.count(p)) c.deps.emplace_back(p, s);
        c.taintCopy.emplace_back(p, s);
        noteUninitCopySource(s);
        noteUninitParamCopy(p, s);
      } else if (a->kind() == nkCall && knownCallee(a)) {
        addValueDeps(a, p);
        c.taintCopy.emplace_back(p, returnKey(a->callName()));
      } else if (isElemValue(a)) {
        // An element read may give an unset value when the key is absent, so the parameter becomes
        // an origin of taint. Being read as text as well will then cost it its eligibility.
        c.taintOrigin.insert(p);
        addElemCopies(a, p);
        addValueDeps(a, p);
      } else if (plain(a)) {
        addValueDeps(a, p);
      } else {
        dqNumeric(c, p, "passed a non-pure-numeric argument at a call site");
      }
      addPassThroughCopies(a, p);
    }
  }

  void checkIntentArrayParam(const std::string& fn, size_t j, const Key& p) {
    // The list of modes may be shorter than the list of parameters; positions beyond its end have
    // no annotation to check.
    const FuncInfo* f = c.res.functions.find(fn);
    if (f && j < f->paramModes.size() && f->paramModes[j] != pmDefault)
      dqValue(c, p, "intent-annotated array parameter is a boxed value boundary");
  }

  // ---- Assignments ----

  // The rule of an assignment before its value is walked; returns the
  // value, which the caller walks next.
  const Node* walkAssign(const Node* n) {
    const Node* t = n->asgnTarget().get();
    const Node* v = n->asgnValue().get();
    if (t && t->kind() == nkVar) {
      walkScalarAssign(resolve(t->varName()), n->asgnOp() == aoAssign, v);
    } else if (t && t->kind() == nkIndex) {
      walkElemAssign(n);
    } else if (t && t->kind() == nkField) {
      // Assigning to a field stores text in the record, so the value is exposed and observed. The
      // expression that picks the field is walked first.
      walk(t->fldExpr().get());
      expose(v, "field assign value");
      observe(v);
    } else {
      walk(t);
    }
    return v;
  }

  void walkScalarAssign(const Key& r, bool isPlain, const Node* v) {
    c.assigned.insert(r);
    bool fromDualFree = false;
    // dualFree is brought up to date before the value is classified: a copy of a variable in the
    // set joins it, a pure value joins it and any other plain assignment leaves it. After `y = 1;
    // x = y` both are in the set. fromDualFree is remembered because x may be y itself.
    if (isPlain && v && v->kind() == nkVar && c.dualFree.count(resolve(v->varName()))) {
      fromDualFree = true;
      c.dualFree.insert(r);
    } else if (isPlain) {
      if (pure(v))
        c.dualFree.insert(r);
      else
        c.dualFree.erase(r);
    } else {
      c.dualFree.insert(r);
    }
    // A compound assignment is treated as computing a number, so the target is initialised from
    // here on and depends on nothing: no pair is recorded for the right-hand side.
    if (!isPlain) {
      c.safe.insert(r);
      return;
    }
    bool elem = isElemValue(v);
    // When the element reads are all known to find a number, there is no unset value to fear and
    // the assignment starts no taint. The dependency on the array is still added further down.
    bool elemClean = elem && allElemReadsClean(v);
    if (elem && !elemClean) {
      c.taintOrigin.insert(r);
      addElemCopies(v, r);
    }
    if (keepsCounterText(v)) {
      // Two separate facts: the variable has certainly been given a value, so it is safe, but that
      // value may be text, so it cannot be a native number.
      c.safe.insert(r);
      dqNumeric(c, r, "assigned NR or FNR, which may keep an operand's text");
    } else if (v && v->kind() == nkVar && isNumericSpecial(v->varName())) {
      c.safe.insert(r);
    } else if (v && v->kind() == nkVar) {
      Key s = resolve(v->varName());
      c.deps.emplace_back(r, s);
      // The source is known to hold a computed number at this point, so neither taint nor an unset
      // value can come over. Otherwise the copy is recorded and the source is checked for being
      // unset. The dependency above is added in both cases.
      if (fromDualFree) {
        c.safe.insert(r);
      } else {
        c.taintCopy.emplace_back(r, s);
        noteUninitCopySource(s);
        noteUninitParamCopy(r, s);
      }
      if (c.safe.count(s)) c.safe.insert(r);
    } else if (v && v->kind() == nkString) {
      dqNumeric(c, r, "assigned STRING literal");
    } else if (v && v->kind() == nkCall && knownCallee(v)) {
      addValueDeps(v, r);
      c.taintCopy.emplace_back(r, returnKey(v->callName()));
    } else if (plain(v)) {
      // For `x = y + 1` this adds nothing, as addSourceDeps stops at arithmetic: whatever y holds,
      // the sum is a new number. For `x = c ? y : 2` it adds the dependency of x on y.
      addValueDeps(v, r);
    } else {
      dqNumeric(c, r, "assigned non-pure-numeric expression");
    }
    addPassThroughCopies(v, r);
    // Done last because only now the whole value has been classified. A value not covered here
    // leaves `safe` as it was: a variable that was initialised before stays so.
    if (pure(v) || elemClean) c.safe.insert(r);
  }

  void walkElemAssign(const Node* n) {
    const Node* t = n->asgnTarget().get();
    const Node* v = n->asgnValue().get();
    // The target is walked like a read, so its subscripts are observed and its name is marked as
    // an array. This also holds for compound assignments, which end right after it without any
    // mark on the elements.
    walk(t);
    Key r = resolve(t->idxArr());
    if (n->asgnOp() != aoAssign) return;
    if (keepsCounterText(v)) {
      dqValue(c, r, "assigned NR or FNR, which may keep an operand's text");
    } else if (v && v->kind() == nkVar) {
      if (isNumericSpecial(v->varName())) return;
      Key s = resolve(v->varName());
      // The key of an array stands for all its elements together, so one variable stored in one
      // place ties the whole array to that variable's verdict.
      c.deps.emplace_back(r, s);
      c.taintCopy.emplace_back(r, s);
      noteUninitParamCopy(r, s);
      noteUninitGlobalIntoElem(r, s);
    } else if (v && v->kind() == nkString) {
      dqValue(c, r, "assigned STRING literal");
    } else if (v && v->kind() == nkCall && knownCallee(v)) {
      addValueDeps(v, r);
      c.taintCopy.emplace_back(r, returnKey(v->callName()));
    } else if (isElemValue(v) && !allElemReadsClean(v)) {
      // Reads known to be clean do not come here but fall through to the plain case below, which
      // records the same dependency without starting taint.
      c.taintOrigin.insert(r);
      addElemCopies(v, r);
      addValueDeps(v, r);
    } else if (plain(v)) {
      addValueDeps(v, r);
    } else {
      dqValue(c, r, "assigned non-pure-numeric expression");
    }
    addPassThroughCopies(v, r);
  }

  // A ternary arm or the value of an inner assignment reaches the target
  // unchanged: a copy like a direct one, so taint and string observation
  // follow it too.
  void addPassThroughCopies(const Node* v, const Key& r) {
    // Direct copies have been recorded by the caller, so only a ternary or an inner assignment is
    // followed. For `x = c ? y : a[i]`, with y not known to be a computed number, the pairs (x, y)
    // and (x, a) are added and x becomes an origin of taint. The condition is not followed, as its
    // value does not reach x.
    if (!v || (v->kind() != nkTernary && v->kind() != nkAssign)) return;
    std::vector<const Node*> work{v};
    while (!work.empty()) {
      const Node* e = work.back();
      work.pop_back();
      if (!e) continue;
      switch (e->kind()) {
        case nkTernary:
          work.push_back(e->ternThen().get());
          work.push_back(e->ternElse().get());
          break;
        case nkAssign:
          // Only a plain inner assignment hands its right-hand side on; a compound one ends the
          // search here.
          if (e->asgnOp() == aoAssign) work.push_back(e->asgnValue().get());
          break;
        case nkVar: {
          if (isNumericSpecial(e->varName())) break;
          Key s = resolve(e->varName());
          if (c.dualFree.count(s)) break;
          c.taintCopy.emplace_back(r, s);
          noteUninitCopySource(s);
          noteUninitParamCopy(r, s);
          if (kindOf(c, r) == vkArray) noteUninitGlobalIntoElem(r, s);
          break;
        }
        case nkIndex:
          if (!c.cleanReads.count(e)) {
            c.taintOrigin.insert(r);
            c.taintCopy.emplace_back(r, resolve(e->idxArr()));
          }
          break;
        default:
          break;
      }
    }
  }

  // The sources a value derives from: variables, arrays of element reads
  // and the results of known callees; arithmetic makes a new number. For a
  // returned value (`forReturn`) built-ins and unknown callees add nothing.
  void addSourceDeps(const Node* root, const Key& key, bool forReturn) {
    walkPreOrder(root, [&](const Node* e) {
      switch (e->kind()) {
        // The result of an operator is a number of its own and does not inherit how the operands
        // are stored, so the search ends without a dependency.
        case nkUnary:
        case nkBinary:
          return false;
        case nkVar:
          if (keepsCounterText(e))
            dqRef(c, key, "given NR or FNR, which may keep an operand's text");
          else if (!isNumericSpecial(e->varName()))
            c.deps.emplace_back(key, resolve(e->varName()));
          return false;
        case nkIndex:
          c.deps.emplace_back(key, resolve(e->idxArr()));
          return false;
        case nkCall:
          if (!e->callIsBuiltin() && c.res.functions.contains(e->callName())) {
            c.deps.emplace_back(key, returnKey(e->callName()));
            return false;
          }
          if (forReturn) return false;
          return !(e->callIsBuiltin() && isCountBuiltin(e->callName()));
        case nkTernary:
          // The arms are followed by separate calls so that the condition is left out: it decides
          // which value is taken but is no part of it.
          addSourceDeps(e->ternThen().get(), key, forReturn);
          addSourceDeps(e->ternElse().get(), key, forReturn);
          return false;
        case nkAssign: {
          // `x = v` stands for x, whose own walk adds v's sources to it:
          // the propagation reaches them through x, and a chain of
          // assignments adds a pair per link instead of one per pair of
          // links.
          const Node* t = e->asgnTarget().get();
          if (e->asgnOp() != aoAssign || !t || t->kind() != nkVar || isNumericSpecial(t->varName()))
            return true;
          c.deps.emplace_back(key, resolve(t->varName()));
          return false;
        }
        default:
          return true;
      }
    });
  }
  void addValueDeps(const Node* e, const Key& key) { addSourceDeps(e, key, false); }
  void addReturnDeps(const Node* e, const Key& key) { addSourceDeps(e, key, true); }

  // Looks at the element reads alone: for `c ? a[0] : 1` the answer depends only on a[0]. Callers
  // ask it of values that isElemValue has accepted; a value without an element read at the top
  // gives false.
  bool allElemReadsClean(const Node* e) const {
    if (!e) return false;
    if (e->kind() == nkIndex) return c.cleanReads.count(e) != 0;
    if (e->kind() != nkTernary) return false;
    const Node* th = e->ternThen().get();
    const Node* el = e->ternElse().get();
    if (isElemValue(th) && !allElemReadsClean(th)) return false;
    return !isElemValue(el) || allElemReadsClean(el);
  }

  void addElemCopies(const Node* e, const Key& key) {
    if (!e) return;
    if (e->kind() == nkIndex) {
      c.taintCopy.emplace_back(key, resolve(e->idxArr()));
    } else if (e->kind() == nkTernary) {
      if (isElemValue(e->ternThen().get())) addElemCopies(e->ternThen().get(), key);
      if (isElemValue(e->ternElse().get())) addElemCopies(e->ternElse().get(), key);
    }
  }

  // The source is a parameter that some call leaves out, and nothing so far has given it a value.
  // For `q = p` in such a function, q may receive the unset value and so becomes an origin of
  // taint; after `p = 1` the same copy is harmless.
  void noteUninitParamCopy(const Key& dest, const Key& src) {
    if (c.missingParams.count(src) && !c.safe.count(src) && !c.dualFree.count(src))
      c.taintOrigin.insert(dest);
  }

  // An element given a global that may still be unset holds the unset
  // value: no sentinel travels with it, so the array counts as receiving an
  // uninitialised value (its string form is then observed only at a cost).
  void noteUninitGlobalIntoElem(const Key& arr, const Key& src) {
    if (isGlobalKey(src) && !c.safe.count(src) && !c.dualFree.count(src)) c.taintOrigin.insert(arr);
  }

  // Remembers globals that were copied while possibly unset. disqualifyUninitStringReads uses this
  // to pass a text read of the copy back to the global it came from.
  void noteUninitCopySource(const Key& k) {
    if (isGlobalKey(k) && !c.safe.count(k)) c.uninitCopySource.insert(k);
  }

  // ---- Return purity ----

  void checkReturnPurity(const Node* fnDef) {
    const std::string& fn = fnDef->fnName();
    if (!c.res.functions.contains(fn)) return;
    const Node* body = fnDef->fnBody().get();
    // A function that runs off its end gives back an unset value, which is neither plain number
    // nor plain text, so one such path is enough to make the result impure.
    if (!alwaysTerminates(body))
      disqualifyReturnPure(c.res, fn,
                           "not every path ends in an explicit return (implicit uninitialized dual "
                           "identity)");
    std::vector<const Node*> rets;  // nil for a bare return
    walkPreOrder(body, [&](const Node* x) {
      if (x->kind() != nkReturn) return true;
      // The value of a return is not searched any further; a bare return is stored as a null entry
      // and judged in the loop below.
      rets.push_back(x->retVal().get());
      return false;
    });
    Key R = returnKey(fn);
    for (const Node* e : rets) {
      if (!e) {
        disqualifyReturnPure(c.res, fn, "bare `return` (uninitialized dual identity)");
      } else if (isElemValue(e)) {
        // An element may be absent and then yields an unset value, so the return key becomes an
        // origin of taint. Through the copies recorded at the calls it reaches the variables that
        // receive the result.
        c.taintOrigin.insert(R);
        addElemCopies(e, R);
        addReturnDeps(e, R);
      } else if (isPureNumericResult(e, c.res)) {
        addReturnDeps(e, R);
        // Links the return key to what it hands on. With `return n` in f and `x = f()` the pairs
        // are (return of f, n) and (x, return of f), so a text read of x runs back to n, and taint
        // on n runs forward to x.
        if (e->kind() == nkVar && !isNumericSpecial(e->varName()))
          c.taintCopy.emplace_back(R, resolve(e->varName()));
        else if (e->kind() == nkCall && knownCallee(e))
          c.taintCopy.emplace_back(R, returnKey(e->callName()));
      } else {
        disqualifyReturnPure(c.res, fn, "returned a non-pure-numeric expression");
      }
    }
  }
};
}  // namespace

namespace {
// Tells rules that run for a record from the others. A rule without a pattern runs for each record
// and so belongs to the first group.
bool isRecordPattern(const Node* pat) {
  return !pat || pat->kind() == nkPatAlways || pat->kind() == nkPatExpr ||
         pat->kind() == nkPatRange;
}
}  // namespace

void runReasonWalks(const Node* program, ArrayValueCtx& c, const KeySet& numericParams) {
  // A single getline anywhere in the program, even inside a function, is enough to let NR and FNR
  // keep text in all rules. It has to be known before the first rule is walked.
  c.mainGetline = false;
  walkPreOrder(program, [&](const Node* n) {
    if (n->kind() == nkGetline) c.mainGetline = true;
    return !c.mainGetline;
  });
  for (const NodeRef& item : program->items()) {
    if (!item) continue;
    if (item->kind() == nkFunctionDef) {
      // Flow facts end with the body they were found in: functions and rules run in an order the
      // walk does not know, so nothing is carried from one item to the next. The collected facts
      // in `c` stay.
      c.safe.clear();
      c.dualFree.clear();
      const std::string& fn = item->fnName();
      for (const std::string& p : item->fnParams()) {
        Key r = fnVarKey(fn, p);
        // Parameters that always arrive as a number, or that the node-pool analysis has proven,
        // start out as initialised. They are not put into dualFree, as the number may come from a
        // variable of the caller.
        if (numericParams.count(r) || c.poolProven.count(r)) c.safe.insert(std::move(r));
      }
      ScopeCtx scope;
      scope.funcName = fn;
      scope.params = item->fnParams();
      // The third member keeps its default of true: a function may be called from any rule, so NR
      // and FNR have to be treated as possibly holding text.
      Walker w{c, std::move(scope)};
      w.walk(item->fnBody().get());
      w.checkReturnPurity(item.get());
    } else if (item->kind() == nkRule) {
      c.safe.clear();
      c.dualFree.clear();
      const bool keepsText = c.mainGetline || !isRecordPattern(item->rulePattern().get());
      // The pattern and the action use separate walkers but share the sets in `c`, which are not
      // cleared between the two.
      Walker pat{c, initScopeCtx(), keepsText};
      pat.walk(item->rulePattern().get());
      if (item->ruleAction()) {
        Walker act{c, initScopeCtx(), keepsText};
        act.walk(item->ruleAction().get());
      }
    }
  }
}
}  // namespace valueflow

}  // namespace ombrix
