// The canonical text of a subtree follows forEachChild's order exactly and is
// built with an explicit stack, so a long expression chain costs no native
// stack; the digest is the runtime's SHA-256.
#include "tools/cqa/cqa_fingerprint.hpp"

#include <charconv>
#include <cstdint>
#include <vector>

#include "frontend/tree/ast_walk.hpp"
#include "runtime/crypto/sha256.hpp"

namespace ombrix {

namespace {

// Writes a syntax subtree as text and hashes it with the rule id in front. Nodes are entered depth
// first: each writes an opening parenthesis, its kind name and its attributes, and the closing
// parenthesis follows the text of its children. Variable and array names pass through the
// normaliser first, so a generated counter that shifts leaves the text alone. A change to what is
// written here, even one space, changes the digests, and fingerprints stored earlier no longer
// match.
void appendJoined(std::string& out, const StrList& names, bool normalize) {
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i) out += ',';
    out += normalize ? normalizeGeneratedName(names[i]) : names[i];
  }
}

// The node's own text wins when it has one, so two spellings of one value stay different.
// Otherwise to_chars writes the shortest digits that read back as the same value: 3 gives "3" and
// then "3.0", while 1e+22, inf and nan contain an e or an n and stay as they are.
void appendNumber(std::string& out, const Node* n) {
  if (!n->numText().empty()) {
    out += n->numText();
    return;
  }
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, n->numVal());
  std::string_view text(buf, static_cast<std::size_t>(r.ptr - buf));
  out += text;
  // Integral values read as floating: 1.0, never 1.
  if (text.find_first_of(".eEn") == std::string_view::npos) out += ".0";
}

void appendAttributes(std::string& out, const Node* n) {
  switch (n->kind()) {
    case nkFunctionDef: {
      // The function's name and parameters go in without normalising, so renaming either gives the
      // definition a new fingerprint.
      out += " name=" + n->fnName();
      out += n->exported() ? " exp=true" : " exp=false";
      out += " params=(";
      appendJoined(out, n->fnParams(), false);
      out += ')';
      if (!n->fnParamModes().empty()) {
        out += " modes=(";
        for (std::size_t i = 0; i < n->fnParamModes().size(); ++i) {
          if (i) out += ',';
          out += paramModeName(n->fnParamModes()[i]);
        }
        out += ')';
      }
      if (n->fnRetType()) out += " ret=" + canonicalTypeText(n->fnRetType().get());
      break;
    }
    case nkRule:
      if (!n->ruleName().empty()) out += " name=" + n->ruleName();
      break;
    case nkLet:
    case nkLocal:
    case nkStatic:
      out += " decl=" + normalizeGeneratedName(n->declName());
      if (n->declType()) out += ":" + canonicalTypeText(n->declType().get());
      break;
    case nkForIn:
      out += ' ' + normalizeGeneratedName(n->fiVar()) + " in " + normalizeGeneratedName(n->fiArr());
      break;
    case nkDelete:
      out += ' ' + normalizeGeneratedName(n->delArr());
      break;
    case nkVar:
      out += ' ' + normalizeGeneratedName(n->varName());
      break;
    case nkIndex:
      out += ' ' + normalizeGeneratedName(n->idxArr());
      break;
    case nkSelect:
      for (const SelectGuard& g : n->selGuards()) {
        out += " (guard ";
        out += selectGuardKindName(g.sgKind);
        out += ' ';
        out += g.sgBind;
        out += ')';
      }
      break;
    case nkNumber:
      out += ' ';
      appendNumber(out, n);
      break;
    case nkString:
      out += " \"";
      // Escaping keeps a quote inside the value apart from the closing one, so different strings
      // cannot run together with the text that follows.
      for (char c : n->strVal()) {
        if (c == '\\')
          out += "\\\\";
        else if (c == '"')
          out += "\\\"";
        else
          out += c;
      }
      out += '"';
      break;
    case nkRegex:
      out += " /" + n->reText() + "/";
      break;
    case nkBinary:
      out += ' ';
      out += binOpSymbol(n->binOp());
      break;
    case nkUnary:
      out += ' ';
      out += unOpSymbol(n->unOp());
      break;
    case nkAssign:
      out += ' ';
      out += assignOpSymbol(n->asgnOp());
      break;
    case nkCall:
      out += ' ' + n->callName();
      break;
    case nkFieldAccess:
      out += " ." + n->faField();
      break;
    default:
      break;
  }
}

struct Frame {
  std::vector<const Node*> children;
  std::size_t next = 0;
};

}  // namespace

std::string normalizeGeneratedName(std::string_view name) {
  constexpr std::string_view kPrefix = "__ombrix_";
  // Only a nonempty run of digits after the last underscore is cut, and that underscore must lie
  // beyond the prefix. So "__ombrix_12" stays whole, because its last underscore is the prefix's
  // own, and "__ombrix_hit_1b" stays because of the b.
  if (name.substr(0, kPrefix.size()) != kPrefix) return std::string(name);
  std::size_t u = name.rfind('_');
  if (u == std::string_view::npos || u < kPrefix.size() || u + 1 == name.size())
    return std::string(name);
  for (std::size_t i = u + 1; i < name.size(); ++i)
    if (name[i] < '0' || name[i] > '9') return std::string(name);
  return std::string(name.substr(0, u));
}

std::string canonicalTypeText(const TypeExpr* type) {
  // A missing type reads the same as one named dyn without parameters. Parameters are written
  // recursively, as in "A[B,C[D]]".
  if (!type) return "dyn";
  std::string out = type->name;
  if (!type->params.empty()) {
    out += '[';
    for (std::size_t i = 0; i < type->params.size(); ++i) {
      if (i) out += ',';
      out += canonicalTypeText(type->params[i].get());
    }
    out += ']';
  }
  return out;
}

std::string canonicalNodeText(const Node* node) {
  std::string out;
  std::vector<Frame> stack;
  auto enter = [&](const Node* n) {
    // A null node still leaves a mark, so a null root has a text and a fingerprint too.
    if (!n) {
      out += "nil";
      return;
    }
    out += '(';
    out += nodeKindName(n->kind());
    appendAttributes(out, n);
    Frame f;
    forEachChild(n, [&f](const Node* c) { f.children.push_back(c); });
    // A node without children is closed at once and never gets a frame. A frame on the stack
    // therefore stands for a node whose parenthesis is still open.
    if (f.children.empty()) {
      out += ')';
      return;
    }
    stack.push_back(std::move(f));
  };
  enter(node);
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next == top.children.size()) {
      out += ')';
      stack.pop_back();
      continue;
    }
    out += ' ';
    const Node* child = top.children[top.next++];
    enter(child);  // may grow the stack: `top` is not used after this
  }
  return out;
}

std::string cqaFingerprint(std::string_view ruleId, const Node* node) {
  std::string text(ruleId);
  // The rule id is part of the hashed text, so two rules that flag the same subtree get different
  // fingerprints.
  text += "||";
  text += canonicalNodeText(node);
  return sha256Hex(text);
}

}  // namespace ombrix
