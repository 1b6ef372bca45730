// Namespace name flattening: one pass over the tree before analysis, with
// the naming rule that stored images and compiled code depend on.
#include "frontend/modules/ns_mangle.hpp"

#include <mutex>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "frontend/modules/namespace_qualify.hpp"
#include "frontend/tree/ast_walk.hpp"
#include "frontend/tree/node.hpp"

namespace ombrix {

std::string mangleNsName(const StrList& path, std::string_view name, std::string_view mode) {
  std::string out;
  if (mode == "flat") {
    for (const std::string& seg : path) {
      out += seg;
      out += "__";
    }
    out += name;
    return out;
  }
  unsigned h = 0;
  bool first = true;
  auto mix = [&h](unsigned char b) { h = (h * 31u + b) & 0xFFFFu; };
  for (const std::string& seg : path) {
    if (!first) mix('.');
    first = false;
    for (char c : seg) mix(static_cast<unsigned char>(c));
  }
  static const char kHex[] = "0123456789abcdef";
  out = path.empty() ? std::string() : path.back();
  out += "__h";
  for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(h >> shift) & 0xFu];
  out += "__";
  out += name;
  return out;
}

namespace {

bool isBuiltinsQualified(const Node* call) {
  return (call->nsPath().size() == 1 && call->nsPath()[0] == "builtins") ||
         call->nsFunc().starts_with("builtins.");
}

// Flat prefix ("stats__hc49f__") -> dotted path ("stats"), for messages.
using PathsByPrefix = std::unordered_map<std::string, std::string>;

// Process-wide: hatch workers report with the names their program's parse
// recorded. Never destroyed, so a report made while the process ends finds it.
struct WrittenPaths {
  std::mutex lock;
  PathsByPrefix byPrefix;
};

WrittenPaths& writtenPaths() {
  static WrittenPaths* paths = new WrittenPaths;
  return *paths;
}

void flatten(std::string& name, StrList& scope, std::string_view mode, PathsByPrefix& seen) {
  if (scope.empty()) return;
  std::string prefix = mangleNsName(scope, "", mode);
  if (!seen.count(prefix)) {
    std::string dotted;
    for (const std::string& seg : scope) dotted += (dotted.empty() ? "" : ".") + seg;
    seen.emplace(prefix, std::move(dotted));
  }
  name = prefix + name;
  scope.clear();
}

bool isHex4(std::string_view s) {
  if (s.size() != 4) return false;
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

// Inside a namespace, `q(1)` calls the function q when there is one, and
// otherwise the value of q, which the body's qualification gave the
// namespace's scope. The call names that variable directly, keeping the
// written name for messages; names local to the body stay as written.
struct NsValueCalls {
  std::unordered_set<std::string> plainFns;
  std::set<std::pair<StrList, std::string>> nsVars;
};

void collectNsValueCalls(Node* root, NsValueCalls& out) {
  walkPreOrder(root, [&out](Node* n) {
    if (n->kind() == nkFunctionDef && n->fnNsRename().empty()) out.plainFns.insert(n->fnName());
    if (n->kind() == nkExternDef) out.plainFns.insert(n->extAwkName());
    forEachReferenceScope(n, [&out](std::string& name, StrList& scope) {
      if (!scope.empty()) out.nsVars.emplace(scope, name);
    });
    return true;
  });
}

void bindNsValueCalls(Node* body, const StrList& path, ParserNameSet locals,
                      const NsValueCalls& known, std::string_view mode) {
  if (!body || path.empty()) return;
  collectDeclaredNames(body, locals);
  walkPreOrder(body, [&locals](Node* n) {
    if (n->kind() == nkLambda) locals.insert(n->lamParams().begin(), n->lamParams().end());
    return true;
  });
  walkPreOrder(body, [&](Node* n) {
    if (n->kind() != nkCall || n->callIsBuiltin() || !n->nsPath().empty() || !n->nsFunc().empty())
      return true;
    const std::string& name = n->callName();
    if (name.empty() || locals.count(name) || known.plainFns.count(name) ||
        !known.nsVars.count({path, name}))
      return true;
    n->nsFunc() = name;
    n->callName() = mangleNsName(path, name, mode);
    return true;
  });
}

void bindAllNsValueCalls(Node* root, std::string_view mode) {
  NsValueCalls known;
  collectNsValueCalls(root, known);
  if (known.nsVars.empty()) return;
  walkPreOrder(root, [&](Node* n) {
    if (n->kind() == nkFunctionDef && !n->fnNsRename().empty()) {
      const StrList& params = n->fnParams();
      bindNsValueCalls(n->fnBody().get(), n->fnNsRename(),
                       ParserNameSet(params.begin(), params.end()), known, mode);
      return false;
    }
    if (n->kind() == nkRule && !n->ruleNsOrigin().empty()) {
      ParserNameSet locals;
      Node* pattern = n->rulePattern().get();
      if (pattern && pattern->kind() == nkPatHatch)
        locals.insert(pattern->hatchParams().begin(), pattern->hatchParams().end());
      bindNsValueCalls(n->ruleAction().get(), n->ruleNsOrigin(), std::move(locals), known, mode);
      return false;
    }
    return true;
  });
}

}  // namespace

std::string writtenNsName(std::string_view name) {
  {
    WrittenPaths& paths = writtenPaths();
    std::lock_guard<std::mutex> hold(paths.lock);
    // The longest recorded prefix wins: "a__b__f" is a.b.f, not a.b__f.
    for (size_t at = name.rfind("__"); at != std::string_view::npos && at > 0;
         at = name.rfind("__", at - 1)) {
      if (at + 2 >= name.size()) continue;
      auto it = paths.byPrefix.find(std::string(name.substr(0, at + 2)));
      if (it != paths.byPrefix.end()) return it->second + "." + std::string(name.substr(at + 2));
    }
  }
  // A hashed name this process did not flatten: its last segment is all it
  // keeps of the path.
  const size_t h = name.find("__h");
  if (h != std::string_view::npos && h > 0 && name.size() > h + 9 &&
      isHex4(name.substr(h + 3, 4)) && name.substr(h + 7, 2) == "__")
    return std::string(name.substr(0, h)) + "." + std::string(name.substr(h + 9));
  return std::string(name);
}

void flattenNamespaceNames(Node* root, std::string_view mode) {
  bindAllNsValueCalls(root, mode);
  PathsByPrefix seen;
  walkPreOrder(root, [mode, &seen](Node* n) {
    switch (n->kind()) {
      case nkFunctionDef:
        flatten(n->fnName(), n->fnNsRename(), mode, seen);
        break;
      case nkCall:
        // `builtins.f` names a built-in, which the call binding resolves.
        if (n->callName().empty() && !n->nsPath().empty() && !n->nsFunc().empty() &&
            !isBuiltinsQualified(n)) {
          n->callName() = mangleNsName(n->nsPath(), n->nsFunc(), mode);
          // The written name stays for messages ("m.f"); the path goes, so
          // every later stage sees a plain call.
          std::string written;
          for (const std::string& seg : n->nsPath()) written += seg + ".";
          n->nsFunc() = written + n->nsFunc();
          n->nsPath().clear();
        }
        break;
      default:
        forEachReferenceScope(
            n, [&](std::string& name, StrList& scope) { flatten(name, scope, mode, seen); });
        break;
    }
    return true;
  });
  if (seen.empty()) return;
  WrittenPaths& paths = writtenPaths();
  std::lock_guard<std::mutex> hold(paths.lock);
  for (auto& [prefix, dotted] : seen) paths.byPrefix.try_emplace(prefix, std::move(dotted));
}

}  // namespace ombrix
