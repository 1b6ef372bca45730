// The commented-out code probe, and that the text it parses reads no file.
#include "tools/cqa/cqa_probe.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>

#include "frontend/parse/parse_entry.hpp"

namespace ombrix {
namespace {

TEST(CqaProbe, Counts) {
  // The lines are judged together: `x = f(1` brings the count to 0 although `print x` is valid. A
  // line of bare hashes adds nothing, and `## y++` counts like a line with one hash.
  const std::vector<std::pair<std::vector<std::string>, std::int64_t>> cases = {
      {{"# x = f(1)", "# print x"}, 2},
      {{"# this is plain prose", "# and more of it"}, 0},
      {{"# x = f(1)"}, 1},
      {{"# print the total", "# return the value"}, 0},      // concatenations of words
      {{"# x = f(1)", "# then the thing happens here"}, 1},  // words: a concatenation
      {{"# x = f(1)", "# note: keep it"}, 0},
      {{"# x = f(1", "# print x"}, 0},
      {{"#####", "# x = f(1)", "## y++"}, 2},
  };
  for (const auto& [lines, want] : cases)
    EXPECT_EQ(probeCommentedCode(lines, dlDorrik), want) << lines[0];
  EXPECT_TRUE(isProseLine("rotate the keys weekly"));
  EXPECT_FALSE(isProseLine("return later"));
  EXPECT_FALSE(isProseLine("a = b"));
}

TEST(CqaProbe, ReadsNoFile) {
  // mkdtemp overwrites the X characters in place, so this has to be a writable array; afterwards
  // it holds the directory's name.
  char tmpl[] = "/tmp/cqa_probe_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string file = std::string(tmpl) + "/inc.awk";
  // The temporary stream is closed at the end of this statement, so the contents are written
  // before the parser opens the file.
  std::ofstream(file) << "function h() { return 1 }\n";
  const std::string text = ":>inc \"" + file + "\"\nBEGIN { print 1 }\n";
  ParseResult loaded = parseSource(text, dlDorrik, "", false, "", false);
  ParseResult alone = parseSourceWithoutFiles(text, dlDorrik);
  ASSERT_TRUE(loaded.ok && alone.ok) << loaded.message << alone.message;
  auto functions = [](const ParseResult& r) {
    int n = 0;
    for (const NodeRef& item : r.program->items()) n += item->kind() == nkFunctionDef;
    return n;
  };
  EXPECT_EQ(functions(loaded), 1);
  // The include line is accepted but brings nothing in: the parse succeeds, and the function known
  // only from the file is absent.
  EXPECT_EQ(functions(alone), 0);
  // The file goes first, because rmdir removes only an empty directory.
  std::remove(file.c_str());
  rmdir(tmpl);
}

}  // namespace
}  // namespace ombrix
