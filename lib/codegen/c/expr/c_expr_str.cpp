// The string context: any expression as one C const char* owned by the
// runtime, with the shared pieces the other contexts use: concatenation
// operands, the may-be-numeric test, struct field positions and types, and
// the built-in lists by result kind.
#include "codegen/c/analysis/c_analysis.hpp"
#include "codegen/c/analysis/c_native.hpp"
#include "codegen/c/c_names.hpp"
#include "codegen/c/calls/c_builtins.hpp"
#include "codegen/c/cemit_error.hpp"
#include "codegen/c/cemit_state.hpp"
#include "codegen/c/expr/c_expr_internal.hpp"
#include "codegen/common/wide_literals.hpp"
#include "frontend/analysis/analyzer.hpp"
#include "frontend/tree/ast_queries.hpp"

namespace ombrix {

// Lowers an expression node to the text of a C expression yielding const char*. strCtx first tries
// the forms that keep a wide integer exact, then switches on the node kind, recursing through
// helpers for variables, subscripts, concatenations and struct fields. Two name lists route
// builtin calls to the string or the number emitter, and mayBeNumeric reads the number list too.
// Struct lookups read the shared cemitState tables, so those must be filled before lowering
// starts. A shape with no lowering is reported by throwing CEmitUnsupported.
const std::vector<std::string>& stringBuiltinNames() {
  // Built on the first call and kept for the life of the process, so the returned reference stays
  // valid. A name here makes strCtx call emitBuiltinCallStr, whose result it uses as text with no
  // further conversion.
  static const std::vector<std::string> kList = {
      "substr",
      "toupper",
      "tolower",
      "sprintf",
      "regex",
      "str",
      "bn_to_str",
      "coproc_read",
      "coproc_read_err",
      "coproc_read_all",
      "coproc_read_deadline",
      "pipe_safe",
      "dk_native_coproc_read",
      "dk_native_coproc_read_err",
      "dk_native_coproc_read_all",
      "dk_native_coproc_read_deadline",
      "dk_native_net_read",
      "dk_native_net_host",
      "dk_native_net_peer_host",
      "dk_native_net_unix_path",
      "dk_native_net_read_status",
      "dk_native_net_poll",
      "dk_native_reactor_wait",
      "dk_native_reactor_backend",
      "dk_native_net_resolve",
      "dk_native_net_last_error",
      "dk_native_udp_recvfrom",
      "dk_native_udp_last_addr",
      "dk_native_tls_read",
      "dk_native_tls_backend",
      "dk_native_tls_error",
      "dk_native_tls_info",
      "dk_native_tls_read_timeout",
      "dk_native_tls_read_nb",
      "dk_native_tls_last_status",
      "dk_native_os_getcwd",
      "dk_native_os_hostname",
      "dk_native_fs_readlink",
      "dk_native_io_read",
      "dk_native_io_last_error",
  };
  return kList;
}

// Builtins whose result is a C number. strCtx wraps such a call in ombrix_num_to_str, and
// mayBeNumeric answers true for it. Keep the two lists disjoint: strCtx looks in the string list
// first while mayBeNumeric looks only here, so a name in both would be text to one and a number to
// the other.
const std::vector<std::string>& numericBuiltinNames() {
  static const std::vector<std::string> kList = {"length",
                                                 "index",
                                                 "int",
                                                 "sqrt",
                                                 "sin",
                                                 "cos",
                                                 "exp",
                                                 "log",
                                                 "atan2",
                                                 "split",
                                                 "match",
                                                 "sub",
                                                 "gsub",
                                                 "rand",
                                                 "srand",
                                                 "system",
                                                 "close",
                                                 "fflush",
                                                 "signal_force",
                                                 "signal_ignored",
                                                 "is_empty",
                                                 "contains",
                                                 "index_of",
                                                 "is_subset",
                                                 "exists_path",
                                                 "ValueCOWCopies",
                                                 "_str_scan_class",
                                                 "_str_index_from",
                                                 "_str_prefix_at",
                                                 "_str_starts_with",
                                                 "_str_ends_with",
                                                 "_utf8_valid",
                                                 "_utf8_invalid_at",
                                                 "_utf8_rune_len",
                                                 "_utf8_rune_index",
                                                 "_utf8_rune_width",
                                                 "_utf8_rune_code",
                                                 "Length",
                                                 "IsEmpty",
                                                 "Contains",
                                                 "IndexOf",
                                                 "IsSubset",
                                                 "ExistsPath",
                                                 "bool",
                                                 "CanRecv",
                                                 "CanSend",
                                                 "Select",
                                                 "Capacity",
                                                 "try_send",
                                                 "is_alive",
                                                 "exit_code",
                                                 "dk_native_coproc_timed_out",
                                                 "coproc_timed_out",
                                                 "_crypto_ct_equal",
                                                 "_crypto_ed25519_verify",
                                                 "_crypto_ecdsa_verify",
                                                 "_crypto_rsa_verify",
                                                 "_crypto_bcrypt_verify",
                                                 "bn_new",
                                                 "bn_from_str",
                                                 "bn_free",
                                                 "bn_set_int",
                                                 "bn_copy",
                                                 "bn_add",
                                                 "bn_sub",
                                                 "bn_mul",
                                                 "bn_div",
                                                 "bn_add_word",
                                                 "bn_sub_word",
                                                 "bn_mul_word",
                                                 "bn_div_word",
                                                 "bn_lshift",
                                                 "bn_exp_word",
                                                 "bn_cmp",
                                                 "bn_get_int64",
                                                 "_db_close",
                                                 "_db_exec",
                                                 "_db_last_insert_rowid",
                                                 "_db_changes",
                                                 "_db_errcode",
                                                 "_tempfile_mkstemp",
                                                 "_tempfile_mkdtemp",
                                                 "_tempfile_remove",
                                                 "_tempfile_get_mode",
                                                 "_tempfile_exists",
                                                 "_tempfile_register",
                                                 "_tempfile_unregister",
                                                 "_tempfile_cleanup_all",
                                                 "_time_now",
                                                 "coproc_open",
                                                 "coproc_spawn",
                                                 "dk_native_coproc_spawn",
                                                 "dk_native_coproc_spawn_argv",
                                                 "dk_native_coproc_spawn_argv_opts",
                                                 "dk_native_coproc_wait",
                                                 "dk_native_coproc_exec_argv",
                                                 "dk_native_coproc_exec_argv_opts",
                                                 "dk_native_net_listen",
                                                 "dk_native_net_accept",
                                                 "dk_native_net_write",
                                                 "dk_native_net_close",
                                                 "dk_native_net_port",
                                                 "dk_native_net_dup_fd",
                                                 "dk_native_net_fd",
                                                 "dk_native_net_connect",
                                                 "dk_native_net_is_open",
                                                 "dk_native_net_unix_listen",
                                                 "dk_native_net_unix_connect",
                                                 "dk_native_net_unix_accept",
                                                 "dk_native_net_unix_close",
                                                 "dk_native_net_unix_unlink",
                                                 "dk_native_net_route_set",
                                                 "dk_native_net_route_clear",
                                                 "dk_native_net_http_fast",
                                                 "dk_native_reactor_open",
                                                 "dk_native_reactor_ctl",
                                                 "dk_native_reactor_close",
                                                 "dk_native_udp_open",
                                                 "dk_native_udp_bind",
                                                 "dk_native_udp_sendto",
                                                 "dk_native_udp_setsockopt",
                                                 "dk_native_udp_close",
                                                 "dk_native_udp_port",
                                                 "dk_native_udp_last_port",
                                                 "dk_native_udp_last_recv_status",
                                                 "dk_native_tls_connect",
                                                 "dk_native_tls_write",
                                                 "dk_native_tls_close",
                                                 "dk_native_tls_timed_out",
                                                 "dk_native_tls_server_ctx",
                                                 "dk_native_tls_accept",
                                                 "dk_native_os_getpid",
                                                 "dk_native_os_setenv",
                                                 "dk_native_os_unsetenv",
                                                 "dk_native_os_chdir",
                                                 "dk_native_os_exit",
                                                 "dk_native_time_sleep",
                                                 "dk_native_os_sleep",
                                                 "dk_native_os_kill",
                                                 "dk_native_os_raise",
                                                 "dk_native_os_alarm",
                                                 "dk_native_os_getppid",
                                                 "dk_native_os_getuid",
                                                 "dk_native_os_geteuid",
                                                 "dk_native_os_getgid",
                                                 "dk_native_os_getegid",
                                                 "dk_native_time_monotonic",
                                                 "dk_native_fs_mkdir_p",
                                                 "dk_native_fs_exists",
                                                 "dk_native_fs_is_dir",
                                                 "dk_native_fs_file_size",
                                                 "dk_native_fs_rename",
                                                 "dk_native_fs_chmod",
                                                 "dk_native_fs_chown",
                                                 "dk_native_fs_access",
                                                 "dk_native_fs_utime",
                                                 "dk_native_fs_touch",
                                                 "dk_native_fs_umask",
                                                 "dk_native_fs_mkfifo",
                                                 "dk_native_fs_flock",
                                                 "dk_native_fs_copy_file",
                                                 "dk_native_fs_remove_file",
                                                 "dk_native_fs_remove_dir",
                                                 "dk_native_io_write",
                                                 "dk_native_io_write_stdout",
                                                 "dk_native_io_write_stderr",
                                                 "dk_native_io_isatty",
                                                 "dk_native_io_seek",
                                                 "dk_native_io_flush",
                                                 "dk_native_io_open",
                                                 "dk_native_io_close",
                                                 "i8",
                                                 "i16",
                                                 "i32",
                                                 "i64",
                                                 "u8",
                                                 "u16",
                                                 "u32",
                                                 "f32",
                                                 "f64",
                                                 "float",
                                                 "byte",
                                                 "and",
                                                 "or",
                                                 "xor",
                                                 "compl",
                                                 "lshift",
                                                 "rshift"};
  return kList;
}

// Linear scan with an exact, case-sensitive match, which is why the number list carries both
// "contains" and "Contains". An empty list gives false.
bool inNameList(const std::vector<std::string>& list, std::string_view name) {
  for (const std::string& s : list)
    if (s == name) return true;
  return false;
}

// These names hold text, so mayBeNumeric answers false for them. The same eight names appear in
// the getter table of strVarCtx, and the two sets have to change together.
bool isStringSpecial(std::string_view n) {
  return n == "FS" || n == "OFS" || n == "ORS" || n == "RS" || n == "SUBSEP" || n == "FILENAME" ||
         n == "CONVFMT" || n == "OFMT";
}

namespace {

// Matches whole type names. An empty name, which fieldTypeAcrossStructs returns when the type is
// unknown or disputed, matches none of them and so counts as not a number.
bool isNumTypeName(std::string_view t) {
  static constexpr std::string_view kNames[] = {"f32", "f64", "float", "i8",  "i16",
                                                "i32", "i64", "int",   "u8",  "u16",
                                                "u32", "u64", "uint",  "byte"};
  for (std::string_view n : kNames)
    if (t == n) return true;
  return false;
}

// Shares the integer test used for Dict values, so struct fields and Dict elements agree on which
// type names are integers.
bool isIntTypeName(std::string_view t) { return isIntDictValueType(t); }

// Text of a membership test. Each branch casts the runtime's answer to double and formats it as a
// number. ENVIRON and ARGV are settled first through their own functions, then List and Dict
// values, and what remains is addressed as an array slot.
std::string strInCtx(const Node* n, LowerCtx& cx) {
  const std::string& arr = n->inArr();
  if (arr == "ENVIRON" || arr == "ARGV")
    return "ombrix_num_to_str((double)" + specialArrayFn(arr, "in") + "(" +
           specialArrayKey(n->inIndices(), cx) + "))";
  checkNotUnsupportedBuiltin(arr);
  if (isValueElemBase(arr, cx))
    return "ombrix_num_to_str((double)" + valueElemIn(arr, n->inIndices(), cx) + ")";
  std::string slot = arrSlotExpr(arr, cx);
  // The key shape is worked out once and passed both to the key text and to the call, so the
  // emitted function and its key argument agree on the form of the key.
  KeyShape shape = keyShapeOf(n->inIndices(), cx);
  std::string key = shapeKeyText(shape, n->inIndices(), cx);
  return "ombrix_num_to_str((double)" + emitArrayKeyCall("ombrix_a_in", slot, shape, key, "") + ")";
}

}  // namespace

// The tests before the switch must stay ahead of it. A number node reaching the nkNumber case is
// formatted through ombrix_num_to_str, which works on a double, and a double cannot hold each
// integer past 2^53: 9007199254740993 would come out as 9007199254740992.
std::string strCtx(const Node* n, LowerCtx& cx) {
  if (!n) throw CEmitUnsupported("nil expression node");
  // An expression known to be a native integer is printed from its integer form, so it never
  // passes through a double.
  if (isNativeIntExpr(n, cx.fnName, *cx.analysis, cx.localSlots))
    return "ombrix_int_to_str(" + emitIntCtx(n, cx) + ")";
  // An integer literal from 2^53 up, either sign, keeps every digit.
  if (std::string lit = exactValueLiteral(n); !lit.empty()) return "ombrix_int_to_str(" + lit + ")";
  // A literal in the unsigned wide range becomes a quoted C string of its own number text, so no
  // conversion happens at run time.
  if (!unsignedWideLiteral(n).empty()) return cStrLit(n->numText());
  // A non-empty result is the text of an integer quotient already folded here, and it is printed
  // as an integer for the same reason as the wide literals above.
  if (std::string q = foldedExactIntDiv(n); !q.empty()) return "ombrix_int_to_str(" + q + ")";
  switch (n->kind()) {
    case nkNumber:
      return "ombrix_num_to_str(" + emitExpr(n, cx) + ")";
    case nkString:
      // A C string would end at the NUL: the contexts that keep every byte
      // take the native-string form, and what reaches here stays interpreted.
      if (n->strVal().find('\0') != std::string::npos)
        throw CEmitUnsupported(
            "a string with a NUL byte is interp-only for now; run with --interp");
      return cStrLit(n->strVal());
    // Both kinds are lowered as conditions by cbool, and the truth value is then formatted as a
    // number, so the text is that of 1 or 0.
    case nkRegex:
    case nkMatch:
      return "ombrix_num_to_str((double)(" + cbool(n, cx) + "))";
    case nkVar:
      return strVarCtx(n, cx);
    case nkField: {
      const Node* f = n->fldExpr().get();
      // Only a literal zero index takes the whole-record call. An index computed at run time goes
      // through ombrix_field_str with its number, even if it turns out to be 0.
      if (f && f->kind() == nkNumber && f->numVal() == 0) return "ombrix_record_str()";
      return "ombrix_field_str(" + fieldNumText(f, cx) + ")";
    }
    case nkIndex:
      return emitIndexExprStr(n, cx);
    case nkConcat: {
      // Flattening first turns a chain such as a b c d into one four-operand join instead of three
      // nested ones, each of which would build an intermediate string.
      NodeList ops;
      appendConcatOperands(n, ops);
      return emitConcatStr(ops, cx);
    }
    case nkTernary:
      // Both arms are lowered to const char*, so the C conditional has a single type, and at run
      // time just the chosen arm is evaluated.
      return "(" + cbool(n->ternCond().get(), cx) + " ? " + strCtx(n->ternThen().get(), cx) +
             " : " + strCtx(n->ternElse().get(), cx) + ")";
    case nkIn:
      return strInCtx(n, cx);
    case nkCall:
      // A builtin is checked for support before it is routed. User functions, and supported
      // builtins found in neither list, fall through to the value-handle form below, which
      // converts whatever the call returned.
      if (n->callIsBuiltin()) {
        checkBuiltinSupported(n->callName());
        if (inNameList(stringBuiltinNames(), n->callName())) return emitBuiltinCallStr(n, cx);
        if (inNameList(numericBuiltinNames(), n->callName()))
          return "ombrix_num_to_str(" + emitBuiltinCallNum(n, cx) + ")";
      }
      return "ombrix_vh_str(" + vHandle(n, cx) + ")";
    case nkCoerce:
      // The unsigned 64-bit coercion has to be tried first. The fallback formats a C number
      // through ombrix_num_to_str, where a value above 2^53 could lose its low digits.
      if (std::string h = coerceU64HandleC(n, cx); !h.empty()) return "ombrix_vh_str(" + h + ")";
      return "ombrix_num_to_str(" + coerceExprC(n, cx) + ")";
    case nkFieldAccess:
      return emitFieldAccessStr(n, cx);
    // These kinds are evaluated as a runtime value handle, which is then converted to text. For an
    // assignment, the store is part of evaluating the handle.
    case nkAssign:
    case nkLambda:
    case nkInvoke:
    case nkCollectionLit:
    case nkHatch:
    case nkSlice:
      return "ombrix_vh_str(" + vHandle(n, cx) + ")";
    default:
      // Kinds with no case of their own, such as arithmetic and the increments, arrive here. They
      // are accepted only if mayBeNumeric vouches for them, since emitExpr produces a number;
      // otherwise lowering stops with the node kind in the message.
      if (mayBeNumeric(n, cx)) return "ombrix_num_to_str(" + emitExpr(n, cx) + ")";
      throw CEmitUnsupported("unsupported string expression node: " +
                             std::string(nodeKindName(n->kind())));
  }
}

// Resolves a name in a fixed order: local slot, counter that may hold text, numeric special, text
// special, global slot. The first match wins, so a local hides a special variable or a global of
// the same name.
std::string strVarCtx(const Node* n, LowerCtx& cx) {
  const std::string& v = n->varName();
  checkNotUnsupportedBuiltin(v);
  if (const int* slot = cx.localSlots.find(v)) {
    // A local proved numeric lives in a plain C variable and is formatted from there. Other locals
    // live in numbered runtime slots and are read by slot number.
    if (isNativeNumLocal(v, cx.fnName, *cx.analysis, cx.localSlots))
      return "ombrix_num_to_str(" + nativeLocalCName(v, cx.localSlots) + ")";
    return "ombrix_l_str(" + std::to_string(*slot) + ")";
  }
  // Must come before the numeric specials below. They read the variable as a number, which would
  // drop text stored in it, whereas the handle keeps that text.
  if (counterMayKeepText(v, cx)) return "ombrix_vh_str(" + vHandle(n, cx) + ")";
  if (v == "ARGC" || v == "NR" || v == "NF" || v == "FNR" || v == "RSTART" || v == "RLENGTH")
    return "ombrix_num_to_str(" + emitExpr(n, cx) + ")";
  // Each text special has a runtime getter that already returns a C string, so its call is used
  // unwrapped.
  static const std::pair<std::string_view, std::string_view> kStr[] = {
      {"FS", "ombrix_get_fs()"},         {"OFS", "ombrix_get_ofs()"},
      {"ORS", "ombrix_get_ors()"},       {"RS", "ombrix_get_rs()"},
      {"SUBSEP", "ombrix_get_subsep()"}, {"CONVFMT", "ombrix_get_convfmt()"},
      {"OFMT", "ombrix_get_ofmt()"},     {"FILENAME", "ombrix_filename()"},
  };
  for (const auto& [name, text] : kStr)
    if (v == name) return std::string(text);
  // Globals follow the same split as locals: a C variable when proved numeric, otherwise a runtime
  // slot. A name with no slot at all is an error here rather than an empty string.
  if (const int* slot = cx.varSlots->find(v)) {
    if (isNativeNumGlobal(v, *cx.analysis, *cx.varSlots))
      return "ombrix_num_to_str(" + nativeGlobalCName(v, *cx.varSlots) + ")";
    return "ombrix_g_str(" + std::to_string(*slot) + ")";
  }
  throw CEmitUnsupported("unregistered scalar variable: " + v);
}

// Reads an element as text, trying the most specific form first: a typed Dict with one subscript,
// then ENVIRON and ARGV, then a known array, and finally a List or Dict reached through its value
// handle.
std::string emitIndexExprStr(const Node* n, LowerCtx& cx) {
  const std::string& arr = n->idxArr();
  const NodeList& idx = n->idxIndices();
  auto [kt, vt] = nativeMapTypes(arr, cx.fnName, *cx.analysis);
  std::string fam = typedElemFamily(vt);
  // The typed getters take exactly one key, of string or integer type. With several subscripts, an
  // unknown element family or another key type, the read falls through to the general forms below.
  if (idx.size() == 1 && !fam.empty() && (kt == "str" || isIntDictKeyType(kt))) {
    std::string h = vhSlotExpr(arr, *cx.varSlots, cx.localSlots);
    // A number element read as text: an absent key is the empty string, not 0.
    if (fam == "num") return "ombrix_vh_str(" + valueElemHandle(h, idx, cx) + ")";
    bool intKey = isIntDictKeyType(kt);
    // The key is lowered to match the getter: a number for the _i_ form and text for the _s_ form.
    // The test on intKey here and the one choosing the function must agree, or the emitted C would
    // pass a number where a string pointer is expected.
    std::string key = intKey ? emitExpr(idx[0].get(), cx) : strCtx(idx[0].get(), cx);
    if (intKey) return "ombrix_vh_str(ombrix_bi_dict_i_str(" + h + ", " + key + "))";
    return "ombrix_vh_str(ombrix_bi_dict_s_str(" + h + ", " + key + "))";
  }
  // The runtime getters for these two already return text, so there is no conversion around the
  // call.
  if (arr == "ENVIRON" || arr == "ARGV")
    return specialArrayFn(arr, "get") + "(" + specialArrayKey(idx, cx) + ")";
  if (isKnownArray(arr, cx)) {
    checkNotUnsupportedBuiltin(arr);
    std::string slot = arrSlotExpr(arr, cx);
    KeyShape shape = keyShapeOf(idx, cx);
    std::string key = shapeKeyText(shape, idx, cx);
    return emitArrayKeyCall("ombrix_a_get_str", slot, shape, key, "");
  }
  // Reached when the name is not a known array, so the base must be a value holding a collection.
  // An empty subscript list cannot form a key and is refused.
  std::string h = valueElemHolder(arr, cx);
  if (idx.empty()) throw CEmitUnsupported("empty subscript indices");
  return "ombrix_vh_str(" + valueElemHandle(h, idx, cx) + ")";
}

// Appends the leaf operands of a concatenation in source order, leaving what is already in the
// output list in place. A null operand is passed along as it is, and strCtx rejects it later.
void appendConcatOperands(const Node* n, NodeList& out) {
  // Iterative down the left spine: long chains cost no native stack.
  std::vector<const Node*> rights;
  const Node* cur = n;
  // Walking down the left spine meets the right operands last to first. For ((a b) c) d it
  // collects d, c, b and stops with the current node at a.
  while (cur && cur->kind() == nkConcat) {
    rights.push_back(cur->catR().get());
    cur = cur->catL().get();
  }
  std::vector<const Node*> order;
  order.push_back(cur);
  // Puts the leftmost operand first and then reads the collected ones backwards, giving a, b, c,
  // d. The loop tests i before decrementing it, so the unsigned index stops cleanly at 0.
  for (size_t i = rights.size(); i-- > 0;) order.push_back(rights[i]);
  for (const Node* op : order) {
    // A right operand may itself be a concatenation, as in a (b c). It is flattened by recursion,
    // so native stack use grows with nesting on the right, not with the length of a left chain.
    if (op && op->kind() == nkConcat)
      appendConcatOperands(op, out);
    else
      out.push_back(NodeRef(const_cast<Node*>(op)));
  }
}

// True for an empty list as well, so a constructor call without arguments counts as simple.
bool allSimpleOperands(const NodeList& ops) {
  for (const NodeRef& op : ops)
    if (!isSimpleOperand(op.get())) return false;
  return true;
}

// Joins operands while keeping their left-to-right evaluation. C leaves the order of function
// arguments unspecified, so operands that could affect one another are first stored in temporaries
// inside a statement expression, a GNU extension that Clang also accepts.
std::string emitConcatStr(const NodeList& ops, LowerCtx& cx) {
  if (ops.size() == 2) {
    std::string a = strCtx(ops[0].get(), cx);
    std::string b = strCtx(ops[1].get(), cx);
    auto lit = [](const Node* x) { return x && (x->kind() == nkNumber || x->kind() == nkString); };
    // The direct call is used when order cannot matter: both operands are simple, or at least one
    // is a literal, which neither has side effects nor sees those of the other.
    bool simple = (isSimpleOperand(ops[0].get()) && isSimpleOperand(ops[1].get())) ||
                  lit(ops[0].get()) || lit(ops[1].get());
    if (simple) return "ombrix_concat(" + a + ", " + b + ")";
    std::string t1 = freshTemp("__ombrix_ccat");
    std::string t2 = freshTemp("__ombrix_ccat");
    return "({ const char* " + t1 + " = " + a + "; const char* " + t2 + " = " + b +
           "; ombrix_concat(" + t1 + ", " + t2 + "); })";
  }
  std::string decls;
  std::vector<std::string> names;
  // Each operand gets its own declaration, and C completes one before starting the next, which
  // fixes the order. Three operands give t1, t2 and t3, then an array {t1, t2, t3}, then
  // ombrix_strcat_n(array, 3). Nested concatenations stay apart because freshTemp names each
  // temporary.
  for (const NodeRef& op : ops) {
    std::string t = freshTemp("__ombrix_ccat");
    std::string s = strCtx(op.get(), cx);
    decls += "const char* " + t + " = " + s + "; ";
    names.push_back(t);
  }
  std::string ta = freshTemp("__ombrix_ccat");
  decls += "const char* " + ta + "[" + std::to_string(ops.size()) + "] = {";
  for (size_t i = 0; i < names.size(); ++i) decls += (i ? ", " : "") + names[i];
  decls += "}; ";
  return "({ " + decls + "ombrix_strcat_n(" + ta + ", " + std::to_string(ops.size()) + "); })";
}

// Position of a field when the struct type of the target is not known. It is usable only if each
// struct declaring the field has it at the same index: with {x, y} and {y, z}, x gives 0 and z
// gives 1, but y sits at 1 and 0 and gives -1. A field found nowhere also gives -1.
int64_t fieldOrdinalAcrossStructs(std::string_view field) {
  int64_t pos = -1;
  for (const auto& entry : cemitState().structFields) {
    int64_t j = strSeqIndex(entry.second, field);
    if (j < 0) continue;
    if (pos >= 0 && j != pos) return -1;
    pos = j;
  }
  return pos;
}

// Declared type of a field when the structs having it agree, otherwise an empty string. An int
// field x in one struct and a float x in another give no type, so callers fall back to a read that
// does not assume one.
std::string fieldTypeAcrossStructs(std::string_view field) {
  const CEmitState& st = cemitState();
  // With reflected structs in the program the declared types are not relied on, so each field
  // reports no type.
  if (st.reflectedStructs) return "";
  std::string type;
  bool seen = false;
  for (const auto& entry : st.structFields) {
    int64_t j = strSeqIndex(entry.second, field);
    if (j < 0) continue;
    const std::vector<std::string>* types = st.structFieldTypes.find(entry.first);
    // One struct whose type for this field is not recorded is enough to give up, even if the
    // others agree, because the target might be that struct.
    if (!types || size_t(j) >= types->size() || (*types)[size_t(j)].empty()) return "";
    const std::string& t = (*types)[size_t(j)];
    if (seen && t != type) return "";
    type = t;
    seen = true;
  }
  return type;
}

// Classifies a field over the structs that have it. As fieldStoreWideHandle reads the result, 1
// means an integer field, 0 means not an integer, and other values mean the structs disagree. A
// field with no recorded type counts as not an integer.
int fieldIntness(std::string_view field) {
  const CEmitState& st = cemitState();
  return structFieldIntness(st.structFields, field, [&](const std::string& s, size_t i) {
    const std::vector<std::string>* types = st.structFieldTypes.find(s);
    return types && i < types->size() && isIntTypeName((*types)[i]);
  });
}

// Builds a value handle directly from a wide integer literal so its digits skip the double form.
// Returns an empty string when the node is not such a literal, and callers must test for that.
std::string wideLiteralHandle(const Node* v) {
  WideLiteral w = wideIntLiteral(v);
  switch (w.kind) {
    case wlU64:
      return "ombrix_v_u64(" + w.digits + "ULL)";
    case wlInt64Min:
      // C has no negative literals: -9223372036854775808 is a minus applied to
      // 9223372036854775808, which does not fit a signed 64-bit type. Subtracting 1 from
      // -9223372036854775807 reaches the minimum without overflow.
      return "ombrix_v_int(-9223372036854775807LL - 1)";
    case wlInt64:
      return "ombrix_v_int(" + w.digits + "LL)";
    case wlNone:
      break;
  }
  return "";
}

// Chooses the handle for storing a wide literal in a field. An empty result tells the caller to
// lower the value the usual way. When plainStore is false the handle is returned without looking
// at the field.
std::string fieldStoreWideHandle(const Node* v, std::string_view field, bool plainStore) {
  std::string h = wideLiteralHandle(v);
  if (h.empty() || !plainStore) return h;
  switch (fieldIntness(field)) {
    case 1:
      return h;
    case 0:
      return "";
    default:
      // The struct is not known here, so neither the exact integer nor the ordinary number form
      // would suit each possible target. Refusing avoids choosing the wrong one for some of them.
      throw CEmitUnsupported("a wide integer literal stored into the field " + std::string(field) +
                             ", which is an integer in one struct and not in another");
  }
}

// Accepts null. It answers false when the structs disagree on the type, even if one of them
// declares an integer.
bool isIntFieldRead(const Node* n) {
  return n && n->kind() == nkFieldAccess && isIntTypeName(fieldTypeAcrossStructs(n->faField()));
}

// Returns the text of a typed getter call and the kind of its result, or an empty pair when
// position or type is not settled. For x, an int field at index 0, the pair is
// ombrix_struct_get_int_ordinal(h, "x", 0) and "int".
std::pair<std::string, std::string> structFieldOrdinalGet(const std::string& h,
                                                          std::string_view field) {
  int64_t j = fieldOrdinalAcrossStructs(field);
  std::string ty = fieldTypeAcrossStructs(field);
  if (j < 0 || ty.empty()) return {};
  std::string args = h + ", " + nameLit(field) + ", " + std::to_string(j) + ")";
  // A u64 or uint field's 64 bits read unsigned.
  if (ty == "u64" || ty == "uint") return {"ombrix_struct_get_u64_ordinal(" + args, "u64"};
  if (isIntTypeName(ty)) return {"ombrix_struct_get_int_ordinal(" + args, "int"};
  if (isFloatTypeName(ty)) return {"ombrix_struct_get_float_ordinal(" + args, "float"};
  if (ty == "str") return {"ombrix_struct_get_string_ordinal(" + args, "string"};
  return {};
}

std::string nameLit(std::string_view name) { return cStrLit(name); }

namespace {

// The field's argument of a constructor call, for a field read on S(a, b).f: the text of argument j
// evaluated after the earlier ones, "" when the general path must be taken, `missing` when the
// field was not passed.
template <class Emit, class EmitNum>
std::string ctorFieldRead(const Node* call, std::string_view field, std::string_view missing,
                          Emit emit, EmitNum emitNum, LowerCtx& cx) {
  // The call must name a known struct: the lookup result is dereferenced without a test, so
  // callers check structFields first, as emitFieldAccessStr does.
  const std::vector<std::string>* names = cemitState().structFields.find(call->callName());
  int64_t j = strSeqIndex(*names, field);
  if (j < 0) return "";
  const NodeList& args = call->callArgs();
  bool simple = allSimpleOperands(args);
  if (size_t(j) < args.size()) {
    // Simple arguments have no effects to preserve, so the wanted one is emitted alone and the
    // others are left out.
    if (simple) return emit(args[size_t(j)].get(), cx);
    // For the last argument a comma expression is enough: S(f(), g()).y with y second becomes
    // ((void)(f()), g()). For an earlier argument, later ones would still have to run after its
    // value was taken, which this form cannot express, so the general path is used.
    if (size_t(j) == args.size() - 1) {
      std::string s = "(";
      for (size_t k = 0; k < size_t(j); ++k) s += "(void)(" + emitNum(args[k].get(), cx) + "), ";
      s += emit(args[size_t(j)].get(), cx);
      return s + ")";
    }
    return "";
  }
  // The field exists but was given no argument, so its default stands in. If the arguments passed
  // are not simple, dropping them would lose their effects, and the general path is taken instead.
  return simple ? std::string(missing) : "";
}

}  // namespace

// Reads a field straight from the constructor's arguments without building the struct. The letter
// picks the form of the result: n for a number, s for text, i for an integer, and other letters
// for a value handle. An empty result means the caller must build the struct and read from it.
std::string ctorFieldText(const Node* call, std::string_view field, char ctx, LowerCtx& cx) {
  auto num = [](const Node* e, LowerCtx& c) { return emitExpr(e, c); };
  switch (ctx) {
    case 'n':
      return ctorFieldRead(call, field, "0.0", num, num, cx);
    case 's':
      return ctorFieldRead(
          call, field, "\"\"", [](const Node* e, LowerCtx& c) { return strCtx(e, c); }, num, cx);
    case 'i':
      // The integer form accepts only simple arguments and has no default for a field that was not
      // passed, so both of those situations return an empty string.
      if (!allSimpleOperands(call->callArgs())) return "";
      return ctorFieldRead(
          call, field, "", [](const Node* e, LowerCtx& c) { return emitIntCtx(e, c); }, num, cx);
    default:
      return ctorFieldRead(
          call, field, "ombrix_v_uninit()",
          [](const Node* e, LowerCtx& c) { return vHandle(e, c); }, num, cx);
  }
}

// Text of a struct field, from the cheapest source available: the C variable of a struct kept in
// locals, then a constructor argument, then a read from the struct's handle.
std::string emitFieldAccessStr(const Node* n, LowerCtx& cx) {
  const Node* t = n->faTarget().get();
  const std::string& f = n->faField();
  const CEmitState& st = cemitState();
  if (t && t->kind() == nkVar) {
    // The fields of such a local are separate C variables, so no struct is touched. The field's
    // representation decides the conversion, and an frInt field is printed as an integer to keep
    // its digits.
    if (const std::string* sname = st.structLocals.find(t->varName())) {
      FieldRepr r = structFieldRepr(*sname, f);
      std::string c = scalarFieldCName(t->varName(), f, cx.localSlots);
      switch (r.kind) {
        case frFloat:
          return "ombrix_num_to_str(" + c + ")";
        case frInt:
          return "ombrix_int_to_str(" + c + ")";
        case frStr:
          return "ombrix_nstr_cstr(" + c + ")";
        default:
          return "ombrix_vh_str(" + c + ")";
      }
    }
  }
  if (t && t->kind() == nkCall && st.structFields.find(t->callName())) {
    std::string s = ctorFieldText(t, f, 's', cx);
    if (!s.empty()) return s;
  }
  std::string h = vHandle(t, cx);
  // The getter text already contains the handle expression, so each return below evaluates the
  // target once. A result of kind u64, like an empty pair, ends at the last line, where the field
  // is read by name as a value handle.
  auto [call, kind] = structFieldOrdinalGet(h, f);
  if (kind == "string") return call;
  if (kind == "int") return "ombrix_int_to_str(" + call + ")";
  if (kind == "float") return "ombrix_num_to_str(" + call + ")";
  return "ombrix_vh_str(" + vhStructGet(h, f) + ")";
}

// Tells whether a node can be treated as a number by emitExpr. It inspects the tree and the
// analysis without emitting C, but it can throw for an unsupported builtin. Null gives false.
bool mayBeNumeric(const Node* n, LowerCtx& cx) {
  if (!n) return false;
  switch (n->kind()) {
    case nkNumber:
    case nkRegex:
    case nkField:
    case nkPreIncr:
    case nkPreDecr:
    case nkPostIncr:
    case nkPostDecr:
    case nkMatch:
    case nkGetline:
    case nkGetval:
    case nkCoerce:
      return true;
    case nkVar: {
      const std::string& v = n->varName();
      checkNotUnsupportedBuiltin(v);
      if (v == "ARGC" || v == "RSTART" || v == "RLENGTH") return true;
      // An ordinary variable counts as possibly numeric. The exceptions are the text specials and
      // a counter that may keep text, matching the order of tests in strVarCtx.
      return !isStringSpecial(v) && !counterMayKeepText(v, cx);
    }
    case nkIndex: {
      const std::string& a = n->idxArr();
      checkNotUnsupportedBuiltin(a);
      if (a == "ENVIRON" || a == "ARGV") return false;
      // An array parameter is judged by the analysis of its own function, and this comes before
      // the global lookup because a parameter hides a global of the same name.
      if (cx.localSlots.find(a) && !cx.fnName.empty() && isArrayParam(cx.fnName, a, *cx.analysis))
        return isNumericLocalArray(*cx.analysis, cx.fnName, a);
      if (cx.arrSlots->find(a)) return isNumericGlobalArray(*cx.analysis, a);
      // An element of a List or Dict is whatever was stored in it (text, a
      // nested collection): a number only where the element type says so.
      return isNumTypeName(nativeListElemType(a, cx.fnName, *cx.analysis)) ||
             isNumTypeName(nativeMapTypes(a, cx.fnName, *cx.analysis).second);
    }
    case nkBinary: {
      // An operator the program implements may give a struct.
      BinOp op = n->binOp();
      // With an operator implemented by the program, only the comparisons still count as numbers.
      // The range test relies on the comparison operators lying together in BinOp, from boLt to
      // boGe. boPow, boAnd and boOr skip this branch.
      if (op != boPow && op != boAnd && op != boOr && hasTraitDispatchOp(op, *cx.analysis))
        return op >= boLt && op <= boGe;
      return op != boBitAnd && op != boBitOr;
    }
    case nkUnary:
      return !hasTraitDispatchUnary(n->unOp(), *cx.analysis);
    case nkTernary:
      // Both arms must be native numbers, since either may be the one chosen at run time.
      return isNativeNumExpr(n->ternThen().get(), cx) && isNativeNumExpr(n->ternElse().get(), cx);
    case nkIn:
      checkNotUnsupportedBuiltin(n->inArr());
      return true;
    case nkCall:
      // A user function is accepted without looking at what it returns. strCtx is unaffected, as
      // it handles calls in its own case and goes through a value handle.
      if (!n->callIsBuiltin()) return true;
      checkBuiltinSupported(n->callName());
      // A builtin missing from the number list is treated as not numeric, so a new numeric builtin
      // has to be added there.
      return inNameList(numericBuiltinNames(), n->callName());
    case nkFieldAccess: {
      const Node* t = n->faTarget().get();
      const CEmitState& st = cemitState();
      // When the struct is known, from a local or from a constructor call, its own field
      // representation decides. This can answer even where structs sharing the field name disagree
      // on its type.
      if (t && t->kind() == nkVar)
        if (const std::string* s = st.structLocals.find(t->varName())) {
          FieldRepr r = structFieldRepr(*s, n->faField());
          return r.kind == frFloat || r.kind == frInt;
        }
      if (t && t->kind() == nkCall && st.structFields.find(t->callName())) {
        FieldRepr r = structFieldRepr(t->callName(), n->faField());
        return r.kind == frFloat || r.kind == frInt;
      }
      // For an unknown struct the answer is true only if the declared types agree on a number
      // type.
      return isNumTypeName(fieldTypeAcrossStructs(n->faField()));
    }
    default:
      return false;
  }
}

}  // namespace ombrix
