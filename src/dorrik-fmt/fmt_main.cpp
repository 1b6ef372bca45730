// dorrik-fmt: options, the input list, one input at a time through
// verifyFormattedTokens, and the summary. Nothing that failed a check is
// ever printed or written.
#include "fmt_main.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string_view>

#include "fmt_files.hpp"
#include "frontend/lex/dialect_choice.hpp"
#include "frontend/lex/lexer.hpp"
#include "tools/format/format_checks.hpp"

namespace ombrix {

namespace {

// Drives the formatter from the command line: it parses the options, formats each input in memory
// and lets the mode decide whether the result is printed, compared or written back. One Run object
// carries the options, the counters and the output state through all inputs. A problem with one
// input is reported, counted and passed over, while a usage error ends the program at once with
// status 2. After the last input standard output is flushed, and only then are the summary and the
// exit status worked out from the counters.
constexpr const char kHelp[] =
    "Usage: dorrik-fmt [options] [file|dir ...]\n"
    "\n"
    "Formats Dorrik/AWK source. Only whitespace changes: every token, including\n"
    "every comment, is reproduced byte-exact at its own anchor.\n"
    "\n"
    "Output mode (pick at most one; default is stdout):\n"
    "  (default)        write formatted source to stdout (single input only)\n"
    "  -c, --check      list inputs that are not already formatted; write nothing\n"
    "  -w, --write      rewrite each input file in place\n"
    "\n"
    "Options:\n"
    "  --dump-comments  print every comment token, one per line, and exit (lets a\n"
    "                   harness check comment preservation without trusting fmt)\n"
    "  --verify-3b      emit formatted copies + a manifest for the 3-backend\n"
    "                   differential gate (see tests/fmt/run_fmt_tests.sh)\n"
    "  --work DIR       put --verify-3b copies in DIR instead of beside each\n"
    "                   original (only safe for programs with no relative :>inc)\n"
    "  --dialect D      posix2018|posix2024|posix|kelso|common2024|common|dorrik|\n"
    "                   dorrikin (default: .awk -> kelso as ombrix runs it, or\n"
    "                   posix2024 when POSIXLY_CORRECT is set; others -> dorrik)\n"
    "  -                read the program from stdin\n"
    "  -h, --help       this help\n"
    "\n"
    "Exit status:\n"
    "  0  everything formatted (or, in stdout mode, formatting succeeded)\n"
    "  1  an input needs reformatting (--check), or an invariant was violated\n"
    "  2  usage error, or an input could not be read/written/tokenized\n";

enum FmtMode { fmtStdout = 0, fmtCheck = 1, fmtWrite = 2 };

// An empty `dialect` means that each input's name decides, and an empty `workDir` that copies go
// beside their inputs.
struct FmtOptions {
  FmtMode mode = fmtStdout;
  bool dumpComments = false;
  bool verify3b = false;
  std::string workDir;
  std::optional<Dialect> dialect;
  std::vector<std::string> inputs;
  bool readStdin = false;
};

// `files` counts inputs that could be read. `violations` counts results that were refused, and
// `errors` counts failures to find, read, tokenize or write. The last two lead to different exit
// statuses, so they must stay apart.
struct FmtCounters {
  long files = 0, needFormatting = 0, violations = 0, errors = 0;
};

struct DialectWord {
  std::string_view word;
  Dialect dialect;
  std::string_view manifest;
};
// Several words may name one dialect, but all its rows must carry the same manifest word, because
// manifestWord takes the first row that matches. "kelso", "common" and "common2024" all come out
// as "common2024".
constexpr DialectWord kDialectWords[] = {
    {"posix", dlPosix2018, "posix2018"},     {"posix2018", dlPosix2018, "posix2018"},
    {"posix2024", dlPosix2024, "posix2024"}, {"kelso", dlCommon2024, "common2024"},
    {"common", dlCommon2024, "common2024"},  {"common2024", dlCommon2024, "common2024"},
    {"dorrik", dlDorrik, "dorrik"},          {"dorrikin", dlDorrikin, "dorrikin"},
};

void err(const std::string& line) {
  std::string s = "dorrik-fmt: " + line + "\n";
  std::fwrite(s.data(), 1, s.size(), stderr);
}

[[noreturn]] void usageExit(const std::string& line) {
  err(line);
  std::exit(2);
}

// Standard output failing (a full disk, a closed pipe) is an error like any
// unwritable file: never a silent success.
struct Out {
  // Stays set after the first failure, and nothing more is written from then on. fwrite may only
  // fill a buffer, so a full disk can show up as late as flush; the flag means little before that.
  bool failed = false;
  void write(std::string_view s) {
    if (!failed && std::fwrite(s.data(), 1, s.size(), stdout) != s.size()) failed = true;
  }
  void line(std::string_view s) {
    write(s);
    write("\n");
  }
  void flush() {
    if (!failed && std::fflush(stdout) != 0) failed = true;
  }
};

// Changes only A to Z, so the result doesn't depend on the locale.
std::string lowerAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Ignores case, so "POSIX" matches "posix". An unknown word doesn't return: usageExit ends the
// program.
Dialect parseDialectWord(const std::string& arg) {
  const std::string w = lowerAscii(arg);
  for (const DialectWord& d : kDialectWords)
    if (d.word == w) return d.dialect;
  usageExit("unknown dialect '" + arg + "' (expected posix, kelso, or dorrik)");
}

std::string_view manifestWord(Dialect d) {
  for (const DialectWord& w : kDialectWords)
    if (w.dialect == d) return w.manifest;
  return "dorrik";
}

// substr stops at the end of `s`, so a string shorter than the prefix simply compares unequal.
bool startsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

// stat follows links, so a link named on the command line is accepted, unlike one met during the
// walk. A bad path is counted and parsing goes on, which lets the good inputs still be handled
// while the final status becomes 2.
void collectInputs(const std::string& path, FmtOptions& o, FmtCounters& c) {
  struct stat st;
  if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    for (std::string& f : walkSourceFiles(path)) o.inputs.push_back(std::move(f));
  } else if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    o.inputs.push_back(path);
  } else {
    err("no such file or directory: " + path);
    c.errors++;
  }
}

FmtOptions parseFmtOptions(const std::vector<std::string>& args, FmtCounters& c) {
  FmtOptions o;
  bool modeGiven = false;
  auto setMode = [&](FmtMode m) {
    // Giving the same mode twice is harmless; only a different one is refused.
    if (modeGiven && o.mode != m) usageExit("--check and --write are mutually exclusive");
    o.mode = m;
    modeGiven = true;
  };
  for (size_t i = 0; i < args.size(); i++) {
    const std::string& a = args[i];
    if (a == "-h" || a == "--help") {
      // sizeof counts the closing NUL, which must not be printed.
      std::fwrite(kHelp, 1, sizeof kHelp - 1, stdout);
      std::exit(std::fflush(stdout) == 0 ? 0 : 2);
    } else if (a == "--stdout") {
      o.mode = fmtStdout;
      modeGiven = true;
    } else if (a == "-c" || a == "--check") {
      setMode(fmtCheck);
    } else if (a == "-w" || a == "--write") {
      setMode(fmtWrite);
    } else if (a == "--dump-comments") {
      o.dumpComments = true;
    } else if (a == "--verify-3b") {
      o.verify3b = true;
    } else if (a == "--work") {
      if (i + 1 >= args.size()) usageExit("--work needs a directory");
      // Stepping `i` here consumes the value, so the loop doesn't take the directory for an input.
      o.workDir = args[++i];
    } else if (a == "--dialect" || a == "-d") {
      if (i + 1 >= args.size()) usageExit("--dialect needs a value");
      o.dialect = parseDialectWord(args[++i]);
    } else if (a == "-") {
      o.readStdin = true;
    } else if (startsWith(a, "--dialect=")) {
      o.dialect = parseDialectWord(a.substr(10));
    } else if (startsWith(a, "--work=")) {
      // This form and "--dialect=" must be tested before the catch-all below, which rejects
      // whatever else starts with a dash. Each substr skips exactly the prefix: 7 characters here,
      // 10 there.
      o.workDir = a.substr(7);
    } else if (a.size() > 1 && a[0] == '-') {
      usageExit("unknown option '" + a + "' (see --help)");
    } else {
      collectInputs(a, o, c);
    }
  }
  return o;
}

Dialect chooseDialect(const FmtOptions& o, const std::string& name) {
  if (o.dialect) return *o.dialect;
  return dialectForSourceName(name);
}

// The state of one run, shared by all inputs. Methods report their own failures and add to
// `counts` instead of returning a result.
struct Run {
  FmtOptions opts;
  FmtCounters counts;
  Out out;
  // Copy path -> the input it was made for: two inputs never share a copy.
  std::map<std::string, std::string> copies;

  // Without a work directory, "a/x.drk" and "a/x.awk" both map to "a/.fmt3b_x", so the second is
  // refused instead of overwriting the first. A copy is entered in the map only once it is
  // written, so a failed write doesn't claim the name.
  void writeVerify3bCopy(const std::string& name, Dialect dialect, const std::string& text) {
    const std::string copy = verify3bCopyPath(name, opts.workDir);
    auto taken = copies.find(copy);
    if (taken != copies.end()) {
      err("cannot write '" + copy + "': it is already the copy of '" + taken->second + "'");
      counts.errors++;
      return;
    }
    std::string error;
    if (!writeNewFile(copy, text, error)) {
      err("cannot write '" + copy + "': " + error);
      counts.errors++;
      return;
    }
    copies.emplace(copy, name);
    out.line("3BVERIFY\t" + std::string(manifestWord(dialect)) + "\t" + name + "\t" + copy);
    // Flushed line by line, after the copy is in place, so a reader of the manifest doesn't meet a
    // name before its file exists.
    out.flush();
  }

  void dumpComments(const std::string& name, const std::string& source, Dialect dialect) {
    std::vector<Token> toks;
    try {
      toks = tokenize(source, dialect, true, "");
    } catch (const LexError& e) {
      err(name + ": does not tokenize: " + e.what());
      counts.errors++;
      return;
    }
    for (const Token& t : toks)
      if (t.kind == tkComment) out.line(t.text());
  }

  // Builds the whole report first and writes it with one call. It adds to `violations`, not
  // `errors`, so on its own a refusal ends in status 1.
  void refuse(const std::string& name, const FormatResult& r) {
    std::string report = "dorrik-fmt: " + name + ": " + std::string(formatStatusLabel(r.status));
    report += '\n';
    for (std::string_view line : splitLines(r.message)) {
      report += "    ";
      report += line;
      report += '\n';
    }
    report += r.status == frDialectUnsafe
                  ? "    refusing to rewrite this file - re-run with the dialect it is built with\n"
                  : "    refusing to emit this output - this is a formatter bug\n";
    std::fwrite(report.data(), 1, report.size(), stderr);
    counts.violations++;
  }

  // Each failure returns early, so a text that was refused or couldn't be saved reaches neither
  // the output nor a verification copy. Dumping comments branches off before any formatting and
  // leaves the other modes without effect.
  void formatOneInput(const std::string& name, const std::string& source) {
    counts.files++;
    const Dialect dialect = chooseDialect(opts, name);
    if (opts.dumpComments) return dumpComments(name, source, dialect);
    const FormatResult r = verifyFormattedTokens(source, dialect);
    if (r.status == frDoesNotTokenize) {
      err(name + ": does not tokenize: " + r.message);
      counts.errors++;
      return;
    }
    if (r.status != frOk) return refuse(name, r);
    const bool changed = r.text != source;
    if (changed) counts.needFormatting++;
    if (opts.mode == fmtStdout) {
      out.write(r.text);
    } else if (opts.mode == fmtCheck) {
      if (changed) {
        out.line(name + ": needs formatting");
        out.line(firstLineDiff(source, r.text));
      }
    } else if (changed) {
      // Only a changed text gets here, so a file that is already formatted isn't replaced and
      // keeps its modification time.
      std::string error;
      if (!replaceFileContents(name, r.text, error)) {
        err("cannot write '" + name + "': " + error);
        counts.errors++;
        return;
      }
      err("formatted " + name);
    }
    // Runs in each mode and for unchanged inputs too, since the copy is needed whether or not
    // formatting altered anything.
    if (opts.verify3b) writeVerify3bCopy(name, dialect, r.text);
  }
};

}  // namespace

// In a work directory the whole path is flattened and the extension stays: "a/b:c.drk" with "out/"
// gives "out/a__b_c.drk". Keeping the directories in the name lets files of the same name from
// different directories sit side by side.
std::string verify3bCopyPath(const std::string& input, const std::string& workDir) {
  if (!workDir.empty()) {
    std::string flat;
    for (char c : input) {
      if (c == '/' || c == '\\')
        flat += "__";
      else if (c == ':')
        flat += '_';
      else
        flat += c;
    }
    return trimTrailingSlashes(workDir) + "/" + flat;
  }
  const std::string path = trimTrailingSlashes(input);
  const size_t slash = path.rfind('/');
  std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
  const size_t dot = file.rfind('.');
  // A dot in first place starts a hidden name and not an extension, so ".awk" stays whole and
  // becomes ".fmt3b_.awk".
  if (dot != std::string::npos && dot > 0) file.resize(dot);
  // For a file directly under the root the parent is dropped, which avoids a double slash.
  return (parent == "/" ? "" : parent) + "/.fmt3b_" + file;
}

std::string firstLineDiff(const std::string& source, const std::string& formatted) {
  const std::vector<std::string_view> a = splitLines(source), b = splitLines(formatted);
  const size_t n = std::max(a.size(), b.size());
  for (size_t i = 0; i < n; i++) {
    const bool hasA = i < a.size(), hasB = i < b.size();
    if (hasA && hasB && a[i] == b[i]) continue;
    const std::string num = std::to_string(i + 1);
    return "    L" + num + " have: " + std::string(hasA ? a[i] : "<end of file>") + "\n    L" +
           num + " want: " + std::string(hasB ? b[i] : "<end of file>");
  }
  // Reached when all lines compare equal, so the difference lies in something splitLines doesn't
  // hand back.
  return "    (differ in trailing bytes only)";
}

int fmtMain(const std::vector<std::string>& args) {
  Run run;
  run.opts = parseFmtOptions(args, run.counts);
  FmtOptions& o = run.opts;
  FmtCounters& c = run.counts;
  if (!o.readStdin) {
    // Each bad path has already been reported, so no usage message is added. Naming just a
    // directory without source files has no error to its account and falls to the next line.
    if (o.inputs.empty() && c.errors > 0) return 2;
    if (o.inputs.empty()) usageExit("no input files (see --help)");
    // Joined programs couldn't be told apart again, so plain output takes one input. A comment
    // dump is exempt.
    if (o.mode == fmtStdout && o.inputs.size() > 1 && !o.dumpComments)
      usageExit("refusing to concatenate " + std::to_string(o.inputs.size()) +
                " files on stdout - use --check or --write");
    for (const std::string& path : o.inputs) {
      std::string source, error;
      if (!readWholeFile(path, source, error)) {
        err("cannot read '" + path + "': " + error);
        c.errors++;
        continue;
      }
      run.formatOneInput(path, source);
    }
  } else {
    // Checked after parsing, so it doesn't matter whether "-" comes before or after a file name.
    if (!o.inputs.empty()) usageExit("'-' (stdin) cannot be combined with file arguments");
    if (o.mode == fmtWrite) usageExit("--write needs a file (stdin has nothing to rewrite)");
    std::string source, error;
    if (!readWholeStdin(source, error)) usageExit("cannot read stdin: " + error);
    run.formatOneInput("<stdin>", source);
  }
  // Must come before the summary and the status: buffered bytes may fail only now, and that
  // failure has to be counted.
  run.out.flush();
  if (run.out.failed) {
    err("cannot write to standard output");
    c.errors++;
  }
  if (!o.dumpComments && (c.files > 1 || o.mode != fmtStdout))
    err(std::to_string(c.files) + " file(s); " + std::to_string(c.needFormatting) + " " +
        (o.mode == fmtWrite ? "rewritten" : "need formatting") + "; " +
        std::to_string(c.violations) + " invariant violation(s); " + std::to_string(c.errors) +
        " error(s)");
  // Errors outrank violations: one of each gives 2. Files that needed formatting matter only in
  // check mode, so a successful --write returns 0 even when it changed files.
  if (c.errors > 0) return 2;
  if (c.violations > 0 || (o.mode == fmtCheck && c.needFormatting > 0)) return 1;
  return 0;
}

}  // namespace ombrix
