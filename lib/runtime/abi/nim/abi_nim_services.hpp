// The value services a Nim program calls by name: the families whose
// built-ins are one runtime operation on values (cryptography, files and the
// OS, temporary files, decompression, JSON, UTF-8, raw I/O).
#pragma once

#include <string_view>

namespace ombrix {

// The operation's number of arguments, -1 for a name that is none of them.
int nimServiceArity(std::string_view name);
// How many of them the call must give; the number a left-out one at `i` takes.
int nimServiceRequired(std::string_view name);
double nimServiceDefault(std::string_view name, int i);

}  // namespace ombrix
