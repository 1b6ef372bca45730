// dorrik-fmt's main procedure: the options, the inputs and what each mode
// does with a formatted text that passed every check.
#pragma once

#include <string>
#include <vector>

namespace ombrix {

// Runs the whole command line (without the program name); the exit status.
int fmtMain(const std::vector<std::string>& args);

// The copy of an input that --verify-3b writes: beside the input as
// ".fmt3b_" + its name without extension, or in workDir under the whole
// path with "/" and "\" as "__" and ":" as "_".
std::string verify3bCopyPath(const std::string& input, const std::string& workDir);
// The check-mode report of the first line that differs.
std::string firstLineDiff(const std::string& source, const std::string& formatted);

}  // namespace ombrix
