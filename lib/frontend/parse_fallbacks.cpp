// Stand-ins for parser routines whose own grammars are written elsewhere:
// weak definitions, so the real ones replace them as soon as they link in,
// while programs that need none of these constructs already parse.
#include "frontend/parse_stmt.hpp"

namespace ombrix {

// No profile pragma, capability or type declaration is recognised yet: the
// scans have nothing to record.
[[gnu::weak]] void prescanProfilePragmas(Parser&) {}
[[gnu::weak]] void checkTokenCapabilities(Parser&) {}
[[gnu::weak]] void prescanTypeDecls(Parser&) {}

[[gnu::weak]] std::vector<TypeParam> parseTypeParams(Parser& p) {
    if (isDorrikFamily(p.dialect) && checkToken(p, tkLBracket))
        errNotSupported(p, "type parameter list");
    return {};
}

[[gnu::weak]] TypeExprRef parseTypeExpr(Parser& p) { errNotSupported(p, "type annotation"); }

}  // namespace ombrix
