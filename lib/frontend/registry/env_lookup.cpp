// The DORRIK_/OMBRIX_ environment lookup. Existence decides, not emptiness:
// an empty DORRIK_ variable hides its OMBRIX_ partner and the default.
#include "frontend/registry/env_lookup.hpp"

#include <cstdlib>

namespace ombrix {

std::string envWithFallback(const char* primaryName, const char* fallbackName,
                            std::string_view dflt) {
  if (const char* v = std::getenv(primaryName)) return v;
  if (const char* v = std::getenv(fallbackName)) return v;
  return std::string(dflt);
}

}  // namespace ombrix
