// For-header clauses on array elements: ++ and -- (and those of variables,
// fields and struct fields), and plain or compound element assignment. The
// key is evaluated before a value that may have effects, as the
// interpreter does.
#include <cmath>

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

// An integral literal that is exactly a long long: its key text; a larger
// one keeps the double key (1e19 must stay 10000000000000000000).
bool exactIntKey(const Node* k, std::string& text) {
  if (!k || k->kind() != nkNumber) return false;
  double v = k->numVal();
  // The upper bound is strict because 2^63 is a double but not a long long, and the cast below
  // would be undefined for it. The negated form also turns NaN away, and the floor test rejects
  // keys such as 2.5.
  if (!(v >= -9223372036854775808.0 && v < 9223372036854775808.0) || v != std::floor(v))
    return false;
  text = cLongLit(int64_t(v));
  return true;
}

// The runtime's own arrays take the statement forms; a header clause is one
// expression, so they run interpreted.
void refuseSpecialArrays(const std::string& a) {
  if (a == "ENVIRON" || a == "ARGV")
    throw CEmitUnsupported("for-header store into " + a + " is not supported in --emit-c");
}

// A typed dictionary's element store judges the value by the dictionary's
// types: the clause is that store as an expression, its value dropped.
bool typedDictElem(const std::string& a, LowerCtx& cx) {
  return !typedElemFamily(nativeMapTypes(a, cx.fnName, *cx.analysis).second).empty();
}

// True for a single, natively numeric subscript on a numeric array. The typed paths rely on it:
// they take index 0 without looking and pass the key as a number, not as text.
bool typedElem(const std::string& a, const NodeList& idx, LowerCtx& cx) {
  return idx.size() == 1 && isNumArrayVar(a, cx.fnName, *cx.analysis, cx.localSlots) &&
         isNativeNumExpr(idx[0].get(), cx);
}

// Follows the same storage order as forHdrVarAssign, locals before globals, and the two must
// agree, or i++ and i += 1 would touch different variables.
std::string forHdrIncDecVar(const Node* n, const Node* t, LowerCtx& cx, bool up) {
  const std::string& name = t->varName();
  std::string op = up ? " + " : " - ";
  std::string e = up ? " += 1.0)" : " -= 1.0)";
  const AnalysisResult& an = *cx.analysis;
  // A text special steps the number it reads as and keeps the result.
  if (int ts = textSpecialIndex(name); ts >= 0 && !cx.localSlots.find(name))
    return textSpecialSetNum(ts, textSpecialNum(ts) + op + "1.0");
  checkNotWriteBuiltin(name);
  // The stepped count goes through ombrix_field_store_index, the same conversion
  // forHdrSpecialAssign uses for NF.
  if (name == "NF") return "ombrix_set_nf(ombrix_field_store_index(ombrix_nf()" + op + "1.0))";
  if (name == "ARGC" || name == "RSTART" || name == "RLENGTH")
    return numSpecialSetter(name) + "(" + numSpecialGetter(name) + op + "1.0)";
  // The step is computed under the node's overflow mode and then fitted to the declared type.
  // cemitNativeOpCode is not told the type, so leaving out emitIntNarrow would let a variable
  // narrower than long long run past its width.
  auto intStep = [&](const std::string& c, const std::string& type) {
    return "(" + c + " = " +
           emitIntNarrow(cemitNativeOpCode(up ? boAdd : boSub, c, "1LL", n->overflowMode, n), type,
                         n->overflowMode, n) +
           ")";
  };
  const int* ls = cx.localSlots.find(name);
  if (isIntLet(name, an, cx.localSlots) || (ls && isIntParam(cx.fnName, size_t(*ls), an)))
    return intStep(nativeLocalCName(name, cx.localSlots), nativeIntTypeOf(name, cx.fnName, cx));
  auto stepDouble = [&](const std::string& c) {
    // An f32 variable is stepped in double arithmetic and rounded before the store; a plain +=
    // would keep the unrounded sum. From 16777216 the sum is 16777217, which a 32-bit float cannot
    // hold, so rounding gives 16777216 again.
    if (isF32Store(name, cx)) return "(" + c + " = ombrixCoerceF32(" + c + op + "1.0))";
    return "(" + c + e;
  };
  if (isNativeNumLocal(name, cx.fnName, an, cx.localSlots))
    return stepDouble(nativeLocalCName(name, cx.localSlots));
  if (ls) {
    // A parameter used as an array has a slot too, but no number to step, so it is refused before
    // any slot text is built.
    if (isArrayParam(cx.fnName, name, an))
      throw CEmitUnsupported(std::string("cannot ") + (up ? "increment" : "decrement") +
                             " array parameter variable: " + name);
    // A boxed local is read as a number and stored back as one, so a string held there is replaced
    // by a number.
    std::string s = std::to_string(*ls);
    return "ombrix_l_set_num(" + s + ", ombrix_l_num(" + s + ")" + op + "1.0)";
  }
  if (an.nativeIntGlobals.contains(name)) {
    const std::string* tt = an.nativeIntTypes.find(name);
    return withIntGlobalSyncDiscarded(
        name, intStep(nativeGlobalCName(name, *cx.varSlots), tt ? *tt : "i64"), *cx.varSlots);
  }
  if (isNativeNumGlobal(name, an, *cx.varSlots))
    return stepDouble(nativeGlobalCName(name, *cx.varSlots));
  const int* g = cx.varSlots->find(name);
  // Without a registered slot there is no index to print, so the emission stops here.
  if (!g) throw CEmitUnsupported("unregistered scalar variable: " + name);
  std::string s = std::to_string(*g);
  return "ombrix_g_set_num(" + s + ", ombrix_g_num(" + s + ")" + op + "1.0)";
}

// Both directions use the runtime's increment with a signed amount, 1.0 or -1.0. Three forms are
// tried in turn: the typed numeric array, the substring key, and the general key. Since the key
// appears once in the emitted call, it needs no temporary here, unlike in the compound stores
// below.
std::string forHdrIncDecElem(const Node* t, LowerCtx& cx, bool up) {
  const std::string& a = t->idxArr();
  const NodeList& idx = t->idxIndices();
  std::string d = up ? "1.0" : "-1.0";
  checkNotWriteBuiltin(a);
  refuseSpecialArrays(a);
  std::string slot = arrSlotExpr(a, cx);
  if (typedElem(a, idx, cx)) {
    std::string key;
    // A literal such as a[3] becomes a long long key and any other key a double. The same flag
    // must reach typedArrayOpInfix, so that the called function matches the key's C type.
    bool intKey = exactIntKey(idx[0].get(), key);
    if (!intKey) key = emitExpr(idx[0].get(), cx);
    return "ombrix_arr_incr_" + typedArrayOpInfix(a, intKey, cx) +
           (isRawWriteIntArray(a, cx.fnName, *cx.analysis, cx.localSlots) ? "_raw" : "") + "(" +
           slot + ", " + key + ", " + d + ")";
  }
  // An empty result means the subscript does not fit this form, and the general key is built
  // instead.
  std::string sub = emitIncrBySubstrKey(slot, d, idx, cx);
  if (!sub.empty()) return sub;
  KeyShape shape = subscriptKeyShape(idx, cx);
  std::string key = shapeKeyText(shape, idx, cx);
  return emitArrayKeyCall("ombrix_a_incr", slot, shape, key, ", " + d);
}

// A missing value counts as a literal: it is emitted as 0.0 and cannot notice what the key's
// evaluation changed.
bool isLiteral(const Node* v) { return !v || v->kind() == nkNumber || v->kind() == nkString; }

bool keyHasEffects(const NodeList& idx, const AnalysisResult& an) {
  for (const NodeRef& i : idx)
    if (mayHaveEffects(i.get(), an)) return true;
  return false;
}

// Variables and numbers can be printed twice without changing anything, which is what lets the
// callers skip a temporary for them. A null index does not qualify.
bool isPlainIndex(const Node* k) { return k && (k->kind() == nkVar || k->kind() == nkNumber); }

// Requires that typedElem holds for the target. The text is put together as pre, body and post:
// pre opens a statement expression with the temporaries, body is the runtime call, and post closes
// it. Both stay empty when no temporary is needed.
std::string forHdrTypedElemAssign(const Node* n, LowerCtx& cx, const std::string& s) {
  const Node* t = n->asgnTarget().get();
  const std::string& a = t->idxArr();
  const Node* x = t->idxIndices()[0].get();
  const Node* v = n->asgnValue().get();
  const AnalysisResult& an = *cx.analysis;
  // Reading and writing have separate raw flags, so the get and the set of one compound store may
  // carry different suffixes.
  bool rw = isRawWriteIntArray(a, cx.fnName, an, cx.localSlots);
  bool rr = isRawReadIntArray(a, cx.fnName, an, cx.localSlots);
  std::string k;
  bool intKey = exactIntKey(x, k);
  if (!intKey) k = emitExpr(x, cx);
  std::string infix = typedArrayOpInfix(a, intKey, cx);
  // The key must be bound first if the value is not pure arithmetic, or if the key has effects
  // that a non-literal value could see.
  bool impure = (v && !isPureArithExpr(v)) || (keyHasEffects(t->idxIndices(), an) && !isLiteral(v));
  std::string pre, post;
  // A key that is not plain is bound even for a pure value, because the operators from *= on print
  // it twice. For a[i++] *= 2 the emitted block first binds the key to a temporary, then uses that
  // in both the get and the set, so i is stepped once.
  if (impure || !isPlainIndex(x)) {
    std::string tmp = freshKeyTemp();
    pre = "({ " + std::string(intKey ? "long long " : "double ") + tmp + " = (" + k + "); ";
    k = tmp;
    post = "); })";
  }
  std::string vt = v ? emitExpr(v, cx) : "0.0";
  AssignOp op = n->asgnOp();
  // A compound operand with effects runs before the old value is read.
  if (op != aoAssign && op != aoAdd && op != aoSub && mayHaveEffects(v, an)) {
    // With a plain key no block has been opened yet, so it is opened here for the operand alone.
    if (pre.empty()) {
      pre = "({ ";
      post = "); })";
    }
    pre += "double __ombrix_rhs = (" + vt + "); ";
    vt = "__ombrix_rhs";
  }
  // Opens the parenthesis that post closes. With an empty pre, post is empty as well, and the
  // brackets balance either way.
  if (!pre.empty()) pre += "(";
  std::string set = "ombrix_arr_set_" + infix + (rw ? "_raw" : "");
  std::string incr = "ombrix_arr_incr_" + infix + (rw ? "_raw" : "");
  std::string get = "ombrix_arr_get_" + infix + (rr ? "_raw" : "") + "(" + s + ", " + k + ")";
  std::string body;
  switch (op) {
    case aoAssign:
      body = set + "(" + s + ", " + k + ", " + vt + ")";
      break;
    case aoAdd:
      body = incr + "(" + s + ", " + k + ", " + vt + ")";
      break;
    case aoSub:
      // The parentheses keep a longer operand whole: a[i] -= b - c must add -(b - c), not -b - c.
      body = incr + "(" + s + ", " + k + ", -(" + vt + "))";
      break;
    case aoMul:
      // The get call is an argument of the set call, so the old value is read before the element
      // is overwritten.
      body = set + "(" + s + ", " + k + ", " + get + " * (" + vt + "))";
      break;
    case aoDiv:
      body = set + "(" + s + ", " + k + ", " + get + " / (" + vt + "))";
      break;
    case aoMod:
      body = set + "(" + s + ", " + k + ", fmod(" + get + ", " + vt + "))";
      break;
    default:
      body = set + "(" + s + ", " + k + ", pow(" + get + ", " + vt + "))";
  }
  return pre + body + post;
}

}  // namespace

// The target kind picks the form. The node itself is handed on for variables and struct fields
// because it carries the overflow mode and source position that integer steps need.
std::string forHdrIncDec(const Node* n, LowerCtx& cx, bool up) {
  const Node* t = n->incrTarget().get();
  std::string what = up ? "increment" : "decrement";
  if (!t) throw CEmitUnsupported("unsupported nil " + what + " target");
  switch (t->kind()) {
    case nkIndex:
      // The whole step is emitted as an ordinary expression here, so that the dictionary's type
      // rules apply, and the cast discards its result.
      if (typedDictElem(t->idxArr(), cx)) return "(void)(" + emitExpr(n, cx) + ")";
      return forHdrIncDecElem(t, cx, up);
    case nkVar:
      return forHdrIncDecVar(n, t, cx, up);
    case nkField: {
      const Node* f = t->fldExpr().get();
      std::string fi =
          (f && f->kind() == nkNumber && f->numVal() == 0) ? "0" : fieldNumText(f, cx, true);
      return "ombrix_field_incr(" + fi + ", " + (up ? "1.0" : "-1.0") + ")";
    }
    case nkFieldAccess: {
      const Node* obj = t->faTarget().get();
      const std::string& f = t->faField();
      if (obj && obj->kind() == nkVar)
        if (const std::string* sn = cemitState().structLocals.find(obj->varName())) {
          const std::string& l = obj->varName();
          FieldRepr r = structFieldRepr(*sn, f);
          std::string c = scalarFieldCName(l, f, cx.localSlots);
          switch (r.kind) {
            case frInt:
              // Same sequence as for an integer variable: step by 1LL, fit to the field's type,
              // store.
              return "(" + c + " = " +
                     emitIntNarrow(
                         cemitNativeOpCode(up ? boAdd : boSub, c, "1LL", n->overflowMode, n),
                         r.typeName, n->overflowMode, n) +
                     ")";
            case frFloat:
              return "(" + c + (up ? " += 1.0)" : " -= 1.0)");
            case frStr:
              throw CEmitUnsupported("increment of a scalar-replaced `str` struct field: " + l +
                                     "." + f);
            default:
              // The field holds a handle, so the step reads its number and stores a newly boxed
              // one.
              return "(" + c + " = ombrix_v_num(ombrix_vh_num(" + c + ")" +
                     (up ? " + 1.0" : " - 1.0") + "))";
          }
        }
      // For an object that is not scalar-replaced, the step is written as a compound assignment of
      // a boxed 1.0, with += or -= giving the direction.
      return emitStructOpCall(vHandle(obj, cx), f, up ? "+=" : "-=", "ombrix_v_num(1.0)");
    }
    default:
      throw CEmitUnsupported("unsupported " + what + " target");
  }
}

// The refusals come first, then the typed dictionary, then the typed numeric array. What is left
// uses a key shape from subscriptKeyShape, and the rest of the function decides whether that key
// must be bound before the value runs.
std::string forHdrIndexAssign(const Node* n, LowerCtx& cx) {
  const Node* t = n->asgnTarget().get();
  const std::string& a = t->idxArr();
  const NodeList& idx = t->idxIndices();
  checkNotWriteBuiltin(a);
  refuseSpecialArrays(a);
  if (typedDictElem(a, cx)) return "(void)(" + emitExpr(n, cx) + ")";
  std::string s = arrSlotExpr(a, cx);
  if (typedElem(a, idx, cx)) return forHdrTypedElemAssign(n, cx, s);
  const Node* v = n->asgnValue().get();
  const AnalysisResult& an = *cx.analysis;
  AssignOp op = n->asgnOp();
  KeyShape sh = subscriptKeyShape(idx, cx);
  std::string k = shapeKeyText(sh, idx, cx);
  // The key is bound first when the value may have effects, or when the
  // key itself has some that a non-literal value could see (a[i++] += i).
  bool impure = (v && !isPureArithExpr(v)) || (keyHasEffects(idx, an) && !isLiteral(v));
  // True when at least one subscript is more than a variable or a number, so that printing the key
  // twice would compute it twice or repeat its effects.
  bool complex = false;
  for (const NodeRef& i : idx)
    if (!isPlainIndex(i.get())) complex = true;
  // The hoisted variant binds the key first; compound operators always
  // take it, so the key is evaluated once for the read and the store.
  bool hoist = (op == aoAssign || op == aoAdd || op == aoSub) ? impure : true;
  std::string decls;
  KeyShape shx = sh;
  std::string kx = k;
  if (hoist) {
    // An empty suffix means the key is one piece of text, held in a const char* temporary.
    // Otherwise hoistSubscriptKeys returns a shape that names its temporaries, along with their
    // declarations. A plain one-piece key with a pure value stays unbound even for *=.
    if (sh.suffix.empty()) {
      if (impure || complex) {
        std::string tmp = freshKeyTemp();
        decls = "const char* " + tmp + " = (" + k + "); ";
        kx = tmp;
      }
    } else {
      auto [h, d] = hoistSubscriptKeys(sh, impure, isEffectFreeExpr(v, an));
      shx = h;
      decls = d;
    }
  }
  // Uses the shape and key text left by the hoisting step, so every call built below refers to the
  // same temporaries.
  auto call = [&](std::string_view p, const std::string& extra) {
    return emitArrayKeyCall(p, s, shx, kx, extra);
  };
  // Reads decls when it is called, not when it is defined. The operand temporary that the default
  // case appends later is therefore still included, and it comes after the key's declarations.
  auto wrap = [&](const std::string& body) {
    if (decls.empty()) return body;
    return "({ " + decls + "(" + body + "); })";
  };
  switch (op) {
    case aoAssign: {
      // With these four suffixes and a natively numeric value the number is stored directly; any
      // other combination passes the value as a handle.
      const std::string& sf = sh.suffix;
      if ((sf == "_ii" || sf == "_ff" || sf == "_it" || sf == "_ft") && v && isNativeNumExpr(v, cx))
        return wrap(call("ombrix_a_set_num", ", " + emitExpr(v, cx)));
      return wrap(call("ombrix_a_set", ", " + vHandle(v, cx)));
    }
    case aoAdd:
    case aoSub: {
      std::string vt = v ? emitExpr(v, cx) : "0.0";
      std::string d = op == aoAdd ? vt : "-(" + vt + ")";
      // The substring form is tried only for a pure value. It is returned without wrap because it
      // builds its key from idx and uses none of the temporaries in decls.
      if (v && isPureArithExpr(v)) {
        std::string sub = emitIncrBySubstrKey(s, d, idx, cx);
        if (!sub.empty()) return sub;
      }
      return wrap(call("ombrix_a_incr", ", " + d));
    }
    default: {
      std::string g = call("ombrix_a_get_num", "");
      std::string vt = v ? emitExpr(v, cx) : "0.0";
      if (mayHaveEffects(v, an)) {
        // The operand runs after the key and before the old value is read.
        decls += "double __ombrix_rhs = (" + vt + "); ";
        vt = "__ombrix_rhs";
      }
      std::string nv = op == aoMul   ? g + " * (" + vt + ")"
                       : op == aoDiv ? g + " / (" + vt + ")"
                       : op == aoMod ? "fmod(" + g + ", " + vt + ")"
                                     : "pow(" + g + ", " + vt + ")";
      // The result is boxed as a number, since ombrix_a_set takes a handle.
      return wrap(call("ombrix_a_set", ", ombrix_v_num(" + nv + ")"));
    }
  }
}

}  // namespace ombrix
