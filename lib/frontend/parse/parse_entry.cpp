// Parse entry points: build the parser state for one source, run the program
// parser, and either package the outcome as a ParseResult or let the lexer's
// and parser's exceptions through.
#include "frontend/parse/parse_entry.hpp"

#include <string>
#include <utility>

#include "frontend/lex/lexer.hpp"

namespace ombrix {

namespace {

AssuranceSetting gDefaultAssurance;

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

ParseResult parseSource(std::string_view source, Dialect dialect, std::string_view baseDir,
                        bool testMode, std::string_view fileName, bool toolMode) {
  ParseResult result;
  const size_t readsBefore = sourceReadCount();
  struct TakeReads {
    ParseResult& r;
    size_t from;
    ~TakeReads() { r.filesRead = sourceFilesReadSince(from); }
  } takeReads{result, readsBefore};
  try {
    result.program = parseSourceRaising(source, dialect, baseDir, testMode, fileName, toolMode);
    result.ok = true;
  } catch (const LexError& e) {
    result.message = std::string("lex error: ") + e.what();
  } catch (const ParseError& e) {
    result.message = std::string("parse error: ") + e.what();
  }
  return result;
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
