// The front end's token vocabulary: the dialect selector, the token kinds and
// the Token value that the lexer produces and every front-end reader consumes.
// Ordinals of Dialect and TokenKind are stored in images: never reorder them.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace ombrix {

enum Dialect : std::uint8_t {
  dlPosix2018 = 0,
  dlPosix2024 = 1,
  dlCommon2024 = 2,  // the "kelso" dialect, the default
  dlDorrik = 3,
  dlDorrikin = 4,
};

// The four dialect groups every dialect-dependent decision tests.
constexpr bool isPosixDialect(Dialect d) { return d <= dlPosix2024; }
constexpr bool isExtendedDialect(Dialect d) { return d >= dlCommon2024 && d <= dlDorrikin; }
constexpr bool isDorrikFamily(Dialect d) { return d == dlDorrik || d == dlDorrikin; }
constexpr bool isDorrikOnly(Dialect d) { return d == dlDorrik; }
constexpr bool isPosix2024(Dialect d) { return d == dlPosix2024; }

enum TokenKind : std::uint8_t {
  // 0-8: kinds that carry text or a value
  tkEof,
  tkNewline,
  tkComment,
  tkNumber,
  tkString,
  tkEre,
  tkName,
  tkFuncName,
  tkBuiltin,
  // 9-29: AWK keywords and close kin
  tkBegin,
  tkEnd,
  tkFunction,
  tkIf,
  tkElse,
  tkWhile,
  tkFor,
  tkDo,
  tkBreak,
  tkContinue,
  tkNext,
  tkNextfile,
  tkExit,
  tkReturn,
  tkDelete,
  tkIn,
  tkGetline,
  tkGetval,
  tkLambda,
  tkPrint,
  tkPrintf,
  // 30-56: keywords and marks of the extensions
  tkLet,
  tkLocal,
  tkStatic,
  tkCase,
  tkDefault,
  tkFallthrough,
  tkFreeze,
  tkFrozen,
  tkFinal,
  tkComptime,
  tkWhen,
  tkElif,
  tkQuote,
  tkMacro,
  tkMacroCall,
  tkBacktick,
  tkAttribute,
  tkExtern,
  tkNamespace,
  tkExport,
  tkHatch,
  tkHatchKw,
  tkTrue,
  tkFalse,
  tkPragmaKw,
  tkStructKw,
  tkEnumKw,
  // 57-71: directives
  tkDirectiveDef,
  tkDirectiveConst,
  tkDirectiveUndef,
  tkDirectiveIf,
  tkDirectiveElif,
  tkDirectiveElse,
  tkDirectiveEnd,
  tkDirectiveError,
  tkDirectiveRequireEnv,
  tkDirectiveDnl,
  tkDirectivePragma,
  tkDirectiveDebug,
  tkDirectiveAssert,
  tkDirectiveStruct,
  tkDirectiveEnum,
  // 72-73
  tkTrait,
  tkImpl,
  // 74-80: more directives
  tkDirectiveInc,
  tkDirectiveNinc,
  tkDirectiveUse,
  tkDirectiveOverrideBuiltin,
  tkDirectiveWasmExport,
  tkDirectiveClose,
  tkDirectiveCmd,
  // 81-93: arithmetic and assignment
  tkPlus,
  tkMinus,
  tkStar,
  tkSlash,
  tkPercent,
  tkPower,
  tkAssign,
  tkPlusAssign,
  tkMinusAssign,
  tkStarAssign,
  tkSlashAssign,
  tkPercentAssign,
  tkPowerAssign,
  // 94-107: comparison, matching and logic
  tkEq,
  tkNe,
  tkLt,
  tkLe,
  tkGt,
  tkGe,
  tkMatch,
  tkNotMatch,
  tkAndAnd,
  tkOrOr,
  tkNot,
  tkAmp,
  tkIncr,
  tkDecr,
  // 108-120: punctuation
  tkQuestion,
  tkColon,
  tkLBrace,
  tkRBrace,
  tkLParen,
  tkRParen,
  tkLBracket,
  tkRBracket,
  tkSemicolon,
  tkComma,
  tkDollar,
  tkPipe,
  tkAppend,
  // 121-129: dorrik-family operators and collection tags
  tkArrow,
  tkPipeArrow,
  tkAtLBracket,
  tkAtLBrace,
  tkAtTagLBracket,
  tkAtTagLBrace,
  tkDot,
  tkDotDot,
  tkDotDotLt,
};

inline constexpr int tokenKindCount = 130;
static_assert(tkDotDotLt == tokenKindCount - 1, "token kinds are numbered 0..129");
static_assert(tkBegin == 9 && tkLet == 30 && tkDirectiveDef == 57 && tkTrait == 72 &&
                  tkDirectiveInc == 74 && tkPlus == 81 && tkEq == 94 && tkQuestion == 108 &&
                  tkArrow == 121,
              "token kind groups keep their fixed ordinals");

// Raised when code reads a payload field the token's kind does not carry:
// a programming error in the caller, never a user error.
class TokenFieldError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

// Which payload a kind carries.
constexpr bool tokenCarriesText(TokenKind k) {
  switch (k) {
    case tkComment:
    case tkName:
    case tkFuncName:
    case tkBuiltin:
    case tkMacroCall:
    case tkAttribute:
    case tkDirectivePragma:
    case tkDirectiveStruct:
    case tkDirectiveEnum:
    case tkAtTagLBracket:
    case tkAtTagLBrace:
      return true;
    default:
      return false;
  }
}

// A token, copied by value. The payload (one string and, for numbers, the
// value) lives in `payload`/`number`; the named accessors check the kind.
struct Token {
  std::int64_t line = 0;
  std::int64_t col = 0;
  std::string srcFile;
  std::int64_t srcStart = 0;
  std::int64_t srcEnd = 0;
  std::string patternName;
  TokenKind kind = tkEof;

  // Raw payload storage: numText, strVal, ereText or text by kind.
  std::string payload;
  double number = 0.0;

  double numVal() const {
    check(kind == tkNumber, "numVal");
    return number;
  }
  const std::string& numText() const {
    check(kind == tkNumber, "numText");
    return payload;
  }
  const std::string& strVal() const {
    check(kind == tkString, "strVal");
    return payload;
  }
  const std::string& ereText() const {
    check(kind == tkEre, "ereText");
    return payload;
  }
  const std::string& text() const {
    check(tokenCarriesText(kind), "text");
    return payload;
  }

  // True when the kind carries any payload string.
  bool hasPayload() const {
    return kind == tkNumber || kind == tkString || kind == tkEre || tokenCarriesText(kind);
  }

 private:
  void check(bool ok, const char* field) const {
    if (!ok) failField(field);
  }
  [[noreturn]] void failField(const char* field) const;
};

// "tkEof" .. "tkDotDotLt"; empty for a value above 129.
std::string_view tokenKindName(TokenKind kind);
// The short form parse errors quote after " (found ".
std::string tokenText(const Token& tok);
// "dlPosix2018" .. "dlDorrikin"; empty for a value above 4.
std::string_view dialectName(Dialect d);

}  // namespace ombrix
