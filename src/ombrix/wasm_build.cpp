// The WebAssembly build: generateC, then the WebAssembly C compiler over the
// unit and the runtime's single-file source. The runtime holds only part of
// the C ABI, so a program that calls anything else is refused before any
// compiler runs (the linker never meets an undefined symbol).
#include "wasm_build.hpp"

#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string_view>

#include "codegen/c/program/generate_c.hpp"
#include "frontend/registry/env_lookup.hpp"
#include "runtime/system/os_utils.hpp"
#include "runtime/system/platform.hpp"
#include "shell_command.hpp"

namespace ombrix {

namespace {

// True for directories as well as files, which findWasiCompiler needs for its sysroot checks. Any
// stat failure counts as absent, including a dangling link or a parent directory that can't be
// searched.
bool fileExists(const std::string& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0;
}

// Joins text only: "..", "." and links stay in the result, and the path need not exist. An empty
// path, or a failing getcwd, gives the argument back unchanged.
std::string absolute(const std::string& p) {
  if (p.empty() || p[0] == '/') return p;
  char buf[PATH_MAX];
  if (!getcwd(buf, sizeof buf)) return p;
  return std::string(buf) + "/" + p;
}

// Gives "lib" for "lib/a", and "" both for a bare name and for a file directly under the root.
// findRuntimeDir skips its executable-relative candidates on "".
std::string dirOf(const std::string& p) {
  size_t s = p.rfind('/');
  return s == std::string::npos ? std::string() : p.substr(0, s);
}

std::string onPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string all = path ? path : "/usr/bin:/bin";
  size_t from = 0;
  // The test is <= so that an empty entry at the end is still visited. With "/bin:" the second
  // round starts at 5, the size, finds an empty entry and tries the current directory; from then
  // becomes 6 and the loop ends.
  while (from <= all.size()) {
    size_t to = all.find(':', from);
    if (to == std::string::npos) to = all.size();
    std::string dir = all.substr(from, to - from);
    if (dir.empty()) dir = ".";
    std::string cand = dir + "/" + name;
    if (::access(cand.c_str(), X_OK) == 0) return cand;
    from = to + 1;
  }
  return "";
}

// Reads in binary mode, so the bytes arrive unchanged. When the file can't be opened, out keeps
// its old value.
bool readFile(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream ss;
  ss << in.rdbuf();
  out = ss.str();
  return true;
}

bool writeFile(const std::string& path, const std::string& text) {
  FILE* f = std::fopen(path.c_str(), "wb");
  bool ok = f && std::fwrite(text.data(), 1, text.size(), f) == text.size();
  // Buffered bytes may reach the file only in fclose, so its failure makes the whole write fail.
  // An empty text succeeds and leaves an empty file.
  if (f && std::fclose(f) != 0) ok = false;
  return ok;
}

// The reason printed is whatever errno holds on entry, so the call belongs right after the
// operation that failed.
[[noreturn]] void failWrite(const std::string& path) {
  writeStderrQuiet("ombrix: can't write '" + path + "': " + std::strerror(errno) + "\n");
  ombrixExitProcess(2);
}

// Spelled out as ASCII ranges, so the result does not depend on the locale and a negative char is
// simply no match.
bool identChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The search resumes behind each replacement, so a replacement that contains the searched text is
// not expanded again. The searched text must not be empty: it would match at every position and
// the loop would not end.
void replaceAll(std::string& s, const std::string& from, const std::string& to) {
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
}

// The target assumes no errno from the math functions, so the compiler
// turns pow(x, 0.5) into fabs(sqrt(x)), which drops the sign of a NaN that
// the library's pow (and the interpreter's) keeps: printf shows it.
constexpr const char* kMathFlags = " -fno-builtin-pow";
// The linker's C stack, 64 KiB by default, holds a few hundred calls of a
// recursive function; the runtime stops a call before this one runs out.
constexpr const char* kStackFlags = " -DOMBRIX_WASM_STACK=262144 -Wl,-z,stack-size=262144";

// The way out when no compiler is found: one C file that holds everything, plus a script that
// compiles it elsewhere. The unit is taken by value because its include line is rewritten here.
[[noreturn]] void writeStandaloneBundle(const std::string& out, std::string unit,
                                        const std::string& rtDir, const std::string& target,
                                        const std::string& macro) {
  // For out "prog.wasm" the files are "prog.wasm.c" and "prog.wasm.build.sh"; the module name
  // itself stays free for the script to produce.
  std::string bundle = out.size() >= 2 && out.ends_with(".c") ? out : out + ".c";
  std::string script = out + ".build.sh";
  std::string header, single;
  if (!readFile(rtDir + "/ombrix_rt.h", header) ||
      !readFile(rtDir + "/ombrix_rt_single.c", single)) {
    writeStderrQuiet("ombrix: cannot read the runtime in '" + rtDir + "'\n");
    ombrixExitProcess(2);
  }
  // The header is pasted once at the top, so the includes in the runtime and the unit must go;
  // otherwise the bundle would need the runtime directory to compile.
  const std::string inc = "#include \"ombrix_rt.h\"", note = "/* ombrix_rt.h inlined above */";
  replaceAll(single, inc, note);
  replaceAll(unit, inc, note);
  // The macro comes first so that everything after it can test it. The #ifndef keeps it from
  // clashing with the -D of the same name that the script passes.
  std::string text = "/* Standalone OMBrix WASM C bundle (" + target + ") */\n#ifndef " + macro +
                     "\n#define " + macro + " 1\n#endif\n" + header + "\n" + single + "\n" + unit;
  if (!writeFile(bundle, text)) failWrite(bundle);
  // The script looks for the source next to itself through $0, so it needs only the last path
  // component. The default output keeps the path as given and is thus relative to where the script
  // is run.
  std::string base =
      bundle.substr(bundle.rfind('/') == std::string::npos ? 0 : bundle.rfind('/') + 1);
  std::string outName = out.substr(out.rfind('/') == std::string::npos ? 0 : out.rfind('/') + 1);
  // $SRC and $OUT are left for the script's shell to expand. The leading blank and the final
  // newline let this text close each exec line below.
  std::string flags = std::string(" -O2") + kMathFlags + kStackFlags + " -D" + macro +
                      "=1 -Wl,--export-dynamic \"$SRC\" -o \"$OUT\"\n";
  std::string sh = "#!/bin/sh\n";
  sh += "# Standalone build script for " + outName + " (" + target + ")\n";
  sh += "set -e\n";
  sh += "SRC=$(dirname \"$0\")/" + shellQuote(base) + "\n";
  sh += "OUT=${1:-" + shellQuote(out) + "}\n";
  // The script chooses its compiler when it runs, on the machine where it runs. $WASI_CC is
  // unquoted so that it may hold a command with options, and exec makes the compiler's exit status
  // that of the script.
  sh += "if [ -n \"${WASI_CC:-}\" ]; then\n";
  sh += "  exec $WASI_CC" + flags;
  sh += "elif [ -n \"${WASI_SDK_PATH:-}\" ] && [ -x \"$WASI_SDK_PATH/bin/clang\" ]; then\n";
  sh +=
      "  exec \"$WASI_SDK_PATH/bin/clang\" --target=wasm32-wasi "
      "--sysroot=\"$WASI_SDK_PATH/share/wasi-sysroot\"" +
      flags;
  sh += "elif command -v zig >/dev/null 2>&1; then\n";
  sh += "  exec zig cc -target wasm32-wasi" + flags;
  sh += "else\n";
  sh += "  exec clang --target=wasm32-wasi" + flags;
  sh += "fi\n";
  if (!writeFile(script, sh)) failWrite(script);
  ::chmod(script.c_str(), 0755);
  writeStderrQuiet("ombrix: no WASI sysroot detected on PATH; emitted standalone C bundle '" +
                   bundle + "' and build script '" + script + "'\n");
  // Ends with 0 although no module exists yet: the two files count as the result.
  ombrixExitProcess(0);
}

}  // namespace

// Tries the environment's directory, then places relative to the executable, then the current
// directory. A candidate lacking either runtime file is passed over, even the one from the
// environment.
std::string findRuntimeDir() {
  std::string exeDir = dirOf(executablePath());
  std::vector<std::string> cands;
  if (const char* e = std::getenv("DORRIKCC_RUNTIME_DIR"); e && *e) cands.push_back(e);
  if (!exeDir.empty()) {
    // Suits an executable in a bin directory: "/opt/x/bin/ombrix" leads to
    // "/opt/x/bin/../lib/runtime".
    cands.push_back(exeDir + "/../lib/runtime");
    cands.push_back(exeDir + "/lib/runtime");
  }
  cands.push_back("lib/runtime");
  for (const std::string& c : cands)
    if (fileExists(c + "/ombrix_rt_single.c") && fileExists(c + "/ombrix_rt.h")) return absolute(c);
  return "";
}

// Returns the start of a shell command, already quoted where needed, not a plain path; the caller
// appends options and must not quote it again.
std::string findWasiCompiler(const std::string& target) {
  std::string no = envWithFallback("DORRIK_NO_WASI_SDK", "OMBRIX_NO_WASI_SDK", "");
  // Switches off every candidate, WASI_CC and zig included, which leads wasmBuildAction to the
  // standalone bundle.
  if (no == "1" || no == "yes" || no == "true") return "";
  if (const char* cc = std::getenv("WASI_CC"); cc && *cc) return cc;
  if (const char* sdk = std::getenv("WASI_SDK_PATH"); sdk && *sdk) {
    std::string clang = std::string(sdk) + "/bin/clang";
    if (fileExists(clang))
      return shellQuote(clang) + " --target=wasm32-wasi --sysroot=" +
             shellQuote(std::string(sdk) + "/share/wasi-sysroot");
  }
  std::string clang = onPath("clang");
  if (!clang.empty()) {
    // A clang on PATH is used only together with a WASI sysroot or libc; otherwise the search goes
    // on to zig.
    for (const char* root : {"/usr/share/wasi-sysroot", "/opt/wasi-sdk/share/wasi-sysroot"})
      if (fileExists(root))
        return shellQuote(clang) + " --target=wasm32-wasi --sysroot=" + shellQuote(root);
    // Debian's wasi-libc: clang finds /usr/include/wasm32-wasi and
    // /usr/lib/wasm32-wasi by itself.
    if (fileExists("/usr/lib/wasm32-wasi/libc.a"))
      return shellQuote(clang) + " --target=wasm32-wasi";
  }
  std::string zig = onPath("zig");
  const char* noHome = std::getenv("OMBRIX_NO_HOME_ZIG");
  const char* home = std::getenv("HOME");
  // The copy under the home directory is consulted only when PATH has no zig, and
  // OMBRIX_NO_HOME_ZIG=1 rules it out.
  if (zig.empty() && !(noHome && std::strcmp(noHome, "1") == 0) && home &&
      fileExists(std::string(home) + "/.local/bin/zig"))
    zig = std::string(home) + "/.local/bin/zig";
  // A freestanding target still compiles against wasm32-wasi here, but as a reactor: a module
  // whose exports the host calls, with no main run at start.
  if (!zig.empty())
    return shellQuote(zig) + (target == "wasm32-freestanding"
                                  ? " cc -target wasm32-wasi -mexec-model=reactor"
                                  : " cc -target wasm32-wasi");
  return "";
}

namespace {

// The name that ends right before position open of line; "" when none.
std::string_view nameBefore(std::string_view line, size_t open) {
  // Walks back over blanks, then over the identifier, so "int f (" gives "f" and "(*" gives "".
  // The result is a view into line and lives no longer than it.
  size_t q = open;
  while (q > 0 && line[q - 1] == ' ') --q;
  size_t p = q;
  while (p > 0 && identChar(line[p - 1])) --p;
  return line.substr(p, q - p);
}

// Calls f with each line of text, without its newline.
template <class F>
void forEachLine(const std::string& text, F f) {
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    // The last line may lack a newline. A text that ends with one yields no extra empty line:
    // "a\n" makes one call.
    if (end == std::string::npos) end = text.size();
    f(std::string_view(text.data() + at, end - at));
    at = end + 1;
  }
}

// The functions a C text defines: a definition starts a line with its type,
// then the name, "(" and, on the same line, "{". The name before the first
// "(" is taken whatever it is (the runtime's camelCase entries too), and so
// is the first ombrix_ name called so.
void collectDefinitions(const std::string& text, std::set<std::string>& defined) {
  forEachLine(text, [&](std::string_view line) {
    const size_t open = line.find('(');
    // Indented lines are bodies, "#" starts a directive and "/" a comment. A definition whose
    // brace stands on the next line is not seen either.
    if (line.empty() || line[0] == ' ' || line[0] == '#' || line[0] == '/' ||
        line.find('{') == std::string_view::npos || open == std::string_view::npos)
      return;
    if (std::string_view name = nameBefore(line, open); !name.empty())
      defined.insert(std::string(name));
    // Needed when the first "(" is not the function's own: an attribute before the type would give
    // the attribute's name above. In "ombrix_t *ombrix_f(int a) {" the first match has no "("
    // behind it, so the search moves on to ombrix_f.
    for (size_t p = line.find("ombrix_"); p != std::string_view::npos;
         p = line.find("ombrix_", p + 1)) {
      size_t q = p;
      while (q < line.size() && identChar(line[q])) ++q;
      if (q < line.size() && line[q] == '(' && (p == 0 || !identChar(line[p - 1]))) {
        defined.insert(std::string(line.substr(p, q - p)));
        // Stops at the first such name, or calls inside a one-line body would count as
        // definitions.
        break;
      }
    }
  });
}

// The functions the runtime header declares: each is a line
// "extern <type> <name>(...);".
void collectDeclarations(const std::string& text, std::set<std::string>& declared) {
  forEachLine(text, [&](std::string_view line) {
    const size_t open = line.find('(');
    // Extern variables have no "(" and drop out. A declaration spread over several lines is not
    // collected.
    if (line.starts_with("extern ") && line.ends_with(";") && open != std::string_view::npos)
      if (std::string_view name = nameBefore(line, open); !name.empty())
        declared.insert(std::string(name));
  });
}

}  // namespace

// Works on text alone, comparing the names called with the names defined. The unit's own functions
// count as defined, and the first gap in text order is returned.
std::string missingRuntimeFunction(const std::string& unit, const std::string& runtimeText,
                                   const std::string& headerText) {
  std::set<std::string> defined, declared;
  collectDefinitions(runtimeText, defined);
  collectDefinitions(unit, defined);
  collectDeclarations(headerText, declared);
  // The program part follows the declaration block.
  size_t from = unit.find(kProgramPartMark);
  if (from == std::string::npos) from = 0;
  // Every name the program part calls: string and character literals are
  // skipped, so a name inside a printed text is no call.
  for (size_t p = from; p < unit.size();) {
    const char c = unit[p];
    if (c == '"' || c == '\'') {
      // A backslash takes the next character with it, so an escaped quote does not end the
      // literal. A newline does, which limits the damage of a stray quote to its line.
      for (++p; p < unit.size() && unit[p] != c && unit[p] != '\n'; ++p)
        if (unit[p] == '\\') ++p;
      ++p;
      continue;
    }
    if (!identChar(c)) {
      ++p;
      continue;
    }
    // Takes the identifier whole, so "my_ombrix_x(" is not mistaken for a call of ombrix_x.
    size_t q = p;
    while (q < unit.size() && identChar(unit[q])) ++q;
    const bool call = q < unit.size() && unit[q] == '(';
    std::string_view name(unit.data() + p, q - p);
    p = q;
    // Other names followed by "(", such as keywords or C library functions, pass without a check
    // unless the header declares them.
    if (!call || (!name.starts_with("ombrix_") && !declared.count(std::string(name)))) continue;
    if (!defined.count(std::string(name))) return std::string(name);
  }
  return "";
}

// The text of argument k of the call whose "(" is at open; "" when the
// call has fewer. String and character literals are skipped whole.
std::string callArgument(const std::string& text, size_t open, int k) {
  // The scan starts on the opening parenthesis, so the call's own commas are at depth 1. For "f(a,
  // g(b, c), 3)" and k = 1, the comma inside g is at depth 2 and ignored, and the result is "g(b,
  // c)".
  int depth = 0, arg = 0;
  size_t start = open + 1;
  for (size_t i = open; i < text.size(); ++i) {
    char c = text[i];
    if (c == '"' || c == '\'') {
      for (++i; i < text.size() && text[i] != c; ++i)
        if (text[i] == '\\') ++i;
    } else if (c == '(') {
      ++depth;
    } else if (c == ')' || (c == ',' && depth == 1)) {
      if (depth == 1 && arg == k) {
        std::string a = text.substr(start, i - start);
        size_t b = a.find_first_not_of(' '), e = a.find_last_not_of(' ');
        return b == std::string::npos ? "" : a.substr(b, e - b + 1);
      }
      if (c == ',') {
        ++arg;
        start = i + 1;
      } else if (--depth == 0) {
        return "";
      }
    }
  }
  return "";
}

// Relies on how the generated calls are written: argument 1 must be the literal text 3 to count as
// output to a command.
bool writesToCommand(const std::string& unit) {
  size_t from = unit.find(kProgramPartMark);
  if (from == std::string::npos) from = 0;
  for (const char* f : {"ombrix_redir_print_end(", "ombrix_redir_print_record(",
                        "ombrix_redir_write(", "ombrix_redir_write_nstr("})
    for (size_t p = unit.find(f, from); p != std::string::npos; p = unit.find(f, p + 1))
      if (callArgument(unit, p + std::strlen(f) - 1, 1) == "3") return true;
  return false;
}

// Each path ends the process or throws. Status 2 stands for a refused program or a failed
// preparation, 1 for a failed compiler run, 0 for a written result.
void wasmBuildAction(const PipelineContext& ctx) {
  const CliOptions& o = ctx.opts;
  const std::string& target = o.target;
  std::string macro = target == "wasm32-freestanding" ? "OMBRIX_WASM_FREESTANDING" : "OMBRIX_WASI";
  std::string prefix = "ombrix: --target=" + target + ": ";
  std::vector<std::string> sources;
  for (const std::string& f : o.progFiles) sources.push_back(absolute(f));
  std::string unit;
  try {
    unit = generateC(ctx.program.get(), ctx.analysis, false, o.dialect == dlPosix2024, sources,
                     o.fs, o.assigns, o.dialect, o.wasmExports, false);
  } catch (const CEmitUnsupported& e) {
    writeStderrQuiet(prefix + e.what() + "\n");
    ombrixExitProcess(2);
  }
  // WASI has no processes.
  if (writesToCommand(unit)) {
    writeStderrQuiet(prefix + "output to a command is not available in the WebAssembly build\n");
    ombrixExitProcess(2);
  }
  // WASI has no dynamic loader.
  if (unit.find("#include <dlfcn.h>") != std::string::npos) {
    writeStderrQuiet(prefix +
                     "dynamic-library externs are not available in the WebAssembly build\n");
    ombrixExitProcess(2);
  }
  std::string out = o.outFile;
  if (out.empty()) {
    if (o.progFiles.empty()) {
      out = "a.wasm";
    } else {
      std::string f = o.progFiles[0];
      size_t slash = f.rfind('/'), dot = f.rfind('.');
      // Cuts the extension only from the file name: "src/prog.drk" gives "src/prog.wasm", while
      // "a.b/prog" keeps its directory's dot and gives "a.b/prog.wasm".
      if (dot != std::string::npos && (slash == std::string::npos || dot > slash + 1))
        f.resize(dot);
      out = f + ".wasm";
    }
  }
  std::string rtDir = findRuntimeDir();
  if (rtDir.empty()) {
    writeStderrQuiet("ombrix: cannot find lib/runtime/ombrix_rt_single.c\n");
    ombrixExitProcess(2);
  }
  // A .c output holds the unit without the runtime, so it leaves before the check for missing
  // runtime functions and needs no compiler.
  if (out.ends_with(".c")) {
    if (!writeFile(out, "#ifndef " + macro + "\n#define " + macro + " 1\n#endif\n" + unit))
      failWrite(out);
    ombrixExitProcess(0);
  }
  std::string single;
  if (!readFile(rtDir + "/ombrix_rt_single.c", single)) {
    writeStderrQuiet("ombrix: cannot read '" + rtDir + "/ombrix_rt_single.c'\n");
    ombrixExitProcess(2);
  }
  std::string header;
  if (!readFile(rtDir + "/ombrix_rt.h", header)) {
    writeStderrQuiet("ombrix: cannot read '" + rtDir + "/ombrix_rt.h'\n");
    ombrixExitProcess(2);
  }
  if (std::string missing = missingRuntimeFunction(unit, single, header); !missing.empty()) {
    writeStderrQuiet(prefix + "runtime function " + missing +
                     " is not available in the WebAssembly runtime\n");
    ombrixExitProcess(2);
  }
  std::string compiler = findWasiCompiler(target);
  // Does not return, so below this line compiler is never empty.
  if (compiler.empty()) writeStandaloneBundle(out, unit, rtDir, target, macro);
  const char* tmpdir = std::getenv("TMPDIR");
  std::string tmpl = std::string(tmpdir && *tmpdir ? tmpdir : "/tmp") + "/ombrix_wasm_XXXXXX.c";
  std::vector<char> name(tmpl.begin(), tmpl.end());
  name.push_back('\0');
  // The 2 is the length of ".c", which mkstemps must leave alone behind the X's; the compiler
  // tells the language by that suffix. The name is changed in place, hence the writable,
  // NUL-terminated buffer.
  int fd = ::mkstemps(name.data(), 2);
  if (fd < 0) {
    writeStderrQuiet(std::string("ombrix: cannot create a temporary file: ") +
                     std::strerror(errno) + "\n");
    ombrixExitProcess(2);
  }
  std::string tmp(name.data());
  size_t done = 0;
  // write may take only part of the data, so the loop continues from done; an interrupted call is
  // repeated.
  while (done < unit.size()) {
    ssize_t n = ::write(fd, unit.data() + done, unit.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ::close(fd);
      ::unlink(tmp.c_str());
      failWrite(tmp);
    }
    done += size_t(n);
  }
  ::close(fd);
  // The unit and the runtime are compiled as two sources here, with -I for the header they share.
  // compiler goes in unquoted because it is already shell text.
  std::string cmd = compiler + " -O2" + kMathFlags + kStackFlags + " -D" + macro + "=1 -I" +
                    shellQuote(rtDir) + " -Wl,--export-dynamic " + shellQuote(tmp) + " " +
                    shellQuote(rtDir + "/ombrix_rt_single.c") + " -o " + shellQuote(out);
  ShellResult r;
  try {
    r = runShellCommand(cmd);
  } catch (...) {
    ::unlink(tmp.c_str());
    // The temporary file has to be removed on this path too, before the exception travels on.
    throw;
  }
  ::unlink(tmp.c_str());
  if (r.status == 0) ombrixExitProcess(0);
  writeStderrQuiet("ombrix: WASI C compile failed:\n" + r.output + "\n");
  ombrixExitProcess(1);
}

}  // namespace ombrix
