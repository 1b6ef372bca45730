// The built-ins a Nim program calls by name whose arguments are not a fixed
// list of values: optional ones with a text default, a tail of statement
// parameters, a width the generator knows. The generator asks here for each
// name's argument counts and order, so the two sides cannot drift apart.
#pragma once

#include <string_view>

namespace ombrix {

// The shape of a call: between `minArgs` and `maxArgs` arguments (-1: any
// number), those from `firstRun` on evaluated before the ones ahead of it
// (0: left to right), and for `pairs` an even count checked before any runs.
struct NimNativeShape {
  int minArgs = 0;
  int maxArgs = 0;
  int firstRun = 0;
  bool pairs = false;
};

// False for a name that is none of these built-ins.
bool nimNativeShape(std::string_view name, NimNativeShape& shape);

}  // namespace ombrix
