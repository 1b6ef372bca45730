// Compile-time fragment evaluation. A fragment runs in a throw-away
// interpreter in compile-time mode over a program of copies of the
// declarations it may call and one BEGIN rule holding it (so the analysis
// sees its names). Within a fold the analysed program of a repeated call is
// kept; no interpreter state ever survives from one run to the next.
#include "interp/comptime/comptime.hpp"

#include <atomic>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "frontend/analysis/analyzer.hpp"
#include "frontend/tree/ast_walk.hpp"
#include "frontend/tree/node_ctors.hpp"
#include "interp/tasks/hatch.hpp"
#include "runtime/collections/collection_box.hpp"
#include "runtime/collections/collections.hpp"
#include "runtime/system/capability.hpp"
#include "runtime/system/platform.hpp"
#include "runtime/value/awk_value.hpp"
#include "runtime/value/structs.hpp"
#include "runtime/value/value_number.hpp"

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
    case nkNamespaceActor:
      return true;
    default:
      return false;
  }
}

// `parse` is a built-in only at compile time; the parser leaves it a user
// call, so the fragment program (copies only) names it a built-in unless the
// program defines a function of that name.
void markParseBuiltin(Node* root) {
  walkPreOrder(root, [](Node* n) {
    if (n->kind() == nkCall && !n->callIsBuiltin() && n->callName() == "parse")
      n->callIsBuiltin() = true;
    return true;
  });
}

// A copy shares the unlisted references of its original (copyTree): the
// leaf and stackless facts of a copied function would name the original's
// nodes, so the copies decide them afresh.
void forgetCallCaches(Node* root) {
  walkPreOrder(root, [](Node* n) {
    // A copied call would still name the original's function; the fragment's
    // interpreter resolves it again among the copies.
    if (n->kind() == nkCall) n->callTarget() = nullptr;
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
  static constexpr std::string_view kNames[] = {"system", "pipe_safe",       "mmap",
                                                "kill",   "dk_sandbox_call", "dk_sandbox_spawn"};
  static constexpr std::string_view kPrefixes[] = {"dk_native_", "coproc_",    "dk_hatch_",
                                                   "dk_actor_",  "_tempfile_", "_db_"};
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
    case nkGetline:
      return "getline";
    case nkGetval:
      return "getval";
    case nkHatch:
      return "hatch";
    case nkCall:
      // Method sugar may leave a built-in's call unmarked: the name decides
      // unless the program defines a function of that name.
      if ((n->callIsBuiltin() || !fns.count(n->callName())) && isEffectfulBuiltin(n->callName()))
        return n->callName();
      return "";
    default:
      return "";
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

// Whether the fragment, or a function it can reach by name, reads what the
// program text does not fix (ENVIRON, files, commands, the clock, random
// seeds) or acts outside the program (prints, runs, hatches): a program
// image of the folded tree would replay none of it.
bool isOutsideBuiltin(std::string_view name) {
  static constexpr std::string_view kWords[] = {"file", "read", "dir",  "stat", "time", "env",
                                                "exec", "rand", "sock", "http", "open", "path"};
  if (isEffectfulBuiltin(name)) return true;
  for (std::string_view w : kWords)
    if (name.find(w) != std::string_view::npos) return true;
  return false;
}

bool reachesOutside(Node* fragment, const NodeList& decls) {
  std::unordered_map<std::string, Node*> fns;
  for (const NodeRef& d : decls)
    if (d && d->kind() == nkFunctionDef) fns.emplace(d->fnName(), d.get());
  std::unordered_set<const Node*> queued;
  std::vector<Node*> roots{fragment};
  bool found = false;
  auto reach = [&](const std::string& name) {
    auto it = fns.find(name);
    if (it != fns.end() && queued.insert(it->second).second) roots.push_back(it->second);
  };
  while (!roots.empty() && !found) {
    Node* root = roots.back();
    roots.pop_back();
    walkPreOrder(root, [&](Node* n) {
      switch (n->kind()) {
        case nkPrint:
        case nkPrintf:
        case nkGetline:
        case nkGetval:
        case nkHatch:
          found = true;
          break;
        case nkVar:
          found = found || n->varName() == "ENVIRON" || n->varName() == "PROCINFO";
          reach(n->varName());
          break;
        case nkIndex:
          found = found || n->idxArr() == "ENVIRON" || n->idxArr() == "PROCINFO";
          break;
        case nkIn:
          found = found || n->inArr() == "ENVIRON";
          break;
        case nkForIn:
          found = found || n->fiArr() == "ENVIRON";
          break;
        case nkCall:
          if ((n->callIsBuiltin() || !fns.count(n->callName())) && isOutsideBuiltin(n->callName()))
            found = true;
          if (!n->callIsBuiltin()) reach(n->callName());
          break;
        default:
          break;
      }
      return !found;
    });
  }
  return found;
}

std::atomic<bool> gComptimeReachedOutside{false};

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
    default:
      break;
  }
  AwkValue c = v;
  if (c.extKind == vekRegex) return !toStr(c).empty();
  if (!(c.flags & flagClassified)) classifyValue(c);
  if (c.flags & flagIsStr) return !toStr(c).empty();
  return toNum(c) != 0;
}

// ---- Fragment programs ----------------------------------------------------

// A fragment program ready to run: the declaration copies and the BEGIN rule
// holding the fragment, their analysis, and the analysed fragment.
struct Prepared {
  NodeRef program;
  // Shared with the workers the fragment hatches, which may outlive it.
  std::shared_ptr<AnalysisResult> analysis = std::make_shared<AnalysisResult>();
  NodeRef expr;
  // Whether each run fills ENVIRON up front; otherwise the interpreter looks
  // for ENVIRON outside quoted code itself (a walk of the whole program).
  bool fillEnviron = true;
};

// Whether anything under root, quoted code included, names ENVIRON (code
// that unquotes evaluate reads it too; only code of the fragment program can
// name it), and whether root is small, counting its nodes up to `small`.
// Filling the array is most of a small interpreter's start, while the
// interpreter's own search for ENVIRON walks the whole program: a kept
// program that is small and cannot name ENVIRON goes without both.
bool skipsEnviron(Node* root, size_t small) {
  size_t seen = 0;
  std::vector<Node*> stack{root};
  while (!stack.empty()) {
    if (++seen > small) return false;
    Node* n = stack.back();
    stack.pop_back();
    const std::string* name = nullptr;
    switch (n->kind()) {
      case nkVar:
        name = &n->varName();
        break;
      case nkIndex:
        name = &n->idxArr();
        break;
      case nkIn:
        name = &n->inArr();
        break;
      case nkDelete:
        name = &n->delArr();
        break;
      case nkForIn:
        if (n->fiVar() == "ENVIRON") return false;
        name = &n->fiArr();
        break;
      case nkQuote:
        if (n->quoteBody()) stack.push_back(n->quoteBody().get());
        break;
      default:
        break;
    }
    if (name && *name == "ENVIRON") return false;
    forEachChild(n, [&stack](Node* c) {
      if (c) stack.push_back(c);
    });
  }
  return true;
}

// Copies the declarations, adds the fragment's BEGIN rule and analyses the
// whole. Raises ComptimeError when the analysis records an error.
void prepare(Prepared& p, Node* program, Dialect dialect, Node* node, NodeRef fragment,
             const NodeList& decls, bool programDefinesParse) {
  // The analysis rewrites what it analyses: it works on copies, so the
  // program's own declarations are analysed once, later, as themselves.
  NodeList items;
  items.reserve(decls.size() + 1);
  for (const NodeRef& d : decls) items.push_back(copyTree(d.get()));
  for (const NodeRef& item : items) forgetCallCaches(item.get());
  NodeRef action = newBlock(NodeList{newExprStmt(std::move(fragment))}, node->line, node->col);
  items.push_back(
      newRule(newPatBegin(node->line, node->col, false), action, node->line, node->col));
  if (!programDefinesParse)
    for (const NodeRef& item : items) markParseBuiltin(item.get());
  p.program = newProgram(std::move(items));
  if (program) {
    p.program->declaredTraitNames() = program->declaredTraitNames();
    p.program->traitMethodsForValidation() = program->traitMethodsForValidation();
  }
  analyze(p.program.get(), dialect, *p.analysis);
  if (!p.analysis->errors.empty())
    throw newComptimeError("comptime fragment does not analyze: " + p.analysis->errors.front().msg,
                           node);
  // The analysis may have replaced the expression inside its statement.
  Node* expr = action->blkStmts().empty() ? nullptr : action->blkStmts()[0].get();
  if (expr && expr->kind() == nkExprStmt) expr = expr->esExpr().get();
  p.expr = NodeRef(expr);
}

// Evaluates the fragment in a throw-away interpreter: every run starts from
// a fresh state, whether the program is new or kept.
AwkValue evaluate(const Prepared& p, Dialect dialect, const FragmentPolicy& policy) {
  InterpRef in = newInterp(p.program, {}, dialect, false, *p.analysis, p.fillEnviron, true);
  // What the fragment hatches is built from the fragment program and this
  // analysis, never analysed again while the fragment runs.
  HatchSourceScope hatchSource(HatchSource{p.program, p.analysis});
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
  evalExpr(*in, p.expr.get(), out);
  return out;
}

// ---- Reuse within a fold ----------------------------------------------------

// A field of a key, length-prefixed so that no two field lists collide.
void keyField(std::string& key, std::string_view s) {
  key += std::to_string(s.size());
  key += ':';
  key += s;
}

void keyNumber(std::string& key, int64_t x) {
  key += std::to_string(x);
  key += ',';
}

// The header of a node as part of a key; false for headers a fold's own
// trees never carry (they are left to the uncached path). The position is
// not part of it: a kept program takes each call's positions (below).
bool keyHeader(std::string& key, const Node* n) {
  if (!n->typeParams.empty() || n->isTailCall || n->desugared) return false;
  keyField(key, n->srcFile);
  keyNumber(key, int64_t(n->overflowMode));
  key += n->noVectorize ? 'v' : '-';
  key += n->typeModeExplicit ? 't' : '-';
  return true;
}

// How an argument of a kept call is put into the kept program before a run.
enum ArgClass : uint8_t {
  acExact,   // equal in the key: nothing but the position to put in
  acNumber,  // a small integer of the key's sign: the value too
  acQuote,   // quoted code without unquotes: the body too
};

// Small integral literals in their plain decimal form stand for their
// class (sign and all): what the analysis decides for one it decides for
// every other, so only the value differs.
bool isClassLiteral(const Node* n) {
  double x = n->numVal();
  if (!(std::fabs(x) < 2147483648.0) || x != std::trunc(x)) return false;
  return n->numText() == numberLiteralText(x);
}

// The analysis looks into quoted code only for its unquotes, and without
// unquotes a quote's value is a copy of its body: quotes of that kind stand
// for each other.
bool hasUnquote(Node* body) {
  std::vector<Node*> stack;
  if (body) stack.push_back(body);
  while (!stack.empty()) {
    Node* n = stack.back();
    stack.pop_back();
    if (n->kind() == nkUnquote) return true;
    if (n->kind() == nkQuote && n->quoteBody()) stack.push_back(n->quoteBody().get());
    forEachChild(n, [&stack](Node* c) {
      if (c) stack.push_back(c);
    });
  }
  return false;
}

bool keyArg(std::string& key, Node* a, std::vector<uint8_t>& classes) {
  if (!a || !keyHeader(key, a)) return false;
  ArgClass c = acExact;
  switch (a->kind()) {
    case nkNumber:
      if (isClassLiteral(a)) {
        c = acNumber;
        key += a->numVal() < 0 ? "N-" : a->numVal() > 0 ? "N+" : "N0";
      } else {
        uint64_t bits;
        double x = a->numVal();
        std::memcpy(&bits, &x, sizeof bits);
        key += 'n';
        key += std::to_string(bits);
        keyField(key, a->numText());
      }
      break;
    case nkString:
      key += 's';
      keyField(key, a->strVal());
      break;
    case nkVar:
      if (!a->varNsScope().empty() || a->varSlot() != 0 || a->varFacts() != 0 ||
          a->varIntSlot() != 0 || a->letSlot() != 0)
        return false;
      key += 'v';
      key += a->nsPrivate() ? 'p' : '-';
      key += a->varIsFuncRef() ? 'f' : '-';
      key += a->varIsBuiltinScalar() ? 'b' : '-';
      key += a->varIsIntParam() ? 'i' : '-';
      keyField(key, a->varName());
      break;
    case nkQuote:
      if (!a->quoteBody() || hasUnquote(a->quoteBody().get())) return false;
      c = acQuote;
      key += a->quoteIsBlock() ? "QB" : "QE";
      break;
    default:
      return false;
  }
  classes.push_back(c);
  return true;
}

// The key of a fragment worth keeping: a plain call of a user function whose
// arguments are literals, variables or quoted code, as macro invocations
// are. Anything else gets no key and a program of its own.
bool simpleFragmentKey(Node* f, std::string& key, std::vector<uint8_t>& classes) {
  if (!f || f->kind() != nkCall || f->callIsBuiltin() || !f->callArgNames().empty() ||
      !f->callTypeArgs().empty() || !f->nsPath().empty() || !f->nsFunc().empty() ||
      f->callTarget() || f->callIsIntTarget() || f->callHasIntParams() ||
      !f->callIntParams().empty() || f->callFromMethodSugar())
    return false;
  if (!keyHeader(key, f)) return false;
  keyField(key, f->callName());
  keyNumber(key, f->complWidth());
  keyNumber(key, int64_t(f->callArgs().size()));
  for (const NodeRef& a : f->callArgs())
    if (!keyArg(key, a.get(), classes)) return false;
  return true;
}

}  // namespace

// A kept fragment program, valid for the declarations it was made from
// (compared by identity: the fold invalidates the cache when it changes
// any of them in place).
struct FragmentCache::Entry {
  std::string key;
  std::vector<const Node*> decls;
  // The declaration names the fragment may reach; an in-place change of
  // any other declaration leaves the kept program valid.
  std::unordered_set<std::string> reach;
  bool readOnly = false;
  std::unique_ptr<Prepared> prepared;
  Node* call = nullptr;          // the analysed call
  std::vector<uint8_t> classes;  // ArgClass per argument

  // Puts what the fragment's call has of its own into the kept program:
  // positions (messages name them), class literals and quoted bodies.
  void putCall(const Node* fragment) {
    call->line = fragment->line;
    call->col = fragment->col;
    const NodeList& from = fragment->callArgs();
    NodeList& to = call->callArgs();
    for (size_t i = 0; i < classes.size(); ++i) {
      Node* kept = to[i].get();
      const Node* now = from[i].get();
      kept->line = now->line;
      kept->col = now->col;
      if (classes[i] == acNumber) {
        kept->numVal() = now->numVal();
        kept->numText() = now->numText();
      } else if (classes[i] == acQuote) {
        kept->quoteBody() = now->quoteBody();  // read only: a quote copies its body
      }
    }
  }
};

namespace {

// Kept programs per fold: enough for a few macros recursing side by side;
// each holds copies of every declaration.
constexpr size_t kMaxKeptFragments = 8;
// Below this many nodes a walk costs less than filling ENVIRON.
constexpr size_t kSmallProgramNodes = 2000;

bool sameDecls(const std::vector<const Node*>& kept, const NodeList& decls) {
  if (kept.size() != decls.size()) return false;
  for (size_t i = 0; i < kept.size(); ++i)
    if (kept[i] != decls[i].get()) return false;
  return true;
}

FragmentCache::Entry* findEntry(FragmentCache& cache, const std::string& key, const NodeList& decls,
                                bool readOnly) {
  for (auto& e : cache.entries)
    if (e->key == key && e->readOnly == readOnly && sameDecls(e->decls, decls)) return e.get();
  return nullptr;
}

// Every name a tree could reach a declaration by: calls, function
// references, and strings (which may name a function); quoted code counts,
// since unquotes in it run.
void collectReachNames(const Node* root, std::vector<std::string>& names) {
  std::vector<const Node*> roots{root};
  while (!roots.empty()) {
    const Node* r = roots.back();
    roots.pop_back();
    walkPreOrder(r, [&](const Node* n) {
      switch (n->kind()) {
        case nkCall:
          names.push_back(n->callName());
          break;
        case nkVar:
          names.push_back(n->varName());
          break;
        case nkString:
          names.push_back(n->strVal());
          break;
        case nkMacroInvoke:
          names.push_back(n->miName());
          break;
        case nkQuote:
          if (n->quoteBody()) roots.push_back(n->quoteBody().get());
          break;
        default:
          break;
      }
      return true;
    });
  }
}

// The closure of declaration names that `fragment` may reach. Declarations
// without a name (types, traits, impls) and the operator dispatch functions,
// which the interpreter finds by name at run time, are always reached.
std::unordered_set<std::string> reachOf(const Node* fragment, const NodeList& decls) {
  std::unordered_map<std::string, const Node*> byName;
  std::vector<const Node*> pending{fragment};
  for (const NodeRef& d : decls) {
    std::string name = fragmentDeclName(d.get());
    if (name.empty() || name.rfind("__", 0) == 0)
      pending.push_back(d.get());
    else
      byName.emplace(std::move(name), d.get());
  }
  std::unordered_set<std::string> reach;
  std::vector<std::string> names;
  while (!pending.empty()) {
    const Node* n = pending.back();
    pending.pop_back();
    names.clear();
    collectReachNames(n, names);
    for (std::string& name : names) {
      auto found = byName.find(name);
      if (found == byName.end() || !reach.insert(name).second) continue;
      pending.push_back(found->second);
    }
  }
  return reach;
}

// Keeps a freshly prepared program when the analysis left its fragment the
// call it was, argument for argument; nil (and nothing kept) otherwise.
FragmentCache::Entry* keepEntry(FragmentCache& cache, std::string key, const NodeList& decls,
                                bool readOnly, const NodeList& args, std::vector<uint8_t> classes,
                                std::unique_ptr<Prepared>& prepared) {
  Node* call = prepared->expr.get();
  if (!call || call->kind() != nkCall || call->callArgs().size() != args.size()) return nullptr;
  for (size_t i = 0; i < args.size(); ++i) {
    Node* a = call->callArgs()[i].get();
    if (!a || a->kind() != args[i]->kind()) return nullptr;
  }
  auto e = std::make_unique<FragmentCache::Entry>();
  e->key = std::move(key);
  e->readOnly = readOnly;
  e->decls.reserve(decls.size());
  for (const NodeRef& d : decls) e->decls.push_back(d.get());
  e->call = call;
  e->reach = reachOf(call, decls);
  e->classes = std::move(classes);
  e->prepared = std::move(prepared);
  e->prepared->fillEnviron = !skipsEnviron(e->prepared->program.get(), kSmallProgramNodes);
  if (cache.entries.size() >= kMaxKeptFragments) cache.entries.erase(cache.entries.begin());
  cache.entries.push_back(std::move(e));
  return cache.entries.back().get();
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

bool isFragmentDeclKind(NodeKind k) noexcept { return isDeclKind(k); }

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

FragmentCache::FragmentCache() = default;
FragmentCache::~FragmentCache() = default;
void FragmentCache::invalidate(const Node* decl) noexcept {
  const std::string name = decl ? fragmentDeclName(decl) : std::string();
  // Unnamed and dispatch declarations are reached by every fragment.
  if (name.empty() || name.rfind("__", 0) == 0) {
    entries.clear();
    return;
  }
  std::erase_if(entries,
                [&name](const std::unique_ptr<Entry>& e) { return e->reach.count(name) != 0; });
}

AwkValue runFragment(Node* program, Dialect dialect, Node* node, const NodeList& extraItems,
                     const FragmentPolicy& policy, FragmentCache* cache) {
  NodeRef fragment = substituteTargetFields(fragmentExpr(node).get());
  std::unordered_set<std::string> seen;
  NodeList decls;
  collectDecls(extraItems, seen, decls);
  if (program) collectDecls(program->items(), seen, decls);
  if (!policy.readOnly && !gComptimeReachedOutside.load(std::memory_order_relaxed) &&
      reachesOutside(fragment.get(), decls))
    gComptimeReachedOutside.store(true, std::memory_order_relaxed);
  std::string key;
  std::vector<uint8_t> classes;
  const bool cacheable = cache && simpleFragmentKey(fragment.get(), key, classes);
  if (cacheable)
    if (FragmentCache::Entry* e = findEntry(*cache, key, decls, policy.readOnly)) {
      e->putCall(fragment.get());
      return evaluate(*e->prepared, dialect, policy);
    }
  if (policy.readOnly) refuseEffects(fragment.get(), decls);
  // A kept program must not share its fragment with the tree being folded.
  NodeList args;
  if (cacheable) {
    args = fragment->callArgs();
    fragment = copyTree(fragment.get());
  }
  auto prepared = std::make_unique<Prepared>();
  prepare(*prepared, program, dialect, node, std::move(fragment), decls, seen.count("parse") != 0);
  if (cacheable)
    if (FragmentCache::Entry* e = keepEntry(*cache, std::move(key), decls, policy.readOnly, args,
                                            std::move(classes), prepared))
      return evaluate(*e->prepared, dialect, policy);
  return evaluate(*prepared, dialect, policy);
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
            "comptime result is not materializable (a bytes buffer / callable has no literal form)",
            at);
      break;
    default:
      break;
  }
  return scalarLiteral(value, at);
}

bool evalWhenCond(Node* program, Dialect dialect, Node* cond, const NodeList& itemsSoFar,
                  const FragmentPolicy& policy, FragmentCache* cache) {
  NodeRef wrapped = newComptime(NodeRef(cond), false, cond->line, cond->col);
  return truthOf(runFragment(program, dialect, wrapped.get(), itemsSoFar, policy, cache));
}

bool comptimeReachedOutside() { return gComptimeReachedOutside.load(std::memory_order_relaxed); }

}  // namespace ombrix
