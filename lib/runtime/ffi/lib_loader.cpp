// The library cache: one process-wide table from a declared library name to
// the loader's handle (null recording a failed attempt), behind one lock so
// concurrent first uses load once.
#include "runtime/ffi/lib_loader.hpp"

#include <dlfcn.h>

#include <mutex>
#include <unordered_map>

#include "runtime/system/os_utils.hpp"

namespace ombrix {

namespace {

std::mutex gLibLock;

// Built on first use and not destroyed, so lookups still work during static destruction. Use it
// only with gLibLock held.
std::unordered_map<std::string, void*>& libCache() {
  static auto* c = new std::unordered_map<std::string, void*>();
  return *c;
}

// Compares plain characters, so the outcome doesn't depend on the locale and bytes above 127 need
// no special care.
bool isSpace(char c) noexcept {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::string_view trim(std::string_view s) noexcept {
  while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
  return s;
}

// The key is the name alone. The candidates count only on the first call for a name; a later call
// with other candidates gets the first outcome back, including a recorded failure.
void* cachedLoad(std::string_view name, std::string_view candidates) {
  std::lock_guard<std::mutex> g(gLibLock);
  auto& cache = libCache();
  auto it = cache.find(std::string(name));
  if (it != cache.end()) return it->second;
  // Loading happens with the lock held, so a second thread asking for a library waits for the
  // result instead of loading it too.
  void* h = ombrixLibTryLoad(candidates);
  cache.emplace(std::string(name), h);
  return h;
}

}  // namespace

// "( libfoo.so.1 | libfoo.so | )" gives "libfoo.so.1" and "libfoo.so": the outer spaces go first
// so that the parentheses are seen, then each piece is trimmed and empty ones are dropped.
std::vector<std::string> ombrixLibCandidates(std::string_view candidates) {
  std::string_view s = trim(candidates);
  if (s.size() >= 2 && s.front() == '(' && s.back() == ')') s = s.substr(1, s.size() - 2);
  std::vector<std::string> out;
  for (;;) {
    size_t bar = s.find('|');
    // Without a further bar, substr takes the whole rest, and the loop ends after this piece.
    std::string_view piece = trim(s.substr(0, bar));
    if (!piece.empty()) out.emplace_back(piece);
    if (bar == std::string_view::npos) break;
    s.remove_prefix(bar + 1);
  }
  return out;
}

// Works without the cache, so each call tries the files again; cachedLoad is what remembers the
// outcome.
void* ombrixLibTryLoad(std::string_view candidates) {
  for (const std::string& file : ombrixLibCandidates(candidates)) {
    // RTLD_NOW makes a library with unresolvable functions fail here, where the next candidate can
    // still be tried, and not at a later call. RTLD_LOCAL keeps its symbols from satisfying
    // references in libraries loaded afterwards.
    void* h = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (h != nullptr) return h;
  }
  return nullptr;
}

double ombrixHaveLib(std::string_view name, std::string_view candidates) {
  return cachedLoad(name, candidates) != nullptr ? 1.0 : 0.0;
}

bool ombrixRequireLib(std::string_view name, std::string_view candidates) {
  return cachedLoad(name, candidates) != nullptr;
}

void* ombrixLibHandle(std::string_view name, std::string_view candidates) {
  return cachedLoad(name, candidates);
}

std::string ombrixLibFirstCandidate(std::string_view candidates) {
  std::vector<std::string> c = ombrixLibCandidates(candidates);
  return c.empty() ? std::string(candidates) : c.front();
}

void ombrixLibMissing(std::string_view name, std::string_view candidates) {
  writeStderrQuiet("ombrix: library '" + std::string(name) + "' (" +
                   ombrixLibFirstCandidate(candidates) +
                   ") not found - install it or set LD_LIBRARY_PATH\n");
  ombrixExitProcess(2);
}

// Only the library is cached; the symbol is looked up on every call. Either failure ends the
// process, so a returned address is not null.
void* ombrixLibSym(std::string_view name, std::string_view candidates, std::string_view symbol) {
  void* lib = cachedLoad(name, candidates);
  if (lib == nullptr) ombrixLibMissing(name, candidates);
  // dlsym needs a NUL-terminated name, which a string_view doesn't guarantee.
  const std::string sym(symbol);
  if (void* p = ::dlsym(lib, sym.c_str())) return p;
  writeStderrQuiet("ombrix: library '" + std::string(name) + "' (" +
                   ombrixLibFirstCandidate(candidates) + ") has no symbol '" + sym + "'\n");
  ombrixExitProcess(2);
}

}  // namespace ombrix
