// Call specialisation: which functions may be cloned, a coarse class for
// every expression with one instance per function and signature analysed to
// a bounded fixed point, then the choice of signatures, the clones and the
// redirected calls. Every walk is iterative (walkPreOrder): top-level code
// may hold very long chains.
#include "frontend/infer/call_spec.hpp"

#include <algorithm>
#include <cstdlib>

#include "frontend/tree/ast_walk.hpp"

namespace ombrix {

// ---- Eligibility and function facts ----------------------------------------

namespace {

// Takes a program tree and rewrites it in place. specialiseCalls indexes the functions, seeds a
// SpecCtx with one instance for top-level code and one all-boxed instance per eligible function,
// and repeats analysePass until the class tables settle or the pass limit is met. Variable classes
// live in two places, an instance's own table and the global table the instances share, and they
// only climb, so the passes must run before call signatures are counted. selectSignatures then
// ranks the counted signatures, and applySpecialisation, the one step that alters the tree, adds
// the clones and renames the calls.
bool isReservedParam(std::string_view name) {
  for (std::string_view r : kSpecReservedParams)
    if (r == name) return true;
  return false;
}

bool isBlockerKind(NodeKind k) {
  for (NodeKind b : kSpecBlockerKinds)
    if (b == k) return true;
  return false;
}

bool isDeclKind(NodeKind k) { return k == nkLet || k == nkLocal || k == nkStatic; }

}  // namespace

// "f__i64_str" is split at the last "__" into the pieces "i64" and "str" and accepted. "f__box",
// "f__" and "f__i64_" fail on a piece that is not in the list (the last two on an empty one), and
// "__i64" fails because nothing stands before the underscores.
bool isSpecialisedName(std::string_view name) {
  const size_t at = name.rfind("__");
  if (at == std::string_view::npos || at == 0) return false;
  std::string_view rest = name.substr(at + 2);
  for (;;) {
    const size_t u = rest.find('_');
    std::string_view piece = rest.substr(0, u);
    if (piece != "i64" && piece != "f64" && piece != "str") return false;
    if (u == std::string_view::npos) return true;
    rest = rest.substr(u + 1);
  }
}

bool containsSpecBlocker(const Node* n) {
  bool found = false;
  walkPreOrder(n, [&found](const Node* c) {
    // Once found is true nothing clears it, so the answer holds however many nodes the walk still
    // visits.
    if (found) return false;
    if (isBlockerKind(c->kind())) found = true;
    return !found;
  });
  return found;
}

int64_t countNodes(const Node* n) {
  int64_t count = 0;
  walkPreOrder(n, [&count](const Node*) {
    ++count;
    return true;
  });
  return count;
}

// Null is accepted and gives false. The field tests come first and the two walks over the whole
// body last, so most of the work is spent on functions that passed everything else.
bool isSpecEligible(const Node* n) {
  if (!n || n->kind() != nkFunctionDef || !n->fnBody()) return false;
  if (n->fnIsMacro() || n->fnOverrideBuiltin()) return false;
  // Without parameters there is no signature to specialise on.
  if (n->fnParams().empty() || n->fnRetType() || !n->fnNsRename().empty()) return false;
  if (n->fnCapabilities() != 0 || n->fnCapabilityScoped()) return false;
  if (!n->fnLocalIntents().empty()) return false;
  for (const TypeExprRef& t : n->fnParamTypes())
    if (t) return false;
  for (ParamMode m : n->fnParamModes())
    if (m != pmDefault) return false;
  for (const std::string& p : n->fnParams())
    if (isReservedParam(p)) return false;
  // A name shaped like a clone's, such as "f__i64", is turned down, so a clone from an earlier run
  // is not cloned again into "f__i64__i64".
  if (isSpecialisedName(n->fnName())) return false;
  const Node* body = n->fnBody().get();
  return !containsSpecBlocker(body) && countNodes(body) <= kSpecMaxBodyNodes;
}

// callSignature refuses a call that passes an argument at one of these positions, since the scalar
// classes say nothing about an array.
SpecNames arrayParams(const Node* body, const SpecNames& params) {
  SpecNames out;
  auto mark = [&](const std::string& name) {
    if (params.count(name)) out.insert(name);
  };
  walkPreOrder(body, [&](const Node* n) {
    switch (n->kind()) {
      case nkForIn:
        mark(n->fiArr());
        break;
      case nkDelete:
        mark(n->delArr());
        break;
      case nkIndex:
        mark(n->idxArr());
        break;
      case nkIn:
        mark(n->inArr());
        break;
      case nkCall:
        // split writes its pieces into its second argument, so that one is the array. Only a bare
        // variable there can name a parameter.
        if (n->callIsBuiltin() && n->callName() == "split" && n->callArgs().size() >= 2) {
          const Node* a = n->callArgs()[1].get();
          if (a && a->kind() == nkVar) mark(a->varName());
        }
        break;
      default:
        break;
    }
    return true;
  });
  return out;
}

SpecNames declaredNames(const Node* n) {
  SpecNames out;
  walkPreOrder(n, [&out](const Node* c) {
    if (isDeclKind(c->kind())) out.insert(c->declName());
    return true;
  });
  return out;
}

// ---- Signature classes -------------------------------------------------------

SigClass joinClass(SigClass a, SigClass b) {
  // scUnk means no evidence yet and gives way to the other side. Two different classes meet at
  // scF64 when both are numeric and at scBox otherwise. A class thus moves only along scUnk, scI64
  // or scStr, scF64, scBox, at most three steps up, which is what lets the repeated passes settle.
  if (a == scUnk) return b;
  if (b == scUnk || a == b) return a;
  if ((a == scI64 && b == scF64) || (a == scF64 && b == scI64)) return scF64;
  return scBox;
}

SigClass arithClass(SigClass a, SigClass b) {
  // An unknown operand keeps the result unknown. Answering scF64 too early would stick, because
  // setVarClass ignores scUnk but can never lower a class it has stored. A string or boxed operand
  // gives scF64.
  if (a == scUnk || b == scUnk) return scUnk;
  return a == scI64 && b == scI64 ? scI64 : scF64;
}

// The three concrete suffixes must match the pieces isSpecialisedName accepts, since clone names
// are built from them. "box" also stands for scUnk, but neither class occurs in a signature from
// callSignature.
std::string_view classSuffix(SigClass c) {
  switch (c) {
    case scI64:
      return "i64";
    case scF64:
      return "f64";
    case scStr:
      return "str";
    default:
      return "box";
  }
}

std::string sigKey(const Signature& sig) {
  std::string key;
  for (size_t i = 0; i < sig.size(); ++i) {
    if (i) key += '_';
    key += classSuffix(sig[i]);
  }
  return key;
}

// For f with {scI64, scStr} the key is "f|i64_str". The empty signature gives "f|", the key of the
// generic instance. selectSignatures spells the same form by hand, so the two must change
// together.
std::string instKey(std::string_view fn, const Signature& sig) {
  std::string key(fn);
  key += '|';
  key += sigKey(sig);
  return key;
}

// {scI64, scF64} becomes {scF64, scF64}, so f(1, 2.5) and f(2.5, 1) share one signature instead of
// using up two. Strings are left alone, and {scI64, scStr} stays as it is.
Signature widenSig(Signature sig) {
  if (std::find(sig.begin(), sig.end(), scF64) != sig.end())
    for (SigClass& c : sig)
      if (c == scI64) c = scF64;
  return sig;
}

// ---- Instance analysis --------------------------------------------------------

namespace {

struct BuiltinClass {
  // The longest names, such as "toupper", have seven characters and fill the array with their
  // terminator. A longer name needs a larger array or the table does not compile.
  char name[8];  // inline: constant data with no pointers to relocate
  SigClass cls;
};

constexpr BuiltinClass kBuiltinClasses[] = {
    {"int", scI64},   {"index", scI64},   {"close", scI64},   {"split", scI64},  {"length", scI64},
    {"sub", scI64},   {"gsub", scI64},    {"match", scI64},   {"system", scI64}, {"sqrt", scF64},
    {"atan2", scF64}, {"cos", scF64},     {"sin", scF64},     {"log", scF64},    {"exp", scF64},
    {"rand", scF64},  {"toupper", scStr}, {"tolower", scStr}, {"substr", scStr}, {"sprintf", scStr},
};

SigClass builtinClass(std::string_view name) {
  for (const BuiltinClass& b : kBuiltinClasses)
    if (name == b.name) return b.cls;
  // A builtin missing from the table counts as scBox, which makes no promise about its result.
  return scBox;
}

// 1 to 18 decimal digits: surely within int64.
bool isSmallDecimal(std::string_view text) {
  // The largest int64, 9223372036854775807, has 19 digits, so 18 nines still fit. Text with a
  // point, an exponent or a sign fails the digit test, and exprClass then calls the number scF64.
  if (text.empty() || text.size() > 18) return false;
  for (char ch : text)
    if (ch < '0' || ch > '9') return false;
  return true;
}

bool hasNamedArgs(const Node* call) {
  for (const std::string& n : call->callArgNames())
    if (!n.empty()) return true;
  return false;
}

const EligEntry* eligOf(const SpecCtx& ctx, const std::string& name) {
  auto it = ctx.elig.find(name);
  return it == ctx.elig.end() ? nullptr : &it->second;
}

SpecInst* instAt(const SpecCtx& ctx, const std::string& key) {
  auto it = ctx.instByKey.find(key);
  return it == ctx.instByKey.end() ? nullptr : it->second;
}

// A deque keeps its elements in place when it grows at the end, so the pointers put into insts and
// instByKey stay valid. The map keeps an older entry under the same key, so callers must make sure
// the key is new, as ensureInst does.
SpecInst& storeInst(SpecCtx& ctx, SpecInst inst, std::string key) {
  SpecInst& stored = ctx.store.emplace_back(std::move(inst));
  ctx.insts.push_back(&stored);
  ctx.instByKey.emplace(std::move(key), &stored);
  return stored;
}

// Applies what one node says about variable classes, the instance's return class and the instances
// needed. It looks at n alone for its effects, as analyseNode brings it to the nested nodes, and
// it reads operand classes through exprClass.
void applyRule(SpecCtx& ctx, SpecInst& inst, Node* n) {
  switch (n->kind()) {
    case nkLet:
    case nkLocal:
    case nkStatic:
      // A declared type makes the variable scBox whatever its initialiser. A declaration with
      // neither type nor initialiser adds no evidence.
      if (n->declType())
        setVarClass(ctx, inst, n->declName(), scBox);
      else if (n->declInit())
        setVarClass(ctx, inst, n->declName(), exprClass(ctx, inst, n->declInit().get()));
      break;
    case nkForIn:
      if (!n->fiVar().empty()) setVarClass(ctx, inst, n->fiVar(), scBox);
      break;
    case nkReturn: {
      if (!n->retVal()) break;
      const SigClass c = exprClass(ctx, inst, n->retVal().get());
      // An unknown class is dropped here and picked up by a later pass, once the variables or
      // calls behind it have a class.
      if (c == scUnk || c == inst.ret) break;
      const SigClass next = inst.ret == scUnk ? c : joinClass(inst.ret, c);
      if (next != inst.ret) {
        inst.ret = next;
        ctx.changed = true;
      }
      break;
    }
    case nkPreIncr:
    case nkPreDecr:
    case nkPostIncr:
    case nkPostDecr: {
      const SigClass c = exprClass(ctx, inst, n->incrTarget().get());
      // The new class is joined with the old one, not put in its place: after x = "a", x++ offers
      // scF64, and scStr joined with scF64 leaves x at scBox.
      setVarClassOf(ctx, inst, n->incrTarget().get(), c == scUnk || c == scI64 ? scI64 : scF64);
      break;
    }
    case nkAssign: {
      const Node* target = n->asgnTarget().get();
      // Only plain variables are tracked. An array element needs no entry, as exprClass reads it
      // back as scBox.
      if (!target || target->kind() != nkVar) break;
      const SigClass v = exprClass(ctx, inst, n->asgnValue().get());
      // Compound operators not listed below give scF64. For n = 0 and then n += 1.5,
      // arithClass(scI64, scF64) gives scF64, and the join lifts n from scI64 to scF64.
      SigClass c = scF64;
      switch (n->asgnOp()) {
        case aoAssign:
          c = v;
          break;
        case aoAdd:
        case aoSub:
        case aoMul:
        case aoMod:
          c = arithClass(exprClass(ctx, inst, target), v);
          break;
        default:
          break;
      }
      setVarClassOf(ctx, inst, target, c);
      break;
    }
    case nkCall:
      if (!n->callIsBuiltin()) {
        if (const EligEntry* e = eligOf(ctx, n->callName())) {
          CallSig cs = callSignature(ctx, inst, n, *e);
          // This may append to ctx.store while the current instance is being walked. The inst
          // reference survives because the store is a deque.
          if (cs.ok) ensureInst(ctx, n->callName(), cs.sig);
        }
      } else if ((n->callName() == "sub" || n->callName() == "gsub") && n->callArgs().size() >= 3) {
        // sub and gsub write their result back into the third argument, so the variable can no
        // longer be held to its earlier class.
        setVarClassOf(ctx, inst, n->callArgs()[2].get(), scBox);
      }
      break;
    case nkGetline:
      setVarClassOf(ctx, inst, n->glTarget().get(), scBox);
      break;
    case nkGetval:
      setVarClassOf(ctx, inst, n->gvTarget().get(), scBox);
      break;
    default:
      break;
  }
}

}  // namespace

SigClass varClass(const SpecCtx& ctx, const SpecInst& inst, const std::string& name) {
  // A name the function declares, parameters included, belongs to the instance. Any other name is
  // global, and one table serves every instance, so an assignment in one function is seen by the
  // others. A name without an entry is scUnk.
  const auto& table = inst.declared.count(name) ? inst.vars : ctx.glob;
  auto it = table.find(name);
  return it == table.end() ? scUnk : it->second;
}

// Every class learned from the code reaches the tables through here. ctx.changed is raised only
// when a class really climbs, or the pass loop would not see that it has settled.
void setVarClass(SpecCtx& ctx, SpecInst& inst, const std::string& name, SigClass c) {
  if (c == scUnk) return;
  auto& table = inst.declared.count(name) ? inst.vars : ctx.glob;
  auto it = table.try_emplace(name, scUnk).first;
  const SigClass old = it->second;
  const SigClass next = old == scUnk ? c : joinClass(old, c);
  if (next != old) {
    it->second = next;
    ctx.changed = true;
  }
}

void setVarClassOf(SpecCtx& ctx, SpecInst& inst, const Node* n, SigClass c) {
  // Built-in scalars are left out, since exprClass answers scBox for them without asking the
  // tables.
  if (n && n->kind() == nkVar && !n->varIsBuiltinScalar()) setVarClass(ctx, inst, n->varName(), c);
}

// Reads the tables and changes nothing, so it serves the passes as well as the later counting and
// rewriting. scUnk as a result means that an operand has no class yet.
SigClass exprClass(const SpecCtx& ctx, const SpecInst& inst, const Node* e) {
  if (!e) return scUnk;
  switch (e->kind()) {
    case nkNumber:
      return isSmallDecimal(e->numText()) ? scI64 : scF64;
    case nkString:
    case nkConcat:
      return scStr;
    case nkVar:
      if (e->varIsBuiltinScalar() || e->varIsFuncRef()) return scBox;
      return varClass(ctx, inst, e->varName());
    case nkBinary:
      switch (e->binOp()) {
        case boAdd:
        case boSub:
        case boMul:
        case boMod:
          return arithClass(exprClass(ctx, inst, e->binL().get()),
                            exprClass(ctx, inst, e->binR().get()));
        case boDiv:
        case boPow:
          return scF64;
        default:
          return scI64;
      }
    case nkUnary: {
      if (e->unOp() == uoNot) return scI64;
      const SigClass c = exprClass(ctx, inst, e->unOperand().get());
      return c == scI64 || c == scUnk ? c : scF64;
    }
    case nkPreIncr:
    case nkPreDecr:
    case nkPostIncr:
    case nkPostDecr: {
      const SigClass c = exprClass(ctx, inst, e->incrTarget().get());
      return c == scI64 || c == scUnk ? scI64 : scF64;
    }
    case nkAssign:
      // A compound assignment used as a value is scF64 whatever its operands, so y = (x += 1)
      // makes y scF64 even where applyRule keeps x at scI64.
      return e->asgnOp() == aoAssign ? exprClass(ctx, inst, e->asgnValue().get()) : scF64;
    case nkTernary: {
      const SigClass t = exprClass(ctx, inst, e->ternThen().get());
      const SigClass f = exprClass(ctx, inst, e->ternElse().get());
      // The two branches meet by the same rules as in joinClass: 1 and 2.5 give scF64, 1 and "a"
      // give scBox, and an unknown branch leaves the choice to the other.
      if (t == scUnk) return f;
      if (f == scUnk || f == t) return t;
      if ((t == scI64 && f == scF64) || (t == scF64 && f == scI64)) return scF64;
      return scBox;
    }
    case nkMatch:
    case nkIn:
    case nkGetline:
      return scI64;
    case nkCall:
      return e->callIsBuiltin() ? builtinClass(e->callName()) : userCallClass(ctx, inst, e);
    default:
      return scBox;
  }
}

// A call with a concrete signature takes the return class of that instance, another call that of
// the generic one. Unknown results let recursion settle: in return n <= 1 ? 1 : n * f(n - 1) with
// n at scI64, the inner call is first unknown, so the literal 1 makes the return scI64, and the
// next pass finds scI64 * scI64 and agrees.
SigClass userCallClass(const SpecCtx& ctx, const SpecInst& inst, const Node* call) {
  const EligEntry* e = eligOf(ctx, call->callName());
  if (!e) return scBox;
  CallSig cs = callSignature(ctx, inst, call, *e);
  const SpecInst* target = instAt(
      ctx, cs.ok ? instKey(call->callName(), cs.sig) : instKey(call->callName(), Signature{}));
  return target ? target->ret : scUnk;
}

CallSig callSignature(const SpecCtx& ctx, const SpecInst& inst, const Node* call,
                      const EligEntry& entry) {
  const NodeList& args = call->callArgs();
  const auto& params = entry.def->fnParams();
  // Arguments are paired with parameters by position, which named arguments would upset. Fewer
  // arguments than parameters are allowed and give a shorter signature.
  if (args.empty() || params.size() < args.size() || hasNamedArgs(call)) return {};
  Signature sig;
  sig.reserve(args.size());
  for (size_t i = 0; i < args.size(); ++i) {
    if (!args[i] || entry.arrParams.count(params[i])) return {};
    const SigClass c = exprClass(ctx, inst, args[i].get());
    // One unknown or boxed argument spoils the whole signature. As classes climb, the same call
    // may answer differently in a later pass.
    if (!isConcrete(c)) return {};
    sig.push_back(c);
  }
  return CallSig{true, widenSig(std::move(sig))};
}

void ensureInst(SpecCtx& ctx, const std::string& fn, const Signature& sig) {
  std::string key = instKey(fn, sig);
  if (ctx.instByKey.count(key)) return;
  // Throws when fn is not in the eligibility table, so callers must look it up first.
  const Node* def = ctx.elig.at(fn).def;
  SpecInst inst;
  inst.fn = fn;
  inst.body = def->fnBody().get();
  inst.sig = sig;
  const auto& params = def->fnParams();
  // Parameters must be in declared too, or assignments to them would go to the global table.
  inst.declared = declaredNames(inst.body);
  inst.declared.insert(params.begin(), params.end());
  for (size_t i = 0; i < params.size(); ++i) {
    // The empty signature boxes every parameter. Otherwise, for parameters (a, b, i) and {scI64,
    // scStr}, a and b take those classes and i gets no entry, so it stays scUnk until the body
    // assigns it.
    if (sig.empty())
      inst.vars[params[i]] = scBox;
    else if (i < sig.size())
      inst.vars[params[i]] = sig[i];
  }
  storeInst(ctx, std::move(inst), std::move(key));
  ctx.changed = true;
}

void analyseNode(SpecCtx& ctx, SpecInst& inst, Node* n) {
  walkPreOrder(n, [&](Node* c) {
    applyRule(ctx, inst, c);
    return true;
  });
}

namespace {

bool isTopLevelCode(const Node* item) {
  return item && item->kind() != nkFunctionDef && item->kind() != nkExternDef;
}

}  // namespace

void analysePass(Node* program, SpecCtx& ctx, SpecInst& main, std::deque<SpecInst>& otherInsts) {
  for (const NodeRef& item : program->items())
    if (isTopLevelCode(item.get())) analyseNode(ctx, main, item.get());
  for (SpecInst& inst : otherInsts) analyseNode(ctx, inst, inst.body);
  // Instances made during the pass are analysed in the same pass.
  for (size_t i = 0; i < ctx.insts.size(); ++i) {
    // The loop runs by index and rereads the size because analyseNode can append to insts through
    // ensureInst, which would invalidate an iterator. The instance with an empty name is top-level
    // code, already walked above by way of the program's items.
    SpecInst* inst = ctx.insts[i];
    if (!inst->fn.empty()) analyseNode(ctx, *inst, inst->body);
  }
}

// ---- Specialisation by scalar signature --------------------------------------

namespace {

// Call sites counted per concrete signature of one function, in the order
// the signatures were first seen.
struct SigCounts {
  // A list rather than a map, because the first-seen order breaks ties between equally frequent
  // signatures and so keeps the choice the same from run to run.
  std::vector<std::pair<std::string, int64_t>> byKey;
  void add(const std::string& key) {
    for (auto& [k, n] : byKey)
      if (k == key) {
        ++n;
        return;
      }
    byKey.emplace_back(key, 1);
  }
};

// main and the pointers inside ctx refer to elements of this record's own deques, so a copy of it
// would still point into the original.
struct SpecRun {
  Node* program = nullptr;
  SpecCtx ctx;
  SpecNames knownNames;
  std::vector<Node*> defs;
  SpecInst* main = nullptr;
  std::deque<SpecInst> otherInsts;
  std::deque<SpecInst> cloneInsts;
  std::unordered_map<std::string, SigCounts> counts;
  std::unordered_map<std::string, Signature> sigOf;
  // Eligible functions that some call outside their own body reaches without a concrete signature.
  SpecNames nonConc;
  std::vector<std::string> selectedOrder;
  std::unordered_map<std::string, std::vector<Signature>> selected;
  // The clones this run made: only these are redirection targets, never a
  // user function that merely has a clone's name.
  SpecNames madeClones;
  // Calls to redirect with their new names, held back until every body has been walked.
  std::vector<std::pair<Node*, std::string>> renames;
};

// Every name the program spells: variables, arrays, declarations,
// parameters, called and hatched names. A clone may take none of them: the
// dorrik dialects read a variable named like a function as a reference to it,
// and a call of an undefined name must stay an error.
void collectUsedNames(const Node* program, SpecNames& names) {
  // Function definitions add only their parameters here. Their own names, and those of externs,
  // are put in by specialiseCalls before it calls this.
  walkPreOrder(program, [&names](const Node* n) {
    switch (n->kind()) {
      case nkFunctionDef:
        names.insert(n->fnParams().begin(), n->fnParams().end());
        break;
      case nkLet:
      case nkLocal:
      case nkStatic:
        names.insert(n->declName());
        break;
      case nkForIn:
        names.insert(n->fiVar());
        names.insert(n->fiArr());
        break;
      case nkDelete:
        names.insert(n->delArr());
        break;
      case nkSelect:
        for (const SelectGuard& g : n->selGuards()) names.insert(g.sgBind);
        break;
      case nkVar:
        names.insert(n->varName());
        break;
      case nkIndex:
        names.insert(n->idxArr());
        break;
      case nkIn:
        names.insert(n->inArr());
        break;
      case nkCall:
        names.insert(n->callName());
        break;
      case nkLambda:
        names.insert(n->lamParams().begin(), n->lamParams().end());
        break;
      case nkHatch:
        names.insert(n->hatchNs());
        break;
      default:
        break;
    }
    return true;
  });
}

bool callSpecSwitchedOff() {
  const char* v = std::getenv("OMBRIX_CALLSPEC_OFF");
  return v && *v;
}

// Counts call sites, not how often they run, and relies on the classes being final, so it must
// follow the passes.
void countCallSigs(SpecRun& run, const SpecInst& inst, Node* node) {
  walkPreOrder(node, [&](Node* n) {
    if (n->kind() != nkCall || n->callIsBuiltin()) return true;
    const EligEntry* e = eligOf(run.ctx, n->callName());
    if (!e) return true;
    CallSig cs = callSignature(run.ctx, inst, n, *e);
    if (cs.ok) {
      run.counts[n->callName()].add(sigKey(cs.sig));
      // Keeps the signature behind each key, so that selectSignatures need not parse it back out
      // of text.
      run.sigOf[instKey(n->callName(), cs.sig)] = cs.sig;
    } else if (inst.fn != n->callName()) {
      // A function's calls to itself are left out: its generic body has boxed parameters, so a
      // plain recursive f(n) would mark f as called without a concrete signature when no other
      // caller does so.
      run.nonConc.insert(n->callName());
    }
    return true;
  });
}

// Only notes the renames, since the lookups in selected and elig go by base name. In a clone's
// body the clone's own classes apply, so a recursive f(n - 1) in "f__i64" yields scI64 again and
// is pointed at "f__i64".
void rewriteCalls(SpecRun& run, const SpecInst& inst, Node* node) {
  walkPreOrder(node, [&](Node* n) {
    if (n->kind() != nkCall || n->callIsBuiltin()) return true;
    auto sel = run.selected.find(n->callName());
    if (sel == run.selected.end()) return true;
    CallSig cs = callSignature(run.ctx, inst, n, run.ctx.elig.at(n->callName()));
    if (!cs.ok) return true;
    for (const Signature& s : sel->second) {
      if (s != cs.sig) continue;
      std::string name = n->callName() + "__" + sigKey(s);
      // No clone was made if its name was already taken, and the call then stays on the base
      // function.
      if (run.madeClones.count(name)) run.renames.emplace_back(n, std::move(name));
      break;
    }
    return true;
  });
}

void selectSignatures(SpecRun& run) {
  int total = 0;
  for (const std::string& name : run.ctx.eligOrder) {
    auto it = run.counts.find(name);
    if (it == run.counts.end()) continue;
    std::vector<std::pair<std::string, int64_t>> sorted = it->second.byKey;
    // With a single signature and no other kind of call there is nothing to tell apart, so the
    // function is left as it is.
    if (sorted.size() <= 1 && !run.nonConc.count(name)) continue;
    // Counts of str 1, i64 3 and f64 3 sort to i64, f64, str: the most frequent first, with the
    // stable sort keeping i64 before f64 because it was seen first. Signatures beyond the limits
    // get no clone, and their calls keep to the base.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    std::vector<Signature> chosen;
    for (const auto& entry : sorted) {
      if (chosen.size() == size_t(kSpecMaxSigsPerFunction) || total >= kSpecMaxSigsPerProgram)
        break;
      chosen.push_back(run.sigOf.at(name + "|" + entry.first));
      ++total;
    }
    // Happens once earlier functions have used up the allowance for the whole program, as
    // functions are served in source order.
    if (chosen.empty()) continue;
    run.selectedOrder.push_back(name);
    run.selected.emplace(name, std::move(chosen));
  }
}

ClonePairs applySpecialisation(SpecRun& run) {
  std::vector<std::pair<const SpecInst*, Node*>> work;
  for (const NodeRef& item : run.program->items())
    if (isTopLevelCode(item.get())) work.emplace_back(run.main, item.get());
  for (const SpecInst& inst : run.otherInsts) work.emplace_back(&inst, inst.body);
  // Only the generic instances are taken. The others share the same base body, and redirecting its
  // calls by their narrower classes would be wrong for callers that pass something else.
  for (const SpecInst* inst : run.ctx.insts)
    if (!inst->fn.empty() && inst->sig.empty()) work.emplace_back(inst, inst->body);

  ClonePairs result;
  NodeList clones;
  for (const std::string& name : run.selectedOrder) {
    const Node* def = run.ctx.elig.at(name).def;
    for (const Signature& sig : run.selected.at(name)) {
      std::string cloneName = name + "__" + sigKey(sig);
      if (run.knownNames.count(cloneName)) continue;
      run.knownNames.insert(cloneName);
      run.madeClones.insert(cloneName);
      NodeRef clone = copyTree(def);
      clone->fnName() = cloneName;
      clone->fnCloneOf() = name;
      clone->exported() = false;
      // One export per name: the base keeps its WebAssembly export.
      clone->fnWasmExport() = false;
      clone->fnWasmExportName().clear();
      result.emplace_back(cloneName, name);
      // Usually finds the instance that the passes made. It is still called so that instAt below
      // cannot return null for a signature first seen when the calls were counted.
      ensureInst(run.ctx, name, sig);
      const SpecInst& from = *instAt(run.ctx, instKey(name, sig));
      // The clone gets its own instance with the analysed classes but its own body, so its calls
      // are judged by the narrow signature. The deque keeps the address stored in work valid as
      // more clones are added.
      SpecInst& inst = run.cloneInsts.emplace_back();
      inst.fn = name;
      inst.body = clone->fnBody().get();
      inst.sig = sig;
      inst.vars = from.vars;
      inst.declared = from.declared;
      inst.ret = from.ret;
      work.emplace_back(&inst, inst.body);
      clones.push_back(std::move(clone));
    }
  }
  // Every walk sees the base names; the redirections come after all of them.
  for (const auto& [inst, node] : work) rewriteCalls(run, *inst, node);
  for (auto& [call, name] : run.renames) {
    call->callName() = std::move(name);
    // The stored target belonged to the base name and must not outlive the rename.
    call->callTarget() = nullptr;
  }
  NodeList& items = run.program->items();
  // Appended last, when no loop over items is running, since growing the list can move its
  // elements.
  for (NodeRef& c : clones) items.push_back(std::move(c));
  return result;
}

}  // namespace

// Looks at neither excluded names nor repeated definitions, so true does not promise that
// specialiseCalls makes a clone.
bool hasSpecEligibleFunction(const Node* program) {
  if (!program || program->kind() != nkProgram) return false;
  for (const NodeRef& item : program->items())
    if (isSpecEligible(item.get())) return true;
  return false;
}

// Given calls f(1) and f("a") to an eligible f, this adds "f__i64" and "f__str" and returns both
// paired with "f". The early returns all come before applySpecialisation, so they leave the tree
// as it was.
ClonePairs specialiseCalls(Node* program, const SpecNames& excluded) {
  if (!program || program->kind() != nkProgram) return {};
  if (callSpecSwitchedOff()) return {};
  SpecRun run;
  run.program = program;
  std::unordered_map<std::string, int> definitions;
  for (const NodeRef& item : program->items()) {
    if (!item) continue;
    if (item->kind() == nkExternDef) {
      run.knownNames.insert(item->extAwkName());
      ++definitions[item->extAwkName()];
    } else if (item->kind() == nkFunctionDef) {
      run.knownNames.insert(item->fnName());
      ++definitions[item->fnName()];
      run.defs.push_back(item.get());
    }
  }
  for (Node* def : run.defs) {
    const std::string& name = def->fnName();
    if (excluded.count(name) || run.ctx.elig.count(name)) continue;
    // A name defined twice (or also an extern) is not cloned: the clone
    // would copy one definition while calls run the one the program keeps.
    if (definitions[name] > 1 || !isSpecEligible(def)) continue;
    SpecNames params(def->fnParams().begin(), def->fnParams().end());
    run.ctx.elig.emplace(name, EligEntry{def, arrayParams(def->fnBody().get(), params)});
    run.ctx.eligOrder.push_back(name);
  }
  if (run.ctx.elig.empty()) return {};
  collectUsedNames(program, run.knownNames);

  // Its declared set is empty, so the names used in top-level code, even declared ones, go to the
  // global table. The empty key cannot clash with one from instKey, which holds a "|".
  run.main = &storeInst(run.ctx, SpecInst{}, std::string());
  // Made up front, so that userCallClass finds a generic instance for calls without a concrete
  // signature from the first pass on.
  for (const std::string& name : run.ctx.eligOrder) ensureInst(run.ctx, name, Signature{});
  for (Node* def : run.defs) {
    if (run.ctx.elig.count(def->fnName()) || !def->fnBody()) continue;
    SpecInst& inst = run.otherInsts.emplace_back();
    inst.fn = def->fnName();
    inst.body = def->fnBody().get();
    inst.declared = declaredNames(inst.body);
    for (const std::string& p : def->fnParams()) {
      inst.declared.insert(p);
      // These functions are not cloned, so their parameters must allow for whatever a caller
      // passes. They are still analysed because they may assign globals and call eligible
      // functions.
      inst.vars[p] = scBox;
    }
  }

  for (int pass = 0; pass < kSpecMaxPasses; ++pass) {
    // Cleared before each pass, so that it reports that pass alone. A pass that changes nothing
    // ends the loop, since another would read the same tables.
    run.ctx.changed = false;
    analysePass(program, run.ctx, *run.main, run.otherInsts);
    if (!run.ctx.changed) break;
  }

  for (const NodeRef& item : program->items())
    if (isTopLevelCode(item.get())) countCallSigs(run, *run.main, item.get());
  for (const SpecInst& inst : run.otherInsts) countCallSigs(run, inst, inst.body);
  // The generic instances: the eligible functions' own bodies, every
  // parameter boxed. Clone bodies are never counted.
  for (const SpecInst* inst : run.ctx.insts)
    if (!inst->fn.empty() && inst->sig.empty()) countCallSigs(run, *inst, inst->body);

  selectSignatures(run);
  if (run.selected.empty()) return {};
  return applySpecialisation(run);
}

}  // namespace ombrix
