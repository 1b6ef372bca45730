// The enumerations of the syntax tree, the small records that nodes hold
// (type annotations, generic parameters, extern types, warnings, diagnostics,
// library descriptors) and the pure naming and type-name routines every stage
// shares. Ordinals are observable (dumps, images, emitted code): keep them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/collections/coll_kind.hpp"
#include "runtime/value/rt_object.hpp"

namespace ombrix {

enum NodeKind : uint8_t {
  nkProgram,
  nkFunctionDef,
  nkExternDef,
  nkExport,
  nkMacroDef,
  nkMacroUndef,
  nkCompileIf,
  nkMacroError,
  nkMacroRequireEnv,
  nkMacroDnl,
  nkMacroPragma,
  nkTypeExhaustive,
  nkStructDef,
  nkEnumDef,
  nkTraitDef,
  nkImplDef,
  nkNamespaceActor,
  nkRule,
  nkPatBegin,
  nkPatEnd,
  nkPatSignal,
  nkPatHatch,
  nkPatAlways,
  nkPatExpr,
  nkPatRange,
  nkBlock,
  nkLet,
  nkLocal,
  nkStatic,
  nkExprStmt,
  nkPrint,
  nkPrintf,
  nkIf,
  nkWhile,
  nkDoWhile,
  nkForC,
  nkForIn,
  nkBreak,
  nkContinue,
  nkNext,
  nkNextfile,
  nkExit,
  nkAssert,
  nkReturn,
  nkDelete,
  nkFreeze,
  nkRegisterPatterns,
  nkSelect,
  nkComptime,
  nkQuote,
  nkMacroInvoke,
  nkUnquote,
  nkNumber,
  nkString,
  nkRegex,
  nkVar,
  nkField,
  nkIndex,
  nkBinary,
  nkConcat,
  nkUnary,
  nkPreIncr,
  nkPreDecr,
  nkPostIncr,
  nkPostDecr,
  nkAssign,
  nkTernary,
  nkRange,
  nkMatch,
  nkIn,
  nkCall,
  nkGetline,
  nkGetval,
  nkLambda,
  nkInvoke,
  nkCollectionLit,
  nkCoerce,
  nkFieldAccess,
  nkHatch,
  nkSlice,
  nkTry,
};
inline constexpr int kNodeKindCount = 81;
static_assert(nkTry == kNodeKindCount - 1, "NodeKind ordinals are fixed");

enum OverflowMode : uint8_t { omTrap, omWrap };
enum ParamMode : uint8_t { pmDefault, pmInout, pmAlias, pmCopy, pmBorrow };
// The modes whose parameter is the caller's variable itself, not a copy.
inline bool bindsCallerVar(ParamMode m) { return m == pmInout || m == pmAlias || m == pmBorrow; }
// Scoped because its value names are the language's bare words.
enum class TypeMode : uint8_t { coerce, warn, fail, strict };
enum ExternType : uint8_t {
  etVoid,
  etCInt,
  etCDouble,
  etCString,
  etBool,
  etHandle,
  etOutHandle,
};
enum ExternKind : uint8_t { xkHeader, xkDynlib };
enum RedirectKind : uint8_t { rkNone, rkFile, rkAppend, rkPipe };
enum BinOp : uint8_t {
  boAdd,
  boSub,
  boMul,
  boDiv,
  boMod,
  boPow,
  boLt,
  boLe,
  boGt,
  boGe,
  boEq,
  boNe,
  boAnd,
  boOr,
  boBitAnd,
  boBitOr,
};
enum UnOp : uint8_t { uoNeg, uoPos, uoNot };
enum AssignOp : uint8_t { aoAssign, aoAdd, aoSub, aoMul, aoDiv, aoMod, aoPow };
enum GetlineMode : uint8_t { gmSimple, gmFile, gmCmd };
// A collection literal's kind is the runtime collection kind itself.
using CollKind = CollectionKind;
enum SelectGuardKind : uint8_t { sgkRecv, sgkSend, sgkDefault };
enum LibLoad : uint8_t { llLazy, llRequire, llOptional };

struct Node;
using NodeRef = Ref<Node>;
using NodeList = std::vector<NodeRef>;
using StrList = std::vector<std::string>;
using BoolList = std::vector<bool>;

// A type annotation; nil means that none was written. Shared by reference
// like nodes, so annotations may hang under several declarations.
struct TypeExpr : RtObject {
  std::string name;
  std::vector<Ref<TypeExpr>> params;
  int64_t line = 0;
  int64_t col = 0;

  TypeExpr();
};
using TypeExprRef = Ref<TypeExpr>;
using TypeList = std::vector<TypeExprRef>;

struct TypeParam {
  std::string name;
  StrList bounds;
};

struct ExternTypeSpec {
  ExternType kind = etVoid;
  std::string handleTag;
};

struct CompileWarning {
  std::string msg;
  int64_t line = 0;
  int64_t col = 0;
};

struct ProgramDiagnostic {
  std::string message;
  int64_t line = 0;
  int64_t col = 0;
  std::string severity;
};

struct LibraryDecl {
  std::string name;
  std::string lib;
  LibLoad load = llLazy;
  std::string versionMin;
  int64_t line = 0;
  int64_t col = 0;
};

TypeExprRef newTypeExpr(std::string_view name, TypeList params, int64_t line, int64_t col);

// Names and symbols; out-of-range values give the empty text.
std::string_view nodeKindName(NodeKind kind);
std::string_view paramModeName(ParamMode mode);
std::string_view selectGuardKindName(SelectGuardKind kind);
std::string_view binOpSymbol(BinOp op);
std::string_view unOpSymbol(UnOp op);
std::string_view assignOpSymbol(AssignOp op);
std::string_view externTypeName(ExternType t);
std::string_view collKindName(CollKind k);
std::string_view redirectSymbol(RedirectKind k);

bool isScalarTypeName(std::string_view name);
bool isNumericType(const TypeExpr* t);
bool isBytesTypeName(std::string_view name);
bool isCollectionTypeExpr(const TypeExpr* t);
// A collection or bytes type, with or without parameters.
bool isCollectionOrBytesTypeName(std::string_view name);
std::optional<TypeMode> typeModeFromWord(std::string_view word);
std::optional<OverflowMode> overflowModeFromWord(std::string_view word);

struct NumericLiteral {
  bool found = false;
  double value = 0;
};
// Follows unary signs down to a number literal.
NumericLiteral numericLiteralValue(const Node* node);
double coerceNumberToType(std::string_view typeName, double x);
std::string numberToText(double x);

}  // namespace ombrix
