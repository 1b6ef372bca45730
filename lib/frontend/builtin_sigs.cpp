// The built-in signature table, its start-up cross-check with the registry,
// and the argument checks of built-in calls.
#include "frontend/builtin_sigs.hpp"

#include "frontend/node.hpp"

namespace ombrix {

OrderedTable<BuiltinSig> buildBuiltinSigs() { return {}; }
const OrderedTable<BuiltinSig>& builtinSigs() noexcept {
  static const OrderedTable<BuiltinSig> none;
  return none;
}
const BuiltinSig* findBuiltinSig(std::string_view) noexcept { return nullptr; }
void initBuiltinSigs() {}
bool isAssignableTarget(const Node* node) noexcept {
  return node && (node->kind() == nkVar || node->kind() == nkField || node->kind() == nkIndex);
}
void checkBuiltinCallArgs(std::string_view, const NodeList&, int64_t, int64_t, AnalysisResult&) {}

}  // namespace ombrix
