// The later built-in families of the Nim back end: the streaming SHA-256
// digest of a concatenation, big numbers, the methods and network calls,
// and the end of the chain.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "codegen/nim/nim_builtins_ext.hpp"
#include "frontend/tree/ast_walk.hpp"
#include "nim_gen_fixture.hpp"

namespace ombrix {

namespace {

// Generates Nim text from small programs and checks which runtime calls the built-ins become. Most
// cases are rows of source with pieces the text must and must not hold, so they pin the chosen
// call form and not the whole output. The remaining tests look at what a row cannot show: that two
// digests in one program keep separate temporaries, and that a call no family knows ends in an
// error carrying its name and line.
class NimBuiltins : public NimGenFixture {};

size_t count(const std::string& text, const std::string& needle) {
  size_t n = 0;
  // The search resumes one byte after each match, so overlapping matches count too: "aa" occurs
  // twice in "aaa".
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
  return n;
}

// Pieces are looked for one by one anywhere in the text, so a row says nothing of their order or
// number. What names the row in a failure message.
struct TextRow {
  const char* what;
  std::string src;
  std::vector<std::string> present;
  std::vector<std::string> absent;
};

TEST_F(NimBuiltins, GeneratedText) {
  // Absent pieces matter as much as present ones, since they show that the other form was not
  // taken as well. In the first row the awk escape \351 is octal for 3*64 + 5*8 + 1 = 233 and must
  // come out as \xE9, and the tab as \x09. The two h functions differ in one assignment: the plain
  // forwarder streams its argument's pieces at the call, while the one that changes s keeps the
  // one-call digest. Defaults show up as literals, such as 0'i64 for bn_new().
  const std::vector<TextRow> rows = {
      {"a concatenation streams an escaped literal, a number's CONVFMT text and a boxed value",
       "BEGIN { s = \"x\"; print _crypto_sha256_hex(\"q\\\"\\\\\\t\\351\" length(s) $1) }",
       {"= sha256Begin()\n", "  sha256Feed(t_sha_", ", \"q\\\"\\\\\\x09\\xE9\")\n",
        ", ombrixNumStr(awkLength(", ", awkCONVFMT))\n", "  ombrixSha256FeedConv(t_sha_",
        "  newAwkValue(sha256HexFinish(t_sha_"},
       {"rtCryptoSha256Hex("}},
      {"a plain variable takes the one-call form",
       "BEGIN { s = \"x\"; print _crypto_sha256_hex(s) }",
       {"rtCryptoSha256Hex("},
       {"sha256Begin"}},
      {"a function that only forwards its parameter streams at the call",
       "function h(s) { return _crypto_sha256_hex(s) }\nBEGIN { print h(\"a\" $1) }",
       {"sha256Feed(t_sha_", ", \"a\")\n", "ombrixSha256FeedConv(t_sha_"},
       {}},
      {"a function that does more than forward is called",
       "function h(s) { s = s \"!\"; return _crypto_sha256_hex(s) }\nBEGIN { print h(\"a\" $1) }",
       {"rtCryptoSha256Hex("},
       {"sha256Begin"}},
      {"bn_new without an argument passes 0",
       "BEGIN { h = bn_new(); print bn_to_str(h) }",
       {"c_bn_new(0'i64)", "newAwkValue(rtBnToStr("},
       {"awkNative(\"bn_"}},
      {"bn_from_str passes a C string, the others int64 handles",
       "BEGIN { a = bn_from_str(\"12\" 3); b = bn_new(2); print bn_div(a, b, a, b) }",
       {"c_bn_from_str(cstring(", "c_bn_div("},
       {"awkNative(\"bn_"}},
      {"PopBack and pop_back emit one call; is_subset is a number",
       "BEGIN { d = @Deque[1, 2]; print PopBack(d), pop_back(d), is_subset(@Set[1], @Set[1, 2]) }",
       {"toNum(awkIsSubset("},
       {"awkCollOp(\"pop_back\"", "awkCollOp(\"PopBack\""}},
      {"find with a start passes it as a number",
       "BEGIN { print find(\"abcabc\", \"c\", 4), find([1, 2], lambda(x) { return x > 1 }) }",
       {"awkFindBytesAot(newAwkValue(\"abcabc\"), newAwkValue(\"c\"), (4.0'f64))"},
       {}},
      {"a coprocess is spawned from a string; options left out are empty",
       "BEGIN { c = coproc_spawn(\"cat\"); coproc_write(c, \"x\"); print coproc_read(c); "
       "h = dk_native_coproc_spawn_argv_opts([\"true\"]) }",
       {"dkNativeCoprocSpawn(\"cat\")", "dkNativeCoprocWrite(", "dkNativeCoprocRead(",
        "newAwkValue(RootRef(newDictCollection(newSeq[AwkValue](), newSeq[AwkValue]())))"},
       {}},
      {"a read with only a descriptor fills both defaults; pipe_safe fills two strings",
       "BEGIN { x = dk_native_net_read(3); y = pipe_safe(); z = dk_native_udp_open() }",
       {"dkNativeNetRead(", ", newAwkValue(0.0), newAwkValue(-1.0))",
        "dkNativePipeSafe(newAwkValue(\"\"), newAwkValue(\"600\"))", "dkNativeUdpOpen()"},
       {}},
      {"the bit operations and compl are float64 calls",
       "BEGIN { let b: u8 = 5; x = and(1, 2) + lshift(x, 3); print compl(b), compl(x) }",
       {"ombrixBitAnd((1.0'f64), (2.0'f64)) + ombrixBitLShift(toNum(g_x), (3.0'f64))",
        "ombrixBitCompl(float64(v_ombrix_let_b_", "ombrixBitCompl(toNum(g_x), 64)"},
       {"awkNative(\"compl\""}},
      {"a scan reads a plain variable as its subject after the other arguments",
       "BEGIN { s = \"ab\"; print _str_starts_with(s, \"a\"), _str_index_from(s \"c\", \"b\", 2) }",
       {"(let t_sarg_1 = \"a\"; awkStrStartsWithValue(g_s, t_sarg_1))", "(let t_subj_",
        "= (2.0'f64); awkStrIndexFromValue(t_subj_"},
       {}},
      {"the class scan reads its subject last; regex and _assert_fail take text",
       "BEGIN { print _str_scan_class(\"x\" s, 1, 2); r = regex(\"a\" s); _assert_fail(\"n\") }",
       {"let t_sarg_2 = (2.0'f64); awkStrScanClassValue(newAwkValue((\"x\" & ",
        "ombrixMakeRegex((\"a\" & ", "discard ombrixAssertFail(\"n\")"},
       {}},
      {"the unix forms share the socket calls",
       "BEGIN { a = dk_native_net_unix_accept(3, 5); dk_native_net_unix_close(a) }",
       {"dkNativeNetAccept(", "dkNativeNetClose("},
       {"Unix"}},
  };
  for (const TextRow& r : rows) {
    std::string text = generate(r.src);
    // These are EXPECT checks, so one run reports each missing or unwanted piece of every row.
    for (const std::string& p : r.present)
      EXPECT_NE(text.find(p), std::string::npos) << r.what << ": " << p;
    for (const std::string& a : r.absent)
      EXPECT_EQ(text.find(a), std::string::npos) << r.what << ": " << a;
  }
}

TEST_F(NimBuiltins, TwoStreamsUseTwoTemporaries) {
  // Both arguments are concatenations, the shape that streams; a plain variable would take the
  // one-call form and leave no temporary to compare.
  std::string text =
      generate("BEGIN { print _crypto_sha256_hex(\"a\" $1); print _crypto_sha256_hex(\"b\" $2) }");
  std::smatch m;
  std::vector<std::string> temps;
  // The group captures the temporary's name from its declaration, so the test does not depend on
  // how the numbers are given out.
  std::regex begin("var (t_sha_[0-9]+) = sha256Begin\\(\\)");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), begin);
       it != std::sregex_iterator(); ++it)
    temps.push_back((*it)[1]);
  // Stops here on a wrong count, because the next line indexes both entries.
  ASSERT_EQ(temps.size(), 2u);
  EXPECT_NE(temps[0], temps[1]);
  // Each digest must be finished exactly once under its own name, so neither stream is left open
  // or read through the other's temporary.
  for (const std::string& t : temps) EXPECT_EQ(count(text, "sha256HexFinish(" + t + ")"), 1u) << t;
}

TEST_F(NimBuiltins, TheChainEndsWithTheUnknownName) {
  parseAndAnalyze("BEGIN {\n\n\n\n\n\n\n\n\n\n\n  x = frob_nicate(1)\n}\n");
  const Node* call = nullptr;
  walkPreOrder(program.get(), [&](const Node* n) {
    if (n->kind() == nkCall) call = n;
    // Turns false once a call is found; frob_nicate is the only call in the program.
    return call == nullptr;
  });
  ASSERT_NE(call, nullptr);
  CodegenCtx ctx;
  ctx.analysis = analysis;
  try {
    // Enters at the big-number family, the last of the chain, so the name has nowhere further to
    // go.
    genBuiltinBn(ctx, call, call->callArgs());
    // Reached only when the family returns normally; without it a call that raised nothing would
    // pass the test.
    FAIL() << "no error";
  } catch (const CodegenError& e) {
    EXPECT_STREQ(e.what(), "unknown builtin 'frob_nicate' at line 12");
  }
}

}  // namespace

}  // namespace ombrix
