// Option, Result and collection methods, coprocesses, sockets and the
// reactor, big numbers, and the streaming SHA-256 digest: each a direct call
// of the runtime procedure of the same meaning.
#include "codegen/nim/nim_builtins_ext.hpp"

#include <string_view>

#include "codegen/nim/nim_builtin_families.hpp"
#include "codegen/nim/nim_coll.hpp"
#include "codegen/nim/nim_lower.hpp"
#include "codegen/nim/nim_text.hpp"
#include "frontend/registry/builtin_registry.hpp"
#include "frontend/tree/ast_queries.hpp"

namespace ombrix {

namespace {

// Tag 'v' marks the text as a boxed AwkValue; the numeric results below carry 'n' for a float and
// 'i' for an int64 instead, so the tag must match what the text yields.
CallText boxed(std::string c) { return CallText{std::move(c), 'v'}; }

// Borrows the node from the list without a bounds check; callers establish the count first, with
// needArgs or a test of args.size().
const Node* argAt(const NodeList& args, size_t i) { return args[i].get(); }

// Every argument of the list boxed, in order, as the call's argument text.
std::string boxedArgs(CodegenCtx& ctx, const NodeList& args, size_t n) {
  // Takes n rather than the list's size: arguments past n are never lowered, so they never run.
  // The caller must have made sure that n arguments exist.
  std::string out;
  for (size_t i = 0; i < n; ++i) out += (i > 0 ? ", " : "") + genBoxedExpr(ctx, argAt(args, i));
  return out;
}

// The rows lower by position: a call with fewer arguments than its row
// reads is stopped here rather than read past its end.
void needArgs(const Node* call, const NodeList& args, size_t lo) {
  // Only the lower bound is tested; surplus arguments pass here and are dropped by the lowering.
  if (args.size() >= lo) return;
  throw CodegenError(call->callName() + "() expects " + std::to_string(lo) +
                     " or more argument(s), got " + std::to_string(args.size()) + " at line " +
                     std::to_string(call->line));
}

// One runtime procedure that takes a fixed number of arguments. The arity is both the least a call
// may give and exactly how many are passed on.
struct FixedRow {
  std::string_view name;
  size_t arity;
  const char* proc;  // with its opening parenthesis
};

// A linear scan where the first match wins. The result points into the caller's static table, so
// it stays valid; null means the name has no row.
const FixedRow* findRow(std::string_view name, const FixedRow* rows, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (rows[i].name == name) return &rows[i];
  return nullptr;
}

// These rows are tried before the named branches of genBuiltinMethods, so a name added here hides
// a branch of the same name. Both spellings of a method need their own row, since the match is
// exact and case counts.
constexpr FixedRow kMethodRows[] = {
    {"unwrap", 1, "awkOptResUnwrap("},
    {"unwrap_or", 2, "awkOptResUnwrapOr("},
    {"is_some", 1, "awkOptResIsSome("},
    {"is_none", 1, "awkOptResIsNone("},
    {"is_ok", 1, "awkOptResIsOk("},
    {"is_err", 1, "awkOptResIsErr("},
    {"ok_or", 2, "awkOptResOkOr("},
    {"map", 2, "awkMapAot("},
    {"map_err", 2, "awkOptResMapErrAot("},
    {"and_then", 2, "awkOptResAndThenAot("},
    {"reverse", 1, "awkReverse("},
    {"Reverse", 1, "awkReverse("},
    {"sort", 1, "awkSort("},
    {"Sort", 1, "awkSort("},
    {"dequeue", 1, "awkDequeue("},
    {"Dequeue", 1, "awkDequeue("},
    {"peek_front", 1, "awkPeekFront("},
    {"PeekFront", 1, "awkPeekFront("},
    {"peek_back", 1, "awkPeekBack("},
    {"PeekBack", 1, "awkPeekBack("},
    {"pop_front", 1, "awkPopFront("},
    {"PopFront", 1, "awkPopFront("},
    {"pop_back", 1, "awkPopBack("},
    {"PopBack", 1, "awkPopBack("},
    {"push_front", 2, "awkPushFront("},
    {"PushFront", 2, "awkPushFront("},
    {"union", 2, "awkUnion("},
    {"Union", 2, "awkUnion("},
    {"intersection", 2, "awkIntersection("},
    {"Intersection", 2, "awkIntersection("},
    {"difference", 2, "awkDifference("},
    {"Difference", 2, "awkDifference("},
    {"merge", 2, "awkMerge("},
    {"Merge", 2, "awkMerge("},
    {"extend", 2, "awkExtend("},
    {"Extend", 2, "awkExtend("},
    {"filter", 2, "awkFilterAot("},
    {"slice", 3, "awkSlice("},
    {"Slice", 3, "awkSlice("},
    {"reduce", 3, "awkReduceAot("},
    {"coproc_read", 1, "dkNativeCoprocRead("},
    {"dk_native_coproc_read", 1, "dkNativeCoprocRead("},
    {"coproc_write", 2, "dkNativeCoprocWrite("},
    {"dk_native_coproc_write", 2, "dkNativeCoprocWrite("},
    {"coproc_read_err", 1, "dkNativeCoprocReadErr("},
    {"dk_native_coproc_read_err", 1, "dkNativeCoprocReadErr("},
    {"dk_native_coproc_wait", 1, "dkNativeCoprocWait("},
    {"dk_native_coproc_spawn_argv", 1, "dkNativeCoprocSpawnArgv("},
    {"dk_native_coproc_exec_argv", 1, "dkNativeCoprocExecArgv("},
};

// The registry row of the snake-case name must agree with what the form
// does to its argument.
void checkMethodEffect(std::string_view name) {
  // Both spellings are checked under the one snake-case key. Peeking has to be registered as pure
  // and popping as changing its first argument; any other name passes through without a check.
  if (name == "peek_front" || name == "PeekFront") enforceEffect("peek_front", bePure);
  if (name == "peek_back" || name == "PeekBack") enforceEffect("peek_back", bePure);
  if (name == "pop_front" || name == "PopFront") enforceEffect("pop_front", beMutatesArg0);
  if (name == "pop_back" || name == "PopBack") enforceEffect("pop_back", beMutatesArg0);
}

// An AWK array is no collection value: such a call runs interpreted.
void refuseArrayArgs(CodegenCtx& ctx, const Node* call, const NodeList& args, size_t n) {
  // Only a bare variable naming an array is caught among the first n arguments; an element or a
  // call result is left to the ordinary lowering.
  for (size_t i = 0; i < n && i < args.size(); ++i)
    if (const Node* a = argAt(args, i); a && a->kind() == nkVar && isArrayName(ctx, a->varName()))
      refuseNode(call, "an array passed to " + call->callName() + "()");
}

// Spliced into the output as source text, so each evaluation builds a fresh empty dictionary and
// no two calls share one.
const char* const kEmptyOptions =
    "newAwkValue(RootRef(newDictCollection(newSeq[AwkValue](), newSeq[AwkValue]())))";

// Picks the most specific push that fits: the typed list's own, then the unboxed float push, then
// the general boxed one. The item is lowered once, and that result serves whichever form is
// chosen.
CallText genEnqueue(CodegenCtx& ctx, const NodeList& args) {
  GenResult r = genExpr(ctx, argAt(args, 1));
  std::string l = genBoxedExpr(ctx, argAt(args, 0));
  if (std::string p = genTypedListPush(ctx, argAt(args, 0), argAt(args, 1), r, l); !p.empty())
    return boxed(p);
  // A float64 goes onto a list variable without a box of its own; an int64
  // keeps its integer (a float64 of it would lose digits past 2^53).
  if (argAt(args, 0)->kind() == nkVar && r.isFloat)
    return boxed("awkListPushNum(" + l + ", " + r.code + ")");
  // Integers take this path and keep their value: 9007199254740993 (2^53 + 1) would come back as
  // 9007199254740992 had it gone through a float64. Floats pushed onto something other than a
  // variable land here too.
  return boxed("awkEnqueue(" + l + ", " + toBoxedText(r) + ")");
}

// Searched by genBuiltinNetProc. The dk_native_udp_bind row must be met here, because the next
// family in the chain claims every name that starts with dk_native_udp_.
constexpr FixedRow kNetRows[] = {
    {"dk_native_net_host", 1, "dkNativeNetHost("},
    {"dk_native_net_port", 1, "dkNativeNetPort("},
    {"dk_native_net_fd", 1, "dkNativeNetFd("},
    {"dk_native_net_dup_fd", 1, "dkNativeNetDupFd("},
    {"dk_native_net_is_open", 1, "dkNativeNetIsOpen("},
    {"dk_native_net_peer_host", 1, "dkNativeNetPeerHost("},
    {"dk_native_net_read_status", 1, "dkNativeNetReadStatus("},
    {"dk_native_net_resolve", 1, "dkNativeNetResolve("},
    {"dk_native_net_close", 1, "dkNativeNetClose("},
    {"dk_native_net_unix_close", 1, "dkNativeNetClose("},
    {"dk_native_net_listen", 2, "dkNativeNetListen("},
    {"dk_native_net_unix_listen", 1, "dkNativeNetUnixListen("},
    {"dk_native_net_unix_connect", 1, "dkNativeNetUnixConnect("},
    {"dk_native_net_unix_path", 1, "dkNativeNetUnixPath("},
    {"dk_native_net_unix_unlink", 1, "dkNativeNetUnixUnlink("},
    {"dk_native_net_route_set", 4, "dkNativeNetRouteSet("},
    {"dk_native_udp_bind", 3, "dkNativeUdpBind("},
    {"dk_native_reactor_open", 1, "dkNativeReactorOpen("},
    {"dk_native_reactor_close", 1, "dkNativeReactorClose("},
    {"dk_native_reactor_backend", 1, "dkNativeReactorBackend("},
    {"dk_native_reactor_ctl", 4, "dkNativeReactorCtl("},
    {"dk_native_reactor_wait", 2, "dkNativeReactorWait("},
    {"coproc_close", 1, "dkNativeCoprocClose("},
    {"dk_native_coproc_close", 1, "dkNativeCoprocClose("},
    {"coproc_kill", 1, "dkNativeCoprocKill("},
    {"dk_native_coproc_kill", 1, "dkNativeCoprocKill("},
    {"coproc_read_deadline", 2, "dkNativeCoprocReadDeadline("},
    {"dk_native_coproc_read_deadline", 2, "dkNativeCoprocReadDeadline("},
};

// A call whose trailing arguments may be left out: the runtime always gets
// the full list, a missing one its fixed text.
struct DefaultsRow {
  std::string_view name;
  // Leading arguments the call must give; the optional positions follow them directly.
  size_t required;
  const char* proc;
  // Unused places are null, which is how genWithDefaults counts the optional positions; a row with
  // all three filled needs no null after them.
  const char* defaults[3];  // for the optional positions, in order
};

// The defaults are Nim expressions copied verbatim into the call, so their type matters: pipe_safe
// gets strings where the other rows get numbers.
constexpr DefaultsRow kDefaultsRows[] = {
    {"dk_native_net_read", 1, "dkNativeNetRead(", {"newAwkValue(0.0)", "newAwkValue(-1.0)"}},
    {"dk_native_net_write", 2, "dkNativeNetWrite(", {"newAwkValue(-1.0)"}},
    {"dk_native_net_connect", 2, "dkNativeNetConnect(", {"newAwkValue(-1.0)", "newAwkValue(0.0)"}},
    {"dk_native_net_accept", 1, "dkNativeNetAccept(", {"newAwkValue(-1.0)"}},
    {"dk_native_net_unix_accept", 1, "dkNativeNetAccept(", {"newAwkValue(-1.0)"}},
    {"dk_native_net_poll", 1, "dkNativeNetPoll(", {"newAwkValue(-1.0)"}},
    {"dk_native_net_http_fast",
     1,
     "dkNativeNetHttpFast(",
     {"newAwkValue(65536.0)", "newAwkValue(5000.0)"}},
    {"coproc_read_all", 1, "dkNativeCoprocReadAll(", {"newAwkValue(5000.0)"}},
    {"dk_native_coproc_read_all", 1, "dkNativeCoprocReadAll(", {"newAwkValue(5000.0)"}},
    {"pipe_safe", 0, "dkNativePipeSafe(", {"newAwkValue(\"\")", "newAwkValue(\"600\")"}},
};

// The optional arguments given run before the required ones, as the
// interpreter's rows run them; the call lists them in the row's order.
CallText genWithDefaults(CodegenCtx& ctx, const Node* call, const NodeList& args,
                         const DefaultsRow& row) {
  // For a row that requires nothing, such as pipe_safe, this passes even with an empty list.
  needArgs(call, args, row.required);
  size_t optional = 0;
  while (optional < 3 && row.defaults[optional]) ++optional;
  std::string pre;
  // One slot per runtime parameter. dk_native_net_read(f, n) has one required and two optional, so
  // three slots: slot 1 a temporary bound to n, slot 2 the default newAwkValue(-1.0), slot 0 the
  // text of f. Arguments past the last slot are ignored.
  std::vector<std::string> slots(row.required + optional);
  for (size_t i = row.required; i < slots.size(); ++i) {
    if (i < args.size()) {
      slots[i] = freshTemp(ctx, "opt");
      // Binding to a temporary is what moves the evaluation ahead of the call; the slot then holds
      // just the temporary's name.
      pre += "let " + slots[i] + " = " + genBoxedExpr(ctx, argAt(args, i)) + "; ";
    } else {
      slots[i] = row.defaults[i - row.required];
    }
  }
  // These stay inline in the argument list, so they run after all the `let` bindings and left to
  // right.
  for (size_t i = 0; i < row.required; ++i) slots[i] = genBoxedExpr(ctx, argAt(args, i));
  std::string list;
  for (size_t i = 0; i < slots.size(); ++i) list += (i > 0 ? ", " : "") + slots[i];
  std::string text = std::string(row.proc) + list + ")";
  // With bindings present, the parentheses turn the `let` statements and the call into one Nim
  // expression whose value is the call's; with defaults alone the plain call is enough.
  return boxed(pre.empty() ? text : "(" + pre + text + ")");
}

// No procedure name is stored: the emitted call is "c_" followed by the built-in's own name, so a
// row fits only where the runtime names its procedure that way.
struct BnRow {
  std::string_view name;
  size_t arity;
};

// Each of these takes int64 arguments and yields an int64; bn_new, bn_from_str and bn_to_str
// differ in that and have branches of their own.
constexpr BnRow kBnRows[] = {
    {"bn_free", 1},     {"bn_get_int64", 1}, {"bn_copy", 2},     {"bn_cmp", 2},
    {"bn_set_int", 2},  {"bn_add_word", 2},  {"bn_sub_word", 2}, {"bn_mul_word", 2},
    {"bn_div_word", 2}, {"bn_add", 3},       {"bn_sub", 3},      {"bn_mul", 3},
    {"bn_exp_word", 3}, {"bn_lshift", 3},    {"bn_div", 4},
};

// A handle or word as an int64: an integer expression as it is, anything
// else truncated from its number, as the interpreter reads it.
std::string bnArgText(CodegenCtx& ctx, const Node* a) {
  // Tried from the most exact form to the least: a literal, an integer expression, an expression
  // whose lowering turns out to be an integer, and last a number clamped to an integer. Going
  // through a float earlier could lose the low digits of a large handle.
  if (std::string lit = nimIntLiteral(a); !lit.empty()) return lit;
  if (genIsIntExpr(ctx, a)) return genIntExpr(ctx, a);
  GenResult r = genExpr(ctx, a);
  if (r.isInt) return r.code;
  return "ombrixClampInt(" + toFloatText(r) + ")";
}

}  // namespace

// Head of the chain in this file: the fixed rows, then the calls with an optional argument or a
// result of another kind, then genBuiltinNetProc for any name not taken here.
CallText genBuiltinMethods(CodegenCtx& ctx, const Node* call, const NodeList& args) {
  const std::string& name = call->callName();
  if (const FixedRow* row = findRow(name, kMethodRows, std::size(kMethodRows))) {
    // Must come before boxedArgs, which reads row->arity entries unchecked.
    needArgs(call, args, row->arity);
    checkMethodEffect(name);
    // The coprocess rows, recognised by their prefix, are exempt from the array refusal; the
    // collection, Option and Result methods are not.
    if (!name.starts_with("coproc") && !name.starts_with("dk_native"))
      refuseArrayArgs(ctx, call, args, row->arity);
    return boxed(row->proc + boxedArgs(ctx, args, row->arity) + ")");
  }
  if (name == "is_subset" || name == "IsSubset") {
    needArgs(call, args, 2);
    refuseArrayArgs(ctx, call, args, 2);
    // Kept out of the rows because the answer is a number: toNum gives a float and the tag is 'n',
    // where every row result is boxed.
    return CallText{"toNum(awkIsSubset(" + boxedArgs(ctx, args, 2) + "))", 'n'};
  }
  if (name == "find") {
    needArgs(call, args, 2);
    refuseArrayArgs(ctx, call, args, 2);
    // The optional third argument is passed as a float, and only when given; the two-argument call
    // relies on the procedure's own default.
    if (args.size() == 2) return boxed("awkFindBytesAot(" + boxedArgs(ctx, args, 2) + ")");
    return boxed("awkFindBytesAot(" + boxedArgs(ctx, args, 2) + ", " +
                 genFloatExpr(ctx, argAt(args, 2)) + ")");
  }
  if (name == "enqueue" || name == "Enqueue") {
    needArgs(call, args, 2);
    refuseArrayArgs(ctx, call, args, 2);
    return genEnqueue(ctx, args);
  }
  if (name == "coproc_spawn" || name == "coproc_open" || name == "dk_native_coproc_spawn") {
    needArgs(call, args, 1);
    // Only the command is read, as text, so a numeric command is converted with CONVFMT.
    return boxed("dkNativeCoprocSpawn(" + genStrExpr(ctx, argAt(args, 0), "awkCONVFMT") + ")");
  }
  if (name == "dk_native_coproc_spawn_argv_opts" || name == "dk_native_coproc_exec_argv_opts") {
    needArgs(call, args, 1);
    // A missing options argument becomes an empty dictionary, so the procedure is called with two
    // arguments either way.
    std::string opts = args.size() > 1 ? genBoxedExpr(ctx, argAt(args, 1)) : kEmptyOptions;
    // The options run after the argument vector, as written.
    std::string argv = genBoxedExpr(ctx, argAt(args, 0));
    return boxed((name == "dk_native_coproc_spawn_argv_opts" ? "dkNativeCoprocSpawnArgvOpts("
                                                             : "dkNativeCoprocExecArgvOpts(") +
                 argv + ", " + opts + ")");
  }
  return genBuiltinNetProc(ctx, call, args);
}

// Second link of the chain: fixed rows, calls without arguments, then rows with defaults. A name
// found in none of them goes on to the families, starting with genBuiltinOsTlsUdp.
CallText genBuiltinNetProc(CodegenCtx& ctx, const Node* call, const NodeList& args) {
  const std::string& name = call->callName();
  if (const FixedRow* row = findRow(name, kNetRows, std::size(kNetRows))) {
    needArgs(call, args, row->arity);
    return boxed(row->proc + boxedArgs(ctx, args, row->arity) + ")");
  }
  // These take nothing: arguments written in the call are not lowered and so do not run.
  if (name == "dk_native_net_last_error") return boxed("dkNativeNetLastError()");
  if (name == "dk_native_net_route_clear") return boxed("dkNativeNetRouteClear()");
  // Like the bind row, this has to be matched before genBuiltinOsTlsUdp, whose prefix covers the
  // name.
  if (name == "dk_native_udp_open") return boxed("dkNativeUdpOpen()");
  if (name == "coproc_timed_out" || name == "dk_native_coproc_timed_out")
    return CallText{"toNum(dkNativeCoprocTimedOut())", 'n'};
  for (const DefaultsRow& row : kDefaultsRows)
    if (row.name == name) return genWithDefaults(ctx, call, args, row);
  return genBuiltinOsTlsUdp(ctx, call, args);
}

// End of the chain. Handles and words travel as int64, so results are tagged 'i', except
// bn_to_str, which boxes a text. A name that reaches the end was lowered by no family and is an
// error.
CallText genBuiltinBn(CodegenCtx& ctx, const Node* call, const NodeList& args) {
  const std::string& name = call->callName();
  // Without an argument the initial value is the int64 literal 0.
  if (name == "bn_new")
    return CallText{
        "c_bn_new(" + (args.empty() ? std::string("0'i64") : bnArgText(ctx, argAt(args, 0))) + ")",
        'i'};
  if (name == "bn_from_str") {
    needArgs(call, args, 1);
    return CallText{"c_bn_from_str(cstring(" + genStrExpr(ctx, argAt(args, 0), "awkCONVFMT") + "))",
                    'i'};
  }
  if (name == "bn_to_str") {
    needArgs(call, args, 1);
    return boxed("newAwkValue(rtBnToStr(" + bnArgText(ctx, argAt(args, 0)) + "))");
  }
  for (const BnRow& row : kBnRows)
    if (row.name == name) {
      needArgs(call, args, row.arity);
      std::string list;
      for (size_t i = 0; i < row.arity; ++i)
        list += (i > 0 ? ", " : "") + bnArgText(ctx, argAt(args, i));
      // bn_add(r, a, b) becomes c_bn_add(R, A, B), each argument as bnArgText gives it; arguments
      // past the row's arity are dropped.
      return CallText{"c_" + name + "(" + list + ")", 'i'};
    }
  throw CodegenError("unknown builtin '" + name + "' at line " + std::to_string(call->line));
}

// An empty list means the call does not have the streaming form; genBuiltinIntentOps then hashes
// the whole boxed argument instead.
NodeList sha256HexStreamParts(CodegenCtx& ctx, const Node* call) {
  // Finds a user function's definition by name, null when the program has none. It holds ctx by
  // reference and is used only during the call below.
  auto lookup = [&ctx](const std::string& name) -> const Node* {
    auto it = ctx.fnDefs.find(name);
    return it == ctx.fnDefs.end() ? nullptr : it->second;
  };
  return sha256HexConcatParts(call, lookup);
}

// Emits a block expression that starts a digest, feeds it each part and yields the hex text, so
// the parts are never joined into one string. For "ab" followed by x the text has a begin line, a
// feed of the literal, a feed of x and the finish.
CallText genSha256HexStream(CodegenCtx& ctx, const NodeList& parts) {
  std::string t = freshTemp(ctx, "sha");
  // Nim reads structure from indentation: the two spaces before each line of the block must stay
  // equal.
  std::string text = "(block:\n  var " + t + " = sha256Begin()\n";
  // The order of the feeds is the order of the concatenation; changing it changes the digest.
  for (const NodeRef& p : parts) {
    // A literal is already text, so its bytes are fed without a CONVFMT conversion.
    if (p->kind() == nkString) {
      text += "  sha256Feed(" + t + ", " + nimStrLit(p->strVal()) + ")\n";
      continue;
    }
    GenResult r = genExpr(ctx, p.get());
    // A value with a known number or string type is turned into text inline; a boxed or bool one
    // goes to a runtime helper as an AwkValue.
    if (r.isFloat || r.isStr || r.isInt)
      text += "  sha256Feed(" + t + ", " + toConvText(r, "awkCONVFMT") + ")\n";
    else
      text += "  ombrixSha256FeedConv(" + t + ", " + toBoxedText(r) + ")\n";
  }
  // The last expression is the block's value; the final parenthesis closes the one opened before
  // `block:`.
  text += "  newAwkValue(sha256HexFinish(" + t + ")))";
  return boxed(std::move(text));
}

}  // namespace ombrix
