// Text and call support on values: index, substr and byte reads on string
// forms, the named-argument mapper with its errors, and the Option/Result
// makers and struct reads through the hook table.
#include "runtime/value/value_text.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>

#include "runtime/value/runtime_error.hpp"
#include "runtime/value/value_number.hpp"

namespace ombrix {
namespace {

// Positions start at 1 and 0 means not found. An empty needle is found at 1, even in an empty
// text. Numbers are searched in their string form, so "34" is at 3 in 12345.
TEST(ValueText, IndexOfValue) {
  struct Case {
    AwkValue v;
    const char* needle;
    int64_t at;
  } cases[] = {{newAwkValue(int64_t(12345)), "34", 3}, {newAwkValueNum(12345), "34", 3},
               {newAwkValue("hello"), "", 1},          {newAwkValue(""), "", 1},
               {newAwkValue("hello"), "z", 0},         {newAwkValue("hello"), "hello!", 0},
               {newAwkValue("hello"), "lo", 4},        {newAwkValueNum(0.5), ".", 2}};
  for (const Case& c : cases) {
    EXPECT_EQ(awkIndexOfValue(c.v, c.needle), c.at) << c.needle;
    EXPECT_EQ(awkIndexOfValueBytes(c.v, c.needle, int64_t(std::strlen(c.needle))), c.at);
  }
  // The value is not changed by reading its string form.
  AwkValue n = newAwkValueNum(12345);
  awkIndexOfValue(n, "3");
  // Only the flags from creation may remain; a cached string form would add another.
  EXPECT_EQ(n.flags, flagNumValid | flagClassified);
}

// Bytes compare as unsigned, so 255 finds "\xff" at position 3 even where char is signed. Passing
// -1 gives 1, as an empty needle does in the value search.
TEST(ValueText, IndexByteInLitBytes) {
  const char s[] = "ab\xff";
  EXPECT_EQ(ombrixIndexByteInLitBytes(s, 3, 'b'), 2);
  EXPECT_EQ(ombrixIndexByteInLitBytes(s, 3, 255), 3);
  EXPECT_EQ(ombrixIndexByteInLitBytes(s, 3, 'z'), 0);
  EXPECT_EQ(ombrixIndexByteInLitBytes(s, 3, -1), 1);
  EXPECT_EQ(ombrixIndexByteInLitBytes(s, 0, 'a'), 0);
}

// Positions start at 1 and fractions are dropped. A start below 1 moves up to 1 without shortening
// the length, so start -5 with length 2 still gives "he". A NaN start acts like 1 and a NaN length
// like 0. Without a length the rest is taken and len is ignored.
TEST(ValueText, Substr) {
  AwkValue h = newAwkValue("hello");
  struct Case {
    bool hasLen;
    double start, len;
    const char* out;
  } cases[] = {{true, 2, 3, "ell"},
               {true, 0, 2, "he"},
               {true, -5, 2, "he"},
               {false, 4, 0, "lo"},
               {false, 10, 0, ""},
               {true, 1, -1, ""},
               {true, 1.9, 2, "he"},
               {true, 2, 100, "ello"},
               {true, 6, 1, ""},
               {true, 1, 0, ""},
               {true, NAN, 2, "he"},
               {true, 1, NAN, ""},
               // Beyond 2^63 a start is past the end and a length is the rest.
               {true, 1e30, 2, ""},
               {true, 2, 1e30, "ello"},
               {true, -1e30, 2, "he"},
               {true, 2, INFINITY, "ello"},
               {false, -INFINITY, 0, "hello"}};
  for (const Case& c : cases)
    EXPECT_EQ(substrOfValue(h, c.hasLen, c.start, c.len).view(), c.out)
        << c.hasLen << " " << c.start << " " << c.len;
  // The number is cut in its string form: in "3.25", two bytes from position 2 are ".2".
  EXPECT_EQ(substrOfValue(newAwkValueNum(3.25), true, 2, 2).view(), ".2");
}

// Positions are clamped and truncated as in substr, so 3.7 reads the third byte, 99. Past the end
// the answer is -1, and an empty text gives that at any position tried here.
TEST(ValueText, ByteAt) {
  AwkValue abc = newAwkValue("abc");
  struct Case {
    double pos;
    int64_t byte;
  } cases[] = {{1, 97}, {0, 97}, {-3, 97}, {3, 99}, {3.7, 99}, {4, -1}, {99, -1}, {1e30, -1}};
  for (const Case& c : cases) EXPECT_EQ(byteAtOfValue(abc, c.pos), c.byte) << c.pos;
  EXPECT_EQ(byteAtOfValue(newAwkValue(""), 1), -1);
  EXPECT_EQ(byteAtOfValue(newAwkValue(""), 0), -1);
  // High bytes come back as 0 to 255, so none can be confused with the -1 for the end.
  EXPECT_EQ(byteAtOfValue(newAwkValue("\xe9"), 1), 0xe9);
}

// An empty result means nothing was raised, which then fails against the expected message. Other
// exception types pass through.
std::string valueErrorOf(const std::vector<std::string>& names, int64_t argc,
                         const std::vector<std::string>& params) {
  try {
    ombrixMapNamedArgs(names, argc, int64_t(params.size()), params);
  } catch (const ValueError& e) {
    return e.what();
  }
  return "";
}

// The result has one entry per parameter, holding the index of its argument or -1. Positional
// arguments are counted among themselves: with names "y" and "", argument 0 goes to y and argument
// 1, the first positional one, goes to x, giving {1, 0}.
TEST(ValueText, MapNamedArgs) {
  using V = std::vector<int64_t>;
  const std::vector<std::string> xy = {"x", "y"};
  struct Case {
    std::vector<std::string> names;
    int64_t argc;
    V expect;
  } cases[] = {
      {{}, 2, {0, 1}},            // nothing named
      {{}, 1, {0, -1}},           // fewer arguments
      {{}, 3, {0, 1}},            // extra arguments ignored
      {{"y", ""}, 2, {1, 0}},     // named y, then positional
      {{"y"}, 2, {1, 0}},         // the name list may be shorter
      {{"y", "x"}, 2, {1, 0}},    // all named
      {{"", "y"}, 2, {0, 1}},     // positional, then named
      {{"", "", ""}, 3, {0, 1}},  // empty names are positional
      {{"y"}, 0, {-1, -1}},       // no arguments
  };
  for (const Case& c : cases)
    EXPECT_EQ(ombrixMapNamedArgs(c.names, c.argc, 2, xy), c.expect)
        << c.names.size() << " " << c.argc;
  EXPECT_TRUE(ombrixMapNamedArgs({""}, 1, 0, {}).empty());  // no parameters
}

// With names "" and "x", argument 0 fills x by position and the name then binds it again. Surplus
// positional arguments are ignored, but an unknown name is an error even when there are no
// parameters. Names are case-sensitive.
TEST(ValueText, MapNamedArgsErrors) {
  const std::vector<std::string> xy = {"x", "y"};
  struct Case {
    std::vector<std::string> names;
    int64_t argc;
    std::vector<std::string> params;
    const char* msg;
  } cases[] = {
      {{"", "x"}, 2, xy, "lambda call: parameter 'x' is bound more than once"},
      {{"x", "x"}, 2, xy, "lambda call: parameter 'x' is bound more than once"},
      // A positional argument never overwrites a named binding.
      {{"x", ""}, 2, xy, "lambda call: parameter 'x' is bound more than once"},
      {{"z"}, 1, xy, "lambda call: call has no parameter named 'z'"},
      {{"", "q"}, 2, {}, "lambda call: call has no parameter named 'q'"},
      {{"X"}, 1, xy, "lambda call: call has no parameter named 'X'"},
  };
  for (const Case& c : cases) EXPECT_EQ(valueErrorOf(c.names, c.argc, c.params), c.msg);
  // A negative parameter count raises a different type, and valueErrorOf cannot pass one, so the
  // mapper is called directly.
  EXPECT_THROW(ombrixMapNamedArgs({}, 1, -1, {}), std::out_of_range);
}

// A struct module stand-in: the struct is a string "Type(field=value,...)".
AwkValue fakeMakeStruct(std::string_view type, const Str* names, const AwkValue* values, size_t n) {
  std::string s(type);
  s += "(";
  for (size_t i = 0; i < n; ++i) {
    s += std::string(names[i].view()) + "=" + std::string(toStr(values[i]).view());
  }
  s += ")";
  return newAwkValue(std::string_view(s));
}

// The handler is saved when the fixture is built and restored in TearDown, which runs even if the
// test body stops early, so the fake cannot leak into other tests.
class OptionResult : public ::testing::Test {
 protected:
  void TearDown() override { valueHooks.makeStructHandler = saved_; }
  decltype(valueHooks.makeStructHandler) saved_ = valueHooks.makeStructHandler;
};

// The fake's text reveals what each maker passes on: awkNone sends no fields, and awkErr names its
// field "error" where the others use "value".
TEST_F(OptionResult, MakersCallTheStructHook) {
  valueHooks.makeStructHandler = &fakeMakeStruct;
  AwkValue v = newAwkValue(int64_t(7));
  EXPECT_EQ(toStr(awkSome(v)).view(), "Some(value=7)");
  EXPECT_EQ(toStr(awkNone()).view(), "None()");
  EXPECT_EQ(toStr(awkOk(v)).view(), "Ok(value=7)");
  EXPECT_EQ(toStr(awkErr(newAwkValue("bad"))).view(), "Err(error=bad)");
}

// With no handler the makers return a value with no flags and no box. Struct reads on a plain
// string give an empty type name and a flagless field.
TEST_F(OptionResult, WithoutAStructModule) {
  valueHooks.makeStructHandler = nullptr;
  AwkValue ok = awkOk(newAwkValue("x"));
  EXPECT_EQ(ok.flags, 0);
  EXPECT_EQ(ok.extRef, nullptr);
  EXPECT_EQ(awkNone().flags, 0);
  EXPECT_EQ(structTypeName(newAwkValue("x")).view(), "");
  EXPECT_EQ(structGetField(newAwkValue("x"), "f").flags, 0);
}

}  // namespace
}  // namespace ombrix
