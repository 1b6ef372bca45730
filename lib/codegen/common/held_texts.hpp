// The special variables that keep text (FS, OFS, ORS, RS, SUBSEP, CONVFMT,
// OFMT, FILENAME) a program may give a value other than a plain text: a
// number, or an input text that may be one, is read back as stored while
// the runtime splits, joins and formats with its CONVFMT text. A back end
// keeps the value beside the text only for these.
#pragma once

#include <set>
#include <string>
#include <string_view>

#include "frontend/tree/node.hpp"

namespace ombrix {

bool isTextSpecialName(std::string_view name);

// The names a store of the program (any but a plain text or concatenation
// assigned) may give a value, or whose -v or operand value (input text) a
// read can tell from its text (any read but a piece of a concatenation).
std::set<std::string> heldTextSpecials(const Node* program);

}  // namespace ombrix
