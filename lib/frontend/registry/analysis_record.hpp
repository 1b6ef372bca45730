// The analysis record: every fact the analyses find about a program
// (variables, functions, representations, yield facts, diagnostics), read by
// the interpreter and every back end and stored whole in program images.
// Also the scope context from which the analyses derive variable references.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_set>
#include <utility>
#include <vector>

#include "frontend/tree/syntax_records.hpp"
#include "runtime/value/rt_object.hpp"

namespace ombrix {

// Lookup of a variable fact under a function that was never registered.
// The analyses only build such references for registered functions, so this
// marks a defect of the caller; the message is "key not found: <fn>".
class AnalysisKeyError : public std::out_of_range {
 public:
  using std::out_of_range::out_of_range;
};

// The entries of an OrderedTable: a deque (references stay valid as it
// grows) created on the first insertion. An empty standard deque already
// allocates, and the analysis record holds dozens of tables that most
// programs leave empty, so building and moving records allocated per table.
template <class E>
class LazyDeque {
 public:
  LazyDeque() = default;
  LazyDeque(const LazyDeque& o) : d_(o.d_ ? std::make_unique<std::deque<E>>(*o.d_) : nullptr) {}
  LazyDeque& operator=(const LazyDeque& o) {
    if (this != &o) d_ = o.d_ ? std::make_unique<std::deque<E>>(*o.d_) : nullptr;
    return *this;
  }
  LazyDeque(LazyDeque&&) noexcept = default;
  LazyDeque& operator=(LazyDeque&&) noexcept = default;

  size_t size() const noexcept { return d_ ? d_->size() : 0; }
  bool empty() const noexcept { return !d_ || d_->empty(); }
  E& operator[](size_t i) noexcept { return (*d_)[i]; }
  const E& operator[](size_t i) const noexcept { return (*d_)[i]; }
  E& back() noexcept { return d_->back(); }
  template <class... A>
  E& emplace_back(A&&... args) {
    if (!d_) d_ = std::make_unique<std::deque<E>>();
    return d_->emplace_back(std::forward<A>(args)...);
  }
  void resize(size_t n) {
    if (n == 0)
      d_.reset();
    else
      d_->resize(n);
  }
  void clear() noexcept { d_.reset(); }

 private:
  std::unique_ptr<std::deque<E>> d_;
};

// A hash table with string keys that is walked in first-insertion order, so
// that dumps, images and generated text never depend on hash order.
// Assigning to an existing key keeps its position; an erased key that comes
// back is appended at the end. References to values stay valid while entries
// are added (as with the standard hash maps); erasing may move them.
template <class V>
class OrderedTable {
 public:
  using Entry = std::pair<std::string, V>;

  OrderedTable() = default;
  OrderedTable(const OrderedTable&) = default;
  OrderedTable& operator=(const OrderedTable&) = default;
  OrderedTable(OrderedTable&& o) noexcept
      : entries_(std::move(o.entries_)),
        live_(std::move(o.live_)),
        index_(std::move(o.index_)),
        dead_(o.dead_) {
    o.clear();
  }
  OrderedTable& operator=(OrderedTable&& o) noexcept {
    if (this != &o) {
      entries_ = std::move(o.entries_);
      live_ = std::move(o.live_);
      index_ = std::move(o.index_);
      dead_ = o.dead_;
      o.clear();
    }
    return *this;
  }

  size_t size() const noexcept { return entries_.size() - dead_; }
  // A deque's size is a computation; its emptiness is a compare, and an
  // empty table (the common case on call paths) needs no more, nor does one
  // that never lost an entry (the interpreter's native sets, asked per node).
  bool empty() const noexcept { return entries_.empty() || (dead_ != 0 && size() == 0); }
  void clear() noexcept {
    entries_.clear();
    live_.clear();
    index_.clear();
    dead_ = 0;
  }
  void reserve(size_t n) {
    live_.reserve(n);
    if (index_.size() < 2 * n) rebuildIndex(slotsFor(n));
  }

  V* find(std::string_view key) noexcept {
    size_t e = findEntry(key);
    return e == kNone ? nullptr : &entries_[e].second;
  }
  const V* find(std::string_view key) const noexcept {
    size_t e = findEntry(key);
    return e == kNone ? nullptr : &entries_[e].second;
  }
  bool contains(std::string_view key) const noexcept { return findEntry(key) != kNone; }

  // The value under the key, inserted as `fresh` when absent; `inserted`
  // tells which.
  V& findOrInsert(std::string_view key, const V& fresh, bool& inserted) {
    if (index_.empty() || (entries_.size() + 1) * 2 > index_.size()) grow();
    size_t slot = probe(key);
    uint32_t e = index_[slot];
    if (e != 0 && live_[e - 1]) {
      inserted = false;
      return entries_[e - 1].second;
    }
    // A dead entry of the same key stays behind unindexed; compaction drops it.
    inserted = true;
    entries_.emplace_back(std::string(key), fresh);
    live_.push_back(1);
    index_[slot] = static_cast<uint32_t>(entries_.size());
    return entries_.back().second;
  }
  V& operator[](std::string_view key) {
    bool inserted;
    return findOrInsert(key, V{}, inserted);
  }
  // Stores the value, replacing any earlier one in place.
  V& put(std::string_view key, V value) {
    bool inserted;
    V& slot = findOrInsert(key, V{}, inserted);
    slot = std::move(value);
    return slot;
  }
  bool erase(std::string_view key) {
    size_t e = findEntry(key);
    if (e == kNone) return false;
    live_[e] = 0;
    entries_[e].second = V{};
    ++dead_;
    if (dead_ > 16 && dead_ > size()) compact();
    return true;
  }

  template <bool Const>
  class Iter {
    using Table = std::conditional_t<Const, const OrderedTable, OrderedTable>;
    using Ref = std::conditional_t<Const, const Entry&, Entry&>;

   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = Entry;
    using difference_type = std::ptrdiff_t;
    using pointer = std::conditional_t<Const, const Entry*, Entry*>;
    using reference = Ref;

    Iter(Table* t, size_t i) : t_(t), i_(i) { skip(); }
    Ref operator*() const { return t_->entries_[i_]; }
    auto* operator->() const { return &t_->entries_[i_]; }
    Iter& operator++() {
      ++i_;
      skip();
      return *this;
    }
    bool operator==(const Iter& o) const { return i_ == o.i_; }
    bool operator!=(const Iter& o) const { return i_ != o.i_; }

   private:
    void skip() {
      while (i_ < t_->entries_.size() && !t_->live_[i_]) ++i_;
    }
    Table* t_;
    size_t i_;
  };
  using iterator = Iter<false>;
  using const_iterator = Iter<true>;
  iterator begin() { return iterator(this, 0); }
  iterator end() { return iterator(this, entries_.size()); }
  const_iterator begin() const { return const_iterator(this, 0); }
  const_iterator end() const { return const_iterator(this, entries_.size()); }

  // Same keys with equal values, in any order.
  bool operator==(const OrderedTable& o) const {
    if (size() != o.size()) return false;
    for (const Entry& en : *this) {
      const V* v = o.find(en.first);
      if (!v || !(*v == en.second)) return false;
    }
    return true;
  }

 private:
  static constexpr size_t kNone = SIZE_MAX;

  static size_t hashKey(std::string_view key) noexcept {
    return std::hash<std::string_view>{}(key);
  }
  static size_t slotsFor(size_t n) {
    size_t s = 16;
    while (s < 2 * n + 2) s *= 2;
    return s;
  }
  // Slot holding the key, or the empty slot where it would go.
  size_t probe(std::string_view key) const noexcept {
    size_t mask = index_.size() - 1;
    size_t s = hashKey(key) & mask;
    while (index_[s] != 0 && entries_[index_[s] - 1].first != key) s = (s + 1) & mask;
    return s;
  }
  size_t findEntry(std::string_view key) const noexcept {
    if (index_.empty()) return kNone;
    uint32_t e = index_[probe(key)];
    return (e != 0 && live_[e - 1]) ? e - 1 : kNone;
  }
  void grow() {
    if (dead_ > 0 && dead_ * 2 >= entries_.size()) compact();
    if (index_.empty() || (entries_.size() + 1) * 2 > index_.size())
      rebuildIndex(slotsFor(entries_.size() + 1));
  }
  void rebuildIndex(size_t slots) {
    index_.assign(slots, 0);
    size_t mask = slots - 1;
    for (size_t i = 0; i < entries_.size(); ++i) {
      if (!live_[i]) continue;
      size_t s = hashKey(entries_[i].first) & mask;
      while (index_[s] != 0) s = (s + 1) & mask;
      index_[s] = static_cast<uint32_t>(i + 1);
    }
  }
  void compact() {
    size_t w = 0;
    for (size_t i = 0; i < entries_.size(); ++i) {
      if (!live_[i]) continue;
      if (w != i) entries_[w] = std::move(entries_[i]);
      live_[w] = 1;
      ++w;
    }
    entries_.resize(w);
    live_.resize(w);
    dead_ = 0;
    rebuildIndex(slotsFor(w));
  }

  LazyDeque<Entry> entries_;     // references stay valid on growth
  std::vector<uint8_t> live_;    // parallel to entries_
  std::vector<uint32_t> index_;  // entry number + 1; 0 = empty slot
  size_t dead_ = 0;
};

// A set of names walked in first-insertion order.
class NameSet {
 public:
  size_t size() const noexcept { return t_.size(); }
  bool empty() const noexcept { return t_.empty(); }
  void clear() noexcept { t_.clear(); }
  // True when the name was not yet a member.
  bool insert(std::string_view name) {
    bool inserted;
    t_.findOrInsert(name, 0, inserted);
    return inserted;
  }
  bool contains(std::string_view name) const noexcept { return t_.contains(name); }
  bool erase(std::string_view name) { return t_.erase(name); }

  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = std::string;
    using difference_type = std::ptrdiff_t;
    using pointer = const std::string*;
    using reference = const std::string&;

    explicit const_iterator(OrderedTable<char>::const_iterator it) : it_(it) {}
    const std::string& operator*() const { return (*it_).first; }
    const std::string* operator->() const { return &(*it_).first; }
    const_iterator& operator++() {
      ++it_;
      return *this;
    }
    bool operator==(const const_iterator& o) const { return it_ == o.it_; }
    bool operator!=(const const_iterator& o) const { return it_ != o.it_; }

   private:
    OrderedTable<char>::const_iterator it_;
  };
  const_iterator begin() const { return const_iterator(t_.begin()); }
  const_iterator end() const { return const_iterator(t_.end()); }
  bool operator==(const NameSet& o) const { return t_ == o.t_; }

 private:
  OrderedTable<char> t_;
};

enum VarKind : uint8_t { vkUnknown = 0, vkScalar = 1, vkArray = 2, vkConflict = 3 };

// The storage chosen for a value.
enum ReprKind : uint8_t { rvBoxed = 0, rvInt64 = 1, rvFloat64 = 2, rvNativeStr = 3 };

// "rvBoxed" ... "rvNativeStr"; "" for any other value.
std::string_view reprKindName(ReprKind k) noexcept;

struct Diagnostic {
  Diagnostic() = default;
  Diagnostic(std::string msg, int64_t line, int64_t col, std::string file = {})
      : msg(std::move(msg)), line(line), col(col), file(std::move(file)) {}

  std::string msg;
  int64_t line = 0;
  int64_t col = 0;
  // The source file of the code at fault (an included file, a used module,
  // the coprocess prelude, or the program file); empty when not known.
  std::string file;
  bool operator==(const Diagnostic&) const = default;
};

// The eligibility flags (and returnPure below) are verdicts of the array
// value analysis, which starts every entry eligible and withdraws what it
// must. An entry it never judged (made later, or in a record it did not run
// on) stays ineligible, so a consumer never trusts a default.
struct VarInfo {
  VarKind kind = vkUnknown;
  bool numericEligible = false;
  std::vector<std::string> reasons;
  bool valueNumericEligible = false;
  std::vector<std::string> valueReasons;
  bool operator==(const VarInfo&) const = default;
};

// One user function or extern declaration.
struct FuncInfo {
  std::string name;
  std::vector<std::string> params;
  bool exported = false;
  TypeList paramTypes;  // shared annotations; nil entries: none declared
  std::vector<ParamMode> paramModes;
  std::map<std::string, ParamMode> localIntents;
  OrderedTable<VarInfo> locals;
  bool returnPure = false;
  std::vector<std::string> returnReasons;
  bool isSmallPure = false;
  int64_t line = 0;
  int64_t col = 0;
  bool isExtern = false;
  std::vector<ExternTypeSpec> externParamTypes;
  ExternTypeSpec externRetType;
  ExternKind externKind = xkHeader;
  std::string externHeaderOrLib;
  std::string externSymbol;
};

// The coroutine yield facts of one program; filled by the yield analysis.
// Every unit of a run has an entry in each of the four tables.
struct YieldInfo {
  OrderedTable<bool> fnMayYield;
  OrderedTable<NodeList> yieldPoints;  // the nodes are shared
  OrderedTable<std::vector<std::string>> frameVars;
  OrderedTable<std::vector<std::string>> regVars;
  NameSet externYielders;
};

// One variable: `fn` empty for a global or a hidden-name lexical binding,
// the function for its parameter or local, "$return" for the return value of
// the function `name`.
struct VarRef {
  std::string fn;
  std::string name;
  bool operator==(const VarRef&) const = default;
};

inline constexpr char kVarKeySep = '\x1F';

// `fn`, 0x1F, `name`: the key of the per-variable representation tables.
std::string fnVarKey(const VarRef& ref);
std::string fnVarKey(std::string_view fn, std::string_view name);
VarRef returnVarRef(std::string_view fnName);

// The fields of the record, in their fixed order. Kept apart from
// AnalysisResult so that moving can restore the empty state of the source.
struct AnalysisFields {
  OrderedTable<VarInfo> globals;
  OrderedTable<FuncInfo> functions;
  std::vector<Diagnostic> errors;
  NameSet overrideGuardEligible;
  YieldInfo yieldInfo;
  bool yieldAnalyzed = false;
  NameSet lexicalLets;
  NameSet nativeIntLets;
  OrderedTable<std::string> nativeIntTypes;
  NameSet nativeIntGlobals;
  NameSet nativeFloatBindings;
  NameSet needsUninitSentinel;
  NameSet intFuncs;
  NameSet inferredIntFuncs;
  OrderedTable<std::set<int64_t>> intParams;
  NameSet nativeIntParams;
  OrderedTable<std::set<int64_t>> inferredIntParams;
  NameSet inlineFuncs;
  NameSet voidFuncs;
  NameSet elemStrObserved;
  NameSet declaredRawArrays;
  OrderedTable<ReprKind> scalarRepr;
  NameSet scalarUnsafeMagnitude;
  OrderedTable<ReprKind> arrayElemRepr;
  bool nativeMapsEnabled = false;
  bool limbArrayIdiom = false;
  OrderedTable<ReprKind> dictKeyRepr;
  OrderedTable<ReprKind> dictValueRepr;
  std::vector<Diagnostic> inferenceConflicts;
  NameSet convBindings;
  // Node pools: fnVarKey of each (function, scalar parameter) proven never to
  // receive an absent key, and the subscript expressions proven to hold a
  // live key (identities in the analysed tree only), read by the array value
  // analysis. Program images do not store them.
  NameSet poolProven;
  std::unordered_set<const Node*> poolProvenReads;
};

// Copying is deep (type annotations and yield nodes stay shared); moving
// transfers everything and leaves the source empty.
struct AnalysisResult : AnalysisFields {
  AnalysisResult() = default;
  AnalysisResult(const AnalysisResult&) = default;
  AnalysisResult& operator=(const AnalysisResult&) = default;
  AnalysisResult(AnalysisResult&& o) noexcept;
  AnalysisResult& operator=(AnalysisResult&& o) noexcept;
};

void resetAnalysisResult(AnalysisResult& res);

// Registration, once per declaration (a second one replaces the first).
void registerFunction(AnalysisResult& res, std::string_view name,
                      const std::vector<std::string>& params, const TypeList& paramTypes,
                      const std::vector<ParamMode>& paramModes,
                      const std::map<std::string, ParamMode>& localIntents, bool exported,
                      int64_t line, int64_t col);
void registerExtern(AnalysisResult& res, std::string_view name,
                    const std::vector<ExternTypeSpec>& paramTypes, const ExternTypeSpec& retType,
                    ExternKind kind, std::string_view headerOrLib, std::string_view symbol,
                    int64_t line, int64_t col);

void addDiagnostic(AnalysisResult& res, std::string msg, int64_t line, int64_t col);
// Gives `file` to the diagnostics from position `from` on that have none.
void stampDiagnosticFile(std::vector<Diagnostic>& list, size_t from, const std::string& file);

// Variable facts. The entry is created on first access; a reference into a
// function that is not registered raises AnalysisKeyError.
VarInfo& varEntry(AnalysisResult& res, const VarRef& ref);
void recordVarUse(AnalysisResult& res, const VarRef& ref, bool isArray, int64_t line, int64_t col);
VarKind varKindOf(AnalysisResult& res, const VarRef& ref);
void disqualifyNumeric(AnalysisResult& res, const VarRef& ref, std::string_view reason);
void disqualifyValueNumeric(AnalysisResult& res, const VarRef& ref, std::string_view reason);
void disqualifyReturnPure(AnalysisResult& res, std::string_view fnName, std::string_view reason);
void disqualifyRef(AnalysisResult& res, const VarRef& ref, std::string_view reason);
bool isNumericEligibleRef(AnalysisResult& res, const VarRef& ref);

// Representation queries; they create no entries.
ReprKind scalarReprOf(const AnalysisResult& res, const VarRef& ref);
ReprKind arrayElemReprOf(const AnalysisResult& res, const VarRef& ref);
bool isOverrideGuardEligible(const AnalysisResult& res, std::string_view name);
bool isByRefParam(const AnalysisResult& res, std::string_view fnName, std::string_view paramName);

// Where an untyped scalar binding lives, for the question below.
enum BindingPlace { bpGlobal, bpLet, bpLocal };

// Whether the interpreter refuses a store into this frozen untyped binding
// before the right side runs: it does for a binding it keeps as a native
// integer or float (declared or inferred), and refuses a boxed one only
// after the right side. fn names the function of a local.
bool frozenRefusedBeforeValue(const AnalysisResult& res, std::string_view fn, std::string_view name,
                              BindingPlace where);

struct Node;

// A number literal of integer form (decimal without point or exponent, or
// hexadecimal) whose magnitude is at least 2^53, under any unary signs.
bool isHugeIntLiteral(const Node* node);

// Integer-literal arithmetic (+ - * % of decimal integer literals, under
// signs and ?: choices) that may stand at or past 2^53 anywhere: a literal,
// a step or a result of that magnitude, or int64 overflow. The integer rules
// compute such a value exactly (or raise the overflow error), so only a
// boxed place keeps it. An over-estimate is safe; a miss loses digits.
bool isHugeIntLiteralArith(const Node* node);

// The collection-loop recogniser is not active: the result is never matched,
// and the back ends take their general loop path.
struct CollectionLoopMatch {
  bool matched = false;
  std::string collName;
  std::string keyName;
  std::string valueName;
  std::string indexName;
  std::string elemName;
  NodeRef body;
};
CollectionLoopMatch matchCollectionLoop(const Node* block);

// ---- Scope context -------------------------------------------------------

// One lexical scope; shared by the contexts and child scopes that see it.
struct LexScope : RtObject {
  int64_t id = 0;
  OrderedTable<std::string> bindings;  // source name -> hidden name
  NodeList declarations;
  Ref<LexScope> parent;

  LexScope();
};
Ref<LexScope> newLexScope(int64_t id, Ref<LexScope> parent);

// A set of names shared between the copies of a context.
struct SharedNameSet : RtObject {
  NameSet names;
  SharedNameSet();
};
Ref<SharedNameSet> newSharedNameSet();

// Where a walk stands: the function, its parameters and the visible scopes.
// Copies share the scope chain and the name sets.
struct ScopeCtx {
  std::string funcName;
  std::vector<std::string> params;
  Ref<LexScope> lexical;
  Ref<SharedNameSet> activeVars;
  Ref<SharedNameSet> deadLets;
};

ScopeCtx initScopeCtx();
ScopeCtx dupScopeCtx(const ScopeCtx& ctx);
// The hidden name bound to `name` in the nearest visible scope, else `name`.
std::string lookupLexicalName(const ScopeCtx& ctx, std::string_view name);
VarRef resolveVarRef(const ScopeCtx& ctx, std::string_view name);

}  // namespace ombrix
