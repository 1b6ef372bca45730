// Coprocesses: argument vectors from Lists and 0- or 1-based Dicts, option
// checking, exit-status decoding, the shared read-ahead buffer and hatch
// command pieces.
#include "runtime/tasks/coprocess.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "runtime/collections/collections.hpp"
#include "runtime/tasks/hatch_spawn.hpp"
#include "runtime/tasks/thread_carrier.hpp"
#include "runtime/value/value_number.hpp"

namespace ombrix {
namespace {

// Builds List and Dict values from plain C++ data, passes them to the argument and option parsers
// and to the coprocess calls, and compares the numbers and texts that come back. A spawn returns a
// token that the later read, close, wait and status calls take. The children are real programs
// such as sh and true, found on the search path. The hatch tests change environment variables of
// the whole process and unset them at the end.
AwkValue list(std::vector<std::string> items) {
  std::vector<AwkValue> v;
  for (auto& s : items) v.push_back(newAwkValue(s));
  return awkValueList(v.data(), v.size());
}

// Keys and values go into parallel arrays, paired by index. A value may itself be a Dict, as the
// env option needs.
AwkValue dict(std::vector<std::pair<std::string, AwkValue>> kv) {
  std::vector<AwkValue> k, v;
  for (auto& [a, b] : kv) {
    k.push_back(newAwkValue(a));
    v.push_back(b);
  }
  return awkValueDict(k.data(), k.size(), v.data(), v.size());
}

int64_t num(const AwkValue& v) { return int64_t(toNum(v)); }

TEST(ArgvSeq, ListsAndArrayLikeDicts) {
  std::vector<std::string> a, b, c;
  ASSERT_TRUE(extractArgvSeq(list({"echo", "hi"}), a));
  ASSERT_TRUE(extractArgvSeq(dict({{"1", newAwkValue("echo")}, {"2", newAwkValue("hi")}}), b));
  ASSERT_TRUE(extractArgvSeq(dict({{"0", newAwkValue("echo")}, {"1", newAwkValue("hi")}}), c));
  EXPECT_EQ(a, b);
  EXPECT_EQ(a, c);
  // Keys 1 and 3 leave a gap, so they are no sequence. An empty program name, an empty List and a
  // plain string are refused as well.
  EXPECT_FALSE(extractArgvSeq(dict({{"1", newAwkValue("a")}, {"3", newAwkValue("b")}}), a));
  EXPECT_FALSE(extractArgvSeq(list({"", "x"}), a));
  EXPECT_FALSE(extractArgvSeq(list({}), a));
  EXPECT_FALSE(extractArgvSeq(newAwkValue("echo"), a));
}

TEST(SpawnOptions, KeysAreCheckedExactly) {
  SpawnOpts o;
  // The text "0" switches an option off just as the number would; naming the key is not enough to
  // switch it on.
  EXPECT_TRUE(parseSpawnOpts(dict({{"stdout", newAwkValue(1)}, {"stdin", newAwkValue("0")}}), o));
  EXPECT_TRUE(o.pipeStdout);
  EXPECT_FALSE(o.pipeStdin);
  SpawnOpts bad;
  EXPECT_FALSE(parseSpawnOpts(dict({{"Stdout", newAwkValue(1)}}), bad));
  EXPECT_FALSE(parseSpawnOpts(dict({{"env", newAwkValue("x")}}), bad));
  SpawnOpts env;
  // A variable name cannot contain "=", since an environment entry is split at its first one.
  EXPECT_FALSE(parseSpawnOpts(dict({{"env", dict({{"A=B", newAwkValue("1")}})}}), env));
  EXPECT_TRUE(parseSpawnOpts(list({}), env));
}

TEST(Coprocess, ExitStatusesDecode) {
  EXPECT_EQ(num(dkNativeCoprocExecArgv(list({"sh", "-c", "exit 3"}))), 3);
  // The shell kills itself, and an end by signal reads as 128 plus its number: 128 + 9 = 137.
  EXPECT_EQ(num(dkNativeCoprocExecArgv(list({"sh", "-c", "kill -9 $$"}))), 137);
  EXPECT_EQ(num(dkNativeCoprocExecArgv(list({"no-such-program-anywhere"}))), -1);
  // The program alone would give 0; the -1 comes from the stdin option.
  EXPECT_EQ(num(dkNativeCoprocExecArgvOpts(list({"true"}), dict({{"stdin", newAwkValue(1)}}))), -1);
}

TEST(Coprocess, LineAndRawReadsShareTheBuffer) {
  AwkValue t = dkNativeCoprocSpawn(newAwkValue("printf 'a\\nb\\nc'"));
  EXPECT_EQ(std::string(toStr(dkNativeCoprocRead(t)).view()), "a");
  // The line read may already have pulled "b\nc" into the buffer, so the raw read has to serve
  // those bytes first or they would be lost.
  EXPECT_EQ(std::string(toStr(dkNativeCoprocReadDeadline(t, 2000)).view()), "b\nc");
  dkNativeCoprocClose(t);
  EXPECT_EQ(num(dkNativeCoprocExitCode(t)), 0);
  EXPECT_EQ(num(dkNativeCoprocIsAlive(t)), 0);
}

TEST(Coprocess, TokensCountUpAndAreNotReused) {
  int64_t a = num(dkNativeCoprocSpawnArgv(list({"true"})));
  int64_t b = num(dkNativeCoprocSpawnArgv(list({"true"})));
  EXPECT_EQ(b, a + 1);
  EXPECT_GE(num(dkNativeCoprocWait(newAwkValue(a))), 0);
  EXPECT_GE(num(dkNativeCoprocWait(newAwkValue(b))), 0);
}

TEST(HatchSpawn, QuotingAndSources) {
  EXPECT_EQ(hatchShellQuote(""), "''");
  EXPECT_EQ(hatchShellQuote("a-b_c/1.2:x=y@z%+"), "a-b_c/1.2:x=y@z%+");
  // Nothing can be escaped inside single quotes, so the quoting is closed, the apostrophe added in
  // double quotes, and the quoting opened again.
  EXPECT_EQ(hatchShellQuote("it's here"), "'it'\"'\"'s here'");
  setenv("DK_PROGRAM_SOURCE_COUNT", "2", 1);
  setenv("DK_PROGRAM_SOURCE_1", "/a.drk", 1);
  setenv("DK_PROGRAM_SOURCE_2", "/b.drk", 1);
  EXPECT_EQ(hatchSources(), (std::vector<std::string>{"/a.drk", "/b.drk"}));
  // With an unusable count the numbered variables, still set, are ignored and the single source is
  // used.
  setenv("DK_PROGRAM_SOURCE_COUNT", "x", 1);
  setenv("DK_PROGRAM_SOURCE", "/main.drk", 1);
  EXPECT_EQ(hatchSources(), (std::vector<std::string>{"/main.drk"}));
  unsetenv("DK_PROGRAM_SOURCE_COUNT");
  unsetenv("DK_PROGRAM_SOURCE_1");
  unsetenv("DK_PROGRAM_SOURCE_2");
  unsetenv("DK_PROGRAM_SOURCE");
}

int64_t compiledEntry(const std::string& name, const std::vector<AwkValue>& args, bool) {
  return int64_t(name.size() + args.size());
}

TEST(HatchSpawn, CompiledThreadsFinishWithTheirStatus) {
  EXPECT_EQ(num(dkHatchSpawnThread("f", {}, true, nullptr)), 0);
  AwkValue h = dkHatchSpawnThread("abc", {newAwkValue("x")}, false, compiledEntry);
  std::string t(toStr(h).view());
  // The exit code is read straight after, so the thread must be over first; 3 letters of the name
  // plus 1 argument give 4.
  while (threadIsAlive(t)) {
  }
  EXPECT_EQ(threadExitCode(t), 4);
}

}  // namespace
}  // namespace ombrix
