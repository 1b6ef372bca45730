// Assignment targets of the interpreter: reading the current value of a
// variable, field, element or struct field, and storing into it with the side
// effects AWK attaches to NF, $0, the other fields and the special variables.
#pragma once

#include <cstdint>
#include <string_view>

#include "runtime/value/awk_value.hpp"
#include "runtime/value/str.hpp"

namespace ombrix {

struct Interp;
struct Node;
struct Cell;

AwkValue readLvalueVal(Interp& in, Node* target);
AwkValue assignLvalue(Interp& in, Node* target, const AwkValue& v);

// One of the 13 assignable special variables other than NF.
void writeBuiltinScalar(Interp& in, std::string_view name, const AwkValue& v);
// True for the 14 special-variable names (NF included).
bool isSpecialVarName(std::string_view name) noexcept;

void assignField(Interp& in, int64_t n, const AwkValue& v);
void assignNF(Interp& in, int64_t n);
// Marks $0 for rebuilding from the fields with the current OFS and CONVFMT;
// the join itself waits for the next read of $0 (currentRecordText), which
// gives the same text, so assigning every field of a record stays linear.
void rebuildRecord(Interp& in);

// Elements of an array cell (an AWK array or an integer array) by subscript
// value: integral numbers in the dense range index directly, anything else
// by the value's CONVFMT text (built only when needed).
AwkValue readArrayElem(Interp& in, Cell& c, const AwkValue& sub);
void writeArrayElem(Interp& in, Cell& c, const AwkValue& sub, const AwkValue& v);
// The same with the subscript's CONVFMT text already at hand.
AwkValue readArrayElem(Interp& in, Cell& c, const AwkValue& sub, const Str& key);
void writeArrayElem(Interp& in, Cell& c, const AwkValue& sub, const Str& key, const AwkValue& v);
void writeArrayElemKey(Interp& in, Cell& c, const Str& key, const AwkValue& v);

// Typed dictionaries with native storage; false (not handled) until the
// collections module exists.
bool collIndexSet(Interp& in, const AwkValue& coll, const AwkValue& key, const AwkValue& v,
                  AwkValue& stored);

}  // namespace ombrix
