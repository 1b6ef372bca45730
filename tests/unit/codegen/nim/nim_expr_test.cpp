// Bracket expressions read at generation time: the byte sets they give,
// the forms left to the regex engine, and the Nim text of matches and of
// sub and gsub that take the byte-set route.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codegen/nim/nim_lower.hpp"
#include "nim_gen_fixture.hpp"

namespace ombrix {

namespace {

// The members of a set as the bytes they are.
std::string members(const std::bitset<256>& s) {
  std::string out;
  for (unsigned b = 0; b < 256; ++b)
    if (s.test(b)) out += char(b);
  return out;
}

TEST(NimCharClass, ParsesPlainBracketExpressions) {
  struct Row {
    std::string text;
    bool ok;
    bool negated;
    std::string bytes;
  };
  const std::vector<Row> rows = {
      {"[0-9]", true, false, "0123456789"},
      {"[^b]", true, true, "b"},
      {"[a-]", true, false, "-a"},
      {"[]a]", true, false, "]a"},
      {"[^]a]", true, true, "]a"},
      {"[.]", true, false, "."},
      {"[a-c-]", true, false, "-abc"},
      {"[^]", true, true, ""},
      {std::string("[\x00-\x02]", 5), true, false, std::string("\x00\x01\x02", 3)},
      {"[\xC3\xA9]", true, false, "\xA9\xC3"},
      {"[\xFE-\xFF]", true, false, "\xFE\xFF"},
      // Escapes, named classes, collating and equivalence elements, a
      // reversed range and a "]" that ends the class early are left alone.
      {"[a\\-z]", false, false, ""},
      {"[[:alpha:]]", false, false, ""},
      {"[[.a.]]", false, false, ""},
      {"[[=a=]]", false, false, ""},
      {"[z-a]", false, false, ""},
      {"[a]b]", false, false, ""},
      {"[]", false, false, ""},
      {"a[0-9]", false, false, ""},
      {"[0-9]+", false, false, ""},
  };
  for (const Row& r : rows) {
    CharClass c = parseCharClass(r.text);
    EXPECT_EQ(c.ok, r.ok) << r.text;
    if (!r.ok) continue;
    EXPECT_EQ(c.negated, r.negated) << r.text;
    EXPECT_EQ(members(c.set), r.bytes) << r.text;
  }
}

TEST(NimCharClass, AnchoredPatterns) {
  AnchoredCharClass a = matchAnchoredCharClassPattern("^[a-z0-9_]+$");
  ASSERT_TRUE(a.cls.ok);
  EXPECT_EQ(a.cls.set.count(), 37u);
  EXPECT_FALSE(a.cls.negated);
  EXPECT_TRUE(a.plus);
  a = matchAnchoredCharClassPattern("^[^ ]*$");
  ASSERT_TRUE(a.cls.ok);
  EXPECT_EQ(members(a.cls.set), " ");
  EXPECT_TRUE(a.cls.negated);
  EXPECT_FALSE(a.plus);
  for (const char* t :
       {"^[[:alpha:]]+$", "^[a\\-z]*$", "^[z-a]*$", "[a]*$", "^[a]*", "^[a]?$", "^[a]$", "^a*$"})
    EXPECT_FALSE(matchAnchoredCharClassPattern(t).cls.ok) << t;
}

TEST(NimCharClass, ByteSetLiteral) {
  std::bitset<256> s;
  EXPECT_EQ(nimByteSetLiteral(s), "{}");
  s.set(0);
  s.set('A');
  s.set(0xFF);
  EXPECT_EQ(nimByteSetLiteral(s), "{'\\x00', '\\x41', '\\xFF'}");
}

class NimCharClassGen : public NimGenFixture {};

TEST_F(NimCharClassGen, LowersToTheByteSetRoutines) {
  struct Row {
    const char* src;
    std::vector<const char*> present;
    std::vector<const char*> absent;
  };
  const std::vector<Row> rows = {
      {"{ gsub(/[0-9]/, \"#\") }",
       {"ombrixGsubCharClass({'\\x30', '\\x31', '\\x32', '\\x33', '\\x34', '\\x35', '\\x36', "
        "'\\x37', '\\x38', '\\x39'}, false, "},
       {"awkSubValue("}},
      {"{ s = $1; sub(/[^a]/, \"x\", s); print s }",
       {"ombrixSubCharClass({'\\x61'}, true, "},
       {"awkSubValue("}},
      {"{ gsub(/[[:digit:]]/, \"#\") }", {"awkSubValue("}, {"CharClass("}},
      {"{ gsub(/a[0-9]/, \"#\") }", {"awkSubValue("}, {"CharClass("}},
      {"{ print ($1 ~ /^[a-b]+$/), ($2 !~ /^[^ ]*$/) }",
       {"ombrixMatchAnchoredCharClass({'\\x61', '\\x62'}, false, true, ",
        "(not ombrixMatchAnchoredCharClass({'\\x20'}, true, false, "},
       {"awkReTest(rawRegex("}},
      {"{ print ($1 ~ /^[[:alpha:]]+$/) }", {"awkReTest(rawRegex("}, {"CharClass("}},
  };
  for (const Row& r : rows) {
    std::string text = generate(r.src);
    for (const char* p : r.present)
      EXPECT_NE(text.find(p), std::string::npos) << r.src << "\n" << p;
    for (const char* a : r.absent) EXPECT_EQ(text.find(a), std::string::npos) << r.src << "\n" << a;
  }
}

}  // namespace
}  // namespace ombrix
