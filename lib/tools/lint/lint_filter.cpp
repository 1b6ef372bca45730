// Ordering and filtering lint findings; see lint_filter.hpp.
#include "tools/lint/lint_filter.hpp"

#include <sys/stat.h>
#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>

#include "tools/lint/lint_support.hpp"

namespace ombrix {

namespace {

// Findings are put in order by place, then dropped if a comment in the source text or an allowlist
// entry covers them. An empty srcFile stands for the main file throughout, and this helper
// resolves it for the sort and both filters. The inline filter looks up the text of each finding's
// file in a cache, reading other files from disk when first needed. Both filters return new lists
// in the order they received, so they can follow the sort without disturbing it.
std::string_view fileOf(const LintFinding& f, std::string_view mainFile) {
  return f.srcFile.empty() ? mainFile : std::string_view(f.srcFile);
}

bool isAsciiSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Returns a view into the caller's text, which must outlive it.
std::string_view strip(std::string_view s) {
  while (!s.empty() && isAsciiSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && isAsciiSpace(s.back())) s.remove_suffix(1);
  return s;
}

// Only A to Z change; bytes of multi-byte UTF-8 characters pass through untouched.
std::string lowerAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return out;
}

// Lines split at "\n", "\r\n" and "\r".
std::vector<std::string> splitLines(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '\n' || text[i] == '\r') {
      lines.emplace_back(text.substr(start, i - start));
      // "\r\n" counts as one break: "a\r\nb" gives "a" and "b", with no empty line between, which
      // keeps the line numbers right.
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') i++;
      start = i + 1;
    }
    i++;
  }
  // Text after the last break is a line of its own, but a final break adds no empty one.
  if (start < text.size()) lines.emplace_back(text.substr(start));
  return lines;
}

std::vector<std::string> readFileLines(const std::string& path) {
  struct stat st;
  // Anything but a regular file yields no lines, so a pipe or device is never opened. Findings
  // there simply have no comments to match.
  if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::ostringstream buf;
  buf << in.rdbuf();
  if (in.bad()) return {};
  return splitLines(buf.str());
}

bool lineSuppresses(const std::string& line, const std::string& rule) {
  // The text from the first "#" on is searched for the marker, so a "#" inside an earlier string
  // does not hide a real comment after it.
  size_t hash = line.find('#');
  if (hash == std::string::npos) return false;
  std::set<std::string> ids = parseSuppressionComment(std::string_view(line).substr(hash));
  // The ids are in lower case but rule is compared as it stands, so rule names must be lower case
  // to be silenced by name.
  return ids.count("all") != 0 || ids.count(rule) != 0;
}

std::string normalisePath(std::string_view file) {
  std::string p(file);
  std::replace(p.begin(), p.end(), '\\', '/');
  // Only one leading "./" is dropped: "./src/a.awk" becomes "src/a.awk".
  if (p.rfind("./", 0) == 0) p.erase(0, 2);
  return p;
}

std::string_view baseName(std::string_view path) {
  size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

int compareFindings(const LintFinding& a, const LintFinding& b, std::string_view mainFile) {
  // Files compare by byte order of their names; 0 means the same place, even when rule or message
  // differ.
  int c = fileOf(a, mainFile).compare(fileOf(b, mainFile));
  if (c != 0) return c < 0 ? -1 : 1;
  if (a.line != b.line) return a.line < b.line ? -1 : 1;
  if (a.col != b.col) return a.col < b.col ? -1 : 1;
  return 0;
}

void sortFindings(std::vector<LintFinding>& findings, std::string_view mainFile) {
  // Stable, so findings at one place keep the order they were added in.
  std::stable_sort(findings.begin(), findings.end(),
                   [mainFile](const LintFinding& a, const LintFinding& b) {
                     return compareFindings(a, b, mainFile) < 0;
                   });
}

std::set<std::string> parseSuppressionComment(std::string_view comment) {
  std::set<std::string> ids;
  std::string text = lowerAscii(comment);
  size_t at = text.find("dorrlint:");
  if (at == std::string::npos) return ids;
  // 9 is the length of "dorrlint:". rest is a view into text, so text must stay alive and
  // unchanged until the ids are copied into the set.
  std::string_view rest = strip(std::string_view(text).substr(at + 9));
  bool keyword = false;
  for (std::string_view k : {"allow", "ignore", "suppress", "disable"}) {
    if (rest.substr(0, k.size()) == k) {
      rest = strip(rest.substr(k.size()));
      keyword = true;
      break;
    }
  }
  if (!keyword) return ids;
  size_t i = 0;
  // Ids are separated by blanks or commas, and empty pieces are dropped: "a, b" yields "a", an
  // empty piece and "b". When j reaches the end, i becomes size + 1 and the loop stops. A keyword
  // with nothing after it gives an empty set, which silences nothing.
  while (i <= rest.size()) {
    size_t j = i;
    while (j < rest.size() && rest[j] != ' ' && rest[j] != '\t' && rest[j] != ',') j++;
    std::string_view piece = strip(rest.substr(i, j - i));
    if (!piece.empty()) ids.emplace(piece);
    i = j + 1;
  }
  return ids;
}

std::vector<LintFinding> applyInlineSuppressions(const std::vector<LintFinding>& findings,
                                                 std::string_view source,
                                                 std::string_view mainFile) {
  std::map<std::string, std::vector<std::string>, std::less<>> cache;
  // The main file's lines come from the text that was linted, so they match the findings even if
  // the file on disk differs.
  if (!source.empty()) {
    std::vector<std::string> lines = splitLines(source);
    cache[std::string(mainFile)] = lines;
    if (cache.find(std::string()) == cache.end()) cache[std::string()] = std::move(lines);
  }
  std::vector<LintFinding> kept;
  kept.reserve(findings.size());
  for (const LintFinding& f : findings) {
    std::string file(fileOf(f, mainFile));
    auto it = cache.find(file);
    // Each other file is read once; a failed read is cached as no lines and not tried again.
    if (it == cache.end()) it = cache.emplace(file, readFileLines(file)).first;
    const std::vector<std::string>& lines = it->second;
    const int64_t n = int64_t(lines.size());
    const int64_t L = f.line;
    bool suppressed = (L >= 1 && L <= n && lineSuppresses(lines[size_t(L - 1)], f.rule)) ||
                      (L >= 2 && L - 1 <= n && lineSuppresses(lines[size_t(L - 2)], f.rule));
    if (!suppressed) kept.push_back(f);
  }
  return kept;
}

bool allowlistMatches(const std::vector<AllowlistEntry>& entries, std::string_view rule,
                      std::string_view file, int64_t line) {
  if (entries.empty()) return false;
  // The finding's rule is lowered and its path normalised, but entries are compared as given, so
  // they need lower-case rules and forward slashes.
  std::string id = lowerAscii(rule);
  std::string path = normalisePath(file);
  std::string_view base = baseName(path);
  for (const AllowlistEntry& e : entries) {
    bool ruleOk = e.rule == "all" || e.rule == "*" || e.rule == id;
    // Besides a path suffix, an equal base name is enough: "a.awk" matches "src/a.awk".
    bool fileOk =
        e.file.empty() || endsWith(path, e.file) || base == baseName(e.file) || base == e.file;
    bool lineOk = e.line < 1 || e.line == line;
    // One entry has to satisfy all three conditions; they are not combined across entries.
    if (ruleOk && fileOk && lineOk) return true;
  }
  return false;
}

std::vector<LintFinding> applyAllowlist(const std::vector<LintFinding>& findings,
                                        const std::vector<AllowlistEntry>& entries,
                                        std::string_view mainFile) {
  std::vector<LintFinding> kept;
  kept.reserve(findings.size());
  for (const LintFinding& f : findings)
    if (!allowlistMatches(entries, f.rule, fileOf(f, mainFile), f.line)) kept.push_back(f);
  return kept;
}

}  // namespace ombrix
