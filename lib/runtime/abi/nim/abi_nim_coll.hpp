// The collection, Option and Result built-ins a Nim program calls by name:
// the generator asks here which names the runtime serves and how many
// arguments each reads, so the two sides cannot drift apart.
#pragma once

#include <string_view>

namespace ombrix {

// The number of arguments the operation reads; kNimCollVariadic for one that
// takes one or more (a path), -1 for a name that is none of them.
constexpr int kNimCollVariadic = -2;
int nimCollOpArity(std::string_view name);
// The higher-order names: their last argument is a function value.
bool nimCollOpIsHof(std::string_view name);
// The path names (get_path, exists_path, delete_path, set_path): their keys
// run first, then the root, then a stored value.
bool nimCollOpIsPath(std::string_view name);

}  // namespace ombrix
