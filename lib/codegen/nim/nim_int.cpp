// Declared integer lets: int64 Nim variables whose arithmetic is the
// interpreter's integer arithmetic. An expression is an integer where the
// interpreter types it so: a declared integer let, and +, -, * and % (by a
// non-zero literal) of two operands that count as integers, one of them
// typed (any two under dorrik, where literals are i64); negation, int(a / b)
// and the choice between two such operands. Overflow traps naming the
// source line, or wraps under `pragma overflow = wrap`; results narrow to
// the declared width of the first narrow operand.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "codegen/common/digit_literals.hpp"
#include "codegen/nim/nim_coll.hpp"
#include "codegen/nim/nim_lower.hpp"
#include "codegen/nim/nim_specials_order.hpp"
#include "codegen/nim/nim_structs.hpp"
#include "codegen/nim/nim_text.hpp"
#include "frontend/analysis/analyzer.hpp"
#include "frontend/checks/strict_typing.hpp"
#include "frontend/infer/analysis_switches.hpp"
#include "frontend/tree/ast_queries.hpp"
#include "frontend/tree/ast_walk.hpp"
#include "frontend/tree/int_type_names.hpp"

namespace ombrix {

namespace {

// Deeper operands than this are not looked at: such an expression computes
// in float64, as a long chain would cost its depth at every level.
constexpr int kIntTypingDepth = 64;

bool intInferOn() { return !intInferOff(); }

// An operator a struct trait redefines computes through its dispatcher.
bool hasTraitDispatch(const CodegenCtx& ctx, BinOp op) {
  const char* word = op == boAdd   ? "add"
                     : op == boSub ? "sub"
                     : op == boMul ? "mul"
                     : op == boDiv ? "div"
                     : op == boMod ? "mod"
                                   : nullptr;
  if (op == boLt || op == boLe || op == boGt || op == boGe) word = "cmp";
  if (op == boEq || op == boNe) word = "eq";
  return word && ctx.analysis.functions.contains(std::string("__trait_dispatch_") + word);
}

// Digits alone, within int64 (a literal the parser signed is no operand).
bool isDigitsLiteral(const Node* n) {
  if (!n || n->kind() != nkNumber || n->numText().empty()) return false;
  for (char c : n->numText())
    if (c < '0' || c > '9') return false;
  return !nimIntLiteral(n).empty();
}

// The integer literal 0, signed or not.
bool isZeroIntLiteral(const Node* n) {
  std::string lit = nimIntLiteral(n);
  return lit == "0'i64" || lit == "-0'i64";
}

bool isNonZeroIntLiteral(const Node* n) {
  return !nimIntLiteral(n).empty() && !isZeroIntLiteral(n);
}

bool intTypedAt(const CodegenCtx& ctx, const Node* e, int depth);

}  // namespace

std::string pathIntElemType(const CodegenCtx& ctx, const Node* e) {
  if (!e || e->kind() != nkCall || !e->callIsBuiltin() || e->callArgs().size() != 2 ||
      (e->callName() != "get_path" && e->callName() != "GetPath"))
    return "";
  const Node* c = e->callArgs()[0].get();
  if (!c || c->kind() != nkVar || !c->varNsScope().empty() ||
      ctx.fieldJit.jitArrSlot.contains(c->varName()) ||
      !holdsCollectionName(const_cast<CodegenCtx&>(ctx), c->varName()))
    return "";
  if (std::string t = listElemTypeOf(ctx, c->varName(), true); !t.empty())
    return intTypeName(t) ? t : "";
  std::string t = dictTypesOf(ctx, c->varName(), true).second;
  return intTypeName(t) ? t : "";
}

bool isIntFieldRead(const CodegenCtx& ctx, const Node* e) {
  if (!ctx.hasIntFields || !e || e->kind() != nkFieldAccess) return false;
  const Node* t = e->faTarget().get();
  if (!t || t->kind() != nkVar || !t->varNsScope().empty() || t->varIsBuiltinScalar() ||
      t->varIsFuncRef() || !intLetType(ctx, t->varName()).empty())
    return false;
  if (isScalarFieldAccess(ctx, e))
    return isSignedIntFieldType(
        structFieldKind(ctx, ctx.nonEscapingStructs.at(t->varName()), e->faField()).typeName);
  bool seen = false;
  for (const auto& [name, fields] : ctx.structDefs) {
    auto at = std::find(fields.begin(), fields.end(), e->faField());
    if (at == fields.end()) continue;
    if (!isSignedIntFieldType(structFieldKind(ctx, name, e->faField()).typeName)) return false;
    seen = true;
  }
  return seen;
}

namespace {

// Its int64 text: a scalar-replaced variable's field variable, else the
// slot's integer (an absent field's or a value of no struct's 0, as the
// interpreter's absent field counts).
std::string intFieldReadText(CodegenCtx& ctx, const Node* e) {
  if (isScalarFieldAccess(ctx, e)) return scalarFieldOf(ctx, e).ident;
  // The interpreter takes the integer way only where the slot holds one,
  // which a struct MakeStruct builds from a subset of its fields need not.
  if (ctx.makesStructs)
    refuseNode(e, "an integer struct field as an operand where MakeStruct builds structs");
  const std::string& f = e->faField();
  return "getStructFieldIntV(" + toBoxedText(genExpr(ctx, e->faTarget().get())) + ", " +
         nimStrLit(f) + ", " + std::to_string(fieldOrdinal(ctx, f)) + ")";
}

// An element of a Dict declared with integer values, read by a key of its
// declared kind held natively: an int64 operand of integer arithmetic. Only
// as an operand: as a value an absent key is the uninitialised value.
bool isTypedIntElem(const CodegenCtx& ctx, const Node* e, int depth) {
  if (!pathIntElemType(ctx, e).empty()) return true;
  if (!e || e->kind() != nkIndex || e->idxIndices().size() != 1 || !e->idxIndices()[0] ||
      ctx.fieldJit.jitArrSlot.contains(e->idxArr()))
    return false;
  // The top level's declarations are the lets of its blocks, never in scope
  // in a function: a function's name of theirs is another variable, which
  // holds any value (its typed reads go the general way then, but no
  // integer arithmetic is safe on it).
  auto [kt, vt] = dictTypesOf(ctx, e->idxArr(), true);
  if (!intTypeName(vt) || !holdsCollectionName(const_cast<CodegenCtx&>(ctx), e->idxArr()))
    return false;
  const Node* k = e->idxIndices()[0].get();
  if (nimElemKind(kt) == "int") return !nimIntLiteral(k).empty() || intTypedAt(ctx, k, depth + 1);
  return kt == "str" && (k->kind() == nkString || intTypedAt(ctx, k, depth + 1));
}

// Its int64 text: the typed read by the native key.
std::string typedIntElemText(CodegenCtx& ctx, const Node* e) {
  if (e->kind() == nkCall) {
    const Node* c = e->callArgs()[0].get();
    const Node* k = e->callArgs()[1].get();
    if (!listElemTypeOf(ctx, c->varName(), true).empty()) {
      std::string key = nimIntLiteral(k);
      if (key.empty() && intTypedAt(ctx, k, 0)) key = genIntExpr(ctx, k);
      if (!key.empty())
        return "awkListGetInt(" + boxedVarPlace(ctx, e, c->varName()) + ", " + key + ")";
    }
    return "ombrixIntSatFromValue(" + toBoxedText(genExpr(ctx, e)) + ")";
  }
  const Node* k = e->idxIndices()[0].get();
  std::string base = boxedVarPlace(ctx, e, e->idxArr());
  if (nimElemKind(dictTypesOf(ctx, e->idxArr()).first) == "int") {
    std::string key = nimIntLiteral(k).empty()
                          ? "ombrixClampInt(float64(" + genIntExpr(ctx, k) + "))"
                          : nimDictIntKey(ctx, k);
    return "getDictIntNativeV(" + base + ", " + key + ")";
  }
  std::string key =
      k->kind() == nkString ? nimStrLit(k->strVal()) : "int64ToStr(" + genIntExpr(ctx, k) + ")";
  return "getDictStringIntV(" + base + ", " + key + ")";
}

// A link of a left spine of integer operators.
bool isSpineLink(const Node* e) {
  if (!e || e->kind() != nkBinary) return false;
  BinOp op = e->binOp();
  return op == boAdd || op == boSub || op == boMul || op == boMod;
}

bool countsAsInt(const CodegenCtx& ctx, const Node* e, int depth) {
  return isDigitsLiteral(e) || intTypedAt(ctx, e, depth);
}

bool intOperandsTyped(const CodegenCtx& ctx, const Node* l, const Node* r, int depth) {
  if (!countsAsInt(ctx, l, depth + 1) || !countsAsInt(ctx, r, depth + 1)) return false;
  return ctx.dialect == dlDorrik || intTypedAt(ctx, l, depth + 1) || intTypedAt(ctx, r, depth + 1);
}

// A step of a declared integer let or global: its value is the int64.
bool isIntLetStep(const CodegenCtx& ctx, const Node* e) {
  if (!e || !isStepKind(e->kind())) return false;
  const Node* t = e->incrTarget().get();
  // A parameter's step computes in float64 there.
  if (!t || t->kind() != nkVar || ctx.fnLocals.contains(t->varName())) return false;
  std::string type = intLetType(ctx, t->varName());
  return !type.empty() && type != "bool";
}

bool intTypedAt(const CodegenCtx& ctx, const Node* e, int depth) {
  if (!e || depth > kIntTypingDepth) return false;
  switch (e->kind()) {
    case nkVar:
      return !intLetType(ctx, e->varName()).empty();
    case nkBinary: {
      // Down the left spine without recursion: a chain of any length types
      // as a short one does. Each link's operands count as integers, and
      // (outside dorrik) one of them is typed, which the lowest typed
      // operand makes true of every link above it.
      bool typed = ctx.dialect == dlDorrik;
      const Node* link = e;
      for (; isSpineLink(link); link = link->binL().get()) {
        // Integer operands hold no struct: no operator implementation takes
        // them.
        // A remainder by zero gives 0 as an integer; read as a value it is
        // NaN, which intValueText tells apart.
        const Node* r = link->binR().get();
        bool rt = intTypedAt(ctx, r, depth + 1) || isTypedIntElem(ctx, r, depth + 1);
        if (!rt && !isDigitsLiteral(r)) return false;
        typed = typed || rt;
      }
      if (link == e) return false;
      bool bt = intTypedAt(ctx, link, depth + 1) || isTypedIntElem(ctx, link, depth + 1);
      return (bt || isDigitsLiteral(link)) && (typed || bt);
    }
    case nkUnary:
      // A sign over an integer element negates the integer.
      return e->unOp() != uoNot && (intTypedAt(ctx, e->unOperand().get(), depth + 1) ||
                                    isTypedIntElem(ctx, e->unOperand().get(), depth + 1));
    case nkCall: {
      if (!callIntType(ctx, e).empty()) return true;
      const Node* d = intCallOperand(e);
      if (!d || !intInferOn()) return false;
      // int() of integer arithmetic is that int64 itself: past 2^53 a
      // float64 would lose its low digits. Of ++ or -- the value, whole
      // only; of a choice, or arithmetic over one, the int64 of its number.
      if (depth == 0 && isIntLetStep(ctx, d)) return true;
      if (d->kind() != nkIndex && intTypedAt(ctx, d, depth + 1)) return true;
      // Integer operands hold no struct: no operator implementation takes
      // them.
      if (d->kind() != nkBinary || d->binOp() != boDiv || !isExactIntDivisor(d->binR().get()))
        return false;
      // A negated literal divisor counts as an integer here, as the
      // interpreter's int() takes it (elsewhere a sign over a literal types
      // nothing: x * -3 computes in float64).
      if (const Node* l = d->binL().get(); d->binR()->kind() == nkUnary)
        return countsAsInt(ctx, l, depth + 1) &&
               (ctx.dialect == dlDorrik || intTypedAt(ctx, l, depth + 1));
      return intOperandsTyped(ctx, d->binL().get(), d->binR().get(), depth);
    }
    case nkTernary: {
      const Node* a = e->ternThen().get();
      const Node* b = e->ternElse().get();
      return countsAsInt(ctx, a, depth + 1) && countsAsInt(ctx, b, depth + 1) &&
             (intTypedAt(ctx, a, depth + 1) || intTypedAt(ctx, b, depth + 1));
    }
    case nkFieldAccess:
      // An operand only: read alone a field keeps its own value.
      return depth > 0 && isIntFieldRead(ctx, e);
    default:
      return false;
  }
}

// A declared integer variable or a call of a declared integer function: an
// integer expression holds one.
bool mentionsIntOperand(const CodegenCtx& ctx, const Node* n) {
  bool found = false;
  walkPreOrder(n, [&](const Node* c) {
    if ((c->kind() == nkVar && !intLetType(ctx, c->varName()).empty()) ||
        !callIntType(ctx, c).empty() || isTypedIntElem(ctx, c, 0) || isIntFieldRead(ctx, c))
      found = true;
    return !found;
  });
  return found;
}

std::string declaredWidth(const CodegenCtx& ctx, const Node* n);

// The width of a left spine of + - * %, link by link, as the interpreter
// types it: a link's left part and right operand must both count as
// integers (typed, or integer literals); then the left part's width wins,
// else the right operand's, else (two literals) i64 under dorrik. An
// untyped part leaves the rest untyped: no narrowing.
struct WidthChain {
  std::string t;
  bool counts;
  bool dorrik;
  WidthChain(const CodegenCtx& ctx, const Node* base)
      : t(declaredWidth(ctx, base)),
        counts(!t.empty() || isDigitsLiteral(base)),
        dorrik(ctx.dialect == dlDorrik) {}
  void link(const CodegenCtx& ctx, const Node* r) {
    std::string rt = declaredWidth(ctx, r);
    bool rq = !rt.empty() || isDigitsLiteral(r);
    t = !counts || !rq ? "" : !t.empty() ? t : !rt.empty() ? rt : dorrik ? "i64" : "";
    counts = !t.empty();
  }
};

// The width an integer expression computes at (a full-width one too),
// empty where none is.
std::string declaredWidth(const CodegenCtx& ctx, const Node* n) {
  if (!n) return "";
  switch (n->kind()) {
    case nkVar: {
      std::string t = intLetType(ctx, n->varName());
      return t == "int" ? "i64" : t;
    }
    case nkBinary: {
      // The spine walked down, its links then typed in source order.
      auto arith = [](const Node* m) {
        BinOp op = m->binOp();
        return op == boAdd || op == boSub || op == boMul || op == boMod;
      };
      if (!arith(n)) return "";
      std::vector<const Node*> rights;
      const Node* base = n;
      for (; base && base->kind() == nkBinary && arith(base); base = base->binL().get())
        rights.push_back(base->binR().get());
      WidthChain w(ctx, base);
      for (size_t i = rights.size(); i-- > 0;) w.link(ctx, rights[i]);
      return w.t;
    }
    case nkUnary:
      return n->unOp() == uoNot ? "" : declaredWidth(ctx, n->unOperand().get());
    case nkFieldAccess:
      return isIntFieldRead(ctx, n) ? "i64" : "";
    case nkIndex: {
      // An integer element has its Dict's declared width.
      if (!isTypedIntElem(ctx, n, 0)) return "";
      std::string t = dictTypesOf(ctx, n->idxArr(), true).second;
      return t == "int" ? "i64" : t;
    }
    case nkCall:
      // int() of integer arithmetic keeps the arithmetic's width.
      if (const Node* d = intCallOperand(n); d && !isOverIntChoice(d)) return declaredWidth(ctx, d);
      if (std::string t = pathIntElemType(ctx, n); !t.empty()) return t == "int" ? "i64" : t;
      return callIntType(ctx, n);
    default:
      return "";
  }
}

std::string genNativeIntTypeOf(const CodegenCtx& ctx, const Node* n) {
  std::string t = declaredWidth(ctx, n);
  return t.empty() ? "i64" : t;
}

int typeCode(const std::string& t) {
  static const char* const kNarrow[] = {"i8", "u8", "i16", "u16", "i32", "u32"};
  for (int i = 0; i < 6; ++i)
    if (t == kNarrow[i]) return i + 1;
  return 0;
}

std::string nativeIntOpCode(BinOp op, const std::string& a, const std::string& b, OverflowMode m,
                            const std::string& loc) {
  const char* name = op == boAdd ? "ombrixIAdd" : op == boSub ? "ombrixISub" : "ombrixIMul";
  if (m == omWrap) return std::string(name) + "Wrap(" + a + ", " + b + ")";
  return std::string(name) + "(" + a + ", " + b + ", " + loc + ")";
}

// Digits with an optional sign, out of the declared type's range.
bool intLiteralOutOfRange(const Node* e, const std::string& t) {
  if (!e) return false;
  bool neg = false;
  while (e && e->kind() == nkUnary && (e->unOp() == uoNeg || e->unOp() == uoPos)) {
    if (e->unOp() == uoNeg) neg = !neg;
    e = e->unOperand().get();
  }
  if (!e || e->kind() != nkNumber) return false;
  std::string_view text = e->numText();
  if (text.empty() || text.size() > 20) return false;
  unsigned __int128 n = 0;
  for (char c : text) {
    if (c == '_') continue;
    if (c < '0' || c > '9') return false;
    n = n * 10 + unsigned(c - '0');
  }
  const unsigned __int128 two63 = (unsigned __int128)1 << 63;
  unsigned g = neg ? 1 : 0;
  if (t == "i8") return n > 127u + g;
  if (t == "i16") return n > 32767u + g;
  if (t == "i32") return n > 2147483647ull + g;
  if (t == "i64" || t == "int") return neg ? n > two63 : n >= two63;
  // -0 is 0, which every unsigned type holds.
  if (t == "u8") return (neg && n != 0) || n > 255;
  if (t == "u16") return (neg && n != 0) || n > 65535;
  if (t == "u32") return (neg && n != 0) || n >= ((unsigned __int128)1 << 32);
  return false;
}

// Integer-literal arithmetic (+, -, * and the signs, signed literals
// included) as a store into an integer computes it: in int64, a step past
// the range trapping, or wrapping where the overflow pragma says so. False
// for anything else; `overflow` is set when some step traps.
bool foldLiteralInts(const Node* e, int64_t& out, bool& overflow) {
  if (!e) return false;
  if (std::string lit = nimIntLiteral(e); !lit.empty()) {
    out = lit == "low(int64)" ? INT64_MIN : std::stoll(lit.substr(0, lit.size() - 4));
    return true;
  }
  if (e->kind() == nkUnary && (e->unOp() == uoNeg || e->unOp() == uoPos)) {
    int64_t x = 0;
    if (!foldLiteralInts(e->unOperand().get(), x, overflow)) return false;
    if (e->unOp() == uoPos) {
      out = x;
      return true;
    }
    if (__builtin_sub_overflow(int64_t(0), x, &out) && e->overflowMode != omWrap) overflow = true;
    return true;
  }
  if (e->kind() != nkBinary) return false;
  BinOp op = e->binOp();
  if (op != boAdd && op != boSub && op != boMul) return false;
  int64_t a = 0, b = 0;
  if (!foldLiteralInts(e->binL().get(), a, overflow) ||
      !foldLiteralInts(e->binR().get(), b, overflow))
    return false;
  bool o = op == boAdd   ? __builtin_add_overflow(a, b, &out)
           : op == boSub ? __builtin_sub_overflow(a, b, &out)
                         : __builtin_mul_overflow(a, b, &out);
  if (o && e->overflowMode != omWrap) overflow = true;
  return true;
}

std::string int64LiteralText(int64_t v) {
  if (v == INT64_MIN) return "low(int64)";
  return std::to_string(v) + "'i64";
}

}  // namespace

bool isInt64LiteralArith(const Node* n) {
  int64_t v = 0;
  bool over = false;
  return foldLiteralInts(n, v, over);
}

bool isHeldIntTypeName(const std::string& t) {
  for (const char* n : {"int", "i64", "i32", "i16", "i8", "u32", "u16", "u8", "byte"})
    if (t == n) return true;
  return false;
}

std::string heldIntWidthName(const std::string& t) { return t == "byte" ? "u8" : t; }

std::string intLetType(const CodegenCtx& ctx, const std::string& name) {
  if (auto it = ctx.fnLocals.find(name); it != ctx.fnLocals.end()) return it->second.intType;
  if (!ctx.intLets.empty() && ctx.analysis.lexicalLets.contains(name)) {
    auto it = ctx.intLets.find(name);
    return it == ctx.intLets.end() ? "" : it->second;
  }
  if (isIntGlobalHere(ctx, name)) return ctx.intGlobals.at(name);
  return "";
}

std::string retIntType(const Node* fn) {
  const TypeExpr* rt = fn->fnRetType().get();
  if (!rt || !rt->params.empty() || !(isHeldIntTypeName(rt->name) || rt->name == "bool")) return "";
  return rt->name == "int" || rt->name == "bool" ? "i64" : heldIntWidthName(rt->name);
}

std::string callIntType(const CodegenCtx& ctx, const Node* call) {
  if (!call || call->kind() != nkCall || call->callIsBuiltin() || ctx.intResultFns.empty())
    return "";
  auto it = ctx.intResultFns.find(call->callName());
  if (it == ctx.intResultFns.end() || ctx.voidFuncs.contains(call->callName())) return "";
  return it->second;
}

bool hasIntVars(const CodegenCtx& ctx) {
  if (!ctx.intLets.empty() || !ctx.intGlobals.empty() || !ctx.intResultFns.empty()) return true;
  if (ctx.hasIntDicts || ctx.hasIntFields) return true;
  for (const auto& [name, p] : ctx.fnLocals)
    if (!p.intType.empty()) return true;
  return false;
}

bool isIntGlobalHere(const CodegenCtx& ctx, const std::string& name) {
  return !ctx.intGlobals.empty() && ctx.intGlobals.contains(name) &&
         !ctx.analysis.lexicalLets.contains(name) && !ctx.fnLocals.contains(name);
}

std::string intVarIdent(CodegenCtx& ctx, const Node* at, const std::string& name) {
  if (isIntGlobalHere(ctx, name)) return globalIdent(ctx, name);
  if (auto it = ctx.fnLocals.find(name); it != ctx.fnLocals.end()) return it->second.ident;
  return letIdent(ctx, at, name);
}

std::string setFlagIdent(CodegenCtx& ctx, const std::string& name) {
  return uniqueNimIdent(ctx, "g", "\x1eset" + name, "g_" + name + "Set");
}

std::string intFrozenFlag(CodegenCtx& ctx, const Node* at, const std::string& name) {
  if (!ctx.frozenVars.contains(name)) return "";
  std::string flag = frozenFlagOf(intVarIdent(ctx, at, name));
  // A global's flag is the module's; a let's and a parameter's stand beside them.
  if (isIntGlobalHere(ctx, name) && ctx.declaredFrozenFlags.insert(flag).second)
    ctx.extraDecls.push_back("var " + flag + " = false");
  return flag;
}

std::string intFrozenCheck(CodegenCtx& ctx, const Node* at, const std::string& name) {
  std::string flag = intFrozenFlag(ctx, at, name);
  return flag.empty() ? "" : frozenStoreCheck(flag, name) + "; ";
}

void collectIntLets(CodegenCtx& ctx, const Node* program) {
  ctx.sourceName = program && !program->srcFile.empty() ? program->srcFile : "source";
  std::set<std::string> conflicting;
  walkPreOrder(program, [&](const Node* n) {
    if (n->kind() != nkLet || !n->declType()) return true;
    const TypeExpr* t = n->declType().get();
    const std::string& name = n->declName();
    if (!t->params.empty() || !isHeldIntTypeName(t->name) ||
        !ctx.analysis.nativeIntLets.contains(name))
      return true;
    std::string type = t->name;
    if (const std::string* inferred = ctx.analysis.nativeIntTypes.find(name)) type = *inferred;
    type = heldIntWidthName(type);
    auto [it, fresh] = ctx.intLets.emplace(name, type);
    if (!fresh && it->second != type) conflicting.insert(name);
    return true;
  });
  // A name declared at two widths keeps the general route (refused).
  for (const std::string& n : conflicting) ctx.intLets.erase(n);
  // Declared integer globals: `n: int = v` at any place of the program.
  conflicting.clear();
  walkPreOrder(program, [&](const Node* n) {
    if (n->kind() != nkAssign || !n->asgnDeclType() || !n->asgnTarget() ||
        n->asgnTarget()->kind() != nkVar)
      return true;
    const TypeExpr* t = n->asgnDeclType().get();
    const std::string& name = n->asgnTarget()->varName();
    if (ctx.analysis.lexicalLets.contains(name)) return true;
    if (!t->params.empty() || !isHeldIntTypeName(t->name) ||
        !ctx.analysis.nativeIntGlobals.contains(name)) {
      conflicting.insert(name);
      return true;
    }
    const std::string width = heldIntWidthName(t->name);
    auto [it, fresh] = ctx.intGlobals.emplace(name, width);
    if (!fresh && it->second != width) conflicting.insert(name);
    return true;
  });
  for (const std::string& n : conflicting) ctx.intGlobals.erase(n);
  // A global that is also an array, or a parameter's name somewhere, keeps
  // the general route.
  for (auto it = ctx.intGlobals.begin(); it != ctx.intGlobals.end();) {
    const VarInfo* g = ctx.analysis.globals.find(it->first);
    bool keep = g && g->kind != vkArray;
    for (const auto& [fname, info] : ctx.analysis.functions)
      for (const std::string& p : info.params)
        if (p == it->first) keep = false;
    it = keep ? std::next(it) : ctx.intGlobals.erase(it);
  }
}

int intWidthCode(const std::string& t) { return typeCode(heldIntWidthName(t)); }

int intCellCode(const CodegenCtx& ctx, const std::string& name) {
  std::string t = heldIntWidthName(intLetType(ctx, name));
  if (int code = typeCode(t); code != 0) return code;
  auto p = ctx.fnLocals.find(name);
  if (p == ctx.fnLocals.end() || p->second.intType.empty()) return -1;
  return t == "bool" ? 7 : 0;
}

std::string intSourceLoc(const CodegenCtx& ctx, const Node* at) {
  // The file by its base name, as the interpreter's messages name it.
  std::string_view f = at && !at->srcFile.empty() ? at->srcFile : ctx.sourceName;
  if (size_t slash = f.rfind('/'); slash != std::string_view::npos) f = f.substr(slash + 1);
  return nimStrLit(f) + ", " + std::to_string(at ? at->line : 0);
}

bool genIsIntExpr(const CodegenCtx& ctx, const Node* n) {
  return hasIntVars(ctx) && intTypedAt(ctx, n, 0) && mentionsIntOperand(ctx, n);
}

const Node* runDivisorDiv(const CodegenCtx& ctx, const Node* call) {
  const Node* d = intCallOperand(call);
  if (!d || !intInferOn() || !hasIntVars(ctx) || d->kind() != nkBinary || d->binOp() != boDiv ||
      isIntLiteralTree(d->binR().get()))
    return nullptr;
  const Node* l = d->binL().get();
  if (!isDigitsLiteral(l) && !genIsIntExpr(ctx, l)) return nullptr;
  return genIsIntExpr(ctx, d->binR().get()) ? d : nullptr;
}

bool countsAsIntHere(const CodegenCtx& ctx, const Node* n) {
  return hasIntVars(ctx) && countsAsInt(ctx, n, 0);
}

namespace {

bool isIntArith(const CodegenCtx& ctx, const Node* c) {
  NodeKind k = c->kind();
  return (k == nkBinary || k == nkUnary || k == nkCall || k == nkTernary) && genIsIntExpr(ctx, c);
}

// Reads a declared integer let or global (a parameter is neither).
bool mentionsIntLetOrGlobal(const CodegenCtx& ctx, const Node* n) {
  bool found = false;
  walkPreOrder(n, [&](const Node* c) {
    if (c->kind() == nkVar && !intLetType(ctx, c->varName()).empty() &&
        !ctx.fnLocals.contains(c->varName()))
      found = true;
    return !found;
  });
  return found;
}

}  // namespace

bool isIntValueHere(const CodegenCtx& ctx, const Node* n) {
  if (!n || !hasIntVars(ctx)) return false;
  if (n->kind() == nkVar) return !intLetType(ctx, n->varName()).empty();
  return isIntArith(ctx, n);
}

bool readsIntLetOrGlobalArith(const CodegenCtx& ctx, const Node* value) {
  if (!value || !hasIntVars(ctx)) return false;
  bool found = false;
  walkPreOrder(value, [&](const Node* c) {
    if (isIntArith(ctx, c) && mentionsIntLetOrGlobal(ctx, c)) found = true;
    return !found;
  });
  return found;
}

bool interpHoldsFloatGlobal(const CodegenCtx& ctx, const std::string& name) {
  const AnalysisResult& a = ctx.analysis;
  if (!intInferOn()) return false;
  // As the interpreter chooses its native float globals: published as a
  // float, no declared type, only ever a number, never read unset, no
  // literal past 2^53 in it, no special.
  const VarInfo* info = a.globals.find(name);
  if (!info || info->kind != vkScalar || !info->numericEligible || isNimSpecialVar(name) ||
      name == "NF" || a.lexicalLets.contains(name) || ctx.typedScalars.contains(name) ||
      ctx.intGlobals.contains(name))
    return false;
  return scalarReprOf(a, VarRef{"", name}) == rvFloat64 && !a.nativeIntTypes.contains(name) &&
         !a.nativeIntGlobals.contains(name) && !a.needsUninitSentinel.contains(name) &&
         !a.scalarUnsafeMagnitude.contains(fnVarKey("", name));
}

void collectFloatHeldGlobals(CodegenCtx& ctx,
                             const std::vector<std::pair<std::string, std::string>>& assigns) {
  const AnalysisResult& a = ctx.analysis;
  if (!intInferOn()) return;
  // Integer elements of a typed Dict make integer arithmetic too.
  if (ctx.intLets.empty() && ctx.intGlobals.empty() && a.intParams.empty() && a.intFuncs.empty() &&
      !ctx.hasIntDicts)
    return;
  for (const auto& [name, info] : a.globals) {
    (void)info;
    if (!interpHoldsFloatGlobal(ctx, name)) continue;
    bool named = false;
    for (const auto& [v, text] : assigns) named = named || v == name;
    if (named) continue;
    ctx.floatHeldGlobals.emplace(name,
                                 uniqueNimIdent(ctx, "g", std::string("\x1e") + "floatheld" + name,
                                                "g_" + name + "AsFloat"));
  }
  if (ctx.floatHeldGlobals.empty()) return;
  for (const auto& [name, flag] : ctx.floatHeldGlobals)
    ctx.extraDecls.push_back("var " + flag + " = true");
  // A name=value operand anywhere in the operands keeps the global boxed.
  ctx.extraDecls.push_back("proc ombrixOperandAssigns(name: string): bool =");
  ctx.extraDecls.push_back("  let argv = runtimeArgv()");
  ctx.extraDecls.push_back("  for i in 1 ..< int(runtimeArgc()):");
  ctx.extraDecls.push_back("    let s = toStr(arrGet(argv, $i))");
  ctx.extraDecls.push_back(
      "    if s.len > name.len and s[name.len] == '=' and s[0 ..< name.len] == name: return true");
  ctx.extraDecls.push_back("  false");
}

std::string floatHeldFlag(const CodegenCtx& ctx, const Node* target) {
  if (ctx.floatHeldGlobals.empty() || !target || target->kind() != nkVar) return "";
  const std::string& name = target->varName();
  if (ctx.fnLocals.contains(name)) return "";
  auto it = ctx.floatHeldGlobals.find(name);
  return it == ctx.floatHeldGlobals.end() ? "" : it->second;
}

std::vector<std::string> floatHeldFlagInits(const CodegenCtx& ctx) {
  std::vector<std::string> lines;
  for (const auto& [name, flag] : ctx.floatHeldGlobals)
    lines.push_back(flag + " = not ombrixOperandAssigns(" + nimStrLit(name) + ")");
  return lines;
}

namespace {

// A value that is a number whatever its operands hold: the forms of
// isNumberByForm (of the binary operators only the arithmetic ones), a
// compound store, a choice between such, a numeric built-in.
bool givesNumber(const Node* v) {
  if (!v) return false;
  switch (v->kind()) {
    case nkBinary:
      return v->binOp() <= boPow;
    case nkAssign:
      return v->asgnOp() != aoAssign || givesNumber(v->asgnValue().get());
    case nkTernary:
      return givesNumber(v->ternThen().get()) && givesNumber(v->ternElse().get());
    case nkCall: {
      static const std::set<std::string> numeric = {
          "length", "int", "sqrt", "exp", "log", "sin", "cos", "atan2", "rand", "index", "match"};
      return v->callIsBuiltin() && numeric.contains(v->callName());
    }
    default:
      return isNumberByForm(v);
  }
}

// An integer literal from 2^53 up keeps its digits (under a sign too).
bool holdsHugeLiteral(const Node* v) {
  bool hit = false;
  walkPreOrder(v, [&](const Node* n) {
    if (n->kind() == nkNumber && std::fabs(n->numVal()) >= 9007199254740992.0) hit = true;
    return !hit;
  });
  return hit;
}

// Every store into the name (a local of that name counted too) gives a
// number, and no for-in walks keys into it.
bool storesOnlyNumbers(const Node* program, const std::string& name) {
  bool ok = true;
  walkPreOrder(program, [&](const Node* n) {
    if (n->kind() == nkAssign && n->asgnTarget() && n->asgnTarget()->kind() == nkVar &&
        n->asgnTarget()->varName() == name && (!givesNumber(n) || holdsHugeLiteral(n)))
      ok = false;
    if (n->kind() == nkForIn && n->fiVar() == name) ok = false;
    return ok;
  });
  return ok;
}

}  // namespace

void collectNativeFloatGlobals(CodegenCtx& ctx, const Node* program) {
  const AnalysisResult& a = ctx.analysis;
  // A thread's copy starts at zero where the interpreter copies the value;
  // declared integers store exact int64 arithmetic that the boxed form keeps.
  if (ctx.hasThreadHatch || ctx.hasInProcHatch || !ctx.intLets.empty() || !ctx.intGlobals.empty() ||
      ctx.hasIntDicts)
    return;
  const bool shownOnlyOff = ctx.dialect == dlDorrik || implementsOperators(program);
  for (const auto& [name, info] : a.globals) {
    // A number everywhere, or one only shown as it stands (printed, a
    // subscript, a result), which the override companions keep.
    if (info.kind != vkScalar ||
        !(isNumericGlobal(a, name) || a.overrideGuardEligible.contains(name)) ||
        isNimSpecialVar(name) || name == "NF" || name == "SIGNAL" || a.lexicalLets.contains(name) ||
        a.nativeIntGlobals.contains(name) || a.nativeIntTypes.contains(name) ||
        ctx.typedScalars.contains(name) || ctx.floatHeldGlobals.contains(name) ||
        ctx.frozenVars.contains(name) || ctx.optionScalars.contains(name) ||
        ctx.keptCounters.contains(name) || ctx.nativeFloatRefused.contains(name))
      continue;
    // An integer literal at or past 2^53 keeps its digits only boxed.
    if (a.scalarUnsafeMagnitude.contains(fnVarKey("", name))) continue;
    // One the interpreter holds as a number itself; or, outside dorrik
    // and without operator implementations, one whose every store gives a
    // number by its form (the analyses do not follow every value into a
    // global: a call's, a struct's, a literal's exact digits).
    const ReprKind r = scalarReprOf(a, VarRef{"", name});
    const bool held = isNumericGlobal(a, name) && (r == rvFloat64 || r == rvInt64);
    if (!held && (shownOnlyOff || !storesOnlyNumbers(program, name))) continue;
    // In dorrik a call may build a struct of a function's name: one read
    // unset stays a value there.
    if (shownOnlyOff && a.needsUninitSentinel.contains(name)) continue;
    ctx.nativeFloatGlobals.insert(name);
  }
}

std::string nativeFloatInputStore(CodegenCtx& ctx, const std::string& name,
                                  const std::string& text) {
  const std::string g = globalIdent(ctx, name);
  return "(" + g + "_ovr = true; " + setFlagIdent(ctx, name) + " = true; " + g +
         "_ovrstr = " + text + "; " + g + " = toNum(newAwkValueFromField(" + g + "_ovrstr)))";
}

bool isNativeFloatGlobalHere(const CodegenCtx& ctx, const std::string& name) {
  if (ctx.nativeFloatGlobals.empty() || !ctx.nativeFloatGlobals.contains(name)) return false;
  return !ctx.fnLocals.contains(name) && !ctx.analysis.lexicalLets.contains(name) &&
         !ctx.fieldJit.jitFloatSlot.contains(name);
}

std::string intNarrowText(const CodegenCtx& ctx, const std::string& text, const std::string& type,
                          OverflowMode mode, const Node* at) {
  int code = typeCode(type);
  if (code == 0) return text;
  return "ombrixIntNormalize(" + text + ", " + std::to_string(code) + ", " +
         (mode == omWrap ? "1" : "0") + ", " + intSourceLoc(ctx, at) + ")";
}

std::string intGlobalInputStore(CodegenCtx& ctx, const std::string& name,
                                const std::string& boxed) {
  const std::string& type = ctx.intGlobals.at(name);
  // No node makes the store: the error names "source" and line 0. The
  // text is read as the interpreter's variable reads it from outside.
  Node at(nkVar);
  at.srcFile = "source";
  return globalIdent(ctx, name) + " = " +
         intNarrowText(ctx,
                       "ombrixIntOfOperand(" + boxed + ", " + std::to_string(typeCode(type)) + ")",
                       type, omTrap, &at) +
         "; " + setFlagIdent(ctx, name) + " = true";
}

std::string intResultBoxed(CodegenCtx& ctx, const Node* ret);

std::string toIntText(const GenResult& r) {
  return r.isFloat || r.isBool ? "ombrixClampInt(" + toFloatText(r) + ")"
                               : "ombrixIntSatFromValue(" + toBoxedText(r) + ")";
}

std::string intResultText(CodegenCtx& ctx, const Node* ret) {
  std::string boxed = intResultBoxed(ctx, ret);
  if (!ctx.nativeResultFuncs.contains(ctx.curFunc)) return boxed;
  // A native signature gives the int64 itself.
  static constexpr std::string_view kBox = "newAwkValue(";
  return boxed.substr(kBox.size(), boxed.size() - kBox.size() - 1);
}

namespace {

std::string intModExpr(const std::string& a, const std::string& b);

// Outside dorrik a declared int, i64 or bool result is computed in int64
// for the chains isIntReturnChain admits: any scalar variable, read
// exactly from its value, and calls of the program's functions.
bool isIntReturnChain(const CodegenCtx& ctx, const Node* e) {
  // A narrow let or global, or a call with a narrow or unsigned result, may
  // give its width to a step, which the interpreter then checks: such a
  // chain is left to it.
  auto leaf = [&](const Node* v) {
    if (v->kind() == nkCall) {
      auto def = ctx.fnDefs.find(v->callName());
      if (def == ctx.fnDefs.end()) return false;
      if (intChainCallTakesWidth(def->second))
        throw CodegenError("a narrow or unsigned integer call in an integer result");
      return true;
    }
    if (!v->varNsScope().empty() || v->varIsFuncRef()) return false;
    for (const auto* held : {&ctx.intLets, &ctx.intGlobals}) {
      auto it = held->find(v->varName());
      if (it != held->end() && isNarrowIntType(it->second))
        throw CodegenError("a narrow integer variable in an integer result");
    }
    return true;
  };
  auto dispatched = [&](BinOp op) { return hasTraitDispatch(ctx, op); };
  return ombrix::isIntReturnChain(e, leaf, dispatched);
}

// A call whose target declares an integer or bool result.
bool callsIntFunction(const CodegenCtx& ctx, const Node* call) {
  auto def = ctx.fnDefs.find(call->callName());
  const TypeExpr* rt = def == ctx.fnDefs.end() ? nullptr : def->second->fnRetType().get();
  return rt && rt->params.empty() && intOrBoolTypeName(rt->name);
}

// The chain's int64 text: each step checked (or wrapping) as the return
// would be, a variable read whole from its value, a number leaf truncated.
std::string intReturnChainText(CodegenCtx& ctx, const Node* e) {
  // Digits past int64 under a sign are the sign applied to their pattern.
  if (int64_t bits = 0; e->kind() == nkUnary && wideIntLiteralBits(e, bits))
    return "(" + int64LiteralText(bits) + ")";
  switch (e->kind()) {
    case nkNumber:
      return "(" + int64LiteralText(literalIntValue(e)) + ")";
    case nkVar:
      if (e->varIsBuiltinScalar()) break;
      return "ombrixIntFromValue(" + toBoxedText(genExpr(ctx, e)) + ", -3, 0, " +
             intSourceLoc(ctx, e) + ")";
    case nkCall:
      if (e->callIsBuiltin() || !callsIntFunction(ctx, e)) break;
      return "ombrixIntFromValue(" + toBoxedText(genExpr(ctx, e)) + ", -3, 0, " +
             intSourceLoc(ctx, e) + ")";
    case nkBinary: {
      BinOp op = e->binOp();
      if (op != boAdd && op != boSub && op != boMul && op != boMod) break;
      std::string a = intReturnChainText(ctx, e->binL().get());
      std::string b = intReturnChainText(ctx, e->binR().get());
      if (op == boMod) return intModExpr(a, b);
      return nativeIntOpCode(op, a, b, e->overflowMode, intSourceLoc(ctx, e));
    }
    default:
      break;
  }
  return "ombrixClampInt(" + toFloatText(genExpr(ctx, e)) + ")";
}

std::string intResultOf(CodegenCtx& ctx, const Node* ret, const Node* v);

}  // namespace

std::string intResultBoxed(CodegenCtx& ctx, const Node* ret) {
  const Node* v = ret->retVal().get();
  if (!v) return "newAwkValue(0'i64)";
  return intResultOf(ctx, ret, v);
}

namespace {

// The boxed result of the current integer function for v.
std::string intResultOf(CodegenCtx& ctx, const Node* ret, const Node* v) {
  const std::string& type = ctx.curRetIntType;
  // Digits past int64 in + - * %: the interpreter's integer return reads
  // them as their bit pattern, which only the chain text gives.
  const bool wideArm = v->kind() == nkTernary && (holdsWideIntLiteral(v->ternThen().get()) ||
                                                  holdsWideIntLiteral(v->ternElse().get()));
  if ((ctx.dialect != dlDorrik || holdsWideIntLiteral(v) || wideArm) && type == "i64") {
    auto def = ctx.fnDefs.find(ctx.curFunc);
    const Node* fn = def == ctx.fnDefs.end() ? nullptr : def->second;
    const TypeExpr* rt = fn ? fn->fnRetType().get() : nullptr;
    if (rt && (rt->name == "int" || rt->name == "i64" || rt->name == "bool") &&
        isIntReturnChain(ctx, v))
      return "newAwkValue(" + intReturnChainText(ctx, v) + ")";
    // Such a literal alone, or negated, is that pattern too.
    if (int64_t bits = 0;
        rt && (rt->name == "int" || rt->name == "i64") && wideIntLiteralBits(v, bits))
      return "newAwkValue(" + int64LiteralText(bits) + ")";
    // In a choice, the arm taken.
    if (rt && (rt->name == "int" || rt->name == "i64") && wideArm) {
      static constexpr std::string_view kBox = "newAwkValue(";
      auto unboxed = [&](const Node* arm) {
        std::string t = intResultOf(ctx, ret, arm);
        return t.substr(kBox.size(), t.size() - kBox.size() - 1);
      };
      std::string c = genBoolExpr(ctx, v->ternCond().get());
      std::string a = unboxed(v->ternThen().get());
      return "newAwkValue((if " + c + ": " + a + " else: " + unboxed(v->ternElse().get()) + "))";
    }
  }
  if (isDigitsLiteral(v) || (countsAsIntHere(ctx, v) && intTypedAt(ctx, v, 0)))
    return "newAwkValue(" + genCoerceToType(ctx, v, type, ret->overflowMode, TypeMode::fail, ret) +
           ")";
  GenResult r = genExpr(ctx, v);
  // A value that may hold text reads its digits whole (past int64: the
  // unsigned bit pattern), as the interpreter's integer return does.
  if (type == "i64" && !r.isFloat && !r.isBool)
    return "newAwkValue(ombrixIntFromValue(" + toBoxedText(r) + ", -1, 0, " +
           intSourceLoc(ctx, ret) + "))";
  if (type == "i64") return "newAwkValue(" + toIntText(r) + ")";
  std::string m = ret->overflowMode == omWrap ? "1" : "0";
  return "newAwkValue(" +
         intNarrowText(ctx,
                       "ombrixIntFromValue(" + toBoxedText(r) + ", " +
                           std::to_string(typeCode(type)) + ", " + m + ", " +
                           intSourceLoc(ctx, ret) + ")",
                       type, ret->overflowMode, ret) +
         ")";
}

}  // namespace

namespace {

// A left spine of integer + - * longer than this is written flat: one
// checked step inside the next nests as deep as the chain is long, which
// costs `nim c` time and memory quadratic in the depth.
constexpr size_t kIntChainRun = 64;

// The spine as one running int64, a step per link in the interpreter's
// order (the left operand, the right one, the check). A chain of names and
// literals at full width on one line, under one overflow rule, is a loop
// over a table of its terms, whose text grows by a few bytes a link; any
// other a statement per link. Empty when n heads no such spine.
std::string flatIntChain(CodegenCtx& ctx, const Node* n) {
  std::vector<const Node*> links;
  for (const Node* m = n; m && m->kind() == nkBinary; m = m->binL().get()) {
    BinOp op = m->binOp();
    if (op != boAdd && op != boSub && op != boMul) break;
    links.push_back(m);
  }
  if (links.size() <= kIntChainRun) return "";
  const Node* base = links.back()->binL().get();
  WidthChain type(ctx, base);
  std::string head = genIntExpr(ctx, base);
  const std::string loc = intSourceLoc(ctx, n);
  bool table = genNativeIntTypeOf(ctx, n) == "i64";
  for (size_t i = 0; table && i < links.size(); ++i) {
    const Node* r = links[i]->binR().get();
    table = links[i]->overflowMode == n->overflowMode && intSourceLoc(ctx, links[i]) == loc &&
            (isDigitsLiteral(r) || (r->kind() == nkVar && !intLetType(ctx, r->varName()).empty()));
  }
  if (table) {
    std::vector<std::string> terms;
    std::map<std::string, size_t> termAt;
    std::string keys, ops;
    for (size_t i = links.size(); i-- > 0;) {
      std::string t = genIntExpr(ctx, links[i]->binR().get());
      auto [at, added] = termAt.emplace(t, terms.size());
      if (added) terms.push_back(t);
      keys +=
          keys.empty() ? std::to_string(at->second) + "'i32" : ", " + std::to_string(at->second);
      BinOp op = links[i]->binOp();
      ops += op == boAdd ? '+' : op == boSub ? '-' : '*';
    }
    std::string list;
    for (const std::string& t : terms) list += (list.empty() ? "" : ", ") + t;
    return "ombrixIChain(" + head + ", [" + list + "], [" + keys + "], \"" + ops + "\", " +
           (n->overflowMode == omWrap ? "true" : "false") + ", " + loc + ")";
  }
  std::string acc = freshTemp(ctx, "iacc");
  std::string code = "(var " + acc + " = " + head;
  for (size_t i = links.size(); i-- > 0;) {
    const Node* link = links[i];
    const Node* r = link->binR().get();
    type.link(ctx, r);
    std::string b = genIntExpr(ctx, r);
    code += "; " + acc + " = " +
            intNarrowText(
                ctx,
                nativeIntOpCode(link->binOp(), acc, b, link->overflowMode, intSourceLoc(ctx, link)),
                type.t.empty() ? "i64" : type.t, link->overflowMode, link);
  }
  return code + "; " + acc + ")";
}

// Code that is no operand of the integer arithmetic being written for its
// value (a call, a condition) notes no remainder of its own there.
struct OutsideRemValue {
  CodegenCtx& ctx;
  std::string saved;
  explicit OutsideRemValue(CodegenCtx& c) : ctx(c), saved(std::move(c.remByZeroFlag)) {
    c.remByZeroFlag.clear();
  }
  ~OutsideRemValue() { ctx.remByZeroFlag = std::move(saved); }
};

// A remainder whose divisor may be zero among the integer operators of e
// (not inside calls or conditions).
bool hasRiskyRemainder(const Node* e) {
  std::vector<const Node*> work{e};
  while (!work.empty()) {
    const Node* n = work.back();
    work.pop_back();
    if (!n) continue;
    switch (n->kind()) {
      case nkBinary:
        if (n->binOp() == boMod && !isNonZeroIntLiteral(n->binR().get())) return true;
        work.push_back(n->binL().get());
        work.push_back(n->binR().get());
        break;
      case nkUnary:
        work.push_back(n->unOperand().get());
        break;
      case nkTernary:
        work.push_back(n->ternThen().get());
        work.push_back(n->ternElse().get());
        break;
      default:
        // int() takes its operand as an integer: a remainder by zero in it
        // is 0 there, no NaN for the value around it.
        break;
    }
  }
  return false;
}

// A remainder of two literals among the integer operators of e: outside
// dorrik its value is the doubles' one, which past 2^53 is not its int64
// step.
bool hasLiteralRemainder(const Node* e) {
  std::vector<const Node*> work{e};
  while (!work.empty()) {
    const Node* n = work.back();
    work.pop_back();
    if (!n) continue;
    if (n->kind() == nkUnary) {
      work.push_back(n->unOperand().get());
    } else if (n->kind() == nkBinary) {
      const Node* l = n->binL().get();
      const Node* r = n->binR().get();
      if (n->binOp() == boMod && l && r && l->kind() == nkNumber && r->kind() == nkNumber)
        return true;
      work.push_back(l);
      work.push_back(r);
    }
  }
  return false;
}

// The runtime's remainder is guarded: by 0, and of low(int64) by -1, it is 0.
std::string intModExpr(const std::string& a, const std::string& b) {
  return "ombrixIMod(" + a + ", " + b + ")";
}

}  // namespace

std::string intValueText(CodegenCtx& ctx, const Node* n) {
  // A remainder read as a value: the lowest int64 by -1 has no integer
  // remainder, and the interpreter's doubles give -0 there, as by zero NaN.
  // A literal divisor (never -1, which is a negation) keeps the integer form.
  if (n && n->kind() == nkBinary && n->binOp() == boMod && n->binR() &&
      n->binR()->kind() != nkNumber) {
    std::string flag = freshTemp(ctx, "remz");
    std::string a = freshTemp(ctx, "ma");
    std::string b = freshTemp(ctx, "mb");
    std::string la, lb;
    {
      OutsideRemValue scope(ctx);
      ctx.remByZeroFlag = flag;
      la = genIntExpr(ctx, n->binL().get());
      lb = genIntExpr(ctx, n->binR().get());
    }
    return "(var " + flag + " = false; let " + a + " = " + la + "; let " + b + " = " + lb +
           "; (if " + flag + " or " + b + " == 0: newAwkValue(-NaN) elif " + a +
           " == low(int64) and " + b + " == -1: newAwkValue(-0.0) else: newAwkValue(" + a +
           " mod " + b + ")))";
  }
  if (!hasRiskyRemainder(n)) return "";
  std::string flag = freshTemp(ctx, "remz");
  std::string v = freshTemp(ctx, "iv");
  std::string code;
  {
    OutsideRemValue scope(ctx);
    ctx.remByZeroFlag = flag;
    code = genIntExpr(ctx, n);
  }
  return "(var " + flag + " = false; let " + v + " = " + code + "; (if " + flag +
         ": newAwkValue(-NaN) else: newAwkValue(" + v + ")))";
}

std::string typedArithAsFloatBoxed(CodegenCtx& ctx, const Node* n) {
  if (!n || n->kind() != nkBinary || !intTypedAt(ctx, n, 0)) return "";
  if (std::string v = intValueText(ctx, n); !v.empty()) return "newAwkValue(toNum(" + v + "))";
  return "newAwkValue(float64(" + genIntExpr(ctx, n) + "))";
}

namespace {

// An operand the interpreter compares by its int64 steps: digit literals,
// declared integers and declared integer calls under +, -, *, % and the
// signs (not over the literal 0, the negative zero no integer holds). A
// choice is none, whatever its branches.
bool isStepOperand(const CodegenCtx& ctx, const Node* e, int depth) {
  if (!e || depth > kIntTypingDepth) return false;
  switch (e->kind()) {
    case nkNumber:
      return isDigitsLiteral(e);
    case nkVar:
      return intTypedAt(ctx, e, depth);
    case nkCall:
      return intTypedAt(ctx, e, depth);
    case nkUnary: {
      const Node* x = e->unOperand().get();
      if (e->unOp() == uoNot ||
          (e->unOp() == uoNeg && x && x->kind() == nkNumber && x->numVal() == 0))
        return false;
      return isStepOperand(ctx, x, depth + 1);
    }
    case nkBinary: {
      BinOp op = e->binOp();
      if (!isSpineLink(e) || (op == boMod && !intInferOn())) return false;
      return isStepOperand(ctx, e->binL().get(), depth + 1) &&
             isStepOperand(ctx, e->binR().get(), depth + 1);
    }
    default:
      return false;
  }
}

std::string stepOperandText(CodegenCtx& ctx, const Node* e) {
  if (e->kind() != nkNumber && intTypedAt(ctx, e, 0)) return genIntExpr(ctx, e);
  if (std::string lit = nimIntLiteral(e); !lit.empty()) return lit;
  std::string loc = intSourceLoc(ctx, e);
  if (e->kind() == nkUnary) {
    std::string x = stepOperandText(ctx, e->unOperand().get());
    if (e->unOp() == uoPos) return x;
    return nativeIntOpCode(boSub, "0'i64", x, e->overflowMode, loc);
  }
  std::string a = stepOperandText(ctx, e->binL().get());
  std::string b = stepOperandText(ctx, e->binR().get());
  if (e->binOp() == boMod) return "ombrixIMod(" + a + ", " + b + ")";
  return intNarrowText(ctx, nativeIntOpCode(e->binOp(), a, b, e->overflowMode, loc),
                       genNativeIntTypeOf(ctx, e), e->overflowMode, e);
}

}  // namespace

std::string intOfSignedStepsText(CodegenCtx& ctx, const Node* a) {
  if (!a || a->kind() != nkBinary || !intInferOn() || !hasIntVars(ctx) ||
      !isStepOperand(ctx, a, 0) || !mentionsIntOperand(ctx, a))
    return "";
  // A remainder may divide by zero, which no int64 holds.
  if (anyNode(a, [](const Node* c) { return c->kind() == nkBinary && c->binOp() == boMod; }))
    return "";
  return stepOperandText(ctx, a);
}

bool remIntCompareOperands(CodegenCtx& ctx, const Node* cmp, std::string& a, std::string& b) {
  a.clear();
  b.clear();
  const Node* l = cmp->binL().get();
  const Node* r = cmp->binR().get();
  if (!l || !r || !hasIntVars(ctx)) return false;
  // Under dorrik a remainder of literals beside a declared integer compares
  // exactly the general way; literals alone compare by their steps here.
  if (!hasRiskyRemainder(l) && !hasRiskyRemainder(r) &&
      ((ctx.dialect == dlDorrik && (mentionsIntOperand(ctx, l) || mentionsIntOperand(ctx, r))) ||
       (!hasLiteralRemainder(l) && !hasLiteralRemainder(r))))
    return false;
  if ((l->kind() == nkNumber && r->kind() == nkNumber) || !isStepOperand(ctx, l, 0) ||
      !isStepOperand(ctx, r, 0))
    return true;
  OutsideRemValue scope(ctx);
  a = stepOperandText(ctx, l);
  b = stepOperandText(ctx, r);
  return true;
}

std::string genIntExpr(CodegenCtx& ctx, const Node* n) {
  if (std::string lit = nimIntLiteral(n); !lit.empty() && isDigitsLiteral(n)) return lit;
  // A signed literal compared with an integer (comparesExactInts).
  if (n && n->kind() == nkUnary && !intTypedAt(ctx, n, 0))
    if (std::string lit = nimIntLiteral(n); !lit.empty()) return lit;
  if (isTypedIntElem(ctx, n, 0)) return typedIntElemText(ctx, n);
  if (isIntFieldRead(ctx, n)) return intFieldReadText(ctx, n);
  if (!intTypedAt(ctx, n, 0)) refuseNode(n, "an integer operand that is no integer");
  std::string loc = intSourceLoc(ctx, n);
  switch (n->kind()) {
    case nkVar:
      return snapshotReadAt(ctx, n, intVarIdent(ctx, n, n->varName()));
    case nkBinary: {
      if (std::string flat = flatIntChain(ctx, n); !flat.empty()) return flat;
      std::string a = genIntExpr(ctx, n->binL().get());
      std::string b = genIntExpr(ctx, n->binR().get());
      if (n->binOp() == boMod) {
        if (ctx.remByZeroFlag.empty() || isNonZeroIntLiteral(n->binR().get()))
          return intModExpr(a, b);
        return "ombrixIModNoting(" + a + ", " + b + ", " + ctx.remByZeroFlag + ")";
      }
      return intNarrowText(ctx, nativeIntOpCode(n->binOp(), a, b, n->overflowMode, loc),
                           genNativeIntTypeOf(ctx, n), n->overflowMode, n);
    }
    case nkUnary: {
      std::string e = genIntExpr(ctx, n->unOperand().get());
      if (n->unOp() == uoPos) return e;
      // 64-bit and never narrowed, as interpreted: -a of an i8
      // holding -128 is 128.
      return nativeIntOpCode(boSub, "0'i64", e, n->overflowMode, loc);
    }
    case nkCall: {
      // The procedure answers its declared integer boxed; its own
      // arithmetic is no part of this value.
      if (!callIntType(ctx, n).empty()) {
        OutsideRemValue outside(ctx);
        return "ombrixIntSatFromValue(" + genBoxedExpr(ctx, n) + ")";
      }
      // int() takes its operand as an integer: a remainder by zero in it
      // is 0, no NaN for the arithmetic around the call.
      OutsideRemValue outside(ctx);
      const Node* d = n->callArgs()[0].get();
      if (isIntLetStep(ctx, d)) {
        GenResult step = genExpr(ctx, d);
        if (!step.isInt) refuseNode(n, "an integer operand that is no integer");
        return step.code;
      }
      if (isOverIntChoice(d) && intTypedAt(ctx, d, 0))
        return "ombrixClampInt(awkInt(" + genFloatExpr(ctx, d) + "))";
      if (d->kind() != nkBinary || d->binOp() != boDiv) return genIntExpr(ctx, d);
      std::string a = genIntExpr(ctx, d->binL().get());
      // A negated literal divisor is its int64 literal.
      std::string b = nimIntLiteral(d->binR().get());
      return "ombrixIDiv(" + a + ", " + (b.empty() ? genIntExpr(ctx, d->binR().get()) : b) + ")";
    }
    case nkTernary: {
      std::string c;
      {
        OutsideRemValue outside(ctx);
        c = genBoolExpr(ctx, n->ternCond().get());
      }
      std::string a = genIntExpr(ctx, n->ternThen().get());
      return "(if " + c + ": " + a + " else: " + genIntExpr(ctx, n->ternElse().get()) + ")";
    }
    default:
      refuseNode(n, "an integer operand that is no integer");
  }
}

namespace {

// Exact int64 steps over digit literals, the first step past the range (in
// the order the operands run) kept for its trap; `huge` is set by a literal,
// a step or a result at or past 2^53, whose digits float64 would round.
struct LiteralFold {
  int64_t value = 0;
  const Node* overflowAt = nullptr;
  bool huge = false;
  // Every step is the integer the interpreter types: no step past the range
  // (wrapped either), no remainder by zero or of low(int64) by -1, no sign
  // over the literal 0 (the negative zero no integer holds).
  bool exact = true;
};

bool foldDigitLiterals(const Node* e, LiteralFold& f) {
  if (isDigitsLiteral(e)) {
    std::string lit = nimIntLiteral(e);
    f.value = std::stoll(lit.substr(0, lit.size() - 4));
    f.huge = f.huge || f.value >= (int64_t(1) << 53);
    return true;
  }
  if (e->kind() == nkUnary) {
    if (e->unOp() != uoNeg && e->unOp() != uoPos) return false;
    const Node* x = e->unOperand().get();
    if (!foldDigitLiterals(x, f)) return false;
    if (e->unOp() == uoNeg) {
      int64_t r = 0;
      bool o = __builtin_sub_overflow(int64_t(0), f.value, &r);
      if (o && e->overflowMode != omWrap && !f.overflowAt) f.overflowAt = e;
      f.exact = f.exact && !o && !(x->kind() == nkNumber && x->numVal() == 0);
      f.value = r;
    }
    return true;
  }
  if (e->kind() != nkBinary) return false;
  LiteralFold r;
  if (!foldDigitLiterals(e->binL().get(), f) || !foldDigitLiterals(e->binR().get(), r))
    return false;
  if (!f.overflowAt) f.overflowAt = r.overflowAt;
  f.huge = f.huge || r.huge;
  f.exact = f.exact && r.exact;
  const int64_t a = f.value, b = r.value;
  bool o = false;
  switch (e->binOp()) {
    case boAdd:
      o = __builtin_add_overflow(a, b, &f.value);
      break;
    case boSub:
      o = __builtin_sub_overflow(a, b, &f.value);
      break;
    case boMul:
      o = __builtin_mul_overflow(a, b, &f.value);
      break;
    case boMod:
      f.exact = f.exact && b != 0 && !(a == INT64_MIN && b == -1);
      f.value = (b == 0 || (a == INT64_MIN && b == -1)) ? 0 : a % b;
      break;
    default:
      return false;
  }
  f.exact = f.exact && !o;
  if (o && e->overflowMode != omWrap && !f.overflowAt) f.overflowAt = e;
  constexpr int64_t kExact = int64_t(1) << 53;
  f.huge = f.huge || o || f.value >= kExact || f.value <= -kExact;
  return true;
}

}  // namespace

bool isSignedIntZero(const CodegenCtx& ctx, const Node* n) {
  if (!n || n->kind() != nkUnary || (n->unOp() != uoNeg && n->unOp() != uoPos)) return false;
  LiteralFold f;
  return foldDigitLiterals(n, f) && f.exact && f.value == 0;
}

namespace {

bool foldsHugeLiterals(const CodegenCtx& ctx, const Node* n, LiteralFold& f) {
  if (!n || (n->kind() != nkBinary && n->kind() != nkUnary)) return false;
  // A sign over integer-literal arithmetic is an integer in every dialect;
  // the arithmetic alone only in dorrik.
  const bool signed_ = n->kind() == nkUnary && (n->unOp() == uoNeg || n->unOp() == uoPos) &&
                       n->unOperand() && n->unOperand()->kind() == nkBinary;
  // An operator implementation takes no part in digit literals' arithmetic:
  // they hold no struct.
  if (!signed_ && (ctx.dialect != dlDorrik ||
                   (!intTypedAt(ctx, n, 0) &&
                    !(ctx.hasOperatorImpls && isDigitsLiteralArith(n, writesNimInt)))))
    return false;
  return foldDigitLiterals(n, f) && f.huge;
}

// Operators and signs over digit literals and integer choices, one choice
// at least: a sign negates the chosen arm's exact integer.
bool choiceArithAt(const CodegenCtx& ctx, const Node* e, bool& choice) {
  if (!e) return false;
  if (isDigitsLiteral(e)) return true;
  if (e->kind() == nkTernary) {
    choice = true;
    return intTypedAt(ctx, e, 0);
  }
  if (e->kind() == nkUnary)
    return (e->unOp() == uoNeg || e->unOp() == uoPos) &&
           choiceArithAt(ctx, e->unOperand().get(), choice);
  if (e->kind() != nkBinary) return false;
  BinOp op = e->binOp();
  if (op != boAdd && op != boSub && op != boMul &&
      !(op == boMod && isNonZeroIntLiteral(e->binR().get())))
    return false;
  return choiceArithAt(ctx, e->binL().get(), choice) && choiceArithAt(ctx, e->binR().get(), choice);
}

}  // namespace

bool writesNimInt(const Node* literal) { return !nimIntLiteral(literal).empty(); }

bool isChoiceIntArith(const CodegenCtx& ctx, const Node* n) {
  if (ctx.dialect != dlDorrik || !n || (n->kind() != nkBinary && n->kind() != nkUnary))
    return false;
  bool choice = false;
  return choiceArithAt(ctx, n, choice) && choice && intTypedAt(ctx, n, 0);
}

bool isExactIntArith(const CodegenCtx& ctx, const Node* n) {
  LiteralFold f;
  return foldsHugeLiterals(ctx, n, f) || isChoiceIntArith(ctx, n);
}

bool isIntChoiceHere(const CodegenCtx& ctx, const Node* n) {
  return ctx.dialect == dlDorrik && n && n->kind() == nkTernary && intTypedAt(ctx, n, 0);
}

bool literalIntArithText(CodegenCtx& ctx, const Node* n, std::string& out) {
  if (LiteralFold f; foldsHugeLiterals(ctx, n, f)) {
    out = f.overflowAt ? "ombrixIntTrap(" + intSourceLoc(ctx, f.overflowAt) + ")"
                       : int64LiteralText(f.value);
    return true;
  }
  if (!isChoiceIntArith(ctx, n)) return false;
  out = genIntExpr(ctx, n);
  return true;
}

std::string genCoerceToType(CodegenCtx& ctx, const Node* x, const std::string& type,
                            OverflowMode mode, TypeMode typeMode, const Node* at) {
  if (!at) at = x;
  OverflowMode m = mode;
  if (typeMode == TypeMode::coerce || typeMode == TypeMode::warn) m = omWrap;
  const Node* v = x;
  if (x->kind() == nkCoerce) {
    if (x->coerceMode() == TypeMode::coerce || x->coerceMode() == TypeMode::warn) m = omWrap;
    v = x->coerceExpr().get();
    if (!v) refuseNode(x, "the conversion");
  }
  std::string loc = intSourceLoc(ctx, at);
  if (m == omTrap && intLiteralOutOfRange(v, type)) return "ombrixIntTrap(" + loc + ")";
  // A literal past int64 wraps as the interpreter binds it (digits wrapped,
  // a larger number -2^63).
  if ((type == "i64" || type == "int") && m == omWrap)
    if (std::optional<int64_t> w = wrappedI64Literal(v)) return int64LiteralText(*w);
  if (isDigitsLiteral(v) || (v->kind() == nkUnary && !nimIntLiteral(v).empty()))
    return intNarrowText(ctx, nimIntLiteral(v), type, m, at);
  if (intTypedAt(ctx, v, 0)) return intNarrowText(ctx, genIntExpr(ctx, v), type, m, at);
  // Literal arithmetic with a signed literal, which elsewhere computes in
  // float64, computes here in int64.
  int64_t folded = 0;
  bool over = false;
  if (foldLiteralInts(v, folded, over)) {
    if (over) return "ombrixIntTrap(" + loc + ")";
    return intNarrowText(ctx, int64LiteralText(folded), type, m, at);
  }
  std::string code = std::to_string(typeCode(type));
  std::string w = m == omWrap ? "1" : "0";
  GenResult r = genExpr(ctx, v);
  std::string conv =
      r.isFloat || r.isBool
          ? "ombrixIntFromDouble(" + toFloatText(r) + ", " + code + ", " + w + ", " + loc + ")"
          : "ombrixIntFromValue(" + toBoxedText(r) + ", " + code + ", " + w + ", " + loc + ")";
  return intNarrowText(ctx, conv, type, m, at);
}

}  // namespace ombrix
