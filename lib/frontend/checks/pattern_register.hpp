// Pattern registration: `register_patterns` in a BEGIN (or actor HATCH)
// block names a pattern file or an actor namespace whose rules join the
// program; with the "contained" pragma the rules must not write fields.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "frontend/lex/token.hpp"
#include "frontend/tree/node.hpp"

namespace ombrix {

using PatternPragmas = std::map<std::string, std::string, std::less<>>;

// false with `error` set on the first problem. Raises when a pattern file
// exists but cannot be read.
bool checkRegisterPatterns(Node* program, Dialect dialect, std::string_view fileName,
                           std::string_view baseDir, const PatternPragmas& pragmas,
                           std::string& error);

// The pattern file for a target, searched under the library paths
// (DORRIKPATH) and the program's own directory; "" when none.
std::string findPatternFile(std::string_view target, std::string_view baseDir);

// false with `error` set when the rule's action writes a field.
bool checkContainmentPurity(const Node* rule, std::string_view fileName, std::string& error);

bool sameRule(const Node* a, const Node* b);

}  // namespace ombrix
