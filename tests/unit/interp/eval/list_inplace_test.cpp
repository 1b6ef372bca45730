// The in-place List calls: which keys name a list index, which calls are
// answered in place (and which are left to the general path untouched), and
// the stores' append and out-of-range rules.
#include "interp/eval/list_inplace.hpp"

#include <gtest/gtest.h>

#include <string>

#include "runtime/collections/collections.hpp"
#include "runtime/value/value_number.hpp"
#include "unit/interp/interp_test_util.hpp"

namespace ombrix {
namespace {

using testing::interpOf;

NodeRef var(std::string_view n) { return newVar(n, 1, 1); }
NodeRef str(std::string_view s) { return newString(s, 1, 1); }
NodeRef num(double x) { return testing::num(x); }
NodeRef call(std::string_view name, NodeList args) {
  return newCall(name, std::move(args), true, 1, 1);
}

class ListInPlace : public ::testing::Test {
 protected:
  void SetUp() override {
    initCollectionsModule();
    in = interpOf("BEGIN { }", {}, dlDorrik);
    AwkValue vals[3] = {newAwkValueNum(10), newAwkValueNum(20), newAwkValueNum(30)};
    AwkValue list = newAwkValue(newListCollection(vals, 3).get());
    bind("l", list);
    AwkValue k = newAwkValue(std::string_view("k"));
    AwkValue d = newAwkValue(newDictCollection(&k, 1, vals, 1).get());
    bind("d", d);
  }
  void bind(std::string_view name, const AwkValue& v) {
    Cell* c = globalCell(*in, name);
    promoteToScalar(*c);
    cellAssignValue(*c, v);
  }
  // The result text when handled, "<declined>" otherwise.
  std::string run(NodeRef c) {
    AwkValue out;
    if (!callCollInPlace(*in, c.get(), out)) return "<declined>";
    return std::string(toStr(out).view());
  }
  std::string listText() { return std::string(toStr(cellGetValue(*globalCell(*in, "l"))).view()); }
  InterpRef in;
};

TEST(PathIndex, KeysThatNameAnIndex) {
  struct Case {
    AwkValue key;
    int64_t want;
  } cases[] = {
      {newAwkValueNum(0), 0},
      {newAwkValueNum(2), 2},
      {newAwkValueNum(-1), -1},
      {newAwkValueNum(1.5), -1},
      {newAwkValue(std::string_view("01")), 1},
      {newAwkValue(std::string_view("7")), 7},
      {newAwkValue(std::string_view("a")), -1},
      {newAwkValue(std::string_view("1x")), -1},
      {newAwkValue(std::string_view("")), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(pathIndex(c.key), c.want) << toStr(c.key).view();
}

TEST_F(ListInPlace, LengthAndReads) {
  EXPECT_EQ(run(call("length", {var("l")})), "3");
  EXPECT_EQ(run(call("Length", {var("l")})), "3");
  EXPECT_EQ(run(call("get_path", {var("l"), num(1)})), "20");
  EXPECT_EQ(run(call("GetPath", {var("l"), str("01")})), "20");
  EXPECT_EQ(run(call("get_path", {var("l"), num(5)})), "");
  EXPECT_EQ(run(call("get_path", {var("l"), num(-1)})), "");
  EXPECT_EQ(run(call("get_path", {var("l"), str("a")})), "");
}

TEST_F(ListInPlace, StoresAppendAtTheLengthOnly) {
  EXPECT_EQ(run(call("set_path", {var("l"), num(3), num(40)})), "40");
  EXPECT_EQ(listText(), "[10, 20, 30, 40]");
  // Past the end, or no position: left to the general store, which refuses.
  EXPECT_EQ(run(call("set_path", {var("l"), num(9), num(99)})), "<declined>");
  EXPECT_EQ(run(call("set_path", {var("l"), str("a"), num(98)})), "<declined>");
  EXPECT_EQ(listText(), "[10, 20, 30, 40]");
  EXPECT_EQ(run(call("enqueue", {var("l"), num(50)})), "50");
  EXPECT_EQ(listText(), "[10, 20, 30, 40, 50]");
}

TEST_F(ListInPlace, DeclinesWithoutEvaluating) {
  // Not a List, an impure key, a wrong arity, a frozen List, another name.
  EXPECT_EQ(run(call("length", {var("d")})), "<declined>");
  EXPECT_EQ(run(call("get_path", {var("d"), str("k")})), "<declined>");
  EXPECT_EQ(run(call("get_path", {var("l"), newCall("f", {}, false, 1, 1)})), "<declined>");
  EXPECT_EQ(run(call("get_path", {var("l")})), "<declined>");
  EXPECT_EQ(run(call("keys", {var("l")})), "<declined>");
  awkFreezeCollectionValue(cellGetValue(*globalCell(*in, "l")));
  EXPECT_EQ(run(call("set_path", {var("l"), num(0), num(1)})), "<declined>");
  EXPECT_EQ(run(call("enqueue", {var("l"), num(1)})), "<declined>");
  EXPECT_EQ(listText(), "[10, 20, 30]");
}

TEST_F(ListInPlace, SharedListsGoToTheGeneralPath) {
  // b = l makes both holders share one storage: an in-place store would
  // reach both, so it is declined.
  bind("b", cellGetValue(*globalCell(*in, "l")));
  EXPECT_EQ(run(call("set_path", {var("l"), num(0), num(1)})), "<declined>");
  EXPECT_EQ(run(call("length", {var("l")})), "3");
}

}  // namespace
}  // namespace ombrix
