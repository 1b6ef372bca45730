// Helpers of the namespace, attribute, test-block and library tests: parse a
// source, drop the predeclared Option/Result structs, list the namespace
// facts of a subtree (scoped names and qualified calls) in walk order, and
// run the tables of expected messages and references.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "frontend/parse/parse_entry.hpp"
#include "frontend/parse/parser.hpp"
#include "frontend/tree/ast_dump.hpp"
#include "frontend/tree/ast_walk.hpp"

namespace ombrix::nstest {

inline std::string joined(const StrList& path) {
  std::string out;
  for (const std::string& s : path) out += (out.empty() ? "" : ".") + s;
  return out;
}

// The program's items without the structs the dorrik type pre-scan adds.
inline NodeList userItems(const NodeRef& program) {
  NodeList out;
  for (const NodeRef& n : program->items()) {
    if (n->kind() == nkStructDef && n->line == 0 &&
        (n->structName() == "Some" || n->structName() == "None" || n->structName() == "Ok" ||
         n->structName() == "Err"))
      continue;
    out.push_back(n);
  }
  return out;
}

inline NodeRef parseProgramText(const std::string& src, Dialect d = dlDorrik,
                                bool testMode = false) {
  return parseSourceRaising(src, d, ".", testMode, "", false);
}

inline NodeList parseItems(const std::string& src, Dialect d = dlDorrik, bool testMode = false) {
  return userItems(parseProgramText(src, d, testMode));
}

// The message of the parse failure, or "ok".
inline std::string parseError(const std::string& src, Dialect d = dlDorrik, bool testMode = false) {
  ParseResult r = parseSource(src, d, ".", testMode, "", false);
  return r.ok ? "ok" : r.message;
}

// A source and the whole message its parse fails with.
struct ErrorCase {
  const char* src;
  const char* message;
  Dialect dialect = dlDorrik;
};

inline void expectParseErrors(std::initializer_list<ErrorCase> cases, bool testMode = false) {
  for (const ErrorCase& c : cases)
    EXPECT_EQ(parseError(c.src, c.dialect, testMode), c.message) << c.src;
}

// The items' dumps, joined by spaces.
inline std::string dumpItems(const NodeList& items) {
  std::string out;
  for (const NodeRef& n : items) out += (out.empty() ? "" : " ") + dumpAst(n);
  return out;
}

// Pre-order facts: "n" / "n@a.b" for variables, "a[]@a.b" for arrays (index,
// in, delete), "for(k@a.b in a[]@a.b)" for a for-in, "f()" / "a.b::f()" for
// calls.
inline std::vector<std::string> nsRefs(Node* root) {
  std::vector<std::string> out;
  auto scoped = [&](const std::string& name, const StrList& scope) {
    out.push_back(scope.empty() ? name : name + "@" + joined(scope));
  };
  walkPreOrder(root, [&](Node* n) {
    switch (n->kind()) {
      case nkVar:
        scoped(n->varName(), n->varNsScope());
        break;
      case nkIndex:
        scoped(n->idxArr() + "[]", n->idxNsScope());
        break;
      case nkIn:
        scoped(n->inArr() + "[]", n->inNsScope());
        break;
      case nkDelete:
        scoped(n->delArr() + "[]", n->delNsScope());
        break;
      case nkForIn: {
        auto text = [](const std::string& name, const StrList& scope) {
          return scope.empty() ? name : name + "@" + joined(scope);
        };
        out.push_back("for(" + text(n->fiVar(), n->fiVarNsScope()) + " in " +
                      text(n->fiArr() + "[]", n->fiArrNsScope()) + ")");
        break;
      }
      case nkCall:
        if (n->nsPath().empty())
          out.push_back(n->callName() + "()");
        else
          out.push_back(joined(n->nsPath()) + "::" + n->nsFunc() + "()");
        break;
      default:
        break;
    }
    return true;
  });
  return out;
}

inline std::string refsText(Node* root) {
  std::string out;
  for (const std::string& s : nsRefs(root)) out += (out.empty() ? "" : " ") + s;
  return out;
}

// The first top-level item that is the function `name`; nullptr when none.
inline Node* findFunction(const NodeList& items, const std::string& name) {
  for (const NodeRef& n : items)
    if (n->kind() == nkFunctionDef && n->fnName() == name) return n.get();
  return nullptr;
}

// A source, one of its functions, and the facts of that function's body.
struct RefsCase {
  const char* src;
  const char* fn;
  const char* refs;
};

inline void expectBodyRefs(std::initializer_list<RefsCase> cases) {
  for (const RefsCase& c : cases) {
    NodeList items = parseItems(c.src);
    Node* fn = findFunction(items, c.fn);
    ASSERT_NE(fn, nullptr) << c.src;
    EXPECT_EQ(refsText(fn->fnBody().get()), c.refs) << c.src;
  }
}

}  // namespace ombrix::nstest
