// Text renderings of tokens and dialects used by messages and dumps: kind
// names (one table, in ordinal order), dialect names and the short form that
// parse errors quote.
#include "frontend/lex/token.hpp"

#include <array>

#include "runtime/text/packed_names.hpp"

namespace ombrix {

namespace {

// Turns enum ordinals into strings by direct array indexing, with a bounds check that yields an
// empty view for values past the end. The failure path of Token's checked accessors and the
// fallback of the short token form both go through the same kind lookup, so a misplaced entry here
// would mislabel both. The array size comes from the enum's count: an extra entry fails to
// compile, but a missing one shifts later names and leaves an empty last slot.
constexpr std::array<std::string_view, tokenKindCount> kTokenKindNames = {
    "tkEof",
    "tkNewline",
    "tkComment",
    "tkNumber",
    "tkString",
    "tkEre",
    "tkName",
    "tkFuncName",
    "tkBuiltin",
    "tkBegin",
    "tkEnd",
    "tkFunction",
    "tkIf",
    "tkElse",
    "tkWhile",
    "tkFor",
    "tkDo",
    "tkBreak",
    "tkContinue",
    "tkNext",
    "tkNextfile",
    "tkExit",
    "tkReturn",
    "tkDelete",
    "tkIn",
    "tkGetline",
    "tkGetval",
    "tkLambda",
    "tkPrint",
    "tkPrintf",
    "tkLet",
    "tkLocal",
    "tkStatic",
    "tkCase",
    "tkDefault",
    "tkFallthrough",
    "tkFreeze",
    "tkFrozen",
    "tkFinal",
    "tkComptime",
    "tkWhen",
    "tkElif",
    "tkQuote",
    "tkMacro",
    "tkMacroCall",
    "tkBacktick",
    "tkAttribute",
    "tkExtern",
    "tkNamespace",
    "tkExport",
    "tkHatch",
    "tkHatchKw",
    "tkTrue",
    "tkFalse",
    "tkPragmaKw",
    "tkStructKw",
    "tkEnumKw",
    "tkDirectiveDef",
    "tkDirectiveConst",
    "tkDirectiveUndef",
    "tkDirectiveIf",
    "tkDirectiveElif",
    "tkDirectiveElse",
    "tkDirectiveEnd",
    "tkDirectiveError",
    "tkDirectiveRequireEnv",
    "tkDirectiveDnl",
    "tkDirectivePragma",
    "tkDirectiveDebug",
    "tkDirectiveAssert",
    "tkDirectiveStruct",
    "tkDirectiveEnum",
    "tkTrait",
    "tkImpl",
    "tkDirectiveInc",
    "tkDirectiveNinc",
    "tkDirectiveUse",
    "tkDirectiveOverrideBuiltin",
    "tkDirectiveWasmExport",
    "tkDirectiveClose",
    "tkDirectiveCmd",
    "tkPlus",
    "tkMinus",
    "tkStar",
    "tkSlash",
    "tkPercent",
    "tkPower",
    "tkAssign",
    "tkPlusAssign",
    "tkMinusAssign",
    "tkStarAssign",
    "tkSlashAssign",
    "tkPercentAssign",
    "tkPowerAssign",
    "tkEq",
    "tkNe",
    "tkLt",
    "tkLe",
    "tkGt",
    "tkGe",
    "tkMatch",
    "tkNotMatch",
    "tkAndAnd",
    "tkOrOr",
    "tkNot",
    "tkAmp",
    "tkIncr",
    "tkDecr",
    "tkQuestion",
    "tkColon",
    "tkLBrace",
    "tkRBrace",
    "tkLParen",
    "tkRParen",
    "tkLBracket",
    "tkRBracket",
    "tkSemicolon",
    "tkComma",
    "tkDollar",
    "tkPipe",
    "tkAppend",
    "tkArrow",
    "tkPipeArrow",
    "tkAtLBracket",
    "tkAtLBrace",
    "tkAtTagLBracket",
    "tkAtTagLBrace",
    "tkDot",
    "tkDotDot",
    "tkDotDotLt",
};
constexpr auto kTokenKindText = packNames<kTokenKindNames>();

// Indexed by the Dialect ordinal, so entry 3 must stay "dlDorrik"; a new dialect needs its name at
// the matching position and a larger size.
constexpr std::array<std::string_view, 5> kDialectNames = {
    "dlPosix2018", "dlPosix2024", "dlCommon2024", "dlDorrik", "dlDorrikin",
};

}  // namespace

// Reached from Token::check when an accessor does not fit the kind. Calling numVal() on a tkName
// token throws "field 'numVal' is not accessible for type 'Token' using 'kind = tkName'".
void Token::failField(const char* field) const {
  throw TokenFieldError(std::string("field '") + field +
                        "' is not accessible for type 'Token' using 'kind = " +
                        std::string(tokenKindName(kind)) + "'");
}

// The enum's underlying type is unsigned, so the cast cannot go negative and one upper-bound test
// suffices: 129 gives "tkDotDotLt", while 130 to 255 give an empty view.
std::string_view tokenKindName(TokenKind kind) {
  auto i = static_cast<std::size_t>(kind);
  return i < kTokenKindText.size() ? kTokenKindText[i] : std::string_view();
}

std::string_view dialectName(Dialect d) {
  auto i = static_cast<std::size_t>(d);
  return i < kDialectNames.size() ? kDialectNames[i] : std::string_view();
}

// Reads payload directly instead of through the accessors, which throw on a kind mismatch. The
// text is copied unescaped, so an empty payload gives "NAME()".
std::string tokenText(const Token& tok) {
  std::string_view prefix, suffix = ")";
  switch (tok.kind) {
    // Numbers show their stored text, not the double, so a payload of 0x10 prints as
    // "NUMBER(0x10)".
    case tkNumber:
      prefix = "NUMBER(";
      break;
    case tkString:
      prefix = "STRING(";
      break;
    case tkEre:
      // The slashes are added here around the payload: a+ becomes "ERE(/a+/)".
      prefix = "ERE(/";
      suffix = "/)";
      break;
    case tkName:
      prefix = "NAME(";
      break;
    case tkFuncName:
      prefix = "FUNC_NAME(";
      break;
    case tkBuiltin:
      prefix = "BUILTIN(";
      break;
    // Some kinds that carry text, such as tkComment and tkMacroCall, also land here and show only
    // their kind name.
    default:
      return std::string(tokenKindName(tok.kind));
  }
  std::string out;
  // The sum is the exact final length, so the appends below never reallocate.
  out.reserve(prefix.size() + tok.payload.size() + suffix.size());
  out.append(prefix).append(tok.payload).append(suffix);
  return out;
}

}  // namespace ombrix
