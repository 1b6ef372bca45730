// parseCommandLine and its option parsers. The option tables follow the
// order in which the parsers test arguments; every usage error is one line
// on standard error and status 2.
#include "cli_options.hpp"

#include <sys/stat.h>

#include <cstdlib>
#include <string_view>

#include "frontend/lex/dialect_choice.hpp"
#include "frontend/parse/assurance.hpp"
#include "frontend/registry/env_lookup.hpp"
#include "image_step.hpp"
#include "runtime/system/os_utils.hpp"
#include "runtime/text/strfuncs.hpp"

namespace ombrix {

namespace {

// Turns the argument list into a CliOptions, walking it once with a cursor that the parsers share.
// A first pass looks for the lint and fix flags, then the subcommand word is read, and the loop
// offers each argument to the short, value and flag parsers in turn; what they all refuse is an
// operand or an error. A parser that handles an option leaves the index on the last argument it
// used, and the loop steps past it; raw-args mode is the exception. The dialect is settled last,
// once the program files are known.
struct ArgCursor {
  int64_t index = 0;
  bool programSeen = false;
  bool restCaptured = false;
  bool sawTest = false;
  bool sawRun = false;
  bool existingFileIsProgram = false;
  bool stopOptions = false;
};

using Args = std::vector<std::string>;

// The parsers lean on this not returning: parseDialectName and parseTarget end in a call to it
// with no return after it, and findWord's -1 is cast to uint8_t just past such a check.
[[noreturn]] void usageError(const std::string& msg) {
  writeStderrQuiet(msg + "\n");
  ombrixExitProcess(2);
}

// The size test comes first because the subtraction would wrap for a text shorter than the suffix,
// and substr would then throw.
bool endsWith(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// Needs no size test: substr cuts the count to what is there, so a shorter text just compares
// unequal.
bool startsWith(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

bool isTrimChar(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// Text made up of blanks alone shrinks to an empty view, which parseTarget reads as native and
// addWasmExports skips. The view points into the caller's string.
std::string_view trimWord(std::string_view s) {
  while (!s.empty() && isTrimChar(s.front())) s.remove_prefix(1);
  while (!s.empty() && isTrimChar(s.back())) s.remove_suffix(1);
  return s;
}

bool isRegularFile(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string interpretEscapes(std::string_view s) {
  return std::string(ombrixInterpretEscapes(s).view());
}

// A word of a fixed list; the stored value is the word's position.
struct WordChoice {
  char word[16];  // inline: constant data with no pointers to relocate
  int value;
};

constexpr WordChoice kFfiWords[] = {{"direct", 0}, {"coupler", 1}};
constexpr WordChoice kThemeWords[] = {{"dark", 0}, {"light", 1}, {"none", 2}};
constexpr WordChoice kEditModeWords[] = {{"unset", 0}, {"vi", 1}, {"emacs", 2}};
// "full-commented" takes 15 of the 16 bytes with its terminator. A word of more than 15 characters
// does not fit the array and fails to compile.
constexpr WordChoice kDumpModeWords[] = {{"full", 0}, {"full-commented", 1}, {"replayable", 2}};
constexpr WordChoice kTsTargetWords[] = {{"bun", 0}, {"node", 1}, {"deno", 2}, {"web", 3}};
constexpr WordChoice kCowWords[] = {{"off", 0}, {"warn", 1}, {"error", 2}};

// Gives the stored value, or -1 when the word is not in the table, so a table must not use -1 as a
// value. The match is exact: case and surrounding blanks count.
template <size_t N>
int findWord(const WordChoice (&table)[N], std::string_view w) {
  for (const WordChoice& c : table)
    if (w == c.word) return c.value;
  return -1;
}

// The public words are tried first; the others are accepted only while the environment variable is
// exactly "1", and the error text lists just the public ones.
Dialect parseDialectName(const std::string& w) {
  if (w == "posix") return dlPosix2024;
  if (w == "kelso") return dlCommon2024;
  if (w == "dorrik") return dlDorrik;
  const char* internal = std::getenv("OMBRIX_ALLOW_INTERNAL_DIALECTS");
  if (internal != nullptr && std::string_view(internal) == "1") {
    if (w == "common2024" || w == "common") return dlCommon2024;
    if (w == "posix2018") return dlPosix2018;
    if (w == "posix2024") return dlPosix2024;
    if (w == "dorrikin") return dlDorrikin;
  }
  usageError("ombrix: unrecognized --dialect value '" + w + "' (expected posix, kelso, or dorrik)");
}

// Native is stored as the empty string, which parseOperand takes as no target at all. A later
// "--target native" therefore undoes an earlier wasm target.
std::string parseTarget(const std::string& w) {
  std::string_view t = trimWord(w);
  if (t.empty() || t == "native") return "";
  if (t == "wasm" || t == "wasm32-wasi") return "wasm32-wasi";
  if (t == "wasm32-freestanding") return "wasm32-freestanding";
  usageError("ombrix: unrecognized --target value '" + w +
             "' (expected wasm32-wasi, wasm32-freestanding, wasm, or native)");
}

// Adds to the names already there, so the option can be repeated. "a,,b, a" gives the pieces "a",
// "", "b" and "a" after trimming: the empty one is skipped, the second "a" is a duplicate, and the
// list becomes a, b in the order first seen.
void addWasmExports(CliOptions& o, std::string_view v) {
  size_t start = 0;
  for (;;) {
    size_t comma = v.find(',', start);
    std::string_view piece =
        trimWord(v.substr(start, comma == std::string_view::npos ? v.npos : comma - start));
    if (!piece.empty()) {
      bool dup = false;
      for (const std::string& e : o.wasmExports) dup = dup || e == piece;
      if (!dup) o.wasmExports.emplace_back(piece);
    }
    if (comma == std::string_view::npos) break;
    // After a trailing comma start equals the text's size, which substr still accepts: the last
    // piece is empty and the loop ends.
    start = comma + 1;
  }
}

// Takes the next argument whatever it looks like, even one that starts with '-'. On success the
// index rests on the value; at the end of the list neither the index nor the output changes.
bool nextArgValue(const Args& a, ArgCursor& c, std::string& out) {
  if (c.index + 1 >= int64_t(a.size())) return false;
  c.index++;
  out = a[size_t(c.index)];
  return true;
}

std::string requireArgValue(const Args& a, ArgCursor& c, const std::string& msg) {
  std::string v;
  if (!nextArgValue(a, c, v)) usageError(msg);
  return v;
}

// Records what follows the program, less one leading "--", and does so for the first program
// alone: a second -f finds restCaptured set. The index must already be on the program argument, or
// on the value of a separate -f.
void captureRestArgs(const Args& a, CliOptions& o, ArgCursor& c) {
  if (c.restCaptured) return;
  c.restCaptured = true;
  size_t j = size_t(c.index) + 1;
  if (j < a.size() && a[j] == "--") j++;
  o.restArgs.assign(a.begin() + int64_t(std::min(j, a.size())), a.end());
}

// Under --raw-args this moves the index on to the first argument meant for the program, where the
// loop copies from. With "--raw-args -f p -- -x" the index goes from 2 (p) to 3, past "--" to 4,
// and the operands become "-x". The flag is tested as it stands now, so it has to come before the
// -f to stop the option parsing here.
void afterProgramFile(const Args& a, CliOptions& o, ArgCursor& c) {
  captureRestArgs(a, o, c);
  c.programSeen = true;
  if (!o.rawArgs) return;
  c.index++;
  if (c.index < int64_t(a.size()) && a[size_t(c.index)] == "--") c.index++;
  c.stopOptions = true;
}

// A -v text must be name=value with name a variable name, as for an
// assignment operand; anything else would silently run the program without
// the setting the user asked for.
void addAssignment(CliOptions& o, std::string_view text) {
  if (!ombrixIsVarValueOperand(text))
    usageError("ombrix: invalid -v assignment '" + std::string(text) +
               "' (expected var=value, var a variable name)");
  // The first '=' ends the name, so "x=a=b" sets x to "a=b". Escapes are interpreted in the value,
  // not in the name.
  size_t eq = text.find('=');
  o.assigns.emplace_back(std::string(text.substr(0, eq)), interpretEscapes(text.substr(eq + 1)));
}

void setFs(CliOptions& o, std::string_view v) {
  o.fs = interpretEscapes(v);
  // A separator that is just the letter t means a tab, so "-Ft" splits on tabs. The test is made
  // after the escapes have been interpreted.
  if (o.fs == "t") o.fs = "\t";
}

// Looks at the first argument alone, and moves the index to 1 so that the loop does not take the
// word for a program. The dialect set here leaves dialectGiven false, so a later --dialect still
// replaces it.
void parseSubcommand(const Args& a, CliOptions& o, ArgCursor& c) {
  if (a.empty()) return;
  const std::string& w = a[0];
  if (w == "run") {
    o.dialect = dlDorrik;
    c.sawRun = true;
    c.index = 1;
  } else if (w == "image" || w == "build") {
    o.dialect = dlDorrik;
    o.imageBuild = true;
    c.index = 1;
  } else if (w == "test") {
    o.test = o.interp = true;
    o.dialect = dlDorrik;
    c.sawTest = true;
    c.index = 1;
  } else if (w == "cache") {
    if (a.size() < 2 || (a[1] != "clear" && a[1] != "gc"))
      usageError("usage: dorrik cache clear|gc");
    runCacheSubcommand(a[1]);
  }
}

bool parseShortOption(const Args& a, CliOptions& o, ArgCursor& c) {
  const std::string& A = a[size_t(c.index)];
  std::string v;
  // The two-character forms take their value from the next argument. They are settled before the
  // prefix tests below, which would match them too and read an empty value.
  if (A.size() == 2) {
    // An option whose value is missing is named, rather than the run going
    // on without it (and then asking for a program).
    if (A == "-F") {
      setFs(o, requireArgValue(a, c, "ombrix: -F requires a field separator"));
      return true;
    }
    if (A == "-v") {
      addAssignment(o, requireArgValue(a, c, "ombrix: -v requires an assignment (var=value)"));
      return true;
    }
    if (A == "-k") {
      // Stored directly rather than through addAssignment, so the filter text keeps its
      // backslashes. As the last argument, with no value after it, the option is accepted and sets
      // nothing.
      if (nextArgValue(a, c, v)) o.assigns.emplace_back("TALLY_FILTER_K", v);
      return true;
    }
    if (A == "-f") {
      o.progFiles.push_back(requireArgValue(a, c, "ombrix: -f requires a program file"));
      afterProgramFile(a, o, c);
      return true;
    }
    if (A == "-o") {
      if (!nextArgValue(a, c, v)) return false;
      o.outFile = v;
      return true;
    }
    return false;
  }
  // From here the value is attached, as in "-F:" or "-vx=1". The long options cannot match these
  // prefixes, since their second character is '-'.
  if (startsWith(A, "-F")) {
    setFs(o, std::string_view(A).substr(2));
    return true;
  }
  if (startsWith(A, "-v")) {
    addAssignment(o, std::string_view(A).substr(2));
    return true;
  }
  if (A == "--tag") {
    if (nextArgValue(a, c, v)) o.assigns.emplace_back("TALLY_FILTER_TAG", v);
    return true;
  }
  if (A == "--test-format") {
    if (nextArgValue(a, c, v)) o.assigns.emplace_back("TALLY_FORMAT", v);
    return true;
  }
  if (startsWith(A, "-f")) {
    o.progFiles.push_back(A.substr(2));
    afterProgramFile(a, o, c);
    return true;
  }
  return false;
}

// Matches "--name VALUE" (value through `take`) or "--name=VALUE".
bool optionWithValue(const std::string& A, const char* name, bool& attached, std::string& value) {
  size_t n = std::char_traits<char>::length(name);
  if (A == name) {
    attached = false;
    return true;
  }
  // Requiring '=' right after the name keeps a longer option from matching a shorter one.
  if (A.size() > n && A.compare(0, n, name) == 0 && A[n] == '=') {
    attached = true;
    // With "--ts-target=bun" the name is 11 characters long, A[11] is '=' and the value starts at
    // 12. "--theme=" yields an empty value, which the caller's word check rejects.
    value = A.substr(n + 1);
    return true;
  }
  return false;
}

template <size_t N>
std::string checkWord(const WordChoice (&table)[N], const std::string& w,
                      const std::string& badMsg) {
  // Hands back the word itself, not its number. applyFixedMode tells from a non-empty theme, edit
  // mode or dump mode that the option was given.
  if (findWord(table, w) < 0) usageError(badMsg);
  return w;
}

bool parseAssuranceOption(const Args& a, CliOptions& o, ArgCursor& c) {
  const std::string& A = a[size_t(c.index)];
  if (A == "--certifiable") return o.profile.profile = 1, true;
  if (A == "--safety-critical") return o.profile.profile = 2, true;
  if (A == "--assertable") return o.profile.profile = 3, true;
  size_t eq = A.find('=');
  // An argument that starts with '=' has no name before it, so it is kept whole and falls through
  // as not handled.
  std::string head = (eq == std::string::npos || eq == 0) ? A : A.substr(0, eq);
  if (head != "--profile") return false;
  std::string v = (eq == std::string::npos || eq == 0)
                      ? requireArgValue(a, c, "ombrix: --profile requires a value")
                      : A.substr(eq + 1);
  AssuranceProfile p = apNone;
  if (!parseProfileName(v, p))
    usageError("ombrix: unrecognized --profile value '" + v + "' (expected " +
               std::string(profileChoices()) + ")");
  o.profile.profile = p;
  return true;
}

bool parseValueOption(const Args& a, CliOptions& o, ArgCursor& c) {
  const std::string A = a[size_t(c.index)];
  bool attached = false;
  std::string v;
  if (optionWithValue(A, "--dialect", attached, v)) {
    if (!attached) v = requireArgValue(a, c, "ombrix: --dialect requires posix, kelso, or dorrik");
    o.dialect = parseDialectName(v);
    o.dialectGiven = true;
    return true;
  }
  if (A == "-P" || A == "--posix") {
    o.dialect = dlPosix2024;
    o.dialectGiven = true;
    return true;
  }
  if (optionWithValue(A, "--ffi-mode", attached, v)) {
    if (!attached) v = requireArgValue(a, c, "ombrix: --ffi-mode requires direct or coupler");
    {
      int m = findWord(kFfiWords, v);
      if (m < 0)
        usageError("ombrix: unrecognized --ffi-mode value '" + v +
                   "' (expected direct or coupler)");
      o.ffiMode = uint8_t(m);
    }
    return true;
  }
  if (optionWithValue(A, "--theme", attached, v)) {
    if (!attached) v = requireArgValue(a, c, "ombrix: --theme requires dark, light, or none");
    o.theme =
        checkWord(kThemeWords, v,
                  "ombrix: unrecognized --theme value '" + v + "' (expected dark, light, or none)");
    return true;
  }
  if (optionWithValue(A, "--edit-mode", attached, v)) {
    if (!attached) v = requireArgValue(a, c, "ombrix: --edit-mode requires vi, emacs, or unset");
    o.editMode = checkWord(
        kEditModeWords, v,
        "ombrix: unrecognized --edit-mode value '" + v + "' (expected vi, emacs, or unset)");
    return true;
  }
  if (optionWithValue(A, "--dump-mode", attached, v)) {
    if (!attached)
      v = requireArgValue(a, c, "ombrix: --dump-mode requires full, full-commented, or replayable");
    o.dumpMode = checkWord(kDumpModeWords, v,
                           "ombrix: unrecognized --dump-mode value '" + v +
                               "' (expected full, full-commented, or replayable)");
    return true;
  }
  if (optionWithValue(A, "--emit-ts", attached, v)) {
    o.emitTs = true;
    if (attached) {
      o.outFile = v;
    } else if (c.index + 1 < int64_t(a.size())) {
      // The value is optional here, so the next argument is taken only if it is named like a
      // TypeScript file: "--emit-ts out.ts p.drk" writes to out.ts, while "--emit-ts p.drk" leaves
      // p.drk to be the program. The "=" form takes any name.
      const std::string& next = a[size_t(c.index) + 1];
      if (endsWith(next, ".ts") || endsWith(next, ".mts")) {
        o.outFile = next;
        c.index++;
      }
    }
    return true;
  }
  if (optionWithValue(A, "--ts-target", attached, v)) {
    if (!attached)
      v = requireArgValue(a, c, "ombrix: --ts-target requires bun, node, deno, or web");
    o.tsTarget =
        checkWord(kTsTargetWords, v,
                  "ombrix: unknown --ts-target '" + v + "' (expected bun, node, deno, or web)");
    return true;
  }
  if (optionWithValue(A, "--cow-mutation", attached, v)) {
    if (!attached) v = requireArgValue(a, c, "ombrix: --cow-mutation requires off, warn, or error");
    int m = findWord(kCowWords, v);
    if (m < 0)
      usageError("ombrix: --cow-mutation: unknown mode '" + v + "' (expected off, warn, or error)");
    o.cowMutation = uint8_t(m);
    return true;
  }
  if (optionWithValue(A, "--target", attached, v)) {
    if (!attached)
      v = requireArgValue(
          a, c, "ombrix: --target requires wasm32-wasi, wasm32-freestanding, wasm, or native");
    o.target = parseTarget(v);
    return true;
  }
  if (optionWithValue(A, "--wasm-export", attached, v)) {
    if (!attached) v = requireArgValue(a, c, "ombrix: --wasm-export requires function name(s)");
    addWasmExports(o, v);
    return true;
  }
  if (A == "--nimcache" || startsWith(A, "--nimcache=") || startsWith(A, "--nimcache:")) {
    // The bare option is 10 characters long, so anything longer has '=' or ':' at position 10 and
    // its path from 11 on. With nothing after the separator the path is empty and no error is
    // raised here.
    o.nimcache = A.size() > 10
                     ? A.substr(11)
                     : requireArgValue(a, c, "ombrix: --nimcache requires a directory path");
    return true;
  }
  return parseAssuranceOption(a, o, c);
}

// The flag inline, not a pointer: the table is constant data the loader
// need not relocate (member pointers are offsets).
struct FlagRow {
  char flag[20];
  bool CliOptions::*fields[3];
};

// Fields left out of a row are null member pointers, which parseFlagOption skips. Rows that also
// set interp matter to applyFixedMode: in interpreter mode it lets interp pass when test or actor
// is set, and otherwise refuses it as a mode conflict.
const FlagRow kFlags[] = {
    {"--lint", {&CliOptions::lint}},
    {"--fix", {&CliOptions::fix, &CliOptions::lint}},
    {"--fix-stdout", {&CliOptions::fix, &CliOptions::toStdout, &CliOptions::lint}},
    {"--stdout", {&CliOptions::toStdout}},
    {"--format", {&CliOptions::format}},
    {"--highlight", {&CliOptions::highlight}},
    {"--lsp", {&CliOptions::lsp}},
    {"--doc", {&CliOptions::doc}},
    {"--repl", {&CliOptions::repl}},
    {"--help", {&CliOptions::help}},
    {"--test", {&CliOptions::test, &CliOptions::interp}},
    {"--mutate", {&CliOptions::mutate}},
    {"--roundtrip-image", {&CliOptions::roundtripImage}},
    {"--interp", {&CliOptions::interp}},
    {"--actor", {&CliOptions::actor, &CliOptions::interp}},
    {"--actor-json", {&CliOptions::actor, &CliOptions::actorJson, &CliOptions::interp}},
    {"--release", {&CliOptions::release}},
    {"--compile", {&CliOptions::compile}},
    {"--fast-compile", {&CliOptions::fastCompile}},
    {"--no-cache", {&CliOptions::noCache}},
    {"--raw-args", {&CliOptions::rawArgs}},
    {"--bundle", {&CliOptions::bundle}},
    {"--emit-c", {&CliOptions::emitC}},
    {"--emit-c-reactor", {&CliOptions::emitCReactor}},
    {"--emit-abi", {&CliOptions::emitAbi}},
    {"--emit-lib", {&CliOptions::emitLib}},
};

bool parseFlagOption(const std::string& A, CliOptions& o) {
  for (const FlagRow& r : kFlags) {
    if (A != r.flag) continue;
    for (bool CliOptions::*f : r.fields)
      if (f != nullptr) o.*f = true;
    return true;
  }
  // cliMain maps 1 to smForce, 2 to smOff and other values to smAuto; when both flags are given,
  // the later one wins.
  if (A == "--stackless") return o.stackless = 1, true;
  if (A == "--no-stackless") return o.stackless = 2, true;
  // Passed on through the environment, not through CliOptions, so processes started later with
  // this environment inherit it too. An existing value is overwritten.
  if (A == "--trace") {
    ::setenv("OMBRIX_TRACE", "1", 1);
    ::setenv("DORRIK_TRACE", "1", 1);
    return true;
  }
  return false;
}

// The first operand is the program and later ones are its arguments. A ".drk" name counts as a
// file without being looked up, while ".ke" and ".awk" names need a target or --compile seen
// earlier and a file that exists; otherwise the argument is program text. The index stays on the
// operand, and the caller moves it.
void parseOperand(const Args& a, CliOptions& o, ArgCursor& c) {
  const std::string& A = a[size_t(c.index)];
  auto asProgramFile = [&] {
    o.progFiles.push_back(A);
    c.programSeen = true;
  };
  if (c.programSeen || !o.progFiles.empty()) {
    o.operands.push_back(A);
  } else if (c.sawTest || c.sawRun || o.imageBuild) {
    asProgramFile();
  } else if (endsWith(A, ".drk")) {
    asProgramFile();
  } else if ((!o.target.empty() || o.compile) && (endsWith(A, ".ke") || endsWith(A, ".awk")) &&
             isRegularFile(A)) {
    asProgramFile();
  } else if (c.existingFileIsProgram && isRegularFile(A)) {
    asProgramFile();
  } else {
    o.progText = A;
    captureRestArgs(a, o, c);
    c.programSeen = true;
  }
}

}  // namespace

CliOptions parseCommandLine(const Args& args) {
  CliOptions o;
  o.dialect = defaultRunDialect();
  // Kept because the lint pass below overwrites o.dialect, and writtenDialect may need the value
  // from before that.
  const Dialect defaultDialect = o.dialect;
  ArgCursor c;
  bool lintPrescan = false;
  // Done ahead of the parsing because parseOperand must know, when it meets a file name, whether
  // linting was asked for: in "p.awk --lint" the flag comes after the file.
  for (const std::string& a : args) {
    if (a == "--fix" || a == "--fix-stdout" || a == "--lint") {
      c.existingFileIsProgram = true;
      lintPrescan = true;
      o.dialect = dlDorrik;
      break;
    }
  }
  parseSubcommand(args, o, c);
  std::string noCache = envWithFallback("DORRIK_NO_CACHE", "OMBRIX_NO_CACHE", "");
  // The variable can only switch the cache off: other texts, such as "0", leave the option as it
  // is.
  if (noCache == "1" || noCache == "yes" || noCache == "true") o.noCache = true;
  const int64_t count = int64_t(args.size());
  while (c.index < count) {
    const std::string& A = args[size_t(c.index)];
    // The order matters: each parser runs only if those before it refused the argument. A still
    // names the option itself after a parser has moved the index to its value.
    bool handled =
        parseShortOption(args, o, c) || parseValueOption(args, o, c) || parseFlagOption(A, o);
    if (!handled) {
      if (A == "--") {
        // "--" ends the options; the program text is an operand, so when
        // none came before, the first argument after it is the program.
        c.index++;
        // With "-- -x a b" the program text is "-x" and the operands are a and b. If a program
        // came earlier, what follows "--" goes to the operands unchanged.
        if (!c.programSeen && o.progFiles.empty() && c.index < count) {
          parseOperand(args, o, c);
          c.index++;
        }
        o.operands.insert(o.operands.end(), args.begin() + std::min(c.index, count), args.end());
        break;
      }
      // Before the program, an argument that starts with '-' and is no
      // option is a misspelt option: run as program text it would succeed
      // doing nothing. A program that starts with '-' goes after "--".
      if (!c.programSeen && o.progFiles.empty() && A.size() > 1 && A[0] == '-')
        usageError("ombrix: unknown option '" + A +
                   "' (a program that starts with '-' goes after '--')");
      // A lone "-" gets here even before the program, being too short for the check above. After
      // the program, unknown options get here as well and become operands.
      parseOperand(args, o, c);
      c.index++;
      continue;
    }
    // afterProgramFile has already put the index on the first argument for the program, so
    // stepping it once more would lose that argument.
    if (c.stopOptions) {
      o.operands.insert(o.operands.end(), args.begin() + std::min(c.index, count), args.end());
      break;
    }
    c.index++;
  }
  bool drkFile = false;
  if (!o.dialectGiven) {
    // An ".awk" file is linted and fixed in the dialect it runs in, as the
    // linter, the formatter and the language server read it: dorrik advice
    // on a kelso program would change what the program does.
    const bool subcommand = c.sawRun || c.sawTest || o.imageBuild;
    if (lintPrescan && !subcommand && !o.progFiles.empty() && endsWith(o.progFiles[0], ".awk"))
      o.dialect = dialectForSourceName(o.progFiles[0]);
    // Runs after the ".awk" choice and overrides it: with "--lint -f a.awk -f b.drk" the dialect
    // ends as dlDorrik, because one ".drk" file among them is enough.
    for (const std::string& f : o.progFiles)
      if (endsWith(f, ".drk")) drkFile = true;
    if (drkFile) o.dialect = dlDorrik;
  }
  const bool subcommandDialect = c.sawRun || c.sawTest || o.imageBuild;
  // Holds the default dialect when linting alone changed o.dialect. For "--lint p.awk" it is the
  // default, while o.dialect comes from the file name; with --dialect, a ".drk" file or a
  // subcommand the two are equal.
  o.writtenDialect =
      lintPrescan && !o.dialectGiven && !drkFile && !subcommandDialect ? defaultDialect : o.dialect;
  return o;
}

}  // namespace ombrix
