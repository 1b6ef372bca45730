// Regex values: string, number and truth forms, sharing of the box between
// copies, the reference held on the compiled expression, and rejected
// patterns.
#include "runtime/value/regex_value.hpp"

#include <gtest/gtest.h>

#include <string>

#include "runtime/value/runtime_error.hpp"
#include "runtime/value/value_number.hpp"

namespace ombrix {
namespace {

TEST(RegexValue, FormsOfARegexValue) {
  AwkValue v = ombrixMakeRegex("a+b");
  EXPECT_EQ(v.extKind, vekRegex);
  EXPECT_EQ(v.flags, flagStrValid | flagIsStr | flagClassified);
  EXPECT_EQ(toStr(v).view(), "a+b");
  EXPECT_EQ(toNum(v), 0);
  EXPECT_TRUE(toAwkBool(v));
  EXPECT_FALSE(toAwkBool(ombrixMakeRegex("")));
  RegexBox* box = asRegexBox(v.extRef);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->pat.view(), "a+b");
  EXPECT_EQ(regexOfValue(v), box->re.get());
  EXPECT_EQ(regexOfValue(newAwkValue("a+b")), nullptr);
  EXPECT_TRUE(findBounds("xxaab", *regexOfValue(v), 0).found());
}

TEST(RegexValue, CopiesShareOneBoxAndHoldTheExpression) {
  Ref<Regex> re = compileAwkEre("c[0-9]+");
  int64_t base = re->refCount.load();
  {
    AwkValue v = newAwkValueRegex(re.get(), "c[0-9]+");
    EXPECT_EQ(re->refCount.load(), base + 1);
    AwkValue copy = v;
    EXPECT_EQ(copy.extRef, v.extRef);
    EXPECT_EQ(v.extRef->refCount.load(), 2);
    EXPECT_EQ(re->refCount.load(), base + 1);
  }
  EXPECT_EQ(re->refCount.load(), base);  // the box let go with the last copy
}

TEST(RegexValue, MakeRegexKeepsNoExtraReference) {
  AwkValue v = ombrixMakeRegex("q(r|s)");
  Ref<Regex> again = compileAwkEre("q(r|s)");  // answered from the cache
  ASSERT_EQ(again.get(), regexOfValue(v));
  // Held by: the cache, the value's box, and `again`.
  EXPECT_EQ(again->refCount.load(), regexCacheHolds("q(r|s)") ? 3 : 2);
}

TEST(RegexValue, RejectedPatternRaisesTheValueError) {
  try {
    ombrixMakeRegex("a(");
    FAIL() << "no error";
  } catch (const ValueError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("invalid regex: ", 0), 0u) << e.what();
  }
}

}  // namespace
}  // namespace ombrix
