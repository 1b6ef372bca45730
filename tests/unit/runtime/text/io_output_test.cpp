// The buffered output writer: an empty first write (a view with no data
// pointer, as `print ""` gives) before any buffer exists, then text.
#include "runtime/text/io_output.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <string_view>

namespace ombrix {
namespace {

TEST(BufWriter, EmptyFirstWriteThenText) {
  int fd[2];
  ASSERT_EQ(pipe(fd), 0);
  {
    BufWriter w(fd[1], true);
    EXPECT_TRUE(w.write(std::string_view()));
    EXPECT_TRUE(w.write(std::string_view("ab\n")));
    EXPECT_TRUE(w.write(std::string_view()));
    EXPECT_TRUE(w.flush());
  }
  char got[8];
  ssize_t n = read(fd[0], got, sizeof got);
  close(fd[0]);
  EXPECT_EQ(std::string(got, n > 0 ? size_t(n) : 0), "ab\n");
}

}  // namespace
}  // namespace ombrix
