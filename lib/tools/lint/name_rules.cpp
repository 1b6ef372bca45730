// Rules on names of the dorrik language: unknown collection tags, the
// deprecated capitalised collection operations (with a fix to the lower-case
// name), traits nobody implements, and user functions that shadow a built-in.
#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "frontend/analysis/analyzer.hpp"
#include "frontend/analysis/builtin_shadow.hpp"
#include "frontend/lex/lexer.hpp"
#include "frontend/tree/ast_walk.hpp"
#include "tools/lint/lint_rules.hpp"
#include "tools/lint/lint_support.hpp"

namespace ombrix {

namespace {

// Checks names from two sources: the token stream for collection tags and capitalised operations,
// and the tree for traits, shadowed functions and signal names. The token rules report nothing
// when the text does not lex, and the tag rule turns to the tree's recorded compile warnings when
// it is given no text. The shadowing and signal walks recurse with a flag that tells them whether
// they are inside an impl or a catch-all action. Lookup tables are function-local statics built on
// first use, and findings go to the caller's LintResult.
std::string lowerAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return out;
}

bool isValidCollectionTag(std::string_view tag) {
  static const std::unordered_set<std::string> tags = {"list", "l",     "dict", "d",     "set",
                                                       "s",    "queue", "q",    "deque", "deq"};
  // Lowering the tag first makes the test ignore ASCII case, so "Deq", "DEQ" and "deq" all match
  // one entry.
  return tags.count(lowerAscii(tag)) != 0;
}

// Keys and values are views of string literals, which live as long as the program. An entry made
// from a temporary string would dangle. Keys match with exact case, so "keys" is not found.
const std::unordered_map<std::string_view, std::string_view>& capitalizedCollectionOps() {
  static const std::unordered_map<std::string_view, std::string_view> table = {
      {"Clone", "clone"},
      {"Contains", "contains"},
      {"DeletePath", "delete_path"},
      {"Dequeue", "dequeue"},
      {"Difference", "difference"},
      {"Enqueue", "enqueue"},
      {"ExistsPath", "exists_path"},
      {"Extend", "extend"},
      {"GetPath", "get_path"},
      {"IndexOf", "index_of"},
      {"Intersection", "intersection"},
      {"IsEmpty", "is_empty"},
      {"IsSubset", "is_subset"},
      {"Items", "items"},
      {"Keys", "keys"},
      {"Length", "length"},
      {"Merge", "merge"},
      {"PeekBack", "peek_back"},
      {"PeekFront", "peek_front"},
      {"PopBack", "pop_back"},
      {"PopFront", "pop_front"},
      {"PushFront", "push_front"},
      {"Reverse", "reverse"},
      {"SetPath", "set_path"},
      {"Slice", "slice"},
      {"Sort", "sort"},
      {"Union", "union"},
      {"Values", "values"},
  };
  return table;
}

bool isCollectionOpName(std::string_view name) {
  // Built once from the alias table. Both spellings of an operation go in, so a function named
  // after either one counts as shadowing, and the set absorbs duplicates.
  static const std::unordered_set<std::string> names = [] {
    std::unordered_set<std::string> s;
    for (const auto& [alias, canonical] : collectionOpAliasPairs()) {
      s.insert(alias);
      s.insert(canonical);
    }
    return s;
  }();
  return names.count(std::string(name)) != 0;
}

bool isLibraryPath(std::string_view file) {
  if (file.empty()) return false;
  std::string p(file);
  std::replace(p.begin(), p.end(), '\\', '/');
  // Test paths are ruled out before the library directories are tried, so "repo/tests/std/a" is
  // not library code although it contains "/std/".
  if (startsWith(p, "tests/") || p.find("/tests/") != std::string::npos) return false;
  // A directory counts only at the start of the path or after a slash: "lib/std/a" matches,
  // "mystd/a" does not.
  for (std::string_view dir : {"std/", "stdlib/", "contrib/"})
    if (startsWith(p, dir) || p.find("/" + std::string(dir)) != std::string::npos) return true;
  return false;
}

void walkShadowedBuiltins(LintResult& r, Node* n, bool inImpl, std::string_view mainFile) {
  // A trait's subtree is left out completely, so its method declarations are not taken for
  // functions that shadow a built-in.
  if (n == nullptr || n->kind() == nkTraitDef) return;
  if (n->kind() == nkImplDef) {
    // Impl methods are entered with the flag set. It is passed on to their children, so functions
    // nested in a method are not reported either.
    for (const NodeRef& m : n->implMethods()) walkShadowedBuiltins(r, m.get(), true, mainFile);
    return;
  }
  if (n->kind() == nkFunctionDef && !inImpl) {
    const std::string& name = n->fnName();
    // Four things exempt a function: the override marker, a namespace rename, a double underscore
    // anywhere in its name, and a library file as its origin.
    const bool skipped = n->fnOverrideBuiltin() || !n->fnNsRename().empty() ||
                         name.find("__") != std::string::npos || isLibraryPath(n->srcFile);
    if (!skipped &&
        (isPosixBuiltinName(name) || isExtendedBuiltinName(name) || isCollectionOpName(name)))
      addFinding(r,
                 "function '" + name + "' shadows built-in '" + name +
                     "()'; add ':>override_builtin' to override intentionally or use 'builtins." +
                     name + "(...)' to call the built-in",
                 n->line, n->col, lsWarn, "shadowed-builtin",
                 n->srcFile.empty() ? mainFile : std::string_view(n->srcFile));
  }
  // Children are visited whether or not this node was reported, so nested definitions are checked
  // too.
  forEachChild(n, [&](Node* c) { walkShadowedBuiltins(r, c, inImpl, mainFile); });
}

}  // namespace

void lintCollectionTags(LintResult& r, Node* program, std::string_view source, Dialect d,
                        std::string_view mainFile) {
  if (isPosixDialect(d)) return;
  if (source.empty()) {
    if (program == nullptr || program->kind() != nkProgram) return;
    // Warnings are picked by the opening words of their message, so this prefix has to stay in
    // step with the text the warnings are recorded with.
    for (const CompileWarning& w : program->compileWarnings())
      if (startsWith(w.msg, "unknown collection tag"))
        addFinding(r, w.msg, w.line, w.col, lsWarn, "unknown-collection-tag", mainFile);
    return;
  }
  auto toks = lintTokens(source, d, mainFile);
  if (!toks) return;
  for (const Token& t : *toks)
    if (t.kind == tkAtTagLBracket && !isValidCollectionTag(t.text()))
      addFinding(r,
                 "unknown collection tag '@" + t.text() +
                     "' (valid: List/L, Dict/D, Set/S, Queue/Q, Deque/Deq)",
                 t.line, t.col, lsWarn, "unknown-collection-tag", mainFile);
}

void lintUnusedTraits(LintResult& r, Node* tree) {
  // Traits and implemented names are gathered over the whole tree before they are compared,
  // because an impl may come before or after its trait.
  std::vector<Node*> traits;
  std::unordered_set<std::string> impled;
  walkPreOrder(tree, [&](Node* n) {
    if (n->kind() == nkImplDef) impled.insert(n->implTraitName());
    if (n->kind() == nkTraitDef) traits.push_back(n);
    return true;
  });
  for (Node* t : traits)
    if (!impled.count(t->traitName()))
      addFinding(r,
                 "trait '" + t->traitName() +
                     "' is declared but never implemented - no `impl ... for ...` provides it, "
                     "so no type can satisfy it",
                 t->line, t->col, lsWarn, "unused-trait", t->srcFile);
}

void lintCapitalizedCollectionOps(LintResult& r, Node* tree, std::string_view source, Dialect d,
                                  std::string_view mainFile) {
  if (!isDorrikFamily(d) || source.empty()) return;
  auto toks = lintTokens(source, d, mainFile);
  if (!toks) return;
  // Holds the functions and lambda-valued bindings the program defines. If one already has the
  // lower-case name, the rename could make a call reach the user's definition instead of the
  // collection operation.
  std::unordered_set<std::string> defined;
  if (tree != nullptr) {
    walkPreOrder(tree, [&defined](Node* n) {
      if (n->kind() == nkFunctionDef) {
        defined.insert(n->fnName());
      } else if (n->kind() == nkAssign) {
        if (n->asgnTarget() && n->asgnTarget()->kind() == nkVar &&
            isLambdaValued(n->asgnValue().get()))
          defined.insert(n->asgnTarget()->varName());
      } else if (n->kind() == nkLet || n->kind() == nkLocal || n->kind() == nkStatic) {
        if (isLambdaValued(n->declInit().get())) {
          // Both names of a declaration are recorded, so a clash is found whichever one the
          // lower-case name matches.
          defined.insert(n->declName());
          if (!n->declOriginalName().empty()) defined.insert(n->declOriginalName());
        }
      }
      return true;
    });
  }
  TokenKind prev = tkEof;
  for (const Token& t : *toks) {
    // Newlines do not update prev, so a name on the line after a dot is still seen as a member and
    // left alone.
    if (t.kind == tkNewline) continue;
    if (t.kind == tkBuiltin && prev != tkDot && 0 <= t.srcStart &&
        t.srcEnd <= int64_t(source.size())) {
      // The lookup uses the bytes as written in the source. "GetPath" is found and its range is
      // replaced by "get_path"; "get_path" is not a key and passes.
      std::string_view written = source.substr(size_t(t.srcStart), size_t(t.srcEnd - t.srcStart));
      auto it = capitalizedCollectionOps().find(written);
      if (it != capitalizedCollectionOps().end()) {
        const std::string lower(it->second);
        const bool userDef = defined.count(lower) != 0;
        std::string msg = "'" + std::string(written) +
                          "' is a deprecated capitalized collection op; prefer the lowercase '" +
                          lower + "'";
        if (userDef)
          msg +=
              " (a user definition of '" + lower + "' is in scope; rename by hand - do not --fix)";
        // The last flag withholds the automatic fix when the user defines the lower-case name, in
        // line with the note added to the message.
        addFindingWithFix(r, std::move(msg), t.line, t.col, t.srcStart, "capitalized-collection-op",
                          t.srcEnd, lower, !userDef, mainFile);
      }
    }
    prev = t.kind;
  }
}

void lintShadowedBuiltins(LintResult& r, Node* tree, Dialect d, std::string_view mainFile) {
  if (!isDorrikFamily(d) || tree == nullptr) return;
  walkShadowedBuiltins(r, tree, false, mainFile);
}

void lintSignalCatchallExcluded(LintResult& r, Node* n, bool inCatchall) {
  if (n == nullptr) return;
  if (n->kind() == nkRule && n->rulePattern() && n->rulePattern()->kind() == nkPatSignal &&
      n->rulePattern()->sigName() == "SIGNAL") {
    // Only the rule's action is searched, with the flag set. Returning here keeps the general
    // recursion below from visiting the same action again.
    lintSignalCatchallExcluded(r, n->ruleAction().get(), true);
    return;
  }
  if (inCatchall && n->kind() == nkString) {
    static const std::unordered_set<std::string> excluded = {
        "SIGINFO", "SIGCONT", "SIGCHLD", "SIGWINCH", "SIGURG", "SIGIO", "SIGPOLL", "SIGTSTP"};
    const std::string& v = n->strVal();
    // The whole string has to equal a signal name: "SIGCHLD" is reported, while "got SIGCHLD" is
    // not.
    if (excluded.count(v))
      addFinding(r,
                 "signal '" + v +
                     "' is not delivered to the ':SIGNAL:' catch-all (it is excluded from the "
                     "default catch-all set); handle it with an explicit ':" +
                     v + ":' rule instead",
                 n->line, n->col, lsWarn, "signal-catchall-excluded", n->srcFile);
  }
  forEachChild(n, [&](Node* c) { lintSignalCatchallExcluded(r, c, inCatchall); });
}

}  // namespace ombrix
