// The value evaluator's own helpers beside `evalExpr` (declared with the
// other entry points in interp.hpp): variable reads, the number-to-string
// conversion under CONVFMT/OFMT, type names and the scalar cell of a
// variable.
#pragma once

#include <cstdint>
#include <string_view>

#include "runtime/value/awk_value.hpp"
#include "runtime/value/str.hpp"

namespace ombrix {

struct Interp;
struct Node;
struct Cell;

// The value of an nkVar node (integer-typed, native-float, type-name,
// special, function-reference and plain variables).
void evalVar(Interp& in, Node* var, AwkValue& out);

// An element, key or value of a typed collection literal or a struct
// constructor's argument. A coercion the checks put around it converts as
// its own conversion does, except that an "int" or "i64" target keeps the
// integer of a text past 2^53 whole, as the collection's element store
// does; any other node is evaluated as it is.
void evalCoerceElement(Interp& in, Node* e, AwkValue& out);

// The string form of a value under a number format: strings unchanged,
// integral numbers as integers, other numbers through sprintf(fmt).
Str valueToStrFmt(const AwkValue& v, std::string_view fmt);

// True when the name is a struct or enum type of the program.
bool isTypeName(const Interp& in, std::string_view name);

// The variable's cell for reading, made a scalar (an unset cell becomes
// the uninitialised scalar; an array raises).
Cell* scalarCellOf(Interp& in, Node* var);

}  // namespace ombrix
