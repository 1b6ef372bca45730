// Compile-time fragment evaluation: one `comptime` form, `when` condition or
// macro call evaluated in a throw-away interpreter over the program's
// declarations, and its value turned back into a literal syntax tree.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "interp/exec/interp.hpp"

namespace ombrix {

// The error of all compile-time work; the message ends with the position
// suffix " (comptime at line L, col C)".
class ComptimeError : public std::runtime_error {
 public:
  ComptimeError(const std::string& message, int64_t l, int64_t c)
      : std::runtime_error(message), line(l), col(c) {}
  int64_t line;
  int64_t col;
};

ComptimeError newComptimeError(std::string_view message, const Node* at);

// Whether compile-time code of this process read the environment, a file,
// a command or the clock, or had an effect: a stored image of the folded
// program would skip all of it.
bool comptimeReachedOutside();

// How fragments may act. A read-only run (the checking modes, which only
// read a program) refuses every effect before the fragment starts and grants
// no capability while it runs.
struct FragmentPolicy {
  bool readOnly = false;
};

// Analysed fragment programs kept for reuse within one fold. A fold calls
// the same macro many times over unchanged declarations (a macro that
// re-invokes itself with other small integers, one macro invoked in many
// places with other quoted code); each call like a kept one then gets a fresh
// interpreter over the kept analysed copies instead of new copies and a new
// analysis. The fold calls invalidate() whenever it changes a declaration
// that fragments read.
class FragmentCache {
 public:
  FragmentCache();
  ~FragmentCache();
  FragmentCache(const FragmentCache&) = delete;
  FragmentCache& operator=(const FragmentCache&) = delete;

  // The fold changed `decl` in place: drops the programs whose fragments may
  // reach it (all of them for a declaration without a name, or nil).
  void invalidate(const Node* decl) noexcept;

  struct Entry;
  std::vector<std::unique_ptr<Entry>> entries;
};

// The value of the nkComptime node `node`. Raises ComptimeError for its own
// failures and lets every error of the evaluation through unchanged. With a
// cache, an analysed program of an equal fragment over the same declarations
// is reused.
AwkValue runFragment(Node* program, Dialect dialect, Node* node, const NodeList& extraItems,
                     const FragmentPolicy& policy = {}, FragmentCache* cache = nullptr);

// A literal tree for the value at `at`'s position.
NodeRef materialize(const AwkValue& value, const Node* at);

// Runs cond as a fragment and applies the truth rule.
bool evalWhenCond(Node* program, Dialect dialect, Node* cond, const NodeList& itemsSoFar,
                  const FragmentPolicy& policy = {}, FragmentCache* cache = nullptr);

// The `target` table: os, arch, shell, lowering.
std::string hostTargetField(std::string_view field, const Node* at);
// Every `target.field` under node replaced by its string literal (quote
// bodies are not entered). Returns the node, or its replacement.
NodeRef substituteTargetFields(Node* node);

// Appends the declarations of items (every branch of a `when` included);
// the first of one function or extern name wins.
void collectDecls(const NodeList& items, std::unordered_set<std::string>& seen, NodeList& out);
std::string fragmentDeclName(const Node* item);
// The kinds collectDecls gathers (functions, externs, types, traits, impls,
// namespace actors).
bool isFragmentDeclKind(NodeKind k) noexcept;
std::string numberLiteralText(double x);

}  // namespace ombrix
