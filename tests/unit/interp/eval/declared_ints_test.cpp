// fitIntType: the range test and the wrapping truncation of each declared
// integer type, and the overflow message with its file and line.
#include "interp/eval/declared_ints.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "runtime/value/runtime_error.hpp"

namespace ombrix {
namespace {

// One row drives two calls. Where overflows is false, fitted has to equal v, because the value is
// in range and both the wrapping and the checking call return it unchanged.
struct FitCase {
  const char* type;
  int64_t v;
  int64_t fitted;  // with wrap
  bool overflows;  // without wrap
};

// Wrapping keeps the low bits and reads them back by the type's sign: 255 as i8 has all eight bits
// set and becomes -1, and -129 keeps 0x7f and becomes 127. For u64 and uint, -1 stays -1, since
// the 64 bits already fit the int64_t that carries them. Names without an integer range here, such
// as "float", "i9" and the empty name, pass the value through.
TEST(DeclaredInts, FitAndWrap) {
  const FitCase cases[] = {
      {"i8", 127, 127, false},
      {"i8", -128, -128, false},
      {"i8", 128, -128, true},
      {"i8", 255, -1, true},
      {"i8", -129, 127, true},
      {"u8", 255, 255, false},
      {"u8", 256, 0, true},
      {"u8", -1, 255, true},
      {"byte", 255, 255, false},
      {"byte", 256, 0, true},
      {"byte", -1, 255, true},
      {"u16", 65535, 65535, false},
      {"u16", 65536, 0, true},
      {"i16", -32768, -32768, false},
      {"i16", -32769, 32767, true},
      {"i16", 32768, -32768, true},
      {"u32", 4294967295, 4294967295, false},
      {"u32", -1, 4294967295, true},
      {"u32", 4294967296, 0, true},
      {"i32", 2147483647, 2147483647, false},
      {"i32", 2147483648, -2147483648, true},
      {"i32", -2147483649, 2147483647, true},
      {"i64", INT64_MIN, INT64_MIN, false},
      {"int", INT64_MAX, INT64_MAX, false},
      {"u64", -1, -1, false},
      {"uint", -1, -1, false},
      {"float", 1000, 1000, false},
      {"i9", 1000, 1000, false},
      {"", -5, -5, false},
  };
  for (const FitCase& c : cases) {
    EXPECT_EQ(fitIntType(c.v, c.type, true, "f.drk", 1), c.fitted) << c.type << " " << c.v;
    if (c.overflows) {
      EXPECT_THROW(fitIntType(c.v, c.type, false, "f.drk", 1), AwkFatalError)
          << c.type << " " << c.v;
    } else {
      EXPECT_EQ(fitIntType(c.v, c.type, false, "f.drk", 1), c.v) << c.type << " " << c.v;
    }
  }
}

TEST(DeclaredInts, OverflowMessageNamesFileAndLine) {
  try {
    fitIntType(128, "i8", false, "prog.drk", 42);
    // Without this, a call that returned normally would skip the catch block and the test would
    // pass with nothing checked.
    FAIL() << "no overflow raised";
  } catch (const AwkFatalError& e) {
    EXPECT_EQ(std::string(e.what()), "dorrik: prog.drk:42: integer overflow");
  }
  try {
    fitIntType(-1, "u16", false, "source", 0);
    FAIL() << "no overflow raised";
  } catch (const AwkFatalError& e) {
    EXPECT_EQ(std::string(e.what()), "dorrik: source:0: integer overflow");
  }
}

}  // namespace
}  // namespace ombrix
