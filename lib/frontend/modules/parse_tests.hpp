// Test blocks and fixtures of the dorrik dialect: `test "name" [tags(...)]
// { ... }`, `setup { ... }` and `teardown { ... }`. In a test run each one
// registers its body with the test tool at start-up; otherwise it is dropped.
#pragma once

#include "frontend/parse/parser.hpp"

namespace ombrix {

// At the word `test` followed by a string; appends at most one rule.
void parseTestBlock(Parser& p, NodeList& items);
// At the word `setup` or `teardown`; appends at most one rule.
void parseTestFixture(Parser& p, NodeList& items);

}  // namespace ombrix
