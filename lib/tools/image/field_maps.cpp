// The field tables of every payload layout, and the fields images leave out
// with the reason. A row names its member directly; its form is checked
// against the member's type when the table is compiled.
#include "tools/image/field_maps.hpp"

#include <map>
#include <type_traits>

namespace ombrix {

namespace {

// Declared without a body because it is named only inside decltype. Passing it a pointer to member
// lets the compiler deduce the owning class: for &FunctionDefFields::fnName, C is
// FunctionDefFields. For a member inherited from a base, C is the base, as the language types such
// a pointer.
template <class C, class T>
C classOfMember(T C::*);
// The other half of the deduction: for &FunctionDefFields::fnName it yields std::string. The
// result is the plain member type, not a reference, which the exact comparisons in formFits depend
// on.
template <class C, class T>
T typeOfMember(T C::*);

// M is a template argument, so each member gets its own function while all of them share the one
// signature that FieldRow::at can hold. The returned pointer has lost its type, and the row's form
// is what tells a caller what to cast it back to.
template <auto M>
void* memberAt(void* payload) {
  using C = decltype(classOfMember(M));
  // Nothing checks the cast at run time. The payload must really be a C, so rows may be applied
  // only to a payload of the layout they were looked up for.
  return &(static_cast<C*>(payload)->*M);
}

// Answers at compile time whether a member of type T may be stored under form F. The comparisons
// are exact and allow no conversion, because whoever goes through the untyped pointer of memberAt
// has only the form to go by, and a near miss such as uint32_t for uint64_t would touch the wrong
// number of bytes.
template <FieldForm F, class T>
constexpr bool formFits() {
  // There is no default label, so a compiler that warns about unhandled enumerators can point out
  // a new form that has no case here.
  switch (F) {
    case ffText:
      return std::is_same_v<T, std::string>;
    // Both forms hold a plain int64_t and differ only in what an absent key means, so the type
    // check cannot tell them apart. Choosing between them is up to the author of the row.
    case ffInt:
    case ffArity:
      return std::is_same_v<T, int64_t>;
    // The cell wrapper is a type of its own, so a cached slot listed as ffInt, or a plain integer
    // listed as ffSlot, does not compile.
    case ffSlot:
      return std::is_same_v<T, CacheCell<int64_t>>;
    case ffCaps:
      return std::is_same_v<T, uint32_t>;
    case ffBits:
      return std::is_same_v<T, uint64_t>;
    case ffBool:
      return std::is_same_v<T, bool>;
    // A row does not record which enumeration it holds, so any enumeration is accepted as long as
    // it fills one byte. That lets its value be handled as a uint8_t, the same width as the row's
    // upper bound.
    case ffEnum:
      return std::is_enum_v<T> && sizeof(T) == 1;
    case ffNode:
      return std::is_same_v<T, NodeRef>;
    case ffNodeSeq:
      return std::is_same_v<T, NodeList>;
    case ffNodeSeqSeq:
      return std::is_same_v<T, std::vector<NodeList>>;
    case ffStrSeq:
      return std::is_same_v<T, StrList>;
    case ffBoolSeq:
      return std::is_same_v<T, BoolList>;
    case ffType:
      return std::is_same_v<T, TypeExprRef>;
    case ffTypeSeq:
      return std::is_same_v<T, TypeList>;
    case ffWarnings:
      return std::is_same_v<T, std::vector<CompileWarning>>;
    case ffDiagnostics:
      return std::is_same_v<T, std::vector<ProgramDiagnostic>>;
    case ffExternSpec:
      return std::is_same_v<T, ExternTypeSpec>;
    case ffExternSpecs:
      return std::is_same_v<T, std::vector<ExternTypeSpec>>;
    case ffIntTable:
      return std::is_same_v<T, std::map<std::string, int64_t>>;
    case ffParamModes:
      return std::is_same_v<T, std::vector<ParamMode>>;
    case ffModeTable:
      return std::is_same_v<T, std::map<std::string, ParamMode>>;
    case ffNumber:
      return std::is_same_v<T, double>;
    case ffGuards:
      return std::is_same_v<T, std::vector<SelectGuard>>;
    case ffLibraries:
      return std::is_same_v<T, std::vector<LibraryDecl>>;
  }
  // A form without a case ends here, so every row that uses it fails to compile until its member
  // type is added above.
  return false;
}

// Builds one row from a member pointer. As F and M are template arguments, the type check and the
// choice of accessor are both settled during compilation, and the finished row is a constant.
template <FieldForm F, auto M>
constexpr FieldRow fieldRow(const char* key, const char* member, FieldWhen when, uint8_t hi) {
  // For example, ffCaps on fnInferredInts stops the build here: that member is stored as ffBits, a
  // uint64_t, while ffCaps demands a uint32_t.
  static_assert(formFits<F, decltype(typeOfMember(M))>(), "field form does not fit the member");
  return FieldRow{key, member, F, when, hi, &memberAt<M>};
}

// The member is written once and used both as a pointer and as text, so the recorded name cannot
// differ from the member accessed. The upper bound is set to 0, which has no meaning for the other
// forms but would admit only the first enumerator of an enumeration, so those go through ENUM_ROW.
#define ROW(F, L, m, key, when) fieldRow<F, &L::m>(key, #m, when, 0)
// The bound is inclusive: 3 admits the ordinals 0 to 3, four values. Only the size of the
// enumeration is checked, so the bound has to be raised by hand when an enumerator is added at the
// end.
#define ENUM_ROW(L, m, key, when, hi) fieldRow<ffEnum, &L::m>(key, #m, when, hi)

// ---- Group 1: program, declarations, directives -------------------------------

constexpr FieldRow kProgram[] = {
    ROW(ffNodeSeq, ProgramFields, items, "items", fwAlways),
    ROW(ffStrSeq, ProgramFields, declaredTraitNames, "declared_traits", fwSet),
    ROW(ffWarnings, ProgramFields, compileWarnings, "warns", fwSet),
    ROW(ffDiagnostics, ProgramFields, diagnostics, "diagnostics", fwSet),
    // The interpreter checks the required libraries before the run starts.
    ROW(ffLibraries, ProgramFields, libraries, "libraries", fwSet),
};
// fnParams stands before fnDeclaredArity because an absent arity takes its value from the
// parameters: with three names and no "declared_arity" it reads as 3. The capability flag has its
// own row because a mask of 0 is left out. A scoped function without any rights stores
// "cap_scoped" alone, which keeps it distinct from an unscoped one.
constexpr FieldRow kFunctionDef[] = {
    ROW(ffText, FunctionDefFields, fnName, "name", fwAlways),
    ROW(ffStrSeq, FunctionDefFields, fnParams, "params", fwSet),
    ROW(ffTypeSeq, FunctionDefFields, fnParamTypes, "paramtypes", fwSet),
    ROW(ffParamModes, FunctionDefFields, fnParamModes, "parammodes", fwSet),
    ROW(ffType, FunctionDefFields, fnRetType, "rettype", fwSet),
    ROW(ffNode, FunctionDefFields, fnBody, "body", fwAlways),
    ROW(ffBool, FunctionDefFields, exported, "exported", fwSet),
    ROW(ffStrSeq, FunctionDefFields, fnNsRename, "nsrename", fwSet),
    ROW(ffBool, FunctionDefFields, fnCapabilityScoped, "cap_scoped", fwSet),
    ROW(ffCaps, FunctionDefFields, fnCapabilities, "caps", fwSet),
    ROW(ffIntTable, FunctionDefFields, fnParamIndex, "paramidx", fwSet),
    ROW(ffBoolSeq, FunctionDefFields, fnIntParams, "intparams", fwSet),
    ROW(ffBool, FunctionDefFields, fnHasIntParams, "hasintparams", fwSet),
    ROW(ffBool, FunctionDefFields, fnIsMacro, "macro", fwSet),
    ROW(ffBool, FunctionDefFields, fnOverrideBuiltin, "override_builtin", fwSet),
    ROW(ffBool, FunctionDefFields, fnWasmExport, "wasm_export", fwSet),
    ROW(ffText, FunctionDefFields, fnWasmExportName, "wasm_export_name", fwSet),
    ROW(ffArity, FunctionDefFields, fnDeclaredArity, "declared_arity", fwSet),
    // Read by the calls at run time, and set by the analyses a hit skips.
    ROW(ffModeTable, FunctionDefFields, fnLocalIntents, "localintents", fwSet),
    ROW(ffBits, FunctionDefFields, fnInferredInts, "inferred_ints", fwSet),
    ROW(ffText, FunctionDefFields, fnCloneOf, "cloneof", fwSet),
};
// Apart from the library name these rows are unconditional, so an empty header or symbol is still
// stored as an empty text, and the first kind is written as ordinal 0 instead of being implied.
constexpr FieldRow kExternDef[] = {
    ROW(ffText, ExternDefFields, extAwkName, "awkname", fwAlways),
    ROW(ffExternSpecs, ExternDefFields, extParamTypes, "paramtypes", fwAlways),
    ROW(ffExternSpec, ExternDefFields, extRetType, "rettype", fwAlways),
    ENUM_ROW(ExternDefFields, extKind, "kind", fwAlways, 1),
    ROW(ffText, ExternDefFields, extHeaderOrLib, "hdr", fwAlways),
    ROW(ffText, ExternDefFields, extSymbol, "sym", fwAlways),
    // The library an extern is routed through.
    ROW(ffText, ExternDefFields, extLibName, "libname", fwSet),
};
// The initialiser is always present, so an export without one carries an explicit null under
// "init".
constexpr FieldRow kExport[] = {
    ROW(ffText, ExportFields, exName, "name", fwAlways),
    ROW(ffNode, ExportFields, exInit, "init", fwAlways),
};
constexpr FieldRow kMacroDef[] = {
    ROW(ffText, MacroDefFields, macroName, "name", fwAlways),
    ROW(ffText, MacroDefFields, macroValue, "val", fwAlways),
    ROW(ffBool, MacroDefFields, macroConst, "const", fwSet),
};
constexpr FieldRow kMacroUndef[] = {
    ROW(ffText, MacroUndefFields, macroUndefName, "name", fwAlways)};
// Each body is a whole NodeList, not a single node, hence the nested form for "bodies".
constexpr FieldRow kCompileIf[] = {
    ROW(ffNodeSeq, CompileIfFields, compileConds, "conds", fwAlways),
    ROW(ffNodeSeqSeq, CompileIfFields, compileBodies, "bodies", fwAlways),
    ROW(ffBool, CompileIfFields, compileIsWhen, "when", fwSet),
};
constexpr FieldRow kMacroError[] = {ROW(ffText, MacroErrorFields, macroErrorMsg, "msg", fwAlways)};
constexpr FieldRow kMacroRequireEnv[] = {
    ROW(ffText, MacroRequireEnvFields, macroEnvName, "env", fwAlways)};
constexpr FieldRow kMacroPragma[] = {
    ROW(ffText, MacroPragmaFields, pragmaName, "name", fwAlways),
    ROW(ffText, MacroPragmaFields, pragmaValue, "val", fwAlways),
};
constexpr FieldRow kTypeExhaustive[] = {
    ROW(ffText, TypeExhaustiveFields, exEnumName, "enum", fwAlways),
    ROW(ffStrSeq, TypeExhaustiveFields, exMissing, "missing", fwAlways),
};
// Types and final flags are separate lists that are dropped when empty, so a struct with neither
// stores just its name and field names.
constexpr FieldRow kStructDef[] = {
    ROW(ffText, StructDefFields, structName, "name", fwAlways),
    ROW(ffStrSeq, StructDefFields, structFields, "fields", fwAlways),
    ROW(ffTypeSeq, StructDefFields, structFieldTypes, "fieldtypes", fwSet),
    ROW(ffBoolSeq, StructDefFields, structFieldFinal, "fieldfinal", fwSet),
};
constexpr FieldRow kEnumDef[] = {
    ROW(ffText, EnumDefFields, enumName, "name", fwAlways),
    ROW(ffStrSeq, EnumDefFields, enumMembers, "members", fwAlways),
};
constexpr FieldRow kTraitDef[] = {
    ROW(ffText, TraitDefFields, traitName, "name", fwAlways),
    ROW(ffNodeSeq, TraitDefFields, traitMethods, "methods", fwAlways),
};
constexpr FieldRow kImplDef[] = {
    ROW(ffText, ImplDefFields, implTraitName, "trait", fwAlways),
    ROW(ffText, ImplDefFields, implTypeName, "type", fwAlways),
    ROW(ffNodeSeq, ImplDefFields, implMethods, "methods", fwAlways),
};
constexpr FieldRow kNamespaceActor[] = {
    ROW(ffStrSeq, NamespaceActorFields, nsActorPath, "path", fwAlways),
    ROW(ffNodeSeq, NamespaceActorFields, nsActorItems, "items", fwAlways),
};

// ---- Group 2: rules, patterns, statements ---------------------------------------

constexpr FieldRow kRule[] = {
    ROW(ffNode, RuleFields, rulePattern, "pattern", fwAlways),
    ROW(ffNode, RuleFields, ruleAction, "action", fwAlways),
    ROW(ffStrSeq, RuleFields, ruleNsOrigin, "ns", fwSet),
    ROW(ffBool, RuleFields, ruleUseInit, "useinit", fwSet),
    ROW(ffText, RuleFields, ruleName, "name", fwSet),
    // A used module's start-up code runs with the module's rights.
    ROW(ffBool, RuleFields, ruleCapabilityScoped, "cap_scoped", fwSet),
    ROW(ffCaps, RuleFields, ruleCapabilities, "caps", fwSet),
};
// The only row is conditional, so a payload whose flag is false stores no fields at all.
constexpr FieldRow kPatBegin[] = {ROW(ffBool, PatBeginFields, patBeginExplicit, "explicit", fwSet)};
constexpr FieldRow kPatSignal[] = {ROW(ffText, PatSignalFields, sigName, "sig", fwAlways)};
constexpr FieldRow kPatHatch[] = {ROW(ffStrSeq, PatHatchFields, hatchParams, "params", fwAlways)};
constexpr FieldRow kPatExpr[] = {ROW(ffNode, PatExprFields, peExpr, "expr", fwAlways)};
constexpr FieldRow kPatRange[] = {
    ROW(ffNode, PatRangeFields, prFrom, "from", fwAlways),
    ROW(ffNode, PatRangeFields, prTo, "to", fwAlways),
};
// The owned names follow the arena flag, not their own length: an arena block that owns nothing
// still gets an empty "arenaowned", and a block without an arena gets neither key. The flag's row
// comes first, so it is already known when the list is reached.
constexpr FieldRow kBlock[] = {
    ROW(ffNodeSeq, BlockFields, blkStmts, "stmts", fwAlways),
    ROW(ffBool, BlockFields, blkHasLet, "haslet", fwSet),
    ROW(ffNodeSeq, BlockFields, blkLetDecls, "letdecls", fwSet),
    ROW(ffBool, BlockFields, blkArena, "arena", fwSet),
    ROW(ffStrSeq, BlockFields, blkArenaOwned, "arenaowned", fwArenaOwned),
};
// A declaration without an initialiser keeps its "init" key with null, while the type, its mode
// and the flags vanish when unset. A scope of 0 is left out as well.
constexpr FieldRow kDecl[] = {
    ROW(ffText, DeclFields, declName, "name", fwAlways),
    ROW(ffText, DeclFields, declOriginalName, "origname", fwSet),
    ROW(ffNode, DeclFields, declInit, "init", fwAlways),
    ROW(ffInt, DeclFields, declScopeId, "scope", fwSet),
    ROW(ffType, DeclFields, declType, "type", fwSet),
    ENUM_ROW(DeclFields, declTypeMode, "typemode", fwSet, 3),
    ROW(ffBool, DeclFields, declZeroDefaulted, "zerodef", fwSet),
    ROW(ffBool, DeclFields, declFrozen, "frozen", fwSet),
    ROW(ffBool, DeclFields, declFinal, "final", fwSet),
};
constexpr FieldRow kExprStmt[] = {ROW(ffNode, ExprStmtFields, esExpr, "expr", fwAlways)};
// With a nil target and the first redirect enumerator, only "args" is stored. The list itself is
// unconditional, so a print without arguments has an empty one.
constexpr FieldRow kPrint[] = {
    ROW(ffNodeSeq, PrintFields, prArgs, "args", fwAlways),
    ENUM_ROW(PrintFields, prRedirect, "redir", fwSet, 3),
    ROW(ffNode, PrintFields, prTarget, "target", fwSet),
};
constexpr FieldRow kPrintf[] = {
    ROW(ffNodeSeq, PrintfFields, pfArgs, "args", fwAlways),
    ENUM_ROW(PrintfFields, pfRedirect, "redir", fwSet, 3),
    ROW(ffNode, PrintfFields, pfTarget, "target", fwSet),
};
// A missing else branch drops the key entirely, whereas a nil condition or then branch would be
// stored as null.
constexpr FieldRow kIf[] = {
    ROW(ffNode, IfFields, ifCond, "cond", fwAlways),
    ROW(ffNode, IfFields, ifThen, "then", fwAlways),
    ROW(ffNode, IfFields, ifElse, "else", fwSet),
};
constexpr FieldRow kWhile[] = {
    ROW(ffNode, WhileFields, whCond, "cond", fwAlways),
    ROW(ffNode, WhileFields, whBody, "body", fwAlways),
};
// The body precedes the condition here, the reverse of kWhile. Row order is the order in which
// fields are written and read, so swapping rows changes the stored layout.
constexpr FieldRow kDoWhile[] = {
    ROW(ffNode, DoWhileFields, dwBody, "body", fwAlways),
    ROW(ffNode, DoWhileFields, dwCond, "cond", fwAlways),
};
// Each of the three header parts may be nil and is then omitted, so a loop with an empty header
// and no let declarations stores only its body.
constexpr FieldRow kForC[] = {
    ROW(ffNode, ForCFields, fcInit, "init", fwSet),
    ROW(ffNode, ForCFields, fcCond, "cond", fwSet),
    ROW(ffNode, ForCFields, fcPost, "post", fwSet),
    ROW(ffNode, ForCFields, fcBody, "body", fwAlways),
    ROW(ffBool, ForCFields, fcHasLet, "haslet", fwSet),
    ROW(ffNodeSeq, ForCFields, fcLetDecls, "letdecls", fwSet),
};
// The variable and the array carry separate namespace scopes, since either may be qualified
// without the other. The hoisting decision, fiKeyHoist, has no row; kUnmappedFields gives the
// reason.
constexpr FieldRow kForIn[] = {
    ROW(ffText, ForInFields, fiVar, "var", fwAlways),
    ROW(ffText, ForInFields, fiArr, "arr", fwAlways),
    ROW(ffStrSeq, ForInFields, fiVarNsScope, "var_ns", fwSet),
    ROW(ffStrSeq, ForInFields, fiArrNsScope, "arr_ns", fwSet),
    ROW(ffNode, ForInFields, fiBody, "body", fwAlways),
    ROW(ffSlot, ForInFields, fiSlot, "slot", fwSet),
};
// A nil exit code is omitted, so a bare exit is a payload without fields; kReturn treats a missing
// value the same way.
constexpr FieldRow kExit[] = {ROW(ffNode, ExitFields, exCode, "code", fwSet)};
constexpr FieldRow kAssert[] = {
    ROW(ffNode, AssertFields, assertCond, "cond", fwAlways),
    ROW(ffNode, AssertFields, assertMsg, "msg", fwSet),
};
constexpr FieldRow kReturn[] = {ROW(ffNode, ReturnFields, retVal, "val", fwSet)};
// An empty index list is left out, so a delete that names no element is recognised by the absence
// of "indices".
constexpr FieldRow kDelete[] = {
    ROW(ffText, DeleteFields, delArr, "arr", fwAlways),
    ROW(ffStrSeq, DeleteFields, delNsScope, "ns", fwSet),
    ROW(ffNodeSeq, DeleteFields, delIndices, "indices", fwSet),
    ROW(ffSlot, DeleteFields, delSlot, "slot", fwSet),
};
constexpr FieldRow kFreeze[] = {ROW(ffNode, FreezeFields, freezeTarget, "target", fwAlways)};
constexpr FieldRow kRegisterPatterns[] = {
    ROW(ffText, RegisterPatternsFields, regTarget, "target", fwAlways),
    ROW(ffBool, RegisterPatternsFields, regIsFile, "isfile", fwSet),
};

// ---- Group 3: literals, variables, operators ------------------------------------

constexpr FieldRow kComptime[] = {
    ROW(ffNode, ComptimeFields, comptimeBody, "body", fwAlways),
    ROW(ffBool, ComptimeFields, comptimeIsBlock, "isblock", fwSet),
};
constexpr FieldRow kQuote[] = {
    ROW(ffNode, QuoteFields, quoteBody, "body", fwAlways),
    ROW(ffBool, QuoteFields, quoteIsBlock, "isblock", fwSet),
};
constexpr FieldRow kMacroInvoke[] = {
    ROW(ffText, MacroInvokeFields, miName, "name", fwAlways),
    ROW(ffNodeSeq, MacroInvokeFields, miArgs, "args", fwAlways),
};
constexpr FieldRow kUnquote[] = {ROW(ffNode, UnquoteFields, unqExpr, "expr", fwAlways)};
// The source text is kept beside the value and also decides how the value is stored. 10 becomes an
// integer item, while 10.0 and 1e1, which are equally whole, stay floating point because their
// text contains a point or an exponent.
constexpr FieldRow kNumber[] = {
    ROW(ffNumber, NumberFields, numVal, "val", fwAlways),
    ROW(ffText, NumberFields, numText, "text", fwAlways),
};
constexpr FieldRow kString[] = {ROW(ffText, StringFields, strVal, "val", fwAlways)};
// Only the pattern text is stored; the compiled form, reCompiled, is rebuilt at the first match.
constexpr FieldRow kRegex[] = {ROW(ffText, RegexFields, reText, "re", fwAlways)};
// The general slot and the integer slot are independent rows, as a variable can have either
// resolved. Apart from the name everything is conditional, so a variable with nothing set costs
// one field.
constexpr FieldRow kVar[] = {
    ROW(ffText, VarFields, varName, "name", fwAlways),
    ROW(ffSlot, VarFields, varSlot, "slot", fwSet),
    ROW(ffStrSeq, VarFields, varNsScope, "ns", fwSet),
    ROW(ffBool, VarFields, nsPrivate, "priv", fwSet),
    ROW(ffBool, VarFields, varIsFuncRef, "fnref", fwSet),
    ROW(ffBool, VarFields, varIsBuiltinScalar, "scalar", fwSet),
    ROW(ffBool, VarFields, varIsIntParam, "intparam", fwSet),
    ROW(ffSlot, VarFields, varIntSlot, "intslot", fwSet),
    // Set by the integer inference, which a hit skips.
    ROW(ffBool, VarFields, varIsInferredInt, "inferredint", fwSet),
};
constexpr FieldRow kField[] = {ROW(ffNode, FieldFields, fldExpr, "expr", fwAlways)};
// Unlike kDelete, the index list is always written, even when empty.
constexpr FieldRow kIndex[] = {
    ROW(ffText, IndexFields, idxArr, "arr", fwAlways),
    ROW(ffNodeSeq, IndexFields, idxIndices, "indices", fwAlways),
    ROW(ffStrSeq, IndexFields, idxNsScope, "ns", fwSet),
    ROW(ffBool, IndexFields, idxNsPrivate, "priv", fwSet),
    ROW(ffSlot, IndexFields, idxSlot, "slot", fwSet),
};
// The operator is unconditional, so ordinal 0 is stored like the other fifteen and a missing "op"
// never has to stand for the first operator.
constexpr FieldRow kBinary[] = {
    ENUM_ROW(BinaryFields, binOp, "op", fwAlways, 15),
    ROW(ffNode, BinaryFields, binL, "lhs", fwAlways),
    ROW(ffNode, BinaryFields, binR, "rhs", fwAlways),
};
constexpr FieldRow kConcat[] = {
    ROW(ffNode, ConcatFields, catL, "lhs", fwAlways),
    ROW(ffNode, ConcatFields, catR, "rhs", fwAlways),
};
constexpr FieldRow kUnary[] = {
    ENUM_ROW(UnaryFields, unOp, "op", fwAlways, 2),
    ROW(ffNode, UnaryFields, unOperand, "operand", fwAlways),
};
constexpr FieldRow kIncr[] = {
    ROW(ffNode, IncrFields, incrTarget, "target", fwAlways),
    ROW(ffBool, IncrFields, incrIsIntTarget, "inttarget", fwSet),
    ROW(ffSlot, IncrFields, incrIntSlot, "intslot", fwSet),
};
// The operator has seven ordinals, 0 to 6, and is always written. The declared type and its mode
// matter only to assignments that declare something, so they are left out when nil or at the first
// enumerator.
constexpr FieldRow kAssign[] = {
    ENUM_ROW(AssignFields, asgnOp, "op", fwAlways, 6),
    ROW(ffNode, AssignFields, asgnTarget, "target", fwAlways),
    ROW(ffNode, AssignFields, asgnValue, "val", fwAlways),
    ROW(ffType, AssignFields, asgnDeclType, "decltype", fwSet),
    ENUM_ROW(AssignFields, asgnDeclTypeMode, "decltypemode", fwSet, 3),
    ROW(ffBool, AssignFields, asgnFinalDecl, "final", fwSet),
    ROW(ffBool, AssignFields, asgnIsIntTarget, "inttarget", fwSet),
    ROW(ffSlot, AssignFields, asgnIntSlot, "intslot", fwSet),
};
constexpr FieldRow kTernary[] = {
    ROW(ffNode, TernaryFields, ternCond, "cond", fwAlways),
    ROW(ffNode, TernaryFields, ternThen, "then", fwAlways),
    ROW(ffNode, TernaryFields, ternElse, "else", fwAlways),
};
constexpr FieldRow kRange[] = {
    ROW(ffNode, RangeFields, rangeLo, "lo", fwAlways),
    ROW(ffNode, RangeFields, rangeHi, "hi", fwAlways),
    ROW(ffBool, RangeFields, rangeHalfOpen, "halfopen", fwSet),
};
constexpr FieldRow kMatch[] = {
    ROW(ffNode, MatchFields, matchL, "lhs", fwAlways),
    ROW(ffNode, MatchFields, matchR, "rhs", fwAlways),
    ROW(ffBool, MatchFields, matchNeg, "neg", fwSet),
};
// Both bounds are unconditional, so a nil bound shows up as null under its own key and start
// cannot be mistaken for end.
constexpr FieldRow kSlice[] = {
    ROW(ffNode, SliceFields, sliceTarget, "target", fwAlways),
    ROW(ffNode, SliceFields, sliceStart, "start", fwAlways),
    ROW(ffNode, SliceFields, sliceEnd, "end", fwAlways),
};

// ---- Group 4: calls, closures, compound expressions -------------------------------

constexpr FieldRow kSelect[] = {ROW(ffGuards, SelectFields, selGuards, "guards", fwAlways)};
constexpr FieldRow kIn[] = {
    ROW(ffNodeSeq, InFields, inIndices, "indices", fwAlways),
    ROW(ffText, InFields, inArr, "arr", fwAlways),
    ROW(ffSlot, InFields, inSlot, "slot", fwSet),
    ROW(ffStrSeq, InFields, inNsScope, "ns", fwSet),
};
// Arguments are always stored, but their names only when there are any. The resolved callee,
// callTarget, has no row, so a call read back starts unresolved and is looked up again when it
// first runs.
constexpr FieldRow kCall[] = {
    ROW(ffText, CallFields, callName, "name", fwAlways),
    ROW(ffNodeSeq, CallFields, callArgs, "args", fwAlways),
    ROW(ffStrSeq, CallFields, callArgNames, "argnames", fwSet),
    ROW(ffBool, CallFields, callIsBuiltin, "builtin", fwSet),
    ROW(ffStrSeq, CallFields, nsPath, "nspath", fwSet),
    ROW(ffText, CallFields, nsFunc, "nsfunc", fwSet),
    ROW(ffBool, CallFields, callIsIntTarget, "inttarget", fwSet),
    ROW(ffBool, CallFields, callHasIntParams, "hasintparams", fwSet),
    ROW(ffBoolSeq, CallFields, callIntParams, "intparams", fwSet),
    ROW(ffInt, CallFields, complWidth, "width", fwSet),
    ROW(ffBool, CallFields, callFromMethodSugar, "methodsugar", fwSet),
    // The bytecode tier leaves a generic call to the tree walker.
    ROW(ffTypeSeq, CallFields, callTypeArgs, "typeargs", fwSet),
};
constexpr FieldRow kGetline[] = {
    ROW(ffNode, GetlineFields, glTarget, "target", fwSet),
    ENUM_ROW(GetlineFields, glMode, "mode", fwSet, 2),
    ROW(ffNode, GetlineFields, glSource, "source", fwSet),
};
// The target is required here, with null for nil, while kGetline omits a nil target. The source,
// timeout and byte count are each dropped independently.
constexpr FieldRow kGetval[] = {
    ROW(ffNode, GetvalFields, gvTarget, "target", fwAlways),
    ENUM_ROW(GetvalFields, gvMode, "mode", fwSet, 2),
    ROW(ffNode, GetvalFields, gvSource, "source", fwSet),
    ROW(ffNode, GetvalFields, gvTimeout, "timeout", fwSet),
    ROW(ffNode, GetvalFields, gvNbytes, "nbytes", fwSet),
};
// The parameter list is written even when empty, but defaults and parameter types only when they
// have entries, so a plain lambda stores "params" and "body".
constexpr FieldRow kLambda[] = {
    ROW(ffStrSeq, LambdaFields, lamParams, "params", fwAlways),
    ROW(ffNodeSeq, LambdaFields, lamDefaults, "defaults", fwSet),
    ROW(ffTypeSeq, LambdaFields, lamParamTypes, "paramtypes", fwSet),
    ROW(ffType, LambdaFields, lamRetType, "rettype", fwSet),
    ROW(ffNode, LambdaFields, lamBody, "body", fwAlways),
};
constexpr FieldRow kInvoke[] = {
    ROW(ffNode, InvokeFields, invCallee, "callee", fwAlways),
    ROW(ffNodeSeq, InvokeFields, invArgs, "args", fwAlways),
    ROW(ffStrSeq, InvokeFields, invArgNames, "argnames", fwSet),
};
// The kind has to be unconditional: an empty collection has none of the three lists, and the kind
// alone then tells which collection it is.
constexpr FieldRow kCollectionLit[] = {
    ENUM_ROW(CollectionLitFields, collKind, "kind", fwAlways, 4),
    ROW(ffNodeSeq, CollectionLitFields, collElements, "elems", fwSet),
    ROW(ffNodeSeq, CollectionLitFields, collKeys, "keys", fwSet),
    ROW(ffNodeSeq, CollectionLitFields, collValues, "vals", fwSet),
};
constexpr FieldRow kCoerce[] = {
    ROW(ffNode, CoerceFields, coerceExpr, "expr", fwAlways),
    ROW(ffText, CoerceFields, coerceTargetType, "target", fwAlways),
    ENUM_ROW(CoerceFields, coerceMode, "mode", fwSet, 3),
};
constexpr FieldRow kFieldAccess[] = {
    ROW(ffNode, FieldAccessFields, faTarget, "target", fwAlways),
    ROW(ffText, FieldAccessFields, faField, "field", fwAlways),
};
// The namespace is the only required field. An empty argument list and a call that never had one
// are stored alike, both without "args".
constexpr FieldRow kHatch[] = {
    ROW(ffText, HatchFields, hatchNs, "ns", fwAlways),
    ROW(ffBool, HatchFields, hatchIsFn, "isfn", fwSet),
    ROW(ffNodeSeq, HatchFields, hatchArgs, "args", fwSet),
    ROW(ffText, HatchFields, hatchCarrier, "carrier", fwSet),
    ROW(ffInt, HatchFields, hatchStackMiB, "stackMiB", fwSet),
};
constexpr FieldRow kTry[] = {ROW(ffNode, TryFields, tryExpr, "expr", fwAlways)};

#undef ROW
#undef ENUM_ROW

// Maps a layout to its rows by using the enumerator directly as an array index, so a lookup needs
// no search. The entries point at the constant arrays above, which live as long as the program.
struct LayoutTable {
  LayoutRows byLayout[lyCount];
  LayoutTable() {
    // A layout without a SET line below keeps this empty entry, which is the answer for layouts
    // that have no fields.
    for (LayoutRows& r : byLayout) r = LayoutRows{nullptr, 0};
// The count comes from the array type, so T must name the array itself and not a pointer to it.
// kProgram has five rows and gets a count of 5; adding a row needs no change here.
#define SET(L, T) byLayout[L] = LayoutRows{T, sizeof(T) / sizeof(T[0])}
    // Each line fills its own entry, so their order is free. A new table does need its line:
    // without one the build still succeeds and the layout looks as if it had no fields.
    SET(lyProgram, kProgram);
    SET(lyFunctionDef, kFunctionDef);
    SET(lyExternDef, kExternDef);
    SET(lyExport, kExport);
    SET(lyMacroDef, kMacroDef);
    SET(lyMacroUndef, kMacroUndef);
    SET(lyCompileIf, kCompileIf);
    SET(lyMacroError, kMacroError);
    SET(lyMacroRequireEnv, kMacroRequireEnv);
    SET(lyMacroPragma, kMacroPragma);
    SET(lyTypeExhaustive, kTypeExhaustive);
    SET(lyStructDef, kStructDef);
    SET(lyEnumDef, kEnumDef);
    SET(lyTraitDef, kTraitDef);
    SET(lyImplDef, kImplDef);
    SET(lyNamespaceActor, kNamespaceActor);
    SET(lyRule, kRule);
    SET(lyPatBegin, kPatBegin);
    SET(lyPatSignal, kPatSignal);
    SET(lyPatHatch, kPatHatch);
    SET(lyPatExpr, kPatExpr);
    SET(lyPatRange, kPatRange);
    SET(lyBlock, kBlock);
    SET(lyDecl, kDecl);
    SET(lyExprStmt, kExprStmt);
    SET(lyPrint, kPrint);
    SET(lyPrintf, kPrintf);
    SET(lyIf, kIf);
    SET(lyWhile, kWhile);
    SET(lyDoWhile, kDoWhile);
    SET(lyForC, kForC);
    SET(lyForIn, kForIn);
    SET(lyExit, kExit);
    SET(lyAssert, kAssert);
    SET(lyReturn, kReturn);
    SET(lyDelete, kDelete);
    SET(lyFreeze, kFreeze);
    SET(lyRegisterPatterns, kRegisterPatterns);
    SET(lySelect, kSelect);
    SET(lyComptime, kComptime);
    SET(lyQuote, kQuote);
    SET(lyMacroInvoke, kMacroInvoke);
    SET(lyUnquote, kUnquote);
    SET(lyNumber, kNumber);
    SET(lyString, kString);
    SET(lyRegex, kRegex);
    SET(lyVar, kVar);
    SET(lyField, kField);
    SET(lyIndex, kIndex);
    SET(lyBinary, kBinary);
    SET(lyConcat, kConcat);
    SET(lyUnary, kUnary);
    SET(lyIncr, kIncr);
    SET(lyAssign, kAssign);
    SET(lyTernary, kTernary);
    SET(lyRange, kRange);
    SET(lyMatch, kMatch);
    SET(lyIn, kIn);
    SET(lyCall, kCall);
    SET(lyGetline, kGetline);
    SET(lyGetval, kGetval);
    SET(lyLambda, kLambda);
    SET(lyInvoke, kInvoke);
    SET(lyCollectionLit, kCollectionLit);
    SET(lyCoerce, kCoerce);
    SET(lyFieldAccess, kFieldAccess);
    SET(lyHatch, kHatch);
    SET(lySlice, kSlice);
    SET(lyTry, kTry);
#undef SET
  }
};

}  // namespace

// The result borrows constant rows, so callers may keep it and must not free it.
LayoutRows fieldRowsOf(NodeLayout layout) {
  // Built on the first call and only read afterwards. The language makes this initialisation safe
  // when several threads arrive at once.
  static const LayoutTable table;
  // lyCount is a count, not a layout, so it and anything beyond it get the empty answer instead of
  // an index past the end of the array.
  return layout < lyCount ? table.byLayout[layout] : LayoutRows{nullptr, 0};
}

// Entries marked true are caches the interpreter fills in again, so a default value is correct
// after reading. The two marked false, traitMethodsForValidation and implIsInherent, matter only
// to the analyses. A new payload member belongs either in a row above or in this list. The
// header's extern declaration is what gives this const array external linkage.
const UnmappedField kUnmappedFields[] = {
    {"traitMethodsForValidation", false,
     "read only by the trait checks of the analyses, which a hit does not run"},
    {"fnStacklessAnalyzed", true, "decided by the interpreter at the first call"},
    {"fnStacklessEligible", true, "decided by the interpreter at the first call"},
    {"fnStacklessSelfCall", true, "decided by the interpreter at the first call"},
    {"fnLeafFast", true, "decided by the interpreter at the first call"},
    {"fnSoleReturn", true, "decided by the interpreter at the first call"},
    {"fnLeafExpr", true, "decided by the interpreter at the first call"},
    {"fnBindFacts", true, "decided by the interpreter at the first call"},
    {"implIsInherent", false, "read only by the trait checks of the analyses"},
    {"fiKeyHoist", true, "decided by the interpreter at the first run of the loop"},
    {"reCompiled", true, "the compiled pattern, made again at the first match"},
    {"varFacts", true, "the interpreter's binding facts, computed at the first read"},
    {"letSlot", true, "assigned by the interpreter's let scopes"},
    {"callTarget", true, "resolved again by the interpreter at the first call"},
};
// Counted here because the header declares the array without a bound, so sizeof cannot be applied
// to it elsewhere.
const size_t kUnmappedFieldCount = sizeof(kUnmappedFields) / sizeof(kUnmappedFields[0]);

// Relies on the declaration order of NodeKind: the first two tests are upper bounds on consecutive
// ranges, so moving an enumerator across one of them changes its group.
int kindGroupOf(NodeKind kind) {
  if (kind <= nkNamespaceActor) return 1;
  // Kinds of group 1 have already returned, so this covers just those after nkNamespaceActor.
  if (kind <= nkRegisterPatterns) return 2;
  // nkSelect and nkTry are tested by name next to the range from nkIn to nkHatch, whose two ends
  // are included.
  if (kind == nkSelect || (kind >= nkIn && kind <= nkHatch) || kind == nkTry) return 4;
  // Everything left over is group 3, including any kind added later outside the ranges above, so a
  // new call-like kind must be added to the test before this.
  return 3;
}

}  // namespace ombrix
