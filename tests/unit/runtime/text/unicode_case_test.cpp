// Unicode case mapping: the tables, final sigma, the Turkic and Lithuanian
// rules, the language and operation codes, ill-formed input, and the
// characters that came with Unicode 16.0 and 17.0.
#include "runtime/text/unicode_case.hpp"

#include <gtest/gtest.h>

#include <string>

#include "runtime/text/unicode_tables.hpp"

namespace ombrix {
namespace {

std::string cased(std::string_view s, CaseOp op, std::string_view lang = "") {
  return std::string(unicodeCase(s, op, caseLangOf(lang)).view());
}

TEST(UnicodeCase, TablesAreSortedForBisection) {
  using namespace unicode;
  struct Table {
    const int32_t* keys;
    size_t n;
  } tables[] = {{UpperKeys, UpperCount}, {LowerKeys, LowerCount}, {FoldKeys, FoldCount}};
  for (const Table& t : tables)
    for (size_t i = 1; i < t.n; ++i) ASSERT_LT(t.keys[i - 1], t.keys[i]);
  EXPECT_EQ(CondRowsCount, 16u);
}

// Pairs new in 16.0 (Cyrillic, Latin, Garay) and 17.0 (Latin, Beria Erfe),
// beside a few that are much older, in each direction and under folding.
TEST(UnicodeCase, TablesFollowUnicode17) {
  EXPECT_STREQ(unicode::kUcdVersion, "17.0.0");
  struct Row {
    const char* in;
    CaseOp op;
    const char* out;
  } rows[] = {
      {"\u1C89", coLower, "\u1C8A"},         {"\u1C8A", coUpper, "\u1C89"},
      {"\u1C89", coFold, "\u1C8A"},          {"\uA7CB", coLower, "\u0264"},
      {"\u0264", coUpper, "\uA7CB"},         {"\uA7DC", coLower, "\u019B"},
      {"\u019B", coUpper, "\uA7DC"},         {"\U00010D50", coLower, "\U00010D70"},
      {"\U00010D70", coUpper, "\U00010D50"}, {"\U00010D50", coFold, "\U00010D70"},
      {"\uA7CE", coLower, "\uA7CF"},         {"\uA7D3", coUpper, "\uA7D2"},
      {"\U00016EA0", coLower, "\U00016EBB"}, {"\U00016EBB", coUpper, "\U00016EA0"},
      {"\U00016EA0", coFold, "\U00016EBB"},  {"\u0410", coLower, "\u0430"},
      {"\u1E9E", coLower, "\u00DF"},         {"\u01C5", coUpper, "\u01C4"},
      {"\U00010400", coLower, "\U00010428"},
  };
  for (const Row& r : rows) EXPECT_EQ(cased(r.in, r.op), r.out) << r.in;
  // A Garay letter is cased, so a capital sigma after it ends a word.
  EXPECT_EQ(cased("\U00010D70\u03A3", coLower), "\U00010D70\u03C2");
}

TEST(UnicodeCase, GreekSigma) {
  EXPECT_EQ(cased("\u0391\u03A3 \u0391", coLower), "\u03B1\u03C2 \u03B1");
  EXPECT_EQ(cased("\u0391\u03A3\u0391", coLower), "\u03B1\u03C3\u03B1");
  EXPECT_EQ(cased("\u03A3", coLower), "\u03C3");
  EXPECT_EQ(cased("\u0391\u03A3", coFold), "\u03B1\u03C3");
}

TEST(UnicodeCase, FullMappings) {
  EXPECT_EQ(cased("\u00DF", coUpper), "SS");
  EXPECT_EQ(cased("\u00DF", coFold), "ss");
  EXPECT_EQ(cased("\u0130", coLower), "i\u0307");
  EXPECT_EQ(cased("stra\u00DFe", coUpper), "STRASSE");
  EXPECT_EQ(cased("\u00C9T\u00C9", coLower), "\u00E9t\u00E9");
}

TEST(UnicodeCase, Turkic) {
  EXPECT_EQ(cased("i", coUpper, "tr"), "\u0130");
  EXPECT_EQ(cased("I", coLower, "tr"), "\u0131");
  EXPECT_EQ(cased("\u0130", coLower, "tr"), "i");
  EXPECT_EQ(cased("I\u0307", coLower, "az"), "i");
  EXPECT_EQ(cased("I", coFold, "TR"), "\u0131");
  EXPECT_EQ(cased("\u0130", coFold, "tr"), "i");
}

TEST(UnicodeCase, Lithuanian) {
  EXPECT_EQ(cased("I\u0300", coLower, "lt"), "i\u0307\u0300");
  EXPECT_EQ(cased("\u00CC", coLower, "LT"), "i\u0307\u0300");
  EXPECT_EQ(cased("i\u0307", coUpper, "lt"), "I");
  // Combining marks of Unicode 16: U+0897 is of class 230, U+1E5EF of 220.
  EXPECT_EQ(cased("I\u0897", coLower, "lt"), "i\u0307\u0897");
  EXPECT_EQ(cased("I\U0001E5EF\u0300", coLower, "lt"), "i\u0307\U0001E5EF\u0300");
  // Marks new in Unicode 17: U+1ACF (230) and U+10EFA (220) keep the dot too.
  EXPECT_EQ(cased("I\u1ACF", coLower, "lt"), "i\u0307\u1ACF");
  EXPECT_EQ(cased("I\U00010EFA\u0300", coLower, "lt"), "i\u0307\U00010EFA\u0300");
  EXPECT_EQ(cased("I\U0001E5EF\u0307", coLower, "tr"), "i\U0001E5EF");
}

TEST(UnicodeCase, CodesAndIllFormedInput) {
  EXPECT_EQ(cased("i", coUpper, "Tr"), "I");
  EXPECT_EQ(cased("i", coUpper, "tr-TR"), "I");
  EXPECT_EQ(caseOpOf(7), coUpper);
  EXPECT_EQ(caseOpOf(1), coLower);
  EXPECT_EQ(caseOpOf(2), coFold);
  EXPECT_EQ(cased("a\xFF\u00C9", coLower), "a\xFF\u00E9");
  EXPECT_EQ(cased("MiXeD", coLower), "mixed");
}

}  // namespace
}  // namespace ombrix
