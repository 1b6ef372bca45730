// Foreign handles: numbering per type, never reused; the three resolution
// failures; freeing; type names holding "#"; null pointers.
#include "runtime/ffi/foreign_handles.hpp"

#include <gtest/gtest.h>

#include <string>

#include "runtime/value/value_number.hpp"

namespace ombrix {
namespace {

std::string text(const AwkValue& v) { return std::string(toStr(v).view()); }
AwkValue S(const char* s) { return newAwkValue(s); }

// Returns the error's text, or "resolved" when nothing was thrown, so a handle that wrongly
// resolves shows up as a plain text mismatch. Only AwkFfiError is turned into text.
std::string failureOf(const char* type, const char* handle) {
  try {
    ffiResolveHandle(type, S(handle));
  } catch (const AwkFfiError& e) {
    return e.what();
  }
  return "resolved";
}

// The literal numbers hold only if nothing earlier in the process made a handle of these types, so
// a new test needs type names of its own.
TEST(ForeignHandlesTest, NumbersGrowPerTypeAndAreNeverReused) {
  int a = 1, b = 2, c = 3;
  EXPECT_EQ(text(ffiNewHandle("tq", &a)), "tq#1");
  AwkValue second = ffiNewHandle("tq", &b);
  EXPECT_EQ(text(second), "tq#2");
  EXPECT_EQ(text(ffiNewHandle("tq", &c)), "tq#3");
  EXPECT_EQ(text(ffiNewHandle("tfile", &a)), "tfile#1");
  EXPECT_EQ(ffiResolveHandle("tq", second), &b);
  ffiFreeHandle("tq", second);
  EXPECT_EQ(failureOf("tq", "tq#2"), "unknown 'tq' handle 'tq#2'");
  EXPECT_EQ(text(ffiNewHandle("tq", &a)), "tq#4");
}

TEST(ForeignHandlesTest, ResolutionFailures) {
  int x = 0;
  ffiNewHandle("rf", &x);
  // The type is compared before the number is read: rf#1 is live, yet it fails as the wrong type,
  // and a bare "rf" does too because the "#" is absent.
  EXPECT_EQ(failureOf("sqlite3x", "rf#1"), "expected a 'sqlite3x' handle, got 'rf#1'");
  EXPECT_EQ(failureOf("rf", "rf"), "expected a 'rf' handle, got 'rf'");
  EXPECT_EQ(failureOf("rf", "rf#x"), "malformed 'rf' handle 'rf#x'");
  EXPECT_EQ(failureOf("rf", "rf#"), "malformed 'rf' handle 'rf#'");
  // Freeing a malformed handle is a quiet no-op, and the next line shows that rf#1 survived it.
  EXPECT_NO_THROW(ffiFreeHandle("rf", S("rf#x")));
  EXPECT_EQ(ffiResolveHandle("rf", S("rf#1")), &x);
}

TEST(ForeignHandlesTest, HashInTypeNameAndNullPointer) {
  // A stored null is a valid result, so callers must tell failure by the exception and not by a
  // null pointer.
  AwkValue h = ffiNewHandle("a#b", nullptr);
  EXPECT_EQ(text(h), "a#b#1");
  EXPECT_EQ(ffiResolveHandle("a#b", h), nullptr);
}

}  // namespace
}  // namespace ombrix
