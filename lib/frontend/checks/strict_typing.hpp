// Strict typing of typed bindings: each typed let, local or static is
// stamped with the type mode in force, lossy numeric literals and (in
// strict mode) untyped initialisers are judged before the run, and the
// elements of collection literals are coerced to their declared types.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "frontend/tree/node.hpp"

namespace ombrix {

// One declaration under `mode`; `explicitMode` is true when the program set
// the "types" pragma itself. false with `error` set when the mode refuses it.
bool checkStrictTyping(Node* decl, TypeMode mode, bool explicitMode, std::string& error);

// Brings the value in `slot` to `target` (literal rewritten, others wrapped
// in a coercion); `context` gives the position of a value that has none.
bool coerceToDeclaredType(NodeRef& slot, const TypeExpr* target, TypeMode mode, const Node* context,
                          std::string& error);

// The int64 an i64 or int let binds under warn or coerce mode from a
// literal outside int64's range (digits wrapped, a larger number -2^63);
// nothing for a literal in range or any other node.
std::optional<int64_t> wrappedI64Literal(const Node* init);

}  // namespace ombrix
