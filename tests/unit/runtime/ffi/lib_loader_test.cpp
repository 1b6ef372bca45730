// Library loading: the candidate text's forms, the first loadable candidate
// winning, and the outcome cached under the library's name.
#include "runtime/ffi/lib_loader.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ombrix {
namespace {

using Names = std::vector<std::string>;

TEST(LibLoaderTest, CandidateForms) {
  struct Case {
    const char* text;
    Names want;
  } cases[] = {
      {"(libfoo.so.1|libfoo.so|libfoo.dylib)", {"libfoo.so.1", "libfoo.so", "libfoo.dylib"}},
      {"  ( libfoo.so.1 | libfoo.so |libfoo.dylib )  ",
       {"libfoo.so.1", "libfoo.so", "libfoo.dylib"}},
      {"libfoo.so", {"libfoo.so"}},
      {"", {}},
      {"()", {}},
      {"(libfoo.so.1|libfoo.so", {"(libfoo.so.1", "libfoo.so"}},
      {"a||b", {"a", "b"}},
  };
  for (const Case& c : cases) EXPECT_EQ(ombrixLibCandidates(c.text), c.want) << c.text;
}

TEST(LibLoaderTest, FirstLoadableCandidateAndCachedOutcome) {
  EXPECT_EQ(ombrixHaveLib("ll_c", "(libnot-there.so.0|libc.so.6)"), 1.0);
  EXPECT_EQ(ombrixHaveLib("ll_none", "libnot-there.so.0"), 0.0);
  // The name's outcome is kept: other candidates under it are never tried.
  EXPECT_EQ(ombrixHaveLib("ll_none", "libc.so.6"), 0.0);
  EXPECT_TRUE(ombrixRequireLib("ll_c", "libnot-there.so.0"));
}

}  // namespace
}  // namespace ombrix
