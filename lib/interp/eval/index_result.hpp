// Element reads of a value that has no name: the parser writes a subscript
// after a call or a parenthesised expression as a desugared `get_path` call,
// and this evaluates it as indexing (a byte of a bytes value, else the path).
#pragma once

#include "runtime/value/awk_value.hpp"

namespace ombrix {

struct Interp;
struct Node;

// True for the `get_path` calls the parser made from a written subscript.
bool isSubscriptedResult(const Node* call) noexcept;

// Evaluates such a call: the indexed value first, then the subscripts, left
// to right and once. A bytes value answers the byte at the first subscript
// (its range error included); any other value reads like `get_path`.
void evalSubscriptedResult(Interp& in, Node* call, AwkValue& out);

}  // namespace ombrix
