// The runner's operations on records, arrays and output: fields and NF,
// array elements bound to array slots, membership and delete, subscript
// joining, concatenation, print and printf, and for-in key snapshots. Each
// one uses the tree walker's own conversions, so a chunk prints what the tree
// walker prints.
#pragma once

#include <cstdint>
#include <string_view>

#include "interp/exec/interp.hpp"
#include "interp/vm/vm_chunk.hpp"

namespace ombrix {

// The array of an array slot's cell: an unset cell becomes an empty array,
// as at the tree walker's first use; a scalar raises its error.
inline AwkArray& slotArray(Cell& c) {
  if (c.kind != ckArray || !c.arr) [[unlikely]] {
    promoteToArray(c);
    if (c.kind != ckArray || !c.arr)
      throw ValueError("can't assign to a scalar; it's used as an array");
  }
  return *c.arr;
}

// Whether a cell may be bound to an array slot: unset, an AWK array or an
// integer array (each array operation below serves both kinds).
inline bool arraySlotCellOk(const Cell& c) noexcept {
  return c.kind == ckUnset || (c.kind == ckArray && c.arr) || (c.kind == ckIntArray && c.intArr);
}

// $n read (n from fieldIndexOf) into out.
void vmLoadField(Interp& in, double x, AwkValue& out);
void vmLoadFieldAt(Interp& in, int64_t n, AwkValue& out);
// $idx = v; v stays the assignment's value.
void vmStoreField(Interp& in, const AwkValue& idx, const AwkValue& v);
void vmLoadNF(Interp& in, AwkValue& out);

// key is replaced by the element's value (created when absent).
void vmLoadElem(Interp& in, Cell& c, AwkValue& key);
void vmStoreElem(Interp& in, Cell& c, const AwkValue& key, const AwkValue& v);
// a[key] op= r; the new number goes into out.
void vmCompoundElem(Interp& in, Cell& c, const AwkValue& key, AssignOp op, double r, AwkValue* out);
// a[key]++ / a[key]--: the old number goes into out.
void vmPostElem(Interp& in, Cell& c, const AwkValue& key, double step, AwkValue* out);
// a[key] = a[key] text: the element converted to text with CONVFMT first.
void vmAppendElem(Interp& in, Cell& c, const AwkValue& key, const AwkValue& text, AwkValue* out);
// x = x text on a scalar slot's cell (name for the frozen message).
void vmAppendVar(Interp& in, Cell& c, const std::string& name, const AwkValue& text, AwkValue* out);
// t = "lit" ... t on a cell whose boxed scalar is its own (the tree
// walker's literal prepend): the prefix goes in front of its text in place,
// a number first taking its CONVFMT text; out (when given) receives the
// result. False, with nothing done, for any other cell (unset, frozen,
// native, shared or a field's text).
bool vmPrependVar(Interp& in, Cell& c, std::string_view prefix, AwkValue* out);
bool vmInElem(Interp& in, Cell& c, const AwkValue& key);
void vmDeleteElem(Interp& in, Cell& c, const AwkValue& key);
void vmDeleteAll(Cell& c);

// The n values from first on, joined with SUBSEP into first.
void vmJoinKey(Interp& in, AwkValue* first, int64_t n);
// a = a b, with both converted to text with CONVFMT.
void vmConcat(Interp& in, AwkValue& a, const AwkValue& b);

// print and printf of the n values from args on.
void vmPrint(Interp& in, const VmInstr& I, Node* target, AwkValue* args, int64_t n);
void vmPrintf(Interp& in, const VmInstr& I, Node* target, AwkValue* args, int64_t n);

// Starts a for-in frame over the array's present keys.
void vmForInInit(Cell& c, RunForInFrame& f);
// Stores the frame's next key into the loop variable's cell; a variable held
// natively (a declared integer, say) takes it as an assignment to keyVar.
void vmForInStore(Interp& in, RunForInFrame& f, Cell& c, Node* keyVar);

}  // namespace ombrix
