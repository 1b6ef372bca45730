// Expressions: literals, variables, fields, elements, operators,
// comparisons, concatenation, assignments, increments, conditionals, regex
// matches and membership, each in the form it yields (float64, string, bool
// or boxed) and viewed as the caller needs. Operands run left to right, as
// the interpreter runs them; a value used twice is bound once in a block.
#include <algorithm>
#include <bit>
#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <map>
#include <utility>
#include <vector>

#include "codegen/common/digit_literals.hpp"
#include "codegen/common/held_texts.hpp"
#include "codegen/common/wide_literals.hpp"
#include "codegen/nim/nim_append.hpp"
#include "codegen/nim/nim_call_args.hpp"
#include "codegen/nim/nim_calls.hpp"
#include "codegen/nim/nim_coll.hpp"
#include "codegen/nim/nim_hatch.hpp"
#include "codegen/nim/nim_jit_unit.hpp"
#include "codegen/nim/nim_loops.hpp"
#include "codegen/nim/nim_lower.hpp"
#include "codegen/nim/nim_scan.hpp"
#include "codegen/nim/nim_specials_order.hpp"
#include "codegen/nim/nim_structs.hpp"
#include "codegen/nim/nim_text.hpp"
#include "frontend/checks/operator_methods.hpp"
#include "frontend/registry/shown_names.hpp"
#include "frontend/tree/ast_queries.hpp"
#include "frontend/tree/ast_walk.hpp"
#include "frontend/tree/int_type_names.hpp"
#include "frontend/tree/syntax_records.hpp"

namespace ombrix {

// A boxed text that may hold a collection: not a number, a text or a field
// made into a value.
bool mayHoldCollection(const std::string& boxed) {
  for (const char* p :
       {"newAwkValue(", "newAwkValueFromField(", "ombrixGetField(", "ombrixUninit("})
    if (boxed.starts_with(p)) return false;
  return true;
}

namespace {

GenResult numRes(std::string code) {
  GenResult r;
  r.code = std::move(code);
  r.isFloat = true;
  return r;
}
GenResult strRes(std::string code) {
  GenResult r;
  r.code = std::move(code);
  r.isStr = true;
  return r;
}
GenResult boolRes(std::string code) {
  GenResult r;
  r.code = std::move(code);
  r.isBool = true;
  return r;
}
GenResult boxRes(std::string code) {
  GenResult r;
  r.code = std::move(code);
  return r;
}
GenResult intRes(std::string code) {
  GenResult r;
  r.code = std::move(code);
  r.isInt = true;
  return r;
}

bool isNumeric(const GenResult& r) { return r.isFloat || r.isInt || r.isBool; }

const char* const kNumSpecials[] = {"NR", "FNR", "RSTART", "RLENGTH", "ARGC"};
const char* const kStrSpecials[] = {"FS",   "RS",     "OFS",     "ORS",
                                    "OFMT", "SUBSEP", "CONVFMT", "FILENAME"};

bool inList(const std::string& name, const char* const* b, const char* const* e) {
  for (; b != e; ++b)
    if (name == *b) return true;
  return false;
}
bool isNumSpecial(const std::string& n) {
  return inList(n, std::begin(kNumSpecials), std::end(kNumSpecials));
}
bool isStrSpecial(const std::string& n) {
  return inList(n, std::begin(kStrSpecials), std::end(kStrSpecials));
}

// The Nim place of a scalar variable: a parameter, else the global.
std::string scalarPlace(CodegenCtx& ctx, const Node* at, const std::string& name) {
  if (ctx.inLambda && !ctx.lambdaLets.contains(name))
    if (auto it = ctx.fnLocals.find(name); it != ctx.fnLocals.end()) return it->second.ident;
  if (!ctx.analysis.lexicalLets.empty() && ctx.analysis.lexicalLets.contains(name))
    return letIdent(ctx, at, name);
  if (auto it = ctx.fnLocals.find(name); it != ctx.fnLocals.end()) {
    if (it->second.isArray) refuseNode(at, "the array '" + name + "' used as a scalar");
    // Only the reads and stores below know a float signature's parameter.
    if (it->second.isFloat) throw NativeFloatRetry{"\x1f" + ctx.curFunc};
    return it->second.ident;
  }
  if (isArrayName(ctx, name)) refuseNode(at, "the array '" + name + "' used as a scalar");
  // Only the reads and stores below know the float64 form.
  if (isNativeFloatGlobalHere(ctx, name)) throw NativeFloatRetry{name};
  return globalIdent(ctx, name);
}

// A float signature's parameter seen here (no let or lambda hides it).
const NimLocal* floatLocalHere(const CodegenCtx& ctx, const std::string& name) {
  if (ctx.floatSigFuncs.empty() || ctx.inLambda) return nullptr;
  auto it = ctx.fnLocals.find(name);
  if (it == ctx.fnLocals.end() || !it->second.isFloat || ctx.analysis.lexicalLets.contains(name))
    return nullptr;
  return &it->second;
}

// The value of a float64 global with override companions: the -v or
// operand text while `_ovr` holds, else its number. Every such global
// starts with `_ovr` up and its set flag down, the uninitialised value,
// whose text (`_ovrstr`, empty) and number (0) the views take: a read
// before the first store may compare or print it as text.
std::string ovrBoxedText(CodegenCtx& ctx, const std::string& name) {
  const std::string g = globalIdent(ctx, name);
  return "(if " + g + "_ovr: (if " + setFlagIdent(ctx, name) + ": newAwkValueFromField(" + g +
         "_ovrstr) else: ombrixUninit()) else: newAwkValue(" + g + "))";
}

// A JIT unit's scalar slot j and the flag its stores set.
std::string jitFloatIdent(int64_t j) { return "ombrixJitF" + std::to_string(j); }
std::string jitDirtyIdent(int64_t j) { return "ombrixJitD" + std::to_string(j); }
std::string jitArrText(int64_t k) { return "ombrixJitArrs[" + std::to_string(k) + "]"; }
std::string jitPureIdent(int64_t j) { return "ombrixJitP" + std::to_string(j); }

GenResult genVar(CodegenCtx& ctx, const Node* n) {
  const std::string& name = n->varName();
  if (n->varIsFuncRef()) return boxRes(genFunctionValue(ctx, n));
  if (auto it = ctx.fieldJit.jitFloatSlot.find(name); it != ctx.fieldJit.jitFloatSlot.end()) {
    if (ctx.fieldJit.jitCopyReads.contains(n))
      return numRes("ombrixJitPure(" + jitFloatIdent(it->second) + ", " + jitPureIdent(it->second) +
                    ")");
    return numRes(jitFloatIdent(it->second));
  }
  if (!ctx.fnLocals.contains(name)) {
    if (isNumSpecial(name)) {
      // The text stored into NR or FNR, until a record moves the counter.
      if (ctx.keptCounters.contains(name) &&
          !(ctx.inRecordRules && ctx.inputKeptCounters.contains(name))) {
        GenResult r = boxRes(snapshotReadAt(
            ctx, n,
            "(if " + keptCounterAt(name) + " == " + specialVarIdent(name) + ": " +
                keptCounterValue(name) + " else: newAwkValue(" + specialVarIdent(name) + "))"));
        if (!ctx.readSnapshots.contains(n)) r.keptNum = specialVarIdent(name);
        return r;
      }
      return numRes(snapshotReadAt(ctx, n, specialVarIdent(name)));
    }
    if (isStrSpecial(name)) {
      if (!ctx.heldTexts.contains(name))
        return strRes(snapshotReadAt(ctx, n, specialVarIdent(name)));
      GenResult r = boxRes(snapshotReadAt(ctx, n, heldTextRead(name)));
      if (!ctx.readSnapshots.contains(n)) r.heldText = name;
      return r;
    }
    if (name == "NF") return numRes(snapshotReadAt(ctx, n, jitNFRead(ctx).value_or("ombrixNF()")));
  }
  if (isIntGlobalHere(ctx, name))
    return boxRes(snapshotReadAt(ctx, n,
                                 "(if " + setFlagIdent(ctx, name) + ": newAwkValue(" +
                                     globalIdent(ctx, name) + ") else: ombrixUninit())"));
  if (!intLetType(ctx, name).empty())
    return intRes(snapshotReadAt(ctx, n, intVarIdent(ctx, n, name)));
  if (const NimLocal* f = floatLocalHere(ctx, name))
    return numRes(snapshotReadAt(ctx, n, f->ident));
  if (isNativeFloatGlobalHere(ctx, name) && !ctx.inLambda) {
    const std::string g = globalIdent(ctx, name);
    // A read taken where it stands keeps the value it had then.
    if (ctx.readSnapshots.contains(n))
      return boxRes(snapshotReadAt(ctx, n, ovrBoxedText(ctx, name)));
    GenResult r = boxRes(ovrBoxedText(ctx, name));
    r.ovrNum = g;
    return r;
  }
  return boxRes(snapshotReadAt(ctx, n, scalarPlace(ctx, n, name)));
}

GenResult genNumber(const Node* n) {
  double v = n->numVal();
  std::string lit = nimIntLiteral(n);
  // Digits past double precision live only in the integer form, for a
  // literal whose float64 is below 2^63 (the interpreter's rule).
  if (!lit.empty() && std::fabs(v) >= 9007199254740992.0 && v < 9223372036854775808.0)
    return boxRes("newAwkValue(" + lit + ")");
  // From 2^63 the digits are those of the unsigned integer a u64 binds.
  if (const std::string& t = n->numText(); v >= 9223372036854775808.0 && !t.empty() &&
                                           t.size() <= 20 &&
                                           t.find_first_not_of("0123456789") == std::string::npos) {
    uint64_t u = 0;
    auto r = std::from_chars(t.data(), t.data() + t.size(), u);
    if (r.ec == std::errc() && r.ptr == t.data() + t.size() && u > uint64_t(INT64_MAX))
      return boxRes("newAwkValueU64(" + std::to_string(u) + "'u64)");
  }
  return numRes(nimFloatLiteral(v));
}

const char* arithOp(BinOp op) {
  switch (op) {
    case boAdd:
      return "+";
    case boSub:
      return "-";
    case boMul:
      return "*";
    case boDiv:
      return "/";
    default:
      return nullptr;
  }
}

std::string applyNumOp(BinOp op, const std::string& a, const std::string& b) {
  if (const char* o = arithOp(op)) return "(" + a + " " + o + " " + b + ")";
  if (op == boMod) return "ombrixFmod(" + a + ", " + b + ")";
  return "pow(" + a + ", " + b + ")";
}

// <= is not >, >= is not <: with a NaN operand the first three are false
// and the last three true, as the interpreter compares numbers. > goes
// through ombrixGt, which takes the left operand first, as every other
// operator does (Nim's > turns its operands round).
std::string floatCompare(BinOp op, const std::string& a, const std::string& b) {
  switch (op) {
    case boLt:
      return "(" + a + " < " + b + ")";
    case boGt:
      return "ombrixGt(" + a + ", " + b + ")";
    case boEq:
      return "(" + a + " == " + b + ")";
    case boNe:
      return "(not (" + a + " == " + b + "))";
    case boLe:
      return "(not ombrixGt(" + a + ", " + b + "))";
    case boGe:
      return "(not (" + a + " < " + b + "))";
    default:
      throw CodegenError("not a comparison operator");
  }
}

const char* compareProcName(BinOp op) {
  switch (op) {
    case boLt:
      return "awkLess";
    case boLe:
      return "awkLessEqual";
    case boGt:
      return "awkGreater";
    case boGe:
      return "awkGreaterEqual";
    case boEq:
      return "awkEqual";
    case boNe:
      return "awkNotEqual";
    default:
      throw CodegenError("not a comparison operator");
  }
}

// The exact value of a tree of integer literals under +, - and *; false
// for anything else, or past the range where it can be told.
bool intLiteralValue(const Node* n, __int128& out) {
  if (!n) return false;
  if (n->kind() == nkBinary &&
      (n->binOp() == boAdd || n->binOp() == boSub || n->binOp() == boMul)) {
    __int128 a = 0, b = 0;
    if (!intLiteralValue(n->binL().get(), a) || !intLiteralValue(n->binR().get(), b)) return false;
    constexpr __int128 kLimit = __int128(1) << 64;
    if (a >= kLimit || a <= -kLimit || b >= kLimit || b <= -kLimit) return false;
    out = n->binOp() == boAdd ? a + b : n->binOp() == boSub ? a - b : a * b;
    return true;
  }
  std::string lit = nimIntLiteral(n);
  if (lit.empty()) return false;
  if (lit == "low(int64)") {
    out = -(__int128(1) << 63);
    return true;
  }
  out = std::stoll(lit.substr(0, lit.size() - 4));
  return true;
}

}  // namespace

std::string u64LiteralBox(const Node* n) {
  const std::string u = u64LiteralDigitsOf(n);
  return u.empty() ? "" : "newAwkValueU64(" + u + "'u64)";
}

std::string boxedVarPlace(CodegenCtx& ctx, const Node* at, const std::string& name) {
  return scalarPlace(ctx, at, name);
}

NodeRef varNodeAt(const std::string& name, int64_t line) {
  NodeRef v = newNode(nkVar);
  v->varName() = name;
  v->line = line;
  return v;
}

std::string typedParamArgText(CodegenCtx& ctx, const Node* a) {
  if (std::string lit = nimIntLiteral(a); !lit.empty()) return "newAwkValue(" + lit + ")";
  __int128 v = 0;
  constexpr __int128 kExact = __int128(1) << 53;
  if (!intLiteralValue(a, v) || (v < kExact && v > -kExact)) return "";
  // Integer literals past 2^53 reach a typed parameter as the integer they
  // compute: in dorrik with the overflow trap, elsewhere when every step
  // stays within int64.
  const Node* over = nullptr;
  walkPreOrder(a, [&](const Node* c) {
    __int128 x = 0;
    if (intLiteralValue(c, x) && (x > INT64_MAX || x < INT64_MIN)) over = c;
    return true;
  });
  if (over && ctx.dialect == dlDorrik)
    return "newAwkValue(ombrixIntTrap(" + intSourceLoc(ctx, over) + "))";
  if (over) refuseNode(a, "integer arithmetic of literals past 2^53");
  return "newAwkValue(" + std::to_string(int64_t(v)) + "'i64)";
}

namespace {

// The comparison's number as the runtime's compare entries take it.
int compareCode(BinOp op) {
  switch (op) {
    case boLt:
      return 0;
    case boLe:
      return 1;
    case boGt:
      return 2;
    case boGe:
      return 3;
    case boEq:
      return 4;
    default:
      return 5;
  }
}

// In a program that implements operators: a struct on the left goes to the
// operator's implementation with both operands as values, the left one
// evaluated first; any other pair keeps the operator's meaning (comparisons
// through the runtime's fallback, which also covers a struct no
// implementation takes). False where the plain lowering gives the same.
bool genOverloadedBinary(CodegenCtx& ctx, const Node* n, GenResult& out) {
  BinOp op = n->binOp();
  std::string_view impl = operatorMethodName(op);
  if (impl.empty()) return false;
  bool has = hasOperatorImpl(ctx, impl);
  const Node* ln = n->binL().get();
  const Node* rn = n->binR().get();
  if (op <= boMod) {
    // Without an implementation a struct is the number 0 here, as anywhere.
    if (!has) return false;
    std::string l = freshTemp(ctx, "opl"), r = freshTemp(ctx, "opr");
    out = boxRes("(let " + l + " = " + genBoxedExpr(ctx, ln) + "; let " + r + " = " +
                 genBoxedExpr(ctx, rn) + "; (if isStruct(" + l +
                 "): " + operatorImplCall(ctx, impl, {l, r}, n) + " else: newAwkValue(" +
                 applyNumOp(op, "toNum(" + l + ")", "toNum(" + r + ")") + ")))");
    return true;
  }
  if (op == boBitAnd || op == boBitOr) {
    // A left operand that is no struct ends the run before the right one runs.
    std::string code = op == boBitAnd ? "0" : "1";
    std::string l = freshTemp(ctx, "opl"), r = freshTemp(ctx, "opr");
    std::string call =
        has ? operatorImplCall(ctx, impl, {l, r}, n) : "ombrixOverloadOnly(" + code + ")";
    out = boxRes("(let " + l + " = " + genBoxedExpr(ctx, ln) + "; (if not isStruct(" + l +
                 "): discard ombrixOverloadOnly(" + code + ")); let " + r + " = " +
                 genBoxedExpr(ctx, rn) + "; " + call + ")");
    return true;
  }
  GenResult lr = genExpr(ctx, ln);
  GenResult rr = genExpr(ctx, rn);
  // Two numbers: no struct, and the fallback compares them as numbers.
  if (isNumeric(lr) && isNumeric(rr)) {
    out = boolRes(floatCompare(op, toFloatText(lr), toFloatText(rr)));
    return true;
  }
  std::string l = freshTemp(ctx, "opl"), r = freshTemp(ctx, "opr");
  std::string fallback =
      "ombrixOperatorTruth(" + std::to_string(compareCode(op)) + ", " + l + ", " + r + ")";
  std::string code = fallback;
  if (has) {
    std::string c = "toNum(" + operatorImplCall(ctx, impl, {l, r}, n) + ")";
    // A NaN answers false for every ordering.
    std::string test = op == boLt   ? c + " < 0.0"
                       : op == boLe ? c + " <= 0.0"
                       : op == boGt ? c + " > 0.0"
                       : op == boGe ? c + " >= 0.0"
                       : op == boEq ? c + " != 0.0"
                                    : "not (" + c + " != 0.0)";
    code = "(if isStruct(" + l + "): (" + test + ") else: " + fallback + ")";
  }
  out = boolRes("(let " + l + " = " + toBoxedText(lr) + "; let " + r + " = " + toBoxedText(rr) +
                "; " + code + ")");
  return true;
}

// Arithmetic nesting to the left through more levels than this is written
// as a running float64, one step per operator: a nested text that deep
// costs `nim c` time and memory quadratic in its depth.
constexpr size_t kArithChainRun = 64;

bool continuesArithChain(const Node* n) {
  return n && n->kind() == nkBinary && isNimArithOp(n->binOp());
}

// a op1 b op2 c ... (nested to the left) as one running value. Each
// operator computes as genBinary's, in the same order; the literal check
// of dorrik's integers follows the running exact value.
bool genArithChain(CodegenCtx& ctx, const Node* n, GenResult& out) {
  std::vector<const Node*> spine;
  for (const Node* c = n; continuesArithChain(c); c = c->binL().get()) spine.push_back(c);
  if (spine.size() <= kArithChainRun) return false;
  if (ctx.hasOperatorImpls) {
    // Written nested, as the shorter chains of such a program are.
    if (spine.size() > kNimMaxNestingDepth) throw CodegenError(nestingRefusal(n));
    return false;
  }
  const Node* base = spine.back()->binL().get();
  // Integer literals all through: within 2^53 the float64 steps are exact,
  // so a result other than zero (whose sign the steps decide) is written as
  // it is. Past it the chain goes the general way: a chain of integer
  // literals alone is folded before it gets here, and one the integer typing
  // does not take computes in float64 in the interpreter too.
  __int128 exact = 0;
  bool literal = intLiteralValue(base, exact);
  constexpr __int128 kLimit = __int128(1) << 64;
  constexpr __int128 kExact = __int128(1) << 53;
  for (size_t i = spine.size(); literal && i-- > 0;) {
    const Node* step = spine[i];
    BinOp op = step->binOp();
    __int128 b = 0;
    if (!(op == boAdd || op == boSub || op == boMul) || !intLiteralValue(step->binR().get(), b) ||
        exact >= kLimit || exact <= -kLimit || b >= kLimit || b <= -kLimit) {
      literal = false;
      break;
    }
    exact = op == boAdd ? exact + b : op == boSub ? exact - b : exact * b;
    if (exact >= kExact || exact <= -kExact) literal = false;
  }
  if (literal && exact != 0) {
    out = numRes(nimFloatLiteral(double(int64_t(exact))));
    return true;
  }
  // Names and numbers alone: a loop over a table of the terms, whose text
  // grows by a few bytes a link (reading them first changes nothing).
  bool table = true;
  for (const Node* link : spine) {
    NodeKind k = link->binR()->kind();
    table = table && (k == nkVar || k == nkNumber);
  }
  if (table) {
    std::string head = genFloatExpr(ctx, base);
    std::vector<std::string> terms;
    std::map<std::string, size_t> termAt;
    std::string keys, ops;
    for (size_t i = spine.size(); i-- > 0;) {
      auto [at, added] = termAt.emplace(genFloatExpr(ctx, spine[i]->binR().get()), terms.size());
      if (added) terms.push_back(at->first);
      keys +=
          keys.empty() ? std::to_string(at->second) + "'i32" : ", " + std::to_string(at->second);
      BinOp op = spine[i]->binOp();
      ops += op == boAdd   ? '+'
             : op == boSub ? '-'
             : op == boMul ? '*'
             : op == boDiv ? '/'
             : op == boMod ? '%'
                           : '^';
    }
    std::string list;
    for (const std::string& term : terms) list += (list.empty() ? "" : ", ") + term;
    out = numRes("ombrixFChain(" + head + ", [" + list + "], [" + keys + "], \"" + ops + "\")");
    return true;
  }
  std::string t = freshTemp(ctx, "acc");
  std::string code = "(var " + t + " = " + genFloatExpr(ctx, base);
  for (size_t i = spine.size(); i-- > 0;)
    code += "; " + t + " = " +
            applyNumOp(spine[i]->binOp(), t, genFloatExpr(ctx, spine[i]->binR().get()));
  out = numRes(code + "; " + t + ")");
  return true;
}

// Two integers, one a declared integer, compare exactly; beside one a
// signed integer literal is an integer too.
bool comparesExactInts(const CodegenCtx& ctx, const Node* ln, const Node* rn) {
  // A signed integer field compares as its integer, as the interpreter
  // compares a present one (an absent one's value is 0 either way).
  auto intSide = [&](const Node* x) {
    return countsAsIntHere(ctx, x) || isIntFieldRead(ctx, x) ||
           (x && x->kind() == nkUnary && !nimIntLiteral(x).empty());
  };
  return hasIntVars(ctx) && intSide(ln) && intSide(rn) &&
         (genIsIntExpr(ctx, ln) || genIsIntExpr(ctx, rn) || isIntFieldRead(ctx, ln) ||
          isIntFieldRead(ctx, rn));
}

// A get_path read of integers beside an integer, where declared integers
// compare as steps: a present element compares exactly as its int64, a
// missing one is "" and compares by value. The left operand is evaluated
// first. "" where another route applies.
std::string pathIntCompare(CodegenCtx& ctx, BinOp op, const Node* ln, const Node* rn) {
  const bool lp = !pathIntElemType(ctx, ln).empty();
  const bool rp = !pathIntElemType(ctx, rn).empty();
  if (lp == rp || ctx.hasOperatorImpls) return "";
  const std::set<int64_t>* params =
      ctx.curFunc.empty() ? nullptr : ctx.analysis.intParams.find(ctx.curFunc);
  if (ctx.intLets.empty() && ctx.intGlobals.empty() && (!params || params->empty())) return "";
  const Node* o = lp ? rn : ln;
  if (!countsAsIntHere(ctx, o)) return "";
  std::string h = freshTemp(ctx, "pe");
  std::string v = freshTemp(ctx, "po");
  std::string hs = "let " + h + " = " + toBoxedText(genExpr(ctx, lp ? ln : rn)) + "; ";
  std::string os = "let " + v + " = " + genIntExpr(ctx, o) + "; ";
  std::string e = "ombrixIntSatFromValue(" + h + ")";
  std::string exact = lp ? floatCompare(op, e, v) : floatCompare(op, v, e);
  std::string ov = "newAwkValue(" + v + ")";
  std::string byValue =
      std::string(compareProcName(op)) + "(" + (lp ? h + ", " + ov : ov + ", " + h) + ")";
  return "(" + (lp ? hs + os : os + hs) + "(if ombrixComparesNum(" + h + "): " + exact +
         " else: " + byValue + "))";
}

// The comparison as Nim bool text: exact between integers, as numbers
// between numbers, else by the runtime's rules on the two values. intSteps
// off leaves a remainder by a possible zero to the value comparison.
std::string genCompareBool(CodegenCtx& ctx, BinOp op, const Node* ln, const Node* rn,
                           bool intSteps) {
  if (std::string c = pathIntCompare(ctx, op, ln, rn); !c.empty()) return c;
  if (intSteps && comparesExactInts(ctx, ln, rn)) {
    std::string a = genIntExpr(ctx, ln);
    return floatCompare(op, a, genIntExpr(ctx, rn));
  }
  // substr(s, i, 1) against a one-byte literal: the byte against its code.
  if (op == boEq || op == boNe)
    for (auto [lit, sub] : {std::pair{ln, rn}, std::pair{rn, ln}})
      if (lit && lit->kind() == nkString && lit->strVal().size() == 1)
        if (std::string b = genSubstrByteAt(ctx, sub); !b.empty())
          return "(" + b + (op == boEq ? " == " : " != ") +
                 std::to_string(static_cast<unsigned char>(lit->strVal()[0])) + ")";
  GenResult l = genExpr(ctx, ln);
  GenResult r = genExpr(ctx, rn);
  if (isNumeric(l) && isNumeric(r)) return floatCompare(op, toFloatText(l), toFloatText(r));
  const std::string values =
      std::string(compareProcName(op)) + "(" + toBoxedText(l) + ", " + toBoxedText(r) + ")";
  // A float64 global compares as a number until an override gives it text.
  if ((isNumeric(l) || !l.ovrNum.empty()) && (isNumeric(r) || !r.ovrNum.empty())) {
    std::string flags;
    for (const GenResult* g : {&l, &r})
      if (!g->ovrNum.empty()) flags += (flags.empty() ? "" : " or ") + g->ovrNum + "_ovr";
    return "(if " + flags + ": " + values +
           " else: " + floatCompare(op, toFloatText(l), toFloatText(r)) + ")";
  }
  return values;
}

GenResult genBinary(CodegenCtx& ctx, const Node* n) {
  BinOp op = n->binOp();
  if (GenResult chain; isNimArithOp(op) && genArithChain(ctx, n, chain)) return chain;
  // Integer literals are integers in dorrik: their arithmetic traps on
  // overflow, which float64 arithmetic past 2^53 cannot show. (With a
  // signed literal among them it computes in float64, as below.)
  if (ctx.dialect == dlDorrik && (op == boAdd || op == boSub || op == boMul)) {
    __int128 v = 0;
    constexpr __int128 kExact = __int128(1) << 53;
    if (intLiteralValue(n, v) && (v >= kExact || v <= -kExact) &&
        isDigitsLiteralArith(n, writesNimInt))
      refuseNode(n, "integer arithmetic of literals past 2^53");
  }
  // Integer operands hold no struct: they compare as without implementations.
  if (ctx.hasOperatorImpls && op >= boLt && op <= boNe) {
    std::string sa, sb;
    remIntCompareOperands(ctx, n, sa, sb);
    if (!sa.empty()) return boolRes(floatCompare(op, sa, sb));
  }
  if (ctx.hasOperatorImpls &&
      !(op >= boLt && op <= boNe && comparesExactInts(ctx, n->binL().get(), n->binR().get())))
    if (GenResult r; genOverloadedBinary(ctx, n, r)) return r;
  switch (op) {
    case boAdd:
    case boSub:
    case boMul:
    case boDiv:
    case boMod:
    case boPow:
      return numRes(
          applyNumOp(op, genFloatExpr(ctx, n->binL().get()), genFloatExpr(ctx, n->binR().get())));
    case boAnd:
      return boolRes("(" + genBoolExpr(ctx, n->binL().get()) + " and " +
                     genBoolExpr(ctx, n->binR().get()) + ")");
    case boOr:
      return boolRes("(" + genBoolExpr(ctx, n->binL().get()) + " or " +
                     genBoolExpr(ctx, n->binR().get()) + ")");
    case boBitAnd:
    case boBitOr:
      // Defined only by an operator implementation, which the program lacks.
      throw CodegenError(std::string("'") + (op == boBitAnd ? "&" : "|") +
                         "' is not defined; it is overload-only");
    default:
      break;
  }
  // A remainder by a possible zero: the int64 steps compare (0 for it)
  // only where the interpreter types both operands integers.
  std::string sa, sb;
  bool remCmp = remIntCompareOperands(ctx, n, sa, sb);
  if (!sa.empty()) return boolRes(floatCompare(op, sa, sb));
  return boolRes(genCompareBool(ctx, op, n->binL().get(), n->binR().get(), !remCmp));
}

}  // namespace

void collectConcatParts(const Node* n, std::vector<const Node*>& parts) {
  // Either nesting gives the operands in source order, without recursion:
  // a chain may be thousands deep.
  appendConcatOperands(n, parts);
}

GenResult genConcatExpr(CodegenCtx& ctx, const Node* n) {
  std::vector<const Node*> parts;
  collectConcatParts(n, parts);
  // Neighbouring string literals join into one; a long run of pieces is
  // one array, which `nim c` takes in time linear in its length where an
  // `&` chain is a tree as deep as the chain.
  std::vector<std::string> pieces;
  std::string lit;
  bool inLit = false;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (parts[i]->kind() == nkString) {
      lit += parts[i]->strVal();
      inLit = true;
      continue;
    }
    if (inLit) pieces.push_back(nimStrLit(lit));
    lit.clear();
    inLit = false;
    pieces.push_back(genStrExpr(ctx, parts[i], "awkCONVFMT"));
  }
  if (inLit) pieces.push_back(nimStrLit(lit));
  const bool many = pieces.size() > kArithChainRun;
  std::string code = many ? "strutils.join([" : "(";
  for (size_t i = 0; i < pieces.size(); ++i) {
    if (i > 0) code += many ? ", " : " & ";
    code += pieces[i];
  }
  return strRes(code + (many ? "])" : ")"));
}

namespace {

GenResult genUnary(CodegenCtx& ctx, const Node* n) {
  // A negative literal of 2^53 or more keeps every digit, as the interpreter
  // negates an integer value.
  // The bound is on the signed value: -(2^63 - 1), whose float64 is -2^63,
  // keeps its digits, 2^63 - 1 does not.
  if (std::string lit = nimIntLiteral(n); !lit.empty()) {
    double v = n->unOperand()->numVal();
    if (n->unOp() == uoNeg) v = -v;
    if (std::fabs(v) >= 9007199254740992.0 && v >= -9223372036854775808.0 &&
        v < 9223372036854775808.0)
      return boxRes("newAwkValue(" + lit + ")");
  }
  // A signed integer zero is no struct: it is 0, never -0.
  if (isSignedIntZero(ctx, n)) return intRes("0'i64");
  // A struct operand goes to the program's negation or `!` implementation.
  if (n->unOp() != uoPos && hasOperatorImpl(ctx, n->unOp() == uoNeg ? "neg" : "lnot")) {
    std::string v = freshTemp(ctx, "opv");
    bool neg = n->unOp() == uoNeg;
    std::string plain = neg ? "newAwkValue(-toNum(" + v + "))"
                            : "newAwkValue(if toAwkBool(" + v + "): 0.0 else: 1.0)";
    return boxRes(
        "(let " + v + " = " + genBoxedExpr(ctx, n->unOperand().get()) + "; (if isStruct(" + v +
        "): " + operatorImplCall(ctx, neg ? "neg" : "lnot", {v}, n) + " else: " + plain + "))");
  }
  // The operand's value negated as a number, as an implementation's minus
  // would see it.
  if (ctx.hasOperatorImpls && n->unOp() == uoNeg) {
    GenResult r = genExpr(ctx, n->unOperand().get());
    return numRes("(-" + (r.isFloat ? r.code : "toNum(" + toBoxedText(r) + ")") + ")");
  }
  switch (n->unOp()) {
    case uoNeg:
      return numRes("(-" + genFloatExpr(ctx, n->unOperand().get()) + ")");
    case uoPos:
      return numRes("(+" + genFloatExpr(ctx, n->unOperand().get()) + ")");
    default:
      return boolRes("(not " + genBoolExpr(ctx, n->unOperand().get()) + ")");
  }
}

GenResult genTernary(CodegenCtx& ctx, const Node* n) {
  std::string c = genBoolExpr(ctx, n->ternCond().get());
  GenResult a = genExpr(ctx, n->ternThen().get());
  GenResult b = genExpr(ctx, n->ternElse().get());
  std::string head = "(if " + c + ": ";
  // A choice of literal arithmetic past 2^53 is its exact integer, as the
  // branch is in place of the choice.
  for (const Node* x : {n->ternThen().get(), n->ternElse().get()})
    if (isExactIntArith(ctx, x))
      return boxRes(head + toBoxedText(a) + " else: " + toBoxedText(b) + ")");
  if (isNumeric(a) && isNumeric(b))
    return numRes(head + toFloatText(a) + " else: " + toFloatText(b) + ")");
  if (a.isStr && b.isStr) return strRes(head + a.code + " else: " + b.code + ")");
  return boxRes(head + toBoxedText(a) + " else: " + toBoxedText(b) + ")");
}

// Number arrays (AwkNumArray): a one-subscript element under a number
// subscript reaches a present dense slot in place through the array's view
// (the one the function body took at its top, else the array's own), any
// other key through the array, which keeps what an AWK array keeps.
std::string numViewText(CodegenCtx& ctx, const std::string& name, const std::string& ident) {
  // A lambda is a procedure of its own: the body's views are not in it.
  if (auto it = ctx.numHoistView.find(name);
      it != ctx.numHoistView.end() && !ctx.inLambda && !ctx.fnLocals.contains(name))
    return it->second;
  return "numArrPackedView(" + ident + ")";
}

bool isNumArrayElem(CodegenCtx& ctx, const Node* n) {
  return n && n->kind() == nkIndex && n->idxIndices().size() == 1 &&
         !ctx.fieldJit.jitArrSlot.contains(n->idxArr()) && !holdsCollectionName(ctx, n->idxArr()) &&
         isNumArray(ctx, n->idxArr());
}

// The element's read: its number (asNumber) or its value.
GenResult genNumKeyRead(CodegenCtx& ctx, const Node* n, bool asNumber) {
  const std::string a = arrayIdent(ctx, n, n->idxArr());
  GenResult r;
  r.isFloat = asNumber;
  if (std::string fk = fieldKeyIndex(ctx, n->idxIndices()); !fk.empty()) {
    r.code = (asNumber ? "ombrixFkGet(" : "ombrixFkGetBoxed(") + a + ", " + fk + ")";
    return r;
  }
  if (std::string b = genSubstrByteAt(ctx, n->idxIndices()[0].get()); !b.empty()) {
    r.code = std::string(asNumber ? "elemNum(" : "arrGet(") + a + ", ombrixByteKey(" + b + "))";
    return r;
  }
  // Inside a loop that reaches the array through its view: a whole-number
  // subscript in the proven range.
  if (std::string hv, hs; hoistedNumElem(ctx, n, hv, hs)) {
    std::string k = freshTemp(ctx, "key");
    r.code = "(let " + k + " = " + hs + "; " + (asNumber ? "arrGetKVNumI(" : "arrGetBoxedI(") + hv +
             ", " + a + ", " + k + "))";
    return r;
  }
  const std::string vw = numViewText(ctx, n->idxArr(), a);
  GenResult j = genExpr(ctx, n->idxIndices()[0].get());
  if (!j.ovrNum.empty()) {
    // A float64 global's number, or the text an override gave it.
    std::string k = freshTemp(ctx, "key");
    r.code = "(if " + j.ovrNum + "_ovr: " + (asNumber ? "elemNum(" : "arrGet(") + a + ", " +
             j.ovrNum + "_ovrstr) else: (let " + k + " = " + j.ovrNum + "; " +
             (asNumber ? "arrGetKVNumF(" : "arrGetBoxedF(") + vw + ", " + a + ", " + k +
             ", ombrixNumStr(" + k + ", awkCONVFMT))))";
    return r;
  }
  if (j.isInt) {
    std::string k = freshTemp(ctx, "key");
    r.code = "(let " + k + " = int(" + j.code + "); " +
             (asNumber ? "arrGetKVNumI(" : "arrGetBoxedI(") + vw + ", " + a + ", " + k + "))";
  } else if (j.isFloat) {
    std::string k = freshTemp(ctx, "key");
    r.code = "(let " + k + " = " + j.code + "; " + (asNumber ? "arrGetKVNumF(" : "arrGetBoxedF(") +
             vw + ", " + a + ", " + k + ", ombrixNumStr(" + k + ", awkCONVFMT)))";
  } else if (!j.isStr && !j.isBool) {
    // A boxed subscript: a number without text takes the number forms.
    std::string k = freshTemp(ctx, "key");
    r.code = "(let " + k + " = " + j.code + "; " + (asNumber ? "arrGetKVNumV(" : "arrGetBoxedV(") +
             vw + ", " + a + ", " + k + ", ombrixConv(" + k + ", awkCONVFMT)))";
  } else {
    r.code = std::string(asNumber ? "elemNum(" : "arrGet(") + a + ", " +
             toConvText(j, "awkCONVFMT") + ")";
  }
  return r;
}

GenResult genArrayRead(CodegenCtx& ctx, const Node* n);

GenResult genIndexExpr(CodegenCtx& ctx, const Node* n) {
  if (auto it = ctx.fieldJit.jitArrSlot.find(n->idxArr()); it != ctx.fieldJit.jitArrSlot.end())
    return numRes(
        std::string(ctx.fieldJit.jitCopyReads.contains(n) ? "ombrixJitCopy(" : "ombrixJitGet(") +
        jitArrText(it->second) + ", " + genFloatExpr(ctx, n->idxIndices()[0].get()) + ")");
  if (holdsCollectionName(ctx, n->idxArr())) {
    std::string base = scalarPlace(ctx, n, n->idxArr());
    // A typed Dict's element by its native key. As a value an absent key
    // is the uninitialised value, which no native number or string is.
    if (std::string v = genNativeDictValueRead(ctx, n, base); !v.empty()) return boxRes(v);
    return boxRes(genCollElemRead(ctx, n, base));
  }
  if (GenResult h; hoistedElemRead(ctx, n, h)) return h;
  return genArrayRead(ctx, n);
}

// An element of a plain AWK array, read the way the array is held.
GenResult genArrayRead(CodegenCtx& ctx, const Node* n) {
  // An integer array under an int64 subscript: a dense slot is read in
  // place, any other key by its text (its digits, as genSubscriptKey gives).
  if (n->idxIndices().size() == 1 && isIntArray(ctx, n->idxArr())) {
    if (std::string fk = fieldKeyIndex(ctx, n->idxIndices()); !fk.empty())
      return boxRes("ombrixFkGetBoxed(" + arrayIdent(ctx, n, n->idxArr()) + ", " + fk + ")");
    GenResult j = genExpr(ctx, n->idxIndices()[0].get());
    if (j.isInt) {
      std::string k = freshTemp(ctx, "key");
      return boxRes("(let " + k + " = int(" + j.code + "); arrGetKVIntI(" +
                    arrayIdent(ctx, n, n->idxArr()) + ", " + k + ", int64ToStr(int64(" + k +
                    "))))");
    }
    // A number subscript names a dense slot when it is a whole number; an
    // override's text is the key itself.
    if (j.isFloat || !j.ovrNum.empty()) {
      const std::string a = arrayIdent(ctx, n, n->idxArr());
      std::string k = freshTemp(ctx, "key");
      std::string x = j.ovrNum.empty() ? j.code : j.ovrNum;
      std::string fast = "(let " + k + " = " + x + "; arrGetKVIntF(" + a + ", " + k +
                         ", ombrixNumStr(" + k + ", awkCONVFMT)))";
      if (j.ovrNum.empty()) return boxRes(fast);
      return boxRes("(if " + j.ovrNum + "_ovr: arrGet(" + a + ", " + j.ovrNum +
                    "_ovrstr) else: " + fast + ")");
    }
    return boxRes("arrGet(" + arrayIdent(ctx, n, n->idxArr()) + ", " + toConvText(j, "awkCONVFMT") +
                  ")");
  }
  if (isNumArrayElem(ctx, n)) return genNumKeyRead(ctx, n, false);
  const std::string a = arrayIdent(ctx, n, n->idxArr());
  if (std::string fk = fieldKeyIndex(ctx, n->idxIndices()); !fk.empty())
    return boxRes("ombrixFkGet(" + a + ", " + fk + ")");
  if (n->idxIndices().size() == 1)
    if (std::string b = genSubstrByteAt(ctx, n->idxIndices()[0].get()); !b.empty())
      return boxRes("arrGet(" + a + ", ombrixByteKey(" + b + "))");
  return boxRes("arrGet(" + a + ", " + genSubscriptKey(ctx, n->idxIndices()) + ")");
}

GenResult genIn(CodegenCtx& ctx, const Node* n) {
  if (holdsCollectionName(ctx, n->inArr()))
    return boolRes(genCollElemHas(ctx, n, scalarPlace(ctx, n, n->inArr())));
  if (std::string fk = fieldKeyIndex(ctx, n->inIndices()); !fk.empty())
    return boolRes("ombrixFkIn(" + arrayIdent(ctx, n, n->inArr()) + ", " + fk + ")");
  return boolRes("contains(" + arrayIdent(ctx, n, n->inArr()) + ", " +
                 genSubscriptKey(ctx, n->inIndices()) + ")");
}

GenResult genMatch(CodegenCtx& ctx, const Node* n) {
  std::string test;
  if (n->matchR() && n->matchR()->kind() == nkRegex)
    if (AnchoredCharClass a = matchAnchoredCharClassPattern(n->matchR()->reText()); a.cls.ok) {
      // Every byte tested against a constant set, no regex engine.
      test = "ombrixMatchAnchoredCharClass(" + nimByteSetLiteral(a.cls.set) + ", " +
             (a.cls.negated ? "true" : "false") + ", " + (a.plus ? "true" : "false") + ", " +
             genStrValue(ctx, n->matchL().get()) + ")";
      return boolRes(n->matchNeg() ? "(not " + test + ")" : test);
    }
  std::string subject = genBoxedExpr(ctx, n->matchL().get());
  if (n->matchR() && n->matchR()->kind() == nkRegex) {
    test = "awkReTest(" + genRegexOperand(ctx, n->matchR().get()) + ", " + subject + ")";
  } else {
    // The subject is read before the pattern is evaluated.
    std::string t = freshTemp(ctx, "subj");
    test = "(let " + t + " = " + subject + "; awkReTest(" +
           genRegexOperand(ctx, n->matchR().get()) + ", " + t + "))";
  }
  return boolRes(n->matchNeg() ? "(not " + test + ")" : test);
}

// The place an assignment or increment writes, with its operands bound
// once: `pre` holds their bindings, `read` the current value (boxed) and
// `write(v)` the store of a boxed text.
struct Place {
  std::string pre;
  std::string readBoxed;
  std::string numVar;    // a native float64 special (NR ...): its identifier
  std::string keptAt;    // NR or FNR keeping text: the mark of the text kept
  std::string kept;      // and the value kept
  std::string strVar;    // a native string special (FS ...)
  std::string heldText;  // its name, where it may hold a value (heldTexts)
  bool isNF = false;
  const Node* node = nullptr;
  std::string fieldIdx;  // a field: the bound index
  std::string arr, key;  // an element: the array and the bound key
  std::string scalar;    // a boxed variable
  char typed = 0;        // its declared type: 's' string, 'f' float, 'b' bool
  bool f32 = false;      // declared f32: every number stored is rounded
  bool cowBind = false;  // a collection stored is bound copy-on-write
  // An element of the collection a scalar holds: the base and the bound
  // subscripts, which run before the value stored.
  std::string collBase, collKeys;
  std::string frozenFlag, name;  // a variable a `freeze` names: its flag
  // and whether its store is refused before the right side runs (else the
  // value is bound first, into frozenValue)
  bool frozenFirst = false;
  std::string frozenValue;
  std::string structObj, structField;  // a struct's field: the bound struct
  std::string structOrd;               // and the field's slot position ("" for none)
  char structKind = 0;                 // and its typed form (typedFieldKind)
  ScalarField structLocal;             // a field of a struct held field by field
  std::string jitDirty;                // a JIT unit's scalar: the flag its stores set
  bool jitInt = false;                 // and it holds a native integer
  std::string jitPure;                 // and the flag of its holding a pure number
  std::string jitArr;                  // a JIT unit's element: the array's buffers
  // A declared integer let, global or parameter: its int64, the check a
  // frozen one makes and the flag a global's store sets.
  std::string intVar, intCheck, intSetFlag;
  // and the fitting of a text stored into it: the text goes between the two
  std::string intFitPre, intFitPost;
  // A reference parameter that may be lent a declared integer: the rest of
  // the fit each store makes (width, mode, location).
  std::string refFit;
  // A float64 global with override companions: the flag every store clears.
  std::string ovrReset;
};

// The float64 text `x` as an f32 binding keeps it: the nearest
// single-precision number.
std::string f32Text(const std::string& x) { return "awkCoerce(\"f32\", " + x + ")"; }

// The declared scalar type of a name: 's', 'f', or 0 for none.
char typedKind(const TypeExpr* t) {
  if (!t || !t->params.empty()) return 0;
  if (t->name == "str") return 's';
  if (t->name == "f64" || t->name == "float" || t->name == "f32") return 'f';
  return 0;
}

// After a store into a declared integer global: its flag, set.
std::string intStoredMark(CodegenCtx& ctx, const std::string& name) {
  if (!isIntGlobalHere(ctx, name)) return "";
  return setFlagIdent(ctx, name) + " = true; ";
}

// "obj, \"f\", ORD" of a struct field's place with a slot position.
std::string fieldArgs(const Place& p) {
  return p.structObj + ", " + nimStrLit(p.structField) + ", " + p.structOrd;
}

// An operator applied to a struct's field by the struct module, as its
// float64 result: a float field by its slot with a float64 value, any
// other by name with a boxed one.
std::string genStructFieldOp(const Place& p, std::string_view op, const std::string& value) {
  if (p.structKind == 'n')
    return "structFieldOpV(" + fieldArgs(p) + ", \"" + std::string(op) + "\", " + value + ")";
  return "toNum(awkFieldOp(" + p.structObj + ", " + nimStrLit(p.structField) + ", \"" +
         std::string(op) + "\", " + value + "))";
}

// The struct module's operator on an int field, as the value it yields
// (its whole integer past 2^53): by the slot position when there is one.
std::string intFieldOpCall(const Place& p, std::string_view op, const std::string& value) {
  if (!p.structOrd.empty())
    return "structFieldOpOrdV(" + fieldArgs(p) + ", \"" + std::string(op) + "\", " + value + ")";
  return "awkFieldOp(" + p.structObj + ", " + nimStrLit(p.structField) + ", \"" + std::string(op) +
         "\", " + value + ")";
}

// The kinds of node a value can be stored into (and stepped).
bool isStoreTargetKind(NodeKind k) {
  return k == nkVar || k == nkField || k == nkIndex || k == nkFieldAccess;
}

// Whether the interpreter refuses a store into this frozen variable before
// its right side runs: it does for a binding it holds natively (declared or
// inferred), and refuses a boxed one only once the value is computed.
bool frozenRefusedFirst(const CodegenCtx& ctx, const std::string& name, bool declared) {
  if (declared) return true;
  const auto local = ctx.fnLocals.find(name);
  BindingPlace where = bpGlobal;
  if (ctx.inLambda && !ctx.lambdaLets.contains(name) && local != ctx.fnLocals.end())
    where = bpLocal;
  else if (ctx.analysis.lexicalLets.contains(name))
    where = bpLet;
  else if (local != ctx.fnLocals.end())
    where = bpLocal;
  return frozenRefusedBeforeValue(ctx.analysis, ctx.curFunc, name, where);
}

Place placeOf(CodegenCtx& ctx, const Node* t) {
  Place p;
  p.node = t;
  switch (t->kind()) {
    case nkVar: {
      const std::string& name = t->varName();
      if (auto it = ctx.fieldJit.jitFloatSlot.find(name); it != ctx.fieldJit.jitFloatSlot.end()) {
        p.numVar = jitFloatIdent(it->second);
        p.jitDirty = jitDirtyIdent(it->second);
        p.jitInt = ctx.fieldJit.jitIntSlot.contains(name);
        if (ctx.fieldJit.jitPureTracked.contains(name)) p.jitPure = jitPureIdent(it->second);
        p.readBoxed = "newAwkValue(" + p.numVar + ")";
        return p;
      }
      if (!ctx.fnLocals.contains(name)) {
        if (isNumSpecial(name)) {
          p.numVar = specialVarIdent(name);
          p.readBoxed = "newAwkValue(" + p.numVar + ")";
          if (ctx.keptCounters.contains(name)) {
            p.keptAt = keptCounterAt(name);
            p.kept = keptCounterValue(name);
          }
          return p;
        }
        if (isStrSpecial(name)) {
          p.strVar = specialVarIdent(name);
          p.readBoxed = "newAwkValue(" + p.strVar + ")";
          if (ctx.heldTexts.contains(name)) {
            p.heldText = name;
            p.readBoxed = heldTextRead(name);
          }
          return p;
        }
        if (name == "NF") {
          p.isNF = true;
          p.readBoxed = "newAwkValue(ombrixNF())";
          return p;
        }
      }
      if (!intLetType(ctx, name).empty()) {
        p.intVar = intVarIdent(ctx, t, name);
        p.intCheck = intFrozenCheck(ctx, t, name);
        // A narrow type checks its width at once, as a direct store does.
        std::string fit = intNarrowText(ctx, "\x01", intLetType(ctx, name), t->overflowMode, t);
        size_t hole = fit.find('\x01');
        p.intFitPre = fit.substr(0, hole);
        p.intFitPost = fit.substr(hole + 1);
        if (isIntGlobalHere(ctx, name)) p.intSetFlag = setFlagIdent(ctx, name);
        p.readBoxed = "newAwkValue(" + p.intVar + ")";
        return p;
      }
      if (const NimLocal* f = floatLocalHere(ctx, name)) {
        p.numVar = f->ident;
        p.readBoxed = "newAwkValue(" + p.numVar + ")";
        p.name = name;
        return p;
      }
      if (isNativeFloatGlobalHere(ctx, name) && !ctx.inLambda) {
        p.numVar = globalIdent(ctx, name);
        p.ovrReset = p.numVar + "_ovr";
        p.readBoxed = ovrBoxedText(ctx, name);
        p.name = name;
        return p;
      }
      p.scalar = scalarPlace(ctx, t, name);
      if (auto it = ctx.fnLocals.find(name);
          it != ctx.fnLocals.end() && !it->second.refWidth.empty() && it->second.ident == p.scalar)
        p.refFit = it->second.refWidth + ", " + (t->overflowMode == omWrap ? "1" : "0") + ", " +
                   intSourceLoc(ctx, t);
      p.readBoxed = p.scalar;
      p.cowBind = bindsCollections(ctx);
      p.frozenFlag = frozenFlagIdent(ctx, t, name);
      p.name = name;
      if (!ctx.fnLocals.contains(name)) {
        if (auto it = ctx.typedScalars.find(name); it != ctx.typedScalars.end()) {
          if (it->second == 'x') refuseNode(t, "a variable declared with two types");
          p.typed = it->second;
        }
      } else if (const std::string& bt = ctx.fnLocals.at(name).boundType;
                 bt == "float" || bt == "f64") {
        // A float parameter keeps a number: a store takes the value's.
        p.typed = 'f';
      } else if (bt == "f32") {
        p.typed = 'f';
        p.f32 = true;
      }
      if (!ctx.fnLocals.contains(name) && ctx.f32Scalars.contains(name)) p.f32 = true;
      if (!p.frozenFlag.empty()) {
        p.frozenFirst = frozenRefusedFirst(ctx, name, p.typed != 0);
        if (!p.frozenFirst) p.frozenValue = freshTemp(ctx, "fval");
      }
      return p;
    }
    case nkField: {
      p.fieldIdx = freshTemp(ctx, "fld");
      p.pre = "let " + p.fieldIdx + " = ombrixFieldPlace(" + genFloatExpr(ctx, t->fldExpr().get()) +
              "); ";
      p.readBoxed = "ombrixGetField(" + p.fieldIdx + ")";
      return p;
    }
    case nkIndex: {
      if (auto it = ctx.fieldJit.jitArrSlot.find(t->idxArr());
          it != ctx.fieldJit.jitArrSlot.end()) {
        p.jitArr = jitArrText(it->second);
        p.key = freshTemp(ctx, "key");
        p.pre = "let " + p.key + " = " + genFloatExpr(ctx, t->idxIndices()[0].get()) + "; ";
        p.readBoxed = "newAwkValue(ombrixJitGet(" + p.jitArr + ", " + p.key + "))";
        return p;
      }
      if (holdsCollectionName(ctx, t->idxArr())) {
        p.collBase = scalarPlace(ctx, t, t->idxArr());
        p.pre = paramArrayCheck(ctx, p.collBase);
        p.collKeys = genSubscriptValues(ctx, t->idxIndices(), p.pre);
        p.readBoxed = "awkElem(" + p.collBase + ", " + p.collKeys + ")";
        return p;
      }
      p.arr = arrayIdent(ctx, t, t->idxArr());
      p.key = freshTemp(ctx, "key");
      p.pre = "let " + p.key + " = " + genSubscriptKey(ctx, t->idxIndices()) + "; ";
      p.readBoxed = "arrGet(" + p.arr + ", " + p.key + ")";
      return p;
    }
    case nkFieldAccess: {
      if (isScalarFieldAccess(ctx, t)) {
        // Read where the store's own operands have run: no copy needed.
        p.structLocal = scalarFieldOf(ctx, t);
        p.readBoxed = p.structLocal.kind == 'b' ? p.structLocal.ident
                                                : "newAwkValue(" + p.structLocal.ident + ")";
        return p;
      }
      p.structObj = freshTemp(ctx, "obj");
      p.structField = t->faField();
      if (int64_t ord = fieldOrdinal(ctx, p.structField); ord >= 0) {
        p.structOrd = std::to_string(ord);
        p.structKind = typedFieldKind(ctx, p.structField);
      }
      p.pre = "let " + p.structObj + " = " + genBoxedExpr(ctx, t->faTarget().get()) + "; ";
      p.readBoxed = p.structOrd.empty()
                        ? "awkField(" + p.structObj + ", " + nimStrLit(p.structField) + ")"
                        : "awkFieldOrd(" + fieldArgs(p) + ")";
      return p;
    }
    default:
      refuseNode(t, "the assignment target");
  }
}

// The compound stores the struct module applies to a field itself.
bool isStructFieldOp(AssignOp op) {
  return op == aoAdd || op == aoSub || op == aoMul || op == aoDiv || op == aoMod;
}

std::string placeStoreNum(const Place& p, const std::string& num);

// A store into a frozen-flagged place, checked first. One statement: a
// getline's store stands as the body of its `if`.
std::string frozenGuarded(const Place& p, const std::string& store) {
  if (p.frozenFlag.empty()) return store;
  return "(" + frozenStoreCheck(p.frozenFlag, p.name) + "; " + store + ")";
}

std::string placeStoreRaw(const Place& p, const std::string& boxed);

// The check of a store into a frozen variable that the interpreter makes
// before the right side, as the store's first step; the store itself then
// checks nothing more, as the native binding's store does not.
std::string frozenCheckFirst(Place& p) {
  if (p.frozenFlag.empty() || !p.frozenFirst) return "";
  std::string check = frozenStoreCheck(p.frozenFlag, p.name) + "; ";
  p.frozenFlag.clear();
  return check;
}

// The store of a boxed text into the place (its operands already bound).
// Through a reference parameter lent a declared integer, the value becomes
// that integer at once, as the lender's own store makes it.
std::string withRefFit(const Place& p, const std::string& store) {
  if (p.refFit.empty()) return store;
  return "(" + store + "; ombrixRefFit(" + p.scalar + ", " + p.refFit + "))";
}

std::string placeStore(const Place& p, const std::string& boxed) {
  return withRefFit(p, placeStoreRaw(p, boxed));
}

std::string placeStoreRaw(const Place& p, const std::string& boxed) {
  if (!p.structLocal.ident.empty()) return scalarFieldStore(p.structLocal, boxed);
  if (!p.jitDirty.empty() || !p.jitArr.empty()) return placeStoreNum(p, "toNum(" + boxed + ")");
  // A counter that keeps text keeps the value, read back until a record
  // moves the counter off the number it gave.
  if (!p.keptAt.empty())
    return "(" + p.kept + " = " + boxed + "; " + p.numVar + " = toNum(" + p.kept + "); " +
           p.keptAt + " = " + p.numVar + ")";
  if (!p.ovrReset.empty())
    return "(" + p.numVar + " = toNum(" + boxed + "); " + p.ovrReset + " = false)";
  if (!p.numVar.empty()) return p.numVar + " = toNum(" + boxed + ")";
  // A text stored into a declared integer (getline's, a for-in key, a
  // replacement) is its value's integer, fitted to the declared width.
  if (!p.intVar.empty()) {
    std::string mark = p.intSetFlag.empty() ? "" : "; " + p.intSetFlag + " = true";
    return "(" + p.intCheck + p.intVar + " = " + p.intFitPre + "ombrixIntOfText(" + boxed + ")" +
           p.intFitPost + mark + ")";
  }
  if (!p.heldText.empty()) return heldTextStore(p.heldText, boxed);
  if (!p.strVar.empty()) return p.strVar + " = ombrixConv(" + boxed + ", awkCONVFMT)";
  if (p.isNF) return "ombrixSetNFValue(toNum(" + boxed + "))";
  if (!p.fieldIdx.empty()) return "ombrixSetFieldValue(" + p.fieldIdx + ", " + boxed + ")";
  if (!p.arr.empty()) return "arrSet(" + p.arr + ", " + p.key + ", " + boxed + ")";
  if (!p.collBase.empty())
    return "discard awkSetElem(" + p.collBase + ", " + p.collKeys + ", " + boxed + ")";
  if (!p.structObj.empty() && !p.structOrd.empty())
    return "awkSetFieldOrd(" + fieldArgs(p) + ", " + boxed + ")";
  if (!p.structObj.empty())
    return "discard awkSetField(" + p.structObj + ", " + nimStrLit(p.structField) + ", " + boxed +
           ")";
  if (!p.frozenFlag.empty()) {
    Place q = p;
    q.frozenFlag.clear();
    if (p.frozenFirst) return frozenGuarded(p, placeStoreRaw(q, boxed));
    // A boxed binding: the value runs first, then the store is refused.
    return "(let " + p.frozenValue + " = " + boxed + "; " +
           frozenGuarded(p, placeStoreRaw(q, p.frozenValue)) + ")";
  }
  if (p.f32) return p.scalar + " = newAwkValue(" + f32Text("toNum(" + boxed + ")") + ")";
  if (p.typed == 'f') return p.scalar + " = newAwkValue(toNum(" + boxed + "))";
  // A bool let holds an integer: a text's digits exactly, a number's
  // integer part, saturating at the int64 ends (NaN 0).
  if (p.typed == 'b') return p.scalar + " = newAwkValue(ombrixIntOfText(" + boxed + "))";
  if (p.typed == 's') return p.scalar + " = newAwkValue(ombrixConv(" + boxed + ", awkCONVFMT))";
  if (p.cowBind && mayHoldCollection(boxed)) return p.scalar + " = cowShareValue(" + boxed + ")";
  return p.scalar + " = " + boxed;
}

// The store of a float64 text (an increment or compound result).
std::string placeStoreNum(const Place& p, const std::string& num) {
  if (!p.structLocal.ident.empty()) return scalarFieldStoreNum(p.structLocal, num);
  if (p.structKind == 'n') return "setStructFieldFloatV(" + fieldArgs(p) + ", " + num + ")";
  if (!p.jitDirty.empty())
    return p.numVar + " = " + (p.jitInt ? "ombrixJitInt(" + num + ")" : num) + "; " + p.jitDirty +
           " = true" + (p.jitPure.empty() ? "" : "; " + p.jitPure + " = true");
  if (!p.jitArr.empty()) return "ombrixJitSet(" + p.jitArr + ", " + p.key + ", " + num + ")";
  // A number stored into a counter that keeps text drops the text kept.
  if (!p.keptAt.empty()) return p.numVar + " = " + num + "; " + p.keptAt + " = NaN";
  if (!p.ovrReset.empty()) return "(" + p.numVar + " = " + num + "; " + p.ovrReset + " = false)";
  if (!p.numVar.empty()) return p.numVar + " = " + num;
  if (p.isNF) return "ombrixSetNFValue(" + num + ")";
  if (!p.heldText.empty()) return heldTextStoreNum(p.heldText, num);
  if (p.typed == 'b')
    return frozenGuarded(p, p.scalar + " = newAwkValue(ombrixClampInt(" + num + "))");
  // A float binding takes the number as it is, an f32 one rounded; a
  // declared one is refused before its value, so the guard goes first.
  if (p.typed == 'f')
    return withRefFit(
        p, frozenGuarded(p, p.scalar + " = newAwkValue(" + (p.f32 ? f32Text(num) : num) + ")"));
  return placeStore(p, "newAwkValue(" + num + ")");
}

// An update of a collection's element reads it where the store writes: under
// the key the Dict's key type makes of the one subscript. The binding to
// put before the read; the place then names that key.
std::string bindStoredKey(CodegenCtx& ctx, Place& p) {
  const std::string& ks = p.collKeys;
  if (p.collBase.empty() || ks.size() < 3 || ks.front() != '[' || ks.back() != ']' ||
      ks.find(',') != std::string::npos)
    return "";
  const std::string k = freshTemp(ctx, "key");
  std::string bind =
      "let " + k + " = awkStoredKey(" + p.collBase + ", " + ks.substr(1, ks.size() - 2) + "); ";
  p.collKeys = "[" + k + "]";
  p.readBoxed = "awkElem(" + p.collBase + ", " + p.collKeys + ")";
  return bind;
}

std::string placeReadNum(const Place& p) {
  if (p.structLocal.kind == 'f' && !p.structLocal.ident.empty()) return p.structLocal.ident;
  if (p.structLocal.kind == 'i' && !p.structLocal.ident.empty())
    return "float64(" + p.structLocal.ident + ")";
  if (!p.jitArr.empty()) return "ombrixJitGet(" + p.jitArr + ", " + p.key + ")";
  if (p.structKind == 'n') return "getStructFieldFloatV(" + fieldArgs(p) + ")";
  if (!p.numVar.empty()) return p.numVar;
  if (p.isNF) return "ombrixNF()";
  return "toNum(" + p.readBoxed + ")";
}

const char* compoundOp(AssignOp op) {
  switch (op) {
    case aoAdd:
      return "+";
    case aoSub:
      return "-";
    case aoMul:
      return "*";
    case aoDiv:
      return "/";
    default:
      return nullptr;
  }
}

}  // namespace

std::string applyAssignOp(AssignOp op, const std::string& a, const std::string& b) {
  if (const char* o = compoundOp(op)) return "(" + a + " " + o + " " + b + ")";
  if (op == aoMod) return "ombrixFmod(" + a + ", " + b + ")";
  return "pow(" + a + ", " + b + ")";
}

namespace {

// A store into a declared integer let: the value converted to the let's
// type; +=, -= and *= add the converted value with the let's overflow
// rule; %= is the integer remainder of the converted value; the others
// compute in float64 and convert the result.
GenResult genIntLetAssign(CodegenCtx& ctx, const Node* n, const std::string& type,
                          TypeMode storeMode = TypeMode::fail) {
  const Node* target = n->asgnTarget().get();
  const Node* v = n->asgnValue().get();
  if (!v) refuseNode(n, "the assignment");
  std::string x = intVarIdent(ctx, target, target->varName());
  if (type == "bool" && n->asgnOp() != aoAssign) refuseNode(n, "a compound store into a bool");
  OverflowMode m = n->overflowMode;
  std::string loc = intSourceLoc(ctx, n);
  std::string t = freshTemp(ctx, "ival");
  AssignOp op = n->asgnOp();
  std::string value;
  auto converted = [&] { return genCoerceToType(ctx, v, type, m, storeMode, n); };
  // The quotient, remainder or power saturates whatever the mode, then
  // takes the width.
  auto viaFloat = [&] {
    std::string r = freshTemp(ctx, "rhs");
    return "(let " + r + " = " + genFloatExpr(ctx, v) + "; " +
           intNarrowText(ctx, "ombrixClampInt(" + applyAssignOp(op, "float64(" + x + ")", r) + ")",
                         type, m, n) +
           ")";
  };
  switch (op) {
    case aoAssign:
      value = converted();
      break;
    case aoAdd:
    case aoSub:
    case aoMul: {
      // The right side runs first; the let is read after it.
      std::string r = freshTemp(ctx, "rhs");
      BinOp b = op == aoAdd ? boAdd : op == aoSub ? boSub : boMul;
      const char* name = b == boAdd ? "ombrixIAdd" : b == boSub ? "ombrixISub" : "ombrixIMul";
      std::string sum = m == omWrap ? std::string(name) + "Wrap(" + x + ", " + r + ")"
                                    : std::string(name) + "(" + x + ", " + r + ", " + loc + ")";
      value = "(let " + r + " = " + converted() + "; " + intNarrowText(ctx, sum, type, m, n) + ")";
      break;
    }
    case aoMod:
      if (v->kind() == nkNumber && v->numVal() != 0 && !nimIntLiteral(v).empty()) {
        value = "ombrixIMod(" + x + ", " + nimIntLiteral(v) + ")";
        break;
      }
      {
        // The remainder of the integers, exact past 2^53; by zero it is 0.
        std::string r = freshTemp(ctx, "rhs");
        value = "(let " + r + " = " + converted() + "; " +
                intNarrowText(ctx, "ombrixIMod(" + x + ", " + r + ")", type, m, n) + ")";
      }
      break;
    default:
      value = viaFloat();
  }
  // A frozen integer refuses the store before its right side runs.
  return intRes("(" + intFrozenCheck(ctx, target, target->varName()) + "let " + t + " = " + value +
                "; " + x + " = " + t + "; " + intStoredMark(ctx, target->varName()) + t + ")");
}

}  // namespace

namespace {

bool storesIntArith(const CodegenCtx& ctx, const Node* value) {
  return value &&
         (value->kind() == nkBinary || value->kind() == nkUnary || value->kind() == nkTernary) &&
         hasIntVars(ctx) && genIsIntExpr(ctx, value);
}

}  // namespace

bool isNumberLetTypeName(const std::string& t) { return t == "u64" || t == "uint" || t == "byte"; }

bool isBoolLetName(const CodegenCtx& ctx, const std::string& name) {
  auto it = ctx.typedScalars.find(name);
  return it != ctx.typedScalars.end() && it->second == 'b' && !ctx.fnLocals.contains(name);
}

GenResult genStoredValue(CodegenCtx& ctx, const Node* target, const Node* value) {
  // A u64 let or global takes a literal's digits, which its double rounds.
  if (target && target->kind() == nkVar &&
      (ctx.u64Lets.contains(target->varName()) ||
       (!ctx.fnLocals.contains(target->varName()) && ctx.u64Globals.contains(target->varName()))))
    if (std::string u = u64LiteralBox(value); !u.empty()) return boxRes(u);
  char typed = 0;
  if (target && target->kind() == nkVar && !ctx.fnLocals.contains(target->varName()))
    if (auto it = ctx.typedScalars.find(target->varName()); it != ctx.typedScalars.end())
      typed = it->second;
  const bool intValue =
      hasIntVars(ctx) && (storesIntArith(ctx, value) || isIntValueHere(ctx, value));
  // A float variable takes the number integer arithmetic computes, in
  // float64 all the way down, beside declared integers too.
  if (typed == 'f' && storesIntArith(ctx, value)) return numRes(genFloatExpr(ctx, value));
  if (typed) return genExpr(ctx, value);
  // A global the interpreter holds as a float64 takes the number of the
  // value, integer arithmetic computed in float64 all the way down; kept
  // boxed (an operand named it) it takes the value, an integer exactly.
  if (std::string flag = floatHeldFlag(ctx, target); !flag.empty()) {
    if (intValue) {
      std::string asFloat = typedArithAsFloatBoxed(ctx, value);
      if (asFloat.empty()) asFloat = "newAwkValue(" + genFloatExpr(ctx, value) + ")";
      return boxRes("(if " + flag + ": " + asFloat + " else: " + toBoxedText(genExpr(ctx, value)) +
                    ")");
    }
    GenResult v = genExpr(ctx, value);
    if (v.isFloat || v.isBool || v.isStr) return v;
    std::string t = freshTemp(ctx, "num");
    if (v.isInt)
      return boxRes("(let " + t + " = " + v.code + "; if " + flag + ": newAwkValue(float64(" + t +
                    ")) else: newAwkValue(" + t + "))");
    return boxRes("(let " + t + " = " + v.code + "; if " + flag + ": newAwkValue(toNum(" + t +
                  ")) else: " + t + ")");
  }
  // Stored into a float64 global, -(1 - 1) is the float's negative zero.
  if (isSignedIntZero(ctx, value) && target && target->kind() == nkVar &&
      !ctx.fnLocals.contains(target->varName()) && interpHoldsFloatGlobal(ctx, target->varName()))
    return numRes(genFloatExpr(ctx, value));
  // Elsewhere, an untyped let too, the value: an integer exactly (its
  // overflow trapping).
  return genExpr(ctx, value);
}

namespace {

// a[i] = v into an array held with int64 elements, under an int64
// subscript and with an integer value: the key bound once, stored with its
// CONVFMT text. False (nothing to use) for any other store.
// a[i] = v into a number array: the subscript, then the value; a number
// stored under a number subscript takes a present dense slot in place, any
// other store goes through the array (a value no lane keeps turns it).
GenResult genNumArrayStore(CodegenCtx& ctx, const Node* target, const Node* value) {
  const std::string a = arrayIdent(ctx, target, target->idxArr());
  std::string vw = numViewText(ctx, target->idxArr(), a);
  GenResult j;
  if (std::string hv, hs; hoistedNumElem(ctx, target, hv, hs)) {
    vw = hv;
    j.code = hs;
    j.isInt = true;
  } else {
    j = genExpr(ctx, target->idxIndices()[0].get());
  }
  const std::string k = freshTemp(ctx, "key");
  GenResult val = genExpr(ctx, value);
  const std::string v = freshTemp(ctx, "val");
  GenResult r;
  if (j.isInt && (val.isFloat || val.isInt)) {
    r.isFloat = val.isFloat;
    r.isInt = val.isInt;
    r.code = "(let " + k + " = int(" + j.code + "); let " + v + " = " + val.code + "; " +
             (val.isInt ? "arrSetKVIntNumI(" : "arrSetKVNumI(") + vw + ", " + a + ", " + k + ", " +
             v + "))";
    return r;
  }
  if (j.isFloat && val.isFloat) {
    r.isFloat = true;
    r.code = "(let " + k + " = " + j.code + "; let " + v + " = " + val.code + "; arrSetKVNumF(" +
             vw + ", " + a + ", " + k + ", ombrixNumStr(" + k + ", awkCONVFMT), " + v + "))";
    return r;
  }
  if (!j.isStr && !j.isBool && !j.isInt && !j.isFloat && val.isFloat) {
    r.isFloat = true;
    r.code = "(let " + k + " = " + j.code + "; let " + v + " = " + val.code + "; arrSetKVNumV(" +
             vw + ", " + a + ", " + k + ", ombrixConv(" + k + ", awkCONVFMT), " + v + "))";
    return r;
  }
  r.code = "(let " + k + " = " + toConvText(j, "awkCONVFMT") + "; let " + v + " = " +
           toBoxedText(val) + "; arrSet(" + a + ", " + k + ", " + v + "); " + v + ")";
  return r;
}

bool genIntArrayStore(CodegenCtx& ctx, const Node* target, const Node* value, GenResult& out) {
  const Node* s = target->idxIndices()[0].get();
  std::string idx = nimIntLiteral(s);
  GenResult sub;
  if (idx.empty()) {
    GenResult r = genExpr(ctx, s);
    // A number subscript (a float64 global's, or arithmetic over one): a
    // whole number below 2^53 names the dense slot.
    if (r.isFloat || !r.ovrNum.empty()) {
      sub = r;
    } else {
      if (!r.isInt) return false;
      idx = r.code;
    }
  }
  if (!idx.empty()) sub = GenResult{};
  std::string val = nimIntLiteral(value);
  if (val.empty()) {
    GenResult g = genExpr(ctx, value);
    if (!g.isInt) return false;
    val = g.code;
  }
  const std::string k = freshTemp(ctx, "key"), v = freshTemp(ctx, "val");
  out = GenResult{};
  out.isInt = true;
  if (idx.empty()) {
    // The subscript runs before the value, as the interpreter stores.
    const std::string a = arrayIdent(ctx, target, target->idxArr());
    const std::string x = sub.ovrNum.empty() ? sub.code : sub.ovrNum;
    std::string fast =
        "arrSetKVIntF(" + a + ", " + k + ", ombrixNumStr(" + k + ", awkCONVFMT), " + v + ")";
    if (!sub.ovrNum.empty())
      fast = "(if " + sub.ovrNum + "_ovr: (arrSet(" + a + ", " + sub.ovrNum +
             "_ovrstr, newAwkValue(" + v + ")); " + v + ") else: " + fast + ")";
    out.code = "(let " + k + " = " + x + "; let " + v + " = " + val + "; " + fast + ")";
    return true;
  }
  out.code = "(let " + k + " = int(" + idx + "); let " + v + " = " + val + "; arrSetKVIntI(" +
             arrayIdent(ctx, target, target->idxArr()) + ", " + k + ", ombrixNumStr(float64(" + k +
             "), awkCONVFMT), " + v + "))";
  return true;
}

// An element store in one of the array's own forms: through a loop's
// hoisted storage, as an int64 element, or into a number array. False
// leaves the store to the general place form.
// An element of a let declared a Dict or List of int64s: its steps and
// integer compound stores run in int64, saturating at the bounds, as
// interpreted (a float64 loses the digits past 2^53).
bool isInt64CollElem(CodegenCtx& ctx, const Node* t) {
  if (!t || t->kind() != nkIndex || ctx.fieldJit.jitArrSlot.contains(t->idxArr()) ||
      !holdsCollectionName(ctx, t->idxArr()))
    return false;
  std::string vt = dictTypesOf(ctx, t->idxArr()).second;
  if (vt.empty()) vt = listElemTypeOf(ctx, t->idxArr());
  return vt == "int" || vt == "i64" || vt == "int64";
}

// The update through the runtime: op 0 add, 1 subtract, 2 multiply; the new
// value, or with `post` the old one. The subscripts run first, then r.
GenResult int64CollElemUpdate(CodegenCtx& ctx, const Node* t, int op, const std::string& r,
                              bool post) {
  Place p = placeOf(ctx, t);
  std::string rv = freshTemp(ctx, "rhs");
  return intRes("(" + p.pre + "let " + rv + " = " + r + "; awkElemUpdateInt(" + p.collBase + ", " +
                p.collKeys + ", " + std::to_string(op) + ", " + rv + ", " +
                (post ? "true" : "false") + "))");
}

bool genIndexAssign(CodegenCtx& ctx, const Node* n, GenResult& out) {
  const Node* target = n->asgnTarget().get();
  if (hoistedElemStore(ctx, n, out)) return true;
  if (n->asgnOp() == aoAssign && target->idxIndices().size() == 1 &&
      isIntArray(ctx, target->idxArr()) && !ctx.fieldJit.jitArrSlot.contains(target->idxArr()) &&
      !holdsCollectionName(ctx, target->idxArr()) && !ctx.optionScalars.contains(target->idxArr()))
    if (genIntArrayStore(ctx, target, n->asgnValue().get(), out)) return true;
  if (n->asgnOp() == aoAssign && isNumArrayElem(ctx, target) &&
      !ctx.optionScalars.contains(target->idxArr())) {
    out = genNumArrayStore(ctx, target, n->asgnValue().get());
    return true;
  }
  return false;
}

GenResult genAssignExpr(CodegenCtx& ctx, const Node* n) {
  // `name: T = v` stores as a plain assignment; the checks keep later stores
  // within a string or float type. Integer and other types have forms of
  // their own.
  const bool discarded = std::exchange(ctx.assignValueDiscarded, false);
  const Node* target = n->asgnTarget().get();
  if (!target) refuseNode(n, "the assignment");
  if (!isStoreTargetKind(target->kind()) && target->kind() != nkSlice)
    throw CodegenError("invalid assignment target at line " + std::to_string(n->line));
  if (n->asgnDeclType() && target->kind() == nkVar && isIntGlobalHere(ctx, target->varName())) {
    // `n: int = v` stores as every later store into it does: a value past
    // the width traps (or wraps under the overflow pragma), whatever the
    // type mode; only a mode written in the source checks the value where
    // it runs.
    TypeMode mode = n->asgnDeclTypeMode();
    const Node* v = n->asgnValue().get();
    if (n->asgnOp() != aoAssign ||
        (v && n->typeModeExplicit && (mode == TypeMode::warn || mode == TypeMode::fail) &&
         !numericLiteralValue(v).found))
      refuseNode(n, "the typed declaration");
    return genIntLetAssign(ctx, n, intLetType(ctx, target->varName()));
  }
  // A typed u64 global holds the unsigned integer of its value: the
  // overflow error outside the range unless the code wraps.
  if (const TypeExpr* t = n->asgnDeclType().get();
      t && t->params.empty() && (t->name == "u64" || t->name == "uint") &&
      target->kind() == nkVar && n->asgnOp() == aoAssign && !n->asgnIsIntTarget() &&
      !ctx.fnLocals.contains(target->varName()) && n->asgnValue()) {
    std::string u = u64LiteralBox(n->asgnValue().get());
    std::string v = "ombrixFitU64(" + (u.empty() ? genBoxedExpr(ctx, n->asgnValue().get()) : u) +
                    ", " + intSourceLoc(ctx, n) + ", " +
                    (n->overflowMode == omWrap ? "true" : "false") + ")";
    Place p = placeOf(ctx, target);
    if (!p.scalar.empty() && p.numVar.empty() && p.strVar.empty() && !p.isNF &&
        p.jitDirty.empty() && p.jitArr.empty() && p.collBase.empty() && p.arr.empty() &&
        !p.structKind) {
      std::string tmp = freshTemp(ctx, "val");
      return boxRes("(let " + tmp + " = " + v + "; " + p.pre + placeStore(p, tmp) + "; " + tmp +
                    ")");
    }
    refuseNode(n, "the typed declaration");
  }
  // A collection type types the collection stored, as a let's does.
  if (const TypeExpr* t = n->asgnDeclType().get();
      t && isCollectionTypeExpr(t) && target->kind() == nkVar && n->asgnOp() == aoAssign &&
      !n->asgnIsIntTarget() && !ctx.fnLocals.contains(target->varName()) && n->asgnValue()) {
    std::string v =
        taggedDeclValue(ctx, t, n->asgnDeclTypeMode(), genBoxedExpr(ctx, n->asgnValue().get()));
    Place p = placeOf(ctx, target);
    if (!p.scalar.empty() && p.numVar.empty() && p.strVar.empty() && !p.isNF &&
        p.jitDirty.empty() && p.jitArr.empty() && p.collBase.empty() && p.arr.empty() &&
        !p.structKind && p.typed == 0) {
      std::string tmp = freshTemp(ctx, "val");
      return boxRes("(" + frozenCheckFirst(p) + "let " + tmp + " = " + v + "; " + p.pre +
                    placeStore(p, tmp) + "; " + tmp + ")");
    }
    refuseNode(n, "the typed declaration");
  }
  // A bytes or bool type, or a collection kind without element types, only
  // declares what the name holds: the value is stored as it is.
  if (const TypeExpr* t = n->asgnDeclType().get();
      t && !(t->params.empty() && (isCollectionOrBytesTypeName(t->name) || t->name == "bool") &&
             !n->asgnIsIntTarget() && target->kind() == nkVar))
    if (!typedKind(t) || n->asgnIsIntTarget() || target->kind() != nkVar ||
        ctx.fnLocals.contains(target->varName()))
      refuseNode(n, "the typed declaration");
  if (target->kind() == nkVar && isArrayName(ctx, target->varName()))
    refuseNode(n, "an assignment to the array '" + target->varName() + "'");
  if (target->kind() == nkVar && !n->asgnDeclType())
    if (std::string t = intLetType(ctx, target->varName()); !t.empty())
      return genIntLetAssign(ctx, n, t);
  if (target->kind() == nkSlice) {
    // b[lo:hi] = v replaces the range: the value runs first, then the
    // target and its bounds, as the interpreter stores.
    if (n->asgnOp() != aoAssign) refuseNode(n, "a compound store into a slice");
    if (!target->sliceStart() || !target->sliceEnd())
      refuseNode(n, "a slice with a bound left out");
    std::string v = freshTemp(ctx, "val"), t = freshTemp(ctx, "slc"), lo = freshTemp(ctx, "lo"),
                hi = freshTemp(ctx, "hi");
    return boxRes("(let " + v + " = " + genBoxedExpr(ctx, n->asgnValue().get()) + "; let " + t +
                  " = " + genBoxedExpr(ctx, target->sliceTarget().get()) + "; let " + lo + " = " +
                  genFloatExpr(ctx, target->sliceStart().get()) + "; let " + hi + " = " +
                  genFloatExpr(ctx, target->sliceEnd().get()) +
                  "; awkNative(\"_bytes_set_slice\", [" + t + ", newAwkValue(" + lo +
                  "), newAwkValue(" + hi + "), " + v + "]))");
  }
  if (target->kind() == nkIndex && n->asgnOp() == aoAssign &&
      holdsCollectionName(ctx, target->idxArr()) &&
      !ctx.fieldJit.jitArrSlot.contains(target->idxArr()))
    if (std::string st = genNativeDictStore(ctx, scalarPlace(ctx, target, target->idxArr()), target,
                                            n->asgnValue().get(), !discarded);
        !st.empty())
      return boxRes(st);
  if (target->kind() == nkIndex)
    if (GenResult r; genIndexAssign(ctx, n, r)) return r;
  if (AssignOp op = n->asgnOp(); (op == aoAdd || op == aoSub || op == aoMul) &&
                                 isInt64CollElem(ctx, target) &&
                                 countsAsIntHere(ctx, n->asgnValue().get()))
    return int64CollElemUpdate(ctx, target,
                               op == aoAdd   ? 0
                               : op == aoSub ? 1
                                             : 2,
                               genIntExpr(ctx, n->asgnValue().get()), false);
  Place p = placeOf(ctx, target);
  std::string v = freshTemp(ctx, "val");
  if (n->asgnOp() == aoAssign && target->kind() == nkFieldAccess)
    if (std::string w = fieldStoreWideValue(ctx, n->asgnValue().get(), target->faField());
        !w.empty()) {
      // The field takes the literal's digits; the store's value is the
      // literal's own.
      GenResult val = genExpr(ctx, n->asgnValue().get());
      const std::string store = !p.structLocal.ident.empty() ? scalarFieldStore(p.structLocal, w)
                                : p.structOrd.empty()
                                    ? "discard awkSetField(" + p.structObj + ", " +
                                          nimStrLit(p.structField) + ", " + w + ")"
                                    : "awkSetFieldOrd(" + fieldArgs(p) + ", " + w + ")";
      val.code = "(let " + v + " = " + val.code + "; " + p.pre + store + "; " + v + ")";
      return val;
    }
  if (n->asgnOp() == aoAssign) {
    // Integer arithmetic stored into a variable that is no integer (nor a
    // special or a string) is the number it computes, float64 all the way
    // down, as a compound store's right side is.
    // Used as a value, such a store of integer arithmetic computes it as
    // the interpreter decides by the place the value goes to; it runs it.
    GenResult val = !p.scalar.empty() ? genStoredValue(ctx, target, n->asgnValue().get())
                                      : genExpr(ctx, n->asgnValue().get());
    // A str global holds its value's text, a number's under CONVFMT, as a
    // str let does.
    if (typedKind(n->asgnDeclType().get()) == 's' && target->kind() == nkVar && !val.isStr)
      val = strRes(toConvText(val, "awkCONVFMT"));
    if (!p.jitDirty.empty() || !p.jitArr.empty())
      // The element's subscript runs before the value, a scalar's store after it.
      return numRes("(" + p.pre + "let " + v + " = " + toFloatText(val) + "; " +
                    placeStoreNum(p, v) + "; " + v + ")");
    if (!p.numVar.empty() || p.isNF) {
      // NR and FNR read back the text assigned to them, which a float64
      // loses: the value is kept beside the counter.
      // A number literal (one past 2^53 is boxed to keep its digits) or
      // arithmetic stores the number it is.
      const Node* av = n->asgnValue().get();
      const bool numberNode =
          av && (av->kind() == nkNumber || (av->kind() == nkBinary && av->binOp() <= boPow) ||
                 (av->kind() == nkUnary && av->unOp() != uoNot));
      if (!p.numVar.empty() && !isNumeric(val) && !(p.keptAt.empty() && numberNode)) {
        // RSTART, RLENGTH and ARGC keep the number of the value; the
        // assignment's own value is the value as it came, text included.
        const std::string stored =
            p.keptAt.empty() ? placeStoreNum(p, "toNum(" + v + ")") : placeStore(p, v);
        return boxRes("(" + p.pre + "let " + v + " = " + toBoxedText(val) + "; " + stored + "; " +
                      v + ")");
      }
      std::string num = toFloatText(val);
      return numRes("(" + p.pre + "let " + v + " = " + num + "; " + placeStoreNum(p, v) + "; " + v +
                    ")");
    }
    // The store gives the value stored: a number or a text as it came.
    if (!p.heldText.empty() && val.isStr)
      return strRes("(" + p.pre + "let " + v + " = " + val.code + "; " + p.strVar + " = " + v +
                    "; " + heldTextFlag(p.heldText) + " = false; " + v + ")");
    if (!p.heldText.empty() && isNumeric(val))
      return numRes("(" + p.pre + "let " + v + " = " + toFloatText(val) + "; " +
                    heldTextStoreNum(p.heldText, v) + "; " + v + ")");
    if (!p.heldText.empty())
      return boxRes("(" + p.pre + "let " + v + " = " + toBoxedText(val) + "; " +
                    heldTextStore(p.heldText, v) + "; " + v + ")");
    if (!p.strVar.empty())
      return strRes("(" + p.pre + p.strVar + " = " + toConvText(val, "awkCONVFMT") + "; " +
                    p.strVar + ")");
    if (val.isFloat || val.isStr || val.isInt || val.isBool || !mayHoldCollection(val.code))
      p.cowBind = false;
    // As the interpreter assigns: an element's subscripts, of an array or
    // a collection, run before the value; a field's number after it.
    // An element of a collection or a bytes value gives what it stored: an
    // element type converts the value, a byte keeps its low eight bits.
    if (!p.collBase.empty())
      return boxRes("(" + p.pre + "let " + v + " = " + toBoxedText(val) + "; awkSetElem(" +
                    p.collBase + ", " + p.collKeys + ", " + v + "))");
    if (!p.arr.empty())
      return boxRes("(" + p.pre + "let " + v + " = " + toBoxedText(val) + "; " + placeStore(p, v) +
                    "; " + v + ")");
    // A typed struct field takes a number or a text as it is (its slot
    // converts it); the assignment gives that value, unconverted, as the
    // interpreter's does.
    if (p.structKind && val.isFloat)
      return numRes("(let " + v + " = " + val.code + "; " + p.pre + "setStructFieldFloatV(" +
                    fieldArgs(p) + ", " + v + "); " + v + ")");
    if (p.structKind && val.isStr)
      return strRes("(let " + v + " = " + val.code + "; " + p.pre + "setStructFieldStringV(" +
                    fieldArgs(p) + ", " + v + "); " + v + ")");
    // A float-typed let gives the number it holds, an f32 one rounded.
    if (p.typed == 'f' && p.frozenFlag.empty()) {
      const std::string num = p.f32 ? f32Text(toFloatText(val)) : toFloatText(val);
      return numRes("(let " + v + " = " + num + "; " + p.pre + p.scalar + " = newAwkValue(" + v +
                    "); " + v + ")");
    }
    std::string first = frozenCheckFirst(p);
    return boxRes("(" + first + "let " + v + " = " + toBoxedText(val) + "; " + p.pre +
                  placeStore(p, v) + "; " + v + ")");
  }
  std::string first = frozenCheckFirst(p);
  std::string r = freshTemp(ctx, "rhs");
  const Node* value = n->asgnValue().get();
  // The struct module's operators refuse a target that is no struct before
  // the right side runs.
  const std::string targetCheck =
      p.structObj.empty() || !isStructFieldOp(n->asgnOp())
          ? std::string()
          : "awkStoreTarget(" + p.structObj + ", " + nimStrLit(p.structField) + "); ";
  const bool intFieldOp =
      target->kind() == nkFieldAccess && isStructFieldOp(n->asgnOp()) && n->asgnOp() != aoDiv;
  // Where every struct declares the field an integer a wide literal operand
  // counts whole.
  const bool everyInt = intFieldOp && fieldIntness(ctx, target->faField()) == 1;
  if (intFieldOp && p.structLocal.kind == 'i' && !p.structLocal.ident.empty()) {
    // An int field of a struct local computes in integers, as the struct
    // module does. (Past int64 a literal is no integer a slot takes: the
    // float road.)
    std::string k = everyInt ? wideInt64Text(wideIntLiteral(value)) : "";
    if (k.empty()) k = genFloatExpr(ctx, value);
    return boxRes("(" + p.pre + "let " + r + " = " + k + "; ombrixIntFieldOp(" +
                  p.structLocal.ident + ", " + r + ", '" + assignOpSymbol(n->asgnOp())[0] + "'))");
  }
  if (everyInt && !p.structObj.empty()) {
    // The value is the struct module's (past 2^53 the whole integer).
    std::string rv = wideLiteralValue(value);
    if (rv.empty()) rv = "newAwkValue(" + genFloatExpr(ctx, value) + ")";
    return boxRes("(" + p.pre + targetCheck + "let " + r + " = " + rv + "; " +
                  intFieldOpCall(p, assignOpSymbol(n->asgnOp()), r) + ")");
  }
  std::string rhs = genFloatExpr(ctx, n->asgnValue().get());
  if (p.structKind == 'n' && isStructFieldOp(n->asgnOp()))
    return numRes("(" + p.pre + targetCheck + "let " + r + " = " + rhs + "; " +
                  genStructFieldOp(p, assignOpSymbol(n->asgnOp()), r) + ")");
  if (!p.structObj.empty())
    if (isStructFieldOp(n->asgnOp()))
      // The struct first, then the right side; the struct module applies it.
      return numRes("(" + p.pre + targetCheck + "let " + r + " = " + rhs + "; " +
                    genStructFieldOp(p, assignOpSymbol(n->asgnOp()), "newAwkValue(" + r + ")") +
                    ")");
  // The right side runs first; the target is read after it.
  const std::string storedKey = bindStoredKey(ctx, p);
  // An f32 gives the rounded number it stores, rounded once here.
  std::string nv = applyAssignOp(n->asgnOp(), placeReadNum(p), r);
  if (p.f32) nv = f32Text(nv);
  p.f32 = false;
  return numRes("(" + first + p.pre + "let " + r + " = " + rhs + "; " + storedKey + "let " + v +
                " = " + nv + "; " + placeStoreNum(p, v) + "; " + v + ")");
}

// The element steps that make no boxed element read and store: an element
// of a collection or a byte of a bytes value in one runtime call, a dense
// slot of an integer array in place, an element keyed by a substring by the
// selected bytes (no key made). Each gives the new value, or the old one
// for a post step (new minus one would round past 2^53). False for any
// other element.
bool genElemStep(CodegenCtx& ctx, const Node* n, const Node* t, GenResult& out) {
  const NodeList& idx = t->idxIndices();
  const std::string& arr = t->idxArr();
  if (idx.size() != 1 || !idx[0] || ctx.hasThreadHatch || ctx.inLambda || arrayHeldAside(ctx, arr))
    return false;
  const bool up = n->kind() == nkPreIncr || n->kind() == nkPostIncr;
  const bool post = n->kind() == nkPostIncr || n->kind() == nkPostDecr;
  const std::string d = up ? "1.0" : "-1.0", postText = post ? "true" : "false";
  if (holdsCollectionName(ctx, arr)) {
    Place p = placeOf(ctx, t);
    const std::string& ks = p.collKeys;
    if (ks.size() < 3 || ks.front() != '[' || ks.back() != ']' || ks.find(',') != std::string::npos)
      return false;
    out = numRes("(" + p.pre + "nativeDictStepNum(" + p.collBase + ", " +
                 ks.substr(1, ks.size() - 2) + ", " + d + ", " + postText + "))");
    return true;
  }
  if (arr == "ARGV" || arr == "ENVIRON" || !isArrayName(ctx, arr) ||
      ctx.optionScalars.contains(arr))
    return false;
  const Node* sub = idx[0].get();
  if (isIntArray(ctx, arr)) {
    std::string k = nimIntLiteral(sub);
    if (k.empty())
      if (GenResult r = genExpr(ctx, sub); r.isInt) k = r.code;
    if (!k.empty()) {
      const std::string a = arrayIdent(ctx, t, arr), kt = freshTemp(ctx, "key");
      out = numRes("(let " + kt + " = int(" + k + "); arrStepKVIntI(" + a + ", " + kt +
                   ", int64ToStr(int64(" + kt + ")), " + (up ? "1'i64" : "-1'i64") + ", " +
                   postText + "))");
      return true;
    }
  }
  if (sub->kind() == nkCall && sub->callIsBuiltin() && sub->callName() == "substr" &&
      (sub->callArgs().size() == 2 || sub->callArgs().size() == 3)) {
    const NodeList& as = sub->callArgs();
    const std::string a = arrayIdent(ctx, t, arr);
    std::string text = "ombrixArrIncrSubstrView(" + a + ", " + genBoxedExpr(ctx, as[0].get()) +
                       ", " + genFloatExpr(ctx, as[1].get());
    text += as.size() == 3 ? ", " + genFloatExpr(ctx, as[2].get()) + ", true" : ", 0.0, false";
    out = numRes(text + ", " + d + ", " + postText + ")");
    return true;
  }
  return false;
}

GenResult genIncrDecr(CodegenCtx& ctx, const Node* n) {
  const Node* t = n->incrTarget().get();
  if (t && t->kind() == nkVar)
    if (std::string type = intLetType(ctx, t->varName()); !type.empty()) {
      if (type == "bool") refuseNode(n, "a step of a bool");
      // One more or less at the let's width, trapping or wrapping.
      std::string x = intVarIdent(ctx, t, t->varName());
      std::string o = freshTemp(ctx, "old");
      bool up = n->kind() == nkPreIncr || n->kind() == nkPostIncr;
      std::string loc = intSourceLoc(ctx, n);
      std::string step =
          n->overflowMode == omWrap
              ? std::string(up ? "ombrixIAddWrap(" : "ombrixISubWrap(") + o + ", 1'i64)"
              : std::string(up ? "ombrixIAdd(" : "ombrixISub(") + o + ", 1'i64, " + loc + ")";
      bool pre = n->kind() == nkPreIncr || n->kind() == nkPreDecr;
      return intRes("(" + intFrozenCheck(ctx, t, t->varName()) + "let " + o + " = " + x + "; " + x +
                    " = " + intNarrowText(ctx, step, type, n->overflowMode, n) + "; " +
                    intStoredMark(ctx, t->varName()) + (pre ? x : o) + ")");
    }
  if (!t || !isStoreTargetKind(t->kind()))
    throw CodegenError("invalid incr/decr target at line " + std::to_string(n->line));
  if (isInt64CollElem(ctx, t))
    return int64CollElemUpdate(
        ctx, t, 0, n->kind() == nkPreIncr || n->kind() == nkPostIncr ? "1'i64" : "-1'i64",
        n->kind() == nkPostIncr || n->kind() == nkPostDecr);
  if (GenResult r; t->kind() == nkIndex && genElemStep(ctx, n, t, r)) return r;
  Place p = placeOf(ctx, t);
  bool pre = n->kind() == nkPreIncr || n->kind() == nkPreDecr;
  const char* d = (n->kind() == nkPreIncr || n->kind() == nkPostIncr) ? " + 1.0" : " - 1.0";
  std::string o = freshTemp(ctx, "old");
  if (t->kind() == nkFieldAccess && fieldIntness(ctx, t->faField()) == 1) {
    // An int field's step: its whole integer, past 2^53 too, as value.
    const bool up = n->kind() == nkPreIncr || n->kind() == nkPostIncr;
    if (!p.structLocal.ident.empty() && p.structLocal.kind == 'i') {
      const std::string& x = p.structLocal.ident;
      return boxRes("(" + p.pre + "let " + o + " = " + x + "; discard ombrixIntFieldOp(" + x +
                    ", " + (up ? "1'i64" : "-1'i64") + ", '+'); newAwkValue(" + (pre ? x : o) +
                    "))");
    }
    if (!p.structObj.empty())
      return boxRes("(" + p.pre +
                    intFieldOpCall(p, std::string(pre ? "pre" : "post") + (up ? "++" : "--"),
                                   "ombrixUninit()") +
                    ")");
  }
  if (p.structKind == 'n') {
    bool up = n->kind() == nkPreIncr || n->kind() == nkPostIncr;
    return numRes("(" + p.pre + "let " + o + " = " +
                  genStructFieldOp(p, up ? "post++" : "post--", "0.0") + "; " +
                  (pre ? "(" + o + d + ")" : o) + ")");
  }
  if (!p.structObj.empty()) {
    // The field's old value from the struct module's step; the new one is
    // reckoned from it.
    bool up = n->kind() == nkPreIncr || n->kind() == nkPostIncr;
    return numRes("(" + p.pre + "let " + o + " = " +
                  genStructFieldOp(p, up ? "post++" : "post--", "ombrixUninit()") + "; " +
                  (pre ? "(" + o + d + ")" : o) + ")");
  }
  if (p.structLocal.kind == 'i' && !p.structLocal.ident.empty()) {
    const std::string& x = p.structLocal.ident;
    return numRes("(" + p.pre + "let " + o + " = float64(" + x + "); discard ombrixIntFieldOp(" +
                  x + ", " + (d[1] == '+' ? "1.0" : "-1.0") + ", '+'); " +
                  (pre ? "float64(" + x + ")" : o) + ")");
  }
  std::string nv = "(" + o + d + ")";
  const std::string storedKey = bindStoredKey(ctx, p);
  if (p.f32 && pre) {
    // The rounded number stored is the value, rounded once here.
    const std::string w = freshTemp(ctx, "nv");
    p.f32 = false;
    return numRes("(" + p.pre + storedKey + "let " + o + " = " + placeReadNum(p) + "; let " + w +
                  " = " + f32Text(nv) + "; " + placeStoreNum(p, w) + "; " + w + ")");
  }
  return numRes("(" + p.pre + storedKey + "let " + o + " = " + placeReadNum(p) + "; " +
                placeStoreNum(p, nv) + "; " + (pre ? nv : o) + ")");
}

}  // namespace

void collectTypedScalars(CodegenCtx& ctx, const Node* program) {
  auto note = [&](const std::string& name, char k) {
    auto [it, fresh] = ctx.typedScalars.emplace(name, k);
    if (!fresh && it->second != k) it->second = 'x';
  };
  // The names declared f32, and those declared another float type: one
  // name declared both ways has no one rounding.
  std::set<std::string> otherFloats;
  auto noteFloat = [&](const std::string& name, const TypeExpr* t) {
    if (typedKind(t) != 'f') return;
    (t->name == "f32" ? ctx.f32Scalars : otherFloats).insert(name);
  };
  walkPreOrder(program, [&](const Node* n) {
    if (n->kind() == nkLet && n->declType()) {
      if (char k = typedKind(n->declType().get())) note(n->declName(), k);
      noteFloat(n->declName(), n->declType().get());
      const TypeExpr* t = n->declType().get();
      if (t->params.empty() && t->name == "bool") note(n->declName(), 'b');
      // A byte let holds a number as a float one does; a u64 or uint one
      // holds the value it is given.
      if (t->params.empty() && t->name == "byte") note(n->declName(), 'f');
      if (t->params.empty() && (t->name == "u64" || t->name == "uint"))
        ctx.u64Lets.insert(n->declName());
    } else if (n->kind() == nkAssign && n->asgnDeclType() && n->asgnTarget() &&
               n->asgnTarget()->kind() == nkVar) {
      // A string-typed global keeps what it is given, fields as fields.
      if (typedKind(n->asgnDeclType().get()) == 'f') note(n->asgnTarget()->varName(), 'f');
      noteFloat(n->asgnTarget()->varName(), n->asgnDeclType().get());
      if (const TypeExpr* t = n->asgnDeclType().get();
          t->params.empty() && (t->name == "u64" || t->name == "uint"))
        ctx.u64Globals.insert(n->asgnTarget()->varName());
    }
    return true;
  });
  for (const std::string& name : ctx.f32Scalars)
    if (otherFloats.contains(name))
      throw CodegenError("the Nim back end cannot lower '" + name +
                         "' declared both f32 and another float type yet; run with --interp");
}

void collectOptionScalars(CodegenCtx& ctx, const Node* program,
                          const std::vector<std::pair<std::string, std::string>>& assigns) {
  for (const auto& assign : assigns) {
    // Named apart: clang 14 captures no structured binding.
    const std::string& name = assign.first;
    const VarInfo* g = ctx.analysis.globals.find(name);
    if (!g || g->kind != vkArray || name == "ARGV" || name == "ENVIRON" ||
        ctx.analysis.lexicalLets.contains(name))
      continue;
    // A call that takes the name: length() reads the scalar's text, split()
    // and an array parameter fail where the interpreter's do (the call's
    // argument check); any other use as a call's argument the interpreter
    // decides as it runs.
    bool decidedLater = false;
    walkPreOrder(program, [&](const Node* n) {
      if (n->kind() != nkCall) return true;
      const NodeList& args = n->callArgs();
      for (size_t i = 0; i < args.size(); ++i) {
        const Node* a = args[i].get();
        if (!a || a->kind() != nkVar || a->varName() != name) continue;
        if (n->callIsBuiltin()) {
          if (!(n->callName() == "length" && args.size() == 1) &&
              !(n->callName() == "split" && i == 1))
            decidedLater = true;
          continue;
        }
        const FuncInfo* fi =
            n->nsPath().empty() ? ctx.analysis.functions.find(n->callName()) : nullptr;
        const VarInfo* p = fi && i < fi->params.size() ? fi->locals.find(fi->params[i]) : nullptr;
        bool plainMode = !fi || i >= fi->paramModes.size() || fi->paramModes[i] == pmDefault;
        if (!p || p->kind != vkArray || !plainMode || !n->callArgNames().empty() || fi->isExtern)
          decidedLater = true;
      }
      return !decidedLater;
    });
    if (decidedLater)
      throw CodegenError("the Nim back end cannot lower a -v assignment to the array '" + name +
                         "' passed to a function yet; run with --interp");
    ctx.optionScalarText[name] = assign.second;
    if (ctx.optionScalars.insert(name).second && ctx.optionScalars.size() == 1) {
      ctx.extraDecls.push_back("proc ombrixScalarAsArray(): AwkArray = ombrixFailAfterOutput(" +
                               nimStrLit("can't assign to a scalar; it's used as an array") + ")");
      ctx.extraDecls.push_back("proc ombrixScalarAsArrayArg(): AwkArray = ombrixFailAfterOutput(" +
                               nimStrLit("array parameter received a scalar argument") + ")");
    }
  }
}

void collectKeptCounters(CodegenCtx& ctx, const Node* program,
                         const std::vector<std::pair<std::string, std::string>>& assigns) {
  // Thread hatches keep the specials per thread; such a store is refused.
  if (ctx.hasThreadHatch) return;
  std::set<std::string> input;
  // A -v value is seen as given until the first record moves the counter.
  for (const auto& a : assigns)
    if (a.first == "NR" || a.first == "FNR") input.insert(a.first);
  // An operand NR=text after the last file is seen as given by END (and
  // what it calls); in a rule the record read has already moved it.
  for (const NodeRef& item : program->items()) {
    const Node* scope = nullptr;
    if (item->kind() == nkFunctionDef)
      scope = item->fnBody().get();
    else if (item->kind() == nkRule && item->rulePattern() &&
             item->rulePattern()->kind() == nkPatEnd)
      scope = item->ruleAction().get();
    if (!scope) continue;
    walkPreOrder(scope, [&](const Node* n) {
      if (n->kind() == nkVar && (n->varName() == "NR" || n->varName() == "FNR"))
        input.insert(n->varName());
      return true;
    });
  }
  walkPreOrder(program, [&](const Node* n) {
    if (n->kind() != nkAssign || n->asgnOp() != aoAssign || !n->asgnTarget() ||
        n->asgnTarget()->kind() != nkVar)
      return true;
    const std::string& name = n->asgnTarget()->varName();
    if (name != "NR" && name != "FNR") return true;
    // A number literal or arithmetic stores a number (a parameter named
    // NR is no counter: its stores never reach these marks).
    const Node* v = n->asgnValue().get();
    bool number = v && (v->kind() == nkNumber || (v->kind() == nkBinary && v->binOp() <= boPow) ||
                        (v->kind() == nkUnary && v->unOp() != uoNot));
    if (!number) ctx.keptCounters.insert(name);
    return true;
  });
  // A getline of the main input in a rule may read past an operand.
  const bool ruleGetline = containsNodeKind(program, {nkGetline});
  for (const std::string& name : input) {
    if (!ruleGetline && !ctx.keptCounters.contains(name)) ctx.inputKeptCounters.insert(name);
    ctx.keptCounters.insert(name);
  }
}

void collectHeldTexts(CodegenCtx& ctx, const Node* program) {
  ctx.heldTexts = heldTextSpecials(program);
}

std::string heldTextFlag(const std::string& name) { return "ombrixHeld" + name; }
std::string heldTextValue(const std::string& name) { return "ombrixHeld" + name + "Value"; }

std::string heldTextStore(const std::string& name, const std::string& boxed) {
  return "ombrixHoldText(" + specialVarIdent(name) + ", " + heldTextFlag(name) + ", " +
         heldTextValue(name) + ", " + boxed + ")";
}

std::string heldTextStoreNum(const std::string& name, const std::string& num) {
  return "ombrixHoldNum(" + specialVarIdent(name) + ", " + heldTextFlag(name) + ", " +
         heldTextValue(name) + ", " + num + ")";
}

std::string heldTextRead(const std::string& name) {
  return "(if " + heldTextFlag(name) + ": " + heldTextValue(name) + " else: newAwkValue(" +
         specialVarIdent(name) + "))";
}

std::string keptCounterValue(const std::string& name) { return "ombrixKept" + name; }
std::string keptCounterAt(const std::string& name) { return "ombrixKept" + name + "At"; }

std::string numberSpecialInputStore(const CodegenCtx& ctx, const std::string& name,
                                    const std::string& text) {
  if (!ctx.keptCounters.contains(name))
    return specialVarIdent(name) + " = toNum(newAwkValueFromField(" + text + "))";
  // The text stays what NR or FNR prints until a record moves it.
  return keptCounterValue(name) + " = newAwkValueFromField(" + text + "); " +
         specialVarIdent(name) + " = toNum(" + keptCounterValue(name) + "); " +
         keptCounterAt(name) + " = " + specialVarIdent(name);
}

void collectFrozenVars(CodegenCtx& ctx, const Node* program) {
  walkPreOrder(program, [&](const Node* n) {
    // A special variable stays open: its stores test no flag.
    if (n->kind() == nkFreeze && n->freezeTarget() && n->freezeTarget()->kind() == nkVar &&
        !isNimSpecialVar(n->freezeTarget()->varName()))
      ctx.frozenVars.insert(n->freezeTarget()->varName());
    if (n->kind() == nkLet && n->declFrozen()) ctx.frozenVars.insert(n->declName());
    return true;
  });
}

std::string frozenFlagOf(const std::string& place) { return place + "Frozen"; }

std::string frozenFlagDecl(const std::string& place) {
  return "var " + frozenFlagOf(place) + " {.used.} = false";
}

std::string frozenFlagIdent(CodegenCtx& ctx, const Node* at, const std::string& name) {
  if (!ctx.frozenVars.contains(name)) return "";
  std::string flag = frozenFlagOf(scalarPlace(ctx, at, name));
  bool local = ctx.fnLocals.contains(name) ||
               (!ctx.analysis.lexicalLets.empty() && ctx.analysis.lexicalLets.contains(name));
  if (!local && ctx.declaredFrozenFlags.insert(flag).second)
    ctx.extraDecls.push_back("var " + flag + " = false");
  return flag;
}

std::string frozenStoreCheck(const std::string& flag, const std::string& name) {
  return "(if " + flag + ": ombrixFailAfterOutput(" +
         nimStrLit("cannot reassign frozen scalar '" + shownName(name) + "' (slot is immutable)") +
         "))";
}

bool bindsCollections(const CodegenCtx& ctx) {
  return ctx.dialect == dlDorrik || ctx.dialect == dlDorrikin;
}

[[noreturn]] void refuseNode(const Node* n, const std::string& what) {
  throw CodegenError("the Nim back end cannot lower " + what + " yet (line " +
                     std::to_string(n ? n->line : 0) + "); run with --interp");
}

std::string nimFloatLiteral(double x) {
  if (std::isnan(x)) return "(0.0/0.0)";
  if (std::isinf(x)) return x > 0 ? "(1.0/0.0)" : "(-1.0/0.0)";
  if (x == 0) return std::signbit(x) ? "(-0.0'f64)" : "(0.0'f64)";
  if (std::fabs(x) <= 9007199254740992.0 && x == std::trunc(x))
    return "(" + std::to_string(int64_t(x)) + ".0'f64)";
  char buf[40];
  std::snprintf(buf, sizeof buf, "cast[float64](0x%016" PRIX64 "'u64)", std::bit_cast<uint64_t>(x));
  return buf;
}

std::string nimIntLiteral(const Node* n) {
  if (!n) return "";
  bool neg = false;
  if (n->kind() == nkUnary && (n->unOp() == uoNeg || n->unOp() == uoPos)) {
    neg = n->unOp() == uoNeg;
    n = n->unOperand().get();
  }
  if (!n || n->kind() != nkNumber) return "";
  std::string_view t = n->numText();
  // A sign the parser folded into the literal.
  if (!t.empty() && t[0] == '-') {
    neg = !neg;
    t.remove_prefix(1);
  }
  // Leading zeros do not count: 09223372036854775807 is int64's largest.
  while (t.size() > 1 && t[0] == '0') t.remove_prefix(1);
  if (t.empty() || t.size() > 19) return "";
  uint64_t v = 0;
  for (char c : t) {
    if (c < '0' || c > '9') return "";
    v = v * 10 + uint64_t(c - '0');
  }
  // 2^63 and above take the float form: no int64 literal holds them.
  if (neg && v == uint64_t(INT64_MAX) + 1) return "low(int64)";
  if (v > uint64_t(INT64_MAX)) return "";
  return (neg ? "-" : "") + std::to_string(v) + "'i64";
}

std::string nimDictIntKey(CodegenCtx& ctx, const Node* k) {
  if (std::string lit = nimIntLiteral(k); !lit.empty()) {
    if (lit == "low(int64)") return lit;
    const int64_t key = intDictKeyOf(std::stoll(lit.substr(0, lit.size() - 4)));
    return key == INT64_MIN ? "low(int64)" : std::to_string(key) + "'i64";
  }
  GenResult j = genExpr(ctx, k);
  return j.isInt ? "ombrixClampInt(float64(" + j.code + "))" : "";
}

std::string letIdent(CodegenCtx& ctx, const Node* at, const std::string& name) {
  // A let the analyses keep as a native int64 computes with traps the boxed
  // form does not have.
  if ((ctx.analysis.nativeIntLets.contains(name) || ctx.analysis.nativeIntGlobals.contains(name)) &&
      intLetType(ctx, name).empty())
    refuseNode(at, "the int64 variable '" + name + "'");
  return uniqueNimIdent(ctx, "g", "\x1elet" + name, "v_" + name);
}

std::string freshTemp(CodegenCtx& ctx, const std::string& prefix) {
  return "t_" + prefix + "_" + std::to_string(++ctx.tmpCounter);
}

std::string toBoxedText(const GenResult& r) {
  if (r.isFloat || r.isInt || r.isStr) return "newAwkValue(" + r.code + ")";
  if (r.isBool) return "newAwkValue(if " + r.code + ": 1.0 else: 0.0)";
  return r.code;
}

std::string boxedToNumText(const std::string& boxed) {
  static constexpr std::string_view kRead = "ombrixGetField(";
  if (boxed.starts_with(kRead)) {
    // The read is the whole text only when its parenthesis closes last.
    int depth = 0;
    for (size_t i = kRead.size() - 1; i < boxed.size(); ++i) {
      char c = boxed[i];
      if (c == '"') {
        for (++i; i < boxed.size() && boxed[i] != '"'; ++i)
          if (boxed[i] == '\\') ++i;
        continue;
      }
      if (c == '\'' && i + 2 < boxed.size() && boxed[i + 2] == '\'') {
        i += 2;
        continue;
      }
      if (c == '(') ++depth;
      if (c == ')' && --depth == 0) {
        if (i + 1 == boxed.size()) return "ombrixFieldNum(" + boxed.substr(kRead.size());
        break;
      }
    }
  }
  return "toNum(" + boxed + ")";
}

std::string toFloatText(const GenResult& r) {
  if (!r.keptNum.empty()) return r.keptNum;
  if (!r.ovrNum.empty()) return r.ovrNum;
  if (r.isFloat) return r.code;
  if (r.isInt) return "float64(" + r.code + ")";
  if (r.isStr) return "toNum(newAwkValue(" + r.code + "))";
  if (r.isBool) return "(if " + r.code + ": 1.0 else: 0.0)";
  return boxedToNumText(r.code);
}

std::string toBoolText(const GenResult& r) {
  if (!r.ovrNum.empty())
    return "(if " + r.ovrNum + "_ovr: toAwkBool(" + r.code + ") else: " + r.ovrNum + " != 0.0)";
  if (r.isBool) return r.code;
  if (r.isFloat) return "(" + r.code + " != 0.0)";
  if (r.isInt) return "(" + r.code + " != 0'i64)";
  if (r.isStr) return "toAwkBool(newAwkValue(" + r.code + "))";
  return "toAwkBool(" + r.code + ")";
}

std::string toConvText(const GenResult& r, const std::string& fmt) {
  if (!r.heldText.empty())
    return "(if " + heldTextFlag(r.heldText) + ": ombrixConv(" + heldTextValue(r.heldText) + ", " +
           fmt + ") else: " + specialVarIdent(r.heldText) + ")";
  if (!r.ovrNum.empty())
    return "(if " + r.ovrNum + "_ovr: " + r.ovrNum + "_ovrstr else: ombrixNumStr(" + r.ovrNum +
           ", " + fmt + "))";
  if (r.isStr) return r.code;
  if (r.isFloat) return "ombrixNumStr(" + r.code + ", " + fmt + ")";
  if (r.isInt) return "int64ToStr(" + r.code + ")";
  if (r.isBool) return "(if " + r.code + ": \"1\" else: \"0\")";
  return "ombrixConv(" + r.code + ", " + fmt + ")";
}

std::string genBoxedExpr(CodegenCtx& ctx, const Node* n) { return toBoxedText(genExpr(ctx, n)); }

std::string genStrValue(CodegenCtx& ctx, const Node* n) {
  GenResult r = genExpr(ctx, n);
  if (!r.heldText.empty())
    return "(if " + heldTextFlag(r.heldText) + ": toStr(" + heldTextValue(r.heldText) +
           ") else: " + specialVarIdent(r.heldText) + ")";
  if (!r.ovrNum.empty())
    return "(if " + r.ovrNum + "_ovr: " + r.ovrNum + "_ovrstr else: toStr(newAwkValue(" + r.ovrNum +
           ")))";
  if (r.isStr) return r.code;
  if (r.isInt) return "int64ToStr(" + r.code + ")";
  if (r.isFloat) return "toStr(newAwkValue(" + r.code + "))";
  if (r.isBool) return "(if " + r.code + ": \"1\" else: \"0\")";
  return "toStr(" + r.code + ")";
}

std::string recordStrText() { return "toStr(ombrixGetField(0.0))"; }

bool isSimpleOperandTree(const Node* n) {
  if (!n) return true;
  switch (n->kind()) {
    case nkNumber:
    case nkString:
    case nkVar:
      return true;
    case nkBinary:
      return n->binOp() >= boAdd && n->binOp() <= boPow && isSimpleOperandTree(n->binL().get()) &&
             isSimpleOperandTree(n->binR().get());
    case nkUnary:
      return isSimpleOperandTree(n->unOperand().get());
    default:
      return false;
  }
}

std::string genSubstrByteAt(CodegenCtx& ctx, const Node* n) {
  if (!n || n->kind() != nkCall || !n->callIsBuiltin() || n->callName() != "substr") return "";
  const NodeList& args = n->callArgs();
  if (args.size() != 3 || !args[2] || args[2]->kind() != nkNumber || args[2]->numVal() != 1.0)
    return "";
  const Node* subject = args[0].get();
  const Node* pos = args[1].get();
  // The subject is read before the position, as other AWKs do: a position
  // with an effect comes after a copy of it.
  if (hasEffects(pos)) {
    std::string t = freshTemp(ctx, "text");
    return "(let " + t + " = " + genBoxedExpr(ctx, subject) + "; byteAtOfValue(" + t + ", " +
           substrPosText(ctx, pos) + "))";
  }
  std::string s = genBoxedExpr(ctx, subject);
  return "byteAtOfValue(" + s + ", " + substrPosText(ctx, pos) + ")";
}

std::string genIntCast(CodegenCtx& ctx, const Node* n) {
  GenResult r = genExpr(ctx, n);
  return "int(" + (r.isInt ? r.code : toFloatText(r)) + ")";
}

// Where a number is wanted, arithmetic computes in float64 all the way
// down, integer arithmetic of declared integers and of dorrik's literals
// included (no overflow
// trap), as the interpreter computes a number; only where a value is
// wanted (a store into an integer, print, a comparison, a subscript) does
// integer arithmetic keep its int64 form.
std::string genFloatExpr(CodegenCtx& ctx, const Node* n) {
  // A number array's element where a number is wanted: its number.
  if (isNumArrayElem(ctx, n)) return genNumKeyRead(ctx, n, true).code;
  // A typed Dict's number element: an absent key's number is 0, as the
  // uninitialised value's.
  if (n && n->kind() == nkIndex && holdsCollectionName(ctx, n->idxArr()))
    if (NativeDictRead r = genNativeDictNumRead(ctx, n, scalarPlace(ctx, n, n->idxArr()));
        !r.kind.empty())
      return r.code;
  // A typed List's number element by get_path at an integer position: an
  // absent one's number is 0, as the uninitialised value's.
  if (std::string v = genTypedListNumRead(ctx, n); !v.empty()) return v;
  // A declared integer global's number: 0 until its first store, as its
  // unset value's is.
  if (n && n->kind() == nkVar && isIntGlobalHere(ctx, n->varName()) && !n->varIsFuncRef() &&
      !ctx.fieldJit.jitFloatSlot.contains(n->varName()) && !isNumSpecial(n->varName()) &&
      !isStrSpecial(n->varName()) && n->varName() != "NF")
    return "float64(" + snapshotReadAt(ctx, n, globalIdent(ctx, n->varName())) + ")";
  // A long chain computes link by link, its declared integers as numbers.
  if (n && n->kind() == nkBinary && isNimArithOp(n->binOp()))
    if (GenResult chain; genArithChain(ctx, n, chain)) return toFloatText(chain);
  if (n && ((hasIntVars(ctx) && genIsIntExpr(ctx, n)) || isExactIntArith(ctx, n) ||
            isIntChoiceHere(ctx, n))) {
    switch (n->kind()) {
      case nkBinary:
        return applyNumOp(n->binOp(), genFloatExpr(ctx, n->binL().get()),
                          genFloatExpr(ctx, n->binR().get()));
      case nkUnary:
        if (n->unOp() == uoNeg) return "(-" + genFloatExpr(ctx, n->unOperand().get()) + ")";
        if (n->unOp() == uoPos) return genFloatExpr(ctx, n->unOperand().get());
        break;
      case nkTernary: {
        std::string c = genBoolExpr(ctx, n->ternCond().get());
        std::string a = genFloatExpr(ctx, n->ternThen().get());
        return "(if " + c + ": " + a + " else: " + genFloatExpr(ctx, n->ternElse().get()) + ")";
      }
      case nkCall: {
        if (!callIntType(ctx, n).empty()) break;
        // int(a / b): the quotient's number, truncated; int() of integer
        // arithmetic, its int64's.
        const Node* d = n->callArgs()[0].get();
        if (d->kind() != nkBinary || d->binOp() != boDiv)
          return "float64(" + genIntExpr(ctx, n) + ")";
        return "awkInt(" +
               applyNumOp(boDiv, genFloatExpr(ctx, d->binL().get()),
                          genFloatExpr(ctx, d->binR().get())) +
               ")";
      }
      default:
        break;
    }
  }
  if (isSignedIntZero(ctx, n)) {
    std::string x = genFloatExpr(ctx, n->unOperand().get());
    return n->unOp() == uoNeg ? "(-" + x + ")" : x;
  }
  // A heap struct's int or float field: its number straight from the slot.
  if (n && n->kind() == nkFieldAccess && !isScalarFieldAccess(ctx, n) &&
      typedFieldKind(ctx, n->faField()) == 'n')
    return genTypedFieldGet(ctx, genBoxedExpr(ctx, n->faTarget().get()), n->faField()).text;
  return toFloatText(genExpr(ctx, n));
}
std::string genBoolExpr(CodegenCtx& ctx, const Node* n) { return toBoolText(genExpr(ctx, n)); }
std::string genStrExpr(CodegenCtx& ctx, const Node* n, const std::string& fmt) {
  if (n && n->kind() == nkString) return nimStrLit(n->strVal());
  // A typed Dict's string element: an absent key's text is empty, as the
  // uninitialised value's.
  if (n && n->kind() == nkIndex && holdsCollectionName(ctx, n->idxArr()))
    if (NativeDictRead r = genNativeDictRead(ctx, n, scalarPlace(ctx, n, n->idxArr()));
        r.kind == "string")
      return r.code;
  // A heap struct's str field: its text (another value's under CONVFMT).
  if (n && n->kind() == nkFieldAccess && fmt == "awkCONVFMT" && !isScalarFieldAccess(ctx, n) &&
      typedFieldKind(ctx, n->faField()) == 's')
    return genTypedFieldGet(ctx, genBoxedExpr(ctx, n->faTarget().get()), n->faField()).text;
  return toConvText(genExpr(ctx, n), fmt);
}

bool isArrayName(CodegenCtx& ctx, const std::string& name) {
  if (auto it = ctx.fnLocals.find(name); it != ctx.fnLocals.end()) return it->second.isArray;
  if (name == "ARGV" || name == "ENVIRON") return true;
  const VarInfo* g = ctx.analysis.globals.find(name);
  return g && g->kind == vkArray;
}

std::string arrayIdent(CodegenCtx& ctx, const Node* at, const std::string& name) {
  if (auto it = ctx.fnLocals.find(name); it != ctx.fnLocals.end()) {
    if (!it->second.isArray) refuseNode(at, "the scalar '" + name + "' used as an array");
    return it->second.ident;
  }
  if (name == "ARGV" || name == "ENVIRON") return specialVarIdent(name);
  const VarInfo* g = ctx.analysis.globals.find(name);
  if (!g || g->kind != vkArray) refuseNode(at, "the array '" + name + "'");
  // A -v assignment made the name a scalar: the use stops the run.
  if (!ctx.optionScalars.empty() && ctx.optionScalars.contains(name))
    return "ombrixScalarAsArray()";
  return globalIdent(ctx, name);
}

std::string fieldKeyIndex(CodegenCtx& ctx, const NodeList& indices) {
  if (!ctx.fieldsActive || indices.size() != 1 || ctx.fieldJit.jitFieldStride > 0 ||
      !ctx.fieldJit.jitArrSlot.empty())
    return "";
  const Node* f = indices[0].get();
  if (!f || f->kind() != nkField) return "";
  const Node* e = f->fldExpr().get();
  if (!e) return "";
  bool byVar = e->kind() == nkVar && !e->varIsFuncRef();
  bool byLit = e->kind() == nkNumber && e->numVal() >= 1 && e->numVal() == std::trunc(e->numVal());
  if (!byVar && !byLit) return "";
  return genFloatExpr(ctx, e);
}

std::string genSubscriptKey(CodegenCtx& ctx, const NodeList& indices) {
  if (indices.size() == 1) return genStrExpr(ctx, indices[0].get(), "awkCONVFMT");
  std::string code = "(";
  for (size_t i = 0; i < indices.size(); ++i) {
    if (i > 0) code += " & awkSUBSEP & ";
    code += genStrExpr(ctx, indices[i].get(), "awkCONVFMT");
  }
  return code + ")";
}

namespace {

std::string storePlaced(CodegenCtx& ctx, const Place& p, const std::string& boxed) {
  if (p.pre.empty()) return placeStore(p, boxed);
  std::string v = freshTemp(ctx, "val");
  // The place's operands run before the value is stored, once.
  return "(" + p.pre + "let " + v + " = " + boxed + "; " + placeStore(p, v) + ")";
}

}  // namespace

std::string storeText(CodegenCtx& ctx, const Node* target, const std::string& boxed) {
  return storePlaced(ctx, placeOf(ctx, target), boxed);
}

std::string storeReadText(CodegenCtx& ctx, const Node* target, const std::string& boxed) {
  Place p = placeOf(ctx, target);
  // A text read keeps its text, which only the boxed form holds.
  if (!p.ovrReset.empty()) throw NativeFloatRetry{p.name};
  if (target->kind() == nkVar && floatLocalHere(ctx, target->varName()))
    throw NativeFloatRetry{"\x1f" + ctx.curFunc};
  // A float-typed let keeps the text read as it is, as the interpreter's
  // typed binding does; a later plain store takes the number again.
  if (p.typed == 'f') p.typed = 0;
  p.f32 = false;
  return storePlaced(ctx, p, boxed);
}

std::string readIntoPlace(CodegenCtx& ctx, const Node* target, const std::string& var,
                          const std::string& read) {
  Place p = placeOf(ctx, target);
  if (!p.ovrReset.empty()) throw NativeFloatRetry{p.name};
  if (target->kind() == nkVar && floatLocalHere(ctx, target->varName()))
    throw NativeFloatRetry{"\x1f" + ctx.curFunc};
  if (p.typed == 'f') p.typed = 0;
  p.f32 = false;
  // An element is referenced before the read, so it exists whatever the
  // read gives, as in the interpreter.
  if (!p.arr.empty()) p.pre += "discard " + p.readBoxed + "; ";
  std::string st = freshTemp(ctx, "st");
  return "(" + p.pre + "var " + var + ": AwkValue; let " + st + " = " + read + "; (if " + st +
         " == 1.0: " + placeStore(p, var) + "); " + st + ")";
}

std::string readReplaceStore(CodegenCtx& ctx, const Node* target, const std::string& replace) {
  Place p = placeOf(ctx, target);
  if (!p.ovrReset.empty()) throw NativeFloatRetry{p.name};
  if (target->kind() == nkVar && floatLocalHere(ctx, target->varName()))
    throw NativeFloatRetry{"\x1f" + ctx.curFunc};
  // The text made is kept as it is, as a read's is.
  p.f32 = false;
  std::string t = freshTemp(ctx, "tgt");
  std::string cnt = freshTemp(ctx, "cnt");
  std::string call = replace;
  for (size_t at = call.find("$"); at != std::string::npos; at = call.find("$", at + t.size()))
    call.replace(at, 1, t);
  return p.pre + "var " + t + " = " + p.readBoxed + "; let " + cnt + " = " + call + "; (if " + cnt +
         " > 0.0: " + placeStore(p, t) + "); " + cnt;
}

CharClass parseCharClass(std::string_view t) {
  CharClass r;
  if (t.size() <= 2 || t.front() != '[' || t.back() != ']') return r;
  const bool negated = t[1] == '^';
  const size_t last = t.size() - 1;
  std::bitset<256> set;
  bool member = false;
  for (size_t i = negated ? 2 : 1; i < last;) {
    const unsigned char c = static_cast<unsigned char>(t[i]);
    // A "]" is a literal only as the first member.
    if ((c == ']' && member) || c == '\\') return r;
    if (c == '[' && i + 1 < last && (t[i + 1] == '.' || t[i + 1] == ':' || t[i + 1] == '='))
      return r;
    member = true;
    if (i + 2 < last && t[i + 1] == '-') {
      const unsigned char hi = static_cast<unsigned char>(t[i + 2]);
      if (hi == ']') {
        set.set(c);
        i += 1;
        continue;
      }
      if (hi < c) return r;
      for (unsigned b = c; b <= hi; ++b) set.set(b);
      i += 3;
      continue;
    }
    set.set(c);
    i += 1;
  }
  r.ok = true;
  r.set = set;
  r.negated = negated;
  return r;
}

AnchoredCharClass matchAnchoredCharClassPattern(std::string_view t) {
  AnchoredCharClass a;
  const size_t n = t.size();
  if (n < 5 || t.front() != '^' || t.back() != '$' || (t[n - 2] != '*' && t[n - 2] != '+'))
    return a;
  a.cls = parseCharClass(t.substr(1, n - 3));
  a.plus = t[n - 2] == '+';
  return a;
}

std::string nimByteSetLiteral(const std::bitset<256>& set) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out = "{";
  for (unsigned b = 0; b < 256; ++b) {
    if (!set.test(b)) continue;
    if (out.size() > 1) out += ", ";
    out += "'\\x";
    out += kHex[b >> 4];
    out += kHex[b & 15];
    out += '\'';
  }
  return out + "}";
}

std::string genRegexOperand(CodegenCtx& ctx, const Node* n) {
  if (n && n->kind() == nkRegex) {
    for (const auto& [text, ident] : ctx.hoistedRegexes)
      if (text == n->reText()) return "rawRegex(" + ident + ")";
    return "awkRegexOf(newAwkValue(" + nimStrLit(n->reText()) + "))";
  }
  return "awkRegexOf(" + genBoxedExpr(ctx, n) + ")";
}

// Declared integers compute with int64 traps and wraps the boxed form does
// not have.
void refuseDeclaredInts(const CodegenCtx& ctx, const Node* n) {
  auto intLetTarget = [&](const Node* t) {
    return t && t->kind() == nkVar && !intLetType(ctx, t->varName()).empty();
  };
  bool declared = false;
  switch (n->kind()) {
    case nkVar:
      declared = n->varIsIntParam() && intLetType(ctx, n->varName()).empty();
      break;
    case nkPreIncr:
    case nkPreDecr:
    case nkPostIncr:
    case nkPostDecr:
      declared = n->incrIsIntTarget() && !intLetTarget(n->incrTarget().get());
      break;
    case nkAssign:
      declared = n->asgnIsIntTarget() &&
                 !(intLetTarget(n->asgnTarget().get()) &&
                   (!n->asgnDeclType() || isIntGlobalHere(ctx, n->asgnTarget()->varName())));
      break;
    case nkCall:
      // The callee converts its integer arguments on entry; a declared
      // integer result arrives boxed.
      declared = n->callIsIntTarget() && !ctx.typedResults.contains(n->callName());
      break;
    default:
      break;
  }
  if (declared) refuseNode(n, "a declared int64 value");
}

namespace {

// A conversion the checks inserted: the number under the target type, and
// under warn or fail a report naming where the value came from when the
// conversion changes it.
std::string genCoerce(CodegenCtx& ctx, const Node* n) {
  const Node* inner = n->coerceExpr().get();
  const std::string& type = n->coerceTargetType();
  // A narrow integer keeps the low bits of an int64 past 2^53 exactly, and
  // its loss names both integers whole: the runtime converts the value.
  if (isNarrowIntType(type) && !numericLiteralValue(inner).found)
    return "toNum(" + genCoerceElem(ctx, n) + ")";
  TypeMode mode = n->coerceMode();
  if (mode != TypeMode::warn && mode != TypeMode::fail)
    return "awkCoerce(" + nimStrLit(type) + ", " + genFloatExpr(ctx, inner) + ")";
  const Node* at = inner && inner->line >= 1 ? inner : n;
  const std::string how =
      ", " + nimStrLit(type) + ", " + (mode == TypeMode::warn ? "true" : "false") + ", " +
      nimStrLit(" at line " + std::to_string(at->line) + ", column " + std::to_string(at->col)) +
      ")";
  // A collection or a struct has no number: the 0 it becomes is judged as a
  // loss first, as the interpreter judges it; a literal has its number.
  std::string x = numericLiteralValue(inner).found
                      ? genFloatExpr(ctx, inner)
                      : "ombrixNumChecked(" + genBoxedExpr(ctx, inner) + how;
  return "ombrixCoerceChecked(" + x + how;
}

// A division or remainder anywhere in the tree: it may stop the run.
bool mayDivide(const Node* n) {
  if (!n) return false;
  if (n->kind() == nkBinary)
    return n->binOp() == boDiv || n->binOp() == boMod || mayDivide(n->binL().get()) ||
           mayDivide(n->binR().get());
  if (n->kind() == nkUnary) return mayDivide(n->unOperand().get());
  return false;
}

// A field of a struct built on the spot from plain operands, S(1, x).a: the
// operand itself, the struct never made. Only where building it could not
// show: every field given, the field untyped (a typed one converts what it
// is given), and no operand that may stop the run or names an array.
bool genCtorFieldShortcut(CodegenCtx& ctx, const Node* n, GenResult& out) {
  const Node* t = n->faTarget().get();
  if (!t || t->kind() != nkCall || t->callIsBuiltin()) return false;
  auto def = ctx.structDefs.find(t->callName());
  if (def == ctx.structDefs.end() || ctx.analysis.functions.find(t->callName())) return false;
  const NodeList& args = t->callArgs();
  if (args.size() != def->second.size()) return false;
  for (const std::string& nm : t->callArgNames())
    if (!nm.empty()) return false;
  auto at = std::find(def->second.begin(), def->second.end(), n->faField());
  if (at == def->second.end()) return false;
  const size_t pos = size_t(at - def->second.begin());
  if (auto ts = ctx.structFieldTypes.find(t->callName());
      ts != ctx.structFieldTypes.end() && pos < ts->second.size() && !ts->second[pos].empty() &&
      ts->second[pos] != "any")
    return false;
  for (const NodeRef& a : args) {
    if (!isSimpleOperandTree(a.get()) || mayDivide(a.get())) return false;
    bool namesArray = false;
    walkPreOrder(a.get(), [&](const Node* x) {
      if (x->kind() == nkVar && isArrayName(ctx, x->varName())) namesArray = true;
      return true;
    });
    if (namesArray) return false;
  }
  out = genExpr(ctx, args[pos].get());
  return true;
}

}  // namespace

GenResult genExpr(CodegenCtx& ctx, const Node* n) {
  if (!n) return boxRes("ombrixUninit()");
  refuseDeclaredInts(ctx, n);
  // A call of a declared integer function is itself a call; its result is
  // an integer operand to arithmetic over it. A sign over an integer keeps
  // it exact beside operator implementations too: no integer is a struct.
  if (n->kind() != nkVar && n->kind() != nkNumber && callIntType(ctx, n).empty() &&
      genIsIntExpr(ctx, n)) {
    if (std::string v = intValueText(ctx, n); !v.empty()) return boxRes(v);
    return intRes(genIntExpr(ctx, n));
  }
  if (std::string exact; literalIntArithText(ctx, n, exact)) return intRes(exact);
  switch (n->kind()) {
    case nkNumber:
      return genNumber(n);
    case nkString:
      return strRes(nimStrLit(n->strVal()));
    case nkRegex:
      return boolRes("ombrixMatchRecord(" + genRegexOperand(ctx, n) + ")");
    case nkVar:
      return genVar(ctx, n);
    case nkField:
      if (auto slot = jitFieldRead(ctx, n)) return numRes(*slot);
      return boxRes("ombrixGetField(" + genFloatExpr(ctx, n->fldExpr().get()) + ")");
    case nkIndex:
      return genIndexExpr(ctx, n);
    case nkBinary:
      return genBinary(ctx, n);
    case nkConcat:
      return genConcatExpr(ctx, n);
    case nkUnary:
      return genUnary(ctx, n);
    case nkPreIncr:
    case nkPreDecr:
    case nkPostIncr:
    case nkPostDecr:
      return genIncrDecr(ctx, n);
    case nkAssign:
      return genAssignExpr(ctx, n);
    case nkTernary:
      return genTernary(ctx, n);
    case nkMatch:
      return genMatch(ctx, n);
    case nkIn:
      return genIn(ctx, n);
    case nkCall: {
      CallText c = genCall(ctx, n);
      GenResult r;
      r.code = std::move(c.code);
      r.isFloat = c.kind == 'n';
      r.isStr = c.kind == 's';
      r.isInt = c.kind == 'i';
      return r;
    }
    case nkGetline:
      return numRes(genGetline(ctx, n));
    case nkGetval:
      return numRes(genGetval(ctx, n));
    case nkCollectionLit:
      return boxRes(genCollectionLit(ctx, n));
    case nkCoerce:
      // A u64 conversion works on the value: text digits past a double's
      // reach convert whole, as the interpreter converts them.
      if (const std::string& t = n->coerceTargetType(); t == "u64" || t == "uint") {
        const Node* inner = n->coerceExpr().get();
        std::string v = genBoxedExpr(ctx, inner);
        TypeMode mode = n->coerceMode();
        if (mode != TypeMode::warn && mode != TypeMode::fail)
          return boxRes("ombrixCoerceU64V(" + v + ")");
        const Node* at = inner && inner->line >= 1 ? inner : n;
        return boxRes("ombrixCoerceU64Checked(" + v + ", " + nimStrLit(t) + ", " +
                      (mode == TypeMode::warn ? "true" : "false") + ", " +
                      nimStrLit(" at line " + std::to_string(at->line) + ", column " +
                                std::to_string(at->col)) +
                      ")");
      }
      return numRes(genCoerce(ctx, n));
    case nkFieldAccess:
      if (isScalarFieldAccess(ctx, n)) return genScalarFieldRead(ctx, n);
      if (GenResult r; genCtorFieldShortcut(ctx, n, r)) return r;
      return boxRes(genFieldAccess(ctx, n));
    case nkHatch:
      return boxRes(genHatchExpr(ctx, n));
    case nkLambda:
      return boxRes(genLambdaExpr(ctx, n));
    case nkInvoke:
      return boxRes(genInvokeValue(ctx, n->invCallee().get(), n->invArgs(), n->invArgNames(), n));
    case nkRange:
      throw CodegenError(
          "a first-class range value (lo..hi) is interp-only for now; run with --interp");
    // b[lo:hi] of a bytes value: the target, then the bounds.
    case nkSlice: {
      if (!n->sliceStart() || !n->sliceEnd()) refuseNode(n, "a slice with a bound left out");
      std::string t = freshTemp(ctx, "slc");
      std::string lo = freshTemp(ctx, "lo");
      return boxRes("(let " + t + " = " + genBoxedExpr(ctx, n->sliceTarget().get()) + "; let " +
                    lo + " = " + genFloatExpr(ctx, n->sliceStart().get()) + "; awkNative(" +
                    "\"_bytes_slice\", [" + t + ", newAwkValue(" + lo + "), newAwkValue(" +
                    genFloatExpr(ctx, n->sliceEnd().get()) + ")]))");
    }
    // A statement, a declaration, a quote (a syntax tree value exists only
    // in the interpreter) or a kind an earlier pass removes.
    default:
      throw CodegenError("genExpr: unexpected node kind " + std::string(nodeKindName(n->kind())) +
                         " at line " + std::to_string(n->line));
  }
}

}  // namespace ombrix
