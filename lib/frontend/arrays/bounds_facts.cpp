// The bounds facts record and its queries, and the syntactic recogniser of
// two-pointer scans (while (lo < hi) raising lo and lowering hi by one).
#include "frontend/arrays/bounds_facts.hpp"

#include "frontend/registry/analysis_record.hpp"
#include "frontend/tree/ast_walk.hpp"
#include "frontend/tree/node.hpp"

namespace ombrix {

namespace {

// Handed to the RtObject base by the BoundsFacts constructor. The cast back to the full type
// matters: the delete must run the BoundsFacts destructor for its maps to be released.
void destroyBoundsFacts(RtObject* obj) { delete static_cast<BoundsFacts*>(obj); }

// What certOf returns on a miss, so that it can hand out a reference in both cases. Its flags are
// false and its uppers empty, so it proves nothing about an index.
const IndexCert kEmptyCert{};

// ---- Two-pointer loops --------------------------------------------------

bool containsCall(const Node* root) {
  std::vector<const Node*> work{root};
  while (!work.empty()) {
    const Node* n = work.back();
    work.pop_back();
    if (!n) continue;
    if (n->kind() == nkCall) return true;
    forEachChild(n, [&work](const Node* c) { work.push_back(c); });
  }
  return false;
}

// Compares both the source name and declName. A declaration of either scan variable in the body
// makes twoPointerOf refuse the loop, because stepSites matches by name alone and could not tell
// the two variables apart.
bool declaresLocal(const Node* root, const std::string& name) {
  std::vector<const Node*> work{root};
  while (!work.empty()) {
    const Node* n = work.back();
    work.pop_back();
    if (!n) continue;
    NodeKind k = n->kind();
    if ((k == nkLet || k == nkLocal || k == nkStatic) &&
        (n->declOriginalName() == name || n->declName() == name))
      return true;
    forEachChild(n, [&work](const Node* c) { work.push_back(c); });
  }
  return false;
}

bool namesVar(const Node* t, const std::string& name) {
  return t && t->kind() == nkVar && t->varName() == name;
}

// The accepted step places of `name` (want +1 rising, -1 falling), or -1
// when the body writes it any other way. Closure invocations, hatches,
// getval and select binds may all write it, so they break the shape.
int64_t stepSites(const Node* body, const std::string& name, int want) {
  int64_t sites = 0;
  // The flag marks nodes below an inner loop or a lambda, where one step may run any number of
  // times per pass. An if does not set it, so a step in one branch still counts as a site.
  std::vector<std::pair<const Node*, bool>> work{{body, false}};
  while (!work.empty()) {
    auto [n, nested] = work.back();
    work.pop_back();
    if (!n) continue;
    bool bad = false;
    switch (n->kind()) {
      case nkForIn:
        bad = n->fiVar() == name;
        break;
      case nkPreIncr:
      case nkPostIncr:
        if (namesVar(n->incrTarget().get(), name)) {
          if (nested || want < 1)
            bad = true;
          else
            ++sites;
        }
        break;
      case nkPreDecr:
      case nkPostDecr:
        if (namesVar(n->incrTarget().get(), name)) {
          if (nested || want >= 0)
            bad = true;
          else
            ++sites;
        }
        break;
      case nkAssign:
        if (namesVar(n->asgnTarget().get(), name)) {
          const Node* v = n->asgnValue().get();
          std::optional<int64_t> lit = intLiteralValue(v);
          bool one = lit && *lit == 1;
          // Accepts lo += 1 when want is 1 and hi -= 1 when want is -1. A plain lo = lo + 1 is
          // refused, as is any other amount.
          bool ok =
              one && ((n->asgnOp() == aoAdd && want > 0) || (n->asgnOp() == aoSub && want < 0));
          if (!ok || nested)
            bad = true;
          else
            ++sites;
        }
        break;
      case nkCall:
        if (n->callIsBuiltin() &&
            (n->callName() == "sub" || n->callName() == "gsub" || n->callName() == "gensub"))
          for (const NodeRef& a : n->callArgs()) bad = bad || namesVar(a.get(), name);
        break;
      case nkGetline:
        bad = namesVar(n->glTarget().get(), name);
        break;
      case nkGetval:
        bad = namesVar(n->gvTarget().get(), name);
        break;
      case nkSelect:
        for (const SelectGuard& g : n->selGuards()) bad = bad || g.sgBind == name;
        break;
      case nkInvoke:
      case nkHatch:
        bad = true;
        break;
      default:
        break;
    }
    if (bad) return -1;
    NodeKind k = n->kind();
    // A lambda body runs whenever it is invoked: a step there is nested.
    bool inner =
        nested || k == nkWhile || k == nkDoWhile || k == nkForC || k == nkForIn || k == nkLambda;
    forEachChild(n, [&work, inner](const Node* c) { work.emplace_back(c, inner); });
  }
  return sites;
}

}  // namespace

// Only a strict < between two different plain variables qualifies, so the condition itself writes
// nothing. For example, while (i < j) { if (a[i] < 0) ++i; else j -= 1 } gives {i, j}, with one
// site for each name; with i += 2 instead, stepSites returns -1 and there is no result.
std::optional<TwoPtrLoop> twoPointerOf(const Node* cond, const Node* body) {
  if (!cond || cond->kind() != nkBinary || cond->binOp() != boLt) return std::nullopt;
  const Node* l = cond->binL().get();
  const Node* r = cond->binR().get();
  if (!l || !r || l->kind() != nkVar || r->kind() != nkVar) return std::nullopt;
  if (l->varIsBuiltinScalar() || r->varIsBuiltinScalar()) return std::nullopt;
  const std::string& lo = l->varName();
  const std::string& hi = r->varName();
  if (lo == "NF" || hi == "NF" || lo == hi) return std::nullopt;
  if (!body || containsCall(body)) return std::nullopt;
  if (declaresLocal(body, lo) || declaresLocal(body, hi)) return std::nullopt;
  if (stepSites(body, lo, 1) != 1 || stepSites(body, hi, -1) != 1) return std::nullopt;
  return TwoPtrLoop{lo, hi};
}

BoundsFacts::BoundsFacts() : RtObject(RtTag::rtOther, destroyBoundsFacts) {}

const IndexCert& BoundsFacts::certOf(const Node* element) const {
  auto it = certs.find(element);
  return it == certs.end() ? kEmptyCert : it->second;
}

// The end test has to come first, because the later operands read the entry.
bool BoundsFacts::loopMayResize(const Node* loop, const std::string& arrayKey) const {
  auto it = loopResizes.find(loop);
  return it == loopResizes.end() || it->second.any || it->second.arrays.count(arrayKey) != 0;
}

// A mode list shorter than i counts as a copy, and the body's intent, looked up by parameter name,
// can still overrule that. An index past the parameters yields true, so a caller that cares must
// check the range itself.
bool paramByValue(const Node* fnDef, size_t i) {
  auto copies = [](ParamMode m) { return m == pmDefault || m == pmCopy; };
  const std::vector<ParamMode>& modes = fnDef->fnParamModes();
  if (i < modes.size() && !copies(modes[i])) return false;
  const StrList& ps = fnDef->fnParams();
  if (i >= ps.size()) return true;
  auto li = fnDef->fnLocalIntents().find(ps[i]);
  return li == fnDef->fnLocalIntents().end() || copies(li->second);
}

// Equal sizes plus every term of a found in b mean identical key sets, so one pass is enough. n +
// 1 is below n + 3, while n against m gives false, which means not shown rather than disproved.
bool linFormBelow(const LinForm& a, const LinForm& b) {
  if (a.terms.size() != b.terms.size()) return false;
  for (const auto& [k, coef] : a.terms) {
    auto it = b.terms.find(k);
    if (it == b.terms.end() || it->second != coef) return false;
  }
  return a.c <= b.c;
}

// The uppers are exclusive, so index < u and u <= form give index < form. With an upper of n - 1
// and form n, -1 <= 0 holds and the form is covered. An empty list covers nothing.
bool certsCover(const std::vector<LinForm>& uppers, const LinForm& form) {
  for (const LinForm& u : uppers)
    if (linFormBelow(u, form)) return true;
  return false;
}

}  // namespace ombrix
