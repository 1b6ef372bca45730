// The linter program's two modes: lintMain (options, allowlists, each input
// linted and printed) and runPerf (the outside performance-lint script).
#pragma once

#include <string>
#include <vector>

namespace ombrix {

// Returns the exit status: 2 when an input failed, 1 on an error finding or
// (without --exit-zero) any finding, else 0. Usage errors exit 2 at once.
int lintMain(const std::vector<std::string>& args);
int runPerf(const std::vector<std::string>& args);

}  // namespace ombrix
