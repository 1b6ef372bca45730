// A small tree of translated ERE text, parsed with regcomp's extended-syntax
// rules in the C locale, and the two spellings made from it. Anything the
// parser is unsure of makes it give up, so regcomp keeps the last word on
// what is valid.
#include "runtime/text/regex_syntax.hpp"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/text/packed_names.hpp"
#include "runtime/text/regex_analysis.hpp"
#include "runtime/text/regex_translate.hpp"

namespace ombrix {

namespace {

enum EreKind : uint8_t {
  ekEmpty,
  ekByte,
  ekSet,
  ekBol,
  ekEol,
  ekGroup,
  ekConcat,
  ekAlt,
  ekRepeat,
  ekPosixOnly,  // a back-reference, word anchor or bracket with [= =] or [. .]
};

struct EreNode {
  EreKind kind = ekEmpty;
  unsigned char byte = 0;
  int min = 0;
  int max = 0;  // -1: unbounded
  uint32_t set = 0;
  std::string_view raw;  // the source text of a set or a POSIX-only node
  std::vector<uint32_t> kids;
};

constexpr int kStar = 0, kPlus = 1, kOpt = 2, kOther = 3;

int quantKind(int min, int max) noexcept {
  if (min == 0 && max == -1) return kStar;
  if (min == 1 && max == -1) return kPlus;
  if (min == 0 && max == 1) return kOpt;
  return kOther;
}

// regcomp's own limit on interval counts.
constexpr int kDupMax = 0x7fff;

// The byte set of a character class name in the C locale; false when the
// name is not one regcomp knows.
constexpr std::string_view kClassNameList[] = {"alpha",  "upper", "lower", "digit",
                                               "xdigit", "space", "print", "punct",
                                               "graph",  "cntrl", "blank", "alnum"};
// Packed: a table of views is relocated data, written at every start.
constexpr auto kClassNames = packNames<kClassNameList>();

bool classSet(std::string_view name, ByteSet& set) {
  auto range = [&](int a, int b) {
    for (int c = a; c <= b; ++c) set.add(static_cast<unsigned char>(c));
  };
  if (name == "alpha" || name == "alnum" || name == "upper") range('A', 'Z');
  if (name == "alpha" || name == "alnum" || name == "lower") range('a', 'z');
  if (name == "digit" || name == "alnum" || name == "xdigit") range('0', '9');
  if (name == "xdigit") {
    range('A', 'F');
    range('a', 'f');
  }
  if (name == "space") {
    range('\t', '\r');
    set.add(' ');
  }
  if (name == "blank") {
    set.add(' ');
    set.add('\t');
  }
  if (name == "print") range(0x20, 0x7e);
  if (name == "graph") range(0x21, 0x7e);
  if (name == "cntrl") {
    range(0, 0x1f);
    set.add(0x7f);
  }
  if (name == "punct")
    for (int c = 0x21; c <= 0x7e; ++c)
      if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')))
        set.add(static_cast<unsigned char>(c));
  return kClassNames.contains(name);
}

struct Parser {
  std::string_view s;
  size_t i = 0;
  std::vector<EreNode> nodes;
  std::vector<ByteSet> sets;
  bool posixOnly = false;
  bool simplified = false;
  // A back-reference reads what a group captured last, which collapsing
  // `(x+)+` into `(x+)` could change.
  bool collapseGroups = true;

  uint32_t add(EreNode n) {
    nodes.push_back(std::move(n));
    return uint32_t(nodes.size() - 1);
  }
  uint32_t addByte(unsigned char b) {
    EreNode n;
    n.kind = ekByte;
    n.byte = b;
    return add(std::move(n));
  }
  uint32_t addSet(const ByteSet& set, std::string_view raw) {
    sets.push_back(set);
    EreNode n;
    n.kind = ekSet;
    n.set = uint32_t(sets.size() - 1);
    n.raw = raw;
    return add(std::move(n));
  }

  // One element of a bracket expression: a byte, or a [: :], [= =] or
  // [. .] member (kind ':', '=', '.'), with its name.
  bool bracketElement(bool acceptHyphen, char& kind, unsigned char& ch, std::string_view& name) {
    size_t n = s.size();
    if (i >= n) return false;
    if (s[i] == '[' && i + 1 < n && (s[i + 1] == '.' || s[i + 1] == '=' || s[i + 1] == ':')) {
      char d = s[i + 1];
      size_t j = i + 2;
      // The name runs to the first delimiter followed by ']'; regcomp's
      // buffer holds fewer than 32 bytes.
      while (j + 1 < n && !(s[j] == d && s[j + 1] == ']')) ++j;
      if (j + 1 >= n || j - (i + 2) >= 32) return false;
      kind = d;
      name = s.substr(i + 2, j - (i + 2));
      i = j + 2;
      return true;
    }
    if (s[i] == '-' && !acceptHyphen && !(i + 1 < n && s[i + 1] == ']')) return false;
    kind = 0;
    ch = static_cast<unsigned char>(s[i]);
    ++i;
    return true;
  }

  bool bracket(uint32_t& out) {
    size_t from = i;
    size_t n = s.size();
    ++i;
    bool negated = i < n && s[i] == '^';
    if (negated) ++i;
    ByteSet set;
    bool first = true;
    bool onlyPosix = false;
    for (;;) {
      if (i >= n) return false;
      if (s[i] == ']' && !first) break;
      if (s[i] == '\0') return false;
      char kind = 0;
      unsigned char ch = 0;
      std::string_view name;
      if (first && s[i] == ']') {
        ch = ']';
        ++i;
      } else if (!bracketElement(first, kind, ch, name)) {
        return false;
      }
      first = false;
      if (kind == ':') {
        if (!classSet(name, set)) return false;
        continue;
      }
      if (kind == '=') {
        onlyPosix = true;
        continue;
      }
      if (kind == '.') onlyPosix = true;
      if (i >= n) return false;
      if (s[i] == '-' && i + 1 < n && s[i + 1] != ']') {
        ++i;
        char endKind = 0;
        unsigned char endCh = 0;
        std::string_view endName;
        if (!bracketElement(true, endKind, endCh, endName)) return false;
        if (endKind == ':' || endKind == '=') return false;
        if (endKind == '.' || kind == '.') {
          onlyPosix = true;
          continue;
        }
        if (endCh < ch) return false;
        for (unsigned c = ch; c <= endCh; ++c) set.add(static_cast<unsigned char>(c));
        continue;
      }
      if (kind == 0) set.add(ch);
    }
    ++i;
    std::string_view raw = s.substr(from, i - from);
    if (onlyPosix) {
      posixOnly = true;
      EreNode node;
      node.kind = ekPosixOnly;
      node.raw = raw;
      out = add(std::move(node));
      return true;
    }
    if (negated) set.complement();
    out = addSet(set, raw);
    return true;
  }

  // The operand of a repetition once nested single-child groups are looked
  // through: `((x+))` gives the repeat inside.
  uint32_t throughGroups(uint32_t k) const {
    while (nodes[k].kind == ekGroup && !nodes[k].kids.empty()) k = nodes[k].kids[0];
    return k;
  }

  // Applies a postfix operator to node k, collapsing stacked and nested
  // star, plus and question mark: they compose into one of the three.
  uint32_t repeat(uint32_t k, int min, int max) {
    if (min == 1 && max == 1) {
      simplified = true;  // x{1} is x
      return k;
    }
    int q = quantKind(min, max);
    if (q != kOther) {
      uint32_t inner = collapseGroups ? throughGroups(k) : k;
      if (nodes[inner].kind == ekRepeat) {
        int p = quantKind(nodes[inner].min, nodes[inner].max);
        if (p != kOther) {
          int r = (p == q) ? p : kStar;
          nodes[inner].min = r == kPlus ? 1 : 0;
          nodes[inner].max = r == kOpt ? 1 : -1;
          simplified = true;
          return k;
        }
      }
    }
    EreNode n;
    n.kind = ekRepeat;
    n.min = min;
    n.max = max;
    n.kids.push_back(k);
    return add(std::move(n));
  }

  bool expression(int nest, uint32_t& out) {
    size_t n = s.size();
    char c = s[i];
    switch (c) {
      case '(': {
        ++i;
        EreNode g;
        g.kind = ekGroup;
        if (i < n && s[i] == ')') {
          ++i;
        } else {
          uint32_t inner;
          if (!alternation(nest + 1, inner)) return false;
          if (i >= n || s[i] != ')') return false;
          ++i;
          g.kids.push_back(inner);
        }
        out = add(std::move(g));
        break;
      }
      case '*':
      case '+':
      case '?':
      case '{':
        return false;  // nothing to repeat: regcomp reports it
      case '^':
      case '$': {
        ++i;
        EreNode a;
        a.kind = c == '^' ? ekBol : ekEol;
        out = add(std::move(a));
        return true;  // regcomp takes no repetition after an anchor
      }
      case '.': {
        ByteSet all;
        all.complement();
        all.bits[0] &= ~uint64_t(1);  // '.' never matches NUL
        out = addSet(all, s.substr(i, 1));
        ++i;
        break;
      }
      case '[':
        if (!bracket(out)) return false;
        break;
      case '\\': {
        if (i + 1 >= n) return false;
        char d = s[i + 1];
        if ((d >= 'A' && d <= 'Z') || (d >= 'a' && d <= 'z')) return false;
        bool anchor = d == '<' || d == '>' || d == '`' || d == '\'';
        if (anchor || (d >= '1' && d <= '9')) {
          posixOnly = true;
          EreNode p;
          p.kind = ekPosixOnly;
          p.raw = s.substr(i, 2);
          i += 2;
          out = add(std::move(p));
          if (anchor) return true;
          break;
        }
        out = addByte(static_cast<unsigned char>(d));
        i += 2;
        break;
      }
      default:
        out = addByte(static_cast<unsigned char>(c));
        ++i;
        break;
    }
    while (i < n) {
      c = s[i];
      if (c == '*') {
        out = repeat(out, 0, -1);
        ++i;
      } else if (c == '+') {
        out = repeat(out, 1, -1);
        ++i;
      } else if (c == '?') {
        out = repeat(out, 0, 1);
        ++i;
      } else if (c == '{') {
        EreInterval iv;
        if (!parseEreInterval(s, i, iv)) return false;
        int max = iv.hasUpper ? iv.upper : (s[iv.end - 2] == ',' ? -1 : iv.lower);
        if (iv.lower > kDupMax || max > kDupMax || (max >= 0 && max < iv.lower)) return false;
        out = repeat(out, iv.lower, max);
        i = iv.end;
      } else {
        break;
      }
    }
    return true;
  }

  bool branch(int nest, uint32_t& out) {
    std::vector<uint32_t> items;
    size_t n = s.size();
    while (i < n && s[i] != '|' && !(s[i] == ')' && nest > 0)) {
      uint32_t e;
      if (!expression(nest, e)) return false;
      items.push_back(e);
    }
    if (items.size() == 1) {
      out = items[0];
      return true;
    }
    EreNode c;
    c.kind = items.empty() ? ekEmpty : ekConcat;
    c.kids = std::move(items);
    out = add(std::move(c));
    return true;
  }

  bool alternation(int nest, uint32_t& out) {
    std::vector<uint32_t> branches;
    for (;;) {
      uint32_t b;
      if (!branch(nest, b)) return false;
      branches.push_back(b);
      if (i < s.size() && s[i] == '|') {
        ++i;
        continue;
      }
      break;
    }
    if (branches.size() == 1) {
      out = branches[0];
      return true;
    }
    EreNode a;
    a.kind = ekAlt;
    a.kids = std::move(branches);
    out = add(std::move(a));
    return true;
  }
};

void appendHex(std::string& out, unsigned c) {
  static constexpr char kDigits[] = "0123456789abcdef";
  out += "\\x";
  out += kDigits[c >> 4];
  out += kDigits[c & 15];
}

void appendRe2Byte(std::string& out, unsigned char c) {
  if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
    out += char(c);
  else
    appendHex(out, c);
}

void appendRe2Set(std::string& out, const ByteSet& set) {
  if (set.count() == 0) {
    out += "[^\\x00-\\xff]";
    return;
  }
  out += '[';
  for (unsigned c = 0; c < 256;) {
    if (!set.has(static_cast<unsigned char>(c))) {
      ++c;
      continue;
    }
    unsigned e = c;
    while (e + 1 < 256 && set.has(static_cast<unsigned char>(e + 1))) ++e;
    appendHex(out, c);
    if (e > c) {
      out += '-';
      appendHex(out, e);
    }
    c = e + 1;
  }
  out += ']';
}

void appendQuant(std::string& out, int min, int max) {
  switch (quantKind(min, max)) {
    case kStar:
      out += '*';
      return;
    case kPlus:
      out += '+';
      return;
    case kOpt:
      out += '?';
      return;
    default:
      break;
  }
  out += '{';
  out += std::to_string(min);
  if (max != min) {
    out += ',';
    if (max >= 0) out += std::to_string(max);
  }
  out += '}';
}

struct Emitter {
  const Parser& p;
  bool re2;
  std::string out;

  void emit(uint32_t k) {
    const EreNode& n = p.nodes[k];
    switch (n.kind) {
      case ekEmpty:
        return;
      case ekByte:
        if (re2) {
          appendRe2Byte(out, n.byte);
        } else {
          if (std::strchr(".[]()*+?{}|^$\\", n.byte) != nullptr && n.byte != 0) out += '\\';
          out += char(n.byte);
        }
        return;
      case ekSet:
        if (re2)
          appendRe2Set(out, p.sets[n.set]);
        else
          out += n.raw;
        return;
      case ekBol:
        out += '^';
        return;
      case ekEol:
        out += '$';
        return;
      case ekPosixOnly:
        out += n.raw;
        return;
      case ekGroup:
        out += '(';
        if (!n.kids.empty()) emit(n.kids[0]);
        out += ')';
        return;
      case ekConcat:
        for (uint32_t c : n.kids) emit(c);
        return;
      case ekAlt:
        for (size_t j = 0; j < n.kids.size(); ++j) {
          if (j) out += '|';
          emit(n.kids[j]);
        }
        return;
      case ekRepeat: {
        // RE2 takes one operator per operand, so a stacked interval is
        // grouped; regcomp reads the stack directly.
        bool wrap = re2 && p.nodes[n.kids[0]].kind == ekRepeat;
        if (wrap) out += '(';
        emit(n.kids[0]);
        if (wrap) out += ')';
        appendQuant(out, n.min, n.max);
        return;
      }
    }
  }
};

// Whether node k holds a byte of 0x80 and up that RE2 reads as a literal: a
// plain byte, or a bracket expression of that one byte.
bool holdsHighLiteral(const Parser& p, uint32_t k) {
  const EreNode& n = p.nodes[k];
  if (n.kind == ekByte) return n.byte >= 0x80;
  if (n.kind == ekSet) {
    const ByteSet& set = p.sets[n.set];
    return set.count() == 1 && (set.bits[2] | set.bits[3]) != 0;
  }
  for (uint32_t c : n.kids)
    if (holdsHighLiteral(p, c)) return true;
  return false;
}

// RE2 factors the literal prefix that neighbouring alternatives share, and
// the factored literal loses the Latin-1 flag; when it leads the pattern,
// RE2 then looks for its UTF-8 spelling first and `(é|ö)` never matches.
// True when an alternation with such a byte leads the pattern (through
// groups and the first item of each concatenation).
bool leadsWithHighAlternation(const Parser& p, uint32_t k) {
  for (;;) {
    const EreNode& n = p.nodes[k];
    if (n.kind == ekAlt) return holdsHighLiteral(p, k);
    if ((n.kind != ekGroup && n.kind != ekConcat) || n.kids.empty()) return false;
    k = n.kids[0];
  }
}

uint64_t saturatingMul(uint64_t a, uint64_t b) {
  constexpr uint64_t kTop = uint64_t(1) << 62;
  if (a != 0 && b > kTop / a) return kTop;
  return a * b;
}

// What regcomp builds: each `+` and interval copies its operand (x+ is x x*,
// x{2,4} is x x (x (x)?)?), so nested copies multiply.
uint64_t posixCost(const Parser& p, uint32_t k) {
  const EreNode& n = p.nodes[k];
  uint64_t kids = 1;
  for (uint32_t c : n.kids) kids = std::min(kids + posixCost(p, c), uint64_t(1) << 62);
  if (n.kind != ekRepeat) return kids;
  uint64_t copies = n.max < 0 ? uint64_t(n.min) + 1 : uint64_t(std::max(n.min, n.max));
  if (quantKind(n.min, n.max) != kOther) copies = n.min == 1 ? 2 : 1;
  return saturatingMul(kids, std::max<uint64_t>(copies, 1)) + 1;
}

// A bound on what regcomp builds from text the parser above cannot read:
// regcomp copies repeated operands as it goes and only reports the error
// where it reaches it, so the text is priced as posixCost prices a tree,
// reading leniently (an unmatched parenthesis opens or closes nothing
// further, an unreadable interval is a literal) so that no prefix escapes.
uint64_t unreadPosixCost(std::string_view s) {
  constexpr uint64_t kTop = uint64_t(1) << 62;
  struct Level {
    uint64_t done = 0;  // the items before `last`, and the alternatives before
    uint64_t last = 0;  // the item a following repetition copies
  };
  std::vector<Level> levels(1);
  auto add = [&](uint64_t a, uint64_t b) { return std::min(a + b, kTop); };
  auto item = [&](uint64_t cost) {
    Level& l = levels.back();
    l.done = add(l.done, l.last);
    l.last = cost;
  };
  auto repeat = [&](uint64_t copies) {
    Level& l = levels.back();
    l.last = add(saturatingMul(std::max<uint64_t>(l.last, 1), copies), 1);
  };
  auto close = [&]() {
    Level l = levels.back();
    levels.pop_back();
    item(add(add(l.done, l.last), 1));
  };
  for (size_t i = 0; i < s.size();) {
    const char c = s[i];
    if (c == '(') {
      levels.emplace_back();
      ++i;
    } else if (c == ')' && levels.size() > 1) {
      close();
      ++i;
    } else if (c == '|') {
      Level& l = levels.back();
      l.done = add(add(l.done, l.last), 1);
      l.last = 0;
      ++i;
    } else if (c == '*' || c == '?') {
      repeat(1);
      ++i;
    } else if (c == '+') {
      repeat(2);
      ++i;
    } else if (c == '{') {
      EreInterval iv;
      if (parseEreInterval(s, i, iv)) {
        const uint64_t most =
            iv.hasUpper ? uint64_t(std::max(iv.lower, iv.upper)) : uint64_t(iv.lower) + 1;
        repeat(std::max<uint64_t>(most, 1));
        i = iv.end;
      } else {
        item(1);
        ++i;
      }
    } else if (c == '[') {
      bool closed = false;
      i = scanBracketEnd(s, i, closed);
      item(1);
    } else {
      item(1);
      i += c == '\\' ? 2 : 1;
    }
  }
  while (levels.size() > 1) close();
  return add(levels.back().done, levels.back().last);
}

}  // namespace

RegexPlan planRegex(std::string_view translated) {
  RegexPlan plan;
  Parser p;
  p.s = translated;
  p.nodes.reserve(translated.size() + 1);
  for (size_t j = 0; j + 1 < translated.size(); ++j)
    if (translated[j] == '\\' && translated[j + 1] >= '1' && translated[j + 1] <= '9')
      p.collapseGroups = false;
  uint32_t root;
  if (!p.alternation(0, root) || p.i != translated.size()) {
    plan.posixCost = unreadPosixCost(translated);
    return plan;
  }
  plan.understood = true;
  plan.re2Expressible = !p.posixOnly;
  if (plan.re2Expressible) {
    Emitter e{p, true, {}};
    e.out.reserve(translated.size() * 2 + 4);
    // An empty group first: nothing factored can lead then.
    bool guard = leadsWithHighAlternation(p, root);
    if (guard) e.out += "()(";
    e.emit(root);
    if (guard) e.out += ')';
    plan.re2Text = std::move(e.out);
  }
  if (p.simplified) {
    Emitter e{p, false, {}};
    e.emit(root);
    plan.posixText = std::move(e.out);
  } else {
    plan.posixText.assign(translated);
  }
  plan.posixCost = posixCost(p, root);
  return plan;
}

}  // namespace ombrix
