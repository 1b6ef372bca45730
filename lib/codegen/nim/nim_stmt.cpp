// Statements: blocks, expression statements and stores (appends in
// nim_append), print and printf (nim_print), if, the loops (with labelled blocks, since a
// plain Nim `break` leaves the innermost block), for-in over the runtime's
// key walk, delete, next, nextfile, exit and return. What no writer here
// lowers raises CodegenError naming it, so the program runs interpreted.
#include <cstdlib>
#include <string_view>

#include "codegen/nim/nim_append.hpp"
#include "codegen/nim/nim_calls.hpp"
#include "codegen/nim/nim_coll.hpp"
#include "codegen/nim/nim_forin.hpp"
#include "codegen/nim/nim_loops.hpp"
#include "codegen/nim/nim_lower.hpp"
#include "codegen/nim/nim_print.hpp"
#include "codegen/nim/nim_scan.hpp"
#include "codegen/nim/nim_sections.hpp"
#include "codegen/nim/nim_specials_order.hpp"
#include "codegen/nim/nim_structs.hpp"
#include "codegen/nim/nim_text.hpp"
#include "frontend/parse/arg_binding.hpp"
#include "frontend/registry/shown_names.hpp"
#include "frontend/tree/ast_queries.hpp"
#include "frontend/tree/node_ctors.hpp"
#include "frontend/tree/syntax_records.hpp"

namespace ombrix {

namespace {

void push(Lines& out, size_t level, const std::string& text) {
  out.push_back(indentStr(level) + text);
}

// The innermost loop's labels for the time its body is lowered; a refusal
// inside leaves the context as it was.
class LoopScope {
 public:
  LoopScope(CodegenCtx& ctx, std::string brk, std::string cont) : ctx_(ctx) {
    ctx_.loops.push_back(NimLoopFrame{std::move(brk), std::move(cont)});
  }
  ~LoopScope() { ctx_.loops.pop_back(); }
  LoopScope(const LoopScope&) = delete;
  LoopScope& operator=(const LoopScope&) = delete;

 private:
  CodegenCtx& ctx_;
};

// A loop's body: signal rules run at each turn, as the interpreter runs
// them at its loops' safe points.
void genLoopBody(CodegenCtx& ctx, const Node* body, Lines& out, size_t level) {
  if (ctx.hasSignals) push(out, level, "ombrixCheckSignals()");
  Lines b = genStmtOrDiscard(ctx, body, level, false);
  out.insert(out.end(), b.begin(), b.end());
}

// A statement as the body of a loop or branch, "discard" when empty.
void genBody(CodegenCtx& ctx, const Node* body, Lines& out, size_t level) {
  Lines b = genStmtOrDiscard(ctx, body, level, false);
  out.insert(out.end(), b.begin(), b.end());
}

// A loop: `block BRK:` around it and `block CONT:` around its body.
struct LoopLabels {
  std::string brk, cont;
};
LoopLabels newLabels(CodegenCtx& ctx) {
  std::string n = std::to_string(++ctx.tmpCounter);
  return {"ombrixBrk" + n, "ombrixCont" + n};
}

// The head of a while or for loop. Signal rules run before the condition
// is tested, as the interpreter runs them, so a handler's store ends the
// loop at once.
void genLoopHead(CodegenCtx& ctx, const std::string& cond, const LoopLabels& l, Lines& out,
                 size_t level) {
  if (!ctx.hasSignals) {
    push(out, level, "while " + cond + ":");
    return;
  }
  push(out, level, "while true:");
  push(out, level + 1, "ombrixCheckSignals()");
  push(out, level + 1, "if not (" + cond + "): break " + l.brk);
}

}  // namespace

void genWhilePlain(CodegenCtx& ctx, const Node* s, Lines& out, size_t level) {
  LoopLabels l = newLabels(ctx);
  push(out, level, "block " + l.brk + ":");
  genLoopHead(ctx, genBoolExpr(ctx, s->whCond().get()), l, out, level + 1);
  push(out, level + 2, "block " + l.cont + ":");
  LoopScope scope(ctx, l.brk, l.cont);
  genBody(ctx, s->whBody().get(), out, level + 3);
}

namespace {

// Whether a returned variable's binding ends with the call: a let the body
// declares, or a parameter (or a lambda's capture) it holds itself rather
// than one bound to the caller's variable. Its collection then leaves
// unbound for the caller's binding alone; any other bound one leaves as a
// share of its own.
bool returnsFrameOwned(const CodegenCtx& ctx, const Node* v) {
  if (!v || v->kind() != nkVar) return false;
  const std::string& name = v->varName();
  auto fn = ctx.fnDefs.find(ctx.curFunc);
  const Node* def = fn == ctx.fnDefs.end() ? nullptr : fn->second;
  if (ctx.inLambda && ctx.lambdaLets.contains(name)) return true;
  if (ctx.analysis.lexicalLets.contains(name)) {
    if (!def) return false;
    bool declared = false;
    walkPreOrder(def->fnBody().get(), [&](const Node* n) {
      declared = declared || (n->kind() == nkLet && n->declName() == name);
      return !declared;
    });
    return declared;
  }
  if (!ctx.fnLocals.contains(name)) return false;
  if (!def) return true;
  const StrList& params = def->fnParams();
  const auto& modes = def->fnParamModes();
  for (size_t i = 0; i < params.size(); ++i)
    if (params[i] == name) return !bindsCallerVar(i < modes.size() ? modes[i] : pmDefault);
  return true;
}

void genDoWhile(CodegenCtx& ctx, const Node* s, Lines& out, size_t level) {
  LoopLabels l = newLabels(ctx);
  push(out, level, "block " + l.brk + ":");
  push(out, level + 1, "while true:");
  push(out, level + 2, "block " + l.cont + ":");
  {
    LoopScope scope(ctx, l.brk, l.cont);
    genLoopBody(ctx, s->dwBody().get(), out, level + 3);
  }
  push(out, level + 2, "if not " + genBoolExpr(ctx, s->dwCond().get()) + ": break " + l.brk);
}

void genExprStmt(CodegenCtx& ctx, const Node* e, Lines& out, size_t level) {
  if (!e || genScalarStructStore(ctx, e, out, level)) return;
  if (genSelfAppendStmt(ctx, e, out, level)) return;
  if (e->kind() == nkAssign && e->asgnOp() == aoAssign && !e->asgnDeclType() && e->asgnTarget() &&
      e->asgnTarget()->kind() == nkVar && !isArrayName(ctx, e->asgnTarget()->varName()) &&
      intLetType(ctx, e->asgnTarget()->varName()).empty()) {
    // A plain store: no value to give back.
    GenResult place = genExpr(ctx, e->asgnTarget().get());
    if (!place.isFloat && !place.isStr && !place.isBool && !place.isInt) {
      GenResult v = genStoredValue(ctx, e->asgnTarget().get(), e->asgnValue().get());
      push(out, level, storeText(ctx, e->asgnTarget().get(), toBoxedText(v)));
      return;
    }
  }
  // A procedure that returns nothing is called as a statement.
  const bool isVoid = e->kind() == nkCall && !e->callIsBuiltin() && e->nsPath().empty() &&
                      ctx.voidFuncs.contains(e->callName());
  ctx.assignValueDiscarded = e->kind() == nkAssign;
  GenResult r = genExpr(ctx, e);
  ctx.assignValueDiscarded = false;
  push(out, level, (isVoid ? "" : "discard ") + r.code);
}

}  // namespace

void genForPlain(CodegenCtx& ctx, const Node* s, Lines& out, size_t level, bool runInit) {
  // A let of the init is a variable of the loop's own block.
  LoopLabels l = newLabels(ctx);
  push(out, level, "block " + l.brk + ":");
  if (runInit && s->fcInit()) genStmt(ctx, s->fcInit().get(), out, level + 1, false);
  std::string cond = s->fcCond() ? genBoolExpr(ctx, s->fcCond().get()) : "true";
  genLoopHead(ctx, cond, l, out, level + 1);
  push(out, level + 2, "block " + l.cont + ":");
  {
    LoopScope scope(ctx, l.brk, l.cont);
    genBody(ctx, s->fcBody().get(), out, level + 3);
  }
  if (s->fcPost()) genStmt(ctx, s->fcPost().get(), out, level + 2, false);
}

namespace {

// for (k in c) over a variable holding a collection: the keys (positions of
// a list) when the loop starts, each stored into the loop variable.
void genForInCollection(CodegenCtx& ctx, const Node* s, Lines& out, size_t level) {
  LoopLabels l = newLabels(ctx);
  NodeRef base = varNodeAt(s->fiArr(), s->line);
  std::string keys = freshTemp(ctx, "keys");
  std::string n = freshTemp(ctx, "kn");
  std::string i = freshTemp(ctx, "ki");
  NodeRef var = varNodeAt(s->fiVar(), s->line);
  std::string coll = genBoxedExpr(ctx, base.get());
  push(out, level, "block " + l.brk + ":");
  push(out, level + 1, paramArrayCheck(ctx, coll) + "let " + keys + " = awkLoopKeys(" + coll + ")");
  push(out, level + 1, "let " + n + " = int(awkLength(" + keys + "))");
  push(out, level + 1, "for " + i + " in 0 ..< " + n + ":");
  push(out, level + 2,
       storeReadText(
           ctx, var.get(),
           "newAwkValue(toStr(awkElem(" + keys + ", [newAwkValue(float64(" + i + "))])))"));
  push(out, level + 2, "block " + l.cont + ":");
  LoopScope scope(ctx, l.brk, l.cont);
  genLoopBody(ctx, s->fiBody().get(), out, level + 3);
}

void genForIn(CodegenCtx& ctx, const Node* s, Lines& out, size_t level) {
  if (holdsCollectionName(ctx, s->fiArr())) return genForInCollection(ctx, s, out, level);
  LoopLabels l = newLabels(ctx);
  std::string arr = arrayIdent(ctx, s, s->fiArr());
  NodeRef var = varNodeAt(s->fiVar(), s->line);
  if (forInWalksLive(ctx, s)) {
    std::string k = freshTemp(ctx, "key");
    push(out, level, "block " + l.brk + ":");
    push(out, level + 1, "for " + k + " in keysLive(" + arr + "):");
    push(out, level + 2, storeReadText(ctx, var.get(), k));
    push(out, level + 2, "block " + l.cont + ":");
    LoopScope scope(ctx, l.brk, l.cont);
    genLoopBody(ctx, s->fiBody().get(), out, level + 3);
    return;
  }
  std::string keys = freshTemp(ctx, "keys");
  std::string i = freshTemp(ctx, "ki");
  push(out, level, "block " + l.brk + ":");
  push(out, level + 1, "let " + keys + " = arrKeys(" + arr + ")");
  push(out, level + 1, "for " + i + " in 0 ..< " + keys + ".len:");
  push(out, level + 2, storeReadText(ctx, var.get(), "keyAt(" + keys + ", " + i + ")"));
  push(out, level + 2, "block " + l.cont + ":");
  LoopScope scope(ctx, l.brk, l.cont);
  genLoopBody(ctx, s->fiBody().get(), out, level + 3);
}

void genIf(CodegenCtx& ctx, const Node* s, Lines& out, size_t level) {
  push(out, level, "if " + genBoolExpr(ctx, s->ifCond().get()) + ":");
  genBody(ctx, s->ifThen().get(), out, level + 1);
  const Node* e = s->ifElse().get();
  if (!e) return;
  push(out, level, "else:");
  genBody(ctx, e, out, level + 1);
}

void genDelete(CodegenCtx& ctx, const Node* s, Lines& out, size_t level) {
  if (!s->delNsScope().empty()) refuseNode(s, "a namespaced delete");
  if (holdsCollectionName(ctx, s->delArr())) {
    NodeRef base = varNodeAt(s->delArr(), s->line);
    std::string coll = genBoxedExpr(ctx, base.get());
    std::string pre = paramArrayCheck(ctx, coll);
    if (s->delIndices().empty()) {
      // A collection is never emptied whole; a name still unset becomes an
      // empty array, any other scalar refuses as an array.
      std::string v = freshTemp(ctx, "del");
      push(out, level,
           "(" + pre + "let " + v + " = " + coll + "; if holdsCollection(" + v +
               "): ombrixFailAfterOutput(" +
               nimStrLit("delete: '" + shownName(s->delArr()) +
                         "' holds a collection; name the element to remove") +
               ") elif not ombrixIsUninit(" + v +
               "): ombrixFailAfterOutput(\"can't assign to a scalar; it's used as an array\"))");
      return;
    }
    std::string keys = genSubscriptValues(ctx, s->delIndices(), pre);
    push(out, level, "(" + pre + "awkDelElem(" + coll + ", " + keys + "))");
    return;
  }
  std::string a = arrayIdent(ctx, s, s->delArr());
  if (s->delIndices().empty())
    push(out, level, "arrClear(" + a + ")");
  else
    push(out, level, "del(" + a + ", " + genSubscriptKey(ctx, s->delIndices()) + ")");
}

// The collection a let typed Set, List, Dict, Queue or Deque binds takes the
// declared element type (a Dict's second parameter), key type and mode.
std::string taggedLetValue(CodegenCtx& ctx, const Node* let, const std::string& boxed) {
  return taggedDeclValue(ctx, let->declType().get(), let->declTypeMode(), boxed);
}

}  // namespace

std::string taggedDeclValue(CodegenCtx& ctx, const TypeExpr* t, TypeMode mode,
                            const std::string& boxed) {
  const bool isDict = t->name == "Dict";
  std::string elem, key;
  const TypeExpr* e = (isDict && t->params.size() > 1 ? t->params[1] : t->params[0]).get();
  if (e) elem = e->name;
  if (isDict && t->params[0]) key = t->params[0]->name;
  return "awkTagDeclared(" + boxed + ", " + nimStrLit(elem) + ", " + nimStrLit(key) + ", " +
         nimStrLit(typeModeName(mode)) + ", " + (bindsCollections(ctx) ? "true" : "false") + ")";
}

namespace {

// The type, the mode and the place a checked declaration's report names,
// each after a comma.
std::string checkedDeclHow(const Node* decl) {
  return ", " + nimStrLit(decl->declType()->name) + ", " +
         (decl->declTypeMode() == TypeMode::warn ? "true" : "false") + ", " +
         nimStrLit(" at line " + std::to_string(decl->line) + ", column " +
                   std::to_string(decl->col));
}

// The float64 initialiser of a let with a declared number type. Only a mode
// written in the source checks the value where it runs, the value itself
// first (a collection or a struct has no number); a literal is known to
// fit, so it goes as it is.
std::string genCheckedCoerce(CodegenCtx& ctx, const Node* decl) {
  const Node* init = decl->declInit().get();
  TypeMode mode = decl->declTypeMode();
  if (!decl->typeModeExplicit || (mode != TypeMode::warn && mode != TypeMode::fail) ||
      numericLiteralValue(init).found)
    return genFloatExpr(ctx, init);
  // Both checks take the same.
  const std::string how = checkedDeclHow(decl) + ")";
  return "ombrixCoerceChecked(ombrixNumChecked(" + genBoxedExpr(ctx, init) + how + how;
}

// The initial value of a typed let: a string or a float under the declared
// type, a collection tagged with its declared typing, or the value itself
// for a struct, Option or untyped collection. The checks keep later stores
// within that type, so the value stays boxed; a bool one starts at its
// value's truth. Bytes types keep a representation of their own.
std::string typedLetValue(CodegenCtx& ctx, const Node* let) {
  const TypeExpr* t = let->declType().get();
  const Node* init = let->declInit().get();
  if (t->params.empty() && t->name == "str")
    return "newAwkValue(" + (init ? genStrExpr(ctx, init, "awkCONVFMT") : std::string("\"\"")) +
           ")";
  if (isCollectionTypeExpr(t)) {
    // A literal of native elements goes straight into native storage where
    // the declaration makes its collection native; the tagging then gives it
    // the declared types and mode.
    std::string lit = bindsCollections(ctx) ? genTypedCollectionLit(ctx, init, t) : "";
    return taggedLetValue(ctx, let,
                          !lit.empty() ? lit
                          : init       ? genBoxedExpr(ctx, init)
                                       : "ombrixUninit()");
  }
  if (t->params.empty() && isBytesTypeName(t->name)) {
    // A fresh copy of what it is given, except a slice, which stays a view
    // of its source's storage.
    if (!init) return "awkNative(\"bytes\", [newAwkValue(\"\")])";
    std::string v = freshTemp(ctx, "init");
    std::string keep = init->kind() == nkSlice ? "if isBytes(" + v + "): " + v + " else: " : "";
    return "(let " + v + " = " + genBoxedExpr(ctx, init) + "; (" + keep + "awkNative(\"bytes\", [" +
           v + "])))";
  }
  if (t->params.empty() && t->name == "bool") {
    // Its value's truth, 1 or 0; later stores keep what they store, as a
    // bool parameter's do.
    if (!init) return "newAwkValue(0'i64)";
    return "newAwkValue(if " + genBoolExpr(ctx, init) + ": 1'i64 else: 0'i64)";
  }
  // A u64 or uint let holds the unsigned integer of its value, digits past
  // a double's kept.
  if (t->params.empty() && (t->name == "u64" || t->name == "uint")) {
    if (!init) return "newAwkValue(0.0)";
    std::string v = u64LiteralBox(init);
    if (v.empty()) v = genBoxedExpr(ctx, init);
    TypeMode mode = let->declTypeMode();
    if (let->typeModeExplicit && (mode == TypeMode::warn || mode == TypeMode::fail) &&
        !numericLiteralValue(init).found)
      return "ombrixCoerceU64LetChecked(" + v + ", " + nimStrLit(t->name) + ", " +
             (mode == TypeMode::warn ? "true" : "false") + ", " +
             nimStrLit(" at line " + std::to_string(let->line) + ", column " +
                       std::to_string(let->col)) +
             ")";
    return "ombrixCoerceU64V(" + v + ")";
  }
  // A byte let is a float one: it keeps the number of its
  // value (a plain store's too) but the text getline reads.
  if (!t->params.empty() || (t->name != "f64" && t->name != "float" && t->name != "f32" &&
                             !isNumberLetTypeName(t->name))) {
    if (isScalarTypeName(t->name)) refuseNode(let, "a " + t->name + " let");
    return init ? genBoxedExpr(ctx, init) : "ombrixUninit()";
  }
  if (!init) return "newAwkValue(0.0)";
  std::string x = genCheckedCoerce(ctx, let);
  // An f32 starts at the nearest single-precision number (a checked value
  // is converted already).
  if (t->name == "f32" && x.rfind("ombrixCoerceChecked(", 0) != 0)
    x = "awkCoerce(\"f32\", " + x + ")";
  return "newAwkValue(" + x + ")";
}

// The boxed value a let binds: its type's, or its initialiser's own,
// shared where it may hold a collection.
std::string boxedLetValue(CodegenCtx& ctx, const Node* let) {
  std::string value;
  if (let->declType())
    value = typedLetValue(ctx, let);
  else
    value = let->declInit() ? genBoxedExpr(ctx, let->declInit().get()) : "ombrixUninit()";
  if (let->declInit() && bindsCollections(ctx) && mayHoldCollection(value))
    value = "cowShareValue(" + value + ")";
  return value;
}

// A declared integer's value, of type t: an int64 at its width, the type's
// zero without a value. Only a mode written in the source checks the value
// where it runs: the number, as the interpreter checks it, warning or
// failing where the type changes it; an int or i64 takes a whole integer
// text past 2^53 by its digits, which that number would round.
std::string intLetValue(CodegenCtx& ctx, const Node* let, const std::string& t) {
  const Node* init = let->declInit().get();
  TypeMode mode = let->declTypeMode();
  if (init && let->typeModeExplicit && (mode == TypeMode::warn || mode == TypeMode::fail) &&
      !numericLiteralValue(init).found) {
    const TypeExpr* dt = let->declType().get();
    if (!dt) refuseNode(let, "a checked integer let");
    // An integer expression is no loss to report: it fits the width as an
    // unchecked let's does (wrapping under warn), exact past 2^53.
    if (genIsIntExpr(ctx, init))
      return genCoerceToType(ctx, init, t, let->overflowMode, mode, nullptr);
    if (dt->name == "i64" || dt->name == "int")
      return "ombrixLetCheckedI64(" + genBoxedExpr(ctx, init) + checkedDeclHow(let) + ", " +
             intSourceLoc(ctx, let) + ")";
    return "ombrixClampInt(" + genCheckedCoerce(ctx, let) + ")";
  }
  return init ? genCoerceToType(ctx, init, t, let->overflowMode, mode, nullptr) : "0'i64";
}

// A let is a Nim variable where it stands; a final one is the same, the
// checks having refused every later store. A frozen one freezes a boxed
// value deeply, and sets its flag for a plain scalar, which every later
// store checks.
void genLetStmt(CodegenCtx& ctx, const Node* let, Lines& out, size_t level) {
  if (genScalarStructLet(ctx, let, out, level)) return;
  if (std::string t = intLetType(ctx, let->declName()); !t.empty()) {
    std::string value = intLetValue(ctx, let, t);
    std::string id = letIdent(ctx, let, let->declName());
    push(out, level, "var " + id + ": int64 = " + value);
    // Its flag, set at once for a frozen let: every later store checks it.
    if (ctx.frozenVars.contains(let->declName()))
      push(out, level,
           "var " + frozenFlagOf(id) + " {.used.} = " + (let->declFrozen() ? "true" : "false"));
    return;
  }
  std::string value = boxedLetValue(ctx, let);
  std::string id = letIdent(ctx, let, let->declName());
  push(out, level, "var " + id + " = " + value);
  if (ctx.frozenVars.contains(let->declName())) push(out, level, frozenFlagDecl(id));
  if (let->declFrozen()) {
    push(out, level, "if holdsBox(" + id + "): freezeValueDeep(" + id + ")");
    push(out, level, "else: " + frozenFlagOf(id) + " = true");
  }
}

// freeze x: a plain scalar's variable refuses every later store; a
// collection, struct or bytes value (or any other target) becomes immutable
// itself, deeply.
void genFreeze(CodegenCtx& ctx, const Node* s, Lines& out, size_t level) {
  const Node* t = s->freezeTarget().get();
  if (!t) return;
  if (t->kind() == nkVar) {
    const std::string& name = t->varName();
    if (isArrayName(ctx, name)) refuseNode(s, "freeze of an array");
    if (!intLetType(ctx, name).empty()) {
      // A declared integer holds a plain number: its flag refuses later stores.
      push(out, level, intFrozenFlag(ctx, t, name) + " = true");
      return;
    }
    // A special variable's slot stays open: its value is left as it is.
    if (isNimSpecialVar(name) && !ctx.fnLocals.contains(name)) return;
    GenResult v = genExpr(ctx, t);
    if (v.isFloat || v.isStr || v.isInt || v.isBool) refuseNode(s, "freeze of a special variable");
    std::string flag = frozenFlagIdent(ctx, t, name);
    push(out, level, "if holdsBox(" + v.code + "): freezeValueDeep(" + v.code + ")");
    push(out, level, "else: " + flag + " = true");
    return;
  }
  push(out, level, "freezeValueDeep(" + genBoxedExpr(ctx, t) + ")");
}

// An array parameter is rebound only to an array name; any other argument
// makes the call an ordinary one.
bool tailArgsHaveForms(CodegenCtx& ctx, const Node* call) {
  const NodeList& args = call->callArgs();
  const std::vector<int64_t> argOf = argBinding(call, ctx.fnParamOrder);
  for (size_t i = 0; i < argOf.size(); ++i) {
    if (argOf[i] < 0) continue;
    const Node* a = args[size_t(argOf[i])].get();
    if (ctx.fnLocals.at(ctx.fnParamOrder[i]).isArray &&
        (a->kind() != nkVar || !isArrayName(ctx, a->varName())))
      return false;
  }
  return true;
}

// return f(a, b) in f: the arguments in the order written (bound by
// position or name), then the parameters take them and the body starts
// again.
void genTailSelfCall(CodegenCtx& ctx, const Node* call, Lines& out, size_t level) {
  const NodeList& args = call->callArgs();
  const std::vector<int64_t> argOf = argBinding(call, ctx.fnParamOrder);
  // The arguments run in the order written, then the parameters left out.
  std::vector<size_t> order;
  for (size_t ai = 0; ai < args.size(); ++ai)
    for (size_t i = 0; i < argOf.size(); ++i)
      if (argOf[i] == int64_t(ai)) order.push_back(i);
  for (size_t i = 0; i < argOf.size(); ++i)
    if (argOf[i] < 0) order.push_back(i);
  std::vector<std::string> temps(ctx.fnParamOrder.size());
  for (size_t i : order) {
    const NimLocal& p = ctx.fnLocals.at(ctx.fnParamOrder[i]);
    const Node* a = argOf[i] >= 0 ? args[size_t(argOf[i])].get() : nullptr;
    std::string value;
    if (p.isFloat)
      // A float signature's parameter: the number, 0 for one left out.
      value = a ? genFloatExpr(ctx, a) : "0.0";
    else if (!a)
      value = !p.isArray   ? leftOutValue(ctx, call->callName(), i)
              : p.numArray ? "newAwkNumArray()"
                           : "newAwkArray()";
    else if (!p.intType.empty() || !p.boundType.empty()) {
      std::string lit = typedParamArgText(ctx, a);
      value = lit.empty() ? genBoxedExpr(ctx, a) : lit;
    } else if (p.isArray) {
      if (a->kind() != nkVar || !isArrayName(ctx, a->varName()))
        refuseNode(call, "an array argument that is no array name");
      value = arrayIdent(ctx, a, a->varName());
    } else if (a->kind() == nkNumber) {
      value = "newAwkValue(" + nimFloatLiteral(a->numVal()) + ")";
    } else {
      value = genBoxedExpr(ctx, a);
    }
    if (!p.intType.empty() || !p.boundType.empty()) value = paramBindText(p, value);
    std::string t = freshTemp(ctx, "tail");
    push(out, level, "let " + t + " = " + value);
    temps[i] = t;
  }
  for (size_t i = 0; i < temps.size(); ++i) {
    const NimLocal& p = ctx.fnLocals.at(ctx.fnParamOrder[i]);
    // Typed parameters hold converted values, never a collection to share.
    bool share = !p.isArray && !p.isFloat && p.intType.empty() && p.boundType.empty() &&
                 bindsCollections(ctx);
    push(out, level, p.ident + " = " + (share ? "cowShareValue(" + temps[i] + ")" : temps[i]));
  }
  push(out, level, "break " + ctx.tailLabel);
}

// return g(a, b) in a member of g's tail group: the arguments in the order
// written (bound by position or name) into g's slots, the ones left out
// uninitialised, then g's state runs.
void genGroupTailCall(CodegenCtx& ctx, const Node* call, int64_t target, Lines& out, size_t level) {
  const std::string& name = call->callName();
  const StrList& params = ctx.analysis.functions.find(name)->params;
  const NodeList& args = call->callArgs();
  const std::vector<int64_t> argOf = argBinding(call, params);
  std::vector<std::string> slots(params.size(), "ombrixUninit()");
  for (size_t ai = 0; ai < args.size(); ++ai)
    for (size_t i = 0; i < argOf.size(); ++i) {
      if (argOf[i] != int64_t(ai)) continue;
      const Node* a = args[ai].get();
      if (a->kind() == nkVar && isArrayName(ctx, a->varName()))
        refuseNode(call, "an array passed to a scalar parameter");
      // As a call passes them: a typed parameter reads a literal's digits.
      std::string lit = paramTypeDeclared(ctx, name, i) ? typedParamArgText(ctx, a) : "";
      std::string v = !lit.empty()            ? lit
                      : a->kind() == nkNumber ? "newAwkValue(" + nimFloatLiteral(a->numVal()) + ")"
                                              : genBoxedExpr(ctx, a);
      // The slots are read only where a state starts: each takes its
      // argument at once, and later arguments still see the caller's locals.
      push(out, level, "ombrixA" + std::to_string(i) + " = " + v);
      slots[i].clear();
    }
  for (size_t i = 0; i < slots.size(); ++i)
    if (!slots[i].empty())
      push(out, level, "ombrixA" + std::to_string(i) + " = " + leftOutValue(ctx, name, i));
  push(out, level, "ombrixState = " + std::to_string(target));
  push(out, level, "break " + ctx.tailLabel);
}

// The assignment a statement is, when it stores a number literal or a
// plain variable (no special) into one element under a plain variable.
const Node* plainElementStore(const Node* s) {
  if (!s || s->kind() != nkExprStmt) return nullptr;
  const Node* a = s->esExpr().get();
  if (!a || a->kind() != nkAssign || a->asgnOp() != aoAssign || a->asgnDeclType()) return nullptr;
  const Node* t = a->asgnTarget().get();
  const Node* v = a->asgnValue().get();
  if (!t || t->kind() != nkIndex || t->idxIndices().size() != 1 || !v) return nullptr;
  const Node* k = t->idxIndices()[0].get();
  if (!k || k->kind() != nkVar || isNimSpecialVar(k->varName())) return nullptr;
  if (v->kind() != nkNumber && (v->kind() != nkVar || isNimSpecialVar(v->varName())))
    return nullptr;
  return a;
}

// Two neighbouring stores into int64-element arrays under the same
// subscript variable: the key computed once, both elements stored by one
// call. False, with nothing written, for any other pair.
bool pairStore(CodegenCtx& ctx, const Node* first, const Node* second, Lines& out, size_t level) {
  if (nimPairStoreOff()) return false;
  const Node* a1 = plainElementStore(first);
  const Node* a2 = plainElementStore(second);
  if (!a1 || !a2) return false;
  const Node* t1 = a1->asgnTarget().get();
  const Node* t2 = a2->asgnTarget().get();
  const std::string& key = t1->idxIndices()[0]->varName();
  if (t2->idxIndices()[0]->varName() != key || key == t1->idxArr() || key == t2->idxArr())
    return false;
  if (!cgIntInferOn() || !isIntArray(ctx, t1->idxArr()) || !isIntArray(ctx, t2->idxArr()))
    return false;
  IntArrayStore s1, s2;
  if (!matchIntKeySetBlock(genExpr(ctx, a1).code, s1) ||
      !matchIntKeySetBlock(genExpr(ctx, a2).code, s2) || s1.keyExpr != s2.keyExpr)
    return false;
  push(out, level, "block:");
  push(out, level + 1, "let " + s1.keyTemp + " = " + s1.keyExpr);
  push(out, level + 1,
       "arrSetKVIntIPair(" + s1.array + ", " + s2.array + ", " + s1.keyTemp +
           ", ombrixNumStr(float64(" + s1.keyTemp + "), awkCONVFMT), " + s1.value + ", " +
           s2.value + ")");
  return true;
}

// The variable of a hoisted let, before the statement: unset, as the
// interpreter reads the name when the body never ran. A declared integer's
// int64 has no unset value, so that shape is refused.
void genBodyLetDecl(CodegenCtx& ctx, const Node* let, Lines& out, size_t level) {
  if (!intLetType(ctx, let->declName()).empty())
    refuseNode(let, "a declared int that is a whole body of an if or a loop");
  NodeRef decl =
      newDeclaration(nkLet, let->declName(), nullptr, let->line, let->col, let->declType(),
                     let->declZeroDefaulted(), false, false, let->srcFile);
  std::string id = letIdent(ctx, decl.get(), let->declName());
  push(out, level, "var " + id + " = ombrixUninit()");
  if (ctx.frozenVars.contains(let->declName())) push(out, level, frozenFlagDecl(id));
}

// A let that is the whole body of an if or a loop names a variable of the
// enclosing scope (the interpreter reads it after the statement): it is
// declared before the statement, and the body stores the value. One nested
// in bodies without braces belongs to the outermost of them. Returns the
// lets declared here, which the caller releases once the statement is
// written.
std::vector<const Node*> hoistBodyLets(CodegenCtx& ctx, const Node* stmt, Lines& out,
                                       size_t level) {
  std::vector<const Node*> lets;
  collectBodyLets(stmt, lets);
  std::vector<const Node*> declared;
  for (const Node* b : lets) {
    if (!ctx.declaredBodyLets.insert(b).second) continue;
    genBodyLetDecl(ctx, b, out, level);
    ctx.bodyLets.insert(b);
    declared.push_back(b);
  }
  return declared;
}

// The body's store: a typed let converts its value as its declaration
// would (a bool takes the truth, a collection its tagging). A frozen one
// binds afresh each time the body runs, past the flag the last run set.
void genBodyLetStore(CodegenCtx& ctx, const Node* let, Lines& out, size_t level) {
  if (let->declFrozen()) {
    std::string id = letIdent(ctx, let, let->declName());
    push(out, level, id + " = " + boxedLetValue(ctx, let));
    push(out, level, "if holdsBox(" + id + "): freezeValueDeep(" + id + ")");
    push(out, level, "else: " + frozenFlagOf(id) + " = true");
    return;
  }
  if (!let->declInit()) {
    push(out, level, "discard");
    return;
  }
  if (let->declType()) {
    push(out, level, letIdent(ctx, let, let->declName()) + " = " + boxedLetValue(ctx, let));
    return;
  }
  NodeRef store = newExprStmt(
      newAssign(aoAssign, newVar(let->declName(), let->line, let->col), let->declInit()));
  genStmt(ctx, store.get(), out, level, false);
}

// A `with arena` block runs inside a region mark, left on every way out
// (exit, return, break, a failure) by the finally clause.
void genArenaBlock(CodegenCtx& ctx, const Node* block, Lines& out, size_t level, bool inTco) {
  std::string mark = freshTemp(ctx, "rgM");
  push(out, level, "let " + mark + " = regionEnter()");
  push(out, level, "try:");
  size_t before = out.size();
  ++ctx.arenaDepth;
  try {
    // Signal rules run between the block's statements, as in a plain block.
    bool jumped = false;
    for (const NodeRef& s : block->blkStmts()) {
      if (ctx.hasSignals) push(out, level + 1, "ombrixCheckSignals()");
      genStmt(ctx, s.get(), out, level + 1, inTco);
      if ((jumped = isJumpStmt(s.get()))) break;
    }
    if (ctx.hasSignals && !jumped && !block->blkStmts().empty())
      push(out, level + 1, "ombrixCheckSignals()");
  } catch (...) {
    --ctx.arenaDepth;
    throw;
  }
  --ctx.arenaDepth;
  if (out.size() == before) push(out, level + 1, "discard");
  push(out, level, "finally:");
  push(out, level + 1, "regionLeave(" + mark + ")");
}

void genStmtDeclsAndLoops(CodegenCtx& ctx, const Node* stmt, Lines& out, size_t level, bool inTco);
void genStmtJumpsAndDelete(CodegenCtx& ctx, const Node* stmt, Lines& out, size_t level, bool inTco);

}  // namespace

void genStmt(CodegenCtx& ctx, const Node* stmt, Lines& out, size_t level, bool inTco) {
  if (!stmt) return;
  switch (stmt->kind()) {
    case nkBlock:
      if (stmt->blkArena()) {
        genArenaBlock(ctx, stmt, out, level, inTco);
        return;
      }
      for (size_t i = 0; i < stmt->blkStmts().size(); ++i) {
        const Node* s = stmt->blkStmts()[i].get();
        if (!ctx.hasSignals && i + 1 < stmt->blkStmts().size() &&
            pairStore(ctx, s, stmt->blkStmts()[i + 1].get(), out, level)) {
          ++i;
          continue;
        }
        // Signal rules run between a block's statements, as interpreted, so
        // a signal raised by one statement is handled before the next runs
        // (in END too, where no record loop looks).
        if (ctx.hasSignals) push(out, level, "ombrixCheckSignals()");
        genStmt(ctx, s, out, level, inTco);
        // Nim refuses statements after a jump; they could never run.
        if (isJumpStmt(s)) return;
      }
      if (ctx.hasSignals && !stmt->blkStmts().empty()) push(out, level, "ombrixCheckSignals()");
      return;
    case nkLet:
      if (ctx.bodyLets.contains(stmt)) {
        genBodyLetStore(ctx, stmt, out, level);
        return;
      }
      genLetStmt(ctx, stmt, out, level);
      return;
    case nkIf:
    case nkWhile:
    case nkDoWhile:
    case nkForC:
    case nkForIn: {
      // Released however the statement ends: a refusal caught by a caller
      // that writes the statement another way declares them again.
      struct Release {
        CodegenCtx& ctx;
        std::vector<const Node*> lets;
        ~Release() {
          for (const Node* b : lets) ctx.declaredBodyLets.erase(b);
        }
      } declared{ctx, hoistBodyLets(ctx, stmt, out, level)};
      genStmtDeclsAndLoops(ctx, stmt, out, level, inTco);
      return;
    }
    default:
      genStmtDeclsAndLoops(ctx, stmt, out, level, inTco);
  }
}

namespace {

// Expression statements, if, print and the loops; every other kind goes on
// to the jumps.
void genStmtDeclsAndLoops(CodegenCtx& ctx, const Node* stmt, Lines& out, size_t level, bool inTco) {
  switch (stmt->kind()) {
    case nkExprStmt:
      if (const Node* c = stmt->esExpr().get();
          stmt->isTailCall && !ctx.tailLabel.empty() && ctx.curTailGroup < 0 &&
          ctx.arenaDepth == 0 && ctx.stmtTailLoopFuncs.contains(ctx.curFunc) && c &&
          c->kind() == nkCall && !c->callIsBuiltin() && c->nsPath().empty() &&
          c->callName() == ctx.curFunc && c->callArgs().size() <= ctx.fnParamOrder.size() &&
          tailArgsHaveForms(ctx, c)) {
        // The call's value is dropped: the new turn's returns give what
        // falling off the end gives.
        if (!ctx.tailDropFlag.empty()) push(out, level, ctx.tailDropFlag + " = true");
        genTailSelfCall(ctx, c, out, level);
        return;
      }
      genExprStmt(ctx, stmt->esExpr().get(), out, level);
      return;
    // export marks a name; a declaration it carries runs where it stands.
    case nkExport:
      if (stmt->exInit()) genStmt(ctx, stmt->exInit().get(), out, level, inTco);
      return;
    case nkPrint:
      genPrintStmt(ctx, stmt, out, level);
      return;
    case nkPrintf:
      genPrintfStmt(ctx, stmt, out, level);
      return;
    case nkIf:
      genIf(ctx, stmt, out, level);
      return;
    case nkWhile:
      genWhileStmt(ctx, stmt, out, level);
      return;
    case nkDoWhile:
      genDoWhile(ctx, stmt, out, level);
      return;
    case nkForC:
      genFor(ctx, stmt, out, level);
      return;
    case nkForIn:
      genForIn(ctx, stmt, out, level);
      return;
    // Lowered to plain variables before generation; one left over is a fault.
    case nkLocal:
    case nkStatic:
      throw CodegenError("unlowered dorrikin declaration at line " + std::to_string(stmt->line));
    default:
      genStmtJumpsAndDelete(ctx, stmt, out, level, inTco);
  }
}

// The jumps, delete, freeze, assert and the declarations that write no
// line; what no writer lowers is refused here.
void genStmtJumpsAndDelete(CodegenCtx& ctx, const Node* stmt, Lines& out, size_t level,
                           bool inTco) {
  (void)inTco;
  switch (stmt->kind()) {
    case nkBreak:
    case nkContinue:
      // The parser rejects both outside a loop; a tree built otherwise stops here.
      if (ctx.loops.empty())
        throw CodegenError(std::string(stmt->kind() == nkBreak ? "break" : "continue") +
                           " used outside a loop at line " + std::to_string(stmt->line));
      push(out, level,
           "break " + (stmt->kind() == nkBreak ? ctx.loops.back().breakLabel
                                               : ctx.loops.back().continueLabel));
      return;
    case nkNext:
      push(out, level, "ombrixNext()");
      return;
    case nkNextfile:
      push(out, level, "ombrixNextFile()");
      return;
    case nkExit:
      if (stmt->exCode())
        push(out, level,
             "ombrixExit(int(ombrixClampInt(" + genFloatExpr(ctx, stmt->exCode().get()) + ")))");
      else
        push(out, level, "ombrixExit(awkExitCode)");
      return;
    case nkReturn:
      if (ctx.curFunc.empty()) refuseNode(stmt, "return outside a function");
      if (int64_t target = groupTailTarget(ctx, stmt); target >= 0) {
        // The arguments rebind the callee's parameters as a call's bind them.
        genGroupTailCall(ctx, stmt->retVal().get(), target, out, level);
        return;
      }
      if (!ctx.tailLabel.empty() && ctx.curTailGroup < 0 && ctx.arenaDepth == 0 &&
          isSelfTailCall(ctx, stmt) && tailArgsHaveForms(ctx, stmt->retVal().get())) {
        // The arguments rebind the parameters as a call's bind them.
        genTailSelfCall(ctx, stmt->retVal().get(), out, level);
        return;
      }
      if (ctx.voidFuncs.contains(ctx.curFunc)) {
        push(out, level, "return");
        return;
      }
      {
        std::string value;
        if (!ctx.curRetIntType.empty())
          value = intResultText(ctx, stmt);
        else if (ctx.floatSigFuncs.contains(ctx.curFunc) && stmt->retVal())
          // A float signature gives the number (every return has a value).
          value = genFloatExpr(ctx, stmt->retVal().get());
        else if (auto f = ctx.u64ResultFits.find(ctx.curFunc); f != ctx.u64ResultFits.end())
          value = "ombrixFitU64(" +
                  (stmt->retVal() ? genBoxedExpr(ctx, stmt->retVal().get()) : "ombrixUninit()") +
                  ", " + f->second + ")";
        else if (!stmt->retVal())
          value = "ombrixUninit()";
        else {
          value = genBoxedExpr(ctx, stmt->retVal().get());
          if (bindsCollections(ctx) && mayHoldCollection(value))
            value = (returnsFrameOwned(ctx, stmt->retVal().get()) ? "cowLocalReturn("
                                                                  : "cowReturnValue(") +
                    value + ")";
        }
        if (ctx.tailDropFlag.empty() || !stmt->retVal()) {
          push(out, level, "return " + value);
          return;
        }
        // The value is still worked out; after a self call statement looped
        // it is dropped for the value of falling off the end.
        push(out, level, "result = " + value);
        push(out, level, "if " + ctx.tailDropFlag + ": result = " + ctx.tailDropResult);
        push(out, level, "return");
        return;
      }
    case nkDelete:
      genDelete(ctx, stmt, out, level);
      return;
    case nkFreeze:
      genFreeze(ctx, stmt, out, level);
      return;
    case nkAssert: {
      // A failed assertion reports itself and ends the run as exit 1 does.
      push(out, level, "if not " + genBoolExpr(ctx, stmt->assertCond().get()) + ":");
      std::string text =
          stmt->assertMsg()
              ? "\"assertion failed: \" & " + genStrExpr(ctx, stmt->assertMsg().get(), "awkCONVFMT")
              : nimStrLit("assertion failed at line " + std::to_string(stmt->line));
      push(out, level + 1, "awkStderrLine(" + text + ")");
      push(out, level + 1, "ombrixExit(1)");
      return;
    }
    case nkSelect:
      throw CodegenError(kNimSelectRefusal);
    case nkStructDef:
      // A declaration run in a body only names the struct's fields.
      ctx.structDefs[stmt->structName()] =
          std::vector<std::string>(stmt->structFields().begin(), stmt->structFields().end());
      return;
    default:
      // A bare expression where a statement stands (a for loop's parts).
      if (stmt->kind() >= nkNumber) {
        genExprStmt(ctx, stmt, out, level);
        return;
      }
      throw CodegenError("genStmt: unexpected node kind " +
                         std::string(nodeKindName(stmt->kind())) + " at line " +
                         std::to_string(stmt->line));
  }
}

}  // namespace

Lines genStmtOrDiscard(CodegenCtx& ctx, const Node* stmt, size_t level, bool inTco) {
  Lines out;
  genStmt(ctx, stmt, out, level, inTco);
  if (out.empty()) out.push_back(indentStr(level) + "discard");
  return out;
}

std::string genMatchExpr(CodegenCtx& ctx, const Node* expr) {
  if (expr && expr->kind() == nkRegex)
    for (const auto& [text, ident] : ctx.hoistedRegexes)
      if (text == expr->reText()) return "matchCurrentRecord(" + ident + ")";
  return genBoolExpr(ctx, expr);
}

}  // namespace ombrix
