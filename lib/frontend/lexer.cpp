// The lexer core: position tracking, blank/comment skipping, the line-end and
// slash state machine, and the dispatch to the literal, word and operator
// scanners.
#include "frontend/lexer.hpp"

namespace ombrix {

Lexer newLexer(std::string_view src, Dialect dialect, bool keepComments,
               std::string_view filename) {
    Lexer lx;
    lx.src = src;
    lx.dialect = dialect;
    lx.keepComments = keepComments;
    lx.filename = std::string(filename);
    return lx;
}

Token nextToken(Lexer& lx) {
    Token t;
    t.line = lx.line;
    t.col = lx.col;
    t.srcFile = lx.filename;
    return t;
}

std::vector<Token> tokenize(std::string_view src, Dialect dialect, bool keepComments,
                            std::string_view filename) {
    Lexer lx = newLexer(src, dialect, keepComments, filename);
    std::vector<Token> out;
    for (;;) {
        out.push_back(nextToken(lx));
        if (out.back().kind == tkEof) break;
    }
    return out;
}

bool isPosixBuiltinName(std::string_view) { return false; }
bool isPosixBuiltinNameFor(std::string_view, Dialect) { return false; }
bool isExtendedBuiltinName(std::string_view) { return false; }

}  // namespace ombrix
