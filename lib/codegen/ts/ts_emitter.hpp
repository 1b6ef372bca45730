// The emitter's state and the lowering routines shared by its expression,
// statement and driver files.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "codegen/common/leftout_colls.hpp"
#include "codegen/ts/generate_ts.hpp"
#include "codegen/ts/ts_names.hpp"
#include "codegen/ts/ts_runtime.hpp"
#include "codegen/ts/ts_sig.hpp"
#include "codegen/ts/ts_switch.hpp"
#include "codegen/ts/ts_types.hpp"
#include "frontend/registry/analysis_record.hpp"
#include "frontend/tree/ast_queries.hpp"
#include "frontend/tree/node.hpp"

namespace ombrix {

struct AnalysisResult;

// A built-in call that calls the function value it is given (map, filter,
// reduce, find, and_then, map_err): its canonical name; "" for any other.
std::string fnArgBuiltin(const Node* call);

// A direct call of the function itself.
inline bool isSelfCall(const Node* fn, const Node* e) {
  return fn && e && e->kind() == nkCall && !e->callIsBuiltin() && e->nsPath().empty() &&
         e->callName() == fn->fnName();
}

// A call statement of fn itself in tail position.
inline bool isSelfCallStmt(const Node* fn, const Node* s) {
  return isSelfCall(fn, tailCallStmtCall(s));
}

// An array read as a value (a capture, a call through its name): the run
// stops there, as interpreted.
inline constexpr const char* kTsArrayValueFailure =
    "rt_fatal(\"can't read array value in scalar context\")";

// The type of an emitted TypeScript expression: a boxed value, number,
// string, boolean or the bigint that int and i64 variables hold.

struct TsExpr {
  std::string text;
  TsTy ty = tyVal;
  // An integer literal's digits when they fit 64 bits: an int store keeps
  // them exactly, whatever the double prints as.
  std::string intText = {};
  // A bigint read that may still be unset (a declared int global before its
  // declaration's store): the value itself, for text and boxed uses.
  std::string unset = {};
  // A sign over integer-literal arithmetic past 2^53: its value is the
  // exact integer of intText in every dialect (as an operand, its double).
  bool exact = false;
  // Integer-literal arithmetic some literal, step or result of which
  // reaches 2^53: in dorrik its value is intText even where that is small.
  bool hugeArith = false;
  // The bigint text of integer-literal arithmetic, what it gives as its
  // value where exact is set (as an operand it is still the double text):
  // the integer of a ?: among dorrik literal arithmetic, or past the 64-bit
  // range outside dorrik the overflow error a sign over it raises.
  std::string bigText = {};
  // A sign over a ?: the interpreter reads as a number: an integer store
  // takes that number saturated (NaN 0), not the overflow error.
  bool satInt = false;
  // Set on a parenthesised chain of + and - ('+') or of * and / ('*') that
  // chainArith wrote, with the text's length then: one more term of the
  // class joins it inside its parentheses.
  char chain = 0;
  size_t chainLen = 0;
  // Where the chain's last segment starts in the text, its count of terms
  // and the temporary that carries the segments before it ("" while none).
  size_t chainSeg = 0;
  size_t chainTerms = 0;
  std::string chainTmp = {};
  // A read of NR or FNR that may give kept text: the counter, which is the
  // number of that text too, for a use wanting a number.
  std::string keptNum = {};
  // int() of an integer quotient whose divisor is tested when it runs: a
  // bigint, or by 0 or -1 the float quotient's number.
  bool intQuot = false;
};

// The boxed read of NR or FNR, giving the text kept beside the counter.
std::string keptCounterRead(const std::string& name);

// A block-scoped variable (let, local, final): its TypeScript name, its
// declared type ("", "str", "float" or "int") and whether it holds an array.
struct TsLocal {
  std::string id;
  std::string type;
  bool array = false;
  // A declaration a freeze names: id + "_frozen" flags its slot.
  bool freezable = false;
  // A lambda's parameter: a scalar however unset, so a use of it as an
  // array is checked to hold a collection.
  bool lambdaParam = false;
  // What declareVar records: the type, the declared type expression and
  // the TypeScript type text ("": the type's own).
  TsTy ty = tyVal;
  TypeExprRef pt = {};
  std::string tsType = {};
};

bool isCollectionType(const std::string& type);
// An integer's decimal digits without leading zeros, which a bigint literal
// may not have, and the TypeScript bigint literal of them.
std::string intDigits(const std::string& digits);
std::string bigintLiteral(const std::string& digits);
// An integer literal from 2^53 to 2^64 - 1 as the numeric text of its
// digits, which a u64 binds whole; "" for any other node.
std::string u64LiteralText(const Node* n);
// The bounds of a narrow integer type (i8 .. u32) as literals; null for others.
struct NarrowRange {
  const char* lo;
  const char* hi;
};
const NarrowRange* narrowRange(const std::string& type);
// A struct field type whose field holds a 64-bit integer, whatever its width.
bool isIntFieldType(const std::string& type);
// Option[...] and Result[...] check nothing at run time: they hold any value;
// the front end checks the shape of a Vec[...] where it is stored.
bool isUncheckedType(const TypeExpr* t);
// The AWK special variables (ENVIRON and ARGV among them).
bool isSpecialVar(const std::string& n);
std::string structTypeIdent(const std::string& name);

// Sets a depth for one emission and puts the old one back.
struct DoubleCtxScope {
  int& depth;
  int saved;
  DoubleCtxScope(int& d, int v) : depth(d), saved(d) { depth = v; }
  ~DoubleCtxScope() { depth = saved; }
  DoubleCtxScope(const DoubleCtxScope&) = delete;
  DoubleCtxScope& operator=(const DoubleCtxScope&) = delete;
};

struct TsEmitter {
  const Node* program = nullptr;
  const AnalysisResult& analysis;
  // Which Dict, List or Set parameters a call leaving them out binds an
  // empty Dict, per function.
  LeftOutColls leftOutColls;
  std::string host;
  Dialect dialect = dlCommon2024;
  // Above 0 where integer arithmetic is computed in doubles (a store into an
  // untyped variable, a built-in's arguments), as the interpreter does.
  int doubleCtx = 0;
  // Some hatch is lowered: the run ends with the tasks' check.
  bool hatches = false;
  // Some hatch is a coop one: the whole run is coroutines.
  bool coop = false;
  // The program hatches functions on threads: a Close may join one, and
  // waits as a receive does.
  bool threadJoins = false;
  // Some channel is made: a receive on it that could never complete ends
  // the run as a deadlock.
  bool channels = false;
  // Actor namespaces by their dotted path.
  std::map<std::string, const Node*> actors;
  // Names declared extern: a module has no C library to call into.
  std::set<std::string> externs;
  // Inside an actor's code, which runs synchronously: nothing there waits.
  bool syncCode = false;
  // The function being written; null in rule code.
  const Node* curFn = nullptr;
  // The rule being written: a used module's start-up code runs under the
  // module's grant.
  const Node* curRule = nullptr;
  bool inMain = false;
  bool inEnd = false;
  // Inside a lambda's body: return leaves the lambda, next is thrown.
  int lambdaDepth = 0;
  // NR or FNR is assigned somewhere: their reads give the assigned value.
  bool assignsCounters = false;
  // Some getline may read the main input, past an operand setting NR or FNR.
  bool anyGetline = false;
  int indent = 0;
  int counter = 0;
  // The open frames, innermost last: each declares its temporaries.
  std::vector<TsOwner> owners;
  std::vector<std::string> hoisted;
  // The names of the top-level functions.
  std::set<std::string> fnNames;
  // The names code calling function values binds (lambdaCallerBoundNames).
  std::set<std::string> lambdaCallerBound;
  // Private functions of one name defined in two or more source files: the
  // files, in program order.
  TsPrivSrcs privSrcs;
  // Each function's definition by its key (fnKeyOf).
  std::map<std::string, const Node*> fns;
  // The key of the last definition of each name: where a call from a file
  // that defines no private function of that name goes.
  std::map<std::string, std::string> lastKeys;
  // Keys of the functions written async.
  std::set<std::string> yielders;
  // Calling a function value may wait: such calls are awaited, and every
  // function or lambda that makes one is async.
  bool invokeYields = false;
  // Whether the code under n waits itself (getline, getval, select, recv,
  // recv_timeout, Select). Lambdas inside are their own frames and do not
  // count.
  bool hasWaitPoint(const Node* n) const;
  // Whether the code under n calls a function of yielders; with invokeMode
  // also any call of a function value (an invoke, a call of a name that is
  // no function, struct or extern, a built-in that calls its argument).
  // Lambdas inside do not count.
  bool callsYielder(const Node* n, bool invokeMode) const;
  // Whether a lambda is written async: its body or defaults wait, or call
  // something that may.
  bool lambdaMayYield(const Node* lambda) const;
  // Signatures by function key.
  std::map<std::string, TsFnSig> infos;
  // Scratch types of the parameters and locals of the function whose
  // signature is being inferred.
  TsTyTable preTys;
  // Variables known to hold a struct: the struct's name. A plain store of a
  // constructor call records it, any other plain store forgets it.
  std::map<std::string, std::string> knownTags;
  void noteKnownTag(const Node* assign);
  // Variable keys (function key, a tab, the name; a global's key has no
  // function key) of the variables that hold associative arrays.
  std::set<std::string> arrays;
  // Globals typed other than boxed.
  std::map<std::string, TsTy> globalTys;
  // Enums whose first member names a struct.
  std::set<std::string> payloadEnums;
  // A function definition's key, and the key of the function a call at
  // `at` reaches (null `at`: the last function of the name).
  std::string fnKey(const Node* def) const;
  std::string calleeKey(const std::string& name, const Node* at) const;
  // The definition behind a call's name; null if none.
  const Node* calleeDef(const std::string& name, const Node* at) const;
  // Whether a call of a struct's name builds the struct: a function of that
  // name returning an integer or bool takes the call instead.
  bool buildsStruct(const Node* call) const;
  // The TypeScript name of a user function: a private one of a name that
  // several files define carries its file's hash.
  std::string tsFnName(const Node* def) const;
  // The inout parameter positions of the function with this key.
  const std::vector<size_t>& inoutOf(const std::string& key) const;
  std::set<std::string> globals;
  std::set<std::string> arrayGlobals;
  std::map<std::string, const Node*> structs;
  // Some call builds a struct by MakeStruct, whose slots take other
  // positions' kinds.
  bool makesStructs = false;
  // The program implements an operator: struct operands dispatch to it.
  bool operatorImpls = false;
  // Trait names: a parameter of a trait type holds what it is given.
  std::set<std::string> traits;
  // Per function key, the parameters bound to the caller's variable (alias,
  // borrow, and inout where the callee may see the variable by another
  // name): each is a reference, read and written through `.v`, made by
  // the call with the prelude function named here ("" for no reference).
  std::map<std::string, std::vector<std::string>> refParams;
  // The mode a call gives the reference for parameter i of fn: "rt_alias",
  // "rt_ref", or "" when the parameter is no reference.
  std::string refMaker(const std::string& fn, size_t i) const;
  // Globals the interpreter holds as doubles (see noteFloatGlobals).
  std::set<std::string> floatGlobals;
  // The specials keeping text (FS, OFS, ...) a store may give a value other
  // than a plain text: read from RT.<name>_HELD, stored through rt_hold.
  std::set<std::string> heldTexts;
  // Globals given a type where they are first assigned (`x: int = 1`).
  std::map<std::string, std::string> globalTypes;
  // Declared int globals some read may reach before their declaration's
  // store runs: they start unset.
  std::set<std::string> unsetInts;
  // Names a freeze names: a store to such a global or block-scoped local
  // checks that its slot is not frozen.
  std::set<std::string> frozenGlobals;
  // Per function key, the parameters a freeze names (or that are given on to a
  // reference parameter a freeze names).
  std::map<std::string, std::set<std::string>> frozenParams;
  // Whether a freeze may name fn's parameter name (the test above).
  bool paramFrozen(const std::string& fn, const std::string& name) const;
  // Some freeze or frozen declaration exists: a store through a reference
  // parameter checks the slot it stands for.
  bool anyFreeze = false;
  // The flag of the current function's parameter name when a freeze names
  // it and it holds its own value ("" otherwise: an array, a reference, a
  // name given twice, or one a declaration hides).
  std::string frozenParamFlag(const std::string& name) const;
  // Whether name is the current function's parameter bound to the caller's
  // variable (read and written through a reference).
  bool isRefParam(const std::string& name) const;
  // The slot closure a reference made for the variable name is given, so
  // that a freeze through it freezes the variable ("" when it has no flag).
  std::string slotOf(const std::string& name) const;
  // Block scopes, innermost last, and the statements after the one being
  // written in the innermost block (a declaration looks ahead in them).
  std::vector<std::map<std::string, TsLocal>> scopes;
  const NodeList* restStmts = nullptr;
  size_t restFrom = 0;
  // What a statement list tells its declarations, found in one pass over
  // the list when a declaration first asks: the last statement that stores
  // into each name, the last that stores what is not sure to be a number,
  // and not sure to be a string, and the first that mentions it. A list's
  // facts go when its statements are written (ListFactsScope).
  struct ListFacts {
    std::unordered_map<std::string, size_t> lastWrite, lastNotNum, lastNotStr, firstMention;
  };
  std::unordered_map<const NodeList*, ListFacts> listFacts;
  const ListFacts& factsOf(const NodeList& list);
  struct ListFactsScope {
    TsEmitter& st;
    const NodeList& list;
    ~ListFactsScope() { st.listFacts.erase(&list); }
  };
  // A C-style for's declaring head looks ahead in the loop's condition,
  // step and body.
  const Node* forHeadDecl = nullptr;
  const NodeList* forHeadRest = nullptr;
  // A declaration that is a whole body is declared in front of the
  // statement of the nearest enclosing list, in that list's scope, at its
  // indentation (hoistDeclBody): pendingPre holds its text until then.
  std::string pendingPre;
  size_t listScopes = 0;
  int listIndent = 0;
  bool hoistingDecl = false;
  // The declarations hoistDeclBody leaves as bodies: they store, declaring nothing.
  std::set<const Node*> bodyDeclStores;

  explicit TsEmitter(const AnalysisResult& a) : analysis(a) {}

  [[noreturn]] void tsErr(const std::string& what, const Node* n) const;
  std::string tsIndent() const { return std::string(size_t(indent) * 2, ' '); }
  std::string freshTsTemp();
  bool refusedAfterValue(const std::string& name, BindingPlace where) const;
  // The check a store into the variable name makes while it may be frozen
  // ("" when it has no flag), and whether the interpreter makes it before
  // the right side runs (a binding it holds natively) rather than after.
  std::string frozenCheck(const std::string& name) const;
  bool frozenRefusedFirst(const std::string& name) const;
  // The check made first for a variable target that is so refused, else "".
  std::string frozenCheckFirst(const Node* target) const;

  // Names.
  std::string globalIdent(const std::string& name) const;
  // A program that hatches keeps its globals in a context object, one per
  // task, so that each hatched task starts on fresh ones.
  bool taskGlobals = false;
  // `await x` as an expression; with task globals, the awaiting code's
  // context is current again when it goes on.
  // `bare`: as the whole right side of an assignment.
  std::string awaited(const std::string& x, bool bare = false) const;
  // A store that keeps the value as it is, whatever the variable's declared
  // type: a declared str or float variable (u64 and uint too) takes what a
  // reference parameter it was lent stores, a float one the text of sub.
  bool storeAsGiven = false;
  bool lendsAsGiven(const Node* a) const;
  bool keepsGivenText(const Node* a) const;
  // The fit a variable lends a reference parameter (rt_ref_fit's code, or
  // the parameter's own that it passes on); "" for none.
  std::string lentFit(const Node* a) const;
  std::string fnIdent(const std::string& name) const;
  std::string frozenFlag(const std::string& name) const;
  bool isLocal(const std::string& name) const;
  bool namesEnclosingArray(const Node* lam, std::set<std::string> bound) const;
  const TsLocal* scoped(const std::string& name) const;
  std::string localIdent(const std::string& name) const;
  std::string declaredType(const std::string& name) const;
  // A function's declared parameter or result type as stores convert to
  // it: "" for none and for a type parameter's, a trait's, an Option's or a
  // Result's, which hold what they are given.
  std::string fnTypeName(const Node* fn, const TypeExpr* t) const;
  std::string intParamType(const std::string& name) const;
  // Outside dorrik a declared int, i64 or bool result that is such a chain
  // is the int64 the interpreter computes for it: its bigint text.
  bool isIntReturnChain(const Node* e) const;
  std::string intReturnChainText(const Node* e);
  std::string declaredResult(const Node* ret, const Node* v, const std::string& type);
  std::string chainIntType(const Node* n) const;
  std::string narrowParamType(const std::string& name) const;
  std::string narrowVarType(const std::string& name) const;
  std::string paramTypeName(const std::string& name) const;
  const TypeExpr* paramType(const std::string& name) const;
  // With wrapInt an int or i64 past the 64-bit range wraps to the lowest
  // integer, as under the overflow pragma.
  std::string coerce(const std::string& type, const TsExpr& e, const Node* at,
                     bool wrapInt = false) const;
  // What a bare return or the end of the body gives for a declared result:
  // an integer or boolean type's zero, else the unset value.
  static std::string bareResult(const std::string& type);
  std::string whereOf(const Node* at) const;
  std::string toWidth(const std::string& x, const NarrowRange& r, const Node* at) const;
  std::string intFit(const std::string& v, const std::string& type, const Node* at) const;
  std::string i64Op(char op, const std::string& a, const std::string& b, const Node* at) const;
  std::string intTypeOf(const Node* n) const;
  // int()'s operand as int64 arithmetic over declared 64-bit integers and
  // signed digit literals: its bigint text in out; false for any other.
  bool signedStepsText(const Node* d, std::string& out);
  // The integer type a user function's call computes in: its declared
  // integer result's (a bool one's as an int), else empty.
  std::string callIntType(const Node* call) const;
  // Whether the expression reads a declared int or i64 parameter (dorrik).
  bool readsIntParam(const Node* e) const;
  std::string emitTsDecl(const Node* n);
  // Calls fn with each name the tree stores into, as a write the walk finds
  // or through a reference a call makes to it or a select binds, and the
  // kind the stored value is sure to have (a number or a string), if any.
  void forEachStore(const Node* root,
                    const std::function<void(const std::string&, std::optional<TsTy>)>& fn) const;
  // Whether the statements store into name, and whether every store keeps
  // a number, or a string.
  struct LaterStores {
    bool any = false, keepsNum = true, keepsStr = true;
  };
  LaterStores laterStores(const NodeList& stmts, const std::string& name) const;
  // A let taken from a call with inout parameters, as a destructuring of
  // the call's values into the let (id) and the arguments' variables:
  // "[id, targets] = call;", or "" where that shape does not fit.
  std::string inoutDeclInit(const Node* init, const std::string& id, const std::string& typeText);
  // A declared number's value checked where it runs, or "".
  std::string checkedNumber(const Node* decl, const TsExpr& e) const;
  std::string emitTsStatic(const Node* n);
  std::string typedCollection(const std::string& value, const TypeExpr* type, TypeMode mode,
                              const Node* at) const;
  bool isArrayName(const std::string& name) const;
  std::string arrayRef(const std::string& name, const Node* at);
  // A subscripted name that is no AWK array holds a collection value.
  bool holdsCollection(const std::string& name) const;
  bool holdsInt64(const std::string& name) const;
  bool isDictIntElem(const Node* x) const;
  // s.f off a variable where every struct declaring the field stores a
  // signed integer (none built by MakeStruct): its int64 as an operand, its
  // own value read alone.
  bool isIntFieldRead(const Node* x) const;
  std::string pathElemIntType(const Node* x) const;
  bool isIntPathRead(const Node* x) const;
  bool isInt64CollElem(const Node* x) const;
  std::string varRead(const std::string& name, const Node* at);
  // The value a subscript, `in` or for-in uses as a collection.
  std::string collRead(const std::string& name, const Node* at);
  std::string collCheckFirst(const std::string& name, const Node* at);
  std::string collKey(const NodeList& indices);
  std::string collKeys(const NodeList& indices);
  std::string shared(const Node* src, const TsExpr& e) const;
  // Whether src's value is a handle no other holder has, which a store takes
  // without sharing it again.
  // A returned variable whose binding ends with the call (the function's
  // let or a parameter it holds itself): its handle leaves unshared.
  bool returnsOwnLocal(const Node* v) const;
  bool ownHandle(const Node* src) const;
  // A stored, returned or subscripting value of dorrik integer-literal
  // arithmetic past 2^53: its exact 64-bit integer instead of the double.
  TsExpr exactInt(const Node* src, const TsExpr& e) const;
  TsExpr emitCollectionLit(const Node* n);
  std::string emitLitPart(const Node* e);
  // Function values.
  TsExpr emitTsLambda(const Node* n);
  TsExpr fnValue(const std::string& name, const Node* at);
  TsExpr invoke(const std::string& callee, const NodeList& args, const StrList& argNames,
                const Node* at);
  // Structs.
  TsExpr emitStructCtor(const Node* call);
  std::string fieldType(const std::string& field, const Node* at) const;
  std::string fieldValue(const std::string& type, const TsExpr& v, const Node* at) const;
  // `op` marks the store of a compound operator or increment, which leaves a
  // field the struct lacks alone, frozen or not.
  std::string storeField(const std::string& obj, const std::string& field, const TsExpr& v,
                         const Node* at, bool op = false);

  // Expressions.
  TsExpr emitTsExpr(const Node* n);
  // Ranges, `?`, and the refusal of kinds left unexpanded.
  TsExpr emitTsExprMore(const Node* n);
  // What a remainder tree met: a remainder.
  struct RemTreeFacts {
    bool remainder = false;
  };
  bool intStepCompareInPlay() const;
  bool remIntTree(const Node* e, RemTreeFacts& facts, int depth) const;
  std::string remIntSteps(const Node* e);
  std::optional<TsExpr> remIntCompare(const Node* n);
  std::string tsToNum(const TsExpr& e) const;
  std::string tsToStr(const TsExpr& e) const;
  std::string tsToVal(const TsExpr& e) const;
  std::string tsToBool(const TsExpr& e) const;
  std::string tsOutStr(const TsExpr& e) const;
  // A printf or sprintf argument: an integer literal past 2^53 goes as its
  // exact 64-bit integer, as the interpreter formats it.
  std::string formatArg(const Node* a);
  // rt_sprintf of a non-empty printf or sprintf argument list: the format,
  // then the values, as call arguments.
  std::string sprintfCall(const NodeList& args);
  std::string cond(const Node* n) { return tsToBool(emitTsExpr(n)); }
  std::string emitTsSubscriptKey(const NodeList& indices);
  std::string regexOperand(const Node* n);
  TsExpr binaryOp(const Node* n, TsExpr l, const TsExpr& r);
  TsExpr chainArith(BinOp op, TsExpr l, const TsExpr& r);
  // Dorrik integer-literal arithmetic with a ?: operand, as one int64
  // computation ("" when some operand is no such arithmetic).
  std::string literalChoiceArith(const Node* n);
  // Arithmetic the interpreter computes as numbers (an operand of untyped
  // arithmetic, a sign over a ?:): every step a double, nothing trapping.
  TsExpr numExpr(const Node* n);
  bool typedArithWithin(const Node* n) const;
  bool mayHideIntType(const Node* n) const;
  bool computedAsNumbers(const Node* n) const;
  TsExpr overloaded(const Node* n, const TsExpr& l, const TsExpr& r);
  // The dispatch function of an operator ("add", "neg", ...), or "null".
  std::string operatorImpl(const std::string& op, const Node* at) const;
  // checked: a compound store or a step made the frozen check before its
  // right side, so the store makes none.
  TsExpr assignText(const Node* target, const std::string& valueText, TsTy ty, const Node* at,
                    bool checked = false);
  // Stores text read (getline, getval) or a for-in key: into a float
  // variable as given, anything else as assignText does.
  TsExpr assignReadText(const Node* target, const std::string& valueText, TsTy ty, const Node* at);
  TsExpr emitAssign(const Node* n);
  TsExpr emitIncDec(const Node* n);
  TsExpr call(const Node* n);
  TsExpr emitBuiltinCall(const Node* n);
  TsExpr emitLengthCall(const Node* n);
  TsExpr emitSubGsub(const Node* n);
  // A sub or gsub into a place: the place's set-up, the temporary that
  // takes the call's [text, count], the call and the store of the text.
  struct SubCallParts {
    std::string pre;
    std::string tmp;
    std::string call;
    std::string store;
  };
  SubCallParts subGsubParts(const Node* n);
  TsExpr emitUserCall(const Node* n);
  TsExpr callResult(const Node* call, const std::string& text) const;
  // A user call's arguments: what is evaluated first (arguments named out
  // of order, into temporaries), then per parameter its argument's text and
  // the index of that argument (-1 when none binds it).
  struct BoundArgs {
    std::string pre;
    std::vector<std::string> params;
    std::vector<int64_t> slots;
  };
  BoundArgs bindCallArgs(const Node* n, const Node* def);
  // A user call: what is evaluated first, the call's text (awaited when
  // the callee is async) and per parameter the index of its argument.
  struct UserCallParts {
    std::string pre;
    std::string call;
    std::vector<int64_t> slots;
  };
  UserCallParts buildUserCallArgs(const Node* n, const Node* def);
  // A parameter declared with a numeric type is typed so, "bigint" for the
  // 64-bit integers and "number" for floats and narrow widths ("" for any
  // other): its callers hand it the converted value.
  std::string numParamType(const Node* def, size_t i) const;
  // The value given for such a parameter, converted as it binds: text is
  // the value (of type ty) as a plain value, or its own text when ty is
  // bigint. Other parameters take text as it is.
  std::string numParamArg(const Node* def, size_t i, const std::string& text, TsTy ty) const;
  // In a function whose self tail calls loop: the loop's label.
  bool tailLoop = false;
  // Its self call statements in tail position loop as well (the function
  // returns no value, so the dropped result is the one of falling off).
  bool stmtTailLoop = false;
  std::string withInout(const std::string& result) const;
  // The current function's result tuple type when it has inout parameters.
  std::string inoutTupleType;
  // A function that returns no value has the result type void; a call whose
  // value is used reads it as the uninitialised value.
  bool returnsVoid(const Node* def) const;
  // The type a declared result always has as returned ("" for AwkVal): a
  // 64-bit integer is a bigint, a narrow width a number, and a float one a
  // number where no return leaves it unset.
  std::string typedResult(const Node* def) const;
  // An undeclared result the signature types as a number or a string: the
  // type the returns must give, and whether one gave another.
  TsTy inferredRet = tyVal;
  bool inferredRetMissed = false;
  // By function key, the functions written so far whose undeclared result
  // every return gave as a number or a string: their calls are typed so.
  // A call written before its function reads the value, which holds the
  // same number or string.
  std::map<std::string, TsTy> inferredResults;
  TsExpr emitGetline(const Node* n);
  TsExpr emitGetval(const Node* n);
  // A module's function whose `use` did not grant the capability (a bit of
  // the grant set) may not run a command.
  bool deniedHere(uint32_t capability) const;
  // The grant here narrows a capability to values (directories, hosts).
  bool narrowedHere() const;
  // A path argument under a grant narrowed to directories: checked to lie
  // inside one of them before the built-in uses it.
  std::string grantedPath(const std::string& path, const Node* at);
  std::set<uint32_t> grantDirs;
  TsExpr hatch(const Node* n);
  static std::string actorFactory(const std::string& name) {
    return "__actor_" + tsSafeIdent(name);
  }

  // Statements.
  void emitTsStmt(const Node* n, std::string& out);
  std::string tailCall(const Node* call);
  void emitTsBody(const Node* n, std::string& out, bool hoist = true);
  void emitTsListStmt(const NodeList& list, size_t i, std::string& out);
  NodeRef hoistDeclBody(const Node* decl);
  // A block statement: a case or collection-loop shape written back, else
  // its statements in braces.
  void emitTsBlock(const Node* n, std::string& out);
  // An expression as a statement, e the expression.
  void emitTsExprStmt(const Node* e, std::string& out);
  void emitTsIf(const Node* n, std::string& out);
  void emitTsForC(const Node* n, std::string& out);
  void emitTsForIn(const Node* n, std::string& out);
  // break, continue, next, nextfile, exit, return, assert and freeze.
  void emitTsControlStmt(const Node* n, std::string& out);
  void emitTsReturn(const Node* n, std::string& out);
  void emitTsDelete(const Node* n, std::string& out);
  void emitTsPrint(const Node* n, std::string& out);
  void emitTsPrintf(const Node* n, std::string& out);
  void emitTsWrite(const Node* target, const std::string& call, const std::string& text,
                   std::string& out);
  // The store of text (of type ty) into the variable name as one line.
  std::string emitTsAssignFrom(const std::string& name, const std::string& text, TsTy ty,
                               const Node* at);
  void emitTsSelect(const Node* n, std::string& out);
  // Code that waits (recv, select, getline, a call that may wait) is
  // awaited: only in a frame written async.
  void requireAsync(const std::string& what, const Node* n) const;
  // Whether some function hatched on a thread worker is written async.
  bool threadWorkerMayWait() const;
  bool emitTsCollectionLoop(const Node* n, std::string& out);
  void emitTsStmtList(const NodeList& list, std::string& out);
  // Case statements (ts_switch.cpp): false when the block is no case shape
  // that can be written back.
  bool switchBlock(const Node* n, std::string& out);
  std::pair<std::string, std::string> caseSubject(const std::string& caseValue, const Node* subject,
                                                  bool anyTyped);
  std::string emitTsCaseChain(const std::string& caseValue, const Node* subject,
                              const std::vector<CaseArm>& arms, bool anyTyped);
  std::string emitTsSwitch(const std::string& caseValue, const Node* subject,
                           const std::vector<CaseArm>& arms);
  std::string emitTsCaseArm(const CaseArm& arm, const std::string& caseValue,
                            const std::string& label, bool isLast);
  // The opening of the call that writes a print's text, up to the text.
  std::string emitTsOutput(const Node* target, RedirectKind rk, const Node* at);
};

// Fills the program facts of em (its program set): functions and their
// keys, structs, arrays, globals, async functions and the signatures.
void tsPrepass(TsEmitter& em);

}  // namespace ombrix
