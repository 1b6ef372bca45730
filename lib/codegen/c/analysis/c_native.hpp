// The native-form queries of the C emitter: which variables, arrays,
// expressions, statements and functions are written as plain C types
// instead of value handles. Callers ask these routines only; what each one
// proves can grow without touching them. A query that cannot prove the
// native form answers false (the boxed, general form), which is always
// correct.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "codegen/c/cemit_ctx.hpp"
#include "codegen/c/lower_ctx.hpp"

namespace ombrix {

// Scalars and lets.
bool isIntLet(std::string_view name, const AnalysisResult& analysis, const SlotMap& localSlots);
bool isInferredIntLet(std::string_view name, const AnalysisResult& analysis,
                      const SlotMap& localSlots);
bool isNativeStrLet(std::string_view name, const AnalysisResult& analysis,
                    const SlotMap& localSlots);
bool isDeclaredIntLet(std::string_view name, const AnalysisResult& analysis,
                      const SlotMap& localSlots);
bool isNativeNumLocal(std::string_view var, std::string_view fn, const AnalysisResult& analysis,
                      const SlotMap& localSlots);
// The boxed globals the record loop holds in C doubles (planned before the
// rules are written), the C lvalue of one while the rules are written, and
// main's declarations, loads before the first record and stores after the
// last.
void planRecordPromotions(const CEmitCtx& ctx);
std::string recordPromotedCName(std::string_view name, const SlotMap& varSlots);
std::string recordPromotedDecls(const CEmitCtx& ctx);
std::string recordPromotedLoads(const CEmitCtx& ctx);
std::string recordPromotedStores(const CEmitCtx& ctx);
bool isNativeNumGlobal(std::string_view name, const AnalysisResult& analysis,
                       const SlotMap& varSlots);
// The function locals (fnVarKey) whose unset value a read could show:
// they stay boxed (c_native_unset.cpp). unsetGlobals: the globals whose
// unset value can show, which a call may pass on; passedOut receives the
// parameters that only such a call leaves unset.
NameSet localsShowingUnset(const Node* program, const AnalysisResult& analysis,
                           const NameSet& unsetGlobals, NameSet& passedOut);
// The same for numeric globals: names.
NameSet globalsShowingUnset(const Node* program, const AnalysisResult& analysis);
// Declared integer globals whose unset value could show before the
// declaration's store.
NameSet declaredIntsShowingUnset(const Node* program, const AnalysisResult& analysis);
// Such a global keeps its slot in step with its C variable, the reads
// that could show the unset value going through the slot, which starts
// unset, and so does one whose slot a reference may reach (refSlotIntGlobals):
// the statement that copies it after a store, or "" for any other name.
std::string intGlobalSync(std::string_view name, const SlotMap& varSlots);
// A store text of such a global followed by the copy, valued as the C
// variable; the store text alone for any other name.
std::string withIntGlobalSync(std::string_view name, const std::string& store,
                              const SlotMap& varSlots);
// The same for a store whose value is discarded (a statement, a loop head, the
// left of a comma): no trailing read, which the C compiler flags as unused.
std::string withIntGlobalSyncDiscarded(std::string_view name, const std::string& store,
                                       const SlotMap& varSlots);
// The variables (fnVarKey) and the functions whose value may be an exact
// 64-bit integer, which a C double would round (c_native_exact.cpp).
void collectExactIntNames(const Node* program, const FuncDefMap& userFuncDefs,
                          const AnalysisResult& analysis, NameSet& vars, NameSet& returns);
// The declared integer parameters that hold AWK values: outside dorrik a
// store gives them whatever number it computes (into awkIntParams).
void collectAwkIntParams(const FuncDefMap& userFuncDefs, NameSet& out);
// The parameters (fnVarKey) that some call binds to a value other than
// integer literals and variables added or subtracted, or that the body
// copies whole into a variable (into convertedParams).
void collectConvertedParams(const Node* program, const FuncDefMap& userFuncDefs, NameSet& out);
// Such a parameter of a width its slot binds exactly, or a bool.
bool isAwkIntParam(std::string_view fn, const Node* def, size_t index);
// A while or C-style for loop written with the boxed globals it may hold in
// C doubles promoted around it (c_native_promote.cpp); false when it holds
// none, and nothing was written.
bool emitLoopWithPromotedGlobals(const Node* n, LowerCtx& cx,
                                 void (*emitLoop)(const Node*, LowerCtx&));
// The exact C text of an integer literal from 2^53 up whose value the
// interpreter keeps as a 64-bit integer, else "" (it is a double).
std::string exactValueLiteral(const Node* n);
// An integer literal from 2^63 + 1 to 2^64 - 1, whose digits the interpreter
// keeps as the unsigned integer a u64 binds, as a C unsigned constant; else "".
std::string unsignedWideLiteral(const Node* n);
// An integer literal from 2^53 to 2^64 - 1 as the C constant a u64 binds,
// every digit kept (a double rounds those just below 2^63 up to it); "" else.
std::string u64LiteralDigits(const Node* n);
// Either of the two: a literal the interpreter keeps exactly, which a C
// double would round.
bool isHugeExactInt(const Node* n);
// int() of a quotient of two integer literals whose result the interpreter
// keeps exactly from 2^53 up (its exact integer division), as the C text of
// that integer, else "". Only where the value is shown: arithmetic on it
// still computes in doubles.
std::string foldedExactIntDiv(const Node* n);
// That quotient, when int() of two integer literals gives one.
bool intDivOfLiterals(const Node* n, long long& q);
// A numeric let type the interpreter binds as a plain float (u64, uint,
// byte and the float types): its value is taken as a number, unconverted.
bool isFloatHeldLetType(const TypeExpr* t);
// Notes the program's declared floats and refuses the stores into boxed
// ones that compiled code would not convert.
void checkFloatBindings(const Node* program, const AnalysisResult& analysis);
// Whether a variable as named where cx emits is declared f32, and the C
// value `e` as such a variable takes it: rounded to single precision.
bool isF32Store(std::string_view name, const LowerCtx& cx);
std::string fitF32Store(std::string_view name, const LowerCtx& cx, const std::string& e);
// The stores the program makes into a variable named `name` (see
// storeCounts), counted before emission.
uint32_t storesInto(std::string_view name);
// A global the interpreter's value analyses hold as a number (a native
// float there) unless a name=value operand or -v names it.
bool interpHoldsGlobalAsNumber(const std::string& name, const AnalysisResult& analysis);
// The declarations of the operand flags that stores registered, with
// their test, and the lines of main that set them (c_expr_assign.cpp).
std::string operandFlagSection();
std::string operandFlagInits();
// Whether some function declares an integer or bool parameter.
bool declaresIntParams(const AnalysisResult& analysis);
// Parameters.
bool isIntParam(std::string_view fn, size_t index, const AnalysisResult& analysis);
bool isDeclaredIntParam(std::string_view fn, size_t index, const AnalysisResult& analysis);
bool isInferredIntParam(std::string_view fn, std::string_view param,
                        const AnalysisResult& analysis);
bool isIntParamVar(std::string_view fn, std::string_view var, const AnalysisResult& analysis,
                   const SlotMap& localSlots);
bool isInferredIntLocal(std::string_view fn, std::string_view var, const AnalysisResult& analysis);
// Functions.
bool isNativeFunc(std::string_view name);
// Whether a loop's iterations begin by releasing the value handles of the
// one before.
bool loopResetsValues(bool allNative, const LowerCtx& cx);
bool isNativeIntFunc(std::string_view name, const AnalysisResult& analysis);
// A call of a user function that yields a declared integer or bool result,
// native or boxed.
bool isDeclaredIntCall(std::string_view name, const AnalysisResult& analysis);
bool poolArraysOn();
// Arrays.
bool isNumArrayVar(std::string_view var, std::string_view fn, const AnalysisResult& analysis,
                   const SlotMap& localSlots);
bool isRawReadIntArray(std::string_view var, std::string_view fn, const AnalysisResult& analysis,
                       const SlotMap& localSlots);
bool isRawWriteIntArray(std::string_view var, std::string_view fn, const AnalysisResult& analysis,
                        const SlotMap& localSlots);
bool isIntArrayVar(std::string_view var, std::string_view fn, const AnalysisResult& analysis);
bool isU8ArrayVar(std::string_view var, std::string_view fn, const AnalysisResult& analysis,
                  const SlotMap& localSlots);
bool isNativeIntArray(std::string_view var, std::string_view fn, const AnalysisResult& analysis,
                      const SlotMap& localSlots);
bool isNativeArrayRead(const Node* node, const LowerCtx& cx);
// Typed dictionaries and lists: type names, "" when untyped.
std::pair<std::string, std::string> nativeMapTypes(std::string_view arr, std::string_view fn,
                                                   const AnalysisResult& analysis);
std::string nativeListElemType(std::string_view var, std::string_view fn,
                               const AnalysisResult& analysis);
// Fills dictTypes, listTypes and collectionVars from the program's
// annotations (c_native_types.cpp).
void cgenCollectDeclTypes(const Node* program);
bool isIntDictKeyType(std::string_view typeName);
bool isIntDictValueType(std::string_view typeName);
// Operators defined by trait impls ("__trait_dispatch_" + operator).
bool hasTraitDispatchOp(BinOp op, const AnalysisResult& analysis);
// Whether binary node n goes through an operator implementation.
bool dispatchesOperator(const Node* n, const AnalysisResult& analysis);
bool hasTraitDispatchUnary(UnOp op, const AnalysisResult& analysis);
// The same where it is emitted: an operand typed as an integer is never a
// struct, so integer arithmetic, a sign over it and a comparison of two
// integers compute exactly beside an implementation too, as interpreted.
bool dispatchesOperatorAt(const Node* n, const LowerCtx& cx);
bool dispatchesUnaryAt(const Node* n, const LowerCtx& cx);
// Whether the program implements any operator: its binary operators then
// take the left operand as a value first.
bool hasOperatorImpls(const AnalysisResult& analysis);
// Slots.
void registerLetSlots(const Node* node, SlotMap& localSlots);
int64_t strSeqIndex(const std::vector<std::string>& seq, std::string_view s);

// Struct fields: float (f32, f64, float), int (i8 .. u64, int, uint, byte),
// str, or boxed.
enum FieldReprKind : uint8_t { frFloat = 0, frInt = 1, frStr = 2, frBoxed = 3 };
struct FieldRepr {
  FieldReprKind kind = frBoxed;
  std::string typeName;
};
FieldRepr structFieldRepr(std::string_view structName, std::string_view field);
// The struct locals of a body replaced by C scalars: local name -> struct type.
// `node` is a function definition (its parameters are never replaced) or
// any other body (c_native_structs.cpp).
OrderedTable<std::string> scalarReplacedStructs(const Node* node, std::string_view fn,
                                                const SlotMap& localSlots);
// The C variables of structLocals' fields, declared at the function's top.
std::string cgenScalarStructDecls(const SlotMap& localSlots);

// Expressions.
// The type names a call or coercion narrows or widens to natively.
bool isNativeCastName(std::string_view name);
// The AWK built-ins whose result is a double in the interpreter too.
bool isDoubleResultBuiltin(std::string_view name);
bool isNativeNumExpr(const Node* e, const LowerCtx& cx);
// Whether a read of v here may give the text an operand or -v gave NR or
// FNR: everywhere but a record rule of a program without getline, which
// runs after the record read has moved the counter on. Such a read is a
// value; a read wanting a number still takes the counter.
bool counterMayKeepText(std::string_view v, const LowerCtx& cx);
// A one-key read of a Dict whose elements are integers (str or integer
// keys): natively a number, though an absent key is the uninitialised value.
bool isTypedIntDictRead(const Node* e, const LowerCtx& cx);
// An element assignment that goes through the typed numeric entries: one
// native-number subscript of a numeric array, and a value that is a double
// in the interpreter too (compound operators always compute one).
bool isTypedNumElemStore(const Node* assign, LowerCtx& cx);
// get_path(c, k) of a List or Dict variable whose elements are integers.
bool isIntElementPathRead(const Node* e, std::string_view fn, const AnalysisResult& analysis);
// A struct field read off a variable where every struct declaring the
// field stores a signed integer: a 64-bit integer, whatever its width (a
// narrow field keeps what it is given).
bool isSignedIntFieldRead(const Node* e, std::string_view fn, const AnalysisResult& analysis,
                          const SlotMap& localSlots);
bool isNativeIntExpr(const Node* e, std::string_view fn, const AnalysisResult& analysis,
                     const SlotMap& localSlots);
// The same typing of an operand, whose value is never read whole: a
// declared integer global counts whatever its slot holds.
bool isIntTypedOperand(const Node* e, std::string_view fn, const AnalysisResult& analysis,
                       const SlotMap& localSlots);
// A variable the interpreter computes over as an integer when it is an
// operand: a declared integer (an inferred one computes in doubles).
bool isIntOperandVar(const Node* v, std::string_view fn, const AnalysisResult& analysis,
                     const SlotMap& localSlots);
// isNativeIntExpr of each link of a left spine (each the left operand of
// the one before), in one pass from the lowest.
std::vector<bool> intTypedLinks(const std::vector<const Node*>& links, std::string_view fn,
                                const AnalysisResult& analysis, const SlotMap& localSlots);
bool isIntValuedExpr(const Node* e, std::string_view fn, const AnalysisResult& analysis,
                     const SlotMap& localSlots);
bool isSimpleOperand(const Node* e);
bool isNativeKeyPair(const NodeList& indices, const LowerCtx& cx);
bool isNumArrayReadNativeIndex(const Node* e, const LowerCtx& cx);
struct BoxedSlot {
  bool found = false;
  bool isLocal = false;
  int slot = 0;
};
BoxedSlot boxedScalarSlotOf(const Node* e, std::string_view fn, const AnalysisResult& analysis,
                            const SlotMap& varSlots, const SlotMap& localSlots);
bool hasSideEffects(const Node* e);
bool isPureNativeDoubleExpr(const Node* e, const LowerCtx& cx);
// A comparison of a boxed scalar slot with a native double.
struct DoubleSlotCompare {
  bool matched = false;
  BoxedSlot slot;
  const Node* expr = nullptr;
  int op = 0;  // 0 lt, 1 le, 2 gt, 3 ge, 4 eq, 5 ne
};
DoubleSlotCompare matchDoubleSlotCompare(const Node* e, const LowerCtx& cx);
bool isNativeLoopExpr(const Node* e, const LowerCtx& cx);

// Statements.
bool isNativeStmt(const Node* stmt, const LowerCtx& cx, bool allowReturn, bool inLoop);
bool isNativeExprStmt(const Node* e, const LowerCtx& cx);
bool isNativeValueExpr(const Node* e, const LowerCtx& cx);
bool isPlainIntExpr(const Node* e, const LowerCtx& cx);
bool isNativeStructInit(std::string_view var, const Node* value, const LowerCtx& cx);
bool declareBlockLets(const NodeList& decls, SlotMap& localSlots, std::string_view fn,
                      const AnalysisResult& analysis);
bool endsInReturnWithoutJumps(const Node* stmt);

// A function that stays in the general form whatever its body holds.
bool staysBoxedFunc(const std::string& fn, const Node* def, const AnalysisResult& analysis);
// Native function selection: the numeric-result set and the no-result set.
std::pair<NameSet, NameSet> selectNativeFuncs(const FuncDefMap& userFuncDefs,
                                              const AnalysisResult& analysis,
                                              const SlotMap& varSlots, const SlotMap& arrSlots);

// Raw read and write sets of a body.
// Arrays that functions the body calls may reach are left out of both.
NameSet rawReadArraysOf(const Node* body, std::string_view fn, const AnalysisResult& analysis,
                        const SlotMap& localSlots, const FuncDefMap& userFuncDefs);
NameSet rawWriteArraysOf(const Node* body, std::string_view fn, const FuncDefMap& userFuncDefs,
                         const AnalysisResult& analysis, const SlotMap& localSlots,
                         const SlotMap& varSlots, const SlotMap& arrSlots);
// Numbers and variables joined by arithmetic and signs; with withChoices, a
// ?: whose branches are such expressions too (its condition may be anything).
bool isPureArithExpr(const Node* e, bool withChoices = false);
// Integer literals joined by + - * (and % by a non-zero literal): what a
// declared integer takes computed in 64 bits, in every dialect.
bool isLiteralIntArith(const Node* e);
// A sign over integer-literal arithmetic (-(2 * 3)): an exact integer value
// in every dialect.
bool isSignedLiteralIntArith(const Node* e);
// A variable held as a native 64-bit integer where it is read or stored: a
// declared integer global, an integer parameter, or an integer let the
// lambda being emitted does not capture.
// Integer literals and integer variables (one at least) under signs, +, -,
// * and %, no operator implementation taking part: arithmetic whose value
// the interpreter gives as an integer, never -0.
bool isIntArithOverInts(const Node* e, std::string_view fn, const AnalysisResult& analysis,
                        const SlotMap& localSlots);
// A global declared with an integer type (not only inferred one) is in the
// program: the integer rules of declared types are in play.
bool hasDeclaredIntGlobals(const AnalysisResult& analysis);
bool isHeldAsIntVar(const std::string& v, std::string_view fn, const AnalysisResult& analysis,
                    const SlotMap& localSlots);
// ++ or -- of a variable held as a native 64-bit integer, under dorrik,
// whose value is then that integer.
bool isNativeIntIncr(const Node* e, std::string_view fn, const AnalysisResult& analysis,
                     const SlotMap& localSlots);
// The raw sets of the rule section (BEGIN, the record rules and END, which
// main runs) and the lines that declare and load main's hoisted locals.
struct RuleSectionRaw {
  NameSet reads;
  NameSet writes;
  std::string decls;
};
RuleSectionRaw ruleSectionRawSets(const CEmitCtx& ctx);
// The rule section's hoisted pointer declarations: the read set, then the
// write set.
std::vector<std::string> cgenHoistedArrayDecls(const std::string& indent, const NameSet& reads,
                                               const NameSet& writes, const SlotMap& arrSlots);

// Global integer inference.
bool cemitIntInferOn();
void inferGlobalIntSlots(AnalysisResult& analysis);
// An inferred one stays as it was where a lambda names it, a freeze may
// reach it or a call is given it (a reference parameter reaches globals
// through their slots).
void dropUnsafeInferredInts(const Node* program, AnalysisResult& analysis);
// Every let declared bool is held as an integer, as the interpreter holds it.
void holdBoolLetsAsInts(const Node* program, AnalysisResult& analysis);

}  // namespace ombrix
