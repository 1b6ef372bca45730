// The front-end check driver: every freshly parsed program passes through
// prepareProgram, which runs the front-end checks in their fixed order,
// rewrites the tree in place, collects the pragma settings and stops at the
// first failure with one message.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "frontend/lex/token.hpp"
#include "frontend/tree/node.hpp"

namespace ombrix {

// Program-level pragma settings ("types", "overflow", "__usedlib_"...).
using PragmaTable = std::map<std::string, std::string, std::less<>>;
// Struct name -> the types of its fields, in declaration order.
using StructTypes = std::map<std::string, TypeList, std::less<>>;

struct PrepareResult {
  bool ok = false;
  NodeRef program;  // the caller's node after the checks; nil when not ok
  std::string error;
  PragmaTable pragmas;  // also as far as the run got when not ok
};

// Clears `result` first. An exception raised by a pass leaves it cleared.
void prepareProgram(Node* program, Dialect dialect, std::string_view fileName,
                    std::string_view baseDir, PrepareResult& result);
void destroyPrepareResult(PrepareResult& result);

// True when "args" is exactly "raw".
bool hasRawArgsPragma(const PragmaTable& pragmas);

// Fills `structTypes` from every struct definition under node (a later one
// of the same name replaces an earlier one).
void collectStructTypes(Node* node, StructTypes& structTypes);

// How the trait pass is to judge types, from the "types" pragma (fallback
// "fail"); an unknown word counts as coerce.
struct TraitCheckMode {
  bool strict = false;
  TypeMode mode = TypeMode::coerce;
};
TraitCheckMode traitCheckModeOf(const PragmaTable& pragmas);

// The dialect and program of the latest prepareProgram call (the program
// stays referenced until the next call): directive expansion and the
// warning printer read them.
Dialect preparedDialect();
Node* preparedProgram();

}  // namespace ombrix
