// Vec typing and lowering in one walk. Each typing step takes the expected
// type from its context and returns the replacing node with its own type;
// after the first error the rest of the tree stays as parsed.
#include "frontend/checks/vec_check.hpp"

#include <cmath>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "frontend/parse/arg_binding.hpp"
#include "frontend/tree/ast_walk.hpp"
#include "frontend/tree/node_ctors.hpp"
#include "runtime/collections/vec_values.hpp"

namespace ombrix {

namespace {

// The order is relied on: signed types hold 0 to 3 and unsigned ones 4 to 7, with widths in the
// same sequence, so the low two bits give the width.
constexpr const char* kElemNames[8] = {"i8", "i16", "i32", "i64", "u8", "u16", "u32", "u64"};

// elem is an index into kElemNames. A negative elem means no Vec type is known, which covers
// scalars as well as values whose type cannot be told before run time.
struct VecType {
  int64_t elem = -1;
  int64_t lanes = 0;
  bool isVec() const { return elem >= 0; }
  bool operator==(const VecType& o) const { return elem == o.elem && lanes == o.lanes; }
  bool operator!=(const VecType& o) const { return !(*this == o); }
};

const VecType kNone{};

// Needs a real Vec type: kNone would index the name table with -1, so callers test isVec() first.
std::string vecTypeText(VecType t) {
  return std::string("Vec[") + kElemNames[t.elem] + ", " + std::to_string(t.lanes) + "]";
}

// A comparison yields lanes of the signed type of equal width: u32 is index 6, and 6 & 3 = 2,
// which is i32. The lane count is unchanged.
VecType vecMaskType(VecType t) { return t.isVec() ? VecType{t.elem & 3, t.lanes} : kNone; }

int64_t elemIndex(std::string_view name) {
  for (int64_t i = 0; i < 8; ++i)
    if (name == kElemNames[i]) return i;
  return -1;
}

// What a name meant before a declaration in the current scope. existed separates a name that had a
// Vec type from one that had none.
struct ScopeUndo {
  std::string name;
  bool existed = false;
  VecType prev;
};

using Typed = std::pair<NodeRef, VecType>;

// Node builders, positioned at `at`.
NodeRef numberAt(const Node* at, int64_t i) {
  return newNumber(static_cast<double>(i), std::to_string(i), at->line, at->col, at->srcFile);
}
NodeRef vecCallAt(const Node* at, std::string_view name, NodeList args) {
  return newCall(name, std::move(args), true, at->line, at->col, {}, 64, at->srcFile);
}
NodeList vecTypeLiteralArgs(const Node* at, VecType t) {
  return {newString(kElemNames[t.elem], at->line, at->col, at->srcFile), numberAt(at, t.lanes)};
}
NodeRef makeVecSplat(const Node* at, VecType t, NodeRef x) {
  NodeList args = vecTypeLiteralArgs(at, t);
  args.push_back(std::move(x));
  return vecCallAt(at, "_vec_splat", std::move(args));
}
NodeRef makeVecExpect(const Node* at, VecType t, NodeRef x) {
  NodeList args = vecTypeLiteralArgs(at, t);
  args.push_back(std::move(x));
  return vecCallAt(at, "_vec_expect", std::move(args));
}

// A lane value written as an integer literal past 2^53 goes to the lane by
// its digits: the double it reads as has lost them, the run-time lane
// conversion reads a value's text exactly.
NodeRef laneValue(const NodeRef& x) {
  const Node* n = x.get();
  bool neg = false;
  while (n && n->kind() == nkUnary && (n->unOp() == uoNeg || n->unOp() == uoPos)) {
    if (n->unOp() == uoNeg) neg = !neg;
    n = n->unOperand().get();
  }
  // The negated comparison also sends a NaN down the unchanged path.
  if (!n || n->kind() != nkNumber || !(std::fabs(n->numVal()) >= 9007199254740992.0)) return x;
  std::string digits;
  for (char c : n->numText()) {
    if (c == '_' && !digits.empty()) continue;
    if (c < '0' || c > '9') return x;
    digits += c;
  }
  if (digits.empty()) return x;
  return newString((neg ? "-" : "") + digits, x->line, x->col, x->srcFile);
}

bool mentionsVec(const TypeExpr* t) {
  if (!t) return false;
  if (t->name == "Vec") return true;
  for (const TypeExprRef& p : t->params)
    if (mentionsVec(p.get())) return true;
  return false;
}

// A cheap test made before the real work: with no Vec annotation and no `_vec_` call,
// checkVecTypes leaves the tree alone. Returning false from the callback keeps the walk from
// descending once there is a hit.
bool usesVec(Node* program) {
  bool hit = false;
  walkPreOrder(program, [&hit](Node* n) {
    if (hit) return false;
    switch (n->kind()) {
      case nkFunctionDef:
        for (const TypeExprRef& t : n->fnParamTypes()) hit = hit || mentionsVec(t.get());
        hit = hit || mentionsVec(n->fnRetType().get());
        break;
      case nkLet:
      case nkLocal:
      case nkStatic:
        hit = mentionsVec(n->declType().get());
        break;
      case nkAssign:
        hit = mentionsVec(n->asgnDeclType().get());
        break;
      case nkCall:
        hit = n->callName().rfind("_vec_", 0) == 0;
        break;
      default:
        break;
    }
    return !hit;
  });
  return hit;
}

// Both spellings share a code, so reduce_sum(v) and sum(v) lower to the same _vec_reduce call.
int64_t reductionCode(std::string_view n) {
  if (n == "reduce_sum" || n == "sum") return 0;
  if (n == "reduce_min" || n == "min") return 1;
  if (n == "reduce_max" || n == "max") return 2;
  if (n == "reduce_any" || n == "any") return 3;
  if (n == "reduce_all" || n == "all") return 4;
  return -1;
}

// Continues the numbering of binaryCode, since both feed the first argument of _vec_bin: `and` and
// `or` repeat 5 and 6, and the shifts take 8 and 9, which no operator has.
int64_t namedBitwiseCode(std::string_view n) {
  if (n == "and") return 5;
  if (n == "or") return 6;
  if (n == "xor") return 7;
  if (n == "lshift") return 8;
  if (n == "rshift") return 9;
  return -1;
}

// boPow gets 7, the code namedBitwiseCode gives to xor, so `a ^ b` and xor(a, b) on Vecs lower
// alike.
int64_t binaryCode(BinOp op) {
  switch (op) {
    case boAdd:
      return 0;
    case boSub:
      return 1;
    case boMul:
      return 2;
    case boDiv:
      return 3;
    case boMod:
      return 4;
    case boBitAnd:
      return 5;
    case boBitOr:
      return 6;
    case boPow:
      return 7;
    default:
      return -1;
  }
}

int64_t comparisonCode(BinOp op) {
  switch (op) {
    case boEq:
      return 0;
    case boNe:
      return 1;
    case boLt:
      return 2;
    case boLe:
      return 3;
    case boGt:
      return 4;
    case boGe:
      return 5;
    default:
      return -1;
  }
}

const char* compoundOpText(AssignOp op) {
  switch (op) {
    case aoAdd:
      return "+";
    case aoSub:
      return "-";
    case aoMul:
      return "*";
    case aoDiv:
      return "/";
    case aoMod:
      return "%";
    default:
      return "^";
  }
}

// Must agree with binaryCode, because `v += w` becomes the same _vec_bin call as v + w. Operators
// not listed fall to 7, shown as "^" by compoundOpText.
int64_t compoundCode(AssignOp op) {
  switch (op) {
    case aoAdd:
      return 0;
    case aoSub:
      return 1;
    case aoMul:
      return 2;
    case aoDiv:
      return 3;
    case aoMod:
      return 4;
    default:
      return 7;
  }
}

const char* kNoTruth = "a Vec has no truth value; reduce it with any(m) or all(m)";

// State of the walk. The three function tables are filled by signature() before a body is typed.
// vars maps names to Vec types, and a name missing from it is simply not known to be a Vec. scopes
// holds the undo lists for open blocks, and retType is the return type of the function being
// checked.
struct VecCheckCtx {
  std::set<std::string> userFns;
  std::map<std::string, VecType> fnRet;
  std::map<std::string, std::vector<VecType>> fnParams;
  std::map<std::string, VecType> vars;
  std::vector<std::vector<ScopeUndo>> scopes;
  VecType retType;
  std::string err;

  void record(std::string msg) {
    if (err.empty()) err = std::move(msg);
  }

  VecType parseVecType(const TypeExpr* t) {
    if (!t || t->name != "Vec") return kNone;
    const std::string prefix = "line " + std::to_string(t->line) + ": ";
    if (t->params.size() != 2 || !t->params[0]->params.empty() || !t->params[1]->params.empty()) {
      record(prefix + "Vec takes an element type and a lane count: Vec[i32, 4]");
      return kNone;
    }
    const std::string& ln = t->params[1]->name;
    int64_t lanes = -1;
    // The lane count arrives as the name of a type expression. Five digits at most keeps stoll in
    // range; other text leaves -1, and vecShapeError judges the result together with the element
    // name.
    if (!ln.empty() && ln.size() <= 5 && ln.find_first_not_of("0123456789") == std::string::npos)
      lanes = std::stoll(ln);
    std::string msg = vecShapeError(t->params[0]->name, lanes);
    if (!msg.empty()) {
      record(prefix + msg);
      return kNone;
    }
    return {elemIndex(t->params[0]->name), lanes};
  }

  // Like record(), it keeps the first error and drops later ones; typeExpr also stops descending
  // once err is set.
  void failVec(const Node* node, const std::string& message) {
    if (!err.empty()) return;
    err = node && node->line >= 1 ? "line " + std::to_string(node->line) + ": " + message : message;
  }

  // An unknown side agrees with a known one, so v + x takes v's type when x is untyped. On a
  // mismatch the left type is returned merely to let the caller finish, as the error is already
  // set.
  VecType unify(const Node* node, VecType a, VecType b, const std::string& what) {
    if (!a.isVec()) return b;
    if (!b.isVec()) return a;
    if (a == b) return a;
    failVec(node, what + ": mismatched operands " + vecTypeText(a) + " and " + vecTypeText(b));
    return a;
  }

  // Fits a value to a place that demands a Vec. A number or string literal is certainly no Vec and
  // fails now; another value of unknown type is wrapped in _vec_expect with the wanted type; a
  // known Vec must match exactly, with no conversion between element types.
  NodeRef coerceToVec(const Node* node, VecType expected, NodeRef value, VecType vt,
                      const std::string& what) {
    if (!vt.isVec()) {
      if (value && (value->kind() == nkNumber || value->kind() == nkString)) {
        failVec(node,
                what + " is " + vecTypeText(expected) + "; a scalar is not a Vec (use splat(x))");
        return value;
      }
      if (!value) return value;
      return makeVecExpect(value.get(), expected, value);
    }
    if (vt != expected)
      failVec(node, what + " is " + vecTypeText(expected) + " but the value is " + vecTypeText(vt));
    return value;
  }

  // A binding without a Vec type still has to erase the name, or an inner `let v = 1` would be
  // treated as the outer Vec v. With no scope open, at program level, nothing is saved and the
  // binding stays.
  void declare(const std::string& name, VecType t) {
    if (!scopes.empty()) {
      auto it = vars.find(name);
      scopes.back().push_back({name, it != vars.end(), it != vars.end() ? it->second : kNone});
    }
    if (t.isVec())
      vars[name] = t;
    else
      vars.erase(name);
  }
  void pushScope() { scopes.emplace_back(); }
  void popScope() {
    std::vector<ScopeUndo> undo = std::move(scopes.back());
    scopes.pop_back();
    // Undone in reverse: with two declarations of v in one block, the second entry holds the first
    // one's type and the first holds the outer type, which must be restored last.
    for (auto it = undo.rbegin(); it != undo.rend(); ++it) {
      if (it->existed)
        vars[it->name] = it->prev;
      else
        vars.erase(it->name);
    }
  }

  // These three builtins have no type of their own and take it from the other operand. A user
  // function of the same name is excluded, as its signature decides.
  bool needsContext(const Node* n) const {
    return n && n->kind() == nkCall &&
           (n->callName() == "vec" || n->callName() == "load" || n->callName() == "splat") &&
           !userFns.count(n->callName());
  }

  void checkCondition(NodeRef& cond, const Node* at) {
    Typed t = typeExpr(cond.get(), kNone);
    cond = t.first;
    if (t.second.isVec()) failVec(at, kNoTruth);
  }

  NodeRef typeStmt(Node* n, VecType expected) { return typeExpr(n, expected).first; }

  // Dispatches on the node kind. The returned node takes the old one's place, so callers must
  // store it back. `expected` is a hint for vec, load and splat, not a demand; the demand is made
  // by coerceToVec. Null nodes, and everything after an error, come back untouched.
  Typed typeExpr(Node* n, VecType expected) {
    if (!n || !err.empty()) return {NodeRef(n), kNone};
    switch (n->kind()) {
      case nkFunctionDef:
        // A function definition inside other code is not entered; checkFunction is what types a
        // body, with its own variables.
        return {NodeRef(n), kNone};
      case nkBlock:
        pushScope();
        for (NodeRef& s : n->blkStmts()) s = typeStmt(s.get(), kNone);
        popScope();
        return {NodeRef(n), kNone};
      case nkLet:
      case nkLocal:
      case nkStatic:
        return {checkDecl(n), kNone};
      case nkIf:
        checkCondition(n->ifCond(), n);
        n->ifThen() = typeStmt(n->ifThen().get(), kNone);
        n->ifElse() = typeStmt(n->ifElse().get(), kNone);
        return {NodeRef(n), kNone};
      case nkWhile:
        checkCondition(n->whCond(), n);
        n->whBody() = typeStmt(n->whBody().get(), kNone);
        return {NodeRef(n), kNone};
      case nkDoWhile:
        n->dwBody() = typeStmt(n->dwBody().get(), kNone);
        checkCondition(n->dwCond(), n);
        return {NodeRef(n), kNone};
      case nkTernary: {
        checkCondition(n->ternCond(), n);
        Typed a = typeExpr(n->ternThen().get(), expected);
        n->ternThen() = a.first;
        // The first branch's type guides the second, so `c ? v : splat(0)` works even without an
        // expected type. The ternary has a Vec type just when both branches agree.
        Typed b = typeExpr(n->ternElse().get(), a.second.isVec() ? a.second : expected);
        n->ternElse() = b.first;
        return {NodeRef(n), a.second == b.second ? a.second : kNone};
      }
      case nkReturn: {
        if (!n->retVal()) return {NodeRef(n), kNone};
        Typed v = typeExpr(n->retVal().get(), retType);
        n->retVal() = retType.isVec()
                          ? coerceToVec(n, retType, v.first, v.second, "the return value")
                          : v.first;
        return {NodeRef(n), kNone};
      }
      case nkVar: {
        auto it = vars.find(n->varName());
        return {NodeRef(n), it == vars.end() ? kNone : it->second};
      }
      case nkPreIncr:
      case nkPreDecr:
      case nkPostIncr:
      case nkPostDecr:
        if (typeExpr(n->incrTarget().get(), kNone).second.isVec())
          failVec(n, "++ / -- are not defined for Vec; use v + 1");
        return {NodeRef(n), kNone};
      case nkAssign:
        return checkAssign(n);
      case nkBinary:
        return checkBinary(n, expected);
      case nkUnary:
        return checkUnary(n, expected);
      case nkCall:
        return checkCall(n, expected);
      default:
        // Other nodes have their children typed without a hint and count as non-Vec themselves.
        mapChildren(n, [this](Node* c) { return typeExpr(c, kNone).first; });
        return {NodeRef(n), kNone};
    }
  }

  // Types the initializer before declaring the name, so in `let v = v + 1` the right side still
  // means the outer v. Without a Vec annotation the type is inferred, which is how `let m = a < b`
  // gets a mask type.
  NodeRef checkDecl(Node* n) {
    VecType a = parseVecType(n->declType().get());
    const std::string& name = n->declName();
    if (!a.isVec()) {
      VecType b;
      if (n->declInit()) {
        Typed t = typeExpr(n->declInit().get(), kNone);
        n->declInit() = t.first;
        b = t.second;
        if (b.isVec() && n->declType())
          failVec(n, "'" + name + "' is declared " + typeExprText(n->declType().get()) +
                         " but initialized with a " + vecTypeText(b));
      }
      declare(name, b);
      return NodeRef(n);
    }
    // The annotation has done its work and is removed, leaving later passes a plain declaration.
    n->declType() = nullptr;
    if (n->declZeroDefaulted() || !n->declInit()) {
      // With no initial value, or the default zero, the variable starts as a Vec with 0 in each
      // lane.
      n->declInit() = makeVecSplat(n, a, numberAt(n, 0));
      n->declZeroDefaulted() = false;
    } else {
      Typed t = typeExpr(n->declInit().get(), a);
      n->declInit() = coerceToVec(n, a, t.first, t.second, "'" + name + "'");
    }
    declare(name, a);
    return NodeRef(n);
  }

  Typed checkAssign(Node* n) {
    VecType d = parseVecType(n->asgnDeclType().get());
    if (d.isVec()) n->asgnDeclType() = nullptr;
    Node* target = n->asgnTarget().get();
    if (!target || target->kind() != nkVar) {
      Typed v = typeExpr(n->asgnValue().get(), kNone);
      n->asgnValue() = v.first;
      if (n->asgnOp() != aoAssign && v.second.isVec())
        failVec(n, "a Vec compound assignment needs a plain variable target");
      n->asgnTarget() = typeStmt(target, kNone);
      return {NodeRef(n), kNone};
    }
    const std::string x = target->varName();
    // Written straight to vars and not through declare(), so no undo entry is made and the type
    // outlasts the current block.
    if (d.isVec()) vars[x] = d;
    auto it = vars.find(x);
    VecType b = it == vars.end() ? kNone : it->second;
    Typed v = typeExpr(n->asgnValue().get(), b);
    if (n->asgnOp() == aoAssign) {
      NodeRef value = v.first;
      // The first plain assignment of a Vec to an untyped variable gives it that type. Later ones
      // must match it, or are wrapped in a run-time check if their type is unknown.
      if (!b.isVec() && v.second.isVec())
        vars[x] = v.second;
      else if (b.isVec())
        value = coerceToVec(n, b, value, v.second, "'" + x + "'");
      n->asgnValue() = value;
      auto now = vars.find(x);
      return {NodeRef(n), now == vars.end() ? kNone : now->second};
    }
    if (!b.isVec()) {
      if (v.second.isVec()) {
        failVec(n, "'" + x + "' is not a Vec; write `" + x + " = " + x + " " +
                       compoundOpText(n->asgnOp()) + " v` to make it one");
        return {NodeRef(n), kNone};
      }
      n->asgnValue() = v.first;
      return {NodeRef(n), kNone};
    }
    unify(n, b, v.second, "Vec compound assignment");
    // Turns `v += w` into v = _vec_bin(0, v, w). The variable is copied because the original node
    // remains the assignment's target.
    n->asgnValue() = vecCallAt(n, "_vec_bin",
                               {numberAt(n, compoundCode(n->asgnOp())), copyTree(target), v.first});
    n->asgnOp() = aoAssign;
    return {NodeRef(n), b};
  }

  Typed checkBinary(Node* n, VecType expected) {
    const int64_t cmp = comparisonCode(n->binOp());
    // A comparison's expected type describes the mask it yields, not what it compares, so it is
    // not passed down to the operands.
    const VecType c = cmp >= 0 ? kNone : expected;
    Typed l, r;
    // In `splat(2) * v` the left side cannot be typed alone, so the right side goes first and
    // lends its type. Just the order of typing changes; the operands keep their places.
    if (needsContext(n->binL().get()) && !needsContext(n->binR().get())) {
      r = typeExpr(n->binR().get(), c);
      l = typeExpr(n->binL().get(), r.second.isVec() ? r.second : c);
    } else {
      l = typeExpr(n->binL().get(), c);
      r = typeExpr(n->binR().get(), l.second.isVec() ? l.second : c);
    }
    n->binL() = l.first;
    n->binR() = r.first;
    if (!l.second.isVec() && !r.second.isVec()) return {NodeRef(n), kNone};
    if (n->binOp() == boAnd || n->binOp() == boOr) {
      failVec(n, kNoTruth);
      return {NodeRef(n), kNone};
    }
    VecType u = unify(n, l.second, r.second, "Vec operator");
    if (cmp >= 0)
      return {vecCallAt(n, "_vec_cmp", {numberAt(n, cmp), n->binL(), n->binR()}), vecMaskType(u)};
    return {vecCallAt(n, "_vec_bin", {numberAt(n, binaryCode(n->binOp())), n->binL(), n->binR()}),
            u};
  }

  Typed checkUnary(Node* n, VecType expected) {
    Typed o = typeExpr(n->unOperand().get(), n->unOp() == uoNot ? kNone : expected);
    n->unOperand() = o.first;
    if (!o.second.isVec()) return {NodeRef(n), kNone};
    if (n->unOp() == uoNot) {
      failVec(n, kNoTruth);
      return {NodeRef(n), kNone};
    }
    // Unary plus on a Vec disappears: the operand itself is returned in its place.
    if (n->unOp() == uoPos) return o;
    // Code 0 is negation; code 1 is used for compl() in checkCall.
    return {vecCallAt(n, "_vec_un", {numberAt(n, 0), o.first}), o.second};
  }

  // Types the arguments in place and returns one type per argument, so the result can be indexed
  // like the argument list. Arguments beyond the expected list get no hint.
  std::vector<VecType> checkArgs(Node* call, const std::vector<VecType>& expected) {
    std::vector<VecType> types;
    NodeList& args = call->callArgs();
    for (size_t i = 0; i < args.size(); ++i) {
      Typed t = typeExpr(args[i].get(), i < expected.size() ? expected[i] : kNone);
      args[i] = t.first;
      types.push_back(t.second);
    }
    return types;
  }

  // Reads a type written as two literal arguments, the form vecTypeLiteralArgs produces. Anything
  // else, or a shape vecShapeError refuses, gives kNone without an error.
  VecType literalVecType(const Node* name, const Node* lanes) const {
    if (!name || !lanes || name->kind() != nkString || lanes->kind() != nkNumber) return kNone;
    const int64_t l = static_cast<int64_t>(lanes->numVal());
    if (!vecShapeError(name->strVal(), l).empty()) return kNone;
    return {elemIndex(name->strVal()), l};
  }

  // Finds the result type of a call that is already in lowered form, so such calls can stand
  // inside Vec expressions. The positions follow the lowered argument order: _vec_store has its
  // Vec second, and _vec_with has it third from the end.
  VecType loweredCallType(Node* call, const std::vector<VecType>& t) {
    const std::string& n = call->callName();
    const size_t k = t.size();
    const NodeList& a = call->callArgs();
    if (n == "_vec_un" && k >= 1) return t.back();
    if (n == "_vec_with") return k >= 3 ? t[k - 3] : kNone;
    if (n == "_vec_bin" && k == 3) return unify(call, t[1], t[2], "_vec_bin");
    if (n == "_vec_cmp" && k == 3) return vecMaskType(unify(call, t[1], t[2], "_vec_cmp"));
    if (n == "_vec_select" && k == 3) return unify(call, t[1], t[2], "select");
    if (n == "_vec_store" && k == 3) return t[1];
    if ((n == "_vec_load" && k == 4) || ((n == "_vec_splat" || n == "_vec_expect") && k == 3))
      return literalVecType(a[0].get(), a[1].get());
    return kNone;
  }

  Typed fail(Node* call, const std::string& msg) {
    failVec(call, msg);
    return {NodeRef(call), kNone};
  }

  static std::string contextMessage(const std::string& name) {
    return name + "(...) needs a Vec type from its context, e.g. `let v: Vec[i32, 4] = " + name +
           "(...)`";
  }

  // User functions are looked up first, so a program's own `sum` or `load` hides the builtin.
  // Builtins that also make sense for plain values, such as min or lane, are lowered just when a
  // Vec argument is known; otherwise the call keeps its name and goes on as an ordinary one.
  Typed checkCall(Node* call, VecType expected) {
    const std::string name = call->callName();
    NodeList& args = call->callArgs();
    if (userFns.count(name)) {
      auto it = fnParams.find(name);
      checkArgs(call, it == fnParams.end() ? std::vector<VecType>{} : it->second);
      auto rt = fnRet.find(name);
      return {NodeRef(call), rt == fnRet.end() ? kNone : rt->second};
    }
    if (name.rfind("_vec_", 0) == 0) {
      std::vector<VecType> t = checkArgs(call, {});
      return {NodeRef(call), loweredCallType(call, t)};
    }
    if (name == "splat") {
      if (!expected.isVec()) return fail(call, contextMessage("splat"));
      checkArgs(call, {});
      if (args.size() != 1) return fail(call, "splat(x) takes one value");
      return {makeVecSplat(call, expected, laneValue(args[0])), expected};
    }
    if (name == "vec") {
      if (!expected.isVec()) return fail(call, contextMessage("vec"));
      checkArgs(call, {});
      if (static_cast<int64_t>(args.size()) != expected.lanes)
        return fail(call, "vec(...) for " + vecTypeText(expected) + " needs " +
                              std::to_string(expected.lanes) + " lane values, got " +
                              std::to_string(args.size()));
      // Starts from a zero Vec and sets one lane per argument. For two lanes, vec(5, 6) becomes
      // _vec_with(_vec_with(splat of 0, 0, 5), 1, 6).
      NodeRef acc = makeVecSplat(call, expected, numberAt(call, 0));
      for (size_t i = 0; i < args.size(); ++i)
        acc = vecCallAt(call, "_vec_with",
                        {acc, numberAt(call, static_cast<int64_t>(i)), laneValue(args[i])});
      return {acc, expected};
    }
    if (name == "load") {
      // The four-argument form carries its own type, as in load("i32", 4, view, off), and
      // therefore needs no context.
      if (args.size() == 4) {
        VecType t = literalVecType(args[0].get(), args[1].get());
        if (t.isVec()) {
          checkArgs(call, {});
          return {vecCallAt(call, "_vec_load", args), t};
        }
      }
      if (!expected.isVec())
        return fail(call,
                    "load(...) needs a Vec type from its context, e.g. `let v: Vec[i32, 4] = "
                    "load(...)`");
      checkArgs(call, {});
      if (args.size() != 2) return fail(call, "load(view, off) takes a view and an offset");
      NodeList la = vecTypeLiteralArgs(call, expected);
      la.push_back(args[0]);
      la.push_back(args[1]);
      return {vecCallAt(call, "_vec_load", std::move(la)), expected};
    }
    if (name == "store") {
      std::vector<VecType> t = checkArgs(call, {});
      if (args.size() != 3)
        return fail(call, "store(view, off, vec) takes a view, an offset, and a Vec");
      if (args[2] && (args[2]->kind() == nkNumber || args[2]->kind() == nkString))
        return fail(call, "store(view, off, vec) expects a Vec, got a scalar");
      // The lowered call takes the Vec before the offset, as the run-time
      // store does.
      return {vecCallAt(call, "_vec_store", {args[0], args[2], args[1]}), t[2]};
    }
    if (name == "select") {
      if (args.size() != 3) return {NodeRef(call), kNone};
      Typed m = typeExpr(args[0].get(), kNone);
      args[0] = m.first;
      Typed a, b;
      if (needsContext(args[1].get()) && !needsContext(args[2].get())) {
        b = typeExpr(args[2].get(), expected);
        a = typeExpr(args[1].get(), b.second.isVec() ? b.second : expected);
      } else {
        a = typeExpr(args[1].get(), expected);
        b = typeExpr(args[2].get(), a.second.isVec() ? a.second : expected);
      }
      args[1] = a.first;
      args[2] = b.first;
      if (!m.second.isVec() && !a.second.isVec() && !b.second.isVec())
        return {NodeRef(call), kNone};
      VecType u = unify(call, a.second, b.second, "select");
      // The result type comes from the operands, then from the context, and last from the mask, so
      // that a select with untyped operands still has a type.
      VecType r = u.isVec() ? u : expected.isVec() ? expected : m.second;
      // Lane counts must be equal and widths must match, with signedness ignored. An i32 mask on
      // u32 operands gives (2 ^ 6) & 3 = 0 and passes; an i16 mask gives (1 ^ 6) & 3 = 3 and
      // fails.
      if (m.second.isVec() && r.isVec() &&
          (m.second.lanes != r.lanes || ((m.second.elem ^ r.elem) & 3) != 0))
        return fail(call, "select: mask " + vecTypeText(m.second) + " does not match operands " +
                              vecTypeText(r));
      return {vecCallAt(call, "_vec_select", args), r};
    }
    if (name == "compl" || name == "lanes" || name == "lane" || name == "with_lane") {
      std::vector<VecType> t = checkArgs(call, {});
      const bool firstVec = !t.empty() && t[0].isVec();
      if (name == "compl" && args.size() == 1 && firstVec)
        return {vecCallAt(call, "_vec_un", {numberAt(call, 1), args[0]}), t[0]};
      if (name == "lanes" && args.size() == 1 && firstVec)
        return {vecCallAt(call, "_vec_lanes", args), kNone};
      if (name == "lane" && args.size() == 2 && firstVec)
        return {vecCallAt(call, "_vec_lane", args), kNone};
      if (name == "with_lane" && args.size() == 3 && firstVec)
        return {vecCallAt(call, "_vec_with", {args[0], args[1], laneValue(args[2])}), t[0]};
      return {NodeRef(call), kNone};
    }
    if (int64_t code = reductionCode(name); code >= 0) {
      std::vector<VecType> t = checkArgs(call, {});
      if (args.size() == 1 && t[0].isVec())
        return {vecCallAt(call, "_vec_reduce", {numberAt(call, code), args[0]}), kNone};
      return {NodeRef(call), kNone};
    }
    if (int64_t code = namedBitwiseCode(name); code >= 0) {
      std::vector<VecType> t = checkArgs(call, {});
      // One Vec operand is enough; unify accepts an untyped other side and rejects two different
      // Vec types.
      if (args.size() == 2 && (t[0].isVec() || t[1].isVec())) {
        VecType u = unify(call, t[0], t[1], name);
        return {vecCallAt(call, "_vec_bin", {numberAt(call, code), args[0], args[1]}), u};
      }
      return {NodeRef(call), kNone};
    }
    checkArgs(call, {});
    return {NodeRef(call), kNone};
  }

  // Starts each body from the program-level types, so nothing leaks from one function to the next,
  // and removes the parameter names because a parameter hides a global. Vec annotations are
  // cleared from the signature once their types are held here.
  void checkFunction(Node* fn, const std::map<std::string, VecType>& globals) {
    vars = globals;
    for (const std::string& p : fn->fnParams()) vars.erase(p);
    scopes.clear();
    auto rt = fnRet.find(fn->fnName());
    retType = rt == fnRet.end() ? kNone : rt->second;
    if (retType.isVec()) fn->fnRetType() = nullptr;
    std::vector<VecType> pt;
    if (auto it = fnParams.find(fn->fnName()); it != fnParams.end()) pt = it->second;
    NodeList prologue;
    Node* body = fn->fnBody().get();
    for (size_t i = 0; i < pt.size(); ++i) {
      if (!pt[i].isVec() || i >= fn->fnParams().size()) continue;
      if (i < fn->fnParamTypes().size()) fn->fnParamTypes()[i] = nullptr;
      const std::string& p = fn->fnParams()[i];
      vars[p] = pt[i];
      if (!body) continue;
      // A caller may pass anything, so each Vec parameter p is rebound on entry, as p =
      // _vec_expect("i32", 4, p) for a Vec[i32, 4].
      NodeRef expect = makeVecExpect(body, pt[i], newVar(p, body->line, body->col, body->srcFile));
      prologue.push_back(newExprStmt(
          newAssign(aoAssign, newVar(p, body->line, body->col, body->srcFile), expect)));
    }
    // The body is typed before the prologue is inserted, so the walk does not meet these prepared
    // statements.
    fn->fnBody() = typeExpr(body, kNone).first;
    if (!prologue.empty() && fn->fnBody() && fn->fnBody()->kind() == nkBlock) {
      NodeList& stmts = fn->fnBody()->blkStmts();
      prologue.insert(prologue.end(), stmts.begin(), stmts.end());
      stmts = std::move(prologue);
    }
    retType = kNone;
  }

  // Registers the name and its Vec types; parameters of other types are stored as kNone so that
  // positions still line up with the arguments.
  void signature(Node* fn) {
    userFns.insert(fn->fnName());
    std::vector<VecType> ps;
    for (const TypeExprRef& t : fn->fnParamTypes()) ps.push_back(parseVecType(t.get()));
    fnParams[fn->fnName()] = std::move(ps);
    fnRet[fn->fnName()] = parseVecType(fn->fnRetType().get());
  }
};

// Impl methods and default bodies are functions too.
template <class F>
void forEachMethod(Node* item, F f) {
  if (item->kind() == nkImplDef)
    for (const NodeRef& m : item->implMethods())
      if (m && m->kind() == nkFunctionDef) f(m.get());
  if (item->kind() == nkTraitDef)
    for (const NodeRef& m : item->traitMethods())
      if (m && m->kind() == nkFunctionDef && m->fnBody()) f(m.get());
}

}  // namespace

VecCheckResult checkVecTypes(Node* program) {
  if (!program || program->kind() != nkProgram) return {};
  if (!usesVec(program)) return {};
  VecCheckCtx ctx;
  NodeList& items = program->items();
  // Signatures come first, so a call can precede the definition it refers to. A malformed Vec
  // annotation in one of them stops the check before a body is touched.
  for (const NodeRef& item : items)
    if (item && item->kind() == nkFunctionDef) ctx.signature(item.get());
  if (!ctx.err.empty()) return {false, ctx.err};
  // Program-level code is typed before function bodies, which leaves the Vec types of global
  // variables in vars. The snapshot below then gives functions those types even for globals
  // written after them.
  for (NodeRef& item : items)
    if (item && item->kind() != nkFunctionDef && item->kind() != nkImplDef &&
        item->kind() != nkTraitDef)
      item = ctx.typeExpr(item.get(), kNone).first;
  const std::map<std::string, VecType> globals = ctx.vars;
  for (const NodeRef& item : items) {
    if (!ctx.err.empty()) break;
    if (!item) continue;
    if (item->kind() == nkFunctionDef) ctx.checkFunction(item.get(), globals);
    forEachMethod(item.get(), [&](Node* m) {
      if (ctx.err.empty()) ctx.checkFunction(m, globals);
    });
  }
  // On failure the tree may be partly rewritten, as nodes are replaced while the walk runs.
  return {ctx.err.empty(), ctx.err};
}

}  // namespace ombrix
