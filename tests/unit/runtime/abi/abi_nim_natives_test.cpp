// The built-ins a Nim program calls by name on a list of values: each row
// gives the interpreter's result, a left-out optional value its default, and
// a wrong count or a raising operation ends the run with the message.
#include "runtime/abi/nim/abi_nim_natives.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/abi/ombrix_rt.h"
#include "runtime/value/awk_value.hpp"
#include "runtime/value/bytes.hpp"
#include "runtime/value/value_number.hpp"

namespace ombrix {
namespace {

AwkValue call(const char* name, std::vector<AwkValue> args) {
  AwkValue out;
  ombrix_nb_native(name, long(std::string(name).size()), args.empty() ? nullptr : args.data(),
                   long(args.size()), &out);
  return out;
}

std::string text(const AwkValue& v) {
  AwkValue c = v;
  return std::string(toStr(c).view());
}

class AbiNimNatives : public ::testing::Test {
 protected:
  void SetUp() override { ombrix_rt_init(); }
};

TEST_F(AbiNimNatives, RowsGiveTheInterpretersResults) {
  AwkValue b = call("bytes", {newAwkValue("abc")});
  EXPECT_EQ(b.extKind, vekBytes);
  EXPECT_EQ(text(call("to_str", {b})), "abc");
  // A result's subscript: one byte of bytes, the element of a collection.
  EXPECT_EQ(text(call("_result_index", {b, newAwkValueNum(1)})), "98");
  AwkValue d = call("ValueDict", {newAwkValue("k"), newAwkValue("v")});
  EXPECT_EQ(text(call("_result_index", {d, newAwkValue("k")})), "v");
  EXPECT_EQ(text(call("_result_index", {d, newAwkValue("absent")})), "");
  EXPECT_EQ(text(call("bytes_parse_dec1", {call("bytes", {newAwkValue("12.5")})})), "125");
  // compl in the width the generator passes.
  EXPECT_EQ(ombrixBitCompl(5, 8), 250);
  EXPECT_EQ(ombrixBitCompl(0, 64), -1);
  EXPECT_EQ(ombrixBitCompl(1e30, 32), 0);
  // The database mode left out opens read-write, creating the file.
  AwkValue db = call("_db_open", {newAwkValue(":memory:")});
  EXPECT_EQ(text(db).rfind("sqlite3#", 0), 0u) << text(db);
  // A statement without parameters answers sqlite's status; with them, 1.
  EXPECT_EQ(text(call("_db_exec", {db, newAwkValue("CREATE TABLE t(v)")})), "0");
  EXPECT_EQ(
      text(call("_db_exec", {db, newAwkValue("INSERT INTO t VALUES(?)"), newAwkValue("it's")})),
      "1");
  EXPECT_EQ(text(call("_db_changes", {db})), "1");
  // Select over no handles, and over a list holding none, answers 0 at once.
  EXPECT_EQ(text(call("Select", {})), "0");
  EXPECT_EQ(text(call("Select", {call("ValueList", {})})), "0");
  AwkValue h = call("bn_new", {});
  EXPECT_EQ(text(call("bn_to_str", {h})), "0");
}

TEST_F(AbiNimNatives, ShapesAreTheGeneratorsCounts) {
  struct Row {
    const char* name;
    int minArgs, maxArgs, firstRun;
    bool pairs;
  } rows[] = {
      {"_db_open", 1, 2, 1, false},
      {"_db_exec", 2, -1, 2, false},
      {"mmap", 2, 2, 0, false},
      {"ValueDict", 0, -1, 0, true},
      {"dk_sandbox_call", 2, -1, 2, false},
      {"bn_new", 0, 1, 0, false},
  };
  for (const Row& r : rows) {
    NimNativeShape s;
    ASSERT_TRUE(nimNativeShape(r.name, s)) << r.name;
    EXPECT_EQ(s.minArgs, r.minArgs) << r.name;
    EXPECT_EQ(s.maxArgs, r.maxArgs) << r.name;
    EXPECT_EQ(s.firstRun, r.firstRun) << r.name;
    EXPECT_EQ(s.pairs, r.pairs) << r.name;
  }
  NimNativeShape s;
  EXPECT_FALSE(nimNativeShape("length", s));
  EXPECT_FALSE(nimNativeShape("", s));
}

TEST_F(AbiNimNatives, FailuresEndTheRunWithTheirMessage) {
  struct Row {
    const char* name;
    size_t count;
    const char* message;
  } rows[] = {
      {"ValueDict", 1, "ValueDict expects key/value pairs"},
      {"mmap", 1, "wrong argument count for mmap"},
      {"no_such_builtin", 0, "no such built-in: no_such_builtin"},
      {"bn_cmp", 2, "bn_cmp: invalid big-number handle"},
  };
  for (const Row& r : rows) {
    std::vector<AwkValue> args(r.count, newAwkValueNum(424242));
    EXPECT_EXIT(call(r.name, args), ::testing::ExitedWithCode(2), r.message) << r.name;
  }
}

}  // namespace
}  // namespace ombrix
