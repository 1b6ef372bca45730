// The built-in signature table, its start-up cross-check with the registry,
// and the argument checks of built-in calls. The names are data, grouped by
// arity; the CamelCase collection spellings are copies of their snake forms.
#include "frontend/registry/builtin_sigs.hpp"

#include <algorithm>
#include <atomic>
#include <mutex>

#include "frontend/registry/builtin_registry.hpp"
#include "frontend/tree/node.hpp"

namespace ombrix {

namespace {

// 0..0
constexpr const char* kMin0Max0[] = {
    "rand",
    "coproc_timed_out",
    "dk_native_coproc_timed_out",
    "dk_native_net_last_error",
    "dk_native_net_route_clear",
    "dk_native_udp_open",
    "dk_native_tls_last_status",
    "dk_native_tls_last_count",
    "dk_native_tls_timed_out",
    "dk_native_tls_backend",
    "dk_native_tls_error",
    "dk_native_os_getcwd",
    "dk_native_os_getpid",
    "dk_native_os_hostname",
    "dk_native_os_getppid",
    "dk_native_os_getuid",
    "dk_native_os_geteuid",
    "dk_native_os_getgid",
    "dk_native_os_getegid",
    "dk_native_time_monotonic",
    "dk_native_fs_last_error",
    "dk_native_io_last_error",
    "dk_actor_stdio",
    "dk_actor_json",
    "dk_actor_receive",
    "ValueCOWCopies",
    "ValueCOWReset",
    "_time_now",
    "_tempfile_cleanup_all",
};
// 0..1
constexpr const char* kMin0Max1[] = {
    "length", "srand", "fflush", "Channel", "bn_new",
};
// 0..2
constexpr const char* kMin0Max2[] = {
    "pipe_safe",
};
// 0..-1
constexpr const char* kMin0MaxN1[] = {
    "ValueList",
    "ValueDict",
};
// 1..1
constexpr const char* kMin1Max1[] = {
    "__intent_copy",
    "tolower",
    "toupper",
    "regex",
    "sin",
    "cos",
    "exp",
    "log",
    "sqrt",
    "int",
    "close",
    "system",
    "signal_force",
    "signal_ignored",
    "keys",
    "values",
    "items",
    "clone",
    "is_empty",
    "sort",
    "reverse",
    "dequeue",
    "peek_front",
    "pop_front",
    "peek_back",
    "pop_back",
    "bytes_parse_int",
    "bytes_parse_dec1",
    "is_some",
    "is_none",
    "is_ok",
    "is_err",
    "unwrap",
    "coproc_open",
    "coproc_spawn",
    "coproc_read",
    "coproc_read_err",
    "coproc_kill",
    "coproc_close",
    "dk_native_coproc_spawn",
    "dk_native_coproc_spawn_argv",
    "dk_native_coproc_wait",
    "dk_native_coproc_exec_argv",
    "dk_native_coproc_read",
    "dk_native_coproc_read_err",
    "dk_native_coproc_kill",
    "dk_native_coproc_close",
    "dk_native_net_close",
    "dk_native_net_dup_fd",
    "dk_native_net_fd",
    "dk_native_net_port",
    "dk_native_net_host",
    "dk_native_net_peer_host",
    "dk_native_net_read_status",
    "dk_native_net_is_open",
    "dk_native_reactor_open",
    "dk_native_reactor_close",
    "dk_native_reactor_backend",
    "dk_native_net_resolve",
    "dk_native_net_unix_listen",
    "dk_native_net_unix_connect",
    "dk_native_net_unix_close",
    "dk_native_net_unix_unlink",
    "dk_native_net_unix_path",
    "dk_native_udp_close",
    "dk_native_udp_port",
    "dk_native_udp_last_addr",
    "dk_native_udp_last_port",
    "dk_native_tls_close",
    "dk_native_os_unsetenv",
    "dk_native_os_chdir",
    "dk_native_os_exit",
    "dk_native_time_sleep",
    "dk_native_os_sleep",
    "dk_native_os_raise",
    "dk_native_os_alarm",
    "dk_native_fs_mkdir_p",
    "dk_native_fs_exists",
    "dk_native_fs_is_dir",
    "dk_native_fs_stat",
    "dk_native_fs_read_dir",
    "dk_native_fs_file_size",
    "dk_native_fs_readlink",
    "dk_native_fs_touch",
    "dk_native_fs_umask",
    "dk_native_fs_remove_file",
    "dk_native_io_write_stdout",
    "dk_native_io_write_stderr",
    "dk_native_io_flush",
    "dk_native_io_close",
    "dk_native_io_isatty",
    "dk_try",
    "recv",
    "is_alive",
    "exit_code",
    "cancel",
    "kill",
    "try_recv",
    "Close",
    "CanRecv",
    "CanSend",
    "Capacity",
    "dk_actor_reply",
    "JsonStringify",
    "JsonParse",
    "_json_native_stringify",
    "_utf8_valid",
    "_utf8_invalid_at",
    "_utf8_sanitize",
    "_utf8_rune_len",
    "_utf8_chr",
    "Fields",
    "StructType",
    "TypeName",
    "EnumInfo",
    "CollectionInfo",
    "compl",
    "_crypto_sha256",
    "_crypto_sha256_hex",
    "_crypto_sha512",
    "_crypto_sha512_hex",
    "_crypto_md5",
    "_crypto_md5_hex",
    "_crypto_sha256_file",
    "_crypto_libressl_sha256_hex",
    "pattern_fire_count",
    "_db_close",
    "_db_last_insert_rowid",
    "_db_changes",
    "_db_errmsg",
    "_db_errcode",
    "_xz_decompress",
    "_zstd_decompress",
    "_bzip2_decompress",
    "_vec_lanes",
    "_crypto_random_bytes",
    "_crypto_random_hex",
    "_crypto_ed25519_keypair",
    "_crypto_rsa_generate",
    "_crypto_rsa_import_priv",
    "_crypto_rsa_import_pub",
    "_tempfile_mkstemp",
    "_tempfile_mkdtemp",
    "_tempfile_remove",
    "_tempfile_get_mode",
    "_tempfile_exists",
    "_tempfile_register",
    "_tempfile_unregister",
    "_assert_fail",
    "bn_from_str",
    "bn_free",
    "bn_get_int64",
    "bn_to_str",
};
// 1..2
constexpr const char* kMin1Max2[] = {
    "coproc_read_all",
    "dk_native_coproc_spawn_argv_opts",
    "dk_native_coproc_exec_argv_opts",
    "dk_native_net_accept",
    "dk_native_net_poll",
    "dk_native_net_unix_accept",
    "dk_native_fs_remove_dir",
    "dk_native_io_read",
    "_db_open",
    "_db_open_result",
};
// 1..3
constexpr const char* kMin1Max3[] = {
    "dk_native_net_read",
    "dk_native_net_http_fast",
    "dk_native_udp_recvfrom",
};
// 1..-1
constexpr const char* kMin1MaxN1[] = {
    "sprintf",
    "Select",
};
// 2..2
constexpr const char* kMin2Max2[] = {
    "index",
    "match",
    "atan2",
    "contains",
    "index_of",
    "merge",
    "extend",
    "union",
    "intersection",
    "difference",
    "is_subset",
    "enqueue",
    "push_front",
    "map",
    "filter",
    "mmap",
    "unwrap_or",
    "ok_or",
    "and_then",
    "map_err",
    "coproc_write",
    "coproc_read_deadline",
    "dk_native_coproc_write",
    "dk_native_coproc_read_all",
    "dk_native_coproc_read_deadline",
    "dk_native_net_listen",
    "dk_native_reactor_wait",
    "dk_native_tls_server_ctx",
    "dk_native_tls_accept",
    "dk_native_tls_read",
    "dk_native_tls_handshake_nb",
    "dk_native_tls_write",
    "dk_native_tls_info",
    "dk_native_os_setenv",
    "dk_native_os_kill",
    "dk_native_fs_rename",
    "dk_native_fs_chmod",
    "dk_native_fs_symlink",
    "dk_native_fs_access",
    "dk_native_fs_mkfifo",
    "dk_native_fs_flock",
    "dk_native_fs_copy_file",
    "dk_native_io_write",
    "dk_native_io_open",
    "dk_sandbox_spawn",
    "send",
    "recv_timeout",
    "try_send",
    "_str_starts_with",
    "_str_ends_with",
    "_utf8_rune_index",
    "_utf8_rune_width",
    "_utf8_rune_code",
    "GetField",
    "ValuePush",
    "and",
    "or",
    "xor",
    "lshift",
    "rshift",
    "_crypto_bytes_hex",
    "_crypto_hmac_sha256",
    "_crypto_hmac_sha256_hex",
    "_crypto_ct_equal",
    "_vec_lane",
    "_vec_un",
    "_vec_reduce",
    "_crypto_ed25519_sign",
    "_crypto_bcrypt_hash",
    "_crypto_bcrypt_verify",
    "_crypto_ecdsa_keypair",
    "_crypto_ecdsa_compress",
    "_crypto_ecdsa_decompress",
    "_crypto_x25519",
    "have",
    "bn_set_int",
    "bn_copy",
    "bn_add_word",
    "bn_sub_word",
    "bn_mul_word",
    "bn_div_word",
    "bn_cmp",
};
// 2..3
constexpr const char* kMin2Max3[] = {
    "substr", "split", "sub", "gsub", "find", "dk_native_net_write",
};
// 2..4
constexpr const char* kMin2Max4[] = {
    "dk_native_net_connect",
};
// 2..-1
constexpr const char* kMin2MaxN1[] = {
    "__intent_read", "dk_sandbox_call", "get_path",  "exists_path",
    "delete_path",   "_db_exec",        "_db_query",
};
// 3..3
constexpr const char* kMin3Max3[] = {
    "slice",
    "reduce",
    "dk_native_udp_bind",
    "dk_native_udp_setsockopt",
    "dk_native_tls_read_timeout",
    "dk_native_tls_accept_nb",
    "dk_native_tls_read_nb",
    "dk_native_tls_write_nb",
    "dk_native_fs_chown",
    "dk_native_fs_utime",
    "dk_native_io_seek",
    "_str_scan_class",
    "_str_index_from",
    "_str_prefix_at",
    "_utf8_rune_substr",
    "_utf8_case",
    "SetField",
    "MakeStruct",
    "MakeEnum",
    "_vec_splat",
    "_vec_expect",
    "_vec_with",
    "_vec_bin",
    "_vec_cmp",
    "_vec_select",
    "_vec_store",
    "_crypto_ed25519_verify",
    "_crypto_ecdsa_sign",
    "_crypto_rsa_sign",
    "bn_add",
    "bn_sub",
    "bn_mul",
    "bn_lshift",
    "bn_exp_word",
};
// 3..-1
constexpr const char* kMin3MaxN1[] = {
    "__intent_set_path",
    "__intent_write",
    "set_path",
    "ValueSetPath",
};
// 4..4
constexpr const char* kMin4Max4[] = {
    "dk_native_reactor_ctl",
    "dk_native_net_route_set",
    "dk_native_udp_sendto",
    "dk_hatch_actor_spawn",
    "_vec_load",
    "_crypto_ecdsa_verify",
    "_crypto_rsa_verify",
    "_crypto_pbkdf2_hmac_sha256",
    "_crypto_chacha20poly1305_seal",
    "bn_div",
};
// 5..5
constexpr const char* kMin5Max5[] = {
    "_json_native_parse",
    "_crypto_chacha20poly1305_open",
};
// 7..7
constexpr const char* kMin7Max7[] = {
    "MakeCollection",
};
// 9..9
constexpr const char* kMin9Max9[] = {
    "dk_native_tls_connect",
};

struct SigGroup {
  int64_t minArgs, maxArgs;
  const char* const* names;
  size_t count;
};

template <size_t N>
constexpr SigGroup group(int64_t mn, int64_t mx, const char* const (&names)[N]) {
  return SigGroup{mn, mx, names, N};
}

const SigGroup kSigGroups[] = {
    group(0, 0, kMin0Max0),   group(0, 1, kMin0Max1),   group(0, 2, kMin0Max2),
    group(0, -1, kMin0MaxN1), group(1, 1, kMin1Max1),   group(1, 2, kMin1Max2),
    group(1, 3, kMin1Max3),   group(1, -1, kMin1MaxN1), group(2, 2, kMin2Max2),
    group(2, 3, kMin2Max3),   group(2, 4, kMin2Max4),   group(2, -1, kMin2MaxN1),
    group(3, 3, kMin3Max3),   group(3, -1, kMin3MaxN1), group(4, 4, kMin4Max4),
    group(5, 5, kMin5Max5),   group(7, 7, kMin7Max7),   group(9, 9, kMin9Max9),
};

// CamelCase spelling -> snake-case entry it copies.
constexpr const char* kCamelCopies[][2] = {
    {"Length", "length"},
    {"Keys", "keys"},
    {"Values", "values"},
    {"Items", "items"},
    {"Clone", "clone"},
    {"Contains", "contains"},
    {"IndexOf", "index_of"},
    {"IsEmpty", "is_empty"},
    {"Sort", "sort"},
    {"Reverse", "reverse"},
    {"Merge", "merge"},
    {"Extend", "extend"},
    {"Slice", "slice"},
    {"Union", "union"},
    {"Intersection", "intersection"},
    {"Difference", "difference"},
    {"IsSubset", "is_subset"},
    {"Enqueue", "enqueue"},
    {"Dequeue", "dequeue"},
    {"PeekFront", "peek_front"},
    {"PushFront", "push_front"},
    {"PopFront", "pop_front"},
    {"PeekBack", "peek_back"},
    {"PopBack", "pop_back"},
    {"GetPath", "get_path"},
    {"SetPath", "set_path"},
    {"ExistsPath", "exists_path"},
    {"DeletePath", "delete_path"},
};
static_assert(sizeof(kCamelCopies) / sizeof(kCamelCopies[0]) == 28, "28 CamelCase copies");

// The only positions that are not akAny.
struct ShapedArg {
  const char* name;
  size_t index;
  BuiltinArgKind kind;
};
constexpr ShapedArg kShapedArgs[] = {
    {"split", 1, akBareArray},
    {"sub", 2, akAssignable},
    {"gsub", 2, akAssignable},
};

OrderedTable<BuiltinSig> gSigs;
std::atomic<bool> gSigsReady{false};
std::atomic<bool> gSigsAllowed{false};  // initBuiltinSigs has run
std::once_flag gSigsOnce;

std::string expectedCountText(const BuiltinSig& s) {
  if (s.maxArgs == -1) return std::to_string(s.minArgs) + "+";
  if (s.minArgs == s.maxArgs) return std::to_string(s.minArgs);
  return std::to_string(s.minArgs) + ".." + std::to_string(s.maxArgs);
}

}  // namespace

OrderedTable<BuiltinSig> buildBuiltinSigs() {
  OrderedTable<BuiltinSig> sigs;
  sigs.reserve(400);
  for (const SigGroup& g : kSigGroups)
    for (size_t i = 0; i < g.count; ++i) sigs.put(g.names[i], BuiltinSig{g.minArgs, g.maxArgs, {}});
  for (const ShapedArg& a : kShapedArgs) {
    BuiltinSig* s = sigs.find(a.name);
    s->argKinds.assign(a.index + 1, akAny);
    s->argKinds[a.index] = a.kind;
  }
  for (const auto& pair : kCamelCopies) {
    BuiltinSig copy = *sigs.find(pair[1]);
    sigs.put(pair[0], std::move(copy));
  }
  return sigs;
}

static void buildSigs() {
  std::call_once(gSigsOnce, [] {
    // The drift check against the registry runs at build time (the table
    // drift test), not at every start.
    gSigs = buildBuiltinSigs();
    gSigsReady.store(true, std::memory_order_release);
  });
}

static void requireSigs() {
  if (gSigsReady.load(std::memory_order_acquire)) return;
  // Built on first use, like the registry: a program with no built-in call
  // never needs the table.
  if (!gSigsAllowed.load(std::memory_order_acquire))
    throw BuiltinTableDefect("builtin signature table used before initBuiltinTables()");
  buildSigs();
}

const OrderedTable<BuiltinSig>& builtinSigs() {
  requireSigs();
  return gSigs;
}

const BuiltinSig* findBuiltinSig(std::string_view name) {
  requireSigs();
  return gSigs.find(name);
}

void initBuiltinSigs() { gSigsAllowed.store(true, std::memory_order_release); }

bool isAssignableTarget(const Node* node) noexcept {
  return node && (node->kind() == nkVar || node->kind() == nkField || node->kind() == nkIndex);
}

void checkBuiltinCallArgs(std::string_view name, const NodeList& args, int64_t line, int64_t col,
                          AnalysisResult& res) {
  const BuiltinSig* sig = findBuiltinSig(name);
  if (!sig) return;
  const int64_t n = static_cast<int64_t>(args.size());
  if (n < sig->minArgs || (sig->maxArgs >= 0 && n > sig->maxArgs)) {
    addDiagnostic(res,
                  std::string(name) + "() expects " + expectedCountText(*sig) +
                      " argument(s), got " + std::to_string(n),
                  line, col);
    return;
  }
  const size_t shaped = std::min(args.size(), sig->argKinds.size());
  for (size_t i = 0; i < shaped; ++i) {
    BuiltinArgKind kind = sig->argKinds[i];
    if (kind == akAny) continue;
    const Node* arg = args[i].get();
    // A missing node has no position of its own: report it at the call.
    int64_t aLine = arg ? arg->line : line;
    int64_t aCol = arg ? arg->col : col;
    if (kind == akAssignable) {
      if (!isAssignableTarget(arg))
        addDiagnostic(res,
                      std::string(name) + "() argument " + std::to_string(i + 1) +
                          " must be an assignable target (a variable, field, or array element)",
                      aLine, aCol);
    } else if (!arg || arg->kind() != nkVar) {
      addDiagnostic(res,
                    std::string(name) + "() argument " + std::to_string(i + 1) +
                        " must be a bare array name, not an expression",
                    aLine, aCol);
    }
  }
}

}  // namespace ombrix
