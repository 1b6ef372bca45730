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
#include "codegen/c/expr/c_expr_internal.hpp"
#include "codegen/c/loops/c_loops.hpp"
#include "codegen/c/program/c_decls.hpp"
#include "codegen/c/program/c_skeleton.hpp"
#include "codegen/common/trace_switch.hpp"
#include "frontend/analysis/builtin_shadow.hpp"
#include "frontend/analysis/length_order.hpp"
#include "frontend/analysis/special_array_params.hpp"
#include "frontend/analysis/yield_analysis.hpp"
#include "frontend/registry/builtin_registry.hpp"
#include "frontend/tree/ast_walk.hpp"

namespace ombrix {

// Builds the text of one C unit from a parsed program and holds the list of built-in names that
// emission accepts. A run goes in a fixed order under a process-wide lock: refusals, then either
// the stackless generator or the ordinary path, which refines its own copy of the analysis, emits
// the rules and functions and joins the sections into one string. Bodies are emitted before the
// text around them, because they fill the emitter state and context that later sections are
// rendered from. Two process-wide flags carry the default run's settings, and a check compares the
// name list with the built-in registry.
const std::vector<std::string>& cemitSupportedBuiltins() {
  // The numeric-result and string-result built-ins, then every other one.
  static const std::vector<std::string> list = [] {
    // Built on the first call and shared by later ones. The two stringBuiltinNames calls have to
    // give the same container, since the range takes its begin from one and its end from the
    // other.
    std::vector<std::string> v = numericBuiltinNames();
    v.insert(v.end(), stringBuiltinNames().begin(), stringBuiltinNames().end());
    for (const char* n : {"u64",
                          "uint",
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
                          "_utf8_sanitize",
                          "_utf8_rune_substr",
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
                          "send",
                          "recv",
                          "Close",
                          "Channel",
                          "cancel",
                          "kill",
                          "recv_timeout",
                          "try_recv",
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
                          "_crypto_random_bytes",
                          "_crypto_random_hex",
                          "_crypto_bytes_hex",
                          "_crypto_ed25519_keypair",
                          "_crypto_ed25519_sign",
                          "_crypto_ecdsa_keypair",
                          "_crypto_ecdsa_sign",
                          "_crypto_ecdsa_compress",
                          "_crypto_ecdsa_decompress",
                          "_crypto_libressl_sha256_hex",
                          "_crypto_rsa_generate",
                          "_crypto_rsa_sign",
                          "_crypto_rsa_import_priv",
                          "_crypto_rsa_import_pub",
                          "_crypto_pbkdf2_hmac_sha256",
                          "_crypto_x25519",
                          "_crypto_chacha20poly1305_seal",
                          "_crypto_chacha20poly1305_open",
                          "_crypto_bcrypt_hash",
                          "_db_open",
                          "_db_open_result",
                          "_db_query",
                          "_db_errmsg",
                          "coproc_write",
                          "coproc_kill",
                          "coproc_close",
                          "dk_native_coproc_write",
                          "dk_native_coproc_kill",
                          "dk_native_coproc_close",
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
                          "_assert_fail",
                          "dk_native_tls_accept_nb",
                          "dk_native_tls_handshake_nb",
                          "dk_native_tls_write_nb",
                          "dk_native_tls_last_count",
                          "have",
                          "dk_native_fs_stat",
                          "dk_native_fs_read_dir",
                          "dk_native_fs_symlink",
                          "dk_native_fs_last_error"})
      v.emplace_back(n);
    return v;
  }();
  return list;
}

namespace {
// Atomic because the setters and getters do not take generateC's lock. The value belongs to the
// process, not to a run: the last store holds until the next one, so whoever turns a flag on has
// to turn it off again.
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
  // Held until return or throw, on the stackless path as well. The mutex is not recursive, so
  // nothing called from here may enter generateC again.
  std::lock_guard<std::mutex> hold(runLock);
  if (!program || program->kind() != nkProgram) throw CEmitUnsupported("expected nkProgram");
  // Arrays here exist from the start: where length may make a name a
  // scalar before its first array use, the interpreter keeps the order.
  if (auto site = findLengthBeforeArrayUse(program, analysis))
    throw CEmitUnsupported(lengthBeforeUseMessage(*site));
  // The reference is taken before the state is renewed and used to the end of the run, so
  // cemitFreshState has to renew the object in place. usesArenas is set after it so that it
  // outlasts the renewal.
  CEmitState& st = cemitState();
  cemitFreshState();
  st.usesArenas = programUsesArenas(program);
  checkBuiltinShadowing(const_cast<Node*>(program), dialect);
  // Once entered, this branch does not reach the ordinary emission: it returns the stackless unit
  // or throws. A program without coop code skips it whatever the mode, even under smForce.
  if (stacklessMode != smOff && usesCoop(program)) {
    YieldInfo facts = analysis.yieldAnalyzed ? analysis.yieldInfo : analyzeYields(program);
    std::string reason;
    if (!facts.externYielders.empty()) {
      // A sorted copy keeps the message independent of the set's own order: yielders b and a are
      // reported as "a, b".
      std::vector<std::string> names(facts.externYielders.begin(), facts.externYielders.end());
      std::sort(names.begin(), names.end());
      reason = "yields across a C extern FFI frame in ";
      for (size_t i = 0; i < names.size(); ++i) reason += (i ? ", " : "") + names[i];
    }
    if (reason.empty()) {
      // The reason is still empty when no extern function yields. A reactor, a field separator or
      // a single -v assignment is enough to rule the stackless generator out before it is tried.
      if (reactor || !fieldSep.empty() || !cliAssigns.empty()) {
        reason = "the stackless program has no reactor/-F/-v entry";
      } else {
        try {
          return generateStacklessC(program, facts);
        } catch (const StacklessError& e) {
          // A StacklessError becomes the reason, so the caller sees the same CEmitUnsupported as
          // for the other refusals. Unrelated exceptions pass through unchanged.
          reason = e.what();
        }
      }
    }
    // Forced mode gets the short form for each reason. In other modes an extern yielder gets the
    // longer message, which names a way to run the program, and the remaining reasons share the
    // last throw.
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
  // From here on passes must be given ctx.analysis: the parameter lacks the special array bindings
  // and the integer decisions made below, and mixing the two could let sections disagree about a
  // name.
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
  // Comes after inferGlobalIntSlots, whose choices it may take back, and before cgenAssignSlots
  // and the emission, which need the final set.
  dropUnsafeInferredInts(program, ctx.analysis);
  checkFloatBindings(program, ctx.analysis);
  cgenRegisterStructFinals(ctx);
  cgenAssignSlots(ctx);
  st.refSlotIntGlobals = collectRefSlotIntGlobals(program, ctx.analysis, ctx.userFuncDefs);
  // Has to run before cgenPrologue, which declares the range flags: two range rules leave
  // rangeRuleCount at 2 and use _awk_range_active_0 and _awk_range_active_1. hasMainRules and the
  // three line lists are filled here too.
  cgenEmitRules(ctx);

  std::string unit = cgenPrologue(ctx);
  unit += cgenDynlibSection(program, ctx.analysis);
  unit += cgenExternBlock(ctx);
  unit += kProgramPartMark;
  // The first pass emits the functions in inlineFuncs, the second the rest, each in definition
  // order: f, g, h with g inline give g, f, h. The texts wait in funcTexts, because helpers and
  // prototypes have to stand ahead of them in the unit.
  for (bool inlinePass : {true, false})
    for (const auto& [name, fn] : ctx.funcDefOrder)
      if (ctx.analysis.inlineFuncs.contains(name) == inlinePass)
        ctx.funcTexts.push_back(cgenEmitFunction(ctx, name, fn.get()));
  std::string dispatcher;
  if (st.hasSignalRules)
    dispatcher =
        cemitSignalDispatcher(program, ctx.analysis, ctx.varSlots, ctx.arrSlots, ctx.userFuncDefs);
  // Tested this late so that the emission of rules, functions and the dispatcher has had its
  // chance to set the flag; the helpers still land ahead of the function bodies.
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
  // Follows the prototypes, so a function may call one defined further down, whatever order the
  // two passes gave.
  for (const std::string& f : ctx.funcTexts) unit += f + "\n";
  unit += dispatcher;
  for (const std::string& c : st.lambdaProcDefs) unit += c + "\n";
  unit += hatchSection;
  unit += cgenWasmExports(ctx);
  if (reactor)
    cgenReactorInit(ctx, unit);
  else
    cgenMain(ctx, unit);
  // The mark was appended above, so the search finds it. The regex test looks at the text from the
  // mark on, so that what the runtime's declaration block names is not taken for something the
  // program uses.
  const size_t programPart = unit.find(kProgramPartMark);
  if (unitNeedsRegexEngine(ctx, std::string_view(unit).substr(programPart))) {
    // Must match the line cgenMain or cgenReactorInit writes, down to the indent and newline. The
    // search goes backwards because the start function is the last section.
    constexpr std::string_view kInit = "  ombrix_rt_init();\n";
    const size_t at = unit.rfind(kInit);
    // A unit without this line is a fault inside the emitter, not a refusal of the program, hence
    // logic_error rather than CEmitUnsupported. A match ahead of the program part does not count.
    if (at == std::string::npos || at < programPart)
      throw std::logic_error("C emitter: the unit has no runtime start");
    // The line searched for is 20 characters long, so a match at offset 5000 puts the link call at
    // 5020, directly after the runtime start and before the next statement.
    unit.insert(at + kInit.size(), kRegexEngineLinkCall);
  }
  return unit;
}

// An empty problem list means that names and registry agree. Otherwise all problems go into one
// exception, so a single start shows the whole drift.
void cemitModuleInit() {
  std::vector<std::string> problems = checkEmitCSupport(cemitSupportedBuiltins());
  if (problems.empty()) return;
  std::string msg = "builtin registry / CEmitSupportedBuiltins drift:\n  ";
  for (size_t i = 0; i < problems.size(); ++i) msg += (i ? "\n  " : "") + problems[i];
  throw std::logic_error(msg);
}

}  // namespace ombrix
