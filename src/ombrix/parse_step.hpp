// The output modes that need the program text but no analysis: --format,
// --highlight and --doc (Markdown documentation of top-level functions).
#pragma once

#include <string>

#include "cli_options.hpp"
#include "frontend/tree/node.hpp"

namespace ombrix {

// Serves --format, --highlight or --doc and ends the process; returns when
// none of them is set.
void parseProgramOrExit(const CliOptions& opts, const std::string& source);

// The Markdown documentation of the program's functions ("" for nil).
std::string renderDoc(const Node* program, const std::string& source);

}  // namespace ombrix
