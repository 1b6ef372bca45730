// Integers brought to their declared width: the inline range test that
// traps, the runtime reduction that wraps, the three native integer
// operators with their overflow handling, and conversions of any
// expression to a declared integer type.
#include <charconv>

#include <cstdlib>

#include "codegen/c/analysis/c_native.hpp"
#include "codegen/c/c_names.hpp"
#include "codegen/c/calls/c_builtin_internal.hpp"
#include "codegen/c/calls/c_builtins.hpp"
#include "codegen/c/cemit_error.hpp"
#include "codegen/c/expr/c_expr_internal.hpp"
#include "frontend/checks/strict_typing.hpp"

namespace ombrix {

namespace {

// Builds C expression text that brings a value to a declared integer type, choosing the cheapest
// form the operand allows: literals first, then native integers, then native doubles, and boxed
// values last. emitIntConversion makes that choice and hands most results to emitIntNarrow, which
// adds the range test or the wrapping call. literalOutOfRange runs ahead of those paths, so a
// literal that cannot fit becomes a trap without any conversion. Stores of text into native
// integer variables take a separate route through emitIntTextStore, which yields an empty string
// when the variable has no native C form.
struct NarrowRange {
  // Both bounds are inclusive and kept as C literal text, because they are pasted straight into
  // the emitted comparison.
  std::string_view type, lo, hi;
};
constexpr NarrowRange kRanges[] = {
    {"i8", "-128LL", "127LL"},
    {"u8", "0LL", "255LL"},
    {"i16", "-32768LL", "32767LL"},
    {"u16", "0LL", "65535LL"},
    {"i32", "-2147483648LL", "2147483647LL"},
    {"u32", "0LL", "4294967295LL"},
};

// Null means there is no range to test: the 64-bit types have no row, since every long long fits
// them.
const NarrowRange* rangeOf(std::string_view t) {
  if (t == "byte") t = "u8";
  for (const NarrowRange& r : kRanges)
    if (r.type == t) return &r;
  return nullptr;
}

// Digits only (underscores after a digit allowed), at most 64 bits.
bool readU64(std::string_view t, uint64_t& out) {
  // A sign or a leading underscore is refused here, so callers must strip signs first.
  if (t.empty() || t[0] < '0' || t[0] > '9') return false;
  std::string digits;
  for (char c : t) {
    if (c == '_') continue;
    if (c < '0' || c > '9') return false;
    digits += c;
  }
  // from_chars reports an error for 2^64 and above, so such digits give false rather than a
  // reduced number.
  auto r = std::from_chars(digits.data(), digits.data() + digits.size(), out);
  return r.ec == std::errc() && r.ptr == digits.data() + digits.size();
}

}  // namespace

// text must be a C integer expression. The 64-bit types return it untouched in either mode; under
// trapping, so does a type name without a row in kRanges.
std::string emitIntNarrow(const std::string& text, std::string_view typeName, OverflowMode mode,
                          const Node* reportNode) {
  if (typeName == "i64" || typeName == "int") return text;
  std::string loc = cSrcLocArgs(reportNode);
  if (mode == omWrap)
    return "ombrix_int_normalize(" + text + ", " + intNormalizeCode(typeName) + ", 1, " + loc + ")";
  const NarrowRange* r = rangeOf(typeName);
  if (!r) return text;
  // The statement expression evaluates the operand once, although its value is compared twice and
  // then yielded. For u8, 300 passes the test against 0LL, exceeds 255LL and reaches the trap; 255
  // is yielded unchanged.
  return "({ long long _ombrix_narrow_value = (" + text + "); if (_ombrix_narrow_value < " +
         std::string(r->lo) + " || _ombrix_narrow_value > " + std::string(r->hi) +
         ") ombrix_overflow_trap(" + loc + "); _ombrix_narrow_value; })";
}

// Only the trapping form carries a source position, since wrapping has nothing to report. An
// operator other than the three leaves name null and is refused.
std::string cemitNativeOpCode(BinOp op, const std::string& l, const std::string& r,
                              OverflowMode mode, const Node* node) {
  const char* name = op == boAdd ? "ADD" : op == boSub ? "SUB" : op == boMul ? "MUL" : nullptr;
  if (!name) throw CEmitUnsupported("native integer operation is not arithmetic");
  if (mode == omWrap) {
    std::string f = op == boAdd   ? "ombrix_iadd_wrap("
                    : op == boSub ? "ombrix_isub_wrap("
                                  : "ombrix_imul_wrap(";
    return f + l + ", " + r + ")";
  }
  return std::string("OMBRIX_C_") + name + "_TRAP(" + l + ", " + r + ", " + cSrcLocArgs(node) + ")";
}

// A native numeric expression is already a C number and needs no check. Anything else is boxed and
// passed to the runtime with the declared type name, a flag that is 1 in warn mode, and the let's
// position.
std::string emitCheckedLetNumber(const Node* let, const Node* init, LowerCtx& cx) {
  if (isNativeNumExpr(init, cx)) return emitExpr(init, cx);
  std::string pos =
      " at line " + std::to_string(let->line) + ", column " + std::to_string(let->col);
  const TypeExpr* t = let->declType().get();
  return "ombrix_v_num_checked(" + vHandle(init, cx) + ", " + cStrLit(t ? t->name : std::string()) +
         ", " + (let->declTypeMode() == TypeMode::warn ? "1" : "0") + ", " + cStrLit(pos) + ")";
}

// Takes number text, not a value handle, so emitIntConversion runs the operand through
// emitCheckedLetNumber first.
std::string emitCheckedCoercion(const Node* let, const std::string& valueText) {
  const TypeExpr* t = let->declType().get();
  std::string pos =
      " at line " + std::to_string(let->line) + ", column " + std::to_string(let->col);
  return "ombrix_coerce_checked(" + valueText + ", " + cStrLit(t ? t->name : std::string()) + ", " +
         (let->declTypeMode() == TypeMode::warn ? "1" : "0") + ", " + cStrLit(pos) + ")";
}

// Decides at emission time, and only for an optionally signed integer literal inside at most one
// coercion. False therefore means not known to be out of range, which covers every other
// expression too.
bool literalOutOfRange(const Node* e, std::string_view t) {
  if (!e) return false;
  if (e->kind() == nkCoerce) {
    e = e->coerceExpr().get();
    if (!e) return false;
  }
  bool neg = false;
  // Signs are folded pairwise, so - -5 is tested as 5.
  while (e->kind() == nkUnary && (e->unOp() == uoNeg || e->unOp() == uoPos)) {
    if (e->unOp() == uoNeg) neg = !neg;
    e = e->unOperand().get();
    if (!e) return false;
  }
  uint64_t n;
  // A fraction, an exponent or more than 64 bits of digits fails readU64 and also answers false.
  if (e->kind() != nkNumber || !readU64(e->numText(), n)) return false;
  const uint64_t two63 = uint64_t(1) << 63;
  // The negative side of a signed type reaches one further: for i8, 128 > 127 + 0 is out of range,
  // while -128 gives 128 > 127 + 1, which is false, and fits.
  unsigned g = neg ? 1 : 0;
  if (t == "i8") return n > 127u + g;
  if (t == "i16") return n > 32767u + g;
  if (t == "i32") return n > 2147483647ull + g;
  if (t == "i64" || t == "int") return neg ? n > two63 : n >= two63;
  // -0 is 0, which every unsigned type holds.
  if (t == "u8") return (neg && n != 0) || n > 255;
  if (t == "u16") return (neg && n != 0) || n > 65535;
  if (t == "u32") return (neg && n != 0) || n >= (uint64_t(1) << 32);
  // Type names not listed above, byte among them, are left to the later conversion steps.
  return false;
}

namespace {

// A C integer variable, or a literal below 2^31 in magnitude: a step of
// one from a whole number below 2^53 is that number in a double too.
bool isSmallIntLiteral(const Node* e) {
  // The length limit comes first, so atoll never sees digits that could overflow it.
  std::string lit = cIntLiteral(e);
  return !lit.empty() && lit.size() <= 10 && std::llabs(std::atoll(lit.c_str())) < (1LL << 31);
}

}  // namespace

// The cases run from cheapest to dearest, and the first match wins. A parameter plus or minus a
// small literal is tried before the double path, so it stays in integer arithmetic; an operator
// with trait dispatch is excluded, because it may not mean plain arithmetic.
std::string emitInferredIntArg(const Node* x, LowerCtx& cx) {
  if (std::string lit = cIntLiteral(x); !lit.empty()) return lit;
  if (isNativeIntExpr(x, cx.fnName, *cx.analysis, cx.localSlots)) return emitIntCtx(x, cx);
  if (x->kind() == nkBinary && (x->binOp() == boAdd || x->binOp() == boSub) &&
      !hasTraitDispatchOp(x->binOp(), *cx.analysis) && isSmallIntLiteral(x->binR().get())) {
    const Node* l = x->binL().get();
    if (l && l->kind() == nkVar &&
        isIntParamVar(cx.fnName, l->varName(), *cx.analysis, cx.localSlots))
      return "(" + emitIntCtx(l, cx) + (x->binOp() == boAdd ? " + " : " - ") +
             cIntLiteral(x->binR().get()) + ")";
  }
  if (isNativeNumExpr(x, cx)) return "OMBRIX_D2I(" + emitExpr(x, cx) + ")";
  // Everything else takes the general conversion as a wrapping i64, with x itself as the reported
  // position.
  return emitIntConversion(x, "i64", omWrap, cx, nullptr, TypeMode::fail, nullptr);
}

// Order matters: each test assumes the earlier ones failed, and the last return boxes the value.
// checkedLet is non-null only when the let's own runtime checks must be emitted as well.
std::string emitIntConversion(const Node* x, std::string_view t, OverflowMode mode, LowerCtx& cx,
                              const Node* reportNode, TypeMode typeMode, const Node* checkedLet) {
  const Node* at = reportNode ? reportNode : x;
  // The coercion node is peeled off so that its operand can match the cheap forms; its mode still
  // counts below.
  const Node* v = x->kind() == nkCoerce && x->coerceExpr() ? x->coerceExpr().get() : x;
  OverflowMode m = mode;
  // Either source of a coerce or warn mode, the caller's or the expression's own, turns trapping
  // into wrapping.
  if (typeMode == TypeMode::coerce || typeMode == TypeMode::warn) m = omWrap;
  if (x->kind() == nkCoerce &&
      (x->coerceMode() == TypeMode::coerce || x->coerceMode() == TypeMode::warn))
    m = omWrap;
  std::string loc = cSrcLocArgs(at);
  // The comma expression gives the trap call an integer value, so it can stand wherever the
  // converted number would.
  if (m == omTrap && literalOutOfRange(v, t)) return "(ombrix_overflow_trap(" + loc + "), 0LL)";
  // A literal past int64 wraps as the interpreter binds it (digits wrapped,
  // a larger number -2^63).
  if ((t == "i64" || t == "int") && m == omWrap)
    if (std::optional<int64_t> w = wrappedI64Literal(v))
      return *w == INT64_MIN ? std::string("(-9223372036854775807LL - 1)")
                             : "(" + std::to_string(*w) + "LL)";
  if (std::string lit = cIntLiteral(v); !lit.empty()) return emitIntNarrow(lit, t, m, at);
  if (isNativeIntExpr(v, cx.fnName, *cx.analysis, cx.localSlots) || isLiteralIntArith(v))
    return emitIntNarrow(emitIntCtx(v, cx), t, m, at);
  std::string code = intNormalizeCode(t);
  if (checkedLet && (t == "i64" || t == "int") && !isNativeNumExpr(v, cx)) {
    // A value whose integer text past 2^53 is what its double rounds to
    // fits whole: its digits, not the double, are the let's value.
    std::string pos = " at line " + std::to_string(checkedLet->line) + ", column " +
                      std::to_string(checkedLet->col);
    // Shared tail of both runtime calls below, including the closing parenthesis.
    std::string how = ", " + cStrLit(std::string(t)) + ", " +
                      (checkedLet->declTypeMode() == TypeMode::warn ? "1" : "0") + ", " +
                      cStrLit(pos) + ")";
    // The handle is evaluated once and read up to twice. For the text 9007199254740993 the double
    // is 9007199254740992; the integer read converts to that same double, so the exact digits are
    // kept. Below 2^53 in magnitude the integer read is skipped, and the checked double is clamped
    // instead.
    return "({ int _ombrix_ck_h = " + vHandle(v, cx) +
           "; double _ombrix_ck_x = ombrix_v_num_checked(_ombrix_ck_h" + how +
           "; long long _ombrix_ck_n = 0; (_ombrix_ck_x >= 9007199254740992.0 || _ombrix_ck_x <= "
           "-9007199254740992.0) && (_ombrix_ck_n = ombrix_int_from_value(_ombrix_ck_h, " +
           code + ", 1, " + loc +
           "), (double)_ombrix_ck_n == _ombrix_ck_x) ? _ombrix_ck_n : "
           "ombrix_clamp_int(ombrix_coerce_checked(_ombrix_ck_x" +
           how + "); })";
  }
  if (checkedLet) {
    // The inner call checks that the value is a number, the outer one coerces it to the declared
    // type.
    std::string c = emitCheckedCoercion(checkedLet, emitCheckedLetNumber(checkedLet, v, cx));
    // The checked coercion takes a value past the range to 2^63, which the
    // report names as the largest int64: the binding saturates to it.
    if (t == "i64" || t == "int") return "ombrix_clamp_int(" + c + ")";
    // Wrapping is fixed here whatever mode was asked for, as the checked coercion has already
    // dealt with the value.
    return emitIntNarrow("ombrix_int_from_double(" + c + ", " + code + ", 1, " + loc + ")", t,
                         omWrap, at);
  }
  std::string w = m == omWrap ? "1" : "0";
  if (!checkedLet)
    if (const Node* d = runDivisorDiv(v, cx))
      return emitIntNarrow(runDivisorText(d, cx, 's', ", " + code + ", " + w + ", " + loc), t, m,
                           at);
  if (isNativeNumExpr(v, cx))
    return emitIntNarrow(
        "ombrix_int_from_double(" + emitExpr(v, cx) + ", " + code + ", " + w + ", " + loc + ")", t,
        m, at);
  // A literal $0 is excluded and falls through to the boxed path; an index computed at run time
  // still comes this way, even if it turns out to be zero.
  if (v->kind() == nkField && v->fldExpr() &&
      !(v->fldExpr()->kind() == nkNumber && v->fldExpr()->numVal() == 0.0))
    return emitIntNarrow("ombrix_int_from_field(" + fieldNumText(v->fldExpr().get(), cx) + ", " +
                             code + ", " + w + ", " + loc + ")",
                         t, m, at);
  return emitIntNarrow(
      "ombrix_int_from_value(" + vHandle(v, cx) + ", " + code + ", " + w + ", " + loc + ")", t, m,
      at);
}

namespace {

// The runtime's type code for a text stored into a declared integer: a
// parameter fits it to its declared type (bool saturating, 7); a let or
// global to a narrow type, else it takes the untyped rule (-1), as the
// interpreter's integer cells do.
std::string intTextCode(std::string_view t, bool param) {
  if (t == "i8" || t == "u8" || t == "byte" || t == "i16" || t == "u16" || t == "i32" || t == "u32")
    return intNormalizeCode(t);
  if (!param) return "-1";
  // Every other parameter type, i64 and int included, gets 0.
  return t == "bool" ? "7" : "0";
}

}  // namespace

// Returns an empty string when v is not held in a C integer. A local slot hides a global of the
// same name even when the local is boxed, so the global's C name is never returned for it.
std::string nativeIntVarCName(const std::string& v, LowerCtx& cx) {
  if (cx.localSlots.find(v))
    return isNativeIntLocalTarget(v, cx) ? nativeLocalCName(v, cx.localSlots) : "";
  if (!cx.analysis->nativeIntGlobals.contains(v) || !cx.varSlots->find(v)) return "";
  return nativeGlobalCName(v, *cx.varSlots);
}

// Returns a whole statement with its semicolon, or an empty string when v has no native integer
// variable and nothing was emitted.
std::string emitIntTextStore(const std::string& v, const std::string& text, const Node* at,
                             LowerCtx& cx) {
  const AnalysisResult& an = *cx.analysis;
  std::string tail =
      ", " + std::string(at->overflowMode == omWrap ? "1" : "0") + ", " + cSrcLocArgs(at) + ")";
  if (const int* s = cx.localSlots.find(v)) {
    if (!isNativeIntLocalTarget(v, cx)) return "";
    std::string code;
    if (isIntParamVar(cx.fnName, v, an, cx.localSlots)) {
      const FuncInfo* f = an.functions.find(cx.fnName);
      // A parameter's slot number doubles as its index into the declared types; without a declared
      // type the untyped code -1 is used.
      const TypeExpr* t =
          f && size_t(*s) < f->paramTypes.size() ? f->paramTypes[size_t(*s)].get() : nullptr;
      code = t ? intTextCode(t->name, true) : intTextCode("i64", false);
    } else {
      const std::string* t = an.nativeIntTypes.find(v);
      code = intTextCode(t ? *t : "i64", false);
    }
    return nativeLocalCName(v, cx.localSlots) + " = ombrix_int_from_text(" + text + ", " + code +
           tail + ";";
  }
  if (!an.nativeIntGlobals.contains(v) || !cx.varSlots->find(v)) return "";
  const std::string* t = an.nativeIntTypes.find(v);
  std::string store = nativeGlobalCName(v, *cx.varSlots) + " = ombrix_int_from_text(" + text +
                      ", " + intTextCode(t ? *t : "i64", false) + tail;
  // The assignment is passed on as an expression, so the semicolon is added only after the
  // wrapping. The local store above has no such step.
  return withIntGlobalSyncDiscarded(v, store, *cx.varSlots) + ";";
}

}  // namespace ombrix
