// The committed ombrix_rt.h is what the declaration table renders; with
// OMBRIX_UPDATE_ABI_HEADER=1 the test writes it instead.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "runtime/abi/core/abi_decls.hpp"

namespace {

// This points into the source tree, so the update mode overwrites the committed header itself.
const std::string kHeaderPath = std::string(OMBRIX_SOURCE_DIR) + "/lib/runtime/abi/ombrix_rt.h";

// Binary mode keeps the bytes as they are, line ends included. A file that can't be opened reads
// as an empty string, so it shows up as a mismatch in the comparison.
std::string readFile(const std::string& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST(AbiHeader, CommittedHeaderIsRendered) {
  std::string rendered = ombrix::renderAbiHeader();
  const char* update = std::getenv("OMBRIX_UPDATE_ABI_HEADER");
  // Only the exact value "1" writes the file; any other value just compares.
  if (update && std::string(update) == "1") {
    // The stream is a temporary, closed at the end of this statement, so the text is on disk
    // before it is read back below. A failed write is still caught by that comparison.
    std::ofstream(kHeaderPath, std::ios::binary) << rendered;
  }
  EXPECT_EQ(readFile(kHeaderPath), rendered)
      << "run the test with OMBRIX_UPDATE_ABI_HEADER=1 to render the header again";
}

TEST(AbiHeader, RunsAreInBlockOrderAndNamesAreDeclaredOnce) {
  std::set<std::string> seen;
  int last = -1;
  for (const ombrix::AbiRow& r : ombrix::abiRows()) {
    // Equal values are allowed, so the rows of one block must stand together, in the order of the
    // enumerators.
    EXPECT_GE(int(r.tpl), last) << r.text;
    last = int(r.tpl);
    std::string name(ombrix::abiRowName(r));
    // Rows of other kinds count towards the order but may lack the prefix or repeat a name.
    if (r.kind == ombrix::arkDecl) {
      EXPECT_EQ(name.rfind("ombrix", 0), 0u) << r.text;
      EXPECT_TRUE(seen.insert(name).second) << name << " declared twice";
    }
  }
}

TEST(AbiHeader, ConditionalRowsFollowTheirInputs) {
  ombrix::AbiBlockInputs none;
  ombrix::AbiBlockInputs all{true, true, true};
  std::string scalars = ombrix::renderAbiTemplate(ombrix::atScalars, none);
  EXPECT_EQ(scalars.find("OMBRIX_SIG_POLL"), std::string::npos);
  EXPECT_NE(ombrix::renderAbiTemplate(ombrix::atScalars, all).find("OMBRIX_SIG_POLL"),
            std::string::npos);
  std::string tasks = ombrix::renderAbiTemplate(ombrix::atTasks, none);
  // The last three characters are the final semicolon, its line end and one empty line. A block
  // shorter than three characters would make the subtraction wrap and substr throw.
  EXPECT_EQ(tasks.substr(tasks.size() - 3), ";\n\n") << "the block ends with one empty line";
  // Forward declarations of what a unit defines never reach the header.
  std::string header = ombrix::renderAbiHeader();
  for (const ombrix::AbiRow& r : ombrix::abiRows()) {
    if (r.cond == ombrix::acSignalRulesEmitOnly || r.cond == ombrix::acThreadHatchEmitOnly) {
      EXPECT_EQ(header.find(r.text), std::string::npos) << r.text;
    }
  }
}

}  // namespace

namespace {

// Counts line ends, so an empty line counts as one and a last line without a line end isn't
// counted.
int lineCount(const std::string& s) {
  int n = 0;
  for (char c : s) n += c == '\n';
  return n;
}

// Every run of the block emitted units carry has its fixed length, with
// and without the lines its inputs add (the last run ends with one empty
// line of its own).
TEST(AbiHeader, EveryRunHasItsLength) {
  struct Row {
    ombrix::AbiTemplate tpl;
    int without, with;
  };
  // Adding or removing a line in a block means changing its row here, in both columns unless the
  // line depends on an input. The inputs add one line to atCore, ten to atScalars and two to
  // atTasks (36 to 38); the other blocks must stay the same length.
  const Row rows[] = {
      {ombrix::atCore, 94, 95},
      {ombrix::atScalars, 68, 78},
      {ombrix::atArrays, 215, 215},
      {ombrix::atServices, 149, 149},
      {ombrix::atOs, 50, 50},
      {ombrix::atStructs, 55, 55},
      {ombrix::atCollections, 79, 79},
      {ombrix::atPaths, 71, 71},
      {ombrix::atText, 118, 118},
      {ombrix::atLength, 3, 3},
      {ombrix::atTasks, 33 + 3, 35 + 3},
  };
  ombrix::AbiBlockInputs none;
  ombrix::AbiBlockInputs all{true, true, true};
  for (const Row& r : rows) {
    EXPECT_EQ(lineCount(ombrix::renderAbiTemplate(r.tpl, none)), r.without) << int(r.tpl);
    EXPECT_EQ(lineCount(ombrix::renderAbiTemplate(r.tpl, all)), r.with) << int(r.tpl);
  }
}

}  // namespace
