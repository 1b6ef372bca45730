// Library descriptors (`library <name> { lib = ..., load = ..., version_min
// = ... }`) and type annotations (`@name(arg, ...)` before a struct or enum)
// of the dorrik dialect.
#pragma once

#include "frontend/parse/parser.hpp"

namespace ombrix {

// At the word `library`: adds the descriptor to the parser's `libraries`;
// yields no item.
void parseLibraryDescriptor(Parser& p);

// At a `tkAttribute`: appends the annotated declaration, then one macro
// invocation `<name>_<arg>(<Type>)` per argument.
void parseTypeAnnotation(Parser& p, NodeList& items);

}  // namespace ombrix
