// What the built-in lowerings share among themselves: the runtime-call
// tables, the handle argument builders, the family lowerings the numeric
// dispatcher hands names to, and the call builder that keeps the
// interpreter's evaluation order of a built-in's arguments.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "codegen/c/expr/c_expr_internal.hpp"

namespace ombrix {

// ---- Evaluation order ----------------------------------------------------

// One argument of a runtime call: its C type, text and source node (nil for
// a fixed text such as "-1", which never needs a temporary).
using BArg = COperand;
// The texts to pass for the arguments: each one bound to a temporary, in
// evalOrder, when two of them may meet through an effect; wrap() puts the
// temporaries' declarations before a value built from the texts.
struct BoundArgs {
  std::string decls;
  std::vector<std::string> texts;
  std::string wrap(const std::string& value) const;
};
BoundArgs bindArgs(const std::vector<BArg>& args, LowerCtx& cx,
                   const std::vector<size_t>& evalOrder = {});
// The evaluation order of _db_exec and _db_query over n arguments: the
// statement's parameters first, left to right, then the database and the
// statement, as the interpreter evaluates them.
std::vector<size_t> dbParamsFirst(size_t n);
// head + the texts in position order + tail. When two of the arguments may
// meet through an effect, each one with a node is first bound to a
// temporary, in evalOrder (indices into args; empty for left to right).
std::string builtinCall(std::string_view head, const std::vector<BArg>& args, std::string_view tail,
                        LowerCtx& cx, const std::vector<size_t>& evalOrder = {});
// The format of printf or sprintf (args[0]) is evaluated before the values:
// when a value may change it, or the format may change a value, decl binds
// it to a temporary first and text names that; otherwise decl is empty and
// text is the format itself.
struct FirstFormat {
  std::string decl;
  std::string text;
};
FirstFormat bindFormatFirst(const NodeList& args, LowerCtx& cx);
// The argument i of the call in each context.
BArg argH(const Node* call, size_t i, LowerCtx& cx);
BArg argS(const Node* call, size_t i, LowerCtx& cx);
BArg argD(const Node* call, size_t i, LowerCtx& cx);
BArg argN(const Node* call, size_t i, LowerCtx& cx);
BArg argI(const Node* call, size_t i, LowerCtx& cx);
BArg fixedArg(std::string_view ctype, std::string_view text);
// Refuses a call with fewer than n arguments: "NAME expects ...".
void needArgs(const Node* call, size_t n, std::string_view what);

// ---- Tables --------------------------------------------------------------

struct HandleCallRow {
  std::string_view name;
  std::string_view cfunc;
  int argc;
  int boxed;  // 1: the value-handle lowering wraps the call in ombrix_v_num
};
struct OptArgCallRow {
  std::string_view name;
  std::string_view cfunc;
  int leading;
  int ndefaults;
  std::string_view defaults[2];
  bool numeric;  // returns a double; else an int handle
};
struct VhTableRow {
  std::string_view name;
  std::string_view cfunc;
  int argc;
};
const HandleCallRow* findHandleCall(std::string_view name);
const OptArgCallRow* findOptArgCall(std::string_view name);
const VhTableRow* findVhTableRow(std::string_view name);
// Every row, for the checks against the declaration table.
std::vector<HandleCallRow> allHandleCallRows();
std::vector<OptArgCallRow> allOptArgCallRows();
std::vector<VhTableRow> allVhTableRows();

// H(start) ... H(end-1) as arguments.
std::vector<BArg> handleArgs(const Node* call, LowerCtx& cx, size_t start, size_t end);
// "(int*)0" for none, else "(int[]){" + the texts joined + "}".
std::string handleArrayText(const std::vector<std::string>& texts, size_t start, size_t end);
// H(start) ... H(end-1) joined by ", ".
std::string handleArgList(const Node* call, LowerCtx& cx, size_t start, size_t end);
struct HandleArray {
  std::string array;  // "(int*)0" or "(int[]){...}"
  size_t count = 0;
};
HandleArray handleArgArray(const Node* call, LowerCtx& cx, size_t start, size_t end);
// The call of a row with absent trailing arguments given their defaults;
// the optional arguments are evaluated before the leading ones.
std::string emitHandleCallWithDefaults(const OptArgCallRow& row, const Node* call, LowerCtx& cx);
// C function + "(" + the first argc handles + ")", in argument order.
std::string handleRowCall(std::string_view cfunc, int argc, const Node* call, LowerCtx& cx);

// ---- Families ------------------------------------------------------------

std::string emitBuiltinLengthNum(const Node* call, LowerCtx& cx);
std::string emitBuiltinIndexNum(const Node* call, LowerCtx& cx);
std::string cemitStrSearchCall(const Node* call, LowerCtx& cx);
bool isStringSearchOp(std::string_view name);
std::string emitBuiltinSplitNum(const Node* call, LowerCtx& cx);
std::string emitBuiltinMatchNum(const Node* call, LowerCtx& cx);
std::string emitBuiltinSubNum(const Node* call, LowerCtx& cx);
std::string emitBuiltinMathNum(const Node* call, LowerCtx& cx);
std::string emitBuiltinIoNum(const Node* call, LowerCtx& cx);
// long long text of a big-number built-in, "" for any other name.
std::string emitBuiltinBigNum(const Node* call, LowerCtx& cx);
std::string emitBuiltinPathVh(const Node* call, LowerCtx& cx);
std::string emitBuiltinTableVh(const Node* call, LowerCtx& cx);
std::string emitBuiltinCollectionVh(const Node* call, LowerCtx& cx);
// The exact integer quotient when both operands are integers, else the
// coercion of the double quotient.
std::string genericDivExpr(const std::string& a, const std::string& b, std::string_view coerce);
// int(a / b) of integer operands whose divisor is no literal: the division,
// else null. Its divisor is tested when it runs (runDivisorText).
const Node* runDivisorDiv(const Node* call, LowerCtx& cx);
// That int(): the exact int64 quotient unless the divisor is 0 or -1,
// where the double quotient decides (an infinity, NaN, or 2^63 for
// -2^63 / -1), as interpreted. As C text of a value handle (ctx 'v'), a
// double ('d') or a long long ('i'); or stored into an integer ('s'),
// the double quotient through ombrix_int_from_double with storeArgs.
std::string runDivisorText(const Node* div, LowerCtx& cx, char ctx,
                           std::string_view storeArgs = {});
// sprintf's call, its native-string result passed through wrap (a runtime
// function name) unless wrap is empty.
std::string emitSprintfCall(const Node* call, LowerCtx& cx, std::string_view wrap);

// The slot of a variable argument: (local, global), -1 where none.
std::pair<int, int> builtinArgSlot(const Node* arg, LowerCtx& cx);

}  // namespace ombrix
