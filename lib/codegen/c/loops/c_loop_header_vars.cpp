// For-header assignments to variables, one C expression per storage class:
// the special variables, native integers and doubles, scalar-replaced
// struct locals, boxed locals and boxed globals.
#include <functional>

#include "codegen/c/analysis/c_analysis.hpp"
#include "codegen/c/analysis/c_native.hpp"
#include "codegen/c/c_names.hpp"
#include "codegen/c/calls/c_builtins.hpp"
#include "codegen/c/cemit_error.hpp"
#include "codegen/c/cemit_state.hpp"
#include "codegen/c/expr/c_expr.hpp"
#include "codegen/c/expr/c_expr_internal.hpp"
#include "codegen/c/loops/c_loop_header.hpp"

namespace ombrix {

namespace {

std::string valueOrZero(const Node* v, LowerCtx& cx) { return v ? emitExpr(v, cx) : "0.0"; }

// Sources the boxed stores read as a number. Text specials are filtered out by isStringSpecial
// before this is asked.
bool isNumericSpecialSource(std::string_view n) {
  return n == "NR" || n == "NF" || n == "FNR" || n == "RSTART" || n == "RLENGTH" || n == "ARGC";
}

// The value of a boxed store that must keep the value as it is (a string,
// a field, an exact integer literal past 2^53 or 2^63), not its number.
bool keepsValue(const Node* v) {
  // Dereferences v, so callers must rule out a missing value first, as both boxed stores do.
  NodeKind k = v->kind();
  return k == nkString || k == nkField || k == nkConcat || k == nkCall || isHugeExactInt(v);
}

// Compound operators on a boxed slot: the number of the old value combined
// with the right-hand side.
std::string boxedCompound(const Node* n, const std::string& setNum, const std::string& getNum,
                          LowerCtx& cx) {
  // setNum is an opened call ending in ", " and is closed here. For local slot 3 and += 2, the old
  // number is read by ombrix_l_num(3) and the result is passed to ombrix_l_set_num(3, ...).
  const Node* v = n->asgnValue().get();
  return forHdrCompound(
      v, valueOrZero(v, cx),
      [&](const std::string& x) { return setNum + numCompoundExpr(n->asgnOp(), getNum, x) + ")"; },
      cx);
}

}  // namespace

// Three groups with different stores: NF through its checked conversion, three numeric variables
// through their own setters, and the remaining names as text specials. FILENAME alone skips the
// write check.
std::string forHdrSpecialAssign(const Node* n, LowerCtx& cx) {
  const Node* target = n->asgnTarget().get();
  const std::string& name = target->varName();
  if (name != "FILENAME") checkNotWriteBuiltin(name);
  const Node* v = n->asgnValue().get();
  AssignOp op = n->asgnOp();
  if (name == "NF") {
    // The field count goes through the interpreter's conversion: NaN and
    // huge values are its errors, never an undefined C cast.
    auto store = [](const std::string& x) {
      return "ombrix_set_nf(ombrix_field_store_index(" + x + "))";
    };
    // A plain store needs no binding of the value, since no old value is read.
    if (op == aoAssign) return store(valueOrZero(v, cx));
    return forHdrCompound(
        v, valueOrZero(v, cx),
        [&](const std::string& x) { return store(numCompoundExpr(op, "ombrix_nf()", x)); }, cx);
  }
  if (name == "RSTART" || name == "RLENGTH" || name == "ARGC") {
    std::string s = numSpecialSetter(name);
    if (op == aoAssign) return s + "(" + valueOrZero(v, cx) + ")";
    return forHdrCompound(
        v, valueOrZero(v, cx),
        [&](const std::string& x) {
          return s + "(" + numCompoundExpr(op, numSpecialGetter(name), x) + ")";
        },
        cx);
  }
  if (op == aoAssign) return textSpecialStore(name, v, cx);
  // A compound operator combines the number read with the operand and
  // keeps the result as a number, as the statement does.
  int ts = textSpecialIndex(name);
  return forHdrCompound(
      v, valueOrZero(v, cx),
      [&](const std::string& x) {
        return textSpecialSetNum(ts, numCompoundExpr(op, textSpecialNum(ts), x));
      },
      cx);
}

// Works in three steps: convert the operand to the variable's type, combine, and fit the result to
// the width. The text c is printed on both sides of the assignment, so it must be a plain C
// variable name.
std::string forHdrIntAssign(const Node* n, LowerCtx& cx, const std::string& c,
                            const std::string& t) {
  const Node* v = n->asgnValue().get();
  OverflowMode m = n->overflowMode;
  AssignOp op = n->asgnOp();
  std::string w = emitIntConversion(v, t, m, cx, n, TypeMode::fail, nullptr);
  std::string nv;
  switch (op) {
    case aoAssign:
      // Returning here keeps plain assignments clear of the effects test at the end: i = f() is
      // accepted while i += f() is refused. The conversion was already given the target type, so
      // no narrowing follows.
      return "(" + c + " = " + w + ")";
    case aoAdd:
    case aoSub:
    case aoMul:
      // A 32-bit variable at 2147483647 plus 1 is still in range for the long long arithmetic; it
      // is emitIntNarrow, which knows t, that deals with the excess under mode m.
      nv = emitIntNarrow(cemitNativeOpCode(op == aoAdd   ? boAdd
                                           : op == aoSub ? boSub
                                                         : boMul,
                                           c, w, m, n),
                         t, m, n);
      break;
    default:
      // Integer remainder is used unless the operand is a literal zero, which goes to the double
      // path together with /= and ^=. That path emits the operand afresh as a double and does not
      // use w.
      if (op == aoMod && !isZeroLiteral(v)) {
        nv = emitIntNarrow(cIntModExpr(c, w), t, m, n);
        break;
      }
      // Saturated whatever the mode, then fitted to the width.
      nv = emitIntNarrow(
          "ombrix_clamp_int(" + numCompoundExpr(op, "(double)(" + c + ")", emitExpr(v, cx)) + ")",
          t, m, n);
  }
  // The operand is converted before the old value is read.
  if (mayHaveEffects(v, *cx.analysis))
    throw CEmitUnsupported(
        "compound assignment with side effects to a native integer in for header");
  return "(" + c + " = " + nv + ")";
}

std::string forHdrF32Assign(AssignOp op, const std::string& c, const std::string& t,
                            std::string_view name, const LowerCtx& cx) {
  // Variables not declared f32 need no rounding and take the ordinary double store.
  if (!isF32Store(name, cx)) return forHdrDoubleAssign(op, c, t);
  // The value first: it may step the variable itself.
  return "({ double __ombrix_fr = (" + t + "); " + c + " = ombrixCoerceF32(" +
         numCompoundArg(op, c, "__ombrix_fr") + "); })";
}

// The value text is a raw expression, so it is put in parentheses: c *= a + b must become c *= (a
// + b). C has no %= or power operator for doubles, hence fmod and pow, which print c twice. The
// default case is taken to be the power operator. Callers route values with effects through
// forHdrCompound first.
std::string forHdrDoubleAssign(AssignOp op, const std::string& c, const std::string& t) {
  switch (op) {
    case aoAssign:
      return "(" + c + " = " + t + ")";
    case aoAdd:
      return "(" + c + " += (" + t + "))";
    case aoSub:
      return "(" + c + " -= (" + t + "))";
    case aoMul:
      return "(" + c + " *= (" + t + "))";
    case aoDiv:
      return "(" + c + " /= (" + t + "))";
    case aoMod:
      return "(" + c + " = fmod(" + c + ", (" + t + ")))";
    default:
      return "(" + c + " = pow(" + c + ", (" + t + ")))";
  }
}

// Binds the constructor's arguments to fields, computes them all into temporaries in field order,
// and then copies those into the field variables.
std::string forHdrStructLocalAssign(const Node* n, LowerCtx& cx) {
  const std::string& l = n->asgnTarget()->varName();
  const CEmitState& st = cemitState();
  // Dereferenced without a test, so l must be a registered struct local; forHdrVarAssign checks
  // this before calling.
  const std::string& sname = *st.structLocals.find(l);
  const Node* v = n->asgnValue().get();
  // Only a call of the struct's own constructor is stored field by field;
  // anything else would store nothing, so it runs interpreted.
  if (n->asgnOp() != aoAssign || !v || v->kind() != nkCall || v->callName() != sname)
    throw CEmitUnsupported("for-header assignment to scalar-replaced struct local '" + l +
                           "' other than its constructor");
  const std::vector<std::string>* fields = st.structFields.find(sname);
  // There is no field to store, but the clause still has to be an expression.
  if (!fields || fields->empty()) return "0.0";
  const NodeList& args = v->callArgs();
  const std::vector<std::string>& names = v->callArgNames();
  // Arguments bind by name where named, else by position among the
  // positional ones; effects keep the call's order only when that order is
  // the field order.
  std::vector<const Node*> bound(fields->size(), nullptr);
  // Remembers which call argument fills each field, SIZE_MAX for none. The order check below needs
  // it.
  std::vector<size_t> argOf(fields->size(), SIZE_MAX);
  size_t pos = 0;
  bool anyEffects = false;
  for (size_t i = 0; i < args.size(); ++i) {
    if (mayHaveEffects(args[i].get(), *cx.analysis)) anyEffects = true;
    size_t f = SIZE_MAX;
    // With fields x and y, the call P(y=1, 2) binds 1 to y by name and 2 to x, because pos counts
    // positional arguments only.
    if (i < names.size() && !names[i].empty()) {
      int64_t k = strSeqIndex(*fields, names[i]);
      if (k < 0) throw CEmitUnsupported("call has no parameter named '" + names[i] + "'");
      f = size_t(k);
    } else {
      f = pos++;
    }
    // Only a positional argument can get this far out of range; a named one was found in the field
    // list.
    if (f >= fields->size())
      throw CEmitUnsupported("more arguments than parameters in call to " + sname);
    // Catches a field given twice, as in P(1, x=2), where both arguments land on x.
    if (bound[f])
      throw CEmitUnsupported("parameter '" + (*fields)[f] + "' is bound more than once");
    bound[f] = args[i].get();
    argOf[f] = i;
  }
  // The temporaries are filled in field order, so the arguments' call positions must rise along
  // the fields. For P(y=f(), x=g()) the walk meets position 1 for x and then 0 for y, and throws.
  // Omitted fields are skipped, and calls without effects may use any order.
  if (anyEffects) {
    size_t last = 0;
    for (size_t f = 0; f < fields->size(); ++f) {
      if (argOf[f] == SIZE_MAX) continue;
      if (argOf[f] < last)
        throw CEmitUnsupported(
            "named constructor arguments with effects out of field order in "
            "for header");
      last = argOf[f];
    }
  }
  OverflowMode m = n->overflowMode;
  // Every argument is computed before any field changes: p = P(p.y, p.x)
  // swaps.
  static constexpr const char* kType[] = {"double ", "long long ", "ombrix_nstr_t ", "int "};
  // The number from nextTemp keeps the names of one clause apart from another's; the field index
  // is appended to it.
  const std::string tmp = "__ombrix_sr" + std::to_string(cx.nextTemp()) + "_";
  std::string out = "({ ", stores;
  for (size_t f = 0; f < fields->size(); ++f) {
    const std::string& fname = (*fields)[f];
    std::string c = scalarFieldCName(l, fname, cx.localSlots);
    FieldRepr r = structFieldRepr(sname, fname);
    const Node* a = bound[f];
    std::string part;
    // A field without an argument gets the empty value of its representation: 0LL, an empty string
    // pair, 0.0 or an uninitialized handle.
    switch (r.kind) {
      case frInt:
        part =
            a ? emitIntNarrow(emitIntConversion(a, r.typeName, m, cx, n, TypeMode::fail, nullptr),
                              r.typeName, m, n)
              : "0LL";
        break;
      case frStr:
        part = a ? nstrCtx(a, cx) : "(ombrix_nstr_t){0, 0}";
        break;
      case frFloat:
        part = a ? emitExpr(a, cx) : "0.0";
        break;
      default:
        part = a ? vHandle(a, cx) : "ombrix_v_uninit()";
    }
    std::string t = tmp + std::to_string(f);
    // kType is indexed by the representation's kind, so its entries must follow that enum, with
    // the handle type last.
    out += kType[r.kind] + t + " = " + part + "; ";
    // The stores are collected apart and appended after all the computations, which is what keeps
    // old field values readable by later arguments.
    stores += c + " = " + t + "; ";
  }
  // The last field is named at the end because a statement expression takes the value of its final
  // expression.
  return out + stores + scalarFieldCName(l, fields->back(), cx.localSlots) + "; })";
}

// Compound operators are always numeric. A plain store picks, by the source, between copying a
// value with its text or exact digits and storing a bare number. The order matters: the tests that
// keep a value come before the numeric ones.
std::string forHdrLocalAssign(const Node* n, LowerCtx& cx) {
  const std::string& name = n->asgnTarget()->varName();
  const AnalysisResult& an = *cx.analysis;
  if (isArrayParam(cx.fnName, name, an))
    throw CEmitUnsupported("cannot assign directly to array parameter variable: " + name);
  std::string s = std::to_string(*cx.localSlots.find(name));
  // Returns before the native string test, so a compound store on such a variable also goes
  // through numbers.
  if (n->asgnOp() != aoAssign)
    return boxedCompound(n, "ombrix_l_set_num(" + s + ", ", "ombrix_l_num(" + s + ")", cx);
  const Node* v = n->asgnValue().get();
  if (isNativeStrLet(name, an, cx.localSlots))
    return "ombrix_l_set_nstr(" + s + ", " + nstrCtx(v, cx) + ")";
  auto copy = [&] { return "ombrix_l_copy(" + s + ", " + vHandle(v, cx) + ")"; };
  auto setNum = [&](const std::string& x) { return "ombrix_l_set_num(" + s + ", " + x + ")"; };
  // Must precede keepsValue, which reads the node's kind.
  if (!v) return copy();
  if (keepsValue(v)) return copy();
  if (v->kind() == nkVar) {
    const std::string& x = v->varName();
    // A native integer is handed over as a value, so that digits past 2^53 are not lost in a
    // double.
    if (isNativeIntExpr(v, cx.fnName, an, cx.localSlots)) return copy();
    if (const int* sx = cx.localSlots.find(x)) {
      // A source local kept as a native number is read from its C variable; a boxed one is copied
      // from its slot.
      if (isNativeNumLocal(x, cx.fnName, an, cx.localSlots))
        return setNum(nativeLocalCName(x, cx.localSlots));
      return "ombrix_l_copy(" + s + ", ombrix_v_local(" + std::to_string(*sx) + "))";
    }
    if (isStringSpecial(x)) return copy();
    if (isNumericSpecialSource(x)) return setNum(emitExpr(v, cx));
    return copy();
  }
  // An element read can hold text, so it falls through to the copy.
  if (mayBeNumeric(v, cx) && !isArrayElemRead(v, cx)) return setNum(emitExpr(v, cx));
  return copy();
}

// Parallels forHdrLocalAssign for a global slot, with extra cases for a source that is itself a
// global. A change to how values are kept in one usually belongs in the other too.
std::string forHdrGlobalAssign(const Node* n, LowerCtx& cx) {
  const std::string& name = n->asgnTarget()->varName();
  const AnalysisResult& an = *cx.analysis;
  const int* gs = cx.varSlots->find(name);
  if (!gs) throw CEmitUnsupported("unregistered scalar variable: " + name);
  std::string g = std::to_string(*gs);
  if (n->asgnOp() != aoAssign)
    return boxedCompound(n, "ombrix_g_set_num(" + g + ", ", "ombrix_g_num(" + g + ")", cx);
  const Node* v = n->asgnValue().get();
  auto setVh = [&] { return "ombrix_g_set_vh(" + g + ", " + vHandle(v, cx) + ")"; };
  auto setNum = [&](const std::string& x) { return "ombrix_g_set_num(" + g + ", " + x + ")"; };
  if (!v) return setVh();
  if (keepsValue(v)) return setVh();
  if (v->kind() == nkVar) {
    const std::string& x = v->varName();
    checkNotUnsupportedBuiltin(x);
    if (isNativeIntExpr(v, cx.fnName, an, cx.localSlots)) return setVh();
    // Locals are looked up before globals, so a source name that exists as both means the local.
    if (const int* sx = cx.localSlots.find(x)) {
      if (isNativeNumLocal(x, cx.fnName, an, cx.localSlots))
        return setNum(nativeLocalCName(x, cx.localSlots));
      return "ombrix_g_set_vh(" + g + ", ombrix_v_local(" + std::to_string(*sx) + "))";
    }
    if (isStringSpecial(x)) return setVh();
    if (isNumericSpecialSource(x)) return setNum(emitExpr(v, cx));
    // A native number global is read from its C variable, as native locals are; this must come
    // before the slot copy below.
    if (isNativeNumGlobal(x, an, *cx.varSlots)) return setNum(nativeGlobalCName(x, *cx.varSlots));
    const int* gx = cx.varSlots->find(x);
    if (!gx) throw CEmitUnsupported("unregistered scalar variable: " + x);
    // Both ends are boxed globals here, so the runtime copies from slot to slot and no handle is
    // passed in the emitted call.
    return "ombrix_g_copy(" + g + ", " + std::to_string(*gx) + ")";
  }
  if (mayBeNumeric(v, cx) && !isArrayElemRead(v, cx)) return setNum(emitExpr(v, cx));
  return setVh();
}

}  // namespace ombrix
