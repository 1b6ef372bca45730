// Struct boxes and their process-wide type registries. Reads and writes
// keep each slot's native kind; formatting and equality guard against structs
// that reach themselves, and deep freezing walks struct chains without
// recursion.
#include "runtime/value/structs.hpp"

#include <algorithm>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "runtime/collections/collection_box.hpp"
#include "runtime/text/packed_names.hpp"
#include "runtime/value/bytes.hpp"
#include "runtime/value/int_fit.hpp"
#include "runtime/value/runtime_error.hpp"
#include "runtime/value/value_number.hpp"

namespace ombrix {

CollectionHooks collectionHooks;

namespace {

// With `is_transparent` here and `std::equal_to<>` in the maps, a lookup by string_view builds no
// temporary std::string. The standard guarantees that equal text hashes alike in both types.
struct NameHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};
template <class V>
using NameMap = std::unordered_map<std::string, V, NameHash, std::equal_to<>>;
using NameSet = std::unordered_set<std::string, NameHash, std::equal_to<>>;

// A declared field's slot: its kind, and for an int whether it is u64 or uint.
struct FieldShape {
  // An undeclared field keeps this default, so its slot accepts a value of any type.
  StructFieldKind kind = sfDynamic;
  // Set for u64 and uint alone: the values of the narrower unsigned types fit in an int64_t as
  // they are.
  bool unsignedInt = false;
  bool operator==(const FieldShape&) const = default;
};

struct StructRegistries {
  NameMap<std::vector<Str>> gStructFieldOrders;
  // Derived from gStructFieldOrders and written together with it. When a name is repeated in a
  // declaration, its last position wins.
  NameMap<NameMap<int64_t>> gStructFieldOrdinals;
  NameMap<std::vector<FieldShape>> gStructFieldShapes;
  NameMap<NameSet> gStructFinalFields;
};

// One set for the process, so every thread (interpreter workers, compiled
// workers) sees the field kinds and finals the program declared. Programs
// register at start-up, before a worker runs; a worker that registers the
// same declarations again changes nothing, so readers never see a write.
StructRegistries& registries() {
  static StructRegistries* r = new StructRegistries;  // never freed: workers may outlive exit
  return *r;
}
// Serialises the register functions. Readers such as fieldOrdinal and checkNotFinalField take no
// lock.
std::mutex gRegistriesWrite;

template <class M>
auto* findIn(M& map, std::string_view key) {
  // The result points into the map itself, so it stays good only while that entry is not replaced.
  auto it = map.find(key);
  return it == map.end() ? nullptr : &it->second;
}

// Releasing the head of a long struct chain would recurse once per link:
// structs whose last reference goes while one is being freed wait in a
// queue that the outermost call drains. The queue lives on that call's
// stack, reached through a plain thread-local pointer, so a struct held by
// another thread-local object can still be released when the thread ends,
// whatever order the thread's objects are destroyed in.
thread_local std::vector<DorrikinStruct*>* tPendingStructs = nullptr;

void destroyStruct(RtObject* o) {
  auto* s = static_cast<DorrikinStruct*>(o);
  // A non-null pointer means a delete is already running further up this thread's stack. That call
  // will free s, so it is only queued here.
  if (tPendingStructs) {
    tPendingStructs->push_back(s);
    return;
  }
  std::vector<DorrikinStruct*> queue;
  // Set before the first delete, so that structs released by s's own fields land in the queue.
  tPendingStructs = &queue;
  // Declared after the queue, so it is destroyed first: the thread-local pointer is cleared before
  // the vector it points to goes away.
  struct Reset {
    ~Reset() { tPendingStructs = nullptr; }
  } reset;
  delete s;
  // Each delete may queue more. For a chain a, b, c, deleting a queues b, and deleting b queues c,
  // so the stack depth stays the same however long the chain is.
  while (!queue.empty()) {
    DorrikinStruct* next = queue.back();
    queue.pop_back();
    delete next;
  }
}

[[noreturn]] void raiseSlotIndex(size_t i, size_t n) {
  throw std::out_of_range("ombrix: index error: struct slot " + std::to_string(i) +
                          " not in 0 .. " + std::to_string(n) + " (exclusive)");
}

// Slot i, checked against both sequences it pairs with.
StructField& slotAt(DorrikinStruct& s, size_t i) {
  // Both lengths are checked because a slot means something only together with its presence flag.
  // Writers index fieldPresent directly after this call and rely on the check.
  if (i >= s.fields.size()) raiseSlotIndex(i, s.fields.size());
  if (i >= s.fieldPresent.size()) raiseSlotIndex(i, s.fieldPresent.size());
  return s.fields[i];
}
const StructField& slotAt(const DorrikinStruct& s, size_t i) {
  // The cast is harmless because the other overload only reads the sizes and returns a reference,
  // which becomes const again here.
  return slotAt(const_cast<DorrikinStruct&>(s), i);
}
bool presentAt(const DorrikinStruct& s, size_t i) {
  if (i >= s.fieldPresent.size()) raiseSlotIndex(i, s.fieldPresent.size());
  return s.fieldPresent[i] != 0;
}

// The number of a value without changing it.
double numberOf(const AwkValue& v) {
  // A regex never uses its cached number, even with the flag set. Everything else without a valid
  // number is converted by toNum.
  if (v.extKind != vekRegex && (v.flags & flagNumValid)) return v.numVal;
  return toNum(v);
}

// The value read from slot i: the empty value while absent.
AwkValue fieldValueAt(const DorrikinStruct& s, size_t i) {
  const StructField& slot = slotAt(s, i);
  return presentAt(s, i) ? slotToValue(slot) : AwkValue();
}

void storeAt(DorrikinStruct& s, size_t i, const AwkValue& v) {
  StructField& slot = slotAt(s, i);
  // The old slot serves as the pattern, so an int field stays int and keeps its signedness
  // whatever v holds. The new slot is complete before the old payload is destroyed, so v may come
  // from that payload.
  slot = valueToSlot(slot, v);
  s.fieldPresent[i] = 1;
  // The text cached by formatStruct no longer matches the fields.
  s.stringValid = false;
}

bool isPlainString(const AwkValue& v) {
  constexpr uint8_t want = flagStrValid | flagIsStr | flagClassified;
  // All three flags are required, so a value not yet classified takes the longer road in
  // fieldValuesEqual.
  return v.extKind == vekScalar && (v.flags & want) == want;
}

// The language's `==` on two field values: boxes compare through their
// modules' equality hooks, scalars as numbers or comparison texts.
bool fieldValuesEqual(const AwkValue& a, const AwkValue& b) {
  // Two values that already carry numbers need no copy and no classification. By floating-point
  // rules NaN differs from itself, so two separate structs that hold NaN in a field are unequal.
  if (a.extKind == vekScalar && b.extKind == vekScalar && (a.flags & flagNumValid) &&
      (b.flags & flagNumValid))
    return a.numVal == b.numVal;
  if (isPlainString(a) && isPlainString(b)) return a.strVal == b.strVal;
  // classifyValue changes its argument, so it works on copies and the callers' values stay as they
  // are.
  AwkValue x = a, y = b;
  classifyValue(x);
  classifyValue(y);
  struct BoxKind {
    uint8_t kind;
    bool (*hook)(RtObject*, RtObject*);
  };
  const BoxKind boxKinds[] = {{vekCollection, valueHooks.collEqualHandler},
                              {vekStruct, valueHooks.structEqualHandler},
                              {vekBytes, valueHooks.bytesEqualHandler}};
  for (const BoxKind& k : boxKinds) {
    // A null box does not count as a box of its kind, so such a value falls through to the scalar
    // rules below.
    bool xk = x.extKind == k.kind && x.extRef, yk = y.extKind == k.kind && y.extRef;
    if (!xk && !yk) continue;
    // Two boxes of the same kind go to that kind's hook. While no hook is installed, only the very
    // same box is equal to itself.
    if (xk && yk) return k.hook ? k.hook(x.extRef, y.extRef) : x.extRef == y.extRef;
    // A box against anything else is compared by text, so a struct equals a string that spells out
    // its formatted form.
    return toStr(x) == toStr(y);
  }
  // Callables have no content to compare: they are equal only when both refer to the same object.
  if (x.extKind == vekCallable || y.extKind == vekCallable)
    return x.extKind == y.extKind && x.extRef == y.extRef;
  // Classification may have given a text its number, so this test is made again on the copies.
  if ((x.flags & flagNumValid) && (y.flags & flagNumValid)) return x.numVal == y.numVal;
  return cmpStr(x) == cmpStr(y);
}

// Formatting in progress on this thread, so that a struct reached again
// inside its own text is cut short instead of recursing forever.
struct FormatGuard {
  // Outermost first: the index of a struct in this stack is its depth.
  std::vector<const DorrikinStruct*> active;
  size_t lowestCut = SIZE_MAX;  // stack depth of the outermost struct cut short
};
FormatGuard& formatGuard() {
  // One guard per thread, so a struct being formatted by another thread is not mistaken for a
  // cycle.
  thread_local FormatGuard g;
  return g;
}

// Pairs being compared on this thread: meeting one again means the cycle
// holds no difference, so it counts as equal.
std::vector<std::pair<const DorrikinStruct*, const DorrikinStruct*>>& equalInProgress() {
  // structEqual pushes a pair on entry and pops it on every way out, so the vector is empty
  // between outermost calls.
  thread_local std::vector<std::pair<const DorrikinStruct*, const DorrikinStruct*>> v;
  return v;
}

void freezeNonStruct(const AwkValue& v) {
  // Bytes are handled before the hook is tried. All other values go to the hook when it is
  // installed, scalars included.
  if (v.extKind == vekBytes && v.extRef) {
    freezeBytesValue(v);
    return;
  }
  if (collectionHooks.freezeCollectionValue) {
    collectionHooks.freezeCollectionValue(v);
    return;
  }
  // Without the hook only the collection's own flag is set, and its elements are left as they are.
  if (v.extKind == vekCollection && v.extRef && v.extRef->tag == RtTag::rtCollection)
    static_cast<DorrikinCollection*>(v.extRef)->frozen = true;
}

Str formatStructHook(RtObject* o) {
  // A null box gives the same text as formatStruct does for a null struct.
  if (!o) return Str("{}");
  return formatStruct(requireStruct(o));
}

bool structEqualHook(RtObject* a, RtObject* b) {
  if (!a && !b) return true;
  if (!a || !b) return false;
  return structEqual(requireStruct(a), requireStruct(b));
}

AwkValue makeStructHook(std::string_view type, const Str* names, const AwkValue* values,
                        size_t count) {
  // The one count serves names and values alike, so every field of the new struct starts out
  // present.
  return newStructValue(type, names, count, values, count);
}

Str structTypeNameHook(RtObject* o) {
  if (!o) return Str();
  return requireStruct(o)->name;
}

AwkValue structGetFieldHook(RtObject* o, std::string_view field) {
  if (!o) return AwkValue();
  return getStructField(requireStruct(o), field);
}

// The order of the given names for a registered type: declared names first
// (each takes the first unused given index with its name), then the rest in
// their given order. Sorting by name keeps this n log n for wide structs.
std::vector<size_t> declaredOrder(const std::vector<Str>& declared, const Str* names, size_t n) {
  std::vector<size_t> byName(n);
  for (size_t j = 0; j < n; ++j) byName[j] = j;
  // Stability keeps equal names in their given order, so repeated names are handed out first come,
  // first served.
  std::stable_sort(byName.begin(), byName.end(),
                   [&](size_t a, size_t b) { return names[a].view() < names[b].view(); });
  // Indexed by the first position of a name's run in byName: how many of that run are already
  // taken.
  std::vector<size_t> takenFrom(n, 0);
  std::vector<uint8_t> used(n, 0);
  std::vector<size_t> order;
  order.reserve(n);
  // With x, y declared and y, x, z given, byName is 1, 0, 2. Declared x takes index 1 and y takes
  // 0, then the last loop adds 2, so the order is 1, 0, 2.
  for (const Str& d : declared) {
    auto it =
        std::lower_bound(byName.begin(), byName.end(), d.view(),
                         [&](size_t j, std::string_view key) { return names[j].view() < key; });
    // A declared name that was not given is skipped and leaves no gap.
    if (it == byName.end() || names[*it].view() != d.view()) continue;
    size_t start = size_t(it - byName.begin());
    size_t k = start + takenFrom[start];
    // The name is declared more often than it was given, and its run is used up.
    if (k >= n || names[byName[k]].view() != d.view()) continue;
    ++takenFrom[start];
    used[byName[k]] = 1;
    order.push_back(byName[k]);
  }
  // Adding the unused indices makes the result a permutation of 0 to n - 1, which
  // newDorrikinStruct needs to index it by position.
  for (size_t j = 0; j < n; ++j)
    if (!used[j]) order.push_back(j);
  return order;
}

Ref<DorrikinStruct> emptyStruct(std::string_view type, size_t n) {
  Ref<DorrikinStruct> s = makeRef<DorrikinStruct>();
  s->name = Str(type);
  // Names and slots only get capacity here, while the presence flags get their full length at
  // once. The caller must push exactly n names and n slots to keep the three sequences in step.
  s->fieldNames.reserve(n);
  s->fields.reserve(n);
  s->fieldPresent.assign(n, 0);
  return s;
}

}  // namespace

std::string_view structFieldKindName(uint8_t kind) noexcept {
  // Indexed by the kind's number, so the order must follow that of the StructFieldKind values. A
  // number of 4 or more gives an empty view.
  static constexpr std::string_view kNames[] = {"sfDynamic", "sfInt", "sfFloat", "sfString"};
  return kind < 4 ? kNames[kind] : std::string_view();
}

// ---- StructField ----

StructField::StructField(StructFieldKind k, bool unsignedInt) noexcept
    : kind_(k), unsignedInt_(unsignedInt && k == sfInt) {
  // The union starts no member by itself. The two kinds with a class payload need placement new
  // before anything may assign to or destroy them, while the plain numbers are just set to zero.
  switch (k) {
    case sfDynamic:
      new (&u_.boxed) AwkValue();
      break;
    case sfInt:
      u_.i = 0;
      break;
    case sfFloat:
      u_.f = 0.0;
      break;
    case sfString:
      new (&u_.s) Str();
      break;
  }
}

StructField StructField::ofInt(int64_t x, bool unsignedInt) noexcept {
  StructField f(sfInt, unsignedInt);
  // For an unsigned slot x is the bit pattern: the largest u64 arrives as -1.
  f.u_.i = x;
  return f;
}
StructField StructField::ofFloat(double x) noexcept {
  StructField f(sfFloat);
  f.u_.f = x;
  return f;
}
StructField StructField::ofString(Str s) noexcept {
  StructField f(sfString);
  // The constructor has already made an empty Str in the union, so this is a plain move
  // assignment.
  f.u_.s = std::move(s);
  return f;
}
StructField StructField::ofValue(AwkValue v) noexcept {
  StructField f(sfDynamic);
  f.u_.boxed = std::move(v);
  return f;
}

void StructField::destroyPayload() noexcept {
  // Int and float payloads need no destruction. kind_ is left as it was, so a caller that keeps
  // using the slot must build a new payload at once, as the assignment operators do.
  if (kind_ == sfDynamic)
    u_.boxed.~AwkValue();
  else if (kind_ == sfString)
    u_.s.~Str();
}

void StructField::copyPayload(const StructField& o) noexcept {
  // The payload is constructed over raw storage, so this slot must hold no live Str or AwkValue
  // when the call is made, or its reference would leak.
  kind_ = o.kind_;
  unsignedInt_ = o.unsignedInt_;
  switch (kind_) {
    case sfDynamic:
      new (&u_.boxed) AwkValue(o.u_.boxed);
      break;
    case sfInt:
      u_.i = o.u_.i;
      break;
    case sfFloat:
      u_.f = o.u_.f;
      break;
    case sfString:
      new (&u_.s) Str(o.u_.s);
      break;
  }
}

void StructField::movePayload(StructField& o) noexcept {
  // Needs raw storage just as copyPayload does. The source keeps its kind and holds a moved-from
  // payload.
  kind_ = o.kind_;
  unsignedInt_ = o.unsignedInt_;
  switch (kind_) {
    case sfDynamic:
      new (&u_.boxed) AwkValue(std::move(o.u_.boxed));
      break;
    case sfInt:
      u_.i = o.u_.i;
      break;
    case sfFloat:
      u_.f = o.u_.f;
      break;
    case sfString:
      new (&u_.s) Str(std::move(o.u_.s));
      break;
  }
}

StructField::StructField(const StructField& o) noexcept : kind_(o.kind_) { copyPayload(o); }
StructField::StructField(StructField&& o) noexcept : kind_(o.kind_) { movePayload(o); }

StructField& StructField::operator=(const StructField& o) noexcept {
  if (this == &o) return *this;
  // The source may live inside the box this slot holds: copy it first.
  StructField tmp(o);
  // This may free the box that o lives in, so o is not touched from here on.
  destroyPayload();
  movePayload(tmp);
  return *this;
}

StructField& StructField::operator=(StructField&& o) noexcept {
  if (this == &o) return *this;
  // The payload leaves o before the old one is destroyed, for the same reason as in the copy
  // assignment.
  StructField tmp(std::move(o));
  destroyPayload();
  movePayload(tmp);
  return *this;
}

// ---- the box ----

DorrikinStruct::DorrikinStruct() : RtObject(RtTag::rtStruct, &destroyStruct) {}

void raiseStructConversionError() {
  ombrixRaiseFatal("ombrix: object conversion error: the box of a struct value is not a struct");
}

DorrikinStruct* requireStruct(RtObject* o) {
  // Null passes through as null. Only a box that exists and is not a struct raises the conversion
  // error.
  if (!o) return nullptr;
  DorrikinStruct* s = asDorrikinStruct(o);
  if (!s) raiseStructConversionError();
  return s;
}

DorrikinStruct* structOfValue(const AwkValue& v) {
  // Null means that the value is no struct or has an empty box, and callers treat it as having no
  // fields.
  if (v.extKind != vekStruct || !v.extRef) return nullptr;
  return requireStruct(v.extRef);
}

// ---- registries ----

void registerStructFields(std::string_view type, const std::vector<Str>& names) {
  std::lock_guard<std::mutex> lk(gRegistriesWrite);
  StructRegistries& r = registries();
  // Repeating a declaration returns before any write, which is what lets workers register again
  // while others read without a lock.
  if (const std::vector<Str>* old = findIn(r.gStructFieldOrders, type); old && *old == names)
    return;
  std::string key(type);
  r.gStructFieldOrders[key] = names;
  NameMap<int64_t> table;
  table.reserve(32);
  // The index is the declared position. fieldOrdinal checks it against the struct in hand before
  // trusting it.
  for (size_t i = 0; i < names.size(); ++i) table[std::string(names[i].view())] = int64_t(i);
  r.gStructFieldOrdinals[key] = std::move(table);
}

void registerStructFieldTypes(std::string_view type, const std::vector<Str>& typeNames) {
  // The shapes are built before the lock is taken, so it is held only for the comparison and the
  // store.
  std::vector<FieldShape> shapes;
  shapes.reserve(typeNames.size());
  for (const Str& t : typeNames)
    shapes.push_back({fieldKindForType(t.view()), t.view() == "u64" || t.view() == "uint"});
  std::lock_guard<std::mutex> lk(gRegistriesWrite);
  NameMap<std::vector<FieldShape>>& all = registries().gStructFieldShapes;
  // An identical list leaves the vector in place, so pointers from registeredShapes stay good.
  if (const std::vector<FieldShape>* old = findIn(all, type); old && *old == shapes) return;
  all[std::string(type)] = std::move(shapes);
}

void registerStructFinalField(std::string_view type, std::string_view field) {
  std::lock_guard<std::mutex> lk(gRegistriesWrite);
  NameMap<NameSet>& finals = registries().gStructFinalFields;
  auto it = finals.find(type);
  // As in the other register functions, a field already known causes no write.
  if (it != finals.end() && it->second.find(field) != it->second.end()) return;
  if (it == finals.end()) {
    it = finals.emplace(std::string(type), NameSet()).first;
    it->second.reserve(64);
  }
  it->second.emplace(field);
}

StructFieldKind fieldKindForType(std::string_view t) noexcept {
  struct Row {
    InlineName<5> name;  // inline: a view is relocated data, written at every start
    StructFieldKind kind;
  };
  static constexpr Row kRows[] = {
      {"i8", sfInt},   {"i16", sfInt},   {"i32", sfInt},   {"i64", sfInt},     {"int", sfInt},
      {"u8", sfInt},   {"u16", sfInt},   {"u32", sfInt},   {"u64", sfInt},     {"uint", sfInt},
      {"byte", sfInt}, {"f32", sfFloat}, {"f64", sfFloat}, {"float", sfFloat}, {"str", sfString},
  };
  // An unknown type name falls out of the loop as sfDynamic. The kind does not tell signedness:
  // u64 and i64 both give sfInt, and FieldShape carries the difference.
  for (const Row& r : kRows)
    if (r.name.view() == t) return r.kind;
  return sfDynamic;
}

namespace {
const std::vector<FieldShape>* registeredShapes(std::string_view type) noexcept {
  return findIn(registries().gStructFieldShapes, type);
}

FieldShape shapeAt(const std::vector<FieldShape>* shapes, int64_t pos) noexcept {
  // The position may be -1 from a failed lookup or lie past the declared types. Both give the
  // default shape, a dynamic slot.
  if (!shapes || pos < 0 || size_t(pos) >= shapes->size()) return {};
  return (*shapes)[size_t(pos)];
}

StructField emptySlot(FieldShape f) noexcept { return StructField(f.kind, f.unsignedInt); }
}  // namespace

StructFieldKind registeredFieldKind(std::string_view type, int64_t pos) noexcept {
  return shapeAt(registeredShapes(type), pos).kind;
}

bool registeredFieldUnsigned(std::string_view type, int64_t pos) noexcept {
  return shapeAt(registeredShapes(type), pos).unsignedInt;
}

StructField registeredFieldSlot(std::string_view type, int64_t pos) noexcept {
  return emptySlot(shapeAt(registeredShapes(type), pos));
}

const std::vector<Str>* registeredStructFields(std::string_view type) noexcept {
  return findIn(registries().gStructFieldOrders, type);
}

// ---- builders ----

Ref<DorrikinStruct> newDorrikinStruct(std::string_view type, const Str* names, size_t nameCount,
                                      const AwkValue* values, size_t valueCount) {
  // A single name has nothing to reorder, so the registry is not consulted for it.
  const std::vector<Str>* declared =
      nameCount >= 2 ? findIn(registries().gStructFieldOrders, type) : nullptr;
  std::vector<size_t> order;
  if (declared) order = declaredOrder(*declared, names, nameCount);
  const std::vector<FieldShape>* shapes = registeredShapes(type);
  Ref<DorrikinStruct> s = emptyStruct(type, nameCount);
  for (size_t i = 0; i < nameCount; ++i) {
    // i is the position in the finished struct, j the index in the caller's arrays. With x, y
    // declared and y, x given, position 0 takes name and value 1.
    size_t j = declared ? order[i] : i;
    s->fieldNames.push_back(names[j]);
    StructField empty = emptySlot(shapeAt(shapes, int64_t(i)));
    // Names beyond the values get an empty slot of their registered kind and stay absent. The test
    // uses j because values pair with names as given.
    if (j < valueCount) {
      s->fields.push_back(valueToSlot(empty, values[j]));
      s->fieldPresent[i] = 1;
    } else {
      s->fields.push_back(std::move(empty));
    }
  }
  return s;
}

Ref<DorrikinStruct> newDorrikinStructNative(std::string_view type, const Str* names,
                                            size_t nameCount, const StructField* slots,
                                            size_t slotCount) {
  // Given slots bring their own kind, so the registered shapes are needed only when there are
  // fewer slots than names.
  const std::vector<FieldShape>* shapes = slotCount < nameCount ? registeredShapes(type) : nullptr;
  Ref<DorrikinStruct> s = emptyStruct(type, nameCount);
  for (size_t i = 0; i < nameCount; ++i) {
    // Names are kept in the order given and slots are stored without conversion, so the caller
    // must already pass them in the order and kinds it wants.
    s->fieldNames.push_back(names[i]);
    if (i < slotCount) {
      s->fields.push_back(slots[i]);
      s->fieldPresent[i] = 1;
    } else {
      s->fields.push_back(emptySlot(shapeAt(shapes, int64_t(i))));
    }
  }
  return s;
}

AwkValue newStructValue(std::string_view type, const Str* names, size_t nameCount,
                        const AwkValue* values, size_t valueCount) {
  Ref<DorrikinStruct> s = newDorrikinStruct(type, names, nameCount, values, valueCount);
  return newAwkValueStruct(s.get());
}

AwkValue newStructValueNative(std::string_view type, const Str* names, size_t nameCount,
                              const StructField* slots, size_t slotCount) {
  Ref<DorrikinStruct> s = newDorrikinStructNative(type, names, nameCount, slots, slotCount);
  return newAwkValueStruct(s.get());
}

// ---- slots ----

int64_t fieldOrdinal(const DorrikinStruct* s, std::string_view field) {
  // Null gives -1, so callers that test for a negative result never dereference a null struct.
  if (!s) return -1;
  StructRegistries& r = registries();
  // Skips hashing the type name when nothing has been registered.
  if (!r.gStructFieldOrdinals.empty()) {
    if (const NameMap<int64_t>* table = findIn(r.gStructFieldOrdinals, s->name.view())) {
      auto it = table->find(field);
      int64_t p = it == table->end() ? -1 : it->second;
      // A struct built from part of the declared names has them at other positions. With x, y, z
      // declared and only x, z present, z's ordinal 2 is out of range and the scan below finds it
      // at 1.
      if (p >= 0 && size_t(p) < s->fieldNames.size() && s->fieldNames[size_t(p)].view() == field)
        return p;
    }
  }
  for (size_t i = 0; i < s->fieldNames.size(); ++i)
    if (s->fieldNames[i].view() == field) return int64_t(i);
  return -1;
}

int64_t intForSlot(const AwkValue& v, bool unsignedInt) {
  // Text is tried before the number because a double rounds past 2^53: "9007199254740993" stays
  // exact here but would lose its last digit as a double.
  if (v.extKind == vekScalar && (v.flags & flagStrValid) && !v.strVal.empty()) {
    int64_t n;
    if (parseSignedI64(v.strVal.view(), n)) return n;
    // Reached by text that is no signed 64-bit integer. For an unsigned slot,
    // "18446744073709551615" is accepted and stored as the bits of -1.
    if (unsignedInt && parseUnsignedAsI64(v.strVal.view(), n)) return n;
  }
  double x = numberOf(v);
  if (!unsignedInt) return truncSatI64(x);
  constexpr double kTwo63 = 9223372036854775808.0, kTwo64 = 18446744073709551616.0;
  // Converting a double that is out of range is undefined in C++, so values from 2^64 up are set
  // to the largest u64, and those from 2^63 up are converted as unsigned first. NaN fails both
  // tests and reaches the last line.
  if (x >= kTwo64) return int64_t(UINT64_MAX);
  if (x >= kTwo63) return int64_t(uint64_t(x));
  return truncSatI64(x);  // NaN 0; a negative number keeps its bits
}

StructField valueToSlot(const StructField& like, const AwkValue& v) {
  // Only the slot knows whether its int is unsigned. The overload by kind cannot tell and always
  // converts as signed.
  if (like.kind() == sfInt)
    return StructField::ofInt(intForSlot(v, like.isUnsignedInt()), like.isUnsignedInt());
  return valueToSlot(like.kind(), v);
}

StructField valueToSlot(StructFieldKind kind, const AwkValue& v) {
  switch (kind) {
    case sfInt:
      return StructField::ofInt(intForSlot(v, false));
    case sfFloat:
      return StructField::ofFloat(numberOf(v));
    case sfString:
      // As an expression reads a number: through CONVFMT.
      return StructField::ofString(convfmtStr(v));
    case sfDynamic:
      break;
  }
  if (v.extKind == vekCollection && v.extRef && v.extRef->tag == RtTag::rtCollection) {
    auto* c = static_cast<DorrikinCollection*>(v.extRef);
    // A collection with a copy-on-write buffer may be bound directly once. That first store only
    // marks it and keeps the same box, while later stores hold what cowShareCollection returns for
    // it. Without the hook they share the box.
    if (c->cowBuffer && !c->cowAliased) {
      if (!c->cowBound) {
        c->cowBound = true;
      } else if (collectionHooks.cowShareCollection) {
        return StructField::ofValue(collectionHooks.cowShareCollection(c));
      }
    }
  }
  return StructField::ofValue(v);
}

AwkValue slotToValue(const StructField& slot) {
  switch (slot.kind()) {
    case sfInt: {
      // The value carries both forms: past 2^53 the number may be rounded, but the text keeps
      // every digit, and intForSlot reads the text first when the value is stored again.
      AwkValue v;
      if (slot.isUnsignedInt()) {
        // Reads the stored bits as unsigned, so -1 comes out as 18446744073709551615.
        uint64_t u = uint64_t(slot.intValue());
        v.numVal = double(u);
        v.strVal = uint64ToStr(u);
      } else {
        v.numVal = double(slot.intValue());
        v.strVal = int64ToStr(slot.intValue());
      }
      // flagIsStr is left out, so this text does not make the value a plain string in comparisons.
      v.flags = flagStrValid | flagNumValid | flagClassified;
      return v;
    }
    case sfFloat:
      return newAwkValueNum(slot.floatValue());
    case sfString:
      return newAwkValue(slot.stringValue());
    case sfDynamic:
      break;
  }
  return slot.boxedValue();
}

// ---- reads ----

AwkValue getStructField(const DorrikinStruct* s, std::string_view field) {
  int64_t p = fieldOrdinal(s, field);
  // Covers a null struct as well as an unknown field.
  if (p < 0) return AwkValue();
  return fieldValueAt(*s, size_t(p));
}

AwkValue getStructFieldV(const AwkValue& v, std::string_view field) {
  DorrikinStruct* s = structOfValue(v);
  return s ? getStructField(s, field) : AwkValue();
}

AwkValue getStructFieldOrdinal(const DorrikinStruct* s, std::string_view field, int64_t hint) {
  // The hint is used only if the name at that position matches and the field is present. Otherwise
  // the lookup by name decides, and it gives the empty value for an absent field.
  if (s && hint >= 0 && size_t(hint) < s->fieldNames.size() &&
      s->fieldNames[size_t(hint)].view() == field && presentAt(*s, size_t(hint)))
    return slotToValue(slotAt(*s, size_t(hint)));
  return getStructField(s, field);
}

AwkValue getStructFieldOrdinalV(const AwkValue& v, std::string_view field, int64_t hint) {
  DorrikinStruct* s = structOfValue(v);
  return s ? getStructFieldOrdinal(s, field, hint) : AwkValue();
}

namespace {

// The slot a hint names, or nullptr when the hint names another field; sets
// `named` when the hint matches the field at all.
const StructField* hintedSlot(const DorrikinStruct& s, std::string_view field, int64_t hint,
                              bool& named) {
  named =
      hint >= 0 && size_t(hint) < s.fieldNames.size() && s.fieldNames[size_t(hint)].view() == field;
  if (!named) return nullptr;
  size_t h = size_t(hint);
  // Unlike slotAt, sequences out of step are no error here: the field simply counts as absent.
  if (h >= s.fields.size() || h >= s.fieldPresent.size() || !s.fieldPresent[h]) return nullptr;
  return &s.fields[h];
}

}  // namespace

int64_t getStructFieldIntV(const AwkValue& v, std::string_view field, int64_t hint) {
  DorrikinStruct* s = structOfValue(v);
  if (!s) return 0;
  bool named;
  const StructField* slot = hintedSlot(*s, field, hint, named);
  // When the hint names the field, the slot is read without making an AwkValue, and an absent or
  // non-int slot gives 0. Only a hint that misses goes through lookup by name and conversion.
  if (named) return slot && slot->kind() == sfInt ? slot->intValue() : 0;
  return intForSlot(getStructField(s, field), false);
}

uint64_t getStructFieldU64V(const AwkValue& v, std::string_view field, int64_t hint) {
  DorrikinStruct* s = structOfValue(v);
  if (!s) return 0;
  bool named;
  const StructField* slot = hintedSlot(*s, field, hint, named);
  // The bits are returned as they are, so a signed slot holding -1 reads as the largest u64.
  if (named) return slot && slot->kind() == sfInt ? uint64_t(slot->intValue()) : 0;
  // Converting as unsigned lets the exact text made by slotToValue bring back values above the
  // signed range.
  return uint64_t(intForSlot(getStructField(s, field), true));
}

double getStructFieldFloatV(const AwkValue& v, std::string_view field, int64_t hint) {
  DorrikinStruct* s = structOfValue(v);
  if (!s) return 0.0;
  bool named;
  const StructField* slot = hintedSlot(*s, field, hint, named);
  // An int slot is not converted on this road: the named slot must itself be a float.
  if (named) return slot && slot->kind() == sfFloat ? slot->floatValue() : 0.0;
  return numberOf(getStructField(s, field));
}

Str getStructFieldStringV(const AwkValue& v, std::string_view field, int64_t hint) {
  DorrikinStruct* s = structOfValue(v);
  if (!s) return Str();
  bool named;
  const StructField* slot = hintedSlot(*s, field, hint, named);
  // The native string is returned directly. The line below formats whatever kind the field has.
  if (named) return slot && slot->kind() == sfString ? slot->stringValue() : Str();
  return toStr(getStructField(s, field));
}

// ---- writes ----

void setStructField(DorrikinStruct* s, std::string_view field, const AwkValue& v) {
  if (!s) return;
  // Both checks come before the lookup, so a frozen struct raises even for a field it does not
  // have. On a struct that may be written, an unknown field is ignored.
  checkNotFrozenStruct(s);
  checkNotFinalField(s, field);
  int64_t p = fieldOrdinal(s, field);
  if (p < 0) return;
  storeAt(*s, size_t(p), v);
}

void setStructFieldOrdinal(DorrikinStruct* s, std::string_view field, int64_t hint,
                           const AwkValue& v) {
  // A hint that is out of range or names another field costs only the lookup by name. The checks
  // are made once on either road.
  if (!s || hint < 0 || size_t(hint) >= s->fieldNames.size() ||
      s->fieldNames[size_t(hint)].view() != field)
    return setStructField(s, field, v);
  checkNotFrozenStruct(s);
  checkNotFinalField(s, field);
  storeAt(*s, size_t(hint), v);
}

void checkNotFrozenStruct(const DorrikinStruct* s) {
  if (s && s->frozen)
    throw ValueError("ombrix: cannot modify a frozen struct '" + std::string(s->name.view()) +
                     "' (value is immutable)");
}

void checkNotFinalField(const DorrikinStruct* s, std::string_view field) {
  NameMap<NameSet>& finals = registries().gStructFinalFields;
  // Leaves early when no final field was registered at all, so ordinary stores hash no names.
  if (finals.empty() || !s) return;
  // The builders fill slots without calling this check, which is how a final field gets its first
  // value. Later stores through the setters raise.
  const NameSet* set = findIn(finals, s->name.view());
  if (!set || set->find(field) == set->end()) return;
  throw ValueError("ombrix: cannot reassign 'final' field '" + std::string(field) +
                   "' of struct '" + std::string(s->name.view()) + "'");
}

// ---- freezing ----

void freezeStructDeep(DorrikinStruct* s) {
  // The explicit work list takes the place of recursion, so a long chain of structs uses heap
  // memory and not the call stack.
  std::vector<DorrikinStruct*> work{s};
  while (!work.empty()) {
    DorrikinStruct* t = work.back();
    work.pop_back();
    if (!t || t->frozen) continue;  // also ends cycles
    // Set before the fields are walked, so a struct that reaches itself is skipped when it is
    // popped again.
    t->frozen = true;
    for (size_t i = 0; i < t->fieldNames.size(); ++i) {
      if (!presentAt(*t, i)) continue;
      const StructField& slot = slotAt(*t, i);
      // Int, float and string slots hold no box, so there is nothing below them to freeze.
      if (slot.kind() != sfDynamic) continue;
      const AwkValue& b = slot.boxedValue();
      if (DorrikinStruct* inner = structOfValue(b))
        work.push_back(inner);
      else
        freezeNonStruct(b);
    }
  }
}

void freezeValueDeep(const AwkValue& v) {
  if (DorrikinStruct* s = structOfValue(v))
    freezeStructDeep(s);
  else
    freezeNonStruct(v);
}

// ---- text and equality ----

Str formatStruct(DorrikinStruct* s) {
  if (!s) return Str("{}");
  // A cached text is returned before the guard is touched, so it costs neither the search nor a
  // push.
  if (s->stringValid) return s->cachedString;
  FormatGuard& g = formatGuard();
  for (size_t d = 0; d < g.active.size(); ++d) {
    // Finding s on the stack means that its own text is being built further out. It is cut to its
    // name and "{...}", and the depth is noted for the caching decision of the structs in between.
    if (g.active[d] != s) continue;
    g.lowestCut = std::min(g.lowestCut, d);
    Str cut = s->name;
    cut.append("{...}");
    return cut;
  }
  size_t depth = g.active.size();
  // The outer value is set aside so that lowestCut collects only the cuts made below this struct.
  // The two are merged again on the way out.
  size_t outerCut = g.lowestCut;
  g.lowestCut = SIZE_MAX;
  g.active.push_back(s);
  // The finished text has the form point{x: 1, y: 2}, and absent fields are left out.
  Str out = s->name;
  out.push_back('{');
  bool first = true;
  try {
    for (size_t i = 0; i < s->fieldNames.size(); ++i) {
      if (!presentAt(*s, i)) continue;
      if (!first) out.append(", ");
      first = false;
      out.append(s->fieldNames[i].view());
      out.append(": ");
      // For a nested struct toStr can come back here through formatStructHook, which is why the
      // guard lives outside this call.
      out.append(toStr(slotToValue(slotAt(*s, i))).view());
    }
  } catch (...) {
    // The guard outlives an exception, so the entry is removed and the outer cut restored here. A
    // struct left on the stack would look like a cycle in later calls.
    g.active.pop_back();
    g.lowestCut = std::min(outerCut, g.lowestCut);
    throw;
  }
  out.push_back('}');
  g.active.pop_back();
  // Let a at depth 0 hold b at depth 1, which holds a again. The cut is noted at depth 0, so b
  // sees 0 < 1 and is not cached, while a sees 0 >= 0 and is.
  size_t myCut = g.lowestCut;
  g.lowestCut = std::min(outerCut, myCut);
  // A text cut short at a struct outside this one depends on where the
  // formatting started: keep it out of the cache.
  if (myCut == SIZE_MAX || myCut >= depth) {
    s->cachedString = out;
    s->stringValid = true;
  }
  return out;
}

bool structEqual(const DorrikinStruct* a, const DorrikinStruct* b) {
  if (a == b) return true;
  if (!a || !b) return false;
  if (a->name != b->name) return false;
  if (a->fieldNames.size() != b->fieldNames.size()) return false;
  // The names must match position by position: the same fields in another order make the structs
  // unequal.
  for (size_t i = 0; i < a->fieldNames.size(); ++i)
    if (a->fieldNames[i] != b->fieldNames[i]) return false;
  auto& active = equalInProgress();
  // Without this test two separate cyclic structs of the same form would recurse forever.
  for (const auto& pr : active)
    if (pr.first == a && pr.second == b) return true;
  active.emplace_back(a, b);
  // Removes the pair on each return and on an exception. Nested calls have removed theirs by then,
  // so the last element is the one pushed above.
  struct Pop {
    std::vector<std::pair<const DorrikinStruct*, const DorrikinStruct*>>& v;
    ~Pop() { v.pop_back(); }
  } pop{active};
  for (size_t i = 0; i < a->fieldNames.size(); ++i) {
    AwkValue x = fieldValueAt(*a, i);
    int64_t p = fieldOrdinal(b, a->fieldNames[i].view());
    // An absent field reads as the empty value on both sides.
    AwkValue y = p < 0 ? AwkValue() : fieldValueAt(*b, size_t(p));
    // May lead back into structEqual through structEqualHook when both fields are structs.
    if (!fieldValuesEqual(x, y)) return false;
  }
  return true;
}

void initStructModule() noexcept {
  // These hooks let other modules reach structs without calling this one directly. Nested structs
  // depend on them: fieldValuesEqual, for one, compares struct boxes only by identity while
  // structEqualHandler is null.
  valueHooks.formatStructHandler = &formatStructHook;
  valueHooks.structEqualHandler = &structEqualHook;
  valueHooks.makeStructHandler = &makeStructHook;
  valueHooks.structTypeNameHandler = &structTypeNameHook;
  valueHooks.structGetFieldHandler = &structGetFieldHook;
  // Gives the collection side a way back into the deep freeze for the values it holds.
  collectionHooks.freezeScalarHook = &freezeValueDeep;
}

}  // namespace ombrix
