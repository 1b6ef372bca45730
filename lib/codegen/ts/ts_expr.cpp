// Expressions: every value is an AwkVal at run time; numbers, strings and
// booleans stay native where the operator decides the type.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string_view>

#include "codegen/common/wide_literals.hpp"
#include "codegen/ts/ts_emitter.hpp"
#include "codegen/ts/ts_runtime.hpp"
#include "frontend/checks/operator_methods.hpp"
#include "frontend/infer/analysis_switches.hpp"
#include "frontend/registry/analysis_record.hpp"
#include "frontend/registry/shown_names.hpp"
#include "frontend/tree/ast_queries.hpp"
#include "frontend/tree/ast_walk.hpp"
#include "frontend/tree/int_type_names.hpp"
#include "runtime/system/capability.hpp"
#include "runtime/value/int_fit.hpp"
#include "runtime/value/value_number.hpp"

namespace ombrix {

namespace {

// The special variables that live in the prelude's RT object as text.
bool isRtStringVar(const std::string& n) {
  return n == "FS" || n == "OFS" || n == "ORS" || n == "RS" || n == "SUBSEP" || n == "CONVFMT" ||
         n == "OFMT";
}
bool isRtNumVar(const std::string& n) { return n == "RSTART" || n == "RLENGTH" || n == "ARGC"; }

}  // namespace

// Names of the prelude and of the host that user names must not take.
bool clashesWithPrelude(const std::string& id) {
  static const std::set<std::string> kTaken = {"RT",
                                               "RT_REC",
                                               "RT_TARGET",
                                               "AwkVal",
                                               "ombrix_main",
                                               "ombrix_run",
                                               "Math",
                                               "Number",
                                               "String",
                                               "Object",
                                               "Array",
                                               "Map",
                                               "Set",
                                               "BigInt",
                                               "console",
                                               "globalThis",
                                               "undefined",
                                               "NaN",
                                               "Infinity",
                                               "Symbol",
                                               "Promise",
                                               "Error",
                                               "RegExp",
                                               "JSON",
                                               "Date",
                                               "Uint8Array",
                                               "DataView",
                                               "ArrayBuffer",
                                               "setTimeout",
                                               "process",
                                               "Deno",
                                               "Bun",
                                               "eval",
                                               "arguments",
                                               "TsStruct",
                                               "TsFn",
                                               "Boolean",
                                               "Record",
                                               "TextEncoder",
                                               "TextDecoder",
                                               "ReadableStream",
                                               "AsyncIterable",
                                               "AsyncIterator",
                                               "AsyncGenerator",
                                               "Buffer",
                                               "require",
                                               "module",
                                               "exports",
                                               "isNaN",
                                               "isFinite",
                                               "parseInt",
                                               "parseFloat",
                                               "window",
                                               "document",
                                               "self",
                                               "name",
                                               "length",
                                               "status",
                                               "event",
                                               "top",
                                               "parent",
                                               "origin",
                                               "location",
                                               "history",
                                               "navigator",
                                               "screen",
                                               "frames",
                                               "close",
                                               "open",
                                               "print",
                                               "stop",
                                               "alert",
                                               "confirm",
                                               "prompt",
                                               "fetch"};
  if (id.rfind("rt_", 0) == 0 || id.rfind("Rt", 0) == 0 || id.rfind("__", 0) == 0) return true;
  return kTaken.count(id) != 0;
}

namespace {

// A double as TypeScript text, every bit kept; a negative one parenthesised.
std::string tsNumLit(double v) {
  if (std::isinf(v)) return v > 0 ? "Infinity" : "(-Infinity)";
  if (std::isnan(v)) return std::signbit(v) ? "RT_NAN_NEG" : "(-RT_NAN_NEG)";
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.17g", v);
  std::string s = buf;
  if (s[0] == '-') s = "(" + s + ")";
  return s;
}

}  // namespace

bool isCollectionType(const std::string& type) {
  return type == "List" || type == "Set" || type == "Queue" || type == "Deque" || type == "Dict";
}

bool isUncheckedType(const TypeExpr* t) {
  return t && (t->name == "Option" || t->name == "Result" || t->name == "Vec");
}

void TsEmitter::tsErr(const std::string& what, const Node* n) const {
  std::string msg = "--emit-ts: " + what;
  if (n && n->line > 0) msg += " (line " + std::to_string(n->line) + ")";
  throw TsEmitError(msg);
}

std::string TsEmitter::freshTsTemp() {
  std::string t = "__t" + std::to_string(++counter);
  if (owners.empty()) tsErr("a temporary outside any function has no TypeScript lowering", nullptr);
  owners.back().decls.push_back(t + ": any");
  return t;
}

std::string TsEmitter::globalIdent(const std::string& name) const {
  std::string id = tsSafeIdent(name);
  if (clashesWithPrelude(id) || fnNames.count(name)) id += "_";
  if (!taskGlobals) return id;
  // No class may have a field of that name.
  if (id == "constructor") id += "_";
  return "__awk_g." + id;
}

std::string TsEmitter::awaited(const std::string& x, bool bare) const {
  if (!taskGlobals) return bare ? "await " + x : "(await " + x + ")";
  return "__awk_g_at(__awk_g, await " + x + ")";
}

std::string TsEmitter::frozenFlag(const std::string& name) const {
  // Each task's own, with its globals.
  return (taskGlobals ? "__awk_g.__frozen_" : "__frozen_") + tsSafeIdent(name);
}

std::string TsEmitter::fnIdent(const std::string& name) const {
  std::string id = tsSafeIdent(name);
  if (clashesWithPrelude(id)) id += "_";
  return "f_" + id;
}

const TsLocal* TsEmitter::scoped(const std::string& name) const {
  for (auto it = scopes.rbegin(); it != scopes.rend(); ++it) {
    auto f = it->find(name);
    if (f != it->end()) return &f->second;
  }
  return nullptr;
}

std::string TsEmitter::localIdent(const std::string& name) const {
  if (const TsLocal* l = scoped(name)) return l->id;
  if (isRefParam(name)) return "l_" + tsSafeIdent(name) + ".v";
  return "l_" + tsSafeIdent(name);
}

bool TsEmitter::paramFrozen(const std::string& fn, const std::string& name) const {
  auto f = frozenParams.find(fn);
  return f != frozenParams.end() && f->second.count(name);
}

std::string TsEmitter::frozenParamFlag(const std::string& name) const {
  if (!curFn || scoped(name) || !paramFrozen(fnKey(curFn), name)) return "";
  const StrList& ps = curFn->fnParams();
  auto p = std::find(ps.begin(), ps.end(), name);
  size_t i = size_t(p - ps.begin());
  if (p == ps.end() || std::find(p + 1, ps.end(), name) != ps.end() ||
      !refMaker(fnKey(curFn), i).empty())
    return "";
  if (arrays.count(fnKey(curFn) + "\t" + name)) return "";
  return "l_" + tsSafeIdent(name) + "_frozen";
}

bool TsEmitter::isRefParam(const std::string& name) const {
  if (!curFn || scoped(name)) return false;
  const StrList& ps = curFn->fnParams();
  auto p = std::find(ps.rbegin(), ps.rend(), name);
  return p != ps.rend() && !refMaker(fnKey(curFn), size_t(ps.rend() - p - 1)).empty();
}

std::string TsEmitter::slotOf(const std::string& name) const {
  std::string flag;
  if (const TsLocal* l = scoped(name))
    flag = l->freezable ? l->id + "_frozen" : "";
  else if (isRefParam(name))
    return anyFreeze ? "(__f: boolean) => (__f && l_" + tsSafeIdent(name) + ".freezeSlot(), l_" +
                           tsSafeIdent(name) + ".frozen)"
                     : "";
  else if (isLocal(name))
    flag = frozenParamFlag(name);
  else if (frozenGlobals.count(name))
    flag = frozenFlag(name);
  return flag.empty() ? "" : "(__f: boolean) => (__f ? (" + flag + " = true) : " + flag + ")";
}

std::string TsEmitter::refMaker(const std::string& fn, size_t i) const {
  auto r = refParams.find(fn);
  return r == refParams.end() || i >= r->second.size() ? "" : r->second[i];
}

// The declared type of a variable in scope: a block-scoped one's, else a
// typed global's.
std::string TsEmitter::declaredType(const std::string& name) const {
  if (const TsLocal* l = scoped(name)) return l->type;
  if (isLocal(name)) return intParamType(name);
  auto g = globalTypes.find(name);
  return g == globalTypes.end() ? "" : g->second;
}

std::string intDigits(const std::string& digits) {
  bool neg = !digits.empty() && digits[0] == '-';
  std::string d = digits.substr(neg ? 1 : 0);
  size_t z = d.find_first_not_of('0');
  d = z == std::string::npos ? "0" : d.substr(z);
  return neg && d != "0" ? "-" + d : d;
}

std::string u64LiteralText(const Node* n) {
  const std::string u = u64LiteralDigitsOf(n);
  return u.empty() ? "" : "rt_strnum(\"" + u + "\")";
}

std::string bigintLiteral(const std::string& digits) { return "(" + intDigits(digits) + "n)"; }

// The narrow integer types hold their range exactly in a double.
const NarrowRange* narrowRange(const std::string& type) {
  static const std::map<std::string, NarrowRange> kNarrow = {{"i8", {"-128", "127"}},
                                                             {"i16", {"-32768", "32767"}},
                                                             {"i32", {"-2147483648", "2147483647"}},
                                                             {"u8", {"0", "255"}},
                                                             {"byte", {"0", "255"}},
                                                             {"u16", {"0", "65535"}},
                                                             {"u32", {"0", "4294967295"}}};
  auto it = kNarrow.find(type);
  return it == kNarrow.end() ? nullptr : &it->second;
}

// A number brought into a narrow range: trapping past it, or wrapping
// around it under the overflow pragma.
std::string TsEmitter::toWidth(const std::string& x, const NarrowRange& r, const Node* at) const {
  if (at && at->overflowMode == omWrap)
    return "rt_wrap_width(" + x + ", " + r.lo + ", " + r.hi + ")";
  return "rt_to_width(" + x + ", " + r.lo + ", " + r.hi + ", " + tsQuote(whereOf(at)) + ")";
}

// A value fitted to a declared integer type as a store that is no
// assignment fits it (rt_int_fit): a bigint.
std::string TsEmitter::intFit(const std::string& v, const std::string& type, const Node* at) const {
  IntType t = ombrix::intTypeOf(type);
  bool wrap = at && at->overflowMode == omWrap;
  return "rt_int_fit(" + v + ", " + std::to_string(t.bits) + ", " +
         (t.isSigned ? "true" : "false") + ", " + (t.fullWide ? "true" : "false") + ", " +
         (wrap ? "true" : "false") + ", " + tsQuote(whereOf(at)) + ")";
}

// a op b on two bigints: exact and trapping past the 64-bit range, or
// wrapping under the overflow pragma.
std::string TsEmitter::i64Op(char op, const std::string& a, const std::string& b,
                             const Node* at) const {
  if (at && at->overflowMode == omWrap) return "BigInt.asIntN(64, " + a + " " + op + " " + b + ")";
  const char* fn = op == '+' ? "rt_i64_add(" : op == '-' ? "rt_i64_sub(" : "rt_i64_mul(";
  return fn + a + ", " + b + ", " + tsQuote(whereOf(at)) + ")";
}

// The declared integer type an expression computes in, as the interpreter
// decides it: a variable's own type; for + - * and % the left operand's
// type, else the right one's, when both count as integers (a typed
// operand or an integer literal), "i64" for two literals. Outside dorrik
// only a program declaring an integer let or global types anything, and
// two literals stay numbers.
std::string TsEmitter::intTypeOf(const Node* n) const {
  if (!n) return "";
  const bool dorrik = dialect == dlDorrik;
  if (!dorrik && analysis.nativeIntLets.empty() && analysis.nativeIntGlobals.empty()) return "";
  auto isIntLit = [](const Node* x) {
    if (x->kind() != nkNumber) return false;
    const std::string& t = x->numText();
    return !t.empty() && t.find_first_not_of("0123456789") == std::string::npos;
  };
  auto combine = [&](const Node* l, const Node* r, const std::string& dflt) -> std::string {
    std::string lt = intTypeOf(l);
    if (lt.empty() && !isIntLit(l)) return "";
    std::string rt = intTypeOf(r);
    if (rt.empty() && !isIntLit(r)) return "";
    return !lt.empty() ? lt : !rt.empty() ? rt : dflt;
  };
  switch (n->kind()) {
    case nkVar: {
      const std::string& name = n->varName();
      std::string t = declaredType(name);
      // A narrow parameter holds its type's range too (under dorrik: the
      // other dialects hold no integer parameters, computing over them in
      // doubles).
      if (t.empty() && curFn && !scoped(name) && dorrik) {
        const TypeList& types = curFn->fnParamTypes();
        // A name given twice is its first parameter.
        for (size_t i = 0; i < curFn->fnParams().size() && i < types.size(); i++)
          if (curFn->fnParams()[i] == name) {
            if (types[i] && narrowRange(types[i]->name)) t = types[i]->name;
            break;
          }
      }
      return t == "int" || t == "i64" || narrowRange(t) ? t : "";
    }
    case nkFieldAccess:
      return isIntFieldRead(n) ? "i64" : "";
    case nkIndex: {
      // A Dict's integer elements take their declared type (a List's none).
      if (dialect != dlDorrik || n->idxIndices().size() != 1 || !n->idxNsScope().empty()) return "";
      const TsLocal* l = scoped(n->idxArr());
      if (!l || !l->pt || l->pt->name != "Dict" || l->pt->params.size() != 2) return "";
      const TypeExpr* v = l->pt->params[1].get();
      if (!v || !v->params.empty()) return "";
      return v->name == "int" || v->name == "i64" || narrowRange(v->name) ? v->name : "";
    }
    case nkUnary:
      return n->unOp() == uoNot ? "" : intTypeOf(n->unOperand().get());
    case nkBinary: {
      BinOp op = n->binOp();
      if (op != boAdd && op != boSub && op != boMul && op != boMod) return "";
      return combine(n->binL().get(), n->binR().get(), dorrik ? "i64" : "");
    }
    case nkTernary:
      return combine(n->ternThen().get(), n->ternElse().get(), "");
    case nkCall:
      // Without integer inference int() is untyped.
      if (const Node* d = intCallOperand(n); d && dialect == dlDorrik) {
        if (intInferOff()) return "";
        // int() of a narrow integer keeps its width, and its range with it.
        std::string t = intTypeOf(d);
        return t == "int" || t == "i64" || narrowRange(t) ? t : "";
      }
      if (std::string t = pathElemIntType(n); !t.empty()) return t;
      return callIntType(n);
    default:
      return "";
  }
}

bool TsEmitter::readsIntParam(const Node* e) const {
  if (dialect != dlDorrik || !curFn) return false;
  bool found = false;
  walkPreOrder(e, [&](const Node* c) {
    if (c->kind() == nkVar && !scoped(c->varName()) && !intParamType(c->varName()).empty())
      found = true;
    return !found;
  });
  return found;
}

// A value as a variable of the declared type holds it: text for str, a
// number for float, its integer part for int.
std::string TsEmitter::coerce(const std::string& type, const TsExpr& e, const Node* at,
                              bool wrapInt) const {
  if (type.empty() || type == "any" || type == "Option" || type == "Result" ||
      isCollectionType(type) || structs.count(type))
    return tsToVal(e);
  // A bytes variable holds a copy of a bytes value or the bytes of a text.
  if (type == "bytes") return "rt_bytes(" + tsToVal(e) + ")";
  if (type == "str") return tsToStr(e);
  if (type == "float" || type == "f64") return tsToNum(e);
  if (type == "f32") return "Math.fround(" + tsToNum(e) + ")";
  if (type == "bool") return "(" + tsToBool(e) + " ? 1 : 0)";
  if (type == "u64" || type == "uint") {
    // Digits past a double's kept. A result or a typed global's declaration
    // outside the range is the overflow error (unless the code wraps), a
    // later plain store keeps its value, anything else wraps into the range.
    const Node* fitAt = at && at->kind() == nkReturn && curFn                ? curFn->fnBody().get()
                        : at && at->kind() == nkAssign && at->asgnDeclType() ? at
                                                                             : nullptr;
    if (fitAt)
      return "rt_fit_u64(" + tsToVal(e) + ", " + tsQuote(whereOf(fitAt)) + ", " +
             (fitAt->overflowMode == omWrap ? "true" : "false") + ")";
    // (-v gives no node: a plain store too; so is the text a read stores.)
    if (!at || at->kind() == nkAssign || at->kind() == nkGetline || at->kind() == nkGetval)
      return tsToVal(e);
    return "rt_coerce_u64(" + tsToVal(e) + ")";
  }
  if (type == "int" || type == "i64") {
    if (e.ty == tyBig) return e.text;
    if (!e.intText.empty()) return bigintLiteral(e.intText);
    if (e.satInt) return "rt_i64_sat(" + e.text + ")";
    if (e.ty == tyNum && !e.text.empty() &&
        e.text.find_first_not_of("0123456789") == std::string::npos && e.text.size() < 16)
      return e.text + "n";
    // A line getline reads is the integer its text gives, saturated at the
    // range's ends, whatever the overflow mode.
    if (at && at->kind() == nkGetline) return "rt_i64_exact(" + tsToVal(e) + ")";
    // Past the 64-bit range a store traps, as in the interpreter, or wraps.
    if (wrapInt || (at && at->overflowMode == omWrap))
      return "rt_i64_store_wrap(" + tsToVal(e) + ")";
    return "rt_i64_store(" + tsToVal(e) + ", " + tsQuote(whereOf(at)) + ")";
  }
  if (const NarrowRange* r = narrowRange(type)) return toWidth(tsToNum(e), *r, at);
  tsErr("declarations of type " + type + " have no TypeScript lowering", at);
}

std::string TsEmitter::fnTypeName(const Node* fn, const TypeExpr* t) const {
  if (!t || isUncheckedType(t) || traits.count(t->name)) return "";
  if (fn)
    for (const TypeParam& g : fn->typeParams)
      if (g.name == t->name && t->params.empty()) return "";
  return t->name;
}

std::string TsEmitter::bareResult(const std::string& type) {
  if (type == "int" || type == "i64") return "0n";
  if (type == "bool" || type == "u64" || type == "uint" || narrowRange(type)) return "0";
  return "undefined";
}

// Where a run-time error points: the source file's base name (or
// "source") and line.
std::string TsEmitter::whereOf(const Node* at) const {
  std::string_view f = at && !at->srcFile.empty() ? std::string_view(at->srcFile) : "source";
  if (size_t slash = f.rfind('/'); slash != std::string_view::npos) f = f.substr(slash + 1);
  return std::string(f) + ":" + std::to_string(at ? at->line : 0);
}

bool TsEmitter::isLocal(const std::string& name) const {
  if (scoped(name)) return true;
  if (!curFn) return false;
  for (const std::string& p : curFn->fnParams())
    if (p == name) return true;
  return false;
}

bool TsEmitter::isArrayName(const std::string& name) const {
  if (const TsLocal* l = scoped(name)) return l->array;
  if (isLocal(name)) return arrays.count(fnKey(curFn) + "\t" + name) != 0;
  if (name == "ENVIRON" || name == "ARGV") return true;
  return isArrayGlobal(*this, name);
}

// In dorrik an int or i64 parameter holds an exact 64-bit integer for the
// whole call; elsewhere only its value on entry is converted. A bool one
// binds its argument's truth and is an int from then on.
std::string TsEmitter::intParamType(const std::string& name) const {
  const TypeExpr* t = dialect == dlDorrik ? paramType(name) : nullptr;
  if (!t) return "";
  if (t->name == "int" || t->name == "i64") return t->name;
  return t->name == "bool" ? "int" : "";
}

// Outside dorrik a declared int, i64 or bool result is computed in int64
// for the chains isIntReturnChain admits: any scalar variable, read exactly
// from its value, and calls of the program's functions.
bool TsEmitter::isIntReturnChain(const Node* e) const {
  auto leaf = [&](const Node* v) {
    if (v->kind() == nkCall) {
      const Node* def = calleeDef(v->callName(), v);
      if (!v->nsPath().empty() || structs.count(v->callName()) || !def) return false;
      // An unsigned 64-bit result is read by the interpreter as its bits:
      // such a chain is left to it.
      const TypeExpr* rt = def->fnRetType().get();
      if (rt && isU64TypeName(rt->name))
        tsErr("an unsigned integer call in the integer result of a function", v);
      return true;
    }
    const std::string& name = v->varName();
    return v->varNsScope().empty() && !v->varIsFuncRef() && !isArrayName(name);
  };
  auto dispatched = [&](BinOp op) {
    std::string_view word = operatorMethodName(op);
    return !word.empty() && fnNames.count("__trait_dispatch_" + std::string(word)) != 0;
  };
  return ombrix::isIntReturnChain(e, leaf, dispatched);
}

// The integer type the interpreter gives a part of such a chain: only in a
// program that declares an integer let or global, a declared variable's
// own type, a call's declared integer result, and for + - * and % the left
// operand's type, else the right one's, when both count as integers (a
// typed operand or an integer literal).
std::string TsEmitter::chainIntType(const Node* n) const {
  if (analysis.nativeIntLets.empty() && analysis.nativeIntGlobals.empty()) return "";
  switch (n->kind()) {
    case nkVar: {
      std::string t = declaredType(n->varName());
      return intTypeName(t) ? t : "";
    }
    case nkCall: {
      const Node* def = n->callIsBuiltin() ? nullptr : calleeDef(n->callName(), n);
      const TypeExpr* rt = def ? def->fnRetType().get() : nullptr;
      return rt && rt->params.empty() && intOrBoolTypeName(rt->name) ? rt->name : "";
    }
    case nkBinary: {
      BinOp op = n->binOp();
      if (op != boAdd && op != boSub && op != boMul && op != boMod) return "";
      auto counts = [&](const Node* k, std::string& t) {
        int64_t lit;
        t = chainIntType(k);
        return !t.empty() || parseIntLiteral(k, lit);
      };
      std::string lt, rt;
      if (!counts(n->binL().get(), lt) || !counts(n->binR().get(), rt)) return "";
      return !lt.empty() ? lt : rt;
    }
    default:
      return "";
  }
}

// Such a chain's bigint, its parts run left to right: each step checked
// (or wrapping) as the interpreter's and fitted to a narrow type the step
// has (chainIntType), a remainder by 0 giving 0; a variable read whole
// from its value, a call of an integer function its int64, any other part
// its number truncated and saturated (NaN 0).
std::string TsEmitter::intReturnChainText(const Node* e) {
  // Digits past int64 under a sign are the sign applied to their pattern.
  if (int64_t bits = 0; e->kind() == nkUnary && wideIntLiteralBits(e, bits))
    return "(" + std::to_string(bits) + "n)";
  switch (e->kind()) {
    case nkNumber:
      return "(" + std::to_string(literalIntValue(e)) + "n)";
    case nkVar: {
      if (e->varIsBuiltinScalar()) break;
      TsExpr v = emitTsExpr(e);
      if (v.ty == tyBig) return v.text;
      if (v.ty == tyNum) return "rt_i64_trunc(" + v.text + ")";
      return "rt_i64_exact(" + tsToVal(v) + ")";
    }
    case nkCall: {
      if (e->callIsBuiltin()) break;
      const Node* def = calleeDef(e->callName(), e);
      const TypeExpr* rt = def ? def->fnRetType().get() : nullptr;
      if (!rt || !rt->params.empty() || !intOrBoolTypeName(rt->name)) break;
      return "rt_i64_exact(" + tsToVal(emitTsExpr(e)) + ")";
    }
    case nkBinary: {
      BinOp op = e->binOp();
      if (op != boAdd && op != boSub && op != boMul && op != boMod) break;
      std::string a = intReturnChainText(e->binL().get());
      std::string b = intReturnChainText(e->binR().get());
      if (op == boMod) return "rt_i64_rem_step(" + a + ", " + b + ")";
      std::string r = i64Op(op == boAdd ? '+' : op == boSub ? '-' : '*', a, b, e);
      std::string t = chainIntType(e);
      return isNarrowIntType(t) ? intFit(r, t, e) : r;
    }
    default:
      break;
  }
  return "rt_i64_trunc(" + tsToNum(emitTsExpr(e)) + ")";
}

// The type a parameter of the current function is declared with (null for
// none).
const TypeExpr* TsEmitter::paramType(const std::string& name) const {
  if (!curFn) return nullptr;
  const TypeList& types = curFn->fnParamTypes();
  // A name given twice is its first parameter.
  for (size_t i = 0; i < curFn->fnParams().size() && i < types.size(); i++)
    if (curFn->fnParams()[i] == name) return types[i].get();
  return nullptr;
}

std::string TsEmitter::paramTypeName(const std::string& name) const {
  const TypeExpr* t = paramType(name);
  return t ? t->name : "";
}

// The narrow integer type a variable in scope is declared with (a let's, a
// parameter's or a global's), or "".
std::string TsEmitter::narrowVarType(const std::string& name) const {
  if (isLocal(name) && !scoped(name)) return narrowParamType(name);
  std::string t = declaredType(name);
  return narrowRange(t) ? t : "";
}

// A parameter declared with a narrow integer type: every store into it is
// fitted to that width, as the interpreter's integer parameter is.
std::string TsEmitter::narrowParamType(const std::string& name) const {
  const TypeExpr* t = dialect == dlDorrik ? paramType(name) : nullptr;
  return t && t->params.empty() && narrowRange(t->name) ? t->name : "";
}

// One element of a let declared a Dict of int or i64.
bool TsEmitter::isDictIntElem(const Node* x) const {
  if (dialect != dlDorrik || !x || x->kind() != nkIndex || x->idxIndices().size() != 1 ||
      !x->idxNsScope().empty())
    return false;
  const TsLocal* l = scoped(x->idxArr());
  if (!l || !l->pt || l->pt->name != "Dict" || l->pt->params.size() != 2) return false;
  const TypeExpr* v = l->pt->params[1].get();
  return v && v->params.empty() && (v->name == "int" || v->name == "i64");
}

bool TsEmitter::isIntFieldRead(const Node* x) const {
  // Where MakeStruct builds structs a slot need not hold the declared kind,
  // and the interpreter reads what it holds: the field stays a value there.
  if (dialect != dlDorrik || makesStructs || !x || x->kind() != nkFieldAccess) return false;
  const Node* t = x->faTarget().get();
  if (!t || t->kind() != nkVar || !t->varNsScope().empty() || t->varIsBuiltinScalar() ||
      t->varIsFuncRef() || !declaredType(t->varName()).empty())
    return false;
  // A narrow field keeps the 64-bit integer it is given: every signed width
  // reads as an i64.
  bool seen = false;
  for (const auto& [name, def] : structs) {
    const StrList& fields = def->structFields();
    const TypeList& types = def->structFieldTypes();
    for (size_t i = 0; i < fields.size(); i++) {
      if (fields[i] != x->faField()) continue;
      const TypeExpr* ty = i < types.size() ? types[i].get() : nullptr;
      if (!ty || !ty->params.empty() || !isIntFieldType(ty->name) || ty->name == "u64" ||
          ty->name == "uint")
        return false;
      seen = true;
    }
  }
  return seen;
}

// get_path(c, k) of a let declared a List or Dict of integers: the
// elements' integer type (a u64 one's none).
std::string TsEmitter::pathElemIntType(const Node* x) const {
  if (dialect != dlDorrik || !x || x->kind() != nkCall || !x->callIsBuiltin() ||
      x->callArgs().size() != 2 || (x->callName() != "get_path" && x->callName() != "GetPath"))
    return "";
  const Node* c = x->callArgs()[0].get();
  if (!c || c->kind() != nkVar || !c->varNsScope().empty()) return "";
  const TsLocal* l = scoped(c->varName());
  if (!l || !l->pt) return "";
  const TypeExpr* v = l->pt->name == "Dict" && l->pt->params.size() == 2   ? l->pt->params[1].get()
                      : l->pt->name == "List" && l->pt->params.size() == 1 ? l->pt->params[0].get()
                                                                           : nullptr;
  if (!v || !v->params.empty()) return "";
  return v->name == "int" || v->name == "i64" || narrowRange(v->name) ? v->name : "";
}

// Such a read of int or i64 elements: its int64 in arithmetic, as a Dict's
// element is; as text or a value what the collection holds ("" when absent).
bool TsEmitter::isIntPathRead(const Node* x) const {
  std::string t = pathElemIntType(x);
  return t == "int" || t == "i64";
}

// One element of a let declared a Dict or List of int or i64: its steps and
// integer compound stores are exact, saturating at the bounds.
bool TsEmitter::isInt64CollElem(const Node* x) const {
  if (dialect != dlDorrik || !x || x->kind() != nkIndex || x->idxIndices().size() != 1 ||
      !x->idxNsScope().empty())
    return false;
  const TsLocal* l = scoped(x->idxArr());
  if (!l || !l->pt) return false;
  const TypeExpr* v = l->pt->name == "Dict" && l->pt->params.size() == 2   ? l->pt->params[1].get()
                      : l->pt->name == "List" && l->pt->params.size() == 1 ? l->pt->params[0].get()
                                                                           : nullptr;
  return v && v->params.empty() && (v->name == "int" || v->name == "i64");
}

// A variable declared int or i64 always holds a bigint.
bool TsEmitter::holdsInt64(const std::string& name) const {
  std::string t = declaredType(name);
  return t == "int" || t == "i64";
}

bool TsEmitter::holdsCollection(const std::string& name) const {
  return name != "ENVIRON" && name != "ARGV" && !isArrayName(name);
}

std::string TsEmitter::varRead(const std::string& name, const Node* at) {
  Node var(nkVar);
  var.varName() = name;
  var.line = at ? at->line : 0;
  return emitTsExpr(&var).text;
}

std::string TsEmitter::collRead(const std::string& name, const Node* at) {
  const TsLocal* l = scoped(name);
  if (l && l->lambdaParam) return "rt_lam_coll(" + varRead(name, at) + ")";
  return varRead(name, at);
}

// A lambda parameter changed as a collection is checked before the
// subscripts run, as the interpreter refuses a scalar there first.
std::string TsEmitter::collCheckFirst(const std::string& name, const Node* at) {
  const TsLocal* l = scoped(name);
  return l && l->lambdaParam ? collRead(name, at) + ", " : "";
}

// A collection's subscript as a value: a sequence reads positions from
// numbers, a set compares members.
std::string TsEmitter::collKey(const NodeList& indices) {
  DoubleCtxScope ctx(doubleCtx, 0);
  if (indices.size() != 1)
    tsErr("several subscripts of a collection have no TypeScript lowering",
          indices.empty() ? nullptr : indices[0].get());
  return tsToVal(emitTsExpr(indices[0].get()));
}

// Several subscripts of a collection, each as a value, in order.
std::string TsEmitter::collKeys(const NodeList& indices) {
  DoubleCtxScope ctx(doubleCtx, 0);
  std::string s;
  for (size_t i = 0; i < indices.size(); i++)
    s += (i ? ", " : "") + tsToVal(emitTsExpr(indices[i].get()));
  return s;
}

static bool literalIntArith(const Node* x);

// The exact integer of literal arithmetic through a ?: (its bigint text t):
// a number that reads as its digits.
static TsExpr exactChoiceArith(const std::string& t) {
  TsExpr e{"Number(" + t + ")", tyNum};
  e.exact = true;
  e.bigText = t;
  return e;
}

// Whether arithmetic (+ - * % under signs) has a ?: among its operands.
static bool arithHasChoice(const Node* x) {
  switch (x->kind()) {
    case nkTernary:
      return true;
    case nkUnary:
      return x->unOp() != uoNot && arithHasChoice(x->unOperand().get());
    case nkBinary:
      return x->binOp() <= boMod && x->binOp() != boDiv &&
             (arithHasChoice(x->binL().get()) || arithHasChoice(x->binR().get()));
    default:
      return false;
  }
}

// A stored collection shares its storage with the place it came from; a
// literal is already fresh.
TsExpr TsEmitter::exactInt(const Node* src, const TsExpr& e) const {
  // Only the folded arithmetic itself: a negation of it stores its double,
  // as the interpreter computes it.
  if (e.exact && !e.bigText.empty()) return {e.bigText, tyBig};
  if (e.exact && src && src->kind() == nkUnary) return {bigintLiteral(e.intText), tyBig, e.intText};
  if (dialect != dlDorrik || !src || src->kind() != nkBinary || e.ty != tyNum || e.intText.empty())
    return e;
  // Compared as integers: 2^53 + 1 reads as 2^53 in a double.
  long long v = std::stoll(e.intText);
  const long long exact = 1LL << 53;
  // Steps past 2^53 may leave a small result the doubles miss.
  if (v >= -exact && v <= exact)
    return e.hugeArith ? TsExpr{"(" + e.intText + ")", tyNum, e.intText} : e;
  return {bigintLiteral(e.intText), tyBig, e.intText};
}

bool TsEmitter::ownHandle(const Node* src) const {
  switch (src->kind()) {
    case nkCollectionLit:
    case nkLambda:
    case nkRange:
    case nkField:
    case nkNumber:
    case nkString:
      return true;
    case nkCall: {
      const std::string& name = src->callName();
      // These hand back a handle of their own already.
      if (name == "__intent_set_path" || name == "__intent_copy") return true;
      if (src->callIsBuiltin()) {
        // A value collection built here is no one else's: sharing it again
        // would leave its count above one, and a value push on the variable
        // would copy instead of growing it.
        if (name == "ValueList" || name == "ValueDict") return true;
        // A value mutation of such a collection changes it where it is and
        // hands it back, still no one else's.
        const NodeList& args = src->callArgs();
        return (name == "ValuePush" || name == "ValueSetPath") && !args.empty() && args[0] &&
               ownHandle(args[0].get());
      }
      // So does a user function: its return shared what it returns, and the
      // call's own handle dies here, so a list it built is the store's alone.
      return !buildsStruct(src) && !externs.count(name) && calleeDef(name, src);
    }
    default:
      return false;
  }
}

bool TsEmitter::returnsOwnLocal(const Node* v) const {
  if (!v || v->kind() != nkVar || !curFn || lambdaDepth) return false;
  const std::string& name = v->varName();
  if (const TsLocal* l = scoped(name)) return !l->array;
  const StrList& ps = curFn->fnParams();
  auto p = std::find(ps.rbegin(), ps.rend(), name);
  if (p == ps.rend()) return false;
  const size_t i = size_t(ps.rend() - p - 1);
  const auto& modes = curFn->fnParamModes();
  const std::vector<size_t>& inout = inoutOf(fnKey(curFn));
  return !bindsCallerVar(i < modes.size() ? modes[i] : pmDefault) &&
         std::find(inout.begin(), inout.end(), i) == inout.end() &&
         refMaker(fnKey(curFn), i).empty() && !isArrayName(name);
}

std::string TsEmitter::shared(const Node* src, const TsExpr& e) const {
  if (e.ty != tyVal || !src || ownHandle(src)) return tsToVal(e);
  return "rt_share(" + e.text + ")";
}

// A literal's part as a value; a conversion the checks put around it to int
// or i64 keeps a wide integer text whole, as the collection's store does.
std::string TsEmitter::emitLitPart(const Node* e) {
  if (!e || e->kind() != nkCoerce || !e->coerceExpr() ||
      (e->coerceTargetType() != "int" && e->coerceTargetType() != "i64"))
    return tsToVal(emitTsExpr(e));
  const Node* inner = e->coerceExpr().get();
  std::string v = tsToVal(emitTsExpr(inner));
  std::string type = tsQuote(e->coerceTargetType());
  TypeMode mode = e->coerceMode();
  if (mode != TypeMode::warn && mode != TypeMode::fail)
    return "rt_coerce_elem(" + type + ", " + v + ", 0, \"\")";
  const Node* at = inner->line >= 1 ? inner : e;
  std::string where =
      " at line " + std::to_string(at->line) + ", column " + std::to_string(at->col);
  return "rt_coerce_elem(" + type + ", " + v + ", " + (mode == TypeMode::warn ? "1" : "2") + ", " +
         tsQuote(where) + ")";
}

TsExpr TsEmitter::emitCollectionLit(const Node* n) {
  static const char* kKinds[] = {"List", "Set", "Queue", "Deque"};
  if (n->collKind() == ckDict) {
    std::string pairs;
    const NodeList& ks = n->collKeys();
    const NodeList& vs = n->collValues();
    for (size_t i = 0; i < ks.size() && i < vs.size(); i++) {
      if (i) pairs += ", ";
      std::string k = emitLitPart(ks[i].get());
      pairs += "[" + k + ", " + emitLitPart(vs[i].get()) + "]";
    }
    return {"rt_dict([" + pairs + "])", tyVal};
  }
  if (n->collKind() > ckDeque) tsErr("this collection literal has no TypeScript lowering", n);
  std::string items;
  for (size_t i = 0; i < n->collElements().size(); i++)
    items += (i ? ", " : "") + emitLitPart(n->collElements()[i].get());
  return {"rt_coll(\"" + std::string(kKinds[n->collKind()]) + "\", rt_vals(" + items + "))", tyVal};
}

std::string TsEmitter::arrayRef(const std::string& name, const Node* at) {
  if (name == "ENVIRON") return "RT.ENVIRON";
  if (name == "ARGV") return "RT.ARGV";
  if (!isArrayName(name)) tsErr("'" + name + "' is used as an array but not known as one", at);
  if (isLocal(name)) return localIdent(name);
  return globalIdent(name);
}

std::string keptCounterRead(const std::string& name) {
  return std::string("RT_REC.counter(") + (name == "FNR" ? "true" : "false") + ")";
}

std::string TsEmitter::tsToNum(const TsExpr& e) const {
  // The counter is the number of the text it keeps (while the read is
  // still the read itself).
  if (!e.keptNum.empty() && e.text == keptCounterRead(e.keptNum == "RT_REC.FNR" ? "FNR" : "NR"))
    return e.keptNum;
  switch (e.ty) {
    case tyNum:
      return e.text;
    case tyBig:
      return "Number(" + e.text + ")";
    case tyBool:
      return "(" + e.text + " ? 1 : 0)";
    case tyStr:
      return "rt_parse_num(" + e.text + ")";
    default:
      return "rt_num(" + e.text + ")";
  }
}

// The text form under a number format: CONVFMT for conversions, OFMT for output.
static std::string textForm(const TsExpr& e, const char* fmt, const char* boxed) {
  switch (e.ty) {
    case tyStr:
      return e.text;
    case tyBool:
      return "(" + e.text + " ? \"1\" : \"0\")";
    case tyNum:
      return "rt_num_text(" + e.text + ", " + fmt + ")";
    case tyBig:
      if (!e.unset.empty()) return std::string(boxed) + "(" + e.unset + ")";
      return e.text + ".toString()";
    default:
      return std::string(boxed) + "(" + e.text + ")";
  }
}

// In dorrik integer literals combine exactly: as text, past 2^53 too, they
// are their digits. A lone literal whose double reaches 2^63 is that double,
// as the interpreter reads it; arithmetic over literals keeps its digits.
static bool exactDigits(Dialect d, const TsExpr& e) {
  if (!(d == dlDorrik || e.exact) || e.ty != tyNum || e.intText.empty()) return false;
  if (e.hugeArith) return true;
  const double v = std::fabs(std::stod(e.intText));
  return v >= 9007199254740992.0 && v < 9223372036854775808.0;
}

std::string TsEmitter::tsToStr(const TsExpr& e) const {
  if (e.exact && !e.bigText.empty()) return e.bigText + ".toString()";
  if (exactDigits(dialect, e)) return tsQuote(intDigits(e.intText));
  return textForm(e, "RT.CONVFMT", "rt_str");
}

std::string TsEmitter::tsToVal(const TsExpr& e) const {
  if (e.ty == tyBool) return "(" + e.text + " ? 1 : 0)";
  if (e.ty == tyBig && !e.unset.empty()) return e.unset;
  return e.text;
}

std::string TsEmitter::tsToBool(const TsExpr& e) const {
  // Literals fold, so that no condition compares two constants.
  const std::string& t = e.text;
  if (e.ty == tyStr && t.size() >= 2 && t.front() == '"' && t.find('"', 1) == t.size() - 1)
    return t.size() == 2 ? "false" : "true";
  if (e.ty == tyNum && !t.empty() && t.find_first_not_of("0123456789.e+-") == std::string::npos)
    return std::strtod(t.c_str(), nullptr) != 0 ? "true" : "false";
  switch (e.ty) {
    case tyBool:
      return e.text;
    // Widened first: an assignment of a literal has the literal's type,
    // which the checker will not compare with another constant.
    case tyNum:
      return "((" + e.text + " as number) !== 0)";
    case tyBig:
      return "((" + e.text + " as bigint) !== 0n)";
    case tyStr:
      return "((" + e.text + " as string) !== \"\")";
    default:
      return "rt_bool(" + e.text + ")";
  }
}

std::string TsEmitter::tsOutStr(const TsExpr& e) const {
  if (exactDigits(dialect, e) || (e.exact && !e.bigText.empty())) return tsToStr(e);
  return textForm(e, "RT.OFMT", "rt_ostr");
}

std::string TsEmitter::emitTsSubscriptKey(const NodeList& indices) {
  // A subscript's own arithmetic keeps its integer type.
  DoubleCtxScope ctx(doubleCtx, 0);
  if (indices.size() == 1) {
    TsExpr k = emitTsExpr(indices[0].get());
    k = exactInt(indices[0].get(), k);
    if (k.ty == tyStr) return k.text;
    return "rt_key(" + tsToVal(k) + ")";
  }
  std::string s = "[";
  for (size_t i = 0; i < indices.size(); i++) {
    if (i) s += ", ";
    s += tsToStr(emitTsExpr(indices[i].get()));
  }
  return s + "].join(RT.SUBSEP)";
}

std::string TsEmitter::regexOperand(const Node* n) {
  if (n->kind() == nkRegex) return tsQuote(n->reText());
  return tsToStr(emitTsExpr(n));
}

TsExpr TsEmitter::emitTsExpr(const Node* n) {
  switch (n->kind()) {
    case nkNumber: {
      // An integer literal past 2^53 that fits 64 bits keeps its digits, as
      // the interpreter prints it; arithmetic sees the double.
      // Leading zeros do not count: 09223372036854775807 is int64's largest.
      const std::string& text = n->numText();
      double v = std::fabs(n->numVal());
      bool digits = !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
      const std::string t = digits ? intDigits(text) : text;
      bool fits64 = digits && (t.size() < 19 || (t.size() == 19 && t <= "9223372036854775807"));
      std::string exact = fits64 ? t : "";
      if (v >= 9007199254740992.0 && v < 9223372036854775808.0 && fits64)
        return {"rt_exact_int(" + tsQuote(t) + ")", tyVal, exact};
      // Past int64 up to 2^64 - 1, the digits a u64 binds.
      if (v >= 9223372036854775808.0 && digits && t.size() >= 19 && !fits64 &&
          (t.size() < 20 || (t.size() == 20 && t <= "18446744073709551615")))
        return {"rt_wide_lit(" + tsQuote(t) + ")", tyVal, ""};
      return {tsNumLit(n->numVal()), tyNum, exact};
    }
    case nkString:
      return {tsQuote(n->strVal()), tyStr};
    case nkRegex:
      return {"rt_match_re(RT_REC.get0(), " + tsQuote(n->reText()) + ")", tyBool};
    case nkVar: {
      const std::string& name = n->varName();
      if (!n->varNsScope().empty()) tsErr("namespaced variables have no TypeScript lowering", n);
      if (n->varIsFuncRef()) return fnValue(name, n);
      if (isLocal(name)) {
        if (isArrayName(name)) tsErr("an array used as a value", n);
        if (holdsInt64(name)) return {"(" + localIdent(name) + " as bigint)", tyBig};
        return {localIdent(name), tyVal};
      }
      if (name == "NR" || name == "FNR") {
        // Text stored, or given by -v or an operand, is what the counter
        // prints until a record moves it; a record rule without getline
        // comes after the record read that moved it.
        if (assignsCounters || !inMain || anyGetline) {
          TsExpr e{keptCounterRead(name), tyVal};
          e.keptNum = "RT_REC." + name;
          return e;
        }
        return {"RT_REC." + name, tyNum};
      }
      if (name == "NF") return {"RT_REC.NF", tyNum};
      if (heldTexts.count(name)) return {"RT." + name + "_HELD", tyVal};
      if (isRtStringVar(name)) return {"RT." + name, tyStr};
      if (isRtNumVar(name)) return {"RT." + name, tyNum};
      if (name == "FILENAME") return {"RT_REC.FILENAME", tyStr};
      if (isArrayName(name) || fnNames.count(name)) tsErr("'" + name + "' used as a value", n);
      if (holdsInt64(name)) {
        std::string id = globalIdent(name);
        // Unset it is 0 to arithmetic, "" to text.
        if (unsetInts.count(name)) return {"((" + id + " ?? 0n) as bigint)", tyBig, "", id};
        return {"(" + id + " as bigint)", tyBig};
      }
      return {globalIdent(name), tyVal};
    }
    case nkField: {
      const Node* e = n->fldExpr().get();
      if (e->kind() == nkNumber && e->numVal() == 0) return {"RT_REC.value0()", tyVal};
      // A field's number is a number: integer arithmetic there is in doubles.
      DoubleCtxScope ctx(doubleCtx, 1);
      return {"RT_REC.field(" + tsToNum(emitTsExpr(e)) + ")", tyVal};
    }
    case nkIndex:
      if (!n->idxNsScope().empty()) tsErr("namespaced arrays have no TypeScript lowering", n);
      if (holdsCollection(n->idxArr())) {
        std::string c = collRead(n->idxArr(), n);
        // Several subscripts walk nested collections.
        if (n->idxIndices().size() > 1)
          return {"rt_get_path(" + c + ", " + collKeys(n->idxIndices()) + ")", tyVal};
        std::string read = "rt_celem(" + c + ", " + collKey(n->idxIndices()) + ")";
        // An element of a Dict of integers is its int64 in arithmetic; as
        // text or a value it is what the Dict holds (nothing when absent).
        if (isDictIntElem(n)) return {"rt_i64_sat(" + read + ")", tyBig, "", read};
        return {read, tyVal};
      }
      return {arrayRef(n->idxArr(), n) + ".ref(" + emitTsSubscriptKey(n->idxIndices()) + ")",
              tyVal};
    case nkIn:
      if (!n->inNsScope().empty()) tsErr("namespaced arrays have no TypeScript lowering", n);
      if (holdsCollection(n->inArr())) {
        std::string c = collRead(n->inArr(), n);
        return {"rt_cin(" + c + ", " + collKey(n->inIndices()) + ")", tyBool};
      }
      return {arrayRef(n->inArr(), n) + ".has(" + emitTsSubscriptKey(n->inIndices()) + ")", tyBool};
    case nkCollectionLit:
      return emitCollectionLit(n);
    case nkLambda:
      return emitTsLambda(n);
    case nkInvoke: {
      std::string callee = tsToVal(emitTsExpr(n->invCallee().get()));
      return invoke(callee, n->invArgs(), n->invArgNames(), n);
    }
    case nkCoerce: {
      const Node* inner = n->coerceExpr().get();
      TsExpr v = emitTsExpr(inner);
      // A u64 takes the value itself: digits past a double's are kept.
      const bool u64 = n->coerceTargetType() == "u64" || n->coerceTargetType() == "uint";
      // So does a narrow integer given a value that may be an int64 past
      // 2^53: it keeps that integer's low bits.
      const bool exact =
          !u64 && narrowRange(n->coerceTargetType()) && v.ty != tyNum && v.ty != tyBool;
      std::string x = u64 || exact ? tsToVal(v) : tsToNum(v);
      std::string type = tsQuote(n->coerceTargetType());
      TypeMode mode = n->coerceMode();
      if (mode != TypeMode::warn && mode != TypeMode::fail)
        return u64     ? TsExpr{"rt_coerce_u64(" + x + ")", tyVal}
               : exact ? TsExpr{"rt_coerce_num_v(" + type + ", " + x + ")", tyNum}
                       : TsExpr{"rt_coerce_num(" + type + ", " + x + ")", tyNum};
      const Node* at = inner && inner->line >= 1 ? inner : n;
      std::string where =
          " at line " + std::to_string(at->line) + ", column " + std::to_string(at->col);
      std::string how =
          std::string(mode == TypeMode::warn ? "true" : "false") + ", " + tsQuote(where) + ")";
      // A collection or a struct has no number: the 0 it becomes is judged
      // as a loss first, as the interpreter judges it.
      if (u64) return {"rt_coerce_u64_let_checked(" + type + ", " + x + ", " + how, tyVal};
      if (exact) return {"rt_coerce_checked_v(" + type + ", " + x + ", " + how, tyNum};
      if (v.ty == tyVal) x = "rt_num_checked(" + tsToVal(v) + ", " + type + ", " + how;
      return {"rt_coerce_checked(" + type + ", " + x + ", " + how, tyNum};
    }
    case nkFieldAccess: {
      std::string o = tsToVal(emitTsExpr(n->faTarget().get()));
      std::string read = "rt_fget(" + o + ", " + tsQuote(n->faField()) + ")";
      // A signed integer field is its int64 in arithmetic and comparisons
      // (an absent one's 0, as the interpreter counts it); as text or a
      // value it is what the slot holds.
      if (isIntFieldRead(n)) return {"rt_i64_sat(" + read + ")", tyBig, "", read};
      return {read, tyVal};
    }
    case nkBinary: {
      BinOp op = n->binOp();
      // Only arithmetic reads its operands as numbers: a comparison, a
      // condition or a concatenation takes integer arithmetic as its value,
      // int64 with the overflow.
      if (op == boAnd || op == boOr) {
        DoubleCtxScope ctx(doubleCtx, 0);
        std::string l = cond(n->binL().get());
        std::string r = cond(n->binR().get());
        return {"(" + l + (op == boAnd ? " && " : " || ") + r + ")", tyBool};
      }
      if (std::optional<TsExpr> c = remIntCompare(n)) return *c;
      if (computedAsNumbers(n)) return numExpr(n);
      if (dialect == dlDorrik && op <= boMod && op != boDiv && doubleCtx == 0) {
        // Compared, or an operand of arithmetic that is no integer, it is
        // the double.
        if (std::string t = literalChoiceArith(n); !t.empty()) return exactChoiceArith(t);
      }
      // Arithmetic that is no integer computes the integer arithmetic over
      // an int parameter below it in doubles, as the interpreter does.
      // Such doubles (2) also keep a narrow type's arithmetic below from
      // trapping, as the interpreter computes all of it as numbers.
      int doubles = 0;
      if (op <= boPow) doubles = intTypeOf(n).empty() && readsIntParam(n) ? 2 : doubleCtx;
      TsExpr l, r;
      {
        DoubleCtxScope ctx(doubleCtx, doubles);
        l = emitTsExpr(n->binL().get());
        r = emitTsExpr(n->binR().get());
      }
      // With operator implementations in the program a struct on the left
      // dispatches to them; arithmetic the integer rules type holds none.
      if (operatorImpls && l.ty == tyVal && op != boPow && intTypeOf(n).empty())
        return overloaded(n, l, r);
      return binaryOp(n, std::move(l), r);
    }
    case nkConcat: {
      // A long chain is one flat list: a sum as deep as the chain would
      // overflow the checker's stack.
      DoubleCtxScope ctx(doubleCtx, 0);
      std::vector<const Node*> parts;
      const Node* c = n;
      for (; c->kind() == nkConcat; c = c->catL().get()) parts.push_back(c->catR().get());
      bool flat = parts.size() > 64;
      std::string s = (flat ? "[" : "(") + tsToStr(emitTsExpr(c));
      for (size_t i = parts.size(); i-- > 0;)
        s += (flat ? ", " : " + ") + tsToStr(emitTsExpr(parts[i]));
      return {s + (flat ? "].join(\"\")" : ")"), tyStr};
    }
    case nkUnary: {
      // A negated integer literal past 2^53 keeps its digits too, down to -2^63.
      if (const Node* o = n->unOperand().get(); n->unOp() == uoNeg && o->kind() == nkNumber) {
        const std::string& text = o->numText();
        bool digits = !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
        const std::string t = digits ? intDigits(text) : text;
        if (digits && std::fabs(o->numVal()) >= 9007199254740992.0 &&
            (t.size() < 19 || (t.size() == 19 && t <= "9223372036854775808")))
          return {"rt_exact_int(" + tsQuote("-" + t) + ")", tyVal, "-" + t};
      }
      if (computedAsNumbers(n)) {
        TsExpr e = numExpr(n->unOperand().get());
        TsExpr r{n->unOp() == uoNeg ? "(-" + tsToNum(e) + ")" : tsToNum(e), tyNum};
        r.satInt = true;
        return r;
      }
      // A sign over dorrik literal arithmetic with a ?: in it negates the
      // chosen arm's exact integer, as 0 - (c ? a : b) does.
      if (dialect == dlDorrik && n->unOp() != uoNot && !operatorImpls && doubleCtx == 0)
        if (std::string t = literalChoiceArith(n); !t.empty()) return exactChoiceArith(t);
      TsExpr e;
      {
        // A negation's operand is a condition, not arithmetic.
        DoubleCtxScope ctx(doubleCtx, n->unOp() == uoNot ? 0 : doubleCtx);
        e = emitTsExpr(n->unOperand().get());
      }
      // A struct operand goes to its negation's implementation.
      if (operatorImpls && e.ty == tyVal && n->unOp() != uoPos) {
        std::string impl = operatorImpl(n->unOp() == uoNot ? "lnot" : "neg", n);
        if (impl != "null") {
          std::string t = freshTsTemp();
          std::string plain =
              n->unOp() == uoNot ? "(!rt_bool(" + t + ") ? 1 : 0)" : "(-rt_num(" + t + "))";
          return {"(" + t + " = " + e.text + ", " + t + " instanceof RtStruct ? " + impl + "(" + t +
                      ") : " + plain + ")",
                  tyVal};
        }
      }
      if (n->unOp() == uoNot) return {"(!" + tsToBool(e) + ")", tyBool};
      // Computed in doubles the sign is the double's: -0 stays -0.
      if (n->unOp() == uoNeg && e.ty == tyBig && doubleCtx == 2)
        return {"(-Number(" + e.text + "))", tyNum};
      if (n->unOp() == uoNeg && e.ty == tyBig)
        return {n->overflowMode == omWrap
                    ? "BigInt.asIntN(64, -" + e.text + ")"
                    : "rt_i64_neg(" + e.text + ", " + tsQuote(whereOf(n)) + ")",
                tyBig};
      if (n->unOp() == uoNeg && e.ty == tyVal && e.text.rfind("rt_i64_mod(", 0) == 0)
        return {"rt_i64_neg_val(" + e.text + ", " + tsQuote(whereOf(n)) + ")", tyVal};
      // A sign over integer-literal arithmetic is an integer value in every
      // dialect.
      const bool overArith = n->unOperand()->kind() == nkBinary && isHugeIntLiteralArith(n) &&
                             e.ty == tyNum && !e.intText.empty();
      // Past the 64-bit range that integer is the overflow error.
      const bool overflows = n->unOperand()->kind() == nkBinary && !e.bigText.empty();
      if (n->unOp() == uoNeg) {
        TsExpr r{"(-" + tsToNum(e) + ")", tyNum,
                 e.intText.empty() || e.intText[0] == '-' ? "" : "-" + e.intText};
        r.exact = overArith && !r.intText.empty();
        r.hugeArith = r.exact;
        if (overflows) {
          r.exact = true;
          r.bigText = "rt_i64_neg(" + e.bigText + ", " + tsQuote(whereOf(n)) + ")";
        }
        return r;
      }
      // +literal past 2^53 is the literal, digits and all; + of a native
      // integer is that integer, as the interpreter keeps it.
      if (n->unOperand()->kind() == nkNumber && e.ty == tyVal && !e.intText.empty()) return e;
      if (e.ty == tyBig) return e;
      TsExpr r{"(+" + tsToNum(e) + ")", tyNum, e.intText};
      r.exact = overArith;
      r.hugeArith = overArith;
      if (overflows) {
        r.exact = true;
        r.bigText = e.bigText;
      }
      return r;
    }
    case nkTernary: {
      std::string c;
      {
        DoubleCtxScope ctx(doubleCtx, 0);
        c = cond(n->ternCond().get());
      }
      TsExpr a = emitTsExpr(n->ternThen().get());
      TsExpr b = emitTsExpr(n->ternElse().get());
      // A 64-bit integer choice is a bigint whichever arm runs: the other
      // arm's literal or narrow integer joins it, so that arithmetic over
      // the choice stays exact and traps as the interpreter's does.
      if ((a.ty == tyBig) != (b.ty == tyBig)) {
        const std::string t = intTypeOf(n);
        if (t == "i64" || t == "int") {
          auto asBig = [&](const Node* x, const TsExpr& e) -> std::string {
            if (e.ty == tyBig) return e.text;
            if (x->kind() == nkNumber && !e.intText.empty()) return bigintLiteral(e.intText);
            if (e.ty == tyNum && !intTypeOf(x).empty()) return "BigInt(" + e.text + ")";
            return "";
          };
          std::string x = asBig(n->ternThen().get(), a);
          std::string y = asBig(n->ternElse().get(), b);
          if (!x.empty() && !y.empty()) return {"(" + c + " ? " + x + " : " + y + ")", tyBig};
        }
      }
      // A branch of exact integer-literal arithmetic is its integer value
      // in place of the choice.
      if (exactDigits(dialect, a) || exactDigits(dialect, b)) {
        auto exactVal = [&](const TsExpr& e) {
          return exactDigits(dialect, e) ? bigintLiteral(e.intText) : tsToVal(e);
        };
        return {"(" + c + " ? " + exactVal(a) + " : " + exactVal(b) + ")", tyVal};
      }
      if (a.ty == b.ty) return {"(" + c + " ? " + a.text + " : " + b.text + ")", a.ty};
      return {"(" + c + " ? " + tsToVal(a) + " : " + tsToVal(b) + ")", tyVal};
    }
    case nkMatch: {
      std::string s = tsToStr(emitTsExpr(n->matchL().get()));
      std::string re = regexOperand(n->matchR().get());
      std::string t = "rt_match_re(" + s + ", " + re + ")";
      return {n->matchNeg() ? "(!" + t + ")" : t, tyBool};
    }
    case nkAssign:
      return emitAssign(n);
    case nkPreIncr:
    case nkPreDecr:
    case nkPostIncr:
    case nkPostDecr:
      return emitIncDec(n);
    case nkCall:
      return call(n);
    case nkGetline:
      return emitGetline(n);
    case nkGetval:
      return emitGetval(n);
    case nkHatch:
      return hatch(n);
    case nkSlice: {
      // b[lo:hi]: a view of the same bytes.
      std::string b = tsToVal(emitTsExpr(n->sliceTarget().get()));
      std::string lo = tsToNum(emitTsExpr(n->sliceStart().get()));
      return {
          "rt_bytes_slice(" + b + ", " + lo + ", " + tsToNum(emitTsExpr(n->sliceEnd().get())) + ")",
          tyVal};
    }
    default:
      return emitTsExprMore(n);
  }
}

// Integer-literal arithmetic the interpreter computes as an integer
// wherever it stands: + - * % of decimal literals under signs.
static bool literalIntArith(const Node* x) {
  switch (x->kind()) {
    case nkNumber: {
      // Leading zeros do not count: 09223372036854775807 is int64's largest.
      int64_t v;
      return parseIntLiteral(x, v);
    }
    case nkUnary:
      if (x->unOp() == uoNot) return false;
      // -0 is the double's negative zero.
      if (x->unOp() == uoNeg && x->unOperand()->kind() == nkNumber && x->unOperand()->numVal() == 0)
        return false;
      return literalIntArith(x->unOperand().get());
    case nkBinary: {
      BinOp op = x->binOp();
      return (op == boAdd || op == boSub || op == boMul || op == boMod) &&
             literalIntArith(x->binL().get()) && literalIntArith(x->binR().get());
    }
    default:
      return false;
  }
}

std::string TsEmitter::literalChoiceArith(const Node* n) {
  auto choice = [](const Node* x) {
    while (x->kind() == nkUnary && x->unOp() != uoNot) x = x->unOperand().get();
    return x->kind() == nkTernary;
  };
  if (n->kind() == nkUnary ? !arithHasChoice(n->unOperand().get())
                           : !choice(n->binL().get()) && !choice(n->binR().get()))
    return "";
  if (intTypeOf(n).empty() || !isHugeIntLiteralArith(n)) return "";
  // The chosen branch takes the ?:'s place; a sign negates its exact
  // integer.
  std::function<std::string(const Node*)> big = [&](const Node* x) -> std::string {
    switch (x->kind()) {
      case nkNumber:
        return literalIntArith(x) ? bigintLiteral(x->numText()) : "";
      case nkUnary: {
        const Node* o = x->unOperand().get();
        if (x->unOp() == uoNot) return "";
        if (!literalIntArith(o) && !arithHasChoice(o)) return "";
        std::string v = big(o);
        if (v.empty() || x->unOp() == uoPos) return v;
        if (o->kind() == nkNumber) return "BigInt.asIntN(64, -" + v + ")";
        return "rt_i64_neg(" + v + ", " + tsQuote(whereOf(x)) + ")";
      }
      case nkBinary: {
        BinOp op = x->binOp();
        if (op != boAdd && op != boSub && op != boMul && op != boMod) return "";
        std::string a = big(x->binL().get());
        std::string b = big(x->binR().get());
        if (a.empty() || b.empty()) return "";
        if (op == boMod) {
          // By a literal that is not zero only: a remainder by zero is NaN.
          const Node* r = x->binR().get();
          if (r->kind() != nkNumber || r->numVal() == 0) return "";
          return "(" + a + " % " + b + ")";
        }
        return i64Op(op == boAdd ? '+' : op == boSub ? '-' : '*', a, b, x);
      }
      case nkTernary: {
        std::string c;
        {
          DoubleCtxScope ctx(doubleCtx, 0);
          c = cond(x->ternCond().get());
        }
        std::string a = big(x->ternThen().get());
        std::string b = big(x->ternElse().get());
        if (a.empty() || b.empty()) return "";
        return "(" + c + " ? " + a + " : " + b + ")";
      }
      default:
        return "";
    }
  };
  return big(n);
}

// The interpreter's arithmetic spine of an expression: signs, arithmetic
// operators and the branches of a ?:, whose steps it computes alike.
template <class Visit>
static bool anyOnArithSpine(const Node* root, Visit&& visit) {
  std::vector<const Node*> work{root};
  while (!work.empty()) {
    const Node* x = work.back();
    work.pop_back();
    if (!x) continue;
    if (visit(x)) return true;
    switch (x->kind()) {
      case nkUnary:
        if (x->unOp() != uoNot) work.push_back(x->unOperand().get());
        break;
      case nkBinary:
        if (x->binOp() <= boPow) {
          work.push_back(x->binR().get());
          work.push_back(x->binL().get());
        }
        break;
      case nkTernary:
        work.push_back(x->ternElse().get());
        work.push_back(x->ternThen().get());
        break;
      default:
        break;
    }
  }
  return false;
}

// Integer arithmetic on the spine, which the default lowering would compute
// exactly, trapping past the 64-bit range.
bool TsEmitter::typedArithWithin(const Node* n) const {
  return anyOnArithSpine(n, [&](const Node* x) {
    if (x->kind() == nkVar) return !intTypeOf(x).empty();
    BinOp op = x->kind() == nkBinary ? x->binOp() : boPow;
    return (op == boAdd || op == boSub || op == boMul || op == boMod) && !intTypeOf(x).empty();
  });
}

// Operands whose integer type the interpreter may know where intTypeOf does
// not: calls, coercions, elements of collections.
bool TsEmitter::mayHideIntType(const Node* n) const {
  return anyOnArithSpine(n, [&](const Node* x) {
    switch (x->kind()) {
      case nkCall: {
        if (x->callIsBuiltin())
          return x->callName() == "int" || x->callName() == "get_path" ||
                 x->callName() == "GetPath";
        // A function without a declared result returns no integer type; a
        // declared integer one's intTypeOf knows.
        const Node* fn = x->callTarget().load();
        if (!callIntType(x).empty()) return false;
        return !fn || fn->kind() != nkFunctionDef || fn->fnRetType();
      }
      case nkCoerce:
        return true;
      case nkIndex:
        return holdsCollection(x->idxArr());
      default:
        return false;
    }
  });
}

// Untyped arithmetic over integer arithmetic, and a sign over such: the
// interpreter computes these as numbers, every step a double, where the
// integer steps alone would stop with the overflow error.
bool TsEmitter::computedAsNumbers(const Node* n) const {
  if (dialect != dlDorrik || operatorImpls) return false;
  if (n->kind() == nkUnary) {
    const Node* o = n->unOperand().get();
    return n->unOp() != uoNot && intTypeOf(o).empty() && arithHasChoice(o) && typedArithWithin(o) &&
           !mayHideIntType(o);
  }
  return n->kind() == nkBinary && n->binOp() <= boPow && intTypeOf(n).empty() &&
         !readsIntParam(n) && !mayHideIntType(n) &&
         (typedArithWithin(n->binL().get()) || typedArithWithin(n->binR().get()));
}

TsExpr TsEmitter::numExpr(const Node* n) {
  switch (n->kind()) {
    case nkNumber:
      return {tsNumLit(n->numVal()), tyNum};
    case nkUnary:
      if (n->unOp() == uoNot) break;
      if (n->unOp() == uoPos) return {tsToNum(numExpr(n->unOperand().get())), tyNum};
      return {"(-" + tsToNum(numExpr(n->unOperand().get())) + ")", tyNum};
    case nkBinary: {
      BinOp op = n->binOp();
      if (op > boPow) break;
      TsExpr l = numExpr(n->binL().get());
      TsExpr r{tsToNum(numExpr(n->binR().get())), tyNum};
      if (op == boPow) return {"rt_pow(" + tsToNum(l) + ", " + r.text + ")", tyNum};
      if (op == boMod) return {"rt_mod(" + tsToNum(l) + ", " + r.text + ")", tyNum};
      return chainArith(op, std::move(l), r);
    }
    case nkTernary: {
      std::string c;
      {
        DoubleCtxScope ctx(doubleCtx, 0);
        c = cond(n->ternCond().get());
      }
      std::string a = tsToNum(numExpr(n->ternThen().get()));
      return {"(" + c + " ? " + a + " : " + tsToNum(numExpr(n->ternElse().get())) + ")", tyNum};
    }
    default:
      break;
  }
  DoubleCtxScope ctx(doubleCtx, 1);
  return {tsToNum(emitTsExpr(n)), tyNum};
}

// + - * / over numbers. A left-nested chain of one class stays one flat
// parenthesised list, written in linear time; past kChainSegment terms the
// sum so far goes to a temporary and the list goes on from it, in a comma
// sequence: a sum of any length nests no deeper in a host's parser or type
// checker than a few hundred terms, and adds in the same order.
TsExpr TsEmitter::chainArith(BinOp op, TsExpr l, const TsExpr& r) {
  constexpr size_t kChainSegment = 512;
  const char cls = op == boAdd || op == boSub ? '+' : '*';
  const char* sym = op == boAdd ? " + " : op == boSub ? " - " : op == boMul ? " * " : " / ";
  TsExpr e{"", tyNum};
  e.chain = cls;
  if (l.ty == tyNum && l.chain == cls && l.chainLen == l.text.size()) {
    e.text = std::move(l.text);
    e.text.pop_back();
    e.chainSeg = l.chainSeg;
    e.chainTerms = l.chainTerms;
    e.chainTmp = std::move(l.chainTmp);
    if (e.chainTerms >= kChainSegment && !owners.empty()) {
      if (e.chainTmp.empty()) {
        e.chainTmp = "__t" + std::to_string(++counter);
        owners.back().decls.push_back(e.chainTmp + ": number");
      }
      e.text.insert(e.chainSeg, e.chainTmp + " = ");
      e.text += ", ";
      e.chainSeg = e.text.size();
      e.text += e.chainTmp;
      e.chainTerms = 1;
    }
  } else {
    e.text = "(" + tsToNum(l);
    e.chainSeg = 1;
    e.chainTerms = 1;
  }
  e.text += sym;
  e.text += tsToNum(r);
  e.text += ')';
  e.chainTerms++;
  e.chainLen = e.text.size();
  return e;
}

// A binary operator over two lowered operands.
TsExpr TsEmitter::binaryOp(const Node* n, TsExpr l, const TsExpr& r) {
  BinOp op = n->binOp();
  // Integer arithmetic over a ?: choice of literal arithmetic keeps it exact.
  if (dialect == dlDorrik && (l.exact || r.exact) && (!l.bigText.empty() || !r.bigText.empty()) &&
      !intTypeOf(n).empty()) {
    auto big = [](const TsExpr& e) {
      return e.exact && !e.bigText.empty() ? TsExpr{e.bigText, tyBig} : e;
    };
    return binaryOp(n, big(l), big(r));
  }
  // Two 64-bit integers (or one and a small non-negative integer
  // literal) add, subtract and multiply exactly, trapping past the range.
  auto bigLit = [](const TsExpr& e) {
    return (e.ty == tyNum && !e.text.empty() && e.text.size() < 16 &&
            e.text.find_first_not_of("0123456789") == std::string::npos) ||
           ((e.ty == tyVal || e.ty == tyNum) && !e.intText.empty() && e.intText[0] != '-');
  };
  // Integer literals combine exactly, so that a 64-bit store keeps the
  // digits of 9223372036854775807 - 80; a negated one is a number there.
  // A signed operand takes part when the sign stands over arithmetic (an
  // integer in dorrik); a negated literal alone is a number there.
  auto foldable = [&](const Node* x, const TsExpr& e) {
    return !e.intText.empty() && (x->kind() != nkUnary || !intTypeOf(x).empty());
  };
  const __int128 kHuge = __int128(1) << 53;
  if ((op == boAdd || op == boSub || op == boMul || op == boMod) && foldable(n->binL().get(), l) &&
      foldable(n->binR().get(), r)) {
    __int128 a = static_cast<__int128>(std::stoll(l.intText));
    __int128 b = static_cast<__int128>(std::stoll(r.intText));
    // A remainder by zero is the double's, NaN.
    if (op != boMod || b != 0) {
      __int128 x = op == boAdd ? a + b : op == boSub ? a - b : op == boMul ? a * b : a % b;
      TsExpr folded{"(" + tsToNum(l) + " " +
                        (op == boAdd   ? "+"
                         : op == boSub ? "-"
                         : op == boMul ? "*"
                                       : "%") +
                        " " + tsToNum(r) + ")",
                    tyNum};
      auto huge = [&](__int128 v) { return v >= kHuge || v <= -kHuge; };
      folded.hugeArith = l.hugeArith || r.hugeArith || huge(a) || huge(b) || huge(x);
      if (x >= INT64_MIN && x <= INT64_MAX) {
        folded.intText = std::to_string(int64_t(x));
      } else if (dialect == dlDorrik) {
        // Literals are integers here: past the range they overflow (or wrap).
        return {i64Op(op == boAdd   ? '+'
                      : op == boSub ? '-'
                                    : '*',
                      bigintLiteral(l.intText), bigintLiteral(r.intText), n),
                tyBig};
      } else {
        // A number here; under a sign, the overflow error.
        folded.bigText = i64Op(op == boAdd   ? '+'
                               : op == boSub ? '-'
                                             : '*',
                               bigintLiteral(l.intText), bigintLiteral(r.intText), n);
      }
      return folded;
    }
  }
  // Posix arithmetic over literal arithmetic already past the range: under
  // a sign the overflow error still comes first.
  if (dialect != dlDorrik && (op == boAdd || op == boSub || op == boMul) &&
      (!l.bigText.empty() || !r.bigText.empty()) && n->binL()->kind() != nkUnary &&
      n->binR()->kind() != nkUnary && (!l.bigText.empty() || !l.intText.empty()) &&
      (!r.bigText.empty() || !r.intText.empty())) {
    TsExpr e = binaryOp(n, {l.text, tyNum}, {r.text, tyNum});
    e.bigText = !l.bigText.empty() ? l.bigText : r.bigText;
    return e;
  }
  // Arithmetic in a narrow declared type traps past its range (or wraps),
  // unless untyped arithmetic over an int parameter holds it.
  if ((op == boAdd || op == boSub || op == boMul) && doubleCtx != 2) {
    if (const NarrowRange* w = narrowRange(intTypeOf(n))) {
      const char* sym = op == boAdd ? " + " : op == boSub ? " - " : " * ";
      return {toWidth("(" + tsToNum(l) + sym + tsToNum(r) + ")", *w, n), tyNum};
    }
  }
  // A narrow integer beside a 64-bit one joins it where the 64-bit side
  // types the operation (the left operand's type wins): i64 + u8 is exact
  // and traps past the 64-bit range only.
  const Node* ln = n->binL().get();
  const Node* rn = n->binR().get();
  auto narrowInt = [&](const Node* x, const TsExpr& e) {
    return (e.ty == tyNum || e.ty == tyVal) && narrowRange(intTypeOf(x)) != nullptr &&
           !narrowRange(intTypeOf(n));
  };
  if ((op == boAdd || op == boSub || op == boMul || op == boMod) && doubleCtx == 0 &&
      ((l.ty == tyBig && (r.ty == tyBig || bigLit(r) || narrowInt(rn, r))) ||
       (r.ty == tyBig && (bigLit(l) || narrowInt(ln, l))))) {
    auto big = [&](const Node* x, const TsExpr& e) {
      if (e.ty == tyBig) return e.text;
      if (narrowInt(x, e)) return "BigInt(" + tsToNum(e) + ")";
      if (e.ty == tyNum && e.text.find_first_not_of("0123456789") == std::string::npos)
        return intDigits(e.text) + "n";
      return bigintLiteral(e.intText);
    };
    std::string a = big(ln, l);
    std::string b = big(rn, r);
    if (op != boMod) return {i64Op(op == boAdd ? '+' : op == boSub ? '-' : '*', a, b, n), tyBig};
    // A remainder of integers is exact; by zero it is the double's NaN.
    if (!intTypeOf(n).empty()) {
      if (r.ty != tyBig && !narrowInt(rn, r) && b != "0n" && b != "(0n)")
        return {"(" + a + " % " + b + ")", tyBig};
      return {"rt_i64_mod(" + a + ", " + b + ")", tyVal};
    }
  }
  switch (op) {
    case boAdd:
    case boSub:
    case boMul:
    case boDiv:
      return chainArith(op, std::move(l), r);
    case boMod:
      return {"rt_mod(" + tsToNum(l) + ", " + tsToNum(r) + ")", tyNum};
    case boPow:
      return {"rt_pow(" + tsToNum(l) + ", " + tsToNum(r) + ")", tyNum};
    case boLt:
    case boLe:
    case boGt:
    case boGe:
    case boEq:
    case boNe: {
      // In dorrik literal arithmetic computes its exact integer, which past
      // 2^53 the doubles' steps miss. Compared where the interpreter
      // compares int64 steps it is that integer, else that integer's double.
      if (dialect == dlDorrik &&
          ((l.hugeArith && !l.intText.empty()) || (r.hugeArith && !r.intText.empty()))) {
        const Node* ln = n->binL().get();
        const Node* rn = n->binR().get();
        // Literals alone on both sides (no remainder among them) compare as
        // AWK numbers; an operator implementation only ever takes a struct.
        const bool steps = intStepCompareInPlay() &&
                           !(isIntLiteralTree(ln) && isIntLiteralTree(rn)) &&
                           (!intInferOff() || (!stepsHoldRemainder(ln) && !stepsHoldRemainder(rn)));
        auto exact = [&](const Node* src, const TsExpr& e) {
          if (!e.hugeArith || e.intText.empty() || !src || src->kind() != nkBinary) return e;
          return steps ? exactInt(src, e) : TsExpr{"(" + e.intText + ")", tyNum};
        };
        TsExpr a = exact(ln, l);
        TsExpr b = exact(rn, r);
        if (a.text != l.text || b.text != r.text) return binaryOp(n, a, b);
      }
      std::string sym = op == boLt   ? "<"
                        : op == boLe ? "<="
                        : op == boGt ? ">"
                        : op == boGe ? ">="
                        : op == boEq ? "==="
                                     : "!==";
      // A Dict's integer element itself compares as its double, and so does
      // arithmetic over one unless declared integers are compared as steps.
      auto asDouble = [&](const Node* x, const TsExpr& e) {
        if (e.ty != tyBig) return false;
        if (isDictIntElem(x)) return true;
        bool over = false;
        walkPreOrder(x, [&](const Node* c) {
          over = over || isDictIntElem(c);
          return !over;
        });
        return over && !intStepCompareInPlay();
      };
      // Beside a text it is the element itself: an absent one is "", not "0".
      auto beside = [&](const Node* x, const TsExpr& e, const TsExpr& other) -> TsExpr {
        if (isDictIntElem(x) && !e.unset.empty() && (other.ty == tyStr || other.ty == tyVal))
          return {e.unset, tyVal};
        return {"Number(" + e.text + ")", tyNum};
      };
      // A get_path read of integers beside an integer, where declared
      // integers compare as steps: present it compares exactly, absent ("")
      // by value. Anywhere else it compares as the value it holds.
      const bool lp = l.ty == tyBig && isIntPathRead(n->binL().get());
      const bool rp = r.ty == tyBig && isIntPathRead(n->binR().get());
      if (lp || rp) {
        auto intSide = [](const TsExpr& e) { return e.ty == tyBig || !e.intText.empty(); };
        if (lp != rp && !operatorImpls && intStepCompareInPlay() && intSide(lp ? r : l)) {
          auto side = [](const TsExpr& e, bool path) {
            return path ? e.unset : e.ty == tyBig ? e.text : "(" + e.intText + "n as bigint)";
          };
          const bool neg = op == boLe || op == boGe;
          const char* s = op == boLt   ? "<"
                          : op == boLe ? ">"
                          : op == boGt ? ">"
                          : op == boGe ? "<"
                          : op == boEq ? "==="
                                       : "!==";
          std::string c = "(rt_ielem_cmp(" + side(l, lp) + ", " + side(r, rp) + ") " + s + " 0)";
          return {neg ? "(!" + c + ")" : c, tyBool};
        }
        return binaryOp(n, lp ? TsExpr{l.unset, tyVal} : l, rp ? TsExpr{r.unset, tyVal} : r);
      }
      if (asDouble(n->binL().get(), l)) return binaryOp(n, beside(n->binL().get(), l, r), r);
      if (asDouble(n->binR().get(), r)) return binaryOp(n, l, beside(n->binR().get(), r, l));
      // A literal is widened, so that comparing two literals type-checks.
      // Under == and != every operand is: an assignment or a ternary has a
      // literal type too ((t = 3) === (c ? 1 : 0)).
      const bool equality = op == boEq || op == boNe;
      auto widen = [equality](const std::string& t, const char* type) {
        bool literal = !t.empty() && (t[0] == '"' || (t[0] >= '0' && t[0] <= '9') ||
                                      t.rfind("(-", 0) == 0 || t == "Infinity" || t == "NaN");
        return literal || equality ? "(" + t + " as " + type + ")" : t;
      };
      // As in the interpreter, <= is "not greater" and >= "not less", so
      // that both hold beside a NaN.
      bool negated = op == boLe || op == boGe;
      if (negated) sym = op == boLe ? ">" : "<";
      auto wrap = [negated](const std::string& t) { return negated ? "(!" + t + ")" : t; };
      // tsc reads "x < (T) ... > (y)" as a call with type arguments: after a
      // "<" the right side starts with something that cannot start a type.
      auto rhs = [&sym](const std::string& t, const char* lead) {
        return sym == "<" && !t.empty() && t[0] == '(' ? lead + t : t;
      };
      if ((l.ty == tyNum || l.ty == tyBool) && (r.ty == tyNum || r.ty == tyBool))
        return {wrap("(" + widen(tsToNum(l), "number") + " " + sym + " " +
                     rhs(widen(tsToNum(r), "number"), "+") + ")"),
                tyBool};
      // A 64-bit integer and an integer literal compare exactly, past 2^53 too.
      auto exact = [](const TsExpr& e) { return e.ty == tyBig || !e.intText.empty(); };
      if ((l.ty == tyBig || r.ty == tyBig) && exact(l) && exact(r)) {
        auto big = [](const TsExpr& e) {
          return e.ty == tyBig ? e.text : "(" + e.intText + "n as bigint)";
        };
        return {wrap("(" + big(l) + " " + sym + " " + rhs(big(r), "0n + ") + ")"), tyBool};
      }
      if (l.ty == tyStr && r.ty == tyStr)
        return {wrap("(" + widen(l.text, "string") + " " + sym + " " +
                     rhs(widen(r.text, "string"), "\"\" + ") + ")"),
                tyBool};
      // Collections are equal by their contents, which no ordering gives;
      // beside a string, number or bool neither side is one.
      auto scalar = [](const TsExpr& e) {
        return e.ty == tyNum || e.ty == tyStr || e.ty == tyBool || e.ty == tyBig;
      };
      if (equality && !scalar(l) && !scalar(r))
        return {std::string(op == boNe ? "(!" : "(") + "rt_eqv(" + tsToVal(l) + ", " + tsToVal(r) +
                    "))",
                tyBool};
      return {wrap("(rt_cmp(" + tsToVal(l) + ", " + tsToVal(r) + ") " + sym + " 0)"), tyBool};
    }
    case boBitAnd:
    case boBitOr:
      // Without an implementation (refused above) & and | only fail,
      // once both operands are evaluated.
      return {"rt_overload_only(\"" + std::string(op == boBitAnd ? "&" : "|") + "\", " +
                  tsToVal(l) + ", " + tsToVal(r) + ")",
              tyVal};
    default:
      tsErr("the operator " + std::string(binOpSymbol(op)) + " has no TypeScript lowering", n);
  }
}

std::string TsEmitter::operatorImpl(const std::string& op, const Node* at) const {
  std::string f = "__trait_dispatch_" + op;
  if (!fnNames.count(f)) return "null";
  const Node* def = calleeDef(f, at);
  const std::string key = fnKey(def);
  if (yielders.count(key))
    tsErr("an operator implementation that waits has no TypeScript lowering", at);
  const size_t np = def->fnParams().size();
  // A reference or numeric parameter takes its operand made so here.
  bool wrap = false;
  for (size_t i = 0; i < np; i++)
    wrap = wrap || !refMaker(key, i).empty() || !numParamType(def, i).empty();
  const bool inout = !inoutOf(key).empty();
  if (!wrap && !inout && !returnsVoid(def)) return tsFnName(def);
  // An inout, alias or borrow parameter binds a variable of the call's own
  // holding the operand: a store to it leaves the caller's variable as it
  // was, while a store into the struct it holds is seen. With inout
  // parameters the function also hands back their values, dropped here.
  std::string ps;
  std::string args;
  for (size_t i = 0; i < np; i++) {
    std::string v = "__op" + std::to_string(i);
    ps += (i ? ", " : "") + v + "?: AwkVal";
    args += (i ? ", " : "") +
            (refMaker(key, i).empty() ? numParamArg(def, i, v, tyVal) : "rt_cell(" + v + ")");
  }
  std::string call = tsFnName(def) + "(" + args + ")";
  if (inout)
    call += "[0]";
  else if (returnsVoid(def))
    call = "(" + call + " as AwkVal)";
  return "((" + ps + "): AwkVal => " + call + ")";
}

// A struct on the left of a binary operator goes to the operator's
// implementation; any other operand computes as without one. Both operands
// are evaluated first, left to right.
TsExpr TsEmitter::overloaded(const Node* n, const TsExpr& l, const TsExpr& r) {
  static const char* const kSym[] = {
      "+", "-", "*", "/", "%", "**", "<", "<=", ">", ">=", "==", "!=", "&&", "||", "&", "|"};
  static const char* const kImpl[] = {"add", "sub", "mul", "div", "mod", "", "cmp",  "cmp",
                                      "cmp", "cmp", "eq",  "eq",  "",    "", "band", "bor"};
  BinOp op = n->binOp();
  std::string tl = freshTsTemp();
  // & and | that the program does not implement fail once the left operand
  // is evaluated, before the right one runs.
  if ((op == boBitAnd || op == boBitOr) && operatorImpl(kImpl[op], n) == "null")
    return {"(" + tl + " = " + l.text + ", rt_overload_only(\"" + kSym[op] + "\", " + tl +
                ", undefined))",
            tyVal};
  std::string tr = freshTsTemp();
  TsExpr plain = binaryOp(n, {tl, tyVal}, {tr, r.ty});
  return {"(" + tl + " = " + l.text + ", " + tr + " = " + r.text + ", " + tl +
              " instanceof RtStruct ? rt_struct_op(\"" + kSym[op] + "\", " + tl + ", " +
              tsToVal({tr, r.ty}) + ", " + operatorImpl(kImpl[op], n) + ") : " + tsToVal(plain) +
              ")",
          tyVal};
}

// Whether the interpreter runs the right side of a store into this frozen
// untyped variable before refusing it (it refuses a native one first).
bool TsEmitter::refusedAfterValue(const std::string& name, BindingPlace where) const {
  return !frozenRefusedBeforeValue(analysis, curFn ? curFn->fnName() : "", name, where);
}

std::string TsEmitter::frozenCheckFirst(const Node* target) const {
  if (target->kind() != nkVar) return "";
  std::string check = frozenCheck(target->varName());
  return !check.empty() && frozenRefusedFirst(target->varName()) ? check : "";
}

std::string TsEmitter::frozenCheck(const std::string& name) const {
  std::string flag;
  if (!isLocal(name)) {
    if (frozenGlobals.count(name)) flag = frozenFlag(name);
  } else if (const TsLocal* l = scoped(name); l && l->freezable) {
    flag = l->id + "_frozen";
  } else if (std::string f = frozenParamFlag(name); !f.empty()) {
    flag = f;
  } else if (anyFreeze && isRefParam(name)) {
    flag = "l_" + tsSafeIdent(name) + ".frozen";
  }
  return flag.empty() ? "" : "rt_frozen_slot(" + flag + ", " + tsQuote(shownName(name)) + "), ";
}

bool TsEmitter::frozenRefusedFirst(const std::string& name) const {
  if (!isLocal(name)) return !refusedAfterValue(name, bpGlobal);
  if (const TsLocal* l = scoped(name)) return !l->type.empty() || !refusedAfterValue(name, bpLet);
  if (isRefParam(name) || !intParamType(name).empty() || !narrowParamType(name).empty())
    return true;
  return !refusedAfterValue(name, bpLocal);
}

// A float variable keeps the text read, as the interpreter's float cell
// does, not its number (a number-typed parameter holds it as any).
TsExpr TsEmitter::assignReadText(const Node* target, const std::string& valueText, TsTy ty,
                                 const Node* at) {
  if (!keepsGivenText(target)) return assignText(target, valueText, ty, at);
  storeAsGiven = true;
  TsExpr w = assignText(target, "(" + valueText + " as any)", ty, at);
  storeAsGiven = false;
  return w;
}

// Stores valueText (of type ty) into target; the result is the stored value.
TsExpr TsEmitter::assignText(const Node* target, const std::string& valueText, TsTy ty,
                             const Node* at, bool checked) {
  TsExpr v{valueText, ty};
  // A narrow let or global reads a text that is all digits exactly, as the
  // interpreter's typed cell does, rather than through its number.
  auto fitted = [&](const std::string& type) {
    if (narrowRange(type) && (ty == tyVal || ty == tyStr))
      return "Number(" + intFit(tsToVal(v), type, at) + ")";
    return coerce(type, v, at);
  };
  switch (target->kind()) {
    case nkVar: {
      const std::string& name = target->varName();
      if (!target->varNsScope().empty())
        tsErr("namespaced variables have no TypeScript lowering", at);
      std::string type = storeAsGiven ? "" : declaredType(name);
      // Only a bool binding's start is its truth: a bool let keeps the
      // integer of a later store as the interpreter's integer cell reads it
      // (rt_i64_key: digits exactly, else saturated, NaN 0); a bool global
      // keeps the value.
      const bool boolLet = type == "bool" && scoped(name);
      if (type == "bool") type = "any";
      // A store into a frozen binding the interpreter keeps boxed runs its
      // value first; a native one is refused before.
      std::string check = checked ? "" : frozenCheck(name);
      if (!check.empty() && !frozenRefusedFirst(name)) {
        std::string t = freshTsTemp();
        check = t + " = (" + valueText + "), " + check;
        v.text = t;
      }
      if (isLocal(name)) {
        if (isArrayName(name)) tsErr("assignment to an array", at);
        if (boolLet)
          return {"(" + check + localIdent(name) + " = rt_i64_key(rt_stash(" + tsToVal(v) +
                      ")), rt_unstash())",
                  tyVal};
        // An integer parameter converts what a store gives it as an i64 let
        // does (past the range the overflow error, or wrapped).
        if (!storeAsGiven && !scoped(name) && !intParamType(name).empty())
          return {"(" + check + localIdent(name) + " = " + coerce("i64", v, at) + ")", tyVal};
        if (!type.empty())
          return {"(" + check + localIdent(name) + " = " + fitted(type) + ")", tyVal};
        if (std::string t = scoped(name) || storeAsGiven ? "" : narrowParamType(name); !t.empty())
          return {"(" + check + localIdent(name) + " = " + coerce(t, v, at) + ")", tyVal};
        // A float parameter takes every store as its number (an f32 one
        // rounded), as on entry, in every dialect.
        if (const TypeExpr* pt = scoped(name) || storeAsGiven ? nullptr : paramType(name);
            pt && pt->params.empty() &&
            (pt->name == "f32" || pt->name == "float" || pt->name == "f64"))
          return {"(" + check + localIdent(name) + " = " + coerce(pt->name, v, at) + ")", tyVal};
        // Through a reference the store is fitted where it is made, to the
        // integer a lender keeps; it gives what it was given.
        if (isRefParam(name))
          return {"(" + check + "l_" + tsSafeIdent(name) + ".put(" + tsToVal(v) + ", " +
                      (at && at->overflowMode == omWrap ? "true" : "false") + ", " +
                      tsQuote(whereOf(at)) + "))",
                  tyVal};
        return {"(" + check + localIdent(name) + " = " + tsToVal(v) + ")",
                ty == tyBool ? tyNum : ty};
      }
      if (name == "NR" || name == "FNR")
        return {std::string("RT_REC.setCounter(") + (name == "FNR" ? "true" : "false") + ", " +
                    tsToVal(v) + ")",
                tyVal};
      if (name == "NF") return {"__awk_setnf(" + tsToNum(v) + ")", tyNum};
      if (heldTexts.count(name))
        return {"rt_hold(" + tsQuote(name) + ", " + tsToVal(v) + ")", tyVal};
      if (isRtStringVar(name)) return {"(RT." + name + " = " + tsToStr(v) + ")", tyStr};
      if (isRtNumVar(name)) return {"(RT." + name + " = " + tsToNum(v) + ")", tyNum};
      // A store stands until the main input opens its next source.
      if (name == "FILENAME") return {"(RT_REC.FILENAME = " + tsToStr(v) + ")", tyStr};
      if (isArrayName(name) || fnNames.count(name)) tsErr("assignment to an array", at);
      if (!type.empty())
        return {"(" + check + globalIdent(name) + " = " + fitted(type) + ")", tyVal};
      // A double global takes integer arithmetic as the double it is.
      if (floatGlobals.count(name) && (ty == tyBig || !v.intText.empty()))
        return {"(" + check + globalIdent(name) + " = " + tsToNum(v) + ")", tyNum};
      return {"(" + check + globalIdent(name) + " = " + tsToVal(v) + ")",
              ty == tyBool ? tyNum : ty};
    }
    case nkField: {
      std::string i = tsToNum(emitTsExpr(target->fldExpr().get()));
      return {"__awk_setfield(" + i + ", " + tsToVal(v) + ")", tyVal};
    }
    case nkIndex: {
      if (holdsCollection(target->idxArr())) {
        std::string c = collRead(target->idxArr(), at);
        if (target->idxIndices().size() > 1)
          return {
              "rt_set_path(" + c + ", " + collKeys(target->idxIndices()) + ", " + tsToVal(v) + ")",
              tyVal};
        std::string k = collKey(target->idxIndices());
        return {"rt_cset(" + c + ", " + k + ", " + tsToVal(v) + ")", tyVal};
      }
      std::string a = arrayRef(target->idxArr(), at);
      std::string k = emitTsSubscriptKey(target->idxIndices());
      return {"__awk_aset(" + a + ", " + k + ", " + tsToVal(v) + ")", tyVal};
    }
    case nkFieldAccess:
      return {storeField(tsToVal(emitTsExpr(target->faTarget().get())), target->faField(), v, at),
              tyVal};
    case nkSlice: {
      // The range is replaced in the view itself, which every copy shares.
      std::string b = tsToVal(emitTsExpr(target->sliceTarget().get()));
      std::string lo = tsToNum(emitTsExpr(target->sliceStart().get()));
      std::string hi = tsToNum(emitTsExpr(target->sliceEnd().get()));
      return {"rt_bytes_set_slice(" + b + ", " + lo + ", " + hi + ", " + tsToVal(v) + ")", tyVal};
    }
    default:
      tsErr("assignment to " + std::string(nodeKindName(target->kind())), at);
  }
}

namespace {

std::string arithOp(AssignOp op) {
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
      return "";
  }
}

}  // namespace

TsExpr TsEmitter::emitAssign(const Node* n) {
  const Node* target = n->asgnTarget().get();
  noteKnownTag(n);
  // Integer arithmetic stored into a place that holds no integer is computed
  // in doubles, as the interpreter computes it.
  // An element keeps the exact int64, with its overflow error.
  int rhsCtx =
      target->kind() == nkIndex || (target->kind() == nkVar && holdsInt64(target->varName())) ? 0
                                                                                              : 1;
  // A plain store of 64-bit integer arithmetic keeps it exact, into any variable.
  const std::string declared = target->kind() == nkVar ? declaredType(target->varName()) : "";
  if (rhsCtx && target->kind() == nkVar && n->asgnOp() == aoAssign &&
      !(floatGlobals.count(target->varName()) && !isLocal(target->varName())) &&
      declared != "f64" && declared != "f32" && declared != "float") {
    std::string t = intTypeOf(n->asgnValue().get());
    if (t == "int" || t == "i64") rhsCtx = 0;
  }
  // A global held as a double only by inference takes such arithmetic
  // exact, then its number, as the interpreter stores it.
  bool exactToFloat = false;
  if (rhsCtx && target->kind() == nkVar && n->asgnOp() == aoAssign && dialect == dlDorrik &&
      !operatorImpls && floatGlobals.count(target->varName()) && !isLocal(target->varName()) &&
      declared.empty() && n->asgnValue()->kind() == nkBinary) {
    std::string t = intTypeOf(n->asgnValue().get());
    if (t == "int" || t == "i64") {
      rhsCtx = 0;
      exactToFloat = true;
    }
  }
  auto rhs = [&](const Node* v) {
    DoubleCtxScope ctx(doubleCtx, rhsCtx);
    // An untyped variable's compound assignment computes in doubles.
    if (n->asgnOp() != aoAssign && rhsCtx && dialect == dlDorrik && !operatorImpls &&
        target->kind() == nkVar && declaredType(target->varName()).empty() && typedArithWithin(v) &&
        !mayHideIntType(v))
      return numExpr(v);
    TsExpr e = emitTsExpr(v);
    if (exactToFloat && v == n->asgnValue().get() && e.ty == tyBig)
      return TsExpr{"Number(" + e.text + ")", tyNum};
    if (e.satInt && target->kind() == nkVar && holdsInt64(target->varName()))
      return TsExpr{"rt_i64_sat(" + e.text + ")", tyBig};
    // A global held as a double takes the quotient as its number.
    if (e.intQuot && n->asgnOp() == aoAssign && target->kind() == nkVar &&
        floatGlobals.count(target->varName()) && !isLocal(target->varName()) && declared.empty())
      return TsExpr{tsToNum(e), tyNum};
    return n->asgnOp() == aoAssign ? exactInt(v, e) : e;
  };
  if (n->asgnDeclType() && isLocal(target->varName()))
    tsErr("typed declarations of a local have no TypeScript lowering", n);
  AssignOp op = n->asgnOp();
  if (op == aoAssign) {
    TsExpr stored = [&]() -> TsExpr {
      // A field's value is computed before its number (`$(i++) = i` stores the
      // old i), an element's subscript before its value, as the interpreter does.
      if (target->kind() == nkField) {
        std::string t = freshTsTemp();
        TsExpr v = rhs(n->asgnValue().get());
        std::string i = tsToNum(emitTsExpr(target->fldExpr().get()));
        return {"(" + t + " = " + tsToVal(v) + ", __awk_setfield(" + i + ", " + t + "))", tyVal};
      }
      if (target->kind() == nkIndex) {
        bool coll = holdsCollection(target->idxArr());
        // Checked once, before the subscripts (collCheckFirst).
        std::string a = coll ? varRead(target->idxArr(), n) : arrayRef(target->idxArr(), n);
        if (coll && target->idxIndices().size() > 1) {
          // The subscripts first, then the value; the path's collections are
          // made as it is walked.
          std::string keys, names;
          for (const NodeRef& i : target->idxIndices()) {
            std::string t = freshTsTemp();
            DoubleCtxScope ctx(doubleCtx, 0);
            keys += t + " = " + tsToVal(emitTsExpr(i.get())) + ", ";
            names += t + ", ";
          }
          const Node* src = n->asgnValue().get();
          std::string v = shared(src, rhs(src));
          return {"(" + collCheckFirst(target->idxArr(), n) + keys + "rt_set_path(rt_csub(" + a +
                      "), " + names + v + "))",
                  tyVal};
        }
        std::string t = freshTsTemp();
        std::string k =
            coll ? collKey(target->idxIndices()) : emitTsSubscriptKey(target->idxIndices());
        const Node* src = n->asgnValue().get();
        std::string v = shared(src, rhs(src));
        if (coll)
          return {"(" + collCheckFirst(target->idxArr(), n) + t + " = " + k + ", rt_cset(" + a +
                      ", " + t + ", " + v + "))",
                  tyVal};
        return {"(" + t + " = " + k + ", __awk_aset(" + a + ", " + t + ", " + v + "))", tyVal};
      }
      if (target->kind() == nkSlice) {
        // The replacement is computed before the bytes and the range.
        std::string t = freshTsTemp();
        TsExpr v = rhs(n->asgnValue().get());
        return {"(" + t + " = " + tsToVal(v) + ", " + assignText(target, t, tyVal, n).text + ")",
                tyVal};
      }
      if (target->kind() == nkFieldAccess) {
        std::string t = freshTsTemp();
        std::string o = tsToVal(emitTsExpr(target->faTarget().get()));
        const Node* src = n->asgnValue().get();
        TsExpr v = rhs(src);
        if (v.ty == tyVal) v.text = shared(src, v);
        return {"(" + t + " = " + o + ", " + storeField(t, target->faField(), v, n) + ")", tyVal};
      }
      const Node* src = n->asgnValue().get();
      TsExpr v = rhs(src);
      if (v.ty == tyVal) v.text = shared(src, v);
      // A u64 takes a literal's digits, which its double rounds.
      if (const TsLocal* l = target->kind() == nkVar ? scoped(target->varName()) : nullptr;
          target->kind() == nkVar && (isU64TypeName(declaredType(target->varName())) ||
                                      (l && l->pt && isU64TypeName(l->pt->name))))
        if (std::string u = u64LiteralText(src); !u.empty()) v = {u, tyVal};
      // A collection type types the collection stored, as a let's does.
      if (const TypeExpr* dt = n->asgnDeclType().get();
          dt && target->kind() == nkVar && isCollectionType(dt->name) && !dt->params.empty())
        return assignText(target, typedCollection(tsToVal(v), dt, n->asgnDeclTypeMode(), n), tyVal,
                          n);
      if (target->kind() == nkVar && !v.intText.empty() && holdsInt64(target->varName()))
        return assignText(target, bigintLiteral(v.intText), tyBig, n);
      // An untyped variable takes a Dict's integer element as it is held:
      // an absent one leaves the variable uninitialised.
      if (target->kind() == nkVar && v.ty == tyBig && !v.unset.empty() &&
          (isDictIntElem(src) || isIntPathRead(src)) && !holdsInt64(target->varName()) &&
          declared.empty())
        return assignText(target, v.unset, tyVal, n);
      return assignText(target, v.text, v.ty, n);
    }();
    return stored;
  }
  // Compound: the place's subscript first, then the value, then the place's
  // current value (so `x += x++` sees the increment), as the interpreter does.
  std::string tv = freshTsTemp();
  auto combine = [&](const std::string& cur) {
    if (op == aoPow) return "rt_pow(" + cur + ", " + tv + ")";
    return "(" + cur + " " + arithOp(op) + " " + tv + ")";
  };
  auto value = [&]() { return tv + " = " + tsToNum(rhs(n->asgnValue().get())) + ", "; };
  if (target->kind() == nkField) {
    std::string t = freshTsTemp();
    std::string i = tsToNum(emitTsExpr(target->fldExpr().get()));
    std::string v = value();
    std::string c = combine("rt_num(RT_REC.placeField(" + t + "))");
    return {"(" + t + " = " + i + ", " + v + "__awk_setfield(" + t + ", " + c + "))", tyVal};
  }
  if (target->kind() == nkIndex) {
    bool coll = holdsCollection(target->idxArr());
    // Checked once, before the subscripts (collCheckFirst).
    std::string a = coll ? varRead(target->idxArr(), n) : arrayRef(target->idxArr(), n);
    std::string t = freshTsTemp();
    std::string k = coll ? collKey(target->idxIndices()) : emitTsSubscriptKey(target->idxIndices());
    std::string v0;
    if (coll && (op == aoAdd || op == aoSub || op == aoMul) && isInt64CollElem(target)) {
      TsExpr rv = rhs(n->asgnValue().get());
      std::string b = rv.ty == tyBig        ? rv.text
                      : !rv.intText.empty() ? bigintLiteral(rv.intText)
                                            : "";
      if (!b.empty())
        return {"(" + collCheckFirst(target->idxArr(), n) + t + " = " + k + ", " + tv + " = " + b +
                    ", rt_celem_update_i64(" + a + ", " + t + ", " +
                    (op == aoAdd   ? "0"
                     : op == aoSub ? "1"
                                   : "2") +
                    ", " + tv + ", false))",
                tyBig};
      v0 = tv + " = " + tsToNum(rv) + ", ";
    }
    std::string v = v0.empty() ? value() : v0;
    if (coll) {
      // Read where the store writes: under the key the Dict's key type makes.
      std::string c = combine("rt_num(rt_cget(" + a + ", " + t + "))");
      return {"(" + collCheckFirst(target->idxArr(), n) + t + " = " + k + ", " + v + t +
                  " = rt_ckey(" + a + ", " + t + "), rt_cset(" + a + ", " + t + ", " + c + "))",
              tyVal};
    }
    std::string c = combine("rt_num(" + a + ".ref(" + t + "))");
    return {"(" + t + " = " + k + ", " + v + "__awk_aset(" + a + ", " + t + ", " + c + "))", tyVal};
  }
  if (target->kind() == nkFieldAccess) {
    std::string t = freshTsTemp();
    std::string f = tsQuote(target->faField());
    // A target that is no struct is refused before the right side runs (a
    // power is an ordinary store and reads its operand first).
    std::string o = tsToVal(emitTsExpr(target->faTarget().get()));
    if (op != aoPow) o = "rt_fstruct(" + o + ", " + f + ")";
    // An integer field's + - * % compute in integers, exact past 2^53: the
    // operand is its number, an integer literal a double cannot hold its
    // digits.
    if ((op == aoAdd || op == aoSub || op == aoMul || op == aoMod) &&
        isIntFieldType(fieldType(target->faField(), n))) {
      std::string wide = exactWideIntLiteral(n->asgnValue().get());
      std::string r = wide.empty() ? tsToNum(rhs(n->asgnValue().get())) : bigintLiteral(wide);
      const char* code = op == aoAdd ? "0" : op == aoSub ? "1" : op == aoMul ? "2" : "3";
      return {"(" + t + " = " + o + ", " + tv + " = " + r + ", rt_fop_num(" + t + ", " + f + ", " +
                  code + ", " + tv + ", false))",
              tyVal};
    }
    std::string v = value();
    std::string c = combine("rt_num(rt_fget(" + t + ", " + f + "))");
    return {"(" + t + " = " + o + ", " + v + storeField(t, target->faField(), {c, tyNum}, n, true) +
                ")",
            tyVal};
  }
  // A frozen binding the interpreter holds natively is refused before the
  // right side runs.
  std::string first = frozenCheckFirst(target);
  if (target->kind() == nkVar && holdsInt64(target->varName()) &&
      (op == aoAdd || op == aoSub || op == aoMul || op == aoMod)) {
    // x op= v on a 64-bit integer with an integer v stays exact; a
    // remainder by zero is 0.
    auto combineInt = [&] {
      const std::string cur = emitTsExpr(target).text;
      if (op == aoMod) return "rt_i64_rem_step(" + cur + ", " + tv + ")";
      return i64Op(op == aoAdd ? '+' : op == aoSub ? '-' : '*', cur, tv, n);
    };
    TsExpr rv = rhs(n->asgnValue().get());
    std::string b = rv.ty == tyBig ? rv.text : !rv.intText.empty() ? bigintLiteral(rv.intText) : "";
    if (!b.empty()) {
      std::string c = combineInt();
      TsExpr stored = assignText(target, c, tyBig, n, !first.empty());
      return {"(" + first + tv + " = " + b + ", " + stored.text + ")", stored.ty};
    }
    // Any other value is taken as an integer first: a parameter's integer
    // part saturated, NaN 0, as the interpreter's integer parameter reads
    // it; a let's or a global's as a store into it converts (past the 64-bit
    // range the overflow error, or the lowest integer when the code wraps).
    const bool param = isLocal(target->varName()) && !scoped(target->varName());
    std::string c = combineInt();
    TsExpr stored = assignText(target, c, tyBig, n, !first.empty());
    std::string conv = param ? "rt_i64_sat(" + tsToVal(rv) + ")" : intFit(tsToVal(rv), "i64", n);
    return {"(" + first + tv + " = " + conv + ", " + stored.text + ")", stored.ty};
  }
  // A narrow integer's + - * % take the value as an integer of its type
  // first (its integer part fitted to the width, a text of digits read
  // exactly), then compute in integers, as the interpreter's integer store
  // does; 1.5 added to -1 leaves -1.
  if (std::string nt =
          target->kind() == nkVar && !storeAsGiven ? narrowVarType(target->varName()) : "";
      !nt.empty() && (op == aoAdd || op == aoSub || op == aoMul || op == aoMod)) {
    const NarrowRange& r = *narrowRange(nt);
    TsExpr rv = rhs(n->asgnValue().get());
    std::string b = rv.ty == tyBig || rv.ty == tyVal || rv.ty == tyStr
                        ? "Number(" + intFit(tsToVal(rv), nt, n) + ")"
                        : toWidth(tsToNum(rv), r, n);
    const char* code = op == aoAdd ? "0" : op == aoSub ? "1" : op == aoMul ? "2" : "3";
    std::string c = "rt_narrow_op(" + tsToNum(emitTsExpr(target)) + ", " + tv + ", " + code + ", " +
                    r.lo + ", " + r.hi + ", " + (n->overflowMode == omWrap ? "true" : "false") +
                    ", " + tsQuote(whereOf(n)) + ")";
    TsExpr stored = assignText(target, c, tyNum, n, !first.empty());
    return {"(" + first + tv + " = " + b + ", " + stored.text + ")", stored.ty};
  }
  std::string v = value();
  std::string c = combine(tsToNum(emitTsExpr(target)));
  // A 64-bit integer's quotient, remainder or power saturates whatever the
  // overflow mode.
  if (target->kind() == nkVar && holdsInt64(target->varName())) {
    TsExpr stored = assignText(target, "rt_i64_sat(" + c + ")", tyBig, n, !first.empty());
    return {"(" + first + v + stored.text + ")", stored.ty};
  }
  TsExpr stored = assignText(target, c, tyNum, n, !first.empty());
  return {"(" + first + v + stored.text + ")", stored.ty};
}

TsExpr TsEmitter::emitIncDec(const Node* n) {
  const Node* target = n->incrTarget().get();
  bool up = n->kind() == nkPreIncr || n->kind() == nkPostIncr;
  bool post = n->kind() == nkPostIncr || n->kind() == nkPostDecr;
  std::string delta = up ? " + 1" : " - 1";
  std::string old = freshTsTemp();
  std::string read;
  std::string prefix;
  const Node* place = target;
  if (target->kind() == nkField) {
    std::string t = freshTsTemp();
    prefix = t + " = " + tsToNum(emitTsExpr(target->fldExpr().get())) + ", ";
    read = "rt_num(RT_REC.placeField(" + t + "))";
    std::string store = "__awk_setfield(" + t + ", " + old + delta + ")";
    return {
        "(" + prefix + old + " = " + read + ", " + store + ", " + old + (post ? "" : delta) + ")",
        tyNum};
  }
  if (target->kind() == nkIndex) {
    bool coll = holdsCollection(target->idxArr());
    // Checked once, before the subscripts (collCheckFirst).
    std::string a = coll ? varRead(target->idxArr(), n) : arrayRef(target->idxArr(), n);
    std::string t = freshTsTemp();
    prefix = (coll ? collCheckFirst(target->idxArr(), n) : "") + t + " = " +
             (coll ? collKey(target->idxIndices()) : emitTsSubscriptKey(target->idxIndices())) +
             ", ";
    if (coll && isInt64CollElem(target))
      return {"(" + prefix + "rt_celem_update_i64(" + a + ", " + t + ", 0, " + (up ? "1n" : "-1n") +
                  ", " + (post ? "true" : "false") + "))",
              tyBig};
    if (coll) prefix += t + " = rt_ckey(" + a + ", " + t + "), ";
    read = coll ? "rt_num(rt_cget(" + a + ", " + t + "))" : "rt_num(" + a + ".ref(" + t + "))";
    std::string store = coll ? "rt_cset(" + a + ", " + t + ", " + old + delta + ")"
                             : a + ".set(" + t + ", " + old + delta + ")";
    return {
        "(" + prefix + old + " = " + read + ", " + store + ", " + old + (post ? "" : delta) + ")",
        tyNum};
  }
  if (target->kind() == nkFieldAccess) {
    std::string t = freshTsTemp();
    prefix = t + " = " + tsToVal(emitTsExpr(target->faTarget().get())) + ", ";
    // An integer field steps in integers, exact past 2^53.
    if (isIntFieldType(fieldType(target->faField(), n)))
      return {"(" + prefix + "rt_fop_num(" + t + ", " + tsQuote(target->faField()) + ", " +
                  (up ? "4" : "5") + ", undefined, " + (post ? "true" : "false") + "))",
              tyVal};
    read = "rt_num(rt_fget(" + t + ", " + tsQuote(target->faField()) + "))";
    std::string store = storeField(t, target->faField(), {old + delta, tyNum}, n, true);
    return {
        "(" + prefix + old + " = " + read + ", " + store + ", " + old + (post ? "" : delta) + ")",
        tyNum};
  }
  // A frozen binding the interpreter holds natively is refused before it
  // is read.
  std::string first = frozenCheckFirst(place);
  if (place->kind() == nkVar && holdsInt64(place->varName())) {
    // ++ and -- on a 64-bit integer stay exact and trap past the range.
    std::string next = i64Op(up ? '+' : '-', old, "1n", n);
    TsExpr store = assignText(place, next, tyBig, n, !first.empty());
    std::string result = post ? old : next;
    return {"(" + first + old + " = " + emitTsExpr(place).text + ", " + store.text + ", " + result +
                ")",
            tyBig};
  }
  read = tsToNum(emitTsExpr(place));
  TsExpr store = assignText(place, old + delta, tyNum, n, !first.empty());
  // A prefix step on a binding gives what it now holds (a narrow one
  // wrapped or fitted, an f32 the rounded number), not the unfitted sum; a
  // special variable, typed or not, the sum.
  if (!post && place->kind() == nkVar) {
    const std::string& name = place->varName();
    if (name != "NR" && name != "FNR" && name != "NF" && !isRtStringVar(name) && !isRtNumVar(name))
      return {"(" + first + old + " = " + read + ", " + tsToNum(store) + ")", tyNum};
  }
  return {
      "(" + first + old + " = " + read + ", " + store.text + ", " + old + (post ? "" : delta) + ")",
      tyNum};
}

// hatch f(args): the arguments are evaluated where the hatch stands, in
// order, and handed over as their text; the call runs later (an inline
// hatch at once), as a task whose result recv waits for. A process hatch
// runs at once on globals of its own, its printed lines its messages.
TsExpr TsEmitter::hatch(const Node* n) {
  const std::string& name = n->hatchNs();
  const std::string& carrier = n->hatchCarrier();
  // A detached or contained hatch is a process of its own that the module
  // cannot start.
  if (!carrier.empty() && carrier != "coop" && carrier != "thread" && carrier != "inline")
    tsErr("a " + carrier + " hatch has no TypeScript lowering", n);
  hatches = true;
  std::string vals;
  for (size_t i = 0; i < n->hatchArgs().size(); i++)
    vals += (i ? ", " : "") + std::string("rt_strnum(") +
            tsToStr(emitTsExpr(n->hatchArgs()[i].get())) + ")";
  // Like a function value, a hatched name is the last function of that name.
  const Node* def = n->hatchIsFn() ? calleeDef(name, nullptr) : nullptr;
  if (!def && !n->hatchIsFn() && actors.count(name)) {
    if (!n->hatchArgs().empty())
      tsErr("hatch of an actor with arguments has no TypeScript lowering", n);
    return {"rt_actor_spawn(" + actorFactory(name) + ", " + tsQuote(carrier) + ")", tyVal};
  }
  if (!def)
    return {"(rt_hatch_ns(" + tsQuote(name) + ", [" + vals + "], " + tsQuote(carrier) + ", " +
                (n->hatchIsFn() ? "true" : "false") + ") as any)",
            tyVal};
  const std::string key = fnKey(def);
  std::string params, pass;
  bool valueForArray = false;
  for (size_t i = 0; i < n->hatchArgs().size(); i++) {
    std::string p = "__h" + std::to_string(i);
    params += (i ? ", " : "") + p + ": AwkVal";
    // As a call binds: an argument past the last parameter is evaluated
    // and dropped.
    if (i >= def->fnParams().size()) continue;
    // The task's arguments are texts, which an array parameter refuses when
    // the task runs; an inout one is a variable of the task's own. An
    // array parameter left out is the task's own array.
    if (arrays.count(key + "\t" + def->fnParams()[i])) {
      if (carrier != "thread")
        tsErr("hatch of a function passing a value to an array parameter", n);
      valueForArray = true;
    }
    pass += (i ? ", " : "") +
            (refMaker(key, i).empty() ? numParamArg(def, i, p, tyVal) : "rt_cell(" + p + ")");
  }
  // The task runs on globals of its own; with inout parameters its result
  // is the first of what the function returns.
  std::string call = tsFnName(def) + "(" + pass + ")";
  if (!inoutOf(key).empty())
    call = "rt_inout_result(" + call + ")";
  else if (returnsVoid(def))
    call = "(" + call + " as any)";
  // A thread worker given a value for an array parameter fails there, as
  // the call's binding does, before the body runs.
  if (valueForArray)
    call = "(() => { throw new RtValueError(" +
           tsQuote("array parameter received a scalar argument") + "); })()";
  if (taskGlobals)
    call = "__awk_fresh(() => " + call + ", " +
           (carrier == "thread"   ? "true"
            : carrier == "inline" ? "null"
                                  : "false") +
           ")";
  return {"(((" + params + ") => rt_hatch(() => " + call + ", " + tsQuote(carrier) + "))(" + vals +
              ") as any)",
          tyVal};
}

TsExpr TsEmitter::emitGetline(const Node* n) {
  requireAsync("getline", n);
  const Node* target = n->glTarget().get();
  // An array element's subscripts run once, before the read, as the
  // interpreter takes them (also when nothing is read).
  std::string keyPre, key;
  if (target && target->kind() == nkIndex && !holdsCollection(target->idxArr())) {
    key = freshTsTemp();
    // The element is referenced before the read, so it exists whatever
    // the read gives.
    keyPre = key + " = " + emitTsSubscriptKey(target->idxIndices()) + ", " +
             arrayRef(target->idxArr(), n) + ".ref(" + key + "), ";
  }
  auto store = [&](const std::string& v) {
    if (!key.empty())
      return "__awk_aset(" + arrayRef(target->idxArr(), n) + ", " + key + ", " + v + ")";
    return assignReadText(target, v, tyVal, n).text;
  };
  if (n->glMode() == gmSimple) {
    if (!target) return {awaited("__awk_getline_record()"), tyNum};
    std::string t = freshTsTemp();
    std::string w = store("rt_strnum(" + t + "[1])");
    return {"(" + keyPre + t + " = " + awaited("__awk_getline_main()", true) + ", " + t +
                "[0] > 0 ? " + w + " : 0, " + t + "[0])",
            tyNum};
  }
  // From a file or a command: NR and FNR stay as they are.
  if (host == "web") tsErr("getline from a file or a command has no lowering on the web host", n);
  if (n->glMode() == gmCmd && deniedHere(capProc))
    return {"rt_capability_denied(\"proc\", " + tsToStr(emitTsExpr(n->glSource().get())) + ")",
            tyNum};
  std::string t = freshTsTemp();
  // "-" and /dev/stdin read standard input where the main input left it.
  std::string src =
      n->glMode() == gmCmd
          ? "rt_getline_from(\"|\", " + tsToStr(emitTsExpr(n->glSource().get())) + ")"
          : "rt_getline_from(\"<\", " + tsToStr(emitTsExpr(n->glSource().get())) + ")";
  std::string w = target ? store("rt_strnum(" + t + "[1])") : "__awk_set0(" + t + "[1], false)";
  return {"(" + keyPre + t + " = " + awaited(src, true) + ", " + t + "[0] > 0 ? " + w + " : 0, " +
              t + "[0])",
          tyNum};
}

// getval reads raw bytes: a count of them, or through the first byte of RS;
// the target is set only when something was read.
TsExpr TsEmitter::emitGetval(const Node* n) {
  requireAsync("getval", n);
  if (host == "web" && n->gvMode() != gmSimple)
    tsErr("getval from a file or a command has no lowering on the web host", n);
  static const char* kModes[] = {"\"\"", "\"<\"", "\"|\""};
  std::string m = kModes[n->gvMode()];
  std::string s = n->gvSource() ? tsToStr(emitTsExpr(n->gvSource().get())) : "undefined";
  std::string tmo = n->gvTimeout() ? tsToNum(emitTsExpr(n->gvTimeout().get())) : "undefined";
  std::string cnt = n->gvNbytes() ? tsToNum(emitTsExpr(n->gvNbytes().get())) : "undefined";
  if (n->gvMode() == gmCmd && deniedHere(capProc))
    return {"rt_capability_denied(\"proc\", " + s + ")", tyNum};
  std::string t = freshTsTemp();
  std::string w = assignReadText(n->gvTarget().get(), "rt_strnum(" + t + "[1])", tyVal, n).text;
  return {"(" + t + " = " +
              awaited("rt_getval(" + m + ", " + s + ", " + tmo + ", " + cnt + ")", true) + ", " +
              t + "[0] > 0 ? " + w + " : 0, " + t + "[0])",
          tyNum};
}

}  // namespace ombrix
