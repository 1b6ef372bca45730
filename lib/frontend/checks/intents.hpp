// Intents of parameters and locals (inout, alias, copy, borrow): declared
// by parameter lists or `__intent` statements, recorded on the function,
// their pseudo-calls lowered per dialect, and their misuse reported.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "frontend/lex/token.hpp"
#include "frontend/registry/analysis_record.hpp"
#include "frontend/tree/node.hpp"

namespace ombrix {

// Rewrites the program in place; appends its findings to `errors`.
void checkIntents(Node* program, std::vector<Diagnostic>& errors, Dialect dialect);

// Intents need collection types; inout and alias arguments must be plain
// variables. `defs` holds the top-level functions by name.
void checkParamModes(Node* root, const std::unordered_map<std::string, Node*>& defs,
                     std::vector<Diagnostic>& errors);

// The intent of a name in a function: its parameter's mode, else its local
// intent, else pmDefault.
ParamMode intentOf(const Node* fn, const std::string& name);

}  // namespace ombrix
