// The dialect of a source file from its name, shared by the tools.
#include "frontend/lex/dialect_choice.hpp"

#include <cstdlib>

namespace ombrix {

Dialect defaultRunDialect() {
  return std::getenv("POSIXLY_CORRECT") != nullptr ? dlPosix2024 : dlCommon2024;
}

Dialect dialectForSourceName(std::string_view name) {
  constexpr std::string_view awk = ".awk";
  const bool isAwk = name.size() >= awk.size() && name.substr(name.size() - awk.size()) == awk;
  return isAwk ? defaultRunDialect() : dlDorrik;
}

}  // namespace ombrix
