// The slot-clean analysis: array classes joined across calls, a structural
// scan that gives up on what it does not model, and a forward flow of facts
// (slot 0 present, scalar clean) iterated to a greatest fixpoint over the
// rules and the function bodies, with entry and exit facts per function.
#include "frontend/arrays/slotclean.hpp"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <unordered_map>
#include <vector>

#include "frontend/arrays/bounds_walk.hpp"
#include "frontend/registry/analysis_record.hpp"
#include "frontend/tree/ast_queries.hpp"
#include "frontend/tree/ast_walk.hpp"
#include "frontend/tree/node.hpp"
#include "runtime/system/os_utils.hpp"

namespace ombrix {

namespace {

// Joins the parts of the keys below. analyzeSlotclean also splits fnVarKey strings at this byte,
// so the two key forms must agree on it.
constexpr char kSep = '\x1F';

// Fact strings are interned once per run; a state's facts are a bit set
// over their numbers, so the copies that every statement makes stay cheap.
bool startsWith(const std::string& s, const std::string& p) {
  return s.compare(0, p.size(), p) == 0;
}

using Bits = std::vector<uint64_t>;

// Grows the vector as needed: id 70 goes to word 1, bit 6, so b then has at least two words.
void setBit(Bits& b, size_t id) {
  if ((id >> 6) >= b.size()) b.resize((id >> 6) + 1, 0);
  b[id >> 6] |= uint64_t(1) << (id & 63);
}

// The facts of each kind, as masks: slot facts ("O"), those of global arrays
// ("O", "G") and global scalar facts ("S", 0x1E).
struct FactTable {
  // ids and names are two views of one numbering: names[ids[key]] is key. Numbers are not reused,
  // so a bit keeps its meaning while the table lives.
  std::unordered_map<std::string, size_t> ids;
  std::vector<std::string> names;
  Bits slot, globalSlot, globalScalar;
  size_t idOf(const std::string& key) {
    auto [it, fresh] = ids.try_emplace(key, names.size());
    if (fresh) {
      names.push_back(key);
      size_t id = it->second;
      if (startsWith(key, std::string("O\x1F"))) setBit(slot, id);
      // The escape \x1F ends before G because G is not a hex digit. The fact of a global array
      // lands in both slot and globalSlot; that of a parameter array, which has P in this place,
      // only in slot.
      if (startsWith(key, std::string("O\x1FG\x1F"))) setBit(globalSlot, id);
      if (startsWith(key, std::string("S\x1F\x1E"))) setBit(globalScalar, id);
    }
    return it->second;
  }
  const size_t* find(const std::string& key) const {
    auto it = ids.find(key);
    return it == ids.end() ? nullptr : &it->second;
  }
};
// Set by analyzeSlotclean for the length of one run. The Facts methods that take a string key
// dereference it, so they work only during a run. Each thread has its own, so runs on two threads
// do not mix their numbers.
thread_local FactTable* tlFacts = nullptr;

// Sets may differ in length: a missing word means 64 absent facts, and each operation has to allow
// for that. Two sets can be compared or combined only if both come from the same run.
class Facts {
 public:
  // Looks the key up without interning it, so asking about an unknown fact does not enlarge the
  // table.
  size_t count(const std::string& key) const {
    const size_t* id = tlFacts->find(key);
    return id && has(*id) ? 1 : 0;
  }
  void insert(const std::string& key) {
    size_t id = tlFacts->idOf(key);
    if ((id >> 6) >= bits_.size()) bits_.resize((id >> 6) + 1, 0);
    bits_[id >> 6] |= uint64_t(1) << (id & 63);
  }
  size_t erase(const std::string& key) {
    const size_t* id = tlFacts->find(key);
    if (!id || !has(*id)) return 0;
    bits_[*id >> 6] &= ~(uint64_t(1) << (*id & 63));
    return 1;
  }
  void intersectWith(const Facts& o) { keepOnly(o.bits_); }
  void keepOnly(const Bits& m) {
    // Words past the end of m become zero and are not left alone, because facts that m is too
    // short to hold are outside the intersection.
    for (size_t w = 0; w < bits_.size(); ++w) bits_[w] &= w < m.size() ? m[w] : 0;
  }
  void remove(const Bits& m) {
    for (size_t w = 0; w < bits_.size() && w < m.size(); ++w) bits_[w] &= ~m[w];
  }
  // Adds the facts of o that are in m.
  void addMasked(const Facts& o, const Bits& m) {
    // A word that either operand lacks could add nothing, so the shorter length is enough.
    size_t n = std::min(o.bits_.size(), m.size());
    if (bits_.size() < n) bits_.resize(n, 0);
    for (size_t w = 0; w < n; ++w) bits_[w] |= o.bits_[w] & m[w];
  }
  template <class F>
  void forEach(F&& f) const {
    for (size_t w = 0; w < bits_.size(); ++w)
      for (uint64_t b = bits_[w]; b; b &= b - 1)
        f(tlFacts->names[w * 64 + size_t(__builtin_ctzll(b))]);
  }
  template <class P>
  void eraseIf(P&& pred) {
    for (size_t w = 0; w < bits_.size(); ++w)
      for (uint64_t b = bits_[w]; b; b &= b - 1) {
        int bit = __builtin_ctzll(b);
        if (pred(tlFacts->names[w * 64 + size_t(bit)])) bits_[w] &= ~(uint64_t(1) << bit);
      }
  }
  bool operator==(const Facts& o) const {
    // Compares up to the longer length with missing words as zero, so a set that once grew and
    // then lost its high facts still equals a short one. The test for a stable round depends on
    // this.
    size_t n = std::max(bits_.size(), o.bits_.size());
    for (size_t w = 0; w < n; ++w)
      if ((w < bits_.size() ? bits_[w] : 0) != (w < o.bits_.size() ? o.bits_[w] : 0)) return false;
    return true;
  }

 private:
  bool has(size_t id) const {
    return (id >> 6) < bits_.size() && (bits_[id >> 6] >> (id & 63) & 1);
  }
  std::vector<uint64_t> bits_;
};

// unreach says that control does not get here; the facts in f then carry no meaning.
struct SlotState {
  bool unreach = false;
  Facts f;
};

// With | for kSep, a global array a is G|a and a parameter a of f is P|f|a; slotFactKey puts O| in
// front. The different first letters keep a parameter from sharing facts with a global of the same
// name.
std::string globalArrayKey(const std::string& name) { return std::string("G") + kSep + name; }
std::string paramArrayKey(const std::string& fn, const std::string& p) {
  return std::string("P") + kSep + fn + kSep + p;
}
std::string slotFactKey(const std::string& k) { return std::string("O") + kSep + k; }
std::string localScalarKey(const std::string& fn, const std::string& n) {
  return std::string("S") + kSep + fn + kSep + n;
}
// 0x1E stands where a local key has its function name, so a global x and a local x get different
// facts, and FactTable can pick out the global scalars by prefix.
std::string globalScalarKey(const std::string& n) { return std::string("S") + kSep + '\x1E' + n; }

const std::string kGlobalSlotPrefix = std::string("O") + kSep + "G" + kSep;
const std::string kSlotPrefix = std::string("O") + kSep;
const std::string kGlobalScalarPrefix = std::string("S") + kSep + '\x1E';

SlotState meetStates(const SlotState& a, const SlotState& b) {
  // An unreachable side is neutral. After "if (c) next; else a[0] = 1" the result is the else
  // state alone; intersecting with the state at the jump would lose the fact about a[0].
  if (a.unreach) return b;
  if (b.unreach) return a;
  SlotState out = a;
  out.f.intersectWith(b.f);
  return out;
}

// What one walk of a unit (the rules, or one function) gives the round:
// kept until the unit's inputs change, so that a round re-walks only the
// units whose entry facts, callees' exit facts or clean classes moved.
struct UnitOut {
  std::unordered_map<std::string, Facts> sites;  // callee -> facts met at its calls
  // Roots of classes that received a store into slot 0 not proven clean. analyzeSlotclean merges
  // them from all units and takes them out of cleanRoots.
  std::unordered_set<int64_t> violated;
  std::unordered_set<const Node*> reads;
  Facts post;  // functions only

  void clear() {
    sites.clear();
    violated.clear();
    reads.clear();
    post = Facts();
  }
};

// Data of one run, used in a fixed order: the item loop fills the function and name tables,
// scanArrayUses joins and poisons classes, and only then are roots taken and units walked, with
// curFn and unit set for each. A union made later would leave stored roots out of date.
struct SlotcleanCtx {
  std::unordered_map<std::string, Node*> fnNodes;
  std::vector<std::string> fnOrder;
  std::unordered_map<std::string, StrList> fnParams;
  std::unordered_set<std::string> arrParam;
  std::unordered_set<std::string> arrGlobal;
  std::unordered_set<std::string> scalarGlobal;
  bool bail = false;
  std::string bailWhy;
  bool dbg = false;
  std::unordered_map<std::string, int64_t> ufId;
  std::vector<int64_t> ufParent;
  std::vector<std::string> ufNames;
  // Keys of arrays used in a way the flow does not follow. One such member keeps its whole class
  // out of trackedRoots.
  std::unordered_set<std::string> poisoned;
  // Scalars that sub, gsub or getline may store text into. isCleanExpr refuses them whatever facts
  // the flow holds.
  std::unordered_set<std::string> opaque;
  // Argument nodes that scanCall has already dealt with. The scan meets them again as plain nkVar
  // nodes, where an array name would otherwise be poisoned.
  std::unordered_set<const Node*> okArgNodes;
  Facts universe;
  // Slot facts that hold at the start and at the exits of each function. Both begin as universe
  // and only shrink from round to round.
  std::unordered_map<std::string, Facts> entry, post;
  // cleanRoots starts equal to trackedRoots and loses a class once a store violates it.
  std::unordered_set<int64_t> cleanRoots, trackedRoots;
  UnitOut* unit = nullptr;  // the unit being walked
  Ref<BoundsFacts> bt;
  std::vector<SlotState> retStates;
  std::string curFn;

  void setBail(const std::string& why) {
    // Keeps the first reason, which is the one the debug line reports.
    if (!bail) bailWhy = why;
    bail = true;
  }

  // ---- union-find ----
  int64_t ufIdOf(const std::string& key) {
    // A key not seen before gets a class of its own, so even a lookup through ufRootOf may add an
    // entry.
    auto it = ufId.find(key);
    if (it != ufId.end()) return it->second;
    int64_t i = int64_t(ufParent.size());
    ufId[key] = i;
    ufParent.push_back(i);
    ufNames.push_back(key);
    return i;
  }
  int64_t ufFind(int64_t i) {
    int64_t r = i;
    while (ufParent[size_t(r)] != r) r = ufParent[size_t(r)];
    // The second walk points each node on the way straight at the root. With parents 4 to 3, 3 to
    // 2 and 2 to itself, ufFind(4) leaves both 4 and 3 pointing at 2.
    while (ufParent[size_t(i)] != r) {
      int64_t next = ufParent[size_t(i)];
      ufParent[size_t(i)] = r;
      i = next;
    }
    return r;
  }
  void ufUnion(const std::string& a, const std::string& b) {
    int64_t ra = ufFind(ufIdOf(a)), rb = ufFind(ufIdOf(b));
    // Links root to root, so all earlier members of a's class move along.
    if (ra != rb) ufParent[size_t(ra)] = rb;
  }
  int64_t ufRootOf(const std::string& key) { return ufFind(ufIdOf(key)); }

  bool isParamOf(const std::string& fn, const std::string& name) const {
    auto it = fnParams.find(fn);
    return it != fnParams.end() &&
           std::find(it->second.begin(), it->second.end(), name) != it->second.end();
  }

  std::string arrayClassKey(const std::string& fn, const std::string& name) const {
    // A parameter hides a global of the same name, so a scalar parameter gives the empty key even
    // if a global array shares its name. The empty key means "not an array".
    if (!fn.empty() && isParamOf(fn, name))
      return arrParam.count(fnVarKey(fn, name)) ? paramArrayKey(fn, name) : std::string();
    return arrGlobal.count(name) ? globalArrayKey(name) : std::string();
  }

  // ---- structural scan ----
  void scanCall(Node* n, const std::string& fn) {
    const std::string& name = n->callName();
    if (name.empty()) return setBail("anon-call");
    // Arguments are matched to parameters by position throughout this analysis, which names would
    // upset.
    for (const std::string& an : n->callArgNames())
      if (!an.empty()) return setBail("named-args");
    const NodeList& args = n->callArgs();
    if (n->callIsBuiltin()) {
      bool subLike = name == "sub" || name == "gsub";
      for (const NodeRef& a : args) {
        if (!a) continue;
        // sub and gsub store their result into the element given as target, a store that
        // checkElementWrite would not see.
        if (a->kind() == nkIndex && subLike) {
          std::string k = arrayClassKey(fn, a->idxArr());
          if (!k.empty()) poisoned.insert(k);
        }
        if (a->kind() == nkVar) {
          std::string k = arrayClassKey(fn, a->varName());
          if (!k.empty()) {
            okArgNodes.insert(a.get());
            // length only reads the array, while a built-in such as split can empty and refill it.
            if (name != "length") poisoned.insert(k);
          }
          if (subLike) {
            // Both keys are entered, whichever variable the name means in fn. The one that does
            // not apply at worst makes a global of the same name opaque too.
            opaque.insert(localScalarKey(fn, a->varName()));
            opaque.insert(globalScalarKey(a->varName()));
          }
        }
      }
      return;
    }
    auto d = fnNodes.find(name);
    if (d != fnNodes.end()) {
      const StrList& params = fnParams[name];
      // An extra argument has no parameter to be joined with.
      if (args.size() > params.size()) return setBail("arity");
      for (size_t i = 0; i < args.size(); ++i) {
        const Node* a = args[i].get();
        if (!a || a->kind() != nkVar) continue;
        std::string k = arrayClassKey(fn, a->varName());
        if (k.empty()) continue;
        okArgNodes.insert(a);
        // AWK passes arrays by reference, so the two names mean one array during the call and go
        // into one class: a store through either then counts for both. If the callee's parameter
        // is not recorded as an array, the array cannot be followed into the call.
        if (arrParam.count(fnVarKey(name, params[i])))
          ufUnion(k, paramArrayKey(name, params[i]));
        else
          poisoned.insert(k);
      }
      return;
    }
    for (const NodeRef& a : args) {
      if (!a || a->kind() != nkVar) continue;
      std::string k = arrayClassKey(fn, a->varName());
      if (k.empty()) continue;
      okArgNodes.insert(a.get());
      poisoned.insert(k);
    }
  }

  // One node of the structural scan; false when its children are not to be
  // scanned (or the scan gives up).
  bool scanArrayUse(Node* n, const std::string& fn) {
    switch (n->kind()) {
      case nkStructDef:
      case nkEnumDef:
        return false;
      case nkBlock:
        // arrayClassKey and scalarFactKey know only parameters and globals, so a name declared by
        // let would be taken for one of those.
        if (n->blkHasLet()) {
          setBail("block-let");
          return false;
        }
        break;
      case nkForC:
        if (n->fcHasLet()) {
          setBail("for-let");
          return false;
        }
        break;
      case nkDelete: {
        // Poisoning at each delete is what lets the flow treat presence as lasting: no transfer
        // step takes a slot fact away again.
        std::string k = arrayClassKey(fn, n->delArr());
        if (!k.empty()) poisoned.insert(k);
        break;
      }
      case nkVar: {
        if (n->varIsFuncRef()) {
          setBail("funcref");
          return false;
        }
        std::string k = arrayClassKey(fn, n->varName());
        if (!k.empty() && !okArgNodes.count(n)) poisoned.insert(k);
        break;
      }
      case nkCall:
        scanCall(n, fn);
        if (bail) return false;
        break;
      case nkGetline: {
        const Node* t = n->glTarget().get();
        if (t && t->kind() == nkIndex) {
          std::string k = arrayClassKey(fn, t->idxArr());
          if (!k.empty()) poisoned.insert(k);
        } else if (t && t->kind() == nkVar) {
          opaque.insert(localScalarKey(fn, t->varName()));
          opaque.insert(globalScalarKey(t->varName()));
        }
        break;
      }
      // Kinds that need nothing beyond a scan of their children. They are spelled out so that a
      // kind added to the tree falls to the default and stops the analysis until it has been
      // considered here.
      case nkProgram:
      case nkRule:
      case nkPatBegin:
      case nkPatEnd:
      case nkPatAlways:
      case nkPatExpr:
      case nkPatRange:
      case nkExprStmt:
      case nkPrint:
      case nkPrintf:
      case nkIf:
      case nkWhile:
      case nkDoWhile:
      case nkForIn:
      case nkBreak:
      case nkContinue:
      case nkNext:
      case nkNextfile:
      case nkExit:
      case nkReturn:
      case nkNumber:
      case nkString:
      case nkRegex:
      case nkField:
      case nkIndex:
      case nkBinary:
      case nkConcat:
      case nkUnary:
      case nkPreIncr:
      case nkPreDecr:
      case nkPostIncr:
      case nkPostDecr:
      case nkAssign:
      case nkTernary:
      case nkMatch:
      case nkIn:
        break;
      default:
        setBail("node-kind " + std::string(nodeKindName(n->kind())));
        return false;
    }
    return true;
  }

  // The structural scan in pre-order (a call before its arguments), on an
  // explicit stack: addition chains and else-if chains run long.
  void scanArrayUses(Node* root, const std::string& rootFn) {
    // The function name travels with each node as a pointer, either to rootFn or into the tree,
    // both of which outlive the loop.
    std::vector<std::pair<Node*, const std::string*>> work{{root, &rootFn}};
    while (!work.empty() && !bail) {
      Node* n = work.back().first;
      const std::string* fn = work.back().second;
      work.pop_back();
      if (!n) continue;
      // Handled ahead of scanArrayUse, whose default case would give up on this kind. The body is
      // scanned under the function's own name so that its parameters resolve.
      if (n->kind() == nkFunctionDef) {
        work.emplace_back(n->fnBody().get(), &n->fnName());
        continue;
      }
      if (!scanArrayUse(n, *fn)) continue;
      size_t at = work.size();
      forEachChild(n, [&](Node* c) { work.emplace_back(c, fn); });
      std::reverse(work.begin() + std::ptrdiff_t(at), work.end());
    }
  }

  // ---- expression rules ----
  std::string scalarFactKey(const std::string& fn, const std::string& name) const {
    // The key is empty for an array parameter and for a global outside scalarGlobal, such as NR,
    // so neither can gain a scalar fact.
    if (!fn.empty() && isParamOf(fn, name))
      return arrParam.count(fnVarKey(fn, name)) ? std::string() : localScalarKey(fn, name);
    if (scalarGlobal.count(name)) return globalScalarKey(name);
    return "";
  }
  bool isTrackedScalarVar(const Node* e) const {
    return e && e->kind() == nkVar && !scalarFactKey(curFn, e->varName()).empty();
  }

  // Built-ins that return a number whatever they are given. A call of a user function does not
  // count as clean, because the analysis keeps no facts about return values.
  static bool isCleanBuiltin(const std::string& n) {
    static const std::unordered_set<std::string> kClean = {
        "int",    "sqrt",  "sin", "cos", "exp", "log",    "atan2",  "rand", "srand",
        "length", "index", "and", "or",  "xor", "lshift", "rshift", "compl"};
    return kClean.count(n) != 0;
  }

  // Accepts e when its value is a number by form, through a scalar fact in s, or through slot 0 of
  // a class still held to be clean. The last two rest on assumptions, so the answer for one
  // expression may turn from true to false in a later round.
  bool isCleanExpr(const Node* e, const SlotState& s) {
    if (!e) return false;
    if (isNumberByForm(e)) return true;
    switch (e->kind()) {
      case nkMatch:
      case nkIn:
        return true;
      case nkVar: {
        if (s.unreach) return false;
        std::string k = scalarFactKey(curFn, e->varName());
        return !k.empty() && s.f.count(k) && !opaque.count(k);
      }
      case nkIndex:
        return isCleanSlotZeroRead(e, s);
      case nkTernary:
        return isCleanExpr(e->ternThen().get(), s) && isCleanExpr(e->ternElse().get(), s);
      case nkCall:
        return e->callIsBuiltin() && isCleanBuiltin(e->callName());
      default:
        return false;
    }
  }

  // The counterpart of isCleanExpr that needs no state: variables and element reads do not
  // qualify. killLoopScalars uses it because the facts before a loop need not hold in later
  // rounds.
  bool isNumericShape(const Node* e) const {
    if (!e) return false;
    if (isNumberByForm(e)) return true;
    switch (e->kind()) {
      case nkMatch:
      case nkIn:
        return true;
      case nkTernary:
        return isNumericShape(e->ternThen().get()) && isNumericShape(e->ternElse().get());
      case nkCall:
        return e->callIsBuiltin() && isCleanBuiltin(e->callName());
      default:
        return false;
    }
  }

  static bool isZeroSubscript(const Node* e) {
    if (!e) return false;
    // AWK subscripts are strings, so a[0] and a["0"] name the same element, while a["00"] names
    // another.
    if (e->kind() == nkNumber) return e->numVal() == 0;
    if (e->kind() == nkString) return e->strVal() == "0";
    return false;
  }

  std::string slotZeroClassKey(const Node* e) {
    if (!e || e->kind() != nkIndex || e->idxIndices().size() != 1) return "";
    if (!isZeroSubscript(e->idxIndices()[0].get())) return "";
    std::string k = arrayClassKey(curFn, e->idxArr());
    // Gives the key of the array itself and not its root: presence is a fact about one name,
    // cleanness one about the whole class.
    if (k.empty() || !trackedRoots.count(ufRootOf(k))) return "";
    return k;
  }

  bool isCleanSlotZeroRead(const Node* e, const SlotState& s) {
    if (s.unreach) return false;
    std::string k = slotZeroClassKey(e);
    // Besides being tracked, the class must still be clean and slot 0 must be present at this
    // point, because an absent element would read as unset and not as a stored number.
    return !k.empty() && cleanRoots.count(ufRootOf(k)) && s.f.count(slotFactKey(k));
  }

  // Stores by getline, sub and gsub are not collected, since their targets are opaque. Loop
  // variables of for-in are not either; killLoopScalars and transferStmt see to those.
  static std::vector<const Node*> assignNodesOf(const Node* root) {
    std::vector<const Node*> out;
    std::vector<const Node*> work{root};
    while (!work.empty()) {
      const Node* n = work.back();
      work.pop_back();
      if (!n) continue;
      NodeKind k = n->kind();
      if (k == nkAssign || k == nkPreIncr || k == nkPreDecr || k == nkPostIncr || k == nkPostDecr)
        out.push_back(n);
      std::vector<const Node*> kids;
      forEachChild(n, [&kids](const Node* c) { kids.push_back(c); });
      for (auto it = kids.rbegin(); it != kids.rend(); ++it) work.push_back(*it);
    }
    return out;
  }
  static const Node* targetOf(const Node* n) {
    return n->kind() == nkAssign ? n->asgnTarget().get() : n->incrTarget().get();
  }
  std::vector<std::string> assignedScalarKeys(const Node* root, bool plainOnly) {
    std::vector<std::string> out;
    for (const Node* n : assignNodesOf(root)) {
      // transferExprStmt asks both ways and compares the lists to tell x = v from x += v.
      if (plainOnly && (n->kind() != nkAssign || n->asgnOp() != aoAssign)) continue;
      const Node* t = targetOf(n);
      if (isTrackedScalarVar(t)) out.push_back(scalarFactKey(curFn, t->varName()));
    }
    return out;
  }

  static SlotState stateWithout(const SlotState& s, const std::vector<std::string>& keys) {
    SlotState out = s;
    for (const std::string& k : keys) out.f.erase(k);
    return out;
  }

  void checkElementWrite(const Node* t, const Node* v, bool plain, const SlotState& cur) {
    if (!t || t->kind() != nkIndex || t->idxIndices().size() != 1) return;
    std::string k = arrayClassKey(curFn, t->idxArr());
    if (k.empty()) return;
    int64_t r = ufRootOf(k);
    if (!trackedRoots.count(r)) return;
    const Node* idx = t->idxIndices()[0].get();
    bool may;
    // A constant subscript settles the matter: a[0] hits slot 0 and a[3] does not. Otherwise the
    // bounds must prove a lower limit of at least 1; with a limit of 0, or none, slot 0 stays
    // possible.
    if (idx && (idx->kind() == nkNumber || idx->kind() == nkString)) {
      may = isZeroSubscript(idx);
    } else {
      const IndexCert& c = bt ? bt->certOf(t) : IndexCert{};
      may = !(c.hasLo && c.lo >= 1);
    }
    // A compound assignment stores an arithmetic result, so only a plain store can bring in text.
    // The root is marked because a read through any name of the class may meet the value.
    if (may && plain && !isCleanExpr(v, cur)) unit->violated.insert(r);
  }

  void recordCallSite(const Node* call, const SlotState& s) {
    // A call that is not reached must not weaken the callee's entry facts in the intersection.
    if (s.unreach) return;
    const std::string& callee = call->callName();
    const StrList& params = fnParams[callee];
    Facts passed = s.f;
    // Global arrays keep their keys inside the callee, while the caller's scalars stay behind.
    // Array arguments are renamed below: if slot 0 of a is present and a is passed for parameter p
    // of f, the fact is handed over under the key of p in f.
    passed.keepOnly(tlFacts->globalSlot);
    const NodeList& args = call->callArgs();
    for (size_t i = 0; i < args.size() && i < params.size(); ++i) {
      const Node* a = args[i].get();
      if (!a || a->kind() != nkVar) continue;
      std::string k = arrayClassKey(curFn, a->varName());
      if (!k.empty() && s.f.count(slotFactKey(k)))
        passed.insert(slotFactKey(paramArrayKey(callee, params[i])));
    }
    // An entry fact has to hold at each call, so the first site sets the facts and later ones can
    // only reduce them.
    auto [site, fresh] = unit->sites.try_emplace(callee);
    if (fresh)
      site->second = std::move(passed);
    else
      site->second.intersectWith(passed);
  }

  // The way back from recordCallSite: what the callee guarantees on exit is translated from its
  // parameter names to the caller's arrays. Facts are only added, because a tracked array is not
  // deleted from anywhere.
  void applyCallEffect(const Node* call, SlotState& s) {
    if (s.unreach || !call || call->kind() != nkCall || call->callIsBuiltin()) return;
    const std::string& callee = call->callName();
    if (!fnNodes.count(callee)) return;
    const Facts& P = post[callee];
    const StrList& params = fnParams[callee];
    s.f.addMasked(P, tlFacts->globalSlot);
    const NodeList& args = call->callArgs();
    for (size_t i = 0; i < args.size() && i < params.size(); ++i) {
      const Node* a = args[i].get();
      if (!a || a->kind() != nkVar) continue;
      std::string k = arrayClassKey(curFn, a->varName());
      if (!k.empty() && P.count(slotFactKey(paramArrayKey(callee, params[i]))))
        s.f.insert(slotFactKey(k));
    }
  }

  // Records the calls, slot stores and proven reads of e in the current unit and leaves s
  // unchanged. assigned lists the scalars stored anywhere in the same statement; their facts are
  // withheld when a stored value is judged, because order within the statement is not tracked.
  void scanReads(const Node* e, const SlotState& s, const std::vector<std::string>& assigned) {
    if (!e) return;
    // Concatenation chains: their operands, without recursion down the chain.
    if (e->kind() == nkConcat) {
      // The chain leans to the left. For x y z the loop collects z, then y, and stops at x; x is
      // scanned first and the rest from the back, which gives source order.
      std::vector<const Node*> ops;
      const Node* c = e;
      while (c && c->kind() == nkConcat) {
        ops.push_back(c->catR().get());
        c = c->catL().get();
      }
      scanReads(c, s, assigned);
      for (auto it = ops.rbegin(); it != ops.rend(); ++it) scanReads(*it, s, assigned);
      return;
    }
    switch (e->kind()) {
      case nkCall:
        if (!e->callIsBuiltin() && fnNodes.count(e->callName())) recordCallSite(e, s);
        break;
      case nkAssign:
        checkElementWrite(e->asgnTarget().get(), e->asgnValue().get(), e->asgnOp() == aoAssign,
                          stateWithout(s, assigned));
        break;
      case nkIndex:
        if (e->idxIndices().size() == 1 && isCleanSlotZeroRead(e, s)) unit->reads.insert(e);
        break;
      default:
        break;
    }
    // A target is written and not read, so the a[0] of a[0] = v must not enter reads. Only its
    // subscripts are evaluated, or the parts of a target that is neither an element nor a
    // variable.
    auto targetParts = [&](const Node* t) {
      if (!t) return;
      if (t->kind() == nkIndex) {
        for (const NodeRef& i : t->idxIndices()) scanReads(i.get(), s, assigned);
      } else if (t->kind() != nkVar) {
        scanReads(t, s, assigned);
      }
    };
    switch (e->kind()) {
      case nkAssign:
        targetParts(e->asgnTarget().get());
        scanReads(e->asgnValue().get(), s, assigned);
        return;
      case nkPreIncr:
      case nkPreDecr:
      case nkPostIncr:
      case nkPostDecr:
        targetParts(e->incrTarget().get());
        return;
      default:
        forEachChild(e, [&](const Node* c) { scanReads(c, s, assigned); });
    }
  }

  void transferExprStmt(const Node* e, SlotState& s) {
    if (!e) return;
    std::vector<std::string> assigned = assignedScalarKeys(e, false);
    // Comes before the updates because the statement's reads and calls are judged by the state
    // ahead of its own stores.
    scanReads(e, s, assigned);
    if (s.unreach) return;
    SlotState pre = s;
    std::vector<std::string> plain = assignedScalarKeys(e, true);
    // A first verdict for each scalar stored anywhere in the statement: a plain = gives the fact
    // up, while += or ++ alone leave a number and gain it. The switch below then refines only the
    // outermost store.
    for (const std::string& k : assigned) {
      if (std::find(plain.begin(), plain.end(), k) != plain.end())
        s.f.erase(k);
      else if (opaque.count(k))
        s.f.erase(k);
      else
        s.f.insert(k);
    }
    switch (e->kind()) {
      case nkAssign: {
        // Exit facts are applied only when the call is the entire right side. For a call nested
        // deeper they are left out, which loses facts but claims nothing extra.
        if (e->asgnValue() && e->asgnValue()->kind() == nkCall)
          applyCallEffect(e->asgnValue().get(), s);
        const Node* t = e->asgnTarget().get();
        std::string zk = slotZeroClassKey(t);
        if (!zk.empty()) {
          // The store creates the element, so slot 0 is present from here on whatever the value
          // was. checkElementWrite has already judged whether that value is clean.
          s.f.insert(slotFactKey(zk));
        } else if (isTrackedScalarVar(t)) {
          std::string k = scalarFactKey(curFn, t->varName());
          // For x = y with y clean, x becomes clean. For x = x the fact is first taken out of pre
          // with the other assigned scalars, so x is given up. The old state is used because s has
          // already been altered above.
          if (opaque.count(k))
            s.f.erase(k);
          else if (e->asgnOp() != aoAssign)
            s.f.insert(k);
          else if (isCleanExpr(e->asgnValue().get(), stateWithout(pre, assigned)))
            s.f.insert(k);
          else
            s.f.erase(k);
        }
        break;
      }
      case nkCall:
        applyCallEffect(e, s);
        break;
      case nkPreIncr:
      case nkPreDecr:
      case nkPostIncr:
      case nkPostDecr: {
        const Node* t = e->incrTarget().get();
        std::string zk = slotZeroClassKey(t);
        if (!zk.empty()) {
          s.f.insert(slotFactKey(zk));
        } else if (isTrackedScalarVar(t)) {
          std::string k = scalarFactKey(curFn, t->varName());
          if (!opaque.count(k)) s.f.insert(k);
        }
        break;
      }
      default:
        break;
    }
  }

  // ---- statements ----
  // Computed once per statement and run: the tree does not change, and the
  // fixpoint walks every statement many times.
  std::unordered_map<const Node*, bool> callOrGetlineMemo;
  bool hasUserCallOrGetline(const Node* root) {
    auto [it, fresh] = callOrGetlineMemo.try_emplace(root, false);
    if (!fresh) return it->second;
    bool found = false;
    std::vector<const Node*> work{root};
    while (!work.empty() && !found) {
      const Node* n = work.back();
      work.pop_back();
      if (!n) continue;
      // A call that is not built-in counts even if its function is not known. A null root leaves
      // the answer false.
      if ((n->kind() == nkCall && !n->callIsBuiltin()) || n->kind() == nkGetline) found = true;
      forEachChild(n, [&work](const Node* c) { work.push_back(c); });
    }
    callOrGetlineMemo[root] = found;
    return found;
  }
  // The flow does not track which globals a callee assigns, so all global scalar facts go. Slot
  // facts stay, since presence lasts.
  static void dropGlobalScalarFacts(SlotState& s) {
    if (s.unreach) return;
    s.f.remove(tlFacts->globalScalar);
  }

  // Prepares the state for the top of a loop, which is reached from before it and again after each
  // round. With x clean before while (c) { y = x; x = $1 }, the fact about x must go, or y would
  // wrongly count as clean in the second round.
  void killLoopScalars(SlotState& s, const std::vector<const Node*>& parts) {
    if (s.unreach) return;
    for (const Node* part : parts) {
      for (const Node* n : assignNodesOf(part)) {
        // += and ++ leave a number, so a fact that held before the loop still holds after them.
        if (n->kind() != nkAssign || n->asgnOp() != aoAssign) continue;
        const Node* t = n->asgnTarget().get();
        if (isTrackedScalarVar(t) && !isNumericShape(n->asgnValue().get()))
          s.f.erase(scalarFactKey(curFn, t->varName()));
      }
      std::vector<const Node*> work{part};
      while (!work.empty()) {
        const Node* n = work.back();
        work.pop_back();
        if (!n) continue;
        // A for-in variable receives subscripts, which are strings. Both keys are erased because
        // the name may mean a parameter or a global.
        if (n->kind() == nkForIn) {
          s.f.erase(localScalarKey(curFn, n->fiVar()));
          s.f.erase(globalScalarKey(n->fiVar()));
        }
        forEachChild(n, [&work](const Node* c) { work.push_back(c); });
      }
    }
  }

  SlotState walkStmt(const Node* stmt, const SlotState& in) {
    // Dropped beforehand because the call may run ahead of other parts of the statement, and
    // afterwards to forget facts gained inside it. Nested statements come through here again, each
    // with its own test.
    if (hasUserCallOrGetline(stmt)) {
      SlotState s = in;
      dropGlobalScalarFacts(s);
      SlotState out = transferStmt(stmt, s);
      dropGlobalScalarFacts(out);
      return out;
    }
    return transferStmt(stmt, in);
  }

  static void removeKeys(SlotState& s, const std::vector<std::string>& k) {
    for (const std::string& x : k) s.f.erase(x);
  }

  // Returns the state after stmt and records what it meets in the current unit. It is entered only
  // through walkStmt, which deals with global scalars around calls.
  SlotState transferStmt(const Node* stmt, const SlotState& in) {
    SlotState s = in;
    if (!stmt) return s;
    switch (stmt->kind()) {
      case nkBlock:
        for (const NodeRef& c : stmt->blkStmts()) s = walkStmt(c.get(), s);
        return s;
      case nkExprStmt:
        transferExprStmt(stmt->esExpr().get(), s);
        return s;
      case nkPrint:
      case nkPrintf: {
        std::vector<std::string> k = assignedScalarKeys(stmt, false);
        bool pr = stmt->kind() == nkPrint;
        for (const NodeRef& a : pr ? stmt->prArgs() : stmt->pfArgs()) scanReads(a.get(), s, k);
        scanReads(pr ? stmt->prTarget().get() : stmt->pfTarget().get(), s, k);
        removeKeys(s, k);
        return s;
      }
      case nkIf: {
        std::vector<std::string> k = assignedScalarKeys(stmt->ifCond().get(), false);
        scanReads(stmt->ifCond().get(), s, k);
        removeKeys(s, k);
        SlotState t = walkStmt(stmt->ifThen().get(), s);
        // A missing else is a path that leaves s as it is. So if (c) a[0] = 1 proves nothing new
        // about a[0] afterwards, while a store in both branches does.
        SlotState e = stmt->ifElse() ? walkStmt(stmt->ifElse().get(), s) : s;
        return meetStates(t, e);
      }
      case nkWhile: {
        killLoopScalars(s, {stmt->whCond().get(), stmt->whBody().get()});
        std::vector<std::string> k = assignedScalarKeys(stmt->whCond().get(), false);
        scanReads(stmt->whCond().get(), s, k);
        // The returned state is dropped because the body may not run at all; the walk is made for
        // what it records. Slot facts last and the loop's doubtful scalars are already killed, so
        // s also describes the exit.
        walkStmt(stmt->whBody().get(), s);
        removeKeys(s, k);
        return s;
      }
      case nkDoWhile: {
        killLoopScalars(s, {stmt->dwCond().get(), stmt->dwBody().get()});
        // The result is dropped here too, although the body runs at least once; facts are lost by
        // this, not invented.
        walkStmt(stmt->dwBody().get(), s);
        std::vector<std::string> k = assignedScalarKeys(stmt->dwCond().get(), false);
        scanReads(stmt->dwCond().get(), s, k);
        removeKeys(s, k);
        return s;
      }
      case nkForC: {
        // The init part runs once and before the kills, so its slot stores count from then on:
        // after for (a[0] = 0; ...) both the body and the code behind the loop see slot 0 as
        // present.
        transferExprStmt(stmt->fcInit().get(), s);
        killLoopScalars(s, {stmt->fcCond().get(), stmt->fcPost().get(), stmt->fcBody().get()});
        std::vector<std::string> k = assignedScalarKeys(stmt->fcCond().get(), false);
        scanReads(stmt->fcCond().get(), s, k);
        SlotState b = stateWithout(s, k);
        SlotState o = walkStmt(stmt->fcBody().get(), b);
        SlotState p = o.unreach ? b : o;
        transferExprStmt(stmt->fcPost().get(), p);
        removeKeys(s, k);
        return s;
      }
      case nkForIn: {
        std::vector<std::string> keys = {localScalarKey(curFn, stmt->fiVar()),
                                         globalScalarKey(stmt->fiVar())};
        SlotState b = stateWithout(s, keys);
        killLoopScalars(b, {stmt->fiBody().get()});
        walkStmt(stmt->fiBody().get(), b);
        // After the loop the variable may hold the last subscript, a string, so its fact is given
        // up here as well as in b.
        removeKeys(s, keys);
        killLoopScalars(s, {stmt->fiBody().get()});
        return s;
      }
      case nkBreak:
      case nkContinue:
      case nkNext:
      case nkNextfile:
        // The rest of the block is still walked, but with unreach set no call site and no slot
        // read is recorded.
        s.unreach = true;
        return s;
      case nkExit: {
        std::vector<std::string> k = assignedScalarKeys(stmt->exCode().get(), false);
        scanReads(stmt->exCode().get(), s, k);
        s.unreach = true;
        return s;
      }
      case nkReturn: {
        std::vector<std::string> k = assignedScalarKeys(stmt->retVal().get(), false);
        scanReads(stmt->retVal().get(), s, k);
        // Each reachable return is one exit of the function; analyzeFunctionSlots meets them with
        // the state at the end of the body.
        if (!s.unreach) retStates.push_back(s);
        s.unreach = true;
        return s;
      }
      case nkDelete:
        for (const NodeRef& i : stmt->delIndices()) scanReads(i.get(), s, {});
        return s;
      default:
        transferExprStmt(stmt, s);
        return s;
    }
  }

  void analyzeFunctionSlots(const std::string& fn) {
    Node* node = fnNodes[fn];
    retStates.clear();
    SlotState s;
    s.f = entry[fn];
    SlotState out = walkStmt(node->fnBody().get(), s);
    SlotState acc;
    // Starts as the neutral value of meetStates, so the first reachable exit is taken over
    // unchanged.
    acc.unreach = true;
    if (!out.unreach) acc = meetStates(acc, out);
    for (const SlotState& r : retStates) acc = meetStates(acc, r);
    if (acc.unreach) {
      // With no path back to the caller, no exit contradicts any fact, so the full set is
      // reported; it takes nothing away when intersected.
      unit->post = universe;
      return;
    }
    Facts slots = acc.f;
    // Scalar facts end at the function boundary: entry, sites and post carry slot facts only.
    slots.keepOnly(tlFacts->slot);
    unit->post = std::move(slots);
  }

  void analyzeRuleSlots(Node* program) {
    // BEGIN rules run one after another in program order, so the state passes from each to the
    // next.
    SlotState m;
    for (const NodeRef& item : program->items()) {
      if (!item || item->kind() != nkRule) continue;
      curFn.clear();
      retStates.clear();
      const Node* pat = item->rulePattern().get();
      const Node* action = item->ruleAction().get();
      if (pat && pat->kind() == nkPatBegin) {
        if (action) m = walkStmt(action, m);
        continue;
      }
      if (pat && pat->kind() == nkPatRange) {
        scanReads(pat->prFrom().get(), SlotState{}, {});
        scanReads(pat->prTo().get(), SlotState{}, {});
      } else if (pat && pat->kind() == nkPatExpr) {
        scanReads(pat->peExpr().get(), SlotState{}, {});
      }
      // Other rules start with no facts at all, not even those from BEGIN, and their end state is
      // dropped: the order in which they run depends on the input.
      if (action) walkStmt(action, SlotState{});
    }
  }
};

// A variable set to the empty string counts as not set.
bool envSet(const char* name) {
  const char* v = std::getenv(name);
  return v && *v;
}

void debugLine(const std::string& s) { writeStderrQuiet("slotclean: " + s + "\n"); }

}  // namespace

std::unordered_set<const Node*> analyzeSlotclean(Node* program, const AnalysisResult& res) {
  std::unordered_set<const Node*> result;
  if (envSet("OMBRIX_LIMBARR_OFF") || !program || program->kind() != nkProgram) return result;
  FactTable table;
  tlFacts = &table;
  // Clears the pointer on each way out of the function, because the table it points to is a local.
  struct Reset {
    ~Reset() { tlFacts = nullptr; }
  } reset;
  SlotcleanCtx cx;
  cx.dbg = envSet("OMBRIX_SLOTCLEAN_DEBUG");
  auto bailOut = [&] {
    if (cx.dbg) debugLine("bail " + cx.bailWhy);
    return std::unordered_set<const Node*>();
  };
  for (const NodeRef& item : program->items()) {
    if (!item) continue;
    switch (item->kind()) {
      case nkFunctionDef: {
        const std::string& name = item->fnName();
        // Functions are told apart by name alone, so a second definition could not be kept
        // separate.
        if (cx.fnNodes.count(name)) {
          cx.setBail("duplicate-fn");
          break;
        }
        // A by-reference mode would let a callee store into a caller's scalar, which the flow does
        // not follow.
        for (ParamMode m : item->fnParamModes())
          if (m != pmDefault) cx.setBail("param-mode");
        if (cx.bail) break;
        if (item->fnIsMacro()) {
          cx.setBail("macro");
          break;
        }
        cx.fnNodes[name] = item.get();
        cx.fnOrder.push_back(name);
        cx.fnParams[name] = item->fnParams();
        break;
      }
      case nkExternDef:
        cx.setBail("extern");
        break;
      case nkStructDef:
      case nkEnumDef:
      case nkRule:
        break;
      default:
        cx.setBail("item-kind " + std::string(nodeKindName(item->kind())));
    }
    if (cx.bail) break;
  }
  if (cx.bail) return bailOut();
  for (const auto& [name, info] : res.functions) {
    if (info.isExtern) cx.setBail("extern-fn");
    if (!cx.fnNodes.count(name)) continue;
    for (const std::string& p : info.params) {
      const VarInfo* v = info.locals.find(p);
      if (v && v->kind == vkArray) cx.arrParam.insert(fnVarKey(name, p));
    }
  }
  // The runtime gives these values of its own; NR and NF, for instance, change with no assignment
  // in the program. Left out of scalarGlobal, they can gain no fact.
  static const std::unordered_set<std::string> kSpecialScalars = {
      "NR",  "NF",  "FNR", "RSTART", "RLENGTH", "ARGC", "FS",
      "OFS", "ORS", "RS",  "SUBSEP", "CONVFMT", "OFMT", "FILENAME"};
  static const char* const kSpecialArrays[] = {"ARGV",    "ENVIRON", "PROCINFO",
                                               "FUNCTAB", "SYMTAB",  "SIGINFO"};
  std::vector<std::string> globalArrays;
  for (const auto& [name, info] : res.globals) {
    if (info.kind == vkArray) {
      cx.arrGlobal.insert(name);
      globalArrays.push_back(name);
    } else if (!kSpecialScalars.count(name) &&
               std::find(std::begin(kSpecialArrays), std::end(kSpecialArrays), name) ==
                   std::end(kSpecialArrays)) {
      cx.scalarGlobal.insert(name);
    }
  }
  // Poisoned from the start, as elements of these arrays can come from outside the program's own
  // stores.
  for (const char* a : kSpecialArrays)
    if (cx.arrGlobal.count(a)) cx.poisoned.insert(globalArrayKey(a));
  if (cx.bail) return bailOut();
  for (const std::string& g : globalArrays) cx.ufIdOf(globalArrayKey(g));
  std::vector<std::string> params(cx.arrParam.begin(), cx.arrParam.end());
  // arrParam is unordered; sorting keeps the numbering of parameters from depending on hash order.
  std::sort(params.begin(), params.end());
  for (const std::string& k : params) {
    size_t sep = k.find(kSep);
    cx.ufIdOf(paramArrayKey(k.substr(0, sep), k.substr(sep + 1)));
  }
  cx.scanArrayUses(program, "");
  if (cx.bail) return bailOut();
  std::unordered_set<int64_t> poisonedRoots;
  // Roots are looked up only after the whole scan, since a call met late can still join two
  // classes. If f(a) and f(b) join both arrays with f's parameter p, a delete on b rules out a, b
  // and p together.
  for (const std::string& k : cx.poisoned) poisonedRoots.insert(cx.ufRootOf(k));
  for (int64_t i = 0; i < int64_t(cx.ufParent.size()); ++i) {
    int64_t r = cx.ufFind(i);
    if (!poisonedRoots.count(r)) cx.trackedRoots.insert(r);
  }
  if (cx.trackedRoots.empty()) return result;
  for (const std::string& k : cx.ufNames) cx.universe.insert(slotFactKey(k));
  // The run starts from the best case, with each tracked class clean and slot 0 present in each
  // function, and takes away what a store or a call refutes. A recursive function can thus keep
  // facts that its own calls pass along.
  cx.cleanRoots = cx.trackedRoots;
  cx.bt = proveBounds(program, res, false);
  for (const std::string& fn : cx.fnOrder) {
    cx.entry[fn] = cx.universe;
    cx.post[fn] = cx.universe;
  }
  // Unit 0 is the rules, unit 1 + i the function fnOrder[i]; a unit reads
  // the exit facts of the functions it calls.
  const size_t units = cx.fnOrder.size() + 1;
  std::vector<UnitOut> outs(units);
  std::unordered_map<std::string, std::vector<size_t>> callerUnits;
  // Notes the unit once for each function it calls, however many calls there are, so that a
  // changed exit fact leads back to the units that used it.
  auto noteCallees = [&](const Node* root, size_t unit) {
    std::unordered_set<std::string> seen;
    walkPreOrder(root, [&](const Node* n) {
      if (n->kind() == nkCall && !n->callIsBuiltin() && cx.fnNodes.count(n->callName()) &&
          seen.insert(n->callName()).second)
        callerUnits[n->callName()].push_back(unit);
      return true;
    });
  };
  for (const NodeRef& item : program->items())
    if (item && item->kind() == nkRule) noteCallees(item.get(), 0);
  for (size_t i = 0; i < cx.fnOrder.size(); ++i)
    noteCallees(cx.fnNodes[cx.fnOrder[i]]->fnBody().get(), i + 1);
  std::vector<char> dirty(units, 1);
  for (int iter = 0;; ++iter) {
    // The facts are only assumptions until a round changes nothing, so at the limit none of them
    // may be reported.
    if (iter == 64) {
      if (cx.dbg) debugLine("no fixpoint");
      return {};
    }
    // entry, post and cleanRoots change only after the walks of a round, so the order of the units
    // has no effect. A unit that is not dirty keeps its earlier record, which is merged below like
    // the others.
    if (dirty[0]) {
      cx.unit = &outs[0];
      cx.unit->clear();
      cx.analyzeRuleSlots(program);
    }
    for (size_t i = 0; i < cx.fnOrder.size(); ++i) {
      if (!dirty[i + 1]) continue;
      cx.unit = &outs[i + 1];
      cx.unit->clear();
      cx.curFn = cx.fnOrder[i];
      cx.analyzeFunctionSlots(cx.fnOrder[i]);
    }
    cx.unit = nullptr;
    // The facts met at every call of each function, from every unit.
    std::unordered_map<std::string, Facts> newEntry;
    std::unordered_set<int64_t> violated;
    for (const UnitOut& u : outs) {
      for (const auto& [callee, f] : u.sites) {
        auto [site, fresh] = newEntry.try_emplace(callee, f);
        if (!fresh) site->second.intersectWith(f);
      }
      violated.insert(u.violated.begin(), u.violated.end());
    }
    std::fill(dirty.begin(), dirty.end(), 0);
    bool changed = false;
    auto intersect = [](const Facts& a, const Facts& b) {
      Facts out = a;
      out.intersectWith(b);
      return out;
    };
    for (size_t i = 0; i < cx.fnOrder.size(); ++i) {
      const std::string& fn = cx.fnOrder[i];
      auto site = newEntry.find(fn);
      // A function with no recorded call gets no entry facts. Intersecting with the old set keeps
      // a fact from coming back once it is lost, so the rounds move in one direction only.
      Facts e = site != newEntry.end() ? intersect(site->second, cx.entry[fn]) : Facts();
      if (!(e == cx.entry[fn])) {
        cx.entry[fn] = std::move(e);
        changed = true;
        dirty[i + 1] = 1;
      }
      Facts x = intersect(outs[i + 1].post, cx.post[fn]);
      if (!(x == cx.post[fn])) {
        cx.post[fn] = std::move(x);
        changed = true;
        // Only callers read exit facts, so only they are walked again. A function that calls
        // itself is among its own callers.
        for (size_t u : callerUnits[fn]) dirty[u] = 1;
      }
    }
    bool cleanMoved = false;
    for (int64_t r : violated)
      if (cx.cleanRoots.erase(r)) cleanMoved = true;
    // A value anywhere may have been judged through the lost class, so each unit is walked again.
    if (cleanMoved) std::fill(dirty.begin(), dirty.end(), 1);
    if (changed || cleanMoved) continue;
    // The recorded reads count as proven only in this stable round. Units skipped in it keep valid
    // reads, because their inputs have not changed since their last walk.
    std::unordered_set<const Node*> reads;
    for (const UnitOut& u : outs) reads.insert(u.reads.begin(), u.reads.end());
    if (cx.dbg) {
      std::vector<int64_t> roots(cx.trackedRoots.begin(), cx.trackedRoots.end());
      std::sort(roots.begin(), roots.end());
      for (int64_t r : roots) {
        std::string members;
        for (int64_t i = 0; i < int64_t(cx.ufParent.size()); ++i) {
          if (cx.ufFind(i) != r) continue;
          std::string k = cx.ufNames[size_t(i)];
          // The separator is a control character, so a dot is printed in its place.
          std::replace(k.begin(), k.end(), kSep, '.');
          if (!members.empty()) members += ", ";
          members += k;
        }
        debugLine("class {" + members + "} -> " + (cx.cleanRoots.count(r) ? "CLEAN" : "UNCLEAN"));
      }
      debugLine(std::to_string(reads.size()) + " proven present+clean slot-0 read(s)");
    }
    return reads;
  }
}

}  // namespace ombrix
