// shownName: undoes, for messages, the renamings the front end makes. Each
// rule strips one layer, outermost first: a clone's signature suffix, then
// a private function's file suffix, then a hidden local's prefix and
// counter, then a namespace prefix.
#include "frontend/registry/shown_names.hpp"

#include "frontend/analysis/private_fns.hpp"
#include "frontend/infer/call_spec.hpp"
#include "frontend/modules/ns_mangle.hpp"

namespace ombrix {

namespace {

bool allDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// "__ombrix_let_<name>_<n>" and "__ombrix_static_<name>_<n>": <name>.
bool stripHiddenLocal(std::string_view& name) {
  for (std::string_view prefix : {"__ombrix_let_", "__ombrix_static_"}) {
    if (!name.starts_with(prefix)) continue;
    std::string_view rest = name.substr(prefix.size());
    const size_t under = rest.rfind('_');
    if (under == std::string_view::npos || under == 0 || !allDigits(rest.substr(under + 1)))
      return false;
    name = rest.substr(0, under);
    return true;
  }
  return false;
}

}  // namespace

std::string shownName(std::string_view internal) {
  std::string_view name = internal;
  if (isSpecialisedName(name)) name = name.substr(0, name.rfind("__"));
  stripFilePrivateSuffix(name);
  stripHiddenLocal(name);
  return writtenNsName(name);
}

}  // namespace ombrix
