// Pre-compiled literal printf formats: a constant format of %d, %i, %f and %s
// conversions (no stars) parsed once into a `LitFmt`, then written piece by
// piece straight to the output; and the direct %c writer of one value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/value/awk_value.hpp"

namespace ombrix {

struct OutputHandle;

struct LitPiece {
  bool isSpec = false;
  std::string literalText;
  char conv = 0;  // 'd' (for d and i), 'f' or 's'
  std::string cfmt;
  int64_t width = INT64_MIN;
  int64_t prec = INT64_MIN;
};

struct LitFmt {
  bool ok = false;  // false: print through awkSprintf instead
  int64_t argCount = 0;
  std::vector<LitPiece> pieces;
};

// Never raises: a format parseFormat rejects gives ok = false.
LitFmt compileLitFmt(std::string_view fmt);
// Writes to the handle, or to standard output when it is nil. The caller
// passes at least argCount values.
void writeLitFmt(OutputHandle* f, const LitFmt& lf, const AwkValue* args, size_t nargs);
// The %c form of v without width or flags.
void writeOneCharDirect(OutputHandle* f, const AwkValue& v);

}  // namespace ombrix
