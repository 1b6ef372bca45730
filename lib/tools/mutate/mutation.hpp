// Mutation testing: the program's own test suite is run once unchanged and
// once for every single-operator change of a binary operator in the user's
// code, each in a fresh interpreter over its own copy of the tree, and the
// report says how many of those mutants the suite detected.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "frontend/lex/token.hpp"
#include "frontend/registry/analysis_record.hpp"
#include "frontend/tree/node.hpp"

namespace ombrix {

struct MutationCandidate {
  int nodeIndex = 0;
  BinOp origOp = boAdd;
  int64_t line = 0;
  int64_t col = 0;
};

// What the main program hands over: the prepared and analysed program and
// the settings of an interpreted run.
struct MutationInputs {
  NodeRef program;
  const AnalysisResult* analysis = nullptr;
  std::vector<std::string> operands;
  Dialect dialect = dlDorrik;
  bool rawArgs = false;
  std::string fs;
  std::vector<std::pair<std::string, std::string>> assigns;
  std::vector<std::string> progFiles;
  int64_t preludeLines = 0;
};

// The operators each one is replaced by, in report order.
std::vector<BinOp> mutationsFor(BinOp op);
bool isMutableUserItem(const Node* item, int64_t preludeLines);
std::vector<MutationCandidate> collectCandidates(const Node* program, int64_t preludeLines);
// Changes the target'th candidate of `copy` to newOp; false when there is
// no such candidate.
bool applyMutation(Node* copy, int64_t preludeLines, int targetIndex, BinOp newOp);

// The report text and status of a whole run, without ending the process
// (the testable core of runMutationTesting). Messages for standard error
// go to `err`.
struct MutationReport {
  std::string out;
  std::string err;
  int status = 0;
};
MutationReport mutationTestingReport(const MutationInputs& inputs);

// Runs the baseline and every mutant, prints the report and ends the
// process: status 1 when the baseline fails, else 0.
[[noreturn]] void runMutationTesting(const MutationInputs& inputs);

}  // namespace ombrix
