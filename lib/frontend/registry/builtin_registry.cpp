// The registry rows, their hashed lookups, the validation and drift checks,
// and the start-up of the built-in tables. The rows are data: the core rows
// come from one table expanded by rule, the others are given whole.
#include "frontend/registry/builtin_registry.hpp"

#include <atomic>
#include <unordered_map>
#include <unordered_set>

#include "frontend/registry/builtin_sigs.hpp"
#include "runtime/text/packed_names.hpp"

namespace ombrix {

namespace {

// The kind names, packed: tables of views are relocated data, written at
// every start.
constexpr std::string_view kEffectNameList[] = {"bePure", "beMutatesArg0", "beAllocates",
                                                "beSideEffect"};
// The order matters: resultName() uses the enumerator's value as the position here, so a new or
// moved enumerator needs the same change in this list.
constexpr std::string_view kResultNameList[] = {"brNumeric", "brString", "brBoxed",
                                                "brResult",  "brRaw",    "brCollection"};
constexpr std::string_view kOriginNameList[] = {"boCore", "boStdCollections", "boStdDeque",
                                                "boStdCache", "boRuntime"};
constexpr auto kEffectNames = packNames<kEffectNameList>();
constexpr auto kResultNames = packNames<kResultNameList>();
constexpr auto kOriginNames = packNames<kOriginNameList>();

}  // namespace

// The enumerator's value is the index into the packed names; a value at or past the end of the
// table gives an empty view instead of reading beyond it.
std::string_view effectName(BuiltinEffect e) noexcept {
  return e < kEffectNames.size() ? kEffectNames[e] : std::string_view();
}

std::string_view resultName(BuiltinResult r) noexcept {
  return r < kResultNames.size() ? kResultNames[r] : std::string_view();
}

std::string_view originName(BuiltinOrigin o) noexcept {
  return o < kOriginNames.size() ? kOriginNames[o] : std::string_view();
}

namespace {

// As maxArgs, marks a built-in with no upper limit. The checks below test for a negative maximum
// and then skip their upper-bound comparisons.
constexpr int64_t kAny = -1;

// Selects the prefix of a core row's emit-C adapter in makeCoreRow: dNum gives emitBuiltinCallNum,
// dVh gives emitBuiltinCallVh.
enum Dispatcher : uint8_t { dNum, dVh };

// A text held inside its row. Rows of pointers are relocated data, which
// the loader writes (and so copies) at every start; these rows are plain
// read-only data. A text too long for its field does not compile.
template <size_t N>
struct InlineText {
  // Zero-filled first, so whatever the constructor copies is already terminated.
  char text[N] = {};
  // Not explicit, so that table rows can be written with bare string literals.
  constexpr InlineText(const char* p) {
    for (size_t i = 0; p[i]; ++i) {
      // The last byte stays zero for the terminator, so a field of 24 takes at most 23 characters.
      // In a constexpr table the throw is reached during constant evaluation, which makes it a
      // compile error.
      if (i + 1 >= N) throw "a registry row's text is longer than its field";
      text[i] = p[i];
    }
  }
  // Lets a field be assigned to a std::string or tested with a dereference, as makeCoreRow does.
  // The pointer refers into the row itself, so it lives as long as the row.
  constexpr operator const char*() const { return text; }
};

// The argument modes of a row, held inside it.
struct InlineModes {
  // Only the first count entries are meaningful; the rest are value-initialised filler that
  // begin() and end() leave out.
  ParamMode modes[6] = {};
  uint8_t count = 0;
  constexpr InlineModes(std::initializer_list<ParamMode> l) {
    for (ParamMode m : l) {
      // Checked before the write, so a seventh mode stops the compilation of a constexpr table
      // instead of running past the array.
      if (count == std::size(modes)) throw "a registry row has more modes than its field";
      modes[count++] = m;
    }
  }
  constexpr const ParamMode* begin() const { return modes; }
  constexpr const ParamMode* end() const { return modes + count; }
};

// The hand-written part of a core row. makeCoreRow derives the id, the origin, the family and two
// of the three adapters from it, so those cannot disagree with the name.
struct CoreSpec {
  InlineText<24> name;
  // May be empty, in which case the row has only its canonical spelling.
  InlineText<24> second;
  int64_t minArgs, maxArgs;
  // One mode per leading argument. The list may be shorter than the argument count, as for
  // get_path, which gives two modes and has no maximum, but validateRows reports one longer than
  // maxArgs.
  InlineModes modes;
  BuiltinResult result;
  BuiltinEffect effect;
  InlineText<24> failure;
  InlineText<32> interp;
  Dispatcher dispatcher;
};

// The failure texts shared by the tables; each has to fit the 24-byte failure field, terminator
// included.
constexpr const char* kNac = "not-a-collection";
constexpr const char* kGated = "dialect-gated";
constexpr const char* kCow = "dorrik-value-cow";

// Some columns move together and should be kept so when a row is added: beMutatesArg0 rows start
// with pmInout and fail with kGated, the others fail with kNac, and dNum goes with a brNumeric
// result while dVh goes with brBoxed or brCollection. Being constexpr, the table has its text
// lengths and mode counts checked by the compiler.
constexpr CoreSpec kCoreRows[] = {
    {"length", "Length", 0, 1, {pmDefault}, brNumeric, bePure, kNac, "awkLengthCollection", dNum},
    {"keys", "Keys", 1, 1, {pmDefault}, brBoxed, bePure, kNac, "awkKeys", dVh},
    {"values", "Values", 1, 1, {pmDefault}, brBoxed, bePure, kNac, "awkValues", dVh},
    {"items", "Items", 1, 1, {pmDefault}, brBoxed, bePure, kNac, "awkItems", dVh},
    {"clone", "Clone", 1, 1, {pmDefault}, brBoxed, bePure, kNac, "awkCloneCollection", dVh},
    {"contains",
     "Contains",
     2,
     2,
     {pmDefault, pmCopy},
     brNumeric,
     bePure,
     kNac,
     "awkContains",
     dNum},
    {"index_of", "IndexOf", 2, 2, {pmDefault, pmCopy}, brNumeric, bePure, kNac, "awkIndexOf", dNum},
    {"is_empty", "IsEmpty", 1, 1, {pmDefault}, brNumeric, bePure, kNac, "awkIsEmpty", dNum},
    {"sort", "Sort", 1, 1, {pmInout}, brCollection, beMutatesArg0, kGated, "awkSort", dVh},
    {"reverse", "Reverse", 1, 1, {pmInout}, brCollection, beMutatesArg0, kGated, "awkReverse", dVh},
    {"merge",
     "Merge",
     2,
     2,
     {pmInout, pmDefault},
     brCollection,
     beMutatesArg0,
     kGated,
     "awkMerge",
     dVh},
    {"extend",
     "Extend",
     2,
     2,
     {pmInout, pmDefault},
     brCollection,
     beMutatesArg0,
     kGated,
     "awkExtend",
     dVh},
    {"slice",
     "Slice",
     3,
     3,
     {pmDefault, pmCopy, pmCopy},
     brCollection,
     beAllocates,
     kNac,
     "awkSlice",
     dVh},
    {"union",
     "Union",
     2,
     2,
     {pmDefault, pmDefault},
     brCollection,
     beAllocates,
     kNac,
     "awkUnion",
     dVh},
    {"intersection",
     "Intersection",
     2,
     2,
     {pmDefault, pmDefault},
     brCollection,
     beAllocates,
     kNac,
     "awkIntersection",
     dVh},
    {"difference",
     "Difference",
     2,
     2,
     {pmDefault, pmDefault},
     brCollection,
     beAllocates,
     kNac,
     "awkDifference",
     dVh},
    {"is_subset",
     "IsSubset",
     2,
     2,
     {pmDefault, pmDefault},
     brNumeric,
     bePure,
     kNac,
     "awkIsSubset",
     dNum},
    {"enqueue",
     "Enqueue",
     2,
     2,
     {pmInout, pmCopy},
     brCollection,
     beMutatesArg0,
     kGated,
     "awkEnqueue",
     dVh},
    {"dequeue", "Dequeue", 1, 1, {pmInout}, brBoxed, beMutatesArg0, kGated, "awkDequeue", dVh},
    {"peek_front", "PeekFront", 1, 1, {pmDefault}, brBoxed, bePure, kNac, "awkPeekFront", dVh},
    {"push_front",
     "PushFront",
     2,
     2,
     {pmInout, pmCopy},
     brCollection,
     beMutatesArg0,
     kGated,
     "awkPushFront",
     dVh},
    {"pop_front", "PopFront", 1, 1, {pmInout}, brBoxed, beMutatesArg0, kGated, "awkPopFront", dVh},
    {"peek_back", "PeekBack", 1, 1, {pmDefault}, brBoxed, bePure, kNac, "awkPeekBack", dVh},
    {"pop_back", "PopBack", 1, 1, {pmInout}, brBoxed, beMutatesArg0, kGated, "awkPopBack", dVh},
    {"get_path", "GetPath", 2, kAny, {pmDefault, pmCopy}, brBoxed, bePure, kNac, "awkGetPath", dVh},
    {"set_path",
     "SetPath",
     3,
     kAny,
     {pmInout, pmCopy, pmCopy},
     brBoxed,
     beMutatesArg0,
     kGated,
     "awkSetPath",
     dVh},
    {"exists_path",
     "ExistsPath",
     2,
     kAny,
     {pmDefault, pmCopy},
     brNumeric,
     bePure,
     kNac,
     "awkExistsPath",
     dNum},
    {"delete_path",
     "DeletePath",
     2,
     kAny,
     {pmInout, pmCopy},
     brBoxed,
     beMutatesArg0,
     kGated,
     "awkDeletePath",
     dVh},
};
// Changing this count also changes the total of 46 that allRegistryRows reserves.
static_assert(sizeof(kCoreRows) / sizeof(kCoreRows[0]) == 28, "28 core rows");

// A library row gives its full dotted id, which serves as canonical name too, and a single adapter
// text that makeStdRow copies into all three adapter fields.
struct StdSpec {
  InlineText<48> id;
  BuiltinOrigin origin;
  int64_t minArgs, maxArgs;
  InlineModes modes;
  BuiltinResult result;
  BuiltinEffect effect;
  InlineText<24> failure;
  // The id of the row this one is another name for, or empty when it stands for itself.
  // validateRows requires an alias to repeat its target's argument counts, modes, result and
  // effect.
  InlineText<48> aliasOf;
  InlineText<96> adapters;
};

// Each id must start with kStdPrefix, because makeStdRow cuts that many characters without
// comparing them. The four _result rows are aliases of the plain pop and peek rows and carry no
// adapter text of their own.
constexpr StdSpec kStdRows[] = {
    {"std.collections.collections.clear",
     boStdCollections,
     1,
     1,
     {pmInout},
     brCollection,
     beMutatesArg0,
     kCow,
     "",
     "clear(collection: inout) [stdlib/std/collections/collections.drk]"},
    {"std.collections.collections.empty",
     boStdCollections,
     1,
     1,
     {pmDefault},
     brNumeric,
     bePure,
     kNac,
     "",
     "empty(borrow collection) [stdlib/std/collections/collections.drk]"},
    {"std.collections.deque.pop_front",
     boStdDeque,
     1,
     1,
     {pmInout},
     brResult,
     beMutatesArg0,
     kCow,
     "",
     "pop_front(dq: inout) [stdlib/std/collections/deque.drk]"},
    {"std.collections.deque.pop_back",
     boStdDeque,
     1,
     1,
     {pmInout},
     brResult,
     beMutatesArg0,
     kCow,
     "",
     "pop_back(dq: inout) [stdlib/std/collections/deque.drk]"},
    {"std.collections.deque.peek_front",
     boStdDeque,
     1,
     1,
     {pmDefault},
     brResult,
     bePure,
     kNac,
     "",
     "peek_front(dq) [stdlib/std/collections/deque.drk]"},
    {"std.collections.deque.peek_back",
     boStdDeque,
     1,
     1,
     {pmDefault},
     brResult,
     bePure,
     kNac,
     "",
     "peek_back(dq) [stdlib/std/collections/deque.drk]"},
    {"std.collections.deque.pop_front_or",
     boStdDeque,
     2,
     2,
     {pmInout, pmCopy},
     brRaw,
     beMutatesArg0,
     kCow,
     "",
     "pop_front_or(dq: inout, default_val) [stdlib/std/collections/deque.drk]"},
    {"std.collections.deque.pop_back_or",
     boStdDeque,
     2,
     2,
     {pmInout, pmCopy},
     brRaw,
     beMutatesArg0,
     kCow,
     "",
     "pop_back_or(dq: inout, default_val) [stdlib/std/collections/deque.drk]"},
    {"std.collections.deque.peek_front_or",
     boStdDeque,
     2,
     2,
     {pmDefault, pmCopy},
     brRaw,
     bePure,
     kNac,
     "",
     "peek_front_or(dq, default_val) [stdlib/std/collections/deque.drk]"},
    {"std.collections.deque.peek_back_or",
     boStdDeque,
     2,
     2,
     {pmDefault, pmCopy},
     brRaw,
     bePure,
     kNac,
     "",
     "peek_back_or(dq, default_val) [stdlib/std/collections/deque.drk]"},
    {"std.collections.deque.pop_front_result",
     boStdDeque,
     1,
     1,
     {pmInout},
     brResult,
     beMutatesArg0,
     kCow,
     "std.collections.deque.pop_front",
     ""},
    {"std.collections.deque.pop_back_result",
     boStdDeque,
     1,
     1,
     {pmInout},
     brResult,
     beMutatesArg0,
     kCow,
     "std.collections.deque.pop_back",
     ""},
    {"std.collections.deque.peek_front_result",
     boStdDeque,
     1,
     1,
     {pmDefault},
     brResult,
     bePure,
     kNac,
     "std.collections.deque.peek_front",
     ""},
    {"std.collections.deque.peek_back_result",
     boStdDeque,
     1,
     1,
     {pmDefault},
     brResult,
     bePure,
     kNac,
     "std.collections.deque.peek_back",
     ""},
    {"std.collections.cache.get",
     boStdCache,
     2,
     4,
     {pmInout, pmCopy, pmCopy, pmCopy},
     brRaw,
     beMutatesArg0,
     kCow,
     "",
     "get(c: inout, key, now, default_val) [stdlib/std/collections/cache.drk]"},
    {"std.collections.cache.get_or",
     boStdCache,
     2,
     4,
     {pmInout, pmCopy, pmCopy, pmCopy},
     brRaw,
     beMutatesArg0,
     kCow,
     "",
     "get_or(c: inout, key, now, default_val) [stdlib/std/collections/cache.drk]"},
};
static_assert(sizeof(kStdRows) / sizeof(kStdRows[0]) == 16, "16 standard-library rows");

// Holds only what differs between the runtime rows; makeRuntimeRow fixes the rest at one copied
// argument and a numeric result.
struct RuntimeSpec {
  const char* id;
  const char* name;
  BuiltinEffect effect;
  const char* interp;
  const char* emitC;
};

const RuntimeSpec kRuntimeRows[] = {
    {"runtime.signal_force", "signal_force", beSideEffect, "signalForce(name)",
     "ombrix_bi_signal_force(name)"},
    {"runtime.signal_ignored", "signal_ignored", bePure, "signalIgnored(name)",
     "ombrix_bi_signal_ignored(name)"},
};

constexpr std::string_view kStdPrefix = "std.collections.";

// Expands one table line by rule. For keys this gives the id core.keys, the spellings keys and
// Keys, the AOT adapter genBuiltinCall:keys and the emit-C adapter emitBuiltinCallVh:keys.
BuiltinRow makeCoreRow(const CoreSpec& c) {
  BuiltinRow r;
  const char* const name = c.name;
  r.id = std::string("core.") + name;
  r.canonical = c.name;
  // The canonical name goes in first, since validateRows requires spellings[0] to equal it.
  r.spellings.emplace_back(c.name);
  if (*c.second) r.spellings.emplace_back(c.second);
  r.origin = boCore;
  r.families = {"dorrikin-family"};
  r.minArgs = c.minArgs;
  r.maxArgs = c.maxArgs;
  r.argModes.assign(c.modes.begin(), c.modes.end());
  r.result = c.result;
  r.effect = c.effect;
  r.failure = c.failure;
  r.interpAdapter = c.interp;
  r.aotAdapter = std::string("genBuiltinCall:") + name;
  // The std::string around the conditional makes the following additions string concatenation
  // rather than arithmetic on a char pointer.
  r.emitCAdapter =
      std::string(c.dispatcher == dNum ? "emitBuiltinCallNum" : "emitBuiltinCallVh") + ":" + name;
  return r;
}

BuiltinRow makeStdRow(const StdSpec& s) {
  BuiltinRow r;
  r.id = s.id;
  r.canonical = s.id;
  r.spellings.emplace_back(s.id);
  // The short spelling drops the 16 characters of the prefix, so std.collections.deque.pop_front
  // can also be looked up as deque.pop_front. An id shorter than the prefix would make substr
  // throw.
  r.spellings.emplace_back(std::string_view(s.id).substr(kStdPrefix.size()));
  r.origin = s.origin;
  r.families = {"all"};
  r.minArgs = s.minArgs;
  r.maxArgs = s.maxArgs;
  r.argModes.assign(s.modes.begin(), s.modes.end());
  r.result = s.result;
  r.effect = s.effect;
  r.aliasOf = s.aliasOf;
  r.failure = s.failure;
  // For an alias row this text is empty, and so are all three adapters; validateRows asks for
  // adapters on core rows only.
  r.interpAdapter = s.adapters;
  r.aotAdapter = s.adapters;
  r.emitCAdapter = s.adapters;
  return r;
}

// Id and canonical name differ here: findRow wants runtime.signal_force, while registryEffect
// wants signal_force.
BuiltinRow makeRuntimeRow(const RuntimeSpec& s) {
  BuiltinRow r;
  r.id = s.id;
  r.canonical = s.name;
  r.spellings.emplace_back(s.name);
  r.origin = boRuntime;
  r.families = {"all"};
  r.minArgs = 1;
  r.maxArgs = 1;
  r.argModes = {pmCopy};
  r.result = brNumeric;
  r.effect = s.effect;
  r.failure = kNac;
  r.interpAdapter = s.interp;
  // The AOT field takes the interpreter's text; only emit-C has one of its own.
  r.aotAdapter = s.interp;
  r.emitCAdapter = s.emitC;
  return r;
}

// The registry and its indexes. Written once under gInitOnce, read-only
// afterwards; the indexes view strings of the rows, which never move again.
struct RegistryState {
  // The indexes store positions in this vector, so the order of the rows must not change once they
  // are built.
  std::vector<BuiltinRow> rows;
  std::unordered_map<std::string_view, uint32_t> byId;    // first row with the id
  std::unordered_map<std::string_view, uint32_t> byName;  // first row naming it
  std::vector<std::string> problems;
};
RegistryState gRegistry;
// Set with release order after the rows and both indexes are complete. A thread that reads true
// with acquire order therefore sees all of them and needs no lock.
std::atomic<bool> gRegistryReady{false};
std::atomic<bool> gRegistryAllowed{false};  // initBuiltinRegistry has run

// The map keys are views into the strings of st.rows, so the rows must be in their final place
// before this runs; adding or editing a row afterwards could leave keys pointing at freed or
// changed text.
void buildIndexes(RegistryState& st) {
  st.byId.clear();
  st.byName.clear();
  st.byId.reserve(st.rows.size());
  // Two names per row is enough for the shown tables, where a row has at most two spellings and
  // the canonical name is the first of them.
  st.byName.reserve(st.rows.size() * 2);
  for (uint32_t i = 0; i < st.rows.size(); ++i) {
    const BuiltinRow& r = st.rows[i];
    // try_emplace leaves an existing entry alone, so with a repeated id the earlier row stays the
    // one found.
    st.byId.try_emplace(r.id, i);
    // Rows are scanned in table order and each row's canonical name before
    // its spellings, so the first claimant of a name keeps it.
    st.byName.try_emplace(r.canonical, i);
    // The first spelling normally repeats the canonical name just entered, which makes its
    // insertion a no-op.
    for (const std::string& s : r.spellings) st.byName.try_emplace(s, i);
  }
}

// An alias counts as mutating too, so validateRows refuses it on a pure row and accepts it as
// argument 0 of a beMutatesArg0 row.
bool isMutatingMode(ParamMode m) { return m == pmInout || m == pmAlias; }

// A linear search in the caller's rows rather than in gRegistry, so that validateRows can check a
// list that was never installed.
const BuiltinRow& findRowIn(const std::vector<BuiltinRow>& rows, std::string_view id) {
  for (const BuiltinRow& r : rows)
    if (r.id == id) return r;
  throw BuiltinLookupError("registry row missing: " + std::string(id));
}

}  // namespace

// Builds a new vector on each call and touches no global state, so it works before the tables are
// initialised. The order, core then library then runtime, decides which row keeps a name claimed
// twice.
std::vector<BuiltinRow> allRegistryRows() {
  std::vector<BuiltinRow> rows;
  // 28 core rows, 16 library rows and 2 runtime rows.
  rows.reserve(46);
  for (const CoreSpec& c : kCoreRows) rows.push_back(makeCoreRow(c));
  for (const StdSpec& s : kStdRows) rows.push_back(makeStdRow(s));
  for (const RuntimeSpec& s : kRuntimeRows) rows.push_back(makeRuntimeRow(s));
  return rows;
}

static void buildRegistry() {
  // Once, by a function-local static (std::call_once's first pass makes a
  // futex system call).
  static const bool once = [] {
    // The rows are moved into their global home before the indexes are built, because the index
    // keys point into them. If something throws on the way, the static stays uninitialised and the
    // next call starts again.
    gRegistry.rows = allRegistryRows();
    buildIndexes(gRegistry);
    // The rows are constant: validateRows runs at build time (the table
    // drift test), not at every start.
    gRegistryReady.store(true, std::memory_order_release);
    return true;
  }();
  (void)once;
}

// Called by the lookups before they touch gRegistry. There are three cases: already built, which
// costs one atomic load; allowed but not built, which builds now; and not yet allowed, which
// throws.
static void requireRegistry() {
  if (gRegistryReady.load(std::memory_order_acquire)) return;
  // Built on first use: a program that never looks a built-in up (a
  // BEGIN-only one) does not pay for the table at start-up.
  if (!gRegistryAllowed.load(std::memory_order_acquire))
    throw BuiltinTableDefect("builtin registry used before initBuiltinTables()");
  // Several threads may get here together; the function-local static lets one of them build while
  // the others wait, so on return the registry is complete for each.
  buildRegistry();
}

const std::vector<BuiltinRow>& builtinRegistry() {
  requireRegistry();
  return gRegistry.rows;
}

const std::vector<std::string>& registryProblems() noexcept { return gRegistry.problems; }

// Searches ids only: core.keys is found, but the spelling keys throws BuiltinLookupError.
// registryEffect is the lookup by name.
const BuiltinRow& findRow(std::string_view id) {
  requireRegistry();
  auto it = gRegistry.byId.find(id);
  if (it == gRegistry.byId.end())
    throw BuiltinLookupError("registry row missing: " + std::string(id));
  return gRegistry.rows[it->second];
}

// Accepts the canonical name or another spelling, so keys and Keys both give bePure. A core id
// such as core.keys is not a name and throws; a library id works because it is also the canonical
// name.
BuiltinEffect registryEffect(std::string_view name) {
  requireRegistry();
  auto it = gRegistry.byName.find(name);
  if (it == gRegistry.byName.end())
    throw BuiltinLookupError("no builtin registry row for: " + std::string(name));
  return gRegistry.rows[it->second].effect;
}

// Compares what a backend assumes with what the row declares. A mismatch throws
// BuiltinTableDefect, while an unknown name already throws BuiltinLookupError inside
// registryEffect.
void enforceEffect(std::string_view name, BuiltinEffect expected) {
  BuiltinEffect declared = registryEffect(name);
  if (declared == expected) return;
  std::string msg = "builtin registry drift for ";
  msg.append(name);
  msg.append(": backend expects effect ");
  msg.append(effectName(expected));
  msg.append(" but the registry row declares ");
  msg.append(effectName(declared));
  throw BuiltinTableDefect(msg);
}

// ---- Validation ----------------------------------------------------------

std::vector<std::string> validateRows(const std::vector<BuiltinRow>& rows) {
  // Problems are gathered as texts so that one run reports them all. The exception is a list
  // lacking one of the four library rows looked up near the end: findRowIn then throws and the
  // gathered texts are lost.
  std::vector<std::string> out;
  // These sets and the map below hold views into the caller's rows, which stay unchanged for the
  // whole call.
  std::unordered_set<std::string_view> seenIds(64), seenCanon(64);
  std::unordered_map<std::string_view, std::string_view> owner(32);

  for (const BuiltinRow& r : rows) {
    if (!seenIds.insert(r.id).second) out.push_back("duplicate registry id: " + r.id);
    if (!seenCanon.insert(r.canonical).second)
      out.push_back("duplicate canonical name: " + r.canonical);
    if (r.spellings.empty() || r.spellings[0] != r.canonical)
      out.push_back(r.id + ": spellings[0] must be the canonical name");
    for (const std::string& s : r.spellings) {
      // A spelling given twice within one row is reported as well, with the same id on both sides.
      auto [it, fresh] = owner.try_emplace(s, r.id);
      if (!fresh) {
        out.push_back("spelling '" + s + "' claimed by both " + std::string(it->second) + " and " +
                      r.id);
        // The newest claimant becomes the owner, so a third claim is reported against the second
        // row and not against the first.
        it->second = r.id;
      }
    }
    // A negative maximum means unbounded, and neither comparison would make sense with it.
    if (r.maxArgs >= 0) {
      if (r.maxArgs < r.minArgs)
        out.push_back(r.id + ": minArgs " + std::to_string(r.minArgs) + " > maxArgs " +
                      std::to_string(r.maxArgs));
      // Fewer modes than arguments is allowed; only surplus modes, which no argument could use,
      // are reported. The cast keeps the comparison signed.
      if (r.maxArgs < static_cast<int64_t>(r.argModes.size()))
        out.push_back(r.id + ": argModes longer than maxArgs");
    }
    if (r.effect == bePure) {
      // Looks at each position, since a pure row may change none of its arguments; the reported
      // position counts from zero.
      for (size_t i = 0; i < r.argModes.size(); ++i)
        if (isMutatingMode(r.argModes[i]))
          out.push_back(r.id + ": pure row declares mutating argument mode at position " +
                        std::to_string(i));
    } else if (r.effect == beMutatesArg0) {
      // Only argument 0 is checked, the one this effect says is changed. An empty mode list is
      // reported too, because it declares nothing about that argument.
      if (r.argModes.empty() || !isMutatingMode(r.argModes[0]))
        out.push_back(r.id + ": beMutatesArg0 row must declare inout/alias at argument 0");
    }
    // A fallback form hands back either the element or the caller's default, so there is no
    // failure left for a Result to carry. The test goes by the name's ending, as in
    // std.collections.cache.get_or.
    if (r.canonical.ends_with("_or") && r.result != brRaw)
      out.push_back(r.id + ": *_or fallback row must have raw (never Result) result");
    // Alias rows are left out here because the pass below compares their result with that of their
    // target.
    if (r.origin == boStdDeque && r.aliasOf.empty() &&
        (r.canonical.find(".pop_") != std::string::npos ||
         r.canonical.find(".peek_") != std::string::npos) &&
        r.result != brResult && r.result != brRaw)
      out.push_back(r.id + ": deque pop/peek row must be brResult or brRaw");
    if (r.origin == boCore) {
      if (r.interpAdapter.empty()) out.push_back(r.id + ": core row missing interpreter adapter");
      if (r.aotAdapter.empty()) out.push_back(r.id + ": core row missing nim-AOT adapter");
      if (r.emitCAdapter.empty()) out.push_back(r.id + ": core row missing emit-C adapter");
    }
  }

  // A second pass, because an alias may name a row that stands later in the list. The nested scan
  // is quadratic, which matters little for a table of 46 rows.
  for (const BuiltinRow& a : rows) {
    if (a.aliasOf.empty()) continue;
    if (a.aliasOf == a.id) out.push_back(a.id + ": alias of itself");
    bool found = false;
    for (const BuiltinRow& t : rows) {
      if (t.id != a.aliasOf) continue;
      found = true;
      // The search goes on after a match, so if the target's id occurs twice the alias is compared
      // with both rows.
      if (t.minArgs != a.minArgs || t.maxArgs != a.maxArgs || t.argModes != a.argModes ||
          t.result != a.result || t.effect != a.effect)
        out.push_back(a.id + ": alias contract differs from " + a.aliasOf);
    }
    if (!found) out.push_back(a.id + ": aliasOf '" + a.aliasOf + "' is not a registry row");
  }

  // The remaining rules concern particular library rows, so these lookups make their presence a
  // precondition of the whole function.
  const BuiltinRow& empty = findRowIn(rows, "std.collections.collections.empty");
  const BuiltinRow& clear = findRowIn(rows, "std.collections.collections.clear");
  if (empty.result != brNumeric || empty.effect != bePure)
    out.push_back("M4: std.collections.collections.empty must stay a pure numeric predicate");
  if (clear.effect != beMutatesArg0)
    out.push_back("M4: std.collections.collections.clear must stay the inout mutator");
  // Reported only when effect and result both agree; a difference in either one is enough to keep
  // the two apart.
  if (clear.effect == empty.effect && clear.result == empty.result)
    out.push_back("M6: empty and clear must have DISTINCT effect/result metadata");
  const BuiltinRow& get = findRowIn(rows, "std.collections.cache.get");
  const BuiltinRow& getOr = findRowIn(rows, "std.collections.cache.get_or");
  // Counts and modes must match, but result and effect are not compared here.
  if (get.minArgs != getOr.minArgs || get.maxArgs != getOr.maxArgs ||
      get.argModes != getOr.argModes)
    out.push_back("M5: cache.get and cache.get_or must have the same argument schema");
  return out;
}

std::vector<std::string> validateRegistry() {
  requireRegistry();
  return validateRows(gRegistry.rows);
}

// ---- Drift checks --------------------------------------------------------

std::vector<std::string> checkSigsAgainstRegistry(const std::vector<BuiltinRow>& rows,
                                                  const std::vector<SigArity>& sigs) {
  // Keyed by views into sigs. When a name occurs twice, the assignment lets the later entry win.
  std::unordered_map<std::string_view, std::pair<int64_t, int64_t>> table(32);
  for (const SigArity& s : sigs) table[s.name] = {s.minArgs, s.maxArgs};
  std::vector<std::string> out;
  for (const BuiltinRow& r : rows) {
    // Only core rows are expected in the signature table. The check runs from registry to
    // signatures, so a signature without a row is not reported.
    if (r.origin != boCore) continue;
    // Looked up by canonical name alone: the table needs keys, and an entry for Keys would not
    // satisfy the row.
    auto it = table.find(r.canonical);
    if (it == table.end()) {
      out.push_back("analyzer signature table missing registry row: " + r.canonical);
      continue;
    }
    auto [smin, smax] = it->second;
    // For an unbounded row only the minimum is compared. get_path, with 2 and no maximum, accepts
    // a signature with minimum 2 whatever its maximum is.
    if (smin != r.minArgs || (r.maxArgs >= 0 && smax != r.maxArgs))
      out.push_back("analyzer/registry arity drift for " + r.canonical + ": sigs " +
                    std::to_string(smin) + ".." + std::to_string(smax) + " vs registry " +
                    std::to_string(r.minArgs) + ".." + std::to_string(r.maxArgs));
  }
  return out;
}

std::vector<std::string> checkSigsAgainstRegistry(const std::vector<SigArity>& sigs) {
  requireRegistry();
  return checkSigsAgainstRegistry(gRegistry.rows, sigs);
}

std::vector<std::string> checkCollectionOpAliases(
    const std::vector<BuiltinRow>& rows,
    const std::vector<std::pair<std::string, std::string>>& aliases) {
  // Collects each spelling of each row, so an alias may be written in its canonical or its second
  // form.
  std::unordered_map<std::string_view, std::string_view> owner(32);
  for (const BuiltinRow& r : rows)
    for (const std::string& s : r.spellings) owner[s] = r.canonical;
  std::vector<std::string> out;
  for (const auto& [s, c] : aliases) {
    if (!owner.count(s))
      out.push_back("CollectionOpAliases drift: missing registry spelling '" + s + "'");
    // Tested in both directions and independently of the check above. With the registry's own
    // rows, the pair empty and clear draws both messages, since those rows spell the names only
    // with a collections prefix.
    if ((s == "empty" && c == "clear") || (s == "clear" && c == "empty"))
      out.push_back("M4: empty and clear must never be interchangeable aliases");
  }
  return out;
}

std::vector<std::string> checkEmitCSupport(const std::vector<BuiltinRow>& rows,
                                           const std::vector<std::string>& supported) {
  std::unordered_set<std::string_view> names(64);
  for (const std::string& n : supported) names.insert(n);
  std::vector<std::string> out;
  for (const BuiltinRow& r : rows) {
    if (r.origin != boCore) continue;
    // First direction: a core row that names an adapter must appear in the support list under its
    // canonical name; a second spelling there does not count.
    if (!r.emitCAdapter.empty() && !names.count(r.canonical))
      out.push_back("emit-C support list missing registry row: " + r.canonical);
    // Opposite direction: a listed spelling whose row has no adapter. makeCoreRow always fills
    // that field, so this can only fire for rows built some other way.
    for (const std::string& s : r.spellings)
      if (names.count(s) && r.emitCAdapter.empty())
        out.push_back("emit-C claims support for '" + s + "' but the registry row " + r.id +
                      " names no emit-C adapter");
  }
  return out;
}

std::vector<std::string> checkCollectionOpAliases(
    const std::vector<std::pair<std::string, std::string>>& aliases) {
  // The overloads without a rows argument check the live registry and build it first if needed, so
  // they throw when called before initialisation.
  requireRegistry();
  return checkCollectionOpAliases(gRegistry.rows, aliases);
}

std::vector<std::string> checkEmitCSupport(const std::vector<std::string>& supported) {
  requireRegistry();
  return checkEmitCSupport(gRegistry.rows, supported);
}

// Puts each problem on its own line, indented by two spaces under the heading; with no problems
// the result is just the heading.
std::string formatTableProblems(std::string_view heading,
                                const std::vector<std::string>& problems) {
  std::string msg(heading);
  for (const std::string& p : problems) {
    msg.append("\n  ");
    msg.append(p);
  }
  return msg;
}

// Turns a list from the checks above into one BuiltinTableDefect holding every entry; an empty
// list returns without effect.
void failOnTableProblems(std::string_view heading, const std::vector<std::string>& problems) {
  if (!problems.empty()) throw BuiltinTableDefect(formatTableProblems(heading, problems));
}

// ---- Start-up --------------------------------------------------------------

void initBuiltinRegistry() { gRegistryAllowed.store(true, std::memory_order_release); }

// Must run before the first registry lookup. It only permits the registry, whose rows are built at
// first use, and then sets up the signatures. Later calls do nothing, but if the set-up throws,
// the next call repeats it.
void initBuiltinTables() {
  static const bool once = [] {
    // Comes first so that a registry lookup made during the signature set-up would not be refused
    // by requireRegistry.
    initBuiltinRegistry();
    initBuiltinSigs();
    return true;
  }();
  (void)once;
}

}  // namespace ombrix
