// The GUI and host-runtime functions reached through `extern` declarations
// of the two built-in runtime headers (runtime/gui/gui_calls), and the
// runtime's source directory.
#pragma once

#include <string>
#include <string_view>

#include "runtime/gui/gui_calls.hpp"

namespace ombrix {

// A file of the runtime's source directory as fixed by the build.
std::string runtimeDirPath(std::string_view name);

}  // namespace ombrix
