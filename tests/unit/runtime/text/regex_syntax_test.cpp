// The two matchers side by side: every pattern compiled for the engine the
// planner picks and for the platform matcher alone must be accepted or
// refused alike and report the same (start, length) for every subject and
// start; plus the planner's choices and the hostile patterns it defuses.
#include "runtime/text/regex_syntax.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/text/posixregex.hpp"
#include "runtime/text/regex_translate.hpp"
#include "runtime/value/runtime_error.hpp"

using namespace ombrix;
using namespace std::string_literals;

namespace {

// Patterns as a program writes them (before the translation passes).
const std::vector<std::string> kPatterns = {
    // literals and escapes
    "a", "abc", "a.c", "a\\.c", "\\.", "\\/", "\\\"", "\\\\", "a\\+b", "\\(x\\)", "\\{", "x\\}",
    "\\y", "\\B", "\\w+", "\\t", "\\n", "\\101", "\\056", "\\0", "\\08", "\\1234", "\\777", "\\$",
    "\\^a", "a\\|b", "\\*", "\\?", "é", "\xff+", "\\x41",
    // dot and classes
    ".", "..", ".*", "a.*c", "[abc]", "[^abc]", "[a-c]", "[^a-c]+", "[a-]", "[-a]", "[]a]", "[^]a]",
    "[]]", "[^]]", "[]-a]", "[a-c-]", "[--/]", "[!--]", "[z-a]", "[^z-a]", "[a-cz-a]", "[a\\-z]",
    "[\\101\\-\\132]", "[\\]]", "[\\]", "[\\\\]", "[a\\]b]", "[[]", "[[a]", "[^[]", "[a[]b]",
    "[]]]", "[[:digit:]x]", "[[:alpha:]]+", "[[:alnum:]_]+", "[[:upper:][:digit:]]",
    "[^[:space:]]+", "[[:punct:]]", "[[:xdigit:]]+", "[[:blank:]]", "[[:cntrl:]]", "[[:print:]]+",
    "[[:graph:]]+", "[[:lower:]]", "[[:space:]]*", "[[:foo:]]", "[[:alpha:]", "[[:alpha:]-z]",
    "[a-[:digit:]]", "[[::]]", "[[:]", "[[.a.]]", "[[=a=]]", "[[.a.]-c]", "[[=e=]x]+", "[a-c-e]",
    "[a", "a]", "[\\t]", "[\\n ]+", "[^\\n]+", "[.]", "[*+?]", "[$^]", "[\\^a]", "[\\-^]", "[x^]",
    "[|]", "[()]", "[{}]", "[a-a]", "[\x01-\x7f]", "[\x80-\xff]+", "[^\x80-\xff]",
    // anchors
    "^", "$", "^$", "^a", "a$", "^a$", "^abc|def$", "a^b", "a$b", "^*", "$*", "x|^", "(^a)", "(a$)",
    "(^|x)a", "a($|x)", "^^a", "a$$", "\\<", "\\>a", "\\`a", "a\\'", "^(a|b)*$",
    // alternation and groups
    "a|b", "ab|cd", "a|ab", "ab|a", "a||b", "|a", "a|", "|", "()", "(a)", "((a))", "(a|b)c",
    "(ab|a)(bc|c)", "(a|ab)(c|bcd)", "(a*)(ab)*b", "x(a|b|)y", "(|a)+", "(a|)*b", "a(|)b",
    "(()|a)+", "a)", ")", "(a", "a(b", "(a))", "((a)", "a|b(",
    // repetition
    "a*", "a+", "a?", "a**", "a++", "a+*", "a*+", "a?+", "a+?", "a??", "a*?", "(a+)+", "(a*)*",
    "(a+)*", "(a?)+", "((a+))+", "(a+b)+", "(a|aa)*b", "(a|aa)+", "(aa|a)*", "a*a*", "a*b*c*",
    "(ab)*", "(ab)+c", "(a*b*)*", "*a", "+a", "?a", "a|*b", "(*a)", "(+a)", "x**y", "(a)(b)?",
    // intervals
    "a{2}", "a{2,}", "a{2,3}", "a{0}", "a{0,}", "a{0,1}", "a{1}", "a{1,1}", "a{3,2}", "a{,3}", "a{",
    "a{x}", "{", "}", "a}", "{2}", "a{2}{3}", "a{2}*", "a*{2}", "(ab){2}", "(a|b){2,3}", "a{1000}",
    "a{999,1000}", "(a{10}){10}", "(a{100}){10}", "(ab){0}c", "x{0}", "a{1,2}{2}", "[ab]{2,4}",
    "(a{2})+", "a{2}+", "a{0}*", "(){2}", "()*", "a{2,}b{1,3}",
    // empty matches and mixes
    "x*", "b*", "(x|)", "[0-9]*", "c?", "z*$", "^z*", "(a*)*$", "qu[a-z]+k|[0-9][0-9]x|^the +lazy",
    "error: .*timeout", "[0-9][0-9]:[0-5][0-9]", "GET|POST", "ab|abcd", "[^a]b", "[a-z]+@[a-z]+",
    ".*a.*b", "(.*)(.*)", "a.+b", "(a|b)*abb", "[ -~]+", "(x+x+)+y",
    // back-references stay with the platform matcher
    "(a)\\1", "(a*)\\1b", "(.)\\1+", "\\1", "(a)|\\1x", "(a)(b)(c)(d)(e)(f)(g)(h)\\8",
    "(a)(b)(c)(d)(e)(f)(g)(.)\\8+", "(a)\\9", "\\<a", "b\\>",
    // NUL bytes in the pattern
    "a\0b"s, "\0"s, "[\0]"s, "a\\\0"s};

std::vector<std::string> subjects() {
  std::vector<std::string> v = {"",
                                "a",
                                "aa",
                                "aaa",
                                "ab",
                                "abc",
                                "abcabc",
                                "xabcd",
                                "aab",
                                "abbabb",
                                "ba",
                                "xyz",
                                "a-b]c",
                                "]",
                                "[]",
                                "^a$",
                                "a^b",
                                "aab\nb",
                                "foo.bar",
                                "a{2}",
                                "a}",
                                "{}",
                                "\0a\0"s,
                                "a\0b"s,
                                "\0"s,
                                "\xe9\xff\x80",
                                "AbC123 _",
                                "  tab\tx\n",
                                "1000",
                                "((a))",
                                "a|b",
                                "\\",
                                "x\\y",
                                "ab ab  ab",
                                "the  lazy quark 12x",
                                "error: a timeout",
                                "12:34",
                                "/\"$*+?.",
                                "e=E",
                                "user@host",
                                "xxxxy",
                                "AA"};
  v.push_back(std::string(999, 'a'));
  v.push_back(std::string(1000, 'a'));
  v.push_back(std::string(1001, 'a') + "b");
  return v;
}

std::string show(const std::string& s) {
  std::string out;
  for (unsigned char c : s) {
    if (c >= 0x20 && c < 0x7f) {
      out += char(c);
    } else {
      char buf[8];
      snprintf(buf, sizeof buf, "\\x%02x", c);
      out += buf;
    }
  }
  return out.size() > 60 ? out.substr(0, 60) + "..." : out;
}

// Compiles p both ways; false when neither accepts it. Reports a mismatch
// in acceptance as a failure.
bool compileBoth(const std::string& p, Regex& planned, Regex& plain) {
  std::string text = translateAwkEre(p);
  bool plainOk = true, plannedOk = true;
  try {
    plain.handle = re(text);
  } catch (const ValueError&) {
    plainOk = false;
  }
  try {
    compileEngine(planned, text);
  } catch (const ValueError& e) {
    plannedOk = false;
    EXPECT_STREQ(e.what(), ("invalid regex: " + text).c_str()) << show(p);
  }
  EXPECT_EQ(plannedOk, plainOk) << "acceptance differs for " << show(p);
  return plainOk && plannedOk;
}

int compareAll(const std::string& p, const std::vector<std::string>& subs) {
  Regex planned, plain;
  if (!compileBoth(p, planned, plain)) return 0;
  int mismatches = 0;
  for (const std::string& s : subs) {
    for (int64_t start = 0; start <= int64_t(s.size()); ++start) {
      MatchBounds a = findBounds(s, planned, start);
      MatchBounds b = findBounds(s, plain, start);
      if (a.first != b.first || a.last != b.last) {
        if (++mismatches <= 3)
          ADD_FAILURE() << "pattern " << show(p) << " subject " << show(s) << " start " << start
                        << ": planned (" << a.first << ", " << a.length() << "), platform ("
                        << b.first << ", " << b.length() << ")";
      }
      if (start == 0) {
        EXPECT_EQ(regexTest(s, planned), b.found()) << show(p) << " " << show(s);
      }
      if (s.size() > 64 && start > 2) break;  // long subjects: the first starts only
    }
  }
  return planned.fast != nullptr ? 1 : 0;
}

// The full compile (with the fast forms the analyses find) against the
// platform matcher alone.
void compareWithFastForms(const std::string& p, const std::vector<std::string>& subs) {
  std::string text = translateAwkEre(p);
  Regex plain;
  try {
    plain.handle = re(text);
  } catch (const ValueError&) {
    return;
  }
  // A bracket that only regcomp closes ("[\\]") stays open for AWK.
  if (hasUnclosedBracket(p)) {
    EXPECT_THROW(compileAwkEre(p), ValueError) << show(p);
    return;
  }
  Ref<Regex> full;
  try {
    full = compileAwkEre(p);
  } catch (const ValueError&) {
    ADD_FAILURE() << "compileAwkEre refused " << show(p);
    return;
  }
  int mismatches = 0;
  for (const std::string& s : subs)
    for (int64_t start = 0; start <= int64_t(s.size()) && (s.size() <= 64 || start < 3); ++start) {
      MatchBounds a = findBounds(s, *full, start);
      MatchBounds b = findBounds(s, plain, start);
      if ((a.first != b.first || a.last != b.last) && ++mismatches <= 3)
        ADD_FAILURE() << "pattern " << show(p) << " subject " << show(s) << " start " << start
                      << ": fast (" << a.first << ", " << a.length() << "), platform (" << b.first
                      << ", " << b.length() << ")";
      if (start == 0) {
        EXPECT_EQ(regexTest(s, *full), b.found()) << show(p) << " on " << show(s);
      }
    }
}

}  // namespace

TEST(RegexDifferential, TableAgreesWithThePlatform) {
  std::vector<std::string> subs = subjects();
  int onRe2 = 0;
  for (const std::string& p : kPatterns) {
    onRe2 += compareAll(p, subs);
    compareWithFastForms(p, subs);
  }
  // Nearly everything runs on RE2; the exceptions are the POSIX-only forms.
  EXPECT_GT(onRe2, int(kPatterns.size() * 3 / 4));
}

TEST(RegexDifferential, RandomPatternsAgreeWithThePlatform) {
  uint32_t seed = 2024;
  auto next = [&](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  const char* pieces[] = {"a", "b", "ab", ".",   "[ab]",  "[^a]", "[a-]", "[]a]", "(",   ")", "|",
                          "*", "+", "?",  "{2}", "{1,2}", "{0,}", "^",    "$",    "\\.", "x", "()"};
  const std::vector<std::string> subs = {"",     "a",    "b",   "ab",   "ba",   "aab", "abab",
                                         "bbaa", "xa.b", "]a-", "aaaa", "abba", "x"};
  for (int round = 0; round < 3000; ++round) {
    std::string p;
    int len = 1 + int(next(7));
    for (int j = 0; j < len; ++j) p += pieces[next(sizeof pieces / sizeof *pieces)];
    compareAll(p, subs);
  }
}

TEST(RegexDifferential, SimpleChainsAgreeWithThePlatform) {
  // Alternatives of byte sets with one quantifier each: the one-pass search
  // of the fast form against the platform, at every start.
  uint32_t seed = 777;
  auto next = [&](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  const char* atoms[] = {"a", "b", "c", "[ab]", "[^a]", " ", "[a-c]"};
  const char* quants[] = {"", "", "?", "*", "+"};
  const std::vector<std::string> subs = {"",       "a",           "abc",      "aabbcc",
                                         "cab ba", "  a b  ",     "abcabcab", "bbbb",
                                         "ca",     "a b c a b c", "xyz"};
  for (int round = 0; round < 1500; ++round) {
    std::string p;
    int alts = 1 + int(next(3));
    for (int k = 0; k < alts; ++k) {
      if (k) p += '|';
      if (next(5) == 0) p += '^';
      int len = 1 + int(next(4));
      for (int j = 0; j < len; ++j) {
        p += atoms[next(7)];
        p += quants[next(5)];
      }
      if (next(5) == 0) p += '$';
    }
    compareWithFastForms(p, subs);
  }
}

TEST(RegexPlan, EngineChoice) {
  struct Case {
    const char* text;
    bool understood;
    bool re2;
  };
  const Case cases[] = {
      {"a[bc]+d", true, true},  {"(a)\\1", true, false},      {"\\<word\\>", true, false},
      {"[[=a=]]", true, false}, {"[[.a.]]", true, false},     {"a|b(", false, false},
      {"*a", false, false},     {"[[:nope:]]", false, false}, {"a{3,2}", false, false},
      {"", true, true},         {"()", true, true},           {"[a-c-e]", false, false},
  };
  for (const Case& c : cases) {
    RegexPlan plan = planRegex(c.text);
    EXPECT_EQ(plan.understood, c.understood) << c.text;
    EXPECT_EQ(plan.re2Expressible, c.re2) << c.text;
  }
}

TEST(RegexPlan, RedundantRepetitionCollapsesForThePlatform) {
  struct Case {
    const char* text;
    const char* posix;
  };
  const Case cases[] = {
      {"x++", "x+"},
      {"x+*", "x*"},
      {"x?+", "x*"},
      {"x??", "x?"},
      {"(x+)+", "(x+)"},
      {"((x+))*", "((x*))"},
      {"x{1}y", "xy"},
      {"a(b)\\1+", "a(b)\\1+"},
      {"(a+)+\\1", "(a+)+\\1"},
      {"x{2}{3}", "x{2}{3}"},
      {"a.b", "a.b"},
  };
  for (const Case& c : cases) EXPECT_EQ(planRegex(c.text).posixText, c.posix) << c.text;
  std::string stacked = "(a)\\1" + std::string(22, '+');
  RegexPlan plan = planRegex(stacked);
  EXPECT_EQ(plan.posixText, "(a)\\1+");
  EXPECT_LT(plan.posixCost, 10u);
}

TEST(RegexPlan, RefusedByRe2FallsBackToThePlatform) {
  // RE2 bounds nested repetition counts at 1000; the platform accepts this
  // (the limits allow a product up to 100000) and still matches it.
  Ref<Regex> r = compileAwkEre("(a{100}){11}b");
  EXPECT_EQ(r->fast, nullptr);
  ASSERT_NE(r->handle, nullptr);
  std::string s = "x" + std::string(1100, 'a') + "b";
  MatchBounds m = findBounds(s, *r, 0);
  EXPECT_EQ(m.first, 1);
  EXPECT_EQ(m.length(), 1101);
  // A construct RE2 lacks: the equivalence class stays with the platform.
  Ref<Regex> e = compileAwkEre("x[[=a=]]+y");
  EXPECT_EQ(e->fast, nullptr);
  EXPECT_EQ(findBounds("zxaay", *e, 0).first, 1);
}

TEST(RegexHostile, StackedAndNestedRepetitionCompileAtOnce) {
  // Each of these made the platform compiler grow exponentially.
  std::string nested = "a";
  for (int k = 0; k < 18; ++k) nested = "(" + nested + "+)+";
  std::string nestedMixed = "a";
  for (int k = 0; k < 18; ++k) nestedMixed = "(" + nestedMixed + "b+)+";
  const std::pair<std::string, std::string> cases[] = {
      {"E" + std::string(22, '+'), "zz" + std::string(10000, 'E')},
      {"x" + std::string(24, '+'), "zz" + std::string(10000, 'x')},
      {nested, "zz" + std::string(10000, 'a')},
      {nestedMixed, "zza" + std::string(10000, 'b')},
  };
  for (const auto& [p, s] : cases) {
    Ref<Regex> r = compileAwkEre(p);
    EXPECT_NE(r->fast, nullptr) << p;
    EXPECT_TRUE(regexTest(s, *r)) << p;
    EXPECT_EQ(findBounds(s, *r, 0).first, 2) << p;
  }
  Ref<Regex> stacked = compileAwkEre("E" + std::string(22, '+'));
  MatchBounds m = findBounds("xEEE", *stacked, 0);
  EXPECT_EQ(m.first, 1);
  EXPECT_EQ(m.length(), 3);
  // Through the platform matcher the stack is collapsed first.
  // (A word anchor keeps it there: RE2 has none.)
  Ref<Regex> back = compileAwkEre("\\<E" + std::string(22, '+'));
  ASSERT_NE(back->handle, nullptr);
  EXPECT_EQ(findBounds("x EEEE", *back, 0).length(), 4);
}

TEST(RegexHostile, AlternationUnderStarIsLinear) {
  Ref<Regex> r = compileAwkEre("(a|aa)*b");
  std::string s(10000, 'a');
  EXPECT_FALSE(findBounds(s, *r, 0).found());
  EXPECT_FALSE(regexTest(s, *r));
  s += 'b';
  MatchBounds m = findBounds(s, *r, 0);
  EXPECT_EQ(m.first, 0);
  EXPECT_EQ(m.length(), 10001);
  // gsub and split step through every position: still linear per match.
  std::string out = replaceAllLiteral(std::string(10000, 'a'), *r, "-");
  EXPECT_EQ(out.size(), 10000u);
}

TEST(RegexHostile, PlatformOnlyPatternBeyondTheBoundIsRefused) {
  // A word anchor keeps this on the platform matcher, whose expansion of
  // the nested `+` would double 22 times.
  std::string p = "\\<";
  std::string nested = "a";
  for (int k = 0; k < 22; ++k) nested = "(" + nested + "b+)+";
  p += nested;
  EXPECT_THROW(compileAwkEre(p), ValueError);
}

TEST(RegexHostile, UnreadablePatternIsPricedBeforeThePlatform) {
  // The platform compiler copies repeated operands before it reaches the
  // error at the end of these, doubling its work with each `+`: each is
  // priced beyond the bound, so it is refused without being compiled.
  std::string open = std::string(31, '(') + "a";
  for (int k = 0; k < 30; ++k) open += "+)+";
  const std::string beyond[] = {
      "x" + std::string(24, '+') + "(",          "x" + std::string(60, '+') + "(",
      "(x" + std::string(30, '+') + "|y",        "x" + std::string(30, '+') + "[ab",
      "(x" + std::string(30, '+') + "){2}{3,2}", open,
  };
  for (const std::string& p : beyond) {
    RegexPlan plan = planRegex(p);
    EXPECT_FALSE(plan.understood) << p;
    // Compiled unpriced, it would not end.
    ASSERT_GT(plan.posixCost, RegexMaxPosixCost) << p;
  }
  for (const std::string& p : beyond) {
    try {
      compileAwkEre(p);
      ADD_FAILURE() << p;
    } catch (const ValueError& e) {
      // An unclosed bracket is invalid as written; the rest are refused for
      // their size, not as invalid, since regcomp was never asked.
      const std::string got = e.what();
      if (p.find('[') != std::string::npos) {
        EXPECT_EQ(got, "invalid regex: " + p);
      } else {
        EXPECT_TRUE(got.starts_with("regex expansion rejected: about ")) << got;
        EXPECT_TRUE(got.ends_with(" nodes exceed RegexMaxPosixCost 2097152")) << got;
      }
    }
  }
  // Small unreadable patterns are still the platform's to accept or refuse.
  for (const char* p : {"a|b(", "*a", "a{3,2}", "x+++++(", "[[:nope:]]"}) {
    EXPECT_LT(planRegex(p).posixCost, 100u) << p;
    regex_t h;
    const bool platform = regcomp(&h, p, REG_EXTENDED) == 0;
    if (platform) regfree(&h);
    bool ours = true;
    try {
      compileAwkEre(p);
    } catch (const ValueError&) {
      ours = false;
    }
    EXPECT_EQ(ours, platform) << p;
  }
}
