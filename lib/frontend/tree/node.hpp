// The syntax tree node: a common header plus an owned payload, one struct
// per field layout. Typed accessors check the kind so that a stage reading a
// field of another kind stops at once instead of reading foreign memory.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "frontend/tree/syntax_records.hpp"
#include "runtime/value/rt_object.hpp"

namespace ombrix {

// A programming error of the front end: a field read on a node of a kind
// that does not have it. No user input makes a correct front end raise it.
class NodeDefect : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

// Errors of the tree module that callers may report (an invalid request to
// a constructor).
class TreeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A cache slot that the interpreter writes into a shared tree while other
// threads may read it: relaxed atomics, yet copyable like a plain field.
template <class T>
class CacheCell {
 public:
  CacheCell() noexcept = default;
  CacheCell(T v) noexcept : v_(v) {}
  CacheCell(const CacheCell& o) noexcept : v_(o.load()) {}
  CacheCell& operator=(const CacheCell& o) noexcept {
    store(o.load());
    return *this;
  }
  CacheCell& operator=(T v) noexcept {
    store(v);
    return *this;
  }
  operator T() const noexcept { return load(); }
  T load() const noexcept { return v_.load(std::memory_order_relaxed); }
  void store(T v) noexcept { v_.store(v, std::memory_order_relaxed); }
  // For a slot that publishes other fields filled before it.
  T loadAcquire() const noexcept { return v_.load(std::memory_order_acquire); }
  void storeRelease(T v) noexcept { v_.store(v, std::memory_order_release); }

 private:
  std::atomic<T> v_{};
};

// A runtime object the interpreter derives from a node once and keeps with
// it (a regex literal's compiled pattern): holds one reference, set once by
// whichever thread gets there first. A copied node starts without it.
class ObjectCache {
 public:
  ObjectCache() noexcept = default;
  ObjectCache(const ObjectCache&) noexcept {}
  ObjectCache& operator=(const ObjectCache&) noexcept { return *this; }
  ~ObjectCache() {
    if (RtObject* o = p_.load(std::memory_order_relaxed)) o->release();
  }
  RtObject* get() const noexcept { return p_.load(std::memory_order_acquire); }
  // Keeps o (a reference is taken) unless another object came first; returns
  // the one kept.
  RtObject* install(RtObject* o) noexcept {
    RtObject* expected = nullptr;
    o->retain();
    if (p_.compare_exchange_strong(expected, o, std::memory_order_acq_rel)) return o;
    o->release();
    return expected;
  }

 private:
  std::atomic<RtObject*> p_{nullptr};
};

struct SelectGuard {
  SelectGuardKind sgKind = sgkRecv;
  NodeRef sgChan;
  NodeRef sgValue;
  std::string sgBind;
  NodeRef sgBlock;
  int64_t sgLine = 0;
  int64_t sgCol = 0;
};

// One payload layout per distinct field set; kinds that share fields share
// a layout (nkLet/nkLocal/nkStatic, the four increments).
enum NodeLayout : uint8_t {
  lyNone,
  lyProgram,
  lyFunctionDef,
  lyExternDef,
  lyExport,
  lyMacroDef,
  lyMacroUndef,
  lyCompileIf,
  lyMacroError,
  lyMacroRequireEnv,
  lyMacroPragma,
  lyTypeExhaustive,
  lyStructDef,
  lyEnumDef,
  lyTraitDef,
  lyImplDef,
  lyNamespaceActor,
  lyRule,
  lyPatBegin,
  lyPatSignal,
  lyPatHatch,
  lyPatExpr,
  lyPatRange,
  lyBlock,
  lyDecl,
  lyExprStmt,
  lyPrint,
  lyPrintf,
  lyIf,
  lyWhile,
  lyDoWhile,
  lyForC,
  lyForIn,
  lyExit,
  lyAssert,
  lyReturn,
  lyDelete,
  lyFreeze,
  lyRegisterPatterns,
  lySelect,
  lyComptime,
  lyQuote,
  lyMacroInvoke,
  lyUnquote,
  lyNumber,
  lyString,
  lyRegex,
  lyVar,
  lyField,
  lyIndex,
  lyBinary,
  lyConcat,
  lyUnary,
  lyIncr,
  lyAssign,
  lyTernary,
  lyRange,
  lyMatch,
  lyIn,
  lyCall,
  lyGetline,
  lyGetval,
  lyLambda,
  lyInvoke,
  lyCollectionLit,
  lyCoerce,
  lyFieldAccess,
  lyHatch,
  lySlice,
  lyTry,
  lyCount
};

inline constexpr NodeLayout kKindLayout[kNodeKindCount] = {
    lyProgram,
    lyFunctionDef,
    lyExternDef,
    lyExport,
    lyMacroDef,
    lyMacroUndef,
    lyCompileIf,
    lyMacroError,
    lyMacroRequireEnv,
    lyNone /* nkMacroDnl */,
    lyMacroPragma,
    lyTypeExhaustive,
    lyStructDef,
    lyEnumDef,
    lyTraitDef,
    lyImplDef,
    lyNamespaceActor,
    lyRule,
    lyPatBegin,
    lyNone /* nkPatEnd */,
    lyPatSignal,
    lyPatHatch,
    lyNone /* nkPatAlways */,
    lyPatExpr,
    lyPatRange,
    lyBlock,
    lyDecl,
    lyDecl,
    lyDecl,
    lyExprStmt,
    lyPrint,
    lyPrintf,
    lyIf,
    lyWhile,
    lyDoWhile,
    lyForC,
    lyForIn,
    lyNone,
    lyNone,
    lyNone,
    lyNone /* nkBreak .. nkNextfile */,
    lyExit,
    lyAssert,
    lyReturn,
    lyDelete,
    lyFreeze,
    lyRegisterPatterns,
    lySelect,
    lyComptime,
    lyQuote,
    lyMacroInvoke,
    lyUnquote,
    lyNumber,
    lyString,
    lyRegex,
    lyVar,
    lyField,
    lyIndex,
    lyBinary,
    lyConcat,
    lyUnary,
    lyIncr,
    lyIncr,
    lyIncr,
    lyIncr,
    lyAssign,
    lyTernary,
    lyRange,
    lyMatch,
    lyIn,
    lyCall,
    lyGetline,
    lyGetval,
    lyLambda,
    lyInvoke,
    lyCollectionLit,
    lyCoerce,
    lyFieldAccess,
    lyHatch,
    lySlice,
    lyTry,
};

static_assert(kKindLayout[nkRule] == lyRule && kKindLayout[nkSelect] == lySelect &&
                  kKindLayout[nkPostDecr] == lyIncr && kKindLayout[nkTry] == lyTry,
              "kind-to-layout table out of step with NodeKind");

inline NodeLayout layoutOfKind(NodeKind kind) noexcept {
  return kind < kNodeKindCount ? kKindLayout[kind] : lyNone;
}

#define OMBRIX_LAYOUT(L) static constexpr NodeLayout layout = L

struct ProgramFields {
  OMBRIX_LAYOUT(lyProgram);
  NodeList items;
  std::vector<CompileWarning> compileWarnings;
  std::vector<ProgramDiagnostic> diagnostics;
  std::vector<LibraryDecl> libraries;
  StrList declaredTraitNames;
  NodeList traitMethodsForValidation;
};
struct FunctionDefFields {
  OMBRIX_LAYOUT(lyFunctionDef);
  std::string fnName;
  StrList fnParams;
  TypeList fnParamTypes;
  std::vector<ParamMode> fnParamModes;
  std::map<std::string, ParamMode> fnLocalIntents;
  uint32_t fnCapabilities = 0;
  bool fnCapabilityScoped = false;
  TypeExprRef fnRetType;
  NodeRef fnBody;
  bool exported = false;
  StrList fnNsRename;
  std::map<std::string, int64_t> fnParamIndex;
  BoolList fnIntParams;
  bool fnHasIntParams = false;
  // Parameters inference proved integer (no declaration), one bit each for
  // the first 64. Not the declared marks:
  // those carry int64 semantics, which would change what AWK prints.
  uint64_t fnInferredInts = 0;
  bool fnIsMacro = false;
  bool fnOverrideBuiltin = false;
  bool fnWasmExport = false;
  std::string fnWasmExportName;
  // In a clone made by call specialisation, the function it copies: the
  // name messages show, so a clone never shows a name the user did not write.
  std::string fnCloneOf;
  int64_t fnDeclaredArity = 0;
  CacheCell<bool> fnStacklessAnalyzed;
  CacheCell<bool> fnStacklessEligible;
  NodeRef fnStacklessSelfCall;
  CacheCell<int8_t> fnLeafFast;
  // 1 when the body is only `return e` (no let, arena, tail call or
  // capability scope), 2 when moreover the stackless runner has found it
  // ineligible, -1 when not, 0 until the interpreter decides; sits in the
  // padding before fnLeafExpr.
  CacheCell<int8_t> fnSoleReturn;
  NodeRef fnLeafExpr;
  // How each parameter binds, decided on the first call by the interpreter
  // whose stamp is in the high half (0: not decided yet).
  CacheCell<uint64_t> fnBindFacts;
};
struct ExternDefFields {
  OMBRIX_LAYOUT(lyExternDef);
  std::string extAwkName;
  std::vector<ExternTypeSpec> extParamTypes;
  ExternTypeSpec extRetType;
  ExternKind extKind = xkHeader;
  std::string extHeaderOrLib;
  std::string extSymbol;
  std::string extLibName;
};
struct ExportFields {
  OMBRIX_LAYOUT(lyExport);
  std::string exName;
  NodeRef exInit;
};
struct MacroDefFields {
  OMBRIX_LAYOUT(lyMacroDef);
  std::string macroName;
  std::string macroValue;
  bool macroConst = false;
};
struct MacroUndefFields {
  OMBRIX_LAYOUT(lyMacroUndef);
  std::string macroUndefName;
};
struct CompileIfFields {
  OMBRIX_LAYOUT(lyCompileIf);
  NodeList compileConds;
  std::vector<NodeList> compileBodies;
  bool compileIsWhen = false;
};
struct MacroErrorFields {
  OMBRIX_LAYOUT(lyMacroError);
  std::string macroErrorMsg;
};
struct MacroRequireEnvFields {
  OMBRIX_LAYOUT(lyMacroRequireEnv);
  std::string macroEnvName;
};
struct MacroPragmaFields {
  OMBRIX_LAYOUT(lyMacroPragma);
  std::string pragmaName;
  std::string pragmaValue;
};
struct TypeExhaustiveFields {
  OMBRIX_LAYOUT(lyTypeExhaustive);
  std::string exEnumName;
  StrList exMissing;
};
struct StructDefFields {
  OMBRIX_LAYOUT(lyStructDef);
  std::string structName;
  StrList structFields;
  TypeList structFieldTypes;
  BoolList structFieldFinal;
};
struct EnumDefFields {
  OMBRIX_LAYOUT(lyEnumDef);
  std::string enumName;
  StrList enumMembers;
};
struct TraitDefFields {
  OMBRIX_LAYOUT(lyTraitDef);
  std::string traitName;
  NodeList traitMethods;
};
struct ImplDefFields {
  OMBRIX_LAYOUT(lyImplDef);
  std::string implTraitName;
  std::string implTypeName;
  NodeList implMethods;
  bool implIsInherent = false;
};
struct NamespaceActorFields {
  OMBRIX_LAYOUT(lyNamespaceActor);
  StrList nsActorPath;
  NodeList nsActorItems;
};
struct RuleFields {
  OMBRIX_LAYOUT(lyRule);
  NodeRef rulePattern;
  NodeRef ruleAction;
  StrList ruleNsOrigin;
  bool ruleUseInit = false;
  // A used module's start-up code runs under the module's grant, as its
  // functions do.
  bool ruleCapabilityScoped = false;
  uint32_t ruleCapabilities = 0;
  std::string ruleName;
};
struct PatBeginFields {
  OMBRIX_LAYOUT(lyPatBegin);
  bool patBeginExplicit = false;
};
struct PatSignalFields {
  OMBRIX_LAYOUT(lyPatSignal);
  std::string sigName;
};
struct PatHatchFields {
  OMBRIX_LAYOUT(lyPatHatch);
  StrList hatchParams;
};
struct PatExprFields {
  OMBRIX_LAYOUT(lyPatExpr);
  NodeRef peExpr;
};
struct PatRangeFields {
  OMBRIX_LAYOUT(lyPatRange);
  NodeRef prFrom;
  NodeRef prTo;
};
struct BlockFields {
  OMBRIX_LAYOUT(lyBlock);
  NodeList blkStmts;
  bool blkHasLet = false;
  NodeList blkLetDecls;
  bool blkArena = false;
  StrList blkArenaOwned;
};
struct DeclFields {
  OMBRIX_LAYOUT(lyDecl);
  std::string declName;
  std::string declOriginalName;
  NodeRef declInit;
  int64_t declScopeId = 0;
  TypeExprRef declType;
  TypeMode declTypeMode = TypeMode::coerce;
  bool declZeroDefaulted = false;
  bool declFrozen = false;
  bool declFinal = false;
};
struct ExprStmtFields {
  OMBRIX_LAYOUT(lyExprStmt);
  NodeRef esExpr;
};
struct PrintFields {
  OMBRIX_LAYOUT(lyPrint);
  NodeList prArgs;
  RedirectKind prRedirect = rkNone;
  NodeRef prTarget;
};
struct PrintfFields {
  OMBRIX_LAYOUT(lyPrintf);
  NodeList pfArgs;
  RedirectKind pfRedirect = rkNone;
  NodeRef pfTarget;
};
struct IfFields {
  OMBRIX_LAYOUT(lyIf);
  NodeRef ifCond;
  NodeRef ifThen;
  NodeRef ifElse;
};
struct WhileFields {
  OMBRIX_LAYOUT(lyWhile);
  NodeRef whCond;
  NodeRef whBody;
};
struct DoWhileFields {
  OMBRIX_LAYOUT(lyDoWhile);
  NodeRef dwBody;
  NodeRef dwCond;
};
struct ForCFields {
  OMBRIX_LAYOUT(lyForC);
  NodeRef fcInit;
  NodeRef fcCond;
  NodeRef fcPost;
  NodeRef fcBody;
  bool fcHasLet = false;
  NodeList fcLetDecls;
};
struct ForInFields {
  OMBRIX_LAYOUT(lyForIn);
  std::string fiVar;
  std::string fiArr;
  StrList fiVarNsScope;
  StrList fiArrNsScope;
  NodeRef fiBody;
  CacheCell<int64_t> fiSlot;
  CacheCell<int64_t> fiKeyHoist;
};
struct ExitFields {
  OMBRIX_LAYOUT(lyExit);
  NodeRef exCode;
};
struct AssertFields {
  OMBRIX_LAYOUT(lyAssert);
  NodeRef assertCond;
  NodeRef assertMsg;
};
struct ReturnFields {
  OMBRIX_LAYOUT(lyReturn);
  NodeRef retVal;
};
struct DeleteFields {
  OMBRIX_LAYOUT(lyDelete);
  std::string delArr;
  StrList delNsScope;
  NodeList delIndices;
  CacheCell<int64_t> delSlot;
};
struct FreezeFields {
  OMBRIX_LAYOUT(lyFreeze);
  NodeRef freezeTarget;
};
struct RegisterPatternsFields {
  OMBRIX_LAYOUT(lyRegisterPatterns);
  std::string regTarget;
  bool regIsFile = false;
};
struct SelectFields {
  OMBRIX_LAYOUT(lySelect);
  std::vector<SelectGuard> selGuards;
};
struct ComptimeFields {
  OMBRIX_LAYOUT(lyComptime);
  NodeRef comptimeBody;
  bool comptimeIsBlock = false;
};
struct QuoteFields {
  OMBRIX_LAYOUT(lyQuote);
  NodeRef quoteBody;
  bool quoteIsBlock = false;
};
struct MacroInvokeFields {
  OMBRIX_LAYOUT(lyMacroInvoke);
  std::string miName;
  NodeList miArgs;
};
struct UnquoteFields {
  OMBRIX_LAYOUT(lyUnquote);
  NodeRef unqExpr;
};
struct NumberFields {
  OMBRIX_LAYOUT(lyNumber);
  double numVal = 0;
  std::string numText;
};
struct StringFields {
  OMBRIX_LAYOUT(lyString);
  std::string strVal;
};
struct RegexFields {
  OMBRIX_LAYOUT(lyRegex);
  std::string reText;
  ObjectCache reCompiled;  // the compiled reText, filled on first match
};
struct VarFields {
  OMBRIX_LAYOUT(lyVar);
  std::string varName;
  CacheCell<int64_t> varSlot;
  StrList varNsScope;
  bool nsPrivate = false;
  bool varIsFuncRef = false;
  bool varIsBuiltinScalar = false;
  bool varIsIntParam = false;
  // A read of an inferred integer parameter (varIntSlot its index).
  bool varIsInferredInt = false;
  // The interpreter's binding facts on this variable outside let scopes
  // (bit flags, 0 until first computed; fits the padding before the slot).
  CacheCell<uint8_t> varFacts;
  CacheCell<int64_t> varIntSlot;
  CacheCell<int64_t> letSlot;
};
struct FieldFields {
  OMBRIX_LAYOUT(lyField);
  NodeRef fldExpr;
};
struct IndexFields {
  OMBRIX_LAYOUT(lyIndex);
  std::string idxArr;
  NodeList idxIndices;
  StrList idxNsScope;
  bool idxNsPrivate = false;
  CacheCell<int64_t> idxSlot;
};
struct BinaryFields {
  OMBRIX_LAYOUT(lyBinary);
  BinOp binOp = boAdd;
  NodeRef binL;
  NodeRef binR;
};
struct ConcatFields {
  OMBRIX_LAYOUT(lyConcat);
  NodeRef catL;
  NodeRef catR;
};
struct UnaryFields {
  OMBRIX_LAYOUT(lyUnary);
  UnOp unOp = uoNeg;
  NodeRef unOperand;
};
struct IncrFields {
  OMBRIX_LAYOUT(lyIncr);
  NodeRef incrTarget;
  bool incrIsIntTarget = false;
  CacheCell<int64_t> incrIntSlot;
};
struct AssignFields {
  OMBRIX_LAYOUT(lyAssign);
  AssignOp asgnOp = aoAssign;
  NodeRef asgnTarget;
  NodeRef asgnValue;
  TypeExprRef asgnDeclType;
  TypeMode asgnDeclTypeMode = TypeMode::coerce;
  bool asgnFinalDecl = false;
  bool asgnIsIntTarget = false;
  CacheCell<int64_t> asgnIntSlot;
};
struct TernaryFields {
  OMBRIX_LAYOUT(lyTernary);
  NodeRef ternCond;
  NodeRef ternThen;
  NodeRef ternElse;
};
struct RangeFields {
  OMBRIX_LAYOUT(lyRange);
  NodeRef rangeLo;
  NodeRef rangeHi;
  bool rangeHalfOpen = false;
};
struct MatchFields {
  OMBRIX_LAYOUT(lyMatch);
  NodeRef matchL;
  NodeRef matchR;
  bool matchNeg = false;
};
struct InFields {
  OMBRIX_LAYOUT(lyIn);
  NodeList inIndices;
  std::string inArr;
  CacheCell<int64_t> inSlot;
  StrList inNsScope;
};
struct CallFields {
  OMBRIX_LAYOUT(lyCall);
  std::string callName;
  NodeList callArgs;
  StrList callArgNames;
  bool callIsBuiltin = false;
  TypeList callTypeArgs;
  StrList nsPath;
  std::string nsFunc;
  // The function this call resolved to, cached by the interpreter. Not owning:
  // the program's function table owns every function, and a counted reference
  // here would make each recursive function a cycle that is never freed.
  CacheCell<Node*> callTarget;
  bool callIsIntTarget = false;
  bool callHasIntParams = false;
  BoolList callIntParams;
  int64_t complWidth = 0;
  bool callFromMethodSugar = false;
};
struct GetlineFields {
  OMBRIX_LAYOUT(lyGetline);
  NodeRef glTarget;
  GetlineMode glMode = gmSimple;
  NodeRef glSource;
};
struct GetvalFields {
  OMBRIX_LAYOUT(lyGetval);
  NodeRef gvTarget;
  GetlineMode gvMode = gmSimple;
  NodeRef gvSource;
  NodeRef gvTimeout;
  NodeRef gvNbytes;
};
struct LambdaFields {
  OMBRIX_LAYOUT(lyLambda);
  StrList lamParams;
  NodeList lamDefaults;
  TypeList lamParamTypes;
  TypeExprRef lamRetType;
  NodeRef lamBody;
};
struct InvokeFields {
  OMBRIX_LAYOUT(lyInvoke);
  NodeRef invCallee;
  NodeList invArgs;
  StrList invArgNames;
};
struct CollectionLitFields {
  OMBRIX_LAYOUT(lyCollectionLit);
  CollKind collKind = ckList;
  NodeList collElements;
  NodeList collKeys;
  NodeList collValues;
};
struct CoerceFields {
  OMBRIX_LAYOUT(lyCoerce);
  NodeRef coerceExpr;
  std::string coerceTargetType;
  TypeMode coerceMode = TypeMode::coerce;
};
struct FieldAccessFields {
  OMBRIX_LAYOUT(lyFieldAccess);
  NodeRef faTarget;
  std::string faField;
};
struct HatchFields {
  OMBRIX_LAYOUT(lyHatch);
  std::string hatchNs;
  bool hatchIsFn = false;
  NodeList hatchArgs;
  std::string hatchCarrier;
  int64_t hatchStackMiB = 0;
};
struct SliceFields {
  OMBRIX_LAYOUT(lySlice);
  NodeRef sliceTarget;
  NodeRef sliceStart;
  NodeRef sliceEnd;
};
struct TryFields {
  OMBRIX_LAYOUT(lyTry);
  NodeRef tryExpr;
};

#undef OMBRIX_LAYOUT

[[noreturn]] void nodeFieldDefect(const char* field, NodeKind kind);

// Typed access to one payload field: checks the kind's layout, then returns
// a reference into the payload (read and write through the same call).
#define OMBRIX_FIELD(L, n)                        \
  decltype(L::n)& n() { return fields<L>(#n).n; } \
  const decltype(L::n)& n() const { return fields<L>(#n).n; }

struct Node : RtObject {
  // The interpreter's integer typing facts on this expression (decided once
  // per node and interpreter, see interp/eval/static_tests.hpp); 0 until
  // first asked, and 0 again when the node's kind or contents are replaced.
  CacheCell<uint64_t> intFacts;
  // Common header.
  int64_t line = 0;
  int64_t col = 0;
  std::string srcFile;
  std::vector<TypeParam> typeParams;
  bool isTailCall = false;
  bool desugared = false;
  OverflowMode overflowMode = omTrap;
  bool noVectorize = false;
  bool typeModeExplicit = false;

  // A node of the given kind with every field at its zero value.
  explicit Node(NodeKind kind);
  ~Node();

  NodeKind kind() const noexcept { return kind_; }
  NodeLayout layout() const noexcept { return layoutOfKind(kind_); }

  // Changes the kind in place, keeping identity (and so every reference and
  // every cache keyed by the node): the payload is replaced by a zero one
  // unless the new kind has the same layout, in which case it is kept.
  void changeKind(NodeKind kind);

  // Payload of layout L; stops with the defect when the kind differs.
  // Always inline: the evaluators read fields on every node they visit.
  template <class L>
  [[gnu::always_inline]] L& fields(const char* field) {
    if (layoutOfKind(kind_) != L::layout) nodeFieldDefect(field, kind_);
    return *static_cast<L*>(payload_);
  }
  template <class L>
  [[gnu::always_inline]] const L& fields(const char* field) const {
    if (layoutOfKind(kind_) != L::layout) nodeFieldDefect(field, kind_);
    return *static_cast<const L*>(payload_);
  }
  void* rawPayload() noexcept { return payload_; }
  const void* rawPayload() const noexcept { return payload_; }

  OMBRIX_FIELD(ProgramFields, items)
  OMBRIX_FIELD(ProgramFields, compileWarnings)
  OMBRIX_FIELD(ProgramFields, diagnostics)
  OMBRIX_FIELD(ProgramFields, libraries)
  OMBRIX_FIELD(ProgramFields, declaredTraitNames)
  OMBRIX_FIELD(ProgramFields, traitMethodsForValidation)

  OMBRIX_FIELD(FunctionDefFields, fnName)
  OMBRIX_FIELD(FunctionDefFields, fnParams)
  OMBRIX_FIELD(FunctionDefFields, fnParamTypes)
  OMBRIX_FIELD(FunctionDefFields, fnParamModes)
  OMBRIX_FIELD(FunctionDefFields, fnLocalIntents)
  OMBRIX_FIELD(FunctionDefFields, fnCapabilities)
  OMBRIX_FIELD(FunctionDefFields, fnCapabilityScoped)
  OMBRIX_FIELD(FunctionDefFields, fnRetType)
  OMBRIX_FIELD(FunctionDefFields, fnBody)
  OMBRIX_FIELD(FunctionDefFields, exported)
  OMBRIX_FIELD(FunctionDefFields, fnNsRename)
  OMBRIX_FIELD(FunctionDefFields, fnParamIndex)
  OMBRIX_FIELD(FunctionDefFields, fnIntParams)
  OMBRIX_FIELD(FunctionDefFields, fnHasIntParams)
  OMBRIX_FIELD(FunctionDefFields, fnInferredInts)
  OMBRIX_FIELD(FunctionDefFields, fnIsMacro)
  OMBRIX_FIELD(FunctionDefFields, fnOverrideBuiltin)
  OMBRIX_FIELD(FunctionDefFields, fnWasmExport)
  OMBRIX_FIELD(FunctionDefFields, fnWasmExportName)
  OMBRIX_FIELD(FunctionDefFields, fnCloneOf)
  OMBRIX_FIELD(FunctionDefFields, fnDeclaredArity)
  OMBRIX_FIELD(FunctionDefFields, fnStacklessAnalyzed)
  OMBRIX_FIELD(FunctionDefFields, fnStacklessEligible)
  OMBRIX_FIELD(FunctionDefFields, fnStacklessSelfCall)
  OMBRIX_FIELD(FunctionDefFields, fnLeafFast)
  OMBRIX_FIELD(FunctionDefFields, fnSoleReturn)
  OMBRIX_FIELD(FunctionDefFields, fnLeafExpr)
  OMBRIX_FIELD(FunctionDefFields, fnBindFacts)

  OMBRIX_FIELD(ExternDefFields, extAwkName)
  OMBRIX_FIELD(ExternDefFields, extParamTypes)
  OMBRIX_FIELD(ExternDefFields, extRetType)
  OMBRIX_FIELD(ExternDefFields, extKind)
  OMBRIX_FIELD(ExternDefFields, extHeaderOrLib)
  OMBRIX_FIELD(ExternDefFields, extSymbol)
  OMBRIX_FIELD(ExternDefFields, extLibName)

  OMBRIX_FIELD(ExportFields, exName)
  OMBRIX_FIELD(ExportFields, exInit)
  OMBRIX_FIELD(MacroDefFields, macroName)
  OMBRIX_FIELD(MacroDefFields, macroValue)
  OMBRIX_FIELD(MacroDefFields, macroConst)
  OMBRIX_FIELD(MacroUndefFields, macroUndefName)
  OMBRIX_FIELD(CompileIfFields, compileConds)
  OMBRIX_FIELD(CompileIfFields, compileBodies)
  OMBRIX_FIELD(CompileIfFields, compileIsWhen)
  OMBRIX_FIELD(MacroErrorFields, macroErrorMsg)
  OMBRIX_FIELD(MacroRequireEnvFields, macroEnvName)
  OMBRIX_FIELD(MacroPragmaFields, pragmaName)
  OMBRIX_FIELD(MacroPragmaFields, pragmaValue)
  OMBRIX_FIELD(TypeExhaustiveFields, exEnumName)
  OMBRIX_FIELD(TypeExhaustiveFields, exMissing)
  OMBRIX_FIELD(StructDefFields, structName)
  OMBRIX_FIELD(StructDefFields, structFields)
  OMBRIX_FIELD(StructDefFields, structFieldTypes)
  OMBRIX_FIELD(StructDefFields, structFieldFinal)
  OMBRIX_FIELD(EnumDefFields, enumName)
  OMBRIX_FIELD(EnumDefFields, enumMembers)
  OMBRIX_FIELD(TraitDefFields, traitName)
  OMBRIX_FIELD(TraitDefFields, traitMethods)
  OMBRIX_FIELD(ImplDefFields, implTraitName)
  OMBRIX_FIELD(ImplDefFields, implTypeName)
  OMBRIX_FIELD(ImplDefFields, implMethods)
  OMBRIX_FIELD(ImplDefFields, implIsInherent)
  OMBRIX_FIELD(NamespaceActorFields, nsActorPath)
  OMBRIX_FIELD(NamespaceActorFields, nsActorItems)

  OMBRIX_FIELD(RuleFields, rulePattern)
  OMBRIX_FIELD(RuleFields, ruleAction)
  OMBRIX_FIELD(RuleFields, ruleNsOrigin)
  OMBRIX_FIELD(RuleFields, ruleUseInit)
  OMBRIX_FIELD(RuleFields, ruleCapabilityScoped)
  OMBRIX_FIELD(RuleFields, ruleCapabilities)
  OMBRIX_FIELD(RuleFields, ruleName)
  OMBRIX_FIELD(PatBeginFields, patBeginExplicit)
  OMBRIX_FIELD(PatSignalFields, sigName)
  OMBRIX_FIELD(PatHatchFields, hatchParams)
  OMBRIX_FIELD(PatExprFields, peExpr)
  OMBRIX_FIELD(PatRangeFields, prFrom)
  OMBRIX_FIELD(PatRangeFields, prTo)

  OMBRIX_FIELD(BlockFields, blkStmts)
  OMBRIX_FIELD(BlockFields, blkHasLet)
  OMBRIX_FIELD(BlockFields, blkLetDecls)
  OMBRIX_FIELD(BlockFields, blkArena)
  OMBRIX_FIELD(BlockFields, blkArenaOwned)
  OMBRIX_FIELD(DeclFields, declName)
  OMBRIX_FIELD(DeclFields, declOriginalName)
  OMBRIX_FIELD(DeclFields, declInit)
  OMBRIX_FIELD(DeclFields, declScopeId)
  OMBRIX_FIELD(DeclFields, declType)
  OMBRIX_FIELD(DeclFields, declTypeMode)
  OMBRIX_FIELD(DeclFields, declZeroDefaulted)
  OMBRIX_FIELD(DeclFields, declFrozen)
  OMBRIX_FIELD(DeclFields, declFinal)
  OMBRIX_FIELD(ExprStmtFields, esExpr)
  OMBRIX_FIELD(PrintFields, prArgs)
  OMBRIX_FIELD(PrintFields, prRedirect)
  OMBRIX_FIELD(PrintFields, prTarget)
  OMBRIX_FIELD(PrintfFields, pfArgs)
  OMBRIX_FIELD(PrintfFields, pfRedirect)
  OMBRIX_FIELD(PrintfFields, pfTarget)
  OMBRIX_FIELD(IfFields, ifCond)
  OMBRIX_FIELD(IfFields, ifThen)
  OMBRIX_FIELD(IfFields, ifElse)
  OMBRIX_FIELD(WhileFields, whCond)
  OMBRIX_FIELD(WhileFields, whBody)
  OMBRIX_FIELD(DoWhileFields, dwBody)
  OMBRIX_FIELD(DoWhileFields, dwCond)
  OMBRIX_FIELD(ForCFields, fcInit)
  OMBRIX_FIELD(ForCFields, fcCond)
  OMBRIX_FIELD(ForCFields, fcPost)
  OMBRIX_FIELD(ForCFields, fcBody)
  OMBRIX_FIELD(ForCFields, fcHasLet)
  OMBRIX_FIELD(ForCFields, fcLetDecls)
  OMBRIX_FIELD(ForInFields, fiVar)
  OMBRIX_FIELD(ForInFields, fiArr)
  OMBRIX_FIELD(ForInFields, fiVarNsScope)
  OMBRIX_FIELD(ForInFields, fiArrNsScope)
  OMBRIX_FIELD(ForInFields, fiBody)
  OMBRIX_FIELD(ForInFields, fiSlot)
  OMBRIX_FIELD(ForInFields, fiKeyHoist)
  OMBRIX_FIELD(ExitFields, exCode)
  OMBRIX_FIELD(AssertFields, assertCond)
  OMBRIX_FIELD(AssertFields, assertMsg)
  OMBRIX_FIELD(ReturnFields, retVal)
  OMBRIX_FIELD(DeleteFields, delArr)
  OMBRIX_FIELD(DeleteFields, delNsScope)
  OMBRIX_FIELD(DeleteFields, delIndices)
  OMBRIX_FIELD(DeleteFields, delSlot)
  OMBRIX_FIELD(FreezeFields, freezeTarget)
  OMBRIX_FIELD(RegisterPatternsFields, regTarget)
  OMBRIX_FIELD(RegisterPatternsFields, regIsFile)
  OMBRIX_FIELD(SelectFields, selGuards)
  OMBRIX_FIELD(ComptimeFields, comptimeBody)
  OMBRIX_FIELD(ComptimeFields, comptimeIsBlock)
  OMBRIX_FIELD(QuoteFields, quoteBody)
  OMBRIX_FIELD(QuoteFields, quoteIsBlock)
  OMBRIX_FIELD(MacroInvokeFields, miName)
  OMBRIX_FIELD(MacroInvokeFields, miArgs)
  OMBRIX_FIELD(UnquoteFields, unqExpr)

  OMBRIX_FIELD(NumberFields, numVal)
  OMBRIX_FIELD(NumberFields, numText)
  OMBRIX_FIELD(StringFields, strVal)
  OMBRIX_FIELD(RegexFields, reText)
  OMBRIX_FIELD(RegexFields, reCompiled)
  OMBRIX_FIELD(VarFields, varName)
  OMBRIX_FIELD(VarFields, varSlot)
  OMBRIX_FIELD(VarFields, varNsScope)
  OMBRIX_FIELD(VarFields, nsPrivate)
  OMBRIX_FIELD(VarFields, varIsFuncRef)
  OMBRIX_FIELD(VarFields, varIsBuiltinScalar)
  OMBRIX_FIELD(VarFields, varIsIntParam)
  OMBRIX_FIELD(VarFields, varIsInferredInt)
  OMBRIX_FIELD(VarFields, varIntSlot)
  OMBRIX_FIELD(VarFields, varFacts)
  OMBRIX_FIELD(VarFields, letSlot)
  OMBRIX_FIELD(FieldFields, fldExpr)
  OMBRIX_FIELD(IndexFields, idxArr)
  OMBRIX_FIELD(IndexFields, idxIndices)
  OMBRIX_FIELD(IndexFields, idxNsScope)
  OMBRIX_FIELD(IndexFields, idxNsPrivate)
  OMBRIX_FIELD(IndexFields, idxSlot)
  OMBRIX_FIELD(BinaryFields, binOp)
  OMBRIX_FIELD(BinaryFields, binL)
  OMBRIX_FIELD(BinaryFields, binR)
  OMBRIX_FIELD(ConcatFields, catL)
  OMBRIX_FIELD(ConcatFields, catR)
  OMBRIX_FIELD(UnaryFields, unOp)
  OMBRIX_FIELD(UnaryFields, unOperand)
  OMBRIX_FIELD(IncrFields, incrTarget)
  OMBRIX_FIELD(IncrFields, incrIsIntTarget)
  OMBRIX_FIELD(IncrFields, incrIntSlot)
  OMBRIX_FIELD(AssignFields, asgnOp)
  OMBRIX_FIELD(AssignFields, asgnTarget)
  OMBRIX_FIELD(AssignFields, asgnValue)
  OMBRIX_FIELD(AssignFields, asgnDeclType)
  OMBRIX_FIELD(AssignFields, asgnDeclTypeMode)
  OMBRIX_FIELD(AssignFields, asgnFinalDecl)
  OMBRIX_FIELD(AssignFields, asgnIsIntTarget)
  OMBRIX_FIELD(AssignFields, asgnIntSlot)
  OMBRIX_FIELD(TernaryFields, ternCond)
  OMBRIX_FIELD(TernaryFields, ternThen)
  OMBRIX_FIELD(TernaryFields, ternElse)
  OMBRIX_FIELD(RangeFields, rangeLo)
  OMBRIX_FIELD(RangeFields, rangeHi)
  OMBRIX_FIELD(RangeFields, rangeHalfOpen)
  OMBRIX_FIELD(MatchFields, matchL)
  OMBRIX_FIELD(MatchFields, matchR)
  OMBRIX_FIELD(MatchFields, matchNeg)
  OMBRIX_FIELD(InFields, inIndices)
  OMBRIX_FIELD(InFields, inArr)
  OMBRIX_FIELD(InFields, inSlot)
  OMBRIX_FIELD(InFields, inNsScope)
  OMBRIX_FIELD(CallFields, callName)
  OMBRIX_FIELD(CallFields, callArgs)
  OMBRIX_FIELD(CallFields, callArgNames)
  OMBRIX_FIELD(CallFields, callIsBuiltin)
  OMBRIX_FIELD(CallFields, callTypeArgs)
  OMBRIX_FIELD(CallFields, nsPath)
  OMBRIX_FIELD(CallFields, nsFunc)
  OMBRIX_FIELD(CallFields, callTarget)
  OMBRIX_FIELD(CallFields, callIsIntTarget)
  OMBRIX_FIELD(CallFields, callHasIntParams)
  OMBRIX_FIELD(CallFields, callIntParams)
  OMBRIX_FIELD(CallFields, complWidth)
  OMBRIX_FIELD(CallFields, callFromMethodSugar)
  OMBRIX_FIELD(GetlineFields, glTarget)
  OMBRIX_FIELD(GetlineFields, glMode)
  OMBRIX_FIELD(GetlineFields, glSource)
  OMBRIX_FIELD(GetvalFields, gvTarget)
  OMBRIX_FIELD(GetvalFields, gvMode)
  OMBRIX_FIELD(GetvalFields, gvSource)
  OMBRIX_FIELD(GetvalFields, gvTimeout)
  OMBRIX_FIELD(GetvalFields, gvNbytes)
  OMBRIX_FIELD(LambdaFields, lamParams)
  OMBRIX_FIELD(LambdaFields, lamDefaults)
  OMBRIX_FIELD(LambdaFields, lamParamTypes)
  OMBRIX_FIELD(LambdaFields, lamRetType)
  OMBRIX_FIELD(LambdaFields, lamBody)
  OMBRIX_FIELD(InvokeFields, invCallee)
  OMBRIX_FIELD(InvokeFields, invArgs)
  OMBRIX_FIELD(InvokeFields, invArgNames)
  OMBRIX_FIELD(CollectionLitFields, collKind)
  OMBRIX_FIELD(CollectionLitFields, collElements)
  OMBRIX_FIELD(CollectionLitFields, collKeys)
  OMBRIX_FIELD(CollectionLitFields, collValues)
  OMBRIX_FIELD(CoerceFields, coerceExpr)
  OMBRIX_FIELD(CoerceFields, coerceTargetType)
  OMBRIX_FIELD(CoerceFields, coerceMode)
  OMBRIX_FIELD(FieldAccessFields, faTarget)
  OMBRIX_FIELD(FieldAccessFields, faField)
  OMBRIX_FIELD(HatchFields, hatchNs)
  OMBRIX_FIELD(HatchFields, hatchIsFn)
  OMBRIX_FIELD(HatchFields, hatchArgs)
  OMBRIX_FIELD(HatchFields, hatchCarrier)
  OMBRIX_FIELD(HatchFields, hatchStackMiB)
  OMBRIX_FIELD(SliceFields, sliceTarget)
  OMBRIX_FIELD(SliceFields, sliceStart)
  OMBRIX_FIELD(SliceFields, sliceEnd)
  OMBRIX_FIELD(TryFields, tryExpr)

 private:
  friend void assignNodeContents(Node& target, const Node& source);
  friend NodeRef shallowCopyNode(const Node& source);
  Node(NodeKind kind, void* payload) noexcept;

  NodeKind kind_;
  void* payload_ = nullptr;  // owned; layout given by kind_
};

#undef OMBRIX_FIELD

// A node of the given kind with every field at its zero value, for builders
// that assemble nodes without a constructor (collection literals, coercions,
// image readers).
NodeRef newNode(NodeKind kind);

// A new node equal to source, header and fields; children are shared.
NodeRef shallowCopyNode(const Node& source);

// The target takes over every header and variant field of the source,
// children shared; identity (and the reference count) of the target stays.
void assignNodeContents(Node& target, const Node& source);

// The tree inside a run-time value (extension kind 6): a node is itself an
// RtObject tagged rtSyntaxTree, so the value's box is the root node and no
// wrapper object is allocated; NodeBox names that role.
using NodeBox = Node;

// Downcast of a value's box to its tree; nil for any other box.
inline Node* asNode(RtObject* obj) noexcept {
  return obj && obj->tag == RtTag::rtSyntaxTree ? static_cast<Node*>(obj) : nullptr;
}

}  // namespace ombrix
