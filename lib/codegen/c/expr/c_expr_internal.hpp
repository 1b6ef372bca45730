// The routines the expression contexts share among themselves and with the
// assignment statements: per-context lowerings of one node kind, the text
// builders of compound operators and remainders, struct field lookups, and
// the binding of effectful operands in the interpreter's order.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "codegen/c/expr/c_expr.hpp"

namespace ombrix {

// ---- Fresh temporaries and evaluation order ------------------------------

// prefix + the next value of the run's one temporary counter.
std::string freshTemp(std::string_view prefix);

// True when evaluating e may have a side effect (operators count as calls
// when the program dispatches any operator to user code).
bool mayHaveEffects(const Node* e, const AnalysisResult& analysis);

// One operand of a C call or operator, already lowered.
struct COperand {
  std::string ctype;  // C type of the text ("double", "int", "ombrix_nstr_t" ...)
  std::string text;
  const Node* node = nullptr;  // nil for text of no source expression
  // A regex made from a value at run time: making it may fail, so even a
  // string literal keeps its place in the order.
  bool madeRegex = false;
};
// True when the operands must be bound to temporaries to keep the
// interpreter's left-to-right order: one of them may have effects and
// another is not a literal.
bool operandsNeedOrder(const std::vector<COperand>& ops, const AnalysisResult& analysis);
// operandsNeedOrder of a call's (or statement's) argument nodes: false when
// the arguments may be passed as C arguments, or read by an entry in any
// order, without changing what they give.
bool nodesNeedOrder(const NodeList& args, const AnalysisResult& analysis);
// head + the operands joined by ", " + tail, or, when the order must be
// kept, a statement expression binding each operand to a temporary first.
std::string orderedCall(std::string_view head, const std::vector<COperand>& ops,
                        std::string_view tail, LowerCtx& cx);
// The same for a binary C operator: "(" a op b ")" or the bound form.
std::string orderedBinary(const COperand& a, std::string_view op, const COperand& b, LowerCtx& cx);

// ---- Long chains written as loops ------------------------------------------

// A chain of links, each a term and an operator, in evaluation order: the
// distinct terms in first-use order, and per link its term's index and its
// operator character.
struct ChainTable {
  std::vector<std::string> terms;
  std::unordered_map<std::string, size_t> termAt;
  std::string ops, keys;
  void addLink(const std::string& term, char op);
};
// head, then the term table (elemType), the index table and, when the chain
// has more than one operator, the operator table, then a loop that sets acc
// to each link's step and the value acc; "})" closes the statement
// expression head opens. opOrder lists the operators the step tests, the
// last one tested first; stepCode gives a step from the operator and the
// term's C text. The temporaries are named after the prefix (tag).
template <class StepCode>
std::string chainLoopText(const ChainTable& c, std::string_view elemType, std::string_view tag,
                          std::string head, const std::string& acc, std::string_view opOrder,
                          StepCode&& stepCode) {
  std::string pre = "__ombrix_" + std::string(tag);
  std::string t = freshTemp(pre + "term"), k = freshTemp(pre + "key");
  std::string o = freshTemp(pre + "op"), i = freshTemp(pre + "link");
  std::string s = std::move(head);
  s += "const " + std::string(elemType) + " " + t + "[] = {";
  for (size_t j = 0; j < c.terms.size(); ++j) s += (j ? ", " : "") + c.terms[j];
  s += "}; static const unsigned " + std::string(c.terms.size() > 65535 ? "int " : "short ") + k +
       "[] = {" + c.keys + "}; ";
  size_t used = 0;
  for (char op : opOrder) used += c.ops.find(op) != std::string::npos;
  if (used > 1) s += "static const char " + o + "[] = \"" + c.ops + "\"; ";
  std::string term = t + "[" + k + "[" + i + "]]";
  std::string step;
  for (char op : opOrder) {
    if (c.ops.find(op) == std::string::npos) continue;
    std::string code = stepCode(op, term);
    step = step.empty() ? code
                        : "(" + o + "[" + i + "] == '" + op + "' ? " + code + " : " + step + ")";
  }
  return s + "for (long " + i + " = 0; " + i + " < " + std::to_string(c.ops.size()) + "; " + i +
         "++) " + acc + " = " + step + "; " + acc + "; })";
}

// ---- Numeric context (double) --------------------------------------------

std::string emitVarExprNum(const Node* n, LowerCtx& cx);
std::string emitBinaryExprNum(const Node* n, LowerCtx& cx);
std::string cNumIntModExpr(const std::string& a, const std::string& b);
std::string cNumModExpr(const std::string& a, const std::string& b);
std::string coerceExprC(const Node* n, LowerCtx& cx);
// A conversion to u64 or uint as a value handle, empty for other types.
std::string coerceU64HandleC(const Node* n, LowerCtx& cx);
// An element, key or value of a collection literal that the checks wrapped
// in a conversion to int or i64, as a value handle that keeps a wide integer
// text whole (as the collection's store does); empty for any other node.
std::string coerceElemHandleC(const Node* n, LowerCtx& cx);
std::string cemitWrapCoerce(std::string_view typeName, const std::string& text);
std::string emitIndexExprNum(const Node* n, LowerCtx& cx);
// An element of a scalar that holds bytes or a collection (the run decides
// which): as a number, and as a value handle.
std::string valueElemNum(const std::string& holder, const NodeList& idx, LowerCtx& cx);
std::string valueElemHandle(const std::string& holder, const NodeList& idx, LowerCtx& cx);
// The value handle of what var holds, read as an element base; raises
// "unregistered array variable: " + var for a name in no table.
std::string valueElemHolder(std::string_view var, const LowerCtx& cx);
// True when var[...] names an element of the value var holds: var is a
// local or global scalar, not an array.
bool isValueElemBase(std::string_view var, LowerCtx& cx);
// The holder and the keys of var[idx...] bound to temporaries in the
// interpreter's order; pre holds the declarations (each ending "; "), keys
// the C array of key handles and its count.
struct ValueElemParts {
  std::string pre, holder, keys;
  std::string onlyKey;  // the key's temporary when there is one subscript
};
ValueElemParts bindValueElem(std::string_view var, const NodeList& idx, LowerCtx& cx);
// var[idx] = v and var[idx] op= v on such an element: the handle of the value
// as stored (the new number for a compound form).
// Whether var holds a List or Dict of integers (not u64): its elements
// step and add in int64, saturating at its bounds, as interpreted.
bool holdsIntElems(std::string_view var, LowerCtx& cx);
// An element compound assignment (+=, -=, *= of an integer) that takes
// that int64 update.
bool takesIntElemUpdate(const Node* n, LowerCtx& cx);
// ++ or -- of such an element as a value handle holding the exact int64;
// "" for any other target.
std::string valueElemStepIntVh(const Node* incr, LowerCtx& cx);
// ++ / -- on a struct field every struct declares an integer, as a value
// handle of the field operator's value; "" for any other step.
std::string fieldStepIntVh(const Node* incr, LowerCtx& cx);
std::string valueElemAssignVh(const Node* assign, LowerCtx& cx);
// ++ / -- on such an element as C double text: the new or the old number.
std::string valueElemStepNum(const Node* target, const std::string& delta, bool prefix,
                             LowerCtx& cx);
// (k in var): C int text, 1 or 0.
std::string valueElemIn(std::string_view var, const NodeList& idx, LowerCtx& cx);
// delete var[idx] or delete var: one C statement.
std::string valueElemDelete(std::string_view var, const NodeList& idx, LowerCtx& cx);
std::string emitFieldAccessNum(const Node* n, LowerCtx& cx);
std::string emitGetvalExpr(const Node* n, LowerCtx& cx);
// The C int field number of $e: a literal in range as is, else the
// run-time conversion that fails as the interpreter does out of range. A
// store's number (`store`) saturates into int64 first, as the interpreter
// takes it; a read's outside int64 is the smallest int64.
std::string fieldNumText(const Node* fldExpr, LowerCtx& cx, bool store = false);

// ---- Integer context -----------------------------------------------------

std::string cIntModExpr(const std::string& a, const std::string& b);
std::string cIntDivExpr(const std::string& a, const std::string& b);
std::string intExprTypeName(const Node* n, LowerCtx& cx);
std::string typedArrayReadInt(const Node* n, LowerCtx& cx);
std::string typedArrayReadNum(const Node* n, const std::string& slot, LowerCtx& cx);
std::string indexAsCLong(const Node* k, LowerCtx& cx);

// ---- String and native-string contexts -----------------------------------

std::string strVarCtx(const Node* n, LowerCtx& cx);
std::string emitIndexExprStr(const Node* n, LowerCtx& cx);
std::string emitConcatStr(const NodeList& ops, LowerCtx& cx);
std::string emitFieldAccessStr(const Node* n, LowerCtx& cx);
void appendConcatOperands(const Node* n, NodeList& out);
bool allSimpleOperands(const NodeList& ops);
// The type every struct declaring the field gives it, else "" (also in a
// program that builds structs with MakeStruct).
std::string fieldTypeAcrossStructs(std::string_view field);
// Whether the structs that have the field declare it an integer: 1 all of
// them, 0 none, -1 some.
int fieldIntness(std::string_view field);
// An integer literal a double cannot hold as a value handle of its exact
// digits (ombrix_v_int or ombrix_v_u64); "" for any other node.
std::string wideLiteralHandle(const Node* v);
// The handle a store of v into the field takes when v is such a literal:
// an int field keeps its digits (a compound operator's operand too, since
// only an int field reads them); a plain store into any other field keeps
// the literal's double, "" here. Refused where the field's kind differs
// between structs.
std::string fieldStoreWideHandle(const Node* v, std::string_view field, bool plainStore);
// A field read of a field every struct declares as an integer: its value
// holds 64 bits that a double would round.
bool isIntFieldRead(const Node* n);
int64_t fieldOrdinalAcrossStructs(std::string_view field);
// (call text, kind "int" / "u64" / "float" / "string"), both empty when none.
std::pair<std::string, std::string> structFieldOrdinalGet(const std::string& h,
                                                          std::string_view field);
std::string emitConcatNStr(const NodeList& ops, LowerCtx& cx);
// An element's key as a native string: the subscripts joined by SUBSEP.
std::string subscriptKeyNStr(const NodeList& subs, LowerCtx& cx);
std::string cemitSubstrNStr(const Node* call, LowerCtx& cx);
// (local slot, global slot); -1 where none.
std::pair<int, int> boxedVarSlot(const Node* n, LowerCtx& cx);
bool isStringSpecial(std::string_view name);

// ---- Value handles -------------------------------------------------------

std::string vhVarHandle(const Node* n, LowerCtx& cx);
std::string vhIndexHandle(const Node* n, LowerCtx& cx);
std::string vhBinaryHandle(const Node* n, LowerCtx& cx);
std::string vhFieldAccessHandle(const Node* n, LowerCtx& cx);
std::string vhStructGet(const std::string& h, std::string_view field);
std::string vhHatchHandle(const Node* n, LowerCtx& cx);

// ---- Assignments and increments in expressions ---------------------------

std::string emitAssignExprC(const Node* n, LowerCtx& cx);
// A store into a typed numeric element as a statement: no read back.
std::string stmtNativeElemAssign(const Node* n, LowerCtx& cx);
std::string emitAssignExpr(const Node* n, LowerCtx& cx);
std::string numCompoundArg(AssignOp op, const std::string& old, const std::string& rhs);
std::string numCompoundExpr(AssignOp op, const std::string& a, const std::string& b);
std::string emitIncrExprNum(const Node* n, LowerCtx& cx);
bool canIncrBySubstrKey(const NodeList& subs, const Node* value);
std::string emitIncrBySubstrKey(const std::string& slot, const std::string& delta,
                                const NodeList& subs, LowerCtx& cx);
std::string numSpecialSetter(std::string_view name);
std::string numSpecialGetter(std::string_view name);
// The setter of FS, RS, OFS, ORS, OFMT, SUBSEP or CONVFMT; nullptr for any
// other name.
const char* textSpecialSetter(std::string_view name);
// The read of that special as a native string (NUL bytes kept); "" for any
// other name.
std::string textSpecialNStr(std::string_view name);
// Whether a store of the program, a -v value or an operand may leave a NUL
// byte in the text special.
bool specialMayHoldNul(std::string_view name);
// Whether v's text may hold a NUL byte: anything but a number or a literal
// without one.
bool textMayHoldNul(const Node* v);
// The call storing v into that special (or FILENAME): a text through the
// C-string setter when it holds no NUL byte, else with its length; any other
// value as a value, which keeps a number or an input text to read back.
std::string textSpecialStore(std::string_view name, const Node* v, LowerCtx& cx);
// The index the runtime knows FS, OFS, ORS, RS, SUBSEP, OFMT, CONVFMT and
// FILENAME by; -1 for any other name.
int textSpecialIndex(std::string_view name);
// The number a text special reads as, and the call storing the number x.
std::string textSpecialNum(int k);
std::string textSpecialSetNum(int k, const std::string& x);
// Whether v is text whatever it evaluates to (a literal, a concatenation,
// a built-in that gives text).
bool surelyText(const Node* v);
// Whether the program may store a number or an input text into the text
// special: it then prints as a value, through OFMT.
bool specialMayHoldValue(std::string_view name);
bool isInt64TypeName(std::string_view t);
// The statements of a store into the bool let held in C variable c: the
// right side's number rhsNum, combined with the old value by a compound
// operator, in __ombrix_bv; the let takes its integer part (saturated, NaN
// 0). The right side runs before the old value is read.
std::string boolLetStoreNum(const Node* n, const std::string& c, const std::string& rhsNum,
                            LowerCtx& cx);
// The prefix or postfix increment of a plain variable (not NF, RSTART,
// RLENGTH or ARGC) as C double text.
std::string emitIncrNumVar(const Node* n, bool prefix, const std::string& delta, LowerCtx& cx);
// Integer arithmetic over declared integers as the doubles the interpreter
// computes where it reads an expression as a number.
struct DoubleArithScope {
  bool saved;
  explicit DoubleArithScope(bool on);
  // Around an assignment to a variable: on under dorrik for a compound
  // operator into any variable held as no native integer, and for a plain
  // store into a native double.
  DoubleArithScope(const Node* varAssign, LowerCtx& cx);
  ~DoubleArithScope();
  DoubleArithScope(const DoubleArithScope&) = delete;
  DoubleArithScope& operator=(const DoubleArithScope&) = delete;
};
// Whether a local (a let or a declared integer parameter) is held as a
// native integer.
bool isNativeIntLocalTarget(const std::string& name, LowerCtx& cx);
// Whether the variable target of an assignment is held as a native integer.
bool targetHeldAsInt(const std::string& name, LowerCtx& cx);
// Whether it is held as a double the interpreter also keeps as one, or is
// a global declared a float (its stores are numbers there, boxed or not).
bool targetHeldAsDouble(const std::string& name, LowerCtx& cx);
// A plain store into a global the interpreter holds as a double only by
// inference, of arithmetic its integer rules type: exact there, so exact
// here, not in doubles.
bool exactIntoInferredFloat(const Node* varAssign, LowerCtx& cx);
// e, an integer expression, as double arithmetic; "" where it is not one
// the double form takes (or the scope is not on).
std::string doubleArithText(const Node* e, LowerCtx& cx);
// A value the interpreter keeps as an exact 64-bit integer: integer
// arithmetic, or an integer literal from 2^53 up.
bool holdsExactInt(const Node* v, LowerCtx& cx);
// A plain store of integer arithmetic into a global the interpreter holds
// as a number unless an operand names it, which stays boxed here: the flag
// that says an operand named it (registered for the unit), else "".
std::string operandNamedFlag(const std::string& name, const Node* v, LowerCtx& cx);
// The handle stored under such a flag: the exact value, or the number.
std::string operandNamedStoreVh(const std::string& flag, const Node* v, LowerCtx& cx);
// Whether a variable as named where cx emits is a declared float.
bool isFloatStore(std::string_view name, const LowerCtx& cx);
// A u64, uint or byte let converts a plain store to its number only until
// getline, for-in or sub put a text into it, as the interpreter's binding
// does; compiled code keeps that in a C flag per let. The flag of the let
// `name` in scope, or "".
std::string textFlagOf(std::string_view name, const LowerCtx& cx);
// The double-valued `store` (a getline status, a sub count) followed by
// setting the flag when its result passes `test` (" == 1", " >= 1");
// `store` alone without a flag.
std::string withTextFlagSet(std::string_view name, const std::string& store, const char* test,
                            const LowerCtx& cx);
// The plain store of value handle `vh` into such a let's slot, yielding
// the slot's value; "" when the let has no flag.
std::string plainStoreWithTextFlag(std::string_view name, int slot, const std::string& vh,
                                   const LowerCtx& cx);
// ++ or -- of a variable held as a native integer, as its long long value.
std::string emitIncrVarInt(const Node* n, LowerCtx& cx);

// ---- Frozen scalars ------------------------------------------------------

// The C flag of a frozen global's slot.
std::string frozenFlagGlobal(int slot);
// The flag that says `name` holds a frozen scalar, "" when it has none.
std::string frozenFlagOf(const std::string& name, const LowerCtx& cx);
// The test that ends the run when the variable is frozen ("" when it has
// no flag), written before a store into it.
std::string frozenStoreGuard(const std::string& name, const LowerCtx& cx);
// That test with the C statement first run before the refusal.
std::string frozenStoreGuardAfter(const std::string& name, const std::string& first,
                                  const LowerCtx& cx);
// expr, a C expression storing into the variable, behind that test.
std::string withFrozenStoreGuard(const std::string& name, const std::string& expr,
                                 const LowerCtx& cx);
// Refuses a store route that takes no guard when the variable has a flag.
void refuseFrozenStore(const std::string& name, const LowerCtx& cx);
// Whether the interpreter runs the right side of the assignment n into a
// frozen variable before refusing it (a variable it keeps boxed).
bool interpRefusesAfterValue(const Node* n, LowerCtx& cx);
// expr, the C expression of the assignment n into a variable, behind its
// frozen test; where the interpreter refuses only after the right side,
// the refusing branch runs that first.
std::string withFrozenAssignGuard(const Node* n, const std::string& expr, LowerCtx& cx);

// ---- Subscripts ----------------------------------------------------------

// The shape of one subscript list (suffix "" for the string key); for "_k"
// the parts are the key kind and the key.
KeyShape keyShapeOf(const NodeList& subs, LowerCtx& cx);
// Binds the key parts to temporaries, appending their declarations (each
// ending "; ") to decls.
KeyShape hoistKeys(const KeyShape& shape, std::string& decls, bool valueNotArith,
                   bool valueHasEffects);
bool isFloatTypeName(std::string_view t);
std::string typedArrayOpInfix(std::string_view arr, bool intKey, LowerCtx& cx);
bool isNumArrayRead(const Node* e, LowerCtx& cx);
bool isKnownArray(std::string_view arr, LowerCtx& cx);

// ---- Provided by the built-in and call lowering --------------------------

std::string vhCallHandle(const Node* call, LowerCtx& cx);
std::string emitBuiltinCallVh(const Node* call, LowerCtx& cx);
std::string emitNativeNumCall(const Node* call, LowerCtx& cx);
std::string emitBnCallInt(const Node* call, LowerCtx& cx);
std::string emitSubstrByteAt(const Node* e, LowerCtx& cx);
std::string emitReId(const Node* re, LowerCtx& cx);
std::string vhLambdaHandle(const Node* n, LowerCtx& cx);
std::string vhInvokeHandle(const Node* n, LowerCtx& cx);
std::string vhCollectionLitHandle(const Node* n, LowerCtx& cx);

// The built-ins whose lowering yields a number, and a string.
const std::vector<std::string>& numericBuiltinNames();
const std::vector<std::string>& stringBuiltinNames();
bool inNameList(const std::vector<std::string>& list, std::string_view name);
// A field read straight off a constructor call S(a, b).f in context 'n'
// (double), 's' (string), 'i' (long long) or 'v' (handle); "" when the
// general path must be taken.
std::string ctorFieldText(const Node* call, std::string_view field, char ctx, LowerCtx& cx);

// The runtime struct field operation (the ordinal form carries the
// position every struct agrees on; the runtime checks the name there).
// The right side of a compound field store as a number handle.
std::string fieldCompoundOperand(const Node* v, LowerCtx& cx);
std::string fieldCompoundTarget(const std::string& h, std::string_view field);
std::string emitStructOpCall(const std::string& h, std::string_view field, std::string_view op,
                             const std::string& v);

// The C string literal of a name, for runtime calls that take one.
std::string nameLit(std::string_view name);

}  // namespace ombrix
