// The allowlist file format, loading and search; matching is the lint
// driver's (allowlistMatches), so both filters agree.
#include "tools/lint/allowlist_file.hpp"

#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <charconv>
#include <fstream>

#include "tools/lint/lint_filter.hpp"

namespace ombrix {

namespace {

std::string_view trim(std::string_view s) {
  auto blank = [](char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
  };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

std::string lowerAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return out;
}

// Slashes are unified first so that a leading ".\" is recognised too: ".\lib\a.c" becomes
// "./lib/a.c" and then "lib/a.c". Only one such prefix is removed.
std::string normaliseFile(std::string_view f) {
  std::string p(f);
  std::replace(p.begin(), p.end(), '\\', '/');
  if (p.rfind("./", 0) == 0) p.erase(0, 2);
  return p;
}

bool readInt(std::string_view s, int64_t& out) {
  // from_chars does not accept a leading plus sign, so it is dropped here.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return false;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  // The whole field must be used up: "12a" fails, although `out` may already hold 12 by then.
  return ec == std::errc() && p == s.data() + s.size();
}

bool isRegularFile(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

std::optional<AllowlistEntry> parseAllowLine(std::string_view line) {
  // The first '#' anywhere ends the entry, even inside a path.
  size_t hash = line.find('#');
  if (hash != std::string_view::npos) line = line.substr(0, hash);
  line = trim(line);
  if (line.empty()) return std::nullopt;
  std::vector<std::string_view> fields;
  size_t start = 0;
  for (;;) {
    size_t colon = line.find(':', start);
    fields.push_back(line.substr(start, colon == std::string_view::npos ? colon : colon - start));
    if (colon == std::string_view::npos) break;
    start = colon + 1;
  }
  AllowlistEntry e;
  const size_t n = fields.size();
  // The rule is the last field in every form and is stored in lower case.
  e.rule = lowerAscii(trim(fields[n - 1]));
  if (n == 1) return e;
  if (n == 2) {
    int64_t v = 0;
    // Two fields are told apart by whether the first is a number: "12:rule" sets the line,
    // "a.c:rule" the file.
    if (readInt(trim(fields[0]), v))
      e.line = v;
    else
      e.file = normaliseFile(trim(fields[0]));
    return e;
  }
  int64_t v = 0;
  // Reset to 0 on failure, because readInt may leave a partial number in v.
  e.line = readInt(trim(fields[n - 2]), v) ? v : 0;
  if (n == 3) {
    e.file = normaliseFile(trim(fields[0]));
  } else {
    // A path that holds colons (a drive letter) keeps them, untrimmed.
    std::string path;
    // Joins all fields before the last two: "C:/x/a.c:7:cow-mutation" splits into four, and the
    // first two give back "C:/x/a.c".
    for (size_t i = 0; i + 2 < n; ++i) {
      if (i > 0) path += ':';
      path += fields[i];
    }
    e.file = normaliseFile(path);
  }
  return e;
}

std::vector<AllowlistEntry> loadAllowlist(const std::string& path) {
  std::vector<AllowlistEntry> out;
  // Directories and other special files are never opened.
  if (path.empty() || !isRegularFile(path)) return out;
  std::ifstream in(path, std::ios::binary);
  std::string line;
  while (in && std::getline(in, line))
    if (auto e = parseAllowLine(line)) out.push_back(std::move(*e));
  return out;
}

std::string findAllowlist(const std::string& start) {
  std::string dir = start;
  if (dir.empty()) {
    char buf[4096];
    if (::getcwd(buf, sizeof buf) == nullptr) return {};
    dir = buf;
  }
  while (!dir.empty()) {
    for (const char* name : {"etc/dorrlint-allow.txt", ".dorrlint-allow", ".dorrlint-allow.txt"}) {
      // The root is handled apart to avoid a doubled slash.
      std::string p = dir == "/" ? "/" + std::string(name) : dir + "/" + name;
      if (isRegularFile(p)) return p;
    }
    size_t slash = dir.rfind('/');
    std::string parent = slash == std::string::npos ? std::string()
                         : slash == 0               ? std::string("/")
                                                    : dir.substr(0, slash);
    // The climb from "/a/b" goes through "/a" to "/", whose parent is itself, and stops; a
    // relative "a/b" stops after "a", whose parent is empty.
    if (parent.empty() || parent == dir) return {};
    dir = parent;
  }
  return {};
}

bool isAllowlisted(const std::vector<AllowlistEntry>& entries, std::string_view rule,
                   std::string_view file, int64_t line) {
  return allowlistMatches(entries, rule, file, line);
}

}  // namespace ombrix
