// get_path, set_path, delete_path and the other path writers as value
// handles: a one-key form for plain operands, else the keys in an array.
// The keys are evaluated first, then the target, then the value, as the
// interpreter does; a subscript of a result keeps the target first.
#include "codegen/c/analysis/c_native.hpp"
#include "codegen/c/calls/c_builtin_internal.hpp"
#include "codegen/c/cemit_error.hpp"

namespace ombrix {

namespace {

// Turns a built-in path call into C text that yields a value handle. emitBuiltinPathVh checks the
// argument count, then picks the cheap one-key entry when no operand's order of evaluation can be
// observed, or arrayForm, which binds the operands in an explicit order and passes the keys as a C
// array with a count. This predicate and isPureArithExpr make that choice, and isIntentTarget
// decides whether a set_path must go to the intent entry instead. Operands the emitter cannot
// handle end in CEmitUnsupported.
bool literalOrPure(const Node* n) { return n->kind() == nkString || isPureArithExpr(n); }

// True when set_path, called inside a function, has as its target a bare variable naming an inout
// or copy parameter. It reads argument 0 unchecked, so needArgs must have run first.
bool isIntentTarget(const Node* call, LowerCtx& cx) {
  const std::string& name = call->callName();
  if (cx.fnName.empty() || (name != "set_path" && name != "SetPath")) return false;
  const Node* a = call->callArgs()[0].get();
  if (a->kind() != nkVar) return false;
  const FuncInfo* fi = cx.analysis->functions.find(cx.fnName);
  if (!fi) return false;
  // The first parameter of that name decides. paramModes may be shorter than params, and a
  // parameter without a mode counts as an ordinary one.
  for (size_t i = 0; i < fi->params.size(); ++i)
    if (fi->params[i] == a->varName())
      return i < fi->paramModes.size() &&
             (fi->paramModes[i] == pmInout || fi->paramModes[i] == pmCopy);
  return false;
}

// F(target, keys array, count[, value]): the keys, the target, then the
// value, or every operand as written when `targetFirst`.
std::string arrayForm(std::string_view f, const Node* call, size_t keyEnd, bool withValue,
                      LowerCtx& cx, bool targetFirst = false) {
  // keyEnd is one past the last key. For set_path(t, a, b, v), n is 4 and keyEnd 3, so the order
  // is 1, 2, 0, 3 and the text is f(t, (int[]){a, b}, 2, v).
  size_t n = call->callArgs().size();
  std::vector<size_t> order;
  if (!targetFirst) {
    for (size_t i = 1; i < keyEnd; ++i) order.push_back(i);
    order.push_back(0);
    for (size_t i = keyEnd; i < n; ++i) order.push_back(i);
  }
  BoundArgs b = bindArgs(handleArgs(call, cx, 0, n), cx, order);
  std::string s = std::string(f) + "(" + b.texts[0] + ", " + handleArrayText(b.texts, 1, keyEnd) +
                  ", " + std::to_string(keyEnd - 1);
  if (withValue) s += ", " + b.texts[n - 1];
  return b.wrap(s + ")");
}

}  // namespace

std::string emitBuiltinPathVh(const Node* call, LowerCtx& cx) {
  const std::string& name = call->callName();
  const NodeList& args = call->callArgs();
  bool writer =
      name != "get_path" && name != "GetPath" && name != "delete_path" && name != "DeletePath";
  if ((name == "ValueSetPath" || name == "__intent_set_path") && args.size() <= 2)
    throw CEmitUnsupported(name + " expects target, path, and value");
  needArgs(call, writer ? 3 : 2, writer ? "target, path, and value" : "target and path");
  bool pure0 = isPureArithExpr(args[0].get());
  if (!writer) {
    bool get = name == "get_path" || name == "GetPath";
    // Written as a subscript of a result, which may be bytes.
    if (get && call->desugared)
      return arrayForm("ombrix_result_get_path", call, args.size(), false, cx, true);
    // The one-key forms write their operands straight into the C call, whose argument order C
    // leaves open, so target and key must both be free of effects.
    if (args.size() == 2 && pure0 && literalOrPure(args[1].get())) {
      std::string t = argH(call, 0, cx).text;
      const Node* k = args[1].get();
      // The key's form picks the entry: a string literal goes as C text, a native number as a
      // double, anything else as a handle.
      if (k->kind() == nkString)
        return std::string(get ? "ombrix_path1_get_str(" : "ombrix_path1_delete_str(") + t + ", " +
               argS(call, 1, cx).text + ")";
      if (isNativeNumExpr(k, cx))
        return std::string(get ? "ombrix_path1_get_num(" : "ombrix_path1_delete_num(") + t + ", " +
               argD(call, 1, cx).text + ")";
      return std::string(get ? "ombrix_bi_get_path1(" : "ombrix_bi_delete_path1(") + t + ", " +
             argH(call, 1, cx).text + ")";
    }
    return arrayForm(get ? "ombrix_bi_get_path" : "ombrix_bi_delete_path", call, args.size(), false,
                     cx);
  }
  bool intent = isIntentTarget(call, cx);
  std::string_view f = name == "ValueSetPath"                    ? "ombrix_bi_value_set_path"
                       : (name == "__intent_set_path" || intent) ? "ombrix_bi_intent_set_path"
                                                                 : "ombrix_bi_set_path";
  // An intent target is kept out, since the one-key entries would bypass
  // ombrix_bi_intent_set_path.
  if ((name == "set_path" || name == "SetPath") && args.size() == 3 && !intent && pure0 &&
      literalOrPure(args[1].get()) && literalOrPure(args[2].get())) {
    std::string t = argH(call, 0, cx).text;
    std::string v = argH(call, 2, cx).text;
    const Node* k = args[1].get();
    if (k->kind() == nkString)
      return "ombrix_path1_set_str(" + t + ", " + argS(call, 1, cx).text + ", " + v + ")";
    if (isNativeNumExpr(k, cx))
      return "ombrix_path1_set_num_vh(" + t + ", " + argD(call, 1, cx).text + ", " + v + ")";
    return "ombrix_bi_set_path1(" + t + ", " + argH(call, 1, cx).text + ", " + v + ")";
  }
  // The last argument is the value, so whatever lies between it and the target is a key.
  return arrayForm(f, call, args.size() - 1, true, cx);
}

}  // namespace ombrix
