// Literal and fixed-alternative analyses of a pattern as the program wrote it.
// They are conservative: any construct they do not fully understand makes
// them answer "not applicable", leaving the pattern to the platform matcher.
#include "runtime/text/regex_analysis.hpp"

#include <bit>

#include "runtime/text/regex_translate.hpp"

namespace ombrix {

int ByteSet::count() const noexcept {
  int n = 0;
  for (uint64_t w : bits) n += std::popcount(w);
  return n;
}

// An empty pattern answers false, so a true result guarantees at least one byte to search for.
bool isPureLiteralPattern(std::string_view pattern) noexcept {
  if (pattern.empty()) return false;
  for (char c : pattern)
    if (isEreMetaChar(static_cast<unsigned char>(c))) return false;
  return true;
}

// Works on local copies and writes pos and set only on success, so a failed call leaves both as
// they were. For [^a-c] it collects three bytes, and the complement then holds the other 253, NUL
// and newline included.
bool parseFixedBracket(std::string_view s, size_t& pos, ByteSet& set) noexcept {
  size_t n = s.size();
  size_t i = pos + 1;
  bool negated = false;
  if (i < n && s[i] == '^') {
    negated = true;
    ++i;
  }
  // A ']' in first place would be a member of the set, not its end, so that form is refused.
  if (i >= n || s[i] == ']') return false;
  ByteSet r;
  bool first = true;
  while (i < n && s[i] != ']') {
    auto x = static_cast<unsigned char>(s[i]);
    // Refusing any inner '[' keeps out classes such as [:alpha:], which this loop would read as
    // separate bytes.
    if (x == '[') return false;
    if (i + 2 < n && s[i + 1] == '-' && s[i + 2] != ']') {
      auto y = static_cast<unsigned char>(s[i + 2]);
      if (x == '-' || y == '[' || y < x) return false;
      // b is wider than a byte, so a range ending at 0xff still terminates.
      for (unsigned b = x; b <= y; ++b) r.add(static_cast<unsigned char>(b));
      i += 3;
    } else if (x == '-') {
      // A '-' stands for itself only first or last: [-a] and [a-] pass, while [a-c-e] fails at its
      // second dash.
      if (!first && !(i + 1 < n && s[i + 1] == ']')) return false;
      r.add(x);
      ++i;
    } else {
      r.add(x);
      ++i;
    }
    first = false;
  }
  if (i >= n) return false;
  if (negated) r.complement();
  set = r;
  pos = i + 1;
  return true;
}

// All or nothing: one unsupported construct discards the alternatives already gathered. ab|[cd]e
// gives two entries of two sets each, the second starting with {c, d}.
std::vector<FixedAlt> computeFixedAlts(std::string_view s) {
  std::vector<FixedAlt> alts;
  if (s.find('\\') != std::string_view::npos) return alts;
  FixedAlt cur;
  size_t n = s.size();
  size_t i = 0;
  for (;;) {
    if (i >= n || s[i] == '|') {
      // This runs at each '|' and at the end, so an empty pattern, a|| or a trailing '|' gives no
      // result.
      if (cur.empty() || alts.size() >= kMaxFixedAlts) return {};
      alts.push_back(std::move(cur));
      cur.clear();
      if (i >= n) return alts;
      ++i;
      continue;
    }
    auto c = static_cast<unsigned char>(s[i]);
    if (c == '[') {
      ByteSet set;
      if (!parseFixedBracket(s, i, set)) return {};
      cur.push_back(set);
    } else if (isEreMetaChar(c)) {
      return {};
    } else {
      ByteSet one;
      one.add(c);
      cur.push_back(one);
      ++i;
    }
  }
}

namespace {

// Needs the complete atom list. For a?b, skipMask is 1, acceptMask is 4 and startMask closes to 3,
// so first is {a, b} and firstByte stays -1.
void deriveSimpleMasks(SimpleAlt& a) {
  size_t k = a.atoms.size();
  for (size_t j = 0; j < k; ++j) {
    SimpleQuant q = a.atoms[j].quant;
    if (q == sqOptional || q == sqStar) a.skipMask |= uint64_t(1) << j;
    if (q == sqStar || q == sqPlus) a.loopMask |= uint64_t(1) << j;
  }
  a.acceptMask = uint64_t(1) << k;
  a.startMask = closeSimpleStates(a, 1);
  // The accepting state is left out because it has no atom; an alternative that can match empty
  // text shows it only by acceptMask being set in startMask.
  for (size_t j = 0; j < k; ++j)
    if ((a.startMask >> j) & 1) a.first.addAll(a.atoms[j].set);
  if (a.first.count() == 1)
    for (int b = 0; b < 256; ++b)
      if (a.first.has(static_cast<unsigned char>(b))) a.firstByte = b;
}

}  // namespace

// Follows skippable atoms upward from the states in m. A state is queued only when newly added, so
// runs like a?b?c close in one pass: m = 1 becomes 7.
uint64_t closeSimpleStates(const SimpleAlt& a, uint64_t m) noexcept {
  uint64_t todo = m & a.skipMask;
  while (todo) {
    int j = std::countr_zero(todo);
    todo &= todo - 1;
    uint64_t next = uint64_t(1) << (j + 1);
    if (!(m & next)) {
      m |= next;
      todo |= next & a.skipMask;
    }
  }
  return m;
}

std::vector<SimpleAlt> computeSimpleAlts(std::string_view s) {
  std::vector<SimpleAlt> alts;
  if (s.empty() || s.find('\\') != std::string_view::npos) return alts;
  SimpleAlt cur;
  size_t n = s.size();
  size_t i = 0;
  for (;;) {
    if (i >= n || s[i] == '|') {
      if (cur.atoms.empty() || alts.size() >= kMaxFixedAlts) return {};
      deriveSimpleMasks(cur);
      alts.push_back(std::move(cur));
      // Moving cur empties its vector but merely copies its flags and masks. Without a fresh
      // value, ^a|b would leave b anchored as well.
      cur = SimpleAlt();
      if (i >= n) return alts;
      ++i;
      continue;
    }
    auto c = static_cast<unsigned char>(s[i]);
    if (c == '^') {
      if (!cur.atoms.empty() || cur.atStart) return {};
      cur.atStart = true;
      ++i;
      continue;
    }
    if (c == '$') {
      if (i + 1 < n && s[i + 1] != '|') return {};
      cur.atEnd = true;
      ++i;
      // A lone $ or ^$ has no atoms and is refused here.
      if (cur.atoms.empty()) return {};
      continue;
    }
    SimpleAtom atom;
    if (c == '[') {
      if (!parseFixedBracket(s, i, atom.set)) return {};
    } else if (isEreMetaChar(c)) {
      return {};
    } else {
      atom.set.add(c);
      ++i;
    }
    if (i < n && (s[i] == '?' || s[i] == '*' || s[i] == '+')) {
      atom.quant = s[i] == '?' ? sqOptional : s[i] == '*' ? sqStar : sqPlus;
      ++i;
      // A stacked quantifier such as a+? is refused instead of being given a meaning.
      if (i < n && (s[i] == '?' || s[i] == '*' || s[i] == '+' || s[i] == '{')) return {};
    }
    // With at most 63 atoms the accepting state is at most bit 63, so every state fits in a
    // uint64_t.
    if (cur.atoms.size() >= kMaxSimpleAtoms) return {};
    cur.atoms.push_back(atom);
  }
}

// Refusing parentheses and backslashes up front means each '|' outside brackets is top-level:
// a[|]b|c splits into a[|]b and c. Empty alternatives are kept, while an empty vector means the
// pattern was refused.
std::vector<std::string> splitTopLevelAlternatives(std::string_view s) {
  std::vector<std::string> alts;
  if (s.find_first_of("\\()") != std::string_view::npos || s.find("[]") != std::string_view::npos ||
      s.find("[^]") != std::string_view::npos)
    return alts;
  std::string cur;
  size_t n = s.size();
  size_t i = 0;
  while (i < n) {
    char c = s[i];
    if (c == '[') {
      bool closed = false;
      size_t e = scanBracketEnd(s, i, closed);
      if (!closed) return {};
      cur.append(s.substr(i, e - i));
      i = e;
    } else if (c == '|') {
      alts.push_back(std::move(cur));
      cur.clear();
      ++i;
    } else {
      cur.push_back(c);
      ++i;
    }
  }
  alts.push_back(std::move(cur));
  return alts;
}

// Finds the longest run of plain bytes, the earliest on a tie. abcd*ef yields abc, because d may
// be absent.
std::string extractAlternativeLiteral(std::string_view a) {
  std::string_view best;
  size_t n = a.size();
  size_t i = 0;
  while (i < n) {
    auto c = static_cast<unsigned char>(a[i]);
    if (c == '[') {
      bool closed = false;
      i = scanBracketEnd(a, i, closed);
      continue;
    }
    if (c == '{') {
      EreInterval iv;
      // Skipping the whole interval keeps its digits from being taken for literal text, as the 200
      // in a{200} would be.
      i = parseEreInterval(a, i, iv) ? iv.end : i + 1;
      continue;
    }
    if (isEreMetaChar(c)) {
      ++i;
      continue;
    }
    size_t from = i;
    while (i < n && !isEreMetaChar(static_cast<unsigned char>(a[i]))) ++i;
    size_t len = i - from;
    // A quantifier after the run applies to its last byte only.
    if (i < n && (a[i] == '*' || a[i] == '+' || a[i] == '?' || a[i] == '{')) --len;
    if (len > best.size()) best = a.substr(from, len);
  }
  return std::string(best);
}

std::vector<std::string> computeRequiredLiterals(std::string_view pattern) {
  std::vector<std::string> lits = splitTopLevelAlternatives(pattern);
  for (std::string& alt : lits) {
    alt = extractAlternativeLiteral(alt);
    // One alternative without a long enough literal voids the whole list, since a match through it
    // could contain none of the others.
    if (alt.size() < 3) return {};
  }
  return lits;
}

}  // namespace ombrix
