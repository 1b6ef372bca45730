// Small builders shared by the syntax tree tests, so that hand-built trees
// read close to the source they stand for, and the dump of a parsed source.
#pragma once

#include <string>

#include "frontend/parse/parser.hpp"
#include "frontend/tree/ast_dump.hpp"
#include "frontend/tree/node_ctors.hpp"

namespace ombrix::treetest {

inline NodeRef num(const std::string& text, int64_t line = 1, int64_t col = 1) {
  return newNumber(std::stod(text), text, line, col);
}
inline NodeRef var(const std::string& name, int64_t line = 1, int64_t col = 1) {
  return newVar(name, line, col);
}
inline NodeRef str(const std::string& s) { return newString(s, 1, 1); }

// The dump of a whole parsed program, or the parse message.
inline std::string parsed(const std::string& src, Dialect d = dlDorrikin) {
  ParseResult r = parseSource(src, d, ".", false, "", false);
  return r.ok ? dumpAst(r.program) : r.message;
}

}  // namespace ombrix::treetest
