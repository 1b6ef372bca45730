// Tree queries shared by the interpreter and the back ends so that every tier
// makes the same decision for the same tree. All walks use an explicit stack:
// a concatenation chain a million operands long must not overflow.
#include "frontend/tree/ast_queries.hpp"

#include <algorithm>
#include <charconv>
#include <vector>

#include "frontend/tree/int_type_names.hpp"
#include "runtime/value/int_fit.hpp"
#include "runtime/value/small_stack.hpp"
#include "runtime/value/value_number.hpp"

namespace ombrix {

namespace {

// Answers questions about a syntax tree, such as whether two places are the same, an expression is
// pure or a literal fits an integer, without changing the tree. Most tests are one-sided: false
// means the form is not one they recognise, not that the opposite holds. Walks over concatenations
// follow the left spine or keep a work list, since a long chain leans left. The purity test and
// the literal parsers are the base that the concat, integer-chain and hashing queries build on.
// Returned handles refer to the tree's own nodes, not to copies.
NodeRef share(const Node* n) { return NodeRef(const_cast<Node*>(n)); }

// n must not be null; isLiteralOrPlainVar tests that before calling.
bool isPlainVar(const Node* n) { return n->kind() == nkVar && !n->varIsBuiltinScalar(); }

// Numbers compare by value, so subscripts 1 and 1.0 match. Anything beyond a literal or an
// ordinary variable is refused, even when both sides are identical: i+1 against i+1 gives false.
bool sameSubscript(const Node* a, const Node* b) {
  if (!a || !b || a->kind() != b->kind()) return false;
  switch (a->kind()) {
    case nkNumber:
      return a->numVal() == b->numVal();
    case nkString:
      return a->strVal() == b->strVal();
    case nkVar:
      return !a->varIsBuiltinScalar() && a->varName() == b->varName();
    default:
      return false;
  }
}

// The built-ins isPureExprWithout lets through. A name belongs here only if its call changes no
// variable; match is absent because awk's match sets RSTART and RLENGTH.
bool isPureBuiltin(std::string_view name) {
  static constexpr std::string_view kPure[] = {"length",  "substr", "index", "sprintf", "toupper",
                                               "tolower", "int",    "sqrt",  "exp",     "log",
                                               "sin",     "cos",    "atan2"};
  return std::find(std::begin(kPure), std::end(kPure), name) != std::end(kPure);
}

// The built-ins that may take the loop variable or the current element directly in
// isSimpleForInBody. They read their arguments, whereas sub, gsub or split can write to one. The
// list differs from kPure by match, whose side effect does not touch its arguments.
bool takesLoopValues(std::string_view name) {
  static constexpr std::string_view kAllowed[] = {
      "int",   "sin",   "cos",    "exp",    "log",     "sqrt",    "index",
      "atan2", "match", "length", "substr", "tolower", "toupper", "sprintf"};
  return std::find(std::begin(kAllowed), std::end(kAllowed), name) != std::end(kAllowed);
}

}  // namespace

// True when both nodes name the same variable, or the same array with pairwise equal simple
// subscripts. a[i,1] matches a[i,1] but not a[1,i], and a built-in scalar does not match even
// itself.
bool sameSimpleLValue(const Node* a, const Node* b) {
  if (!a || !b || a->kind() != b->kind()) return false;
  if (a->kind() == nkVar) return !a->varIsBuiltinScalar() && a->varName() == b->varName();
  if (a->kind() != nkIndex) return false;
  if (a->idxArr() != b->idxArr()) return false;
  const NodeList& ia = a->idxIndices();
  const NodeList& ib = b->idxIndices();
  if (ia.size() != ib.size()) return false;
  for (std::size_t i = 0; i < ia.size(); ++i)
    if (!sameSubscript(ia[i].get(), ib[i].get())) return false;
  return true;
}

// Differs from sameSimpleLValue in three ways: bare literals and built-in scalars can match,
// numbers must agree in text as well as value, so 1 and 1.0 differ, and subscripts recurse, so
// a[b[i]] matches itself.
bool sameAppendOperand(const Node* a, const Node* b) {
  if (!a || !b || a->kind() != b->kind()) return false;
  switch (a->kind()) {
    case nkVar:
      return a->varName() == b->varName();
    case nkNumber:
      return a->numText() == b->numText() && a->numVal() == b->numVal();
    case nkString:
      return a->strVal() == b->strVal();
    case nkIndex: {
      const NodeList& x = a->idxIndices();
      const NodeList& y = b->idxIndices();
      if (a->idxArr() != b->idxArr() || x.size() != y.size()) return false;
      for (std::size_t i = 0; i < x.size(); ++i)
        if (!sameAppendOperand(x[i].get(), y[i].get())) return false;
      return true;
    }
    default:
      return false;
  }
}

// Recognises s = s x y. The value parses as ((s x) y), so the walk down the left operands ends at
// s, which must be the target; the operands to its right must then be pure.
bool isSelfConcat(const Node* target, const Node* value) {
  if (!value || value->kind() != nkConcat) return false;
  const Node* leftmost = value;
  while (leftmost && leftmost->kind() == nkConcat) leftmost = leftmost->catL().get();
  return sameSimpleLValue(target, leftmost) && concatTailIsPure(value);
}

// Checks the right operand at each level of the left spine and leaves the leftmost operand
// unchecked. The empty name excludes nothing, so the tail may read the target itself. A null or
// non-concat value has no tail and gives true.
bool concatTailIsPure(const Node* value) {
  for (const Node* n = value; n && n->kind() == nkConcat; n = n->catL().get())
    if (!isPureExprWithout(n->catR().get(), true, "")) return false;
  return true;
}

// Returns the call of an expression statement already marked as a tail call, or null. Built-in
// calls are filtered out here even if the statement carries the mark.
const Node* tailCallStmtCall(const Node* n) {
  if (!n || n->kind() != nkExprStmt || !n->isTailCall) return nullptr;
  const Node* c = n->esExpr().get();
  return c && c->kind() == nkCall && !c->callIsBuiltin() ? c : nullptr;
}

// Walking down from the top meets the operands last to first, hence the reverse: ((s x) y)
// collects y, x and returns x, y. The leftmost operand s is left out, and a node that is not a
// concat gives an empty list.
NodeList concatTail(const Node* n) {
  NodeList out;
  while (n && n->kind() == nkConcat) {
    out.push_back(n->catR());
    n = n->catL().get();
  }
  std::reverse(out.begin(), out.end());
  return out;
}

// Opens concats on both sides, so (a b)(c d) gives a, b, c, d. The right operand is pushed first
// so that the left one is popped first. parts is appended to, not cleared, and a null node is
// added as a null entry.
void appendConcatOperands(const Node* n, std::vector<const Node*>& parts) {
  std::vector<const Node*> work{n};
  while (!work.empty()) {
    const Node* cur = work.back();
    work.pop_back();
    if (cur && cur->kind() == nkConcat) {
      work.push_back(cur->catR().get());
      work.push_back(cur->catL().get());
    } else {
      parts.push_back(cur);
    }
  }
}

// Looks for % through operators, signs and coercions, and nowhere else: (a % b) + 1 is true, while
// a[i % 2] is false because a subscript is not searched.
bool stepsHoldRemainder(const Node* n) noexcept {
  if (!n) return false;
  switch (n->kind()) {
    case nkBinary:
      return n->binOp() == boMod || stepsHoldRemainder(n->binL().get()) ||
             stepsHoldRemainder(n->binR().get());
    case nkUnary:
      return stepsHoldRemainder(n->unOperand().get());
    case nkCoerce:
      return stepsHoldRemainder(n->coerceExpr().get());
    default:
      return false;
  }
}

// Looks at the statement itself and not inside it, so a block that ends in a return gives false.
bool isJumpStmt(const Node* n) {
  if (!n) return false;
  switch (n->kind()) {
    case nkBreak:
    case nkContinue:
    case nkNext:
    case nkNextfile:
    case nkExit:
    case nkReturn:
      return true;
    default:
      return false;
  }
}

NodeList flattenConcat(const Node* n) {
  std::vector<const Node*> parts;
  appendConcatOperands(n, parts);
  NodeList out;
  out.reserve(parts.size());
  for (const Node* p : parts) out.push_back(share(p));
  return out;
}

namespace {

// Queues the operands of an operator, a choice, a match or a call, the
// first to be taken last; false for any other kind.
bool pushOperands(const Node* n, SmallStack<const Node*>& work) {
  switch (n->kind()) {
    case nkBinary:
      work.push(n->binR().get());
      work.push(n->binL().get());
      return true;
    case nkUnary:
      work.push(n->unOperand().get());
      return true;
    case nkConcat:
      work.push(n->catR().get());
      work.push(n->catL().get());
      return true;
    case nkTernary:
      work.push(n->ternElse().get());
      work.push(n->ternThen().get());
      work.push(n->ternCond().get());
      return true;
    case nkMatch:
      work.push(n->matchR().get());
      work.push(n->matchL().get());
      return true;
    // Queues the arguments of any call, whichever function it names. isPureExprWithout must
    // therefore check the name before it comes here.
    case nkCall:
      for (auto it = n->callArgs().rbegin(); it != n->callArgs().rend(); ++it) work.push(it->get());
      return true;
    default:
      return false;
  }
}

}  // namespace

// True if evaluating expr changes nothing by the forms accepted here and does not mention the name
// in without, either as a variable or as an array; an empty name turns that check off. With
// without set to "x", substr(y, 1) passes but a[x] fails on its subscript. A null expression
// counts as pure.
bool isPureExprWithout(const Node* expr, bool allowArith, std::string_view without) {
  SmallStack<const Node*> work;
  work.push(expr);
  while (!work.empty()) {
    const Node* n = work.pop();
    while (n && n->kind() == nkField) n = n->fldExpr().get();
    if (!n) continue;
    switch (n->kind()) {
      case nkNumber:
      case nkString:
      case nkRegex:
        break;
      case nkVar:
        if (!without.empty() && n->varName() == without) return false;
        break;
      case nkIndex:
        if (!without.empty() && n->idxArr() == without) return false;
        for (auto it = n->idxIndices().rbegin(); it != n->idxIndices().rend(); ++it)
          work.push(it->get());
        break;
      // allowArith covers every binary and unary operator, not just arithmetic ones, because the
      // node kind alone is tested.
      case nkBinary:
      case nkUnary:
        if (!allowArith) return false;
        pushOperands(n, work);
        break;
      case nkCall:
        if (!n->callIsBuiltin() || !isPureBuiltin(n->callName())) return false;
        pushOperands(n, work);
        break;
      // Concats, ternaries and matches pass if their operands do. Other kinds, such as
      // assignments, increments and getline, are refused because pushOperands does not know them.
      default:
        if (!pushOperands(n, work)) return false;
    }
  }
  return true;
}

// Meant for an expression isPureExprWithout has accepted. The result of pushOperands is ignored
// here, so an array inside a kind it cannot open, such as an assignment, would go unseen.
bool pureExprTouchesArrays(const Node* expr) {
  SmallStack<const Node*> work;
  work.push(expr);
  while (!work.empty()) {
    const Node* n = work.pop();
    while (n && n->kind() == nkField) n = n->fldExpr().get();
    if (!n) continue;
    if (n->kind() == nkIndex) return true;
    // length(x) may be measuring an array, and the tree does not say which, so a bare variable as
    // its argument counts as touching one.
    if (n->kind() == nkCall && n->callName() == "length")
      for (const NodeRef& a : n->callArgs())
        if (a && a->kind() == nkVar) return true;
    pushOperands(n, work);
  }
  return false;
}

// The bodies directly under a control statement; stmt must not be null. An if always yields two
// entries, the second null when it has no else, and a block yields none.
std::vector<const Node*> stmtBodies(const Node* stmt) {
  switch (stmt->kind()) {
    case nkIf:
      return {stmt->ifThen().get(), stmt->ifElse().get()};
    case nkWhile:
      return {stmt->whBody().get()};
    case nkDoWhile:
      return {stmt->dwBody().get()};
    case nkForC:
      return {stmt->fcBody().get()};
    case nkForIn:
      return {stmt->fiBody().get()};
    default:
      return {};
  }
}

// Finds lets that stand as a body without braces, through any nesting of ifs and loops. "if (c)
// let x = 1" adds the let; with braces the body is a block, stmtBodies returns nothing for it and
// the let is not collected.
void collectBodyLets(const Node* stmt, std::vector<const Node*>& lets) {
  for (const Node* b : stmtBodies(stmt)) {
    if (!b) continue;
    if (b->kind() == nkLet)
      lets.push_back(b);
    else
      collectBodyLets(b, lets);
  }
}

// Accepts operands that may sit beside integer parts in a chain though they are not chains
// themselves. Fields and the operands of / and ^ must be pure, and an operator that dispatched
// claims is refused.
bool isIntChainNumberLeaf(const Node* e, FunctionRef<bool(BinOp)> dispatched) {
  if (!e) return false;
  switch (e->kind()) {
    case nkString:
      return true;
    case nkVar:
      return e->varIsBuiltinScalar();
    case nkField:
      return isPureExprWithout(e, true, "");
    case nkCall: {
      const std::string& n = e->callName();
      return e->callIsBuiltin() && n != "int" && n != "get_path" && n != "GetPath";
    }
    case nkBinary:
      return (e->binOp() == boDiv || e->binOp() == boPow) && !dispatched(e->binOp()) &&
             isPureExprWithout(e->binL().get(), true, "") &&
             isPureExprWithout(e->binR().get(), true, "");
    default:
      return false;
  }
}

// Decides whether e is built from integer parts joined by +, -, * and %, with leaf judging
// ordinary variables and user calls. For f(n-1) + $2, leaf is asked about the call and the field
// passes as a number leaf. A number leaf is accepted as an operand, not as the whole expression.
bool isIntReturnChain(const Node* e, FunctionRef<bool(const Node*)> leaf,
                      FunctionRef<bool(BinOp)> dispatched) {
  if (!e) return false;
  switch (e->kind()) {
    case nkNumber:
      return true;
    // The one unary form accepted is a signed literal above INT64_MAX. -5 and -x both give false
    // here.
    case nkUnary: {
      int64_t bits = 0;
      return wideIntLiteralBits(e, bits);
    }
    case nkVar:
      return !e->varIsBuiltinScalar() && leaf(e);
    case nkCall:
      // A call with any named argument is turned down before leaf is asked.
      for (const std::string& name : e->callArgNames())
        if (!name.empty()) return false;
      return !e->callIsBuiltin() && leaf(e);
    case nkBinary: {
      BinOp op = e->binOp();
      if (op != boAdd && op != boSub && op != boMul && op != boMod) return false;
      if (dispatched(op)) return false;
      auto part = [&](const Node* k) {
        return isIntReturnChain(k, leaf, dispatched) || isIntChainNumberLeaf(k, dispatched);
      };
      return part(e->binL().get()) && part(e->binR().get());
    }
    default:
      return false;
  }
}

// Returns the digits of a literal that a double may not hold exactly, or "" if it is smaller, not
// plain decimal digits or out of range. 9007199254740993 comes back unchanged, where its double
// would round to ...992.
std::string exactWideIntLiteral(const Node* n) {
  bool neg = false;
  if (n && n->kind() == nkUnary && (n->unOp() == uoNeg || n->unOp() == uoPos)) {
    neg = n->unOp() == uoNeg;
    n = n->unOperand().get();
  }
  if (!n || n->kind() != nkNumber || !(n->numVal() >= 9007199254740992.0)) return "";
  const std::string& t = n->numText();
  uint64_t u = 0;
  auto r = std::from_chars(t.data(), t.data() + t.size(), u, 10);
  if (t.empty() || r.ec != std::errc() || r.ptr != t.data() + t.size()) return "";
  // A negative value may go one further than INT64_MAX, to -9223372036854775808. Positive values
  // may use the full unsigned 64-bit range.
  if (neg && u > uint64_t(INT64_MAX) + 1) return "";
  return neg ? "-" + std::to_string(u) : std::to_string(u);
}

// n must be a number node: after parseIntLiteral declines, its text and value are read without a
// null test. The exact parses come first, since going through the double would round large values.
int64_t literalIntValue(const Node* n) noexcept {
  int64_t v;
  if (parseIntLiteral(n, v) || parseUnsignedAsI64(n->numText(), v)) return v;
  return truncSatI64(n->numVal());
}

// Takes literals above INT64_MAX that still fit 64 unsigned bits, and sets bits to their two's
// complement pattern. 18446744073709551615 gives -1, and with a minus sign 1. On false, bits is
// left as it was.
bool wideIntLiteralBits(const Node* n, int64_t& bits) {
  bool neg = false;
  if (n && n->kind() == nkUnary && (n->unOp() == uoNeg || n->unOp() == uoPos)) {
    neg = n->unOp() == uoNeg;
    n = n->unOperand().get();
  }
  if (!n || n->kind() != nkNumber) return false;
  const std::string& t = n->numText();
  uint64_t u = 0;
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), u);
  if (t.empty() || ec != std::errc() || end != t.data() + t.size()) return false;
  if (u <= static_cast<uint64_t>(INT64_MAX)) return false;
  // The negation is done unsigned, where wrapping is defined; on a signed value it could overflow.
  bits = static_cast<int64_t>(neg ? uint64_t(0) - u : u);
  return true;
}

// The node is tested whole before its operand, so a signed literal is taken together with its
// sign. Calls and subscripts are not searched.
bool holdsWideIntLiteral(const Node* e) {
  int64_t bits = 0;
  if (!e) return false;
  if (wideIntLiteralBits(e, bits)) return true;
  if (e->kind() == nkUnary) return holdsWideIntLiteral(e->unOperand().get());
  if (e->kind() != nkBinary) return false;
  return holdsWideIntLiteral(e->binL().get()) || holdsWideIntLiteral(e->binR().get());
}

bool intChainCallTakesWidth(const Node* fnDef) {
  const TypeExpr* rt = fnDef ? fnDef->fnRetType().get() : nullptr;
  return rt && (isNarrowIntType(rt->name) || isU64TypeName(rt->name));
}

// Recognises a function that does nothing but pass its one parameter on, such as f(x) { return
// g(x) }, and returns the call g(x). Types, modes, local intents or named arguments rule it out,
// because then the call to f could mean something other than the call to g. Any mismatch gives
// null.
NodeRef forwardedCall(const Node* fn) {
  if (!fn || fn->kind() != nkFunctionDef || fn->fnIsMacro() || fn->fnParams().size() != 1 ||
      fn->fnRetType() || fn->fnCapabilityScoped() || !fn->fnLocalIntents().empty())
    return nullptr;
  for (const TypeExprRef& t : fn->fnParamTypes())
    if (t) return nullptr;
  for (ParamMode m : fn->fnParamModes())
    if (m != pmDefault) return nullptr;
  const Node* body = fn->fnBody().get();
  if (!body || body->kind() != nkBlock || body->blkStmts().size() != 1) return nullptr;
  const Node* ret = body->blkStmts()[0].get();
  if (!ret || ret->kind() != nkReturn || !ret->retVal()) return nullptr;
  const Node* call = ret->retVal().get();
  if (call->kind() != nkCall || call->callArgs().size() != 1 || !call->callArgNames().empty() ||
      call->callFromMethodSugar())
    return nullptr;
  const Node* arg = call->callArgs()[0].get();
  if (!arg || arg->kind() != nkVar || arg->varName() != fn->fnParams()[0]) return nullptr;
  return share(call);
}

// For a hash call whose argument is a concat, returns the concat's operands in order. The callee
// is followed through forwarding functions until a name has no definition, and that name must be
// _crypto_sha256_hex. The operands come from the first call, since each forwarder passes its
// argument on unchanged.
NodeList sha256HexConcatParts(const Node* call, FunctionLookup lookup) {
  if (!call || call->kind() != nkCall || call->callArgs().size() != 1 ||
      !call->callArgNames().empty() || call->callFromMethodSugar())
    return {};
  const Node* arg = call->callArgs()[0].get();
  if (!arg || arg->kind() != nkConcat) return {};
  NodeRef current = share(call);
  for (int hops = 0;; ++hops) {
    // Allows at most four forwards before the final name, which also ends the loop when functions
    // forward to each other in a circle.
    if (hops > 4) return {};
    const Node* def = lookup(current->callName());
    if (!def) {
      if (current->callName() != "_crypto_sha256_hex") return {};
      return flattenConcat(arg);
    }
    current = forwardedCall(def);
    if (!current) return {};
  }
}

// Asks named about variables and arrays wherever they are used, including the variable of a
// for-in. Function names are not asked about, so a call to a function of that name is no hit.
bool mentionsName(const Node* tree, FunctionRef<bool(std::string_view)> named) {
  bool found = false;
  walkPreOrder(tree, [&](const Node* n) {
    // The nodes left on the walk's stack are still visited: none may clear
    // a hit.
    if (found) return false;
    switch (n->kind()) {
      case nkForIn:
        found = named(n->fiArr()) || named(n->fiVar());
        break;
      case nkVar:
        found = named(n->varName());
        break;
      case nkIndex:
        found = named(n->idxArr());
        break;
      case nkDelete:
        found = named(n->delArr());
        break;
      case nkIn:
        found = named(n->inArr());
        break;
      default:
        break;
    }
    return !found;
  });
  return found;
}

bool usesEnviron(const Node* tree) {
  return mentionsName(tree, [](std::string_view name) { return name == "ENVIRON"; });
}

bool hatchesCoop(const Node* program) {
  return anyNode(program,
                 [](const Node* n) { return n->kind() == nkHatch && n->hatchCarrier() == "coop"; });
}

// Checks the body of "for (loopVar in arr)": arr may be read just as arr[loopVar], and neither
// that element nor loopVar may be written. "s += a[k]" passes; "a[k]++" and "s += a[j]" fail.
bool isSimpleForInBody(const Node* body, std::string_view arr, std::string_view loopVar) {
  bool ok = true;
  auto isLoopVar = [&](const Node* t) {
    return t && t->kind() == nkVar && t->varName() == loopVar;
  };
  auto onArr = [&](const Node* t) { return t && t->kind() == nkIndex && t->idxArr() == arr; };
  walkPreOrder(body, [&](const Node* n) {
    if (!ok) return false;
    const Node* target = nullptr;
    switch (n->kind()) {
      // A variable node with the array's name means the array is used whole, for instance as an
      // argument.
      case nkVar:
        if (n->varName() == arr) ok = false;
        break;
      case nkForIn:
        if (n->fiVar() == loopVar) ok = false;
        break;
      case nkIndex:
        if (n->idxArr() == arr &&
            !(n->idxIndices().size() == 1 && isLoopVar(n->idxIndices()[0].get())))
          ok = false;
        break;
      case nkPreIncr:
      case nkPreDecr:
      case nkPostIncr:
      case nkPostDecr:
        target = n->incrTarget().get();
        break;
      case nkAssign:
        target = n->asgnTarget().get();
        break;
      case nkGetline:
        target = n->glTarget().get();
        break;
      case nkCall:
        // A user function can reach arr or loopVar as globals, so any such call ends the check.
        if (!n->callIsBuiltin()) {
          ok = false;
          break;
        }
        // Just the direct arguments matter: a built-in can write back to a bare variable or
        // element, not to the result of an expression such as k + 1.
        for (const NodeRef& a : n->callArgs())
          if ((onArr(a.get()) || isLoopVar(a.get())) && !takesLoopValues(n->callName())) ok = false;
        break;
      // These forms are refused outright, whatever they mention.
      case nkDelete:
      case nkFreeze:
      case nkSelect:
      case nkComptime:
      case nkQuote:
      case nkMacroInvoke:
      case nkUnquote:
      case nkGetval:
      case nkLambda:
      case nkInvoke:
      case nkHatch:
      case nkTry:
        ok = false;
        break;
      default:
        break;
    }
    if (target && (isLoopVar(target) || onArr(target))) ok = false;
    return ok;
  });
  return ok;
}

NodeRef unwrapExprStmt(const Node* n) {
  if (n && n->kind() == nkExprStmt) return n->esExpr();
  return share(n);
}

// True for a pair such as a[i] = 0 and b[i] = n: plain assignments, one subscript each, and the
// same ordinary variable as that subscript. Values must be a number or an ordinary variable, so
// neither statement can change i while evaluating its right side. The two arrays may be the same.
bool assignsAtSameSubscript(const Node* a, const Node* b) {
  NodeRef x = unwrapExprStmt(a);
  NodeRef y = unwrapExprStmt(b);
  auto plainAssign = [](const Node* n) {
    return n && n->kind() == nkAssign && n->asgnOp() == aoAssign;
  };
  if (!plainAssign(x.get()) || !plainAssign(y.get())) return false;
  const Node* tx = x->asgnTarget().get();
  const Node* ty = y->asgnTarget().get();
  auto oneSubscript = [](const Node* t) {
    return t && t->kind() == nkIndex && t->idxIndices().size() == 1;
  };
  if (!oneSubscript(tx) || !oneSubscript(ty)) return false;
  const Node* sx = tx->idxIndices()[0].get();
  const Node* sy = ty->idxIndices()[0].get();
  if (!sx || !sy || sx->kind() != nkVar || sy->kind() != nkVar) return false;
  if (sx->varIsBuiltinScalar() || sx->varName() != sy->varName()) return false;
  const std::string& sub = sx->varName();
  if (sub.empty() || sub == tx->idxArr() || sub == ty->idxArr()) return false;
  return isLiteralOrPlainVar(x->asgnValue().get()) && isLiteralOrPlainVar(y->asgnValue().get());
}

bool isLiteralOrPlainVar(const Node* n) {
  if (!n) return false;
  return n->kind() == nkNumber || isPlainVar(n);
}

// Judges by node kind alone. False means the form does not settle it: int(x) yields a number but
// is a call, so it gives false.
bool isNumberByForm(const Node* n) {
  if (!n) return false;
  switch (n->kind()) {
    case nkNumber:
    case nkBinary:
    case nkUnary:
    case nkPreIncr:
    case nkPreDecr:
    case nkPostIncr:
    case nkPostDecr:
      return true;
    default:
      return false;
  }
}

// The operator to use once the operands are swapped: 3 < x becomes x > 3. Equality tests come back
// unchanged, and so does any other operator, so pass comparisons only.
BinOp mirroredComparison(BinOp op) noexcept {
  switch (op) {
    case boLt:
      return boGt;
    case boLe:
      return boGe;
    case boGt:
      return boLt;
    case boGe:
      return boLe;
    default:
      return op;
  }
}

// op must be a compound assignment. Whatever is not listed maps to boPow, a plain = included.
BinOp compoundBinOp(AssignOp op) noexcept {
  switch (op) {
    case aoAdd:
      return boAdd;
    case aoSub:
      return boSub;
    case aoMul:
      return boMul;
    case aoDiv:
      return boDiv;
    case aoMod:
      return boMod;
    default:
      return boPow;
  }
}

// Appends the variables and elements whose value v may hand on untouched: for c ? a : (y = b[i])
// these are a and b[i]. The then branch recurses while the else branch continues the loop, so a
// long else chain adds no depth. A compound assignment computes a new value and adds nothing.
void bareCopySources(const Node* v, std::vector<const Node*>& out) {
  while (v) {
    switch (v->kind()) {
      case nkVar:
      case nkIndex:
        out.push_back(v);
        return;
      case nkTernary:
        bareCopySources(v->ternThen().get(), out);
        v = v->ternElse().get();
        break;
      case nkAssign:
        if (v->asgnOp() != aoAssign) return;
        v = v->asgnValue().get();
        break;
      default:
        return;
    }
  }
}

// Accepts text that is entirely a decimal integer within int64_t, and writes out on success alone.
// 9223372036854775807 is accepted; 9223372036854775808, 1.0 and 1e3 are not.
bool parseIntLiteral(const Node* n, int64_t& out) noexcept {
  if (!n || n->kind() != nkNumber) return false;
  const std::string& t = n->numText();
  if (t.empty()) return false;
  int64_t v = 0;
  // Short digit strings, the literals of loops and steps, fold inline.
  if (t.size() <= 18) {
    size_t i = 0;
    // Eighteen digits reach at most 999999999999999999, below INT64_MAX, so this sum cannot
    // overflow. Text with any other character falls through to from_chars.
    for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i) v = v * 10 + (t[i] - '0');
    if (i == t.size()) {
      out = v;
      return true;
    }
    v = 0;
  }
  auto r = std::from_chars(t.data(), t.data() + t.size(), v, 10);
  if (r.ec != std::errc() || r.ptr != t.data() + t.size()) return false;
  out = v;
  return true;
}

// The field number of a literal such as $3, or 0 if there is none to give: $0, $1.5, $i and a
// number above most all return 0.
int literalFieldNumber(const Node* n, int most) noexcept {
  if (!n || n->kind() != nkField) return 0;
  const Node* e = n->fldExpr().get();
  if (!e || e->kind() != nkNumber) return 0;
  double v = e->numVal();
  // The range tests run before the casts, as converting a double outside int's range is undefined.
  return v >= 1 && v <= most && v == double(int(v)) ? int(v) : 0;
}

// True if the tree is made of integer literals, signs, + - * and, with remainders set, %. Every
// literal must fit int64_t, but nothing is evaluated, so the result of the whole may still exceed
// it.
bool isIntLiteralTree(const Node* n, bool remainders) noexcept {
  int64_t v;
  // Down the left spine and through signs without recursion: a long sum of
  // literals leans left.
  for (;;) {
    if (!n) return false;
    switch (n->kind()) {
      case nkNumber:
        return parseIntLiteral(n, v);
      case nkUnary:
        if (n->unOp() != uoNeg && n->unOp() != uoPos) return false;
        n = n->unOperand().get();
        break;
      // The right operand recurses and the left one continues the loop, so 1 + 2 + 3 + ... costs
      // no depth, while nesting on the right does.
      case nkBinary:
        if ((n->binOp() != boAdd && n->binOp() != boSub && n->binOp() != boMul &&
             (!remainders || n->binOp() != boMod)) ||
            !isIntLiteralTree(n->binR().get(), remainders))
          return false;
        n = n->binL().get();
        break;
      default:
        return false;
    }
  }
}

const Node* intCallOperand(const Node* n) noexcept {
  if (!n || n->kind() != nkCall || !n->callIsBuiltin() || n->callName() != "int" ||
      n->callArgs().size() != 1)
    return nullptr;
  return n->callArgs()[0].get();
}

// Zero is refused because it cannot divide, and -1 because INT64_MIN / -1 overflows. 1, 7 and -2
// are accepted.
bool isExactIntDivisor(const Node* b) noexcept {
  int64_t v = 0;
  if (b && b->kind() == nkUnary && b->unOp() == uoNeg)
    return parseIntLiteral(b->unOperand().get(), v) && v >= 2;
  return parseIntLiteral(b, v) && v >= 1;
}

// The result points at strings stored in the node, so it must not outlive it. Kinds that use no
// array by name give an empty ArrayUse.
ArrayUse arrayUseOf(const Node* n) {
  if (!n) return {};
  switch (n->kind()) {
    case nkIndex:
      return {&n->idxArr(), &n->idxNsScope()};
    case nkIn:
      return {&n->inArr(), &n->inNsScope()};
    case nkDelete:
      return {&n->delArr(), &n->delNsScope()};
    case nkForIn:
      return {&n->fiArr(), &n->fiArrNsScope()};
    default:
      return {};
  }
}

// Searches through signs and + - * % for a ternary or a call to a user function not marked as an
// int target. 1 + (c ? a : b) is true; (c ? 1 : 2) / 2 is false, because division is not entered.
bool isOverIntChoice(const Node* e) {
  std::vector<const Node*> work{e};
  while (!work.empty()) {
    const Node* n = work.back();
    work.pop_back();
    if (!n) continue;
    if (n->kind() == nkTernary ||
        (n->kind() == nkCall && !n->callIsBuiltin() && !n->callIsIntTarget()))
      return true;
    if (n->kind() == nkUnary && n->unOp() != uoNot) work.push_back(n->unOperand().get());
    if (n->kind() == nkBinary && (n->binOp() == boAdd || n->binOp() == boSub ||
                                  n->binOp() == boMul || n->binOp() == boMod)) {
      work.push_back(n->binL().get());
      work.push_back(n->binR().get());
    }
  }
  return false;
}

}  // namespace ombrix
