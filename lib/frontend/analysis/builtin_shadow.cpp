// Binding of calls to built-ins or user functions in the dorrik dialects and
// the warnings about silent shadowing. Walks keep an explicit stack, so long
// expression chains cost no native stack.
#include "frontend/analysis/builtin_shadow.hpp"

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "frontend/analysis/analyzer.hpp"
#include "frontend/lex/lexer.hpp"
#include "frontend/registry/builtin_names.hpp"
#include "frontend/tree/ast_walk.hpp"
#include "runtime/text/packed_names.hpp"

namespace ombrix {
namespace {

using NameHashSet = std::unordered_set<std::string>;

// The Option and Result methods, bound like built-ins unless a user name
// hides them; sorted, and packed (a table of views is relocated data, written
// at every start).
constexpr std::string_view kOptionResultMethodList[] = {
    "and_then", "is_err", "is_none", "is_ok", "is_some", "map_err", "ok_or", "unwrap", "unwrap_or",
};
constexpr auto kOptionResultMethodNames = packNames<kOptionResultMethodList>();

// containsSorted depends on the order of the list, so a new method name must go in at its sorted
// place.
bool isOptionResultMethod(std::string_view name) {
  return kOptionResultMethodNames.containsSorted(name);
}

// The analyzer's checked alias table, spelling -> canonical name.
const std::unordered_map<std::string, std::string>& collectionOpAliases() {
  // Built on the first call and constant afterwards, so pointers into it stay valid. The
  // analyzer's pairs map each name to itself.
  static const std::unordered_map<std::string, std::string> table = [] {
    std::unordered_map<std::string, std::string> t;
    for (auto& [k, v] : collectionOpAliasPairs()) t.emplace(k, v);
    return t;
  }();
  return table;
}

// Null when the name is no alias; otherwise a pointer into the static table, which the caller may
// keep but does not own.
const std::string* aliasValue(const std::string& name) {
  const auto& t = collectionOpAliases();
  auto it = t.find(name);
  return it == t.end() ? nullptr : &it->second;
}

// The test asks with dlDorrik whatever the program's dialect is; bindCall then canonicalises with
// the real one.
bool isMethodSpelling(const std::string& name) {
  // Every spelling is capitalised and differs from its canonical name.
  if (name.empty() || name[0] < 'A' || name[0] > 'Z') return false;
  return canonicalCollectionOp(name, dlDorrik) != name;
}

// The key under which a function's own lambda-bound names are kept: two
// functions of one name in different namespaces are different scopes.
std::string functionScopeKey(const Node* fn) {
  // A path of "a" and "b" with the function f gives "a.b.f"; without a path the key is plain "f".
  // collectNames and walkWithFunction must build keys the same way, or local lookups miss.
  const StrList& path = fn->fnNsRename();
  if (path.empty()) return fn->fnName();
  std::string key;
  for (const std::string& seg : path) key += seg + ".";
  return key + fn->fnName();
}

// The user names that decide how a call binds. All sets are filled from the whole program before
// the first call is bound, because a call may stand ahead of the definition that hides its
// built-in.
struct ShadowNames {
  NameHashSet definedFuncs;
  NameHashSet overrideFuncs;
  NameHashSet globalBoundNames;
  std::unordered_map<std::string, NameHashSet> funcLocalNames;
  NameHashSet stdExportedOps;

  // An empty fn means code outside any function, whose names hide built-ins throughout the
  // program. Empty names are dropped, so callers may pass a declaration's names unchecked.
  void record(const std::string& fn, const std::string& name) {
    if (name.empty()) return;
    if (fn.empty())
      globalBoundNames.insert(name);
    else
      funcLocalNames[fn].insert(name);
  }
  bool boundLocally(const std::string& fn, const std::string& name) const {
    if (fn.empty()) return false;
    auto it = funcLocalNames.find(fn);
    return it != funcLocalNames.end() && it->second.count(name);
  }
  // definedFuncs also holds extern names, so an extern hides a built-in just as a function does.
  bool hiddenByUser(const std::string& fn, const std::string& name) const {
    return definedFuncs.count(name) || globalBoundNames.count(name) || overrideFuncs.count(name) ||
           boundLocally(fn, name);
  }
};

// Pre-order walk carrying the enclosing function's scope key. The visitor
// sees each node with the key of the function around it.
template <class Visit>
void walkWithFunction(Node* root, Visit&& visit) {
  struct Item {
    Node* node;
    const std::string* fn;
  };
  static const std::string kTop;
  std::vector<Item> stack;
  // The vector may reallocate while stack items still point at the keys; the strings themselves do
  // not move.
  std::vector<std::unique_ptr<std::string>> keys;  // stable storage for scope keys
  if (root) stack.push_back({root, &kTop});
  while (!stack.empty()) {
    Item it = stack.back();
    stack.pop_back();
    if (!it.node) continue;
    // The visit comes before the key changes, so a function definition is seen with the key around
    // it and its children with its own.
    visit(it.node, *it.fn);
    const std::string* childFn = it.fn;
    if (it.node->kind() == nkFunctionDef) {
      keys.push_back(std::make_unique<std::string>(functionScopeKey(it.node)));
      childFn = keys.back().get();
    }
    // Children are pushed left to right but popped from the back. Reversing only the part above
    // the mark turns A B C into C B A, so A is visited first and its whole subtree before B.
    const size_t mark = stack.size();
    forEachChild(it.node, [&](Node* c) { stack.push_back({c, childFn}); });
    std::reverse(stack.begin() + static_cast<std::ptrdiff_t>(mark), stack.end());
  }
}

void collectNames(Node* program, ShadowNames& names) {
  walkWithFunction(program, [&](Node* n, const std::string& fn) {
    switch (n->kind()) {
      case nkFunctionDef:
        names.definedFuncs.insert(n->fnName());
        if (n->fnOverrideBuiltin()) names.overrideFuncs.insert(n->fnName());
        // The definition is visited before its children, so this set is in place before any name
        // of the body is recorded.
        names.funcLocalNames[functionScopeKey(n)] = NameHashSet{};
        break;
      case nkExternDef:
        names.definedFuncs.insert(n->extAwkName());
        break;
      case nkLet:
      case nkLocal:
      case nkStatic:
        // Only a lambda-valued initialiser counts: a variable holding a plain value does not hide
        // a built-in from calls. Both the current and the original name are recorded, so a call
        // matches under either.
        if (isLambdaValued(n->declInit().get())) {
          names.record(fn, n->declName());
          names.record(fn, n->declOriginalName());
        }
        break;
      case nkAssign: {
        const Node* t = n->asgnTarget().get();
        // Only a bare variable as target binds a callable name; an assignment to a subscript or
        // field records nothing.
        if (t && t->kind() == nkVar && isLambdaValued(n->asgnValue().get()))
          names.record(fn, t->varName());
        break;
      }
      default:
        break;
    }
  });
}

// Finds the alias operations that exported library functions provide, under their bare name or
// behind a "__" prefix.
void collectStdExportedOps(Node* program, ShadowNames& names) {
  walkWithFunction(program, [&](Node* n, const std::string&) {
    if (n->kind() != nkFunctionDef || !n->exported() || !isLibrarySourcePath(n->srcFile)) return;
    const std::string& f = n->fnName();
    for (const auto& [key, value] : collectionOpAliases()) {
      (void)value;
      // For "std__sort" and the key "sort", the two characters at 9 - 4 - 2 = 3 are "__", so it
      // matches; "resort" has "re" there and does not. The length test comes first because the
      // subtraction would wrap on a shorter name.
      if (f == key || (f.size() >= key.size() + 2 && f.ends_with(key) &&
                       f.compare(f.size() - key.size() - 2, 2, "__") == 0))
        names.stdExportedOps.insert(key);
    }
  });
}

bool shadowsBuiltin(const std::string& name) {
  return isPosixBuiltinName(name) || isExtendedBuiltinName(name) || aliasValue(name);
}

void warnShadowingDefinitions(Node* program) {
  if (program->kind() != nkProgram) return;
  const NodeList items = program->items();
  for (const NodeRef& item : items) {
    if (!item || item->kind() != nkFunctionDef) continue;
    const Node& fn = *item;
    // An intentional override needs no warning, and a namespaced name, by path or by "__", does
    // not take the bare built-in name.
    if (fn.fnOverrideBuiltin() || !fn.fnNsRename().empty() ||
        fn.fnName().find("__") != std::string::npos)
      continue;
    if (!fn.srcFile.empty() && isLibrarySourcePath(fn.srcFile)) continue;
    const std::string& f = fn.fnName();
    if (!shadowsBuiltin(f)) continue;
    std::string msg = "function '" + f + "' shadows built-in '" + f +
                      "()'; add ':>override_builtin' to override intentionally or use 'builtins." +
                      f + "(...)' to call the built-in";
    auto& warnings = program->compileWarnings();
    // The same message on the same line is reported once, which keeps a repeated run from adding
    // it again.
    bool seen = std::any_of(warnings.begin(), warnings.end(), [&](const CompileWarning& w) {
      return w.msg == msg && w.line == fn.line;
    });
    if (seen) continue;
    // The first list takes a copy of the message and the second moves it, so this order matters.
    warnings.push_back(CompileWarning{msg, fn.line, fn.col});
    program->diagnostics().push_back(ProgramDiagnostic{std::move(msg), fn.line, fn.col, "warning"});
  }
}

constexpr std::string_view kBuiltinsPrefix = "builtins.";

// Tries the rules in order and stops at the first that fits; a call that fits none keeps its
// binding. The references write straight into the node.
void bindCall(Node* call, const std::string& fn, const ShadowNames& names, Dialect dialect) {
  std::string& name = call->callName();
  StrList& nsPath = call->nsPath();
  std::string& nsFunc = call->nsFunc();
  const bool prefixed = nsFunc.starts_with(kBuiltinsPrefix);
  // 1. Explicitly the built-in.
  if (prefixed || (nsPath.size() == 1 && nsPath[0] == "builtins")) {
    // Copied out before name and nsFunc are overwritten. A path of just "builtins" with an empty
    // nsFunc and the name "length" gives "length".
    std::string written =
        prefixed ? nsFunc.substr(kBuiltinsPrefix.size()) : (!nsFunc.empty() ? nsFunc : name);
    name = canonicalCollectionOp(written, dialect);
    call->callIsBuiltin() = true;
    nsPath.clear();
    // The path is gone now, so the prefix alone marks the call as explicit: a second run takes the
    // prefixed branch and reaches the same result.
    if (!prefixed) nsFunc = std::string(kBuiltinsPrefix) + written;
    return;
  }
  const bool plain = nsPath.empty();
  // 2. The user's override.
  if (plain && names.overrideFuncs.count(name)) {
    call->callIsBuiltin() = false;
    return;
  }
  // 3. A method spelling of a collection operation.
  if (isMethodSpelling(name)) {
    name = canonicalCollectionOp(name, dialect);
    call->callIsBuiltin() = true;
    return;
  }
  const bool isBuiltin = call->callIsBuiltin();
  const bool sugar = call->callFromMethodSugar();
  // Null for a qualified call, which keeps rules 4 and 5 to plain names.
  const std::string* alias = plain ? aliasValue(name) : nullptr;
  // 4. A collection operation the standard library exports.
  if (!isBuiltin && !sugar && alias && names.stdExportedOps.count(name) &&
      !names.overrideFuncs.count(name)) {
    // This rule must precede rule 5: the library's own definition puts the name in definedFuncs,
    // which would make rule 5 refuse it.
    name = *alias;
    call->callIsBuiltin() = true;
    return;
  }
  // 5. A collection operation no user name hides.
  if (!isBuiltin && !sugar && alias && !names.definedFuncs.count(name) &&
      !names.globalBoundNames.count(name) && !names.boundLocally(fn, name)) {
    name = *alias;
    call->callIsBuiltin() = true;
    return;
  }
  // 6. The byte view of a value, v.bytes().
  if (!isBuiltin && sugar && plain && name == "bytes" && call->callArgs().size() == 1 &&
      !names.hiddenByUser(fn, name)) {
    call->callIsBuiltin() = true;
    // The sole argument is the receiver v, so the node now reads as an ordinary call bytes(v).
    call->callFromMethodSugar() = false;
    return;
  }
  // 7. Option and Result methods.
  if (!isBuiltin && plain && isOptionResultMethod(name) && !names.hiddenByUser(fn, name))
    call->callIsBuiltin() = true;
}

}  // namespace

bool isLambdaValued(const Node* expr) {
  // Ternary chains are followed in a loop; only the first lambda matters.
  std::vector<const Node*> pending;
  if (expr) pending.push_back(expr);
  while (!pending.empty()) {
    const Node* n = pending.back();
    pending.pop_back();
    if (n->kind() == nkLambda) return true;
    if (n->kind() != nkTernary) continue;
    // The condition is not searched, since its value is never the result. Else goes on first so
    // that then is examined first.
    if (n->ternElse()) pending.push_back(n->ternElse().get());
    if (n->ternThen()) pending.push_back(n->ternThen().get());
  }
  return false;
}

bool isLibrarySourcePath(std::string_view path) {
  std::string p(path);
  std::replace(p.begin(), p.end(), '\\', '/');
  // Matches whole directory names: "std/a" and "/x/std/a" lie within std, "mystd/a" does not.
  auto within = [&p](std::string_view dir) {
    std::string head = std::string(dir) + "/";
    return p.starts_with(head) || p.find("/" + head) != std::string::npos;
  };
  // Tested first, so that "std/tests/a" does not count as library source.
  if (within("tests")) return false;
  return within("std") || within("stdlib") || within("contrib");
}

void checkBuiltinShadowing(Node* program, Dialect dialect) {
  if (!program || !isDorrikFamily(dialect)) return;
  ShadowNames names;
  collectNames(program, names);
  // In the other dialect of the family the set stays empty and rule 4 never applies.
  if (dialect == dlDorrik) collectStdExportedOps(program, names);
  warnShadowingDefinitions(program);
  walkWithFunction(program, [&](Node* n, const std::string& fn) {
    if (n->kind() == nkCall) bindCall(n, fn, names, dialect);
  });
}

}  // namespace ombrix
