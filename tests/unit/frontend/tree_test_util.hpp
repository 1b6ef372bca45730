// Small builders shared by the syntax tree tests, so that hand-built trees
// read close to the source they stand for.
#pragma once

#include <string>

#include "frontend/node_ctors.hpp"

namespace ombrix::treetest {

inline NodeRef num(const std::string& text, int64_t line = 1, int64_t col = 1) {
  return newNumber(std::stod(text), text, line, col);
}
inline NodeRef var(const std::string& name, int64_t line = 1, int64_t col = 1) {
  return newVar(name, line, col);
}
inline NodeRef str(const std::string& s) { return newString(s, 1, 1); }

}  // namespace ombrix::treetest
