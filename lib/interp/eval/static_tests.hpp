// Shape tests the interpreter makes on an expression before evaluating it:
// integer type names, int64 expressions, int() of a division, integer element
// types of collections, and freedom from side effects. They evaluate nothing.
// Integer literals are tree queries (frontend/tree/ast_queries.hpp).
#pragma once

#include <cstdint>
#include <string_view>

#include "runtime/value/str.hpp"

namespace ombrix {

struct Interp;
struct Node;

// One of the eleven integer type names (i8 .. u64, int, uint, byte).
bool isIntTypeName(std::string_view name) noexcept;

// Whether n is an int64 expression: decided once per node and interpreter
// where the answer rests on the tree and the run's settings alone.
bool isIntExprSlow(Interp& in, Node* n);
bool isIntExpr(Interp& in, Node* n);
// The same test with a remainder over any integer operands counting, as it
// does with inference on; stored as isIntExpr's answer is.
bool isIntExprCountingRemainders(Interp& in, Node* n);
// stepsHoldRemainder (frontend/tree/ast_queries.hpp), stored on every
// operator node it decides, so nested comparisons walk each node once.
bool stepsHoldRemainderCached(Interp& in, Node* n);
// The division inside int(a / b), else nil (borrowed from the call).
Node* matchIntOfDiv(Node* n) noexcept;
// int(a / b) over integer literals alone: the division inside, else nil.
// Its zero quotient is AWK's -0 where the division is negative.
Node* matchIntOfLiteralDiv(Node* n) noexcept;
// An integer int() that gave 0 may still be AWK's negative zero (`0 * -1`,
// `-1 / 3`): the node to evaluate again in doubles for its sign, or null
// when evaluating it again could repeat a side effect.
Node* matchIntZeroSignSource(Node* call);
// That evaluation's int(): -0 only from literals alone.
double intZeroFromSource(Interp& in, Node* call, Node* src);
// A returned expression in numeric context: an integer expression (over
// integer parameters, lets or globals) as the exact integer the value gives,
// as every tier returns it; anything else through evalNum.
double evalReturnNum(Interp& in, Node* fn, Node* rv);
// Integer element type of the collection a variable holds, or empty.
Str varCollElemIntType(Interp& in, Node* n);
// Integer element type of the dictionary a one-index element reads, or empty.
Str indexCollElemIntType(Interp& in, Node* n);
// The integer type of a field read off a variable holding a struct whose
// slot stores a signed integer ("i64", whatever the field's width); empty
// otherwise.
Str fieldAccessIntType(Interp& in, Node* n);
bool isPureExpr(Node* n);

}  // namespace ombrix
