// Integer-array cells: which stored values an int64 lane keeps without
// changing what the program reads back, and the way back to an AWK array
// for a store the analyses' proof did not foresee (a fraction, a string, a
// number past int64), so that such a store never prints a different result.
#pragma once

#include <cstdint>

#include "interp/eval/cells.hpp"
#include "runtime/value/awk_value.hpp"
#include "runtime/value/int_lanes.hpp"

namespace ombrix {

// Turns an integer-array cell into an AWK-array cell holding the same
// elements (dense slots first, then the other keys in insertion order), each
// as its number. Any other cell is left as it is.
void demoteIntArray(Cell& c);

// Stores the number x at a dense index i or under key (when i is negative)
// of an integer-array cell; a number no lane holds demotes the cell first
// and stores it as an AWK element.
void intArrStoreNum(Cell& c, int64_t i, std::string_view key, double x);

}  // namespace ombrix
