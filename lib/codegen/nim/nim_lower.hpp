// The lowering of expressions and statements to Nim text: the result record
// of an expression and its views (boxed, float64, string, bool), the
// expression entry, and the pieces the statement writers share with it
// (stores into variables, fields and elements, regex operands, names).
#pragma once

#include <bitset>
#include <set>
#include <string>
#include <string_view>

#include "codegen/nim/nim_ctx.hpp"

namespace ombrix {

// One expression's Nim text and the form it yields: a native float64, a
// native string, a bool (a condition), or, with no flag set, a boxed AwkValue.
struct GenResult {
  std::string code;
  bool isFloat = false;
  bool isStr = false;
  bool isInt = false;
  bool isBool = false;
  // A read of a float64 global that keeps the override companions: `code`
  // is its value (the -v text while the global's `_ovr` flag holds), this
  // its float64 variable, which holds the number of that text too.
  std::string ovrNum = {};
  // A read of NR or FNR keeping text: `code` is its value (the kept text
  // while the counter still holds its number), this the counter, which is
  // the number of that value either way, for a read wanting a number.
  std::string keptNum = {};
  // A read of a special keeping text that may hold a value: `code` is its
  // value; this the special's name, whose text variable is the text while
  // the flag is down, for a read wanting text.
  std::string heldText = {};
};

[[noreturn]] void refuseNode(const Node* n, const std::string& what);

GenResult genExpr(CodegenCtx& ctx, const Node* n);
// A variable node of the generator's own, to lower a name through the
// same route as the source's use of it.
NodeRef varNodeAt(const std::string& name, int64_t line);
std::string toBoxedText(const GenResult& r);
std::string toFloatText(const GenResult& r);
std::string toBoolText(const GenResult& r);
// The string under a number format: "awkCONVFMT" or "awkOFMT".
std::string toConvText(const GenResult& r, const std::string& fmt);
// The float64 of a boxed text: a field read takes the runtime's number of
// the field, no value made; anything else is toNum of the value.
std::string boxedToNumText(const std::string& boxed);
std::string genBoxedExpr(CodegenCtx& ctx, const Node* n);
// An integer literal from 2^53 to 2^64 - 1 boxed as the u64 of its digits
// (its double may round them); "" for any other node.
std::string u64LiteralBox(const Node* n);
// The value's text by the runtime's toStr: a native string as it is, an
// int64's digits.
std::string genStrValue(CodegenCtx& ctx, const Node* n);
// substr(s, i, 1) as the int text of its one byte (-1 for the empty
// result), no substring built; "" for any other node.
std::string genSubstrByteAt(CodegenCtx& ctx, const Node* n);
// The text of the whole record.
std::string recordStrText();
// Literals, variables and arithmetic over them: nothing to run but reads.
bool isSimpleOperandTree(const Node* n);
std::string genFloatExpr(CodegenCtx& ctx, const Node* n);
std::string genStrExpr(CodegenCtx& ctx, const Node* n, const std::string& fmt);
// The operands of a concatenation chain, nested either way, in source order.
void collectConcatParts(const Node* n, std::vector<const Node*>& parts);
// The chain as one Nim string expression, built once: no string per link.
GenResult genConcatExpr(CodegenCtx& ctx, const Node* n);
std::string genBoolExpr(CodegenCtx& ctx, const Node* n);
// The value as a Nim int: an int64 as it is, anything else from its number.
std::string genIntCast(CodegenCtx& ctx, const Node* n);

std::string nimFloatLiteral(double x);
// The literal's int64 text ("5'i64"), or empty when it is not a plain
// decimal integer below 2^63.
std::string nimIntLiteral(const Node* n);
// An integer-keyed dictionary's key as the interpreter takes it: the key's
// double truncated and saturated, so keys past 2^53 name the entry their
// double names. Empty when the key is no integer expression.
std::string nimDictIntKey(CodegenCtx& ctx, const Node* k);
std::string freshTemp(CodegenCtx& ctx, const std::string& prefix);
// The Nim variable of a block-scoped `let` (declared where the let stands).
std::string letIdent(CodegenCtx& ctx, const Node* at, const std::string& name);

// Names: a scalar variable's Nim place (global, parameter) and an array's.
bool isArrayName(CodegenCtx& ctx, const std::string& name);
std::string arrayIdent(CodegenCtx& ctx, const Node* at, const std::string& name);
// The subscript text of an element (SUBSEP between several).
std::string genSubscriptKey(CodegenCtx& ctx, const NodeList& indices);
// A lone subscript $N (N a variable or an integral literal from 1) outside
// a JIT unit: the float64 text of N for the field-key routines, which take
// the field's text as the key without making a value; "" otherwise.
std::string fieldKeyIndex(CodegenCtx& ctx, const NodeList& indices);
// The statement that stores the boxed text into the assignable node.
std::string storeText(CodegenCtx& ctx, const Node* target, const std::string& boxed);
// The same for a text read (getline's, a for-in key, a replacement): a
// float-typed let keeps it as it is.
std::string storeReadText(CodegenCtx& ctx, const Node* target, const std::string& boxed);
// A read into target whose operands (an element's subscripts) run first:
// read, a float64 status, fills var, which is stored when the status is 1.
// Gives the status.
std::string readIntoPlace(CodegenCtx& ctx, const Node* target, const std::string& var,
                          const std::string& read);
// sub and gsub on an element of a collection or a struct's field: the
// target's operands bound once, its value read into a variable, `replace`
// run with "$" standing for that variable, and the value stored back when
// the count it gives is above 0. The text of a statement list ending in
// the count.
std::string readReplaceStore(CodegenCtx& ctx, const Node* target, const std::string& replace);
// The regex operand of match, sub, gsub, split and ~: a literal's hoisted
// expression, else the runtime's regex of the value.
std::string genRegexOperand(CodegenCtx& ctx, const Node* n);

// A bracket expression as a set of bytes, parsed at generation time: ok
// only for the forms whose bytes are plain (no escape, no [: :], [. .] or
// [= =]); `negated` for a class that begins with "^".
struct CharClass {
  bool ok = false;
  std::bitset<256> set;
  bool negated = false;
};
CharClass parseCharClass(std::string_view t);
// ^[class]*$ or ^[class]+$: the class and whether "+" asks for one byte.
struct AnchoredCharClass {
  CharClass cls;
  bool plus = false;
};
AnchoredCharClass matchAnchoredCharClassPattern(std::string_view t);
// The set as a Nim set[char] constant: "{'\x30', '\x31'}", "{}" when empty.
std::string nimByteSetLiteral(const std::bitset<256>& set);

// Fills typedScalars from the program's typed lets and `name: T = v` stores.
void collectTypedScalars(CodegenCtx& ctx, const Node* program);

// An integer type name a declared let, global, parameter or result is
// held under as an int64.
bool isHeldIntTypeName(const std::string& t);
// The width a held integer type computes at: byte is u8.
std::string heldIntWidthName(const std::string& t);
// The runtime's width code of an integer type (i8 1 .. u32 6; byte is u8),
// 0 for the full-width ones.
int intWidthCode(const std::string& t);
// Declared integer lets (nim_int): the let's type name, "" for any other name.
std::string intLetType(const CodegenCtx& ctx, const std::string& name);
// Some declared integer is held as an int64 (a let or a global).
bool hasIntVars(const CodegenCtx& ctx);
// A declared integer result's width ("i64" for int and bool), else empty.
std::string retIntType(const Node* fn);
// The width a call of a user function with a declared integer result
// computes at, else empty: such a call is an integer operand.
std::string callIntType(const CodegenCtx& ctx, const Node* call);
// The int64 Nim variable of a declared integer let or global.
std::string intVarIdent(CodegenCtx& ctx, const Node* at, const std::string& name);
// A declared integer global by that name is seen here (no parameter hides it).
bool isIntGlobalHere(const CodegenCtx& ctx, const std::string& name);
// The flag of a declared integer global: true once it has been stored.
std::string setFlagIdent(CodegenCtx& ctx, const std::string& name);
// The statement that gives a declared integer global a boxed value from
// outside the program (an operand or -v assignment), converted.
std::string intGlobalInputStore(CodegenCtx& ctx, const std::string& name, const std::string& boxed);
void collectIntLets(CodegenCtx& ctx, const Node* program);
// The frozen flag of a declared integer a `freeze` or a frozen let names
// (declared at module level for a global), or "".
std::string intFrozenFlag(CodegenCtx& ctx, const Node* at, const std::string& name);
// The check, ending "; ", that fails a store into that integer once it is
// frozen, or "".
std::string intFrozenCheck(CodegenCtx& ctx, const Node* at, const std::string& name);
// Fills floatHeldGlobals (after collectIntLets and collectTypedScalars), in
// a program that declares integers: the only one where a store may give
// an exact integer a float64 would round.
void collectFloatHeldGlobals(CodegenCtx& ctx,
                             const std::vector<std::pair<std::string, std::string>>& assigns);
// The flag of a global held as a float64 that the assignable node names
// here (no parameter or let hides it), or "".
std::string floatHeldFlag(const CodegenCtx& ctx, const Node* target);
// Fills nativeFloatGlobals (after collectFloatHeldGlobals): the globals
// held as float64 variables with override companions.
void collectNativeFloatGlobals(CodegenCtx& ctx, const Node* program);
// The name is a global held as a float64 where it is read or stored (no
// parameter, capture or let hides it).
bool isNativeFloatGlobalHere(const CodegenCtx& ctx, const std::string& name);
// The statement that gives such a global a text from outside the program
// (an operand or -v assignment): kept beside its number.
std::string nativeFloatInputStore(CodegenCtx& ctx, const std::string& name,
                                  const std::string& text);
// A use of such a global that only its boxed form serves: the generation
// starts again with the name boxed.
struct NativeFloatRetry {
  std::string name;
};
// The lines of the program's start that set the flags of floatHeldGlobals.
std::vector<std::string> floatHeldFlagInits(const CodegenCtx& ctx);
// The integer expression computes as an int64 here (a declared integer
// read, or integer arithmetic over one).
bool isIntValueHere(const CodegenCtx& ctx, const Node* n);
// Integer arithmetic in the value that reads a declared integer let or
// global.
bool readsIntLetOrGlobalArith(const CodegenCtx& ctx, const Node* value);
// The expression computes as an int64 (the interpreter's integer typing) and
// reads a declared integer let.
bool genIsIntExpr(const CodegenCtx& ctx, const Node* n);
// get_path(c, k) of a List or Dict declared with integer elements: the
// elements' type. Its value is the element's, "" when absent; as an operand
// it is the element's int64 (an absent one's 0).
std::string pathIntElemType(const CodegenCtx& ctx, const Node* e);
bool countsAsIntHere(const CodegenCtx& ctx, const Node* n);
// s.f off a variable where the field's slot holds a signed integer: of a
// scalar-replaced variable whose struct says so, or of any other where
// every struct declaring the field does. As an operand it is that int64;
// read alone it keeps its own value (an absent field's is no 0).
bool isIntFieldRead(const CodegenCtx& ctx, const Node* e);
// int(a / b) of integer operands whose divisor is no literal: the division,
// else null. Its divisor is tested when it runs (ombrixIQuotValue).
const Node* runDivisorDiv(const CodegenCtx& ctx, const Node* call);
// The int64 text of an integer expression (or digits literal).
std::string genIntExpr(CodegenCtx& ctx, const Node* n);
// The float64 text of a compound operator applied to two float64 texts.
std::string applyAssignOp(AssignOp op, const std::string& a, const std::string& b);
// Integer arithmetic read as a value where a remainder in it may divide by
// zero (NaN then, as the interpreter gives): the boxed value's code; empty
// when genIntExpr's integer is the value.
std::string intValueText(CodegenCtx& ctx, const Node* n);
// Arithmetic the integer rules type, stored into a global held as a float
// only by inference: the boxed float of its exact integer (narrowed and
// checked), as the interpreter stores it; empty for any other value.
std::string typedArithAsFloatBoxed(CodegenCtx& ctx, const Node* n);
// int() of integer arithmetic over signed digit literals (x * -1), which
// the interpreter takes in int64 though the sign types nothing: the int64
// text; empty for any other argument.
std::string intOfSignedStepsText(CodegenCtx& ctx, const Node* a);
// A comparison whose operands hold a remainder that may divide by zero: true
// then, `a` and `b` their int64 steps (the remainder 0 there) where both are
// integer operands as the interpreter types them, or empty where the values
// compare (NaN for such a remainder).
bool remIntCompareOperands(CodegenCtx& ctx, const Node* cmp, std::string& a, std::string& b);
// `file, line` of an overflow report at the node.
std::string intSourceLoc(const CodegenCtx& ctx, const Node* at);
std::string intNarrowText(const CodegenCtx& ctx, const std::string& text, const std::string& type,
                          OverflowMode mode, const Node* at);
// Any value brought to the declared integer type, as a store converts it.
std::string genCoerceToType(CodegenCtx& ctx, const Node* x, const std::string& type,
                            OverflowMode mode, TypeMode typeMode, const Node* at);

// Stores into variables bind a collection copy-on-write (the dialects with
// collection values).
bool bindsCollections(const CodegenCtx& ctx);
// The boxed text may hold a collection (it is no number, text or field).
bool mayHoldCollection(const std::string& boxed);
// The boxed value a declaration of the collection type t binds: its
// collection tagged with the element and key types and the mode.
std::string taggedDeclValue(CodegenCtx& ctx, const TypeExpr* t, TypeMode mode,
                            const std::string& boxed);

// Fills frozenVars from the program's `freeze name` statements.
void collectFrozenVars(CodegenCtx& ctx, const Node* program);
// The value a plain store statement gives a variable that is no integer (a
// user scalar): integer arithmetic there is the number it computes, float64
// all the way down, as a compound store's right side is; a string-typed one
// takes the value.
GenResult genStoredValue(CodegenCtx& ctx, const Node* target, const Node* value);
// A u64, uint or byte let: it holds the number of what it is given.
bool isNumberLetTypeName(const std::string& t);
// The name is a bool let's (no parameter hides it).
bool isBoolLetName(const CodegenCtx& ctx, const std::string& name);
// Sets inoutFlags where some function freezes an inout parameter, and then
// gives every inout parameter and every variable passed to one a flag.
void collectInoutFlags(CodegenCtx& ctx, const Node* program);
// Fills refWidthParams (after the declared integers are known).
void collectRefWidths(CodegenCtx& ctx, const Node* program);
// The width code a declared integer lends to a reference parameter: 1 to 6
// the narrow types, 0 a full-width parameter (trapping past int64), 7 a
// bool parameter (saturating), -1 a full-width let or global (the store's
// integer as its plain store takes it).
int intCellCode(const CodegenCtx& ctx, const std::string& name);
// Fills optionScalars: the arrays the -v assignments name.
void collectOptionScalars(CodegenCtx& ctx, const Node* program,
                          const std::vector<std::pair<std::string, std::string>>& assigns);
// Fills keptCounters: NR and FNR where a store may give them text, by the
// program, a -v assignment or an operand assignment that END can see.
void collectKeptCounters(CodegenCtx& ctx, const Node* program,
                         const std::vector<std::pair<std::string, std::string>>& assigns);
// Fills heldTexts: the specials that keep text (FS, OFS, ...) a store may
// give a value other than a plain text (heldTextSpecials).
void collectHeldTexts(CodegenCtx& ctx, const Node* program);
// The flag and the value of a special keeping text stored as a value.
std::string heldTextFlag(const std::string& name);
std::string heldTextValue(const std::string& name);
// The store of a value (`boxed`) or a float64 (`num`) into such a special.
std::string heldTextStore(const std::string& name, const std::string& boxed);
std::string heldTextStoreNum(const std::string& name, const std::string& num);
// The value the special reads as.
std::string heldTextRead(const std::string& name);
// The value kept beside a counter (NR, FNR) and the float64 the counter
// held when it was stored.
std::string keptCounterValue(const std::string& name);
std::string keptCounterAt(const std::string& name);
// The statement that gives a number special (NR, ARGC ...) a text from
// outside the program (an operand or -v assignment): its number, and for a
// kept counter the text beside it.
std::string numberSpecialInputStore(const CodegenCtx& ctx, const std::string& name,
                                    const std::string& text);
// The flag beside a frozen variable's Nim place (declared at module level
// for a global), or "" for a name no `freeze` names.
std::string frozenFlagIdent(CodegenCtx& ctx, const Node* at, const std::string& name);
// The flag beside a frozen variable's Nim place, and its declaration
// beside a local place.
std::string frozenFlagOf(const std::string& place);
std::string frozenFlagDecl(const std::string& place);
// The statement that fails a store into a frozen scalar.
std::string frozenStoreCheck(const std::string& flag, const std::string& name);

// The mask a capability scope pushes: the literal bits, or the let that
// holds a narrowed grant's registration.
std::string grantMaskText(CodegenCtx& ctx, const Node* at, uint32_t caps);

// The user functions whose procedures return nothing: never a value, and
// called only as whole statements with positional arguments.
std::set<std::string> findVoidFuncs(const Node* program, const CodegenCtx& ctx);
// The statement calls the function itself in tail position.
bool hasSelfTailCall(const Node* n, const std::string& name, bool inTail);

// A parameter's value on entry from the boxed argument text: converted to
// its declared type (an int64 for an integer parameter).
std::string paramBindText(const NimLocal& p, const std::string& boxed);
// The type parameter i of a function with a native signature crosses the
// call in: an int64 ("i64", "u8", "bool" ...) or a float64 ("float",
// "f64", "f32"); empty for a boxed one.
std::string nativeArgType(const CodegenCtx& ctx, const std::string& fn, size_t i);
// The declared type of parameter i of def when it can cross a call
// natively, as nativeArgType names it.
std::string nativeParamType(const Node* def, size_t i);
bool isNativeFloatTypeName(const std::string& t);

bool paramTypeDeclared(const CodegenCtx& ctx, const std::string& fn, size_t i);
// The boxed result of a `return` in a function declared to answer an
// integer: the value converted (saturating at the full width, trapping
// past a narrower one), 0 for a bare return.
std::string intResultText(CodegenCtx& ctx, const Node* ret);
// A computed value as an int64, saturating at the full width.
std::string toIntText(const GenResult& r);
// An integer literal, or literals' arithmetic past 2^53, as the boxed
// integer a typed parameter receives; empty for any other argument.
std::string typedParamArgText(CodegenCtx& ctx, const Node* a);

// The Nim place of a boxed scalar variable: a parameter's local, a let, or
// the global.
std::string boxedVarPlace(CodegenCtx& ctx, const Node* at, const std::string& name);

// Integer-literal arithmetic (signed literals too), which a store into an
// integer computes in int64.
bool isInt64LiteralArith(const Node* n);

// Dorrik's arithmetic of integer literals alone, typed as the interpreter
// types it, with a literal at 2^53 or past, which float64 would round: the
// exact int64 text, or the overflow trap of the first step past
// the range; and arithmetic over a choice between integers, its int64
// text with the traps. False for anything else, which computes as numbers.
bool literalIntArithText(CodegenCtx& ctx, const Node* n, std::string& out);
// Dorrik's arithmetic or sign over a choice between integers,
// (x ? 2^53 + 1 : 0) + 1 or -(x ? 2^53 + 1 : 0), which no fold reaches: the
// interpreter computes it in integers.
bool isChoiceIntArith(const CodegenCtx& ctx, const Node* n);
// A sign over digit-literal arithmetic that comes to 0, -(1 - 1): the
// interpreter's value is the integer 0, never the float -0; as a number
// it is still the float's negation.
bool isSignedIntZero(const CodegenCtx& ctx, const Node* n);
// A global the interpreter holds as a native float64 (by the program's
// analysis; an operand naming it keeps it boxed there).
bool interpHoldsFloatGlobal(const CodegenCtx& ctx, const std::string& name);
// A literal Nim writes as an int64 literal (the test digit literals'
// arithmetic takes, isDigitsLiteralArith).
bool writesNimInt(const Node* literal);
// Whether literalIntArithText gives a text for n.
bool isExactIntArith(const CodegenCtx& ctx, const Node* n);
// A dorrik choice between integers: where a number is wanted, its
// branches compute as numbers too.
bool isIntChoiceHere(const CodegenCtx& ctx, const Node* n);

// Which argument each of the parameters takes (-1: left out), positional
// arguments filling the first free parameters and named ones theirs, as
// the interpreter binds them. A name no parameter has, or a parameter
// named twice, refuses the call: the interpreter reports it as it runs.
std::vector<int64_t> argBinding(const Node* call, const StrList& params);
// The value parameter i of the function `name` binds when a call leaves it
// out and it holds no array: unset, or for a Dict, List or Set its body uses
// as a collection an empty Dict with no element type.
std::string leftOutValue(CodegenCtx& ctx, const std::string& name, size_t i);

// A `return f(...)` of the function being lowered, whose body runs in a loop.
bool isSelfTailCall(const CodegenCtx& ctx, const Node* ret);
// The state a `return g(...)` jumps to in the tail group of the member
// being lowered (g a member), or -1 where it stays a call.
int64_t groupTailTarget(const CodegenCtx& ctx, const Node* ret);

}  // namespace ombrix
