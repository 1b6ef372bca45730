// Compile-time fragment evaluation. Each fragment gets a program of its own
// (copies of the declarations it may call and one BEGIN rule holding it, so
// the analysis sees its names), a fresh analysis and a throw-away interpreter
// in compile-time mode; nothing survives from one fragment to the next.
#include "interp/comptime.hpp"

#include <charconv>
#include <cmath>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "frontend/analyzer.hpp"
#include "frontend/ast_walk.hpp"
#include "frontend/node_ctors.hpp"
#include "runtime/awk_value.hpp"
#include "runtime/capability.hpp"
#include "runtime/collection_box.hpp"
#include "runtime/collections.hpp"
#include "runtime/platform.hpp"
#include "runtime/structs.hpp"
#include "runtime/value_number.hpp"

namespace ombrix {

// From the parse entry header, which cannot be included beside the analysis
// record (both define NameSet).
NodeRef parseSnippetBlock(std::string_view text, Dialect dialect);

namespace {

// The dialect `parse` uses inside the fragment being evaluated.
thread_local Dialect tSnippetDialect = dlDorrik;

NodeRef ctParseSnippet(RtObject*, std::string_view text) {
  return parseSnippetBlock(text, tSnippetDialect);
}

bool isDeclKind(NodeKind k) {
  switch (k) {
    case nkFunctionDef:
    case nkExternDef:
    case nkStructDef:
    case nkEnumDef:
    case nkTraitDef:
    case nkImplDef:
    case nkNamespaceActor: return true;
    default: return false;
  }
}

// `parse` is a built-in only at compile time; the parser leaves it a user
// call, so the fragment program (copies only) names it a built-in unless the
// program defines a function of that name.
void markParseBuiltin(Node* root) {
  walkPreOrder(root, [](Node* n) {
    if (n->kind() == nkCall && !n->callIsBuiltin() && n->callName() == "parse") n->callIsBuiltin() = true;
    return true;
  });
}

// A copy shares the unlisted references of its original (copyTree): the
// leaf and stackless facts of a copied function would name the original's
// nodes, so the copies decide them afresh.
void forgetCallCaches(Node* root) {
  walkPreOrder(root, [](Node* n) {
    if (n->kind() == nkFunctionDef) {
      n->fnLeafFast() = 0;
      n->fnLeafExpr() = NodeRef();
      n->fnStacklessAnalyzed() = false;
      n->fnStacklessEligible() = false;
      n->fnStacklessSelfCall() = NodeRef();
    }
    return true;
  });
}

// ---- Read-only runs: effects refused before the fragment starts ----------

// Built-ins that reach outside the program: commands, files, descriptors,
// the network, processes, the OS, temporary files, the database.
bool isEffectfulBuiltin(std::string_view name) {
  static constexpr std::string_view kNames[] = {"system", "pipe_safe", "mmap", "kill",
                                                "dk_sandbox_call", "dk_sandbox_spawn"};
  static constexpr std::string_view kPrefixes[] = {
      "dk_native_", "coproc_", "dk_hatch_", "dk_actor_", "_tempfile_", "_db_"};
  for (std::string_view n : kNames)
    if (name == n) return true;
  for (std::string_view p : kPrefixes)
    if (name.substr(0, p.size()) == p) return true;
  return false;
}

// The effect the node itself has, or "" when it has none.
std::string effectOf(const Node* n, const std::unordered_map<std::string, Node*>& fns) {
  switch (n->kind()) {
    case nkPrint:
      return n->prRedirect() != rkNone ? "print with a redirection" : "";
    case nkPrintf:
      return n->pfRedirect() != rkNone ? "printf with a redirection" : "";
    case nkGetline: return "getline";
    case nkGetval: return "getval";
    case nkHatch: return "hatch";
    case nkCall:
      // Method sugar may leave a built-in's call unmarked: the name decides
      // unless the program defines a function of that name.
      if ((n->callIsBuiltin() || !fns.count(n->callName())) && isEffectfulBuiltin(n->callName()))
        return n->callName();
      return "";
    default: return "";
  }
}

// Walks the fragment and every function it can reach by name; the first
// effect met is refused.
void refuseEffects(Node* fragment, const NodeList& decls) {
  std::unordered_map<std::string, Node*> fns;
  for (const NodeRef& d : decls)
    if (d && d->kind() == nkFunctionDef) fns.emplace(d->fnName(), d.get());
  std::unordered_set<const Node*> queued;
  std::vector<Node*> roots{fragment};
  auto reach = [&](const std::string& name) {
    auto it = fns.find(name);
    if (it != fns.end() && queued.insert(it->second).second) roots.push_back(it->second);
  };
  while (!roots.empty()) {
    Node* root = roots.back();
    roots.pop_back();
    walkPreOrder(root, [&](Node* n) {
      std::string what = effectOf(n, fns);
      if (!what.empty())
        throw newComptimeError("'" + what +
                                   "' is refused: compile-time code runs without capabilities "
                                   "when a program is only checked (--lint, --fix, --doc, "
                                   "--format, --highlight)",
                               n);
      if (n->kind() == nkCall && !n->callIsBuiltin()) reach(n->callName());
      if (n->kind() == nkVar) reach(n->varName());  // function values by name
      return true;
    });
  }
}

// No capability while a read-only fragment runs: whatever the static check
// could not see is refused by the services themselves.
struct NoCapabilityScope {
  bool active;
  explicit NoCapabilityScope(bool on) : active(on) {
    if (active) capabilityScopePush(0);
  }
  ~NoCapabilityScope() {
    if (active) capabilityScopePop();
  }
};

// ---- Materialising values -------------------------------------------------

NodeRef scalarLiteral(const AwkValue& value, const Node* at) {
  AwkValue c = value;
  bool isString;
  if (c.extKind == vekRegex) {
    isString = true;
  } else {
    if (!(c.flags & flagClassified)) classifyValue(c);
    isString = (c.flags & flagIsStr) != 0;
  }
  if (isString) return newString(toStr(c).view(), at->line, at->col);
  double x = (c.flags & flagNumValid) ? c.numVal : toNum(c);
  return newNumber(x, numberLiteralText(x), at->line, at->col);
}

NodeRef collectionLiteral(DorrikinCollection* coll, const Node* at);

NodeRef elementLiteral(const CollectionVal& cv, const Node* at) {
  if (cv.kind == cvkCollection && cv.collVal) return collectionLiteral(cv.collVal.get(), at);
  return materialize(cv.scalarVal, at);
}

NodeRef collectionLiteral(DorrikinCollection* coll, const Node* at) {
  NodeRef lit = newNode(nkCollectionLit);
  lit->line = at->line;
  lit->col = at->col;
  lit->collKind() = coll->kind;
  if (coll->kind == ckDict) {
    ensureDictDataSynced(coll);
    for (const auto& entry : coll->dict().dictData) {
      lit->collKeys().push_back(newString(entry.key.view(), at->line, at->col));
      lit->collValues().push_back(elementLiteral(entry.value, at));
    }
    return lit;
  }
  AwkValue v = newAwkValue(coll);
  ElementSeq seq = elementSequence(v);
  for (size_t i = 0; i < seq.size(); ++i) lit->collElements().push_back(elementLiteral(seq[i], at));
  return lit;
}

NodeRef structLiteral(const DorrikinStruct* st, const Node* at) {
  NodeList args;
  for (size_t i = 0; i < st->fieldNames.size(); ++i) {
    bool present = i < st->fieldPresent.size() && st->fieldPresent[i];
    AwkValue f = present ? getStructField(st, st->fieldNames[i].view()) : newAwkValueUninit();
    args.push_back(materialize(f, at));
  }
  return newCall(st->name.view(), std::move(args), false, at->line, at->col);
}

// The fragment as an expression: a block becomes an immediately invoked
// lambda, so it yields the value of its `return`.
NodeRef fragmentExpr(Node* node) {
  Node* body = node->comptimeBody().get();
  if (!node->comptimeIsBlock()) return node->comptimeBody();
  if (!body || body->kind() != nkBlock) throw newComptimeError("malformed comptime block", node);
  NodeRef lambda = newLambda({}, {}, node->comptimeBody(), node->line, node->col);
  return newInvoke(std::move(lambda), {}, node->line, node->col);
}

bool truthOf(const AwkValue& v) {
  switch (v.extKind) {
    case vekCollection:
    case vekStruct:
    case vekCallable:
    case vekBytes:
      if (v.extRef) return false;
      break;
    default: break;
  }
  AwkValue c = v;
  if (c.extKind == vekRegex) return !toStr(c).empty();
  if (!(c.flags & flagClassified)) classifyValue(c);
  if (c.flags & flagIsStr) return !toStr(c).empty();
  return toNum(c) != 0;
}

}  // namespace

ComptimeError newComptimeError(std::string_view message, const Node* at) {
  std::string m(message);
  m += " (comptime at line " + std::to_string(at->line) + ", col " + std::to_string(at->col) + ")";
  return ComptimeError(m, at->line, at->col);
}

std::string numberLiteralText(double x) {
  if (std::isnan(x)) return "nan";
  if (std::isinf(x)) return x < 0 ? "-inf" : "inf";
  char buf[64];
  std::to_chars_result r;
  if (x == std::trunc(x) && std::fabs(x) < 1e15)
    r = std::to_chars(buf, buf + sizeof buf, int64_t(x));
  else
    r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::general);  // shortest round trip
  return std::string(buf, r.ptr);
}

std::string hostTargetField(std::string_view field, const Node* at) {
  struct Row {
    std::string_view field;
    const char* (*value)();
  };
  static const Row kRows[] = {
      {"os", [] { return hostOsName(); }},
      {"arch", [] { return hostArchName(); }},
      {"shell", [] { return "sh"; }},
      {"lowering", [] { return "native"; }},
  };
  for (const Row& r : kRows)
    if (r.field == field) return r.value();
  throw newComptimeError("unknown comptime `target` field '" + std::string(field) +
                             "' (known: os, arch, shell, lowering)",
                         at);
}

NodeRef substituteTargetFields(Node* node) {
  if (!node) return nullptr;
  auto isTargetField = [](const Node* n) {
    const Node* t = n->kind() == nkFieldAccess ? n->faTarget().get() : nullptr;
    return t && t->kind() == nkVar && t->varName() == "target";
  };
  auto literalOf = [](const Node* fa) {
    return newString(hostTargetField(fa->faField(), fa), fa->line, fa->col);
  };
  if (isTargetField(node)) return literalOf(node);
  // Iterative: parents replace their target-field children in place.
  std::vector<Node*> stack{node};
  while (!stack.empty()) {
    Node* n = stack.back();
    stack.pop_back();
    mapChildren(n, [&](Node* c) -> NodeRef {
      if (isTargetField(c)) return literalOf(c);
      stack.push_back(c);
      return NodeRef(c);
    });
  }
  return NodeRef(node);
}

std::string fragmentDeclName(const Node* item) {
  if (item->kind() == nkFunctionDef) return item->fnName();
  if (item->kind() == nkExternDef) return item->extAwkName();
  return std::string();
}

void collectDecls(const NodeList& items, std::unordered_set<std::string>& seen, NodeList& out) {
  for (const NodeRef& item : items) {
    if (!item) continue;
    if (item->kind() == nkCompileIf) {
      if (item->compileIsWhen())
        for (const NodeList& body : item->compileBodies()) collectDecls(body, seen, out);
      continue;
    }
    if (!isDeclKind(item->kind())) continue;
    std::string key = fragmentDeclName(item.get());
    if (!key.empty() && !seen.insert(key).second) continue;
    out.push_back(item);
  }
}

AwkValue runFragment(Node* program, Dialect dialect, Node* node, const NodeList& extraItems,
                     const FragmentPolicy& policy) {
  NodeRef fragment = substituteTargetFields(fragmentExpr(node).get());
  std::unordered_set<std::string> seen;
  NodeList decls;
  collectDecls(extraItems, seen, decls);
  if (program) collectDecls(program->items(), seen, decls);
  if (policy.readOnly) refuseEffects(fragment.get(), decls);
  // The analysis rewrites what it analyses: it works on copies, so the
  // program's own declarations are analysed once, later, as themselves.
  NodeList items;
  items.reserve(decls.size() + 1);
  for (const NodeRef& d : decls) items.push_back(copyTree(d.get()));
  for (const NodeRef& item : items) forgetCallCaches(item.get());
  NodeRef action = newBlock(NodeList{newExprStmt(fragment)}, node->line, node->col);
  items.push_back(newRule(newPatBegin(node->line, node->col, false), action, node->line, node->col));
  if (seen.count("parse") == 0)
    for (const NodeRef& item : items) markParseBuiltin(item.get());
  NodeRef fragProgram = newProgram(std::move(items));
  // A call's cached target in a copied recursive function points back at
  // its function: cut those links when the fragment is done, or every such
  // fragment would leak its copies.
  struct CutCallTargets {
    Node* root;
    ~CutCallTargets() {
      walkPreOrder(root, [](Node* n) {
        if (n->kind() == nkCall && n->callTarget()) n->callTarget() = NodeRef();
        return true;
      });
    }
  } cutTargets{fragProgram.get()};
  if (program) {
    fragProgram->declaredTraitNames() = program->declaredTraitNames();
    fragProgram->traitMethodsForValidation() = program->traitMethodsForValidation();
  }
  AnalysisResult analysis;
  analyze(fragProgram.get(), dialect, analysis);
  if (!analysis.errors.empty())
    throw newComptimeError("comptime fragment does not analyze: " + analysis.errors.front().msg, node);
  // The analysis may have replaced the expression inside its statement.
  Node* expr = action->blkStmts().empty() ? nullptr : action->blkStmts()[0].get();
  if (expr && expr->kind() == nkExprStmt) expr = expr->esExpr().get();
  InterpRef in = newInterp(fragProgram, {}, dialect, false, analysis, true);
  in->comptimeMode = true;
  in->ctParseHook.fn = ctParseSnippet;
  Dialect savedDialect = tSnippetDialect;
  tSnippetDialect = dialect;
  struct Restore {
    Dialect d;
    ~Restore() { tSnippetDialect = d; }
  } restore{savedDialect};
  NoCapabilityScope noCaps(policy.readOnly);
  AwkValue out;
  evalExpr(*in, expr, out);
  return out;
}

NodeRef materialize(const AwkValue& value, const Node* at) {
  switch (value.extKind) {
    case vekStruct:
      if (const DorrikinStruct* st = value.extRef ? structOfValue(value) : nullptr)
        return structLiteral(st, at);
      break;
    case vekCollection:
      if (DorrikinCollection* c = heldCollection(value)) return collectionLiteral(c, at);
      break;
    case vekBytes:
    case vekCallable:
      if (value.extRef)
        throw newComptimeError(
            "comptime result is not materializable (a bytes buffer / callable has no literal form)", at);
      break;
    default: break;
  }
  return scalarLiteral(value, at);
}

bool evalWhenCond(Node* program, Dialect dialect, Node* cond, const NodeList& itemsSoFar,
                  const FragmentPolicy& policy) {
  NodeRef wrapped = newComptime(NodeRef(cond), false, cond->line, cond->col);
  return truthOf(runFragment(program, dialect, wrapped.get(), itemsSoFar, policy));
}

}  // namespace ombrix
