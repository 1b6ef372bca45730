// The `cqa` command: options and configuration, every file's analysis, the
// baseline or the ratchet, one report on standard output and the status.
#pragma once

#include <string>
#include <vector>

namespace ombrix {

// The arguments after "cqa"; ends the process with status 0, 1 or 2.
[[noreturn]] void cqaMain(const std::vector<std::string>& args);

}  // namespace ombrix
