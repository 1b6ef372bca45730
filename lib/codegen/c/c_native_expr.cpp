// Native expression typing: whether an expression is a C number that needs
// no value handle. Built on the name and array queries of c_native.cpp, so
// it proves exactly as much as they do.
#include <string_view>

#include "codegen/c/c_names.hpp"
#include "codegen/c/c_native.hpp"
#include "codegen/c/cemit_state.hpp"
#include "runtime/text/packed_names.hpp"

namespace ombrix {

namespace {

// Built-ins whose call yields a number.
constexpr std::string_view kNumericBuiltinList[] = {"length",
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
                                                    "i8",
                                                    "i16",
                                                    "i32",
                                                    "i64",
                                                    "u8",
                                                    "u16",
                                                    "u32",
                                                    "u64",
                                                    "f32",
                                                    "f64",
                                                    "uint",
                                                    "float",
                                                    "byte",
                                                    "and",
                                                    "or",
                                                    "xor",
                                                    "compl",
                                                    "lshift",
                                                    "rshift",
                                                    "bool",
                                                    "Close",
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
                                                    "coproc_write",
                                                    "coproc_kill",
                                                    "coproc_close",
                                                    "dk_native_coproc_spawn",
                                                    "dk_native_coproc_spawn_argv",
                                                    "dk_native_coproc_spawn_argv_opts",
                                                    "dk_native_coproc_wait",
                                                    "dk_native_coproc_exec_argv",
                                                    "dk_native_coproc_exec_argv_opts",
                                                    "dk_native_coproc_write",
                                                    "dk_native_coproc_kill",
                                                    "dk_native_coproc_close",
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
                                                    "dk_native_io_close"};
// Consulted after isNativeNumExpr has ruled out user functions, so a user function that shares a
// name with an entry gains nothing from it. An entry promises a numeric result whatever the
// arguments are, because the lookup does not examine them.
constexpr auto kNumericBuiltins = packNames<kNumericBuiltinList>();

// These names count as numbers without asking the analysis. isNativeNumVar reaches this test once
// the name is known not to be a local, whereas storesAsDouble applies it to the bare name.
bool isNumericSpecialName(std::string_view v) {
  return v == "NR" || v == "FNR" || v == "NF" || v == "RSTART" || v == "RLENGTH" || v == "ARGC";
}

// Assignments to these names are refused as native expressions. NF is also in
// isNumericSpecialName, and the two do not conflict: reading NF is a native number, while the
// expression NF = 3 is not.
bool isStringSpecialTarget(std::string_view v) {
  return v == "NF" || v == "FS" || v == "OFS" || v == "ORS" || v == "RS" || v == "SUBSEP" ||
         v == "CONVFMT" || v == "OFMT";
}

// Matches the exact spelling of a coercion's target type. A type outside the list, such as bool,
// makes the coercion non-native even when its operand is a number.
bool isNativeCastName(std::string_view t) {
  static constexpr std::string_view kCasts[] = {"i8",   "i16", "i32", "i64",  "int",
                                                "u8",   "u16", "u32", "u64",  "uint",
                                                "byte", "f32", "f64", "float"};
  for (std::string_view c : kCasts)
    if (t == c) return true;
  return false;
}

bool isNativeNumVar(std::string_view v, const LowerCtx& cx) {
  const AnalysisResult& an = *cx.analysis;
  // A local is judged by the local queries alone and the function returns here. Falling through
  // would let a string local borrow the type of a numeric global with the same name, or of a
  // special name such as NR.
  if (cx.localSlots.contains(v))
    return isIntLet(v, an, cx.localSlots) || isNativeNumLocal(v, cx.fnName, an, cx.localSlots);
  // Three independent grounds are enough for a name that is not local: a special numeric name, an
  // integer global found by the analysis, or whatever isNativeNumGlobal proves.
  return isNumericSpecialName(v) || an.nativeIntGlobals.contains(v) ||
         isNativeNumGlobal(v, an, *cx.varSlots);
}

bool isNativeOrArrayRead(const Node* e, const LowerCtx& cx) {
  return isNativeNumExpr(e, cx) || isNativeArrayRead(e, cx);
}

// nativeMapTypes returns the key type first and the value type second. The value must be an
// integer type, and the key may be a string or an integer type; other pairs are left to the
// value-handle path.
bool isTypedIntMapRead(std::string_view arr, const LowerCtx& cx) {
  auto [kt, vt] = nativeMapTypes(arr, cx.fnName, *cx.analysis);
  return isIntDictValueType(vt) && (kt == "str" || isIntDictKeyType(kt));
}

// Float and integer representations are plain C numbers; a field of another kind makes the access
// non-native.
bool isNumericFieldKind(FieldReprKind k) { return k == frFloat || k == frInt; }

// The AWK built-ins whose result is a double in the interpreter too (the
// bit operations and integer conversions may give exact 64-bit integers).
bool isDoubleResultBuiltin(std::string_view n) {
  // Much narrower than kNumericBuiltinList: i64 and lshift, for example, are numeric there but
  // absent here, so storing their result directly in an element is not treated as a double store.
  static constexpr std::string_view kNames[] = {
      "length", "index", "int",   "sqrt",  "sin", "cos",  "exp",    "log",   "atan2",
      "rand",   "srand", "split", "match", "sub", "gsub", "system", "close", "fflush"};
  for (std::string_view k : kNames)
    if (n == k) return true;
  return false;
}

// A value the interpreter stores as a double: arithmetic, comparisons and
// the classic numeric built-ins compute one; a copied value (a variable, an
// element, a call's result) or an integer literal from 2^53 up may hold an
// exact 64-bit integer, which a double store would round.
bool storesAsDouble(const Node* v, const LowerCtx& cx) {
  // The literal 9007199254740993 (2^53 + 1) shows the danger: it has an exact long long form, but
  // a double would round it to 9007199254740992. A huge literal without a long long form passes
  // this test and is accepted as an ordinary number below.
  if (!v || (isHugeIntLiteral(v) && !cIntLiteral(v).empty())) return false;
  switch (v->kind()) {
    case nkNumber:
      return true;
    case nkUnary:
      // Logical not gives 0 or 1, so its operand may be something that would not itself be stored
      // as a double.
      if (v->unOp() == uoNot) return isNativeNumExpr(v, cx);
      // The other unary operators pass their operand's value on, so the operand must qualify too:
      // -NR does, while -n for an ordinary variable n does not, since n may hold an exact integer.
      return storesAsDouble(v->unOperand().get(), cx) && isNativeNumExpr(v, cx);
    case nkBinary:
      // The operands need not qualify under storesAsDouble themselves: n + 1 is accepted when n is
      // native, although n alone is refused, because the sum is a newly computed value.
      return isNativeNumExpr(v, cx);
    case nkCall:
      // All three conditions matter: a user function may reuse a built-in's name, and a numeric
      // built-in may still return an exact integer.
      return v->callIsBuiltin() && isDoubleResultBuiltin(v->callName()) && isNativeNumExpr(v, cx);
    case nkVar:
      // Being native is not enough for other variables, because a native integer may be too large
      // for a double to hold exactly.
      return isNumericSpecialName(v->varName());
    default:
      // Copies and composite forms such as elements, ternaries and nested assignments end here.
      // False is the cautious answer, as it merely keeps the store off the typed path.
      return false;
  }
}

}  // namespace

// Decides by recursion over the tree, and a kind or shape without a proof gives false, which sends
// the caller to value handles. A new case must return true only if the emitted expression really
// is a C number, since callers rely on it without a further check. The analysis and varSlots
// pointers in cx must be set; a null expression is accepted and gives false.
bool isNativeNumExpr(const Node* e, const LowerCtx& cx) {
  if (!e) return false;
  const AnalysisResult& an = *cx.analysis;
  const CEmitState& st = cemitState();
  switch (e->kind()) {
    case nkNumber:
      return true;
    case nkVar:
      return isNativeNumVar(e->varName(), cx);
    case nkPreIncr:
    case nkPreDecr:
    case nkPostIncr:
    case nkPostDecr: {
      const Node* t = e->incrTarget().get();
      // Only a plain variable qualifies as the target: a[i]++ and a field increment give false
      // even when the element or field is numeric.
      return t && t->kind() == nkVar && isNativeNumVar(t->varName(), cx);
    }
    case nkAssign: {
      const Node* t = e->asgnTarget().get();
      // An assignment's value is read back from its target, so the target's type is settled before
      // the right side is considered. Elements and fields as targets are refused here.
      if (!t || t->kind() != nkVar) return false;
      const std::string& v = t->varName();
      // Tested ahead of the variable queries, so a special name is turned away whatever the
      // analysis says about a variable spelled like that.
      if (isStringSpecialTarget(v)) return false;
      bool local = cx.localSlots.contains(v);
      // The global query is guarded by the local flag, for the same shadowing reason as in
      // isNativeNumVar. The two local queries need no guard because they receive the local slots.
      bool nativeTarget = isIntLet(v, an, cx.localSlots) ||
                          isNativeNumLocal(v, cx.fnName, an, cx.localSlots) ||
                          (!local && isNativeNumGlobal(v, an, *cx.varSlots));
      if (!nativeTarget) return false;
      // A compound operator such as += leaves a number in a native target whatever its right side
      // is, so that side is not examined. A plain = copies the value, so x = y is native only if y
      // is.
      return e->asgnOp() != aoAssign || isNativeOrArrayRead(e->asgnValue().get(), cx);
    }
    case nkUnary:
      switch (e->unOp()) {
        case uoNeg:
          // Trait dispatch is asked about per operator, not per operand type: once the program
          // dispatches negation through a trait, each negation loses its native status, even that
          // of a literal.
          return !hasTraitDispatchUnary(uoNeg, an) && isNativeNumExpr(e->unOperand().get(), cx);
        case uoPos:
          return isNativeNumExpr(e->unOperand().get(), cx);
        default:
          // For logical not the operand's type is irrelevant, as the result is a truth value even
          // for a string, so no recursion is needed.
          return !hasTraitDispatchUnary(e->unOp(), an);
      }
    case nkBinary: {
      BinOp op = e->binOp();
      switch (op) {
        case boAdd:
        case boSub:
        case boMul:
        case boDiv:
        case boMod:
        case boPow:
          // Both operands have to be native, because one value handle among them would force the
          // whole operation through the runtime. With n native and s a string variable, n * 2
          // passes and n * s fails.
          return !hasTraitDispatchOp(op, an) && isNativeNumExpr(e->binL().get(), cx) &&
                 isNativeNumExpr(e->binR().get(), cx);
        case boBitAnd:
        case boBitOr:
          // Refused even for two native operands, so an arithmetic expression containing one of
          // these, such as (a & b) + 1, is refused as well through the recursion.
          return false;
        default:
          // Comparisons and the logical operators yield 0 or 1.
          return !hasTraitDispatchOp(op, an);
      }
    }
    case nkTernary:
      // Either branch may supply the result, so both must be numbers: c ? 1 : s fails when s is a
      // string variable. The condition is not looked at, since its type does not affect the
      // result.
      return isNativeNumExpr(e->ternThen().get(), cx) && isNativeNumExpr(e->ternElse().get(), cx);
    case nkCoerce:
      // Both halves are required: a numeric target type does not make a string operand native, and
      // a numeric operand does not help if the target type is not in the cast list.
      return isNativeCastName(e->coerceTargetType()) && isNativeNumExpr(e->coerceExpr().get(), cx);
    case nkIndex:
      // isNativeArrayRead judges the whole index expression, whereas the map test looks just at
      // the map's declared types. That is why the map test needs the single-subscript check: m[i,
      // j] cannot qualify through it.
      return isNativeArrayRead(e, cx) ||
             (e->idxIndices().size() == 1 && isTypedIntMapRead(e->idxArr(), cx));
    case nkFieldAccess: {
      const Node* t = e->faTarget().get();
      if (!t) return false;
      // A variable missing from structLocals falls through both tests to the final false, so a
      // field is trusted as numeric only where its struct is known.
      if (t->kind() == nkVar)
        if (const std::string* s = st.structLocals.find(t->varName()))
          return isNumericFieldKind(structFieldRepr(*s, e->faField()).kind);
      // Covers a field read straight from a call whose name is a key of structFields, as in P(1,
      // 2).x when P is one; the call's name then selects the field layout.
      if (t->kind() == nkCall && st.structFields.contains(t->callName()))
        return isNumericFieldKind(structFieldRepr(t->callName(), e->faField()).kind);
      return false;
    }
    case nkCall: {
      const std::string& name = e->callName();
      // User functions are settled entirely here and do not reach the built-in tables. One counts
      // as native while pool arrays are on, it is a native function, and it is not listed in
      // nativeOtherFuncs.
      if (!e->callIsBuiltin())
        return poolArraysOn() && isNativeFunc(name) && !st.nativeOtherFuncs.contains(name);
      if (kNumericBuiltins.contains(name)) return true;
      const NodeList& args = e->callArgs();
      // The result type of these two depends on the container, so they cannot sit in the fixed
      // table. The container has to be a plain variable, because the type queries below take a
      // name, and a call with another number of arguments is refused.
      if ((name == "get_path" || name == "GetPath") && args.size() == 2 && args[0] &&
          args[0]->kind() == nkVar) {
        const std::string& w = args[0]->varName();
        // The container may be a list or a map, so its element type and its value type are both
        // tried; one integer type is enough. The path argument plays no part in the decision.
        return isIntDictValueType(nativeListElemType(w, cx.fnName, an)) ||
               isIntDictValueType(nativeMapTypes(w, cx.fnName, an).second);
      }
      return false;
    }
    default:
      return false;
  }
}

// The checks run from the target inwards: one subscript, an array proven numeric, a native
// subscript, and last the stored value. The argument must be a non-null assignment node, as it is
// dereferenced at once.
bool isTypedNumElemStore(const Node* assign, LowerCtx& cx) {
  const Node* t = assign->asgnTarget().get();
  if (!t || t->kind() != nkIndex || t->idxIndices().size() != 1) return false;
  if (!isNumArrayVar(t->idxArr(), cx.fnName, *cx.analysis, cx.localSlots)) return false;
  if (!isNativeNumExpr(t->idxIndices()[0].get(), cx)) return false;
  // A plain store needs storesAsDouble, which is stricter than being native: a[i] = NR + 1
  // qualifies, but a[i] = n does not for an ordinary native integer n, whose exact value the
  // double element could round. A compound store computes its value by arithmetic, so its right
  // side is not examined.
  return assign->asgnOp() != aoAssign || storesAsDouble(assign->asgnValue().get(), cx);
}

}  // namespace ombrix
