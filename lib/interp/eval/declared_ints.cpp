// The declared integer types as a table of widths: every typed store calls
// fitIntType, so the row is picked by the name's length and bytes without
// a chain of string comparisons.
#include "interp/eval/declared_ints.hpp"

#include "interp/exec/native_int.hpp"

namespace ombrix {

namespace {

struct IntWidth {
  int bits;  // 0: no range test
  bool isSigned;
};

IntWidth widthOf(std::string_view t) noexcept {
  switch (t.size()) {
    case 2:
      if (t[0] == 'i' && t[1] == '8') return {8, true};
      if (t[0] == 'u' && t[1] == '8') return {8, false};
      break;
    case 3:
      if (t[1] == '1' && t[2] == '6') {
        if (t[0] == 'i') return {16, true};
        if (t[0] == 'u') return {16, false};
      } else if (t[1] == '3' && t[2] == '2') {
        if (t[0] == 'i') return {32, true};
        if (t[0] == 'u') return {32, false};
      }
      break;
    case 4:
      if (t == "byte") return {8, false};
      break;
    default:
      break;
  }
  return {0, false};
}

}  // namespace

int64_t fitIntType(int64_t v, std::string_view t, bool wrap, std::string_view file, int64_t line) {
  IntWidth w = widthOf(t);
  if (w.bits == 0) return v;
  const uint64_t mask = (uint64_t(1) << w.bits) - 1;
  if (w.isSigned) {
    const int64_t hi = (int64_t(1) << (w.bits - 1)) - 1;
    if (v >= -hi - 1 && v <= hi) return v;
    if (!wrap) raiseIntOverflow(file, line);
    uint64_t low = uint64_t(v) & mask;
    if (low & (uint64_t(1) << (w.bits - 1))) low |= ~mask;  // sign-extend
    return int64_t(low);
  }
  // Unsigned: a negative v reads as a huge unsigned number, out of range.
  if (uint64_t(v) <= mask) return v;
  if (!wrap) raiseIntOverflow(file, line);
  return int64_t(uint64_t(v) & mask);
}

}  // namespace ombrix
