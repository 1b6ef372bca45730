// The speculative call-specialisation driver. A clone may make the analysis
// report something the program as written does not have; such a clone's
// function is blocked and the attempt repeated (at most four times), and a
// candidate keeping any diagnostic that neither a clone nor the
// unspecialised program explains (as often) is dropped.
#include "frontend/analysis/speculative_spec.hpp"

#include <unordered_map>

#include "frontend/analysis/analyzer.hpp"
#include "frontend/infer/call_spec.hpp"
#include "frontend/tree/ast_walk.hpp"
#include "frontend/tree/node.hpp"

namespace ombrix {

namespace {

constexpr int kMaxAttempts = 4;

// Sets the flag back however the attempt ends, exceptions included.
struct FlagRestore {
  ~FlagRestore() { speculativeSpecialisation = true; }
};

std::vector<Diagnostic> allDiagnostics(const AnalysisResult& r) {
  std::vector<Diagnostic> out = r.errors;
  out.insert(out.end(), r.inferenceConflicts.begin(), r.inferenceConflicts.end());
  return out;
}

}  // namespace

std::string diagnosticKey(const Diagnostic& d) {
  return std::to_string(d.line) + ":" + std::to_string(d.col) + ":" + d.msg;
}

bool specialiseSpeculatively(Node* program, Dialect dialect, AnalysisResult& res) {
  auto core = [](Node* p, Dialect d, AnalysisResult& r) { analyzeCore(p, d, r); };
  return specialiseSpeculativelyWith(program, dialect, res, core);
}

bool specialiseSpeculativelyWith(Node* program, Dialect dialect, AnalysisResult& res,
                                 CoreAnalysis analyse) {
  FlagRestore restore;
  speculativeSpecialisation = false;
  // Most programs have no function to clone: no copy for them.
  if (!hasSpecEligibleFunction(program)) return false;
  SpecNames blocked;
  blocked.reserve(64);
  // Each key with the number of times the unspecialised program has it: a
  // clone's body repeats its base's diagnostics, and a repeat is new.
  std::unordered_map<std::string, int64_t> baseline;
  baseline.reserve(64);
  bool baselineDone = false;
  for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
    NodeRef candidate = copyTree(program);
    const ClonePairs pairs = specialiseCalls(candidate.get(), blocked);
    if (pairs.empty()) return false;
    AnalysisResult record;
    analyse(candidate.get(), dialect, record);
    bool blockedNew = false;
    std::vector<Diagnostic> unexplained;
    for (Diagnostic& d : allDiagnostics(record)) {
      bool explained = false;
      for (const auto& [clone, base] : pairs) {
        if (d.msg.find(clone) == std::string::npos) continue;
        explained = true;
        if (blocked.insert(base).second) blockedNew = true;
      }
      if (!explained) unexplained.push_back(std::move(d));
    }
    if (blockedNew) continue;
    if (!unexplained.empty()) {
      if (!baselineDone) {
        NodeRef plain = copyTree(program);
        AnalysisResult plainRecord;
        analyse(plain.get(), dialect, plainRecord);
        for (const Diagnostic& d : allDiagnostics(plainRecord)) ++baseline[diagnosticKey(d)];
        baselineDone = true;
      }
      std::unordered_map<std::string, int64_t> left = baseline;
      for (const Diagnostic& d : unexplained) {
        auto it = left.find(diagnosticKey(d));
        if (it == left.end() || it->second == 0) return false;
        --it->second;
      }
    }
    // The copy shares the interpreter's call caches with the program it
    // replaces, whose nodes go with it: they are resolved again by name.
    walkPreOrder(candidate.get(), [](Node* n) {
      if (n->kind() == nkCall) n->callTarget() = nullptr;
      return true;
    });
    assignNodeContents(*program, *candidate);
    res = std::move(record);
    return true;
  }
  return false;
}

}  // namespace ombrix
