// The per-thread capability scope stack and its single check; the granted
// path is one thread-local load and a bit test.
#include "runtime/system/capability.hpp"

#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>

#include "runtime/system/os_utils.hpp"

namespace ombrix {

namespace {
thread_local CapabilityScopes gCapabilityScopes;

// Narrowings live for the process: a scope only holds an index into this
// table, and a registration is never changed once made (a deque keeps
// registered entries in place, so they are read without the lock).
struct NarrowingRegistry {
  std::mutex lock;
  std::deque<CapabilityNarrowing> items;
  // Each registration as given to capabilityNarrow (null for a meet), so a
  // program image can narrow it again where directories may resolve apart.
  std::deque<std::unique_ptr<CapabilityNarrowing>> written;
  std::map<std::pair<uint32_t, uint32_t>, uint32_t> meets;  // (inner, outer) -> id
};

NarrowingRegistry& narrowingRegistry() {
  // Never destroyed: exit handlers may still check a scope.
  static NarrowingRegistry* registry = new NarrowingRegistry;
  return *registry;
}

bool sameNarrowing(const CapabilityNarrowing& a, const CapabilityNarrowing& b) {
  return a.envNarrowed == b.envNarrowed && a.envNames == b.envNames &&
         a.dirsNarrowed == b.dirsNarrowed && a.dirs == b.dirs;
}

// Caller holds the lock.
uint32_t registerLocked(NarrowingRegistry& r, CapabilityNarrowing n,
                        const CapabilityNarrowing* written = nullptr) {
  // A grant shares a registration only with one written alike: "data" and
  // "/abs/data" resolve alike here but not from every directory.
  for (size_t i = 0; i < r.items.size(); ++i)
    if (sameNarrowing(r.items[i], n) &&
        (!written || (r.written[i] && sameNarrowing(*r.written[i], *written))))
      return uint32_t(i + 1);
  if (r.items.size() >= (capBitsMask))
    throw std::length_error("too many narrowed capability grants");
  r.items.push_back(std::move(n));
  r.written.push_back(written ? std::make_unique<CapabilityNarrowing>(*written) : nullptr);
  return uint32_t(r.items.size());
}

std::string currentDirectory() {
  std::string buf(256, '\0');
  for (;;) {
    if (::getcwd(buf.data(), buf.size()) != nullptr) {
      buf.resize(std::char_traits<char>::length(buf.c_str()));
      return buf;
    }
    if (errno != ERANGE || buf.size() > (size_t(1) << 20)) return "/";
    buf.resize(buf.size() * 2);
  }
}

// Absolute, with "." and ".." folded and repeated slashes dropped; ".."
// never climbs above the root.
std::string normalisePath(std::string_view path) {
  std::string joined;
  if (path.empty() || path[0] != '/') {
    joined = currentDirectory();
    joined += '/';
  }
  joined.append(path);
  std::vector<std::string_view> parts;
  std::string_view rest = joined;
  while (!rest.empty()) {
    const size_t slash = rest.find('/');
    const std::string_view part = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  std::string out;
  for (std::string_view part : parts) {
    out += '/';
    out.append(part);
  }
  return out.empty() ? std::string("/") : out;
}

// The normalised path with links resolved in its longest existing prefix,
// so a link inside a granted directory cannot lead outside it. The part
// that does not exist yet holds no "..", so it cannot climb back out.
std::string resolvePath(std::string_view path) {
  const std::string norm = normalisePath(path);
  std::string prefix = norm;
  std::string tail;
  for (;;) {
    char buf[PATH_MAX];
    if (::realpath(prefix.c_str(), buf) != nullptr) {
      std::string out = buf;
      if (!tail.empty()) {
        if (out != "/") out += '/';
        out += tail;
      }
      return out;
    }
    if (prefix == "/") return norm;
    const size_t slash = prefix.rfind('/');
    const std::string last = prefix.substr(slash + 1);
    tail = tail.empty() ? last : last + "/" + tail;
    prefix.resize(slash == 0 ? 1 : slash);
  }
}

bool insideDirectory(const std::string& dir, const std::string& path) {
  if (dir == "/") return true;
  return path.size() >= dir.size() && path.compare(0, dir.size(), dir) == 0 &&
         (path.size() == dir.size() || path[dir.size()] == '/');
}

// One list of both sides: a side that does not narrow leaves the other's;
// otherwise what one side holds inside something of the other (`within`:
// equal names, nested directories) is what both grant.
template <class Within>
void meetList(bool aOn, const std::vector<std::string>& a, bool bOn,
              const std::vector<std::string>& b, Within within, bool& on,
              std::vector<std::string>& out) {
  on = aOn || bOn;
  if (!aOn || !bOn) {
    out = aOn ? a : b;
    return;
  }
  auto keepInside = [&](const std::vector<std::string>& from, const std::vector<std::string>& in) {
    for (const std::string& x : from) {
      const bool inside =
          std::any_of(in.begin(), in.end(), [&](const std::string& y) { return within(y, x); });
      if (inside && std::find(out.begin(), out.end(), x) == out.end()) out.push_back(x);
    }
  };
  keepInside(a, b);
  keepInside(b, a);
}

CapabilityNarrowing meetNarrowings(const CapabilityNarrowing& a, const CapabilityNarrowing& b) {
  CapabilityNarrowing out;
  meetList(
      a.envNarrowed, a.envNames, b.envNarrowed, b.envNames,
      [](const std::string& y, const std::string& x) { return y == x; }, out.envNarrowed,
      out.envNames);
  meetList(a.dirsNarrowed, a.dirs, b.dirsNarrowed, b.dirs, insideDirectory, out.dirsNarrowed,
           out.dirs);
  return out;
}

// The scope entered from `outer` with the grant `inner`.
CapabilitySet meetScopes(CapabilitySet inner, CapabilitySet outer) {
  const CapabilitySet bits = inner & outer & capBitsMask;
  const uint32_t in = inner >> capNarrowingShift;
  const uint32_t out = outer >> capNarrowingShift;
  if (in == out || out == 0) return bits | (in << capNarrowingShift);
  if (in == 0) return bits | (out << capNarrowingShift);
  NarrowingRegistry& r = narrowingRegistry();
  std::lock_guard<std::mutex> guard(r.lock);
  auto found = r.meets.find({in, out});
  if (found != r.meets.end()) return bits | (found->second << capNarrowingShift);
  // An id this process never registered narrows to nothing, never widens.
  if (in > r.items.size()) return bits | (in << capNarrowingShift);
  if (out > r.items.size()) return bits | (out << capNarrowingShift);
  const uint32_t id = registerLocked(r, meetNarrowings(r.items[in - 1], r.items[out - 1]));
  r.meets.emplace(std::make_pair(in, out), id);
  return bits | (id << capNarrowingShift);
}

[[noreturn]] void denyValue(const char* name, std::string_view value, const char* why) {
  std::string line = "ombrix: capability denied: ";
  line += name;
  line += " \"";
  line.append(value);
  line += "\" (";
  line += why;
  line += ")\n";
  writeStderrOrThrow(line);
  ombrixExitProcess(2);
}

// The registered narrowing of `id`; null for an id this process never
// registered (which narrows to nothing).
const CapabilityNarrowing* findNarrowing(uint32_t id) {
  NarrowingRegistry& r = narrowingRegistry();
  std::lock_guard<std::mutex> guard(r.lock);
  return id <= r.items.size() ? &r.items[id - 1] : nullptr;
}

// The innermost scope's narrowing id, 0 when none (or no scope).
uint32_t innermostNarrowing() noexcept {
  const CapabilityScopes& s = gCapabilityScopes;
  return s.empty() ? 0 : s.back() >> capNarrowingShift;
}

}  // namespace

CapabilitySet capabilityNarrow(CapabilitySet bits, const CapabilityNarrowing& narrowing) {
  bits &= capBitsMask;
  if (!narrowing.envNarrowed && !narrowing.dirsNarrowed) return bits;
  CapabilityNarrowing n;
  n.envNarrowed = narrowing.envNarrowed;
  for (const std::string& name : narrowing.envNames)
    if (std::find(n.envNames.begin(), n.envNames.end(), name) == n.envNames.end())
      n.envNames.push_back(name);
  n.dirsNarrowed = narrowing.dirsNarrowed;
  for (const std::string& dir : narrowing.dirs) {
    std::string resolved = resolvePath(dir);
    if (std::find(n.dirs.begin(), n.dirs.end(), resolved) == n.dirs.end())
      n.dirs.push_back(std::move(resolved));
  }
  NarrowingRegistry& r = narrowingRegistry();
  std::lock_guard<std::mutex> guard(r.lock);
  return bits | (registerLocked(r, std::move(n), &narrowing) << capNarrowingShift);
}

bool capabilityNarrowingWritten(uint32_t id, CapabilityNarrowing& out) {
  NarrowingRegistry& r = narrowingRegistry();
  std::lock_guard<std::mutex> guard(r.lock);
  if (id == 0 || id > r.written.size() || !r.written[id - 1]) return false;
  out = *r.written[id - 1];
  return true;
}

void capabilityRequireEnvName(std::string_view variable) {
  capabilityRequire(capEnv, "env");
  const uint32_t id = innermostNarrowing();
  if (id == 0) return;
  const CapabilityNarrowing* n = findNarrowing(id);
  if (n != nullptr && (!n->envNarrowed || std::find(n->envNames.begin(), n->envNames.end(),
                                                    variable) != n->envNames.end()))
    return;
  denyValue("env", variable, "not a granted name");
}

void capabilityRequirePath(uint32_t mask, const char* name, std::string_view path) {
  capabilityRequire(mask, name);
  const uint32_t id = innermostNarrowing();
  if (id == 0) return;
  const CapabilityNarrowing* n = findNarrowing(id);
  if (n != nullptr && !n->dirsNarrowed) return;
  if (n != nullptr) {
    const std::string resolved = resolvePath(path);
    if (std::any_of(n->dirs.begin(), n->dirs.end(),
                    [&resolved](const std::string& d) { return insideDirectory(d, resolved); }))
      return;
  }
  denyValue(name, path, "outside the granted directories");
}

void capabilityRequire(uint32_t mask, const char* name) {
  const CapabilityScopes& s = gCapabilityScopes;
  if (s.empty() || (s.back() & mask & capBitsMask) != 0) return;
  std::string line = "ombrix: capability denied: ";
  line += name;
  line += " (no granted capability)\n";
  writeStderrOrThrow(line);
  ombrixExitProcess(2);
}

void capabilityScopePush(CapabilitySet mask) {
  CapabilityScopes& s = gCapabilityScopes;
  s.push_back(s.empty() ? mask : meetScopes(mask, s.back()));
}

void capabilityScopePop() noexcept {
  if (!gCapabilityScopes.empty()) gCapabilityScopes.pop_back();
}

CapabilityScopes capabilityScopesTake() noexcept { return std::exchange(gCapabilityScopes, {}); }

void capabilityScopesRestore(CapabilityScopes scopes) noexcept {
  gCapabilityScopes = std::move(scopes);
}

CapabilitySet capabilityEffective() noexcept {
  return gCapabilityScopes.empty() ? ~CapabilitySet(0) : gCapabilityScopes.back();
}

}  // namespace ombrix

extern "C" void ombrix_cap_push(unsigned int mask) {
  try {
    ombrix::capabilityScopePush(mask);
  } catch (...) {
    // Out of memory: a missing scope would let the matching pop widen the
    // caller's grant, so the process stops instead.
    ombrix::writeStderrQuiet("ombrix: out of memory entering a capability scope\n");
    ombrix::ombrixExitProcess(2);
  }
}

namespace {

// Without its registration a compiled program's grant would be the whole
// capability: the program stops before it runs.
unsigned int registerCompiledNarrowing(unsigned int bits, const ombrix::CapabilityNarrowing& n) {
  try {
    return ombrix::capabilityNarrow(bits, n);
  } catch (const std::exception& e) {
    ombrix::writeStderrQuiet(std::string("ombrix: ") + e.what() + "\n");
    ombrix::ombrixExitProcess(2);
  }
}

}  // namespace

// The C back end's form: the lists as arrays of texts.
extern "C" unsigned int ombrix_cap_narrowing(int envNarrowed, const char* const* envNames, int nenv,
                                             int dirsNarrowed, const char* const* dirs, int ndirs) {
  ombrix::CapabilityNarrowing n;
  n.envNarrowed = envNarrowed != 0;
  for (int i = 0; i < nenv; ++i) n.envNames.emplace_back(envNames[i]);
  n.dirsNarrowed = dirsNarrowed != 0;
  for (int i = 0; i < ndirs; ++i) n.dirs.emplace_back(dirs[i]);
  return registerCompiledNarrowing(0, n);
}

// The Nim back end's form, registered again in its own process as written:
// each list holds `count` texts, each ended by a NUL byte.
extern "C" unsigned int ombrix_cap_narrow(unsigned int bits, int envNarrowed, const char* env,
                                          long envLen, int envCount, int dirsNarrowed,
                                          const char* dirs, long dirsLen, int dirsCount) {
  auto split = [](const char* p, long n, int count) {
    std::vector<std::string> out;
    std::string_view rest(p ? p : "", size_t(n > 0 ? n : 0));
    for (int i = 0; i < count && !rest.empty(); ++i) {
      size_t end = rest.find('\0');
      out.emplace_back(rest.substr(0, end));
      rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    }
    return out;
  };
  ombrix::CapabilityNarrowing n;
  n.envNarrowed = envNarrowed != 0;
  n.envNames = split(env, envLen, envCount);
  n.dirsNarrowed = dirsNarrowed != 0;
  n.dirs = split(dirs, dirsLen, dirsCount);
  return registerCompiledNarrowing(bits & ombrix::capBitsMask, n);
}

extern "C" void ombrix_cap_pop(void) { ombrix::capabilityScopePop(); }

extern "C" int ombrix_cap_depth(void) { return int(ombrix::gCapabilityScopes.size()); }

extern "C" void ombrix_cap_unwind(int depth) {
  while (int(ombrix::gCapabilityScopes.size()) > depth && depth >= 0) ombrix::capabilityScopePop();
}
