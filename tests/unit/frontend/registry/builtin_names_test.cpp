// Built-in name sets by dialect and the canonical collection-method names.
#include <gtest/gtest.h>

#include "frontend/registry/builtin_names.hpp"

namespace ombrix {
namespace {

// Tables of name, dialect and expected answer drive two lookups: whether a name is built in, and
// which canonical name a collection method has. The dialect is part of the question, as regex is
// built in for dlCommon2024 but ordinary for the POSIX dialects. Case matters too: Dorrik knows
// keys and Keys, but not KEYS.
TEST(BuiltinNames, IsBuiltinNameByDialect) {
  struct Row {
    const char* name;
    Dialect dialect;
    bool expected;
  } rows[] = {
      {"length", dlPosix2018, true},
      {"substr", dlPosix2024, true},
      // Ordinary names in POSIX, so a portable program may use them.
      {"regex", dlPosix2018, false},
      {"regex", dlPosix2024, false},
      {"signal_force", dlPosix2024, false},
      {"signal_ignored", dlPosix2018, false},
      {"regex", dlCommon2024, true},
      {"signal_force", dlCommon2024, true},
      {"signal_ignored", dlDorrik, true},
      {"coproc_open", dlPosix2024, false},
      {"coproc_open", dlCommon2024, true},
      {"pipe_safe", dlCommon2024, true},
      {"keys", dlCommon2024, false},
      {"keys", dlDorrik, true},
      {"Length", dlDorrikin, true},
      {"unwrap_or", dlDorrik, true},
      {"LENGTH", dlDorrik, false},
      {"KEYS", dlDorrik, false},
      {"Keys", dlDorrik, true},
      {"float", dlDorrik, true},
      {"float", dlCommon2024, false},
      {"Channel", dlDorrikin, true},
      {"dk_try", dlDorrik, true},
      {"dk_try", dlCommon2024, false},
      {"_crypto_sha256_hex", dlDorrik, true},
      {"nosuch", dlDorrik, false},
      {"", dlDorrik, false},
  };
  for (const Row& r : rows)
    EXPECT_EQ(isBuiltinName(r.name, r.dialect), r.expected)
        << r.name << " in " << dialectName(r.dialect);
}

// In the Dorrik dialects a capitalised spelling maps to its snake-case name, as PeekFront to
// peek_front. Names without a mapping, and names in the other dialects, come back unchanged, so
// the result does not tell a caller whether the name was known.
TEST(BuiltinNames, CanonicalCollectionOp) {
  struct Row {
    const char* name;
    Dialect dialect;
    const char* expected;
  } rows[] = {
      {"IndexOf", dlDorrik, "index_of"},  {"IndexOf", dlCommon2024, "IndexOf"},
      {"Length", dlDorrikin, "length"},   {"PeekFront", dlDorrik, "peek_front"},
      {"index_of", dlDorrik, "index_of"}, {"nosuch", dlDorrik, "nosuch"},
      {"Keys", dlPosix2024, "Keys"},
  };
  for (const Row& r : rows)
    EXPECT_EQ(canonicalCollectionOp(r.name, r.dialect), r.expected) << r.name;
}

}  // namespace
}  // namespace ombrix
