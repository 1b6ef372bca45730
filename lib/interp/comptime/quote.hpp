// Code as a value: a quote evaluates to an Ast value holding a fresh copy of
// the quoted tree, with its own `let`/`local` names made hygienic and every
// unquote of this quote level replaced by the value it evaluates to.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "interp/exec/interp.hpp"

namespace ombrix {

// declared name -> fresh name, in the order the names were found.
using RenameTable = std::vector<std::pair<std::string, std::string>>;

// The Ast value of an nkQuote node.
AwkValue evalQuote(Interp& in, Node* quote);

// A copy of body with fresh names for what it declares, or body itself when
// it declares nothing.
NodeRef hygienizeQuote(Node* body);
// Distinct declName of each nkLet/nkLocal under node (not inside quotes or
// unquotes), appended in first-occurrence order.
void collectQuoteDecls(Node* node, std::vector<std::string>& names);
// A copy of node with the table's names replaced.
NodeRef renameInQuote(Node* node, const RenameTable& table);
// The 14 scalar built-in variables (not ARGV or ENVIRON).
bool isBuiltinVarName(std::string_view name) noexcept;
// A new tree with every unquote of this quote level replaced.
NodeRef substituteUnquotes(Interp& in, Node* node);
// The tree one unquote in expression position stands for.
NodeRef unquoteScalar(Interp& in, Node* unquote);

// The process-wide count behind the fresh names (never reset).
int64_t hygieneCounterValue() noexcept;

}  // namespace ombrix
