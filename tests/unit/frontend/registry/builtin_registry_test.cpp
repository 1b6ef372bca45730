// The built-in registry: its rows, lookups by id and by name, the effect
// assertion of the back ends, the self-validation on doctored tables and the
// three drift checks.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "frontend/registry/builtin_registry.hpp"

namespace ombrix {
namespace {

using Problems = std::vector<std::string>;

// The registry tables are built once before the first test of this suite, because lookups made
// earlier throw. The tests that need a faulty table do not touch the shared one: they take a copy
// from allRegistryRows, change it and pass it to the overloads that accept rows. One test at the
// end stays outside this fixture, as it needs a process in which the tables were never built.
class BuiltinRegistry : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { initBuiltinTables(); }
};

// Returns the row itself, so a caller can change it in place. The reference is lost if the vector
// grows afterwards. A missing id throws, so a mistyped id fails the test where a silent miss would
// leave the table unchanged.
BuiltinRow& rowById(std::vector<BuiltinRow>& rows, const std::string& id) {
  for (BuiltinRow& r : rows)
    if (r.id == id) return r;
  throw std::runtime_error("test row missing: " + id);
}

TEST_F(BuiltinRegistry, HoldsFortySixRowsThatPassValidation) {
  const auto& rows = builtinRegistry();
  ASSERT_EQ(rows.size(), 46u);
  int core = 0, std = 0, rt = 0;
  for (const BuiltinRow& r : rows) {
    // The standard library is spread over several origins, so its rows are counted as whatever is
    // neither core nor runtime: 28 + 16 + 2 makes 46.
    if (r.origin == boCore)
      ++core;
    else if (r.origin == boRuntime)
      ++rt;
    else
      ++std;
  }
  EXPECT_EQ(core, 28);
  EXPECT_EQ(std, 16);
  EXPECT_EQ(rt, 2);
  // Order matters: core rows take indexes 0 to 27, the standard library starts at 28 and the
  // runtime rows come last. The doctored tables below pick core rows by index and rely on this.
  EXPECT_EQ(rows.front().id, "core.length");
  EXPECT_EQ(rows[27].id, "core.delete_path");
  EXPECT_EQ(rows[28].id, "std.collections.collections.clear");
  EXPECT_EQ(rows.back().id, "runtime.signal_ignored");
  EXPECT_EQ(validateRegistry(), Problems{});
  EXPECT_EQ(registryProblems(), Problems{});
  EXPECT_EQ(allRegistryRows().size(), 46u);
}

TEST_F(BuiltinRegistry, CoreRowsFollowTheirRule) {
  const BuiltinRow& r = findRow("core.slice");
  EXPECT_EQ(r.canonical, "slice");
  EXPECT_EQ(r.spellings, (std::vector<std::string>{"slice", "Slice"}));
  EXPECT_EQ(r.families, (std::vector<std::string>{"dorrikin-family"}));
  EXPECT_EQ(r.minArgs, 3);
  EXPECT_EQ(r.maxArgs, 3);
  EXPECT_EQ(r.argModes, (std::vector<ParamMode>{pmDefault, pmCopy, pmCopy}));
  EXPECT_EQ(r.result, brCollection);
  EXPECT_EQ(r.effect, beAllocates);
  EXPECT_EQ(r.failure, "not-a-collection");
  EXPECT_EQ(r.interpAdapter, "awkSlice");
  EXPECT_EQ(r.aotAdapter, "genBuiltinCall:slice");
  EXPECT_EQ(r.emitCAdapter, "emitBuiltinCallVh:slice");
  // The emit-C adapter depends on the row: length goes through the numeric emitter, whereas slice
  // above, which gives a collection, goes through the Vh one.
  EXPECT_EQ(findRow("core.length").emitCAdapter, "emitBuiltinCallNum:length");
  // A maximum of -1 means that there is no upper bound on the arguments.
  EXPECT_EQ(findRow("core.set_path").maxArgs, -1);
  EXPECT_EQ(findRow("core.set_path").failure, "dialect-gated");
}

TEST_F(BuiltinRegistry, StandardLibraryAndRuntimeRows) {
  const BuiltinRow& pf = findRow("std.collections.deque.pop_front");
  // For a library row the canonical name is the full id. Its second spelling drops the
  // std.collections prefix.
  EXPECT_EQ(pf.canonical, pf.id);
  EXPECT_EQ(pf.spellings,
            (std::vector<std::string>{"std.collections.deque.pop_front", "deque.pop_front"}));
  EXPECT_EQ(pf.families, (std::vector<std::string>{"all"}));
  EXPECT_EQ(pf.interpAdapter, "pop_front(dq: inout) [stdlib/std/collections/deque.drk]");
  EXPECT_EQ(pf.aotAdapter, pf.interpAdapter);
  EXPECT_EQ(pf.emitCAdapter, pf.interpAdapter);
  const BuiltinRow& alias = findRow("std.collections.deque.peek_back_result");
  // An alias row names its target by id and has no adapters of its own, so code looking for an
  // implementation must follow aliasOf first.
  EXPECT_EQ(alias.aliasOf, "std.collections.deque.peek_back");
  EXPECT_TRUE(alias.interpAdapter.empty() && alias.aotAdapter.empty() &&
              alias.emitCAdapter.empty());
  const BuiltinRow& sf = findRow("runtime.signal_force");
  EXPECT_EQ(sf.spellings, (std::vector<std::string>{"signal_force"}));
  EXPECT_EQ(sf.argModes, (std::vector<ParamMode>{pmCopy}));
  EXPECT_EQ(sf.aotAdapter, "signalForce(name)");
  EXPECT_EQ(sf.emitCAdapter, "ombrix_bi_signal_force(name)");
}

TEST_F(BuiltinRegistry, FindRowComparesIdsOnly) {
  EXPECT_EQ(findRow("core.length").canonical, "length");
  // Here length is both a canonical name and a spelling, and it still fails, since findRow knows
  // neither. The comparison is exact in case as well.
  for (const char* id : {"length", "Length", "CORE.LENGTH", "deque.pop_front"}) {
    try {
      findRow(id);
      // ADD_FAILURE records the miss and lets the loop go on, where FAIL would end the test at the
      // first bad id.
      ADD_FAILURE() << id;
    } catch (const BuiltinLookupError& e) {
      EXPECT_EQ(std::string(e.what()), std::string("registry row missing: ") + id);
    }
  }
}

TEST_F(BuiltinRegistry, EffectsByCanonicalNameOrSpelling) {
  struct Case {
    const char* name;
    BuiltinEffect effect;
  } cases[] = {
      {"IsEmpty", bePure},
      {"is_empty", bePure},
      {"deque.pop_front", beMutatesArg0},
      {"std.collections.deque.pop_front", beMutatesArg0},
      {"signal_force", beSideEffect},
      {"signal_ignored", bePure},
      {"PopBack", beMutatesArg0},
      {"slice", beAllocates},
      {"cache.get_or", beMutatesArg0},
  };
  // Unlike findRow, this lookup accepts a canonical name or any listed spelling, so is_empty and
  // IsEmpty reach the same row.
  for (const Case& c : cases) EXPECT_EQ(registryEffect(c.name), c.effect) << c.name;
  try {
    registryEffect("pop");
    ADD_FAILURE();
  } catch (const BuiltinLookupError& e) {
    EXPECT_STREQ(e.what(), "no builtin registry row for: pop");
  }
}

TEST_F(BuiltinRegistry, EnforceEffect) {
  EXPECT_NO_THROW(enforceEffect("is_empty", bePure));
  EXPECT_NO_THROW(enforceEffect("peek_front", bePure));
  EXPECT_NO_THROW(enforceEffect("peek_back", bePure));
  EXPECT_NO_THROW(enforceEffect("pop_front", beMutatesArg0));
  EXPECT_NO_THROW(enforceEffect("pop_back", beMutatesArg0));
  try {
    // The caller states the effect it was written for. When the row says otherwise the call throws
    // and the message carries both effects, so a changed row cannot pass unnoticed into generated
    // code.
    enforceEffect("pop_back", bePure);
    ADD_FAILURE();
  } catch (const BuiltinTableDefect& e) {
    EXPECT_STREQ(e.what(),
                 "builtin registry drift for pop_back: backend expects effect bePure but the "
                 "registry row declares beMutatesArg0");
  }
  // An unknown name fails as a lookup, not as drift.
  EXPECT_THROW(enforceEffect("no_such", bePure), BuiltinLookupError);
}

TEST_F(BuiltinRegistry, EnumerationNames) {
  EXPECT_EQ(effectName(bePure), "bePure");
  EXPECT_EQ(effectName(beSideEffect), "beSideEffect");
  // A value without an enumerator gives an empty string, so these functions can be used while
  // building an error message without failing themselves.
  EXPECT_EQ(effectName(static_cast<BuiltinEffect>(4)), "");
  EXPECT_EQ(resultName(brCollection), "brCollection");
  EXPECT_EQ(resultName(static_cast<BuiltinResult>(6)), "");
  EXPECT_EQ(originName(boStdCache), "boStdCache");
}

// ---- Validation of doctored tables ----------------------------------------

struct Doctored {
  // A label for the failure output; it plays no part in the check.
  const char* what;
  // Changes a private copy of the rows in place.
  std::function<void(std::vector<BuiltinRow>&)> doctor;
  // Compared as a whole list, so an extra problem, a missing one or a different order fails the
  // case. The edits are chosen to set off the listed rules and no others.
  Problems expected;
};

TEST_F(BuiltinRegistry, ValidationFindsEachFault) {
  const Doctored cases[] = {
      {"duplicate id and canonical",
       [](auto& rows) {
         BuiltinRow r = rows[0];
         // Cutting the spellings to one keeps the report short: with the capital form left in, a
         // further clash would be listed for it.
         r.spellings = {"length"};
         rows.push_back(r);
       },
       {"duplicate registry id: core.length", "duplicate canonical name: length",
        "spelling 'length' claimed by both core.length and core.length"}},
      {"spellings[0]",
       [](auto& rows) { rows[1].spellings = {"Keys"}; },
       {"core.keys: spellings[0] must be the canonical name"}},
      {"empty spellings",
       [](auto& rows) { rows[1].spellings.clear(); },
       {"core.keys: spellings[0] must be the canonical name"}},
      {"spelling twice in one row",
       [](auto& rows) {
         // Claims are noted per spelling and not per row, so a row that repeats a spelling clashes
         // with itself.
         rows[2].spellings = {"values", "Values", "values"};
       },
       {"spelling 'values' claimed by both core.values and core.values"}},
      {"spelling of another row; the last claimant is named",
       [](auto& rows) {
         // Row 1, core.keys, owns this spelling. Row 3 is reported against it and then becomes the
         // last claimant, so row 4 is reported against row 3 and not against the first owner.
         rows[3].spellings.push_back("Keys");
         rows[4].spellings.push_back("Keys");
       },
       {"spelling 'Keys' claimed by both core.keys and core.items",
        "spelling 'Keys' claimed by both core.items and core.clone"}},
      {"min above max, modes too long",
       [](auto& rows) {
         // Two rules break at once: 3 exceeds 1, and the row's unchanged list of modes no longer
         // fits a maximum of 1.
         rows[5].minArgs = 3;
         rows[5].maxArgs = 1;
       },
       {"core.contains: minArgs 3 > maxArgs 1", "core.contains: argModes longer than maxArgs"}},
      {"unbounded rows have no arity rule",
       [](auto& rows) {
         // Row 24 is unbounded, with -1 as its maximum. Taken as a number, -1 would make both the
         // minimum of 9 and the twelve modes look wrong, so the arity rules must skip such a row.
         rows[24].minArgs = 9;
         rows[24].argModes.assign(12, pmDefault);
       },
       {}},
      {"pure row with mutating modes",
       [](auto& rows) {
         // Positions count from 0, and both alias and inout are mutating. The maximum is raised to
         // 3 so that three modes fit and the arity rule stays silent.
         rows[0].argModes = {pmDefault, pmAlias, pmInout};
         rows[0].maxArgs = 3;
       },
       {"core.length: pure row declares mutating argument mode at position 1",
        "core.length: pure row declares mutating argument mode at position 2"}},
      {"mutator without modes",
       [](auto& rows) { rows[8].argModes.clear(); },
       {"core.sort: beMutatesArg0 row must declare inout/alias at argument 0"}},
      {"mutator with copy first",
       [](auto& rows) { rows[8].argModes = {pmCopy}; },
       {"core.sort: beMutatesArg0 row must declare inout/alias at argument 0"}},
      {"core _or row with boxed result",
       [](auto& rows) {
         // A copied row gets a new id, canonical name and spelling so that no duplicate is
         // reported. The ending _or alone then brings in the fallback rule, which the copied
         // result kind breaks.
         BuiltinRow r = rows[19];
         r.id = "core.peek_or";
         r.canonical = "peek_or";
         r.spellings = {"peek_or"};
         rows.push_back(r);
       },
       {"core.peek_or: *_or fallback row must have raw (never Result) result"}},
      {"deque pop row with boxed result",
       [](auto& rows) { rowById(rows, "std.collections.deque.pop_back").result = brBoxed; },
       {"std.collections.deque.pop_back: deque pop/peek row must be brResult or brRaw",
        "std.collections.deque.pop_back_result: alias contract differs from "
        "std.collections.deque.pop_back"}},
      {"deque alias is exempt, held to its target",
       [](auto& rows) {
         // The row's result differs from its target, but the pop and peek rule does not apply to
         // alias rows, so one problem is listed and not two.
         rowById(rows, "std.collections.deque.peek_front_result").result = brBoxed;
       },
       {"std.collections.deque.peek_front_result: alias contract differs from "
        "std.collections.deque.peek_front"}},
      {"alias of itself",
       [](auto& rows) {
         BuiltinRow& r = rowById(rows, "std.collections.deque.pop_back_result");
         // A row always agrees with itself, so comparing contracts could not reveal this; it needs
         // a check of its own.
         r.aliasOf = r.id;
       },
       {"std.collections.deque.pop_back_result: alias of itself"}},
      {"alias of nothing",
       [](auto& rows) {
         rowById(rows, "std.collections.deque.pop_back_result").aliasOf = "std.nope";
       },
       {"std.collections.deque.pop_back_result: aliasOf 'std.nope' is not a registry row"}},
      {"core adapters",
       [](auto& rows) {
         // Each back end is reported separately, so one empty adapter cannot hide another.
         rows[6].interpAdapter.clear();
         rows[6].aotAdapter.clear();
         rows[6].emitCAdapter.clear();
       },
       {"core.index_of: core row missing interpreter adapter",
        "core.index_of: core row missing nim-AOT adapter",
        "core.index_of: core row missing emit-C adapter"}},
      {"empty and clear alike",
       [](auto& rows) {
         BuiltinRow& e = rowById(rows, "std.collections.collections.empty");
         e.result = brCollection;
         e.effect = beMutatesArg0;
         // The inout mode goes with the new effect: a mutator without it at argument 0 would add
         // an unrelated problem. With all three edits, empty matches clear and the distinctness
         // rule is broken too.
         e.argModes = {pmInout};
       },
       {"M4: std.collections.collections.empty must stay a pure numeric predicate",
        "M6: empty and clear must have DISTINCT effect/result metadata"}},
      {"clear no longer a mutator",
       [](auto& rows) {
         BuiltinRow& c = rowById(rows, "std.collections.collections.clear");
         // The inout mode may stay, as the rule against mutating modes covers pure rows only. That
         // leaves the pinned check on clear as the one that reports.
         c.effect = beAllocates;
       },
       {"M4: std.collections.collections.clear must stay the inout mutator"}},
      {"cache schemas differ",
       [](auto& rows) { rowById(rows, "std.collections.cache.get_or").maxArgs = 3; },
       {"std.collections.cache.get_or: argModes longer than maxArgs",
        "M5: cache.get and cache.get_or must have the same argument schema"}},
      {"problems come in pass order",
       [](auto& rows) {
         // The edits run in a different order from the expected list. Spelling checks come first,
         // then aliases, then the pinned cache comparison, whichever row was changed first.
         rowById(rows, "std.collections.cache.get").argModes.back() = pmBorrow;
         rowById(rows, "std.collections.deque.peek_back_result").aliasOf = "x";
         rows.back().failure = "";  // not compared
         rows.back().spellings = {"Sort"};
       },
       {"runtime.signal_ignored: spellings[0] must be the canonical name",
        "spelling 'Sort' claimed by both core.sort and runtime.signal_ignored",
        "std.collections.deque.peek_back_result: aliasOf 'x' is not a registry row",
        "M5: cache.get and cache.get_or must have the same argument schema"}},
  };
  for (const Doctored& c : cases) {
    // A fresh copy for each case keeps one case's faults out of the next.
    std::vector<BuiltinRow> rows = allRegistryRows();
    c.doctor(rows);
    EXPECT_EQ(validateRows(rows), c.expected) << c.what;
  }
}

TEST_F(BuiltinRegistry, MissingPinnedRowEndsValidation) {
  std::vector<BuiltinRow> rows = allRegistryRows();
  // Only the id changes, yet the pinned rows are fetched by id. The lookup throws, so validation
  // ends with an exception and gives no list of problems, not even those found earlier.
  rowById(rows, "std.collections.cache.get_or").id = "std.collections.cache.getor";
  try {
    validateRows(rows);
    ADD_FAILURE();
  } catch (const BuiltinLookupError& e) {
    EXPECT_STREQ(e.what(), "registry row missing: std.collections.cache.get_or");
  }
}

// ---- Drift checks -------------------------------------------------------

std::vector<SigArity> coreArities() {
  // The triples are read from the registry itself, so the unchanged list agrees by construction
  // and each difference reported below comes from the edit made to it.
  std::vector<SigArity> sigs;
  for (const BuiltinRow& r : builtinRegistry())
    if (r.origin == boCore) sigs.push_back({r.canonical, r.minArgs, r.maxArgs});
  return sigs;
}

TEST_F(BuiltinRegistry, SignatureDrift) {
  EXPECT_EQ(checkSigsAgainstRegistry(coreArities()), Problems{});

  std::vector<SigArity> sigs = coreArities();
  // The minimum still agrees; the maximum of 2 against 1 is enough to report, and the message
  // shows both ranges.
  sigs[0] = {"length", 0, 2};
  EXPECT_EQ(checkSigsAgainstRegistry(sigs),
            Problems{"analyzer/registry arity drift for length: sigs 0..2 vs registry 0..1"});

  sigs = coreArities();
  sigs.push_back({"get_path", 1, 7});   // a later triple replaces the earlier one
  sigs.push_back({"set_path", 3, 99});  // unbounded rows accept any maximum
  sigs.push_back({"no_row", 1, 1});     // names without a core row are ignored
  // The additions above went to the end, so index 1 is still keys. A row absent from the
  // signatures is a problem, whereas a signature without a row, like no_row, is not.
  sigs.erase(sigs.begin() + 1);         // keys
  EXPECT_EQ(checkSigsAgainstRegistry(sigs),
            (Problems{"analyzer signature table missing registry row: keys",
                      "analyzer/registry arity drift for get_path: sigs 1..7 vs registry 2..-1"}));
}

TEST_F(BuiltinRegistry, CollectionOpAliasDrift) {
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  // The left name of a pair has to be a registry spelling. The right one is not looked up, which
  // is why x passes here.
  EXPECT_EQ(checkCollectionOpAliases(
                Pairs{{"IndexOf", "index_of"}, {"length", "length"}, {"deque.pop_front", "x"}}),
            Problems{});
  EXPECT_EQ(checkCollectionOpAliases(Pairs{{"IndexOff", "index_of"}}),
            Problems{"CollectionOpAliases drift: missing registry spelling 'IndexOff'"});
  // Bare "clear" and "empty" are no registry spellings (the rows spell them
  // "collections.clear"), so both checks report.
  EXPECT_EQ(checkCollectionOpAliases(Pairs{{"clear", "empty"}}),
            (Problems{"CollectionOpAliases drift: missing registry spelling 'clear'",
                      "M4: empty and clear must never be interchangeable aliases"}));
  std::vector<BuiltinRow> rows = allRegistryRows();
  // Making empty a spelling silences the missing-spelling check and leaves the M4 rule alone. The
  // pair is also turned round from the one above, so the rule holds in both directions.
  rowById(rows, "std.collections.collections.empty").spellings.push_back("empty");
  EXPECT_EQ(checkCollectionOpAliases(rows, Pairs{{"empty", "clear"}}),
            Problems{"M4: empty and clear must never be interchangeable aliases"});
}

TEST_F(BuiltinRegistry, EmitCSupportDrift) {
  std::vector<std::string> all;
  for (const BuiltinRow& r : builtinRegistry())
    if (r.origin == boCore) all.push_back(r.canonical);
  all.push_back("substr");  // names no core row has are ignored
  EXPECT_EQ(checkEmitCSupport(all), Problems{});

  // Dropping the first name, length, shows that each core row must be listed, even though unknown
  // names in the list do no harm.
  std::vector<std::string> some(all.begin() + 1, all.end());
  EXPECT_EQ(checkEmitCSupport(some), Problems{"emit-C support list missing registry row: length"});

  std::vector<BuiltinRow> rows = allRegistryRows();
  rows[1].emitCAdapter.clear();
  // Both keys and Keys lead to row 1, whose adapter was cleared. The report goes by listed name,
  // so the same row is named twice, each time with the spelling that was claimed.
  all.push_back("Keys");
  EXPECT_EQ(checkEmitCSupport(rows, all),
            (Problems{"emit-C claims support for 'keys' but the registry row core.keys names no "
                      "emit-C adapter",
                      "emit-C claims support for 'Keys' but the registry row core.keys names no "
                      "emit-C adapter"}));
}

TEST_F(BuiltinRegistry, ProblemListsFormatUnderTheirHeading) {
  EXPECT_EQ(formatTableProblems("builtin registry failed M6 validation:", {"A", "B"}),
            "builtin registry failed M6 validation:\n  A\n  B");
  // An empty list returns quietly, so a caller can pass the result of a check straight on without
  // testing it first.
  EXPECT_NO_THROW(failOnTableProblems("h:", {}));
  try {
    failOnTableProblems("builtin registry / CollectionOpAliases drift:", {"X"});
    ADD_FAILURE();
  } catch (const BuiltinTableDefect& e) {
    EXPECT_STREQ(e.what(), "builtin registry / CollectionOpAliases drift:\n  X");
  }
}

TEST_F(BuiltinRegistry, InitialisationIsIdempotent) {
  // The address is compared, not the contents. A second initialisation that rebuilt the table
  // could give equal rows at new addresses and leave earlier references dangling.
  const BuiltinRow* first = &findRow("core.keys");
  initBuiltinTables();
  initBuiltinRegistry();
  EXPECT_EQ(first, &findRow("core.keys"));
  EXPECT_EQ(builtinRegistry().size(), 46u);
}

// Run in a fresh process (the threadsafe style re-executes the binary for
// this one test), where no start-up has built the tables.
TEST(BuiltinRegistryStartUp, UseBeforeStartUpIsADefect) {
  // This test has a suite name of its own, since the fixture's set-up would build the tables it
  // needs to be absent.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Exit code 3 is reached only through the expected exception, and a call that returns normally
  // exits with 0 and fails the test. The text is a regular expression matched against stderr,
  // hence the escaped brackets.
  EXPECT_EXIT(
      {
        try {
          registryEffect("is_empty");
        } catch (const BuiltinTableDefect& e) {
          std::fprintf(stderr, "%s", e.what());
          std::exit(3);
        }
        std::exit(0);
      },
      ::testing::ExitedWithCode(3), "builtin registry used before initBuiltinTables\\(\\)");
}

}  // namespace
}  // namespace ombrix
