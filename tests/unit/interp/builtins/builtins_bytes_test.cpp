// The interpreter's byte-string family: each name reaches its runtime
// operation with its arguments evaluated once, and `find` on a bytes value
// takes the byte-search form.
#include "interp/builtins/builtins_bytes.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "runtime/value/bytes.hpp"
#include "runtime/value/runtime_error.hpp"
#include "unit/interp/eval_test_util.hpp"

namespace ombrix {
namespace {

using testing::EvalFixture;

// Parses short statements with EvalFixture, hands one call node to callBuiltinBytes or
// callBytesFind, and checks the kind, text or number that comes back. Operands named in a
// statement are set as globals first, because callBuiltinBytes evaluates the arguments itself.
// Both entries return whether they took the call and deliver the value through an output
// parameter, so a test must check the two apart.
AwkValue viaBytes(const EvalFixture& f, size_t k = 0) {
  AwkValue v;
  EXPECT_TRUE(callBuiltinBytes(*f.in, f.expr(k), v));
  return v;
}

// Copies the text, because the temporary from toStr ends with this statement and a view into it
// would dangle.
std::string textOf(const AwkValue& v) { return std::string(toStr(v).view()); }

// Nested built-in calls go through the dispatcher; the bytes operands are
// given as the globals b (holding "-42"), d ("12.5") and m (a mapped file).
void setGlobal(const EvalFixture& f, const char* name, const AwkValue& v) {
  cellSetValue(*globalCell(*f.in, name), v);
}

TEST(BuiltinsBytes, NamesReachTheirOperations) {
  initBytesModule();
  struct Case {
    const char* expr;
    const char* text;
  } cases[] = {
      {"bytes(\"abc\")", "abc"},      {"Bytes(12)", "12"},
      {"to_str(b)", "-42"},           {"bytes_parse_int(b)", "-42"},
      {"bytes_parse_dec1(d)", "125"},
  };
  // A new fixture for each row keeps globals from carrying over. The last row reads 12.5 as a
  // count of tenths, hence 125.
  for (const Case& c : cases) {
    EvalFixture f(c.expr, dlDorrik);
    setGlobal(f, "b", newBytesValue(std::string_view("-42")));
    setGlobal(f, "d", newBytesValue(std::string_view("12.5")));
    EXPECT_EQ(textOf(viaBytes(f)), c.text) << c.expr;
  }
  EvalFixture frozen("Bytes(\"a\")", dlDorrik);
  AwkValue b = viaBytes(frozen);
  EXPECT_EQ(b.extKind, vekBytes);
  EXPECT_TRUE(requireBytesView(b).buf->isFrozen());
}

TEST(BuiltinsBytes, DeclinesOtherNames) {
  EvalFixture f("length(\"abc\")", dlDorrik);
  AwkValue v;
  EXPECT_FALSE(callBuiltinBytes(*f.in, f.expr(), v));
}

TEST(BuiltinsBytes, ArgumentsAreEvaluatedOnce) {
  initBytesModule();
  EvalFixture f("n = 0\nbytes(n++)\nn", dlDorrik);
  // Statement 0 must run first to set n. The call then sees the old value 0, and statement 2 reads
  // 1; a second evaluation of the argument would leave 2.
  f.run(0);
  EXPECT_EQ(textOf(viaBytes(f, 1)), "0");
  EXPECT_EQ(f.num(2), 1);
}

TEST(BuiltinsBytes, MmapAndItsRefusal) {
  initBytesModule();
  char tmpl[] = "/tmp/ombrix-bbytes-XXXXXX";
  int fd = mkstemp(tmpl);
  ASSERT_GE(fd, 0);
  ::close(fd);
  // The temporary stream closes at the end of this statement, so the text is in the file before it
  // is mapped.
  std::ofstream(tmpl) << "mapped";
  EvalFixture ok(std::string("mmap(\"") + tmpl + "\", \"fs\")\nbytes(m)", dlDorrik);
  AwkValue m = viaBytes(ok, 0);
  EXPECT_EQ(m.extKind, vekMappedFile);
  // The second statement reads m, so the mapping has to be stored between the two calls.
  setGlobal(ok, "m", m);
  EXPECT_EQ(textOf(viaBytes(ok, 1)), "mapped");
  EvalFixture net(std::string("mmap(\"") + tmpl + "\", \"net\")", dlDorrik);
  try {
    viaBytes(net);
    ADD_FAILURE() << "no error";
  } catch (const AwkFatalError& e) {
    EXPECT_STREQ(
        e.what(),
        "ombrix: mmap: capability must be \"fs\" (the filesystem capability), got \"net\"");
  }
  ::unlink(tmpl);
}

TEST(BuiltinsBytes, FindOnBytes) {
  EvalFixture f("bytes(\"abcabc\")\nfind(h, \"bc\")\nfind(h, \"bc\", 2)\nfind(h, 99, 0)", dlDorrik);
  AwkValue h = viaBytes(f, 0);
  // In "abcabc", "bc" is found at 1 from the start and at 4 when the search begins at 2; the
  // number 99 is the byte 'c', first at 2. The searched value is passed in as h, so no global of
  // that name is set.
  struct Case {
    size_t stmt;
    double at;
  } cases[] = {{1, 1}, {2, 4}, {3, 2}};
  for (const Case& c : cases) {
    AwkValue r;
    EXPECT_TRUE(callBytesFind(*f.in, f.expr(c.stmt), h, r));
    EXPECT_EQ(toNum(r), c.at) << c.stmt;
  }
  AwkValue r;
  EXPECT_FALSE(callBytesFind(*f.in, f.expr(1), newAwkValue("abc"), r));
}

}  // namespace
}  // namespace ombrix
