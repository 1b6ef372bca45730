// Tests of the interpreter's value, field, maths and input procedures: the
// integer-text test, lazy fields, int() and the seeds, getline records,
// input progress and the struct procedures.
#include "interp/support/interp_procs.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <limits>

#include "runtime/text/fields.hpp"
#include "runtime/text/io.hpp"
#include "runtime/value/runtime_error.hpp"
#include "runtime/value/structs.hpp"
#include "runtime/value/value_number.hpp"

namespace ombrix {
namespace {

// Pins down what the interpreter's helper procedures return for values, fields, maths, getline and
// structs. The tests call them directly on values built in place, without running a program.
// Several tests depend on the order of their calls, because state carries over: the current seed,
// the read position of a getline source, and the field lists registered under a struct's name.
TEST(StrEqualsInt, Table) {
  struct Case {
    const char* s;
    int64_t n;
    bool want;
  };
  // A text matches only when it is the exact decimal spelling of the integer. "007", "+7" and " 7"
  // all have the value 7 and still fail, while both ends of the int64 range pass.
  const Case cases[] = {
      {"-0", 0, false},
      {"0", 0, true},
      {"007", 7, false},
      {"7", 7, true},
      {"+7", 7, false},
      {" 7", 7, false},
      {"-12", -12, true},
      {"-9223372036854775808", std::numeric_limits<int64_t>::min(), true},
      {"9223372036854775807", std::numeric_limits<int64_t>::max(), true},
      {"", 0, false},
  };
  for (const Case& c : cases) EXPECT_EQ(strEqualsInt(c.s, c.n), c.want) << c.s;
}

TEST(LazyFieldPtr, BoundsAndCache) {
  RecordFields rf;
  splitRecord(rf, Str("a b c"), " ", false, false);
  // The record has three fields, so 4 is refused just like 0 and 10000001: the result is null and
  // no field is made.
  EXPECT_EQ(lazyFieldPtr(rf, 0), nullptr);
  EXPECT_EQ(lazyFieldPtr(rf, 10000001), nullptr);
  EXPECT_EQ(lazyFieldPtr(rf, 4), nullptr);
  AwkValue* f2 = lazyFieldPtr(rf, 2);
  ASSERT_NE(f2, nullptr);
  EXPECT_EQ(f2->strVal.view(), "b");
  EXPECT_EQ(f2->flags, flagStrValid | flagIsStr | flagFromFieldSrc);
  // Asking again must give the same cell, not a fresh copy.
  EXPECT_EQ(lazyFieldPtr(rf, 2), f2);
}

TEST(Maths, IntTruncatesAtEveryMagnitude) {
  EXPECT_EQ(awkInt(newAwkValueNum(-3.9)).numVal, -3);
  // As in every AWK: no saturation at 2^63.
  EXPECT_EQ(awkInt(newAwkValueNum(1e300)).numVal, 1e300);
  // -2^70 does not fit in int64, so a detour through that type would lose it.
  EXPECT_EQ(awkInt(newAwkValueNum(-0x1p70)).numVal, -0x1p70);
  EXPECT_EQ(awkInt(newAwkValueNum(9223372036854775808.0)).numVal, 9223372036854775808.0);
  EXPECT_EQ(awkInt(newAwkValueNum(std::nan(""))).numVal, 0);
  EXPECT_EQ(awkInt(newAwkValue("12.7abc")).numVal, 12);
  EXPECT_EQ(awkInt(newAwkValueNum(2)).flags, flagNumValid | flagClassified);
  EXPECT_DOUBLE_EQ(awkAtan2(newAwkValueNum(1), newAwkValueNum(1)).numVal, M_PI / 4);
  EXPECT_EQ(awkLog(newAwkValueNum(0)).numVal, -std::numeric_limits<double>::infinity());
}

TEST(Maths, SrandAnswersThePreviousSeed) {
  // This answer depends on the seed in force before the test, so it is ignored; the call only
  // plants the 5 that the next one returns.
  awkSrandValue(newAwkValueNum(5));
  EXPECT_EQ(awkSrandValue(newAwkValueNum(0)).numVal, 5);
  EXPECT_EQ(awkSrandValue(newAwkValueNum(1)).numVal, 0);
}

TEST(GetlineRecord, StatusesAndProgress) {
  // A null source is an accepted input: the record has status -1 and the progress is a pair of -1.
  EXPECT_EQ(readGetlineRecord(nullptr, "\n").status, -1);
  EXPECT_EQ(inputProgress(nullptr), std::make_pair(int64_t(-1), int64_t(-1)));
  char path[] = "/tmp/eval_procs_XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, "one\ntwo\n", 8), 8);
  close(fd);
  Ref<GetlineSource> src = openGetlineFile(path);
  ASSERT_TRUE(src);
  auto [pos0, size0] = inputProgress(src.get());
  EXPECT_EQ(pos0, 0);
  EXPECT_EQ(size0, 8);
  GetlineRecord r = readGetlineRecord(src.get(), "\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.text.view(), "one");
  // "one" and its newline make 4 bytes, so the position counts the separator but not the record
  // still to come.
  EXPECT_EQ(inputProgress(src.get()).first, 4);
  EXPECT_EQ(readGetlineRecord(src.get(), "\n").text.view(), "two");
  // Status 0 marks the end of input and comes with empty text, unlike 1 for a record and -1 for a
  // missing source.
  r = readGetlineRecord(src.get(), "\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.text.view(), "");
  closeGetlineSource(src.get());
  unlink(path);
}

TEST(GetlineRecord, EmptyFileHasNoProgress) {
  char path[] = "/tmp/eval_procs_XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  Ref<GetlineSource> src = openGetlineFile(path);
  ASSERT_TRUE(src);
  // The empty file opens normally, but with no bytes to measure against it reports the same pair
  // as a null source.
  EXPECT_EQ(inputProgress(src.get()), std::make_pair(int64_t(-1), int64_t(-1)));
  closeGetlineSource(src.get());
  unlink(path);
}

TEST(StructProcs, ConstructAssignAndFinalFields) {
  const std::vector<Str> names{Str("n"), Str("s"), Str("rest")};
  registerStructFields("EvalP", names);
  registerStructFieldTypes("EvalP", {Str("int"), Str("string"), Str("")});
  const AwkValue args[] = {newAwkValueNum(2.9), newAwkValueNum(7)};
  // Two arguments serve three fields, so "rest" starts without one. The declared types convert the
  // others: 2.9 becomes 2 for the int field and 7 becomes the text "7".
  AwkValue p = constructStruct("EvalP", names.data(), names.size(), args, 2);
  ASSERT_EQ(p.extKind, vekStruct);
  EXPECT_EQ(toNum(getStructFieldV(p, "n")), 2);
  EXPECT_EQ(toStr(getStructFieldV(p, "s")).view(), "7");
  EXPECT_EQ(p.extKind, vekStruct);
  const AwkValue x[] = {newAwkValue("x")};
  // Text without a leading number becomes 0 in an int field instead of raising.
  EXPECT_EQ(toNum(getStructFieldV(constructStruct("EvalP", names.data(), names.size(), x, 1), "n")),
            0);
  assignStructField(p, "rest", newAwkValue("r"));
  EXPECT_EQ(getStructFieldV(p, "rest").strVal.view(), "r");
  registerStructFinalFields("EvalP", {});
  assignStructField(p, "n", newAwkValueNum(5));
  EXPECT_EQ(toNum(getStructFieldV(p, "n")), 5);
  // The struct was built before "n" was listed as final, yet the next assignment throws, so the
  // rule is applied at assignment and not fixed at construction.
  registerStructFinalFields("EvalP", {Str("n")});
  EXPECT_THROW(assignStructField(p, "n", newAwkValueNum(6)), ValueError);
  // A number is no struct: nothing happens and nothing is raised.
  assignStructField(newAwkValueNum(1), "n", newAwkValueNum(6));
}

}  // namespace
}  // namespace ombrix
