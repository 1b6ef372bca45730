// The registry rows, their hashed lookups, the validation and drift checks,
// and the start-up of the built-in tables.
#include "frontend/builtin_registry.hpp"

namespace ombrix {

// Serves a registry that holds no rows. The listing and checking functions return empty results
// whatever they are given, and the fail and init functions return without acting. A lookup of one
// row or one effect throws BuiltinLookupError with the requested name in its message, so callers
// may iterate freely but must expect an exception when they ask by name.
std::string_view effectName(BuiltinEffect) noexcept { return ""; }
std::string_view resultName(BuiltinResult) noexcept { return ""; }
std::string_view originName(BuiltinOrigin) noexcept { return ""; }
std::vector<BuiltinRow> allRegistryRows() { return {}; }
// The table is a function-local static, so the returned reference stays valid for the rest of the
// run.
const std::vector<BuiltinRow>& builtinRegistry() noexcept {
  static const std::vector<BuiltinRow> none;
  return none;
}
const BuiltinRow& findRow(std::string_view id) {
  throw BuiltinLookupError("registry row missing: " + std::string(id));
}
BuiltinEffect registryEffect(std::string_view name) {
  throw BuiltinLookupError("no builtin registry row for: " + std::string(name));
}
// Goes through registryEffect, so the BuiltinLookupError thrown there reaches the caller
// unchanged.
void enforceEffect(std::string_view name, BuiltinEffect) { registryEffect(name); }
std::vector<std::string> validateRegistry() { return {}; }
std::vector<std::string> validateRows(const std::vector<BuiltinRow>&) { return {}; }
std::vector<std::string> checkSigsAgainstRegistry(const std::vector<SigArity>&) { return {}; }
std::vector<std::string> checkSigsAgainstRows(const std::vector<BuiltinRow>&,
                                              const std::vector<SigArity>&) {
  return {};
}
std::vector<std::string> checkCollectionOpAliases(
    const std::vector<std::pair<std::string, std::string>>&) {
  return {};
}
std::vector<std::string> checkEmitCSupport(const std::vector<std::string>&) { return {}; }
const std::vector<std::string>& registryProblems() noexcept {
  static const std::vector<std::string> none;
  return none;
}
std::string formatTableProblems(std::string_view heading, const std::vector<std::string>&) {
  return std::string(heading);
}
void failOnTableProblems(std::string_view, const std::vector<std::string>&) {}
void initBuiltinRegistry() {}
void initBuiltinTables() {}

}  // namespace ombrix
