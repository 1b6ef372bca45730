// The built-in families past the network one. Most of their names are one
// runtime operation on values, written as a call of the runtime's shared
// service row (`awkService`) or native row (`awkNative`) of that name, so the
// interpreter's own code runs; the rest keep forms of their own (the text
// scans, a result's subscripts, the collection routines, the streaming
// digest). Each family owns its names and hands any other call on.
#include "codegen/nim/nim_builtin_families.hpp"

#include <initializer_list>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "codegen/nim/nim_builtins_ext.hpp"
#include "codegen/nim/nim_call_args.hpp"
#include "codegen/nim/nim_coll.hpp"
#include "codegen/nim/nim_lower.hpp"
#include "codegen/nim/nim_text.hpp"
#include "runtime/abi/nim/abi_nim_natives.hpp"
#include "runtime/abi/nim/abi_nim_services.hpp"

namespace ombrix {

namespace {

CallText box(std::string c) { return CallText{std::move(c), 'v'}; }
CallText num(std::string c) { return CallText{std::move(c), 'n'}; }

const Node* argAt(const Node* call, size_t i) { return call->callArgs()[i].get(); }

// A family's names: exact ones, and the prefixes whose every name it owns.
class FamilyNames {
 public:
  FamilyNames(std::initializer_list<std::string_view> names,
              std::initializer_list<std::string_view> prefixes = {})
      : names_(names), prefixes_(prefixes) {}

  bool has(std::string_view name) const {
    if (names_.contains(name)) return true;
    for (std::string_view p : prefixes_)
      if (name.starts_with(p)) return true;
    return false;
  }

 private:
  std::unordered_set<std::string_view> names_;
  std::vector<std::string_view> prefixes_;
};

// A built-in the runtime serves by name on a fixed list of values: the
// row's arguments; any past them are never evaluated. Optional ones given
// run first, then the required ones left to right, as the interpreter's
// table runs them; a left-out one takes the row's number.
CallText genServiceBuiltin(CodegenCtx& ctx, const Node* call, const NodeList& args, int arity) {
  const std::string& name = call->callName();
  int req = nimServiceRequired(name);
  if (args.size() < size_t(req)) expectArgs(call, size_t(req), size_t(arity));
  std::vector<std::string> slots(static_cast<size_t>(arity));
  std::string pre;
  for (int i = req; i < arity; ++i) {
    if (size_t(i) < args.size()) {
      slots[size_t(i)] = freshTemp(ctx, "opt");
      pre += "let " + slots[size_t(i)] + " = " + genBoxedExpr(ctx, argAt(call, size_t(i))) + "; ";
    } else {
      slots[size_t(i)] = "newAwkValue(" + nimFloatLiteral(nimServiceDefault(name, i)) + ")";
    }
  }
  for (int i = 0; i < req; ++i) slots[size_t(i)] = genBoxedExpr(ctx, argAt(call, size_t(i)));
  std::string full;
  for (size_t i = 0; i < slots.size(); ++i) full += (i > 0 ? ", " : "") + slots[i];
  std::string callText = "awkService(" + nimStrLit(name) + ", " +
                         (arity > 0 ? "[" + full + "]" : "newSeq[AwkValue]()") + ")";
  return box(pre.empty() ? callText : "(" + pre + callText + ")");
}

// A built-in the runtime serves by name on a list of values: the ones from
// the row's first-run position evaluated before those ahead of it, as the
// interpreter evaluates them; a pairs row with an odd count fails before
// any argument runs.
CallText genNativeBuiltin(CodegenCtx& ctx, const Node* call, const NimNativeShape& shape) {
  const std::string& name = call->callName();
  const NodeList& args = call->callArgs();
  size_t n = args.size();
  // The array a load reads or a store writes is passed, not evaluated: the
  // other arguments run in the interpreter's order around it.
  if (name == "_vec_load" && n == 4 && namesArray(ctx, argAt(call, 2))) {
    std::string e = freshTemp(ctx, "narg");
    std::string l = freshTemp(ctx, "narg");
    std::string o = freshTemp(ctx, "narg");
    return box("(let " + e + " = " + genBoxedExpr(ctx, argAt(call, 0)) + "; let " + l + " = " +
               genBoxedExpr(ctx, argAt(call, 1)) + "; let " + o + " = " +
               genBoxedExpr(ctx, argAt(call, 3)) + "; awkVecLoadArray(" + e + ", " + l + ", " +
               arrayIdent(ctx, argAt(call, 2), argAt(call, 2)->varName()) + ", " + o + "))");
  }
  if (name == "_vec_store" && n == 3 && namesArray(ctx, argAt(call, 0))) {
    std::string v = freshTemp(ctx, "narg");
    std::string o = freshTemp(ctx, "narg");
    return box("(let " + v + " = " + genBoxedExpr(ctx, argAt(call, 1)) + "; let " + o + " = " +
               genBoxedExpr(ctx, argAt(call, 2)) + "; awkVecStoreArray(" +
               arrayIdent(ctx, argAt(call, 0), argAt(call, 0)->varName()) + ", " + v + ", " + o +
               "))");
  }
  if (n < size_t(shape.minArgs) || (shape.maxArgs >= 0 && n > size_t(shape.maxArgs))) {
    if (shape.maxArgs >= 0) expectArgs(call, size_t(shape.minArgs), size_t(shape.maxArgs));
    throw CodegenError(name + "() expects " + std::to_string(shape.minArgs) +
                       " or more argument(s), got " + std::to_string(n) + " at line " +
                       std::to_string(call->line));
  }
  if (shape.pairs && n % 2 != 0) return box("awkNative(" + nimStrLit(name) + ", [ombrixUninit()])");
  size_t first = size_t(shape.firstRun) < n ? size_t(shape.firstRun) : 0;
  std::vector<std::string> slots(n);
  std::string pre;
  auto bind = [&](size_t i) {
    slots[i] = freshTemp(ctx, "narg");
    pre += "let " + slots[i] + " = " + genBoxedExpr(ctx, argAt(call, i)) + "; ";
  };
  for (size_t i = first; i < n; ++i) bind(i);
  for (size_t i = 0; i < first; ++i) bind(i);
  std::string list;
  for (size_t i = 0; i < n; ++i) list += (i > 0 ? ", " : "") + slots[i];
  std::string callText = "awkNative(" + nimStrLit(name) + ", " +
                         (n > 0 ? "[" + list + "]" : "newSeq[AwkValue]()") + ")";
  return box(pre.empty() ? callText : "(" + pre + callText + ")");
}

// The runtime's row of the name: a service row first, then a native one;
// `served` is false for a name neither has.
CallText genRowBuiltin(CodegenCtx& ctx, const Node* call, const NodeList& args, bool& served) {
  const std::string& name = call->callName();
  served = true;
  if (int arity = nimServiceArity(name); arity >= 0)
    return genServiceBuiltin(ctx, call, args, arity);
  if (NimNativeShape shape; nimNativeShape(name, shape)) return genNativeBuiltin(ctx, call, shape);
  served = false;
  return {};
}

// The standard library's scans of a text. The interpreter reads a plain
// variable as the subject after the other arguments, anything else first;
// the class scan reads its subject last.
CallText genStrScan(CodegenCtx& ctx, const Node* call, bool& served) {
  struct Scan {
    std::string_view name;
    size_t arity;
    const char* fn;
  };
  static const Scan kScans[] = {{"_str_starts_with", 2, "awkStrStartsWithValue"},
                                {"_str_ends_with", 2, "awkStrEndsWithValue"},
                                {"_str_prefix_at", 3, "awkStrPrefixAtValue"},
                                {"_str_index_from", 3, "awkStrIndexFromValue"},
                                {"_str_scan_class", 3, "awkStrScanClassValue"}};
  const std::string& name = call->callName();
  const Scan* sc = nullptr;
  for (const Scan& s : kScans)
    if (name == s.name) sc = &s;
  served = sc != nullptr;
  if (!sc) return {};
  expectArgs(call, sc->arity, sc->arity);
  const bool classScan = name == "_str_scan_class";
  const bool subjectLast = classScan || argAt(call, 0)->kind() == nkVar;
  std::string pre;
  std::string subject;
  if (!subjectLast) {
    subject = freshTemp(ctx, "subj");
    pre += "let " + subject + " = " + genBoxedExpr(ctx, argAt(call, 0)) + "; ";
  }
  std::string rest;
  for (size_t i = 1; i < sc->arity; ++i) {
    std::string t = freshTemp(ctx, "sarg");
    std::string v =
        i == 1 && !classScan ? genStrValue(ctx, argAt(call, i)) : genFloatExpr(ctx, argAt(call, i));
    pre += "let " + t + " = " + v + "; ";
    rest += ", " + t;
  }
  if (subjectLast) subject = genBoxedExpr(ctx, argAt(call, 0));
  return num("(" + pre + sc->fn + "(" + subject + rest + "))");
}

// x(...)[k]: the base runs first, then the subscripts. Past a bytes value's
// one byte the later subscripts never run.
CallText genResultIndex(CodegenCtx& ctx, const Node* call, const NodeList& args) {
  for (size_t i = 2; i < args.size(); ++i)
    if (hasEffects(argAt(call, i))) refuseNode(call, "a later subscript with effects of a result");
  std::string pre;
  std::string list;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string t = freshTemp(ctx, "sub");
    pre += "let " + t + " = " + genBoxedExpr(ctx, argAt(call, i)) + "; ";
    list += (i > 0 ? ", " : "") + t;
  }
  return box("(" + pre + "awkNative(\"_result_index\", [" + list + "]))");
}

using Family = CallText (*)(CodegenCtx&, const Node*, const NodeList&);

// A family served by the rows alone: its names lowered there, any other
// call handed to the next family.
CallText rowsOrNext(const FamilyNames& names, CodegenCtx& ctx, const Node* call,
                    const NodeList& args, Family next) {
  if (names.has(call->callName())) {
    bool served = false;
    if (CallText c = genRowBuiltin(ctx, call, args, served); served) return c;
  }
  return next(ctx, call, args);
}

}  // namespace

CallText genBuiltinOsTlsUdp(CodegenCtx& ctx, const Node* call, const NodeList& args) {
  // `have` asks the host for a library, a process operation as these are.
  static const FamilyNames kNames(
      {"dk_native_os_getcwd", "dk_native_os_getpid", "dk_native_os_hostname", "dk_native_os_chdir",
       "dk_native_os_setenv", "dk_native_os_unsetenv", "dk_native_os_exit", "dk_native_os_kill",
       "have"},
      {"dk_native_tls_", "dk_native_udp_"});
  return rowsOrNext(kNames, ctx, call, args, genBuiltinFsOsTime);
}

CallText genBuiltinFsOsTime(CodegenCtx& ctx, const Node* call, const NodeList& args) {
  static const FamilyNames kNames(
      {"dk_native_os_getppid", "dk_native_os_getuid", "dk_native_os_geteuid", "dk_native_os_getgid",
       "dk_native_os_getegid", "dk_native_os_raise", "dk_native_os_alarm", "dk_native_os_sleep",
       "dk_native_io_write", "dk_native_io_isatty", "signal_force", "signal_ignored"},
      {"dk_native_fs_", "dk_native_time_"});
  return rowsOrNext(kNames, ctx, call, args, genBuiltinIoNative);
}

CallText genBuiltinIoNative(CodegenCtx& ctx, const Node* call, const NodeList& args) {
  static const FamilyNames kNames(
      {"Channel", "send", "try_send", "recv", "try_recv", "recv_timeout", "Close", "CanSend",
       "CanRecv", "is_alive", "kill", "cancel", "exit_code", "dk_sandbox_spawn", "dk_sandbox_call",
       "dk_try", "await", "pattern_fire_count"},
      {"dk_native_io_"});
  const std::string& name = call->callName();
  if (!kNames.has(name)) return genBuiltinStrJsonActor(ctx, call, args);
  // A channel of the default kind.
  if (name == "Channel" && args.empty()) return box("awkService(\"Channel\", [newAwkValue(\"\")])");
  bool served = false;
  if (CallText c = genRowBuiltin(ctx, call, args, served); served) return c;
  if (name == "dk_try")
    throw CodegenError(
        "dk_try (Tally protected-eval) is interp-only; run tests with --test/--interp");
  if (name == "await")
    throw CodegenError(
        "await / async RPC on a hatch handle is interp-only for now (nim-AOT has no embedded "
        "interpreter); run with --interp");
  // The fire counts live in the interpreter's pattern registry.
  if (name == "pattern_fire_count")
    throw CodegenError("pattern_fire_count is interp-only for now; run with --interp");
  return genBuiltinStrJsonActor(ctx, call, args);
}

CallText genBuiltinStrJsonActor(CodegenCtx& ctx, const Node* call, const NodeList& args) {
  // The byte strings and a mapped file's bytes are texts of this family too.
  static const FamilyNames kNames(
      {"JsonStringify", "JsonParse", "_json_native_stringify", "_json_native_parse", "TypeName",
       "StructType", "Fields", "Capacity", "Select", "dk_hatch_actor_spawn", "bytes", "Bytes",
       "to_str", "bytes_parse_int", "bytes_parse_dec1", "mmap", "_bytes_slice", "_bytes_set_slice",
       "_bytes_find_from"},
      {"_str_", "_utf8_"});
  if (kNames.has(call->callName())) {
    bool served = false;
    if (CallText c = genStrScan(ctx, call, served); served) return c;
    if (CallText c = genCollBuiltin(ctx, call, served); served) return c;
    if (CallText c = genRowBuiltin(ctx, call, args, served); served) return c;
  }
  return genBuiltinCollStruct(ctx, call, args);
}

CallText genBuiltinCollStruct(CodegenCtx& ctx, const Node* call, const NodeList& args) {
  static const FamilyNames kNames(
      {"GetField",       "SetField",     "MakeStruct", "EnumInfo", "MakeEnum", "CollectionInfo",
       "MakeCollection", "get_path",     "GetPath",    "set_path", "SetPath",  "keys",
       "Keys",           "values",       "Values",     "items",    "Items",    "clone",
       "Clone",          "contains",     "Contains",   "index_of", "IndexOf",  "is_empty",
       "IsEmpty",        "_result_index"});
  const std::string& name = call->callName();
  if (kNames.has(name)) {
    if (call->desugared && name == "get_path" && args.size() >= 2)
      return genResultIndex(ctx, call, args);
    bool served = false;
    if (CallText c = genCollBuiltin(ctx, call, served); served) return c;
    if (CallText c = genRowBuiltin(ctx, call, args, served); served) return c;
  }
  return genBuiltinIntentOps(ctx, call, args);
}

CallText genBuiltinIntentOps(CodegenCtx& ctx, const Node* call, const NodeList& args) {
  static const FamilyNames kNames({"__intent_copy",
                                   "__intent_set_path",
                                   "ExistsPath",
                                   "exists_path",
                                   "DeletePath",
                                   "delete_path",
                                   "ValueSetPath",
                                   "ValueList",
                                   "ValueDict",
                                   "ValuePush",
                                   "ValueCOWCopies",
                                   "ValueCOWReset",
                                   "_crypto_md5",
                                   "_crypto_md5_hex",
                                   "_crypto_sha256",
                                   "_crypto_sha256_hex",
                                   "_crypto_sha256_file",
                                   "_crypto_sha512",
                                   "_crypto_sha512_hex",
                                   "_crypto_libressl_sha256_hex",
                                   "_crypto_random_bytes",
                                   "_crypto_random_hex",
                                   "_crypto_ed25519_keypair",
                                   "_crypto_hmac_sha256",
                                   "_crypto_hmac_sha256_hex",
                                   "_crypto_bytes_hex",
                                   "_crypto_bcrypt_hash",
                                   "_crypto_bcrypt_verify",
                                   "_crypto_ct_equal",
                                   "_crypto_ecdsa_keypair",
                                   "_crypto_ed25519_sign",
                                   "_crypto_ecdsa_sign",
                                   "_crypto_ed25519_verify"});
  const std::string& name = call->callName();
  if (kNames.has(name)) {
    bool served = false;
    if (CallText c = genCollBuiltin(ctx, call, served); served) return c;
    if (name == "_crypto_sha256_hex") {
      if (NodeList parts = sha256HexStreamParts(ctx, call); !parts.empty())
        return genSha256HexStream(ctx, parts);
      expectArgs(call, 1, 1);
      return box("rtCryptoSha256Hex(" + genBoxedExpr(ctx, argAt(call, 0)) + ")");
    }
    if (CallText c = genRowBuiltin(ctx, call, args, served); served) return c;
  }
  return genBuiltinCryptoTempfile(ctx, call, args);
}

CallText genBuiltinCryptoTempfile(CodegenCtx& ctx, const Node* call, const NodeList& args) {
  static const FamilyNames kNames(
      {"_crypto_rsa_generate", "_crypto_rsa_import_priv", "_crypto_rsa_import_pub",
       "_crypto_rsa_sign", "_crypto_rsa_verify", "_crypto_ecdsa_verify", "_crypto_ecdsa_compress",
       "_crypto_ecdsa_decompress", "_crypto_x25519", "_crypto_chacha20poly1305_seal",
       "_crypto_chacha20poly1305_open", "_crypto_pbkdf2_hmac_sha256", "_db_open", "_db_open_result",
       "_db_close", "_db_exec", "_db_query", "_time_now"},
      {"_tempfile_"});
  return rowsOrNext(kNames, ctx, call, args, genBuiltinDbVecCompress);
}

CallText genBuiltinDbVecCompress(CodegenCtx& ctx, const Node* call, const NodeList& args) {
  static const FamilyNames kNames(
      {"_db_errcode",    "_db_errmsg",        "_db_changes",      "_db_last_insert_rowid",
       "_xz_decompress", "_bzip2_decompress", "_zstd_decompress", "_assert_fail",
       "_vec_lanes",     "_vec_lane",         "_vec_reduce",      "_vec_un",
       "_vec_bin",       "_vec_cmp",          "_vec_select",      "_vec_with",
       "_vec_expect",    "_vec_splat",        "_vec_store",       "_vec_load"});
  const std::string& name = call->callName();
  if (kNames.has(name)) {
    if (name == "_assert_fail") {
      expectArgs(call, 1, 1);
      return box("ombrixAssertFail(" + genStrValue(ctx, argAt(call, 0)) + ")");
    }
    bool served = false;
    if (CallText c = genRowBuiltin(ctx, call, args, served); served) return c;
  }
  return genBuiltinBn(ctx, call, args);
}

}  // namespace ombrix
