// The built-in signature table, its start-up cross-check with the registry,
// and the argument checks of built-in calls. The names are data, grouped by
// arity; the CamelCase collection spellings are copies of their snake forms.
#include "frontend/registry/builtin_sigs.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "frontend/registry/builtin_registry.hpp"
#include "frontend/tree/node.hpp"

namespace ombrix {

namespace {

// 0..0
constexpr char kMin0Max0[] =
    "rand\0"
    "coproc_timed_out\0"
    "dk_native_coproc_timed_out\0"
    "dk_native_net_last_error\0"
    "dk_native_net_route_clear\0"
    "dk_native_udp_open\0"
    "dk_native_tls_last_status\0"
    "dk_native_tls_last_count\0"
    "dk_native_tls_timed_out\0"
    "dk_native_tls_backend\0"
    "dk_native_tls_error\0"
    "dk_native_os_getcwd\0"
    "dk_native_os_getpid\0"
    "dk_native_os_hostname\0"
    "dk_native_os_getppid\0"
    "dk_native_os_getuid\0"
    "dk_native_os_geteuid\0"
    "dk_native_os_getgid\0"
    "dk_native_os_getegid\0"
    "dk_native_time_monotonic\0"
    "dk_native_fs_last_error\0"
    "dk_native_io_last_error\0"
    "dk_actor_stdio\0"
    "dk_actor_json\0"
    "dk_actor_receive\0"
    "ValueCOWCopies\0"
    "ValueCOWReset\0"
    "_time_now\0"
    "_tempfile_cleanup_all\0"
    "";
// 0..1
constexpr char kMin0Max1[] =
    "length\0"
    "srand\0"
    "fflush\0"
    "Channel\0"
    "bn_new\0"
    "";
// 0..2
constexpr char kMin0Max2[] =
    "pipe_safe\0"
    "";
// 0..-1
constexpr char kMin0MaxN1[] =
    "ValueList\0"
    "ValueDict\0"
    "";
// 1..1
constexpr char kMin1Max1[] =
    "__intent_copy\0"
    "tolower\0"
    "toupper\0"
    "regex\0"
    "sin\0"
    "cos\0"
    "exp\0"
    "log\0"
    "sqrt\0"
    "int\0"
    "close\0"
    "system\0"
    "signal_force\0"
    "signal_ignored\0"
    "keys\0"
    "values\0"
    "items\0"
    "clone\0"
    "is_empty\0"
    "sort\0"
    "reverse\0"
    "dequeue\0"
    "peek_front\0"
    "pop_front\0"
    "peek_back\0"
    "pop_back\0"
    "bytes_parse_int\0"
    "bytes_parse_dec1\0"
    "is_some\0"
    "is_none\0"
    "is_ok\0"
    "is_err\0"
    "unwrap\0"
    "coproc_open\0"
    "coproc_spawn\0"
    "coproc_read\0"
    "coproc_read_err\0"
    "coproc_kill\0"
    "coproc_close\0"
    "dk_native_coproc_spawn\0"
    "dk_native_coproc_spawn_argv\0"
    "dk_native_coproc_wait\0"
    "dk_native_coproc_exec_argv\0"
    "dk_native_coproc_read\0"
    "dk_native_coproc_read_err\0"
    "dk_native_coproc_kill\0"
    "dk_native_coproc_close\0"
    "dk_native_net_close\0"
    "dk_native_net_dup_fd\0"
    "dk_native_net_fd\0"
    "dk_native_net_port\0"
    "dk_native_net_host\0"
    "dk_native_net_peer_host\0"
    "dk_native_net_read_status\0"
    "dk_native_net_is_open\0"
    "dk_native_reactor_open\0"
    "dk_native_reactor_close\0"
    "dk_native_reactor_backend\0"
    "dk_native_net_resolve\0"
    "dk_native_net_unix_listen\0"
    "dk_native_net_unix_connect\0"
    "dk_native_net_unix_close\0"
    "dk_native_net_unix_unlink\0"
    "dk_native_net_unix_path\0"
    "dk_native_udp_close\0"
    "dk_native_udp_port\0"
    "dk_native_udp_last_addr\0"
    "dk_native_udp_last_port\0"
    "dk_native_tls_close\0"
    "dk_native_os_unsetenv\0"
    "dk_native_os_chdir\0"
    "dk_native_os_exit\0"
    "dk_native_time_sleep\0"
    "dk_native_os_sleep\0"
    "dk_native_os_raise\0"
    "dk_native_os_alarm\0"
    "dk_native_fs_mkdir_p\0"
    "dk_native_fs_exists\0"
    "dk_native_fs_is_dir\0"
    "dk_native_fs_stat\0"
    "dk_native_fs_read_dir\0"
    "dk_native_fs_file_size\0"
    "dk_native_fs_readlink\0"
    "dk_native_fs_touch\0"
    "dk_native_fs_umask\0"
    "dk_native_fs_remove_file\0"
    "dk_native_io_write_stdout\0"
    "dk_native_io_write_stderr\0"
    "dk_native_io_flush\0"
    "dk_native_io_close\0"
    "dk_native_io_isatty\0"
    "dk_try\0"
    "recv\0"
    "is_alive\0"
    "exit_code\0"
    "cancel\0"
    "kill\0"
    "try_recv\0"
    "Close\0"
    "CanRecv\0"
    "CanSend\0"
    "Capacity\0"
    "dk_actor_reply\0"
    "JsonStringify\0"
    "JsonParse\0"
    "_json_native_stringify\0"
    "_utf8_valid\0"
    "_utf8_invalid_at\0"
    "_utf8_sanitize\0"
    "_utf8_rune_len\0"
    "_utf8_chr\0"
    "Fields\0"
    "StructType\0"
    "TypeName\0"
    "EnumInfo\0"
    "CollectionInfo\0"
    "compl\0"
    "_crypto_sha256\0"
    "_crypto_sha256_hex\0"
    "_crypto_sha512\0"
    "_crypto_sha512_hex\0"
    "_crypto_md5\0"
    "_crypto_md5_hex\0"
    "_crypto_sha256_file\0"
    "_crypto_libressl_sha256_hex\0"
    "pattern_fire_count\0"
    "_db_close\0"
    "_db_last_insert_rowid\0"
    "_db_changes\0"
    "_db_errmsg\0"
    "_db_errcode\0"
    "_xz_decompress\0"
    "_zstd_decompress\0"
    "_bzip2_decompress\0"
    "_vec_lanes\0"
    "_crypto_random_bytes\0"
    "_crypto_random_hex\0"
    "_crypto_ed25519_keypair\0"
    "_crypto_rsa_generate\0"
    "_crypto_rsa_import_priv\0"
    "_crypto_rsa_import_pub\0"
    "_tempfile_mkstemp\0"
    "_tempfile_mkdtemp\0"
    "_tempfile_remove\0"
    "_tempfile_get_mode\0"
    "_tempfile_exists\0"
    "_tempfile_register\0"
    "_tempfile_unregister\0"
    "_assert_fail\0"
    "bn_from_str\0"
    "bn_free\0"
    "bn_get_int64\0"
    "bn_to_str\0"
    "";
// 1..2
constexpr char kMin1Max2[] =
    "coproc_read_all\0"
    "dk_native_coproc_read_all\0"
    "dk_native_coproc_spawn_argv_opts\0"
    "dk_native_coproc_exec_argv_opts\0"
    "dk_native_net_accept\0"
    "dk_native_net_poll\0"
    "dk_native_net_unix_accept\0"
    "dk_native_fs_remove_dir\0"
    "dk_native_io_read\0"
    "_db_open\0"
    "_db_open_result\0"
    "";
// 1..3
constexpr char kMin1Max3[] =
    "dk_native_net_read\0"
    "dk_native_net_http_fast\0"
    "dk_native_udp_recvfrom\0"
    "";
// 1..-1
constexpr char kMin1MaxN1[] =
    "sprintf\0"
    "Select\0"
    "";
// 2..2
constexpr char kMin2Max2[] =
    "index\0"
    "match\0"
    "atan2\0"
    "contains\0"
    "index_of\0"
    "merge\0"
    "extend\0"
    "union\0"
    "intersection\0"
    "difference\0"
    "is_subset\0"
    "enqueue\0"
    "push_front\0"
    "map\0"
    "filter\0"
    "mmap\0"
    "unwrap_or\0"
    "ok_or\0"
    "and_then\0"
    "map_err\0"
    "coproc_write\0"
    "coproc_read_deadline\0"
    "dk_native_coproc_write\0"
    "dk_native_coproc_read_deadline\0"
    "dk_native_net_listen\0"
    "dk_native_reactor_wait\0"
    "dk_native_tls_server_ctx\0"
    "dk_native_tls_accept\0"
    "dk_native_tls_read\0"
    "dk_native_tls_handshake_nb\0"
    "dk_native_tls_write\0"
    "dk_native_tls_info\0"
    "dk_native_os_setenv\0"
    "dk_native_os_kill\0"
    "dk_native_fs_rename\0"
    "dk_native_fs_chmod\0"
    "dk_native_fs_symlink\0"
    "dk_native_fs_access\0"
    "dk_native_fs_mkfifo\0"
    "dk_native_fs_flock\0"
    "dk_native_fs_copy_file\0"
    "dk_native_io_write\0"
    "dk_native_io_open\0"
    "dk_sandbox_spawn\0"
    "send\0"
    "recv_timeout\0"
    "try_send\0"
    "_str_starts_with\0"
    "_str_ends_with\0"
    "_utf8_rune_index\0"
    "_utf8_rune_width\0"
    "_utf8_rune_code\0"
    "GetField\0"
    "ValuePush\0"
    "and\0"
    "or\0"
    "xor\0"
    "lshift\0"
    "rshift\0"
    "_crypto_bytes_hex\0"
    "_crypto_hmac_sha256\0"
    "_crypto_hmac_sha256_hex\0"
    "_crypto_ct_equal\0"
    "_vec_lane\0"
    "_vec_un\0"
    "_vec_reduce\0"
    "_crypto_ed25519_sign\0"
    "_crypto_bcrypt_hash\0"
    "_crypto_bcrypt_verify\0"
    "_crypto_ecdsa_keypair\0"
    "_crypto_ecdsa_compress\0"
    "_crypto_ecdsa_decompress\0"
    "_crypto_x25519\0"
    "have\0"
    "bn_set_int\0"
    "bn_copy\0"
    "bn_add_word\0"
    "bn_sub_word\0"
    "bn_mul_word\0"
    "bn_div_word\0"
    "bn_cmp\0"
    "";
// 2..3
constexpr char kMin2Max3[] =
    "substr\0"
    "split\0"
    "sub\0"
    "gsub\0"
    "find\0"
    "dk_native_net_write\0"
    "";
// 2..4
constexpr char kMin2Max4[] =
    "dk_native_net_connect\0"
    "";
// 2..-1
constexpr char kMin2MaxN1[] =
    "__intent_read\0"
    "dk_sandbox_call\0"
    "get_path\0"
    "exists_path\0"
    "delete_path\0"
    "_db_exec\0"
    "_db_query\0"
    "";
// 3..3
constexpr char kMin3Max3[] =
    "slice\0"
    "reduce\0"
    "dk_native_udp_bind\0"
    "dk_native_udp_setsockopt\0"
    "dk_native_tls_read_timeout\0"
    "dk_native_tls_accept_nb\0"
    "dk_native_tls_read_nb\0"
    "dk_native_tls_write_nb\0"
    "dk_native_fs_chown\0"
    "dk_native_fs_utime\0"
    "dk_native_io_seek\0"
    "_str_scan_class\0"
    "_str_index_from\0"
    "_str_prefix_at\0"
    "_utf8_rune_substr\0"
    "_utf8_case\0"
    "SetField\0"
    "MakeStruct\0"
    "MakeEnum\0"
    "_vec_splat\0"
    "_vec_expect\0"
    "_vec_with\0"
    "_vec_bin\0"
    "_vec_cmp\0"
    "_vec_select\0"
    "_vec_store\0"
    "_crypto_ed25519_verify\0"
    "_crypto_ecdsa_sign\0"
    "_crypto_rsa_sign\0"
    "bn_add\0"
    "bn_sub\0"
    "bn_mul\0"
    "bn_lshift\0"
    "bn_exp_word\0"
    "";
// 3..-1
constexpr char kMin3MaxN1[] =
    "__intent_set_path\0"
    "__intent_write\0"
    "set_path\0"
    "ValueSetPath\0"
    "";
// 4..4
constexpr char kMin4Max4[] =
    "dk_native_reactor_ctl\0"
    "dk_native_net_route_set\0"
    "dk_native_udp_sendto\0"
    "dk_hatch_actor_spawn\0"
    "_vec_load\0"
    "_crypto_ecdsa_verify\0"
    "_crypto_rsa_verify\0"
    "_crypto_pbkdf2_hmac_sha256\0"
    "_crypto_chacha20poly1305_seal\0"
    "bn_div\0"
    "";
// 5..5
constexpr char kMin5Max5[] =
    "_json_native_parse\0"
    "_crypto_chacha20poly1305_open\0"
    "";
// 7..7
constexpr char kMin7Max7[] =
    "MakeCollection\0"
    "";
// 9..9
constexpr char kMin9Max9[] =
    "dk_native_tls_connect\0"
    "";

// Each group's names are one text of NUL-ended names, and the groups' texts
// are joined into one array: tables of pointers to them were relocated data,
// written at every start.
template <const auto&... Texts>
struct JoinedTexts {
  // The size is the sum of the groups' sizeof values, so each group's closing NUL is counted along
  // with the NUL after each name.
  std::array<char, (sizeof(Texts) + ...)> text{};
  // One slot more than there are groups: group g spans at[g] up to at[g + 1], and the last slot
  // holds the total length, so the last group needs no special case.
  std::array<uint16_t, sizeof...(Texts) + 1> at{};
  // Copies the groups one after another and notes where each begins. The comma fold runs left to
  // right, so group numbers follow the order of the template arguments. For example, kMin0Max2
  // holds "pipe_safe", its NUL and the closing NUL, so at[3] - at[2] is 11.
  constexpr JoinedTexts() {
    size_t n = 0, i = 0;
    auto add = [&](const auto& t) {
      // The cast would wrap without a word past 65,535, so the joined text has to stay below 64
      // KiB as names are added.
      at[i++] = uint16_t(n);
      // The loop runs over the whole array, not up to the first NUL, so the separators and the
      // closing NUL are copied too; buildBuiltinSigs relies on both.
      for (char c : t) text[n++] = c;
    };
    (add(Texts), ...);
    at[i] = uint16_t(n);
  }
};

// A group's place in this list is its only link to its argument counts. A new group has to be
// inserted here and in kSigArities at the same position.
constexpr JoinedTexts<kMin0Max0, kMin0Max1, kMin0Max2, kMin0MaxN1, kMin1Max1, kMin1Max2, kMin1Max3,
                      kMin1MaxN1, kMin2Max2, kMin2Max3, kMin2Max4, kMin2MaxN1, kMin3Max3,
                      kMin3MaxN1, kMin4Max4, kMin5Max5, kMin7Max7, kMin9Max9>
    kSigNames;

// The argument counts of each group, in the order of kSigNames.
struct SigArity {
  // Inside this unnamed namespace the type hides the registry header's ombrix::SigArity, a
  // different struct with a name and 64-bit counts. A maxArgs of -1 means no upper bound, so the
  // fields must be signed; eight bits hold counts up to 127.
  int8_t minArgs, maxArgs;
};
// Matched to the groups by position: entry 9, counting from zero, is {2, 3} and belongs to
// kMin2Max3, which holds substr and split.
constexpr SigArity kSigArities[] = {
    {0, 0}, {0, 1}, {0, 2},  {0, -1}, {1, 1},  {1, 2}, {1, 3}, {1, -1}, {2, 2},
    {2, 3}, {2, 4}, {2, -1}, {3, 3},  {3, -1}, {4, 4}, {5, 5}, {7, 7},  {9, 9},
};
// Compares the number of groups only. Two entries in swapped order would still compile and give
// their names each other's counts.
static_assert(std::size(kSigArities) + 1 == kSigNames.at.size(), "an arity for every group");

// CamelCase spelling -> snake-case entry it copies (inline, like the names
// above).
constexpr char kCamelCopies[][2][16] = {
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
// Adding or removing a pair means changing this number too. A spelling has at most 15 characters
// plus its NUL; a longer literal does not compile.
static_assert(sizeof(kCamelCopies) / sizeof(kCamelCopies[0]) == 28, "28 CamelCase copies");

// The only positions that are not akAny.
struct ShapedArg {
  // Room for seven characters and the NUL, so a longer built-in name needs a wider array here.
  char name[8];
  size_t index;
  BuiltinArgKind kind;
};
// Indexes count from zero: split's second argument and the third of sub and gsub. Each name may
// have one row only, because buildBuiltinSigs resets the whole list of kinds for each row.
constexpr ShapedArg kShapedArgs[] = {
    {"split", 1, akBareArray},
    {"sub", 2, akAssignable},
    {"gsub", 2, akAssignable},
};

// Written once, inside buildSigs, and only read afterwards. Readers take no lock; they go through
// requireSigs first, which makes sure the finished table is visible to their thread.
OrderedTable<BuiltinSig> gSigs;
std::atomic<bool> gSigsReady{false};
std::atomic<bool> gSigsAllowed{false};  // initBuiltinSigs has run

// Words the expected count for the diagnostic: {3, -1} gives "3+", {2, 2} gives "2" and {2, 3}
// gives "2..3". The test for -1 comes first, or an open range would print as "3..-1".
std::string expectedCountText(const BuiltinSig& s) {
  if (s.maxArgs == -1) return std::to_string(s.minArgs) + "+";
  if (s.minArgs == s.maxArgs) return std::to_string(s.minArgs);
  return std::to_string(s.minArgs) + ".." + std::to_string(s.maxArgs);
}

}  // namespace

// Fills a table in three passes whose order matters: the names with their counts, then the
// argument shapes of a few of them, then the CamelCase copies. The later passes look up entries
// that the first one made and use the result without a null test, so each name in kShapedArgs and
// each source in kCamelCopies must occur in a group.
OrderedTable<BuiltinSig> buildBuiltinSigs() {
  OrderedTable<BuiltinSig> sigs;
  sigs.reserve(400);
  for (size_t g = 0; g < std::size(kSigArities); ++g) {
    // Each group's text ends in an empty name (its closing NUL).
    const char* end = kSigNames.text.data() + kSigNames.at[g + 1] - 1;
    // Steps from name to name by length plus NUL. In the group of "pipe_safe" the first step is 10
    // bytes and lands on the closing NUL, which is end, so the loop stops before it would enter an
    // empty name.
    for (const char* name = kSigNames.text.data() + kSigNames.at[g]; name < end;
         name += std::strlen(name) + 1)
      sigs.put(name, BuiltinSig{kSigArities[g].minArgs, kSigArities[g].maxArgs, {}});
  }
  for (const ShapedArg& a : kShapedArgs) {
    BuiltinSig* s = sigs.find(a.name);
    // The positions before the shaped one are filled with akAny, so sub gets {akAny, akAny,
    // akAssignable}. Positions after it need no entry.
    s->argKinds.assign(a.index + 1, akAny);
    s->argKinds[a.index] = a.kind;
  }
  // Runs after the shapes are set so that a copy carries them as well. None of the present sources
  // has a shape, but one added later would be copied whole.
  for (const auto& pair : kCamelCopies) {
    // The entry is copied out before put is called, so inserting the new name cannot disturb the
    // signature being read.
    BuiltinSig copy = *sigs.find(pair[1]);
    sigs.put(pair[0], std::move(copy));
  }
  return sigs;
}

// Safe to call from several threads: the language lets one of them run the initialiser while the
// others wait for it. If building throws, the static stays uninitialised and the next call tries
// again.
static void buildSigs() {
  // Once, by a function-local static (std::call_once's first pass makes a
  // futex system call).
  static const bool once = [] {
    // The drift check against the registry runs at build time (the table
    // drift test), not at every start.
    gSigs = buildBuiltinSigs();
    // Has to come after the assignment to gSigs. The release store pairs with the acquire load in
    // requireSigs, so a thread that reads true also sees the whole table.
    gSigsReady.store(true, std::memory_order_release);
    return true;
  }();
  (void)once;
}

// Each access to the table passes through here. The usual case is one atomic load; otherwise the
// call either throws, when initBuiltinSigs has not run, or builds the table.
static void requireSigs() {
  if (gSigsReady.load(std::memory_order_acquire)) return;
  // Built on first use, like the registry: a program with no built-in call
  // never needs the table.
  if (!gSigsAllowed.load(std::memory_order_acquire))
    throw BuiltinTableDefect("builtin signature table used before initBuiltinTables()");
  // Several threads may get this far at once; the static in buildSigs leaves the building to one,
  // and all return with the table ready.
  buildSigs();
}

const OrderedTable<BuiltinSig>& builtinSigs() {
  requireSigs();
  return gSigs;
}

// The pointer leads into gSigs and stays good after the call, since the table is not changed once
// built. CamelCase spellings have entries of their own, so no name is converted here.
const BuiltinSig* findBuiltinSig(std::string_view name) {
  requireSigs();
  return gSigs.find(name);
}

// Only opens the gate; the first lookup does the building. Calling it again stores the same value
// and changes nothing.
void initBuiltinSigs() { gSigsAllowed.store(true, std::memory_order_release); }

// Judges by the node's kind alone. A null node gives false, so checkBuiltinCallArgs reports a
// missing argument like one of the wrong kind.
bool isAssignableTarget(const Node* node) noexcept {
  return node && (node->kind() == nkVar || node->kind() == nkField || node->kind() == nkIndex);
}

// Looks up the signature, checks the count, then checks the shape of the arguments that have one.
// Problems go into res and the caller gets no result. A name without a signature is passed over
// silently, so it can be called for names that are not built-ins.
void checkBuiltinCallArgs(std::string_view name, const NodeList& args, int64_t line, int64_t col,
                          AnalysisResult& res) {
  const BuiltinSig* sig = findBuiltinSig(name);
  if (!sig) return;
  const int64_t n = static_cast<int64_t>(args.size());
  // The upper bound counts only when it is not negative; compared directly, -1 would reject every
  // call of an open-ended built-in. Calling substr with four arguments gives "substr() expects
  // 2..3 argument(s), got 4".
  if (n < sig->minArgs || (sig->maxArgs >= 0 && n > sig->maxArgs)) {
    addDiagnostic(res,
                  std::string(name) + "() expects " + expectedCountText(*sig) +
                      " argument(s), got " + std::to_string(n),
                  line, col);
    // With a wrong count the shapes are not checked, so such a call yields one diagnostic and no
    // follow-ups.
    return;
  }
  // Either list may be the shorter. A sub call with two arguments stops before its third kind, so
  // leaving out the optional target is no error; arguments beyond the kinds are unrestricted.
  const size_t shaped = std::min(args.size(), sig->argKinds.size());
  for (size_t i = 0; i < shaped; ++i) {
    BuiltinArgKind kind = sig->argKinds[i];
    if (kind == akAny) continue;
    const Node* arg = args[i].get();
    // A missing node has no position of its own: report it at the call.
    int64_t aLine = arg ? arg->line : line;
    int64_t aCol = arg ? arg->col : col;
    // Whatever is neither akAny nor akAssignable falls to the other branch and is treated as
    // akBareArray, so a new kind needs a branch of its own.
    if (kind == akAssignable) {
      if (!isAssignableTarget(arg))
        addDiagnostic(res,
                      std::string(name) + "() argument " + std::to_string(i + 1) +
                          " must be an assignable target (a variable, field, or array element)",
                      aLine, aCol);
    } else if (!arg || arg->kind() != nkVar) {
      // Stricter than akAssignable: a field or an array element is refused here too. The index is
      // raised by one for the reader, so split's shaped position 1 is reported as argument 2.
      addDiagnostic(res,
                    std::string(name) + "() argument " + std::to_string(i + 1) +
                        " must be a bare array name, not an expression",
                    aLine, aCol);
    }
  }
}

}  // namespace ombrix
