// Namespace name flattening: one pass over the tree before analysis, with
// the naming rule that stored images and compiled code depend on.
#include "frontend/modules/ns_mangle.hpp"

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

void flatten(std::string& name, StrList& scope, std::string_view mode) {
  if (scope.empty()) return;
  name = mangleNsName(scope, name, mode);
  scope.clear();
}

}  // namespace

void flattenNamespaceNames(Node* root, std::string_view mode) {
  walkPreOrder(root, [mode](Node* n) {
    switch (n->kind()) {
      case nkFunctionDef:
        flatten(n->fnName(), n->fnNsRename(), mode);
        break;
      case nkVar:
        flatten(n->varName(), n->varNsScope(), mode);
        break;
      case nkIndex:
        flatten(n->idxArr(), n->idxNsScope(), mode);
        break;
      case nkIn:
        flatten(n->inArr(), n->inNsScope(), mode);
        break;
      case nkDelete:
        flatten(n->delArr(), n->delNsScope(), mode);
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
        break;
    }
    return true;
  });
}

}  // namespace ombrix
