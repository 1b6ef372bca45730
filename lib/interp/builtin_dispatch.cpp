// The dispatcher of built-in calls: the integer `int`, the typed conversions,
// `str`, `bool` and compile-time `parse` are served here; every other name is
// offered to the families in their fixed order. A family whose runtime is not
// part of this build claims its names and fails with a clear message.
#include "interp/builtin_dispatch.hpp"

#include <string>
#include <string_view>

#include "interp/builtin_fast.hpp"
#include "interp/builtins_bytes.hpp"
#include "interp/builtins_struct.hpp"
#include "interp/eval_ops.hpp"
#include "interp/native_int.hpp"
#include "interp/static_tests.hpp"
#include "runtime/value_number.hpp"

namespace ombrix {

namespace {

// substr clamps to the length of s, so a name shorter than the prefix compares unequal instead of
// reading past its end.
bool startsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

// Matches whole names, case included. The list contains int too, so callBuiltin has to test its
// integer form of int before it asks here.
bool isTypedConversion(std::string_view n) {
  static constexpr std::string_view kNames[] = {"i8",  "i16", "i32",  "i64",  "int",
                                                "u8",  "u16", "u32",  "u64",  "uint",
                                                "byte", "f32", "f64", "float"};
  for (std::string_view k : kNames)
    if (k == n) return true;
  return false;
}

// int(x) of an integer expression, in int64 without a float round trip.
int64_t intOfIntExpr(Interp& in, Node* call) {
  if (Node* div = matchIntOfDiv(call)) {
    // The operands are evaluated in separate statements, which fixes the order as left, then
    // right, when both have side effects.
    int64_t a = evalInt(in, div->binL().get());
    int64_t b = evalInt(in, div->binR().get());
    // Both cases are undefined for int64 division in C++, so they are divided as doubles: 7 / 0
    // becomes infinity, and INT64_MIN / -1 becomes 2^63, one past the largest int64. saturateToInt
    // then turns the double into the result.
    if (b == 0 || (a == INT64_MIN && b == -1)) return saturateToInt(double(a) / double(b));
    // C++ division truncates toward zero, so -7 / 2 gives -3. No operand passes through a double,
    // so digits past 2^53 survive.
    return a / b;
  }
  // Reads the argument without a bounds check; callBuiltin calls this only when the count is
  // exactly one.
  return evalInt(in, call->callArgs()[0].get());
}

// The families whose runtime modules are not in this build, by the names
// they claim: exact names or prefixes, with the family's label.
struct PendingFamily {
  const char* label;
  std::initializer_list<std::string_view> exact;
  std::initializer_list<std::string_view> prefixes;
};

// Order matters where claims overlap, because the first matching family supplies the label.
// dk_native_io_isatty is an exact name of the TLS, OS and time entry, which stands before the
// entry whose prefix dk_native_io_ would match it as well.
const PendingFamily kPendingFamilies[] = {
    {"collection",
     {"map", "filter", "reduce", "find", "keys", "values", "items", "sort", "Sort", "reverse",
      "push", "push_front", "pop", "pop_front", "pop_back", "peek_front", "peek_back", "enqueue",
      "Enqueue", "dequeue", "contains", "index_of", "slice", "extend", "merge", "union",
      "intersection", "difference", "is_subset", "is_empty", "unwrap", "unwrap_or", "ok_or",
      "and_then", "map_err", "is_some", "is_none", "is_ok", "is_err", "Some", "Ok", "Err",
      "dk_try", "get_path", "GetPath", "set_path", "SetPath", "delete_path", "exists_path"},
     {}},
    {"network, UDP and coprocess",
     {"pipe_safe"},
     {"dk_native_net_", "dk_native_udp_", "dk_native_coproc_", "dk_native_reactor_", "coproc_"}},
    {"TLS, OS and time", {"dk_native_io_isatty", "have"},
     {"dk_native_tls_", "dk_native_os_", "dk_native_time_"}},
    {"file-system and I/O", {"dk_sandbox_call", "dk_sandbox_spawn"},
     {"dk_native_fs_", "dk_native_io_"}},
    {"actor and future",
     {"send", "recv", "try_send", "try_recv", "recv_timeout", "await", "cancel", "is_alive",
      "kill", "exit_code"},
     {}},
    {"channel and JSON",
     {"dk_hatch_actor_spawn", "Channel", "Capacity", "CanSend", "CanRecv", "Close", "Select",
      "dk_actor_stdio", "dk_actor_json", "dk_actor_receive", "dk_actor_reply", "JsonParse",
      "JsonStringify", "_json_native_parse", "_json_native_stringify", "_str_scan_class",
      "_str_starts_with", "_str_ends_with", "_str_prefix_at", "_str_index_from"},
     {}},
    {"struct and path",
     {"ValueDict", "ValueList", "ValuePush", "ValueSetPath", "ValueCOWReset", "ValueCOWCopies"},
     {}},
    {"cryptography", {}, {"_crypto_"}},
    {"big-number", {}, {"bn_"}},
    {"vector, compression, temporary-file and database",
     {"_zstd_decompress", "_bzip2_decompress", "_xz_decompress", "_time_now", "_assert_fail",
      "pattern_fire_count"},
     {"_vec_", "_tempfile_", "_db_"}},
    {"UTF-8 text",
     {"_utf8_valid", "_utf8_invalid_at", "_utf8_sanitize", "_utf8_rune_len", "_utf8_rune_index",
      "_utf8_rune_code", "_utf8_rune_width", "_utf8_rune_substr", "_utf8_chr", "_utf8_case"},
     {}},
};

// Within one family the exact names are tried before the prefixes. The result is the label used in
// the error text, or null when no family claims the name.
const char* pendingFamilyOf(std::string_view name) {
  for (const PendingFamily& f : kPendingFamilies) {
    for (std::string_view e : f.exact)
      if (e == name) return f.label;
    for (std::string_view p : f.prefixes)
      if (startsWith(name, p)) return f.label;
  }
  return nullptr;
}

// The families of this build in their fixed order; the others are named in
// kPendingFamilies.
const BuiltinFamily kFamilies[] = {callBuiltinFastNum, callBuiltinStrFast, callBuiltinClassic,
                                   callBuiltinStruct};

// Returns false only when callBuiltinBytes declines the call; str and bool are settled by name
// before it is asked.
bool servePlainConversion(Interp& in, Node* call, std::string_view name, AwkValue& out) {
  if (name == "str") {
    AwkValue v;
    evalExpr(in, builtinArg(call, 0), v);
    out = newAwkValue(toStr(v));
    return true;
  }
  if (name == "bool") {
    AwkValue v;
    evalExpr(in, builtinArg(call, 0), v);
    setNumValue(out, toAwkBool(v) ? 1.0 : 0.0);
    return true;
  }
  return callBuiltinBytes(in, call, out);
}

}  // namespace

// The pointer is borrowed from the call's argument list, so it must not outlive that list's
// reference.
Node* builtinArg(Node* call, size_t i) {
  const NodeList& args = call->callArgs();
  if (i < args.size()) return args[i].get();
  // Handled apart because size() - 1 would wrap around for an empty list. With two arguments, i =
  // 2 reports "index 2 not in 0 .. 1".
  if (args.empty()) throw ValueError("index out of bounds, the container is empty");
  throw ValueError("index " + std::to_string(i) + " not in 0 .. " + std::to_string(args.size() - 1));
}

// Takes the value by reference because the number is stored back into it and flagged valid, so a
// text is parsed once and later calls return the stored number.
double forceNum(AwkValue& v) {
  // Tested before the cached number, so a regex yields 0 even if a number was already marked
  // valid.
  if (v.extKind == vekRegex) {
    v.numVal = 0;
    v.flags |= flagNumValid;
    return 0;
  }
  if (v.flags & flagNumValid) return v.numVal;
  if (v.flags & flagStrValid) {
    v.numVal = awkParseFloat(v.strVal.view());
    v.flags |= flagNumValid;
    return v.numVal;
  }
  if (v.extKind == vekBytes && v.extRef) {
    v.numVal = awkParseFloat(toStr(v).view());
    v.flags |= flagNumValid;
    return v.numVal;
  }
  // This fallback sets no flag and leaves numVal alone, so a value filled in later is still
  // converted.
  return 0;
}

AwkValue callBuiltin(Interp& in, Node* call) {
  AwkValue out;
  const std::string& name = call->callName();
  size_t argc = call->callArgs().size();
  // Must precede the typed conversions, which also accept int but evaluate the argument as a
  // double and would lose digits past 2^53.
  if (name == "int" && argc == 1 && isIntExpr(in, call)) {
    setIntValue(out, intOfIntExpr(in, call));
    return out;
  }
  if (name == "__intent_copy") {
    // The argument is evaluated before the collection test, so its side effects have happened even
    // when the call then fails.
    evalExpr(in, builtinArg(call, 0), out);
    if (out.extKind == vekCollection)
      throw ValueError("copy intents of collections are not available yet");
    return out;
  }
  if (name == "__intent_set_path")
    throw ValueError("ombrix: __intent_set_path: collections are not available yet in this build");
  if (isTypedConversion(name)) {
    // Only the first argument is evaluated; further ones are ignored, and a call with none fails
    // in builtinArg.
    double x = evalNum(in, builtinArg(call, 0));
    setNumValue(out, ombrixCoerceNumeric(name, x));
    return out;
  }
  if (servePlainConversion(in, call, name, out)) return out;
  if (name == "parse") {
    // Mode, argument count and hook are checked before the argument is evaluated, so a call
    // rejected here has run none of the script's code.
    if (!in.comptimeMode)
      throw ValueError("parse() is only available at compile time (inside a comptime/macro)");
    if (argc != 1) throw ValueError("parse() expects exactly 1 argument, got " + std::to_string(argc));
    if (!in.ctParseHook.fn) throw ValueError("parse() hook not initialized");
    AwkValue v;
    evalExpr(in, builtinArg(call, 0), v);
    NodeRef tree = in.ctParseHook(toStr(v).view());
    if (!tree) throw ValueError("parse() produced no tree");
    return newAwkValueBox(tree.get(), vekAst, flagIsStr | flagClassified);
  }
  for (BuiltinFamily family : kFamilies) {
    // Each family gets a fresh slot, so anything a declining family wrote reaches neither the next
    // family nor the result.
    AwkValue slot;
    if (family(in, call, slot)) return slot;
  }
  // `find` on a bytes value is a byte search whoever owns `find`; the first
  // argument is evaluated once and, for any other value, the owner's error
  // follows.
  if (name == "find" && argc >= 1) {
    AwkValue first;
    evalExpr(in, builtinArg(call, 0), first);
    if (callBytesFind(in, call, first, out)) return out;
  }
  // Asked only after every working step has declined, so a name listed as pending is still served
  // if an earlier step claims it.
  if (const char* family = pendingFamilyOf(name))
    throw ValueError("ombrix: " + name + ": the " + family +
                     " built-ins are not available yet in this build");
  throw ValueError("unknown builtin '" + name + "' at line " + std::to_string(call->line));
}

}  // namespace ombrix
