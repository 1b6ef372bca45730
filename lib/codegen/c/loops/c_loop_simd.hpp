// The shape of a counted loop that the 4-lane integer vector loop can run:
// the induction variable and its bounds, and body statements that only
// store into integer arrays at the index or accumulate into scalars. The
// shape is syntax only; whether the values are native integers is asked
// separately (autovecEligible).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "codegen/c/lower_ctx.hpp"
#include "frontend/tree/node.hpp"

namespace ombrix {

struct VecLoopStmt {
  bool isReduction = false;  // s += e; else a[i] = e (or +=, -=, *=)
  std::string target;
  uint8_t op = 0;  // a store's AssignOp; a reduction's 1 add, 2 subtract
  const Node* value = nullptr;
  const Node* stmt = nullptr;
  int mulCount = 0;
  int opCount = 0;
  bool bounded = false;  // its inputs are checked below 2^18
};

struct VecLoopShape {
  bool matched = false;
  std::string ivName;
  const Node* start = nullptr;
  const Node* bound = nullptr;
  bool inclusive = false;
  bool usesIv = false;
  std::vector<VecLoopStmt> stmts;
  std::vector<std::string> readArrays;
  std::vector<std::string> storedArrays;
  std::vector<std::string> allArrays;
  std::vector<std::string> reductions;
  std::vector<std::string> scalarReads;
  bool boundedInputs = false;  // some statement's inputs are checked
};

// Whether a variable is an operand the scalar code computes over as an
// integer (a declared one); elsewhere it takes its operators into doubles.
// An empty test counts every variable as one.
using IntVarTest = std::function<bool(const Node*)>;

VecLoopShape vecLoopShape(const Node* forNode, const IntVarTest& intVar = {});

// The integer value of a literal, or of unary minus or plus applied to
// one; false for -2^63 under minus and for every other node. (The front
// end's one-argument form reads a bare number only.)
bool intLiteralValue(const Node* e, int64_t& value);

// In trap mode, and in a statement that computes in doubles, every input
// of a lane expression lies in [-2^18, 2^18) (literals by the shape, the
// rest by the run-time checks). These bound what a statement can compute
// from such inputs: the largest magnitude of its value and of every
// intermediate value, or none past 2^100. A statement fits the vector loop
// when nothing it computes leaves int64, nothing the scalar loop computes
// in doubles (an untyped element, a variable no integer operand, the
// bitwise built-ins) leaves 2^53, and an accumulated value stays within
// kAccStepLimit, so that four lanes, their sum and the start value (each
// checked below 2^60) never pass 2^63 between checks.
std::optional<uint64_t> laneMagnitude(const Node* e, const IntVarTest& intVar = {});
constexpr uint64_t kAccStepLimit = uint64_t(1) << 59;
bool vecStmtFitsInt64(const VecLoopStmt& s, const IntVarTest& intVar = {});

// The C variable of a scalar held as a native i64 or int: a let or integer
// parameter of the scope, else a native integer global.
bool nativeI64ScalarName(std::string_view name, LowerCtx& cx, std::string& out);
// The remainder loop's init: the index variable continues at idx (isInt
// when it is a native integer, else a native double).
bool autovecRemainderInit(const Node* init, const std::string& name, const std::string& idx,
                          LowerCtx& cx, std::string& out, bool& isInt);
// The shape's values are held as the vector loop needs them: integer
// bounds and scalars, raw 64-bit integer arrays hoisted by the body.
bool autovecEligible(const VecLoopShape& shape, const Node* forNode, const std::string& n,
                     LowerCtx& cx, std::string& remInit);
// The lanes of an expression of the shape in vector loop n.
std::string autovecLaneExpr(const Node* e, const std::string& indexVar, const std::string& n);

}  // namespace ombrix
