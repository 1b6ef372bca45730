// The runtime-header externs: which header texts are resident, argument
// defaults and clamping, result kinds, and symbols that are not handled.
#include "interp/builtins/builtins_gui.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "runtime/gui/ombrix_dozov_rt.h"
#include "runtime/value/value_number.hpp"

namespace ombrix {
namespace {

TEST(BuiltinsGuiTest, RuntimeHeaders) {
  struct Case {
    const char* text;
    const char* want;
  } cases[] = {
      {"ombrix_dozov_gui.h", "ombrix_dozov_gui.h"},
      {"  \"ombrix_dozov_gui.h\" ", "ombrix_dozov_gui.h"},
      {"ombrix_dozov_rt.h", "ombrix_dozov_rt.h"},
      {"<ombrix_dozov_rt.h>", ""},
      {"lib/runtime/ombrix_dozov_gui.h", ""},
      {"\"\"ombrix_dozov_rt.h\"\"", ""},
      {"stdio.h", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(builtinRuntimeHeader(c.text), c.want) << c.text;
}

TEST(BuiltinsGuiTest, CallsConvertArgumentsAndResults) {
  ombrix_gui_use("mock");
  AwkValue out;
  std::vector<AwkValue> none;
  // No width and height: 0 and 0, the default size.
  std::vector<AwkValue> title = {newAwkValue("t")};
  ASSERT_TRUE(callBuiltinGui("ombrix_gui_open", title.data(), 1, out));
  const double w = toNum(out);
  EXPECT_GE(w, 1);
  std::vector<AwkValue> id = {out};
  ASSERT_TRUE(callBuiltinGui("ombrix_gui_width", id.data(), 1, out));
  EXPECT_EQ(toNum(out), 640);
  // A width of 1e12 reaches C as the largest int and is refused there.
  std::vector<AwkValue> huge = {newAwkValue("t"), newAwkValueNum(1e12), newAwkValueNum(1)};
  ASSERT_TRUE(callBuiltinGui("ombrix_gui_open", huge.data(), 3, out));
  EXPECT_EQ(toNum(out), 0);
  std::vector<AwkValue> poll = {newAwkValueNum(8), newAwkValueNum(0)};
  ASSERT_TRUE(callBuiltinGui("ombrix_gui_poll", poll.data(), 2, out));
  EXPECT_EQ(toStr(out).view(), "");
  ASSERT_TRUE(callBuiltinGui("ombrix_rt_target", none.data(), 0, out));
  EXPECT_EQ(toStr(out).view(), "native");
  ASSERT_TRUE(callBuiltinGui("ombrix_rt_host_arch", none.data(), 0, out));
  EXPECT_EQ(toStr(out).view(), "x86_64");
  ombrix_gui_close(int(w));
  AwkValue untouched = newAwkValue("kept");
  EXPECT_FALSE(callBuiltinGui("ombrix_gui_nothing", none.data(), 0, untouched));
  EXPECT_EQ(toStr(untouched).view(), "kept");
}

TEST(BuiltinsGuiTest, RuntimeDirectory) {
  const std::string p = runtimeDirPath("ombrix_dozov_rt.h");
  EXPECT_EQ(p.front(), '/');
  EXPECT_NE(p.find("lib/runtime/ombrix_dozov_rt.h"), std::string::npos);
}

}  // namespace
}  // namespace ombrix
