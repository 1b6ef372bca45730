// The text families through the dispatcher: each claims its names, the
// scans read a plain-variable subject after the other arguments, and the
// channel and actor names stay not available yet.
#include "interp/builtins/builtins_text.hpp"

#include <gtest/gtest.h>

#include <string>

#include "interp/builtins/builtin_dispatch.hpp"
#include "runtime/collections/collections.hpp"
#include "runtime/value/value_number.hpp"
#include "unit/interp/interp_test_util.hpp"

namespace ombrix {
namespace {

NodeRef str(std::string_view s) { return newString(s, 1, 1); }

class TextBuiltins : public ::testing::Test {
 protected:
  void SetUp() override {
    initCollectionsModule();
    in = testing::interpOf("BEGIN { }", {}, dlDorrik);
  }
  std::string run(std::string_view name, std::vector<NodeRef> args) {
    NodeList list;
    for (NodeRef& a : args) list.push_back(std::move(a));
    NodeRef call = newCall(name, std::move(list), true, 1, 1);
    return std::string(toStr(callBuiltin(*in, call.get())).view());
  }
  InterpRef in;
};

TEST_F(TextBuiltins, NamesClaimed) {
  for (const char* n : {"JsonParse", "JsonStringify", "_json_native_parse",
                        "_json_native_stringify", "_str_scan_class", "_utf8_case",
                        "_utf8_rune_substr", "dk_native_io_open", "dk_native_io_last_error"})
    EXPECT_GE(textBuiltinOp(n), 0) << n;
  for (const char* n : {"Channel", "dk_actor_reply", "send", "length"})
    EXPECT_LT(textBuiltinOp(n), 0) << n;
}

TEST_F(TextBuiltins, RunThroughTheDispatcher) {
  using testing::num;
  EXPECT_EQ(run("JsonStringify", {str("042")}), "\"042\"");
  EXPECT_EQ(run("_utf8_rune_len", {str("a\xE2\x82\xAC")}), "2");
  EXPECT_EQ(run("_utf8_case", {str("\xC3\x9F"), num(0), str("")}), "SS");
  EXPECT_EQ(run("_str_index_from", {str("abcb"), str("b"), num(0)}), "2");
  EXPECT_EQ(run("_str_scan_class", {str("  x"), num(1), num(2)}), "3");
  EXPECT_EQ(run("dk_native_io_write", {num(-1), str("x")}), "-1");
  EXPECT_EQ(run("dk_native_io_last_error", {}), "invalid file descriptor");
}

// The channel names now belong to the task family, which answers them.
TEST_F(TextBuiltins, ChannelNamesGoToTheTaskFamily) {
  EXPECT_EQ(run("Capacity", {str("shm:/no/such/ring")}), "65536");
  EXPECT_EQ(run("Capacity", {str("coop:3")}), "-1");
  // No ring there: the channel is closed, and its receive answers at once.
  EXPECT_EQ(run("CanRecv", {str("shm:/no/such/ring")}), "1");
}

TEST_F(TextBuiltins, MissingArgumentIsTheIndexError) {
  try {
    run("_utf8_rune_substr", {str("abc"), testing::num(1)});
    ADD_FAILURE() << "no error";
  } catch (const ValueError& e) {
    EXPECT_STREQ(e.what(), "index 2 not in 0 .. 1");
  }
}

}  // namespace
}  // namespace ombrix
