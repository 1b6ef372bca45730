// Type annotations and the pure naming, type-name and literal routines of
// the syntax tree module. Every name list is one table so that the texts and
// the enumerations cannot drift apart.
#include "frontend/tree/syntax_records.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "frontend/tree/node.hpp"
#include "runtime/text/packed_names.hpp"

namespace ombrix {

namespace {

void destroyTypeExpr(RtObject* obj) { delete static_cast<TypeExpr*>(obj); }

template <size_t N, size_t Bytes>
std::string_view nameAt(const PackedNames<N, Bytes>& table, unsigned i) {
  return i < N ? table[i] : std::string_view();
}

constexpr std::string_view kNodeKindNames[] = {
    "nkProgram",
    "nkFunctionDef",
    "nkExternDef",
    "nkExport",
    "nkMacroDef",
    "nkMacroUndef",
    "nkCompileIf",
    "nkMacroError",
    "nkMacroRequireEnv",
    "nkMacroDnl",
    "nkMacroPragma",
    "nkTypeExhaustive",
    "nkStructDef",
    "nkEnumDef",
    "nkTraitDef",
    "nkImplDef",
    "nkNamespaceActor",
    "nkRule",
    "nkPatBegin",
    "nkPatEnd",
    "nkPatSignal",
    "nkPatHatch",
    "nkPatAlways",
    "nkPatExpr",
    "nkPatRange",
    "nkBlock",
    "nkLet",
    "nkLocal",
    "nkStatic",
    "nkExprStmt",
    "nkPrint",
    "nkPrintf",
    "nkIf",
    "nkWhile",
    "nkDoWhile",
    "nkForC",
    "nkForIn",
    "nkBreak",
    "nkContinue",
    "nkNext",
    "nkNextfile",
    "nkExit",
    "nkAssert",
    "nkReturn",
    "nkDelete",
    "nkFreeze",
    "nkRegisterPatterns",
    "nkSelect",
    "nkComptime",
    "nkQuote",
    "nkMacroInvoke",
    "nkUnquote",
    "nkNumber",
    "nkString",
    "nkRegex",
    "nkVar",
    "nkField",
    "nkIndex",
    "nkBinary",
    "nkConcat",
    "nkUnary",
    "nkPreIncr",
    "nkPreDecr",
    "nkPostIncr",
    "nkPostDecr",
    "nkAssign",
    "nkTernary",
    "nkRange",
    "nkMatch",
    "nkIn",
    "nkCall",
    "nkGetline",
    "nkGetval",
    "nkLambda",
    "nkInvoke",
    "nkCollectionLit",
    "nkCoerce",
    "nkFieldAccess",
    "nkHatch",
    "nkSlice",
    "nkTry",
};
static_assert(sizeof(kNodeKindNames) / sizeof(kNodeKindNames[0]) == kNodeKindCount);
constexpr auto kNodeKindText = packNames<kNodeKindNames>();

constexpr std::string_view kParamModeNamesList[] = {"pmDefault", "pmInout", "pmAlias", "pmCopy",
                                                    "pmBorrow"};
constexpr std::string_view kSelectGuardKindNamesList[] = {"sgkRecv", "sgkSend", "sgkDefault"};
constexpr std::string_view kBinOpSymbolsList[] = {
    "+", "-", "*", "/", "%", "^", "<", "<=", ">", ">=", "==", "!=", "&&", "||", "&", "|"};
static_assert(std::size(kBinOpSymbolsList) == boBitOr + 1);
constexpr std::string_view kUnOpSymbolsList[] = {"-", "+", "!"};
constexpr std::string_view kAssignOpSymbolsList[] = {"=", "+=", "-=", "*=", "/=", "%=", "^="};
constexpr std::string_view kExternTypeNamesList[] = {
    "etVoid", "etCInt", "etCDouble", "etCString", "etBool", "etHandle", "etOutHandle"};
constexpr std::string_view kCollKindNamesList[] = {"ckList", "ckSet", "ckQueue", "ckDeque",
                                                   "ckDict"};
constexpr std::string_view kRedirectSymbolsList[] = {"", ">", ">>", "|"};

constexpr std::string_view kScalarTypeNamesList[] = {"i8",  "u8",    "i16", "u16",  "i32",  "u32",
                                                     "i64", "u64",   "int", "uint", "byte", "f32",
                                                     "f64", "float", "str", "bool"};

constexpr std::string_view kCollectionTypeNamesList[] = {"Set", "List", "Dict", "Queue", "Deque"};

// Packed (one text, offsets): constant data with no pointers to relocate.
constexpr auto kParamModeNames = packNames<kParamModeNamesList>();
constexpr auto kSelectGuardKindNames = packNames<kSelectGuardKindNamesList>();
constexpr auto kBinOpSymbols = packNames<kBinOpSymbolsList>();
constexpr auto kUnOpSymbols = packNames<kUnOpSymbolsList>();
constexpr auto kAssignOpSymbols = packNames<kAssignOpSymbolsList>();
constexpr auto kExternTypeNames = packNames<kExternTypeNamesList>();
constexpr auto kCollKindNames = packNames<kCollKindNamesList>();
constexpr auto kRedirectSymbols = packNames<kRedirectSymbolsList>();
constexpr auto kScalarTypeNames = packNames<kScalarTypeNamesList>();
constexpr auto kCollectionTypeNames = packNames<kCollectionTypeNamesList>();

// Saturating conversion: NaN and the low end give INT64_MIN.
int64_t saturateToInt64(double x) {
  if (std::isnan(x)) return INT64_MIN;
  if (x >= 9223372036854775808.0) return INT64_MAX;
  if (x <= -9223372036854775808.0) return INT64_MIN;
  return static_cast<int64_t>(x);
}

}  // namespace

TypeExpr::TypeExpr() : RtObject(RtTag::rtOther, &destroyTypeExpr) {}

TypeExprRef newTypeExpr(std::string_view name, TypeList params, int64_t line, int64_t col) {
  TypeExprRef t(new TypeExpr());
  t->name.assign(name);
  t->params = std::move(params);
  t->line = line;
  t->col = col;
  return t;
}

std::string_view nodeKindName(NodeKind kind) {
  return kind < kNodeKindText.size() ? kNodeKindText[kind] : std::string_view();
}
std::string_view paramModeName(ParamMode mode) { return nameAt(kParamModeNames, mode); }
std::string_view selectGuardKindName(SelectGuardKind kind) {
  return nameAt(kSelectGuardKindNames, kind);
}
std::string_view binOpSymbol(BinOp op) { return nameAt(kBinOpSymbols, op); }
std::string_view unOpSymbol(UnOp op) { return nameAt(kUnOpSymbols, op); }
std::string_view assignOpSymbol(AssignOp op) { return nameAt(kAssignOpSymbols, op); }
std::string_view externTypeName(ExternType t) { return nameAt(kExternTypeNames, t); }
std::string_view collKindName(CollKind k) { return nameAt(kCollKindNames, k); }
std::string_view redirectSymbol(RedirectKind k) { return nameAt(kRedirectSymbols, k); }

bool isScalarTypeName(std::string_view name) { return kScalarTypeNames.contains(name); }

bool isNumericType(const TypeExpr* t) {
  return t && t->params.empty() && isScalarTypeName(t->name) && t->name != "str" &&
         t->name != "bool";
}

bool isBytesTypeName(std::string_view name) { return name == "bytes" || name == "Bytes"; }

bool isCollectionTypeExpr(const TypeExpr* t) {
  return t && !t->params.empty() && kCollectionTypeNames.contains(t->name);
}

bool isCollectionOrBytesTypeName(std::string_view name) {
  return kCollectionTypeNames.contains(name) || isBytesTypeName(name);
}

std::optional<TypeMode> typeModeFromWord(std::string_view word) {
  if (word == "coerce") return TypeMode::coerce;
  if (word == "warn") return TypeMode::warn;
  if (word == "fail") return TypeMode::fail;
  if (word == "strict") return TypeMode::strict;
  return std::nullopt;
}

std::optional<OverflowMode> overflowModeFromWord(std::string_view word) {
  if (word == "trap") return omTrap;
  if (word == "wrap") return omWrap;
  return std::nullopt;
}

NumericLiteral numericLiteralValue(const Node* node) {
  // Iterative: signs may nest to any depth.
  bool negate = false;
  while (node) {
    if (node->kind() == nkNumber) {
      double v = node->numVal();
      return {true, negate ? -v : v};
    }
    if (node->kind() != nkUnary) break;
    UnOp op = node->unOp();
    if (op == uoNeg)
      negate = !negate;
    else if (op != uoPos)
      break;
    node = node->unOperand().get();
  }
  return {false, 0};
}

double coerceNumberToType(std::string_view typeName, double x) {
  if (typeName == "f32") return static_cast<double>(static_cast<float>(x));
  static constexpr std::string_view kIntNames[] = {"int", "i64", "i8",  "u8",  "byte", "i16",
                                                   "u16", "i32", "u32", "u64", "uint"};
  if (std::find(std::begin(kIntNames), std::end(kIntNames), typeName) == std::end(kIntNames))
    return x;
  int64_t i = saturateToInt64(x);
  if (typeName == "int" || typeName == "i64") return static_cast<double>(i);
  if (typeName == "i8") return static_cast<int8_t>(static_cast<uint8_t>(i));
  if (typeName == "i16") return static_cast<int16_t>(static_cast<uint16_t>(i));
  if (typeName == "i32") return static_cast<int32_t>(static_cast<uint32_t>(i));
  if (typeName == "u8" || typeName == "byte") return static_cast<uint8_t>(i);
  if (typeName == "u16") return static_cast<uint16_t>(i);
  if (typeName == "u32") return static_cast<uint32_t>(i);
  // u64 and uint: the whole unsigned range, negatives wrapped into it.
  if (std::isnan(x)) return 0;
  if (x >= 18446744073709551616.0) return 18446744073709551615.0;
  if (x >= 9223372036854775808.0) return static_cast<double>(static_cast<uint64_t>(x));
  return static_cast<double>(static_cast<uint64_t>(i));
}

std::string numberToText(double x) {
  char buf[64];
  if (std::fabs(x) < 9e15 && x == std::trunc(x)) {
    auto r = std::to_chars(buf, buf + sizeof buf, static_cast<int64_t>(x));
    return std::string(buf, r.ptr);
  }
  // Shortest round-trip digits; infinities and NaN as the runtime prints.
  if (std::isnan(x)) return std::signbit(x) ? "-nan" : "+nan";
  if (std::isinf(x)) return x < 0 ? "-inf" : "+inf";
  auto r = std::to_chars(buf, buf + sizeof buf, x);
  return std::string(buf, r.ptr);
}

}  // namespace ombrix
