// Declared fixed-width integer types: fitting an int64 into the range of
// i8 ... u32 on every store into a typed place, with the overflow error or,
// for wrapping arithmetic, truncation to the type's width.
#pragma once

#include <cstdint>
#include <string_view>

namespace ombrix {

// v fitted to the integer type named t. Names without a range (i64, int,
// u64, uint and any other) give v. Outside the range: truncated when wrap
// is set, else the "integer overflow" fatal error naming file and line.
int64_t fitIntType(int64_t v, std::string_view t, bool wrap, std::string_view file, int64_t line);

}  // namespace ombrix
