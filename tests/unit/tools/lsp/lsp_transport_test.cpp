// The language server's protocol values: positions, ranges, diagnostics,
// offsets, the compact serialisation and the member readers.
#include "tools/lsp/lsp_transport.hpp"

#include <gtest/gtest.h>

namespace ombrix {
namespace {

TEST(LspTransportTest, PositionsAndRanges) {
  EXPECT_EQ(lspSerialize(lspPosition(0, 0)), R"({"line":0,"character":0})");
  EXPECT_EQ(lspSerialize(lspPosition(1, 1)), R"({"line":0,"character":0})");
  EXPECT_EQ(lspSerialize(lspRange(3, 5, 0)),
            R"({"start":{"line":2,"character":4},"end":{"line":2,"character":5}})");
  EXPECT_EQ(lspSerialize(lspRange(3, 5, 4)),
            R"({"start":{"line":2,"character":4},"end":{"line":2,"character":8}})");
  EXPECT_EQ(lspSerialize(lspDiagnostic(1, 2, 2, "m")),
            R"({"range":{"start":{"line":0,"character":1},"end":{"line":0,"character":2}},)"
            R"("severity":2,"source":"ombrix","message":"m"})");
}

TEST(LspTransportTest, OffsetsCountBytes) {
  EXPECT_EQ(offsetAt("ab\ncd", 1, 2), 5);
  EXPECT_EQ(offsetAt("ab\ncd", 7, 2), 7);
  EXPECT_EQ(offsetAt("", 3, 4), 4);
  EXPECT_EQ(offsetAt("ab\ncd", 1, INT64_MAX), INT64_MAX);
  EXPECT_EQ(offsetAt("\xc3\xa9x\ny", 0, 2), 2);
  EXPECT_EQ(lineColAt("ab\ncd", 5), (std::pair<std::int64_t, std::int64_t>{2, 3}));
  EXPECT_EQ(lineColAt("", 0), (std::pair<std::int64_t, std::int64_t>{1, 1}));
  EXPECT_EQ(lineColAt("ab\n", 99), (std::pair<std::int64_t, std::int64_t>{2, 1}));
}

TEST(LspTransportTest, SerialisationIsCompactAndSurvivesBrokenUtf8) {
  LspJson v = LspJson::object();
  v["b"] = 1;
  v["a"] = "x\"\n\x01\xc3\xa9";
  EXPECT_EQ(lspSerialize(v), "{\"b\":1,\"a\":\"x\\\"\\n\\u0001\xc3\xa9\"}");
  LspJson bad = LspJson::object();
  // The literal is split because "\xffb" would read b as another hex digit.
  bad["t"] = std::string(
      "a\xff"
      "b");
  EXPECT_EQ(lspSerialize(bad),
            "{\"t\":\"a\xef\xbf\xbd"
            "b\"}");
}

TEST(LspTransportTest, MemberReaders) {
  const LspJson o = LspJson::parse(R"({"s":"x","n":3,"f":1.5,"o":{}})");
  EXPECT_EQ(lspStringMember(o, "s"), "x");
  EXPECT_EQ(lspStringMember(o, "n"), "");
  EXPECT_EQ(lspIntMember(o, "n"), 3);
  // A fraction is not an integer member, so it gives 0 and is not cut to 1.
  EXPECT_EQ(lspIntMember(o, "f"), 0);
  EXPECT_THROW(lspMember(o, "missing"), LspError);
  EXPECT_THROW(lspMember(LspJson::array(), "s"), LspError);
}

}  // namespace
}  // namespace ombrix
