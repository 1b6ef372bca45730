// Built-in calls whose value is wanted as a value handle: byte buffers,
// value trees, collection search, channels, actors, the database and vector
// loads and stores here; paths, queues and the value constructors beside;
// the rest from the tables. Locals passed by slot are read in place.
#include "codegen/c/analysis/c_analysis.hpp"
#include "codegen/c/analysis/c_native.hpp"
#include "codegen/c/calls/c_builtin_internal.hpp"
#include "codegen/c/cemit_error.hpp"
#include "frontend/registry/builtin_registry.hpp"

namespace ombrix {

namespace {

void countIs(const Node* call, size_t lo, size_t hi, const std::string& msg) {
  size_t n = call->callArgs().size();
  if (n < lo || n > hi) throw CEmitUnsupported(msg);
}

// "_a" + slot or the global array slot for an array variable, else "".
std::string arraySlotOf(const Node* a, LowerCtx& cx) {
  if (!a || a->kind() != nkVar) return "";
  const std::string& v = a->varName();
  if (cx.localSlots.find(v)) {
    if (!cx.fnName.empty() && isArrayParam(cx.fnName, v, *cx.analysis)) return arrSlotExpr(v, cx);
    return "";
  }
  if (cx.arrSlots->find(v)) return arrSlotExpr(v, cx);
  return "";
}

std::string hCall(std::string_view f, const Node* call, size_t n, LowerCtx& cx) {
  return builtinCall(std::string(f) + "(", handleArgs(call, cx, 0, n), ")", cx);
}

}  // namespace

std::string emitBuiltinCollectionVh(const Node* call, LowerCtx& cx) {
  const std::string& name = call->callName();
  const NodeList& args = call->callArgs();
  if (name == "ValueList") {
    BoundArgs b = bindArgs(handleArgs(call, cx, 0, args.size()), cx);
    return b.wrap("ombrix_value_list(" + handleArrayText(b.texts, 0, b.texts.size()) + ", " +
                  std::to_string(args.size()) + ")");
  }
  if (name == "ValueDict") {
    // An odd count fails when the call runs, before any argument does.
    if (args.size() % 2) return "ombrix_value_dict_unpaired()";
    BoundArgs b = bindArgs(handleArgs(call, cx, 0, args.size()), cx);
    std::vector<std::string> keys, vals;
    for (size_t i = 0; i < args.size(); i += 2) {
      keys.push_back(b.texts[i]);
      vals.push_back(b.texts[i + 1]);
    }
    return b.wrap("ombrix_value_dict(" + handleArrayText(keys, 0, keys.size()) + ", " +
                  handleArrayText(vals, 0, vals.size()) + ", " + std::to_string(keys.size()) + ")");
  }
  struct QueueOp {
    std::string_view snake, camel, cfunc;
    BuiltinEffect effect;
  };
  static constexpr QueueOp kOps[] = {
      {"peek_front", "PeekFront", "ombrix_bi_peek_front", bePure},
      {"pop_front", "PopFront", "ombrix_bi_pop_front", beMutatesArg0},
      {"peek_back", "PeekBack", "ombrix_bi_peek_back", bePure},
      {"pop_back", "PopBack", "ombrix_bi_pop_back", beMutatesArg0},
  };
  for (const QueueOp& op : kOps) {
    if (name != op.snake && name != op.camel) continue;
    enforceEffect(op.snake, op.effect);
    needArgs(call, 1, "1 argument");
    return std::string(op.cfunc) + "(" + argH(call, 0, cx).text + ")";
  }
  throw CEmitUnsupported("builtin function not yet supported in --emit-c: " + name);
}

std::string emitBuiltinTableVh(const Node* call, LowerCtx& cx) {
  const std::string& name = call->callName();
  const NodeList& args = call->callArgs();
  if (args.size() == 1 && args[0]->kind() == nkVar &&
      (name == "TypeName" || name == "type_name" || name == "_crypto_md5_hex")) {
    const std::string& v = args[0]->varName();
    const int* s = cx.localSlots.find(v);
    if (s && !(!cx.fnName.empty() && isArrayParam(cx.fnName, v, *cx.analysis)) &&
        !isNativeNumLocal(v, cx.fnName, *cx.analysis, cx.localSlots) &&
        builtinArgSlot(args[0].get(), cx).first >= 0)
      return std::string(name == "_crypto_md5_hex" ? "ombrix_crypto_md5_hex_local_vh("
                                                   : "ombrix_bi_type_name_local(") +
             std::to_string(*s) + ")";
  }
  if (const VhTableRow* r = findVhTableRow(name)) {
    needArgs(call, size_t(r->argc),
             std::to_string(r->argc) + (r->argc == 1 ? " argument" : " arguments"));
    return handleRowCall(r->cfunc, r->argc, call, cx);
  }
  if (isStringSearchOp(name)) return "ombrix_v_num(" + cemitStrSearchCall(call, cx) + ")";
  if (const HandleCallRow* r = findHandleCall(name); r && r->boxed) {
    needArgs(call, size_t(r->argc),
             std::to_string(r->argc) + (r->argc == 1 ? " argument" : " arguments"));
    return "ombrix_v_num(" + handleRowCall(r->cfunc, r->argc, call, cx) + ")";
  }
  if (const OptArgCallRow* r = findOptArgCall(name)) {
    std::string t = emitHandleCallWithDefaults(*r, call, cx);
    return r->numeric ? "ombrix_v_num(" + t + ")" : t;
  }
  throw CEmitUnsupported("builtin function not yet supported in --emit-c: " + name);
}

std::string emitBuiltinCallVh(const Node* call, LowerCtx& cx) {
  const std::string& name = call->callName();
  const NodeList& args = call->callArgs();
  size_t n = args.size();
  if (name == "bytes" || name == "Bytes" || name == "to_str" || name == "bytes_parse_int" ||
      name == "bytes_parse_dec1") {
    countIs(call, 1, 1, name + " expects 1 argument");
    std::string_view f = name == "bytes"    ? "ombrix_bytes_new_vh("
                         : name == "Bytes"  ? "ombrix_bytes_view_new_vh("
                         : name == "to_str" ? "ombrix_bytes_to_str_vh("
                                            : "";
    std::string head = f.empty() ? "ombrix_" + name + "_vh(" : std::string(f);
    return head + argH(call, 0, cx).text + ")";
  }
  // A u64 past 2^53 keeps its digits in the value, which no double holds.
  if (name == "u64" || name == "uint") {
    countIs(call, 1, 1, name + " expects 1 argument");
    return "ombrix_v_coerce_u64(" + argH(call, 0, cx).text + ")";
  }
  if (name == "ValuePush") {
    countIs(call, 2, 2, "ValuePush expects 2 arguments");
    return hCall("ombrix_bi_value_push", call, 2, cx);
  }
  if (name == "ValueCOWReset") {
    countIs(call, 0, 0, "ValueCOWReset expects 0 arguments");
    return "ombrix_bi_value_cow_reset()";
  }
  if (name == "__intent_copy") {
    countIs(call, 1, 1, "__intent_copy expects one argument");
    return "ombrix_bi_intent_copy(" + argH(call, 0, cx).text + ")";
  }
  if (name == "find") {
    countIs(call, 2, 3, "find expects 2 or 3 arguments");
    if (n == 2) return hCall("ombrix_coll_find", call, 2, cx);
    return builtinCall("ombrix_coll_find_from(",
                       {argH(call, 0, cx), argH(call, 1, cx), argD(call, 2, cx)}, ")", cx);
  }
  if (name == "Channel")
    return n == 0 ? "ombrix_channel_new((const char*)0)"
                  : "ombrix_channel_new(" + argS(call, 0, cx).text + ")";
  if (name == "dk_hatch_actor_spawn") {
    needArgs(call, 4, "4 arguments");
    return builtinCall("ombrix_hatch_actor_spawn(",
                       {argS(call, 0, cx), argS(call, 1, cx), argS(call, 2, cx), argS(call, 3, cx)},
                       ")", cx);
  }
  if (name == "_db_open" || name == "_db_open_result") {
    needArgs(call, 1, "1 or 2 arguments");
    // The mode is settled before the path, as the interpreter does.
    return builtinCall("ombrix_" + name.substr(1) + "_vh(",
                       {argH(call, 0, cx), n > 1 ? argH(call, 1, cx) : fixedArg("int", "-1")}, ")",
                       cx, {1, 0});
  }
  if (name == "_db_query") {
    needArgs(call, 2, "at least 2 arguments");
    BoundArgs b = bindArgs(handleArgs(call, cx, 0, n), cx, dbParamsFirst(n));
    return b.wrap("ombrix_db_query_vh(" + b.texts[0] + ", " + b.texts[1] + ", " +
                  handleArrayText(b.texts, 2, n) + ", " + std::to_string(n - 2) + ")");
  }
  if (name == "_vec_store") {
    needArgs(call, 3, "3 arguments");
    std::string a = arraySlotOf(args[0].get(), cx);
    if (!a.empty())
      return builtinCall("ombrix_vec_store_arr_vh(" + a + ", ", handleArgs(call, cx, 1, 3), ")",
                         cx);
    return hCall("ombrix_vec_store_vh", call, 3, cx);
  }
  if (name == "_vec_load") {
    needArgs(call, 4, "4 arguments");
    std::string a = arraySlotOf(args[2].get(), cx);
    if (!a.empty())
      return builtinCall(
          "ombrix_vec_load_arr_vh(",
          {argH(call, 0, cx), argH(call, 1, cx), fixedArg("int", a), argH(call, 3, cx)}, ")", cx);
    return hCall("ombrix_vec_load_vh", call, 4, cx);
  }
  if (name == "fold" || name == "flat_map")
    throw CEmitUnsupported("lambda-taking HOF (" + name + ") not yet supported in --emit-c");
  if (name == "get_path" || name == "GetPath" || name == "set_path" || name == "SetPath" ||
      name == "delete_path" || name == "DeletePath" || name == "ValueSetPath" ||
      name == "__intent_set_path")
    return emitBuiltinPathVh(call, cx);
  static constexpr std::string_view kColl[] = {"peek_front", "PeekFront", "pop_front", "PopFront",
                                               "peek_back",  "PeekBack",  "pop_back",  "PopBack",
                                               "ValueList",  "ValueDict"};
  for (std::string_view c : kColl)
    if (name == c) return emitBuiltinCollectionVh(call, cx);
  return emitBuiltinTableVh(call, cx);
}

}  // namespace ombrix
