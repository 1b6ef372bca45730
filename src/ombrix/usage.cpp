// The usage text as a table of lines; the traced build swaps line 17.
#include "usage.hpp"

#include <cstring>

namespace ombrix {

namespace {

const char* const kUsageLines[] = {
    "usage: ombrix [-F fs] [-v var=value] [-o outfile] [--dialect posix|kelso|dorrik] [--posix|-P] "
    "[--ffi-mode direct|coupler] [--actor|--actor-json] [--lint] [--fix] [--fix-stdout] [--stdout] "
    "[--test] [--mutate] [--interp] [--release] [--trace] [--bundle] [--emit-c] [--emit-c-reactor] "
    "[--emit-ts [out.ts]] [--ts-target bun|node|deno|web] [--emit-abi] [--emit-lib] "
    "[--target native|wasm32-wasi|wasm32-freestanding] [--wasm-export FNS] "
    "[--certifiable|--safety-critical|--assertable] [--profile "
    "certifiable|safety-critical|assertable] "
    "[--doc] [--repl] [--theme dark|light|none] [--edit-mode vi|emacs|unset] "
    "[--dump-mode full|full-commented|replayable] [--raw-args] [--no-cache] "
    "[--stackless|--no-stackless] [-f progfile | 'prog'] [file ...]",
    "  --actor       Run the first namespace HATCH program as a long-lived stdio actor (CBOR "
    "frames)",
    "  --actor-json  Run the stdio actor with newline-delimited JSON frames",
    "  --lint        Print static lint warnings to stderr",
    "  --fix         Apply safe auto-fixes to source file(s) in place",
    "  --fix-stdout  Apply safe auto-fixes and emit corrected source to stdout (leaves source "
    "files "
    "unchanged)",
    "  --stdout      With --fix: emit corrected source to stdout instead of rewriting in place",
    "  --no-cache    Bypass compiled-program image cache (force fresh compile, do not store)",
    "  --stackless   Require stackless lowering of hatch coop + select in the compiled backends "
    "(error "
    "if the program cannot be lowered)",
    "  --no-stackless  Keep hatch coop + select on the stackful coroutine carrier (interp-only; "
    "default "
    "lowers them when the program allows it)",
    "  --bundle      Expand transitive :>inc/:>ninc dependencies into one .drk",
    "  --release     Use the optimized gcc/clang emit-C tier (default is already optimized; "
    "DORRIK_AOT_FAST=1 opts into tcc)",
    "  --fast-compile  Instant development build (-O0 / tcc when available, fast linker)",
    "  --compile     Compile emitted Nim to a native binary via nim c (reusing shared --nimcache)",
    "  --nimcache DIR  Override the shared Nim-AOT cache directory",
    "  --trace       Emit execution trace events (function-entry/return, rule-fire, stmt-exec) to "
    "stderr (also OMBRIX_TRACE=1 / DORRIK_TRACE=1)",
#ifdef OMBRIX_TRACED_BUILD
    "                Traced build (-d:ombrixTrace, ombrix-trace): compiled (nim-AOT / emit-C) and "
    "DTrace probes are active by default",
#else
    "                Interpreted: a runtime switch. COMPILED (nim-AOT / emit-C): the probes are "
    "compiled in only when --trace (or the env var) is set AT BUILD time, so an untraced build "
    "stays "
    "inlinable",
#endif
    "  --emit-ts [out.ts]  Emit a TypeScript module (stdin-driven); out.ts, -o FILE, or stdout",
    "  --ts-target T Host for --emit-ts: bun (default), node, deno, or web",
    "  --certifiable, --safety-critical, --assertable",
    "                Dorrik Certifiable / Safety-Critical Assurance Profile: import only audited "
    "std/* and std/cert/* modules (ERR_CERTIFIABLE_CAPABILITY otherwise)",
    "  --profile P   Dorrik Certifiable / Safety-Critical Assurance Profile: certifiable, "
    "safety-critical, or assertable (capability gate)",
    "  --target T    Build target: wasm32-wasi (or wasm), wasm32-freestanding, or native",
    "  --wasm-export FNS  Comma-separated function names to export from WASM",
    "  --doc         Generate and emit documentation (Markdown format)",
    "  --raw-args    Raw args mode: program owns all argv, -F/-v options are off, and var=value "
    "operands are plain ARGV entries",
};

static_assert(sizeof kUsageLines / sizeof kUsageLines[0] == 26, "the usage text has 26 lines");

}  // namespace

bool printUsage(std::FILE* stream) {
  for (const char* line : kUsageLines) {
    if (std::fputs(line, stream) == EOF || std::fputc('\n', stream) == EOF) return false;
  }
  return std::fflush(stream) != EOF;
}

}  // namespace ombrix
