/*
 * Recurses through a tree of + - * % and accepts it only when every leaf is a digit run that the
 * caller's test also takes.
 */
#include "codegen/common/digit_literals.hpp"

#include <string>

namespace ombrix {

namespace {

bool isDigitsLiteral(const Node* n) {
  if (!n || n->kind() != nkNumber) return false;
  const std::string& t = n->numText();
  return !t.empty() && t.find_first_not_of("0123456789") == std::string::npos;
}

}  // namespace

bool isDigitsLiteralArith(const Node* n, IntLiteralTest writesInt) {
  if (n && n->kind() == nkBinary) {
    BinOp op = n->binOp();
    const Node* r = n->binR().get();
    // A remainder by zero is NaN, which no integer holds.
    bool byNonZero = isDigitsLiteral(r) && r->numText().find_first_not_of('0') != std::string::npos;
    // The divisor must itself be a literal: 7 % 3 passes, 7 % (2 + 1) does not.
    return (op == boAdd || op == boSub || op == boMul || (op == boMod && byNonZero)) &&
           isDigitsLiteralArith(n->binL().get(), writesInt) && isDigitsLiteralArith(r, writesInt);
  }
  // Tested in this order, writesInt never receives null or a non-number.
  return isDigitsLiteral(n) && writesInt(n);
}

}  // namespace ombrix
