// Conversions between the VM's cells and the interpreter's values: a cell
// to a value or a number, an interpreter cell to a number, the comparison of
// two cells, and the in-place append of text to a value.
#pragma once

#include <string_view>

#include "interp/eval/cells.hpp"
#include "interp/vm/vm_chunk.hpp"

namespace ombrix {

// One comparison of two doubles or two int64s (the six comparison operators).
template <class T>
inline bool cmpOrdered(BinOp op, T a, T b) {
  switch (op) {
    case boLt:
      return a < b;
    case boLe:
      return a <= b;
    case boGt:
      return a > b;
    case boGe:
      return a >= b;
    case boEq:
      return a == b;
    case boNe:
      return a != b;
    default:
      return false;
  }
}

// vcInt below 2^53 a number; larger ones keep their exact decimal text.
AwkValue vmCellToValue(const VmCell& c);
double vmCellToNum(const VmCell& c);
// Native, boxed and NaN-boxed cells, read as the interpreter reads them.
double cellToNum(const Cell& c);
// cmp is boLt .. boNe; any other operator gives false.
bool compareVmCells(BinOp cmp, const VmCell& a, const VmCell& b);
// Appends text to v in place. A value without a string form is converted
// with convfmt first, as every other number-to-string conversion outside
// print is; the result is a plain string.
void appendStrToValue(AwkValue& v, std::string_view text, std::string_view convfmt);

}  // namespace ombrix
