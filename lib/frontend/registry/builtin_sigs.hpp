// The analyzer's table of built-in signatures (arity and argument shapes of
// 381 built-in names) and the call check that turns wrong counts and shapes
// into diagnostics. Built at start-up and cross-checked with the registry.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/registry/analysis_record.hpp"

namespace ombrix {

enum BuiltinArgKind : uint8_t { akAny = 0, akBareArray = 1, akAssignable = 2 };

struct BuiltinSig {
  int64_t minArgs = 0;
  int64_t maxArgs = 0;                   // -1: no upper bound
  std::vector<BuiltinArgKind> argKinds;  // past the end: akAny
  bool operator==(const BuiltinSig&) const = default;
};

// A freshly built table (the start-up contents).
OrderedTable<BuiltinSig> buildBuiltinSigs();

// The table. Before initBuiltinSigs has run, these and checkBuiltinCallArgs
// stop with BuiltinTableDefect rather than silently finding nothing.
const OrderedTable<BuiltinSig>& builtinSigs();
// The entry for the exact name, or nullptr.
const BuiltinSig* findBuiltinSig(std::string_view name);

// Builds the table and checks it against the registry's core rows
// ("builtin registry / analyzer signature drift:" on problems). Run by
// initBuiltinTables after the registry; idempotent.
void initBuiltinSigs();

// A variable, field or array element.
bool isAssignableTarget(const Node* node) noexcept;

// The argument-count and argument-shape diagnostics of one built-in call.
void checkBuiltinCallArgs(std::string_view name, const NodeList& args, int64_t line, int64_t col,
                          AnalysisResult& res);

}  // namespace ombrix
