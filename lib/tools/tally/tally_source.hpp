// The test tool's source text (tally.drk), carried inside the program and
// put in front of a program run in test mode.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace ombrix {

std::string_view tallySource();

// The lines the tool takes in front of a program: its own and the line
// break that joins it to the program.
inline int64_t tallyPreludeLines() {
  std::string_view tool = tallySource();
  int64_t lines = 1;
  for (size_t i = 0; i < tool.size(); ++i)
    if (tool[i] == '\n' || (tool[i] == '\r' && (i + 1 == tool.size() || tool[i + 1] != '\n')))
      ++lines;
  return lines;
}

}  // namespace ombrix
