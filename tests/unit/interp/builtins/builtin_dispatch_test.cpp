// Built-in dispatch with routes kept per call site: a site keeps answering
// through its route across calls with different values, a renamed site is
// resolved again, two sites of one name keep their own routes, and unknown
// names fail every time with the dispatcher's message.
#include "interp/builtins/builtin_dispatch.hpp"

#include <gtest/gtest.h>

#include <string>

#include "runtime/collections/collections.hpp"
#include "runtime/value/bytes.hpp"
#include "runtime/value/value_number.hpp"
#include "unit/interp/interp_test_util.hpp"

namespace ombrix {
namespace {

class Dispatch : public ::testing::Test {
 protected:
  void SetUp() override {
    initCollectionsModule();
    in = testing::interpOf("BEGIN { }", {}, dlDorrik);
  }
  void bind(std::string_view name, const AwkValue& v) {
    Cell* c = globalCell(*in, name);
    promoteToScalar(*c);
    cellAssignValue(*c, v);
  }
  std::string run(Node* call) { return std::string(toStr(callBuiltin(*in, call)).view()); }
  InterpRef in;
};

NodeRef call1(std::string_view name, NodeRef a) {
  NodeList args;
  args.push_back(std::move(a));
  return newCall(name, std::move(args), true, 3, 1);
}

TEST_F(Dispatch, OneSiteManyCalls) {
  AwkValue vals[3] = {newAwkValueNum(3), newAwkValueNum(1), newAwkValueNum(2)};
  bind("l", newAwkValue(newListCollection(vals, 3).get()));
  NodeRef sort = call1("sort", newVar("l", 1, 1));
  NodeRef len = call1("length", newVar("l", 1, 1));
  NodeRef conv = call1("u8", testing::num(300));
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(run(sort.get()), "[1, 2, 3]");
    EXPECT_EQ(run(len.get()), "3");
    EXPECT_EQ(run(conv.get()), "44");
  }
  // The variable changes kind under the same length() site: a string.
  bind("l", newAwkValue(std::string_view("hello")));
  EXPECT_EQ(run(len.get()), "5");
}

TEST_F(Dispatch, RenamedSiteResolvesAgain) {
  AwkValue k = newAwkValue(std::string_view("a"));
  AwkValue v = newAwkValueNum(1);
  bind("d", newAwkValue(newDictCollection(&k, 1, &v, 1).get()));
  NodeRef c = call1("keys", newVar("d", 1, 1));
  EXPECT_EQ(run(c.get()), "[\"a\"]");
  c->callName() = "sort";  // same length, same string object
  EXPECT_EQ(run(c.get()), "[]");
  c->callName() = "values";
  EXPECT_EQ(run(c.get()), "[1]");
}

TEST_F(Dispatch, UnknownNames) {
  NodeRef c = call1("frobnicate", testing::num(1));
  for (int i = 0; i < 2; ++i) {
    try {
      run(c.get());
      ADD_FAILURE() << "no error";
    } catch (const ValueError& e) {
      EXPECT_STREQ(e.what(), "unknown builtin 'frobnicate' at line 3");
    }
  }
}

TEST_F(Dispatch, IntentHelpers) {
  AwkValue vals[2] = {newAwkValueNum(1), newAwkValueNum(2)};
  bind("l", newAwkValue(newListCollection(vals, 2).get()));
  NodeRef copy = call1("__intent_copy", newVar("l", 1, 1));
  AwkValue c = callBuiltin(*in, copy.get());
  EXPECT_NE(c.extRef, cellGetValue(*globalCell(*in, "l")).extRef);
  NodeList args;
  args.push_back(newVar("l", 1, 1));
  args.push_back(testing::num(0));
  args.push_back(testing::num(9));
  NodeRef set = newCall("__intent_set_path", std::move(args), true, 1, 1);
  EXPECT_EQ(std::string(toStr(callBuiltin(*in, set.get())).view()), "[9, 2]");
  // A key path longer than the ones held on the stack: the keys, the root,
  // then the value.
  bind("d", newAwkValue(newDictCollection(nullptr, 0, nullptr, 0).get()));
  NodeList deep;
  deep.push_back(newVar("d", 1, 1));
  for (const char* k : {"a", "b", "c", "d", "e", "f", "g"}) deep.push_back(newString(k, 1, 1));
  deep.push_back(testing::num(1));
  NodeRef setDeep = newCall("__intent_set_path", std::move(deep), true, 1, 1);
  EXPECT_EQ(run(setDeep.get()), "{\"a\": {\"b\": {\"c\": {\"d\": {\"e\": {\"f\": {\"g\": 1}}}}}}}");
}

}  // namespace
}  // namespace ombrix
