// What the bounds walker knows about integer variables at one point (a
// BoundsEnv), the bounds and certificate of an index expression under it,
// and the meet of two branches' knowledge where control flow joins.
#pragma once

#include <string>
#include <unordered_map>

#include "frontend/arrays/bounds_facts.hpp"

namespace ombrix {

struct ScopeCtx;

// fnVarKey -> bounds; a missing key means nothing is known.
using BoundsEnv = std::unordered_map<std::string, VarBounds>;

VarBounds boundsOf(const Node* expr, const ScopeCtx& sc, const BoundsEnv& env);
IndexCert certOf(const Node* expr, const ScopeCtx& sc, const BoundsEnv& env);
// Every bound of b times k (k > 0) stays within signed 64 bits.
bool boundsScalable(const VarBounds& b, int64_t k);
// What holds when either a or b holds.
VarBounds meetBounds(const VarBounds& a, const VarBounds& b);
// The keys both sides know, with their met bounds.
BoundsEnv joinBoundsEnvs(const BoundsEnv& a, const BoundsEnv& b);

}  // namespace ombrix
