// The walk keeps its own work stack: a statement list is a job that hands
// out its items one at a time, so that directives run in source order (a
// macro defined after a statement is not visible inside it) and deep
// expression chains cost no native stack. A pragma inside a `when` body
// stays inside that body, taken or not.
#include "frontend/checks/directive_expand.hpp"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

#include "frontend/checks/call_rewrite.hpp"
#include "frontend/checks/exhaustive_check.hpp"
#include "frontend/checks/ns_visibility.hpp"
#include "frontend/checks/strict_typing.hpp"
#include "frontend/tree/ast_walk.hpp"

namespace ombrix {

namespace {

struct MacroEntry {
  std::string value;
  bool isConst = false;
};

// The default stands in only for a missing key; a key set to the empty string yields the empty
// string.
std::string valueOr(const PragmaTable& t, std::string_view key, std::string_view dflt) {
  auto it = t.find(key);
  return it == t.end() ? std::string(dflt) : it->second;
}

bool isDirectiveKind(NodeKind k) {
  return k == nkMacroDef || k == nkMacroUndef || k == nkCompileIf || k == nkMacroError ||
         k == nkMacroRequireEnv || k == nkMacroDnl || k == nkMacroPragma || k == nkTypeExhaustive;
}

// Kinds whose own no-vectorise mark, set before the walk arrives, spreads to everything beneath
// them.
bool isScopeKind(NodeKind k) {
  return k == nkFunctionDef || k == nkBlock || k == nkWhile || k == nkDoWhile || k == nkForC ||
         k == nkForIn;
}

// One statement list being expanded: its remaining items, the output and
// the pragma table in force for it.
struct ListJob {
  NodeList* list = nullptr;
  // A copy of the list, because chosen `:>if` branches are spliced into it while it is being read.
  NodeList items;
  size_t next = 0;
  NodeList out;
  // May point into this same object, so a job must not move once started; it is held on the heap
  // for that reason.
  PragmaTable* table = nullptr;  // the program's, or `own`
  PragmaTable own;
  bool forceNoVec = false;
};

// When `job` is set, the other fields are unused: the job carries its own table and flag.
struct WorkItem {
  Node* node = nullptr;    // a node to visit, or
  ListJob* job = nullptr;  // a list to continue
  const PragmaTable* table = nullptr;
  bool forceNoVec = false;
};

class Expander {
 public:
  Expander(PragmaTable& program, const StructTypes& structs, std::string& error)
      : program_(program), structs_(structs), err_(error) {}

  // Records the branch each `:>if` chain of `file` takes, by its position.
  void recordChoices(WhenChoices& choices, std::string_view file, Dialect dialect) {
    // Only the address and a view are kept, so `choices` and the file name must outlive the run.
    // Call this before `run`.
    choices_ = &choices;
    file_ = file;
    dialect_ = dialect;
  }

  // An error text that is already set on entry makes this return false without visiting anything.
  bool run(Node* root) {
    stack_.push_back({root, nullptr, &program_, false});
    while (!stack_.empty() && err_.empty()) {
      // Copied out before the pop, since the visit pushes onto the same vector and may reallocate
      // it.
      WorkItem w = stack_.back();
      stack_.pop_back();
      if (w.job ? !stepList(*w.job) : !visit(w.node, *w.table, w.forceNoVec)) break;
    }
    return err_.empty();
  }

 private:
  PragmaTable& program_;
  const StructTypes& structs_;
  std::string& err_;
  // Not scoped: a macro defined inside a block remains defined after the block ends.
  std::map<std::string, MacroEntry> macros_;
  DeclaredTypes declared_;
  std::vector<WorkItem> stack_;
  // Jobs are kept until the expander goes away, because stacked items hold raw pointers to them
  // and to their tables.
  std::vector<std::unique_ptr<ListJob>> jobs_;
  WhenChoices* choices_ = nullptr;
  std::string_view file_;
  Dialect dialect_ = preparedDialect();

  bool fail(std::string msg) {
    if (err_.empty()) err_ = std::move(msg);
    return false;
  }

  void startList(NodeList& list, const PragmaTable& parent, bool scoped, bool forceNoVec) {
    auto job = std::make_unique<ListJob>();
    job->list = &list;
    job->items = list;
    job->forceNoVec = forceNoVec;
    if (scoped) {
      job->own = parent;
      if (forceNoVec) job->own["no_vectorize"] = "on";
      job->table = &job->own;
    } else {
      job->table = &program_;
    }
    // The raw pointer has to be taken before the next line moves the job away.
    stack_.push_back({nullptr, job.get(), nullptr, false});
    jobs_.push_back(std::move(job));
  }

  // Appends to `out`. With A defined as 1, `x${A}y` copies `x`, finds the name between positions 3
  // and 4, appends `1` and resumes at 5, giving `x1y`. Inserted values are not scanned again, and
  // a `$` without a brace is copied as it is.
  bool expandMacroRefs(const std::string& text, const Node* at, std::string& out, bool enabled) {
    if (!enabled || dialect_ != dlDorrikin) {
      out += text;
      return true;
    }
    auto isStart = [](char c) {
      return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
    };
    auto isPart = [&isStart](char c) { return isStart(c) || (c >= '0' && c <= '9'); };
    for (size_t i = 0; i < text.size();) {
      if (text[i] != '$' || i + 1 >= text.size() || text[i + 1] != '{') {
        out += text[i++];
        continue;
      }
      size_t p = i + 2;
      if (p >= text.size() || !isStart(text[p]))
        return fail("macro error: expected a macro name after '${'" + positionSuffix(at));
      size_t q = p;
      while (q < text.size() && isPart(text[q])) ++q;
      if (q >= text.size() || text[q] != '}')
        return fail("macro error: expected '}' after macro name" + positionSuffix(at));
      std::string name = text.substr(p, q - p);
      auto it = macros_.find(name);
      if (it == macros_.end())
        return fail("macro error: undefined macro '" + name + "'" + positionSuffix(at));
      out += it->second.value;
      i = q + 1;
    }
    return true;
  }

  bool evalCondition(const Node* c, bool& value) {
    if (!c) return fail("macro error: missing conditional expression");
    switch (c->kind()) {
      case nkVar: {
        auto it = macros_.find(c->varName());
        // Undefined, empty and "0" count as false; any other text is true, even "false" or "00".
        value = it != macros_.end() && !it->second.value.empty() && it->second.value != "0";
        return true;
      }
      case nkUnary:
        if (c->unOp() != uoNot)
          return fail("macro error: only '!' is allowed as a unary conditional operator" +
                      positionSuffix(c));
        if (!evalCondition(c->unOperand().get(), value)) return false;
        value = !value;
        return true;
      case nkBinary: {
        if (c->binOp() != boAnd && c->binOp() != boOr)
          return fail("macro error: only '&&' and '||' are allowed in conditional expressions" +
                      positionSuffix(c));
        if (!evalCondition(c->binL().get(), value)) return false;
        // Short-circuits, so an unsupported operator in the skipped right side raises no error.
        if ((c->binOp() == boAnd && !value) || (c->binOp() == boOr && value)) return true;
        return evalCondition(c->binR().get(), value);
      }
      default:
        return fail(
            "macro error: conditions accept only macro names, '!', '&&', '||', and parentheses" +
            positionSuffix(c));
    }
  }

  // Runs directives until the next ordinary statement, which is handed to
  // the stack with this job's continuation beneath it.
  bool stepList(ListJob& job) {
    PragmaTable& table = *job.table;
    // The tree's list is replaced only once this loop runs out of items; a failure returns earlier
    // and leaves the old list in place.
    while (job.next < job.items.size()) {
      // Holds its own reference, because the splice for `:>if` may reallocate `items`.
      NodeRef s = job.items[job.next++];
      if (!s) {
        job.out.push_back(s);
        continue;
      }
      switch (s->kind()) {
        case nkMacroDef: {
          auto it = macros_.find(s->macroName());
          // Refused in both directions: redefining a constant, and declaring as constant a name
          // that already exists.
          if (it != macros_.end() && (s->macroConst() || it->second.isConst))
            return fail("macro error: '" + s->macroName() + "' is read-only" +
                        positionSuffix(s.get()));
          std::string value;
          // Expanded at definition time, so a later change to a macro named in the text does not
          // alter this value.
          if (!expandMacroRefs(s->macroValue(), s.get(), value, true)) return false;
          macros_[s->macroName()] = MacroEntry{std::move(value), s->macroConst()};
          continue;
        }
        case nkMacroUndef:
          // Removes constants too, after which the name can be defined afresh.
          macros_.erase(s->macroUndefName());
          continue;
        case nkCompileIf:
          if (s->compileIsWhen()) {
            // Every branch is expanded, each with a pragma scope of its own.
            job.out.push_back(s);
            stack_.push_back({nullptr, &job, nullptr, false});
            std::vector<NodeList>& bodies = s->compileBodies();
            for (auto it = bodies.rbegin(); it != bodies.rend(); ++it)
              startList(*it, table, true, job.forceNoVec);
            return true;
          } else {
            const NodeList& conds = s->compileConds();
            // Stays -1 when no branch is taken, which is recorded as well.
            std::int64_t chosen = -1;
            for (size_t b = 0; b < s->compileBodies().size(); ++b) {
              bool taken = true;
              // A branch with no condition is an else and is taken outright. Conditions after the
              // chosen branch are not evaluated.
              if (b < conds.size() && conds[b] && !evalCondition(conds[b].get(), taken))
                return false;
              if (!taken) continue;
              const NodeList& body = s->compileBodies()[b];
              job.items.insert(job.items.begin() + static_cast<long>(job.next), body.begin(),
                               body.end());
              chosen = static_cast<std::int64_t>(b);
              break;
            }
            if (choices_ && s->srcFile == file_)
              choices_->taken[{s->srcFile, s->line, s->col}] = chosen;
            continue;
          }
        case nkMacroError: {
          std::string text;
          if (!expandMacroRefs(s->macroErrorMsg(), s.get(), text, true)) return false;
          return fail(text + positionSuffix(s.get()));
        }
        case nkMacroRequireEnv:
          if (!std::getenv(s->macroEnvName().c_str()))
            return fail("macro error: required environment variable '" + s->macroEnvName() +
                        "' is not set" + positionSuffix(s.get()));
          continue;
        case nkMacroDnl:
          continue;
        case nkMacroPragma: {
          std::string value;
          if (!expandMacroRefs(s->pragmaValue(), s.get(), value, true)) return false;
          // Affects only what follows: earlier statements have already been visited in full.
          table[s->pragmaName()] = value;
          // Tells the strict typing check that the mode was asked for rather than defaulted.
          if (s->pragmaName() == "types") table["__types_explicit"] = "1";
          continue;
        }
        case nkTypeExhaustive:
          if (!checkExhaustiveNode(s.get(), valueOr(table, "types", "fail"), err_)) return false;
          continue;
        default:
          job.out.push_back(s);
          // The order of these two pushes matters: the statement must lie on top so that it
          // finishes before the list goes on.
          stack_.push_back({nullptr, &job, nullptr, false});
          stack_.push_back({s.get(), nullptr, &table, job.forceNoVec});
          return true;
      }
    }
    *job.list = std::move(job.out);
    return true;
  }

  void pushChild(Node* c, const PragmaTable& table, bool forceNoVec) {
    if (c) stack_.push_back({c, nullptr, &table, forceNoVec});
  }

  bool visit(Node* n, const PragmaTable& table, bool forceNoVec) {
    // Any value other than "wrap" means trap.
    n->overflowMode = valueOr(table, "overflow", "trap") == "wrap" ? omWrap : omTrap;
    const bool marked = n->noVectorize;
    if (!marked) {
      const std::string nv = valueOr(table, "no_vectorize", "off");
      n->noVectorize = forceNoVec || nv == "1" || nv == "on" || nv == "true";
    }
    const bool childNoVec = forceNoVec || (marked && isScopeKind(n->kind()));
    const NodeKind k = n->kind();
    // Directives are consumed by their statement list, so one that arrives here was somewhere else
    // in the tree.
    if (isDirectiveKind(k))
      return fail("macro error: directive appeared outside a program or block" + positionSuffix(n));
    switch (k) {
      case nkProgram:
        startList(n->items(), table, false, false);
        return true;
      case nkNamespaceActor:
        // At program level the items share the program's table; inside any other scope they get a
        // copy.
        startList(n->nsActorItems(), table, &table != &program_, childNoVec);
        return true;
      case nkBlock:
        startList(n->blkStmts(), table, true, childNoVec);
        return true;
      // These are not descended into, so strings and calls inside them stay as written.
      case nkStructDef:
      case nkEnumDef:
      case nkTraitDef:
      case nkImplDef:
      case nkExternDef:
      case nkQuote:
      case nkRegisterPatterns:
        return true;
      case nkString: {
        const bool enabled = valueOr(table, "macro_expand", "on") != "off";
        if (dialect_ != dlDorrikin || !enabled) return true;
        std::string out;
        if (!expandMacroRefs(n->strVal(), n, out, true)) return false;
        n->strVal() = std::move(out);
        return true;
      }
      case nkLet:
      case nkLocal:
      case nkStatic: {
        // Keyed by name alone, so the latest declaration wins; `compl` takes its operand width
        // from here.
        if (n->declType()) declared_[n->declName()] = n->declType()->name;
        const TypeMode mode =
            typeModeFromWord(valueOr(table, "types", "fail")).value_or(TypeMode::coerce);
        if (!checkStrictTyping(n, mode, table.count("__types_explicit") != 0, err_)) return false;
        break;
      }
      case nkCall: {
        if (!rewriteCallBefore(n, table, declared_)) return true;  // now a literal
        const TypeMode mode =
            typeModeFromWord(valueOr(table, "types", "fail")).value_or(TypeMode::coerce);
        if (!coerceConstructorArgs(n, structs_, mode, err_)) return false;
        break;
      }
      default:
        break;
    }
    // Children are pushed in the order they are met, then only that new stretch is reversed: a, b
    // becomes b, a, and a is popped first. Entries below `mark` must keep their places.
    const size_t mark = stack_.size();
    forEachChild(n, [&](Node* c) { pushChild(c, table, childNoVec); });
    std::reverse(stack_.begin() + static_cast<long>(mark), stack_.end());
    return true;
  }
};

}  // namespace

bool expandDirectives(Node* program, PragmaTable& pragmas, const StructTypes& structTypes,
                      std::string& error) {
  if (!program) return true;
  Expander e(pragmas, structTypes, error);
  return e.run(program);
}

void decideCompileIfs(Node* program, Dialect dialect, std::string_view fileName,
                      WhenChoices& choices) {
  // Set even when nothing is walked, so an empty program or another dialect still counts as
  // decided.
  choices.decided = true;
  if (!program || dialect != dlDorrikin) return;
  PragmaTable pragmas;
  StructTypes structTypes;
  collectStructTypes(program, structTypes);
  std::string error;
  Expander e(pragmas, structTypes, error);
  e.recordChoices(choices, fileName, dialect);
  // A failure stops the walk: the chains after it stay undecided and are
  // read whole, and the run reports the failure itself.
  e.run(program);
}

}  // namespace ombrix
