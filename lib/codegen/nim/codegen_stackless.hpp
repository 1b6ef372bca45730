// The Nim back end's route for coop programs: every coroutine a heap task
// with a resumable `step`, run by a one-thread scheduler that the module
// carries as text. What it cannot lower is refused with StacklessError.
#pragma once

#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>

#include "frontend/registry/analysis_record.hpp"
#include "frontend/tree/node.hpp"

namespace ombrix::nimsl {

class StacklessError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The program facts every unit's lowering reads.
struct StacklessInfo {
  std::map<std::string, const Node*> fns;
  std::set<std::string> mayYield;
  std::set<std::string> hatched;
  std::set<std::string> isolated;
};

StacklessInfo analyzeCoopProgram(const Node* program);

// A source name as an identifier fragment: digits and lower-case letters
// but q stay, q is "qq", every other byte "q" and two hex digits.
std::string mangle(std::string_view name);
// The shortest text that reads back to the same double, with ".0" when it
// has neither "." nor "e", then "'f64". Raises for NaN and infinities.
std::string numLiteral(const Node* number);
std::string numLiteralText(double value);
// A Nim string literal of the bytes, every byte outside printable ASCII
// (and the quote characters and the backslash) escaped.
std::string quoteNimString(std::string_view bytes);

// The scheduler text with its indentation removed and the deadlock message
// in place: that of a program hatching coop tasks or not.
std::string schedulerPrelude(bool coop);

// The whole module; raises StacklessError for what it does not accept.
std::string generateStackless(const Node* program, const std::string& runtimeDir,
                              const YieldInfo& facts);

}  // namespace ombrix::nimsl
