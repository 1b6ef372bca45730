// JIT units through the Nim generator: the entry over the float64 slots,
// fields and NF read from the JIT's field array, and the refusal of what a
// unit whose runtime copy is never started could not run.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "codegen/nim/nim_gen.hpp"
#include "codegen/nim/nim_jit_unit.hpp"
#include "frontend/analysis/analyzer.hpp"

namespace ombrix {

NodeRef parseSourceRaising(std::string_view source, Dialect dialect, std::string_view baseDir,
                           bool testMode, std::string_view fileName, bool toolMode);

namespace {

// The unit as the JIT hands it over: one BEGIN rule, its variables as the
// analysis's scalar globals.
std::string unitText(const std::string& src, const std::vector<std::string>& vars,
                     const std::vector<int64_t>& fields, bool usesNF,
                     const std::vector<std::string>& arrays = {}) {
  initAnalyzer();
  NodeRef program = parseSourceRaising(src, dlPosix2018, ".", false, "", false);
  AnalysisResult analysis;
  for (const std::string& v : vars) analysis.globals[v].kind = vkScalar;
  NimGenInputs in;
  in.jitVarNames = vars;
  in.jitFieldNums = fields;
  in.jitUsesNF = usesNF;
  in.jitArrNames = arrays;
  return generateNim(program.get(), analysis, in);
}

std::string unitRefusal(const std::string& src, const std::vector<std::string>& vars,
                        const std::vector<int64_t>& fields = {}, bool usesNF = false,
                        const std::vector<std::string>& arrays = {}) {
  try {
    unitText(src, vars, fields, usesNF, arrays);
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
  for (const char* line : {"var ombrixJitFields: ptr UncheckedArray[float64]\n",
                           "var ombrixJitRecIdx: int\n", "  ombrixJitFields = ombrixJitFieldsArg\n",
                           "      ombrixJitRecIdx = ombrixJitLoopI\n      runBegin()\n",
                           "ombrixJitF0 = ombrixJitVals[0]\n", "ombrixJitVals[2] = ombrixJitF2\n"})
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
      {"BEGIN { s[1]++ }", "an element of s, which has no buffer"},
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

TEST(NimJitUnit, ScalarsAreFloat64GlobalsWithStoredFlags) {
  std::string text = unitText("BEGIN { s += i * 2; t = s; i++ }", {"i", "s", "t"}, {}, false);
  std::string body = runBeginOf(text);
  for (const char* line :
       {"var ombrixJitF1: float64\n", "var ombrixJitD1: bool\n", "    ombrixJitD0 = false\n",
        "    ombrixJitVals[3 + 1] = (if ombrixJitD1: 1.0 else: 0.0)\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line;
  // Stores set the flag; nothing is boxed.
  EXPECT_NE(body.find("ombrixJitF1 = "), std::string::npos) << body;
  EXPECT_NE(body.find("ombrixJitD1 = true"), std::string::npos) << body;
  EXPECT_NE(body.find("ombrixJitD2 = true"), std::string::npos) << body;
  // s is copied as it is: the copy gives up while s holds text, which its
  // first store ends.
  EXPECT_NE(body.find("ombrixJitPure(ombrixJitF1, ombrixJitP1)"), std::string::npos) << body;
  EXPECT_NE(body.find("ombrixJitD1 = true; ombrixJitP1 = true"), std::string::npos) << body;
  EXPECT_NE(text.find("    ombrixJitP1 = ombrixJitVals[3 + 1] != 0.0\n"), std::string::npos);
  EXPECT_EQ(text.find("var ombrixJitP0"), std::string::npos);
  EXPECT_EQ(body.find("newAwkValue"), std::string::npos) << body;
  EXPECT_EQ(body.find("toNum("), std::string::npos) << body;
  EXPECT_EQ(body.find("g_s"), std::string::npos) << body;
}

TEST(NimJitUnit, ElementsGoThroughTheBuffers) {
  std::string text = unitText(
      "BEGIN { for (i = 0; i < n; i++) { a[i] = b[i] * 2; c[i]++; c[i] += a[i]; x = b[a[i]] } }",
      {"i", "n", "x"}, {}, false, {"a", "b", "c"});
  std::string body = runBeginOf(text);
  for (const char* want : {"var ombrixJitArrs: array[3, OmbrixJitArray]\n",
                           "type OmbrixJitRoom = object of CatchableError\n",
                           "  except OmbrixJitRoom:\n", "    return cint(2)\n"})
    EXPECT_NE(text.find(want), std::string::npos) << want;
  EXPECT_NE(body.find("ombrixJitSet(ombrixJitArrs[0], "), std::string::npos) << body;
  EXPECT_NE(body.find("ombrixJitGet(ombrixJitArrs[1], "), std::string::npos) << body;
  EXPECT_NE(body.find("ombrixJitSet(ombrixJitArrs[2], "), std::string::npos) << body;
  // A copy and a subscript take only an element that holds a number.
  EXPECT_NE(body.find("ombrixJitCopy(ombrixJitArrs[1], ombrixJitCopy(ombrixJitArrs[0], "),
            std::string::npos)
      << body;
  EXPECT_EQ(body.find("arrGet"), std::string::npos) << body;
  EXPECT_EQ(text.find("g_a"), std::string::npos);
}

TEST(NimJitUnit, ArraysOutsideTheirBuffersAreRefused) {
  struct Case {
    const char* src;
    const char* what;
  };
  const Case cases[] = {
      {"BEGIN { s = a }", "the array a used as a value"},
      {"BEGIN { s += a[1, 2] }", "an element with several subscripts"},
      {"BEGIN { s += d[1] }", "an element of d, which has no buffer"},
      {"BEGIN { s = (1 in a) }", "a construct of kind"},
      {"BEGIN { delete a[1] }", "a construct of kind"},
  };
  for (const Case& c : cases) {
    std::string msg = unitRefusal(c.src, {"s"}, {}, false, {"a"});
    EXPECT_NE(msg.find(c.what), std::string::npos) << c.src << ": " << msg;
  }
}

TEST(NimJitUnit, BareCopiesAreTheValuesStoredAsTheyAre) {
  struct Case {
    const char* src;
    std::set<std::string> copied;
  };
  const Case cases[] = {
      {"BEGIN { x = y }", {"y"}},
      {"BEGIN { x = y + 0; x += y; x = -y }", {}},
      {"BEGIN { x = c ? y : z }", {"y", "z"}},
      {"BEGIN { x = w = y }", {"y"}},
      {"BEGIN { s += a[i] }", {"i"}},
      {"BEGIN { s = a[b[i] + 1] }", {"a", "i"}},
      {"BEGIN { a[i + 1] = b[j] }", {"b", "j"}},
  };
  initAnalyzer();
  for (const Case& c : cases) {
    NodeRef program = parseSourceRaising(c.src, dlPosix2018, ".", false, "", false);
    std::set<std::string> got;
    for (const Node* n : jitBareCopies(program.get()))
      got.insert(n->kind() == nkVar ? n->varName() : n->idxArr());
    EXPECT_EQ(got, c.copied) << c.src;
  }
}

}  // namespace
}  // namespace ombrix
