// Numeric and integer evaluation beside `evalNum`/`evalInt` (declared in
// interp.hpp): the float64 arithmetic of the binary operators and the int64
// reading of number literals, both also used by the bytecode VM.
#pragma once

#include <cstdint>

#include "frontend/tree/syntax_records.hpp"

namespace ombrix {

struct Interp;
struct Node;

// boAdd .. boPow on float64 (IEEE: division by zero gives inf or NaN);
// ValueError "applyBin: not arithmetic" for any other operator.
double applyBin(BinOp op, double l, double r);

// Decides once per node and interpreter whether the nkNumber n is an
// integer within 2^53 (intfacts::kLiteralSmallInt), and answers it.
bool decideSmallIntLiteral(Interp& in, Node* n);

// evalNum of an nkBinary whose operator is arithmetic (boAdd .. boPow) in a
// program without operator implementations, entered directly: the chain
// fold without evalNum's dispatch.
double evalNumArith(Interp& in, Node* e);
// A substr position or length: integer arithmetic exactly, with its
// overflow error (a double would round past 2^53), anything else as a
// number.
double evalSubstrPos(Interp& in, Node* e);

// int(a / b) of two integers whose divisor is no literal: the divisor is
// tested when it runs. Any but 0 and -1 gives the exact quotient (q); by 0
// the quotient is an infinity or NaN and -2^63 / -1 is 2^63, so those take
// the float quotient (f), which int() then truncates. rdqNone evaluates
// nothing.
enum RunDivisorQuotient { rdqNone, rdqExact, rdqFloat };
RunDivisorQuotient intOfRunDivisor(Interp& in, Node* call, int64_t& q, double& f);

// An expression statement whose value is discarded, run directly when it is
// an increment, decrement or arithmetic assignment of a plain variable
// outside let scopes; false (nothing evaluated) sends it the general way.
bool execNumStmtFast(Interp& in, Node* e);

}  // namespace ombrix
