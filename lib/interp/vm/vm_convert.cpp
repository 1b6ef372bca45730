// The VM's value conversions. Comparisons of two numbers never build a
// value; everything else goes through the interpreter's own value rules.
#include "interp/vm/vm_convert.hpp"

#include <bit>
#include <cmath>
#include <string>

#include "interp/eval/eval_cond.hpp"
#include "runtime/text/printf.hpp"
#include "runtime/value/value_number.hpp"

namespace ombrix {

namespace {

// Below this magnitude an int64 converts to double exactly. The limit itself is excluded because
// 2^53 + 1 rounds onto it.
constexpr int64_t kTwo53 = int64_t(1) << 53;

bool cmpNum(BinOp op, double a, double b) { return cmpOrdered(op, a, b); }
bool cmpInt(BinOp op, int64_t a, int64_t b) { return cmpOrdered(op, a, b); }

}  // namespace

AwkValue vmCellToValue(const VmCell& c) {
  switch (c.kind) {
    case vcInt:
      if (c.intVal > -kTwo53 && c.intVal < kTwo53) return newAwkValueNum(double(c.intVal));
      {
        // The double may be rounded, so the digits come from the integer: 9007199254740993 gets
        // numVal 9007199254740992 but keeps its own text. Without flagIsStr, which the vcStr case
        // sets, it is not marked as a string.
        AwkValue v = newAwkValueNum(double(c.intVal));
        std::string digits = std::to_string(c.intVal);
        v.strVal = Str(std::string_view(digits));
        v.flags = flagStrValid | flagNumValid | flagClassified;
        return v;
      }
    case vcFloat:
      return newAwkValueNum(c.floatVal);
    case vcStr: {
      AwkValue v = newAwkValue(c.strVal);
      v.flags = flagStrValid | flagIsStr | flagClassified;
      return v;
    }
    default:
      return c.val;
  }
}

double vmCellToNum(const VmCell& c) {
  switch (c.kind) {
    case vcInt:
      return double(c.intVal);
    case vcFloat:
      return c.floatVal;
    case vcStr: {
      AwkValue v = newAwkValue(c.strVal);
      return toNum(v);
    }
    default:
      // A valid number is read directly; otherwise toNum gets a copy, which leaves the const cell
      // untouched.
      if (c.val.flags & flagNumValid) return c.val.numVal;
      return toNum(AwkValue(c.val));
  }
}

// The interpreter's own reading of a cell, so the tiers agree.
double cellToNum(const Cell& c) { return cellGetNum(c); }

bool compareVmCells(BinOp cmp, const VmCell& a, const VmCell& b) {
  // Relies on the six comparison operators being contiguous in BinOp, and leaves boNe as the only
  // operator that reaches the default below.
  if (cmp < boLt || cmp > boNe) return false;
  // Staying in int64 keeps 9007199254740993 and 9007199254740992 distinct; as doubles they would
  // compare equal.
  if (a.kind == vcInt && b.kind == vcInt) return cmpInt(cmp, a.intVal, b.intVal);
  bool an = a.kind == vcInt || a.kind == vcFloat, bn = b.kind == vcInt || b.kind == vcFloat;
  if (an && bn) return cmpNum(cmp, vmCellToNum(a), vmCellToNum(b));
  AwkValue x = vmCellToValue(a), y = vmCellToValue(b);
  switch (cmp) {
    case boLt:
      return awkLess(x, y);
    case boLe:
      return !awkLess(y, x);
    case boGt:
      return awkLess(y, x);
    case boGe:
      return !awkLess(x, y);
    case boEq:
      return interpEqualValues(x, y);
    default:
      return !interpEqualValues(x, y);
  }
}

void appendStrToValue(AwkValue& v, std::string_view text, std::string_view convfmt) {
  if (!(v.flags & flagStrValid)) {
    // The CONVFMT text, as the tree walker's append and every other
    // number-to-string conversion outside print give it.
    Str s = v.extKind == vekScalar ? toStrConvfmt(v, convfmt) : formatDefaultNum(v.numVal);
    s.append(text);
    v.strVal = std::move(s);
  } else if (!text.empty()) {
    v.strVal.append(text);
  }
  // Replacing the flags drops flagNumValid, since numVal no longer matches the text: 12 with "3"
  // appended is now "123". Even an empty append turns a number into a string.
  v.flags = flagStrValid | flagIsStr | flagClassified;
  // Comes last because the conversion above still reads extKind.
  if (v.extKind != vekScalar || v.extRef) v.dropBox();
}

}  // namespace ombrix
