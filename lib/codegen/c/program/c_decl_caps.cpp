// Capability grants in a unit: a grant narrowed to variable names or
// directories is registered again when the program starts, as the
// interpreter registers it when it reads the `use`, so relative directories
// resolve where the run starts; its pushes name the id that registration
// gives.
#include <algorithm>

#include "codegen/c/c_names.hpp"
#include "codegen/c/cemit_error.hpp"
#include "codegen/c/cemit_state.hpp"
#include "codegen/c/program/c_decls.hpp"
#include "runtime/system/capability.hpp"

namespace ombrix {

namespace {

std::string narrowingVar(uint32_t id) { return "_awk_capn_" + std::to_string(id); }

std::string textArray(const std::vector<std::string>& items) {
  if (items.empty()) return "(const char* const*)0";
  std::string s = "(const char* const[]){";
  for (size_t i = 0; i < items.size(); ++i) s += (i ? ", " : "") + cStrLit(items[i]);
  return s + "}";
}

}  // namespace

std::string cgenCapSet(uint32_t set) {
  const uint32_t id = set >> capNarrowingShift;
  std::string bits = std::to_string(set & capBitsMask) + "U";
  if (id == 0) return bits;
  CapabilityNarrowing n;
  if (!capabilityNarrowingWritten(id, n))
    throw CEmitUnsupported(
        "a capability grant narrowed on entry to a narrowed caller is interp-only for now; run "
        "with --interp");
  std::vector<uint32_t>& ids = cemitState().capNarrowings;
  if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
  return "(" + bits + " | " + narrowingVar(id) + ")";
}

std::string cgenCapNarrowingDecls() {
  std::string s;
  for (uint32_t id : cemitState().capNarrowings)
    s += "static unsigned int " + narrowingVar(id) + ";\n";
  return s;
}

std::string cgenCapNarrowingInit() {
  std::string s;
  for (uint32_t id : cemitState().capNarrowings) {
    CapabilityNarrowing n;
    capabilityNarrowingWritten(id, n);
    s += "  " + narrowingVar(id) + " = ombrix_cap_narrowing(" + (n.envNarrowed ? "1" : "0") + ", " +
         textArray(n.envNames) + ", " + std::to_string(n.envNames.size()) + ", " +
         (n.dirsNarrowed ? "1" : "0") + ", " + textArray(n.dirs) + ", " +
         std::to_string(n.dirs.size()) + ");\n";
  }
  return s;
}

}  // namespace ombrix
