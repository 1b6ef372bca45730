// The dialect-dependent built-in name sets and the collection-method
// spellings. Tables are sorted so lookups are a binary search over constant
// data: no start-up construction, no hashing of every call name. They are
// packed (one text, offsets), so the loader has no pointers to relocate.
#include "frontend/registry/builtin_names.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "frontend/lex/lexer.hpp"
#include "runtime/text/packed_names.hpp"

namespace ombrix {
namespace {

using Names = std::string_view;

// The coprocess built-ins, from kelso on.
constexpr std::array kCoprocBuiltinNamesList = std::to_array<Names>({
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
constexpr std::array kConversionBuiltinNamesList = std::to_array<Names>({
    "CanRecv", "CanSend", "Capacity", "Channel",  "Close",    "Select",    "and",  "bin",
    "bool",    "bytes",   "cancel",   "chr",      "compl",    "exit_code", "f32",  "f64",
    "float",   "hex",     "i16",      "i32",      "i64",      "i8",        "int",  "is_alive",
    "kill",    "lshift",  "num",      "number",   "or",       "ord",       "recv", "recv_timeout",
    "rshift",  "send",    "str",      "try_recv", "try_send", "u16",       "u32",  "u64",
    "u8",      "uint",    "xor",
});

// Option/Result methods (dorrik family).
constexpr std::array kOptionResultMethodNamesList = std::to_array<Names>({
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
constexpr std::array kCollectionOpAliasesList = std::to_array<Names>({
    "clone",   "contains", "delete_path", "dequeue",      "difference", "enqueue",   "exists_path",
    "extend",  "get_path", "index_of",    "intersection", "is_empty",   "is_subset", "items",
    "keys",    "merge",    "peek_back",   "peek_front",   "pop_back",   "pop_front", "push_front",
    "reverse", "set_path", "slice",       "sort",         "union",      "values",
});

// Method spelling -> canonical name (the same position in both lists): the
// aliases capitalised, plus Length.
constexpr std::array kCollectionMethodSpellingList = std::to_array<Names>({
    "Clone",     "Contains", "DeletePath", "Dequeue",      "Difference", "Enqueue",  "ExistsPath",
    "Extend",    "GetPath",  "IndexOf",    "Intersection", "IsEmpty",    "IsSubset", "Items",
    "Keys",      "Length",   "Merge",      "PeekBack",     "PeekFront",  "PopBack",  "PopFront",
    "PushFront", "Reverse",  "SetPath",    "Slice",        "Sort",       "Union",    "Values",
});
constexpr std::array kCollectionMethodCanonList = std::to_array<Names>({
    "clone",       "contains", "delete_path", "dequeue",    "difference",   "enqueue",
    "exists_path", "extend",   "get_path",    "index_of",   "intersection", "is_empty",
    "is_subset",   "items",    "keys",        "length",     "merge",        "peek_back",
    "peek_front",  "pop_back", "pop_front",   "push_front", "reverse",      "set_path",
    "slice",       "sort",     "union",       "values",
});

static_assert(kCoprocBuiltinNamesList.size() == 11);
static_assert(kConversionBuiltinNamesList.size() == 43);
static_assert(kOptionResultMethodNamesList.size() == 9);
static_assert(kCollectionOpAliasesList.size() == 27);
static_assert(kCollectionMethodSpellingList.size() == 28);
static_assert(kCollectionMethodCanonList.size() == 28);
static_assert(std::is_sorted(kCoprocBuiltinNamesList.begin(), kCoprocBuiltinNamesList.end()));
static_assert(std::is_sorted(kConversionBuiltinNamesList.begin(),
                             kConversionBuiltinNamesList.end()));
static_assert(std::is_sorted(kOptionResultMethodNamesList.begin(),
                             kOptionResultMethodNamesList.end()));
static_assert(std::is_sorted(kCollectionOpAliasesList.begin(), kCollectionOpAliasesList.end()));
static_assert(std::is_sorted(kCollectionMethodSpellingList.begin(),
                             kCollectionMethodSpellingList.end()));

constexpr auto kCoprocBuiltinNames = packNames<kCoprocBuiltinNamesList>();
constexpr auto kConversionBuiltinNames = packNames<kConversionBuiltinNamesList>();
constexpr auto kOptionResultMethodNames = packNames<kOptionResultMethodNamesList>();
constexpr auto kCollectionOpAliases = packNames<kCollectionOpAliasesList>();
constexpr auto kCollectionMethodSpellings = packNames<kCollectionMethodSpellingList>();
constexpr auto kCollectionMethodCanons = packNames<kCollectionMethodCanonList>();

// The canonical name of a method spelling; empty when it is none.
std::string_view findSpelling(std::string_view name) {
  std::size_t at = kCollectionMethodSpellings.findSorted(name);
  return at == kCollectionMethodSpellings.size() ? std::string_view() : kCollectionMethodCanons[at];
}

}  // namespace

bool isBuiltinName(std::string_view name, Dialect dialect) {
  if (isPosixBuiltinNameFor(name, dialect)) return true;
  if (isExtendedDialect(dialect) && kCoprocBuiltinNames.containsSorted(name)) return true;
  if (!isDorrikFamily(dialect)) return false;
  return isExtendedBuiltinName(name) || kConversionBuiltinNames.containsSorted(name) ||
         kCollectionOpAliases.containsSorted(name) || !findSpelling(name).empty() ||
         kOptionResultMethodNames.containsSorted(name);
}

std::string canonicalCollectionOp(std::string_view name, Dialect dialect) {
  if (isDorrikFamily(dialect)) {
    if (std::string_view canon = findSpelling(name); !canon.empty()) return std::string(canon);
  }
  // Canonical names map to themselves, and every other name is unchanged.
  return std::string(name);
}

}  // namespace ombrix
