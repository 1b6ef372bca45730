// The analysis settings as one key: what differs from the defaults.
#include "frontend/infer/analysis_switches.hpp"

#include <cstdlib>
#include <cstring>

namespace ombrix {

std::string analysisSwitchesKey() {
  std::string key;
  for (std::string_view name : kAnalysisSwitches) {
    // The names are literals, so their views end in a NUL.
    const char* v = std::getenv(name.data());
    if (!v || !*v) continue;
    // Integer inference is on unless the value is exactly "0".
    if (name == "DORRIK_INT_INFER" && std::string_view(v) != "0") continue;
    if (!key.empty()) key += '\0';
    key += name;
    key += '=';
    key += v;
  }
  return key;
}

bool intInferOff() {
  const char* v = std::getenv("DORRIK_INT_INFER");
  return v && std::strcmp(v, "0") == 0;
}

}  // namespace ombrix
