// The runtime's source directory as the build fixed it; the GUI calls
// themselves live in runtime/gui/gui_calls.
#include "interp/builtins/builtins_gui.hpp"

#ifndef OMBRIX_RUNTIME_DIR
#define OMBRIX_RUNTIME_DIR "/usr/local/lib/ombrix/runtime"
#endif

namespace ombrix {

std::string runtimeDirPath(std::string_view name) {
  std::string dir = OMBRIX_RUNTIME_DIR;
  return dir + "/" + std::string(name);
}

}  // namespace ombrix
