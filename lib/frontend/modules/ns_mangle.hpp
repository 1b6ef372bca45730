// Flat names for namespaced declarations and uses: later stages (analyses,
// interpreter, back ends) see only ordinary global names, so two namespaces
// may each hold an `f` or an `n` without meeting.
#pragma once

#include <string>
#include <string_view>

#include "frontend/tree/syntax_records.hpp"

namespace ombrix {

struct Node;

// "flat": the path joined by "__", then "__" and the name. Any other mode
// (default "hash"): the last segment, "__h", four lower-case hex digits of a
// 16-bit hash of the dotted path, "__" and the name. The path is non-empty.
std::string mangleNsName(const StrList& path, std::string_view name, std::string_view mode);

// Rewrites every namespaced function definition, variable, array use,
// membership test, deletion and qualified call (but `builtins.` ones) under root to its flat name
// and empties the namespace field; a flattened call keeps its written name
// ("m.f") in nsFunc for messages. Iterative.
void flattenNamespaceNames(Node* root, std::string_view mode);

// The dotted spelling ("stats.mean") of a name that flattenNamespaceNames
// made in this process; a hashed name it did not make keeps only its last
// segment ("stats.mean" from "stats__hc49f__mean"); any other name is
// returned unchanged.
std::string writtenNsName(std::string_view name);

}  // namespace ombrix
