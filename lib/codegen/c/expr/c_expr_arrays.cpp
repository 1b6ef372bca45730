// Array slots, subscripts and their key shapes: a subscript travels to the
// runtime in its cheapest native form (an integer, a double, a byte, a field
// number, a variable's slot, a handle, a native string or a pair), named by
// the suffix of the element call; keys are bound ahead of a store's value
// when the value could change them. Also the numeric element read.
#include <cmath>

#include "codegen/c/analysis/c_analysis.hpp"
#include "codegen/c/analysis/c_native.hpp"
#include "codegen/c/c_names.hpp"
#include "codegen/c/calls/c_builtins.hpp"
#include "codegen/c/cemit_error.hpp"
#include "codegen/c/cemit_state.hpp"
#include "codegen/c/expr/c_expr_internal.hpp"

namespace ombrix {

// Turns array subscripts into the C text of runtime element calls, and element reads into C
// numbers. keyShapeOf picks the suffix and arguments for a subscript list; an empty suffix means
// the key goes as a C string, whose text shapeKeyText supplies. A store passes the shape through
// hoistKeys, whose declarations must be emitted ahead of the value, and emitArrayKeyCall then puts
// the call together. Name lookups go through the slot tables and analysis in LowerCtx, with local
// names able to shadow globals.
bool isFloatTypeName(std::string_view t) { return t == "f32" || t == "f64" || t == "float"; }

bool isKnownArray(std::string_view arr, LowerCtx& cx) {
  if (cx.arrSlots->find(arr)) return true;
  return cx.localSlots.find(arr) && !cx.fnName.empty() &&
         isArrayParam(cx.fnName, arr, *cx.analysis);
}

// The parameter test comes first so that an array parameter hides a global of the same name. A
// parameter in local slot 3 gives the C name "_a3", a global in slot 3 the plain text "3". A name
// that is neither throws, which is why emitIndexExprNum asks isKnownArray beforehand.
std::string arrSlotExpr(std::string_view arr, LowerCtx& cx) {
  if (!cx.fnName.empty())
    if (const int* s = cx.localSlots.find(arr))
      if (isArrayParam(cx.fnName, arr, *cx.analysis)) return "_a" + std::to_string(*s);
  if (const int* g = cx.arrSlots->find(arr)) return std::to_string(*g);
  throw CEmitUnsupported("unregistered array variable: " + std::string(arr));
}

std::string emitSubscriptKey(const NodeList& subs, LowerCtx& cx) {
  if (subs.empty()) throw CEmitUnsupported("empty subscript indices");
  std::vector<COperand> ops;
  for (const NodeRef& s : subs) ops.push_back({"const char*", strCtx(s.get(), cx), s.get()});
  // A single subscript has no separator in it, so it leaves before the SUBSEP test below.
  if (ops.size() == 1) return ops[0].text;
  // A C string would end the key at a NUL byte of SUBSEP.
  if (specialMayHoldNul("SUBSEP"))
    throw CEmitUnsupported("a key joined by a SUBSEP that may hold a NUL byte");
  // C does not fix the order in which call arguments are evaluated. When the operands can affect
  // one another, each goes into its own declaration, and the statement expression runs them left
  // to right.
  bool bind = operandsNeedOrder(ops, *cx.analysis);
  std::string decls;
  if (bind)
    for (COperand& op : ops) {
      std::string t = freshTemp("__ombrix_kidx");
      decls += "const char* " + t + " = (" + op.text + "); ";
      op.text = t;
    }
  // Folds from the left: for a[i,j,k] the text joins i with SUBSEP and j, then that result with
  // SUBSEP and k.
  std::string k = ops[0].text;
  for (size_t i = 1; i < ops.size(); ++i)
    k = "ombrix_concat(" + k + ", ombrix_concat(ombrix_subsep(), " + ops[i].text + "))";
  return bind ? "({ " + decls + k + "; })" : k;
}

std::string specialArrayKey(const NodeList& subs, LowerCtx& cx) {
  if (subs.empty()) throw CEmitUnsupported("empty subscript indices");
  return subscriptKeyNStr(subs, cx);
}

// For "get_num" on ARGV this gives ombrix_argv_get_num_n, while "v" on ENVIRON gives
// ombrix_v_environ_n. Any name other than ENVIRON is taken as ARGV, so callers must have checked
// the name.
std::string specialArrayFn(std::string_view arr, std::string_view op) {
  std::string fam = arr == "ENVIRON" ? "environ" : "argv";
  if (op == "v") return "ombrix_v_" + fam + "_n";
  return "ombrix_" + fam + "_" + std::string(op) + "_n";
}

namespace {

bool isNumericName(std::string_view v) {
  return v == "ARGC" || v == "NR" || v == "NF" || v == "FNR" || v == "RSTART" || v == "RLENGTH";
}

// Returning the empty shape is the fallback: it sends the subscript through emitSubscriptKey as a
// C string. The native integer test precedes the others because a double would merge large keys:
// 9007199254740993 would become 9007199254740992.
KeyShape singleShape(const Node* e, LowerCtx& cx) {
  KeyShape k;
  if (!e) return k;
  const AnalysisResult& an = *cx.analysis;
  if (isNativeIntExpr(e, cx.fnName, an, cx.localSlots)) return {"_i", {emitIntCtx(e, cx)}};
  std::string b = emitSubstrByteAt(e, cx);
  if (!b.empty()) return {"_b", {b}};
  switch (e->kind()) {
    case nkNumber:
      // An integer literal the interpreter keeps exactly (from 2^53 up)
      // names its own key; a double key would round it.
      if (isHugeExactInt(e)) return k;
      return {"_f", {emitExpr(e, cx)}};
    case nkVar: {
      const std::string& v = e->varName();
      checkNotUnsupportedBuiltin(v);
      // Locals are looked up before specials and globals, and every path in this block returns, so
      // a shadowed global is not consulted.
      if (const int* s = cx.localSlots.find(v)) {
        if (isNativeNumLocal(v, cx.fnName, an, cx.localSlots))
          return {"_f", {nativeLocalCName(v, cx.localSlots)}};
        if (!cx.fnName.empty() && isArrayParam(cx.fnName, v, an)) return k;
        // The first part of a "_k" shape tells what the second is: "1" a local's slot, "2" a
        // global's slot, "0" a value handle. hoistKeys depends on this numbering.
        return {"_k", {"1", std::to_string(*s)}};
      }
      if (isNumericName(v) && !counterMayKeepText(v, cx)) return {"_f", {emitExpr(e, cx)}};
      if (isStringSpecial(v)) {
        // With the length when the special may hold a NUL byte.
        if (std::string t = textSpecialNStr(v); !t.empty() && specialMayHoldNul(v))
          return {"_n", {t}};
        return k;
      }
      if (const int* g = cx.varSlots->find(v)) {
        if (isNativeNumGlobal(v, an, *cx.varSlots))
          return {"_f", {nativeGlobalCName(v, *cx.varSlots)}};
        return {"_k", {"2", std::to_string(*g)}};
      }
      return k;
    }
    case nkField: {
      const Node* f = e->fldExpr().get();
      // $0 and a field number that is not pure arithmetic take the string path instead of the
      // field-number form.
      if (!f || !isPureArithExpr(f) || (f->kind() == nkNumber && f->numVal() == 0.0)) return k;
      return {"_fk", {fieldNumText(f, cx)}};
    }
    case nkIndex:
      if (!isArrayElemRead(e, cx) || e->idxArr() == "ARGV" || e->idxArr() == "ENVIRON") return k;
      return {"_k", {"0", vHandle(e, cx)}};
    case nkConcat:
    case nkCall:
      return {"_n", {nstrCtx(e, cx)}};
    default:
      return k;
  }
}

// For a local the native-number test is final, so a global of the same name cannot make the list
// count as numeric.
bool listNumeric(const Node* e, LowerCtx& cx) {
  if (e->kind() == nkVar) {
    const std::string& v = e->varName();
    if (cx.localSlots.find(v)) return isNativeNumLocal(v, cx.fnName, *cx.analysis, cx.localSlots);
    if (cx.varSlots->find(v) && isNativeNumGlobal(v, *cx.analysis, *cx.varSlots)) return true;
    return v == "ARGC" || v == "RSTART" || v == "RLENGTH";
  }
  return mayBeNumeric(e, cx);
}

// Puts a SUBSEP variable node between neighbours, so 3 subscripts become 5 operands. The list must
// not be empty, as the first element is read unconditionally.
NodeList sepJoined(const NodeList& subs) {
  NodeList ops;
  ops.push_back(subs[0]);
  for (size_t i = 1; i < subs.size(); ++i) {
    NodeRef sep = NodeRef(new Node(nkVar));
    sep->varName() = "SUBSEP";
    sep->varIsBuiltinScalar() = true;
    ops.push_back(sep);
    ops.push_back(subs[i]);
  }
  return ops;
}

KeyShape listShape(const NodeList& subs, LowerCtx& cx) {
  // Null parts are ruled out first because listNumeric dereferences its node.
  for (const NodeRef& s : subs)
    if (!s) return {};
  bool allNum = true;
  for (const NodeRef& s : subs)
    if (!listNumeric(s.get(), cx)) allNum = false;
  // Numbers join as C strings, unless SUBSEP may hold a NUL byte.
  if (allNum && !specialMayHoldNul("SUBSEP")) return {};
  return {"_n", {subscriptKeyNStr(subs, cx)}};
}

}  // namespace

std::string subscriptKeyNStr(const NodeList& subs, LowerCtx& cx) {
  if (subs.size() == 1) return nstrCtx(subs[0].get(), cx);
  return emitConcatNStr(sepJoined(subs), cx);
}

// An empty list gets the empty shape, and the error is raised later, when shapeKeyText asks
// emitSubscriptKey for the text.
KeyShape keyShapeOf(const NodeList& subs, LowerCtx& cx) {
  if (subs.empty()) return {};
  if (subs.size() == 1) return singleShape(subs[0].get(), cx);
  // Two key parts take the joined key too: the runtime's two-part entries
  // keep their elements in a pooled store that for-in, length and the
  // string-keyed entries do not see.
  return listShape(subs, cx);
}

KeyShape subscriptKeyShape(const NodeList& subs, LowerCtx& cx) { return keyShapeOf(subs, cx); }

// The string key is built only when the shape has no suffix, since building it can throw for a
// SUBSEP that a "_n" key handles.
std::string shapeKeyText(const KeyShape& shape, const NodeList& subs, LowerCtx& cx) {
  return shape.suffix.empty() ? emitSubscriptKey(subs, cx) : std::string();
}

// With prefix "ombrix_a_set", slot "4", shape "_i" holding "7" and extra ", h", the result is
// ombrix_a_set_i(4, 7, h). The extra text must bring its own leading comma, and strKey is ignored
// when there is a suffix.
std::string emitArrayKeyCall(std::string_view prefix, std::string_view slot, const KeyShape& shape,
                             std::string_view strKey, std::string_view extra) {
  std::string s(prefix);
  s += shape.suffix;
  s += '(';
  s += slot;
  if (shape.suffix.empty()) {
    s += ", ";
    s += strKey;
  } else {
    for (const std::string& p : shape.parts) {
      s += ", ";
      s += p;
    }
  }
  s += extra;
  s += ')';
  return s;
}

// Appends temporaries for the key to decls and returns a shape that names them. The caller has to
// emit decls before the value and the call. A shape without suffix comes back unchanged, so
// binding a string key is left to the caller.
KeyShape hoistKeys(const KeyShape& shape, std::string& decls, bool valueNotArith,
                   bool valueHasEffects) {
  const std::string& sfx = shape.suffix;
  if (sfx.empty()) return shape;
  KeyShape r = shape;
  // Fixing the field number alone would not be enough here: the value could rewrite the field
  // itself. The field's text is therefore read now, and the shape changes from "_fk" to "_n".
  if (sfx == "_fk" && valueHasEffects) {
    std::string t = freshTemp("__ombrix_kidx");
    decls +=
        "ombrix_nstr_t " + t + " = ombrix_nstr_of_vh(ombrix_v_field(" + shape.parts[0] + ")); ";
    return {"_n", {t}};
  }
  // A slot names a variable rather than its content, so a value that assigns the variable would
  // change the key. The content is captured as a handle: parts "1", "3" become "0" and a temporary
  // set from ombrix_v_local(3). A purely arithmetic value leaves the slot form as it is.
  if (sfx == "_k" && (shape.parts[0] == "1" || shape.parts[0] == "2")) {
    if (!valueNotArith) return shape;
    std::string t = freshTemp("__ombrix_kidx");
    decls += "int " + t + " = (" + (shape.parts[0] == "1" ? "ombrix_v_local(" : "ombrix_v_slot(") +
             shape.parts[1] + ")); ";
    return {"_k", {"0", t}};
  }
  // Two declarations in sequence evaluate both halves in the order written.
  if (sfx == "_ii" || sfx == "_ff") {
    std::string y = sfx == "_ii" ? "long long" : "double";
    std::string t1 = freshTemp("__ombrix_kidx");
    std::string t2 = freshTemp("__ombrix_kidx");
    decls += y + " " + t1 + " = (" + shape.parts[0] + "); " + y + " " + t2 + " = (" +
             shape.parts[1] + "); ";
    r.parts = {t1, t2};
    return r;
  }
  // Only the numeric first half is bound; the second part is passed on as it stands.
  if (sfx == "_it" || sfx == "_ft") {
    std::string y = sfx == "_it" ? "long long" : "double";
    std::string t = freshTemp("__ombrix_kidx");
    decls += y + " " + t + " = (" + shape.parts[0] + "); ";
    r.parts[0] = t;
    return r;
  }
  // The "int" at the end covers bytes, field numbers and handles.
  std::string y = sfx == "_i"   ? "long long"
                  : sfx == "_f" ? "double"
                  : sfx == "_n" ? "ombrix_nstr_t"
                                : "int";
  std::string t = freshTemp("__ombrix_kidx");
  // "_k" with a handle keeps its kind part in front.
  size_t last = shape.parts.size() - 1;
  decls += y + " " + t + " = (" + shape.parts[last] + "); ";
  r.parts[last] = t;
  return r;
}

// The last flag is inverted on the way: this function takes "effect free", hoistKeys takes "has
// effects".
std::pair<KeyShape, std::string> hoistSubscriptKeys(const KeyShape& shape, bool valueImpure,
                                                    bool valueEffectFree) {
  std::string decls;
  KeyShape k = hoistKeys(shape, decls, valueImpure, !valueEffectFree);
  return {k, decls};
}

bool isEffectFreeExpr(const Node* e, const AnalysisResult& analysis) {
  return !mayHaveEffects(e, analysis);
}

// An integer array with an integer key gives "int_i", any other array with a double key "num_f".
std::string typedArrayOpInfix(std::string_view arr, bool intKey, LowerCtx& cx) {
  std::string s = isNativeIntArray(arr, cx.fnName, *cx.analysis, cx.localSlots) ? "int_" : "num_";
  s += intKey ? "i" : "f";
  return s;
}

bool isNumArrayRead(const Node* e, LowerCtx& cx) {
  if (!e || e->kind() != nkIndex) return false;
  const std::string& a = e->idxArr();
  if (a == "ENVIRON" || a == "ARGV" || !isKnownArray(a, cx)) return false;
  if (!isNumArrayVar(a, cx.fnName, *cx.analysis, cx.localSlots)) return false;
  for (const NodeRef& s : e->idxIndices())
    if (!isNativeNumExpr(s.get(), cx)) return false;
  // The loop accepts an empty list, so it is rejected here.
  return !e->idxIndices().empty();
}

// Tries typed dictionaries first, then ARGV and ENVIRON, then registered arrays, and last a
// variable whose value holds the elements. The text is meant for numeric use, so integer elements
// are cast to double and handles go through ombrix_vh_num.
std::string emitIndexExprNum(const Node* n, LowerCtx& cx) {
  const std::string& a = n->idxArr();
  const NodeList& idx = n->idxIndices();
  const AnalysisResult& an = *cx.analysis;
  auto [kt, vt] = nativeMapTypes(a, cx.fnName, an);
  if (idx.size() == 1 && !typedElemFamily(vt).empty() && (kt == "str" || isIntDictKeyType(kt))) {
    std::string h = vhSlotExpr(a, *cx.varSlots, cx.localSlots);
    const Node* k = idx[0].get();
    if (isIntDictKeyType(kt)) {
      if (isIntDictValueType(vt))
        return "((double)ombrix_dict_int_int_get(" + h + ", " + emitDictIntKey(k, cx) + "))";
      if (isFloatTypeName(vt))
        return "ombrix_dict_int_float_get(" + h + ", " + emitDictIntKey(k, cx) + ")";
      return "ombrix_vh_num(ombrix_bi_dict_i_str(" + h + ", " + emitExpr(k, cx) + "))";
    }
    if (isIntDictValueType(vt))
      return "((double)ombrix_dict_str_int_get(" + h + ", " + strCtx(k, cx) + "))";
    if (isFloatTypeName(vt)) return "ombrix_dict_str_float_get(" + h + ", " + strCtx(k, cx) + ")";
    return "ombrix_vh_num(ombrix_bi_dict_s_str(" + h + ", " + strCtx(k, cx) + "))";
  }
  if (a == "ARGV" || a == "ENVIRON")
    return specialArrayFn(a, "get_num") + "(" + specialArrayKey(idx, cx) + ")";
  if (isKnownArray(a, cx)) {
    checkNotUnsupportedBuiltin(a);
    std::string slot = arrSlotExpr(a, cx);
    // A typed numeric array with one native numeric key takes the direct read; other registered
    // arrays go through the key shape.
    if (idx.size() == 1 && isNumArrayVar(a, cx.fnName, an, cx.localSlots) &&
        isNativeNumExpr(idx[0].get(), cx))
      return typedArrayReadNum(n, slot, cx);
    KeyShape shape = keyShapeOf(idx, cx);
    std::string key = shapeKeyText(shape, idx, cx);
    return emitArrayKeyCall("ombrix_a_get_num", slot, shape, key, "");
  }
  if (idx.empty()) throw CEmitUnsupported("empty subscript indices");
  return valueElemNum(valueElemHolder(a, cx), idx, cx);
}

// One native numeric key is passed as a number, with no handle made for it; other keys fetch the
// element's handle and convert that.
std::string valueElemNum(const std::string& holder, const NodeList& idx, LowerCtx& cx) {
  if (idx.size() == 1 && isNativeNumExpr(idx[0].get(), cx))
    return "ombrix_value_elem_num(" + holder + ", " + emitExpr(idx[0].get(), cx) + ")";
  return "ombrix_vh_num(" + valueElemHandle(holder, idx, cx) + ")";
}

// The element as it is: a string element stays a string, a missing one is
// the empty value, whatever the key's type.
std::string valueElemHandle(const std::string& holder, const NodeList& idx, LowerCtx& cx) {
  if (idx.size() == 1)
    return "ombrix_value_elem(" + holder + ", (int[]){" + vHandle(idx[0].get(), cx) + "}, 1)";
  // Keys in the order written.
  std::string s = "({ ";
  // C leaves the order of evaluation inside a brace initializer open, so each handle is computed
  // in its own statement and the list holds only the temporaries' names. Two keys give an array of
  // two names and a count of 2.
  std::string list;
  for (const NodeRef& k : idx) {
    std::string t = freshTemp("__ombrix_ek");
    s += "int " + t + " = " + vHandle(k.get(), cx) + "; ";
    list += (list.empty() ? "" : ", ") + t;
  }
  return s + "ombrix_value_elem(" + holder + ", (int[]){" + list + "}, " +
         std::to_string(idx.size()) + "); })";
}

}  // namespace ombrix
