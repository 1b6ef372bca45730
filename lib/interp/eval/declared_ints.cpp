// The declared integer types on every typed store: the shared width rule,
// with the interpreter's overflow error.
#include "interp/eval/declared_ints.hpp"

#include "interp/exec/native_int.hpp"
#include "runtime/value/int_fit.hpp"

namespace ombrix {

int64_t fitIntType(int64_t v, std::string_view t, bool wrap, std::string_view file, int64_t line) {
  int64_t out;
  if (!fitIntWidth(v, intTypeOf(t), wrap, out)) raiseIntOverflow(file, line);
  return out;
}

}  // namespace ombrix
