// The operator texts both unit kinds share: arithmetic, comparisons as the
// interpreter makes them, logical operators, negation and the conditional,
// over operand texts already lowered.
#include "frontend/tree/syntax_records.hpp"
#include "interp/jit/jit_emit.hpp"

namespace ombrix {

const char* jitBinSym(BinOp op) {
  switch (op) {
    case boAdd:
      return " + ";
    case boSub:
      return " - ";
    case boMul:
      return " * ";
    case boDiv:
      return " / ";
    case boLt:
      return " < ";
    case boLe:
      return " <= ";
    case boGt:
      return " > ";
    case boGe:
      return " >= ";
    case boEq:
      return " == ";
    case boNe:
      return " != ";
    default:
      return "";
  }
}

namespace {

// <= is not >, >= is not <, so a NaN operand answers as in the interpreter.
std::string compareText(BinOp op, const std::string& l, const std::string& r) {
  if (op == boLe) return "((double)!(" + l + " > " + r + "))";
  if (op == boGe) return "((double)!(" + l + " < " + r + "))";
  return std::string("((double)(") + l + jitBinSym(op) + r + "))";
}

}  // namespace

std::string jitKindName(const Node* n) { return std::string(nodeKindName(n->kind())); }

long jitIndexOf(const std::vector<std::string>& list, const std::string& s) {
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i] == s) return long(i);
  return -1;
}

std::string jitBinaryText(BinOp op, const std::string& l, const std::string& r, bool ordered) {
  if (op == boAnd) return "((double)((" + l + " != 0.0) && (" + r + " != 0.0)))";
  if (op == boOr) return "((double)((" + l + " != 0.0) || (" + r + " != 0.0)))";
  std::string L = ordered ? "_jl" : l, R = ordered ? "_jq" : r, t;
  switch (op) {
    case boAdd:
    case boSub:
    case boMul:
    case boDiv:
      t = "(" + L + jitBinSym(op) + R + ")";
      break;
    case boMod:
      t = "fmod(" + L + ", " + R + ")";
      break;
    case boPow:
      t = "pow(" + L + ", " + R + ")";
      break;
    case boLt:
    case boLe:
    case boGt:
    case boGe:
    case boEq:
    case boNe:
      t = compareText(op, L, R);
      break;
    default:
      throw CEmitJitUnsupported("unsupported JIT bitop");
  }
  if (!ordered) return t;
  return "({ double _jl = " + l + "; double _jq = " + r + "; " + t + "; })";
}

std::string jitUnaryText(UnOp op, const std::string& x) {
  if (op == uoNeg) return "(-(" + x + "))";
  if (op == uoPos) return "(+" + x + ")";
  return "((double)!(" + x + " != 0.0))";
}

std::string jitTernaryText(const std::string& c, const std::string& t, const std::string& e) {
  return "((" + c + " != 0.0) ? (" + t + ") : (" + e + "))";
}

}  // namespace ombrix
