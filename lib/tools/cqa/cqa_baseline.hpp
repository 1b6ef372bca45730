// Baselines: the fingerprints of accepted findings, stored as JSON, and the
// ratchet that compares a run's findings with them (line numbers play no
// part; a fingerprint stored twice covers two findings).
#pragma once

#include <string>
#include <vector>

#include "tools/cqa/cqa_config.hpp"

namespace ombrix {

struct RatchetResult {
  bool passed = true;
  std::vector<CqaFinding> newViolations;
};

// The baseline text: pretty-printed JSON and a final newline.
std::string renderBaseline(const std::vector<CqaFinding>& findings);
// Creates missing parent directories and replaces the file in one rename;
// raises CqaError with the system's message.
void writeBaseline(const std::string& path, const std::vector<CqaFinding>& findings);
// Raises CqaError with the read or JSON error's message.
RatchetResult checkRatchet(const std::string& path, const std::vector<CqaFinding>& findings);

}  // namespace ombrix
