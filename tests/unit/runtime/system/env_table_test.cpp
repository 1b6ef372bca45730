// envGet against the C library's getenv: after every kind of change to the
// environment (setenv of a new or a present name, unsetenv, putenv, a new
// array, clearenv) each look-up returns the pointer getenv returns.
#include "runtime/system/env_table.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

// Checks envGet by changing the real process environment, through the C library's calls or by
// pointing environ at another array, and then looking names up. One helper compares each answer
// with getenv's, while envSummaryBuilds counts how often the look-up table behind envGet was made.
// The steps of a test build on each other, since each starts from the environment the last one
// left. A test that swaps environ puts the old array back before its own vector goes away.
extern char** environ;

namespace ombrix {
namespace {

// Besides the names that get set, the list holds a bare prefix of them, an empty name and one with
// "=" inside, so a look-up that matches too loosely shows up.
const char* const kNames[] = {"OMBRIX_ET_A",         "OMBRIX_ET_B", "DORRIK_ET_C",
                              "OMBRIX_ET_LONG_NAME", "X",           "PATH",
                              "OMBRIX_ET_A=1",       "OMBRIX_ET_",  "",
                              "OMBRIX_ET_D"};

// On char pointers EXPECT_EQ compares addresses, not text: a copy of the right value would fail,
// and an absent name must give null on both sides.
void expectAsGetenv(const char* step) {
  for (const char* n : kNames) EXPECT_EQ(envGet(n), std::getenv(n)) << step << ": " << n;
}

TEST(EnvTable, AnswersAsGetenvThroughEveryChange) {
  // The empty name is skipped because unsetenv refuses it.
  for (const char* n : kNames)
    if (*n) ::unsetenv(n);
  expectAsGetenv("start");
  ::setenv("OMBRIX_ET_A", "1", 1);
  expectAsGetenv("a new name");
  ::setenv("OMBRIX_ET_A", "", 1);
  expectAsGetenv("an empty value in place");
  ::setenv("OMBRIX_ET_B", "2", 1);
  ::setenv("DORRIK_ET_C", "3", 1);
  expectAsGetenv("two more");
  ::unsetenv("OMBRIX_ET_A");
  expectAsGetenv("the first removed");
  ::setenv("OMBRIX_ET_A", "again", 1);
  expectAsGetenv("set again");
  ::unsetenv("DORRIK_ET_C");
  ::setenv("OMBRIX_ET_D", "4", 1);
  // The entry count is what it was before, so a check of the array's length alone would miss this
  // change.
  expectAsGetenv("one out, one in: the same length");
  // putenv puts this very buffer into the environment instead of a copy, so it must outlive the
  // call.
  static char put[] = "X=put";
  ::putenv(put);
  expectAsGetenv("putenv");
  static char entry[] = "OMBRIX_ET_LONG_NAME=v";
  static char twice[] = "OMBRIX_ET_LONG_NAME=second";
  std::vector<char*> array;
  for (char** e = environ; *e; ++e) array.push_back(*e);
  array.push_back(entry);
  array.push_back(twice);
  array.push_back(nullptr);
  char** before = environ;
  // A plain assignment calls no function that could announce the change; envGet has to notice the
  // new array by itself.
  environ = array.data();
  expectAsGetenv("a new array (the first of two entries counts)");
  EXPECT_STREQ(envGet("OMBRIX_ET_LONG_NAME"), "v");
  environ = before;
  expectAsGetenv("the old array back");
  for (const char* n : {"OMBRIX_ET_A", "OMBRIX_ET_B", "OMBRIX_ET_D", "X"}) ::unsetenv(n);
  expectAsGetenv("end");
}

TEST(EnvTable, UnchangedEnvironmentIsSummarizedOnce) {
  ::setenv("OMBRIX_ET_B", "b", 1);
  (void)envGet("OMBRIX_ET_A");
  // Read after a look-up has brought the summary up to date, so the 200 look-ups below must add
  // nothing.
  size_t builds = envSummaryBuilds();
  for (int i = 0; i < 100; i++) {
    EXPECT_EQ(envGet("OMBRIX_ET_A"), nullptr);
    EXPECT_STREQ(envGet("OMBRIX_ET_B"), "b");
  }
  EXPECT_EQ(envSummaryBuilds(), builds);
  ::unsetenv("OMBRIX_ET_B");
  EXPECT_EQ(envGet("OMBRIX_ET_B"), nullptr);
  // The removal costs one rebuild, made by the look-up that follows it.
  EXPECT_EQ(envSummaryBuilds(), builds + 1);
}

TEST(EnvTable, ReplacedArrayKeepsItsSummaryWithTheNewNames) {
  ::setenv("OMBRIX_ET_B", "old", 1);
  (void)envGet("OMBRIX_ET_A");
  static char replaced[] = "OMBRIX_ET_B=new";
  static char added[] = "DORRIK_ET_C=added";
  std::vector<char*> array;
  for (char** e = environ; *e; ++e)
    array.push_back(std::string(*e).rfind("OMBRIX_ET_B=", 0) == 0 ? replaced : *e);
  array.push_back(added);
  array.push_back(nullptr);
  char** before = environ;
  size_t builds = envSummaryBuilds();
  environ = array.data();
  // Called once environ already points at the new array. The call makes the new summary itself, so
  // the count rises by one here and the look-ups that follow add none.
  envArrayReplaced(before, environ);
  EXPECT_EQ(envSummaryBuilds(), builds + 1);
  EXPECT_STREQ(envGet("OMBRIX_ET_B"), "new");
  EXPECT_STREQ(envGet("DORRIK_ET_C"), "added");
  EXPECT_EQ(envGet("OMBRIX_ET_A"), nullptr);
  expectAsGetenv("the replaced array");
  EXPECT_EQ(envSummaryBuilds(), builds + 1);
  // A summary of another array is not carried over: the next look-up makes one.
  char* other[] = {nullptr};
  envArrayReplaced(other, before);
  environ = before;
  EXPECT_EQ(envSummaryBuilds(), builds + 1);
  expectAsGetenv("the first array back");
  EXPECT_EQ(envSummaryBuilds(), builds + 2);
  ::unsetenv("OMBRIX_ET_B");
}

// With the entry OMBRIX_ET_A=1=2, the name "OMBRIX_ET_A=1" matches up to the second "=", leaving
// "2" as its value.
TEST(EnvTable, NamesWithEqualsAndNoEnvironment) {
  ::setenv("OMBRIX_ET_A", "1=2", 1);
  // getenv compares the whole name, '=' included, with the entry's start.
  EXPECT_STREQ(envGet("OMBRIX_ET_A=1"), std::getenv("OMBRIX_ET_A=1"));
  EXPECT_EQ(envGet(""), nullptr);
  char** before = environ;
  // A null environ has no entries to walk, so a look-up must answer null without reading through
  // it.
  environ = nullptr;
  EXPECT_EQ(envGet("OMBRIX_ET_A"), nullptr);
  environ = before;
  EXPECT_STREQ(envGet("OMBRIX_ET_A"), "1=2");
  ::unsetenv("OMBRIX_ET_A");
}

TEST(EnvTable, ThreadsReadWhileTheSummaryIsRemade) {
  ::setenv("OMBRIX_ET_B", "threads", 1);
  std::vector<std::thread> readers;
  // One slot per thread, so the counts need no lock; they are read only after the joins.
  std::vector<int> wrong(8, 0);
  for (int t = 0; t < 8; t++)
    readers.emplace_back([t, &wrong] {
      for (int i = 0; i < 2000; i++) {
        const char* b = envGet("OMBRIX_ET_B");
        if (b == nullptr || std::string(b) != "threads" || envGet("OMBRIX_ET_A") != nullptr)
          wrong[t]++;
      }
    });
  for (std::thread& r : readers) r.join();
  for (int t = 0; t < 8; t++) EXPECT_EQ(wrong[t], 0) << "thread " << t;
  ::unsetenv("OMBRIX_ET_B");
}

}  // namespace
}  // namespace ombrix
