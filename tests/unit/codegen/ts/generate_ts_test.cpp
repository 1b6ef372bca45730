// The module's frame (driver, settings, epilogues) and the refusals.
#include "codegen/ts/generate_ts.hpp"

#include <gtest/gtest.h>

#include <string>

#include "frontend/analysis/analyzer.hpp"
#include "frontend/registry/analysis_record.hpp"

namespace ombrix {

NodeRef parseSourceRaising(std::string_view source, Dialect dialect, std::string_view baseDir,
                           bool testMode, std::string_view fileName, bool toolMode);

namespace {

class GenerateTs : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { initAnalyzer(); }

  std::string emit(const std::string& src, const std::string& host = "node",
                   const std::string& fs = "",
                   const std::vector<std::pair<std::string, std::string>>& assigns = {},
                   Dialect dialect = dlCommon2024) {
    NodeRef program = parseSourceRaising(src, dialect, ".", false, "", false);
    AnalysisResult analysis;
    analyze(program.get(), dialect, analysis);
    return generateTs(program.get(), host, fs, analysis, assigns);
  }
  std::string refusal(const std::string& src, Dialect dialect = dlCommon2024,
                      const std::string& host = "node") {
    try {
      emit(src, host, "", {}, dialect);
    } catch (const TsEmitError& e) {
      return e.what();
    }
    return "";
  }
  static bool has(const std::string& text, const std::string& piece) {
    return text.find(piece) != std::string::npos;
  }
};

TEST_F(GenerateTs, MainFunctionAndEpilogues) {
  std::string node = emit("BEGIN { print 1 }");
  EXPECT_TRUE(has(node,
                  "export async function ombrix_main(stdin: AsyncIterable<string | Uint8Array>): "
                  "Promise<number> {\n"));
  // BEGIN alone reads no record.
  EXPECT_FALSE(has(node, "__awk_rec: while (true) {"));
  EXPECT_TRUE(has(node, "ombrix_main(rt_host_stdin()).then("));
  std::string web = emit("BEGIN { print 1 }", "web");
  EXPECT_TRUE(
      has(web, "export function ombrix_run(stdin: ReadableStream<Uint8Array>): Promise<number> {"));
  EXPECT_FALSE(has(web, "rt_exit(status & 255)"));
  // An END rule alone still reads the records.
  EXPECT_TRUE(has(emit("END { print NR }"), "__awk_rec: while (true) {"));
}

TEST_F(GenerateTs, SettingsFollowTheStatusLine) {
  std::string t = emit("{ print n, $1 }", "node", ":", {{"FS", ","}, {"n", "10"}, {"zz", "a\tb"}});
  EXPECT_TRUE(has(t,
                  "  let __awk_status: number = 0;\n  RT.FS = \":\";\n  RT.FS = \",\";\n"
                  "  n = rt_strnum(\"10\");\n  zz = rt_strnum(\"a\\tb\");\n"));
  // A -v name the program never uses is declared all the same.
  EXPECT_TRUE(has(t, "let zz: AwkVal = undefined;\n"));
}

TEST_F(GenerateTs, NamesClashingWithThePreludeAreSuffixed) {
  std::string t = emit("BEGIN { RT_REC = 1; rt_out = 2; Math = 3; print RT_REC, rt_out, Math }");
  EXPECT_TRUE(has(t, "let RT_REC_: AwkVal = undefined;"));
  EXPECT_TRUE(has(t, "let rt_out_: AwkVal = undefined;"));
  EXPECT_TRUE(has(t, "let Math_: AwkVal = undefined;"));
}

TEST_F(GenerateTs, RangeFlagsAreHoisted) {
  std::string t = emit("/a/,/b/ { print } /c/,/d/");
  EXPECT_TRUE(has(t, "let __awk_range1: boolean = false;\nlet __awk_range3: boolean = false;\n"));
  EXPECT_TRUE(has(t, "let __inr4: boolean = false;"));
}

TEST_F(GenerateTs, Refusals) {
  struct Case {
    const char* src;
    Dialect dialect;
    const char* host;
    const char* msg;
  } cases[] = {
      {"BEGIN { print \"a\" } :SIGUSR1: { print \"s\" }", dlDorrik, "node",
       "--emit-ts: signal handler rules have no TypeScript lowering (line 1)"},
      // The browser has no files and no commands.
      {"BEGIN { while ((getline l < \"f\") > 0) print l }", dlCommon2024, "web",
       "--emit-ts: getline from a file or a command has no lowering on the web host (line 1)"},
      {"BEGIN { print 1 > \"out\" }", dlCommon2024, "web",
       "--emit-ts: output redirection has no lowering on the web host (line 1)"},
      {"BEGIN { system(\"true\") }", dlCommon2024, "web",
       "--emit-ts: system has no lowering on the web host (line 1)"},
      {"BEGIN { let b: i64 = 1; print b }", dlDorrik, "node",
       "--emit-ts: declarations of type i64 have no TypeScript lowering (line 1)"},
      {"function f(x: i64) { return x } BEGIN { print f(1) }", dlDorrik, "node",
       "--emit-ts: parameters of type i64 have no TypeScript lowering (line 1)"},
  };
  for (const Case& c : cases) EXPECT_EQ(refusal(c.src, c.dialect, c.host), c.msg) << c.src;
  // What the other hosts lower.
  for (const char* src : {"BEGIN { while ((getline l < \"f\") > 0) print l }",
                          "BEGIN { print 1 > \"out\"; print rand(); NR = 5 }"})
    EXPECT_EQ(refusal(src), "") << src;
}

TEST_F(GenerateTs, DeclarationsTakeFreshNames) {
  std::string t =
      emit("BEGIN { x = 1; let x = 2; print x } END { print x }", "node", "", {}, dlDorrik);
  EXPECT_TRUE(has(t, "let v_"));
}

TEST_F(GenerateTs, UnknownHost) { EXPECT_THROW(emit("BEGIN { }", "Bun"), TsEmitError); }

}  // namespace
}  // namespace ombrix
