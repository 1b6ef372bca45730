// Packed typed arrays seen from inside: the subscript texts integer keys
// take, and the integer-array view of ombrix_rt.h under each C compiler
// (present for cc and clang, absent for tcc and WebAssembly builds).
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "runtime/abi/core/abi_fail.hpp"
#include "runtime/abi/core/abi_state.hpp"
#include "runtime/abi/ombrix_rt.h"

namespace {

using ombrix::abi;

TEST(AbiPacked, IntegerKeysKeepTheirExactText) {
  ombrix::abiTakePendingFailure();
  ombrix_rt_init();
  ombrix_thread_init(0, 3);
  // Handle 0 becomes a float array and handle 1 an integer array, while handle 2 stays general, so
  // each kind builds its own subscript text.
  ombrix_a_set_num_array(0);
  ombrix_a_set_int_array(1, 0);
  struct Case {
    int handle;
    long long key;
    const char* text;
  };
  const Case cases[] = {
      {0, 9007199254740993LL, "9007199254740993"},
      {0, -9007199254740993LL, "-9007199254740993"},
      {0, 200000000LL, "200000000"},
      {1, 9007199254740993LL, "9007199254740993"},
      {1, -1, "-1"},
      {2, 9007199254740993LL, "9007199254740993"},
  };
  for (const Case& c : cases) {
    // 9007199254740993 is 2^53 + 1, which a double cannot hold; passed through one it would turn
    // into 9007199254740992. The check after the loop looks for exactly that neighbour.
    ombrix_arr_set_num_i(c.handle, c.key, 7);
    ombrix::AbiState& s = abi();
    // Negative and very large keys lie outside the dense range and are stored under their text, so
    // each array kind is asked for that text in its hash.
    bool held = c.handle == 0   ? s.ombrixNumArrays[0]->hashHolds(c.text)
                : c.handle == 1 ? s.ombrixIntArrays.at(1)->hashHolds(c.text)
                                : s.ombrixArrays[2]->hashHolds(c.text);
    EXPECT_TRUE(held) << c.handle << " " << c.text;
  }
  EXPECT_FALSE(abi().ombrixNumArrays[0]->hashHolds("9007199254740992"));
  EXPECT_FALSE(abi().failed);
}

TEST(AbiPacked, NumberKeysOutsideTheDenseRangeFollowConvfmt) {
  ombrix_rt_init();
  ombrix_thread_init(0, 2);
  ombrix_a_set_num_array(0);
  abi().gOmbrixCONVFMT = ombrix::Str("%.2f");
  ombrix_arr_set_num_f(0, 3.5, 1);
  ombrix_arr_set_num_f(1, 3.5, 1);
  // An integral key ignores CONVFMT: -1 is stored as "-1", not "-1.00", while 3.5 becomes "3.50".
  ombrix_arr_set_num_f(0, -1, 1);
  EXPECT_TRUE(abi().ombrixNumArrays[0]->hashHolds("3.50"));
  EXPECT_TRUE(abi().ombrixArrays[1]->hashHolds("3.50"));
  EXPECT_TRUE(abi().ombrixNumArrays[0]->hashHolds("-1"));
  // The state belongs to the thread and outlives this test, so the usual format is put back for
  // the tests that follow.
  abi().gOmbrixCONVFMT = ombrix::Str("%.6g");
}

TEST(AbiPacked, RegistryIsThisThreadsTable) {
  ombrix_rt_init();
  ombrix_thread_init(0, 2);
  ombrix_a_set_int_array(1, 0);
  void* reg = ombrix_int_registry();
  EXPECT_EQ(reg, static_cast<void*>(&abi().ombrixIntArrays));
  auto* hdr = static_cast<const ombrix::IntArrayRegistry*>(reg);
  EXPECT_EQ(hdr->len, 2);
  // Handle h sits at payload[h + 1]: payload[1] is null because array 0 is not an integer array,
  // and payload[2] holds array 1.
  EXPECT_EQ(hdr->payload[1], nullptr);
  EXPECT_NE(hdr->payload[2], nullptr);
}

// Compiles a C file that includes ombrix_rt.h; true when the compiler
// accepts it. Diagnostics are shown unless a refusal is expected.
bool compiles(const std::string& cc, const std::string& flags, const std::string& body,
              bool showErrors = true) {
  // A writable array, since mkdtemp replaces the X characters in place with the name it picks.
  char dir[] = "/tmp/ombrix-ivXXXXXX";
  if (!mkdtemp(dir)) return false;
  std::string src = std::string(dir) + "/u.c";
  std::ofstream(src) << "#include \"ombrix_rt.h\"\n" << body;
  // With -c nothing is linked, so the runtime's functions need only be declared. Messages go to a
  // file, to be shown or dropped once the outcome is known.
  std::string cmd = cc + " " + flags + " -I" OMBRIX_SOURCE_DIR "/lib/runtime/abi -c " + src +
                    " -o " + dir + "/u.o 2>" + dir + "/err";
  bool ok = std::system(cmd.c_str()) == 0;
  if (!ok && showErrors) {
    std::ifstream err(std::string(dir) + "/err");
    std::string line;
    while (std::getline(err, line)) std::fprintf(stderr, "%s\n", line.c_str());
  }
  // Comes after the error file has been read, since that file is in the same directory.
  std::system(("rm -rf " + std::string(dir)).c_str());
  return ok;
}

// Lets a test skip a compiler that is not installed instead of failing on it.
bool have(const char* tool) {
  return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// A unit using every part of the view, as emitted code does.
const char* kUsesView =
    "#ifndef AWK_IVIEW\n#error no view\n#endif\n"
    "double f(int h, long long k) {\n"
    "  awk_ireg = (const awk_seqhdr_t*)ombrix_int_registry();\n"
    "  ombrix_arr_set_int_i(h, k, 1.5);\n"
    "  ombrix_arr_set_int_i_raw(h, k, 2.5);\n"
    "  ombrix_arr_set2_int_i(h, h, k, 1, 2);\n"
    "  return ombrix_arr_get_int_i(h, k) + ombrix_arr_get_int_i_raw(h, k);\n"
    "}\n";
// Without the view the five accessors are plain calls and the registry is
// not declared.
const char* kNoView =
    "#ifdef AWK_IVIEW\n#error view present\n#endif\n"
    "#ifdef ombrix_arr_get_int_i\n#error accessor macro present\n#endif\n"
    "double f(int h, long long k) {\n"
    "  ombrix_arr_set2_int_i(h, h, k, 1, 2);\n"
    "  return ombrix_arr_set_int_i(h, k, 1) + ombrix_arr_get_int_i(h, k);\n"
    "}\n"
    "int ombrix_int_registry;\n";  // free: the header declares no such function

TEST(AbiPacked, ViewCompilesUnderCcAndClang) {
  // Under -Werror a mere warning from the header or the unit counts as a refusal.
  const std::string strict = "-std=c11 -Wall -Wextra -Werror";
  EXPECT_TRUE(compiles("cc", strict, kUsesView));
  if (have("clang")) {
    EXPECT_TRUE(compiles("clang", strict, kUsesView));
  }
  // The same unit must now stop at its own #error, as the define removes the view. The refusal is
  // expected, so its messages stay hidden.
  EXPECT_FALSE(compiles("cc", strict + " -DOMBRIX_TCC", kUsesView, false));
}

TEST(AbiPacked, ViewIsAbsentForTccAndWebAssembly) {
  const std::string strict = "-std=c11 -Wall -Wextra -Werror";
  // The defines alone select the header's plain form, so cc can check it for all three targets
  // without their compilers being present.
  for (const char* def : {"-DOMBRIX_TCC", "-DOMBRIX_WASI", "-DOMBRIX_WASM_FREESTANDING"})
    EXPECT_TRUE(compiles("cc", strict + " " + def, kNoView)) << def;
  if (have("tcc")) {
    EXPECT_TRUE(compiles("tcc", "-DOMBRIX_TCC", kNoView));
  }
}

}  // namespace
