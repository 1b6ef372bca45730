// for-in over an array in the Nim back end: the key walk in place only for
// a body that cannot change the array, a snapshot otherwise.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nim_gen_fixture.hpp"

namespace ombrix {

namespace {

class NimForIn : public NimGenFixture {};

TEST_F(NimForIn, WalksInPlaceOnlyWhereTheBodyCannotChangeTheArray) {
  struct Row {
    std::string src;
    bool live;
  };
  const std::string fill = "BEGIN { c[1]; c[2]; c[3]; ";
  const std::vector<Row> rows = {
      {fill + "for (k in c) n++; print n }", true},
      {fill + "for (k in c) s = s k c[k] length(k); print s }", true},
      {fill + "for (k in c) { if (k > 1) break; print substr(k, 1) } }", true},
      {fill + "for (k in c) { delete c; n++ }; print n, length(c) }", false},
      {fill + "for (k in c) delete c[k]; print length(c) }", false},
      {fill + "for (k in c) c[k] = 1 }", false},
      {fill + "for (k in c) c[k]++ }", false},
      {fill + "for (k in c) c[k \"x\"] = 1 }", false},
      {fill + "for (k in c) n = split(\"a b\", c) }", false},
      {fill + "for (k in c) k = 1 }", false},
      {fill + "for (k in c) print length(c) }", false},
      {fill + "for (k in c) getline line < \"/dev/null\" }", false},
      {fill + "for (k in c) system(\"\") }", false},
      {"function f() { return 1 } " + fill + "for (k in c) n += f() }", false},
      {fill + "for (k in ENVIRON) n++; for (k in ARGV) n++ }", false},
      {"function f(a,   k, n) { for (k in a) n++; return n } " + fill + "print f(c) }", false},
      {":SIGUSR1: { print \"s\" } " + fill + "for (k in c) n++ }", false},
  };
  for (const Row& r : rows) {
    std::string text = generate(r.src);
    EXPECT_EQ(text.find("in keysLive(") != std::string::npos, r.live) << r.src;
    if (!r.live) {
      EXPECT_NE(text.find(" = arrKeys("), std::string::npos) << r.src;
    }
  }
}

TEST_F(NimForIn, LiveWalkStoresEachKeyAsTheSnapshotDoes) {
  std::string text = generate("BEGIN { c[1]; for (k in c) n++ }");
  size_t at = text.find("in keysLive(g_c):");
  ASSERT_NE(at, std::string::npos) << text;
  size_t head = text.rfind("for ", at);
  std::string key = text.substr(head + 4, text.find(' ', head + 4) - head - 4);
  EXPECT_EQ(key.rfind("t_key_", 0), 0u) << key;
  // The next line stores that key into the loop variable, then the body's
  // block follows, so break and continue reach the loop's labels.
  size_t line = text.find('\n', at) + 1;
  std::string store = text.substr(line, text.find('\n', line) - line);
  EXPECT_NE(store.find(key), std::string::npos) << store;
  EXPECT_NE(text.find("block ombrixCont", line), std::string::npos);
}

}  // namespace
}  // namespace ombrix
