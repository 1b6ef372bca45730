/*
 * Checks the prelude text that is put ahead of generated TypeScript, and the helpers that quote
 * strings and make names usable in it. Host names, literals and identifiers run through tables of
 * input and expected result, while the prelude is searched for pieces that must or must not
 * appear. The tests share no state.
 */
#include "codegen/ts/ts_runtime.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

namespace ombrix {
namespace {

TEST(TsRuntime, HostNamesAreExact) {
  for (const char* h : {"bun", "node", "deno", "web"}) EXPECT_TRUE(isTsTarget(h)) << h;
  for (const char* h : {"Bun", "bun ", "", "nodejs"}) EXPECT_FALSE(isTsTarget(h)) << h;
}

TEST(TsRuntime, StringLiteralsCarryBytes) {
  struct Case {
    // The input is a std::string, not a C string, because one case holds a NUL byte that would
    // otherwise end it.
    std::string in, out;
  } cases[] = {
      {"", "\"\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {std::string("\0x", 2), "\"\\x00x\""},
      {"\b\t\n\v\f\r", "\"\\b\\t\\n\\v\\f\\r\""},
      {"\x7f\x01", "\"\\x7f\\x01\""},
      // Each byte of UTF-8 text is one char of the literal.
      {"\xc3\xa9\xff", "\"\\xc3\\xa9\\xff\""},
  };
  for (const Case& c : cases) EXPECT_EQ(tsQuote(c.in), c.out);
}

TEST(TsRuntime, SafeIdentifiers) {
  // A bad character becomes an underscore, byte by byte, so a two-byte letter gives two. A leading
  // digit or a reserved word gets a dollar in front: 1x becomes $1x.
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {{"", "$empty"},   {"1x", "$1x"},      {"a-b", "a_b"},     {"class", "$class"},
               {"x_1$", "x_1$"}, {"\xc3\xa9", "__"}, {"await", "$await"}};
  for (const Case& c : cases) EXPECT_EQ(tsSafeIdent(c.in), c.out) << c.in;
}

TEST(TsRuntime, PreludeNamesItsHost) {
  std::string node = emitTsRuntimePrelude("node");
  size_t nl = node.find('\n');
  // Cuts out the prelude's second line, from just after the first newline up to the next one.
  EXPECT_EQ(node.substr(nl + 1, node.find('\n', nl + 1) - nl - 1),
            "// ombrix_ts_rt - OMBrix TypeScript runtime prelude (target: node)");
  EXPECT_NE(node.find("export const RT_TARGET: string = \"node\";"), std::string::npos);
  EXPECT_EQ(node.find("$TARGET"), std::string::npos);
  EXPECT_EQ(node.back(), '\n');
  // bun and node share one shim; deno and web have their own.
  EXPECT_NE(tsHostShim("bun").find("host I/O shim (bun)"), std::string::npos);
  EXPECT_NE(tsHostShim("deno").find("Deno"), std::string::npos);
  EXPECT_NE(tsHostShim("web").find("rt_set_output"), std::string::npos);
  EXPECT_NE(emitTsRuntimePrelude("web").find("RT.ARGV.set(\"0\", \"ombrix\");"), std::string::npos);
  EXPECT_THROW(emitTsRuntimePrelude("Bun"), std::invalid_argument);
}

TEST(TsRuntime, CryptographyPieceOnlyWhenAsked) {
  const std::string fn = "export function rt_crypto_x25519(";
  // With the second argument left out the piece stays out too.
  EXPECT_EQ(emitTsRuntimePrelude("node").find(fn), std::string::npos);
  EXPECT_NE(emitTsRuntimePrelude("node", true).find(fn), std::string::npos);
  EXPECT_NE(emitTsRuntimePrelude("deno", true).find(fn), std::string::npos);
  // The web host has no cryptography at all.
  EXPECT_EQ(emitTsRuntimePrelude("web", true).find(fn), std::string::npos);
}

}  // namespace
}  // namespace ombrix
