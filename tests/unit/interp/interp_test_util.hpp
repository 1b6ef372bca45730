// Helpers of the interpreter tests: an Interp built from program text or
// from hand-made items, a user-function call frame set up by hand, and runs
// of whole programs (over an input file too) whose printed output is
// captured.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <string_view>
#include <vector>

#include "frontend/analysis/analyzer.hpp"
#include "frontend/parse/when_choices.hpp"
#include "frontend/tree/ast_walk.hpp"
#include "frontend/tree/node_ctors.hpp"
#include "interp/exec/interp.hpp"
#include "interp/exec/run_program.hpp"

namespace ombrix {
// From the parse entry header, which cannot be included beside the analysis
// record (both define NameSet).
NodeRef parseSourceRaising(std::string_view source, Dialect dialect, std::string_view baseDir,
                           bool testMode, std::string_view fileName, bool toolMode);
NodeRef parseSourceRaising(std::string_view source, Dialect dialect, std::string_view baseDir,
                           bool testMode, std::string_view fileName, bool toolMode,
                           WhenChoices* whenChoices);
}  // namespace ombrix

namespace ombrix::testing {

inline InterpRef interpOf(std::string_view src, std::vector<std::string> operands = {},
                          Dialect dialect = dlCommon2024, bool populateEnv = false) {
  initAnalyzer();
  NodeRef program = parseSourceRaising(src, dialect, "", false, "", false);
  return newInterp(program, operands, dialect, false, AnalysisResult{}, populateEnv);
}

inline InterpRef interpOfItems(NodeList items, const AnalysisResult& a = AnalysisResult{},
                               Dialect dialect = dlCommon2024) {
  initAnalyzer();
  return newInterp(newProgram(std::move(items)), {}, dialect, false, a, false);
}

// Enters a call of fn: pushes a frame over a fresh pool row sized for its
// parameters, each holding an unset owned cell.
inline int64_t enterCall(Interp& in, Node* fn) {
  int64_t row = acquirePoolRow(in);
  sizePoolRow(in, row, int64_t(fn->fnParams().size()));
  for (size_t i = 0; i < fn->fnParams().size(); ++i) poolResetUnset(in, row, int64_t(i));
  in.frames.push_back(Frame{fn, false, false, row});
  return row;
}

inline void leaveCall(Interp& in) {
  in.frames.pop_back();
  releasePoolRow(in);
}

inline NodeRef num(double x) { return newNumber(x, std::to_string(x), 1, 1); }

// The first node of kind k in the program, in pre-order; nil when none.
inline Node* firstOfKind(Interp& in, NodeKind k) {
  Node* found = nullptr;
  walkPreOrder(in.program.get(), [&](Node* n) {
    if (!found && n->kind() == k) found = n;
    return !found;
  });
  return found;
}

// The text printed through the output sink of the interpreters given to
// captureOutput, since its last call.
inline std::string& capturedOutput() {
  thread_local std::string text;
  return text;
}
inline void appendCaptured(RtObject*, std::string_view text) { capturedOutput().append(text); }
inline void captureOutput(Interp& in) {
  in.outputSink.fn = &appendCaptured;
  capturedOutput().clear();
}

// What the program prints; a run-time error propagates.
inline std::string runCaptured(std::string_view src, Dialect dialect = dlDorrik) {
  InterpRef in = interpOf(src, {}, dialect);
  captureOutput(*in);
  runProgram(*in);
  return capturedOutput();
}

// What the program prints over one input file holding `input` (dlCommon2024).
inline std::string printedOver(std::string_view src, std::string_view input) {
  char tmpl[] = "/tmp/ombrix-interp-testXXXXXX";
  int fd = ::mkstemp(tmpl);
  EXPECT_GE(fd, 0);
  EXPECT_EQ(::write(fd, input.data(), input.size()), ssize_t(input.size()));
  ::close(fd);
  InterpRef in = interpOf(src, {tmpl});
  captureOutput(*in);
  runProgram(*in);
  ::unlink(tmpl);
  return capturedOutput();
}

// What the program prints, followed by "error: <message>\n" when the run
// fails; either way the call state must be back at the top level.
inline std::string runReportingErrors(std::string_view src, Dialect dialect = dlDorrik) {
  InterpRef in = interpOf(src, {}, dialect);
  captureOutput(*in);
  std::string out;
  try {
    runProgram(*in);
    out = capturedOutput();
  } catch (const std::exception& e) {
    out = capturedOutput() + "error: " + e.what() + "\n";
  }
  EXPECT_TRUE(in->frames.empty()) << src;
  EXPECT_EQ(in->callDepth, 0) << src;
  return out;
}

}  // namespace ombrix::testing
