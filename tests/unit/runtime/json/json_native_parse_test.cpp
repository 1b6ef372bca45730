// The native parser: RFC 8259 only, declines instead of errors, -0 and the
// out-of-range numbers, options, depth, and the parse cache's sharing and
// its refusal of documents changed since.
#include "runtime/json/json_native_parse.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "runtime/collections/coll_paths.hpp"
#include "runtime/json/json_write.hpp"
#include "unit/runtime/json/json_test_util.hpp"

namespace ombrix {
namespace {

using namespace jsontest;

// Splits the option bits 1, 2 and 4 into the parser's three separate arguments, where any nonzero
// number switches an option on. The kNp constants passed as flags must match these bits.
AwkValue np(std::string_view json, double depth = 0, int flags = 0) {
  return awkJsonNativeParse(S(json), N(depth), N(flags & 1), N(flags & 2), N(flags & 4));
}

TEST(JsonNativeParse, ValuesOfEachKind) {
  AwkValue v = np("[1, 2.5, \"a\", true, null]");
  ASSERT_TRUE(isCollection(v));
  const auto& d = heldCollection(v)->list().listData;
  // The count is asserted before indexing, since a shorter list would make d[4] an out-of-range
  // read.
  ASSERT_EQ(d.size(), 5u);
  EXPECT_EQ(d[0].scalarVal.numVal, 1);
  EXPECT_EQ(d[1].scalarVal.numVal, 2.5);
  EXPECT_EQ(text(d[2].scalarVal), "a");
  // true becomes the plain number 1, while null becomes a struct named JsonNull.
  EXPECT_EQ(d[3].scalarVal.numVal, 1);
  EXPECT_EQ(structName(d[4].scalarVal), "JsonNull");
}

TEST(JsonNativeParse, DeclinesWhatIsNotJson) {
  // The result must be the decline value, not an exception or a partial document. The list covers
  // stray commas, loose number forms, a raw tab inside a string, bad escapes, text cut short and a
  // second value after the first.
  for (const char* bad :
       {"[1,]",  "[1 2]",    "{\"a\":1,}", "{a:1}",     "{\"a\" 1}", "01",       "+1",   "-",
        "1.",    ".5",       "1e",         "NaN",       "'x'",       "",         "  ",   "1 2",
        "truex", "\"a\tb\"", "\"\\q\"",    "\"\\u12\"", "[1",        "{\"a\":1", "\"abc"})
    EXPECT_TRUE(isJsonNativeDecline(np(bad))) << bad;
  EXPECT_FALSE(isJsonNativeDecline(np("  [1]  ")));
}

TEST(JsonNativeParse, Numbers) {
  AwkValue z = np("-0");
  EXPECT_EQ(z.numVal, 0);
  // The comparison with 0 also passes for negative zero, so the sign bit needs its own check.
  EXPECT_FALSE(std::signbit(z.numVal));
  EXPECT_FALSE(std::signbit(np("-0.0e5").numVal));
  // A number too large for a double becomes infinity instead of a decline.
  EXPECT_TRUE(std::isinf(np("1e400").numVal));
  EXPECT_EQ(np("12345678901234567890").numVal, 12345678901234567890.0);
  EXPECT_EQ(np("0.1").numVal, 0.1);
  EXPECT_EQ(np("-123456789012345678").numVal, -123456789012345678.0);
  // With this option the number stays a string as written, so the trailing zero of 1.50 is kept.
  AwkValue t = np("1.50", 0, kNpNumbersAsText);
  EXPECT_EQ(t.flags, flagStrValid | flagIsStr | flagClassified);
  EXPECT_EQ(text(t), "1.50");
}

TEST(JsonNativeParse, StringsAndSurrogates) {
  // The two halves join into one character: 0x10000 + (0x3d << 10) + 0x200 is 0x1f600, four bytes
  // in UTF-8.
  EXPECT_EQ(text(np("\"\\ud83d\\ude00\"")), "\xf0\x9f\x98\x80");
  // By default a lone half turns into the replacement character U+FFFD and the x after it is kept.
  // The strict option declines the same text.
  EXPECT_EQ(text(np("\"\\ud83dx\"")), "\xef\xbf\xbdx");
  EXPECT_EQ(text(np("\"\\ude00\"")), "\xef\xbf\xbd");
  EXPECT_TRUE(isJsonNativeDecline(np("\"\\ud83dx\"", 0, kNpStrictSurrogates)));
  EXPECT_TRUE(isJsonNativeDecline(np("\"\\ude00\"", 0, kNpStrictSurrogates)));
}

TEST(JsonNativeParse, DuplicateKeysAndDepth) {
  AwkValue d = np("{\"a\":1,\"a\":2}");
  // The later of two equal keys wins unless the option to reject duplicates is on.
  EXPECT_EQ(text(awkJsonStringify(d)), "{\"a\":2}");
  EXPECT_TRUE(isJsonNativeDecline(np("{\"a\":1,\"a\":2}", 0, kNpRejectDuplicateKeys)));
  // Depth counts nested collections, so a limit of 2 takes [[1]] and declines [[[1]]].
  EXPECT_FALSE(isJsonNativeDecline(np("[[1]]", 2)));
  EXPECT_TRUE(isJsonNativeDecline(np("[[[1]]]", 2)));
  std::string deep = std::string(512, '[') + std::string(512, ']');
  // Zero, a negative number and NaN all fall back to the default limit. 512 levels are accepted,
  // and one more is declined below.
  for (double d0 : {0.0, -3.0, std::nan("")}) EXPECT_FALSE(isJsonNativeDecline(np(deep, d0)));
  EXPECT_TRUE(isJsonNativeDecline(np("[" + deep + "]", 0)));
}

TEST(JsonNativeParse, CacheSharesStorageUntilWritten) {
  std::string doc = "{\"k\":[1,2],\"n\":{\"x\":1}}";
  AwkValue a = np(doc);
  AwkValue b = np(doc);
  ASSERT_TRUE(isCollection(a) && isCollection(b));
  // Both results point to the same storage, so a write must detach its copy first or it would show
  // up in the other one.
  EXPECT_EQ(heldCollection(a)->cowBuffer.get(), heldCollection(b)->cowBuffer.get());
  EXPECT_TRUE(npTreePure(heldCollection(a)));
  // A different option or depth misses the cache.
  AwkValue c = np(doc, 7);
  EXPECT_NE(heldCollection(c)->cowBuffer.get(), heldCollection(a)->cowBuffer.get());
  // Scalars are not cached (and do not disturb the cached document).
  EXPECT_EQ(np("5").numVal, 5);
}

TEST(JsonNativeParse, NestedCollectionsAreMarkedAndChecked) {
  std::string doc = "{\"n\":{\"x\":1}}";
  AwkValue a = np(doc);
  DorrikinCollection* root = heldCollection(a);
  const CollectionVal* n = root->dict().dictData.find(std::string_view("n"));
  ASSERT_TRUE(n && n->kind == cvkCollection);
  EXPECT_TRUE(n->collVal->jsonPure);
  // A write that reaches the nested object itself, as a reference would.
  n->collVal->jsonPure = false;
  // The root was not touched, so the check has to walk down into nested collections. A test of the
  // root's mark alone would miss this change.
  EXPECT_FALSE(npTreePure(root));
  AwkValue again = np(doc);
  // The parser must build new storage here, or the altered document would be handed out as a fresh
  // parse.
  EXPECT_NE(heldCollection(again)->cowBuffer.get(), root->cowBuffer.get());
}

}  // namespace
}  // namespace ombrix
