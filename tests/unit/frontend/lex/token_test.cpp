// Tests of the token vocabulary: fixed ordinals, kind and dialect names, the
// short form quoted by parse errors and checked payload access.
#include <gtest/gtest.h>

#include "frontend/lex/token.hpp"
#include "unit/frontend/lex/lexer_test_util.hpp"

namespace ombrix {
namespace {

TEST(TokenKindTest, OrdinalsAndNamesAreFixed) {
  struct Case {
    TokenKind kind;
    int ordinal;
    const char* name;
  };
  const Case cases[] = {
      {tkEof, 0, "tkEof"},
      {tkBuiltin, 8, "tkBuiltin"},
      {tkBegin, 9, "tkBegin"},
      {tkPrintf, 29, "tkPrintf"},
      {tkLet, 30, "tkLet"},
      {tkMacroCall, 44, "tkMacroCall"},
      {tkEnumKw, 56, "tkEnumKw"},
      {tkDirectiveDef, 57, "tkDirectiveDef"},
      {tkDirectiveEnum, 71, "tkDirectiveEnum"},
      {tkTrait, 72, "tkTrait"},
      {tkImpl, 73, "tkImpl"},
      {tkDirectiveInc, 74, "tkDirectiveInc"},
      {tkDirectiveCmd, 80, "tkDirectiveCmd"},
      {tkPlus, 81, "tkPlus"},
      {tkPowerAssign, 93, "tkPowerAssign"},
      {tkEq, 94, "tkEq"},
      {tkDecr, 107, "tkDecr"},
      {tkQuestion, 108, "tkQuestion"},
      {tkAppend, 120, "tkAppend"},
      {tkArrow, 121, "tkArrow"},
      {tkAtTagLBracket, 125, "tkAtTagLBracket"},
      {tkDotDotLt, 129, "tkDotDotLt"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(static_cast<int>(c.kind), c.ordinal) << c.name;
    EXPECT_EQ(tokenKindName(c.kind), c.name);
  }
  EXPECT_EQ(sizeof(TokenKind), 1u);
  EXPECT_EQ(tokenKindName(static_cast<TokenKind>(130)), "");
}

TEST(TokenKindTest, EveryKindHasADistinctName) {
  for (int i = 0; i < tokenKindCount; ++i) {
    auto name = tokenKindName(static_cast<TokenKind>(i));
    EXPECT_EQ(name.substr(0, 2), "tk") << i;
    for (int j = 0; j < i; ++j) EXPECT_NE(name, tokenKindName(static_cast<TokenKind>(j)));
  }
}

TEST(DialectTest, NamesAndGroups) {
  EXPECT_EQ(sizeof(Dialect), 1u);
  struct Case {
    Dialect d;
    const char* name;
    bool posix, extended, family, dorrik, p24;
  };
  const Case cases[] = {
      {dlPosix2018, "dlPosix2018", true, false, false, false, false},
      {dlPosix2024, "dlPosix2024", true, false, false, false, true},
      {dlCommon2024, "dlCommon2024", false, true, false, false, false},
      {dlDorrik, "dlDorrik", false, true, true, true, false},
      {dlDorrikin, "dlDorrikin", false, true, true, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(dialectName(c.d), c.name);
    EXPECT_EQ(isPosixDialect(c.d), c.posix) << c.name;
    EXPECT_EQ(isExtendedDialect(c.d), c.extended) << c.name;
    EXPECT_EQ(isDorrikFamily(c.d), c.family) << c.name;
    EXPECT_EQ(isDorrikOnly(c.d), c.dorrik) << c.name;
    EXPECT_EQ(isPosix2024(c.d), c.p24) << c.name;
  }
  EXPECT_EQ(dialectName(static_cast<Dialect>(5)), "");
}

Token makeToken(TokenKind kind, std::string payload) {
  Token t;
  t.kind = kind;
  t.payload = std::move(payload);
  return t;
}

TEST(TokenTextTest, ShortForms) {
  struct Case {
    TokenKind kind;
    const char* payload;
    const char* expected;
  };
  const Case cases[] = {
      {tkNumber, "1.5e3", "NUMBER(1.5e3)"},
      {tkString, "say \"hi\"\n", "STRING(say \"hi\"\n)"},
      {tkEre, "a\\/b", "ERE(/a\\/b/)"},
      {tkName, "x", "NAME(x)"},
      {tkFuncName, "f", "FUNC_NAME(f)"},
      {tkBuiltin, "length", "BUILTIN(length)"},
      {tkMacroCall, "m", "tkMacroCall"},
      {tkLBrace, "", "tkLBrace"},
      {tkEof, "", "tkEof"},
  };
  for (const auto& c : cases) EXPECT_EQ(tokenText(makeToken(c.kind, c.payload)), c.expected);
}

TEST(TokenTest, DefaultIsZero) {
  Token t;
  EXPECT_EQ(t.kind, tkEof);
  EXPECT_EQ(t.line, 0);
  EXPECT_EQ(t.col, 0);
  EXPECT_EQ(t.srcStart, 0);
  EXPECT_EQ(t.srcEnd, 0);
  EXPECT_TRUE(t.srcFile.empty());
  EXPECT_TRUE(t.patternName.empty());
  EXPECT_FALSE(t.hasPayload());
}

TEST(TokenTest, PayloadAccessChecksTheKind) {
  Token num = makeToken(tkNumber, "42");
  num.number = 42;
  EXPECT_EQ(num.numVal(), 42);
  EXPECT_EQ(num.numText(), "42");
  EXPECT_THROW(num.text(), TokenFieldError);
  EXPECT_THROW(num.strVal(), TokenFieldError);

  Token name = makeToken(tkName, "x");
  EXPECT_EQ(name.text(), "x");
  EXPECT_THROW(name.numVal(), TokenFieldError);
  EXPECT_THROW(name.ereText(), TokenFieldError);
  try {
    (void)makeToken(tkComma, "").text();
    FAIL() << "no error";
  } catch (const TokenFieldError& e) {
    EXPECT_STREQ(e.what(),
                 "field 'text' is not accessible for type 'Token' using 'kind = tkComma'");
  }
  for (TokenKind k : {tkComment, tkAttribute, tkDirectivePragma, tkDirectiveStruct, tkDirectiveEnum,
                      tkAtTagLBracket, tkAtTagLBrace, tkMacroCall})
    EXPECT_TRUE(tokenCarriesText(k)) << tokenKindName(k);
}

TEST(TokenTest, CopiesOwnTheirStrings) {
  Token a = makeToken(tkString, std::string(100, 'z'));
  a.srcFile = "some/long/path/to/a/source/file.dk";
  Token b = a;
  a.payload.clear();
  a.srcFile.clear();
  EXPECT_EQ(b.strVal(), std::string(100, 'z'));
  EXPECT_EQ(b.srcFile, "some/long/path/to/a/source/file.dk");
}

}  // namespace
}  // namespace ombrix
