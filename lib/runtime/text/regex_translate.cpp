// The AWK ERE front half of the regex module: limit checks and the three
// rewrite passes that turn the program's pattern into what regcomp reads.
// Every pass is one left-to-right scan; they never fail.
#include "runtime/text/regex_translate.hpp"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "runtime/value/runtime_error.hpp"

namespace ombrix {

namespace {

constexpr bool isOctalDigit(char c) noexcept { return c >= '0' && c <= '7'; }
constexpr bool isAsciiLetter(char c) noexcept {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The byte that a backslash before f, n, r, t or v stands for; -1 otherwise.
constexpr int controlEscape(char c) noexcept {
  switch (c) {
    case 'f':
      return 0x0C;
    case 'n':
      return 0x0A;
    case 'r':
      return 0x0D;
    case 't':
      return 0x09;
    case 'v':
      return 0x0B;
    default:
      return -1;
  }
}

// The end of a "[.x.]", "[:x:]" or "[=x=]" member starting at s[i] == '['
// (the index just past its closing ']'), or 0 when it is not one.
size_t classMemberEnd(std::string_view s, size_t i) noexcept {
  if (i + 1 >= s.size()) return 0;
  char c = s[i + 1];
  if (c != '.' && c != ':' && c != '=') return 0;
  for (size_t j = i + 2; j + 1 < s.size(); ++j)
    if (s[j] == c && s[j + 1] == ']') return j + 2;
  return 0;
}

// Where regcomp ends the bracket expression starting at s[i] == '[': unlike
// scanBracketEnd, a backslash does not escape the next byte.
size_t posixBracketEnd(std::string_view s, size_t i) noexcept {
  size_t n = s.size();
  ++i;
  if (i < n && s[i] == '^') ++i;
  if (i < n && s[i] == ']') ++i;
  while (i < n && s[i] != ']') {
    size_t e = s[i] == '[' ? classMemberEnd(s, i) : 0;
    i = e ? e : i + 1;
  }
  return i < n ? i + 1 : n;
}

// The set that matches only NUL; regcomp cannot read a NUL byte itself.
constexpr char kNulOnlySet[] = "[^\x01-\xff]";
constexpr char kAllButNulSet[] = "[\x01-\xff]";

}  // namespace

bool isEreMetaChar(unsigned char c) noexcept {
  switch (c) {
    case '$':
    case '(':
    case ')':
    case '*':
    case '+':
    case '.':
    case '?':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '{':
    case '|':
    case '}':
      return true;
    default:
      return false;
  }
}

bool parseEreInterval(std::string_view s, size_t pos, EreInterval& out) noexcept {
  constexpr int kSat = RegexMaxInterval + 1;
  size_t n = s.size();
  size_t i = pos + 1;
  auto readCount = [&](int& v) {
    size_t from = i;
    v = 0;
    while (i < n && s[i] >= '0' && s[i] <= '9') {
      v = std::min(kSat, v * 10 + (s[i] - '0'));
      ++i;
    }
    return i > from;
  };
  if (pos >= n || s[pos] != '{') return false;
  EreInterval r;
  if (!readCount(r.lower) || i >= n) return false;
  if (s[i] == '}') {
    r.end = i + 1;
    out = r;
    return true;
  }
  if (s[i] != ',') return false;
  ++i;
  if (i < n && s[i] == '}') {
    r.end = i + 1;
    out = r;
    return true;
  }
  if (!readCount(r.upper) || i >= n || s[i] != '}') return false;
  r.hasUpper = true;
  r.end = i + 1;
  out = r;
  return true;
}

size_t scanBracketEnd(std::string_view s, size_t pos, bool& closed) noexcept {
  size_t n = s.size();
  size_t i = pos + 1;
  closed = false;
  if (i < n && s[i] == '^') ++i;
  if (i < n && s[i] == ']') ++i;
  while (i < n) {
    char c = s[i];
    if (c == '\\' && i + 1 < n) {
      i += 2;
    } else if (c == '[' && i + 1 < n && (s[i + 1] == '.' || s[i + 1] == ':' || s[i + 1] == '=')) {
      size_t e = classMemberEnd(s, i);
      if (e == 0) return n;
      i = e;
    } else if (c == ']') {
      closed = true;
      return i + 1;
    } else {
      ++i;
    }
  }
  return n;
}

bool hasUnclosedBracket(std::string_view pattern) noexcept {
  size_t n = pattern.size();
  size_t i = 0;
  while (i < n) {
    if (pattern[i] == '\\') {
      i += 2;
    } else if (pattern[i] == '[') {
      bool closed = false;
      i = scanBracketEnd(pattern, i, closed);
      if (!closed) return true;
    } else {
      ++i;
    }
  }
  return false;
}

size_t parseOctalEscape(std::string_view s, size_t pos, int& value) noexcept {
  size_t n = s.size();
  if (pos + 1 >= n || s[pos] != '\\' || !isOctalDigit(s[pos + 1])) return pos;
  int v = 0;
  size_t i = pos + 1;
  for (int k = 0; k < 3 && i < n && isOctalDigit(s[i]); ++k, ++i) v = v * 8 + (s[i] - '0');
  if (v % 256 == 0) return pos;
  value = v % 256;
  return i;
}

void checkRegexLimits(std::string_view pattern) {
  if (pattern.size() > RegexMaxPatternLen)
    throw ValueError("regex pattern rejected: length " + std::to_string(pattern.size()) +
                     " exceeds RegexMaxPatternLen 65536");
  // One entry per open group level; the first is the top level.
  struct Level {
    int64_t largest = 1;     // largest interval product inside the level
    int64_t multiplier = 1;  // multiplier of the level's last atom
    bool hasAtom = false;    // a quantifier could apply to the last atom
    uint64_t optDone = 0;    // optional copies in the atoms before the last
    uint64_t optLast = 0;    // optional copies in the last atom
  };
  // An interval x{m,n} becomes m copies of x and n - m nested optional
  // ones, and every enclosing repetition copies those again. Both engines
  // pay for the optional copies far beyond their number (RE2's compile time
  // and regcomp's memory grow with the square of a run of them), so their
  // total is bounded before either is asked.
  static constexpr uint64_t kTop = uint64_t(1) << 62;
  auto add = [](uint64_t a, uint64_t b) { return std::min(a + b, kTop); };
  auto mul = [](uint64_t a, uint64_t b) { return a != 0 && b > kTop / a ? kTop : a * b; };
  auto newAtom = [&](Level& l) {
    l.optDone = add(l.optDone, l.optLast);
    l.optLast = 0;
  };
  std::vector<Level> levels(1);
  auto checkExpansion = [&] {
    uint64_t total = 0;
    for (const Level& l : levels) total = add(total, add(l.optDone, l.optLast));
    if (total > RegexMaxIntervalExpansion)
      throw ValueError("regex interval expansion rejected: " + std::to_string(total) +
                       " optional copies exceed RegexMaxIntervalExpansion " +
                       std::to_string(RegexMaxIntervalExpansion));
  };
  size_t n = pattern.size();
  size_t i = 0;
  while (i < n) {
    char c = pattern[i];
    Level& top = levels.back();
    switch (c) {
      case '(':
        if (levels.size() > RegexMaxGroupDepth)
          throw ValueError(
              "regex group nesting rejected: depth exceeds RegexMaxGroupDepth "
              "1000");
        levels.push_back(Level{});
        ++i;
        break;
      case ')':
        if (levels.size() > 1) {
          int64_t inner = levels.back().largest;
          uint64_t innerOpt = add(levels.back().optDone, levels.back().optLast);
          levels.pop_back();
          newAtom(levels.back());
          levels.back().optLast = innerOpt;
          levels.back().hasAtom = true;
          levels.back().multiplier = inner;
        } else {
          top.hasAtom = false;
        }
        ++i;
        break;
      case '+':
        // regcomp writes x+ as x x*.
        if (top.hasAtom) top.optLast = mul(top.optLast, 2);
        ++i;
        break;
      case '*':
      case '?':
        ++i;
        break;
      case '|':
        newAtom(top);
        top.hasAtom = false;
        ++i;
        break;
      case '[': {
        bool closed = false;
        size_t e = scanBracketEnd(pattern, i, closed);
        if (!closed) {
          checkExpansion();
          return;
        }
        newAtom(top);
        top.hasAtom = true;
        top.multiplier = 1;
        i = e;
        break;
      }
      case '\\':
        newAtom(top);
        top.hasAtom = true;
        top.multiplier = 1;
        i += (i + 1 < n) ? 2 : 1;
        break;
      case '{': {
        EreInterval iv;
        if (!parseEreInterval(pattern, i, iv)) {
          newAtom(top);
          top.hasAtom = true;
          top.multiplier = 1;
          ++i;
          break;
        }
        if (iv.lower > RegexMaxInterval || (iv.hasUpper && iv.upper > RegexMaxInterval))
          throw ValueError("regex interval rejected: magnitude exceeds RegexMaxInterval 1000");
        int64_t w = (iv.hasUpper && iv.upper >= iv.lower) ? iv.upper : iv.lower;
        int64_t o = top.hasAtom ? top.multiplier : 1;
        int64_t p = 0;
        if (w != 0 && o != 0) {
          if (w * o > RegexMaxIntervalProduct)
            throw ValueError(
                "regex interval product rejected: nested magnitude product "
                "exceeds RegexMaxIntervalProduct 100000");
          p = w * o;
        }
        if (top.hasAtom) {
          // x{m,} is m copies and a starred one.
          const bool open = !iv.hasUpper && pattern[iv.end - 2] == ',';
          const uint64_t copies = uint64_t(w) + (open ? 1 : 0);
          const uint64_t optional =
              iv.hasUpper && iv.upper > iv.lower ? uint64_t(iv.upper - iv.lower) : 0;
          top.optLast = add(mul(top.optLast, copies), optional);
        }
        top.largest = std::max(top.largest, p);
        top.multiplier = p;
        top.hasAtom = true;
        i = iv.end;
        break;
      }
      default:
        newAtom(top);
        top.hasAtom = true;
        top.multiplier = 1;
        ++i;
        break;
    }
  }
  checkExpansion();
}

size_t ereGroupDepth(std::string_view s) noexcept {
  size_t depth = 0, deepest = 0;
  size_t n = s.size();
  size_t i = 0;
  while (i < n) {
    char c = s[i];
    if (c == '\\') {
      i += 2;
    } else if (c == '[') {
      i = posixBracketEnd(s, i);
    } else {
      if (c == '(') deepest = std::max(deepest, ++depth);
      if (c == ')' && depth > 0) --depth;
      ++i;
    }
  }
  return deepest;
}

namespace {

bool keepsEscape(char d) noexcept {
  return isEreMetaChar(static_cast<unsigned char>(d)) || d == '<' || d == '>' || d == '`' ||
         d == '\'';
}

}  // namespace

std::string stripUndefinedLetterEscapes(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  size_t n = s.size();
  size_t i = 0;
  while (i < n) {
    char c = s[i];
    if (c == '[') {
      bool closed = false;
      size_t e = scanBracketEnd(s, i, closed);
      out.append(s.substr(i, e - i));
      i = e;
      continue;
    }
    if (c != '\\' || i + 1 >= n) {
      out.push_back(c);
      ++i;
      continue;
    }
    char d = s[i + 1];
    int ctl = controlEscape(d);
    if (ctl >= 0) {
      out.push_back(char(ctl));
      i += 2;
    } else if (isAsciiLetter(d)) {
      out.push_back(d);
      i += 2;
    } else {
      int v = 0;
      size_t e = parseOctalEscape(s, i, v);
      if (e != i) {
        if (isEreMetaChar(static_cast<unsigned char>(v))) out.push_back('\\');
        out.push_back(char(v));
        i = e;
      } else if (isOctalDigit(d)) {
        // \0, \00, \000 (and \400) name the NUL byte, as they do in strings;
        // it is spelled for regcomp when the pattern is compiled.
        size_t j = i + 1;
        for (int k = 0; k < 3 && j < n && isOctalDigit(s[j]); ++k) ++j;
        out.push_back('\0');
        i = j;
      } else {
        // A metacharacter and the word and text anchors keep their
        // backslash; before any other byte ("\8", "\/", "\"") it means
        // nothing, as in the other AWKs (regcomp would take "\8" for a
        // back-reference).
        if (keepsEscape(d)) out.push_back('\\');
        out.push_back(d);
        i += 2;
      }
    }
  }
  return out;
}

std::string translateBracketOctalEscapes(std::string_view body) {
  std::string out;
  out.reserve(body.size());
  size_t n = body.size();
  size_t i = 0;
  while (i < n) {
    if (body[i] != '\\') {
      out.push_back(body[i++]);
      continue;
    }
    int v = 0;
    size_t e = parseOctalEscape(body, i, v);
    if (e != i && v != '[' && v != '\\' && v != ']' && v != '^' && v != '-') {
      out.push_back(char(v));
      i = e;
      continue;
    }
    out.push_back('\\');
    if (i + 1 < n) out.push_back(body[i + 1]);
    i += 2;
  }
  return out;
}

namespace {

// One member of a bracket body as the program meant it: a byte (an escape
// stands for its character, as in the other AWKs), a range, or a class text.
struct BracketAtom {
  int byte = -1;  // the member's byte, or -1 at the end of the body
  bool escaped = false;
  size_t end = 0;  // index just past it
};

BracketAtom readBracketAtom(std::string_view t, size_t i) {
  size_t n = t.size();
  if (i >= n) return {-1, false, n};
  if (t[i] != '\\' || i + 1 >= n) return {static_cast<unsigned char>(t[i]), false, i + 1};
  int v = 0;
  size_t e = parseOctalEscape(t, i, v);
  if (e != i) return {v, true, e};
  int ctl = controlEscape(t[i + 1]);
  if (ctl >= 0) return {ctl, true, i + 2};
  return {static_cast<unsigned char>(t[i + 1]), true, i + 2};
}

// Bytes that regcomp reads specially inside brackets depending on where they
// stand; they are placed by rule rather than copied where written.
constexpr bool isPlacedBracketByte(int c) noexcept {
  return c == ']' || c == '\\' || c == '-' || c == '[' || c == '^';
}

}  // namespace

std::string rewriteBracketMembers(std::string_view t) {
  std::string out;
  out.reserve(t.size() + 2);
  size_t n = t.size();
  bool owesMinus = false, owesClose = false, owesBackslash = false, owesOpen = false;
  // A byte in a form regcomp reads as itself wherever it stands.
  auto member = [&](int c, bool escaped) {
    switch (c) {
      case ']':
        owesClose = true;
        return;
      case '\\':
        owesBackslash = true;
        return;
      case '-':
        owesMinus = true;
        return;
      case '[':
        if (escaped) {
          owesOpen = true;
          return;
        }
        break;
      default:
        break;
    }
    out.push_back(char(c));
  };
  size_t i = 0;
  while (i < n) {
    if (t[i] == '[') {
      size_t e = classMemberEnd(t, i);
      if (e != 0) {
        out.append(t, i, e - i);
        i = e;
        continue;
      }
    }
    BracketAtom lo = readBracketAtom(t, i);
    if (lo.end < n && t[lo.end] == '-' && lo.end + 1 < n) {
      BracketAtom hi = readBracketAtom(t, lo.end + 1);
      // A lone backslash at the end is a member, not a range's end.
      if (hi.escaped || hi.byte != '\\') {
        // A reversed range matches nothing rather than failing to compile.
        // Ends that must be placed become members of their own and the
        // range shrinks to the bytes between them.
        int a = lo.byte, b = hi.byte;
        while (a <= b && isPlacedBracketByte(a)) member(a++, true);
        while (a <= b && isPlacedBracketByte(b)) member(b--, true);
        if (a <= b) {
          out.push_back(char(a));
          if (b > a + 1) out.push_back('-');
          if (b > a) out.push_back(char(b));
        }
        i = hi.end;
        continue;
      }
    }
    member(lo.byte, lo.escaped);
    i = lo.end;
  }
  // regcomp reads ']' as a member only first, '-' only last, and a doubled
  // backslash as one member whatever follows it; an escaped '[' goes after
  // the others so that it cannot start a class name.
  std::string lead;
  if (owesClose) lead.push_back(']');
  if (owesBackslash) lead.append("\\\\");
  out.insert(0, lead);
  if (owesOpen) out.push_back('[');
  if (owesMinus) out.push_back('-');
  return out;
}

std::string fixReversedBracketRanges(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 8);
  size_t n = s.size();
  size_t i = 0;
  while (i < n) {
    char c = s[i];
    if (c == '\\') {
      out.append(s.substr(i, 2));
      i += 2;
      continue;
    }
    if (c != '[') {
      out.push_back(c);
      ++i;
      continue;
    }
    bool closed = false;
    size_t e = scanBracketEnd(s, i, closed);
    if (!closed) {
      out.append(s.substr(i));
      break;
    }
    std::string_view b = s.substr(i, e - i);
    size_t prefixLen = (b.size() > 1 && b[1] == '^') ? 2 : 1;
    if (prefixLen < b.size() && b[prefixLen] == ']') ++prefixLen;
    std::string_view prefix = b.substr(0, prefixLen);
    std::string body = rewriteBracketMembers(b.substr(prefixLen, b.size() - 1 - prefixLen));
    // A ']' that the body owes is already the prefix's first member.
    if (prefix.back() == ']' && !body.empty() && body[0] == ']') body.erase(0, 1);
    if (prefix == "[" && !body.empty() && body[0] == '^') {
      // Dropping a member or moving an escaped minus can bring a literal '^'
      // to the front ("[\-^]" -> "[^-]"), where it would negate the set.
      // Move it to the end, keeping a trailing literal '-' last.
      if (body.size() == 1) {
        out.append("\\^");
        i = e;
        continue;
      }
      std::string rest = body.substr(1);
      if (rest == "-")
        body = "-^";
      else if (rest.back() == '-')
        body = rest.substr(0, rest.size() - 1) + "^-";
      else
        body = rest + "^";
    }
    if (!body.empty()) {
      out.append(prefix);
      out.append(body);
      out.push_back(']');
    } else if (prefix == "[") {
      out.append(kNulOnlySet);
    } else if (prefix == "[^") {
      out.append(kAllButNulSet);
    } else {
      out.append(prefix);
      out.push_back(']');
    }
    i = e;
  }
  return out;
}

std::string escapeLiteralBraces(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 4);
  size_t n = s.size();
  size_t i = 0;
  while (i < n) {
    char c = s[i];
    if (c == '\\') {
      out.append(s.substr(i, 2));
      i += 2;
    } else if (c == '[') {
      bool closed = false;
      size_t e = scanBracketEnd(s, i, closed);
      out.append(s.substr(i, e - i));
      i = e;
    } else if (c == '{') {
      EreInterval iv;
      if (parseEreInterval(s, i, iv)) {
        out.append(s.substr(i, iv.end - i));
        i = iv.end;
      } else {
        out.append("\\{");
        ++i;
      }
    } else {
      out.push_back(c);
      ++i;
    }
  }
  return out;
}

std::string translateAwkEre(std::string_view pattern) {
  return escapeLiteralBraces(fixReversedBracketRanges(stripUndefinedLetterEscapes(pattern)));
}

namespace {

[[noreturn]] void raiseInvalid(const std::string& text) {
  throw ValueError("invalid regex: " + text);
}

// regcomp stops at the first NUL byte, which would silently cut the pattern
// short. A NUL outside brackets becomes the set that only NUL matches; a NUL
// inside a bracket expression cannot be expressed, so that pattern is refused.
std::string spellNulBytes(const std::string& text) {
  std::string out;
  out.reserve(text.size() + 16);
  size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    char c = text[i];
    if (c == '[') {
      bool closed = false;
      size_t e = scanBracketEnd(text, i, closed);
      if (std::memchr(text.data() + i, 0, e - i) != nullptr) raiseInvalid(text);
      out.append(text, i, e - i);
      i = e;
    } else if (c == '\0' || (c == '\\' && i + 1 < n && text[i + 1] == '\0')) {
      out.append(kNulOnlySet);
      i += (c == '\0') ? 1 : 2;
    } else if (c == '\\' && i + 1 < n) {
      out.append(text, i, 2);
      i += 2;
    } else {
      out.push_back(c);
      ++i;
    }
  }
  return out;
}

}  // namespace

namespace {

// Running out of memory says nothing about the pattern's validity.
[[noreturn]] void raiseOutOfMemory() {
  throw ValueError("regex rejected: out of memory compiling the pattern");
}

}  // namespace

regex_t* re(const std::string& text) {
  if (ereGroupDepth(text) > RegexMaxGroupDepth) raiseInvalid(text);
  regex_t* h = new (std::nothrow) regex_t;
  if (h == nullptr) raiseOutOfMemory();
  int rc;
  if (std::memchr(text.data(), 0, text.size()) == nullptr) {
    rc = regcomp(h, text.c_str(), REG_EXTENDED);
  } else {
    std::string spelled;
    try {
      spelled = spellNulBytes(text);
    } catch (...) {
      delete h;
      throw;
    }
    rc = regcomp(h, spelled.c_str(), REG_EXTENDED);
  }
  if (rc != 0) {
    delete h;  // a failed regcomp leaves nothing to regfree
    if (rc == REG_ESPACE) raiseOutOfMemory();
    raiseInvalid(text);
  }
  return h;
}

void freeRegexHandle(regex_t* handle) noexcept {
  if (handle == nullptr) return;
  regfree(handle);
  delete handle;
}

}  // namespace ombrix
