// Rules whose bodies are still to come: each reports nothing yet.
#include "tools/lint/lint_rules.hpp"

namespace ombrix {

// Gives rule entry points empty bodies, so a call returns at once, leaves the LintResult as it was
// and reads neither tree nor source. The parameters are unnamed because no body uses them, but
// their types and order still form the signature, which has to agree with the declarations that
// callers compile against.
void lintBareAssign(LintResult&, Node*) {}
void lintExtraParamLocal(LintResult&, Node*, Dialect) {}
void lintUnbracedBody(LintResult&, Node*, std::string_view, Dialect, bool, std::string_view) {}
void lintUnusedVarTypo(LintResult&, Node*) {}
void lintVarUse(LintResult&, Node*) {}
void lintDeviceRedirects(LintResult&, Node*, std::string_view, Dialect, std::string_view) {}
void lintCoprocessLeaks(LintResult&, Node*) {}
void lintShellOut(LintResult&, Node*, Dialect, std::string_view) {}
void lintCollectionTags(LintResult&, Node*, std::string_view, Dialect, std::string_view) {}
void lintUnusedTraits(LintResult&, Node*) {}
void lintCapitalizedCollectionOps(LintResult&, Node*, std::string_view, Dialect, std::string_view) {
}
void lintShadowedBuiltins(LintResult&, Node*, Dialect, std::string_view) {}
void lintSignalCatchallExcluded(LintResult&, Node*, bool) {}
void lintCowMutationRules(LintResult&, Node*, Dialect, CowMutationMode) {}
void lintKelsoToDorrik(LintResult&, Node*, std::string_view, Dialect, std::string_view) {}

}  // namespace ombrix
