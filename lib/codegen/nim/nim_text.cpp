// Literal spelling, indentation, source lines and generated identifiers of
// the Nim back end.
#include "codegen/nim/nim_text.hpp"

#include <array>
#include <unordered_set>

#include "runtime/text/quote_text.hpp"

namespace ombrix {

// Turns program text and names into Nim source pieces, and splits or joins whole texts by line.
// The identifier functions form a chain: a candidate is cleaned of underscore runs, reduced to the
// form under which Nim compares names, then claimed in the context's two name maps. Those maps are
// the only state kept between calls, so the order of first requests decides which name gets a
// numeric suffix.
std::string nimStrLit(std::string_view s) { return quoteText(s, kHexQuote); }

std::string indentStr(size_t level) { return std::string(level * 2, ' '); }

std::vector<std::string> splitSourceLines(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\n' && text[i] != '\r') continue;
    lines.emplace_back(text.substr(start, i - start));
    // Step over the LF of a CRLF pair, or it would end a second, empty line: "a\r\nb" gives "a"
    // and "b".
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  lines.emplace_back(text.substr(start));
  return lines;
}

// An empty list gives an empty string, without a line feed.
std::string joinLines(const Lines& lines) {
  size_t n = 0;
  for (const std::string& l : lines) n += l.size() + 1;
  std::string out;
  out.reserve(n);
  for (const std::string& l : lines) {
    out += l;
    out += '\n';
  }
  return out;
}

// Nim rejects doubled and trailing underscores, so "a__b_" becomes "a_b". Different candidates can
// therefore end up alike; uniqueNimIdent separates them.
std::string sanitizeNimIdent(std::string_view candidate) {
  std::string out;
  out.reserve(candidate.size());
  for (size_t i = 0; i < candidate.size(); ++i) {
    if (candidate[i] == '_' && i > 0 && candidate[i - 1] == '_') continue;
    out += candidate[i];
  }
  while (!out.empty() && out.back() == '_') out.pop_back();
  return out;
}

// Nim ignores underscores and ASCII case after the first character, whose case counts: "fooBar"
// and "foo_bar" both give "foobar", while "FooBar" gives "Foobar".
std::string nimNormalize(std::string_view ident) {
  if (ident.empty()) return {};
  std::string out(1, ident[0]);
  for (size_t i = 1; i < ident.size(); ++i) {
    char c = ident[i];
    if (c == '_') continue;
    out += (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
  }
  return out;
}

bool isNimKeyword(std::string_view ident) {
  static const std::unordered_set<std::string> kKeywords = {
      "addr",      "and",     "as",    "asm",      "bind",      "block",  "break",   "case",
      "cast",      "concept", "const", "continue", "converter", "defer",  "discard", "distinct",
      "div",       "do",      "elif",  "else",     "end",       "enum",   "except",  "export",
      "finally",   "for",     "from",  "func",     "if",        "import", "in",      "include",
      "interface", "is",      "isnot", "iterator", "let",       "macro",  "method",  "mixin",
      "mod",       "nil",     "not",   "notin",    "object",    "of",     "or",      "out",
      "proc",      "ptr",     "raise", "ref",      "return",    "shl",    "shr",     "static",
      "template",  "try",     "tuple", "type",     "using",     "var",    "when",    "while",
      "xor",       "yield"};
  if (ident.empty()) return false;
  // Normalized first, since Nim also reads "e_nd" as the keyword "end".
  return kKeywords.count(nimNormalize(ident)) != 0;
}

std::string uniqueNimIdent(CodegenCtx& ctx, std::string_view owner, std::string_view key,
                           std::string_view candidate) {
  std::string s = sanitizeNimIdent(candidate);
  std::string k = std::string(owner) + '\x1f' + std::string(key);
  // A key keeps its first name for good; a different candidate passed later is ignored.
  if (auto it = ctx.identNames.find(k); it != ctx.identNames.end()) return it->second;
  std::string prefix = std::string(owner) + '\x1f';
  // Clashes are tested per owner only, so names of different owners need distinct prefixes, such
  // as "v_" and "l_".
  std::string n = prefix + nimNormalize(s);
  if (!ctx.identNormOwner.count(n) && !isNimKeyword(s)) {
    ctx.identNormOwner[n] = std::string(key);
    ctx.identNames[k] = s;
    return s;
  }
  // With "v_ab" claimed, candidate "v_aB" becomes "v_aB2". No keyword ends in a digit, so trials
  // skip that test.
  for (int suffix = 2;; ++suffix) {
    std::string trial = s + std::to_string(suffix);
    std::string e = prefix + nimNormalize(trial);
    if (ctx.identNormOwner.count(e)) continue;
    ctx.identNormOwner[e] = std::string(key);
    ctx.identNames[k] = trial;
    return trial;
  }
}

std::string globalIdent(CodegenCtx& ctx, std::string_view name) {
  return uniqueNimIdent(ctx, "g", name, "g_" + std::string(name));
}

// Not entered in the name maps; the "g_" prefix keeps globals clear of it.
std::string specialVarIdent(std::string_view name) { return "awk" + std::string(name); }

bool isNimSpecialVar(std::string_view name) {
  static constexpr std::array<std::string_view, 16> kNames = {
      "NR", "FNR",    "RSTART",  "RLENGTH", "ARGC",     "FS", "OFS",  "ORS",
      "RS", "SUBSEP", "CONVFMT", "OFMT",    "FILENAME", "NF", "ARGV", "ENVIRON"};
  for (std::string_view n : kNames)
    if (n == name) return true;
  return false;
}

}  // namespace ombrix
