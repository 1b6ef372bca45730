// The usage line and option help of ombrix: a fixed text written for --help
// (standard output) and when no program is given (standard error).
#pragma once

#include <cstdio>

namespace ombrix {

// Writes the 35 lines; false when a write failed (the rest is not written).
bool printUsage(std::FILE* stream);

}  // namespace ombrix
