// Scanners of words (keywords, built-in names, names, macro calls), of the
// ":>" and "#{." directives, and of operators and "@" forms, with the constant
// word tables that decide what each dialect accepts.
#include <algorithm>
#include <array>
#include <cstring>
#include <utility>
#include <vector>

#include "frontend/lex/lexer_scan.hpp"

namespace ombrix {

namespace {

// Scans words, directives, operators and "@" forms, and decides which words are special in which
// dialect. The word lists are merged at compile time into one hash table, where an entry gathers
// all the roles of a word; classifyWord picks the role that applies in the lexer's dialect.
// Directive words have a small table of their own, and scanOperator switches on one byte and peeks
// at those after it. The built-in name queries read the same hash table, so their answers rest on
// the same lists as the tokens.
struct KeywordRow {
  std::string_view word;
  TokenKind kind;
};

// These hold in every dialect. "func" and "function" share a kind, so the kind alone does not tell
// which was written.
constexpr std::array<KeywordRow, 20> kCommonKeywords = {{
    {"BEGIN", tkBegin},   {"END", tkEnd},       {"break", tkBreak},       {"continue", tkContinue},
    {"delete", tkDelete}, {"do", tkDo},         {"else", tkElse},         {"exit", tkExit},
    {"for", tkFor},       {"func", tkFunction}, {"function", tkFunction}, {"getline", tkGetline},
    {"if", tkIf},         {"in", tkIn},         {"next", tkNext},         {"nextfile", tkNextfile},
    {"print", tkPrint},   {"printf", tkPrintf}, {"return", tkReturn},     {"while", tkWhile},
}};

// Keywords of the whole dorrik family. Elsewhere these words stay ordinary names, so an AWK
// program can have a variable called "local" or "case".
constexpr std::array<KeywordRow, 14> kDorrikKeywords = {{
    {"case", tkCase},
    {"comptime", tkComptime},
    {"default", tkDefault},
    {"elif", tkElif},
    {"fallthrough", tkFallthrough},
    {"final", tkFinal},
    {"freeze", tkFreeze},
    {"frozen", tkFrozen},
    {"let", tkLet},
    {"local", tkLocal},
    {"macro", tkMacro},
    {"quote", tkQuote},
    {"static", tkStatic},
    {"when", tkWhen},
}};

// Keywords of dlDorrik alone.
constexpr std::array<KeywordRow, 14> kDorrikOnlyKeywords = {{
    {"true", tkTrue},
    {"false", tkFalse},
    {"extern", tkExtern},
    {"export", tkExport},
    {"namespace", tkNamespace},
    {"trait", tkTrait},
    {"HATCH", tkHatch},
    {"hatch", tkHatchKw},
    {"struct", tkStructKw},
    {"pragma", tkPragmaKw},
    {"assert", tkDirectiveAssert},
    {"lambda", tkLambda},
    {"enum", tkEnumKw},
    {"impl", tkImpl},
}};

// Built-ins just where isDorrikOnly holds. In the other dialects a program can use "kill" or
// "Close" for its own functions.
constexpr std::array<std::string_view, 13> kChannelBuiltinNames = {
    "Channel",  "CanRecv",  "CanSend",  "Close", "Select",       "cancel",    "Capacity",
    "is_alive", "try_recv", "try_send", "kill",  "recv_timeout", "exit_code",
};

// Three of these names also stand in kNonPosixClassicNames, which takes them out again in the
// POSIX dialects.
constexpr std::array<std::string_view, 25> kPosixBuiltinNames = {
    "atan2",   "close",   "cos",   "exp",   "fflush", "gsub",         "index",          "int",
    "length",  "log",     "match", "rand",  "regex",  "signal_force", "signal_ignored", "sin",
    "split",   "sprintf", "sqrt",  "srand", "sub",    "substr",       "system",         "tolower",
    "toupper",
};

// Classic-set names that no POSIX program can rely on: ordinary names there.
constexpr std::array<std::string_view, 3> kNonPosixClassicNames = {
    "regex",
    "signal_force",
    "signal_ignored",
};

// These names all appear in kExtendedBuiltinNames too, and such a word gets one entry with both
// flags. The flags are tested against different dialect groups, so a name added to one list alone
// is a built-in just where that list's test holds.
constexpr std::array<std::string_view, 11> kCoprocBuiltinNames = {
    "coproc_close",     "coproc_kill",          "coproc_open",     "coproc_read",
    "coproc_read_all",  "coproc_read_deadline", "coproc_read_err", "coproc_spawn",
    "coproc_timed_out", "coproc_write",         "pipe_safe",
};

// Look-ups go through kWordTable, so the order here has no effect on lexing. Adding or removing a
// name means changing the 298 as well, or the build stops.
constexpr std::array<std::string_view, 298> kExtendedBuiltinNames = {

    "Clone",
    "CollectionInfo",
    "Contains",
    "DeletePath",
    "Dequeue",
    "Difference",
    "Enqueue",
    "EnumInfo",
    "ExistsPath",
    "Extend",
    "Fields",
    "GetField",
    "GetPath",
    "IndexOf",
    "Intersection",
    "IsEmpty",
    "IsSubset",
    "Items",
    "JsonParse",
    "JsonStringify",
    "Keys",
    "Length",
    "MakeCollection",
    "MakeEnum",
    "MakeStruct",
    "Merge",
    "PeekBack",
    "PeekFront",
    "PopBack",
    "PopFront",
    "PushFront",
    "Reverse",
    "SetField",
    "SetPath",
    "Slice",
    "Sort",
    "StructType",
    "TypeName",
    "Union",
    "ValueCOWCopies",
    "ValueCOWReset",
    "ValueDict",
    "ValueList",
    "ValuePush",
    "ValueSetPath",
    "Values",
    "_assert_fail",
    "_bzip2_decompress",
    "_crypto_bcrypt_hash",
    "_crypto_bcrypt_verify",
    "_crypto_bytes_hex",
    "_crypto_chacha20poly1305_open",
    "_crypto_chacha20poly1305_seal",
    "_crypto_ct_equal",
    "_crypto_ecdsa_compress",
    "_crypto_ecdsa_decompress",
    "_crypto_ecdsa_keypair",
    "_crypto_ecdsa_sign",
    "_crypto_ecdsa_verify",
    "_crypto_ed25519_keypair",
    "_crypto_ed25519_sign",
    "_crypto_ed25519_verify",
    "_crypto_hmac_sha256",
    "_crypto_hmac_sha256_hex",
    "_crypto_libressl_sha256_hex",
    "_crypto_md5",
    "_crypto_md5_hex",
    "_crypto_pbkdf2_hmac_sha256",
    "_crypto_random_bytes",
    "_crypto_random_hex",
    "_crypto_rsa_generate",
    "_crypto_rsa_import_priv",
    "_crypto_rsa_import_pub",
    "_crypto_rsa_sign",
    "_crypto_rsa_verify",
    "_crypto_sha256",
    "_crypto_sha256_file",
    "_crypto_sha256_hex",
    "_crypto_sha512",
    "_crypto_sha512_hex",
    "_crypto_x25519",
    "_db_changes",
    "_db_close",
    "_db_errcode",
    "_db_errmsg",
    "_db_exec",
    "_db_last_insert_rowid",
    "_db_open",
    "_db_open_result",
    "_db_query",
    "_json_native_parse",
    "_json_native_stringify",
    "_str_ends_with",
    "_str_index_from",
    "_str_prefix_at",
    "_str_scan_class",
    "_str_starts_with",
    "_tempfile_cleanup_all",
    "_tempfile_exists",
    "_tempfile_get_mode",
    "_tempfile_mkdtemp",
    "_tempfile_mkstemp",
    "_tempfile_register",
    "_tempfile_remove",
    "_tempfile_unregister",
    "_time_now",
    "_utf8_case",
    "_utf8_chr",
    "_utf8_invalid_at",
    "_utf8_rune_code",
    "_utf8_rune_index",
    "_utf8_rune_len",
    "_utf8_rune_substr",
    "_utf8_rune_width",
    "_utf8_sanitize",
    "_utf8_valid",
    "_vec_bin",
    "_vec_cmp",
    "_vec_expect",
    "_vec_lane",
    "_vec_lanes",
    "_vec_load",
    "_vec_reduce",
    "_vec_select",
    "_vec_splat",
    "_vec_store",
    "_vec_un",
    "_vec_with",
    "_xz_decompress",
    "_zstd_decompress",
    "bn_add",
    "bn_add_word",
    "bn_cmp",
    "bn_copy",
    "bn_div",
    "bn_div_word",
    "bn_exp_word",
    "bn_free",
    "bn_from_str",
    "bn_get_int64",
    "bn_lshift",
    "bn_mul",
    "bn_mul_word",
    "bn_new",
    "bn_set_int",
    "bn_sub",
    "bn_sub_word",
    "bn_to_str",
    "bytes_parse_dec1",
    "bytes_parse_int",
    "coproc_close",
    "coproc_kill",
    "coproc_open",
    "coproc_read",
    "coproc_read_all",
    "coproc_read_deadline",
    "coproc_read_err",
    "coproc_spawn",
    "coproc_timed_out",
    "coproc_write",
    "filter",
    "find",
    "map",
    "mmap",
    "pattern_fire_count",
    "pipe_safe",
    "dk_actor_json",
    "dk_actor_receive",
    "dk_actor_reply",
    "dk_actor_stdio",
    "dk_hatch_actor_spawn",
    "dk_native_coproc_close",
    "dk_native_coproc_exec_argv",
    "dk_native_coproc_exec_argv_opts",
    "dk_native_coproc_kill",
    "dk_native_coproc_read",
    "dk_native_coproc_read_all",
    "dk_native_coproc_read_deadline",
    "dk_native_coproc_read_err",
    "dk_native_coproc_spawn",
    "dk_native_coproc_spawn_argv",
    "dk_native_coproc_spawn_argv_opts",
    "dk_native_coproc_timed_out",
    "dk_native_coproc_wait",
    "dk_native_coproc_write",
    "dk_native_fs_access",
    "dk_native_fs_chmod",
    "dk_native_fs_chown",
    "dk_native_fs_copy_file",
    "dk_native_fs_exists",
    "dk_native_fs_file_size",
    "dk_native_fs_flock",
    "dk_native_fs_is_dir",
    "dk_native_fs_last_error",
    "dk_native_fs_mkdir_p",
    "dk_native_fs_mkfifo",
    "dk_native_fs_read_dir",
    "dk_native_fs_readlink",
    "dk_native_fs_remove_dir",
    "dk_native_fs_remove_file",
    "dk_native_fs_rename",
    "dk_native_fs_stat",
    "dk_native_fs_symlink",
    "dk_native_fs_touch",
    "dk_native_fs_umask",
    "dk_native_fs_utime",
    "dk_native_io_close",
    "dk_native_io_flush",
    "dk_native_io_isatty",
    "dk_native_io_last_error",
    "dk_native_io_open",
    "dk_native_io_read",
    "dk_native_io_seek",
    "dk_native_io_write",
    "dk_native_io_write_stderr",
    "dk_native_io_write_stdout",
    "dk_native_net_accept",
    "dk_native_net_close",
    "dk_native_net_connect",
    "dk_native_net_dup_fd",
    "dk_native_net_fd",
    "dk_native_net_host",
    "dk_native_net_http_fast",
    "dk_native_net_is_open",
    "dk_native_net_last_error",
    "dk_native_net_listen",
    "dk_native_net_peer_host",
    "dk_native_net_poll",
    "dk_native_net_port",
    "dk_native_net_read",
    "dk_native_net_read_status",
    "dk_native_net_resolve",
    "dk_native_net_route_clear",
    "dk_native_net_route_set",
    "dk_native_net_unix_accept",
    "dk_native_net_unix_close",
    "dk_native_net_unix_connect",
    "dk_native_net_unix_listen",
    "dk_native_net_unix_path",
    "dk_native_net_unix_unlink",
    "dk_native_net_write",
    "dk_native_os_alarm",
    "dk_native_os_chdir",
    "dk_native_os_exit",
    "dk_native_os_getcwd",
    "dk_native_os_getegid",
    "dk_native_os_geteuid",
    "dk_native_os_getgid",
    "dk_native_os_getpid",
    "dk_native_os_getppid",
    "dk_native_os_getuid",
    "dk_native_os_hostname",
    "dk_native_os_kill",
    "dk_native_os_raise",
    "dk_native_os_setenv",
    "dk_native_os_sleep",
    "dk_native_os_unsetenv",
    "dk_native_reactor_backend",
    "dk_native_reactor_close",
    "dk_native_reactor_ctl",
    "dk_native_reactor_open",
    "dk_native_reactor_wait",
    "dk_native_time_monotonic",
    "dk_native_time_sleep",
    "dk_native_tls_accept",
    "dk_native_tls_accept_nb",
    "dk_native_tls_backend",
    "dk_native_tls_close",
    "dk_native_tls_connect",
    "dk_native_tls_error",
    "dk_native_tls_handshake_nb",
    "dk_native_tls_info",
    "dk_native_tls_last_count",
    "dk_native_tls_last_status",
    "dk_native_tls_read",
    "dk_native_tls_read_nb",
    "dk_native_tls_read_timeout",
    "dk_native_tls_server_ctx",
    "dk_native_tls_timed_out",
    "dk_native_tls_write",
    "dk_native_tls_write_nb",
    "dk_native_udp_bind",
    "dk_native_udp_close",
    "dk_native_udp_last_addr",
    "dk_native_udp_last_port",
    "dk_native_udp_last_recv_status",
    "dk_native_udp_open",
    "dk_native_udp_port",
    "dk_native_udp_recvfrom",
    "dk_native_udp_sendto",
    "dk_native_udp_setsockopt",
    "dk_sandbox_call",
    "dk_sandbox_spawn",
    "dk_try",
    "reduce",
    "signal_force",
    "signal_ignored",
    "to_str",
};

// A short initializer list would leave empty names at the end of a table:
// every name is present and written once.
template <std::size_t N>
constexpr bool namesAreDistinct(const std::array<std::string_view, N>& names) {
  for (std::size_t i = 0; i < N; ++i) {
    if (names[i].empty()) return false;
    // Quadratic, but paid by the compiler alone: 298 names need 298 * 297 / 2 = 44253 comparisons.
    // Each list is checked by itself, since a word may stand in several lists.
    for (std::size_t j = 0; j < i; ++j)
      if (names[i] == names[j]) return false;
  }
  return true;
}
template <std::size_t N>
constexpr bool keywordsAreDistinct(const std::array<KeywordRow, N>& rows) {
  for (std::size_t i = 0; i < N; ++i) {
    std::string_view w(rows[i].word);
    // tkEof is refused as a kind because classifyWord reads it as "no keyword"; a row with it
    // would have no effect.
    if (w.empty() || w.size() + 1 >= sizeof rows[i].word || rows[i].kind == tkEof) return false;
    for (std::size_t j = 0; j < i; ++j)
      if (w == std::string_view(rows[j].word)) return false;
  }
  return true;
}
static_assert(keywordsAreDistinct(kCommonKeywords));
static_assert(keywordsAreDistinct(kDorrikKeywords));
static_assert(keywordsAreDistinct(kDorrikOnlyKeywords));
static_assert(namesAreDistinct(kChannelBuiltinNames));
static_assert(namesAreDistinct(kPosixBuiltinNames));
static_assert(namesAreDistinct(kCoprocBuiltinNames));
static_assert(namesAreDistinct(kExtendedBuiltinNames));

// Bits, because a word can stand in several lists: "signal_force" carries wfPosix,
// wfNonPosixClassic and wfExtended, 2 + 4 + 16 = 22. WordEntry keeps them in eight bits, which
// leaves room for two more flags.
enum WordFlag : std::uint8_t {
  wfChannel = 1,
  wfPosix = 2,
  wfNonPosixClassic = 4,
  wfCoproc = 8,
  wfExtended = 16,
  wfGetval = 32,
};

// The longest word any list holds, so an entry can keep its text inline.
template <std::size_t N>
constexpr std::size_t longestName(const std::array<std::string_view, N>& names) {
  std::size_t n = 0;
  for (auto w : names) n = w.size() > n ? w.size() : n;
  return n;
}
template <std::size_t N>
constexpr std::size_t longestWord(const std::array<KeywordRow, N>& rows) {
  std::size_t n = 0;
  for (const auto& r : rows) n = r.word.size() > n ? r.word.size() : n;
  return n;
}
// Comes to 32, the length of "dk_native_coproc_spawn_argv_opts". A longer word widens every entry
// of the table. "getval" stands in no list, so its length is given by hand.
constexpr std::size_t kWordMax = std::max(
    {longestWord(kCommonKeywords), longestWord(kDorrikKeywords), longestWord(kDorrikOnlyKeywords),
     longestName(kChannelBuiltinNames), longestName(kPosixBuiltinNames),
     longestName(kNonPosixClassicNames), longestName(kCoprocBuiltinNames),
     longestName(kExtendedBuiltinNames), std::string_view("getval").size()});
static_assert(kWordMax < 256, "a word's length is kept in one byte");

// The word is held inline (no pointer), so the table is plain read-only data
// that the loader need not relocate at every start.
struct WordEntry {
  // A word of the full length leaves no NUL behind it, so the end is given by len and not by a
  // terminator.
  std::array<char, kWordMax> text{};
  std::uint8_t len = 0;
  // One kind for each keyword list, so classifyWord can test the groups in its own order and
  // against the dialect.
  TokenKind commonKw = tkEof;  // tkEof: not a keyword of that group
  TokenKind dorrikKw = tkEof;
  TokenKind dorrikOnlyKw = tkEof;
  std::uint8_t flags = 0;

  // The view points into the entry itself, so it must not be taken from a temporary copy.
  constexpr std::string_view word() const { return std::string_view(text.data(), len); }
};

// Every special word in one open-addressing table, built at compile time
// (it is constant data in the binary: nothing to build at start-up).
class WordTable {
 public:
  constexpr WordTable() {
    // The slots start as zeros and 0 is a valid entry index, so this fill has to come before the
    // first insertion.
    slots_.fill(kEmpty);
    // entry returns the word's existing row or adds one, so marks from several lists add up:
    // "coproc_open" ends with wfCoproc and wfExtended, 8 + 16 = 24.
    for (const auto& r : kCommonKeywords) entry(r.word).commonKw = r.kind;
    for (const auto& r : kDorrikKeywords) entry(r.word).dorrikKw = r.kind;
    for (const auto& r : kDorrikOnlyKeywords) entry(r.word).dorrikOnlyKw = r.kind;
    for (auto w : kChannelBuiltinNames) entry(w).flags |= wfChannel;
    for (auto w : kPosixBuiltinNames) entry(w).flags |= wfPosix;
    for (auto w : kNonPosixClassicNames) entry(w).flags |= wfNonPosixClassic;
    for (auto w : kCoprocBuiltinNames) entry(w).flags |= wfCoproc;
    for (auto w : kExtendedBuiltinNames) entry(w).flags |= wfExtended;
    // The one word outside the lists, and the reason for the + 1 in kMaxEntries.
    entry("getval").flags |= wfGetval;
  }

  constexpr const WordEntry* find(std::string_view w) const {
    // A word longer than any inserted cannot be present, so long names are answered without
    // hashing.
    if (w.size() > maxLen_) return nullptr;
    // Linear probing, wrapping at the end of the table. It stops for an absent word because more
    // than half of the slots stay empty; in a full table it would run forever.
    for (std::size_t i = hashWord(w) & kMask;; i = (i + 1) & kMask) {
      std::uint16_t s = slots_[i];
      if (s == kEmpty) return nullptr;
      if (entries_[s].word() == w) return &entries_[s];
    }
  }

 private:
  static constexpr std::size_t kSlots = 1024;
  // The mask stands in for a modulo and wraps the probe, which works just while kSlots is a power
  // of two.
  static constexpr std::size_t kMask = kSlots - 1;
  // No entry can have this index, as the assertion below keeps the entry count under 512.
  static constexpr std::uint16_t kEmpty = 0xffff;
  // Room for every row of every list (words in several lists share one).
  static constexpr std::size_t kMaxEntries =
      kCommonKeywords.size() + kDorrikKeywords.size() + kDorrikOnlyKeywords.size() +
      kChannelBuiltinNames.size() + kPosixBuiltinNames.size() + kNonPosixClassicNames.size() +
      kCoprocBuiltinNames.size() + kExtendedBuiltinNames.size() + 1;
  // The rows come to 20 + 14 + 14 + 13 + 25 + 3 + 11 + 298 + 1 = 399, under the limit of 512.
  // Beyond that, kSlots must be doubled to keep probes short.
  static_assert(kMaxEntries < kSlots / 2, "the word table needs more slots");

  static constexpr std::size_t hashWord(std::string_view w) {
    std::uint64_t h = 1469598103934665603ull;
    // The cast gives the same hash whether char is signed or not. The product wraps modulo 2^64,
    // which is defined for unsigned types and so allowed at compile time.
    for (char c : w) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    // Only the low ten bits pick a slot, so the shift folds higher bits into them.
    return static_cast<std::size_t>(h ^ (h >> 29));
  }

  constexpr WordEntry& entry(std::string_view w) {
    // Must step through the slots exactly as find does, or words placed here would be missed
    // there.
    for (std::size_t i = hashWord(w) & kMask;; i = (i + 1) & kMask) {
      std::uint16_t s = slots_[i];
      if (s == kEmpty) {
        // A slot holds an index, not the entry, so the wide entries lie packed together and an
        // empty slot costs two bytes.
        slots_[i] = static_cast<std::uint16_t>(count_);
        WordEntry& e = entries_[count_];
        for (std::size_t k = 0; k < w.size(); ++k) e.text[k] = w[k];
        e.len = static_cast<std::uint8_t>(w.size());
        // find rejects by this length, so it has to grow with each insertion.
        if (w.size() > maxLen_) maxLen_ = w.size();
        return entries_[count_++];
      }
      if (entries_[s].word() == w) return entries_[s];
    }
  }

  std::array<std::uint16_t, kSlots> slots_{};
  std::array<WordEntry, kMaxEntries> entries_{};
  std::size_t count_ = 0;
  std::size_t maxLen_ = 0;
};

// Because it is filled by the compiler, an index out of bounds during the filling is a build error
// and not a memory error at run time.
constexpr WordTable kWordTable;

const WordTable& wordTable() { return kWordTable; }

// The word inline, not a view: the table is constant data the loader need
// not relocate.
struct DirectiveRow {
  // Holds "override_builtin", 16 letters, and its NUL with one byte over. directivesAreDistinct
  // refuses a word of 17 letters.
  char word[18];
  TokenKind kind;
};

// "inc" and "include" give the same kind. "trait", "impl" and "assert" give the same kinds as the
// keywords of those names, so a directive and a plain keyword meet in one token kind.
constexpr std::array<DirectiveRow, 24> kDirectives = {{
    {"def", tkDirectiveDef},
    {"const", tkDirectiveConst},
    {"undef", tkDirectiveUndef},
    {"if", tkDirectiveIf},
    {"elif", tkDirectiveElif},
    {"else", tkDirectiveElse},
    {"end", tkDirectiveEnd},
    {"error", tkDirectiveError},
    {"require_env", tkDirectiveRequireEnv},
    {"dnl", tkDirectiveDnl},
    {"pragma", tkDirectivePragma},
    {"debug", tkDirectiveDebug},
    {"assert", tkDirectiveAssert},
    {"struct", tkDirectiveStruct},
    {"enum", tkDirectiveEnum},
    {"trait", tkTrait},
    {"impl", tkImpl},
    {"inc", tkDirectiveInc},
    {"include", tkDirectiveInc},
    {"ninc", tkDirectiveNinc},
    {"use", tkDirectiveUse},
    {"override_builtin", tkDirectiveOverrideBuiltin},
    {"wasm_export", tkDirectiveWasmExport},
    {"cmd", tkDirectiveCmd},
}};

template <std::size_t N>
constexpr bool directivesAreDistinct(const std::array<DirectiveRow, N>& rows) {
  for (std::size_t i = 0; i < N; ++i) {
    std::string_view w(rows[i].word);
    // directiveKind returns tkEof for an unknown word, so a row with that kind would be reported
    // as unknown.
    if (w.empty() || w.size() + 1 >= sizeof rows[i].word || rows[i].kind == tkEof) return false;
    for (std::size_t j = 0; j < i; ++j)
      if (w == std::string_view(rows[j].word)) return false;
  }
  return true;
}
static_assert(directivesAreDistinct(kDirectives));

// tkEof when the word is no directive word.
TokenKind directiveKind(std::string_view w) {
  // A linear search of 24 rows is enough, as it runs once for each directive and not for each
  // word.
  for (const auto& r : kDirectives)
    if (std::string_view(r.word) == w) return r.kind;
  return tkEof;
}

// Has to be called before any byte is taken, since line and col come from the lexer's present
// position. The source offsets and the file name are filled in later by nextToken and finishToken.
Token startToken(const Lexer& lx, TokenKind kind) {
  Token t;
  t.kind = kind;
  t.line = lx.line;
  t.col = lx.col;
  return t;
}

// The view points into the source and stays valid as the lexer moves on. With no identifier byte
// at pos it is empty and nothing is consumed; the directive scanners then report an unknown word.
std::string_view takeIdent(Lexer& lx) {
  std::int64_t len = identRunLength(lx.src, lx.pos);
  std::string_view w =
      lx.src.substr(static_cast<std::size_t>(lx.pos), static_cast<std::size_t>(len));
  advanceInLine(lx, len);
  return w;
}

bool assertNamesSomething(TokenKind last) {
  // After one of these kinds "assert" is a name: "function assert(x)" has to give tkFuncName, and
  // "x.assert" a tkName. lastKind still describes the token before, because finishToken has not
  // yet run for this word.
  return last == tkFunction || last == tkNamespace || last == tkPragmaKw ||
         last == tkDirectivePragma || last == tkDot;
}

// The kind a word takes in the lexer's dialect; tkEof when it is none of the
// table's words (then it is a name, a function name or a macro call).
TokenKind classifyWord(const Lexer& lx, std::string_view w) {
  const WordEntry* e = wordTable().find(w);
  if (!e) return tkEof;
  const Dialect d = lx.dialect;
  if (isDorrikFamily(d) && e->dorrikKw != tkEof) return e->dorrikKw;
  if (e->commonKw != tkEof) return e->commonKw;
  if (isDorrikOnly(d)) {
    if (e->dorrikOnlyKw != tkEof &&
        !(e->dorrikOnlyKw == tkDirectiveAssert && assertNamesSomething(lx.lastKind)))
      return e->dorrikOnlyKw;
    if (e->flags & wfChannel) return tkBuiltin;
  }
  // "sin" has the flag 2 alone and is a built-in everywhere; "regex" has 2 + 4 = 6 and falls
  // through to tkEof in the POSIX dialects. isPosixBuiltinNameFor repeats this test, and the two
  // must change together.
  if ((e->flags & wfPosix) && !(isPosixDialect(d) && (e->flags & wfNonPosixClassic)))
    return tkBuiltin;
  if (isExtendedDialect(d)) {
    // "getval" gets a kind of its own, unlike the other special names here, which share tkBuiltin
    // and are told apart by payload.
    if (e->flags & wfGetval) return tkGetval;
    if (e->flags & wfCoproc) return tkBuiltin;
  }
  if (isDorrikFamily(d) && (e->flags & wfExtended)) return tkBuiltin;
  // A word can be in the table and still end here when no rule of this dialect claims it; scanWord
  // then treats it like any other name.
  return tkEof;
}

// A control byte or one above 126 is written as \xNN: raw, a NUL would cut
// the message short and others would reach the terminal as they are.
[[noreturn]] void unexpectedChar(const Lexer& lx, char c) {
  std::string reason = "unexpected character '";
  // The cast comes first because char may be signed, and a negative value would index outside
  // kHex. Byte 0xe9 becomes 233, whose halves 14 and 9 print as "\xe9".
  auto b = static_cast<unsigned char>(c);
  if (b < 0x20 || b > 0x7e) {
    static const char kHex[] = "0123456789abcdef";
    reason += "\\x";
    reason += kHex[b >> 4];
    reason += kHex[b & 15];
  } else {
    reason += c;
  }
  reason += '\'';
  err(lx, reason);
}

// Introducer text carried by the directives that need to know their form.
bool directiveCarriesIntroducer(TokenKind k) {
  return k == tkDirectivePragma || k == tkDirectiveStruct || k == tkDirectiveEnum;
}

void skipRestOfLine(Lexer& lx) {
  std::size_t from = static_cast<std::size_t>(lx.pos);
  // The search stops on the line feed and leaves it unread, so nextToken still sees the line end.
  const void* nl = std::memchr(lx.src.data() + from, '\n', lx.src.size() - from);
  std::int64_t end =
      nl ? static_cast<const char*>(nl) - lx.src.data() : static_cast<std::int64_t>(lx.src.size());
  advanceInLine(lx, end - lx.pos);
}

void completeDirective(Lexer& lx, Token& t, std::string_view introducer) {
  // Both directive forms give the same kinds, so for these three the payload tells ":>" from
  // "#{.". For the others it is not set.
  if (directiveCarriesIntroducer(t.kind)) t.payload.assign(introducer);
  // The text after "dnl" never becomes tokens. In the hash form that includes a ".}" on the same
  // line.
  if (t.kind == tkDirectiveDnl) skipRestOfLine(lx);
}

Token scanAtForm(Lexer& lx) {
  Token t = startToken(lx, tkAttribute);
  // Every "@" is an error in the POSIX dialects; the look-ahead just picks the message. It passes
  // the name and any blanks, so "@f(x)" and "@f (x)" are reported alike.
  if (isPosixDialect(lx.dialect)) {
    if (isIdentStart(peekByte(lx, 1))) {
      std::int64_t p = lx.pos + 1 + identRunLength(lx.src, lx.pos + 1);
      auto n = static_cast<std::int64_t>(lx.src.size());
      while (p < n && (lx.src[p] == ' ' || lx.src[p] == '\t')) ++p;
      if (p < n && lx.src[p] == '(')
        err(lx,
            "'@name(...)' (gawk indirect function call) is not POSIX (PROJECT.md "
            "Section 3); POSIX awk has no indirect calls - dispatch with an explicit "
            "if/else on the function name");
    }
    err(lx, "unexpected character '@'");
  }
  // Moves before the checks below, so their errors point at the byte after the "@" or further on.
  advanceInLine(lx, 1);
  const char c = peekByte(lx);
  if (c == '[')
    err(lx,
        "the '@[...]' collection literal form was removed in v1; use '@List[...]' "
        "(or '@Set[...]' / '@Queue[...]' / ...)");
  if (c == '{') err(lx, "the '@{...}' collection literal form was removed in v1; use '@Dict[...]'");
  if (!isIdentStart(c)) err(lx, "unexpected character '@'");
  std::string_view tag = takeIdent(lx);
  const char after = peekByte(lx);
  // The "[" becomes part of the token, whose payload is the tag. It must touch the tag: "@List
  // [1]" does not come this way and ends in the error at the bottom.
  if (after == '[') {
    advanceInLine(lx, 1);
    t.kind = tkAtTagLBracket;
    t.payload.assign(tag);
    return t;
  }
  if (after == '{') {
    std::string reason = "the '@";
    reason.append(tag).append("{...}' collection literal form was removed in v1; use '@");
    reason.append(tag).append("[...]'");
    err(lx, reason);
  }
  // In dorrik itself any tag directly before "(" passes; the two named tags pass in each dialect
  // that gets this far, with or without a parenthesis. The "(" is left for the next token.
  if ((after == '(' && isDorrikOnly(lx.dialect)) || tag == "no_vectorize" || tag == "wasm_export") {
    t.payload.assign(tag);
    return t;
  }
  std::string reason = "invalid collection literal syntax after '@";
  reason.append(tag).append("'");
  err(lx, reason);
}

// Sets the kind and consumes `len` bytes of an operator.
Token take(Lexer& lx, Token& t, TokenKind kind, std::int64_t len) {
  t.kind = kind;
  advanceInLine(lx, len);
  // t is the caller's local passed by reference, so a plain return would copy its strings. Callers
  // return the result at once and do not touch t again.
  return std::move(t);
}

bool dotCloseAllowed(const Lexer& lx) {
  if (isExtendedDialect(lx.dialect)) return true;
  // Outside the extended dialects ".}" closes a directive just after one of these kinds, as in
  // "#{. wasm_export .}". After another kind scanOperator goes on to treat the dot by itself.
  TokenKind k = lx.lastKind;
  return k == tkString || k == tkName || k == tkRParen || k == tkDirectiveWasmExport;
}

}  // namespace

bool isPosixBuiltinName(std::string_view name) {
  // No dialect is asked: "regex" is true here even where isPosixBuiltinNameFor says false.
  const WordEntry* e = wordTable().find(name);
  return e && (e->flags & wfPosix);
}

bool isPosixBuiltinNameFor(std::string_view name, Dialect d) {
  const WordEntry* e = wordTable().find(name);
  return e && (e->flags & wfPosix) && !(isPosixDialect(d) && (e->flags & wfNonPosixClassic));
}

bool isExtendedBuiltinName(std::string_view name) {
  const WordEntry* e = wordTable().find(name);
  return e && (e->flags & wfExtended);
}

bool isBuiltinCallName(std::string_view name, Dialect d) {
  // The channel names and "getval" give false here, although the lexer treats them as special
  // words in some dialects.
  return isPosixBuiltinNameFor(name, d) || (isDorrikFamily(d) && isExtendedBuiltinName(name));
}

// The spans refer to constant arrays that last as long as the program, so a caller may keep them.
std::span<const std::string_view> posixBuiltinNames() { return kPosixBuiltinNames; }
std::span<const std::string_view> coprocBuiltinNames() { return kCoprocBuiltinNames; }
std::span<const std::string_view> extendedBuiltinNames() { return kExtendedBuiltinNames; }

Token scanWord(Lexer& lx) {
  Token t = startToken(lx, tkName);
  std::string_view w = takeIdent(lx);
  TokenKind k = classifyWord(lx, w);
  // All built-ins share one kind, so the name has to travel in the payload. A keyword needs none,
  // as its kind identifies it.
  if (k == tkBuiltin) {
    t.kind = tkBuiltin;
    t.payload.assign(w);
    return t;
  }
  if (k != tkEof) {
    t.kind = k;
    return t;
  }
  t.payload.assign(w);
  // Takes the "!" but not the "(": "m!(x)" gives tkMacroCall m, then tkLParen. Both bytes are
  // needed, so "a!=b" stays a name followed by tkNe.
  if (isDorrikFamily(lx.dialect) && peekByte(lx) == '!' && peekByte(lx, 1) == '(') {
    advanceInLine(lx, 1);
    t.kind = tkMacroCall;
  } else if (peekByte(lx) == '(') {
    // The parenthesis must touch the name, as AWK asks of calls to user functions: "f(x)" gives
    // tkFuncName, "f (x)" gives tkName.
    t.kind = tkFuncName;
  }
  return t;
}

Token scanColonDirective(Lexer& lx) {
  Token t = startToken(lx, tkEof);
  // The word has to follow ":>" at once; no blanks are skipped here, unlike in the hash form, so
  // ":> def" is an unknown directive.
  advanceInLine(lx, 2);
  std::string_view word = takeIdent(lx);
  TokenKind k = directiveKind(word);
  // directiveKind knows "trait" and "impl" in every dialect, so the limit to dorrik is applied
  // here, with the same message as for an unknown word.
  if (k == tkEof || ((k == tkTrait || k == tkImpl) && !isDorrikOnly(lx.dialect))) {
    std::string reason = "unknown dorrikin directive ':>";
    reason.append(word).append("'");
    err(lx, reason);
  }
  t.kind = k;
  completeDirective(lx, t, ":>");
  return t;
}

Token scanHashDirective(Lexer& lx) {
  Token t = startToken(lx, tkEof);
  // Passes the "#{." that beginsHashDirective has matched. The closing ".}" is not read here:
  // scanOperator returns it later as tkDirectiveClose, after the directive's arguments.
  advanceInLine(lx, 3);
  while (peekByte(lx) == ' ' || peekByte(lx) == '\t') advanceInLine(lx, 1);
  std::string_view word = takeIdent(lx);
  TokenKind k = directiveKind(word);
  if ((k == tkTrait || k == tkImpl) && !isDorrikOnly(lx.dialect)) {
    std::string reason = "unknown dorrik directive '#{. ";
    reason.append(word).append(" .}'");
    err(lx, reason);
  }
  // Reached in the extended dialects alone: in the others beginsHashDirective lets just
  // "wasm_export" and "cmd" through, and both are in the table.
  if (k == tkEof) {
    std::string reason = "unknown directive '#{. ";
    reason.append(word).append(" .}'");
    err(lx, reason);
  }
  t.kind = k;
  completeDirective(lx, t, "#{.");
  return t;
}

Token scanOperator(Lexer& lx) {
  Token t = startToken(lx, tkEof);
  const Dialect d = lx.dialect;
  const char c = peekByte(lx);
  // peekByte gives NUL past the end, so an operator in the last byte of the source needs no check.
  const char c1 = peekByte(lx, 1);
  // Within a case the longer operators are tested first, or "!=" would come out as "!" and "=".
  // Where an operator is missing from a dialect, its bytes split: "->" is then tkMinus and tkGt.
  switch (c) {
    case '!':
      if (c1 == '=') return take(lx, t, tkNe, 2);
      if (c1 == '~') return take(lx, t, tkNotMatch, 2);
      return take(lx, t, tkNot, 1);
    case '$':
      return take(lx, t, tkDollar, 1);
    case '%':
      return c1 == '=' ? take(lx, t, tkPercentAssign, 2) : take(lx, t, tkPercent, 1);
    case '&':
      if (c1 == '&') return take(lx, t, tkAndAnd, 2);
      if (isDorrikFamily(d)) return take(lx, t, tkAmp, 1);
      // The "|" has already gone out as a tkPipe of its own, so the source byte before pos is
      // looked at to give "|&" its own message.
      if (isPosixDialect(d) && lx.pos > 0 && lx.src[lx.pos - 1] == '|')
        err(lx,
            "'|&' (gawk coprocess operator) is not POSIX (PROJECT.md Section 3); use "
            "'cmd | getline' / 'print | cmd', or a temporary file");
      // err never returns, so control cannot run on into the next case.
      err(lx, "stray '&' - not a valid POSIX AWK token outside '&&'");
    case '(':
      return take(lx, t, tkLParen, 1);
    case ')':
      return take(lx, t, tkRParen, 1);
    case '*':
      // "**" and "**=" give the same kinds as "^" and "^=", so nothing after the lexer needs to
      // know both spellings.
      if (c1 == '*') {
        bool assign = peekByte(lx, 2) == '=';
        if (isPosixDialect(d))
          err(lx, assign ? "'**=' is a gawk/nawk extension, not POSIX (PROJECT.md "
                           "Section 3); use '^='"
                         : "'**' is a gawk/nawk extension, not POSIX (PROJECT.md "
                           "Section 3); use '^'");
        return assign ? take(lx, t, tkPowerAssign, 3) : take(lx, t, tkPower, 2);
      }
      return c1 == '=' ? take(lx, t, tkStarAssign, 2) : take(lx, t, tkStar, 1);
    case '+':
      if (c1 == '+') return take(lx, t, tkIncr, 2);
      if (c1 == '=') return take(lx, t, tkPlusAssign, 2);
      return take(lx, t, tkPlus, 1);
    case ',':
      return take(lx, t, tkComma, 1);
    case '-':
      if (c1 == '-') return take(lx, t, tkDecr, 2);
      if (c1 == '=') return take(lx, t, tkMinusAssign, 2);
      if (c1 == '>' && isDorrikFamily(d)) return take(lx, t, tkArrow, 2);
      return take(lx, t, tkMinus, 1);
    case '.':
      // Tested before the dialect check, because ".}" may close a directive outside the dorrik
      // family too. A dot before a digit does not come here, as dispatchToken sends it to
      // scanNumber.
      if (c1 == '}' && dotCloseAllowed(lx)) return take(lx, t, tkDirectiveClose, 2);
      if (!isDorrikFamily(d)) unexpectedChar(lx, c);
      // Three bytes are looked at so that "1..<5" gives 1, tkDotDotLt and 5; with two it would be
      // tkDotDot and a separate tkLt.
      if (c1 == '.')
        return peekByte(lx, 2) == '<' ? take(lx, t, tkDotDotLt, 3) : take(lx, t, tkDotDot, 2);
      return take(lx, t, tkDot, 1);
    case ':':
      return take(lx, t, tkColon, 1);
    case ';':
      return take(lx, t, tkSemicolon, 1);
    case '<':
      return c1 == '=' ? take(lx, t, tkLe, 2) : take(lx, t, tkLt, 1);
    case '=':
      return c1 == '=' ? take(lx, t, tkEq, 2) : take(lx, t, tkAssign, 1);
    case '>':
      if (c1 == '>') return take(lx, t, tkAppend, 2);
      if (c1 == '=') return take(lx, t, tkGe, 2);
      return take(lx, t, tkGt, 1);
    case '?':
      return take(lx, t, tkQuestion, 1);
    case '@':
      return scanAtForm(lx);
    case '[':
      return take(lx, t, tkLBracket, 1);
    case ']':
      return take(lx, t, tkRBracket, 1);
    case '^':
      return c1 == '=' ? take(lx, t, tkPowerAssign, 2) : take(lx, t, tkPower, 1);
    case '`':
      if (isDorrikOnly(d)) return take(lx, t, tkBacktick, 1);
      unexpectedChar(lx, c);
    case '{':
      return take(lx, t, tkLBrace, 1);
    case '}':
      return take(lx, t, tkRBrace, 1);
    case '~':
      return take(lx, t, tkMatch, 1);
    case '|':
      if (c1 == '|') return take(lx, t, tkOrOr, 2);
      // In the other dialects "|>" is read as tkPipe followed by tkGt.
      if (c1 == '>' && isDorrikFamily(d)) return take(lx, t, tkPipeArrow, 2);
      return take(lx, t, tkPipe, 1);
    default:
      // Bytes that no case claims stop here, such as a backslash that continues no line.
      unexpectedChar(lx, c);
  }
}

}  // namespace ombrix
