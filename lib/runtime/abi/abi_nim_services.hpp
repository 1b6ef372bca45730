// The value services a Nim program calls by name: the families whose
// built-ins are one runtime operation on values (cryptography, files and the
// OS, temporary files, decompression, JSON, UTF-8, raw I/O).
#pragma once

#include <string_view>

namespace ombrix {

// The operation's number of arguments, -1 for a name that is none of them.
int nimServiceArity(std::string_view name);

}  // namespace ombrix
