// cliMain, the main procedure of ombrix: from the arguments to the action
// that runs, writes or builds the program.
#pragma once

#include <string>
#include <vector>

#include "pipeline.hpp"

namespace ombrix {

// The process's arguments after the program name. Ends the process on every
// path but a failure escaping it (rethrown) or a last action that returns.
// The caller has raised the stack limit (main, before it switches stacks).
void cliMain(const std::vector<std::string>& args, FixedMode mode);

void applyFixedMode(CliOptions& opts, FixedMode mode);

}  // namespace ombrix
