// Read-only questions about syntax trees that the interpreter and the back
// ends ask before choosing a cheaper evaluation or code shape: self-appending
// assignments, purity, concatenation parts, hashed concatenations, ENVIRON
// use, simple for-in bodies, paired element assignments and integer literals.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/tree/ast_walk.hpp"
#include "frontend/tree/node.hpp"

namespace ombrix {

// Both denote the same plain variable, or the same array element addressed
// by literal or plain-variable subscripts.
bool sameSimpleLValue(const Node* a, const Node* b);
// The value is a concatenation whose leftmost operand is the target itself,
// and no appended operand has an effect: the target's value is taken before
// the right operands run, so an operand that could change it (a user call,
// an assignment) needs the general evaluation.
bool isSelfConcat(const Node* target, const Node* value);
// Every right operand of the concatenation chain value is free of effects.
bool concatTailIsPure(const Node* value);
// The user call of a call statement in tail position (the analysis marks
// such statements), whose value the function drops; else null.
const Node* tailCallStmtCall(const Node* n);
// The operands an in-place append compares with its target: the same
// variable, number or text, or an element of the same array under such
// subscripts (the interpreter appends in place exactly when they match).
bool sameAppendOperand(const Node* a, const Node* b);
// The operands of a left-leaning concatenation after its leftmost one.
NodeList concatTail(const Node* n);
// Every operand of a concatenation tree, left to right; nil gives {nil}.
NodeList flattenConcat(const Node* n);
// A statement that always leaves its statement list: break, continue,
// next, nextfile, exit or return.
bool isJumpStmt(const Node* n);
// A remainder among the steps of an expression: under its operators, signs
// and coercions (not inside a call's arguments or a subscript).
bool stepsHoldRemainder(const Node* n) noexcept;
// The same operands as borrowed pointers, appended to parts.
void appendConcatOperands(const Node* n, std::vector<const Node*>& parts);
// Free of effects and of reads of the array `without` ("" for none);
// arithmetic counts only when allowArith is set.
bool isPureExprWithout(const Node* expr, bool allowArith, std::string_view without);
// Outside dorrik a declared int result is the int64 its returned expression
// gives in integer context: + - * and % computed in int64 (checked, a
// remainder by 0 giving 0) over literals (literalIntValue), number leaves
// (isIntChainNumberLeaf) and the variables and user calls without named
// arguments that `leaf` admits (a
// variable read as the exact integer of its value, a call as its integer
// result or its number truncated), with no operator a trait takes over
// (dispatched). A bare literal, variable or call is a chain too, and so are
// digits past int64 under a sign (wideIntLiteralBits).
bool isIntReturnChain(const Node* e, FunctionRef<bool(const Node*)> leaf,
                      FunctionRef<bool(BinOp)> dispatched);
// A part of such a chain read as the truncation of its number, saturated at
// the int64 range (NaN gives 0): a field, a string, a built-in variable, a
// built-in call other than int() and the typed-path readers, or a division
// or a power over operands without effects.
bool isIntChainNumberLeaf(const Node* e, FunctionRef<bool(BinOp)> dispatched);
// A number literal's int64 in integer context: its digits when they fit,
// the bits of one up to 2^64 - 1, else its number truncated and saturated.
int64_t literalIntValue(const Node* n) noexcept;
// A literal of digits between 2^63 and 2^64 - 1, alone or behind one sign,
// read in an integer context: the interpreter holds it as its 64-bit two's
// complement pattern, and a sign in front negates that pattern.
bool wideIntLiteralBits(const Node* n, int64_t& bits);
// Whether such a literal stands in e or under its signs and + - * %.
bool holdsWideIntLiteral(const Node* e);
// The exact decimal text of an integer literal, under one sign, that a
// double cannot hold (2^53 and up): within int64 signed, past it up to
// 2^64 - 1 unsigned. Empty for any other node. An int struct field takes
// these digits, where a plain value holds the literal's double.
std::string exactWideIntLiteral(const Node* n);
// A call of fnDef in such a chain may give its step a width (a narrow or
// an unsigned 64-bit result), which the interpreter then checks.
bool intChainCallTakesWidth(const Node* fnDef);
// The bodies of an if or a loop; nothing for any other statement.
std::vector<const Node*> stmtBodies(const Node* stmt);
// The lets that stand alone as a body of stmt, or as a body of an if or a
// loop that is itself such a body (an else-if chain, nested loops), in
// source order. A braced body is a scope of its own and keeps its lets.
void collectBodyLets(const Node* stmt, std::vector<const Node*>& lets);
// Whether a pure expression reads an element (which creates it) or measures
// a name with length(): two such operands create and count elements in
// their order, which a later for-in or length shows.
bool pureExprTouchesArrays(const Node* expr);

// The variables and elements whose value `v` is, as it stands: through the
// branches of choices and chained plain assignments.
void bareCopySources(const Node* v, std::vector<const Node*>& out);

// The inner call of a one-parameter function `f(s) { return g(s) }`, or nil.
NodeRef forwardedCall(const Node* fn);
// Maps a function name to its nkFunctionDef, or nil when there is none.
using FunctionLookup = FunctionRef<const Node*(const std::string&)>;
// The parts of the concatenation hashed by a call of "_crypto_sha256_hex",
// reached directly or through at most four forwarding functions; else empty.
NodeList sha256HexConcatParts(const Node* call, FunctionLookup lookup);

// The tree names a variable or array `named` accepts: as a variable, a
// subscripted array, the array of `k in a` or delete, or a for-in's array or
// loop variable.
bool mentionsName(const Node* tree, FunctionRef<bool(std::string_view)> named);
// The tree mentions ENVIRON as a variable, array, loop array or loop variable.
bool usesEnviron(const Node* tree);
// The program hatches a coop task somewhere.
bool hatchesCoop(const Node* program);
// The for-in body reads `arr` only through `arr[loopVar]`, writes neither,
// and calls only the pure built-ins that may take those values.
bool isSimpleForInBody(const Node* body, std::string_view arr, std::string_view loopVar);
// The esExpr of an nkExprStmt; any other node (or nil) itself.
NodeRef unwrapExprStmt(const Node* n);
// Two plain `=` assignments of simple values to `x[i]` and `y[i]`.
bool assignsAtSameSubscript(const Node* a, const Node* b);
// An nkNumber, or an nkVar that is not a built-in scalar.
bool isLiteralOrPlainVar(const Node* n);
// A number literal, an arithmetic or comparison operator, a unary operator
// or an increment: the forms whose value is a number whatever their
// operands hold.
bool isNumberByForm(const Node* n);
// The comparison that holds with its operands swapped (a < b is b > a); any
// other operator is returned as it is.
BinOp mirroredComparison(BinOp op) noexcept;
// The binary operator of a compound assignment (+= is +, ^= is ^).
BinOp compoundBinOp(AssignOp op) noexcept;
// ++ or --, before or after the operand.
inline bool isStepKind(NodeKind k) noexcept {
  return k == nkPreIncr || k == nkPreDecr || k == nkPostIncr || k == nkPostDecr;
}
// An nkNumber whose source text is a whole signed 64-bit decimal integer
// (leading zeros included, at any length).
bool parseIntLiteral(const Node* n, int64_t& out) noexcept;
// Such literals under signs, sums, differences and products alone (and
// remainders when asked): AWK numbers, whose int() may be -0 (0 * -1),
// where an integer never is.
bool isIntLiteralTree(const Node* n, bool remainders = false) noexcept;
// The number of a field read by a literal whole index from 1 to most (`$3`),
// else 0.
int literalFieldNumber(const Node* n, int most) noexcept;
// The operand of a call of the built-in int() with one argument, else null.
const Node* intCallOperand(const Node* n) noexcept;
// A divisor under which int(a / b) of int64 operands is an int64 too: a
// literal other than 0 and -1. By 0 the quotient is an infinity (or NaN)
// and -2^63 / -1 is 2^63, which int() keeps as the numbers they are.
bool isExactIntDivisor(const Node* b) noexcept;
// The array a subscript, `k in a`, delete or for-in names; name is null
// for any other node.
struct ArrayUse {
  const std::string* name = nullptr;
  const StrList* nsScope = nullptr;
};
ArrayUse arrayUseOf(const Node* n);
// A choice, or the result of a user function the analysis does not hold as
// an integer function (one argument a literal past 2^53 is enough), or +, -,
// *, % or a sign over one: the interpreter's int() of it takes each
// operand's number.
bool isOverIntChoice(const Node* e);
// The name messages give a function definition: a specialised clone shows
// the function it copies.
inline const std::string& shownFunctionName(const Node& fn) {
  return fn.fnCloneOf().empty() ? fn.fnName() : fn.fnCloneOf();
}

}  // namespace ombrix
