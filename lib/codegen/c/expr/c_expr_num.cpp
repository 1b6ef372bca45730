// The numeric context: any expression as one C double. It is the spine of
// the emitter: native integers go through the integer context, strings,
// conditions and boxed values are converted with fixed shapes.
#include <cmath>
#include <optional>

#include <unordered_map>

#include "codegen/c/analysis/c_analysis.hpp"
#include "codegen/c/analysis/c_native.hpp"
#include "codegen/c/c_names.hpp"
#include "codegen/c/calls/c_builtins.hpp"
#include "codegen/c/cemit_error.hpp"
#include "codegen/c/cemit_state.hpp"
#include "codegen/c/expr/c_expr_internal.hpp"
#include "codegen/c/program/generate_c.hpp"
#include "codegen/c/stmt/c_field_batch.hpp"
#include "frontend/parse/arg_binding.hpp"
#include "frontend/registry/shown_names.hpp"
#include "frontend/tree/ast_walk.hpp"

namespace ombrix {

namespace {

// An integer parameter the inference found: the interpreter takes its
// remainder as a number's, whose zero keeps the dividend's sign.
bool isInferredIntParamVar(const Node* e, const LowerCtx& cx) {
  if (!e || e->kind() != nkVar) return false;
  const int* s = cx.localSlots.find(e->varName());
  return s && isIntParam(cx.fnName, size_t(*s), *cx.analysis) &&
         !isDeclaredIntParam(cx.fnName, size_t(*s), *cx.analysis);
}

const Node* argAt(const Node* call, size_t i) {
  const NodeList& args = call->callArgs();
  return i < args.size() ? args[i].get() : nullptr;
}

std::string pathReadNum(const Node* n, LowerCtx& cx) {
  const Node* a0 = argAt(n, 0);
  const Node* a1 = argAt(n, 1);
  if (a0->kind() == nkVar) {
    const std::string& v = a0->varName();
    std::string elem = nativeListElemType(v, cx.fnName, *cx.analysis);
    auto [kt, vt] = nativeMapTypes(v, cx.fnName, *cx.analysis);
    std::string h = vhSlotExpr(v, *cx.varSlots, cx.localSlots);
    if (isFloatTypeName(elem) && isNativeNumExpr(a1, cx))
      return "ombrix_list_float_get(" + h + ", " + emitIntOperand(a1, cx) + ")";
    if (isFloatTypeName(vt) && isIntDictKeyType(kt))
      return "ombrix_dict_int_float_get(" + h + ", " + emitDictIntKey(a1, cx) + ")";
    if (isFloatTypeName(vt) && kt == "str")
      return "ombrix_dict_str_float_get(" + h + ", " + strCtx(a1, cx) + ")";
  }
  std::string g = vHandle(a0, cx);
  if (a1->kind() == nkString)
    return orderedCall("ombrix_vh_num(ombrix_path1_get_str(",
                       {{"int", g, a0}, {"const char*", strCtx(a1, cx), a1}}, "))", cx);
  if (isNativeNumExpr(a1, cx))
    return orderedCall("ombrix_vh_num(ombrix_path1_get_num(",
                       {{"int", g, a0}, {"double", emitExpr(a1, cx), a1}}, "))", cx);
  return orderedCall("ombrix_path1_num(", {{"int", g, a0}, {"int", vHandle(a1, cx), a1}}, ")", cx);
}

std::string emitCallNum(const Node* n, LowerCtx& cx) {
  const std::string& name = n->callName();
  if (n->callIsBuiltin()) {
    checkBuiltinSupported(name);
    if (inNameList(numericBuiltinNames(), name)) return emitBuiltinCallNum(n, cx);
    // A regex value is a string whose number is 0, not its pattern's digits.
    if (name == "regex") return "ombrix_vh_num(" + vHandle(n, cx) + ")";
    if (inNameList(stringBuiltinNames(), name))
      return "ombrix_str_to_num(" + emitBuiltinCallStr(n, cx) + ")";
    if ((name == "get_path" || name == "GetPath") && n->callArgs().size() == 2 && !n->desugared)
      return pathReadNum(n, cx);
    return "ombrix_vh_num(" + vHandle(n, cx) + ")";
  }
  if (isNativeFunc(name)) return emitNativeNumCall(n, cx);
  return "ombrix_vh_num(" + vHandle(n, cx) + ")";
}

// Whether n passes a numeric reading on to its operands: arithmetic, a
// sign, a choice and the leaves.
bool carriesDoubles(const Node* n) {
  switch (n->kind()) {
    case nkNumber:
    case nkVar:
    case nkTernary:
      return true;
    case nkBinary:
      return n->binOp() <= boPow;
    case nkUnary:
      return n->unOp() == uoNeg || n->unOp() == uoPos;
    default:
      return false;
  }
}

// A choice read as a number: its condition is a truth of its own, each
// branch is lowered by `branch`.
template <class Branch>
std::string choiceNum(const Node* n, LowerCtx& cx, Branch branch) {
  std::string c;
  {
    DoubleArithScope own(false);
    c = cbool(n->ternCond().get(), cx);
  }
  std::string a = branch(n->ternThen().get());
  return "(" + c + " ? " + a + " : " + branch(n->ternElse().get()) + ")";
}

std::string ternaryNum(const Node* n, LowerCtx& cx) {
  return choiceNum(n, cx, [&](const Node* b) { return emitExpr(b, cx); });
}

std::string emitInNum(const Node* n, LowerCtx& cx) {
  const std::string& arr = n->inArr();
  if (arr == "ARGV" || arr == "ENVIRON")
    return "(double)" + specialArrayFn(arr, "in") + "(" + specialArrayKey(n->inIndices(), cx) + ")";
  checkNotUnsupportedBuiltin(arr);
  if (isValueElemBase(arr, cx)) return "(double)" + valueElemIn(arr, n->inIndices(), cx);
  std::string slot = arrSlotExpr(arr, cx);
  KeyShape shape = keyShapeOf(n->inIndices(), cx);
  std::string key = shapeKeyText(shape, n->inIndices(), cx);
  return "(double)" + emitArrayKeyCall("ombrix_a_in", slot, shape, key, "");
}

}  // namespace

std::string emitExpr(const Node* n, LowerCtx& cx) {
  if (!n) throw CEmitUnsupported("nil expression node");
  NodeKind k = n->kind();
  if (k == nkRange)
    throw CEmitUnsupported(
        "a first-class range value (lo..hi) is interp-only for now; run with --interp");
  if (k == nkVar && n->varIsFuncRef())
    throw CEmitUnsupported("using a named function ('" + shownName(n->varName()) +
                           "') as a first-class value is interp-only for now; run with --interp");
  // Doubles reach the operands of arithmetic only: a call, a comparison,
  // a subscript or a text computes its own operands as the interpreter
  // does.
  std::optional<DoubleArithScope> ownOperands;
  if (cemitState().intArithAsDoubles && !carriesDoubles(n)) ownOperands.emplace(false);
  if (isNativeIntExpr(n, cx.fnName, *cx.analysis, cx.localSlots)) {
    if (std::string d = doubleArithText(n, cx); !d.empty()) return d;
    // The branch taken is read as a number too.
    if (k == nkTernary && cemitState().intArithAsDoubles) return ternaryNum(n, cx);
    return "((double)(" + emitIntCtx(n, cx) + "))";
  }
  switch (k) {
    case nkNumber:
      return cDoubleLit(n->numVal());
    case nkString:
      return "ombrix_str_to_num(" + cStrLit(n->strVal()) + ")";
    case nkRegex:
    case nkMatch:
      return "(double)(" + cbool(n, cx) + ")";
    case nkVar:
      return emitVarExprNum(n, cx);
    case nkField: {
      const Node* f = n->fldExpr().get();
      if (f && f->kind() == nkNumber && f->numVal() == 0) return "ombrix_record_num()";
      if (std::string b = batchedFieldNum(n); !b.empty()) return b;
      return "ombrix_field_num(" + fieldNumText(f, cx) + ")";
    }
    case nkIndex:
      return emitIndexExprNum(n, cx);
    case nkBinary:
      return emitBinaryExprNum(n, cx);
    case nkConcat:
      return "ombrix_str_to_num(" + strCtx(n, cx) + ")";
    case nkUnary: {
      UnOp op = n->unOp();
      if (dispatchesUnaryAt(n, cx)) return "ombrix_vh_num(" + vHandle(n, cx) + ")";
      if (op == uoNot) return "(double)(" + cbool(n, cx) + ")";
      if (op == uoPos) return "(+(" + emitExpr(n->unOperand().get(), cx) + "))";
      return "(-(" + emitExpr(n->unOperand().get(), cx) + "))";
    }
    case nkPreIncr:
    case nkPreDecr:
    case nkPostIncr:
    case nkPostDecr:
      return emitIncrExprNum(n, cx);
    case nkAssign:
      return emitAssignExpr(n, cx);
    case nkTernary:
      return ternaryNum(n, cx);
    case nkIn:
      return emitInNum(n, cx);
    case nkCall:
      return emitCallNum(n, cx);
    case nkGetline:
      return emitGetlineExpr(n, cx);
    case nkGetval:
      return emitGetvalExpr(n, cx);
    case nkLambda:
    case nkInvoke:
    case nkCollectionLit:
    case nkHatch:
    case nkSlice:
      return "ombrix_vh_num(" + vHandle(n, cx) + ")";
    case nkCoerce:
      if (std::string h = coerceU64HandleC(n, cx); !h.empty()) return "ombrix_vh_num(" + h + ")";
      return coerceExprC(n, cx);
    case nkFieldAccess:
      return emitFieldAccessNum(n, cx);
    default:
      throw CEmitUnsupported("unsupported expression node: " + std::string(nodeKindName(k)));
  }
}

std::string emitVarExprNum(const Node* n, LowerCtx& cx) {
  const std::string& v = n->varName();
  checkNotUnsupportedBuiltin(v);
  if (const int* slot = cx.localSlots.find(v)) {
    if (isNativeNumLocal(v, cx.fnName, *cx.analysis, cx.localSlots))
      return nativeLocalCName(v, cx.localSlots);
    return "ombrix_l_num(" + std::to_string(*slot) + ")";
  }
  static const std::pair<std::string_view, std::string_view> kSpecials[] = {
      {"NR", "ombrix_nr()"},     {"NF", "ombrix_nf()"},         {"FNR", "ombrix_fnr()"},
      {"ARGC", "ombrix_argc()"}, {"RSTART", "ombrix_rstart()"}, {"RLENGTH", "ombrix_rlength()"},
  };
  if (int ts = textSpecialIndex(v); ts >= 0) return textSpecialNum(ts);
  for (const auto& [name, text] : kSpecials)
    if (v == name) return std::string(text);
  if (const int* slot = cx.varSlots->find(v)) {
    if (isNativeNumGlobal(v, *cx.analysis, *cx.varSlots)) return nativeGlobalCName(v, *cx.varSlots);
    return "ombrix_g_num(" + std::to_string(*slot) + ")";
  }
  throw CEmitUnsupported("unregistered scalar variable: " + v);
}

namespace {

const char* const kArithOps[] = {"+", "-", "*", "/"};

bool isArith(BinOp op) { return op == boAdd || op == boSub || op == boMul || op == boDiv; }

// Whether m is a `+ - * /` of the level of op (emitExpr writes it as a
// double unless it is integer arithmetic).
bool linksLevel(const Node* m, BinOp op, LowerCtx& cx) {
  if (!m || m->kind() != nkBinary || !isArith(m->binOp())) return false;
  bool additive = op == boAdd || op == boSub;
  bool mAdditive = m->binOp() == boAdd || m->binOp() == boSub;
  return additive == mAdditive && !hasTraitDispatchOp(m->binOp(), *cx.analysis);
}

// Links from which a chain of variable reads and numbers is written as a loop.
constexpr size_t kLoopChainLinks = 256;

// A long chain (top link first) whose terms are variable reads and numbers
// as a loop over a table of its distinct terms, a few bytes a link: the
// steps are the ones the flat expression takes, in its order, and reading a
// variable has no effect. Empty when a term has another kind.
std::string loopChainNum(const std::vector<const Node*>& links, LowerCtx& cx) {
  if (links.size() < kLoopChainLinks) return "";
  for (const Node* link : links) {
    NodeKind k = link->binR()->kind();
    if (k != nkVar && k != nkNumber) return "";
  }
  std::string acc = freshTemp("__ombrix_dacc");
  std::string s = "({ double " + acc + " = " + emitExpr(links.back()->binL().get(), cx) + "; ";
  ChainTable chain;
  for (auto it = links.rbegin(); it != links.rend(); ++it)
    chain.addLink(emitExpr((*it)->binR().get(), cx), kArithOps[(*it)->binOp()][0]);
  return chainLoopText(chain, "double", "d", s, acc, "/*-+", [&](char op, const std::string& term) {
    return acc + " " + op + " " + term;
  });
}

// A left-leaning chain of one level without effects ("a + b - c + ...") as
// one flat C expression, which C groups the same way: clang refuses more
// than 256 nested parentheses, and a long chain written one pair per link
// nests as deep as it is long. Empty when n heads no such chain.
std::string flatChainNum(const Node* n, LowerCtx& cx) {
  std::vector<const Node*> links{n};
  while (linksLevel(links.back()->binL().get(), n->binOp(), cx))
    links.push_back(links.back()->binL().get());
  // The integer links are the lowest ones: the chain ends above them.
  std::vector<const Node*> below(links.begin() + 1, links.end());
  std::vector<bool> ints = intTypedLinks(below, cx.fnName, *cx.analysis, cx.localSlots);
  size_t keep = 1;
  while (keep < links.size() && !ints[keep - 1]) ++keep;
  links.resize(keep);
  if (links.size() < 2 || mayHaveEffects(n, *cx.analysis)) return "";
  if (std::string loop = loopChainNum(links, cx); !loop.empty()) return loop;
  std::string s = "(" + emitExpr(links.back()->binL().get(), cx);
  for (auto it = links.rbegin(); it != links.rend(); ++it) {
    s += " ";
    s += kArithOps[(*it)->binOp()];
    s += " ";
    s += emitExpr((*it)->binR().get(), cx);
  }
  return s + ")";
}

}  // namespace

std::string emitBinaryExprNum(const Node* n, LowerCtx& cx) {
  BinOp op = n->binOp();
  if (op != boPow && op != boAnd && op != boOr && dispatchesOperatorAt(n, cx))
    return "ombrix_vh_num(" + vHandle(n, cx) + ")";
  const Node* l = n->binL().get();
  const Node* r = n->binR().get();
  // Operands of arithmetic that is no integer are read as numbers: under
  // dorrik, integer arithmetic among them is computed in doubles, as the
  // interpreter computes it.
  bool arith = op <= boPow;
  DoubleArithScope operands(
      arith && (cemitState().intArithAsDoubles || isDorrikFamily(cemitState().dialect)));
  switch (op) {
    case boAdd:
    case boSub:
    case boMul:
    case boDiv: {
      if (std::string flat = flatChainNum(n, cx); !flat.empty()) return flat;
      COperand a{"double", emitExpr(l, cx), l};
      COperand b{"double", emitExpr(r, cx), r};
      return orderedBinary(a, kArithOps[op], b, cx);
    }
    case boPow: {
      COperand a{"double", emitExpr(l, cx), l};
      COperand b{"double", emitExpr(r, cx), r};
      return orderedCall("pow(", {a, b}, ")", cx);
    }
    case boMod:
      // Both remainder shapes bind their operands in order themselves.
      // Outside dorrik two literals are the doubles they read as, whose
      // remainder past 2^53 is not the digits' one.
      if (!(!isDorrikOnly(cemitState().dialect) && l && r && l->kind() == nkNumber &&
            r->kind() == nkNumber) &&
          !isInferredIntParamVar(l, cx) && !isInferredIntParamVar(r, cx) &&
          isIntValuedExpr(l, cx.fnName, *cx.analysis, cx.localSlots) &&
          isIntValuedExpr(r, cx.fnName, *cx.analysis, cx.localSlots)) {
        std::string a = emitIntOperand(l, cx);
        return cNumIntModExpr(a, emitIntOperand(r, cx));
      } else {
        std::string a = emitExpr(l, cx);
        return cNumModExpr(a, emitExpr(r, cx));
      }
    case boLt:
    case boLe:
    case boGt:
    case boGe:
    case boEq:
    case boNe:
    case boAnd:
    case boOr:
      return "(double)(" + cbool(n, cx) + ")";
    case boBitAnd:
    case boBitOr:
      // The value form ends the run as the interpreter does.
      return "ombrix_vh_num(" + vHandle(n, cx) + ")";
    default:
      throw CEmitUnsupported("unsupported binary operator: " + std::string(binOpSymbol(op)));
  }
}

std::string cNumIntModExpr(const std::string& a, const std::string& b) {
  return "({ long long ombrix_mod_a = (" + a + "); long long ombrix_mod_b = (" + b +
         "); (ombrix_mod_b == 0 || (ombrix_mod_a == (-9223372036854775807LL - 1LL) && "
         "ombrix_mod_b == -1)) ? fmod((double)ombrix_mod_a, (double)ombrix_mod_b) : "
         "(double)(ombrix_mod_a % ombrix_mod_b); })";
}

// fmod's result by integer division where both operands are integral: the
// remainder takes the dividend's sign, so -8 % 4 is -0 as in the interpreter.
std::string cNumModExpr(const std::string& a, const std::string& b) {
  return "({ double ombrix_gmod_a = (" + a + "); double ombrix_gmod_b = (" + b +
         "); int ombrix_gmod_ok = (ombrix_gmod_a == trunc(ombrix_gmod_a) && ombrix_gmod_b == "
         "trunc(ombrix_gmod_b) && fabs(ombrix_gmod_a) < 9223372036854775808.0 && "
         "fabs(ombrix_gmod_b) < 9223372036854775808.0); long long ombrix_gmod_ai = "
         "ombrix_gmod_ok ? (long long)ombrix_gmod_a : 0LL; long long ombrix_gmod_bi = "
         "ombrix_gmod_ok ? (long long)ombrix_gmod_b : 1LL; (ombrix_gmod_ok && ombrix_gmod_bi "
         "!= 0 && !(ombrix_gmod_ai == (-9223372036854775807LL - 1LL) && ombrix_gmod_bi == "
         "-1)) ? copysign((double)(ombrix_gmod_ai % ombrix_gmod_bi), ombrix_gmod_a) : "
         "fmod(ombrix_gmod_a, "
         "ombrix_gmod_b); })";
}

namespace {

// The low bits a narrow integer type keeps of the int64 v, as a double: by
// masks, so no conversion is out of range; "" for any other type.
std::string narrowLowBitsC(std::string_view type, const std::string& v) {
  std::string mask, sign;
  if (type == "i32" || type == "u32") mask = "0xFFFFFFFFLL", sign = "0x80000000LL";
  if (type == "i16" || type == "u16") mask = "0xFFFFLL", sign = "0x8000LL";
  if (type == "i8" || type == "u8" || type == "byte") mask = "0xFFLL", sign = "0x80LL";
  if (mask.empty()) return {};
  std::string low = "((long long)(" + v + ") & " + mask + ")";
  if (type[0] == 'i') low = "((" + low + " ^ " + sign + ") - " + sign + ")";
  return "((double)" + low + ")";
}

}  // namespace

std::string coerceExprC(const Node* n, LowerCtx& cx) {
  const Node* inner = n->coerceExpr().get();
  TypeMode mode = n->coerceMode();
  // A native integer coerced to a narrow type keeps its low bits exactly,
  // past 2^53 too, where its double would give a neighbour's.
  const std::string& type = n->coerceTargetType();
  const bool narrowInt = !narrowLowBitsC(type, "0").empty() && inner &&
                         isNativeIntExpr(inner, cx.fnName, *cx.analysis, cx.localSlots);
  if (narrowInt && mode != TypeMode::warn && mode != TypeMode::fail)
    return narrowLowBitsC(type, emitIntCtx(inner, cx));
  // So does a value that may hold such an integer (a struct's field, a text
  // of digits): the runtime converts the value itself.
  const bool narrowValue =
      !narrowInt && !narrowLowBitsC(type, "0").empty() && inner && !isNativeNumExpr(inner, cx);
  if (narrowValue && mode != TypeMode::warn && mode != TypeMode::fail)
    return "ombrix_v_num_checked(ombrix_v_coerce_elem(" + vHandle(inner, cx) + ", " +
           cStrLit(type) + ", 0, \"\"), " + cStrLit(type) + ", 1, \"\")";
  if (mode == TypeMode::warn || mode == TypeMode::fail) {
    const Node* at = inner;
    if (!at || at->line < 1) at = n;
    std::string loc =
        " at line " + std::to_string(at->line) + ", column " + std::to_string(at->col);
    std::string how = ", " + cStrLit(n->coerceTargetType()) + ", " +
                      (mode == TypeMode::warn ? "1" : "0") + ", " + cStrLit(loc) + ")";
    // Its loss is judged on the integer itself, which the runtime's value
    // of it keeps whole.
    if (narrowInt)
      return "({ long long ombrix_cq = (" + emitIntCtx(inner, cx) +
             "); (ombrix_cq >= -9007199254740992LL && ombrix_cq <= 9007199254740992LL) ? "
             "ombrix_coerce_checked((double)ombrix_cq" +
             how + " : ombrix_v_num_checked(ombrix_v_coerce_elem(ombrix_v_int(ombrix_cq), " +
             cStrLit(type) + ", " + (mode == TypeMode::warn ? "1" : "2") + ", " + cStrLit(loc) +
             "), " + cStrLit(type) + ", 1, \"\"); })";
    if (narrowValue)
      return "ombrix_v_num_checked(ombrix_v_coerce_elem(" + vHandle(inner, cx) + ", " +
             cStrLit(type) + ", " + (mode == TypeMode::warn ? "1" : "2") + ", " + cStrLit(loc) +
             "), " + cStrLit(type) + ", 1, \"\")";
    // A collection or a struct has no number: the 0 it becomes is judged
    // as a loss first, as the interpreter judges it.
    std::string operand = isNativeNumExpr(inner, cx)
                              ? emitExpr(inner, cx)
                              : "ombrix_v_num_checked(" + vHandle(inner, cx) + how;
    return "ombrix_coerce_checked(" + operand + how;
  }
  return cemitWrapCoerce(n->coerceTargetType(), emitExpr(inner, cx));
}

// A u64 conversion works on the value, not its number: text digits past a
// double's reach convert whole, as the interpreter converts them.
std::string coerceU64HandleC(const Node* n, LowerCtx& cx) {
  const std::string& type = n->coerceTargetType();
  if (type != "u64" && type != "uint") return {};
  const Node* inner = n->coerceExpr().get();
  std::string h = vHandle(inner, cx);
  TypeMode mode = n->coerceMode();
  if (mode != TypeMode::warn && mode != TypeMode::fail) return "ombrix_v_coerce_u64(" + h + ")";
  const Node* at = inner && inner->line >= 1 ? inner : n;
  std::string loc = " at line " + std::to_string(at->line) + ", column " + std::to_string(at->col);
  return "ombrix_v_coerce_u64_checked(" + h + ", " + cStrLit(type) + ", " +
         (mode == TypeMode::warn ? "1" : "0") + ", " + cStrLit(loc) + ")";
}

std::string coerceElemHandleC(const Node* n, LowerCtx& cx) {
  if (!n || n->kind() != nkCoerce) return {};
  const std::string& type = n->coerceTargetType();
  if (type != "int" && type != "i64") return {};
  const Node* inner = n->coerceExpr().get();
  if (!inner) return {};
  std::string h = vHandle(inner, cx);
  TypeMode mode = n->coerceMode();
  if (mode != TypeMode::warn && mode != TypeMode::fail)
    return "ombrix_v_coerce_elem(" + h + ", " + cStrLit(type) + ", 0, \"\")";
  const Node* at = inner->line >= 1 ? inner : n;
  std::string loc = " at line " + std::to_string(at->line) + ", column " + std::to_string(at->col);
  return "ombrix_v_coerce_elem(" + h + ", " + cStrLit(type) + ", " +
         (mode == TypeMode::warn ? "1" : "2") + ", " + cStrLit(loc) + ")";
}

DoubleArithScope::DoubleArithScope(bool on) : saved(cemitState().intArithAsDoubles) {
  cemitState().intArithAsDoubles = on;
}
DoubleArithScope::DoubleArithScope(const Node* varAssign, LowerCtx& cx)
    : DoubleArithScope(isDorrikFamily(cemitState().dialect) &&
                       (varAssign->asgnOp() != aoAssign
                            ? !targetHeldAsInt(varAssign->asgnTarget()->varName(), cx)
                            : targetHeldAsDouble(varAssign->asgnTarget()->varName(), cx) &&
                                  !exactIntoInferredFloat(varAssign, cx))) {}
DoubleArithScope::~DoubleArithScope() { cemitState().intArithAsDoubles = saved; }

namespace {

// Pure arithmetic whose leaves may also be elements read by a plain
// subscript (a typed Dict's integers among them).
bool isPureArithOverElems(const Node* e) {
  if (!e) return false;
  switch (e->kind()) {
    case nkIndex: {
      if (e->idxIndices().size() != 1) return false;
      const Node* k = e->idxIndices()[0].get();
      return k && (k->kind() == nkString || k->kind() == nkNumber || k->kind() == nkVar);
    }
    case nkUnary:
      return (e->unOp() == uoNeg || e->unOp() == uoPos) &&
             isPureArithOverElems(e->unOperand().get());
    case nkBinary:
      return e->binOp() <= boPow && isPureArithOverElems(e->binL().get()) &&
             isPureArithOverElems(e->binR().get());
    case nkTernary:
      return isPureArithOverElems(e->ternThen().get()) && isPureArithOverElems(e->ternElse().get());
    default:
      return isPureArithExpr(e, true);
  }
}

std::string doubleArith(const Node* e, LowerCtx& cx) {
  switch (e->kind()) {
    case nkNumber:
      return cDoubleLit(e->numVal());
    case nkVar:
    case nkIndex:
      return emitExpr(e, cx);
    case nkTernary:
      return choiceNum(e, cx, [&](const Node* b) { return doubleArith(b, cx); });
    case nkUnary: {
      std::string x = doubleArith(e->unOperand().get(), cx);
      return e->unOp() == uoNeg ? "(-" + x + ")" : x;
    }
    default:
      break;
  }
  std::string a = doubleArith(e->binL().get(), cx);
  std::string b = doubleArith(e->binR().get(), cx);
  switch (e->binOp()) {
    case boAdd:
      return "(" + a + " + " + b + ")";
    case boSub:
      return "(" + a + " - " + b + ")";
    case boMul:
      return "(" + a + " * " + b + ")";
    case boDiv:
      return "(" + a + " / " + b + ")";
    case boMod:
      return "fmod(" + a + ", " + b + ")";
    default:
      return "pow(" + a + ", " + b + ")";
  }
}

}  // namespace

std::string doubleArithText(const Node* e, LowerCtx& cx) {
  if (!cemitState().intArithAsDoubles || !e || e->kind() == nkVar || e->kind() == nkIndex ||
      !isPureArithOverElems(e) || hasTraitDispatchOp(boAdd, *cx.analysis) ||
      hasTraitDispatchOp(boSub, *cx.analysis) || hasTraitDispatchOp(boMul, *cx.analysis) ||
      hasTraitDispatchOp(boMod, *cx.analysis))
    return "";
  return doubleArith(e, cx);
}

std::string cemitWrapCoerce(std::string_view typeName, const std::string& text) {
  std::string_view fn = coerceHelperName(typeName);
  if (fn.empty()) return text;
  return std::string(fn) + "(" + text + ")";
}

std::string fieldNumText(const Node* f, LowerCtx& cx, bool store) {
  if (f && f->kind() == nkNumber) {
    double v = f->numVal();
    if (v >= 0 && v <= 10000000 && v == std::floor(v)) return std::to_string(int64_t(v));
  }
  // A field's number is read as a number: arithmetic over an integer
  // parameter in doubles.
  DoubleArithScope doubles(isDorrikFamily(cemitState().dialect));
  return std::string(store ? "ombrix_field_store_index(" : "ombrix_field_index(") +
         emitExpr(f, cx) + ")";
}

}  // namespace ombrix
