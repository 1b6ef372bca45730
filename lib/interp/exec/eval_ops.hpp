// Binary, unary and index expressions, and the result shapes the
// interpreter produces (number, integer, truth and empty values).
#pragma once

#include <cstdint>

#include "interp/exec/interp.hpp"

namespace ombrix {

void evalExprBinary(Interp& in, Node* node, AwkValue& out);
void evalUnary(Interp& in, Node* node, AwkValue& out);
void evalIndex(Interp& in, Node* node, AwkValue& out);

// The subscripts' CONVFMT strings joined with SUBSEP (a[i, j]).
Str joinedSubscripts(Interp& in, const NodeList& subs);

// A number: flags number-valid and classified.
void setNumValue(AwkValue& out, double x);
// An integer: the number and its exact decimal text (flags 1 + 2 + 8).
void setIntValue(AwkValue& out, int64_t n);
// An integer literal a double cannot hold, as its exact digits and its
// number (flags 1 + 2 + 8), for a place that keeps every int64 or u64: an
// int struct field. False, out untouched, for any other node.
bool setWideLiteralValue(AwkValue& out, const Node* n);
// An integer literal from 2^53 to 2^64 - 1 as the u64 of its digits, which
// its double may round (to 2^63 just below it); false for any other node.
bool setU64LiteralValue(AwkValue& out, const Node* n);
inline void setTruthValue(AwkValue& out, bool b) { setNumValue(out, b ? 1.0 : 0.0); }
// "" and 0, string-valid, number-valid, is-string.
void setEmptyResult(AwkValue& out);

}  // namespace ombrix
