// Increments and decrements used as values: the new value for ++x, the old
// one for x++, kept in a temporary (subtracting the delta again loses the
// last digit at 2^53). Also the substring-key increment that passes
// substr's source and bounds instead of building the key.
#include "codegen/c/analysis/c_analysis.hpp"
#include "codegen/c/analysis/c_native.hpp"
#include "codegen/c/c_names.hpp"
#include "codegen/c/calls/c_builtins.hpp"
#include "codegen/c/cemit_error.hpp"
#include "codegen/c/cemit_state.hpp"
#include "codegen/c/expr/c_expr_internal.hpp"
#include "frontend/tree/ast_queries.hpp"

namespace ombrix {

// Builds the C text that steps a variable, special, record field, array element or struct field
// and yields its old or new value. emitIncrExprNum looks at the target's kind and picks the route,
// handing ordinary variables to emitIncrNumVar and incrVarExpr; these choose between a native C
// variable and a boxed slot. The small helpers ahead of them map special names to runtime setters,
// getters and index numbers, and also serve plain stores to the text specials. emitIncrVarInt and
// fieldStepIntVh are the variants that keep a whole 64-bit integer rather than a double.
// Unsupported targets throw CEmitUnsupported.
std::string numSpecialSetter(std::string_view name) {
  if (name == "RLENGTH") return "ombrix_set_rlength";
  if (name == "RSTART") return "ombrix_set_rstart";
  // Every name but the two above lands here, so a caller must have narrowed the name first, as
  // emitIncrExprNum does by testing for RSTART, RLENGTH or ARGC.
  return "ombrix_set_argc";
}

// Null means the name has no setter of its own. FILENAME is such a name although textSpecialIndex
// knows it, which sends its stores through the indexed value call instead.
const char* textSpecialSetter(std::string_view name) {
  static constexpr std::pair<std::string_view, const char*> kSetters[] = {
      {"FS", "ombrix_set_fs"},           {"RS", "ombrix_set_rs"},
      {"OFS", "ombrix_set_ofs"},         {"ORS", "ombrix_set_ors"},
      {"OFMT", "ombrix_set_ofmt"},       {"SUBSEP", "ombrix_set_subsep"},
      {"CONVFMT", "ombrix_set_convfmt"},
  };
  for (const auto& [n, s] : kSetters)
    if (n == name) return s;
  return nullptr;
}

std::string textSpecialNStr(std::string_view name) {
  const char* setter = textSpecialSetter(name);
  if (!setter) return "";
  // The getter's name is cut out of the setter's: "ombrix_set_fs" loses its 11-character prefix
  // and gives "ombrix_get_fs_n()". Each entry in kSetters therefore has to begin with
  // "ombrix_set_".
  return "ombrix_get_" + std::string(setter + std::string_view("ombrix_set_").size()) + "_n()";
}

bool specialMayHoldNul(std::string_view name) { return cemitState().nulSpecials.contains(name); }

// Errs towards true: a missing node or a number cannot hold a NUL, a string literal is searched
// for one, and any other expression is assumed to be able to.
bool textMayHoldNul(const Node* v) {
  if (!v || v->kind() == nkNumber) return false;
  return v->kind() != nkString || v->strVal().find('\0') != std::string::npos;
}

// The position in kNames is written into the generated code as the first argument of
// ombrix_special_set_v and the argument of ombrix_special_num. Reordering the list changes the
// number emitted for a name, so the order has to stay in step with the runtime. FS is 0 and
// FILENAME is 7; an unlisted name gives -1.
int textSpecialIndex(std::string_view name) {
  static constexpr std::string_view kNames[] = {"FS",     "OFS",  "ORS",     "RS",
                                                "SUBSEP", "OFMT", "CONVFMT", "FILENAME"};
  for (size_t k = 0; k < std::size(kNames); ++k)
    if (kNames[k] == name) return int(k);
  return -1;
}

std::string textSpecialNum(int k) { return "ombrix_special_num(" + std::to_string(k) + ")"; }

std::string textSpecialSetNum(int k, const std::string& x) {
  return "ombrix_special_set_v(" + std::to_string(k) + ", ombrix_v_num(" + x + "))";
}

// True only when the node's kind alone settles that the result is text. A user function's call may
// return a number, so it answers false; a missing node counts as text because textSpecialStore
// writes it as the empty string.
bool surelyText(const Node* v) {
  if (!v) return true;
  switch (v->kind()) {
    case nkString:
    case nkConcat:
      return true;
    case nkCall:
      if (!v->callIsBuiltin()) return false;
      for (const std::string& b : stringBuiltinNames())
        if (b == v->callName()) return true;
      return false;
    default:
      return false;
  }
}

bool specialMayHoldValue(std::string_view name) {
  return cemitState().valueSpecials.contains(name);
}

// Three routes, from most to least general. FS = x goes through ombrix_special_set_v(0, ...) since
// x may be a number; FS = "a" becomes a plain ombrix_set_fs call on a C string; a text that may
// hold a NUL takes the _n setter, because a C string would end at that NUL.
std::string textSpecialStore(std::string_view name, const Node* v, LowerCtx& cx) {
  const char* setter = textSpecialSetter(name);
  // A number or a text that may be one is kept as the value it is.
  if (!setter || !surelyText(v))
    return "ombrix_special_set_v(" + std::to_string(textSpecialIndex(name)) + ", " +
           (v ? vHandle(v, cx) : "ombrix_v_str(\"\")") + ")";
  if (!textMayHoldNul(v)) return std::string(setter) + "(" + (v ? strCtx(v, cx) : "\"\"") + ")";
  return std::string(setter) + "_n(" + nstrCtx(v, cx) + ")";
}

std::string numSpecialGetter(std::string_view name) {
  if (name == "NR") return "ombrix_nr()";
  if (name == "FNR") return "ombrix_fnr()";
  if (name == "RLENGTH") return "ombrix_rlength()";
  if (name == "RSTART") return "ombrix_rstart()";
  // ARGC is the fall-through, so passing a name outside these five would silently read ARGC.
  return "ombrix_argc()";
}

// The position, length and step become arguments of one C call, and C leaves the order of
// evaluating arguments open; requiring pure arithmetic keeps that order from mattering. A null
// value means there is no step expression to check.
bool canIncrBySubstrKey(const NodeList& subs, const Node* value) {
  if (subs.size() != 1 || !subs[0]) return false;
  const Node* c = subs[0].get();
  if (c->kind() != nkCall || !c->callIsBuiltin() || c->callName() != "substr") return false;
  const NodeList& args = c->callArgs();
  if (args.size() != 2 && args.size() != 3) return false;
  if (value && !isPureArithExpr(value)) return false;
  if (!isPureArithExpr(args[1].get())) return false;
  return args.size() == 2 || isPureArithExpr(args[2].get());
}

std::string emitIncrBySubstrKey(const std::string& slot, const std::string& delta,
                                const NodeList& subs, LowerCtx& cx) {
  // The step is not examined here, since null is passed for it. emitIncrExprNum passes a constant;
  // a caller with a computed step has to run canIncrBySubstrKey on it beforehand.
  if (!canIncrBySubstrKey(subs, nullptr)) return "";
  const NodeList& args = subs[0]->callArgs();
  const Node* s = args[0].get();
  std::string p = emitExpr(args[1].get(), cx);
  std::string l = args.size() == 3 ? emitExpr(args[2].get(), cx) : "0.0";
  // Tells the runtime whether a length was given, so the 0.0 filled in for substr(s, 2) is not
  // mistaken for the explicit length in substr(s, 2, 0).
  std::string f = args.size() == 3 ? "1" : "0";
  // A source held in a boxed local or global slot is passed by slot number; with both numbers
  // negative its text is passed instead.
  auto [ls, gs] = boxedVarSlot(s, cx);
  std::string tail = ", " + p + ", " + l + ", " + f + ", " + delta + ")";
  if (ls >= 0) return "ombrix_a_incr_substr_l(" + slot + ", " + std::to_string(ls) + tail;
  if (gs >= 0) return "ombrix_a_incr_substr_g(" + slot + ", " + std::to_string(gs) + tail;
  return "ombrix_a_incr_substr_bi(" + slot + ", " + nstrCtx(s, cx) + tail;
}

namespace {

// Old value in a temporary, then the change; the temporary is the value.
std::string postfix(const std::string& pre, const std::string& read, const std::string& change) {
  // This is a GNU statement expression. The order is fixed: pre declares temporaries that both
  // read and change may use, and change may itself refer to __ombrix_old.
  return "({ " + pre + "double __ombrix_old = (" + read + "); " + change + "; __ombrix_old; })";
}

// The C variable and declared type of a name held as a native integer, a
// local or a global; false for any other name.
bool nativeIntPlace(const std::string& name, LowerCtx& cx, std::string& c, std::string& t) {
  // On false, c and t are left untouched. incrVarExpr ignores the result and tests whether c is
  // still empty.
  if (!targetHeldAsInt(name, cx)) return false;
  if (cx.localSlots.find(name)) {
    c = nativeLocalCName(name, cx.localSlots);
    t = nativeIntTypeOf(name, cx.fnName, cx);
    return true;
  }
  c = nativeGlobalCName(name, *cx.varSlots);
  const std::string* tt = cx.analysis->nativeIntTypes.find(name);
  t = tt ? *tt : "i64";
  return true;
}

// Yields the stepped value without storing it; callers write the assignment. The step is taken at
// 64 bits and then narrowed: an i8 holding 127 first becomes 128, and emitIntNarrow then applies
// the node's overflow mode to it.
std::string intStep(const Node* n, const std::string& c, const std::string& t, bool up) {
  // A bool let steps its number and keeps the integer part, saturated at
  // the int64 ends, as every other store into it does.
  if (const Node* v = n->incrTarget().get();
      v && v->kind() == nkVar && cemitState().boolLets.contains(v->varName()))
    return "ombrix_clamp_int((double)(" + c + ")" + (up ? " + 1.0" : " - 1.0") + ")";
  return emitIntNarrow(cemitNativeOpCode(up ? boAdd : boSub, c, "1LL", n->overflowMode, n), t,
                       n->overflowMode, n);
}

// Tries the storage forms in turn: native integer, native single or double precision, then boxed
// local or global slot. A name found in none of them throws.
std::string incrVarExpr(const Node* n, bool prefix, const std::string& delta, LowerCtx& cx) {
  const std::string& name = n->incrTarget()->varName();
  checkNotWriteBuiltin(name);
  const AnalysisResult& an = *cx.analysis;
  // The direction is read from the text of delta, so it has to be spelled exactly "1.0" to step an
  // integer up; any other spelling steps it down.
  bool up = delta == "1.0";
  std::string c;
  std::string t;
  nativeIntPlace(name, cx, c, t);
  if (!c.empty()) {
    std::string step = c + " = " + intStep(n, c, t, up);
    // A global's step is wrapped so its other copy is kept in sync. The postfix form uses the
    // discarding wrapper because its result comes from __ombrix_iold, not from the step.
    if (!cx.localSlots.find(name))
      step = prefix ? withIntGlobalSync(name, step, *cx.varSlots)
                    : withIntGlobalSyncDiscarded(name, step, *cx.varSlots);
    if (prefix) return "((double)(" + step + "))";
    return "({ long long __ombrix_iold = " + c + "; " + step + "; (double)__ombrix_iold; })";
  }
  std::string read, store;
  if (isNativeNumLocal(name, cx.fnName, an, cx.localSlots))
    c = nativeLocalCName(name, cx.localSlots);
  else if (!cx.localSlots.find(name) && isNativeNumGlobal(name, an, *cx.varSlots))
    c = nativeGlobalCName(name, *cx.varSlots);
  // Tested before the plain double case, which would skip the rounding. At 16777216, adding 1
  // rounds back to 16777216 in single precision, and that is what ++x yields.
  if (!c.empty() && isF32Store(name, cx)) {
    // The stepped value is the rounded number stored.
    if (prefix) return "(" + c + " = ombrixCoerceF32(" + c + " + " + delta + "))";
    return postfix("", c, c + " = ombrixCoerceF32(__ombrix_old + " + delta + ")");
  }
  // delta carries its own sign, so one addition serves both directions: x-- adds -1.0.
  if (!c.empty()) {
    if (prefix) return "(" + c + " += " + delta + ")";
    return postfix("", c, c + " = __ombrix_old + " + delta);
  }
  std::string getter, setter;
  // Locals are looked up before globals, so a local hides a global of the same name.
  if (const int* s = cx.localSlots.find(name)) {
    getter = "ombrix_l_num(" + std::to_string(*s) + ")";
    setter = "ombrix_l_set_num(" + std::to_string(*s) + ", ";
  } else if (const int* g = cx.varSlots->find(name)) {
    getter = "ombrix_g_num(" + std::to_string(*g) + ")";
    setter = "ombrix_g_set_num(" + std::to_string(*g) + ", ";
  } else {
    throw CEmitUnsupported("unregistered scalar variable: " + name);
  }
  // The new value is bound to a temporary so that it can be both stored and returned without
  // reading the slot again.
  if (prefix)
    return "({ double __ombrix_new = " + getter + " + " + delta + "; " + setter +
           "__ombrix_new); __ombrix_new; })";
  return postfix("", getter, setter + "__ombrix_old + " + delta + ")");
}

}  // namespace

std::string emitIncrNumVar(const Node* n, bool prefix, const std::string& delta, LowerCtx& cx) {
  return withFrozenStoreGuard(n->incrTarget()->varName(), incrVarExpr(n, prefix, delta, cx), cx);
}

// Integer-context twin of incrVarExpr: the result stays a long long, so a value such as 2^53 + 1
// comes through exactly instead of being rounded to a double.
std::string emitIncrVarInt(const Node* n, LowerCtx& cx) {
  const std::string& name = n->incrTarget()->varName();
  checkNotWriteBuiltin(name);
  NodeKind k = n->kind();
  bool up = k == nkPreIncr || k == nkPostIncr;
  std::string c;
  std::string t;
  if (!nativeIntPlace(name, cx, c, t)) {
    throw CEmitUnsupported("increment of a variable not held as an integer: " + name);
  }
  std::string step = c + " = " + intStep(n, c, t, up);
  bool pre = k == nkPreIncr || k == nkPreDecr;
  if (!cx.localSlots.find(name))
    step = pre ? withIntGlobalSync(name, step, *cx.varSlots)
               : withIntGlobalSyncDiscarded(name, step, *cx.varSlots);
  std::string e = pre ? "(" + step + ")"
                      : "({ long long __ombrix_iold = " + c + "; " + step + "; __ombrix_iold; })";
  return withFrozenStoreGuard(name, e, cx);
}

std::string emitIncrExprNum(const Node* n, LowerCtx& cx) {
  NodeKind k = n->kind();
  bool up = k == nkPreIncr || k == nkPostIncr;
  bool prefix = k == nkPreIncr || k == nkPreDecr;
  std::string d = up ? "1.0" : "-1.0";
  const Node* t = n->incrTarget().get();
  if (t && t->kind() == nkField) {
    const Node* f = t->fldExpr().get();
    std::string i =
        (f && f->kind() == nkNumber && f->numVal() == 0) ? "0" : fieldNumText(f, cx, true);
    if (prefix) return "ombrix_field_incr(" + i + ", " + d + ")";
    // The index text would appear in both the read and the change, so it is bound once; otherwise
    // $(i++)++ would step i twice and touch two fields.
    return postfix("int __ombrix_fx = (" + i + "); ", "ombrix_field_num(__ombrix_fx)",
                   "ombrix_field_incr(__ombrix_fx, " + d + ")");
  }
  if (t && t->kind() == nkVar) {
    const std::string& v = t->varName();
    // FILENAME is exempt from the check when it means the special, which the textSpecialIndex
    // branch below then steps. A local of that name is still checked.
    if (v != "FILENAME" || cx.localSlots.find(v)) checkNotWriteBuiltin(v);
    // A local that shares a special's name is an ordinary variable and must skip all the runtime
    // setters in this block.
    if (!cx.localSlots.find(v)) {
      if (v == "NF") {
        std::string set = "ombrix_set_nf(ombrix_field_store_index(ombrix_nf() + " + d + "))";
        // NF is read back after the store, so the value is the one the runtime kept, which need
        // not be the plain sum. The comma operator guarantees the store comes first.
        if (prefix) return "(" + set + ", ombrix_nf())";
        return postfix("", "ombrix_nf()", set);
      }
      if (v == "RSTART" || v == "RLENGTH" || v == "ARGC") {
        std::string s = numSpecialSetter(v);
        std::string g = numSpecialGetter(v);
        if (prefix) return "(" + s + "(" + g + " + " + d + "), " + g + ")";
        return postfix("", g, s + "(__ombrix_old + " + d + ")");
      }
      // A text special steps the number it reads as and keeps the result.
      if (int ts = textSpecialIndex(v); ts >= 0) {
        if (prefix)
          return "({ double __ombrix_new = " + textSpecialNum(ts) + " + " + d + "; " +
                 textSpecialSetNum(ts, "__ombrix_new") + "; __ombrix_new; })";
        return postfix("", textSpecialNum(ts), textSpecialSetNum(ts, "__ombrix_old + " + d));
      }
    }
    return emitIncrNumVar(n, prefix, d, cx);
  }
  if (t && t->kind() == nkIndex) {
    const std::string& a = t->idxArr();
    checkNotWriteBuiltin(a);
    if (isValueElemBase(a, cx)) return valueElemStepNum(t, d, prefix, cx);
    std::string slot = arrSlotExpr(a, cx);
    // The new value less the step is not the old one from 2^53 up: a
    // postfix reads the element before the change, through the key.
    if (prefix) {
      std::string e = emitIncrBySubstrKey(slot, d, t->idxIndices(), cx);
      // An empty text means the subscript is not a suitable substr call, and the general key path
      // takes over.
      if (!e.empty()) return e;
    }
    KeyShape shape = keyShapeOf(t->idxIndices(), cx);
    std::string key = shapeKeyText(shape, t->idxIndices(), cx);
    if (prefix) return emitArrayKeyCall("ombrix_a_incr", slot, shape, key, ", " + d);
    // The key is bound once: the read and the change name the same element.
    std::string pre;
    // A shape with a suffix has its key parts hoisted into pre; without one, the key is a single C
    // string bound to a fresh temporary. Either way a subscript such as the one in a[i++]++ runs
    // once.
    if (!shape.suffix.empty()) {
      shape = hoistKeys(shape, pre, true, false);
    } else {
      std::string tmp = freshKeyTemp();
      pre = "const char* " + tmp + " = (" + key + "); ";
      key = tmp;
    }
    return postfix(pre, emitArrayKeyCall("ombrix_a_get_num", slot, shape, key, ""),
                   emitArrayKeyCall("ombrix_a_incr", slot, shape, key, ", " + d));
  }
  if (t && t->kind() == nkFieldAccess) {
    // The struct field's own operator: it yields the old or the new value.
    const Node* obj = t->faTarget().get();
    // A scalar-replaced struct lives in separate C variables, so its field is stepped there; other
    // objects go through the struct operator on their handle.
    if (obj && obj->kind() == nkVar)
      if (const std::string* sname = cemitState().structLocals.find(obj->varName())) {
        // The field's own C variable: stepped in place, as the statement form does.
        FieldRepr r = structFieldRepr(*sname, t->faField());
        std::string c = scalarFieldCName(obj->varName(), t->faField(), cx.localSlots);
        if (r.kind == frFloat) {
          if (prefix) return "(" + c + " += " + d + ")";
          return postfix("", c, c + " = __ombrix_old + " + d);
        }
        if (r.kind == frInt) {
          std::string step = c + " = " + intStep(n, c, r.typeName, up);
          if (prefix) return "((double)(" + step + "))";
          return "({ long long __ombrix_iold = " + c + "; " + step + "; (double)__ombrix_iold; })";
        }
        throw CEmitUnsupported(
            "the value of ++ or -- on a scalar-replaced struct field that holds no number is not "
            "lowered in --emit-c yet: " +
            obj->varName() + "." + t->faField());
      }
    // The operator's name carries both position and direction, such as "pre++" or "post--", and so
    // decides whether the old or new value comes back.
    std::string op = std::string(prefix ? "pre" : "post") + (up ? "++" : "--");
    return "ombrix_vh_num(" +
           emitStructOpCall(vHandle(obj, cx), t->faField(), op, "ombrix_v_uninit()") + ")";
  }
  throw CEmitUnsupported("unsupported increment target in expression: " +
                         std::string(nodeKindName(k)));
}

// Returns the operator's boxed result without the ombrix_vh_num conversion that emitIncrExprNum
// applies. Empty text means this form does not fit: the target is not a struct field, fieldIntness
// does not give 1 for it, or its struct is scalar-replaced. The caller has to check for that
// before using the result.
std::string fieldStepIntVh(const Node* n, LowerCtx& cx) {
  const Node* t = n->incrTarget().get();
  if (!t || t->kind() != nkFieldAccess || fieldIntness(t->faField()) != 1) return "";
  const Node* obj = t->faTarget().get();
  if (obj && obj->kind() == nkVar && cemitState().structLocals.find(obj->varName())) return "";
  // The struct module's value: an int field's whole integer, past 2^53 too.
  const NodeKind k = n->kind();
  std::string op = std::string(k == nkPreIncr || k == nkPreDecr ? "pre" : "post") +
                   (k == nkPreIncr || k == nkPostIncr ? "++" : "--");
  return emitStructOpCall(vHandle(obj, cx), t->faField(), op, "ombrix_v_uninit()");
}

}  // namespace ombrix
