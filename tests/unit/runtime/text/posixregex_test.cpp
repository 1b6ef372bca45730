// Compiling through the cache, leftmost-longest search over every fast path,
// capture groups, literal replacement and splitting, NUL bytes in subjects,
// and use from several threads.
#include "runtime/text/posixregex.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "runtime/text/regex_translate.hpp"
#include "runtime/text/strfuncs.hpp"
#include "runtime/value/awk_value.hpp"
#include "runtime/value/runtime_error.hpp"

namespace ombrix {
namespace {

using namespace std::string_literals;

// Follows a pattern from its text through compileAwkEre, which hands out counted references from a
// cache of bounded size, to the search, test, replace and split functions that take the compiled
// Regex. Some tests look at the fast form a pattern was given, others only at results. The two
// random tests compare the fast forms with a bare Regex that holds just a platform handle. Cached
// patterns can outlast the test that compiled them, so the cache tests use texts of their own and
// fill the cache themselves.
std::string compileError(const std::string& pattern) {
  try {
    compileAwkEre(pattern);
  } catch (const ValueError& e) {
    return e.what();
  }
  // An empty string means the pattern compiled, so one table can hold accepted and refused
  // patterns alike.
  return "";
}

TEST(RegexCompile, RejectedPatterns) {
  EXPECT_EQ(compileError(std::string(65537, 'a')),
            "regex pattern rejected: length 65537 exceeds RegexMaxPatternLen 65536");
  EXPECT_EQ(compileError("a{1001}"),
            "regex interval rejected: magnitude exceeds RegexMaxInterval 1000");
  EXPECT_EQ(compileError("a|b("), "invalid regex: a|b(");
  // Both limits are inclusive: 1000 and 65536 pass, while 1001 and 65537 above are refused.
  EXPECT_EQ(compileError("a{1000}"), "");
  EXPECT_EQ(compileError(std::string(65536, 'a')), "");
}

// Inside brackets "\]" is a member, so these brackets never close, though
// regcomp (where a backslash is a plain member) would take them.
TEST(RegexCompile, EscapedCloseLeavesBracketOpen) {
  struct Case {
    const char* pattern;
    const char* error;
  };
  // In the accepted rows a bare ] follows the escaped member and closes the bracket. In "[\\\\]"
  // the first backslash escapes the second, which leaves the ] free to close. In "\\[\\]" both
  // brackets are escaped outside any bracket, so none is opened. In "[]\\]]" a ] in first place is
  // a member, the escaped one is a second member, and the last one closes.
  const Case cases[] = {
      {"[\\]", "invalid regex: [\\]"},
      {"[a\\]", "invalid regex: [a\\]"},
      {"x|[^\\]", "invalid regex: x|[^\\]"},
      {"([\\])", "invalid regex: ([\\])"},
      {"[", "invalid regex: ["},
      {"[\\]]", ""},
      {"[\\\\]", ""},
      {"\\[\\]", ""},
      {"[]\\]]", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(compileError(c.pattern), c.error) << c.pattern;
}

TEST(RegexCompile, FailureLeavesCacheUnchanged) {
  compileAwkEre("warm");
  // Earlier tests may have left entries behind, so the size is compared with this reading and not
  // with a fixed number.
  size_t before = regexCacheSize();
  EXPECT_NE(compileError(std::string(65537, 'b')), "");
  EXPECT_NE(compileError("(unclosed"), "");
  EXPECT_EQ(regexCacheSize(), before);
  EXPECT_FALSE(regexCacheHolds("(unclosed"));
}

TEST(RegexCompile, FastForms) {
  Ref<Regex> lit = compileAwkEre("foo");
  EXPECT_TRUE(lit->isLiteral);
  EXPECT_EQ(lit->literalBytes, "foo");
  EXPECT_TRUE(lit->fixedAlts.empty());

  // The empty pattern has a flag of its own and must not also pass for a literal of length zero.
  Ref<Regex> empty = compileAwkEre("");
  EXPECT_TRUE(empty->emptyPattern);
  EXPECT_FALSE(empty->isLiteral);
  EXPECT_TRUE(empty->fixedAlts.empty());
  EXPECT_TRUE(empty->requiredLiterals.empty());

  Ref<Regex> alts = compileAwkEre("abc|def");
  ASSERT_EQ(alts->fixedAlts.size(), 2u);
  // The set holds the bytes a match can start with: 'a' from the first alternative and 'd' from
  // the second.
  EXPECT_EQ(alts->fixedFirst.count(), 2);
  EXPECT_TRUE(alts->fixedFirst.has('a'));
  EXPECT_TRUE(alts->fixedFirst.has('d'));
  EXPECT_FALSE(alts->isLiteral);

  Ref<Regex> req = compileAwkEre("error: .*timeout");
  // Only the leading literal is listed, although a match needs "timeout" as well.
  EXPECT_EQ(req->requiredLiterals, std::vector<std::string>{"error: "});
  EXPECT_TRUE(req->fixedAlts.empty());
}

// Groups around the whole pattern match as the text inside them does, so
// they take the same fast form; other groups keep the general matcher.
TEST(RegexCompile, EnclosingGroupsTakeTheInnerForm) {
  struct Case {
    std::string pattern;
    bool literal;
    size_t fixedAlts;
    size_t simpleAlts;
  };
  // A closing parenthesis inside brackets does not end the group, so "([)]x|y)" still loses its
  // outer pair. "(a)(b)" also begins and ends with parentheses, but they belong to two groups;
  // dropping them would leave "a)(b". In "(a|b)*" the star applies to the group, so the group does
  // not enclose the whole pattern.
  const Case cases[] = {
      {"(sshd|cron|kernel)", false, 3, 0},
      {"((foo))", true, 0, 0},
      {"([)]x|y)", false, 2, 0},
      {"(^a+|b$)", false, 0, 2},
      {"(a)(b)", false, 0, 0},
      {"(a|b)*", false, 0, 0},
      {"(a\\)b)", false, 0, 0},
      {"((a)|(b))", false, 0, 0},
      {"()", false, 0, 0},
  };
  for (const Case& c : cases) {
    Ref<Regex> r = compileAwkEre(c.pattern);
    EXPECT_EQ(r->isLiteral, c.literal) << c.pattern;
    EXPECT_EQ(r->fixedAlts.size(), c.fixedAlts) << c.pattern;
    EXPECT_EQ(r->simpleAlts.size(), c.simpleAlts) << c.pattern;
  }
  EXPECT_EQ(findBounds("a foo", *compileAwkEre("((foo))"), 0).first, 2);
  EXPECT_EQ(findBounds("x)x", *compileAwkEre("([)]x|y)"), 0).first, 1);
  // The search starts at 1, yet ^ still means the start of the subject, so only the b$ branch can
  // match there.
  EXPECT_EQ(findBounds("ab", *compileAwkEre("(^a+|b$)"), 1).first, 1);
}

TEST(RegexCache, SamePatternSameObject) {
  Ref<Regex> a = compileAwkEre("b+c");
  Ref<Regex> b = compileAwkEre("b+c");
  EXPECT_EQ(a.get(), b.get());
  EXPECT_TRUE(regexCacheHolds("b+c"));
}

TEST(RegexCache, EvictsLeastRecentlyUsed) {
  std::vector<std::string> pats;
  for (int i = 0; i < 256; ++i) pats.push_back("evict" + std::to_string(i) + "x*");
  // Holding this reference keeps the object alive, so the pointer comparison at the end cannot be
  // met by a new object at a reused address.
  Ref<Regex> first;
  for (const std::string& p : pats) {
    Ref<Regex> r = compileAwkEre(p);
    if (!first) first = r;
  }
  EXPECT_EQ(regexCacheSize(), 256u);
  compileAwkEre(pats[0]);  // refresh: pats[1] is now the oldest
  compileAwkEre("evict-newcomer");
  EXPECT_EQ(regexCacheSize(), 256u);
  EXPECT_TRUE(regexCacheHolds(pats[0]));
  EXPECT_FALSE(regexCacheHolds(pats[1]));
  // Asking whether the cache holds a pattern must not count as a use: pats[2] is asked for here
  // and is still the next to be evicted below.
  EXPECT_TRUE(regexCacheHolds(pats[2]));
  // An evicted pattern compiles anew.
  Ref<Regex> again = compileAwkEre(pats[1]);
  EXPECT_TRUE(regexCacheHolds(pats[1]));
  EXPECT_FALSE(regexCacheHolds(pats[2]));
  // The refresh above moved pats[0] behind the others, so it outlived both evictions and is still
  // the first object.
  EXPECT_EQ(compileAwkEre(pats[0]).get(), first.get());
}

TEST(RegexCache, EvictedRegexOutlivesItsEntry) {
  Ref<Regex> held = compileAwkEre("held(a|b)+");
  // 300 new patterns are more than the 256 entries the cache keeps, so the held one is pushed out
  // while its reference lives on.
  for (int i = 0; i < 300; ++i) compileAwkEre("flood" + std::to_string(i));
  EXPECT_FALSE(regexCacheHolds("held(a|b)+"));
  EXPECT_EQ(findBounds("xxabab", *held, 0).first, -1);
  EXPECT_EQ(findBounds("heldabab", *held, 0).last, 7);
}

// The entry found last answers a repeat at once; alternating texts, and a
// text asked again after a flood evicted it, still get their own regex.
TEST(RegexCache, RepeatsAlternationAndFloodKeepTheRightRegex) {
  Ref<Regex> a = compileAwkEre("rep(a)+");
  Ref<Regex> b = compileAwkEre("rep(b)+");
  // In each round the second call repeats the entry found last, and the third changes to the other
  // text, so a remembered entry has to be checked against the pattern before it is returned.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(compileAwkEre("rep(a)+").get(), a.get());
    EXPECT_EQ(compileAwkEre("rep(a)+").get(), a.get());
    EXPECT_EQ(compileAwkEre("rep(b)+").get(), b.get());
  }
  EXPECT_EQ(compileAwkEre("rep(a)").get() == a.get(), false);  // a prefix is another text
  for (int i = 0; i < 300; ++i) compileAwkEre("wash" + std::to_string(i));
  Ref<Regex> again = compileAwkEre("rep(b)+");
  EXPECT_EQ(findBounds("xrepbb", *again, 0).first, 1);
  EXPECT_EQ(compileAwkEre("rep(b)+").get(), again.get());
}

// Bounds are byte offsets, both inclusive. An empty match has last one below first, so one at
// offset 0 is 0 and -1; no match is -1 and -1. Only first tells these two apart.
struct FindCase {
  std::string pattern;
  std::string subject;
  int64_t start;
  int64_t first;
  int64_t last;
};

TEST(RegexFind, Bounds) {
  // Some rows hold rules that are easy to break. "(a|ab)(c|bcd)" on "abcd" must take a with bcd,
  // four bytes, and not ab with c, three. "\\056" is a literal dot, so on "x." it matches at 1; as
  // a wildcard it would match at 0. In "timeout|error: .*x" the text "error: " belongs to one
  // branch only and cannot be required of the whole pattern. "[z-a]" is a reversed range that
  // matches none of "abc", and its negation accepts "q".
  const FindCase cases[] = {
      {"ab|abcd", "xabcd", 0, 1, 4},    // fixed alternatives: longest
      {"(ab|abcd)", "xabcd", 0, 1, 4},  // platform matcher: longest too
      {"ab|ac", "xaxac", 0, 3, 4},      // one first byte: memchr jumps
      {"a[0-9]", "a-a5a6", 3, 4, 5},
      {"ab|cd", "abxcd", 1, 3, 4},
      {"(a|ab)(c|bcd)", "abcd", 0, 0, 3},
      {"foo", "a foo foo", 0, 2, 4},
      {"foo", "a foo foo", 3, 6, 8},
      {"foo", "a fo", 0, -1, -1},
      {"b+", "abbbc", 0, 1, 3},
      {"^a", "aa", 0, 0, 0},
      {"^a", "aa", 1, -1, -1},
      {"a$", "aa", 0, 1, 1},
      {"x*", "abc", 0, 0, -1},
      {"x*", "abc", 3, 3, 2},  // empty match at the end
      {"$", "abc", 0, 3, 2},
      {"", "abc", 1, 1, 0},
      {"x*", "abc", 4, -1, -1},  // start past the end
      {"foo", "foo", -1, -1, -1},
      {"error: .*timeout", "xx error: a timeout", 0, 3, 18},
      {"error: .*timeout", "no such text here", 0, -1, -1},
      {"timeout|error: .*x", "error: x", 0, 0, 7},
      {"[0-9][0-9]:[0-5][0-9]", "at 12:61 or 09:45", 0, 12, 16},
      {"[^a]b", "abxb", 0, 2, 3},
      {"x{,5}", "ax{,5}", 0, 1, 5},  // a brace that is no interval
      {"x{", "x{", 0, 0, 1},
      {"a\\y", "ay", 0, 0, 1},
      {"a\\.b", "axb a.b", 0, 4, 6},
      {"\\056", "x.", 0, 1, 1},
      {"[a\\-z]", "m-", 0, 1, 1},
      {"[\\-^]+", "ab-^c", 0, 2, 3},
      {"[z-a^]", "a^", 0, 1, 1},
      {"[\\101-\\132]+", "abcXYZ", 0, 3, 5},
      {"[[:digit:]x]+", "ab1x2", 0, 2, 4},
      {"[^z-a]", "q", 0, 0, 0},
      {"[z-a]", "abc", 0, -1, -1},
      {"a{2}", "aaa", 0, 0, 1},
      // Alternatives sharing a leading byte of 0x80 and up (UTF-8 letters).
      {"(\xc3\xa9|\xc3\xb6)", "\xc3\xb6", 0, 0, 1},
      {"\xc3\xa9|\xc3\xb6", "x\xc3\xb6", 0, 1, 2},
      {"(\xc3\xbc|\xc3\xa4)",
       "M\xc3\xa4"
       "der",
       0, 1, 2},
      {"(a\xe9"
       "x|a\xe9"
       "y)z",
       "a\xe9"
       "yz",
       0, 0, 3},
      {"((\xe9"
       "a|\xe9"
       "b))c",
       "\xe9"
       "bc",
       0, 0, 2},
      {"^\xe9"
       "a|^\xe9"
       "b",
       "\xe9"
       "b",
       0, 0, 1},
      {"[\xe9]a|[\xe9]b",
       "\xe9"
       "b",
       0, 0, 1},
      {"\\303|\xc3", "a\xc3", 0, 1, 1},
      {"x(\xc3\xa9|\xc3\xb6)", "xx\xc3\xb6", 0, 1, 3},
  };
  for (const FindCase& c : cases) {
    Ref<Regex> r = compileAwkEre(c.pattern);
    MatchBounds m = findBounds(c.subject, *r, c.start);
    EXPECT_EQ(m.first, c.first) << c.pattern << " on " << c.subject;
    EXPECT_EQ(m.last, c.last) << c.pattern << " on " << c.subject;
  }
}

// NUL bytes in a subject are ordinary bytes on every path; they never cut a
// search short.
TEST(RegexFind, NulBytesInSubject) {
  // The s suffix keeps the bytes after an embedded NUL, where a plain literal would be cut at it.
  // In "ab\0 123" the blank also ends the octal escape, which would otherwise take in the digits 1
  // and 2.
  const FindCase cases[] = {
      {"abc", "x\0abc"s, 0, 2, 4},
      {"c|d", "a\0d"s, 0, 2, 2},
      {"c$", "a\0c"s, 0, 2, 2},
      {"[0-9]+", "ab\0 123"s, 0, 4, 6},
      {"(b)c", "\0\0bc"s, 1, 2, 3},
      {"[z-a]", "ab\0c"s, 0, 2, 2},  // the reversed range matches only NUL
      {"[^a]", "a\0"s, 0, 1, 1},
      {"a\0b"s, "xa\0b"s, 0, 1, 3},  // NUL in a literal pattern
      {"(a\0b)+"s, "a\0ba\0b"s, 0, 0, 5},
  };
  for (const FindCase& c : cases) {
    Ref<Regex> r = compileAwkEre(c.pattern);
    MatchBounds m = findBounds(c.subject, *r, c.start);
    EXPECT_EQ(m.first, c.first) << c.pattern;
    EXPECT_EQ(m.last, c.last) << c.pattern;
  }
  EXPECT_NE(compileError("[a\0]"s), "");  // NUL inside brackets: refused
}

// The boolean test answers as a search from the start does, on every fast
// path and on the platform matcher (anchors, alternation, empty matches).
TEST(RegexTest, AgreesWithTheSearch) {
  const std::string patterns[] = {
      "qu[a-z]+k|[0-9][0-9]x|^the +lazy",
      "^the +lazy",
      "lazy$",
      "foo",
      "ab|ac",
      "a[0-9]",
      "x*",
      "",
      "^",
      "$",
      "^$",
      "(a|ab)(c|bcd)",
      "error: .*timeout",
      "[Qq]uick",
      "[^ ]+ [^ ]+ dog",
      "a\0b"s,
      "b+$",
      "(^a|b$)",
      // simple alternatives: the automaton, not the platform matcher
      "a*$",
      "^a*$",
      "^b?$",
      "x?y*z",
      "ab+c|^cab",
      "[^a]+$",
      "^[ab]+c?$",
      "a+b",
      "c+a|a?b?c?d",
      "^ *lazy",
      "o+ +d|12|\0"s,
      "k$|q",
  };
  const std::string subjects[] = {
      "",
      "the lazy dog",
      "the  lazy",
      "a the lazy",
      "quick brown",
      "quk",
      "12x 9x",
      "xabcd",
      "a5",
      "foo bar",
      "ab",
      "abcd",
      "xx error: a timeout",
      "Quick",
      "over lazy dog",
      "a\0b"s,
      "bbb",
      "ca",
      "cab",
      "a",
      "\0"s,
      "aaab",
      "aaaa",
      "b",
      "xz",
      "yz",
      "abbbc",
      "  lazy",
      "foo  dog",
      "quick-k",
      "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaac",
      "ccad",
      "abcab",
  };
  // Only agreement between the two functions is checked here; exact positions are held by the
  // Bounds table.
  for (const std::string& p : patterns) {
    Ref<Regex> r = compileAwkEre(p);
    for (const std::string& s : subjects)
      EXPECT_EQ(regexTest(s, *r), findBounds(s, *r, 0).found()) << p << " on " << s;
  }
}

// Simple alternatives over a small alphabet, drawn from a fixed seed, give
// the platform matcher's answers on short subjects.
TEST(RegexTest, SimpleAlternativesAgreeWithThePlatform) {
  uint32_t seed = 12345;
  auto next = [&](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    // The high half is used because the low bits of such a generator repeat after short periods.
    return (seed >> 16) % n;
  };
  const char* atoms[] = {"a", "b", "c", "[ab]", "[^a]", " "};
  // The empty quantifier is listed twice, so two atoms in five stand alone.
  const char* quants[] = {"", "", "?", "*", "+"};
  for (int round = 0; round < 400; ++round) {
    std::string p;
    int alts = 1 + int(next(3));
    for (int k = 0; k < alts; ++k) {
      if (k) p += '|';
      if (next(4) == 0) p += '^';
      int len = 1 + int(next(4));
      for (int j = 0; j < len; ++j) {
        p += atoms[next(6)];
        p += quants[next(5)];
      }
      if (next(4) == 0) p += '$';
    }
    Ref<Regex> r = compileAwkEre(p);
    // A pattern without a fast form would only compare the platform matcher with itself below.
    EXPECT_TRUE(!r->simpleAlts.empty() || !r->fixedAlts.empty() || r->isLiteral) << p;
    // The platform's own answer, whatever fast form the pattern took.
    Regex plain;
    // Only the handle is set, so no fast form is there to be chosen and the search falls to the
    // platform matcher. The pattern is translated first because regcomp does not read awk escapes
    // such as octal ones.
    plain.handle = re(translateAwkEre(p));
    for (int t = 0; t < 30; ++t) {
      std::string s;
      int len = int(next(7));
      for (int j = 0; j < len; ++j) s += "abc "[next(4)];
      EXPECT_EQ(regexTest(s, *r), findBounds(s, plain, 0).found()) << p << " on '" << s << "'";
    }
  }
}

// Bytes outside printable ASCII as \xHH, for messages.
std::string shown(std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  // Taken as unsigned, a byte such as 0xc3 gives the digit indexes 12 and 3; a negative char would
  // index outside the table.
  for (unsigned char c : s) {
    // The backslash is escaped too, as \x5c, so a \x in a message always stands for one byte.
    if (c >= 0x20 && c < 0x7f && c != '\\') {
      out += char(c);
    } else {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// Patterns with bytes of 0x80 and up (UTF-8 lead and continuation bytes,
// Latin-1 letters), drawn from a fixed seed: whatever engine and fast path a
// pattern takes, every search start, gsub and split agree with the
// platform matcher's own answers.
TEST(RegexDifferential, HighBytesAgreeWithThePlatform) {
  uint32_t seed = 20240536;
  auto next = [&](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  const std::string bytes[] = {"a", "b", "\xc3", "\xa9", "\xb6", "\xe9", "\x80", "\xff"};
  const std::string sets[] = {
      "[\xc3\xa9\xb6]", "[\xe9\xb6]", "[^a]",         "[^\xc3]", "[a\xe9]",         "[\x80-\xbf]",
      "[\xa0-\xff]",    "[b-\xc3]",   "[^\x80-\xff]", "[\xe9]",  "[[:alpha:]\xc3]", ".",
  };
  const char* quants[] = {"", "", "", "", "?", "*", "+", "{1,2}", "{2}"};
  // The two generators call each other, so this one is declared first and filled in after piece,
  // which holds it by reference. It must be assigned before the first pattern is drawn.
  std::function<std::string(int)> alternation;
  auto piece = [&](int depth) {
    std::string atom;
    uint32_t k = next(19);
    // Of 19 draws, 11 give a single byte, 2 an octal escape, 3 a bracket set or dot, and 3 a
    // group.
    if (k < 11) {
      atom = bytes[next(8)];
    } else if (k < 13) {
      // An octal escape for a high byte, as programs may write one.
      atom = next(2) ? "\\303" : "\\351";
    } else if (k < 16) {
      atom = sets[next(12)];
    } else {
      // The depth limit ends the recursion: groups nest at most two deep, and below that a plain
      // byte is taken instead.
      atom = depth < 2 ? "(" + alternation(depth + 1) + ")" : bytes[next(8)];
    }
    return atom + quants[next(9)];
  };
  // Anchors only at the ends of top-level branches: the platform matcher
  // misreads some anchors inside groups and in the middle of a branch.
  alternation = [&](int depth) {
    std::string p;
    int alts = 1 + int(next(3));
    for (int k = 0; k < alts; ++k) {
      if (k) p += '|';
      if (depth == 0 && next(6) == 0) p += '^';
      int len = 1 + int(next(3));
      for (int j = 0; j < len; ++j) p += piece(depth);
      if (depth == 0 && next(6) == 0) p += '$';
    }
    return p;
  };
  const std::string words[] = {"a",    "b",    "\xc3",     "\xa9",     "\xb6",         "\xe9",
                               "\x80", "\xff", "\xc3\xa9", "\xc3\xb6", "M\xc3\xbcller"};
  int differences = 0;
  for (int round = 0; round < 3000 && differences < 20; ++round) {
    std::string p = alternation(0);
    Ref<Regex> r;
    regex_t* h = nullptr;
    try {
      // The platform compiles first, so a pattern it refuses is skipped. One that only
      // compileAwkEre refuses throws outside this try block and fails the test.
      h = re(translateAwkEre(p));
    } catch (const ValueError&) {
      continue;  // what regcomp refuses is not compared
    }
    Regex plain;
    plain.handle = h;
    r = compileAwkEre(p);
    for (int t = 0; t < 12; ++t) {
      std::string s;
      int len = int(next(6));
      for (int j = 0; j < len; ++j) s += words[next(11)];
      bool same = true;
      // The end of the subject is a valid start too, since an empty match can be found there.
      // Starts inside a multi-byte letter are also tried, because offsets count bytes.
      for (int64_t from = 0; from <= int64_t(s.size()); ++from) {
        MatchBounds a = findBounds(s, *r, from), b = findBounds(s, plain, from);
        if (a.first != b.first || a.last != b.last) {
          ADD_FAILURE() << "pattern '" << shown(p) << "' subject '" << shown(s) << "' from " << from
                        << ": " << a.first << "," << a.last << " platform " << b.first << ","
                        << b.last;
          same = false;
          break;
        }
      }
      // Replacement and splitting build on the search, so they are compared only where the bounds
      // agreed from every start.
      if (same) {
        EXPECT_EQ(regexTest(s, *r), findBounds(s, plain, 0).found()) << p << " on " << s;
        // Each call gets its own copy of the subject because awkGsub rewrites its target in place.
        AwkValue x = newAwkValue(s), y = newAwkValue(s);
        int64_t nx = awkGsub(*r, "<&>", x), ny = awkGsub(plain, "<&>", y);
        EXPECT_EQ(nx, ny) << p << " on " << s;
        EXPECT_EQ(x.strVal.view(), y.strVal.view()) << p << " on " << s;
        EXPECT_EQ(splitByRegex(s, *r), splitByRegex(s, plain)) << p << " on " << s;
      }
      // This leaves the subject loop, and the round loop then stops on the same count, so a broad
      // failure does not flood the log.
      if (!same && ++differences >= 20) break;
    }
  }
}

TEST(RegexFind, GroupBounds) {
  Ref<Regex> r = compileAwkEre("(a+)(b*)");
  EXPECT_EQ(findGroupBounds("xaac", *r, 1, 0).first, 1);
  EXPECT_EQ(findGroupBounds("xaac", *r, 1, 0).last, 2);
  MatchBounds g2 = findGroupBounds("xaac", *r, 2, 0);
  EXPECT_EQ(g2.first, 3);  // took part, empty
  EXPECT_EQ(g2.last, 2);
  EXPECT_EQ(findGroupBounds("xaac", *r, 0, 2).first, 2);
  // The pattern has two groups, so number 3 does not exist and is answered as not found.
  EXPECT_FALSE(findGroupBounds("xaac", *r, 3, 0).found());
  EXPECT_FALSE(findGroupBounds("xaac", *r, 32, 0).found());
  EXPECT_FALSE(findGroupBounds("xaac", *r, 1, 5).found());
  Ref<Regex> alt = compileAwkEre("(x)|y");
  // The match succeeds through y, but group 1 took no part in it. That is reported as not found,
  // unlike the empty b* group above, which has a position.
  EXPECT_FALSE(findGroupBounds("y", *alt, 1, 0).found());
  Ref<Regex> c = compileAwkEre("(c+)");
  MatchBounds nul = findGroupBounds("a\0cc"s, *c, 1, 0);
  EXPECT_EQ(nul.first, 2);
  EXPECT_EQ(nul.last, 3);
}

TEST(RegexReplace, AllLiteral) {
  struct Case {
    std::string pattern, subject, replacement, expected;
  };
  // With "b*" on "abc" there is an empty match before a, then b itself, then an empty match at the
  // end. None is taken at offset 2, directly after the b, so the result is "-a-c-" and not
  // "-a--c-". The & in "<&>" stays as it is, where awkGsub would put in the matched text.
  const Case cases[] = {
      {"x*", "abc", "-", "-a-b-c-"},      {"b*", "abc", "-", "-a-c-"},
      {"", "abc", "-", "-a-b-c-"},        {"x*", "", "-", "-"},
      {"a", "banana", "o", "bonono"},     {"an", "banana", "", "ba"},
      {"^a", "aaa", "b", "baa"},          {"a$", "aaa", "b", "aab"},
      {"[0-9]+", "a1b22c", "#", "a#b#c"}, {"ab|abcd", "abcdab", "<&>", "<&><&>"},
      {"z", "abc", "-", "abc"},           {"b", "a\0b\0b"s, "X", "a\0X\0X"s},
  };
  for (const Case& c : cases) {
    Ref<Regex> r = compileAwkEre(c.pattern);
    EXPECT_EQ(replaceAllLiteral(c.subject, *r, c.replacement), c.expected)
        << c.pattern << " in " << c.subject;
  }
}

TEST(RegexSplit, Pieces) {
  using Pieces = std::vector<std::string_view>;
  struct Case {
    std::string pattern, subject;
    Pieces expected;
  };
  // Empty matches do not split, so "x*" leaves "abc" whole and "b*" cuts "abbc" only at "bb".
  // Separators at either end or side by side give empty pieces: the four dashes in "a--b----c" are
  // two separators with nothing between them.
  const Case cases[] = {
      {"[0-9]+", "a1b22c", {"a", "b", "c"}},
      {"x*", "abc", {"abc"}},
      {"x", "", {""}},
      {" +", " a  b ", {"", "a", "b", ""}},
      {"a|b", "xaybz", {"x", "y", "z"}},
      {"--", "a--b----c", {"a", "b", "", "c"}},
      {"b*", "abbc", {"a", "c"}},
  };
  for (const Case& c : cases) {
    Ref<Regex> r = compileAwkEre(c.pattern);
    EXPECT_EQ(splitByRegex(c.subject, *r), c.expected) << c.pattern;
  }
  // The Into form starts from an empty list each time.
  Ref<Regex> comma = compileAwkEre(", *");
  std::vector<std::string_view> out{"stale"};
  splitByRegexInto("a, b,c", *comma, out);
  EXPECT_EQ(out, (Pieces{"a", "b", "c"}));
}

TEST(RegexThreads, EachThreadCompilesAndSharedRegexSearches) {
  Ref<Regex> shared = compileAwkEre("(ab|cd)+e");
  std::string subject = std::string(1000, 'x') + "ababcde";
  constexpr int kThreads = 8;
  // Each thread writes only its own slot, and the slots are read after the joins, so no lock is
  // needed.
  std::vector<int> ok(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      int good = 0;
      for (int i = 0; i < 400; ++i) {
        // The 300 different patterns exceed the cache's 256 entries, so entries are evicted during
        // the run while each thread's reference keeps its own regex alive.
        Ref<Regex> own = compileAwkEre("t" + std::to_string(i % 300) + "[0-9]+");
        std::string s = "t" + std::to_string(i % 300) + "42";
        // For i of 5 the subject is "t542", which the pattern matches to its last byte, offset 3.
        // The shared regex has to pass over the 1000 leading bytes and match at offset 1000.
        if (findBounds(s, *own, 0).last == int64_t(s.size()) - 1 &&
            findBounds(subject, *shared, 0).first == 1000)
          ++good;
      }
      ok[t] = good;
    });
  }
  for (std::thread& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(ok[t], 400) << t;
}

}  // namespace
}  // namespace ombrix
