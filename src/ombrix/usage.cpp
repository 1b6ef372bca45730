// The usage text, one text of lines; the traced build swaps line 17.
#include "usage.hpp"

#include <cstring>
#include <string_view>

namespace ombrix {

namespace {

// One text: a table of pointers to the lines was relocated data, written at
// every start.
constexpr char kUsage[] =
    "usage: ombrix [-F fs] [-v var=value] [-o outfile] [--dialect posix|kelso|dorrik] [--posix|-P] "
    "[--ffi-mode direct|coupler] [--actor|--actor-json] [--lint] [--fix] [--fix-stdout] [--stdout] "
    "[--test] [--mutate] [--interp] [--release] [--trace] [--bundle] [--emit-c] [--emit-c-reactor] "
    "[--emit-ts [out.ts]] [--ts-target bun|node|deno|web] [--emit-abi] [--emit-lib] "
    "[--target native|wasm32-wasi|wasm32-freestanding] [--wasm-export FNS] "
    "[--certifiable|--safety-critical|--assertable] [--profile "
    "certifiable|safety-critical|assertable] "
    "[--doc] [--repl] [--theme dark|light|none] [--edit-mode vi|emacs|unset] "
    "[--dump-mode full|full-commented|replayable] [--raw-args] [--no-cache] "
    "[--stackless|--no-stackless] [-f progfile | 'prog'] [file ...]\n"
    "  --actor       Run the first namespace HATCH program as a long-lived stdio actor (CBOR "
    "frames)\n"
    "  --actor-json  Run the stdio actor with newline-delimited JSON frames\n"
    "  --lint        Print static lint warnings to stderr\n"
    "  --fix         Apply safe auto-fixes to source file(s) in place\n"
    "  --fix-stdout  Apply safe auto-fixes and emit corrected source to stdout (leaves source "
    "files "
    "unchanged)\n"
    "  --stdout      With --fix: emit corrected source to stdout instead of rewriting in place\n"
    "  --no-cache    Bypass compiled-program image cache (force fresh compile, do not store)\n"
    "  --stackless   Require stackless lowering of hatch coop + select in the compiled backends "
    "(error "
    "if the program cannot be lowered)\n"
    "  --no-stackless  Keep hatch coop + select on the stackful coroutine carrier (interp-only; "
    "default "
    "lowers them when the program allows it)\n"
    "  --bundle      Expand transitive :>inc/:>ninc dependencies into one .drk\n"
    "  --release     Use the optimized gcc/clang emit-C tier (default is already optimized; "
    "DORRIK_AOT_FAST=1 opts into tcc)\n"
    "  --fast-compile  Instant development build (-O0 / tcc when available, fast linker)\n"
    "  --compile     Compile emitted Nim to a native binary via nim c (reusing shared --nimcache)\n"
    "  --nimcache DIR  Override the shared Nim-AOT cache directory\n"
    "  --trace       Emit execution trace events (function-entry/return, rule-fire, stmt-exec) to "
    "stderr (also OMBRIX_TRACE=1 / DORRIK_TRACE=1)\n"
#ifdef OMBRIX_TRACED_BUILD
    "                Traced build (-d:ombrixTrace, ombrix-trace): compiled (nim-AOT / emit-C) and "
    "DTrace probes are active by default\n"
#else
    "                Interpreted: a runtime switch. COMPILED (nim-AOT / emit-C): the probes are "
    "compiled in only when --trace (or the env var) is set AT BUILD time, so an untraced build "
    "stays "
    "inlinable\n"
#endif
    "  --emit-ts [out.ts]  Emit a TypeScript module (stdin-driven); out.ts, -o FILE, or stdout\n"
    "  --ts-target T Host for --emit-ts: bun (default), node, deno, or web\n"
    "  --certifiable, --safety-critical, --assertable\n"
    "                Dorrik Certifiable / Safety-Critical Assurance Profile: import only audited "
    "std/* and std/cert/* modules (ERR_CERTIFIABLE_CAPABILITY otherwise)\n"
    "  --profile P   Dorrik Certifiable / Safety-Critical Assurance Profile: certifiable, "
    "safety-critical, or assertable (capability gate)\n"
    "  --target T    Build target: wasm32-wasi (or wasm), wasm32-freestanding, or native\n"
    "  --wasm-export FNS  Comma-separated function names to export from WASM\n"
    "  --doc         Generate and emit documentation (Markdown format)\n"
    "  --raw-args    Raw args mode: program owns all argv, -F/-v options are off, and var=value "
    "operands are plain ARGV entries\n"
    "  --format      Print the program reformatted (only whitespace changes)\n"
    "  --highlight   Print the program in ANSI colours (--theme dark|light|none)\n"
    "  --lsp         Serve the language-server protocol on stdin/stdout (as ombrix-lsp)\n"
    "subcommands:\n"
    "  ombrix run prog.drk [file ...]   Run a program file (dorrik unless --dialect), starting "
    "from its cached image while its sources are unchanged\n"
    "  ombrix test prog.drk             Run the file's test blocks with the built-in test tool "
    "(-k word, --tag name, --test-format tap|json, --mutate)\n"
    "  ombrix build prog.drk            Store the program's image in the image cache; "
    "ombrix image prog.drk -o prog.dimg also writes it to the file\n"
    "  ombrix cache clear|gc            Remove every cached image, or only the stale ones\n"
    "  ombrix cqa [options] path...     Code-quality analysis of .drk, .dorr and .awk files "
    "(ombrix cqa --help)\n";

// Counts newline characters, so a last line without "\n" would not be counted. For example,
// "a\nb\n" gives 2 and "a\nb" gives 1. It is constexpr because the check below runs it while
// compiling; a running program never needs the number.
constexpr size_t lineCount(std::string_view text) {
  size_t n = 0;
  // The comparison yields a bool that is added as 0 or 1. A source literal split over several
  // quoted pieces still counts once, since adjacent literals are joined before this sees them and
  // only the "\n" inside them matters.
  for (char c : text) n += c == '\n';
  return n;
}
// Ties the text to the number of lines that usage.hpp promises. Both branches of the
// OMBRIX_TRACED_BUILD choice add exactly one "\n", so either build comes to 35. Adding or removing
// an option line stops compilation here until this number is changed, and the count in the header
// comment has to be changed with it. Passing kUsage as a string_view measures it up to its
// terminating NUL, which is also where fputs stops.
static_assert(lineCount(kUsage) == 35, "the usage text has 35 lines");

}  // namespace

// Sends the whole text with one fputs and then forces it out, so the result covers both steps. The
// stream stays open and belongs to the caller, which picks standard output or standard error and
// decides what a false result means for the exit status.
bool printUsage(std::FILE* stream) {
  // fputs writes the text as it stands and adds no newline, so the last line of kUsage has to end
  // with its own. After a failure there is nothing worth flushing, hence the early return.
  if (std::fputs(kUsage, stream) == EOF) return false;
  // On a buffered stream fputs can succeed while the bytes are still in memory. A full disk or a
  // closed pipe may then show up only at the flush, so leaving this out would report success for
  // help text that never arrived.
  return std::fflush(stream) != EOF;
}

}  // namespace ombrix
