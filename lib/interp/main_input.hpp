// Main input of an interpreted program (the ARGV walk, assignment operands,
// standard input) and the getline and getval expressions.
#pragma once

#include <string_view>

#include "interp/interp.hpp"

namespace ombrix {

bool nextMainRecord(Interp& in);
bool openNextArgvInput(Interp& in);
GetlineResult readMainRecordRaw(Interp& in);
void evalGetline(Interp& in, Node* node, AwkValue& out);
void getlineTargetAssign(Interp& in, Node* target, const Str& text);
void evalGetval(Interp& in, Node* node, AwkValue& out);
Str strSlice(std::string_view s, int64_t a, int64_t b);
// Installs text as the current record (fields split lazily).
void installRecord(Interp& in, const Str& text);

}  // namespace ombrix
