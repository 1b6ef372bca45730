// Loading, checking and splicing registered rules. Files are looked for only
// below the program's directory and the library paths: a bare name never
// climbs into parent directories, so a stray file up the tree cannot inject
// rules. Spliced rules are copies, so a later rewrite of one never reaches
// the namespace or file it came from.
#include "frontend/checks/pattern_register.hpp"
#include "frontend/modules/source_reads.hpp"

#include <sys/stat.h>

#include <cstdlib>
#include <set>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "frontend/parse/parser.hpp"
#include "frontend/registry/shown_names.hpp"
#include "frontend/tree/ast_dump.hpp"
#include "frontend/tree/ast_walk.hpp"
#include "runtime/system/whole_file.hpp"

namespace ombrix {

namespace {

// The block test is part of the contract: callers read blkStmts of the action without checking it
// again.
bool isStartOrHatchRule(const Node* n, NodeKind patKind) {
  return n && n->kind() == nkRule && n->rulePattern() && n->rulePattern()->kind() == patKind &&
         n->ruleAction() && n->ruleAction()->kind() == nkBlock;
}

// A rule without a pattern counts as an ordinary record rule and may be registered. Rules with
// BEGIN, END, signal or HATCH patterns are passed over without an error.
bool registrable(const Node* rule) {
  if (!rule || rule->kind() != nkRule) return false;
  const Node* p = rule->rulePattern().get();
  if (!p) return true;
  NodeKind k = p->kind();
  return k != nkPatBegin && k != nkPatEnd && k != nkPatSignal && k != nkPatHatch;
}

std::string nameOr(std::string_view fileName) {
  return fileName.empty() ? std::string("source") : std::string(fileName);
}

// Anything that is not a directory counts, and stat follows links, so a link is judged by its
// target.
bool existsFile(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

// True when path resolves to a place at or below root. Both are resolved
// through the file system (symbolic links and "..", as the open would), so
// a link below the root that points out of it is not below it.
bool isUnder(const std::string& path, const std::string& root) {
  // realpath returns null for a path that does not exist, which makes the answer false. Both
  // buffers come from malloc and are freed on each way out.
  char* p = ::realpath(path.c_str(), nullptr);
  if (!p) return false;
  char* r = ::realpath(root.empty() ? "." : root.c_str(), nullptr);
  if (!r) {
    std::free(p);
    return false;
  }
  std::string_view ps(p), rs(r);
  // The character after the root must be a slash, else /lib/rules2 would pass as below /lib/rules.
  // The root "/" is tested apart because it already ends in that slash.
  bool under = rs == "/" || ps == rs ||
               (ps.size() > rs.size() && ps.compare(0, rs.size(), rs) == 0 && ps[rs.size()] == '/');
  std::free(p);
  std::free(r);
  return under;
}

// The directory part of a path ("" for a bare name), and its last part.
std::string parentOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return "";
  // Skips a run of slashes: "a//b" gives "a". For "/x" nothing is left before the slash, and the
  // answer is "/".
  size_t end = path.find_last_not_of('/', slash);
  return end == std::string::npos ? "/" : path.substr(0, end + 1);
}

std::string lastPart(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string joinPath(const std::string& dir, const std::string& name) {
  if (dir.empty() || dir == ".") return name;
  return dir.back() == '/' ? dir + name : dir + "/" + name;
}

// Appends the rules a directive names. False with error set means an unknown target or a file that
// does not parse; a file that is found but cannot be read throws instead. Rules from a file are
// taken as they are, since their tree was parsed just for this directive, while a namespace's
// rules remain in the program and have to be copied.
bool collectPatternRules(const Node* directive, Node* program, std::string_view baseDir,
                         NodeList& rules, std::string& error) {
  const std::string& target = directive->regTarget();
  if (directive->regIsFile()) {
    std::string path = findPatternFile(target, baseDir);
    if (path.empty() || !existsFile(path)) {
      error = "error: cannot find pattern file '" + target + "'";
      return false;
    }
    std::string text;
    int err = 0;
    if (!readWholeFile(path, text, err))
      throw std::runtime_error("cannot read pattern file '" + path + "'");
    recordSourceRead(path, text);
    std::string dir = parentOf(path);
    ParseResult parsed = parseSource(text, dlDorrik, dir.empty() ? "." : dir, false, "", false);
    if (!parsed.ok) {
      error = parsed.message;
      return false;
    }
    for (const NodeRef& item : parsed.program->items()) {
      if (registrable(item.get())) rules.push_back(item);
      if (item && item->kind() == nkNamespaceActor)
        for (const NodeRef& r : item->nsActorItems())
          if (registrable(r.get())) rules.push_back(r);
    }
    return true;
  }
  for (const NodeRef& item : program->items()) {
    if (!item || item->kind() != nkNamespaceActor) continue;
    const StrList& path = item->nsActorPath();
    std::string joined;
    for (size_t i = 0; i < path.size(); ++i) joined += (i ? "." : "") + path[i];
    // The target may be the full dotted path or just its last segment: "rules" matches lib.rules.
    // The first match in program order ends the search.
    if (joined != target && (path.empty() || path.back() != target)) continue;
    for (const NodeRef& r : item->nsActorItems())
      if (registrable(r.get())) rules.push_back(copyTree(r.get()));
    return true;
  }
  error = "error: unknown namespace '" + target + "' in register_patterns";
  return false;
}

// Works in two passes: first collect the directives that stand directly in a permitted block, then
// walk the whole tree for one that was not collected. A directive nested in an `if` inside BEGIN
// is therefore refused, as are one in a HATCH block outside a namespace and one in a BEGIN block
// inside a namespace.
bool checkPatternPlacement(Node* program, std::string_view fileName, std::string& error) {
  std::set<const Node*> valid;
  auto addBlock = [&valid](const Node* rule) {
    for (const NodeRef& s : rule->ruleAction()->blkStmts())
      if (s && s->kind() == nkRegisterPatterns) valid.insert(s.get());
  };
  for (const NodeRef& item : program->items()) {
    if (isStartOrHatchRule(item.get(), nkPatBegin)) addBlock(item.get());
    if (item && item->kind() == nkNamespaceActor)
      for (const NodeRef& r : item->nsActorItems())
        if (isStartOrHatchRule(r.get(), nkPatHatch)) addBlock(r.get());
  }
  const Node* invalid = nullptr;
  walkPreOrder(program, [&](Node* n) {
    if (invalid) return false;
    if (n->kind() == nkRegisterPatterns && !valid.count(n)) invalid = n;
    return invalid == nullptr;
  });
  if (!invalid) return true;
  error = "error: invalid register_patterns invocation:\n  " + nameOr(fileName) + ":" +
          std::to_string(invalid->line) + ":" + std::to_string(invalid->col) +
          ": register_patterns is a compile-time directive valid only in BEGIN or HATCH blocks";
  return false;
}

// The rules of one BEGIN or HATCH block; existing holds the rules already
// in the tree that a registered rule must not repeat.
bool registerInBlock(Node* rule, Node* program, std::string_view fileName, std::string_view baseDir,
                     bool contained, const NodeList& existing, NodeList& added,
                     std::string& error) {
  NodeList& stmts = rule->ruleAction()->blkStmts();
  NodeList kept;
  bool any = false;
  // The statements are sorted into kept while the block stays as it is; it is replaced only after
  // each directive succeeded, so a failure leaves the block unchanged.
  for (const NodeRef& s : stmts) {
    if (!s || s->kind() != nkRegisterPatterns) {
      kept.push_back(s);
      continue;
    }
    any = true;
    NodeList rules;
    if (!collectPatternRules(s.get(), program, baseDir, rules, error)) return false;
    for (const NodeRef& r : rules) {
      if (contained && !checkContainmentPurity(r.get(), fileName, error)) return false;
      bool dup = false;
      // Compares with added as well as existing, so two directives that name the same file
      // contribute its rules once.
      for (const NodeRef& e : existing) dup = dup || sameRule(r.get(), e.get());
      for (const NodeRef& e : added) dup = dup || sameRule(r.get(), e.get());
      if (!dup) added.push_back(r);
    }
  }
  if (any) stmts = std::move(kept);
  return true;
}

}  // namespace

// Returns the first hit, or "" if there is none. A bare name is looked for in the DORRIKPATH
// directories first and then in the base directory; a target with a slash skips DORRIKPATH.
std::string findPatternFile(std::string_view targetView, std::string_view baseDirView) {
  const std::string target(targetView), baseDir(baseDirView);
  if (target.empty()) return {};
  const bool pathLike = target[0] == '/' || target.rfind("./", 0) == 0 ||
                        target.rfind("../", 0) == 0 || target.find('/') != std::string::npos;
  auto endsWith = [&target](const char* ext) {
    const size_t n = std::char_traits<char>::length(ext);
    return target.size() >= n && target.compare(target.size() - n, n, ext) == 0;
  };
  StrList candidates;
  // A target with a known extension is tried as written only. Otherwise "web" is tried as web.drk,
  // web.awk and web, in that order.
  if (endsWith(".drk") || endsWith(".awk"))
    candidates.push_back(target);
  else
    candidates = {target + ".drk", target + ".awk", target};
  // Each name with whether the program wrote it as a path: a path the
  // program names itself is taken where it leads; a bare name found by the
  // search stays below the directory searched.
  std::vector<std::pair<std::string, bool>> names;
  for (const std::string& c : candidates) {
    names.emplace_back(c, pathLike);
    std::string last = lastPart(c);
    // A path is also tried by its last part alone: "x/web.drk" adds "web.drk". That name was not
    // written by the program, so it is held to the directory searched.
    if (!last.empty() && last != c) names.emplace_back(last, false);
  }
  auto tryRoot = [&](const std::string& root) -> std::string {
    for (const auto& [n, written] : names) {
      // An absolute name ignores the root. Indexing n[0] needs a non-empty name, which the checks
      // on target and last ensure.
      std::string p = n[0] == '/' ? n : joinPath(root, n);
      if (existsFile(p) && (written || isUnder(p, root))) return p;
    }
    return {};
  };
  if (!pathLike)
    if (const char* lib = std::getenv("DORRIKPATH")) {
      std::string paths = lib;
      size_t start = 0;
      while (true) {
        size_t colon = paths.find(':', start);
        // At the last entry colon is npos, and the huge count makes substr take the rest. An empty
        // entry means the current directory: ":/lib" searches "." and then "/lib".
        std::string entry = paths.substr(start, colon - start);
        std::string found = tryRoot(entry.empty() ? "." : entry);
        if (!found.empty()) return found;
        if (colon == std::string::npos) break;
        start = colon + 1;
      }
    }
  return tryRoot(baseDir.empty() ? "." : baseDir);
}

// Looks for the first write to a field in the rule's action; the pattern is not examined. A
// missing rule or action passes.
bool checkContainmentPurity(const Node* rule, std::string_view fileName, std::string& error) {
  if (!rule || !rule->ruleAction()) return true;
  const Node* field = nullptr;
  auto fieldOf = [](const Node* t) { return t && t->kind() == nkField ? t : nullptr; };
  walkPreOrder(rule->ruleAction().get(), [&](const Node* n) {
    if (field) return false;
    switch (n->kind()) {
      case nkAssign:
        // The operator is not looked at, so `$1 += 2` counts as a write just like `$1 = 2`.
        field = fieldOf(n->asgnTarget().get());
        break;
      case nkPreIncr:
      case nkPreDecr:
      case nkPostIncr:
      case nkPostDecr:
        field = fieldOf(n->incrTarget().get());
        break;
      case nkGetline:
        field = fieldOf(n->glTarget().get());
        break;
      case nkCall:
        // sub and gsub write their third argument.
        if ((n->callName() == "sub" || n->callName() == "gsub") && n->callArgs().size() >= 3)
          field = fieldOf(n->callArgs()[2].get());
        break;
      default:
        break;
    }
    // Assigning NF rebuilds the record.
    if (!field && n->kind() == nkAssign && n->asgnTarget() && n->asgnTarget()->kind() == nkVar &&
        n->asgnTarget()->varName() == "NF")
      field = n->asgnTarget().get();
    return field == nullptr;
  });
  if (!field) return true;
  std::string text;
  // A variable is named as written: a namespace's rule has its names
  // flattened by now.
  if (field->kind() == nkVar) {
    text = shownName(field->varName());
  } else {
    // A simple index is shown as in the source, such as $i or $3; any other expression is shown as
    // its tree dump.
    const Node* e = field->fldExpr().get();
    if (e && e->kind() == nkVar)
      text = "$" + shownName(e->varName());
    else if (e && e->kind() == nkNumber)
      text = "$" + e->numText();
    else
      text = "$" + dumpAst(e);
  }
  error = "error: contained pattern '" + rule->ruleName() + "' has side-effecting execution:\n  " +
          nameOr(fileName) + ":" + std::to_string(field->line) + ":" + std::to_string(field->col) +
          ": assignment to field '" + text + "' violates containment purity";
  return false;
}

// Two rules are equal when the dumps of both pattern and action match; the rule's name plays no
// part. A missing part dumps as empty text, so two rules without patterns can match. Null or a
// node of another kind equals nothing.
bool sameRule(const Node* a, const Node* b) {
  if (!a || !b || a->kind() != nkRule || b->kind() != nkRule) return false;
  auto dump = [](const NodeRef& n) { return n ? dumpAst(n.get()) : std::string(); };
  return dump(a->rulePattern()) == dump(b->rulePattern()) &&
         dump(a->ruleAction()) == dump(b->ruleAction());
}

// Runs in a fixed order: placement check, BEGIN blocks, insertion into the program, then HATCH
// blocks. Placement comes first so that a misplaced directive is reported before any rule is
// added. Because BEGIN goes first, what it copies from a namespace does not include rules that the
// namespace's own HATCH block registers later. Other dialects pass through untouched.
bool checkRegisterPatterns(Node* program, Dialect dialect, std::string_view fileName,
                           std::string_view baseDir, const PatternPragmas& pragmas,
                           std::string& error) {
  if (dialect != dlDorrik && dialect != dlDorrikin) return true;
  if (!program || program->kind() != nkProgram) return true;
  if (!checkPatternPlacement(program, fileName, error)) return false;
  auto it = pragmas.find("contained");
  const bool contained = it != pragmas.end() && it->second == "true";
  // A list taken before anything is added: it serves both as the rules to visit and as the
  // existing rules that a registered one must not repeat.
  NodeList topRules;
  for (const NodeRef& item : program->items())
    if (item && item->kind() == nkRule) topRules.push_back(item);
  NodeList added;
  for (const NodeRef& item : topRules)
    if (isStartOrHatchRule(item.get(), nkPatBegin) &&
        !registerInBlock(item.get(), program, fileName, baseDir, contained, topRules, added, error))
      return false;
  if (!added.empty()) {
    NodeList& items = program->items();
    // The new rules go before the first END rule, or at the end if there is none: BEGIN, p, END
    // becomes BEGIN, p, new rules, END.
    size_t at = items.size();
    for (size_t i = 0; i < items.size(); ++i)
      if (items[i] && items[i]->kind() == nkRule && items[i]->rulePattern() &&
          items[i]->rulePattern()->kind() == nkPatEnd) {
        at = i;
        break;
      }
    items.insert(items.begin() + static_cast<long>(at), added.begin(), added.end());
  }
  for (const NodeRef& item : program->items()) {
    if (!item || item->kind() != nkNamespaceActor) continue;
    NodeList& actorItems = item->nsActorItems();
    NodeList existing;
    for (const NodeRef& r : actorItems)
      if (r && r->kind() == nkRule) existing.push_back(r);
    // Starts empty for each namespace, so duplicates are sought only within that namespace; the
    // same rule may be registered in two of them.
    NodeList own;
    for (const NodeRef& r : existing)
      if (isStartOrHatchRule(r.get(), nkPatHatch) &&
          !registerInBlock(r.get(), program, fileName, baseDir, contained, existing, own, error))
        return false;
    // Appended only after the loop, so the list is not changed while its HATCH blocks are being
    // processed.
    actorItems.insert(actorItems.end(), own.begin(), own.end());
  }
  return true;
}

}  // namespace ombrix
