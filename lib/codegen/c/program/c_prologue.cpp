// The first text of every unit (banner, headers, trace probes, control
// globals, range flags) and the runtime declaration block, which comes from
// the same table as the installed ombrix_rt.h.
#include "codegen/c/c_names.hpp"
#include "codegen/c/cemit_state.hpp"
#include "codegen/c/program/c_decls.hpp"
#include "codegen/c/program/c_skeleton.hpp"
#include "runtime/abi/core/abi_decls.hpp"

namespace ombrix {

namespace {

// The trace-probe header every ordinary unit carries.
constexpr const char* kTraceProbes =
    R"(/* Trace probes of compiled programs: static tracepoints where the platform
 * has them, and a standard-error trace switched on at run time. */
/*
 * lib/runtime/dtrace_probes.h: DTrace / SystemTap USDT static tracepoints for
 * the BSDs, macOS, Illumos/Solaris and Linux, plus a standard-error trace
 * fallback switched on by --trace or OMBRIX_TRACE=1. Provider: ombrix (or
 * dorrik). Probes: function-entry(const char *fn_name, const char *file, int
 * line), function-return(const char *fn_name, const char *file, int line),
 * rule-fire(const char *rule_kind, long nr, const char *file, int line),
 * stmt-exec(const char *stmt_kind, const char *file, int line).
 */

#ifndef OMBRIX_DTRACE_PROBES_H
#define OMBRIX_DTRACE_PROBES_H

#include <stdio.h>
#include <stdlib.h>

#if defined(OMBRIX_WITH_USDT) && (defined(__FreeBSD__) || defined(__NetBSD__) || defined(__APPLE__) || defined(__sun) || defined(__linux__))
#  if __has_include(<sys/sdt.h>)
#    include <sys/sdt.h>
#    define OMBRIX_HAVE_SDT 1
#  endif
#endif

#ifdef OMBRIX_HAVE_SDT
#  define OMBRIX_DTRACE_FUNC_ENTRY(fn, file, line) \
     DTRACE_PROBE3(ombrix, function__entry, (fn), (file), (line))
#  define OMBRIX_DTRACE_FUNC_RETURN(fn, file, line) \
     DTRACE_PROBE3(ombrix, function__return, (fn), (file), (line))
#  define OMBRIX_DTRACE_RULE_FIRE(kind, nr, file, line) \
     DTRACE_PROBE4(ombrix, rule__fire, (kind), (nr), (file), (line))
#  define OMBRIX_DTRACE_STMT_EXEC(kind, file, line) \
     DTRACE_PROBE3(ombrix, stmt__exec, (kind), (file), (line))
#else
#  define OMBRIX_DTRACE_FUNC_ENTRY(fn, file, line)  do { } while (0)
#  define OMBRIX_DTRACE_FUNC_RETURN(fn, file, line) do { } while (0)
#  define OMBRIX_DTRACE_RULE_FIRE(kind, nr, file, line) do { } while (0)
#  define OMBRIX_DTRACE_STMT_EXEC(kind, file, line) do { } while (0)
#endif

static int _ombrix_trace_state = -1;

/* Not every unit calls every probe. */
static void ombrix_trace_func_entry(const char *fn, const char *file, int line) __attribute__((unused));
static void ombrix_trace_func_return(const char *fn, const char *file, int line) __attribute__((unused));
static void ombrix_trace_rule_fire(const char *kind, long nr, const char *file, int line) __attribute__((unused));

static inline int ombrix_trace_enabled(void) {
  if (_ombrix_trace_state < 0) {
    /* Either switch set to exactly "1" turns tracing on. */
    const char *o = getenv("OMBRIX_TRACE");
    const char *d = getenv("DORRIK_TRACE");
    _ombrix_trace_state = ((o && o[0] == '1' && !o[1]) || (d && d[0] == '1' && !d[1])) ? 1 : 0;
  }
  return _ombrix_trace_state;
}

#if !defined(OMBRIX_WASI) && !defined(OMBRIX_WASM_FREESTANDING)
void ombrix_trace_rule(const char *kind, const char *file, int line);
/* The runtime keeps the calls under way: an exit, a next or an error that
 * leaves them still writes their return lines. */
void ombrix_trace_enter(const char *fn, const char *file, int line);
void ombrix_trace_leave(void);
int ombrix_trace_depth(void);
void ombrix_trace_unwind(int);
#endif

static inline void ombrix_trace_func_entry(const char *fn, const char *file, int line) {
  OMBRIX_DTRACE_FUNC_ENTRY(fn, file, line);
  if (__builtin_expect(ombrix_trace_enabled(), 0)) {
#if !defined(OMBRIX_WASI) && !defined(OMBRIX_WASM_FREESTANDING)
    ombrix_trace_enter(fn, file, line);
#else
    fprintf(stderr, "[TRACE] -> %s (%s:%d)\n", fn ? fn : "?", (file && *file) ? file : "<input>", line);
#endif
  }
}

static inline void ombrix_trace_func_return(const char *fn, const char *file, int line) {
  OMBRIX_DTRACE_FUNC_RETURN(fn, file, line);
  if (__builtin_expect(ombrix_trace_enabled(), 0)) {
#if !defined(OMBRIX_WASI) && !defined(OMBRIX_WASM_FREESTANDING)
    ombrix_trace_leave();
#else
    fprintf(stderr, "[TRACE] <- %s (%s:%d)\n", fn ? fn : "?", (file && *file) ? file : "<input>", line);
#endif
  }
}

static inline void ombrix_trace_rule_fire(const char *kind, long nr, const char *file, int line) {
  OMBRIX_DTRACE_RULE_FIRE(kind, nr, file, line);
  if (__builtin_expect(ombrix_trace_enabled(), 0)) {
#if !defined(OMBRIX_WASI) && !defined(OMBRIX_WASM_FREESTANDING)
    ombrix_trace_rule(kind ? kind : "rule", (file && *file) ? file : "<input>", line);
#else
    fprintf(stderr, "[TRACE] rule %s NR=%ld (%s:%d)\n", kind ? kind : "rule", nr, (file && *file) ? file : "<input>", line);
#endif
  }
}

#endif /* OMBRIX_DTRACE_PROBES_H */
)";

// A WebAssembly build computes every power with the runtime's pow, which
// rounds as the native tiers' C library does (wasi-libc's may not).
constexpr const char* kWasmPow =
    "#if defined(OMBRIX_WASI) || defined(OMBRIX_WASM_FREESTANDING)\n"
    "double ombrix_num_pow(double, double);\n#define pow ombrix_num_pow\n#endif\n";

}  // namespace

std::string cgenPrologue(const CEmitCtx& ctx) {
  const CEmitState& st = cemitState();
  // Each hatch thread has a run state of its own.
  auto unitVar = [&](std::string_view type, const std::string& name) {
    if (st.hasThreadHatch) return cThreadLocalDecl("", type, name, " = 0");
    return "static " + std::string(type) + " " + name + " = 0;\n";
  };
  std::string s;
  // Before any header: the POSIX and common declarations the unit calls
  // (setenv, dlopen ...), which a strict -std=c11 build would otherwise hide.
  // Then the mark of labels and helpers a unit may leave unused (the
  // epilogue of a function that never returns early), which tcc does not
  // take on a label.
  const char* features =
      "#ifndef _DEFAULT_SOURCE\n#define _DEFAULT_SOURCE 1\n#endif\n"
      "#if defined(__GNUC__) && !defined(__TINYC__)\n#define OMBRIX_MAYBE_UNUSED "
      "__attribute__((unused))\n"
      "#else\n#define OMBRIX_MAYBE_UNUSED\n#endif\n";
  if (ctx.reactor) {
    s += "/* generated by ombrix --emit-c-reactor */\n";
    s += features;
    s += "#include <math.h>\n#include <stdio.h>\n#include <stdlib.h>\n#include <string.h>\n";
    s += kWasmPow;
    s += unitVar("int", "_awk_exit_code");
    s += "extern void exit(int);\n";
    // exit in BEGIN or an export ends the host: the runtime's outputs are
    // closed first (the thread's runtime state is gone by the time atexit
    // handlers run).
    s += "static void _awk_reactor_shutdown(void);\n";
    s += "static void _awk_reactor_exit(int c) {\n  _awk_reactor_shutdown();\n  (exit)(c);\n}\n";
    s += "#define exit(c) _awk_reactor_exit(c)\n";
    // exit ends the host and next is refused here: no flag to test.
    s += "#define OMBRIX_UCALL(call) (call)\n#define OMBRIX_UCALL_V(call) (call)\n";
    s += "#ifndef __wasm__\n#define export_name(x) visibility(\"default\")\n#endif\n";
  } else {
    s += "/* generated by ombrix --emit-c (slice 6b) */\n";
    s += features;
    s += "#if defined(OMBRIX_WASI) || defined(OMBRIX_WASM_FREESTANDING)\n";
    s += "#include <math.h>\n#include <stdio.h>\n#include <stdlib.h>\n#include <string.h>\n";
    s += "#include \"ombrix_rt.h\"\n";
    s += kWasmPow;
    for (const char* probe :
         {"BEGIN_START()", "BEGIN_DONE()", "END_START()", "END_DONE()", "RECORD(nr, nf, fn)",
          "RULE_FIRE(pat, nr, f, l)", "FUNC_ENTRY(fn, f, l)", "FUNC_RETURN(fn)",
          "GC_SWEEP(freed, kept)", "SANDBOX_CALL_START(mod, fn)", "SANDBOX_CALL_DONE(mod, fn, rc)",
          "HATCH_SPAWN(ns, id)", "CHAN_SEND(id)", "CHAN_RECV(id)"}) {
      s += "#define OMBRIX_DTRACE_";
      s += probe;
      s += " do {} while (0)\n";
    }
    s += "#else\n";
    s += "#include <math.h>\n#include <setjmp.h>\n#include <stdio.h>\n#include <stdlib.h>\n"
         "#include <string.h>\n";
    s += "#ifndef OMBRIX_DTRACE_PROBES_H\n";
    s += kTraceProbes;
    s += "\n#endif\n#endif\n";
    s += "#ifndef __wasm__\n#define export_name(x) visibility(\"default\")\n#endif\n";
    s += cgenControlMacros(st.hasThreadHatch);
    s += unitVar("int", "_awk_exit_code");
    s += unitVar("volatile int", "_awk_in_end");
  }
  for (int i = 0; i < ctx.rangeRuleCount; ++i)
    s += unitVar("int", "_awk_range_active_" + std::to_string(i));
  if (!ctx.program->libraries().empty()) {
    s += "extern double ombrix_lib_have(int, int);\n";
    s += "extern void ombrix_lib_require(const char*, const char*);\n";
    s += "extern void* ombrix_lib_sym(const char*, const char*, const char*);\n";
  }
  return s;
}

namespace {

std::string renderRun(AbiTemplate t, bool hasStructFinals = false) {
  const CEmitState& st = cemitState();
  AbiBlockInputs in;
  in.hasStructFinals = hasStructFinals;
  in.hasSignalRules = st.hasSignalRules;
  in.hasThreadHatch = st.hasThreadHatch;
  return renderAbiTemplate(t, in);
}

}  // namespace

std::string cgenExternCore(bool hasStructFinals) { return renderRun(atCore, hasStructFinals); }
std::string cgenExternScalars() { return renderRun(atScalars); }
std::string cgenExternArrays() { return renderRun(atArrays); }
std::string cgenExternServices() { return renderRun(atServices); }
std::string cgenExternOs() { return renderRun(atOs); }
std::string cgenExternStructs() { return renderRun(atStructs); }
std::string cgenExternCollections() { return renderRun(atCollections); }
std::string cgenExternPaths() { return renderRun(atPaths); }
std::string cgenExternText() { return renderRun(atText); }
std::string cgenExternLength() { return renderRun(atLength); }
std::string cgenExternTasks() { return renderRun(atTasks); }

std::string cgenExternBlock(const CEmitCtx& ctx) {
  // The entries added after the runs above come last, so that each run
  // keeps its own lines in its own order.
  return cgenExternCore(!ctx.structFinalLines.empty()) + cgenExternScalars() + cgenExternArrays() +
         cgenExternServices() + cgenExternOs() + cgenExternStructs() + cgenExternCollections() +
         cgenExternPaths() + cgenExternText() + cgenExternLength() + cgenExternTasks() +
         renderRun(atAdditions);
}

}  // namespace ombrix
