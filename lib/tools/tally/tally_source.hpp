// The test tool's source text (tally.drk), carried inside the program and
// put in front of a program run in test mode.
#pragma once

#include <string_view>

namespace ombrix {

std::string_view tallySource();

}  // namespace ombrix
