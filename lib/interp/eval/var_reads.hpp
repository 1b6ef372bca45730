// Reads that do not go through a variable cell's scalar: fields of the
// current record, the AWK special variables, NF, and array elements named
// by an index node (the container lookup, subscript keys, numeric reads).
#pragma once

#include <cstdint>
#include <string_view>

#include "runtime/value/awk_array.hpp"
#include "runtime/value/awk_value.hpp"
#include "runtime/value/rt_object.hpp"
#include "runtime/value/str.hpp"

namespace ombrix {

struct Interp;
struct Node;
struct Cell;
struct RecordFields;

AwkValue interpGetField(Interp& in, int64_t n);
AwkValue readBuiltinScalar(Interp& in, std::string_view name);
int64_t readNF(RecordFields& rf);
// The current $0 text (the rebuilt record after a field or NF assignment).
const Str& currentRecordText(Interp& in);

Cell* resolveArrayCell(Interp& in, Node* index);
// The container as a value when it is a collection, else the empty string.
AwkValue readIndexBase(Interp& in, Node* index);
Str subscriptKey(Interp& in, int64_t count, Node* const* indices);
Str subscriptKey(Interp& in, int64_t count, const Ref<Node>* indices);
double evalIndexNum(Interp& in, Node* index);
// The element's stored value, created when absent (about to be written).
AwkValue& arrayElemSlot(AwkArray& a, std::string_view key);
AwkValue readArrayCellElem(Interp& in, Cell& c, const Str& key);
bool literalDenseIndex(const Node* n, uint32_t& idx);
bool isBytesValue(const AwkValue& v) noexcept;
// An element of an AWK array at a dense index, created uninitialised when
// absent; falls back to the decimal key when the dense part may not grow.
AwkValue& denseElemSlot(AwkArray& a, uint32_t idx);

}  // namespace ombrix
