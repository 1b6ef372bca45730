// Assignment: plain and compound, on native, boxed, element and other
// targets; the lvalue slot resolved once; in-place append for s = s x.
#pragma once

#include <cstdint>

#include "interp/exec/interp.hpp"

namespace ombrix {

// An assignment target resolved once.
struct LvalueSlot {
  CellRef cell;     // the scalar's cell, or the array's for an element
  CellRef arrCell;  // the array's cell for an element
  AwkValue keyVal;  // the one subscript's value
  Str keyStr;       // the joined subscripts (several)
  bool isElem = false;
  bool keyIsStr = false;
};

void evalAssign(Interp& in, Node* node, bool wantResult, AwkValue& out);
double compoundAssign(Interp& in, Node* target, AssignOp op, Node* value);
double applyAssign(AssignOp op, double a, double b);
// a[key] += delta for a key given as bytes, on an AWK or integer array cell
// (the array's byte-key index when active); the element's new number.
double addAtKeyBytes(Cell& c, std::string_view key, double delta);
Cell* nativeIntCellOf(Interp& in, Node* var);
bool isRefLiteral(const Node* value);
bool isSelfConcatAssign(const Node* target, const Node* value);
// `s = "lit" ... s` on a plain variable: the prefix can go in front of the
// variable's own string in place (evalAssign, and the bytecode VM in its chunks).
bool isSelfPrependAssign(const Node* target, const Node* value);
// False when the target cannot be held as a slot.
bool resolveLvalueSlot(Interp& in, Node* target, LvalueSlot& slot);
void slotReadValue(Interp& in, const LvalueSlot& slot, AwkValue& out);
// Stores into a native integer cell are fitted to its type, errors at `at`.
void fusedWriteNum(Interp& in, const LvalueSlot& slot, double x, const Node* at);
Str slotKeyString(Interp& in, const LvalueSlot& slot);
double readTargetNum(Interp& in, Node* target);
// The struct value a field-access target names, its target expression
// evaluated once; raises for a value that is no struct.
AwkValue structFieldTarget(Interp& in, Node* fieldAccess);
void storeNativeStr(Cell& c, const Str& s);
// The array cell of an index target, unset promoted to an AWK array; nil
// for a collection or bytes base.
Cell* indexTargetArrayCell(Interp& in, Node* index);
[[noreturn]] void raiseFrozenBinding(std::string_view name);

}  // namespace ombrix
