// The small analyses every lint rule may use; see lint_support.hpp.
#include "tools/lint/lint_support.hpp"

#include <stdexcept>

#include "frontend/lex/lexer.hpp"
#include "frontend/tree/ast_walk.hpp"

namespace ombrix {

// Gives the lint rules small helpers that keep no state of their own and work from their
// arguments. A lexing failure comes back as an empty optional instead of an exception, so a caller
// has to test the result before reading tokens. Slices are returned as owned strings, while the
// function list holds raw pointers into the caller's tree and is valid only as long as that tree.
// The edit distance decodes both names to code points, strips their common ends and runs a one-row
// table over what is left.
std::optional<std::vector<Token>> lintTokens(std::string_view source, Dialect dialect,
                                             std::string_view mainFile) {
  try {
    return tokenize(source, dialect, false, mainFile);
  } catch (const LexError&) {
    return std::nullopt;
  } catch (const std::runtime_error&) {
    return std::nullopt;
  }
}

std::string sourceSlice(std::string_view source, int64_t first, int64_t last) {
  if (last < first - 1) throw std::out_of_range("sourceSlice: reversed range");
  // This test comes before the bounds check, so an empty slice is accepted at any position: first
  // 5 with last 4 gives "" even for a two-byte source.
  if (last == first - 1) return std::string();
  if (first < 0 || last >= int64_t(source.size()))
    throw std::out_of_range("sourceSlice: index outside the text");
  return std::string(source.substr(size_t(first), size_t(last - first + 1)));
}

std::vector<Node*> collectFunctionDefs(Node* tree) {
  std::vector<Node*> defs;
  walkPreOrder(tree, [&defs](Node* n) {
    if (n->kind() == nkFunctionDef) defs.push_back(n);
    return true;
  });
  return defs;
}

namespace {

// Decodes UTF-8 leniently: a byte that starts no valid sequence is one code
// point of its own, so every text has a distance.
std::u32string codePoints(std::string_view s) {
  std::u32string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    // The top bits of the lead byte give the length: 0xC3 >> 5 is 6, so two bytes. A continuation
    // byte such as 0x80 matches no case and gets 0, which marks it invalid.
    int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    bool ok = len > 0 && i + size_t(len) <= s.size();
    char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
    for (int k = 1; ok && k < len; ++k) {
      unsigned char d = static_cast<unsigned char>(s[i + size_t(k)]);
      if ((d & 0xC0) != 0x80) ok = false;
      cp = (cp << 6) | (d & 0x3F);
    }
    if (!ok) {
      // Only the lead byte is consumed here, so the bytes after it are decoded afresh: C3 41
      // yields 0x1100C3 and then 'A'.
      out.push_back(char32_t(0x110000) + c);  // outside Unicode: never equals a real one
      i += 1;
    } else {
      out.push_back(cp);
      i += size_t(len);
    }
  }
  return out;
}

}  // namespace

int64_t editDistance(std::string_view a, std::string_view b) {
  std::u32string x = codePoints(a);
  std::u32string y = codePoints(b);
  // Distance is symmetric, so swapping is free. It keeps the row short and lets the prefix loop
  // test only x's length.
  if (x.size() > y.size()) x.swap(y);
  size_t pre = 0;
  while (pre < x.size() && x[pre] == y[pre]) pre++;
  // Stopping at x.size() - pre keeps the suffix from overlapping the prefix: "aa" against "aaa"
  // has pre 2 and suf 0, leaving one insertion.
  size_t suf = 0;
  while (suf < x.size() - pre && x[x.size() - 1 - suf] == y[y.size() - 1 - suf]) suf++;
  std::u32string_view s(x.data() + pre, x.size() - pre - suf);
  std::u32string_view t(y.data() + pre, y.size() - pre - suf);
  if (s.empty()) return int64_t(t.size());
  // One row over the shorter remainder.
  std::vector<int64_t> row(s.size() + 1);
  for (size_t i = 0; i <= s.size(); ++i) row[i] = int64_t(i);
  for (size_t j = 1; j <= t.size(); ++j) {
    // The old row[0] is saved before it is overwritten, because the first cell needs it as its
    // diagonal. For "print" and "pritn" the prefix "pri" is stripped, the row goes 0 1 2, then 1 1
    // 1, then 2 1 2, and the result is 2.
    int64_t diag = row[0];
    row[0] = int64_t(j);
    for (size_t i = 1; i <= s.size(); ++i) {
      int64_t up = row[i];
      int64_t best = diag + (s[i - 1] == t[j - 1] ? 0 : 1);
      if (row[i - 1] + 1 < best) best = row[i - 1] + 1;
      if (up + 1 < best) best = up + 1;
      row[i] = best;
      diag = up;
    }
  }
  return row[s.size()];
}

bool startsWith(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && s.substr(0, prefix.size()) == prefix;
}

bool endsWith(std::string_view s, std::string_view suffix) {
  // The length test must come first, since the unsigned subtraction would wrap when suffix is
  // longer than s.
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

bool isGeneratedName(std::string_view name) {
  return startsWith(name, "dk_") || startsWith(name, "__");
}

}  // namespace ombrix
