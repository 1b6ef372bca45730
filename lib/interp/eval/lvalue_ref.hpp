// Assignment targets resolved once: the field number, subscripts, struct or
// bytes value of a target evaluated a single time, so that the forms that
// read a target and then store into it (op=, ++, --, sub, gsub) touch one place.
#pragma once

#include <cstdint>
#include <vector>

#include "interp/eval/cells.hpp"
#include "runtime/value/awk_value.hpp"
#include "runtime/value/str.hpp"

namespace ombrix {

struct Interp;
struct Node;

enum LvalueRefKind : uint8_t {
  lrkNode,      // no operands to hold (variables, special variables): by the node
  lrkField,     // $n
  lrkArraySub,  // an AWK or integer array element by its one subscript value
  lrkArrayKey,  // the same by several subscripts joined with SUBSEP
  lrkBytes,     // a byte of a bytes value
  lrkColl,      // an element of a collection
  lrkStruct,    // a struct field
};

struct LvalueRef {
  Node* node = nullptr;
  LvalueRefKind kind = lrkNode;
  int64_t field = 0;           // lrkField
  CellRef cell;                // the array's cell (lrkArraySub, lrkArrayKey)
  AwkValue base;               // the bytes value, collection or struct
  AwkValue sub;                // lrkArraySub
  Str key;                     // lrkArrayKey
  double at = 0;               // lrkBytes
  std::vector<AwkValue> keys;  // lrkColl
};

// Evaluates the target's operands, left to right, as readLvalueVal would.
LvalueRef resolveLvalue(Interp& in, Node* target);
// The current value, and the store with assignLvalue's side effects.
AwkValue readLvalueRef(Interp& in, const LvalueRef& r);
AwkValue assignLvalueRef(Interp& in, const LvalueRef& r, const AwkValue& v);

}  // namespace ombrix
