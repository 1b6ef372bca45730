/*
 * Maps a binary operator to its method name in a single switch; the views point at string
 * literals, so callers may keep them for the whole run.
 */
#include "frontend/checks/operator_methods.hpp"

namespace ombrix {

std::string_view operatorMethodName(BinOp op) noexcept {
  switch (op) {
    case boAdd:
      return "add";
    case boSub:
      return "sub";
    case boMul:
      return "mul";
    case boDiv:
      return "div";
    case boMod:
      return "mod";
    case boLt:
    case boLe:
    case boGt:
    case boGe:
      return "cmp";
    case boEq:
    case boNe:
      return "eq";
    case boBitAnd:
      return "band";
    case boBitOr:
      return "bor";
    default:
      return "";
  }
}

}  // namespace ombrix
