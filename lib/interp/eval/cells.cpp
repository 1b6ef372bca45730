// Variable cells: the NaN-boxed scalar word, values in and out of cells, kind
// promotion, the native-binding tests, variable lookup for reading and for
// writing, and the per-call-depth rows of parameter cells.
#include "interp/eval/cells.hpp"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "frontend/infer/analysis_switches.hpp"
#include "interp/eval/coll_elems.hpp"
#include "interp/eval/lvalue.hpp"
#include "interp/eval/var_fast.hpp"
#include "interp/exec/interp.hpp"
#include "runtime/collections/collection_box.hpp"
#include "runtime/value/value_number.hpp"

namespace ombrix {

namespace {

constexpr uint64_t kLow47 = (uint64_t(1) << 47) - 1;

// A strnum whose text is the canonical decimal of a small integer.
bool smallIntStrnum(const AwkValue& v, int64_t& n) noexcept {
  constexpr uint8_t want = flagStrValid | flagNumValid | flagClassified;
  if (v.extKind != vekScalar || (v.flags & (want | flagIsStr)) != want) return false;
  std::string_view s = v.strVal.view();
  if (s.empty() || s.size() > 16) return false;
  const char* p = s.data();
  const char* end = p + s.size();
  auto r = std::from_chars(p, end, n);
  if (r.ec != std::errc() || r.ptr != end) return false;
  if (n < kSmallIntMin || n > kSmallIntMax) return false;
  // Prints back the same: no leading zeros, no "-0".
  size_t digits = s.size() - (s[0] == '-' ? 1 : 0);
  const char* d = p + (s[0] == '-' ? 1 : 0);
  if (digits > 1 && d[0] == '0') return false;
  if (s[0] == '-' && n == 0) return false;
  return true;
}

void storeBoxed(Cell& c, const AwkValue& v) {
  if (c.scalarBox) {
    c.scalarBox->value = v;
  } else {
    c.scalarBox = Ref<ScalarBox>(new ScalarBox());
    c.scalarBox->value = v;
  }
  syncBoxWord(c);
}

bool nameIs(std::string_view a, std::string_view b) noexcept { return a == b; }

CellRef newCell() { return CellRef(new Cell()); }

// The row and slot exist; flags lengthened alongside. Binding runs this for
// every parameter of every call, so the sized case stays inline.
[[gnu::noinline]] void growSlot(Interp& in, size_t r, size_t k) {
  if (in.cellPool.size() <= r) in.cellPool.resize(r + 1);
  if (in.cellPoolOwned.size() <= r) in.cellPoolOwned.resize(r + 1);
  if (in.cellPool[r].size() <= k) in.cellPool[r].resize(k + 1);
  if (in.cellPoolOwned[r].size() <= k) in.cellPoolOwned[r].resize(k + 1, 0);
}

inline void ensureSlot(Interp& in, int64_t row, int64_t col) {
  size_t r = size_t(row), k = size_t(col);
  if (r < in.cellPool.size() && r < in.cellPoolOwned.size() && k < in.cellPool[r].size() &&
      k < in.cellPoolOwned[r].size())
    return;
  growSlot(in, r, k);
}

bool hasNativeParts(const Cell& c) noexcept {
  return c.isNativeInt || c.isNativeFloat || c.isNativeStr || c.nativeFloatSet ||
         !c.nativeType.empty();
}

// 1-based position of name among the parameters of the current function, 0
// when it is not one (or no function is running).
int64_t paramPosition(const Interp& in, std::string_view name) {
  if (in.frames.empty() || !in.frames.back().fn) return 0;
  const StrList& params = in.frames.back().fn->fnParams();
  for (size_t i = 0; i < params.size(); ++i)
    if (params[i] == name) return int64_t(i) + 1;
  return 0;
}

}  // namespace

// A missing or empty slot gets an owned unset cell rather than a null
// dereference.
namespace {

[[gnu::noinline]] Cell* fillParamCell(Interp& in, int64_t row, int64_t k) {
  poolResetUnset(in, row, k - 1);
  return in.cellPool[size_t(row)][size_t(k - 1)].get();
}

}  // namespace

Cell* lookupParamCell(Interp& in, int64_t k) {
  int64_t row = in.frames.back().poolRow;
  if (size_t(row) < in.cellPool.size()) {
    const std::vector<CellRef>& cells = in.cellPool[size_t(row)];
    if (size_t(k) <= cells.size())
      if (Cell* c = cells[size_t(k - 1)].get()) return c;
  }
  return fillParamCell(in, row, k);
}

namespace {

// fnVarKey without allocating on every test.
const std::string& varKey(std::string_view fn, std::string_view name) {
  thread_local std::string key;
  key.assign(fn);
  key.push_back(kVarKeySep);
  key.append(name);
  return key;
}

}  // namespace

// ---- the word ------------------------------------------------------------

int64_t smallIntOfWord(uint64_t w) noexcept {
  uint64_t v = w & kLow47;
  if (v & (uint64_t(1) << 46)) return std::bit_cast<int64_t>(v | ~kLow47);
  return int64_t(v);
}

AwkValue uninitScalarValue() noexcept {
  AwkValue v;
  v.flags = flagStrValid | flagNumValid | flagIsStr;
  return v;
}

// ---- lifetime --------------------------------------------------------------

void Cell::destroyCellObject(Cell* c) noexcept { delete c; }

CellRef newUnsetCell() { return newCell(); }

CellRef newScalarCell(const AwkValue& v, bool frozen) {
  CellRef c = newCell();
  c->kind = ckScalar;
  c->frozen = frozen;
  cellAssignValue(*c, v);
  return c;
}

CellRef newIntArrayCell() {
  CellRef c = newCell();
  c->kind = ckIntArray;
  c->intArr = newAwkIntArray(false);
  return c;
}

void destroyCell(Cell& c) noexcept {
  c.arr.reset();
  c.intArr.reset();
  c.coll.reset();
  c.scalarBox.reset();
  c.nativeStr.clear();
  c.nativeType.clear();
  c.word = 0;
  c.nativeInt = 0;
  c.nativeFloat = 0;
  c.isNativeInt = c.isNativeFloat = c.nativeFloatSet = c.isNativeStr = false;
  c.kind = ckUnset;
  c.frozen = false;
}

void sinkCellRef(CellRef& slot, Cell* cell) noexcept { slot = CellRef::adopt(cell); }

std::string_view cellKindName(uint8_t kind) noexcept {
  static constexpr std::string_view names[] = {"ckUnset", "ckScalar", "ckArray", "ckIntArray",
                                               "ckCollection"};
  return kind <= ckCollection ? names[kind] : std::string_view();
}

// ---- values ------------------------------------------------------------------

void cellSetValue(Cell& c, const AwkValue& v) {
  c.isNativeStr = false;
  if (c.isNativeInt) c.nativeInt = nativeIntOf(v);
  if (c.isNativeFloat) {
    if (isPureNumber(v)) {
      const double x = fitCellFloat(c, v.numVal);
      c.nativeFloat = x;
      c.nativeFloatSet = true;
      c.scalarBox.reset();
      c.word = wordOfDouble(x);
      return;
    }
    c.isNativeFloat = false;
  }
  if (isPureNumber(v)) {
    c.scalarBox.reset();
    c.word = wordOfDouble(v.numVal);
    return;
  }
  int64_t n;
  if (smallIntStrnum(v, n)) {
    c.scalarBox.reset();
    c.word = wordOfSmallInt(n);
    return;
  }
  storeBoxed(c, v);
}

void cellAssignValue(Cell& c, const AwkValue& v) {
  if (const DorrikinCollection* coll = heldCollection(v); coll && coll->cowBuffer) {
    cellSetValue(c, cowBindValue(v));
    return;
  }
  cellSetValue(c, v);
}

void cellGetValueInto(const Cell& c, AwkValue& out) {
  if (c.isNativeInt) {
    // The text is made only if it is asked for (most reads want the number).
    if (intFitsDouble(c.nativeInt))
      out = newAwkValueNum(double(c.nativeInt));
    else
      out = newAwkValue(c.nativeInt);
    return;
  }
  if (c.isNativeFloat) {
    out = c.nativeFloatSet ? newAwkValueNum(c.nativeFloat) : uninitScalarValue();
    return;
  }
  if (c.isNativeStr) {
    out = newAwkValue(c.nativeStr);
    return;
  }
  if (c.scalarBox) {
    out = c.scalarBox->value;
    return;
  }
  uint64_t w = c.word;
  if (wordIsDouble(w)) {
    out = newAwkValueNum(std::bit_cast<double>(w));
    return;
  }
  switch (wordTag(w)) {
    case 0:
      out = newAwkValueNum((w & 1) ? -std::nan("") : std::nan(""));
      return;
    case 1:
      out = newAwkValue(smallIntOfWord(w));
      return;
    case 6:
      out = newAwkValueNum((w & 1) ? 1.0 : 0.0);
      return;
    default:  // a box marker without its box, reserved tags, sign-bit tags
      out = uninitScalarValue();
      return;
  }
}

AwkValue cellGetValue(const Cell& c) {
  AwkValue v;
  cellGetValueInto(c, v);
  return v;
}

double cellGetNumSlow(const Cell& c) {
  if (c.isNativeInt) return double(c.nativeInt);
  if (c.isNativeFloat) return c.nativeFloatSet ? c.nativeFloat : 0.0;
  if (c.isNativeStr) return awkParseFloat(c.nativeStr.view());
  if (c.scalarBox) return toNum(c.scalarBox->value);
  uint64_t w = c.word;
  if (wordIsDouble(w)) return std::bit_cast<double>(w);
  switch (wordTag(w)) {
    case 0:
      return (w & 1) ? -std::nan("") : std::nan("");
    case 1:
      return double(smallIntOfWord(w));
    case 6:
      return (w & 1) ? 1.0 : 0.0;
    default:
      return 0.0;
  }
}

void cellSetNum(Cell& c, double x) {
  if (c.isNativeFloat) x = fitCellFloat(c, x);
  if (c.isNativeFloat && !c.isNativeInt && !c.scalarBox) {
    // A native float stays one: its number and its word.
    c.isNativeStr = false;
    c.nativeFloat = x;
    c.word = wordOfDouble(x);
    return;
  }
  c.isNativeStr = false;
  if (c.isNativeInt) c.nativeInt = truncSatI64(x);
  if (c.isNativeFloat) {
    c.nativeFloat = x;
    c.nativeFloatSet = true;
  }
  c.scalarBox.reset();
  c.word = wordOfDouble(x);
}

void clearNativeParts(Cell& c) noexcept {
  c.isNativeInt = false;
  c.nativeInt = 0;
  c.isNativeFloat = false;
  c.nativeFloatSet = false;
  c.nativeFloat = 0;
  c.isNativeStr = false;
  c.nativeStr.clear();
  c.nativeType.clear();
}

// ---- kinds -------------------------------------------------------------------

void promoteToScalarSlow(Cell& c) {
  switch (c.kind) {
    case ckUnset:
      c.kind = ckScalar;
      c.word = kWordUninit;
      return;
    case ckArray:
    case ckIntArray:
      throw ValueError("can't read array value in scalar context");
    default:
      return;
  }
}

void promoteToArray(Cell& c) {
  if (c.kind == ckUnset) {
    if (c.frozen) throw ValueError("ombrix: cannot reassign frozen scalar (slot is immutable)");
    c.kind = ckArray;
    c.arr = newAwkArray();
    return;
  }
  if (c.kind == ckScalar) {
    if (c.frozen) throw ValueError("ombrix: cannot reassign frozen scalar (slot is immutable)");
    throw ValueError("can't assign to a scalar; it's used as an array");
  }
}

void promoteToArrayUnchecked(Cell& c) {
  if (c.kind == ckUnset) {
    c.kind = ckArray;
    c.arr = newAwkArray();
  } else if (c.kind == ckScalar) {
    throw ValueError("can't assign to a scalar; it's used as an array");
  }
}

// ---- native bindings ------------------------------------------------------------

bool intInferEnabled() { return !intInferOff(); }

bool isNativeIntLet(Interp& in, Node* var) {
  if (in.comptimeMode || !in.nativeIntLets.contains(var->varName())) return false;
  Cell* c = letCellOfVarBorrowed(in, var);
  return c && c->kind == ckScalar && c->isNativeInt;
}

bool isNativeIntGlobal(Interp& in, std::string_view name) {
  if (in.comptimeMode || name == "NF" || !in.nativeIntGlobals.contains(name)) return false;
  return paramPosition(in, name) == 0;
}

bool isNativeIntGlobalVar(Interp& in, Node* var) {
  if (!in.comptimeMode && in.letScopes.empty())
    return (varFactsOutsideLets(in, var) & vfNativeIntGlobal) != 0;
  return isNativeIntGlobal(in, var->varName());
}

namespace {

// The native-float test outside let scopes.
bool nativeFloatOutsideLets(Interp& in, Node* var) {
  const std::string& name = var->varName();
  if (name.size() == 2 && name[0] == 'N' && name[1] == 'F') return false;
  const bool bindings = !in.nativeFloatBindings.empty();
  if (paramPosition(in, name) > 0)
    return bindings && in.nativeFloatBindings.contains(varKey(in.frames.back().fn->fnName(), name));
  return (!in.nativeFloatGlobals.empty() && in.nativeFloatGlobals.contains(name)) ||
         (bindings && in.nativeFloatBindings.contains(varKey("", name)));
}

}  // namespace

// Outside let scopes the answers depend only on the node (its name, whether
// it names a parameter of the function it sits in) and on the facts fixed
// before the run, so they are computed once and kept on the node: the low
// four bits for evaluation outside any call, the high four inside one.
namespace {

[[gnu::noinline]] uint8_t computeVarFacts(Interp& in, Node* var, unsigned shift) {
  CacheCell<uint8_t>& slot = var->varFacts();
  uint8_t all = slot.load();
  uint8_t f = vfKnown;
  if (var->varIsBuiltinScalar() || var->varIsFuncRef() || var->varIsIntParam() ||
      isSpecialVarName(var->varName()))
    f |= vfNotPlain;
  if (nativeFloatOutsideLets(in, var)) f |= vfNativeFloat;
  if (isNativeIntGlobal(in, var->varName())) f |= vfNativeIntGlobal;
  slot.store(uint8_t(all | (f << shift)));
  return f;
}

}  // namespace

uint8_t varFactsOutsideLets(Interp& in, Node* var) {
  const unsigned shift = in.frames.empty() ? 0 : 4;
  uint8_t f = uint8_t((var->varFacts().load() >> shift) & 0xF);
  return f != 0 ? f : computeVarFacts(in, var, shift);
}

namespace {

// A plain variable's cell (nil: never created) read as its value.
inline bool readPlainCell(Cell* c, AwkValue& out) {
  if (!c) {
    out = uninitScalarValue();
    return true;
  }
  promoteToScalar(*c);
  cellGetValueInto(*c, out);
  return true;
}

// A native integer global before its first store: its cell holds no
// integer and reads as unset ("" and 0), as the boxed variable would.
[[gnu::noinline, gnu::cold]] bool readUnstoredNativeGlobal(Cell* c, AwkValue& out) {
  return readPlainCell(c, out);
}

// A native integer global's value, with no lookup by name. Out of line, so
// that the plain read keeps its frame.
[[gnu::noinline]] bool readNativeIntGlobal(Interp& in, Node* var, AwkValue& out) {
  Cell* c = resolveVarCellFast(in, var);
  // Only a scalar cell holds a native integer.
  if (!c || !c->isNativeInt) [[unlikely]]
    return readUnstoredNativeGlobal(c, out);
  const int64_t n = c->nativeInt;
  // setIntValue's form: the number alone (setNumValue's stores, inline).
  if (!intFitsDouble(n)) return false;
  out.dropBox();
  out.strVal.clear();
  out.numVal = double(n);
  out.flags = flagNumValid | flagClassified;
  return true;
}

}  // namespace

bool readPlainVarOutsideLets(Interp& in, Node* var, AwkValue& out) {
  if (in.comptimeMode || !in.letScopes.empty()) return false;
  if (const uint8_t f = varFactsFast(in, var); f & kVfNotPlainBoxed)
    return (f & (vfNotPlain | vfNativeIntGlobal)) == vfNativeIntGlobal &&
           readNativeIntGlobal(in, var, out);
  return readPlainCell(resolveVarCellFast(in, var), out);
}

bool isNativeFloatVar(Interp& in, Node* var) {
  if (!in.comptimeMode && in.letScopes.empty())
    return (varFactsOutsideLets(in, var) & vfNativeFloat) != 0;
  const std::string& name = var->varName();
  if (name.size() == 2 && name[0] == 'N' && name[1] == 'F') return false;
  const bool bindings = !in.nativeFloatBindings.empty();
  if (!in.comptimeMode && !in.letScopes.empty()) {
    if (Cell* c = letCellOfVarBorrowed(in, var)) {
      if ((c->kind == ckScalar && c->isNativeFloat) ||
          (bindings && in.nativeFloatBindings.contains(varKey("", name))))
        return true;
      // A let declared integer or bool keeps its integer cell: a float
      // inferred for its name from later stores must not widen it, or the
      // stores would print differently with the integer inference off.
      if (c->kind == ckScalar && c->isNativeInt) return false;
    }
  }
  if (paramPosition(in, name) > 0)
    return bindings && in.nativeFloatBindings.contains(varKey(in.frames.back().fn->fnName(), name));
  if (in.comptimeMode) return false;
  return (!in.nativeFloatGlobals.empty() && in.nativeFloatGlobals.contains(name)) ||
         (bindings && in.nativeFloatBindings.contains(varKey("", name)));
}

// ---- lookup for reading --------------------------------------------------------------

Cell* globalCell(Interp& in, std::string_view name) {
  if (CellRef* c = in.globals.find(name)) return c->get();
  CellRef fresh = in.nativeIntArrays.contains(name) ? newIntArrayCell() : newUnsetCell();
  Cell* raw = fresh.get();
  in.globals.put(name, std::move(fresh));
  return raw;
}

namespace {

[[gnu::noinline]] Cell* resolveVarCellSlow(Interp& in, Node* var, int64_t s) {
  if (s > 0 && !in.frames.empty()) return lookupParamCell(in, s);
  if (s == 0) {
    int64_t k = paramPosition(in, var->varName());
    var->varSlot() = k > 0 ? k : -1;
    if (k > 0) return lookupParamCell(in, k);
  }
  return globalOrLetCellOfVar(in, var);
}

}  // namespace

Cell* resolveVarCell(Interp& in, Node* var) {
  int64_t s = var->varSlot();
  if (s < 0 && in.letScopes.empty()) return cachedGlobalCell(in, var, var->varName());
  if (s > 0 && !in.frames.empty()) {
    // A parameter read, the commonest read inside a function: its slot
    // directly, lookupParamCell only for an empty or missing one.
    const size_t row = size_t(in.frames.back().poolRow);
    if (row < in.cellPool.size()) {
      const std::vector<CellRef>& cells = in.cellPool[row];
      if (size_t(s) <= cells.size())
        if (Cell* c = cells[size_t(s - 1)].get()) return c;
    }
    return lookupParamCell(in, s);
  }
  return resolveVarCellSlow(in, var, s);
}

Cell* letCellOfVarBorrowed(Interp& in, Node* var) {
  size_t n = in.letScopes.size();
  if (n == 0) return nullptr;
  int64_t d = var->letSlot();
  if (d == -1) return nullptr;
  const std::string& name = var->varName();
  if (d >= 1 && size_t(d) <= n) {
    if (CellRef* c = in.letScopes[n - size_t(d)].find(name)) return c->get();
  }
  for (size_t i = n; i-- > 0;) {
    if (CellRef* c = in.letScopes[i].find(name)) {
      var->letSlot() = int64_t(n - i);
      return c->get();
    }
  }
  if (!in.letDeclaredNames.contains(name)) var->letSlot() = -1;
  return nullptr;
}

CellRef letCellOfVar(Interp& in, Node* var) { return CellRef(letCellOfVarBorrowed(in, var)); }

namespace {

inline size_t globalCacheIndex(const Node* key) noexcept {
  return (reinterpret_cast<uintptr_t>(key) >> 4) & (GlobalCellCache::kSize - 1);
}

// The miss path, kept out of line so that the hit path stays a few
// instructions without a frame.
[[gnu::noinline]] Cell* fillGlobalCellCache(Interp& in, Node* key, std::string_view name) {
  if (!in.globalCellCache) in.globalCellCache = std::make_unique<GlobalCellCache>();
  GlobalCellCache::Entry& e = in.globalCellCache->entries[globalCacheIndex(key)];
  if (e.node.get() == key) return e.cell;
  Cell* c = name == "ENVIRON" ? in.environCell.get()
            : name == "ARGV"  ? in.argvCell.get()
                              : globalCell(in, name);
  e.node = NodeRef(key);
  e.cell = c;
  return c;
}

}  // namespace

Cell* cachedGlobalCell(Interp& in, Node* key, std::string_view name) {
  if (GlobalCellCache* gc = in.globalCellCache.get()) {
    const GlobalCellCache::Entry& e = gc->entries[globalCacheIndex(key)];
    if (e.node.get() == key) return e.cell;
  }
  return fillGlobalCellCache(in, key, name);
}

Cell* globalOrLetCellOfVar(Interp& in, Node* var) {
  if (in.letScopes.empty()) return cachedGlobalCell(in, var, var->varName());
  const std::string& name = var->varName();
  if (nameIs(name, "ENVIRON")) return in.environCell.get();
  if (nameIs(name, "ARGV")) return in.argvCell.get();
  if (Cell* c = letCellOfVarBorrowed(in, var)) return c;
  return globalCell(in, name);
}

CellRef globalOrLetCellOfVarRef(Interp& in, Node* var) {
  return CellRef(globalOrLetCellOfVar(in, var));
}

Cell* globalOrLetCell(Interp& in, std::string_view name) {
  if (name == "ENVIRON") return in.environCell.get();
  if (name == "ARGV") return in.argvCell.get();
  for (size_t i = in.letScopes.size(); i-- > 0;)
    if (CellRef* c = in.letScopes[i].find(name)) return c->get();
  return globalCell(in, name);
}

CellRef globalOrLetCellRef(Interp& in, std::string_view name) {
  return CellRef(globalOrLetCell(in, name));
}

// ---- lookup for writing ---------------------------------------------------------------

CellRef resolveVarCellRef(Interp& in, Node* var) {
  int64_t s = var->varSlot();
  if (s == 0) {
    int64_t k = paramPosition(in, var->varName());
    s = k > 0 ? k : -1;
    var->varSlot() = s;
  }
  if (s > 0 && !in.frames.empty()) {
    int64_t row = in.frames.back().poolRow;
    if (size_t(row) < in.cellPool.size() && size_t(s) <= in.cellPool[size_t(row)].size())
      return in.cellPool[size_t(row)][size_t(s - 1)];
    return CellRef();
  }
  return globalOrLetCellOfVarRef(in, var);
}

Cell* lookupCellBorrowed(Interp& in, std::string_view name) {
  if (name == "ENVIRON") return in.environCell.get();
  if (name == "ARGV") return in.argvCell.get();
  for (size_t i = in.letScopes.size(); i-- > 0;)
    if (CellRef* c = in.letScopes[i].find(name)) return c->get();
  // fnParamIndex is not filled here: writing a map into a tree that hatch
  // threads share would race; the parameter lists are short.
  if (int64_t k = paramPosition(in, name)) return lookupParamCell(in, k);
  return globalCell(in, name);
}

CellRef lookupCell(Interp& in, std::string_view name) {
  return CellRef(lookupCellBorrowed(in, name));
}

CellRef promoteToArrayByName(Interp& in, std::string_view name) {
  CellRef c = lookupCell(in, name);
  promoteToArrayUnchecked(*c);
  return c;
}

// ---- pool rows -----------------------------------------------------------------------

int64_t acquirePoolRow(Interp& in) {
  int64_t row = in.callDepth++;
  if (in.cellPool.size() <= size_t(row)) in.cellPool.resize(size_t(row) + 1);
  if (in.cellPoolOwned.size() <= size_t(row)) in.cellPoolOwned.resize(size_t(row) + 1);
  return row;
}

void releasePoolRow(Interp& in) {
  if (in.callDepth > 0) --in.callDepth;
}

void sizePoolRow(Interp& in, int64_t row, int64_t n) {
  if (in.cellPool.size() <= size_t(row)) in.cellPool.resize(size_t(row) + 1);
  if (in.cellPoolOwned.size() <= size_t(row)) in.cellPoolOwned.resize(size_t(row) + 1);
  // Recursion finds the row already at its size.
  std::vector<CellRef>& cells = in.cellPool[size_t(row)];
  if (cells.size() != size_t(n)) cells.resize(size_t(n));
  std::vector<uint8_t>& owned = in.cellPoolOwned[size_t(row)];
  if (owned.size() != size_t(n)) owned.resize(size_t(n), 0);
}

void reserveIntPoolRow(Interp& in, int64_t row, int64_t n) {
  if (in.intCellPool.size() <= size_t(row)) in.intCellPool.resize(size_t(row) + 1);
  std::vector<int64_t>& r = in.intCellPool[size_t(row)];
  if (r.size() < size_t(n)) r.resize(size_t(n), 0);
}

void poolSetScalar(Interp& in, int64_t row, int64_t col, const AwkValue& v) {
  ensureSlot(in, row, col);
  CellRef& slot = in.cellPool[size_t(row)][size_t(col)];
  uint8_t& owned = in.cellPoolOwned[size_t(row)][size_t(col)];
  if (slot && owned && slot->kind == ckScalar) {
    if (hasNativeParts(*slot)) clearNativeParts(*slot);
    cellAssignValue(*slot, v);
    slot->frozen = false;
    return;
  }
  slot = newScalarCell(v, false);
  owned = 1;
}

namespace {

// The cell the pool slot owns, or null (no such slot yet, or not owned):
// from the second call at a depth on, it is of the shape the store leaves.
inline Cell* ownedPoolCell(Interp& in, int64_t row, int64_t col) {
  const size_t r = size_t(row), k = size_t(col);
  if (r < in.cellPool.size() && r < in.cellPoolOwned.size() && k < in.cellPool[r].size() &&
      k < in.cellPoolOwned[r].size() && in.cellPoolOwned[r][k])
    return in.cellPool[r][k].get();
  return nullptr;
}

}  // namespace

void poolSetFloat(Interp& in, int64_t row, int64_t col, double x) {
  // A native float of the pool's shape already: nothing else to clear.
  if (Cell* c = ownedPoolCell(in, row, col); c && isPoolFloatShape(*c)) [[likely]] {
    storePoolFloat(*c, x);
    return;
  }
  poolSetScalar(in, row, col, newAwkValueNum(x));
  setCellNativeFloat(*in.cellPool[size_t(row)][size_t(col)], x);
}

void markDeclaredF32(Cell& c, const Node* assign) {
  const TypeExpr* dt = assign->asgnDeclType().get();
  if (dt && dt->params.empty() && dt->name == "f32") [[unlikely]]
    c.nativeType = Str("f32");
}

void poolSetTypedFloat(Interp& in, int64_t row, int64_t col, double x, const TypeExpr* type) {
  if (!type || type->name != "f32") {
    poolSetFloat(in, row, col, x);
    return;
  }
  poolSetScalar(in, row, col, newAwkValueNum(x));
  Cell& c = *in.cellPool[size_t(row)][size_t(col)];
  c.nativeType = Str("f32");
  setCellNativeFloat(c, x);
}

void poolSetInt(Interp& in, int64_t row, int64_t col, int64_t n) {
  // A pool integer already: only its number and word change.
  if (Cell* c = ownedPoolCell(in, row, col); c && isPoolIntShape(*c)) [[likely]] {
    storePoolInt(*c, n);
    return;
  }
  ensureSlot(in, row, col);
  CellRef& slot = in.cellPool[size_t(row)][size_t(col)];
  uint8_t& owned = in.cellPoolOwned[size_t(row)][size_t(col)];
  if (!(slot && owned && slot->kind == ckScalar)) {
    slot = newCell();
    slot->kind = ckScalar;
    owned = 1;
  } else if (hasNativeParts(*slot)) {
    clearNativeParts(*slot);
  }
  Cell& c = *slot;
  c.nativeInt = n;
  c.isNativeInt = true;
  c.nativeType = Str("i64");
  c.scalarBox.reset();
  c.word = (n >= kSmallIntMin && n <= kSmallIntMax) ? wordOfSmallInt(n)
                                                    : std::bit_cast<uint64_t>(double(n));
  c.frozen = false;
}

void poolSetNum(Interp& in, int64_t row, int64_t col, double x) {
  ensureSlot(in, row, col);
  Cell* c = in.cellPool[size_t(row)][size_t(col)].get();
  if (c && in.cellPoolOwned[size_t(row)][size_t(col)] && c->kind == ckScalar) {
    if (hasNativeParts(*c)) clearNativeParts(*c);
    if (c->scalarBox) c->scalarBox.reset();
    c->word = std::isnan(x) ? wordOfDouble(x) : std::bit_cast<uint64_t>(x);
    c->frozen = false;
    return;
  }
  poolSetScalar(in, row, col, newAwkValueNum(x));
}

void poolResetUnset(Interp& in, int64_t row, int64_t col) {
  ensureSlot(in, row, col);
  CellRef& slot = in.cellPool[size_t(row)][size_t(col)];
  uint8_t& owned = in.cellPoolOwned[size_t(row)][size_t(col)];
  if (slot && owned) {
    destroyCell(*slot);
    return;
  }
  slot = newCell();
  owned = 1;
}

void poolDisown(Interp& in, int64_t row, int64_t col) {
  ensureSlot(in, row, col);
  in.cellPoolOwned[size_t(row)][size_t(col)] = 0;
}

void poolSetByValue(Interp& in, int64_t row, int64_t col, const AwkValue& v) {
  // Writes through a by-value parameter must reach the caller's collection.
  if (v.extKind == vekCollection) {
    DorrikinCollection* coll = heldCollection(v);
    if (coll && coll->cowBuffer) coll->cowAliased = true;
  }
  ensureSlot(in, row, col);
  CellRef& slot = in.cellPool[size_t(row)][size_t(col)];
  uint8_t& owned = in.cellPoolOwned[size_t(row)][size_t(col)];
  if (slot && owned && slot->kind == ckScalar) {
    if (hasNativeParts(*slot)) clearNativeParts(*slot);
    cellSetValue(*slot, v);
    slot->frozen = false;
    return;
  }
  CellRef fresh = newCell();
  fresh->kind = ckScalar;
  cellSetValue(*fresh, v);
  slot = std::move(fresh);
  owned = 1;
}

void poolBindShared(Interp& in, int64_t row, int64_t col, Cell* cell) {
  ensureSlot(in, row, col);
  in.cellPool[size_t(row)][size_t(col)] = CellRef(cell);
  in.cellPoolOwned[size_t(row)][size_t(col)] = 0;
}

}  // namespace ombrix
