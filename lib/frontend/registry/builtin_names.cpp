// The dialect-dependent built-in name sets and the collection-method
// spellings. Tables are sorted so lookups are a binary search over constant
// data: no start-up construction, no hashing of every call name.
#include "frontend/registry/builtin_names.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "frontend/lex/lexer.hpp"

namespace ombrix {
namespace {

using Names = std::string_view;

// The coprocess built-ins, from kelso on.
constexpr std::array kCoprocBuiltinNames = std::to_array<Names>({
    "coproc_close",
    "coproc_kill",
    "coproc_open",
    "coproc_read",
    "coproc_read_all",
    "coproc_read_deadline",
    "coproc_read_err",
    "coproc_spawn",
    "coproc_timed_out",
    "coproc_write",
    "pipe_safe",
});

// Conversions, bit operations, channel and task operations (dorrik family).
constexpr std::array kConversionBuiltinNames = std::to_array<Names>({
    "CanRecv", "CanSend", "Capacity", "Channel",  "Close",    "Select",    "and",  "bin",
    "bool",    "bytes",   "cancel",   "chr",      "compl",    "exit_code", "f32",  "f64",
    "float",   "hex",     "i16",      "i32",      "i64",      "i8",        "int",  "is_alive",
    "kill",    "lshift",  "num",      "number",   "or",       "ord",       "recv", "recv_timeout",
    "rshift",  "send",    "str",      "try_recv", "try_send", "u16",       "u32",  "u64",
    "u8",      "uint",    "xor",
});

// Option/Result methods (dorrik family).
constexpr std::array kOptionResultMethodNames = std::to_array<Names>({
    "and_then",
    "is_err",
    "is_none",
    "is_ok",
    "is_some",
    "map_err",
    "ok_or",
    "unwrap",
    "unwrap_or",
});

// Canonical collection operations; each maps to itself, so a set suffices.
constexpr std::array kCollectionOpAliases = std::to_array<Names>({
    "clone",   "contains", "delete_path", "dequeue",      "difference", "enqueue",   "exists_path",
    "extend",  "get_path", "index_of",    "intersection", "is_empty",   "is_subset", "items",
    "keys",    "merge",    "peek_back",   "peek_front",   "pop_back",   "pop_front", "push_front",
    "reverse", "set_path", "slice",       "sort",         "union",      "values",
});

// Method spelling -> canonical name: the aliases capitalised, plus Length.
constexpr std::array kCollectionMethodSpellings = std::to_array<std::pair<Names, Names>>({
    {"Clone", "clone"},
    {"Contains", "contains"},
    {"DeletePath", "delete_path"},
    {"Dequeue", "dequeue"},
    {"Difference", "difference"},
    {"Enqueue", "enqueue"},
    {"ExistsPath", "exists_path"},
    {"Extend", "extend"},
    {"GetPath", "get_path"},
    {"IndexOf", "index_of"},
    {"Intersection", "intersection"},
    {"IsEmpty", "is_empty"},
    {"IsSubset", "is_subset"},
    {"Items", "items"},
    {"Keys", "keys"},
    {"Length", "length"},
    {"Merge", "merge"},
    {"PeekBack", "peek_back"},
    {"PeekFront", "peek_front"},
    {"PopBack", "pop_back"},
    {"PopFront", "pop_front"},
    {"PushFront", "push_front"},
    {"Reverse", "reverse"},
    {"SetPath", "set_path"},
    {"Slice", "slice"},
    {"Sort", "sort"},
    {"Union", "union"},
    {"Values", "values"},
});

static_assert(kCoprocBuiltinNames.size() == 11);
static_assert(kConversionBuiltinNames.size() == 43);
static_assert(kOptionResultMethodNames.size() == 9);
static_assert(kCollectionOpAliases.size() == 27);
static_assert(kCollectionMethodSpellings.size() == 28);
static_assert(std::is_sorted(kCoprocBuiltinNames.begin(), kCoprocBuiltinNames.end()));
static_assert(std::is_sorted(kConversionBuiltinNames.begin(), kConversionBuiltinNames.end()));
static_assert(std::is_sorted(kOptionResultMethodNames.begin(), kOptionResultMethodNames.end()));
static_assert(std::is_sorted(kCollectionOpAliases.begin(), kCollectionOpAliases.end()));
static_assert(std::is_sorted(kCollectionMethodSpellings.begin(), kCollectionMethodSpellings.end()));

template <std::size_t N>
bool inSet(const std::array<Names, N>& set, std::string_view name) {
  return std::binary_search(set.begin(), set.end(), name);
}

const Names* findSpelling(std::string_view name) {
  auto it = std::lower_bound(
      kCollectionMethodSpellings.begin(), kCollectionMethodSpellings.end(), name,
      [](const std::pair<Names, Names>& row, std::string_view key) { return row.first < key; });
  if (it != kCollectionMethodSpellings.end() && it->first == name) return &it->second;
  return nullptr;
}

}  // namespace

bool isBuiltinName(std::string_view name, Dialect dialect) {
  if (isPosixBuiltinNameFor(name, dialect)) return true;
  if (isExtendedDialect(dialect) && inSet(kCoprocBuiltinNames, name)) return true;
  if (!isDorrikFamily(dialect)) return false;
  return isExtendedBuiltinName(name) || inSet(kConversionBuiltinNames, name) ||
         inSet(kCollectionOpAliases, name) || findSpelling(name) != nullptr ||
         inSet(kOptionResultMethodNames, name);
}

std::string canonicalCollectionOp(std::string_view name, Dialect dialect) {
  if (isDorrikFamily(dialect)) {
    if (const Names* canon = findSpelling(name)) return std::string(*canon);
  }
  // Canonical names map to themselves, and every other name is unchanged.
  return std::string(name);
}

}  // namespace ombrix
