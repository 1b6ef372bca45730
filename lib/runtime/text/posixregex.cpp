// Compile cache, search, replacement and splitting over RE2, with the
// platform's POSIX matcher for what RE2 cannot express. The cache is per
// thread (hatch threads compile concurrently and the table has no lock); the
// Regex objects it hands out may cross threads.
#include "runtime/text/posixregex.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <functional>
#include <limits>
#include <unordered_map>

#include "runtime/text/literal_search.hpp"
#include "runtime/text/regex_engine.hpp"
#include "runtime/text/regex_syntax.hpp"
#include "runtime/text/regex_translate.hpp"
#include "runtime/text/regexec_range.hpp"
#include "runtime/value/runtime_error.hpp"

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

// Up to this many simple alternatives are searched by simpleAltFind (one
// pass each) rather than by RE2, whose per-call set-up dominates the short
// matches of gsub and split.
constexpr size_t kMaxSimpleFindAlts = 4;

[[noreturn]] void raiseInvalid(const std::string& text) {
  throw ValueError("invalid regex: " + text);
}

// What regcomp would build past its bound is refused for its size, which
// says nothing about whether the pattern is valid.
void checkPosixCost(const RegexPlan& plan) {
  if (plan.posixCost > RegexMaxPosixCost)
    throw ValueError("regex expansion rejected: about " + std::to_string(plan.posixCost) +
                     " nodes exceed RegexMaxPosixCost " + std::to_string(RegexMaxPosixCost));
}

// regcomp on the planned text, refusing what would expand beyond the bound;
// errors name the translated text whatever was compiled.
regex_t* compilePosix(const RegexPlan& plan, const std::string& translated) {
  checkPosixCost(plan);
  try {
    return re(plan.posixText);
  } catch (const ValueError& e) {
    if (std::string_view(e.what()).starts_with("invalid regex: ")) raiseInvalid(translated);
    throw;
  }
}

bool buildSimpleUnion(const std::vector<SimpleAlt>& alts, SimpleUnion& u) noexcept;

// The text inside groups that enclose the whole pattern and nothing else
// (`(a|b)` gives `a|b`, `((x))` gives `x`): its matches are the pattern's,
// and the analyses below do not read groups.
std::string_view withoutEnclosingGroups(std::string_view p) noexcept {
  while (p.size() > 2 && p.front() == '(' && p.back() == ')') {
    size_t i = 1;
    const size_t end = p.size() - 1;
    int depth = 1;
    while (i < end) {
      char c = p[i];
      if (c == '(') {
        ++depth;
        ++i;
      } else if (c == ')') {
        if (--depth == 0) return p;  // the first group closes before the end
        ++i;
      } else if (c == '\\') {
        i += 2;
      } else if (c == '[') {
        bool closed = false;
        i = scanBracketEnd(p, i, closed);
        if (!closed) return p;
      } else {
        ++i;
      }
    }
    if (i != end || depth != 1) return p;  // an escape or bracket ran into the last ')'
    p = p.substr(1, end - 1);
  }
  return p;
}

Ref<Regex> buildRegex(std::string_view written) {
  checkRegexLimits(written);
  std::string text = translateAwkEre(written);
  if (hasUnclosedBracket(written)) raiseInvalid(text);
  Ref<Regex> r = makeRef<Regex>();
  compileEngine(*r, text);
  r->emptyPattern = written.empty();
  // The analyses read the pattern as written, not the translated text.
  const std::string_view pattern = withoutEnclosingGroups(written);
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
    r->fixedFirstScan = ByteClassScan(r->fixedFirst);
    for (uint32_t a = 0; a < r->fixedAlts.size(); ++a) {
      Regex::FixedProbe probe;
      probe.alt = a;
      for (const ByteSet& set : r->fixedAlts[a]) {
        if (set.count() != 1) {
          probe.text.clear();
          break;
        }
        for (int b = 0; b < 256; ++b)
          if (set.has(static_cast<unsigned char>(b))) probe.text.push_back(char(b));
      }
      r->fixedProbes.push_back(std::move(probe));
    }
    std::stable_sort(r->fixedProbes.begin(), r->fixedProbes.end(),
                     [&](const Regex::FixedProbe& a, const Regex::FixedProbe& b) {
                       return r->fixedAlts[a.alt].size() > r->fixedAlts[b.alt].size();
                     });
    r->fixedByFirst.assign(256, 0);
    for (size_t k = 0; k < r->fixedProbes.size(); ++k)
      for (int c = 0; c < 256; ++c)
        if (r->fixedAlts[r->fixedProbes[k].alt].front().has(static_cast<unsigned char>(c)))
          r->fixedByFirst[size_t(c)] |= uint64_t(1) << k;
    return r;
  }
  r->requiredLiterals = computeRequiredLiterals(pattern);
  r->simpleAlts = computeSimpleAlts(pattern);
  if (!r->simpleAlts.empty()) r->hasSimpleUnion = buildSimpleUnion(r->simpleAlts, r->simpleUnion);
  if (r->simpleAlts.size() == 1) {
    const SimpleAlt& a = r->simpleAlts[0];
    r->hasByteRun = a.atoms.size() == 1 && !a.atStart && !a.atEnd &&
                    (a.atoms[0].quant == sqOne || a.atoms[0].quant == sqPlus);
    if (r->hasByteRun) {
      r->runScan = ByteClassScan(a.atoms[0].set);
      r->runPlus = a.atoms[0].quant == sqPlus;
    }
  }
  if (r->simpleAlts.size() <= kMaxSimpleFindAlts) {
    r->simpleTables.resize(r->simpleAlts.size());
    for (size_t k = 0; k < r->simpleAlts.size(); ++k) {
      const SimpleAlt& a = r->simpleAlts[k];
      SimpleAltTable& t = r->simpleTables[k];
      for (size_t j = 0; j < a.atoms.size(); ++j)
        for (int c = 0; c < 256; ++c)
          if (a.atoms[j].set.has(static_cast<unsigned char>(c)))
            t.atomsTaking[c] |= uint64_t(1) << j;
      t.first = ByteClassScan(a.first);
    }
  }
  return r;
}

inline size_t findLiteral(std::string_view s, size_t from, std::string_view lit) noexcept {
  return findLiteralBytes(s, from, lit);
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

// The union of a pattern's simple alternatives; false when their states
// do not fit in one word.
bool buildSimpleUnion(const std::vector<SimpleAlt>& alts, SimpleUnion& u) noexcept {
  size_t bits = 0;
  for (const SimpleAlt& a : alts) bits += a.atoms.size() + 1;
  if (bits > 64) return false;
  int at = 0;
  for (const SimpleAlt& a : alts) {
    for (size_t j = 0; j < a.atoms.size(); ++j)
      for (int c = 0; c < 256; ++c)
        if (a.atoms[j].set.has(static_cast<unsigned char>(c)))
          u.taking[c] |= uint64_t(1) << (at + int(j));
    u.loopMask |= a.loopMask << at;
    u.skipMask |= a.skipMask << at;
    (a.atStart ? u.startZero : u.startAny) |= a.startMask << at;
    (a.atEnd ? u.acceptEnd : u.acceptAny) |= a.acceptMask << at;
    at += int(a.atoms.size()) + 1;
  }
  ByteSet firstAny;
  for (int c = 0; c < 256; ++c)
    if (u.taking[c] & u.startAny) firstAny.add(static_cast<unsigned char>(c));
  u.firstAny = ByteClassScan(firstAny);
  return true;
}

// Whether the union matches somewhere in s; the same answer as testing each
// alternative with simpleAltMatches.
bool simpleUnionMatches(const SimpleUnion& u, std::string_view s) noexcept {
  const auto* b = reinterpret_cast<const unsigned char*>(s.data());
  const size_t n = s.size();
  const bool emptyAny = (u.startAny & u.acceptAny) != 0;
  uint64_t m = u.startZero | u.startAny;
  size_t i = 0;
  for (;;) {
    if ((m & u.acceptAny) || (i == n && (m & u.acceptEnd))) return true;
    if (i == n) return false;
    unsigned char c = b[i];
    uint64_t hit = m & u.taking[c];
    uint64_t next = (hit << 1) | (hit & u.loopMask);
    for (uint64_t todo = next & u.skipMask; todo; todo &= todo - 1) {
      uint64_t bit = (todo & -todo) << 1;
      if (!(next & bit) && (u.skipMask & bit)) todo |= bit;
      next |= bit;
    }
    ++i;
    if (next == 0 && !emptyAny) {
      // Nothing alive: skip to the next byte an unanchored match can begin
      // with.
      if (u.startAny == 0) return false;
      i = u.firstAny.find<true>(b, i, n);
    }
    m = next | u.startAny;
  }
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

// The leftmost-longest match of one simple alternative at or after `from`,
// as [first, end): one pass that keeps, for each live state, the earliest
// start of the threads in it (a later thread in the same state has the same
// future and loses). Once a match is seen no thread starts and threads that
// started after it die, so every byte is read once.
bool simpleAltFind(const SimpleAlt& a, const SimpleAltTable& t, std::string_view s, size_t from,
                   size_t& first, size_t& end) noexcept {
  if (a.atStart && from > 0) return false;
  const auto* b = reinterpret_cast<const unsigned char*>(s.data());
  const size_t n = s.size();
  const size_t k = a.atoms.size();
  const bool emptyStart = (a.startMask & a.acceptMask) != 0;
  size_t st[kMaxSimpleAtoms + 1];
  size_t nst[kMaxSimpleAtoms + 1];
  uint64_t m = 0;
  bool found = false;
  size_t i = from;
  for (;;) {
    if (!found && (i == 0 || !a.atStart)) {
      if (m == 0 && !emptyStart && !a.atStart) {
        if (a.firstByte >= 0) {
          const void* hit = i < n ? std::memchr(b + i, a.firstByte, n - i) : nullptr;
          if (!hit) return false;
          i = size_t(static_cast<const unsigned char*>(hit) - b);
        } else {
          i = t.first.find<true>(b, i, n);
          if (i == n) return false;
        }
      }
      uint64_t fresh = a.startMask & ~m;
      for (uint64_t f = fresh; f; f &= f - 1) st[std::countr_zero(f)] = i;
      m |= fresh;
    }
    if ((m & a.acceptMask) && (!a.atEnd || i == n)) {
      size_t s0 = st[k];
      if (!found || s0 < first || (s0 == first && i > end)) {
        first = s0;
        end = i;
        found = true;
      }
    }
    if (found)
      for (uint64_t live = m; live; live &= live - 1) {
        int j = std::countr_zero(live);
        if (st[j] > first) m &= ~(uint64_t(1) << j);
      }
    if (m == 0 && (found || a.atStart)) return found;
    if (i == n) return found;
    unsigned char c = b[i];
    uint64_t next = 0;
    for (uint64_t live = m & t.atomsTaking[c]; live; live &= live - 1) {
      int j = std::countr_zero(live);
      size_t sj = st[j];
      for (int t : {j + 1, j}) {
        if (t == j && !(a.loopMask & (uint64_t(1) << j))) continue;
        uint64_t bit = uint64_t(1) << t;
        if (!(next & bit) || sj < nst[t]) nst[t] = sj;
        next |= bit;
      }
    }
    // Skippable atoms pass their threads on without reading a byte; states
    // only move forward, so one ascending sweep closes the set.
    for (uint64_t todo = next & a.skipMask; todo; todo &= todo - 1) {
      int j = std::countr_zero(todo);
      uint64_t bit = uint64_t(1) << (j + 1);
      if (!(next & bit) || nst[j] < nst[j + 1]) nst[j + 1] = nst[j];
      if (!(next & bit) && (a.skipMask & bit)) todo |= bit;
      next |= bit;
    }
    for (uint64_t live = next; live; live &= live - 1) {
      int j = std::countr_zero(live);
      st[j] = nst[j];
    }
    m = next;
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

// Defined in regex_engine.cpp; weak, so that naming it here does not take
// the engine into a static link.
extern const FastRegexEngine kRe2Engine __attribute__((weak));

const FastRegexEngine* fastRegexEngine() noexcept { return &kRe2Engine; }

Regex::Regex() : RtObject(RtTag::rtOther, &destroyRegex) {}

Regex::~Regex() {
  if (fast != nullptr) fastRegexEngine()->release(fast);
  freeRegexHandle(handle);
  freeRegexHandle(groupHandle.load(std::memory_order_acquire));
}

void compileEngine(Regex& r, const std::string& translated) {
  RegexPlan plan = planRegex(translated);
  if (!plan.understood) {
    // regcomp decides, and reports its error, unless reaching it would cost
    // more than any pattern may.
    checkPosixCost(plan);
    r.handle = re(translated);
    return;
  }
  const FastRegexEngine* engine = plan.re2Expressible ? fastRegexEngine() : nullptr;
  if (engine != nullptr) {
    if (re2::RE2* fast = engine->compile(plan.re2Text)) {
      r.fast = fast;
      r.groupsRefused = plan.posixCost > RegexMaxPosixCost;
      if (!r.groupsRefused) r.posixText = std::move(plan.posixText);
      return;
    }
  }
  r.handle = compilePosix(plan, translated);
}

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
    } else {
      i = re.fixedFirstScan.find<true>(b, i, n);
      if (i == n) break;
    }
    // Longest first: the first alternative that matches here is the match.
    // Its first byte is known to be there.
    for (uint64_t probes = re.fixedByFirst[b[i]]; probes; probes &= probes - 1) {
      const Regex::FixedProbe& probe = re.fixedProbes[size_t(std::countr_zero(probes))];
      const FixedAlt& alt = re.fixedAlts[probe.alt];
      const size_t len = alt.size();
      if (len > n - i) continue;
      bool hit;
      if (len == 1) {
        hit = true;
      } else if (!probe.text.empty()) {
        hit = len <= 16 ? sameShortBytes(s.data() + i, probe.text.data(), len)
                        : std::memcmp(b + i, probe.text.data(), len) == 0;
      } else {
        size_t k = 1;
        while (k < len && alt[k].has(b[i + k])) ++k;
        hit = k == len;
      }
      if (hit) return {int64_t(i), int64_t(i + len - 1)};
    }
  }
  return {};
}

MatchBounds findBounds(std::string_view s, const Regex& re, int64_t start) {
  if (start < 0 || uint64_t(start) > s.size() || !re.compiled()) return {};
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
  if (re.hasByteRun) {
    // One byte set, once or repeated: the first byte in the set, then as
    // far as the set goes.
    size_t first, end;
    if (!findByteRun(s, re, from, first, end)) return {};
    return {int64_t(first), int64_t(end) - 1};
  }
  if (!re.simpleAlts.empty() && re.simpleAlts.size() <= kMaxSimpleFindAlts) {
    bool any = false;
    size_t first = 0, end = 0;
    for (size_t k = 0; k < re.simpleAlts.size(); ++k) {
      size_t f = 0, e = 0;
      if (!simpleAltFind(re.simpleAlts[k], re.simpleTables[k], s, from, f, e)) continue;
      if (!any || f < first || (f == first && e > end)) {
        first = f;
        end = e;
        any = true;
      }
    }
    if (!any) return {};
    return {int64_t(first), int64_t(end) - 1};
  }
  if (re.fast != nullptr) {
    size_t first = 0, length = 0;
    if (!fastRegexEngine()->find(*re.fast, s, from, first, length)) return {};
    return {int64_t(first), int64_t(first + length) - 1};
  }
  regmatch_t m[1];
  size_t base = 0;
  if (execRange(re.handle, s, from, 1, m, base) != 0) return {};
  return {int64_t(base) + m[0].rm_so, int64_t(base) + m[0].rm_eo - 1};
}

bool regexTest(std::string_view s, const Regex& re) {
  if (!re.compiled()) return false;
  if (re.isLiteral) return containsLiteral(s, re.literalBytes);
  if (!re.fixedAlts.empty()) return fixedFind(s, re, 0).found();
  if (re.hasSimpleUnion) return simpleUnionMatches(re.simpleUnion, s);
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
  if (re.fast != nullptr) return fastRegexEngine()->test(*re.fast, s);
  // No match slots: the matcher needs no longest-match bookkeeping and stops
  // at the first accepting state (pm[0] still carries the range).
  regmatch_t m[1];
  size_t base = 0;
  return execRange(re.handle, s, 0, 0, m, base) == 0;
}

namespace {

// The platform handle that reports capture groups: the pattern's own, or
// for an RE2 pattern one compiled on first use (threads may race to build
// it; one wins and the others free theirs).
const regex_t* groupHandleOf(const Regex& re) {
  if (re.handle != nullptr) return re.handle;
  if (regex_t* h = re.groupHandle.load(std::memory_order_acquire)) return h;
  if (re.groupsRefused) return nullptr;
  regex_t* built = nullptr;
  try {
    built = ombrix::re(re.posixText);
  } catch (const ValueError&) {
    return nullptr;
  }
  regex_t* expected = nullptr;
  if (!re.groupHandle.compare_exchange_strong(expected, built, std::memory_order_acq_rel)) {
    freeRegexHandle(built);
    return expected;
  }
  return built;
}

}  // namespace

MatchBounds findGroupBounds(std::string_view s, const Regex& re, int k, int64_t start) {
  if (k < 0 || k > 31 || !re.compiled() || start < 0 || uint64_t(start) > s.size()) return {};
  const regex_t* h = groupHandleOf(re);
  if (h == nullptr) return {};
  regmatch_t m[32];
  size_t base = 0;
  if (execRange(h, s, size_t(start), size_t(k) + 1, m, base) != 0) return {};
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
