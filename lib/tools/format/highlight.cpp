// ANSI highlighting over the lexer's tokens: the colour table by token kind
// and theme, and the copy of the source with the sequences put in.
#include "tools/format/highlight.hpp"

#include <vector>

#include "frontend/lex/lexer.hpp"

namespace ombrix {

namespace {

// Only `a` is folded, and only its letters A to Z, so `b` must be given in lower case: "LIGHT"
// matches "light", but "light" does not match "LIGHT".
bool equalsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

}  // namespace

HighlightTheme highlightThemeFromWord(std::string_view word) {
  if (equalsNoCase(word, "none")) return htNone;
  if (equalsNoCase(word, "light")) return htLight;
  return htDark;
}

// The prefix has 11 characters; substr stops at the end of a shorter name, which then compares
// unequal.
bool isDirectiveKind(TokenKind kind) { return tokenKindName(kind).substr(0, 11) == "tkDirective"; }

bool isKeywordKind(TokenKind kind) {
  // The range test relies on the order of the enumerators: a kind added between tkBegin and
  // tkPrintf becomes a keyword without being listed below.
  if (kind >= tkBegin && kind <= tkPrintf) return true;  // BEGIN .. printf, all of them
  switch (kind) {
    case tkLet:
    case tkLocal:
    case tkStatic:
    case tkCase:
    case tkDefault:
    case tkFallthrough:
    case tkFreeze:
    case tkFrozen:
    case tkFinal:
    case tkComptime:
    case tkWhen:
    case tkElif:
    case tkQuote:
    case tkMacro:
    case tkExtern:
    case tkNamespace:
    case tkExport:
    case tkHatch:
    case tkHatchKw:
    case tkTrue:
    case tkFalse:
    case tkPragmaKw:
    case tkStructKw:
    case tkEnumKw:
    case tkTrait:
    case tkImpl:
    case tkDirectiveAssert:
      return true;
    default:
      return false;
  }
}

std::string_view ansiColourFor(TokenKind kind, HighlightTheme theme) {
  if (theme == htNone) return {};
  switch (kind) {
    case tkComment:
      return theme == htLight ? "37" : "90";
    case tkNumber:
    case tkBuiltin:
      return "36";
    case tkString:
      return "32";
    case tkEre:
      return "35";
    case tkFuncName:
      return "1";
    default:
      break;
  }
  // Tested before the keywords, so a kind that both tests accept takes the directive colour.
  if (isDirectiveKind(kind)) return "33";
  if (isKeywordKind(kind)) return theme == htLight ? "34" : "94";
  return {};
}

std::string highlightAnsi(std::string_view source, Dialect dialect, HighlightTheme theme) {
  if (theme == htNone) return std::string(source);
  std::vector<Token> toks;
  try {
    toks = tokenize(source, dialect, true, "");
  } catch (const std::exception&) {
    return std::string(source);
  }
  const auto size = static_cast<std::int64_t>(source.size());
  std::string out;
  out.reserve(source.size() + source.size() / 2);
  std::int64_t at = 0;
  for (const Token& t : toks) {
    if (t.kind == tkEof || t.kind == tkNewline) continue;
    // Passes over a token that is empty, starts before the bytes already copied or runs past the
    // source. Since `at` stays put, its bytes still go out, uncoloured, with the next gap or the
    // tail: with at = 5, a token from 3 to 7 is passed over and copying resumes at 5.
    if (t.srcStart < at || t.srcStart >= t.srcEnd || t.srcEnd > size) continue;
    out.append(source.substr(static_cast<size_t>(at), static_cast<size_t>(t.srcStart - at)));
    std::string_view bytes =
        source.substr(static_cast<size_t>(t.srcStart), static_cast<size_t>(t.srcEnd - t.srcStart));
    std::string_view colour = ansiColourFor(t.kind, theme);
    if (colour.empty()) {
      out.append(bytes);
    } else {
      // Each coloured token closes with its own reset, so no colour runs into the gap after it.
      // Colour "36" adds 5 bytes before the token and 4 after it.
      out += "\x1b[";
      out.append(colour);
      out += 'm';
      out.append(bytes);
      out += "\x1b[0m";
    }
    at = t.srcEnd;
  }
  // The tail after the last copied token; `at` is at most the source size, so substr cannot throw.
  out.append(source.substr(static_cast<size_t>(at)));
  return out;
}

}  // namespace ombrix
