// Pre-compiled literal formats: eligibility, the pieces and C formats they
// hold, what a write produces, and the direct %c writer.
#include "runtime/text/litfmt.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "runtime/text/io_output.hpp"

namespace ombrix {
namespace {

// Checks which format strings compile to a literal format, then drives both writers and compares
// what reaches standard output. The two helpers keep one order: start the capture, write with a
// null first argument, flush, then take the captured text. The eligibility checks look only at the
// compiled result and write nothing.
TEST(LitFmt, Eligibility) {
  LitFmt a = compileLitFmt("x=%d y=%s\n");
  EXPECT_TRUE(a.ok);
  EXPECT_EQ(a.argCount, 2);
  for (const char* no : {"%*d", "%.*f", "%c", "%x", "%5%", "%e", "%1$d"})
    EXPECT_FALSE(compileLitFmt(no).ok) << no;
  EXPECT_TRUE(compileLitFmt("%-08.3f").ok);
  EXPECT_TRUE(compileLitFmt("100%% done").ok);
  LitFmt i = compileLitFmt("%i");
  ASSERT_EQ(i.pieces.size(), 1u);
  EXPECT_EQ(i.pieces[0].conv, 'd');
  EXPECT_EQ(i.pieces[0].cfmt, "%lli");
  // Width and precision become stars in the C format, so 5 and 2 have to be passed as int
  // arguments ahead of the 64-bit value.
  EXPECT_EQ(compileLitFmt("%5.2d").pieces[0].cfmt, "%*.*lld");
}

std::string written(const char* fmt, std::vector<AwkValue> args) {
  testing::internal::CaptureStdout();
  writeLitFmt(nullptr, compileLitFmt(fmt), args.data(), args.size());
  // Bytes still waiting in the output buffer would otherwise miss the capture.
  flushStdout();
  return testing::internal::GetCapturedStdout();
}

TEST(LitFmt, Writes) {
  EXPECT_EQ(written("%d", {newAwkValueNum(2.9)}), "2");
  EXPECT_EQ(written("%d", {newAwkValueNum(std::nan(""))}), "-9223372036854775808");
  EXPECT_EQ(written("x=%d y=%s\n", {newAwkValueNum(3), newAwkValue("ab")}), "x=3 y=ab\n");
  EXPECT_EQ(written("[%-6.2f|%5s]", {newAwkValueNum(3.14159), newAwkValue("ab")}),
            "[3.14  |   ab]");
}

std::string oneChar(const AwkValue& v) {
  testing::internal::CaptureStdout();
  writeOneCharDirect(nullptr, v);
  flushStdout();
  return testing::internal::GetCapturedStdout();
}

TEST(LitFmt, DirectChar) {
  EXPECT_EQ(oneChar(newAwkValueNum(0)), std::string(1, '\0'));
  // 8364 is U+20AC, which takes three bytes in UTF-8.
  EXPECT_EQ(oneChar(newAwkValueNum(8364)), "\xE2\x82\xAC");
  EXPECT_EQ(oneChar(newAwkValueNum(-5)), "");
  // One past the last Unicode code point, 0x10FFFF, so nothing is written.
  EXPECT_EQ(oneChar(newAwkValueNum(0x110000)), "");
  EXPECT_EQ(oneChar(newAwkValue("xyz")), "x");
  EXPECT_EQ(oneChar(newAwkValue("")), "");
}

}  // namespace
}  // namespace ombrix
