// Tests of the word, directive, operator and "@" scanners across the five
// dialects: keywords, built-in names, macro calls, directives, the POSIX
// rejections and their messages.
#include <gtest/gtest.h>

#include "unit/frontend/lex/lexer_test_util.hpp"

namespace ombrix {
namespace {

using lexertest::kindNames;
using lexertest::lexErrorOf;

// Scans words, directives, operators and "@" forms under chosen dialects and compares the kinds or
// the error message, since the same characters may be a keyword in one dialect, a plain name in
// another and an error in a third. The word table is run through this list, whose order has to
// match the columns of WordCase. The other tables name a dialect in each row and go through
// kindNames or lexErrorOf. Separate checks read text and srcEnd where a token covers more of the
// source than its text shows.
const Dialect kAll[] = {dlPosix2018, dlPosix2024, dlCommon2024, dlDorrik, dlDorrikin};

// The kind of a word followed by a blank, in each of the five dialects.
struct WordCase {
  const char* word;
  // Indexed like kAll. A dialect added or moved there needs the same change in these columns, or
  // rows would be compared with the wrong dialect.
  TokenKind kinds[5];
};

TEST(LexerWordTest, WordKindsByDialect) {
  // Case matters: "begin" is a plain name everywhere, and "Length" is a built-in only in the last
  // two dialects. Those two also differ from each other: true, lambda, HATCH, assert and Close are
  // special in dorrik but plain names in dorrikin.
  const WordCase cases[] = {
      //              posix18     posix24     kelso       dorrik            dorrikin
      {"BEGIN", {tkBegin, tkBegin, tkBegin, tkBegin, tkBegin}},
      {"func", {tkFunction, tkFunction, tkFunction, tkFunction, tkFunction}},
      {"let", {tkName, tkName, tkName, tkLet, tkLet}},
      {"case", {tkName, tkName, tkName, tkCase, tkCase}},
      {"true", {tkName, tkName, tkName, tkTrue, tkName}},
      {"lambda", {tkName, tkName, tkName, tkLambda, tkName}},
      {"HATCH", {tkName, tkName, tkName, tkHatch, tkName}},
      {"assert", {tkName, tkName, tkName, tkDirectiveAssert, tkName}},
      {"getval", {tkName, tkName, tkGetval, tkGetval, tkGetval}},
      {"coproc_open", {tkName, tkName, tkBuiltin, tkBuiltin, tkBuiltin}},
      {"length", {tkBuiltin, tkBuiltin, tkBuiltin, tkBuiltin, tkBuiltin}},
      {"regex", {tkName, tkName, tkBuiltin, tkBuiltin, tkBuiltin}},
      {"signal_force", {tkName, tkName, tkBuiltin, tkBuiltin, tkBuiltin}},
      {"signal_ignored", {tkName, tkName, tkBuiltin, tkBuiltin, tkBuiltin}},
      {"Close", {tkName, tkName, tkName, tkBuiltin, tkName}},
      {"JsonParse", {tkName, tkName, tkName, tkBuiltin, tkBuiltin}},
      {"to_str", {tkName, tkName, tkName, tkBuiltin, tkBuiltin}},
      {"Length", {tkName, tkName, tkName, tkBuiltin, tkBuiltin}},
      {"begin", {tkName, tkName, tkName, tkName, tkName}},
  };
  for (const auto& c : cases)
    for (int i = 0; i < 5; ++i) {
      // The blank keeps the word from touching the end of input. Only the first token is checked.
      auto toks = tokenize(std::string(c.word) + " ", kAll[i], false, "");
      EXPECT_EQ(toks[0].kind, c.kinds[i]) << c.word << " in " << dialectName(kAll[i]);
    }
}

TEST(LexerWordTest, RegexIsAnOrdinaryNameInPosix) {
  // A valid POSIX program may use these as variables and functions.
  for (Dialect d : {dlPosix2018, dlPosix2024}) {
    auto toks = tokenize("regex = 1; regex(x)", d, false, "");
    EXPECT_EQ(toks[0].kind, tkName);
    EXPECT_EQ(toks[0].text(), "regex");
    // Token 4 is the second regex, after the name, "=", 1 and ";". It touches its "(", so it
    // becomes a function name like any user-defined one.
    EXPECT_EQ(toks[4].kind, tkFuncName);
    EXPECT_FALSE(isPosixBuiltinNameFor("regex", d));
    EXPECT_FALSE(isPosixBuiltinNameFor("signal_force", d));
    EXPECT_TRUE(isPosixBuiltinNameFor("length", d));
  }
  EXPECT_TRUE(isPosixBuiltinNameFor("regex", dlCommon2024));
  // The query without a dialect still lists regex. Code that must respect the two POSIX dialects
  // has to ask isPosixBuiltinNameFor instead.
  EXPECT_TRUE(isPosixBuiltinName("regex"));
}

TEST(LexerWordTest, BuiltinNameSets) {
  EXPECT_TRUE(isPosixBuiltinName("toupper"));
  EXPECT_FALSE(isPosixBuiltinName("coproc_open"));
  EXPECT_TRUE(isExtendedBuiltinName("dk_native_fs_stat"));
  EXPECT_TRUE(isExtendedBuiltinName("signal_force"));
  // For length the two sets do not overlap: it is found by isPosixBuiltinName and not here. A
  // caller that wants built-ins of both sorts has to ask both.
  EXPECT_FALSE(isExtendedBuiltinName("length"));
  EXPECT_FALSE(isExtendedBuiltinName("Channel"));
  EXPECT_FALSE(isExtendedBuiltinName(""));
  // An empty name and one of 300 characters are legal arguments and are simply not found.
  EXPECT_FALSE(isExtendedBuiltinName(std::string(300, 'a')));
}

TEST(LexerWordTest, NamesFunctionNamesAndMacroCalls) {
  struct Case {
    const char* src;
    Dialect d;
    const char* kinds;
  };
  const Case cases[] = {
      {"f(x)", dlPosix2018, "tkFuncName tkLParen tkName tkRParen tkEof"},
      {"f (x)", dlPosix2018, "tkName tkLParen tkName tkRParen tkEof"},
      {"length(x)", dlPosix2018, "tkBuiltin tkLParen tkName tkRParen tkEof"},
      {"m!(x)", dlDorrik, "tkMacroCall tkLParen tkName tkRParen tkEof"},
      {"m!(x)", dlDorrikin, "tkMacroCall tkLParen tkName tkRParen tkEof"},
      {"m!(x)", dlCommon2024, "tkName tkNot tkLParen tkName tkRParen tkEof"},
      {"m! (x)", dlDorrik, "tkName tkNot tkLParen tkName tkRParen tkEof"},
      {"function assert(x)", dlDorrik, "tkFunction tkFuncName tkLParen tkName tkRParen tkEof"},
      {"t.assert", dlDorrik, "tkName tkDot tkName tkEof"},
      {"pragma assert", dlDorrik, "tkPragmaKw tkName tkEof"},
      {"x assert", dlDorrik, "tkName tkDirectiveAssert tkEof"},
  };
  for (const auto& c : cases) EXPECT_EQ(kindNames(c.src, c.d), c.kinds) << c.src;
  auto toks = tokenize("mac!(1)", dlDorrik, false, "");
  EXPECT_EQ(toks[0].text(), "mac");
  // The token's text leaves out the "!", but its source range includes it, so the end is 4 and not
  // 3.
  EXPECT_EQ(toks[0].srcEnd, 4);
  EXPECT_EQ(tokenText(toks[0]), "tkMacroCall");
}

TEST(LexerDirectiveTest, ColonDirectives) {
  struct Case {
    const char* src;
    Dialect d;
    const char* kinds;
  };
  // A colon directive counts only at the start of a line, blanks allowed before it, and the whole
  // word must match: ":>cmdx" falls apart into ":", ">" and a name. include and inc give the same
  // kind. dnl swallows the rest of its line, so the unclosed "(" there never becomes a token, but
  // the line end after it does.
  const Case cases[] = {
      {":>def X 1", dlDorrikin, "tkDirectiveDef tkName tkNumber tkEof"},
      {":>include \"a\"", dlDorrik, "tkDirectiveInc tkString tkEof"},
      {":>inc \"a\"", dlDorrik, "tkDirectiveInc tkString tkEof"},
      {"  :>if X", dlDorrikin, "tkDirectiveIf tkName tkEof"},
      {":>trait T", dlDorrik, "tkTrait tkName tkEof"},
      {":>dnl ignored (text\nx", dlDorrik, "tkDirectiveDnl tkNewline tkName tkEof"},
      {":>cmd x", dlPosix2018, "tkDirectiveCmd tkName tkEof"},
      {":>cmd x", dlCommon2024, "tkDirectiveCmd tkName tkEof"},
      {":>cmdx", dlCommon2024, "tkColon tkGt tkName tkEof"},
      {"x :>def", dlDorrik, "tkName tkColon tkGt tkName tkEof"},
  };
  for (const auto& c : cases) EXPECT_EQ(kindNames(c.src, c.d), c.kinds) << c.src;
  auto toks = tokenize(":>pragma x\n:>struct S", dlDorrikin, false, "");
  EXPECT_EQ(toks[0].text(), ":>");
  EXPECT_EQ(toks[0].srcEnd, 8);
  EXPECT_EQ(toks[3].kind, tkDirectiveStruct);
  EXPECT_EQ(toks[3].text(), ":>");
  auto dnl = tokenize(":>dnl junk\nx", dlDorrik, false, "");
  EXPECT_EQ(dnl[2].line, 2);
}

TEST(LexerDirectiveTest, HashDirectives) {
  struct Case {
    const char* src;
    Dialect d;
    const char* kinds;
  };
  // In POSIX dialects the form is recognised for cmd and wasm_export here, whereas a use line is
  // an ordinary comment and leaves neither a token nor a line end. In the other dialects it has to
  // open the line; later on a line it is a comment as well.
  const Case cases[] = {
      {"#{.  use \"m\" .}", dlCommon2024, "tkDirectiveUse tkString tkDirectiveClose tkEof"},
      {"#{. wasm_export f .}", dlPosix2024, "tkDirectiveWasmExport tkName tkDirectiveClose tkEof"},
      {"#{. cmd \"x\" .}", dlPosix2018, "tkDirectiveCmd tkString tkDirectiveClose tkEof"},
      {"#{. use \"m\" .}\nx", dlPosix2018, "tkName tkEof"},  // a comment in POSIX
      {"x #{. use .}", dlCommon2024, "tkName tkEof"},        // not at a line start
      {"#{. trait T .}", dlDorrik, "tkTrait tkName tkDirectiveClose tkEof"},
  };
  for (const auto& c : cases) EXPECT_EQ(kindNames(c.src, c.d), c.kinds) << c.src;
  auto toks = tokenize("#{. pragma x .}", dlCommon2024, false, "");
  // The text records which form opened the directive: "#{." here, ":>" for the colon form.
  EXPECT_EQ(toks[0].text(), "#{.");
}

TEST(LexerDirectiveTest, Errors) {
  struct Case {
    const char* src;
    Dialect d;
    const char* message;
  };
  // The column is the one after the directive's word: ":>bogus" fills columns 1 to 7, so the error
  // is at 8. In ":> def" no word touches the mark, so it is reported at column 3 with an empty
  // name. trait and impl are known words that belong to dorrik, which is why the "#{." form names
  // that dialect in its message but calls bogus just unknown.
  const Case cases[] = {
      {":>bogus", dlDorrik, "unknown dorrikin directive ':>bogus' at line 1, column 8"},
      {":> def", dlDorrik, "unknown dorrikin directive ':>' at line 1, column 3"},
      {":>trait T", dlDorrikin, "unknown dorrikin directive ':>trait' at line 1, column 8"},
      {":>impl T", dlDorrikin, "unknown dorrikin directive ':>impl' at line 1, column 7"},
      {"#{. bogus .}", dlCommon2024, "unknown directive '#{. bogus .}' at line 1, column 10"},
      {"#{. trait .}", dlDorrikin, "unknown dorrik directive '#{. trait .}' at line 1, column 10"},
      {"#{. impl .}", dlCommon2024, "unknown dorrik directive '#{. impl .}' at line 1, column 9"},
  };
  for (const auto& c : cases) EXPECT_EQ(lexErrorOf(c.src, c.d), c.message) << c.src;
}

TEST(LexerOperatorTest, OperatorsByDialect) {
  struct Case {
    const char* src;
    Dialect d;
    const char* kinds;
  };
  // The longest operator wins, so "**=" is one token and the same kind as "^=". Where a dialect
  // lacks an operator its characters are scanned separately: "->" is minus and greater-than, "|>"
  // is a pipe and greater-than. A line end after a single "&" is dropped, as after "&&". Brackets
  // and backticks need not enclose anything valid, since pairing them is not checked here.
  const Case cases[] = {
      {"a != b !~ c ! d", dlPosix2018, "tkName tkNe tkName tkNotMatch tkName tkNot tkName tkEof"},
      {"a %= b % c", dlPosix2018, "tkName tkPercentAssign tkName tkPercent tkName tkEof"},
      {"a ^= b ^ c", dlPosix2018, "tkName tkPowerAssign tkName tkPower tkName tkEof"},
      {"a **= b ** c", dlCommon2024, "tkName tkPowerAssign tkName tkPower tkName tkEof"},
      {"a *= b * c", dlPosix2024, "tkName tkStarAssign tkName tkStar tkName tkEof"},
      {"a++ + b += c", dlPosix2018, "tkName tkIncr tkPlus tkName tkPlusAssign tkName tkEof"},
      {"a-- - b -= c", dlPosix2018, "tkName tkDecr tkMinus tkName tkMinusAssign tkName tkEof"},
      {"a -> b", dlDorrik, "tkName tkArrow tkName tkEof"},
      {"a -> b", dlCommon2024, "tkName tkMinus tkGt tkName tkEof"},
      {"a <= b < c", dlPosix2018, "tkName tkLe tkName tkLt tkName tkEof"},
      {"a >> b >= c > d", dlPosix2018, "tkName tkAppend tkName tkGe tkName tkGt tkName tkEof"},
      {"a == b = c", dlPosix2018, "tkName tkEq tkName tkAssign tkName tkEof"},
      {"a ? b : c ~ d", dlPosix2018,
       "tkName tkQuestion tkName tkColon tkName tkMatch tkName tkEof"},
      {"a || b | c", dlPosix2018, "tkName tkOrOr tkName tkPipe tkName tkEof"},
      {"a |> b", dlDorrikin, "tkName tkPipeArrow tkName tkEof"},
      {"a |> b", dlCommon2024, "tkName tkPipe tkGt tkName tkEof"},
      {"a & b", dlDorrik, "tkName tkAmp tkName tkEof"},
      {"a &\nb", dlDorrik, "tkName tkAmp tkName tkEof"},
      {"a . b .. c ..< d", dlDorrik, "tkName tkDot tkName tkDotDot tkName tkDotDotLt tkName tkEof"},
      {"a .}", dlPosix2018, "tkName tkDirectiveClose tkEof"},
      {"`x`", dlDorrik, "tkBacktick tkName tkBacktick tkEof"},
      {"a[$1];", dlPosix2018, "tkName tkLBracket tkDollar tkNumber tkRBracket tkSemicolon tkEof"},
  };
  for (const auto& c : cases) EXPECT_EQ(kindNames(c.src, c.d), c.kinds) << c.src;
}

TEST(LexerOperatorTest, PosixAndDialectRejections) {
  struct Case {
    // A string_view, because one row contains a NUL byte. Its length of 28 is given explicitly;
    // built from a plain C string the source would end after 19 characters and raise no error.
    std::string_view src;
    Dialect d;
    const char* message;
  };
  // Column 6 for "|&" is that of the "&", not of the "|". In dlCommon2024 the pipe is accepted
  // first and the "&" then fails by itself with the general message. ".}" inside an open brace is
  // rejected at its dot, although "a .}" in the operator table gives a closing token. Of a
  // multi-byte character only the first byte is named.
  const Case cases[] = {
      {"x ** 2", dlPosix2024,
       "'**' is a gawk/nawk extension, not POSIX (PROJECT.md Section 3); use '^' at line 1, column "
       "3"},
      {"x **= 2", dlPosix2018,
       "'**=' is a gawk/nawk extension, not POSIX (PROJECT.md Section 3); use '^=' at line 1, "
       "column 3"},
      {"\"c\" |& getline", dlPosix2024,
       "'|&' (gawk coprocess operator) is not POSIX (PROJECT.md Section 3); use 'cmd | getline' / "
       "'print | cmd', or a temporary file at line 1, column 6"},
      {"a & b", dlPosix2018,
       "stray '&' - not a valid POSIX AWK token outside '&&' at line 1, column 3"},
      {"a |& b", dlCommon2024,
       "stray '&' - not a valid POSIX AWK token outside '&&' at line 1, column 4"},
      {"a . b", dlPosix2024, "unexpected character '.' at line 1, column 3"},
      {"a . b", dlCommon2024, "unexpected character '.' at line 1, column 3"},
      {"{ .} }", dlPosix2018, "unexpected character '.' at line 1, column 3"},
      {"`x`", dlDorrikin, "unexpected character '`' at line 1, column 1"},
      {"x = 'a'", dlCommon2024, "unexpected character ''' at line 1, column 5"},
      // Control bytes and bytes above 126 are written escaped, a NUL too.
      {"x \x01", dlCommon2024, "unexpected character '\\x01' at line 1, column 3"},
      {std::string_view("BEGIN { print \"x\" }\0 garbage", 28), dlCommon2024,
       "unexpected character '\\x00' at line 1, column 20"},
      {"x\n \x7f", dlPosix2018, "unexpected character '\\x7f' at line 2, column 2"},
      {"x = \xc3\xa9", dlDorrik, "unexpected character '\\xc3' at line 1, column 5"},
  };
  for (const auto& c : cases) EXPECT_EQ(lexErrorOf(c.src, c.d), c.message) << c.src;
}

TEST(LexerOperatorTest, AtForms) {
  auto toks = tokenize("@List[1]", dlDorrik, false, "");
  ASSERT_EQ(toks[0].kind, tkAtTagLBracket);
  // One token stands for "@List[": its text is the bare name, its range of 6 includes the "@" and
  // the bracket, and the next token is already the first element.
  EXPECT_EQ(toks[0].text(), "List");
  EXPECT_EQ(toks[0].srcEnd, 6);
  EXPECT_EQ(toks[1].kind, tkNumber);
  struct Case {
    const char* src;
    Dialect d;
    const char* kinds;
  };
  // An attribute is recognised by its name, and its "(" follows as a separate token. "@Set[" is
  // accepted with nothing after it, since a missing "]" is not the lexer's concern.
  const Case cases[] = {
      {"@no_vectorize", dlDorrik, "tkAttribute tkEof"},
      {"@no_vectorize function", dlCommon2024, "tkAttribute tkFunction tkEof"},
      {"@wasm_export(\"f\")", dlCommon2024, "tkAttribute tkLParen tkString tkRParen tkEof"},
      {"@inline(1)", dlDorrik, "tkAttribute tkLParen tkNumber tkRParen tkEof"},
      {"@Set[", dlCommon2024, "tkAtTagLBracket tkEof"},
  };
  for (const auto& c : cases) EXPECT_EQ(kindNames(c.src, c.d), c.kinds) << c.src;
}

TEST(LexerOperatorTest, AtFormErrors) {
  struct Case {
    const char* src;
    Dialect d;
    const char* message;
  };
  // In the POSIX dialects a name followed by "(", even after blanks, gets the indirect-call
  // message at the "@" itself; anything else after "@" there is just an unexpected character. The
  // other dialects step over the "@" first, so "@ x" is reported at column 2 instead of 1. Once a
  // name has been read the column is the one after it: 5 for "@Map{1}", 8 for "@inline(1)". That
  // last source is an attribute in dorrik, so the dialect of its row matters.
  const Case cases[] = {
      {"x = @f(1)", dlPosix2024,
       "'@name(...)' (gawk indirect function call) is not POSIX (PROJECT.md Section 3); POSIX awk "
       "has no indirect calls - dispatch with an explicit if/else on the function name at line 1, "
       "column 5"},
      {"@f \t(1)", dlPosix2018,
       "'@name(...)' (gawk indirect function call) is not POSIX (PROJECT.md Section 3); POSIX awk "
       "has no indirect calls - dispatch with an explicit if/else on the function name at line 1, "
       "column 1"},
      {"@List[", dlPosix2018, "unexpected character '@' at line 1, column 1"},
      {"@ x", dlPosix2018, "unexpected character '@' at line 1, column 1"},
      {"@ x", dlCommon2024, "unexpected character '@' at line 1, column 2"},
      {"@ x", dlDorrik, "unexpected character '@' at line 1, column 2"},
      {"@[1]", dlDorrik,
       "the '@[...]' collection literal form was removed in v1; use '@List[...]' (or '@Set[...]' / "
       "'@Queue[...]' / ...) at line 1, column 2"},
      {"@{1}", dlCommon2024,
       "the '@{...}' collection literal form was removed in v1; use '@Dict[...]' at line 1, column "
       "2"},
      {"@Map{1}", dlDorrik,
       "the '@Map{...}' collection literal form was removed in v1; use '@Map[...]' at line 1, "
       "column 5"},
      {"@inline(1)", dlCommon2024,
       "invalid collection literal syntax after '@inline' at line 1, column 8"},
      {"@foo x", dlDorrik, "invalid collection literal syntax after '@foo' at line 1, column 5"},
  };
  for (const auto& c : cases) EXPECT_EQ(lexErrorOf(c.src, c.d), c.message) << c.src;
}

}  // namespace
}  // namespace ombrix
