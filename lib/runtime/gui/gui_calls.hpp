// The GUI and host-runtime functions reached through `extern` declarations
// of the two built-in runtime headers, converting arguments and results by
// each function's C shape.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/value/awk_value.hpp"

namespace ombrix {

// "ombrix_dozov_rt.h" or "ombrix_dozov_gui.h" when the header text names
// one (blanks and one pair of double quotes around it allowed), else "".
std::string builtinRuntimeHeader(std::string_view header);
// True when `symbol` is one of the functions callBuiltinGui serves.
bool isBuiltinGuiSymbol(std::string_view symbol);
// The address of that function, for a compiled program's direct call; null
// when `symbol` is none of them.
void* builtinGuiAddress(std::string_view symbol);
// Calls the runtime function `symbol`; false when it is none of them.
bool callBuiltinGui(std::string_view symbol, const AwkValue* args, int64_t count, AwkValue& out);

}  // namespace ombrix
