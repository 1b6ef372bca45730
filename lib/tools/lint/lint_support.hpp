// What the lint rules share: tokenizing the main text without failing the run,
// slices of the text, the function definitions of a tree, the edit distance
// of two names, and the test for names the system generates.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/lex/token.hpp"
#include "frontend/tree/node.hpp"

namespace ombrix {

// The tokens of the main text as a rule reads them (no comments); nothing
// when the text does not lex, so that the rule reports nothing.
std::optional<std::vector<Token>> lintTokens(std::string_view source, Dialect dialect,
                                             std::string_view mainFile);

// Bytes first..last of source, both inclusive; last == first - 1 gives "".
// Raises std::out_of_range on a reversed range or an index outside source.
std::string sourceSlice(std::string_view source, int64_t first, int64_t last);

// Every nkFunctionDef of the tree, nested ones included, in pre-order.
std::vector<Node*> collectFunctionDefs(Node* tree);

// Levenshtein distance counted in code points (UTF-8 decoded).
int64_t editDistance(std::string_view a, std::string_view b);

// Names of the native and prelude functions (dk_) and of front-end
// generated code (__): the name rules leave them alone.
bool isGeneratedName(std::string_view name);

bool startsWith(std::string_view s, std::string_view prefix);
bool endsWith(std::string_view s, std::string_view suffix);

}  // namespace ombrix
