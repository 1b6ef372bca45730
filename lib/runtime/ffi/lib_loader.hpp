// Shared-library loading by the candidate file names a library declaration
// gives: the first candidate that opens wins, and the outcome (found or not)
// is remembered under the library's name for the rest of the process.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ombrix {

// "(libfoo.so.1|libfoo.so)" or "libfoo.so": the names to try, in order.
std::vector<std::string> ombrixLibCandidates(std::string_view candidates);
// The handle of the first candidate that loads, or null.
void* ombrixLibTryLoad(std::string_view candidates);
// 1 when the library named `name` is (or can now be) loaded, else 0.
double ombrixHaveLib(std::string_view name, std::string_view candidates);
bool ombrixRequireLib(std::string_view name, std::string_view candidates);
// The cached (or now loaded) library of `name`; null when none loads.
void* ombrixLibHandle(std::string_view name, std::string_view candidates);
// The first candidate, or the text itself when it yields none (messages).
std::string ombrixLibFirstCandidate(std::string_view candidates);
// Reports the missing library on standard error and exits with status 2.
[[noreturn]] void ombrixLibMissing(std::string_view name, std::string_view candidates);
// The symbol's address; a missing library or symbol ends the process (2).
void* ombrixLibSym(std::string_view name, std::string_view candidates, std::string_view symbol);

}  // namespace ombrix
