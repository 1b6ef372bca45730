// Compile cache, search, replacement and splitting over the platform's POSIX
// matcher. The cache is per thread (hatch threads compile concurrently and
// the table has no lock); the Regex objects it hands out may cross threads.
#include "runtime/text/posixregex.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <functional>
#include <limits>
#include <unordered_map>

#include "runtime/text/regex_translate.hpp"
#include "runtime/text/regexec_range.hpp"

namespace ombrix {

namespace {

void destroyRegex(RtObject* o) { delete static_cast<Regex*>(o); }

struct PatternHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};

struct CacheEntry {
  Ref<Regex> re;
  uint64_t lastUse = 0;
};

constexpr size_t kCacheCapacity = 256;
constexpr size_t kCacheInitialBuckets = 32;

struct RegexCache {
  using Table = std::unordered_map<std::string, CacheEntry, PatternHash, std::equal_to<>>;
  Table table;
  // The two entries found last: the literal regexes of a rule or two ask
  // for the same texts on every record, and a comparison answers them
  // without hashing the text.
  Table::value_type* recent[2] = {nullptr, nullptr};
  uint64_t tick = 0;
  RegexCache() { table.reserve(kCacheInitialBuckets); }
};

RegexCache& threadCache() {
  thread_local RegexCache cache;
  return cache;
}

Ref<Regex> buildRegex(std::string_view pattern) {
  checkRegexLimits(pattern);
  std::string text = translateAwkEre(pattern);
  Ref<Regex> r = makeRef<Regex>();
  r->handle = re(text);
  r->emptyPattern = pattern.empty();
  // The analyses read the pattern as written, not the translated text.
  if (isPureLiteralPattern(pattern)) {
    r->isLiteral = true;
    r->literalBytes.assign(pattern);
    return r;
  }
  r->fixedAlts = computeFixedAlts(pattern);
  if (!r->fixedAlts.empty()) {
    for (const FixedAlt& alt : r->fixedAlts) r->fixedFirst.addAll(alt.front());
    if (r->fixedFirst.count() == 1)
      for (int b = 0; b < 256; ++b)
        if (r->fixedFirst.has(static_cast<unsigned char>(b))) r->fixedFirstByte = b;
    return r;
  }
  r->requiredLiterals = computeRequiredLiterals(pattern);
  r->simpleAlts = computeSimpleAlts(pattern);
  return r;
}

// Index of the first occurrence of lit in s at or after from, or npos.
size_t findLiteral(std::string_view s, size_t from, std::string_view lit) noexcept {
  if (from > s.size() || s.size() - from < lit.size()) return std::string_view::npos;
  if (lit.empty()) return from;
  const void* p = memmem(s.data() + from, s.size() - from, lit.data(), lit.size());
  return p ? size_t(static_cast<const char*>(p) - s.data()) : std::string_view::npos;
}

// The states after reading byte c in states m.
inline uint64_t stepSimple(const SimpleAlt& a, uint64_t m, unsigned char c) noexcept {
  uint64_t next = 0;
  uint64_t live = m & ~a.acceptMask;
  while (live) {
    int j = std::countr_zero(live);
    live &= live - 1;
    if (a.atoms[size_t(j)].set.has(c)) {
      next |= uint64_t(1) << (j + 1);
      next |= a.loopMask & (uint64_t(1) << j);
    }
  }
  return closeSimpleStates(a, next);
}

// Whether the alternative matches somewhere in s: one pass that starts a
// thread at every position, jumping over bytes no match can begin with
// while no thread is alive.
bool simpleAltMatches(const SimpleAlt& a, std::string_view s) noexcept {
  const auto* b = reinterpret_cast<const unsigned char*>(s.data());
  size_t n = s.size();
  bool emptyStart = (a.startMask & a.acceptMask) != 0;
  uint64_t m = 0;
  size_t i = 0;
  for (;;) {
    if (i == 0 || !a.atStart) {
      if (m == 0 && !emptyStart && !a.atStart) {
        if (a.firstByte >= 0) {
          const void* hit = i < n ? std::memchr(b + i, a.firstByte, n - i) : nullptr;
          if (!hit) return false;
          i = size_t(static_cast<const unsigned char*>(hit) - b);
        } else {
          while (i < n && !a.first.has(b[i])) ++i;
          if (i == n) return false;
        }
      }
      m |= a.startMask;
    } else if (m == 0) {
      return false;
    }
    if ((m & a.acceptMask) && (!a.atEnd || i == n)) return true;
    if (i == n) return false;
    m = stepSimple(a, m, b[i]);
    ++i;
  }
}

// regexec over s[start, size) with REG_STARTEND, so NUL bytes in the subject
// are ordinary and nothing is copied. regoff_t is a 32-bit int here: a longer
// subject is searched through a window starting at `start`, and `base` says
// where the reported offsets begin.
int execRange(const regex_t* h, std::string_view s, size_t start, size_t nslots, regmatch_t* pm,
              size_t& base) noexcept {
  constexpr size_t kMaxOff = size_t(std::numeric_limits<regoff_t>::max());
  const char* data = s.data() ? s.data() : "";
  size_t end = s.size();
  base = 0;
  if (end > kMaxOff) {
    base = start;
    end = std::min(end, base + kMaxOff);
  }
  pm[0].rm_so = regoff_t(start - base);
  pm[0].rm_eo = regoff_t(end - base);
  return regexecRange(h, data + base, nslots, pm, start > 0 ? REG_NOTBOL : 0);
}

}  // namespace

Regex::Regex() : RtObject(RtTag::rtOther, &destroyRegex) {}

Regex::~Regex() { freeRegexHandle(handle); }

Ref<Regex> compileAwkEre(std::string_view pattern) {
  RegexCache& c = threadCache();
  uint64_t now = ++c.tick;
  for (int k = 0; k < 2; ++k) {
    if (RegexCache::Table::value_type* e = c.recent[k]; e && e->first == pattern) {
      e->second.lastUse = now;
      if (k == 1) std::swap(c.recent[0], c.recent[1]);
      return e->second.re;
    }
  }
  auto it = c.table.find(pattern);
  RegexCache::Table::value_type* found;
  Ref<Regex> r;
  if (it != c.table.end()) {
    it->second.lastUse = now;
    found = &*it;
    r = it->second.re;
  } else {
    r = buildRegex(pattern);
    if (c.table.size() >= kCacheCapacity) evictLeastRecentlyUsed();
    found = &*c.table.emplace(std::string(pattern), CacheEntry{r, now}).first;
  }
  c.recent[1] = c.recent[0];
  c.recent[0] = found;
  return r;
}

void evictLeastRecentlyUsed() {
  RegexCache& c = threadCache();
  auto oldest = c.table.end();
  for (auto it = c.table.begin(); it != c.table.end(); ++it)
    if (oldest == c.table.end() || it->second.lastUse < oldest->second.lastUse) oldest = it;
  if (oldest == c.table.end()) return;
  for (RegexCache::Table::value_type*& e : c.recent)
    if (e == &*oldest) e = nullptr;
  c.table.erase(oldest);
}

void initRegexModule() { (void)threadCache(); }

size_t regexCacheSize() { return threadCache().table.size(); }

bool regexCacheHolds(std::string_view pattern) {
  RegexCache& c = threadCache();
  return c.table.find(pattern) != c.table.end();
}

MatchBounds fixedFind(std::string_view s, const Regex& re, int64_t start) {
  if (start < 0) return {};
  const auto* b = reinterpret_cast<const unsigned char*>(s.data());
  size_t n = s.size();
  for (size_t i = size_t(start); i < n; ++i) {
    if (re.fixedFirstByte >= 0) {
      const void* hit = std::memchr(b + i, re.fixedFirstByte, n - i);
      if (hit == nullptr) break;
      i = size_t(static_cast<const unsigned char*>(hit) - b);
    } else if (!re.fixedFirst.has(b[i])) {
      continue;
    }
    size_t best = 0;
    for (const FixedAlt& alt : re.fixedAlts) {
      size_t len = alt.size();
      if (len <= best || len > n - i) continue;
      size_t k = 0;
      while (k < len && alt[k].has(b[i + k])) ++k;
      if (k == len) best = len;
    }
    if (best > 0) return {int64_t(i), int64_t(i + best - 1)};
  }
  return {};
}

MatchBounds findBounds(std::string_view s, const Regex& re, int64_t start) {
  if (start < 0 || uint64_t(start) > s.size() || re.handle == nullptr) return {};
  size_t from = size_t(start);
  if (re.isLiteral) {
    size_t p = findLiteral(s, from, re.literalBytes);
    if (p == std::string_view::npos) return {};
    return {int64_t(p), int64_t(p + re.literalBytes.size() - 1)};
  }
  if (!re.fixedAlts.empty()) return fixedFind(s, re, start);
  if (!re.requiredLiterals.empty()) {
    bool present = false;
    for (const std::string& lit : re.requiredLiterals)
      if (findLiteral(s, from, lit) != std::string_view::npos) {
        present = true;
        break;
      }
    if (!present) return {};
  }
  regmatch_t m[1];
  size_t base = 0;
  if (execRange(re.handle, s, from, 1, m, base) != 0) return {};
  return {int64_t(base) + m[0].rm_so, int64_t(base) + m[0].rm_eo - 1};
}

bool regexTest(std::string_view s, const Regex& re) {
  if (re.handle == nullptr) return false;
  if (re.isLiteral) return findLiteral(s, 0, re.literalBytes) != std::string_view::npos;
  if (!re.fixedAlts.empty()) return fixedFind(s, re, 0).found();
  if (!re.simpleAlts.empty()) {
    for (const SimpleAlt& a : re.simpleAlts)
      if (simpleAltMatches(a, s)) return true;
    return false;
  }
  if (!re.requiredLiterals.empty()) {
    bool present = false;
    for (const std::string& lit : re.requiredLiterals)
      if (findLiteral(s, 0, lit) != std::string_view::npos) {
        present = true;
        break;
      }
    if (!present) return false;
  }
  // No match slots: the matcher needs no longest-match bookkeeping and stops
  // at the first accepting state (pm[0] still carries the range).
  regmatch_t m[1];
  size_t base = 0;
  return execRange(re.handle, s, 0, 0, m, base) == 0;
}

MatchBounds findGroupBounds(std::string_view s, const Regex& re, int k, int64_t start) {
  if (k < 0 || k > 31 || re.handle == nullptr || start < 0 || uint64_t(start) > s.size()) return {};
  regmatch_t m[32];
  size_t base = 0;
  if (execRange(re.handle, s, size_t(start), size_t(k) + 1, m, base) != 0) return {};
  if (m[k].rm_so < 0) return {};
  return {int64_t(base) + m[k].rm_so, int64_t(base) + m[k].rm_eo - 1};
}

std::string replaceAllLiteral(std::string_view s, const Regex& re, std::string_view replacement) {
  std::string out;
  out.reserve(s.size());
  int64_t n = int64_t(s.size());
  int64_t pos = 0;
  bool afterNonEmpty = false;
  while (pos <= n) {
    MatchBounds m = findBounds(s, re, pos);
    if (!m.found()) break;
    out.append(s.data() + pos, size_t(m.first - pos));
    bool empty = m.last < m.first;
    // An empty match right after a replaced non-empty one is not a new match.
    if (!(empty && m.first == pos && afterNonEmpty)) {
      out.append(replacement);
      if (!empty) {
        pos = m.last + 1;
        afterNonEmpty = true;
        continue;
      }
    }
    if (m.first < n) {
      out.push_back(s[size_t(m.first)]);
      pos = m.first + 1;
    } else {
      pos = n + 1;
    }
    afterNonEmpty = false;
  }
  if (pos < n) out.append(s.substr(size_t(pos)));
  return out;
}

void splitByRegexInto(std::string_view s, const Regex& re, std::vector<std::string_view>& out) {
  out.clear();
  int64_t n = int64_t(s.size());
  int64_t pieceStart = 0;
  int64_t pos = 0;
  for (;;) {
    MatchBounds m = findBounds(s, re, pos);
    if (!m.found()) break;
    if (m.last < m.first) {  // an empty match separates nothing
      if (m.first >= n) break;
      pos = m.first + 1;
      continue;
    }
    out.push_back(s.substr(size_t(pieceStart), size_t(m.first - pieceStart)));
    pieceStart = pos = m.last + 1;
  }
  out.push_back(s.substr(size_t(pieceStart)));
}

std::vector<std::string_view> splitByRegex(std::string_view s, const Regex& re) {
  std::vector<std::string_view> out;
  splitByRegexInto(s, re, out);
  return out;
}

}  // namespace ombrix
