// The C emitter's entry: refusal checks, the run context and state, the
// analyses, then the sections of the unit in their fixed order.
#include "codegen/c/program/generate_c.hpp"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "codegen/c/analysis/c_analysis.hpp"
#include "codegen/c/analysis/c_native.hpp"
#include "codegen/c/analysis/c_regex_link.hpp"
#include "codegen/c/calls/c_builtins.hpp"
#include "codegen/c/calls/c_calls.hpp"
#include "codegen/c/cemit_state.hpp"
#include "codegen/c/loops/c_loops.hpp"
#include "codegen/c/program/c_decls.hpp"
#include "codegen/c/program/c_skeleton.hpp"
#include "codegen/common/trace_switch.hpp"
#include "frontend/analysis/builtin_shadow.hpp"
#include "frontend/analysis/special_array_params.hpp"
#include "frontend/analysis/yield_analysis.hpp"
#include "frontend/registry/builtin_registry.hpp"
#include "frontend/tree/ast_walk.hpp"

namespace ombrix {

const std::vector<std::string>& cemitSupportedBuiltins() {
  static const std::vector<std::string> list = withIntTypeAndBitBuiltins({
      "length",
      "substr",
      "index",
      "toupper",
      "tolower",
      "int",
      "sqrt",
      "sin",
      "cos",
      "exp",
      "log",
      "atan2",
      "sprintf",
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
      "regex",
      "is_empty",
      "contains",
      "index_of",
      "is_subset",
      "exists_path",
      "keys",
      "values",
      "items",
      "clone",
      "sort",
      "reverse",
      "merge",
      "extend",
      "slice",
      "union",
      "intersection",
      "difference",
      "enqueue",
      "dequeue",
      "peek_front",
      "push_front",
      "pop_front",
      "peek_back",
      "pop_back",
      "get_path",
      "set_path",
      "delete_path",
      "Length",
      "IsEmpty",
      "Contains",
      "IndexOf",
      "IsSubset",
      "ExistsPath",
      "Keys",
      "Values",
      "Items",
      "Clone",
      "Sort",
      "Reverse",
      "Merge",
      "Extend",
      "Slice",
      "Union",
      "Intersection",
      "Difference",
      "Enqueue",
      "Dequeue",
      "PeekFront",
      "PushFront",
      "PopFront",
      "PeekBack",
      "PopBack",
      "GetPath",
      "SetPath",
      "DeletePath",
      "JsonStringify",
      "JsonParse",
      "_json_native_parse",
      "_json_native_stringify",
      "Fields",
      "StructFields",
      "StructType",
      "TypeName",
      "EnumInfo",
      "MakeEnum",
      "CollectionInfo",
      "MakeCollection",
      "_str_scan_class",
      "_str_index_from",
      "_str_prefix_at",
      "_str_starts_with",
      "_str_ends_with",
      "_utf8_valid",
      "_utf8_invalid_at",
      "_utf8_sanitize",
      "_utf8_rune_len",
      "_utf8_rune_substr",
      "_utf8_rune_index",
      "_utf8_rune_width",
      "_utf8_rune_code",
      "_utf8_chr",
      "_utf8_case",
      "GetField",
      "SetField",
      "MakeStruct",
      "__intent_copy",
      "__intent_set_path",
      "ValueList",
      "ValueDict",
      "ValuePush",
      "ValueSetPath",
      "ValueCOWCopies",
      "ValueCOWReset",
      "map",
      "filter",
      "reduce",
      "find",
      "is_some",
      "is_none",
      "is_ok",
      "is_err",
      "unwrap",
      "unwrap_or",
      "ok_or",
      "and_then",
      "map_err",
      "bytes",
      "Bytes",
      "to_str",
      "bytes_parse_int",
      "bytes_parse_dec1",
      "mmap",
      "str",
      "bool",
      "send",
      "recv",
      "Channel",
      "Close",
      "CanRecv",
      "CanSend",
      "Select",
      "is_alive",
      "exit_code",
      "cancel",
      "kill",
      "recv_timeout",
      "try_recv",
      "try_send",
      "Capacity",
      "dk_hatch_actor_spawn",
      "_crypto_sha256",
      "_crypto_sha256_hex",
      "_crypto_sha512",
      "_crypto_sha512_hex",
      "_crypto_md5",
      "_crypto_md5_hex",
      "_crypto_sha256_file",
      "_crypto_hmac_sha256",
      "_crypto_hmac_sha256_hex",
      "_crypto_ct_equal",
      "_crypto_random_bytes",
      "_crypto_random_hex",
      "_crypto_bytes_hex",
      "_crypto_ed25519_keypair",
      "_crypto_ed25519_sign",
      "_crypto_ed25519_verify",
      "_crypto_ecdsa_keypair",
      "_crypto_ecdsa_sign",
      "_crypto_ecdsa_verify",
      "_crypto_ecdsa_compress",
      "_crypto_ecdsa_decompress",
      "_crypto_libressl_sha256_hex",
      "_crypto_rsa_generate",
      "_crypto_rsa_sign",
      "_crypto_rsa_verify",
      "_crypto_rsa_import_priv",
      "_crypto_rsa_import_pub",
      "_crypto_pbkdf2_hmac_sha256",
      "_crypto_x25519",
      "_crypto_chacha20poly1305_seal",
      "_crypto_chacha20poly1305_open",
      "_crypto_bcrypt_hash",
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
      "bn_to_str",
      "_db_open",
      "_db_open_result",
      "_db_close",
      "_db_exec",
      "_db_query",
      "_db_last_insert_rowid",
      "_db_changes",
      "_db_errmsg",
      "_db_errcode",
      "_xz_decompress",
      "_zstd_decompress",
      "_bzip2_decompress",
      "_vec_splat",
      "_vec_expect",
      "_vec_with",
      "_vec_lane",
      "_vec_lanes",
      "_vec_bin",
      "_vec_cmp",
      "_vec_un",
      "_vec_select",
      "_vec_reduce",
      "_vec_load",
      "_vec_store",
      "_tempfile_mkstemp",
      "_tempfile_mkdtemp",
      "_tempfile_remove",
      "_tempfile_get_mode",
      "_tempfile_exists",
      "_tempfile_register",
      "_tempfile_unregister",
      "_tempfile_cleanup_all",
      "_time_now",
      "_assert_fail",
      "coproc_open",
      "coproc_spawn",
      "coproc_write",
      "coproc_read",
      "coproc_read_err",
      "coproc_read_all",
      "coproc_read_deadline",
      "coproc_timed_out",
      "coproc_kill",
      "coproc_close",
      "pipe_safe",
      "dk_native_coproc_spawn",
      "dk_native_coproc_spawn_argv",
      "dk_native_coproc_spawn_argv_opts",
      "dk_native_coproc_wait",
      "dk_native_coproc_exec_argv",
      "dk_native_coproc_exec_argv_opts",
      "dk_native_coproc_write",
      "dk_native_coproc_read",
      "dk_native_coproc_read_err",
      "dk_native_coproc_read_all",
      "dk_native_coproc_read_deadline",
      "dk_native_coproc_timed_out",
      "dk_native_coproc_kill",
      "dk_native_coproc_close",
      "dk_native_net_listen",
      "dk_native_net_accept",
      "dk_native_net_read",
      "dk_native_net_write",
      "dk_native_net_close",
      "dk_native_net_dup_fd",
      "dk_native_net_fd",
      "dk_native_net_port",
      "dk_native_net_host",
      "dk_native_net_peer_host",
      "dk_native_net_read_status",
      "dk_native_net_is_open",
      "dk_native_net_poll",
      "dk_native_net_connect",
      "dk_native_net_resolve",
      "dk_native_net_last_error",
      "dk_native_net_unix_listen",
      "dk_native_net_unix_connect",
      "dk_native_net_unix_accept",
      "dk_native_net_unix_close",
      "dk_native_net_unix_unlink",
      "dk_native_net_unix_path",
      "dk_native_net_route_set",
      "dk_native_net_route_clear",
      "dk_native_net_http_fast",
      "dk_native_reactor_open",
      "dk_native_reactor_ctl",
      "dk_native_reactor_wait",
      "dk_native_reactor_close",
      "dk_native_reactor_backend",
      "dk_native_udp_open",
      "dk_native_udp_bind",
      "dk_native_udp_sendto",
      "dk_native_udp_recvfrom",
      "dk_native_udp_setsockopt",
      "dk_native_udp_close",
      "dk_native_udp_port",
      "dk_native_udp_last_addr",
      "dk_native_udp_last_port",
      "dk_native_udp_last_recv_status",
      "dk_native_tls_connect",
      "dk_native_tls_read",
      "dk_native_tls_write",
      "dk_native_tls_server_ctx",
      "dk_native_tls_accept",
      "dk_native_tls_close",
      "dk_native_tls_backend",
      "dk_native_tls_error",
      "dk_native_tls_info",
      "dk_native_tls_read_timeout",
      "dk_native_tls_timed_out",
      "dk_native_tls_accept_nb",
      "dk_native_tls_handshake_nb",
      "dk_native_tls_read_nb",
      "dk_native_tls_write_nb",
      "dk_native_tls_last_status",
      "dk_native_tls_last_count",
      "have",
      "dk_native_os_getcwd",
      "dk_native_os_getpid",
      "dk_native_os_hostname",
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
      "dk_native_fs_stat",
      "dk_native_fs_read_dir",
      "dk_native_fs_file_size",
      "dk_native_fs_rename",
      "dk_native_fs_chmod",
      "dk_native_fs_readlink",
      "dk_native_fs_symlink",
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
      "dk_native_fs_last_error",
      "dk_native_io_write",
      "dk_native_io_write_stdout",
      "dk_native_io_write_stderr",
      "dk_native_io_isatty",
      "dk_native_io_read",
      "dk_native_io_seek",
      "dk_native_io_flush",
      "dk_native_io_open",
      "dk_native_io_close",
      "dk_native_io_last_error",
  });
  return list;
}

namespace {
std::atomic<bool> gForDefaultRun{false};
std::atomic<bool> gOperandsAssignFree{false};
}  // namespace

void setCEmitForDefaultRun(bool on) { gForDefaultRun.store(on); }
bool cemitForDefaultRun() { return gForDefaultRun.load(); }
void setCEmitOperandsAssignFree(bool on) { gOperandsAssignFree.store(on); }
bool cemitOperandsAssignFree() { return gOperandsAssignFree.load(); }

bool cemitTraceOn() { return traceProbesWanted(); }

std::string generateC(const Node* program, const AnalysisResult& analysis, bool reactor,
                      bool strictParagraphSplit, const std::vector<std::string>& programSources,
                      const std::string& fieldSep,
                      const std::vector<std::pair<std::string, std::string>>& cliAssigns,
                      Dialect dialect, const std::vector<std::string>& wasmExportSpecs,
                      bool rawArgs) {
  // The emitter's state is process-wide: one run at a time.
  static std::mutex runLock;
  std::lock_guard<std::mutex> hold(runLock);
  if (!program || program->kind() != nkProgram) throw CEmitUnsupported("expected nkProgram");
  CEmitState& st = cemitState();
  cemitFreshState();
  st.usesArenas = programUsesArenas(program);
  checkBuiltinShadowing(const_cast<Node*>(program), dialect);
  if (stacklessMode != smOff && usesCoop(program)) {
    YieldInfo facts = analysis.yieldAnalyzed ? analysis.yieldInfo : analyzeYields(program);
    std::string reason;
    if (!facts.externYielders.empty()) {
      std::vector<std::string> names(facts.externYielders.begin(), facts.externYielders.end());
      std::sort(names.begin(), names.end());
      reason = "yields across a C extern FFI frame in ";
      for (size_t i = 0; i < names.size(); ++i) reason += (i ? ", " : "") + names[i];
    }
    if (reason.empty()) {
      if (reactor || !fieldSep.empty() || !cliAssigns.empty()) {
        reason = "the stackless program has no reactor/-F/-v entry";
      } else {
        try {
          return generateStacklessC(program, facts);
        } catch (const StacklessError& e) {
          reason = e.what();
        }
      }
    }
    if (stacklessMode == smForce) throw CEmitUnsupported("--stackless: " + reason);
    if (!facts.externYielders.empty())
      throw CEmitUnsupported("coop code that " + reason +
                             " needs the stackful coroutine carrier, which exists only under "
                             "--interp (run it with --interp, or keep the extern calls out of "
                             "the coroutines)");
    // The ordinary emission below has no coroutine carrier either.
    throw CEmitUnsupported("--stackless: " + reason);
  }
  // The checks below depend on the dialect.
  st.dialect = dialect;
  cemitCheckLoopControl(program, 0);
  cemitCheckFuncRefValues(program);
  cemitCheckNativeBuiltins(program, analysis);

  CEmitCtx ctx;
  ctx.program = NodeRef(const_cast<Node*>(program));
  ctx.analysis = analysis;
  bindSpecialArrayParams(ctx.analysis, program);
  ctx.reactor = reactor;
  ctx.traceProbes = cemitTraceOn();
  ctx.strictParagraphSplit = strictParagraphSplit;
  ctx.rawArgs = rawArgs;
  ctx.programSources = programSources;
  ctx.fieldSep = fieldSep;
  ctx.cliAssigns = cliAssigns;
  ctx.wasmExportSpecs = wasmExportSpecs;
  inferGlobalIntSlots(ctx.analysis);
  holdBoolLetsAsInts(program, ctx.analysis);
  st.dialect = dialect;
  cgenResetState(ctx);
  for (const auto& [name, value] : ctx.cliAssigns) st.cliAssignNames.insert(name);
  checkFloatBindings(program, ctx.analysis);
  cgenRegisterStructFinals(ctx);
  cgenAssignSlots(ctx);
  st.refSlotIntGlobals = collectRefSlotIntGlobals(program, ctx.analysis, ctx.userFuncDefs);
  cgenEmitRules(ctx);

  std::string unit = cgenPrologue(ctx);
  unit += cgenDynlibSection(program, ctx.analysis);
  unit += cgenExternBlock(ctx);
  unit += kProgramPartMark;
  for (bool inlinePass : {true, false})
    for (const auto& [name, fn] : ctx.funcDefOrder)
      if (ctx.analysis.inlineFuncs.contains(name) == inlinePass)
        ctx.funcTexts.push_back(cgenEmitFunction(ctx, name, fn.get()));
  std::string dispatcher;
  if (st.hasSignalRules)
    dispatcher =
        cemitSignalDispatcher(program, ctx.analysis, ctx.varSlots, ctx.arrSlots, ctx.userFuncDefs);
  if (st.usesAutovec) unit += cgenI64SafeHelpers();
  // Before the prototypes and the closures are written: a closure in an
  // action a worker copies gets its C function and prototype too.
  std::string hatchSection = cgenHatchWorkers(ctx);
  unit += cgenPrototypes(ctx);
  unit += cgenDynopHelpers(ctx.analysis);
  unit += cgenNativeGlobals(ctx);
  unit += cgenRecGuardDecls(ctx.recGuardFuncs);
  unit += cgenCapNarrowingDecls();
  unit += operandFlagSection();
  for (const std::string& f : ctx.funcTexts) unit += f + "\n";
  unit += dispatcher;
  for (const std::string& c : st.lambdaProcDefs) unit += c + "\n";
  unit += hatchSection;
  unit += cgenWasmExports(ctx);
  if (reactor)
    cgenReactorInit(ctx, unit);
  else
    cgenMain(ctx, unit);
  const size_t programPart = unit.find(kProgramPartMark);
  if (unitNeedsRegexEngine(ctx, std::string_view(unit).substr(programPart))) {
    constexpr std::string_view kInit = "  ombrix_rt_init();\n";
    const size_t at = unit.rfind(kInit);
    if (at == std::string::npos || at < programPart)
      throw std::logic_error("C emitter: the unit has no runtime start");
    unit.insert(at + kInit.size(), kRegexEngineLinkCall);
  }
  return unit;
}

void cemitModuleInit() {
  std::vector<std::string> problems = checkEmitCSupport(cemitSupportedBuiltins());
  if (problems.empty()) return;
  std::string msg = "builtin registry / CEmitSupportedBuiltins drift:\n  ";
  for (size_t i = 0; i < problems.size(); ++i) msg += (i ? "\n  " : "") + problems[i];
  throw std::logic_error(msg);
}

}  // namespace ombrix
