// The checks run on a parsed program before it runs: control statements
// outside their statement and regex literals that do not compile, with the
// position of the offending node, and nothing reported for code that is fine.
#include "frontend/parse/early_checks.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "frontend/parse/parser.hpp"
#include "runtime/text/posixregex.hpp"

namespace ombrix {
namespace {

// "ok", or the error's message with its position.
std::string checked(const std::string& src, Dialect d = dlDorrik) {
  // Comes before the checks because they compile the regex literals of the program.
  initRegexModule();
  ParseResult r = parseSource(src, d, ".", false, "main.drk", false);
  // Parse errors come back without the bracketed position, so a result with brackets shows that
  // the source parsed and the early checks refused it.
  if (!r.ok) return r.message;
  try {
    checkEarlyErrors(r.program.get(), "main.drk");
  } catch (const ParseError& e) {
    // The bracket is built from the line and col fields of the exception, apart from the position
    // in its text, so a row passes only when both agree. The file is added only if srcFile is set,
    // which it is not for errors in the main source.
    return std::string(e.what()) + " [" + std::to_string(e.line) + ":" + std::to_string(e.col) +
           "]" + (e.srcFile.empty() ? "" : " in " + e.srcFile);
  }
  return "ok";
}

// The checks look at structure, not at what would run: continue under if (0) is still reported. A
// function or lambda body starts afresh, so the break in a lambda written inside a while loop
// counts as outside a loop.
TEST(EarlyChecks, ControlOutsideItsStatement) {
  struct Row {
    const char* src;
    const char* result;
  };
  const Row rows[] = {
      {"BEGIN { break }", "break used outside a loop at line 1, column 9 [1:9]"},
      {"BEGIN { if (0) continue }", "continue used outside a loop at line 1, column 16 [1:16]"},
      {"END {\n  return 1\n}", "return used outside a function at line 2, column 3 [2:3]"},
      {"function f() { break }", "break used outside a loop at line 1, column 16 [1:16]"},
      {"{ x = lambda() { continue } }", "continue used outside a loop at line 1, column 18 [1:18]"},
      {"BEGIN { while (1) { f = lambda() { break } } }",
       "break used outside a loop at line 1, column 36 [1:36]"},
      // Fine: each statement where it belongs.
      {"function f(n) { while (n) { if (n--) continue; break }; return n }", "ok"},
      {"BEGIN { for (i = 0; i < 3; i++) break; for (k in a) continue; do break; while (1) }", "ok"},
      {"BEGIN { f = lambda(x) { return x } }", "ok"},
      {"BEGIN { case 1 { 1: x = 1 } }", "ok"},
  };
  for (const Row& r : rows) EXPECT_EQ(checked(r.src), r.result) << r.src;
}

TEST(EarlyChecks, RegexLiteralsCompile) {
  // The literal is compiled although if (0) keeps it from ever being matched. Column 28 is the
  // opening slash.
  EXPECT_EQ(checked("BEGIN { if (0) print \"x\" ~ /(/ }"),
            "invalid regex: ( at line 1, column 28 [1:28]");
  // The bounds are reversed, with minimum 3 above maximum 1, so the interval cannot compile.
  EXPECT_EQ(checked("/a{3,1}/ { print }", dlPosix2024),
            "invalid regex: a{3,1} at line 1, column 1 [1:1]");
  EXPECT_EQ(checked("{ n = split($0, a, /[,;]/); if ($0 ~ /^x+$/) print n }"), "ok");
}

TEST(EarlyChecks, ErrorInAnIncludedFileNamesIt) {
  // mkdtemp overwrites the X characters in place, so this must be a writable array and not a
  // pointer to a literal.
  char dir[] = "/tmp/early-checks-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string inc = std::string(dir) + "/inc.drk";
  FILE* f = std::fopen(inc.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs("function g() {\n  return 1\n}\nBEGIN {\n  break\n}\n", f);
  std::fclose(f);
  // The result is kept until after the cleanup, so a failed expectation leaves nothing behind. The
  // file has to go before rmdir, which removes only empty directories.
  std::string result = checked(":>inc \"" + inc + "\"\nBEGIN { }\n");
  std::remove(inc.c_str());
  rmdir(dir);
  EXPECT_EQ(result, "break used outside a loop at line 5, column 3 [5:3] in " + inc);
}

}  // namespace
}  // namespace ombrix
