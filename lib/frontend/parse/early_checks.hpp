// Checks run once on a whole parsed program, so that mistakes every run
// would hit are reported before anything runs, with their position, even in
// code that never runs: `break`, `continue` and `return` outside their
// statement, and regex literals that do not compile. The parser itself
// leaves them to the run (the REPL and generated code rely on that); the
// command line calls this right after parsing a program.
#pragma once

#include <string>

#include "frontend/tree/node.hpp"

namespace ombrix {

// Raises ParseError at the first offending node in source order: "break used
// outside a loop", "continue used outside a loop", "return used outside a
// function", or the regex compiler's message. A node that came from another
// file than `srcFile` (an included file or a used module) gives the error
// that file's name in its srcFile. Macro definitions, quoted code,
// compile-time blocks and conditional compilation are not looked into: their
// code is placed or chosen later.
void checkEarlyErrors(const Node* program, const std::string& srcFile);

}  // namespace ombrix
