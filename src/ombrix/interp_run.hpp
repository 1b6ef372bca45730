// The interpreted run: the program in the tree-walking interpreter, the
// program-source variables exported for child processes, the -F and -v
// assignments, the entry choice and the exit status.
#pragma once

#include "cli_options.hpp"
#include "frontend/registry/analysis_record.hpp"
#include "frontend/tree/node.hpp"

namespace ombrix {

// Ends the process with the program's status. A failure while setting the
// run up propagates to the caller.
[[noreturn]] void runInterpreted(const NodeRef& program, const AnalysisResult& analysis,
                                 const CliOptions& opts, bool rawArgs);

}  // namespace ombrix
