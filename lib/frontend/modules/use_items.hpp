// `use` items (`use` in dorrik, `:>use` everywhere): the target, the alias,
// the trust mode and the capability grants. A trusted module is loaded and
// parsed now; a contained one yields the start-up code of its sandbox.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "frontend/parse/parser.hpp"

namespace ombrix {

// The grants of one use item, as written.
struct UseGrants {
  std::string memPages = "0";  // a bare `mem` means "64"
  StrList fsDirs;              // directories of `fs` and `io`, in order
  std::int64_t stackMiB = 0;
  std::uint32_t capabilityBits = 0;  // env 1, fs 2, net 4, proc 8, io 16
  // Values narrow a grant as written, never widen it: `env` values name
  // the variables that may be changed, `fs`/`io` values the directories
  // (an empty list narrows to nothing).
  bool envNarrowed = false;
  StrList envNames;
  bool dirsNarrowed = false;
  // `net` and `proc` values: the capability name and the value, which no
  // service can enforce yet, so a trusted use refuses them.
  std::vector<std::pair<std::string, std::string>> narrowed;
};

// The bare word form: dorrik only, `use` followed by a path string, or by a
// name and an item end, a modifier word or a grant list. Consumes nothing.
bool isUseStatementStart(const Parser& p);
// At `use` (sigil false) or `:>use` (sigil true): the whole item, its end
// included; the nodes to append to the program's items.
NodeList parseUseItem(Parser& p, bool sigil);
NodeList parseUseDirective(Parser& p);
// At `{` or `[`: reads the grant list into `grants`; else does nothing.
void parseUseGrants(Parser& p, UseGrants& grants);
// Statements of program text the parser made itself.
NodeList parseGeneratedStatements(Parser& p, const std::string& text);
// Gives the node and everything below it the position (and the file name,
// when not empty).
void setTreePosition(Node* node, std::int64_t line, std::int64_t col, const std::string& srcFile);

}  // namespace ombrix
