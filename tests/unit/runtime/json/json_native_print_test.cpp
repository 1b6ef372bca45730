// The native printer: number layout, literal structs, declines anywhere in
// the value, and the text cache with its refusal of changed documents.
#include "runtime/json/json_native_print.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "runtime/json/json_native_parse.hpp"
#include "runtime/json/json_write.hpp"
#include "unit/runtime/json/json_test_util.hpp"

namespace ombrix {
namespace {

using namespace jsontest;

// A decline becomes a marker that is not valid JSON, so it cannot be confused with printed output.
std::string nps(const AwkValue& v) {
  AwkValue r = awkJsonNativeStringify(v);
  return isJsonNativeDecline(r) ? "(decline)" : text(r);
}

TEST(JsonNativePrint, Numbers) {
  struct Case {
    // Numbers get the shortest text that reads back as the same double: 0.1 + 0.2 needs 17 digits,
    // 1/3 only 16. Whole numbers are written out at 1e15 and take an exponent at 1e16. Negative
    // zero keeps its sign.
    double x;
    const char* want;
  } cases[] = {
      {0.1 + 0.2, "0.30000000000000004"},
      {1.0 / 3, "0.3333333333333333"},
      {3.0, "3"},
      {-0.0, "-0"},
      {1e15, "1000000000000000"},
      {1e16, "1e+16"},
      {0.00001, "1e-05"},
      {5e-324, "5e-324"},
      {1e100, "1e+100"},
  };
  for (const Case& c : cases) EXPECT_EQ(nps(N(c.x)), c.want);
}

TEST(JsonNativePrint, ClassificationDecidesStringOrNumber) {
  EXPECT_EQ(nps(S("42")), "\"42\"");
  // The same text prints bare here and quoted above: what decides is how the value was classified,
  // not how it looks.
  EXPECT_EQ(nps(F("42")), "42");
  EXPECT_EQ(nps(F("4x")), "\"4x\"");
  EXPECT_EQ(nps(newStructValue("None", nullptr, 0, nullptr, 0)), "null");
  EXPECT_EQ(nps(jsonNullValue()), "null");
  Str val[] = {Str("val")};
  // JsonBool carries its truth value as a number in the single field val.
  AwkValue zero[] = {N(0)}, one[] = {N(1)};
  EXPECT_EQ(nps(newStructValue("JsonBool", val, 1, zero, 1)), "false");
  EXPECT_EQ(nps(newStructValue("JsonBool", val, 1, one, 1)), "true");
}

TEST(JsonNativePrint, Declines) {
  // One unprintable part declines the whole value, as the last entry shows with a struct two lists
  // down. NaN and infinity have no JSON form.
  std::vector<AwkValue> xs = {N(1)};
  AwkValue set = newAwkValue(newSetCollection(xs.data(), 1).get());
  AwkValue dq = newAwkValue(newDequeCollection(xs.data(), 1).get());
  for (const AwkValue& v : {N(std::nan("")), N(std::numeric_limits<double>::infinity()), set, dq,
                            Point(N(1), N(2)), L({N(1), L({Point(N(1), N(2))})})})
    EXPECT_EQ(nps(v), "(decline)");
}

TEST(JsonNativePrint, CacheReusesUnchangedDocuments) {
  std::string doc = "{\"a\":[1,2.5,\"x\"],\"b\":{\"c\":null}}";
  AwkValue d = awkJsonNativeParse(S(doc), N(0), N(0), N(0), N(0));
  EXPECT_EQ(nps(d), doc);
  EXPECT_EQ(nps(d), doc);
  // A change anywhere inside means fresh text.
  DorrikinCollection* b =
      heldCollection(d)->dict().dictData.find(std::string_view("b"))->collVal.get();
  // This writes straight into the nested dict, so the mark has to be cleared by hand on the next
  // line. Otherwise the document would still count as unchanged and the old text could be
  // returned.
  b->dict().dictData.put(Str("c"), CollectionVal::ofScalar(N(7)));
  b->jsonPure = false;
  EXPECT_EQ(nps(d), "{\"a\":[1,2.5,\"x\"],\"b\":{\"c\":7}}");
}

TEST(JsonNativePrint, ListOfRecordsIsSizedFromOneRecord) {
  AwkValue rec = awkJsonNativeParse(S("{\"name\":\"abcdefghijklmnopqrstuvwxyz\",\"n\":1234567}"),
                                    N(0), N(0), N(0), N(0));
  std::string one = nps(rec);
  std::vector<AwkValue> recs(1000, rec);
  AwkValue list = L(recs);
  // The size hint is shared and was set by earlier printing, so it is zeroed to make the list
  // start without it.
  jsonOutHint = 0;
  std::string all = nps(list);
  // 1000 records, 999 commas and 2 brackets: with a 49-byte record that is 50,001 bytes, so a
  // record cut short or lost would show.
  EXPECT_EQ(all.size(), 1000 * (one.size() + 1) + 1);
}

}  // namespace
}  // namespace ombrix
