// What the Nim generator's tests share: a program text parsed and analysed
// as the driver does, in the fixture's dialect, and the module generated
// from it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>

#include "codegen/nim/nim_gen.hpp"
#include "frontend/analysis/analyzer.hpp"
#include "frontend/parse/parse_entry.hpp"

namespace ombrix {

class NimGenFixture : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { initAnalyzer(); }

  // Parses src as the file fileName and analyses it afresh.
  void parseAndAnalyze(const std::string& src, std::string_view fileName = "") {
    program = parseSourceRaising(src, dialect, ".", false, fileName, false);
    analysis = AnalysisResult{};
    analyze(program.get(), dialect, analysis);
  }
  // The module of the program parsed last, whose text is src.
  std::string moduleOf(const std::string& src, NimGenInputs in = {}) {
    in.dialect = dialect;
    if (in.programSource.empty()) in.programSource = src;
    return generateNim(program.get(), analysis, in);
  }
  std::string generate(const std::string& src, NimGenInputs in = {}) {
    parseAndAnalyze(src);
    return moduleOf(src, std::move(in));
  }
  // The generator's refusal of src; "" when it lowers it.
  std::string refusal(const std::string& src, NimGenInputs in = {}) {
    try {
      generate(src, std::move(in));
    } catch (const CodegenError& e) {
      return e.what();
    }
    return "";
  }

  Dialect dialect = dlDorrik;
  NodeRef program;
  AnalysisResult analysis;
};

}  // namespace ombrix
