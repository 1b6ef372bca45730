// The code-quality command's options, dialect and severity words, and the
// small line-oriented TOML subset of ".cqa.toml". Failures raise CqaError;
// cqaMain turns them into one line and status 2.
#include "tools/cqa/cqa_config.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "runtime/system/whole_file.hpp"

namespace ombrix {

namespace {

// A fixed ASCII set, independent of the locale. Comparing plain chars also works for bytes above
// 127, which std::isspace may not be given as negative values.
bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool startsWith(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

// stat follows symbolic links, so a link to a regular file counts. A missing path and a directory
// both answer false.
bool isRegularFile(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Optional sign, decimal digits, underscores once a digit has been seen;
// the value must fit the int the limits are kept in.
std::optional<int> parseThreshold(std::string_view text) {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  bool digits = false;
  long long value = 0;
  for (; i < text.size(); ++i) {
    char c = text[i];
    // "1_000" reads as 1000, while "_5" falls through to the digit test and is refused.
    if (c == '_' && digits) continue;
    if (c < '0' || c > '9') return std::nullopt;
    digits = true;
    value = value * 10 + (c - '0');
    // Stopping here keeps `value` far from overflowing however many digits follow. The bound is
    // one above INT_MAX because the sign is applied later and -2147483648 is still a valid int.
    if (value > static_cast<long long>(INT_MAX) + 1) return std::nullopt;
  }
  // Catches empty text and a lone sign.
  if (!digits) return std::nullopt;
  if (negative) value = -value;
  // Refuses 2147483648 without a minus sign, which the looser bound in the loop let through.
  if (value < INT_MIN || value > INT_MAX) return std::nullopt;
  return static_cast<int>(value);
}

// The pointer refers into `c` and is good only as long as that object. A null result means an
// unknown key, which applyTomlLine ignores. Keys match exactly, including case.
int* thresholdField(CqaConfig& c, std::string_view key) {
  if (key == "max_cyclomatic_complexity") return &c.maxCyclomaticWarn;
  if (key == "max_cyclomatic_fatal") return &c.maxCyclomaticFatal;
  if (key == "max_cognitive_complexity") return &c.maxCognitiveWarn;
  if (key == "max_nesting_depth") return &c.maxNestingWarn;
  if (key == "max_function_statements") return &c.maxFunctionStmtsWarn;
  if (key == "max_function_fatal") return &c.maxFunctionStmtsFatal;
  if (key == "max_file_statements") return &c.maxFileStatements;
  if (key == "max_parameter_count") return &c.maxParameterCount;
  return nullptr;
}

// Strips every leading and trailing double quote without pairing them. The result is a view of the
// same characters, so the text behind it must stay alive.
std::string_view trimQuotes(std::string_view s) {
  while (!s.empty() && s.front() == '"') s.remove_prefix(1);
  while (!s.empty() && s.back() == '"') s.remove_suffix(1);
  return s;
}

// Applies one key and value according to the section it stands in. Lines in other sections, or
// before the first section header, have no effect, and so do unknown keys in "cqa" and
// "thresholds". A bad severity word or number raises CqaError, which leaves the settings of
// earlier lines already applied.
void applyTomlLine(const std::string& path, const std::string& section, std::string_view key,
                   std::string_view value, CqaConfig& config) {
  if (section == "rules") {
    // A rule's value is either one of the words that switch it off or a severity; anything else
    // makes parseSeverityStr raise. Rule names are stored as written and not checked against the
    // catalogue.
    std::string lowered = lowerAscii(value);
    if (lowered == "off" || lowered == "false" || lowered == "disabled" || lowered == "allow")
      config.disabledRules.insert(std::string(key));
    else
      config.ruleSeverities[std::string(key)] = parseSeverityStr(value);
  } else if (section == "cqa") {
    if (key == "fail_on") config.failOn = parseSeverityStr(value);
    if (key == "ratchet") config.ratchetMode = value == "true";
  } else if (section == "thresholds") {
    // The number is parsed before the key is looked up, so a malformed value raises even under an
    // unknown key.
    std::optional<int> n = parseThreshold(value);
    if (!n)
      throw CqaError("invalid integer threshold in " + path + ": " + std::string(key) + "=" +
                     std::string(value));
    if (int* field = thresholdField(config, key)) *field = *n;
  }
}

// The order here is the order cqaRuleCatalogue hands out. The last string of each row is a
// severity word in the spelling parseSeverityStr accepts, where "error" means fatal.
constexpr CqaRuleInfo kCatalogue[] = {
    {"CQA-DOC-001a", "missing-function-head-doc",
     "Exported or non-trivial function lacks a contiguous header comment block", "warning"},
    {"CQA-DOC-001b", "function-head-doc-too-long", "Function header comment block exceeds 7 lines",
     "warning"},
    {"CQA-DOC-002", "code-site-comment-too-long",
     "Contiguous interior comment block exceeds 3 lines", "warning"},
    {"CQA-DOC-003", "commented-out-code",
     "Interior comment block contains commented-out code or untagged TODO/FIXME", "warning"},
    {"CQA-COMP-001", "max-cyclomatic-complexity",
     "Routine exceeds maximum McCabe cyclomatic complexity", "warning"},
    {"CQA-COMP-002", "max-cognitive-complexity",
     "Routine exceeds maximum SonarSource cognitive complexity", "warning"},
    {"CQA-COMP-003", "max-nesting-depth", "Control-flow nesting depth exceeds maximum limit",
     "warning"},
    {"CQA-COMP-004", "max-function-length", "Routine exceeds maximum executable statement count",
     "warning"},
    {"CQA-IFACE-001", "max-parameter-count", "Function signature exceeds maximum parameter count",
     "warning"},
    {"CQA-CTRL-001", "unreachable-code",
     "Unreachable statements after unconditional control-flow jump", "warning"},
    {"CQA-ERR-001", "ignored-result-or-swallowed-error",
     "Fallible try or Result-returning call is silently discarded or error swallowed", "error"},
};

}  // namespace

// Returns a view into the caller's text, empty when everything is blank; nothing is copied, so the
// result must not outlive that text.
std::string_view trimBlank(std::string_view s) {
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
  return s;
}

// Only A to Z change. Bytes outside ASCII pass through untouched, so UTF-8 text stays intact.
std::string lowerAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// The names are string literals, so the view stays valid, and parseSeverityStr reads each of them
// back to the same severity. The return after the switch covers a value outside the enumerators.
std::string_view severityName(CqaSeverity s) {
  switch (s) {
    case CqaSeverity::advisory:
      return "advisory";
    case CqaSeverity::warning:
      return "warning";
    case CqaSeverity::fatal:
      return "fatal";
  }
  return "warning";
}

// Ignores case and surrounding blanks and folds synonyms together: " Error " gives fatal, "note"
// gives advisory. The message quotes the text as it was passed in, not the lowered form.
CqaSeverity parseSeverityStr(std::string_view text) {
  std::string w = lowerAscii(trimBlank(text));
  if (w == "advisory" || w == "info" || w == "note") return CqaSeverity::advisory;
  if (w == "warning" || w == "warn") return CqaSeverity::warning;
  if (w == "fatal" || w == "error") return CqaSeverity::fatal;
  throw CqaError("invalid severity '" + std::string(text) + "'");
}

// The vector is built from kCatalogue on the first call and lives until the program ends, so
// callers may keep the reference.
const std::vector<CqaRuleInfo>& cqaRuleCatalogue() {
  static const std::vector<CqaRuleInfo> rules(std::begin(kCatalogue), std::end(kCatalogue));
  return rules;
}

CqaConfig newCqaConfig() { return CqaConfig{}; }

// Ignores case and surrounding blanks. The undated words are aliases: "posix" selects the 2018
// dialect and "common" the 2024 one. An empty word is an error, not a default.
Dialect parseCqaDialect(std::string_view word) {
  std::string w = lowerAscii(trimBlank(word));
  if (w == "posix" || w == "posix2018") return dlPosix2018;
  if (w == "posix2024") return dlPosix2024;
  if (w == "kelso" || w == "common" || w == "common2024") return dlCommon2024;
  if (w == "dorrik") return dlDorrik;
  if (w == "dorrikin") return dlDorrikin;
  throw CqaError("unknown dialect '" + std::string(word) + "'");
}

// The text is assembled once, on the first call, and the same string is returned from then on.
const std::string& cqaUsageText() {
  static const std::string text = [] {
    static const char* const rows[][2] = {
        {"--generate-baseline <file>", "Write SHA-256 AST fingerprint baseline JSON and exit 0"},
        {"--baseline=<file>", "Load technical debt baseline JSON file"},
        {"--ratchet", "Enforce technical debt ratchet against baseline"},
        {"--format=text|json|sarif", "Diagnostic output format (default: text)"},
        {"--config=<file>", "Explicit .cqa.toml configuration path"},
        {"--dialect=<name>",
         "Override dialect (dorrik, dorrikin, posix2018, posix2024, posix, kelso, common2024,"},
        {"", "common; default: .awk files as ombrix runs them, kelso or posix2024 under"},
        {"", "POSIXLY_CORRECT, other files and stdin dorrik)"},
        {"--strict", "Elevate all warnings to fatal"},
        {"--exit-zero", "Always exit 0 even when quality violations are found"},
        {"-h, --help", "Show this help message"},
    };
    std::string t =
        "Usage: dorrik cqa [options] <file-or-dir>...\n\n"
        "Deterministic AST & CFG Code Quality Analyzer for Dorrik and AWK.\n\n"
        "Options:\n";
    for (const auto& row : rows) {
      std::string opt = row[0];
      // Pads the option column to 29 characters so that descriptions line up:
      // "--format=text|json|sarif" has 24 and gets 5 spaces. Rows with an empty option continue
      // the description above them. A longer option would get no padding and run into its
      // description.
      if (opt.size() < 29) opt.append(29 - opt.size(), ' ');
      t += "  " + opt + row[1] + "\n";
    }
    return t;
  }();
  return text;
}

// Walks the arguments once, left to right, so a repeated option keeps its last value. Settings go
// straight into `config`; the help flag, configuration path, dialect and input paths go into the
// result. On an error, `config` keeps whatever earlier arguments set.
CqaArgs parseCqaArgs(const std::vector<std::string>& args, CqaConfig& config) {
  CqaArgs out;
  // An option with its value after "=" or in the next argument (taken
  // whatever it looks like).
  struct Valued {
    const char* name;
    const char* missing;
  };
  static const Valued kValued[] = {
      {"--generate-baseline", "--generate-baseline requires a file path"},
      {"--baseline", "--baseline requires a file path"},
      {"--format", "--format requires text, json, or sarif"},
      {"--config", "--config requires a file path"},
      {"--dialect", "--dialect requires a dialect name"},
  };
  // The final branch takes every remaining name as the dialect, so a new entry in kValued needs
  // its own branch here. The format is only lowered; loadCqaConfig decides whether it is
  // supported.
  auto apply = [&](std::string_view name, const std::string& value) {
    if (name == "--generate-baseline")
      config.generateBaselineFile = value;
    else if (name == "--baseline")
      config.baselineFile = value;
    else if (name == "--format")
      config.outputFormat = lowerAscii(value);
    else if (name == "--config")
      out.configPath = value;
    else
      out.dialect = parseCqaDialect(value);
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Help ends parsing at once: a bad option after it is never looked at, but one before it has
    // already raised.
    if (a == "-h" || a == "--help") {
      out.help = true;
      return out;
    }
    if (a == "--strict") {
      config.strictMode = true;
      continue;
    }
    if (a == "--ratchet") {
      config.ratchetMode = true;
      continue;
    }
    if (a == "--exit-zero") {
      config.exitZero = true;
      continue;
    }
    bool matched = false;
    for (const Valued& v : kValued) {
      std::string_view name = v.name;
      // The "=" must follow the name directly, so "--baselines=x" does not pass for "--baseline"
      // and ends up as an unknown option. An empty value, as in "--config=", is passed on as it
      // is.
      if (startsWith(a, name) && a.size() > name.size() && a[name.size()] == '=') {
        apply(name, a.substr(name.size() + 1));
        matched = true;
        break;
      }
      // The short form "-d" exists only with its value in the next argument.
      if (a == name || (name == "--dialect" && a == "-d")) {
        if (i + 1 >= args.size()) throw CqaError(v.missing);
        // Advancing `i` here keeps the outer loop from reading the value again as an option or
        // path.
        apply(name, args[++i]);
        matched = true;
        break;
      }
    }
    if (matched) continue;
    // Everything after "--" is a path, even when it starts with a dash. This has to come before
    // the unknown-option test, which would refuse "--" itself.
    if (a == "--") {
      out.paths.insert(out.paths.end(), args.begin() + static_cast<long>(i) + 1, args.end());
      break;
    }
    if (!a.empty() && a[0] == '-') throw CqaError("unknown option '" + a + "'");
    out.paths.push_back(a);
  }
  return out;
}

// Reads the file line by line and hands each key and value to applyTomlLine, with `section`
// carrying the latest header forward. The lines are views into `text`, so whatever is kept in
// `config` has to be copied out.
void loadCqaToml(const std::string& path, CqaConfig& config) {
  std::string text;
  int err = 0;
  if (!readWholeFile(path, text, err))
    throw CqaError("cannot read '" + path + "': " + std::strerror(err));
  std::string section;
  std::size_t pos = 0;
  // The last line needs no line break: `end` then equals the size, `pos` moves one past it and the
  // loop ends.
  while (pos <= text.size()) {
    std::size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + pos, end - pos);
    pos = end + 1;
    // Treats CR LF as one break; a lone CR or a lone LF also ends a line.
    if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n')
      ++pos;
    // The comment is cut before trimming, so the blanks in front of it go too: "ratchet = true #
    // note" becomes "ratchet = true".
    std::size_t hash = line.find('#');
    if (hash != std::string_view::npos) line = line.substr(0, hash);
    line = trimBlank(line);
    if (line.empty()) continue;
    if (line.front() == '[' && line.back() == ']' && line.size() >= 2) {
      // Blanks inside the brackets are dropped, so "[ rules ]" and "[rules]" name the same
      // section.
      section = std::string(trimBlank(line.substr(1, line.size() - 2)));
      continue;
    }
    std::size_t eq = line.find('=');
    // Lines without "=" or with nothing before it are skipped without an error.
    if (eq == std::string_view::npos || eq == 0) continue;
    // Blanks go first so that the quotes are outermost when trimQuotes runs: "CQA-DOC-002" = "off"
    // gives the bare rule name and the bare word. Only the first "=" splits the line; later ones
    // belong to the value.
    std::string_view key = trimQuotes(trimBlank(line.substr(0, eq)));
    std::string_view value = trimQuotes(trimBlank(line.substr(eq + 1)));
    applyTomlLine(path, section, key, value, config);
  }
}

// Checks the output format before touching any file, then loads at most one configuration file. A
// path given explicitly must exist, while ".cqa.toml" in the working directory is optional and its
// absence leaves `config` as it was.
void loadCqaConfig(const std::string& configPath, CqaConfig& config) {
  const std::string& f = config.outputFormat;
  if (f != "text" && f != "json" && f != "sarif")
    throw CqaError("unsupported --format '" + f + "' (expected text, json, or sarif)");
  if (!configPath.empty()) {
    if (!isRegularFile(configPath)) throw CqaError("config file not found: " + configPath);
    // The error is raised again with a prefix, so the user can tell a fault in the named file from
    // one in the default file below.
    try {
      loadCqaToml(configPath, config);
    } catch (const CqaError& e) {
      throw CqaError(std::string("invalid config: ") + e.what());
    }
    // An explicit file replaces the default one; the two are never merged.
    return;
  }
  if (!isRegularFile(".cqa.toml")) return;
  try {
    loadCqaToml(".cqa.toml", config);
  } catch (const CqaError& e) {
    throw CqaError(std::string("invalid .cqa.toml: ") + e.what());
  }
}

}  // namespace ombrix
