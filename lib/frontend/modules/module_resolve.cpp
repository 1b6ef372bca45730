// The module, include and standard-library searches. Nothing is cached: the
// environment and the file system are read on every call, so a file created
// between two items is found by the second.
#include "frontend/modules/module_resolve.hpp"

#include <sys/stat.h>

#include <climits>
#include <cstdlib>

#include "frontend/parse/assurance.hpp"
#include "frontend/registry/env_lookup.hpp"
#include "runtime/system/platform.hpp"

namespace ombrix {

namespace {

bool startsWith(std::string_view s, std::string_view prefix) {
  // substr clamps to the length of s, so a name shorter than the prefix compares unequal and needs
  // no size check.
  return s.substr(0, prefix.size()) == prefix;
}

bool endsWith(std::string_view s, std::string_view suffix) {
  // The size test has to come first: for a shorter s the subtraction would wrap and substr would
  // throw.
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// [n] for a name with a module extension, else n.drk, n.awk, n.
std::vector<std::string> moduleCandidates(std::string_view name) {
  std::string n(name);
  if (endsWith(name, ".drk") || endsWith(name, ".awk")) return {n};
  return {n + ".drk", n + ".awk", n};
}

std::string stdlibSetting() { return envWithFallback("DORRIK_STDLIB", "OMBRIX_STDLIB", ""); }

// The last component holds a "." that is neither its first character nor
// the name's last, and no further "." follows it.
bool hasFileExtension(std::string_view name) {
  // Dots in directory names do not count: "v1.2/util" is judged by "util" and has no extension,
  // while "lib/x.awk" has one.
  const std::size_t slash = name.rfind('/');
  const std::string_view last = slash == std::string_view::npos ? name : name.substr(slash + 1);
  const std::size_t dot = last.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return false;
  if (dot + 1 == last.size()) return false;
  return true;
}

// The first candidate that is a file below dir, joined to it; "" when none.
std::string findCandidateIn(std::string_view dir, const std::vector<std::string>& candidates) {
  // All candidates are tried in one directory before the caller moves to the next, so a plain
  // "util" in an earlier directory wins over "util.drk" in a later one.
  for (const std::string& c : candidates) {
    std::string joined = joinModulePath(dir, c);
    if (isFoundFile(joined)) return joined;
  }
  return std::string();
}

bool isBareModuleName(std::string_view name) {
  return !startsWith(name, "/") && !startsWith(name, "./") && !startsWith(name, "../") &&
         name.find('/') == std::string_view::npos;
}

}  // namespace

// Works on the text alone, so a ".." removes the component written before it even where that
// component is a link. "/usr/bin" with "../share" gives "/usr/share"; "a" with "../../b" gives
// "../b".
std::string joinModulePath(std::string_view head, std::string_view tail) {
  const bool absolute = startsWith(head, "/");
  // The parts are views into head and tail, so the result must be built before either goes away.
  std::vector<std::string_view> parts;
  auto add = [&](std::string_view path) {
    std::size_t start = 0;
    while (start <= path.size()) {
      std::size_t slash = path.find('/', start);
      // The last component ends at the end of the path. Left at npos, slash + 1 would wrap to 0
      // and the loop would start over.
      if (slash == std::string_view::npos) slash = path.size();
      const std::string_view seg = path.substr(start, slash - start);
      if (seg == "..") {
        // A ".." with nothing left to remove is kept in a relative path and dropped in an absolute
        // one, since nothing lies above "/".
        if (!parts.empty() && parts.back() != "..")
          parts.pop_back();
        else if (!absolute)
          parts.push_back(seg);
      } else if (!seg.empty() && seg != ".") {
        parts.push_back(seg);
      }
      start = slash + 1;
    }
  };
  add(head);
  add(tail);
  std::string out;
  if (absolute) out.push_back('/');
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) out.push_back('/');
    out.append(parts[i].data(), parts[i].size());
  }
  // Everything folded away, as in "a" with "..", means the current directory, which an empty
  // string would not say.
  if (out.empty()) out.push_back('.');
  return out;
}

bool isFoundFile(const std::string& path) {
  // This asks for the file type, not for read permission, so an unreadable file still counts as
  // found and ends a search.
  struct stat st;
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string canonicalFilePath(const std::string& path) {
  char buf[PATH_MAX];
  if (::realpath(path.c_str(), buf)) return std::string(buf);
  return path;
}

std::string directoryOf(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return std::string();
  // "/x" lies in the root; "" would wrongly mark it as a bare name.
  if (slash == 0) return "/";
  return std::string(path.substr(0, slash));
}

std::vector<std::string> stdlibDirectories() {
  std::vector<std::string> dirs;
  std::string setting = stdlibSetting();
  // The setting is taken whole as one directory; unlike DORRIKPATH it is not split at colons.
  if (!setting.empty()) dirs.push_back(std::move(setting));
  const std::string exe = executablePath();
  if (!exe.empty()) {
    // For an executable in /opt/x/bin the entries are /opt/x/share/dorrik/stdlib, /opt/x/stdlib,
    // /opt/x/bin/stdlib, /opt/share/dorrik/stdlib and /opt/stdlib. None is checked for existence
    // here.
    const std::string exeDir = directoryOf(exe);
    // Installed, the executable lies in <prefix>/bin; in a build tree it
    // lies in <checkout>/build/bin, one level deeper, so the library of
    // the checkout is looked for last.
    for (const char* rel : {"../share/dorrik/stdlib", "../stdlib", "stdlib",
                            "../../share/dorrik/stdlib", "../../stdlib"})
      dirs.push_back(joinModulePath(exeDir, rel));
  }
  return dirs;
}

std::string resolveModulePath(std::string_view baseDir, std::string_view name) {
  if (name.empty()) return std::string();
  const std::vector<std::string> candidates = moduleCandidates(name);
  // This branch returns on every path, so a bare name never falls through to baseDir or the
  // library.
  if (isBareModuleName(name)) {
    const char* searchPath = std::getenv("DORRIKPATH");
    if (!searchPath || !*searchPath) return std::string();
    const std::string_view list(searchPath);
    std::size_t start = 0;
    // The bound is inclusive so that a trailing colon still yields its empty entry: "a::b:"
    // searches a, the current directory, b and the current directory again.
    while (start <= list.size()) {
      std::size_t colon = list.find(':', start);
      if (colon == std::string_view::npos) colon = list.size();
      std::string_view entry = list.substr(start, colon - start);
      if (entry.empty()) entry = ".";
      std::string found = findCandidateIn(entry, candidates);
      if (!found.empty()) return found;
      start = colon + 1;
    }
    return std::string();
  }
  // Absolute names skip this step because joinModulePath would append them below baseDir: "/src"
  // with "/lib/a" gives "/src/lib/a".
  if (!baseDir.empty() && !startsWith(name, "/")) {
    std::string found = findCandidateIn(baseDir, candidates);
    if (!found.empty()) return found;
  }
  for (const std::string& c : candidates)
    if (isFoundFile(c)) return c;
  for (const std::string& dir : stdlibDirectories()) {
    std::string found = findCandidateIn(dir, candidates);
    if (!found.empty()) return found;
  }
  return std::string();
}

std::string findIncludeFile(std::string_view baseDir, std::string_view name) {
  if (name.empty()) return std::string();
  const std::string n(name);
  // An absolute name is settled here, found or not; the joins further down would look for it below
  // each directory.
  if (startsWith(name, "/")) return isFoundFile(n) ? n : std::string();
  if (!baseDir.empty()) {
    std::string joined = joinModulePath(baseDir, name);
    if (isFoundFile(joined)) return joined;
  }
  if (isFoundFile(n)) return n;
  for (const std::string& dir : stdlibDirectories()) {
    std::string joined = joinModulePath(dir, name);
    if (isFoundFile(joined)) return joined;
  }
  return std::string();
}

std::string resolveIncludePath(std::string_view baseDir, std::string_view name) {
  std::string found = findIncludeFile(baseDir, name);
  // The empty name must stop here, or the retry would search for a file called ".drk".
  if (!found.empty() || name.empty()) return found;
  if (hasFileExtension(name)) return std::string();
  // The retry is a second full search, so "util" in a library directory is preferred to "util.drk"
  // in baseDir.
  return findIncludeFile(baseDir, std::string(name) + ".drk");
}

std::string findStdlibModule(std::string_view name) {
  const std::string n = normalizeImportPath(name);
  if (n.empty()) return std::string();
  for (const std::string& dir : stdlibDirectories()) {
    std::string joined = joinModulePath(dir, n);
    if (!isFoundFile(joined)) continue;
    // A profile admits the library's audited files only: a link inside
    // the library that leads out of it does not count as found.
    const std::string root = canonicalFilePath(dir);
    const std::string real = canonicalFilePath(joined);
    // The character after the root must be a separator, or /lib/std would admit /lib/std-extra/x.
    // The size test keeps that index in range, and a root of "/" already ends in its separator. A
    // file that fails moves the search to the next directory.
    if (real.size() > root.size() && startsWith(real, root) &&
        (root == "/" || real[root.size()] == '/'))
      return joined;
  }
  return std::string();
}

bool checkImportProfile(const Parser& p, std::string_view path, std::int64_t line,
                        std::int64_t col) {
  if (!p.shared || !isProfileActive(p.shared->assurance) || p.skipCapabilityScan) return false;
  if (isCertifiableImport(path, p.shared->assurance.strict)) return true;
  // errAt raises, so no return value is needed after it.
  errAt(line, col, importCapabilityError(path, p.shared->assurance));
}

}  // namespace ombrix
