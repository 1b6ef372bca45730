// ENVIRON: the AWK array filled from the process environment when a
// program's state is built, for the C ABI of compiled programs.
#pragma once

namespace ombrix {

class AwkArray;

// Stores each entry NAME=VALUE as a field-like value (numeric-looking values
// compare as numbers); a later duplicate replaces an earlier one; an entry
// without "=" is stored under the empty name.
void populateEnviron(AwkArray& arr);

}  // namespace ombrix
