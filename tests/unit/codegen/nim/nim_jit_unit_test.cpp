// JIT units through the Nim generator: the entry over the float64 slots,
// fields and NF read from the JIT's field array, and the refusal of what a
// unit whose runtime copy is never started could not run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codegen/nim/nim_gen.hpp"
#include "frontend/analysis/analyzer.hpp"

namespace ombrix {

NodeRef parseSourceRaising(std::string_view source, Dialect dialect, std::string_view baseDir,
                           bool testMode, std::string_view fileName, bool toolMode);

namespace {

// The unit as the JIT hands it over: one BEGIN rule, its variables as the
// analysis's scalar globals.
std::string unitText(const std::string& src, const std::vector<std::string>& vars,
                     const std::vector<int64_t>& fields, bool usesNF) {
  initAnalyzer();
  NodeRef program = parseSourceRaising(src, dlPosix2018, ".", false, "", false);
  AnalysisResult analysis;
  for (const std::string& v : vars) analysis.globals[v].kind = vkScalar;
  NimGenInputs in;
  in.jitVarNames = vars;
  in.jitFieldNums = fields;
  in.jitUsesNF = usesNF;
  return generateNim(program.get(), analysis, in);
}

std::string unitRefusal(const std::string& src, const std::vector<std::string>& vars,
                        const std::vector<int64_t>& fields = {}, bool usesNF = false) {
  try {
    unitText(src, vars, fields, usesNF);
  } catch (const CodegenError& e) {
    return e.what();
  }
  return "";
}

// The lines of runBegin, where the unit's own code is.
std::string runBeginOf(const std::string& text) {
  size_t at = text.find("proc runBegin() =\n");
  if (at == std::string::npos) return "";
  size_t end = text.find("\nproc ", at + 1);
  return text.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

TEST(NimJitUnit, FieldsAndNFComeFromTheirSlots) {
  std::string text =
      unitText("BEGIN { a += $2; b += $5 * NF; c = c + sqrt($2) }", {"a", "b", "c"}, {2, 5}, true);
  std::string body = runBeginOf(text);
  EXPECT_NE(body.find("ombrixJitFields[ombrixJitRecIdx * 3 + 0]"), std::string::npos) << body;
  EXPECT_NE(body.find("ombrixJitFields[ombrixJitRecIdx * 3 + 1]"), std::string::npos) << body;
  EXPECT_NE(body.find("ombrixJitFields[ombrixJitRecIdx * 3 + 2]"), std::string::npos) << body;
  EXPECT_EQ(body.find("ombrixGetField"), std::string::npos) << body;
  EXPECT_EQ(body.find("ombrixNF()"), std::string::npos) << body;
  for (const char* line :
       {"var ombrixJitFields: ptr UncheckedArray[float64]\n", "var ombrixJitRecIdx: int\n",
        "  ombrixJitFields = ombrixJitFieldsArg\n",
        "      ombrixJitRecIdx = ombrixJitLoopI\n      runBegin()\n",
        "g_a = newAwkValue(ombrixJitVals[0])\n", "ombrixJitVals[2] = toNum(g_c)\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line;
  EXPECT_EQ(text.find("when isMainModule"), std::string::npos);
}

TEST(NimJitUnit, UnitWithoutFieldsRunsItsCountOfTimes) {
  std::string text = unitText("BEGIN { s += (t += 2) }", {"s", "t"}, {}, false);
  EXPECT_NE(text.find("    for ombrixJitI in 0 ..< ombrixJitCount:\n      runBegin()\n"),
            std::string::npos);
  EXPECT_EQ(text.find("var ombrixJitFields"), std::string::npos);
  EXPECT_EQ(text.find("ombrixJitFields = "), std::string::npos);
}

TEST(NimJitUnit, NumericStatementsAreAccepted) {
  for (const char* src : {
           "BEGIN { i = 0; while (i < 3) { s += i * 2 - (i > 1 ? 1 : 0); i++ } }",
           "BEGIN { for (i = 0; i < 4; i++) { if (i == 2) continue; s = s + int(i / 3) } }",
           "BEGIN { do { s -= exp(log(2)) ^ 2 % 3; if (s < -10) break } while (s > -100) }",
           "BEGIN { s = !s || (i && -i) }",
       })
    EXPECT_EQ(unitRefusal(src, {"i", "s"}), "") << src;
}

TEST(NimJitUnit, WhatNeedsRunStateIsRefused) {
  struct Case {
    const char* src;
    const char* what;
  };
  const Case cases[] = {
      {"BEGIN { print s }", "a construct of kind"},
      {"BEGIN { s = s \"x\" }", "a construct of kind"},
      {"BEGIN { s = \"x\" }", "a construct of kind"},
      {"BEGIN { s += NR }", "the special variable NR"},
      {"BEGIN { s += NF }", "NF without its slot"},
      {"BEGIN { s += $3 }", "a field without its slot"},
      {"BEGIN { s += $i }", "a field without its slot"},
      {"BEGIN { $1 = s }", "an assignment to anything but a variable"},
      {"BEGIN { s[1]++ }", "an increment of anything but a variable"},
      {"BEGIN { s += length(s) }", "a call of length"},
      {"BEGIN { s += srand() }", "a call of srand"},
      {"BEGIN { getline s }", "a construct of kind"},
      {"BEGIN { s = s ~ /x/ }", "a construct of kind"},
  };
  for (const Case& c : cases) {
    std::string msg = unitRefusal(c.src, {"s", "i"}, {2}, false);
    EXPECT_EQ(msg.rfind("a JIT unit holds only numeric code: ", 0), 0u) << c.src << ": " << msg;
    EXPECT_NE(msg.find(c.what), std::string::npos) << c.src << ": " << msg;
  }
}

}  // namespace
}  // namespace ombrix
