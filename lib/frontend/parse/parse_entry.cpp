// Parse entry points: build the parser state for one source, run the program
// parser, and either package the outcome as a ParseResult or let the lexer's
// and parser's exceptions through.
#include "frontend/parse/parse_entry.hpp"

#include <exception>
#include <string>
#include <utility>

#include "frontend/checks/directive_expand.hpp"
#include "frontend/lex/lexer.hpp"

namespace ombrix {

namespace {

AssuranceSetting gDefaultAssurance;
WhenDecider gWhenDecider = nullptr;

// The truth of a condition made of literals: 1 true, 0 false, -1 when it
// needs anything else (a string holding "0" is true, as at compile time).
int literalTruth(const Node* c) {
  if (!c) return -1;
  switch (c->kind()) {
    case nkNumber:
      return c->numVal() != 0 ? 1 : 0;
    case nkString:
      return c->strVal().empty() ? 0 : 1;
    case nkUnary: {
      if (c->unOp() != uoNot) return -1;
      const int t = literalTruth(c->unOperand().get());
      return t < 0 ? -1 : 1 - t;
    }
    case nkBinary: {
      if (c->binOp() != boAnd && c->binOp() != boOr) return -1;
      const int l = literalTruth(c->binL().get());
      if (l < 0) return -1;
      if ((c->binOp() == boAnd && l == 0) || (c->binOp() == boOr && l == 1)) return l;
      return literalTruth(c->binR().get());
    }
    default:
      return -1;
  }
}

// The branch a `when` takes when its conditions up to it are made of
// literals (-1: none); -2 when one is not.
std::int64_t literalBranch(const Node* when) {
  const NodeList& conds = when->compileConds();
  for (std::size_t i = 0; i < conds.size(); ++i) {
    const int t = conds[i] ? literalTruth(conds[i].get()) : 1;
    if (t < 0) return -2;
    if (t == 1) return static_cast<std::int64_t>(i);
  }
  return -1;
}

Parser makeParser(std::vector<Token> tokens, Dialect dialect, std::string_view baseDir,
                  bool testMode, std::string_view fileName, bool toolMode) {
  Parser p;
  p.tokens = std::move(tokens);
  p.pos = 0;
  p.dialect = dialect;
  p.baseDir = std::string(baseDir);
  p.testMode = testMode;
  p.srcFile = std::string(fileName);
  p.toolMode = toolMode;
  return p;
}

}  // namespace

void setDefaultAssurance(AssuranceSetting setting) { gDefaultAssurance = setting; }

AssuranceSetting defaultAssurance() { return gDefaultAssurance; }

void resetParseResult(ParseResult& result) {
  result.ok = false;
  result.program.reset();
  result.message.clear();
}

NodeRef parseSourceRaising(std::string_view source, Dialect dialect, std::string_view baseDir,
                           bool testMode, std::string_view fileName, bool toolMode) {
  return parseSourceRaising(source, dialect, baseDir, testMode, fileName, toolMode, nullptr);
}

NodeRef parseSourceRaising(std::string_view source, Dialect dialect, std::string_view baseDir,
                           bool testMode, std::string_view fileName, bool toolMode,
                           WhenChoices* whenChoices) {
  Parser p = makeParser(tokenize(source, dialect, false, fileName), dialect, baseDir, testMode,
                        fileName, toolMode);
  p.whenChoices = whenChoices;
  return parseProgram(p);
}

void setWhenDecider(WhenDecider decider) { gWhenDecider = decider; }

NodeRef parseDecidingWhens(std::string_view source, Dialect dialect, std::string_view baseDir,
                           bool testMode, std::string_view fileName, bool toolMode) {
  WhenChoices undecided;
  NodeRef first =
      parseSourceRaising(source, dialect, baseDir, testMode, fileName, toolMode, &undecided);
  if (!undecided.needsSecondParse) return first;
  WhenChoices chosen;
  bool decided = false;
  if (gWhenDecider) {
    try {
      chosen = gWhenDecider(first.get(), dialect);
      decided = true;
    } catch (const std::exception&) {
      // A condition that fails is the run's error to report; judged here,
      // the program is read as if no decider were given.
    }
  }
  if (!decided) {
    chosen.decided = true;
    chooseTypeDeclaringWhens(first->items(), chosen,
                             [](const Node* when) { return literalBranch(when); });
  }
  // `:>if` conditions read only the program's own definitions: decided here
  // with or without a decider.
  decideCompileIfs(first.get(), dialect, fileName, chosen);
  return parseSourceRaising(source, dialect, baseDir, testMode, fileName, toolMode, &chosen);
}

namespace {

// The program `parse` gives, or the message of the error it raised, with
// the source files it read.
template <class Parse>
ParseResult parseResultOf(Parse&& parse) {
  ParseResult result;
  const size_t readsBefore = sourceReadCount();
  struct TakeReads {
    ParseResult& r;
    size_t from;
    ~TakeReads() { r.filesRead = sourceFilesReadSince(from); }
  } takeReads{result, readsBefore};
  try {
    result.program = parse();
    result.ok = true;
  } catch (const LexError& e) {
    result.message = std::string("lex error: ") + e.what();
  } catch (const ParseError& e) {
    result.message = std::string("parse error: ") + e.what();
  }
  return result;
}

}  // namespace

ParseResult parseSourceDecidingWhens(std::string_view source, Dialect dialect,
                                     std::string_view baseDir, bool testMode,
                                     std::string_view fileName, bool toolMode) {
  return parseResultOf(
      [&] { return parseDecidingWhens(source, dialect, baseDir, testMode, fileName, toolMode); });
}

ParseResult parseSource(std::string_view source, Dialect dialect, std::string_view baseDir,
                        bool testMode, std::string_view fileName, bool toolMode) {
  return parseResultOf(
      [&] { return parseSourceRaising(source, dialect, baseDir, testMode, fileName, toolMode); });
}

ParseResult parseSourceWithoutFiles(std::string_view source, Dialect dialect) {
  ParseResult result;
  try {
    Parser p = makeParser(tokenize(source, dialect, false, {}), dialect, {}, false, {}, false);
    p.noFileLoads = true;
    result.program = parseProgram(p);
    result.ok = true;
  } catch (const LexError& e) {
    result.message = std::string("lex error: ") + e.what();
  } catch (const ParseError& e) {
    result.message = std::string("parse error: ") + e.what();
  }
  return result;
}

NodeRef parseSnippetBlock(std::string_view text, Dialect dialect) {
  std::string wrapped;
  wrapped.reserve(text.size() + 5);
  wrapped += "{\n";
  wrapped += text;
  wrapped += "\n}\n";
  Parser p;
  p.tokens = tokenize(wrapped, dialect, false, {});
  p.dialect = dialect;
  return parseBlock(p);
}

}  // namespace ombrix
