// The stackless lowering of coop programs into one Nim module: analysis,
// names, the states of each unit, frame variables and the task texts.
#include "codegen/nim/codegen_stackless.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "frontend/tree/ast_queries.hpp"
#include "frontend/tree/ast_walk.hpp"
#include "frontend/tree/node_ctors.hpp"
#include "runtime/tasks/recv_deadlock.hpp"
#include "runtime/text/quote_text.hpp"

namespace ombrix::nimsl {

namespace {

using Names = std::set<std::string>;

// ---- failures -----------------------------------------------------------

[[noreturn]] void slFail(const Node* node, const std::string& msg) {
  // The position is added only when a node is given: lowerSelect resolves a receive guard's
  // binding through varRef with a null node, and a failure there must still give a message.
  std::string text = "stackless lowering: " + msg;
  if (node)
    text += " (line " + std::to_string(node->line) + ", col " + std::to_string(node->col) + ")";
  throw StacklessError(text);
}

[[noreturn]] void slInternal(const std::string& msg) { throw StacklessError(msg); }

std::string kindName(const Node* n) { return std::string(nodeKindName(n->kind())); }

// ---- tree queries ---------------------------------------------------------

using Pick = std::function<std::string(const Node*)>;

// Gathers the non-empty names that pick returns over the whole subtree; an empty string means the
// node contributes nothing, and a null node gives an empty set. The walk keeps its own stack, so a
// deeply nested tree does not use up the native one. Children are pushed last to first, which
// makes the visit pre-order from left to right.
Names collectNames(const Node* node, const Pick& pick) {
  Names acc;
  if (!node) return acc;
  std::vector<const Node*> todo{node};
  while (!todo.empty()) {
    const Node* n = todo.back();
    todo.pop_back();
    std::string s = pick(n);
    if (!s.empty()) acc.insert(std::move(s));
    std::vector<const Node*> kids;
    forEachChild(n, [&](const Node* c) {
      if (c) kids.push_back(c);
    });
    for (size_t i = kids.size(); i-- > 0;) todo.push_back(kids[i]);
  }
  return acc;
}

bool isUserCall(const Node* n) { return n->kind() == nkCall && !n->callIsBuiltin(); }
std::string userCallName(const Node* n) { return isUserCall(n) ? n->callName() : std::string(); }
bool isRecvCall(const Node* n) {
  return n->kind() == nkCall && n->callIsBuiltin() && n->callName() == "recv";
}
bool isRecvOrSelect(const Node* n) { return isRecvCall(n) || n->kind() == nkSelect; }
bool isCoopFnHatch(const Node* n) {
  return n->kind() == nkHatch && n->hatchIsFn() && n->hatchCarrier() == "coop";
}
std::string coopHatchName(const Node* n) { return isCoopFnHatch(n) ? n->hatchNs() : std::string(); }

// A user call suspends only when its callee is in mayYield, so the answer is right only once
// analyzeCoopProgram has finished that set. The analysis itself seeds the set with isRecvOrSelect,
// which does not depend on it.
bool isSuspensionPoint(const StacklessInfo& info, const Node* n) {
  if (n->kind() == nkSelect || isRecvCall(n)) return true;
  if (n->kind() == nkCall) return !n->callIsBuiltin() && info.mayYield.count(n->callName()) > 0;
  return false;
}

// No call is looked into here, so a builtin or a user function without effects still counts as a
// side effect. The error is on the strict side: hoistSuspensions may refuse an expression it could
// have taken, but does not reorder one.
bool isSideEffectKind(const Node* n) {
  switch (n->kind()) {
    case nkPreIncr:
    case nkPreDecr:
    case nkPostIncr:
    case nkPostDecr:
    case nkAssign:
    case nkCall:
    case nkGetline:
    case nkGetval:
    case nkInvoke:
    case nkHatch:
      return true;
    default:
      return false;
  }
}

bool hasSideEffect(const Node* n) {
  return anyNode(n, [](const Node* c) { return isSideEffectKind(c); });
}

std::vector<const Node*> suspendableOperands(const Node* n);

}  // namespace

// Computes two closures over the call graph. mayYield grows from callee to caller: if g calls recv
// and h calls g, g is seeded and h joins in a later step. isolated grows the other way, from each
// hatched function down to what it calls, because code run by a hatchling must not touch globals
// whichever function it sits in.
StacklessInfo analyzeCoopProgram(const Node* program) {
  StacklessInfo info;
  for (const NodeRef& item : program->items())
    if (item && item->kind() == nkFunctionDef) info.fns[item->fnName()] = item.get();
  std::map<std::string, Names> callees;
  for (const auto& [name, def] : info.fns) {
    callees[name] = collectNames(def->fnBody().get(), userCallName);
    if (anyNode(def->fnBody().get(), [](const Node* c) { return isRecvOrSelect(c); }))
      info.mayYield.insert(name);
  }
  // Passes repeat until one adds nothing. The set only grows and is bounded by the number of
  // functions, so the loop ends for recursive and mutually recursive functions too.
  for (bool grew = true; grew;) {
    grew = false;
    for (const auto& [name, set] : callees) {
      if (info.mayYield.count(name)) continue;
      for (const std::string& c : set)
        if (info.mayYield.count(c)) {
          info.mayYield.insert(name);
          grew = true;
          break;
        }
    }
  }
  info.hatched = collectNames(program, coopHatchName);
  std::vector<std::string> work(info.hatched.begin(), info.hatched.end());
  while (!work.empty()) {
    std::string name = work.back();
    work.pop_back();
    // The first test stops cycles in the call graph; the second drops names with no definition
    // here, which are reported later by the code that lowers the call or the hatch.
    if (info.isolated.count(name) || !info.fns.count(name)) continue;
    info.isolated.insert(name);
    for (const std::string& c : callees[name]) work.push_back(c);
  }
  return info;
}

// ---- names and literals ---------------------------------------------------

std::string mangle(std::string_view name) {
  // Nim ignores underscores and, after the first character, letter case in identifiers, so names
  // differing only there would collide. Capitals, underscores and other bytes therefore become q
  // and two hex digits, and q itself is doubled: aB_q gives aq42q5fqq. As q is no hex digit, two
  // names cannot give the same text. The result may start with a digit, so callers put a prefix
  // such as v_ or fn_ before it.
  static const char* hex = "0123456789abcdef";
  std::string out;
  out.reserve(name.size());
  for (unsigned char c : name) {
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z' && c != 'q')) {
      out += char(c);
    } else if (c == 'q') {
      out += "qq";
    } else {
      out += 'q';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

// to_chars gives the shortest text that reads back as the same double. Text with neither a point
// nor an exponent gets a fraction, so 3 becomes 3.0'f64 while 2.5 becomes 2.5'f64. The value must
// be finite, which numLiteral checks.
std::string numLiteralText(double value) {
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, value);
  std::string text(buf, res.ptr);
  if (text.find_first_of(".e") == std::string::npos) text += ".0";
  return text + "'f64";
}

std::string numLiteral(const Node* number) {
  double v = number->numVal();
  // An infinity would come out of numLiteralText as inf.0'f64, which is no Nim literal.
  if (!std::isfinite(v)) slFail(number, "non-finite numeric literal");
  return numLiteralText(v);
}

std::string quoteNimString(std::string_view bytes) { return quoteText(bytes, kHexQuote); }

namespace {

// ---- the lowering state ---------------------------------------------------

struct VarEvent {
  // A read or write of a local that is not yet in the frame. The order of events within a state
  // matters: liveAcrossSuspension counts a read only when no write comes before it.
  std::string name;
  bool isWrite;
};

// One branch of the case over f.state in the emitted step method. The lines are the Nim text,
// while succ and events exist for the liveness computation alone.
struct StateBlock {
  std::vector<std::string> lines;
  // Set once the state's last line at depth 0 leaves it; emit refuses further lines from then on.
  bool terminated = false;
  // Set when a jump inside nested code may have left the state early. Lines can still follow, but
  // a write among them is no longer certain to run.
  bool exited = false;
  std::vector<int> succ;
  std::vector<VarEvent> events;
};

// A structural loop stays inside one state and is left through Nim block labels, so only label
// counts. A loop split into states is left by jumping to the state numbers brk and cont, and its
// label is unused.
struct LoopRec {
  bool structural;
  int label;
  int brk;
  int cont;
};

// The working state of one lowering of one function or of the main code. Lines go to the state
// that cur names, so a helper that splits a state moves cur and its caller simply goes on
// emitting.
struct LowerState {
  const StacklessInfo* info = nullptr;
  std::string fnName;
  bool inCoro = false;
  bool isolated = false;
  std::vector<std::string> params;
  // Names kept as fields of the frame object. Empty during the probing pass, which makes
  // noteVarUse record the use of every local.
  Names lifted;
  Names locals;
  Names globals;
  // The names declared so far in each open block, innermost last. A local is visible from its
  // declaration to the end of its block, whereas locals holds the names of the whole body from the
  // start.
  std::vector<Names> scopes;
  std::vector<StateBlock> states;
  int cur = 0;
  int depth = 0;
  int nTemps = 0;
  int nLabels = 0;
  std::vector<LoopRec> loops;
  // Suspending calls already lowered, each with the temporary that holds its result; lowerExpr
  // answers with that text in place of the call.
  std::vector<std::pair<const Node*, std::string>> hoisted;
  // States that a fresh call of the step method can start in. Nim locals do not survive to that
  // point, so what is live on entry to them must be in the frame.
  std::vector<int> resumeEntries;
};

struct UnitCode {
  std::string typeDecl, ctorProc, stepMethod;
  Names globals;
  Names liveNames;
};

struct ProcCode {
  std::string procHead, procText;
  Names globals;
};

LowerState newLowerState(const StacklessInfo& info, const std::string& fnName, bool inCoro,
                         const std::vector<std::string>& params) {
  LowerState L;
  L.info = &info;
  L.fnName = fnName;
  L.inCoro = inCoro;
  L.params = params;
  L.isolated = info.isolated.count(fnName) > 0;
  // State 0 is the entry: the emitted constructor does not set the state field, and Nim starts it
  // at zero.
  L.states.emplace_back();
  return L;
}

StateBlock& curState(LowerState& L) { return L.states[size_t(L.cur)]; }

void emit(LowerState& L, const std::string& line) {
  StateBlock& s = curState(L);
  // Text after a jump or return would never run, so reaching this means that a caller forgot to
  // move to another state.
  if (s.terminated) slInternal("stackless: emit after terminator");
  s.lines.push_back(std::string(size_t(L.depth) * 2, ' ') + line);
}

int newState(LowerState& L) {
  L.states.emplace_back();
  return int(L.states.size()) - 1;
}

// The emitted continue has to reach the step method's own loop. It does, because inside a
// structured loop the innermost loop record is a structural one and lowerBreakContinue uses its
// label instead. At depth 0 the jump ends the state; deeper down it sits under a condition, so the
// state goes on and is only marked as exited.
void gotoState(LowerState& L, int n) {
  emit(L, "f.state = " + std::to_string(n));
  emit(L, "continue");
  StateBlock& s = curState(L);
  s.succ.push_back(n);
  if (L.depth == 0)
    s.terminated = true;
  else
    s.exited = true;
}

// Control passes to state n unless a return, break or continue has already ended the current
// state. A split is possible only at depth 0, since a case branch cannot begin in the middle of an
// if or while.
void fallInto(LowerState& L, int n) {
  if (L.depth != 0) slInternal("stackless: state split inside structural code");
  if (!curState(L).terminated) gotoState(L, n);
}

void startState(LowerState& L, int n) {
  fallInto(L, n);
  L.cur = n;
}

std::string newTemp(LowerState& L) { return "f.tmp" + std::to_string(L.nTemps++); }

// Parameters do not come here because a coroutine always keeps them in its frame. A write in
// nested code, or after a conditional exit, may not run; counting it as a definition would hide a
// value that is still needed, so it is dropped. Reads are always recorded. Both choices can only
// make the set of live names larger.
void noteVarUse(LowerState& L, const std::string& name, bool isWrite) {
  if (!L.inCoro || L.lifted.count(name)) return;
  StateBlock& s = curState(L);
  if (isWrite && (L.depth > 0 || s.exited)) return;
  s.events.push_back({name, isWrite});
}

bool inScopes(const LowerState& L, const std::string& name) {
  for (size_t i = L.scopes.size(); i-- > 0;)
    if (L.scopes[i].count(name)) return true;
  return false;
}

bool isParam(const LowerState& L, const std::string& name) {
  return std::find(L.params.begin(), L.params.end(), name) != L.params.end();
}

// Outside a coroutine the answer is always no, which sends the whole body of a plain function down
// the path without state splits.
bool hasSuspension(const LowerState& L, const Node* n) {
  if (!L.inCoro) return false;
  const StacklessInfo& info = *L.info;
  return anyNode(n, [&](const Node* x) { return isSuspensionPoint(info, x); });
}

bool readsGlobal(const LowerState& L, const Node* n) {
  return anyNode(n, [&](const Node* x) {
    return x->kind() == nkVar && !isParam(L, x->varName()) && !inScopes(L, x->varName());
  });
}

// Gives the operands in the order lowerExpr evaluates them; hoistSuspensions relies on that to
// tell what runs before a suspension point. An assignment lists only its value, because its target
// must be a scalar variable. Other kinds of node are refused when a suspension point lies inside
// them.
std::vector<const Node*> suspendableOperands(const Node* n) {
  std::vector<const Node*> out;
  switch (n->kind()) {
    case nkBinary:
      out = {n->binL().get(), n->binR().get()};
      break;
    case nkConcat:
      out = {n->catL().get(), n->catR().get()};
      break;
    case nkUnary:
      out = {n->unOperand().get()};
      break;
    case nkAssign:
      out = {n->asgnValue().get()};
      break;
    case nkTernary:
      out = {n->ternCond().get(), n->ternThen().get(), n->ternElse().get()};
      break;
    case nkCall:
      for (const NodeRef& a : n->callArgs()) out.push_back(a.get());
      break;
    case nkHatch:
      for (const NodeRef& a : n->hatchArgs()) out.push_back(a.get());
      break;
    default:
      slFail(n, kindName(n) + " is not supported around a suspension point");
  }
  return out;
}

// ---- checks and expressions -----------------------------------------------

void checkSignature(const Node* def) {
  // The emitted parameters and results are all AwkValue, so a declared mode or type would be lost
  // without notice; it is refused instead.
  for (ParamMode m : def->fnParamModes())
    if (m != pmDefault)
      slFail(def, "non-default parameter modes are not supported (" + def->fnName() + ")");
  for (const TypeExprRef& t : def->fnParamTypes())
    if (t) slFail(def, "typed parameters are not supported (" + def->fnName() + ")");
  if (def->fnRetType()) slFail(def, "typed returns are not supported (" + def->fnName() + ")");
}

// Must run before the body is lowered, as it fills locals and turns away nested functions.
void checkBodyDecls(LowerState& L, const Node* body) {
  if (!body) return;
  std::vector<const Node*> todo{body};
  while (!todo.empty()) {
    const Node* n = todo.back();
    todo.pop_back();
    if (n->kind() == nkLet || n->kind() == nkLocal) {
      const std::string& name = n->declName();
      // Locals of all blocks share one flat set of Nim variables or frame fields named after the
      // mangled name alone. A second declaration, even in a sibling block, would land on the same
      // storage, so one name may be declared once per body.
      if (L.locals.count(name) || isParam(L, name))
        slFail(n, "redeclaration/shadowing of `" + name + "` is not supported");
      if (n->declType()) slFail(n, "typed declarations are not supported");
      if (n->declFrozen()) slFail(n, "`let frozen` is not supported");
      L.locals.insert(name);
    } else if (n->kind() == nkLambda || n->kind() == nkFunctionDef) {
      slFail(n, "nested functions/lambdas are not supported");
    }
    std::vector<const Node*> kids;
    forEachChild(n, [&](const Node* c) {
      if (c) kids.push_back(c);
    });
    for (size_t i = kids.size(); i-- > 0;) todo.push_back(kids[i]);
  }
}

bool isSpecialName(const std::string& name) {
  static const Names specials = {"ARGC",    "ARGV", "CONVFMT", "ENVIRON", "FILENAME", "FNR",
                                 "FS",      "NF",   "NR",      "OFMT",    "OFS",      "ORS",
                                 "RLENGTH", "RS",   "RSTART",  "SUBSEP"};
  return specials.count(name) > 0;
}

// Resolves a name as a parameter, then as a local in scope, then as a global. A local used before
// its declaration, or after its block has ended, thus falls through to the global of that name. In
// a coroutine parameters are always frame fields, while a local is one only when lifted.
std::string varRef(LowerState& L, const Node* node, const std::string& name, bool isWrite) {
  if (isSpecialName(name) || (node && node->kind() == nkVar && node->varIsBuiltinScalar()))
    slFail(node, "builtin variable " + name + " is not supported");
  if (isParam(L, name)) return (L.inCoro ? "f.v_" : "v_") + mangle(name);
  if (inScopes(L, name)) {
    noteVarUse(L, name, isWrite);
    return (L.inCoro && L.lifted.count(name) ? "f.v_" : "v_") + mangle(name);
  }
  if (L.isolated)
    slFail(node, "global `" + name + "` referenced in coop hatchling code (" + L.fnName +
                     "); a hatchling runs isolated from the parent's globals");
  L.globals.insert(name);
  return "g_" + mangle(name);
}

std::string targetRef(LowerState& L, const Node* target, bool isWrite) {
  if (target->kind() != nkVar)
    slFail(target, "only scalar variables can be assigned (got " + kindName(target) + ")");
  return varRef(L, target, target->varName(), isWrite);
}

std::string lowerExpr(LowerState& L, const Node* n);

// Both operands go through toNum, and the result is boxed again. In Nim, mod on floats and pow
// come from std/math, so the generated module depends on the import that generateStackless writes.
std::string arithText(const std::string& op, const std::string& a, const std::string& b) {
  if (op == "mod") return "newAwkValue(toNum(" + a + ") mod toNum(" + b + "))";
  if (op == "pow") return "newAwkValue(pow(toNum(" + a + "), toNum(" + b + ")))";
  return "newAwkValue(toNum(" + a + ") " + op + " toNum(" + b + "))";
}

std::string binaryText(LowerState& L, const Node* n) {
  // The operands are lowered in separate statements because lowering records variable events, and
  // C++ does not fix the order in which the operands of a + are evaluated.
  std::string l = lowerExpr(L, n->binL().get());
  std::string r = lowerExpr(L, n->binR().get());
  auto cmp = [&](const char* f) {
    return "ombrixSlBool(" + std::string(f) + "(" + l + ", " + r + "))";
  };
  switch (n->binOp()) {
    case boAdd:
      return arithText("+", l, r);
    case boSub:
      return arithText("-", l, r);
    case boMul:
      return arithText("*", l, r);
    case boDiv:
      return arithText("/", l, r);
    case boMod:
      return arithText("mod", l, r);
    case boPow:
      return arithText("pow", l, r);
    case boLt:
      return cmp("awkLess");
    case boLe:
      return cmp("awkLessEqual");
    case boGt:
      return cmp("awkGreater");
    case boGe:
      return cmp("awkGreaterEqual");
    case boEq:
      return cmp("awkEqual");
    case boNe:
      return cmp("awkNotEqual");
    case boAnd:
      // Nim's and and or stop early as well, so the right operand's text runs only when it is
      // needed. Text moved out ahead of the statement would lose that, which is why
      // hoistSuspensions refuses a suspension point there.
      return "ombrixSlBool(toAwkBool(" + l + ") and toAwkBool(" + r + "))";
    case boOr:
      return "ombrixSlBool(toAwkBool(" + l + ") or toAwkBool(" + r + "))";
    default:
      slFail(n, "bitwise operators are not supported");
  }
}

std::string unaryText(LowerState& L, const Node* n) {
  std::string x = lowerExpr(L, n->unOperand().get());
  switch (n->unOp()) {
    case uoNeg:
      return "newAwkValue(-toNum(" + x + "))";
    case uoPos:
      return "newAwkValue(toNum(" + x + "))";
    default:
      return "ombrixSlBool(not toAwkBool(" + x + "))";
  }
}

// For a plain assignment the value passes through unchanged. In the other cases the target's text
// appears both here and as the place stored to, which has no double effect because targetRef
// yields just a variable or a frame field.
std::string compoundValue(AssignOp op, const std::string& t, const std::string& v) {
  switch (op) {
    case aoAdd:
      return arithText("+", t, v);
    case aoSub:
      return arithText("-", t, v);
    case aoMul:
      return arithText("*", t, v);
    case aoDiv:
      return arithText("/", t, v);
    case aoMod:
      return arithText("mod", t, v);
    case aoPow:
      return arithText("pow", t, v);
    default:
      return v;
  }
}

std::string assignText(LowerState& L, const Node* n) {
  std::string v = lowerExpr(L, n->asgnValue().get());
  // The target is noted as a read, not a write: an assignment inside an expression may stand in a
  // branch that does not run, and liveness must not take it for a certain definition.
  std::string t = targetRef(L, n->asgnTarget().get(), false);
  return "ombrixSlSet(" + t + ", " + compoundValue(n->asgnOp(), t, v) + ")";
}

std::string stepText(LowerState& L, const Node* n) {
  std::string t = targetRef(L, n->incrTarget().get(), false);
  bool up = n->kind() == nkPreIncr || n->kind() == nkPostIncr;
  bool post = n->kind() == nkPostIncr || n->kind() == nkPostDecr;
  return "ombrixSlStep(" + t + ", " + (up ? "1.0" : "-1.0") + ", " + (post ? "true" : "false") +
         ")";
}

std::string joinArgs(LowerState& L, const NodeList& args) {
  std::string out;
  for (size_t i = 0; i < args.size(); ++i) out += (i ? ", " : "") + lowerExpr(L, args[i].get());
  return out;
}

// head(args) for a callee of def's parameters, bound as the interpreter
// binds: a call never evaluates the arguments past the last parameter; a
// hatch evaluates them where it stands, left to right, and drops them.
std::string boundCall(LowerState& L, const std::string& head, const Node* def, const NodeList& args,
                      bool hatch = false) {
  // Take a hatch f(x, y, z) where f has one parameter. x is bound, y and z are collected as extra,
  // and the result is head(ombrixSlKeepFirst(ombrixSlArg(x), [y, z])). A plain call f(x, y, z)
  // stops at the parameter count and gives head(x). Missing arguments are simply left out, since
  // the emitted heads have defaults.
  const size_t p = def->fnParams().size();
  std::vector<std::string> bound;
  std::string extra;
  for (size_t i = 0; i < args.size(); ++i) {
    if (i >= p && !hatch) break;
    std::string t = lowerExpr(L, args[i].get());
    if (i >= p) {
      extra += (i > p ? ", " : "") + t;
    } else {
      bound.push_back(hatch ? "ombrixSlArg(" + t + ")" : t);
    }
  }
  // With no parameter there is no argument to attach the extras to, so they are evaluated in a
  // statement ahead of the call.
  if (!extra.empty() && bound.empty()) return "(discard [" + extra + "]; " + head + "())";
  // Joining the extras to the last bound argument keeps the order from left to right: the earlier
  // arguments are already evaluated when the extras run.
  if (!extra.empty()) bound.back() = "ombrixSlKeepFirst(" + bound.back() + ", [" + extra + "])";
  std::string out;
  for (size_t i = 0; i < bound.size(); ++i) out += (i ? ", " : "") + bound[i];
  return head + "(" + out + ")";
}

std::string channelBuiltinText(LowerState& L, const Node* n) {
  const std::string& name = n->callName();
  const NodeList& args = n->callArgs();
  if (name == "send") {
    if (args.size() != 2) slFail(n, "send() takes 2 arguments");
    std::string a0 = lowerExpr(L, args[0].get());
    std::string a1 = lowerExpr(L, args[1].get());
    return "ombrixSlSend(" + a0 + ", " + a1 + ")";
  }
  // A recv must start a state of its own, so it can appear in an expression only as the temporary
  // that lowerRecvPoint left in hoisted.
  if (name == "recv") slFail(n, "internal: recv() reached expression emission un-hoisted");
  if (name == "Channel") {
    if (!args.empty()) slFail(n, "Channel(backend) is not supported; coop channels are in-memory");
    return "ombrixSlChannelNew()";
  }
  if (name == "Close") {
    if (args.size() != 1) slFail(n, "Close() takes 1 argument");
    return "ombrixSlClose(" + lowerExpr(L, args[0].get()) + ")";
  }
  if (name == "CanRecv" || name == "CanSend") {
    if (args.size() != 1) slFail(n, name + "() takes 1 argument");
    // The runtime function's name is built from the builtin's own, giving ombrixSlCanRecv or
    // ombrixSlCanSend.
    return "ombrixSlBool(ombrixSl" + name + "(" + lowerExpr(L, args[0].get()) + "))";
  }
  slFail(n, "builtin " + name + "() is not supported");
}

std::string callText(LowerState& L, const Node* n) {
  if (!n->callArgNames().empty()) slFail(n, "named arguments are not supported");
  if (n->callIsBuiltin()) return channelBuiltinText(L, n);
  auto it = L.info->fns.find(n->callName());
  if (it == L.info->fns.end()) slFail(n, "call to unknown function " + n->callName());
  // A yielding function has no fn_ procedure, only a frame type, so a call to it must already have
  // been replaced by lowerYieldingCall.
  if (L.info->mayYield.count(n->callName()))
    slFail(n, "internal: yielding call reached expression emission un-hoisted");
  return boundCall(L, "fn_" + mangle(n->callName()), it->second, n->callArgs());
}

std::string hatchText(LowerState& L, const Node* n) {
  if (n->hatchCarrier() != "coop")
    slFail(n, "only `hatch coop` is lowered stacklessly (carrier: `" + n->hatchCarrier() + "`)");
  if (!n->hatchIsFn())
    slFail(n, "`hatch coop NS` (namespace actor) is not supported; use `hatch coop fn(args)`");
  auto it = L.info->fns.find(n->hatchNs());
  if (it == L.info->fns.end()) slFail(n, "hatch of unknown function " + n->hatchNs());
  // A function that may yield is started as its coroutine frame. One that does not is emitted as a
  // plain procedure, and the hatch starts the one-step task that emitHatchTask wraps around it.
  std::string type =
      (L.info->mayYield.count(n->hatchNs()) ? "CoroFrame_" : "HatchTask_") + mangle(n->hatchNs());
  return "ombrixSlHatch(" + boundCall(L, "new" + type, it->second, n->hatchArgs(), true) + ")";
}

std::string lowerExpr(LowerState& L, const Node* n) {
  // Looked up by node, not by name, so two calls of the same function keep separate results. This
  // must come first: lowering a hoisted call again would run it twice or fail in callText.
  for (const auto& [node, text] : L.hoisted)
    if (node == n) return text;
  switch (n->kind()) {
    case nkNumber:
      return "newAwkValue(" + numLiteral(n) + ")";
    case nkString:
      return "newAwkValue(" + quoteNimString(n->strVal()) + ")";
    case nkVar:
      if (n->varIsFuncRef()) slFail(n, "function values are not supported");
      return varRef(L, n, n->varName(), false);
    case nkBinary:
      return binaryText(L, n);
    case nkConcat: {
      std::string l = lowerExpr(L, n->catL().get());
      std::string r = lowerExpr(L, n->catR().get());
      return "awkConcat(" + l + ", " + r + ")";
    }
    case nkUnary:
      return unaryText(L, n);
    case nkPreIncr:
    case nkPreDecr:
    case nkPostIncr:
    case nkPostDecr:
      return stepText(L, n);
    case nkAssign:
      return assignText(L, n);
    case nkTernary: {
      std::string c = lowerExpr(L, n->ternCond().get());
      std::string t = lowerExpr(L, n->ternThen().get());
      std::string e = lowerExpr(L, n->ternElse().get());
      // A Nim if expression evaluates just the chosen branch, so side effects inside the other one
      // do not happen.
      return "(if toAwkBool(" + c + "): " + t + " else: " + e + ")";
    }
    case nkCall:
      return callText(L, n);
    case nkHatch:
      return hatchText(L, n);
    default:
      slFail(n, kindName(n) + " is not supported by the stackless lowering");
  }
}

// ---- suspension points ------------------------------------------------------

struct HoistFlags {
  // What has been evaluated so far, from the left, in the expression being hoisted, and is still
  // part of the text emitted after the suspension.
  bool sideEffect = false;
  bool globalRead = false;
};

// The channel is evaluated once, in the old state, into the first temporary. The receive gets a
// state of its own: on failure the step returns srBlocked with f.state still naming this state, so
// the next step tries the same receive again without evaluating the channel a second time. The
// result lands in the second temporary, which stands for the call from then on.
void lowerRecvPoint(LowerState& L, const Node* call) {
  if (call->callArgs().size() != 1) slFail(call, "recv() takes exactly one argument");
  std::string a = newTemp(L);
  std::string b = newTemp(L);
  emit(L, a + " = " + lowerExpr(L, call->callArgs()[0].get()));
  int n = newState(L);
  startState(L, n);
  emit(L, "if not ombrixSlRecv(f, " + a + ", " + b + "): return srBlocked");
  L.resumeEntries.push_back(n);
  L.hoisted.emplace_back(call, b);
}

void lowerYieldingCall(LowerState& L, const Node* call) {
  if (!call->callArgNames().empty()) slFail(call, "named arguments are not supported");
  auto it = L.info->fns.find(call->callName());
  if (it == L.info->fns.end()) slFail(call, "call to unknown function " + call->callName());
  emit(L, "f.callee = " + boundCall(L, "newCoroFrame_" + mangle(call->callName()), it->second,
                                    call->callArgs()));
  int n = newState(L);
  emit(L, "f.state = " + std::to_string(n));
  emit(L, "return srCall");
  curState(L).terminated = true;
  L.cur = n;
  L.resumeEntries.push_back(n);
  // f.calleeRet is one field shared by all calls of this frame, so the result is copied at once.
  // In g(1) + g(2) the second call would otherwise replace the first one's value.
  std::string t = newTemp(L);
  emit(L, t + " = f.calleeRet");
  L.hoisted.emplace_back(call, t);
}

// Moves the suspension points of an expression out in front of it, innermost and leftmost first,
// leaving temporaries in their place. What stays in the expression then runs after them, so
// anything that stood before a suspension point and could notice the change must be refused. With
// x++ + recv(ch) the step would slip behind the receive and the lowering fails; recv(ch) + x++
// keeps its order and passes.
void hoistSuspensions(LowerState& L, const Node* node, HoistFlags& flags, bool inCond) {
  if (!node) return;
  if (!hasSuspension(L, node)) {
    if (hasSideEffect(node)) flags.sideEffect = true;
    if (readsGlobal(L, node)) flags.globalRead = true;
    return;
  }
  // The flags as they stood before this node's own operands, which are judged apart from what
  // precedes the node.
  HoistFlags saved = flags;
  std::vector<const Node*> ops = suspendableOperands(node);
  for (size_t i = 0; i < ops.size(); ++i) {
    bool cond = inCond;
    // The first operand of &&, || and ?: always runs; the later ones may not. A hoisted call would
    // run regardless, so suspension points below those operands are marked as conditional, at
    // whatever depth they lie.
    if (!inCond && i > 0)
      cond = node->kind() == nkTernary ||
             (node->kind() == nkBinary && (node->binOp() == boAnd || node->binOp() == boOr));
    hoistSuspensions(L, ops[i], flags, cond);
  }
  if (!isSuspensionPoint(*L.info, node)) {
    // The node contains a suspension point but is none itself. Its own effect, such as the store
    // of an assignment, happens after its operands and so counts against whatever follows in the
    // expression.
    if (isSideEffectKind(node)) flags.sideEffect = true;
    return;
  }
  if (inCond)
    slFail(node, "a suspension point inside a `&&`/`||` operand or `?:` branch is not supported");
  if (saved.sideEffect)
    slFail(node,
           "a side effect evaluated before this suspension point in the same expression is not "
           "supported; split the statement");
  // In g + f(1), f may change the global g before the remaining text reads it. A recv needs no
  // such test: the tasks that run meanwhile are hatchlings, and varRef refuses globals in their
  // code.
  if (node->kind() == nkCall && !node->callIsBuiltin() && saved.globalRead)
    slFail(node,
           "a global read evaluated before this yielding call in the same expression is not "
           "supported; split the statement");
  if (isRecvCall(node))
    lowerRecvPoint(L, node);
  else
    lowerYieldingCall(L, node);
  // The operands of this call have now run ahead of the suspension, in their proper order, so
  // their effects no longer count against later parts of the expression.
  flags = saved;
}

void hoistOne(LowerState& L, const Node* e) {
  if (!L.inCoro) return;
  HoistFlags flags;
  hoistSuspensions(L, e, flags, false);
}

// ---- statements -------------------------------------------------------------

void lowerStmtList(LowerState& L, const NodeList& stmts);
void lowerSuspendingStmt(LowerState& L, const Node* s);
void lowerPlainStmt(LowerState& L, const Node* s);

// Lets a branch or loop body without braces pass through lowerStmtList like a block, with a scope
// of its own. A missing body gives an empty list.
NodeList stmtsOf(const Node* n) {
  if (!n) return {};
  if (n->kind() == nkBlock) return n->blkStmts();
  return {NodeRef(const_cast<Node*>(n))};
}

std::pair<const Node*, const Node*> loopParts(const Node* loop) {
  if (loop->kind() == nkWhile) return {loop->whCond().get(), loop->whBody().get()};
  if (loop->kind() == nkDoWhile) return {loop->dwCond().get(), loop->dwBody().get()};
  return {loop->fcCond().get(), loop->fcBody().get()};
}

void lowerReturn(LowerState& L, const std::string& v) {
  if (L.inCoro) {
    emit(L, "f.retVal = " + v);
    emit(L, "return srDone");
  } else {
    emit(L, "return " + v);
  }
  // A return in nested code ends one path only; the state goes on for the other, so it counts as
  // terminated only at depth 0.
  if (L.depth == 0) curState(L).terminated = true;
}

void lowerDecl(LowerState& L, const Node* d) {
  const std::string& name = d->declName();
  const Node* init = d->declInit().get();
  // The name enters the scope after its initializer is lowered, so a use of it there would resolve
  // to a global; it is refused instead.
  if (init &&
      anyNode(init, [&](const Node* x) { return x->kind() == nkVar && x->varName() == name; }))
    slFail(d, "`" + name + "` referenced in its own declaration");
  // A declaration without an initializer still emits a store. In a loop body the variable would
  // otherwise keep its value from the turn before.
  std::string v = init ? lowerExpr(L, init) : "newAwkValueUninit()";
  L.scopes.back().insert(name);
  std::string t = varRef(L, d, name, true);
  emit(L, t + " = " + v);
}

void lowerExprStmt(LowerState& L, const Node* e) {
  switch (e->kind()) {
    case nkPreIncr:
    case nkPostIncr:
    case nkPreDecr:
    case nkPostDecr: {
      // Called just for the read it records, ahead of the write on the next line. Without it n++
      // would look like a fresh definition, and liveness could leave n out of the frame although
      // its old value is needed after a suspension.
      targetRef(L, e->incrTarget().get(), false);
      std::string t = targetRef(L, e->incrTarget().get(), true);
      bool up = e->kind() == nkPreIncr || e->kind() == nkPostIncr;
      emit(L, t + " = newAwkValue(toNum(" + t + ")" + (up ? " + 1.0" : " - 1.0") + ")");
      return;
    }
    case nkAssign: {
      std::string v = lowerExpr(L, e->asgnValue().get());
      // A compound assignment reads its target first; a plain one does not, so there the old value
      // need not be kept.
      if (e->asgnOp() != aoAssign) targetRef(L, e->asgnTarget().get(), false);
      std::string t = targetRef(L, e->asgnTarget().get(), true);
      emit(L, t + " = " + compoundValue(e->asgnOp(), t, v));
      return;
    }
    default:
      emit(L, "discard " + lowerExpr(L, e));
  }
}

// Takes a for loop's first and last parts as well, which may be absent or be bare expressions
// without a statement node. Hoisting comes first in each case, so the temporaries are filled
// before the statement's own text uses them.
void lowerSimpleStmt(LowerState& L, const Node* s) {
  if (!s) return;
  if (s->kind() == nkLet || s->kind() == nkLocal) {
    hoistOne(L, s->declInit().get());
    lowerDecl(L, s);
  } else if (s->kind() == nkExprStmt) {
    hoistOne(L, s->esExpr().get());
    lowerExprStmt(L, s->esExpr().get());
  } else {
    hoistOne(L, s);
    lowerExprStmt(L, s);
  }
}

void lowerPrint(LowerState& L, const Node* p) {
  if (p->prRedirect() != rkNone) slFail(p, "print redirection is not supported");
  if (p->prArgs().empty())
    slFail(p, "bare `print` ($0) is not supported: there is no record stream");
  emit(L, "ombrixSlPrint(" + joinArgs(L, p->prArgs()) + ")");
}

void lowerBreakContinue(LowerState& L, const Node* s) {
  if (L.loops.empty()) slFail(s, kindName(s) + " outside a loop");
  const LoopRec r = L.loops.back();
  bool brk = s->kind() == nkBreak;
  if (r.structural)
    emit(L, std::string("break ") + (brk ? "brk" : "cnt") + std::to_string(r.label));
  else
    gotoState(L, brk ? r.brk : r.cont);
}

void lowerNestedBlock(LowerState& L, const Node* body) {
  ++L.depth;
  size_t before = curState(L).lines.size();
  lowerStmtList(L, stmtsOf(body));
  // Nim does not accept an if, else or block without a body.
  if (curState(L).lines.size() == before) emit(L, "discard");
  --L.depth;
}

void lowerIfStructured(LowerState& L, const Node* s) {
  emit(L, "if toAwkBool(" + lowerExpr(L, s->ifCond().get()) + "):");
  lowerNestedBlock(L, s->ifThen().get());
  if (s->ifElse()) {
    emit(L, "else:");
    lowerNestedBlock(L, s->ifElse().get());
  }
}

// Emits a labelled block brkN around while true, and inside it the test, a block cntN holding the
// body, then the last part of a for loop or the closing test of a do loop. Breaking brkN ends the
// loop, and breaking cntN moves on to the next turn. Labels are numbered so that nested loops do
// not share one.
void lowerLoopStructured(LowerState& L, const Node* loop) {
  int d = L.depth;
  int n = L.nLabels++;
  std::string num = std::to_string(n);
  auto [cond, body] = loopParts(loop);
  // This scope holds a variable declared in the first part of a for loop; it ends with the loop.
  L.scopes.emplace_back();
  if (loop->kind() == nkForC) lowerSimpleStmt(L, loop->fcInit().get());
  emit(L, "block brk" + num + ":");
  L.depth = d + 1;
  emit(L, "while true:");
  L.depth = d + 2;
  if (cond && loop->kind() != nkDoWhile)
    emit(L, "if not toAwkBool(" + lowerExpr(L, cond) + "): break brk" + num);
  // Pushed only around the body, as the two state numbers have no meaning for a loop that stays
  // within one state.
  L.loops.push_back({true, n, 0, 0});
  emit(L, "block cnt" + num + ":");
  lowerNestedBlock(L, body);
  L.loops.pop_back();
  if (loop->kind() == nkForC) lowerSimpleStmt(L, loop->fcPost().get());
  if (loop->kind() == nkDoWhile)
    emit(L, "if not toAwkBool(" + lowerExpr(L, cond) + "): break brk" + num);
  L.depth = d;
  L.scopes.pop_back();
}

void lowerPlainStmt(LowerState& L, const Node* s) {
  switch (s->kind()) {
    case nkBlock:
      lowerStmtList(L, s->blkStmts());
      return;
    case nkLet:
    case nkLocal:
    case nkExprStmt:
      lowerSimpleStmt(L, s);
      return;
    case nkPrint:
      lowerPrint(L, s);
      return;
    case nkIf:
      lowerIfStructured(L, s);
      return;
    case nkWhile:
    case nkDoWhile:
    case nkForC:
      lowerLoopStructured(L, s);
      return;
    case nkBreak:
    case nkContinue:
      lowerBreakContinue(L, s);
      return;
    case nkReturn:
      lowerReturn(L, s->retVal() ? lowerExpr(L, s->retVal().get()) : "newAwkValueUninit()");
      return;
    default:
      slFail(s, kindName(s) + " statements are not supported by the stackless lowering");
  }
}

void lowerStmtList(LowerState& L, const NodeList& stmts) {
  L.scopes.emplace_back();
  for (const NodeRef& s : stmts) {
    if (!s) continue;
    if (hasSuspension(L, s.get()))
      lowerSuspendingStmt(L, s.get());
    else
      lowerPlainStmt(L, s.get());
    NodeKind k = s->kind();
    // What follows in the list cannot run, and at depth 0 emit would fail on it because the state
    // is already terminated.
    if (k == nkBreak || k == nkContinue || k == nkReturn) break;
  }
  L.scopes.pop_back();
}

void lowerBody(LowerState& L, const Node* body) {
  checkBodyDecls(L, body);
  L.scopes.emplace_back();
  lowerStmtList(L, stmtsOf(body));
  // Running off the end of a coroutine returns the unset value. A plain procedure needs no such
  // line, since lowerPlainFunction sets result before the body.
  if (L.inCoro && !curState(L).terminated) lowerReturn(L, "newAwkValueUninit()");
}

// ---- control flow split into states -------------------------------------------

void emitCondBranch(LowerState& L, const std::string& c, int t, int e) {
  // The two inner lines carry their own indentation because depth stays at 0 here. Both paths set
  // the state and share one continue, so the current state is finished for good.
  emit(L, "if toAwkBool(" + c + "):");
  emit(L, "  f.state = " + std::to_string(t));
  emit(L, "else:");
  emit(L, "  f.state = " + std::to_string(e));
  emit(L, "continue");
  StateBlock& s = curState(L);
  s.succ.push_back(t);
  s.succ.push_back(e);
  s.terminated = true;
}

void lowerIfStates(LowerState& L, const Node* s) {
  hoistOne(L, s->ifCond().get());
  // When only the condition suspends, hoisting has already moved that part out, and the if can
  // stay inside the current state.
  if (!hasSuspension(L, s->ifThen().get()) && !hasSuspension(L, s->ifElse().get())) {
    lowerIfStructured(L, s);
    return;
  }
  std::string c = lowerExpr(L, s->ifCond().get());
  int t = newState(L);
  // Without an else part the false side goes straight to the joining state j.
  int e = s->ifElse() ? newState(L) : -1;
  int j = newState(L);
  emitCondBranch(L, c, t, e >= 0 ? e : j);
  L.cur = t;
  lowerStmtList(L, stmtsOf(s->ifThen().get()));
  fallInto(L, j);
  if (e >= 0) {
    L.cur = e;
    lowerStmtList(L, stmtsOf(s->ifElse().get()));
    fallInto(L, j);
  }
  L.cur = j;
}

// Splits the loop into a test state h, a body state b, a state p for the last part of a for loop,
// and an exit state x. A continue goes to p in a for loop and to h otherwise, so neither the last
// part nor a do loop's test is skipped. A do loop enters at b, the others at h.
void lowerLoopStates(LowerState& L, const Node* loop) {
  auto [cond, body] = loopParts(loop);
  L.scopes.emplace_back();
  bool forC = loop->kind() == nkForC;
  if (forC) lowerSimpleStmt(L, loop->fcInit().get());
  int h = newState(L);
  int b = newState(L);
  int p = forC ? newState(L) : -1;
  int x = newState(L);
  int cont = forC ? p : h;
  if (loop->kind() == nkDoWhile) {
    startState(L, b);
  } else {
    startState(L, h);
    if (cond) {
      // Hoisting may split the test state further, so the branch is emitted into whatever state is
      // current afterwards. Jumps back still go to h, which runs the whole test again, receives
      // included.
      hoistOne(L, cond);
      emitCondBranch(L, lowerExpr(L, cond), b, x);
      L.cur = b;
    } else {
      fallInto(L, b);
      L.cur = b;
    }
  }
  L.loops.push_back({false, 0, x, cont});
  lowerStmtList(L, stmtsOf(body));
  L.loops.pop_back();
  if (forC) {
    // Starting p links the end of the body to it, unless the body has already ended in a jump or a
    // return.
    startState(L, p);
    lowerSimpleStmt(L, loop->fcPost().get());
    fallInto(L, h);
  } else if (loop->kind() == nkDoWhile) {
    startState(L, h);
    hoistOne(L, cond);
    emitCondBranch(L, lowerExpr(L, cond), b, x);
  } else {
    fallInto(L, h);
  }
  L.cur = x;
  L.scopes.pop_back();
}

void checkGuardExpr(LowerState& L, const Node* e) {
  // The text of a guard's channel is emitted more than once: in the readiness test, in the arm,
  // and for a receive also in the list given to the wait. It also runs again after each wake-up,
  // so it must have no effects and must not suspend.
  if (!e) return;
  if (hasSuspension(L, e) || hasSideEffect(e))
    slFail(e, "a select guard expression with a suspension point or side effect is not supported");
}

// Uses a polling state p, a wake-up state w, a joining state j and one state per guard. Guards are
// tried in source order, and the first one that is ready wins. With none ready, a default arm is
// taken at once; otherwise the task waits, and resuming in w leads back to p to poll again. If the
// wait or the resume call answers false, control goes to j and no arm runs.
void lowerSelect(LowerState& L, const Node* sel) {
  const auto& guards = sel->selGuards();
  int dflt = -1;
  for (size_t i = 0; i < guards.size(); ++i) {
    checkGuardExpr(L, guards[i].sgChan.get());
    if (guards[i].sgKind == sgkDefault) dflt = int(i);
    checkGuardExpr(L, guards[i].sgValue.get());
  }
  int p = newState(L), w = newState(L), j = newState(L);
  std::vector<int> arms;
  for (size_t i = 0; i < guards.size(); ++i) arms.push_back(newState(L));
  startState(L, p);
  for (size_t i = 0; i < guards.size(); ++i) {
    const SelectGuard& g = guards[i];
    if (g.sgKind == sgkSend) {
      emit(L, "if ombrixSlCanSend(" + lowerExpr(L, g.sgChan.get()) + "):");
      ++L.depth;
      std::string ch = lowerExpr(L, g.sgChan.get());
      emit(L, "discard ombrixSlSend(" + ch + ", " + lowerExpr(L, g.sgValue.get()) + ")");
      gotoState(L, arms[i]);
      --L.depth;
    } else if (g.sgKind == sgkRecv) {
      emit(L, "if ombrixSlCanRecv(" + lowerExpr(L, g.sgChan.get()) + "):");
      ++L.depth;
      // This write happens at depth 1, so noteVarUse leaves it out. Liveness may therefore regard
      // the binding as live before the select, a case that checkLayerA allows for through regVars.
      std::string t = varRef(L, nullptr, g.sgBind, true);
      emit(L, t + " = ombrixSlTakeSel(" + lowerExpr(L, g.sgChan.get()) + ")");
      gotoState(L, arms[i]);
      --L.depth;
    }
  }
  if (dflt < 0) {
    // The receive guards' channels: a message in one of them keeps the
    // waiting select from being taken for a deadlock.
    std::string recvChans;
    for (const SelectGuard& g : guards)
      if (g.sgKind == sgkRecv)
        recvChans += (recvChans.empty() ? "" : ", ") + lowerExpr(L, g.sgChan.get());
    if (recvChans.empty())
      recvChans = "newSeq[AwkValue]()";
    else
      recvChans = "[" + recvChans + "]";
    emit(L, "if ombrixSlSelectWait(f, " + recvChans + "):");
    ++L.depth;
    emit(L, "f.state = " + std::to_string(w));
    emit(L, "return srYield");
    --L.depth;
    // The state was set by plain text, not through gotoState, so the edge has to be recorded by
    // hand.
    curState(L).succ.push_back(w);
    gotoState(L, j);
  } else {
    gotoState(L, arms[size_t(dflt)]);
  }
  L.cur = w;
  L.resumeEntries.push_back(w);
  emit(L, "if ombrixSlSelectResume(f):");
  emit(L, "  f.state = " + std::to_string(p));
  emit(L, "else:");
  emit(L, "  f.state = " + std::to_string(j));
  emit(L, "continue");
  curState(L).succ.push_back(p);
  curState(L).succ.push_back(j);
  curState(L).terminated = true;
  for (size_t i = 0; i < guards.size(); ++i) {
    L.cur = arms[i];
    lowerStmtList(L, stmtsOf(guards[i].sgBlock.get()));
    fallInto(L, j);
  }
  L.cur = j;
}

void lowerSuspendingStmt(LowerState& L, const Node* s) {
  // Structured if and loop forms are chosen only when their bodies hold no suspension point, so a
  // suspending statement should not turn up at a greater depth.
  if (L.depth != 0) slInternal("stackless: state split inside structural code");
  switch (s->kind()) {
    case nkBlock:
      lowerStmtList(L, s->blkStmts());
      return;
    case nkLet:
    case nkLocal:
    case nkExprStmt:
      lowerSimpleStmt(L, s);
      return;
    case nkPrint:
      if (L.inCoro) {
        // One set of flags serves all the arguments, because they end up in a single emitted call:
        // a side effect in the first argument must block a recv in the second.
        HoistFlags flags;
        for (const NodeRef& a : s->prArgs()) hoistSuspensions(L, a.get(), flags, false);
      }
      lowerPrint(L, s);
      return;
    case nkIf:
      lowerIfStates(L, s);
      return;
    case nkWhile:
    case nkDoWhile:
    case nkForC:
      lowerLoopStates(L, s);
      return;
    case nkReturn:
      hoistOne(L, s->retVal().get());
      lowerPlainStmt(L, s);
      return;
    case nkSelect:
      lowerSelect(L, s);
      return;
    default:
      slFail(s, "a suspension point inside " + kindName(s) + " is not supported");
  }
}

// ---- frame variables ------------------------------------------------------------

Names liveAcrossSuspension(const LowerState& L) {
  size_t n = L.states.size();
  std::vector<Names> use(n), def(n), liveIn(n);
  for (size_t i = 0; i < n; ++i) {
    for (const VarEvent& e : L.states[i].events) {
      if (e.isWrite)
        def[i].insert(e.name);
      else if (!def[i].count(e.name))
        use[i].insert(e.name);
    }
    liveIn[i] = use[i];
  }
  for (bool changed = true; changed;) {
    changed = false;
    // States mostly jump to higher numbers, so going from last to first carries names back in few
    // passes; the result does not depend on the order.
    for (size_t e = n; e-- > 0;)
      for (int s : L.states[e].succ)
        for (const std::string& name : liveIn[size_t(s)])
          if (!def[e].count(name) && liveIn[e].insert(name).second) changed = true;
  }
  Names out;
  for (int r : L.resumeEntries) out.insert(liveIn[size_t(r)].begin(), liveIn[size_t(r)].end());
  return out;
}

std::vector<std::string> computeFrameVars(const StacklessInfo& info, const std::string& name,
                                          const std::vector<std::string>& params,
                                          const Node* body) {
  // A trial lowering with nothing lifted. Its text is thrown away, and only the states' events and
  // edges serve to find the live locals, which follow the parameters in the result.
  LowerState L = newLowerState(info, name, true, params);
  lowerBody(L, body);
  std::vector<std::string> out = params;
  for (const std::string& v : liveAcrossSuspension(L)) out.push_back(v);
  return out;
}

// Compares this lowering with the separate yield analysis. The unit must be marked as yielding
// there, the main code included, and each live local must appear in its frameVars or regVars;
// parameters are exempt since they are in the frame anyway. A disagreement stops the generation.
void checkLayerA(const std::string& unit, const std::vector<std::string>& frameVars,
                 const Node* node, const std::vector<std::string>& params, const YieldInfo& yi) {
  const bool* may = yi.fnMayYield.find(unit);
  if (!may || !*may) slFail(node, "Layer A does not consider " + unit + " a yielding unit");
  const std::vector<std::string>* listed = yi.frameVars.find(unit);
  // The state machine's liveness is coarser than the analysis's: a local the
  // analysis keeps in a register (say one every select arm binds anew) may
  // still be live here, and keeping it in the frame as well costs nothing.
  const std::vector<std::string>* regs = yi.regVars.find(unit);
  for (const std::string& v : frameVars) {
    if (std::find(params.begin(), params.end(), v) != params.end()) continue;
    if (listed && std::find(listed->begin(), listed->end(), v) != listed->end()) continue;
    if (regs && std::find(regs->begin(), regs->end(), v) != regs->end()) continue;
    slFail(node, "`" + v + "` is live across a suspension point in " + unit +
                     " but absent from Layer A's frameVars");
  }
}

// For two parameters this gives p0: AwkValue = newAwkValueUninit(), p1: AwkValue =
// newAwkValueUninit(). The defaults stand in for the arguments that boundCall leaves out.
std::string ctorParamList(size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i)
    out += (i ? ", " : "") + ("p" + std::to_string(i)) + ": AwkValue = newAwkValueUninit()";
  return out;
}

std::string joinLines(const std::vector<std::string>& lines, const char* sep = "\n") {
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) out += (i ? sep : "") + lines[i];
  return out;
}

// Turns the finished states into a frame type, its constructor and its step method. Parameters,
// lifted locals and temporaries become fields, the last because they are filled in one state and
// read in another.
UnitCode emitTaskCode(const LowerState& L, const std::string& T) {
  UnitCode u;
  std::vector<std::string> liftedOnly;
  for (const std::string& v : L.lifted)
    if (!isParam(L, v)) liftedOnly.push_back(v);
  std::vector<std::string> decl{"  " + T + "* = ref object of OmbrixStacklessTask",
                                "    state: int32"};
  for (const std::string& p : L.params) decl.push_back("    v_" + mangle(p) + ": AwkValue");
  for (const std::string& v : liftedOnly) decl.push_back("    v_" + mangle(v) + ": AwkValue");
  for (int i = 0; i < L.nTemps; ++i) decl.push_back("    tmp" + std::to_string(i) + ": AwkValue");
  u.typeDecl = joinLines(decl);
  std::vector<std::string> inits;
  for (size_t i = 0; i < L.params.size(); ++i)
    inits.push_back("v_" + mangle(L.params[i]) + ": p" + std::to_string(i));
  for (const std::string& v : liftedOnly)
    inits.push_back("v_" + mangle(v) + ": newAwkValueUninit()");
  u.ctorProc = "proc new" + T + "*(" + ctorParamList(L.params.size()) + "): " + T + " =\n  " + T +
               "(" + joinLines(inits, ", ") + ")";
  std::vector<std::string> step{"method step*(f: " + T + "): OmbrixStepResult ="};
  // The remaining locals are declared outside the loop, so they last through jumps between states
  // but start unset again whenever the step method is called. That is enough for names that are
  // not live at a resume entry.
  for (const std::string& v : L.locals)
    if (!L.lifted.count(v)) step.push_back("  var v_" + mangle(v) + " = newAwkValueUninit()");
  step.push_back("  while true:");
  step.push_back("    case f.state");
  for (size_t i = 0; i < L.states.size(); ++i) {
    const StateBlock& s = L.states[i];
    step.push_back("    of " + std::to_string(i) + ":");
    if (s.lines.empty()) {
      step.push_back("      return srDone");
      continue;
    }
    // A branch that ended without a jump or return would fall back into the loop and run the same
    // state again.
    if (!s.terminated) slInternal("stackless: state falls off its end");
    for (const std::string& l : s.lines) step.push_back("      " + l);
  }
  step.push_back("    else:");
  step.push_back("      return srDone");
  u.stepMethod = joinLines(step);
  u.globals = L.globals;
  return u;
}

// Lowers the body twice. The probe lifts nothing and so records each local's uses; the second pass
// keeps frameVars in the frame and yields the text. Liveness has to come from the probe, as
// noteVarUse ignores names already lifted.
UnitCode lowerUnit(const StacklessInfo& info, const std::string& name, const std::string& display,
                   const std::vector<std::string>& params, const Node* body,
                   const std::vector<std::string>& frameVars, const std::string& typeName) {
  LowerState probe = newLowerState(info, name, true, params);
  lowerBody(probe, body);
  // A name that matches nothing in the body would become a field that no code uses, a sign that
  // the list belongs to other code.
  for (const std::string& v : frameVars)
    if (!isParam(probe, v) && !probe.locals.count(v))
      slFail(body, "frameVars entry `" + v + "` is not a parameter or local of " + display);
  LowerState fin = newLowerState(info, name, true, params);
  fin.lifted.insert(frameVars.begin(), frameVars.end());
  lowerBody(fin, body);
  Names live = liveAcrossSuspension(probe);
  std::string missing;
  for (const std::string& v : live)
    if (!fin.lifted.count(v)) missing += (missing.empty() ? "" : ", ") + v;
  if (!missing.empty())
    slFail(body, "locals live across a suspension point in " + display +
                     " are missing from frameVars: " + missing);
  UnitCode u = emitTaskCode(fin, typeName);
  u.liveNames = std::move(live);
  return u;
}

std::string plainProcHead(const Node* f) {
  return "proc fn_" + mangle(f->fnName()) + "*(" + ctorParamList(f->fnParams().size()) +
         "): AwkValue";
}

ProcCode lowerPlainFunction(const StacklessInfo& info, const Node* f) {
  checkSignature(f);
  LowerState L = newLowerState(info, f->fnName(), false, f->fnParams());
  lowerBody(L, f->fnBody().get());
  if (L.states.size() != 1) slInternal("stackless: a plain procedure split into states");
  std::vector<std::string> lines{plainProcHead(f) + " =", "  result = newAwkValueUninit()"};
  // Nim parameters cannot be assigned to, while the source may store into its own, so the body
  // works on copies.
  for (size_t i = 0; i < f->fnParams().size(); ++i)
    lines.push_back("  var v_" + mangle(f->fnParams()[i]) + " = p" + std::to_string(i));
  for (const std::string& v : L.locals)
    lines.push_back("  var v_" + mangle(v) + " = newAwkValueUninit()");
  for (const std::string& l : L.states[0].lines) lines.push_back("  " + l);
  ProcCode p;
  p.procHead = plainProcHead(f);
  p.procText = joinLines(lines);
  p.globals = L.globals;
  return p;
}

// Wraps a function that does not yield so that a hatch can start it as a task: the constructor
// stores the arguments, and a single step calls the procedure, keeps its result and reports
// srDone.
UnitCode emitHatchTask(const Node* f) {
  size_t n = f->fnParams().size();
  std::string T = "HatchTask_" + mangle(f->fnName());
  UnitCode u;
  std::vector<std::string> decl{"  " + T + "* = ref object of OmbrixStacklessTask"};
  std::vector<std::string> inits, args;
  for (size_t i = 0; i < n; ++i) {
    std::string k = std::to_string(i);
    decl.push_back("    a" + k + ": AwkValue");
    inits.push_back("a" + k + ": p" + k);
    args.push_back("f.a" + k);
  }
  u.typeDecl = joinLines(decl);
  u.ctorProc = "proc new" + T + "*(" + ctorParamList(n) + "): " + T + " =\n  " + T + "(" +
               joinLines(inits, ", ") + ")";
  u.stepMethod = "method step*(f: " + T + "): OmbrixStepResult =\n  f.retVal = fn_" +
                 mangle(f->fnName()) + "(" + joinLines(args, ", ") + ")\n  srDone";
  return u;
}

// Joins the actions of the BEGIN rules in source order into one block, which is then lowered as if
// it were the body of a single coroutine. Function, struct and enum definitions are passed over,
// and any other item is refused.
NodeRef collectBeginBody(const Node* program) {
  NodeList stmts;
  for (const NodeRef& item : program->items()) {
    if (!item) continue;
    NodeKind k = item->kind();
    if (k == nkFunctionDef || k == nkStructDef || k == nkEnumDef) continue;
    if (k == nkRule) {
      const Node* pat = item->rulePattern().get();
      if (!pat || pat->kind() != nkPatBegin)
        slFail(item.get(),
               "only BEGIN rules are supported (the stackless program has no record loop)");
      if (item->ruleAction()) stmts.push_back(item->ruleAction());
      continue;
    }
    slFail(item.get(), kindName(item.get()) + " is not supported at top level");
  }
  return newBlock(std::move(stmts), 0, 0);
}

}  // namespace

// Lowers each function either to a coroutine frame or to a plain procedure, then the BEGIN code to
// the main frame, and puts the module together. The facts must come from an analysis of the same
// program, since checkLayerA looks units and locals up in them by name.
std::string generateStackless(const Node* program, const std::string& runtimeDir,
                              const YieldInfo& facts) {
  StacklessInfo info = analyzeCoopProgram(program);
  Names globals;
  std::vector<std::string> types, ctors, steps, heads, procs;
  auto addUnit = [&](UnitCode u) {
    types.push_back(std::move(u.typeDecl));
    ctors.push_back(std::move(u.ctorProc));
    steps.push_back(std::move(u.stepMethod));
    globals.insert(u.globals.begin(), u.globals.end());
  };
  for (const auto& [name, fn] : info.fns) {
    if (!collectNames(fn->fnBody().get(), coopHatchName).empty())
      slFail(fn, name +
                     " hatches a coroutine: the interpreter runs a hatch inside a hatchling "
                     "differently, so only the BEGIN code may spawn");
    if (info.mayYield.count(name)) {
      checkSignature(fn);
      std::vector<std::string> vars =
          computeFrameVars(info, name, fn->fnParams(), fn->fnBody().get());
      checkLayerA(name, vars, fn, fn->fnParams(), facts);
      addUnit(lowerUnit(info, name, name, fn->fnParams(), fn->fnBody().get(), vars,
                        "CoroFrame_" + mangle(name)));
    } else {
      ProcCode p = lowerPlainFunction(info, fn);
      heads.push_back(p.procHead);
      procs.push_back(p.procText);
      globals.insert(p.globals.begin(), p.globals.end());
      // A function that is both called and hatched needs the two forms, the procedure and the task
      // around it.
      if (info.hatched.count(name)) addUnit(emitHatchTask(fn));
    }
  }
  NodeRef begin = collectBeginBody(program);
  // The main code has an empty function name, so it is not found among the isolated functions and
  // may use globals; the yield facts know it as <main>.
  std::vector<std::string> vars = computeFrameVars(info, "", {}, begin.get());
  checkLayerA("<main>", vars, begin.get(), {}, facts);
  addUnit(lowerUnit(info, "", "<main>", {}, begin.get(), vars, "OmbrixSlMainFrame"));

  std::vector<std::string> parts{"# generated by OMBrix lib/codegen/codegen_stackless.nim",
                                 "import \"" + runtimeDir + "/value\"", "import std/math", "",
                                 schedulerPrelude(hatchesCoop(program))};
  // Collected over all units in a set, so a global used by several of them is declared once.
  for (const std::string& g : globals)
    parts.push_back("var g_" + mangle(g) + " = newAwkValueUninit()");
  parts.push_back("\ntype\n" + joinLines(types) + "\n");
  // The heads come first as forward declarations, because procedures may call one another, or
  // themselves, in any order. The step methods follow last, as they use the constructors and the
  // procedures.
  for (const std::string& h : heads) parts.push_back(h);
  parts.push_back("");
  parts.push_back(joinLines(ctors, "\n\n") + "\n");
  // Plain procedures recurse as deep as the interpreter's calls (the big
  // stack), not as a checked build's call-depth count allows.
  parts.push_back("{.push stackTrace: off.}\n" + joinLines(procs, "\n\n") + "\n{.pop.}\n");
  parts.push_back(joinLines(steps, "\n\n") + "\n");
  parts.push_back("when isMainModule:\n  quit(ombrixSlRun(newOmbrixSlMainFrame()))");
  return joinLines(parts) + "\n";
}

// A const variable at namespace scope has internal linkage in C++ unless declared extern, so this
// declaration is what lets another source file supply the text.
extern const char* const kStacklessSchedulerText;

// Copies the scheduler text line by line, taking at most one two-space indent off each line and
// putting the deadlock report in place of $1. Only the first mark on a line is replaced, and a
// last line without a line break gets one.
std::string schedulerPrelude(bool coop) {
  std::string out;
  std::string_view text = kStacklessSchedulerText;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    if (line.substr(0, 2) == "  ") line.remove_prefix(2);
    size_t mark = line.find("$1");
    if (mark != std::string_view::npos) {
      out.append(line.substr(0, mark));
      out += recvDeadlockReportFor(coop);
      out.append(line.substr(mark + 2));
    } else {
      out.append(line);
    }
    out += '\n';
    pos = end + 1;
  }
  return out;
}

}  // namespace ombrix::nimsl
