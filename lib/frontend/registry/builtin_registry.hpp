// The built-in registry: one row per collection built-in of the core, per
// standard-library collection function and per runtime signal built-in,
// saying arity, argument modes, result, effect and each execution path's
// routine. Built once at start-up, validated, read-only afterwards.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "frontend/tree/syntax_records.hpp"

namespace ombrix {

// A registry lookup of an id or name that no row has.
class BuiltinLookupError : public std::out_of_range {
 public:
  using std::out_of_range::out_of_range;
};

// Tables of built-ins that disagree, or a back end that assumes another
// effect than the registry declares: a defect of the build, never user input.
class BuiltinTableDefect : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

enum BuiltinOrigin : uint8_t {
  boCore = 0,
  boStdCollections = 1,
  boStdDeque = 2,
  boStdCache = 3,
  boRuntime = 4,
};
enum BuiltinResult : uint8_t {
  brNumeric = 0,
  brString = 1,
  brBoxed = 2,
  brResult = 3,
  brRaw = 4,
  brCollection = 5,
};
enum BuiltinEffect : uint8_t {
  bePure = 0,
  beMutatesArg0 = 1,
  beAllocates = 2,
  beSideEffect = 3,
};

// Value names ("bePure", "brNumeric", "boCore"); "" out of range.
std::string_view effectName(BuiltinEffect e) noexcept;
std::string_view resultName(BuiltinResult r) noexcept;
std::string_view originName(BuiltinOrigin o) noexcept;

struct BuiltinRow {
  std::string id;
  std::string canonical;
  std::vector<std::string> spellings;  // canonical first
  BuiltinOrigin origin = boCore;
  std::vector<std::string> families;
  int64_t minArgs = 0;
  int64_t maxArgs = 0;  // -1: no upper bound
  std::vector<ParamMode> argModes;
  BuiltinResult result = brNumeric;
  BuiltinEffect effect = bePure;
  std::string aliasOf;
  std::string failure;
  std::string interpAdapter;
  std::string aotAdapter;
  std::string emitCAdapter;
};

// A fresh list of the 46 rows: 28 core, 16 standard-library, 2 runtime.
std::vector<BuiltinRow> allRegistryRows();

// The registry in table order. Before initBuiltinRegistry has run, this and
// every lookup stop with BuiltinTableDefect rather than finding nothing.
const std::vector<BuiltinRow>& builtinRegistry();

// The row whose id is exactly `id`; BuiltinLookupError
// "registry row missing: <id>" otherwise. Ids only, never spellings.
const BuiltinRow& findRow(std::string_view id);

// The effect of the first row (table order) whose canonical name or one of
// whose spellings is `name`; BuiltinLookupError
// "no builtin registry row for: <name>" otherwise.
BuiltinEffect registryEffect(std::string_view name);

// Stops with BuiltinTableDefect when the registry declares another effect
// for `name` than the back end expects.
void enforceEffect(std::string_view name, BuiltinEffect expected);

// ---- Validation and drift checks ----------------------------------------
// Each returns the problems in the order found and changes nothing.

std::vector<std::string> validateRegistry();
std::vector<std::string> validateRows(const std::vector<BuiltinRow>& rows);

struct SigArity {
  std::string name;
  int64_t minArgs = 0;
  int64_t maxArgs = 0;
};
std::vector<std::string> checkSigsAgainstRegistry(const std::vector<SigArity>& sigs);

// (spelling, canonical) pairs of the analyzer's collection-operation aliases.
std::vector<std::string> checkCollectionOpAliases(
    const std::vector<std::pair<std::string, std::string>>& aliases);

// The names the C emitter can lower.
std::vector<std::string> checkEmitCSupport(const std::vector<std::string>& supported);

// The same checks against a given list of rows instead of the registry.
std::vector<std::string> checkSigsAgainstRegistry(const std::vector<BuiltinRow>& rows,
                                                  const std::vector<SigArity>& sigs);
std::vector<std::string> checkCollectionOpAliases(
    const std::vector<BuiltinRow>& rows,
    const std::vector<std::pair<std::string, std::string>>& aliases);
std::vector<std::string> checkEmitCSupport(const std::vector<BuiltinRow>& rows,
                                           const std::vector<std::string>& supported);

// The problems validateRegistry found at start-up (empty when it passed).
const std::vector<std::string>& registryProblems() noexcept;

// The text of a failed check: the heading, then each problem on its own line
// indented by two spaces.
std::string formatTableProblems(std::string_view heading, const std::vector<std::string>& problems);
// Throws BuiltinTableDefect with that text when the list is not empty; the
// analyzer's and the C emitter's initialisations report their drift this way.
void failOnTableProblems(std::string_view heading, const std::vector<std::string>& problems);

// Builds and validates the registry ("builtin registry failed M6
// validation:" on problems). Idempotent.
void initBuiltinRegistry();

// Start-up of the built-in tables in their fixed order: the registry and its
// validation, then the signature table and its cross-check. Every main
// procedure calls it once before parsing or analysing; idempotent.
void initBuiltinTables();

}  // namespace ombrix
