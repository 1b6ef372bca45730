// The operator texts both unit kinds share: arithmetic, comparisons as the
// interpreter makes them, logical operators, negation and the conditional,
// over operand texts already lowered.
#include "frontend/tree/syntax_records.hpp"
#include "interp/jit/jit_emit.hpp"

namespace ombrix {

// The blanks around each operator belong to the text: a minus before an operand such as -1 must
// not join it into a decrement. Operators without a case here give an empty string.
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
  // With l NaN and r 1, l > r is false, so the negation yields 1, where a plain C <= would yield
  // 0.
  if (op == boLe) return "((double)!(" + l + " > " + r + "))";
  if (op == boGe) return "((double)!(" + l + " < " + r + "))";
  return std::string("((double)(") + l + jitBinSym(op) + r + "))";
}

}  // namespace

std::string jitKindName(const Node* n) { return std::string(nodeKindName(n->kind())); }

// Gives the position of the first match, or -1 when s is absent.
long jitIndexOf(const std::vector<std::string>& list, const std::string& s) {
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i] == s) return long(i);
  return -1;
}

// C leaves the evaluation order of most binary operands open. With ordered set, a statement
// expression stores l and then r in its own locals, so side effects in l come first; nested texts
// declare their own pair in an inner scope.
std::string jitBinaryText(BinOp op, const std::string& l, const std::string& r, bool ordered) {
  // The C operators fix the order themselves and skip r when l decides, so ordered is not
  // consulted here.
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
      t = "ombrix_jit_mod(" + L + ", " + R + ")";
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

std::string jitModHelperFor(const std::string& body) {
  // A unit that makes no modulo call gets an empty text and so no unused static function.
  if (body.find("ombrix_jit_mod(") == std::string::npos) return {};
  // The range test comes before the casts, as converting an out-of-range double to long long is
  // undefined; NaN fails it and reaches fmod. For a = -6 and b = 3 the remainder is 0 and -6 * 0.0
  // gives -0.0, as fmod does.
  return "/* fmod by integer division where both operands are integral int64 values:\n"
         "   the same exact result, a zero remainder keeping the dividend's sign. */\n"
         "static double ombrix_jit_mod(double a, double b) {\n"
         "  if (a < 9223372036854775808.0 && a > -9223372036854775808.0 &&\n"
         "      b < 9223372036854775808.0 && b > -9223372036854775808.0) {\n"
         "    long long x = (long long)a, y = (long long)b;\n"
         "    if ((double)x == a && (double)y == b && y != 0 && y != -1) {\n"
         "      long long r = x % y;\n"
         "      return r != 0 ? (double)r : a * 0.0;\n"
         "    }\n"
         "  }\n"
         "  return fmod(a, b);\n"
         "}\n\n";
}

// The inner parentheses keep a negated negative from reading as a decrement. Operators other than
// uoNeg and uoPos come out as logical not.
std::string jitUnaryText(UnOp op, const std::string& x) {
  if (op == uoNeg) return "(-(" + x + "))";
  if (op == uoPos) return "(+" + x + ")";
  return "((double)!(" + x + " != 0.0))";
}

std::string jitTernaryText(const std::string& c, const std::string& t, const std::string& e) {
  return "((" + c + " != 0.0) ? (" + t + ") : (" + e + "))";
}

}  // namespace ombrix
