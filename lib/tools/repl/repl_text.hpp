// Blank handling shared by the REPL's commands, fragments and settings file:
// the C locale's white space, nothing locale-dependent.
#pragma once

#include <string_view>

namespace ombrix {

inline bool isReplBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// s without its leading and trailing blanks.
inline std::string_view stripReplBlanks(std::string_view s) {
  while (!s.empty() && isReplBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && isReplBlank(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace ombrix
