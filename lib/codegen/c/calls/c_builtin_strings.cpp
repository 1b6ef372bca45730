// length, index, the single-byte substr and the string-search primitives in
// numeric context. A boxed variable goes to the runtime by its slot so the
// string is read in place; anything else goes as a value.
#include "codegen/c/analysis/c_analysis.hpp"
#include "codegen/c/analysis/c_native.hpp"
#include "codegen/c/c_names.hpp"
#include "codegen/c/calls/c_builtin_internal.hpp"
#include "codegen/c/cemit_error.hpp"
#include "codegen/c/expr/c_expr_internal.hpp"

namespace ombrix {

// Emits the C text of length, index, one-byte substr and the string-search calls. Each emitter
// first asks builtinArgSlot whether its string sits in a runtime slot, local or global. If so it
// calls an ombrix_l_ or ombrix_g_ entry with the slot number, and otherwise it passes the value
// itself. The pair holds the local slot first and the global one second, with -1 for none, and a
// variable kept in a C variable reports neither, because its slot would give stale text.
std::pair<int, int> builtinArgSlot(const Node* arg, LowerCtx& cx) {
  auto slots = boxedVarSlot(arg, cx);
  if (slots.first < 0 && slots.second < 0) return slots;
  // A variable held in a C variable has no current value in its slot.
  const std::string& v = arg->varName();
  if (slots.first >= 0 && (isIntLet(v, *cx.analysis, cx.localSlots) ||
                           isIntParamVar(cx.fnName, v, *cx.analysis, cx.localSlots) ||
                           isNativeStrLet(v, *cx.analysis, cx.localSlots)))
    return {-1, -1};
  if (slots.second >= 0 && cx.analysis->nativeIntGlobals.contains(v)) return {-1, -1};
  return slots;
}

// The tests run from the innermost scope out: a local named ARGV must be found before the global
// of that name, and arrays before scalars, because an array is counted by its elements.
std::string emitBuiltinLengthNum(const Node* call, LowerCtx& cx) {
  const NodeList& args = call->callArgs();
  if (args.empty()) return "ombrix_bi_length_rec()";
  if (args.size() > 1) throw CEmitUnsupported("length expects 0 or 1 argument");
  const Node* a = args[0].get();
  if (a->kind() != nkVar) return "ombrix_bi_length_val(" + vHandle(a, cx) + ")";
  const std::string& v = a->varName();
  if (const int* s = cx.localSlots.find(v)) {
    if (!cx.fnName.empty() && isArrayParam(cx.fnName, v, *cx.analysis))
      return "ombrix_bi_length_arr(" + arrSlotExpr(v, cx) + ")";
    // A local held in a C variable has no usable slot, so its value is boxed and measured instead.
    if (builtinArgSlot(a, cx).first < 0) return "ombrix_bi_length_val(" + vHandle(a, cx) + ")";
    return "ombrix_l_length(" + std::to_string(*s) + ")";
  }
  if (v == "ENVIRON") return "ombrix_environ_length()";
  if (v == "ARGV") return "ombrix_argv_length()";
  if (const int* s = cx.arrSlots->find(v))
    return "ombrix_bi_length_arr(" + std::to_string(*s) + ")";
  // The text specials may hold NUL bytes: measured with their length.
  if (std::string t = textSpecialNStr(v); !t.empty())
    return "ombrix_bi_length_val(ombrix_v_nstr(" + t + "))";
  const int* g = cx.varSlots->find(v);
  // A name with no slot in any table is measured through its string form.
  if (!g) return "ombrix_bi_length_str(" + strCtx(a, cx) + ")";
  if (a->varIsBuiltinScalar() || isSpecialScalarName(v) || builtinArgSlot(a, cx).second < 0)
    return "ombrix_bi_length_val(" + vHandle(a, cx) + ")";
  return "ombrix_g_length(" + std::to_string(*g) + ")";
}

// Recognises substr(s, i, 1) with a literal 1 and emits a read of that single byte. An empty
// result means the call has another shape, and the caller must then use its general form.
std::string emitSubstrByteAt(const Node* e, LowerCtx& cx) {
  if (!e || e->kind() != nkCall || !e->callIsBuiltin() || e->callName() != "substr") return "";
  const NodeList& args = e->callArgs();
  if (args.size() != 3 || args[2]->kind() != nkNumber || args[2]->numVal() != 1.0) return "";
  auto [l, g] = builtinArgSlot(args[0].get(), cx);
  BArg idx = argD(e, 1, cx);
  // The slot entries read the string after the position.
  if (nodesNeedOrder(args, *cx.analysis)) l = g = -1;
  if (l >= 0) return builtinCall("ombrix_l_byte_at(" + std::to_string(l) + ", ", {idx}, ")", cx);
  if (g >= 0) return builtinCall("ombrix_g_byte_at(" + std::to_string(g) + ", ", {idx}, ")", cx);
  return builtinCall("ombrix_bi_byte_at(", {argN(e, 0, cx), idx}, ")", cx);
}

std::string emitBuiltinIndexNum(const Node* call, LowerCtx& cx) {
  const NodeList& args = call->callArgs();
  if (args.size() != 2) throw CEmitUnsupported("index expects 2 arguments");
  const Node* hay = args[0].get();
  // With s in local slot 4, index("abc", substr(s, i, 1)) becomes a search for ombrix_l_byte_at(4,
  // i) in "abc" with length 3. The length is passed along because the literal may hold a NUL byte.
  if (hay->kind() == nkString) {
    std::string b = emitSubstrByteAt(args[1].get(), cx);
    if (!b.empty())
      return "ombrix_index_byte_in_lit(" + cStrLit(hay->strVal()) + ", " +
             std::to_string(hay->strVal().size()) + ", " + b + ")";
  }
  auto [l, g] = builtinArgSlot(hay, cx);
  BArg needle = argN(call, 1, cx);
  // The slot entries read the string after the needle: only when the
  // needle cannot change it, since the string comes first.
  if (!nodesNeedOrder(args, *cx.analysis)) {
    if (l >= 0)
      return builtinCall("ombrix_l_index_nstr(" + std::to_string(l) + ", ", {needle}, ")", cx);
    if (g >= 0)
      return builtinCall("ombrix_g_index_nstr(" + std::to_string(g) + ", ", {needle}, ")", cx);
  }
  return builtinCall("ombrix_bi_index_nstr(", {argN(call, 0, cx), needle}, ")", cx);
}

bool isStringSearchOp(std::string_view name) {
  return name == "_str_index_from" || name == "_str_prefix_at" || name == "_str_starts_with" ||
         name == "_str_ends_with";
}

// Calls one of the four string-search primitives, by slot when the searched string has one and as
// plain handles otherwise.
std::string cemitStrSearchCall(const Node* call, LowerCtx& cx) {
  const std::string& name = call->callName();
  if (!isStringSearchOp(name))
    throw CEmitUnsupported("cemitStrSearchCall: not a string search primitive: " + name);
  // Dropping the leading underscore gives the stem the C names share: _str_prefix_at becomes
  // ombrix_l_str_prefix_at, ombrix_g_str_prefix_at or ombrix_bi_str_prefix_at.
  std::string op = name.substr(1);
  size_t count = name == "_str_index_from" || name == "_str_prefix_at" ? 3 : 2;
  needArgs(call, count, std::to_string(count) + " arguments");
  auto [l, g] = builtinArgSlot(call->callArgs()[0].get(), cx);
  if (l < 0 && g < 0) return handleRowCall("ombrix_bi_" + op, int(count), call, cx);
  std::string head =
      (l >= 0 ? "ombrix_l_" : "ombrix_g_") + op + "(" + std::to_string(l >= 0 ? l : g) + ", ";
  // The slot entries take the third argument as a double, while the value form above takes it as a
  // handle.
  std::vector<BArg> rest = {argH(call, 1, cx)};
  if (count == 3) rest.push_back(argD(call, 2, cx));
  return builtinCall(head, rest, ")", cx);
}

}  // namespace ombrix
