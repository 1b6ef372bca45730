// The linter's command line and its per-input work: parse, lint (the text
// rules run even when the parse fails), filter through the allowlists and
// print one line per finding, flushed at once.
#include "lint_main.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <iterator>
#include <sstream>

#include "frontend/lex/dialect_choice.hpp"
#include "frontend/parse/assurance.hpp"
#include "frontend/parse/parse_entry.hpp"
#include "runtime/system/os_utils.hpp"
#include "runtime/system/platform.hpp"
#include "runtime/text/io_output.hpp"
#include "tools/lint/allowlist_file.hpp"
#include "tools/lint/lint_driver.hpp"

// Turns dorrlint's arguments into settings, lints each input in turn and folds the outcomes into
// one exit status. lintMain drives this: parseOptions fills a Settings, the allowlists are loaded,
// and lintFile reads, parses, filters and prints, adding to a shared Counters. Bad usage ends the
// program before an input is read, while an unreadable input is only noted so that the rest are
// still linted. The default assurance is set before the first parse and put back after the last.
// runPerf stands apart: it runs a Python script found near the executable as a child process and
// passes on its status.
extern char** environ;

namespace ombrix {

namespace {

const char* const kUsage[] = {
    "Usage: dorrlint [options] <file...>",
    "",
    "A fast pattern-matching linter and code scanner for Dorrik and AWK source.",
    "",
    "Options:",
    "  -h, --help            Show this help message",
    "  -v, --version         Show dorrlint version",
    "  -d, --dialect <name>  Force dialect: dorrik, dorrikin, posix2018, posix2024,",
    "                        posix, kelso, common2024, or common. Default: .awk",
    "                        files as ombrix runs them (kelso; posix2024 when",
    "                        POSIXLY_CORRECT is set), other files and stdin dorrik",
    "  -a, --allowlist <path>",
    "                        Load allowlist file to suppress findings",
    "  --no-allowlist        Do not auto-load default allowlist",
    "  --cow-mutation <mode> Strictness for the collection-parameter mutation check",
    "                        (rules cow-mutation and cow-mutation-callsite): a",
    "                        value-semantic @Dict/@List/@Set/@Queue/@Deque parameter",
    "                        mutated in a callee is silently lost unless the",
    "                        parameter is declared `inout` or the callee's return",
    "                        value is written back.",
    "                        off = no check, warn = advisory (default), error = fatal",
    "                        (exit 1 even under --exit-zero).",
    "  --exit-zero           Exit 0 even when findings are detected",
    "  --strict              Exit 1 when findings are detected (default)",
    "  --certifiable         Enforce the Dorrik Certifiable / Safety-Critical",
    "                        Assurance Profile allow-list gate during linting",
    "  --safety-critical     Enforce the safety-critical assurance gate",
    "  --assertable          Enforce the assertable assurance gate",
    "  --profile <name>      Enforce a certifiable or standard assurance profile",
    "",
    "Inline Pragmas:",
    "  Source files may suppress warnings using comments on the finding line or the",
    "  preceding line:",
    "    # dorrlint: allow <rule1>, <rule2>",
    "    # dorrlint: allow all",
    "  Aliases for 'allow': 'ignore', 'suppress', 'disable'.",
    "",
    "Allowlist File Format:",
    "  Lines starting with '#' and empty lines are ignored.",
    "  Suppress rules by rule name or file target:",
    "    <rule>                 Suppress rule globally across all files",
    "    <file>:<rule>          Suppress rule in specified file",
    "    <file>:<line>:<rule>   Suppress rule on specific line in file",
    "",
    "If no files are specified or '-' is given, dorrlint reads from stdin.",
    "Output format:",
    "  file:line:col: [rule] message",
    "",
};

struct Settings {
  // Tells "no -d" from "-d dorrik", since dialect holds dlDorrik in both cases; only the first
  // lets lintFile choose by file name.
  bool dialectGiven = false;
  Dialect dialect = dlDorrik;
  std::vector<std::string> allowlists;
  bool defaultAllowlist = true;
  CowMutationMode cow = cmWarn;
  bool exitZero = false;
  // An AssuranceProfile as a number. applyOption writes 1, 2 or 3 directly for the named flags but
  // converts parseProfileName's result for --profile, so these numbers must agree with the enum.
  uint8_t profile = 0;
  // Belongs to the assurance profile; the --strict option does not touch it and only clears
  // exitZero.
  bool strict = false;
  std::vector<std::string> inputs;
  bool anyInput = false;
};

// Totals over all inputs, from which lintMain makes the exit status. printed counts the lines that
// got past the allowlists, fatal records an error finding, which --exit-zero does not excuse, and
// failed records an input that could not be read.
struct Counters {
  int64_t printed = 0;
  bool fatal = false;
  bool failed = false;
};

// Never returns, so the functions below that must yield a value can end in a call to it without a
// return statement.
[[noreturn]] void usageError(const std::string& msg) {
  writeStderrQuiet("dorrlint: " + msg + "\n");
  flushStdout();
  ombrixExitProcess(2);
}

std::string lowerAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return out;
}

// Case is ignored and several words share a dialect: "Kelso", "common" and "common2024" all give
// dlCommon2024. The error shows the word as typed, not the lowered copy.
Dialect parseLintDialect(const std::string& word) {
  std::string w = lowerAscii(word);
  if (w == "posix" || w == "posix2018") return dlPosix2018;
  if (w == "posix2024") return dlPosix2024;
  if (w == "kelso" || w == "common" || w == "common2024") return dlCommon2024;
  if (w == "dorrik") return dlDorrik;
  if (w == "dorrikin") return dlDorrikin;
  usageError("unknown dialect '" + word + "' (expected posix, kelso, or dorrik)");
}

CowMutationMode parseCowMode(const std::string& word) {
  std::string w = lowerAscii(word);
  if (w == "off") return cmOff;
  if (w == "warn") return cmWarn;
  if (w == "error") return cmError;
  usageError("unknown --cow-mutation mode '" + word + "' (expected off, warn, or error)");
}

bool isOptionWord(const std::string& a) { return a.size() > 1 && a[0] == '-'; }

// One option by name (without dashes), with its attached value if any.
// Takes the next argument as the value where the option needs one.
void applyOption(const std::string& name, bool attached, const std::string& value,
                 const std::vector<std::string>& args, size_t& i, Settings& s) {
  // An attached value wins, even an empty one. Otherwise the next argument is taken by advancing
  // the caller's i, so that parseOptions does not read it again as an input. In "-d -v" the next
  // word looks like an option, so the result is a usage error; a lone "-" is accepted as a value.
  auto valueOr = [&](const char* missing) -> std::string {
    if (attached) return value;
    if (i + 1 < args.size() && !isOptionWord(args[i + 1])) return args[++i];
    usageError(missing);
  };
  if (name == "h" || name == "help") {
    for (const char* line : kUsage) writeStdout(std::string(line) + "\n");
    flushStdout();
    ombrixExitProcess(0);
  }
  if (name == "v" || name == "version") {
    writeStdout("dorrlint 0.1.0 (Dorrik toolchain)\n");
    flushStdout();
    ombrixExitProcess(0);
  }
  if (name == "d" || name == "dialect") {
    s.dialect = parseLintDialect(
        valueOr("--dialect requires a name (dorrik, dorrikin, posix2018, posix2024, posix, kelso, "
                "common2024, or common)"));
    s.dialectGiven = true;
  } else if (name == "a" || name == "allowlist") {
    s.allowlists.push_back(valueOr("--allowlist requires a file path"));
  } else if (name == "no-allowlist") {
    s.defaultAllowlist = false;
  } else if (name == "cow-mutation") {
    s.cow = parseCowMode(valueOr("--cow-mutation requires a mode (off, warn, or error)"));
  } else if (name == "exit-zero") {
    s.exitZero = true;
  } else if (name == "strict") {
    s.exitZero = false;
  } else if (name == "certifiable" || name == "safety-critical") {
    s.profile = name == "certifiable" ? 1 : 2;
    // Only an attached word counts: "--certifiable=strict" sets this, while "--certifiable strict"
    // leaves it false and makes "strict" an input file.
    s.strict = attached && lowerAscii(value) == "strict";
  } else if (name == "assertable") {
    s.profile = 3;
    s.strict = false;
  } else if (name == "profile") {
    const std::string choices(profileChoices());
    std::string word = valueOr(("--profile requires a profile name (" + choices + ")").c_str());
    AssuranceProfile p = apNone;
    if (!parseProfileName(word, p))
      usageError("unknown --profile '" + word + "' (expected " + choices + ")");
    s.profile = uint8_t(p);
    s.strict = false;
  } else {
    usageError("unknown option '--" + name + "' (see --help)");
  }
}

Settings parseOptions(const std::vector<std::string>& args) {
  Settings s;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // "--" is one more name for stdin here: it does not end the options, and later words starting
    // with a dash are still read as such.
    if (a == "-" || a == "--") {
      s.inputs.push_back("-");
      continue;
    }
    if (!isOptionWord(a)) {
      s.inputs.push_back(a);
      continue;
    }
    const bool isLong = a.size() > 2 && a[1] == '-';
    std::string body = a.substr(isLong ? 2 : 1);
    // Splits at whichever separator comes first, so "--allowlist=a:b" gives the name "allowlist"
    // and the value "a:b".
    size_t sep = body.find_first_of("=:");
    const bool attached = sep != std::string::npos;
    std::string value = attached ? body.substr(sep + 1) : std::string();
    std::string name = attached ? body.substr(0, sep) : body;
    if (isLong) {
      applyOption(name, attached, value, args, i, s);
      continue;
    }
    // Several letters after one "-" are separate short options; an attached
    // value belongs to the last.
    for (size_t k = 0; k < name.size(); ++k) {
      // With "-ad=posix x.txt" the name is "ad": a is not last, so it takes the next argument,
      // "x.txt", as its path, and d gets "posix".
      const bool last = k + 1 == name.size();
      applyOption(std::string(1, name[k]), last && attached, last ? value : std::string(), args, i,
                  s);
    }
  }
  return s;
}

// Also true for a directory, which readInput therefore turns away only when its read fails.
bool fileExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

std::string parentDir(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

void printLine(const std::string& line) {
  writeStdout(line + "\n");
  flushStdout();
}

// The line and column after the last " at line " of a message; 1 and 1 when
// they cannot be read.
void capabilityPosition(const std::string& msg, int64_t& line, int64_t& col) {
  line = 1;
  col = 1;
  size_t at = msg.rfind(" at line ");
  if (at == std::string::npos) return;
  size_t comma = msg.find(", column ", at);
  if (comma == std::string::npos) return;
  // Allows blanks around the number and nothing else: "12 " gives 12, but "5." fails because
  // strtoll stops at the dot. errno is cleared first because it is what shows an out-of-range
  // value.
  auto readNum = [](std::string s, int64_t& out) {
    size_t a = s.find_first_not_of(" \t");
    size_t b = s.find_last_not_of(" \t");
    if (a == std::string::npos) return false;
    s = s.substr(a, b - a + 1);
    char* end = nullptr;
    errno = 0;
    long long v = std::strtoll(s.c_str(), &end, 10);
    if (errno != 0 || end == s.c_str() || *end != '\0') return false;
    out = v;
    return true;
  };
  int64_t l = 1, c = 1;
  if (!readNum(msg.substr(at + 9, comma - (at + 9)), l) || !readNum(msg.substr(comma + 9), c))
    return;
  line = l;
  col = c;
}

// Reads the input; false (and a message) when it cannot be read.
bool readInput(const std::string& input, std::string& text) {
  if (input.empty() || input == "-") {
    std::ostringstream buf;
    buf << std::cin.rdbuf();
    if (std::cin.bad()) {
      writeStderrQuiet(std::string("dorrlint: failed to read stdin: ") + std::strerror(errno) +
                       "\n");
      return false;
    }
    std::cin.clear();
    text = buf.str();
    return true;
  }
  if (!fileExists(input)) {
    writeStderrQuiet("dorrlint: file not found: " + input + "\n");
    return false;
  }
  // Read with the system calls: a stream opens a directory and then reads
  // nothing without a failure state, which would lint it as an empty file.
  auto failed = [&](int err) {
    writeStderrQuiet("dorrlint: failed to read file '" + input + "': " + std::strerror(err) + "\n");
    return false;
  };
  int fd = ::open(input.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return failed(errno);
  text.clear();
  char chunk[65536];
  for (;;) {
    ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n > 0) {
      text.append(chunk, static_cast<size_t>(n));
      continue;
    }
    if (n == 0) break;
    if (errno == EINTR) continue;
    // Saved before close, which may change errno and with it the reason shown.
    int err = errno;
    ::close(fd);
    return failed(err);
  }
  ::close(fd);
  return true;
}

// False only when the input cannot be read. A failed parse is reported as a finding and still
// returns true, so it does not lead to status 2.
bool lintFile(const std::string& input, const Settings& s,
              const std::vector<AllowlistEntry>& entries, Counters& counters) {
  std::string text;
  if (!readInput(input, text)) return false;
  const bool isStdin = input.empty() || input == "-";
  // Stdin goes by two names: "stdin" in the output and the allowlist checks below, and an empty
  // name for the parser and the rules.
  const std::string display = isStdin ? "stdin" : input;
  const std::string fileName = isStdin ? std::string() : input;
  const std::string baseDir = isStdin ? std::string() : parentDir(input);
  const Dialect d = s.dialectGiven ? s.dialect : dialectForSourceName(fileName);
  ParseResult pr = parseSourceDecidingWhens(text, d, baseDir, false, fileName, false);
  // pr owns the tree and prog only borrows it, so pr must outlive the lintProgram call. After a
  // failed parse prog is null and the rules have only the text to work on.
  Node* prog = pr.ok ? pr.program.get() : nullptr;
  std::vector<LintFinding> findings =
      lintProgram(prog, d, prog, text, true, fileName, entries, s.cow);
  if (!pr.ok) {
    // This marker in the message is all that tells a capability refusal from a plain syntax error.
    // If the parser's wording changed, the refusal would be printed as syntax-error and no longer
    // be fatal.
    if (pr.message.find("ERR_CERTIFIABLE_CAPABILITY") != std::string::npos) {
      int64_t line = 1, col = 1;
      capabilityPosition(pr.message, line, col);
      if (!isAllowlisted(entries, "certifiable-capability", display, line)) {
        printLine(display + ":" + std::to_string(line) + ":" + std::to_string(col) +
                  ": error: [certifiable-capability] " + pr.message);
        counters.printed++;
        counters.fatal = true;
      }
    } else if (!isAllowlisted(entries, "syntax-error", display, 1)) {
      // Placed at 1:1 whatever the message says, the same line the allowlist check uses. It is
      // counted but not fatal, so --exit-zero can excuse it.
      printLine(display + ":1:1: [syntax-error] " + pr.message);
      counters.printed++;
    }
  }
  for (const LintFinding& f : findings) {
    const std::string file = f.srcFile.empty() ? display : f.srcFile;
    // Skipped before the counters change, so a suppressed finding cannot affect the exit status,
    // even one of error severity.
    if (isAllowlisted(entries, f.rule, file, f.line)) continue;
    printLine(file + ":" + std::to_string(f.line) + ":" + std::to_string(f.col) + ": " +
              (f.sev == lsError ? "error: [" : "[") + f.rule + "] " + f.msg);
    counters.printed++;
    if (f.sev == lsError) counters.fatal = true;
  }
  return true;
}

}  // namespace

int lintMain(const std::vector<std::string>& args) {
  Settings s = parseOptions(args);
  std::vector<AllowlistEntry> entries;
  for (const std::string& path : s.allowlists) {
    if (!fileExists(path)) usageError("allowlist file not found: " + path);
    std::vector<AllowlistEntry> more = loadAllowlist(path);
    entries.insert(entries.end(), more.begin(), more.end());
  }
  // The default file is looked for only when none was named, so --allowlist replaces it rather
  // than adding to it.
  if (s.allowlists.empty() && s.defaultAllowlist) {
    std::string found = findAllowlist("");
    if (!found.empty()) entries = loadAllowlist(found);
  }
  if (s.inputs.empty()) s.inputs.push_back("-");
  // lintFile does not hand the profile to the parser; this default is how the option reaches it,
  // so it must be set before the loop.
  setDefaultAssurance(AssuranceSetting{s.profile, s.strict});
  Counters counters;
  for (const std::string& input : s.inputs)
    if (!lintFile(input, s, entries, counters)) counters.failed = true;
  setDefaultAssurance(AssuranceSetting{});
  // The order ranks the outcomes: an unreadable input gives 2 even when another had error
  // findings, and fatal is tested before exitZero so that --exit-zero cannot hide an error.
  if (counters.failed) return 2;
  if (counters.fatal) return 1;
  if (counters.printed > 0 && !s.exitZero) return 1;
  return 0;
}

namespace {

std::string findOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string p = path != nullptr ? path : "/usr/bin:/bin";
  size_t start = 0;
  for (;;) {
    size_t colon = p.find(':', start);
    std::string dir = p.substr(start, colon == std::string::npos ? colon : colon - start);
    // An empty element means the current directory: "/usr/bin::/bin" tries "./python3" second.
    std::string cand = (dir.empty() ? std::string(".") : dir) + "/" + name;
    if (::access(cand.c_str(), X_OK) == 0) {
      // access also succeeds on a directory that may be searched, so stat must confirm a regular
      // file.
      struct stat st;
      if (::stat(cand.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return cand;
    }
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  return {};
}

}  // namespace

int runPerf(const std::vector<std::string>& args) {
  std::string exe = executablePath();
  std::string exeDir = parentDir(exe);
  std::string script;
  for (const char* rel :
       {"/../tools/stdlib_perf_lint.py", "/../share/dorrik/tools/stdlib_perf_lint.py"}) {
    std::string cand = exeDir + rel;
    if (fileExists(cand)) {
      script = cand;
      break;
    }
  }
  if (script.empty()) {
    writeStderrQuiet("dorrik-lint: --perf: cannot find stdlib_perf_lint.py next to " + exeDir +
                     "\n");
    return 2;
  }
  std::string python = findOnPath("python3");
  if (python.empty()) {
    writeStderrQuiet("dorrik-lint: --perf needs python3 on PATH\n");
    return 2;
  }
  std::vector<std::string> argv{python, script};
  char cwd[4096];
  const bool haveCwd = ::getcwd(cwd, sizeof cwd) != nullptr;
  for (const std::string& a : args) {
    // Options pass unchanged. An existing relative file is made absolute, "a.drk" in /w becoming
    // "/w/a.drk"; a word that names no file stays as it is, as does a relative path when the
    // current directory is unknown.
    if (!a.empty() && a[0] == '-')
      argv.push_back(a);
    else if (fileExists(a) && a[0] != '/' && haveCwd)
      argv.push_back(std::string(cwd) + "/" + a);
    else
      argv.push_back(a);
  }
  // These pointers lead into argv's strings, so argv must be complete by now: a later push_back
  // could move them. The null ends the list.
  std::vector<char*> cargv;
  for (std::string& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);
  // Text still buffered here would otherwise come out after the child's output.
  flushStdout();
  pid_t pid = 0;
  if (posix_spawn(&pid, python.c_str(), nullptr, nullptr, cargv.data(), environ) != 0) {
    writeStderrQuiet("dorrik-lint: --perf needs python3 on PATH\n");
    return 2;
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A child that exits with 3 gives 3; one killed by signal 9 gives 137, which the next line caps
  // at 127.
  int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return code > 127 ? 127 : code;
}

}  // namespace ombrix
