// The analysis record: its ordered tables, registration, variable facts and
// conflicts, representation queries, huge integer literals, copy and move;
// and the scope context that resolves names to variable references.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/registry/analysis_record.hpp"
#include "frontend/tree/node_ctors.hpp"

namespace ombrix {
namespace {

// These tests pin down the analysis record from the bottom up: first the ordered table and name
// set it is built from, then the functions that register names, record uses and withdraw numeric
// eligibility, and last the scope context that turns a name into a VarRef. A VarRef pairs a
// function name with a variable name, and an empty function name means a global. Record functions
// take the AnalysisResult as their first argument, and what one call stores there decides what
// later calls answer. A function must therefore be registered before its locals are used. This
// helper lists a table's keys in walking order, so that order can be compared as a plain vector.
std::vector<std::string> keysOf(const OrderedTable<int>& t) {
  std::vector<std::string> out;
  for (const auto& [k, v] : t) out.push_back(k);
  return out;
}

TEST(OrderedTable, WalksInFirstInsertionOrder) {
  OrderedTable<int> t;
  for (const char* k : {"zeta", "alpha", "mid", "beta"}) t[k] = 1;
  t.put("alpha", 7);  // replacing keeps the position
  EXPECT_EQ(keysOf(t), (std::vector<std::string>{"zeta", "alpha", "mid", "beta"}));
  EXPECT_EQ(*t.find("alpha"), 7);
  EXPECT_TRUE(t.erase("zeta"));
  EXPECT_FALSE(t.erase("zeta"));
  EXPECT_EQ(t.find("zeta"), nullptr);
  t["zeta"] = 2;  // an erased key comes back at the end
  EXPECT_EQ(keysOf(t), (std::vector<std::string>{"alpha", "mid", "beta", "zeta"}));
  EXPECT_EQ(t.size(), 4u);
}

TEST(OrderedTable, ManyKeysSurviveGrowthEraseAndCompaction) {
  OrderedTable<int> t;
  for (int i = 0; i < 5000; ++i) t.put("k" + std::to_string(i), i);
  // Erasing the even half leaves 2500 odd keys, and the 100 new ones bring the size to 2600.
  // Survivor number i is k(2i+1), so index 2499 holds k4999 and the n keys follow it.
  for (int i = 0; i < 5000; i += 2) ASSERT_TRUE(t.erase("k" + std::to_string(i)));
  for (int i = 0; i < 100; ++i) t.put("n" + std::to_string(i), -i);
  EXPECT_EQ(t.size(), 2600u);
  for (int i = 1; i < 5000; i += 2) ASSERT_EQ(*t.find("k" + std::to_string(i)), i);
  for (int i = 0; i < 5000; i += 2) ASSERT_FALSE(t.contains("k" + std::to_string(i)));
  std::vector<std::string> keys = keysOf(t);
  EXPECT_EQ(keys.front(), "k1");
  EXPECT_EQ(keys[2499], "k4999");
  EXPECT_EQ(keys.back(), "n99");
}

// Emptiness skips the size computation until an entry is lost; it must still
// follow every erase, with and without compaction.
TEST(OrderedTable, EmptyFollowsInsertsAndErases) {
  OrderedTable<int> t;
  EXPECT_TRUE(t.empty());
  t.put("a", 1);
  t.put("b", 2);
  EXPECT_FALSE(t.empty());
  EXPECT_TRUE(t.erase("a"));
  EXPECT_FALSE(t.erase("zz"));
  EXPECT_FALSE(t.empty());
  EXPECT_TRUE(t.erase("b"));
  EXPECT_TRUE(t.empty());
  t.put("c", 3);
  EXPECT_FALSE(t.empty());
  // The entry c stays while forty others come and go, so the table has lost many entries and is
  // still not empty. A test that only noticed erasures would answer wrongly here.
  for (int i = 0; i < 40; ++i) t.put("k" + std::to_string(i), i);
  for (int i = 0; i < 40; ++i) ASSERT_TRUE(t.erase("k" + std::to_string(i)));
  EXPECT_FALSE(t.empty());
  EXPECT_TRUE(t.erase("c"));
  EXPECT_TRUE(t.empty());
  NameSet s;
  s.insert("x");
  EXPECT_FALSE(s.empty());
  s.erase("x");
  EXPECT_TRUE(s.empty());
}

TEST(OrderedTable, ValuesStayPutWhileTheTableGrows) {
  OrderedTable<std::string> t;
  // This reference is taken before ten thousand inserts. Storage that moved its values on growth
  // would leave it dangling, so code may hold a value across later inserts only while this holds.
  std::string& first = t["first"];
  first = "kept";
  for (int i = 0; i < 10000; ++i) t.put("k" + std::to_string(i), "v");
  EXPECT_EQ(&first, t.find("first"));
  EXPECT_EQ(first, "kept");
}

TEST(OrderedTable, KeysMayHoldAnyBytes) {
  OrderedTable<int> t;
  // The literal is split because a hex escape takes in all hex digits that follow: written in one
  // piece, the letter a would become part of the escape. The explicit length states how many bytes
  // the key has.
  t[std::string(
      "\x1F"
      "a",
      2)] = 1;
  t[std::string(
      "f\x1F"
      "a",
      3)] = 2;
  // Without the length 2 the string would end at the zero byte and the key would be empty. The
  // byte counts as part of the key, so looking up plain b finds nothing.
  t[std::string("\0b", 2)] = 3;
  EXPECT_EQ(*t.find(std::string("f\x1F"
                                "a",
                                3)),
            2);
  EXPECT_EQ(*t.find(std::string("\0b", 2)), 3);
  EXPECT_EQ(t.find("b"), nullptr);
}

TEST(NameSet, InsertOnceInOrder) {
  NameSet s;
  EXPECT_TRUE(s.insert("b"));
  EXPECT_TRUE(s.insert("a"));
  EXPECT_FALSE(s.insert("b"));
  std::vector<std::string> got(s.begin(), s.end());
  EXPECT_EQ(got, (std::vector<std::string>{"b", "a"}));
  EXPECT_TRUE(s.contains("a"));
  EXPECT_TRUE(s.erase("a"));
  EXPECT_FALSE(s.contains("a"));
}

TEST(AnalysisRecord, FnVarKeyAndNames) {
  // The key is the function name, the byte 0x1F and the variable name. A global has an empty
  // function name, so its key starts with the separator and cannot equal the bare name.
  EXPECT_EQ(fnVarKey(VarRef{"", "a"}), std::string("\x1F"
                                                   "a",
                                                   2));
  EXPECT_EQ(fnVarKey(VarRef{"f", "a"}), std::string("f\x1F"
                                                    "a",
                                                    3));
  // A function's return value is addressed as a variable too: the function slot holds the marker
  // $return and the variable slot holds the function's name.
  EXPECT_EQ(returnVarRef("f"), (VarRef{"$return", "f"}));
  EXPECT_EQ(reprKindName(rvBoxed), "rvBoxed");
  EXPECT_EQ(reprKindName(rvNativeStr), "rvNativeStr");
  EXPECT_EQ(reprKindName(static_cast<ReprKind>(4)), "");
}

TEST(AnalysisRecord, GlobalUsedAsScalarThenArrayConflictsOnce) {
  AnalysisResult res;
  VarRef a{"", "a"};
  // The first use fixes the kind and a second use of the same kind adds nothing. The array use at
  // 3, 4 turns the entry into vkConflict and is the place reported. The conflict is final: the
  // uses at 5, 6 and 7, 8 change neither the kind nor the error list.
  recordVarUse(res, a, false, 1, 2);
  EXPECT_EQ(varKindOf(res, a), vkScalar);
  recordVarUse(res, a, false, 2, 2);
  EXPECT_TRUE(res.errors.empty());
  recordVarUse(res, a, true, 3, 4);
  EXPECT_EQ(varKindOf(res, a), vkConflict);
  recordVarUse(res, a, false, 5, 6);
  recordVarUse(res, a, true, 7, 8);
  ASSERT_EQ(res.errors.size(), 1u);
  EXPECT_EQ(res.errors[0], (Diagnostic{"'a' is used as both a scalar and an array", 3, 4}));
}

TEST(AnalysisRecord, LocalConflictNamesTheFunction) {
  AnalysisResult res;
  registerFunction(res, "f", {"x"}, {nullptr}, {pmDefault}, {}, false, 1, 1);
  VarRef x{"f", "x"};
  // Here the array use comes first, so the scalar use at 4, 5 is the one reported. A use inside a
  // function is written to that function's locals, which is why globals stays empty.
  recordVarUse(res, x, true, 2, 3);
  recordVarUse(res, x, false, 4, 5);
  ASSERT_EQ(res.errors.size(), 1u);
  EXPECT_EQ(
      res.errors[0],
      (Diagnostic{"'x' (local to function 'f') is used as both a scalar and an array", 4, 5}));
  EXPECT_TRUE(res.globals.empty());
}

TEST(AnalysisRecord, UnregisteredFunctionIsAKeyError) {
  AnalysisResult res;
  try {
    recordVarUse(res, VarRef{"g", "x"}, false, 1, 1);
    FAIL() << "no error";
  } catch (const AnalysisKeyError& e) {
    EXPECT_STREQ(e.what(), "key not found: g");
  }
  // A return reference is looked up under the function it names, so an unregistered g fails here
  // in the same way as a local of g does.
  EXPECT_THROW(disqualifyReturnPure(res, "g", "r"), AnalysisKeyError);
  EXPECT_THROW(isNumericEligibleRef(res, returnVarRef("g")), AnalysisKeyError);
}

TEST(AnalysisRecord, RegistrationFillsFunctionEntries) {
  AnalysisResult res;
  std::map<std::string, ParamMode> intents{{"t", pmCopy}};
  registerFunction(res, "f", {"a", "b"}, {nullptr, nullptr}, {pmDefault, pmInout}, intents, true, 3,
                   5);
  const FuncInfo* f = res.functions.find("f");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->name, "f");
  EXPECT_TRUE(f->exported);
  EXPECT_FALSE(f->returnPure);  // until the array value analysis judges it
  EXPECT_FALSE(f->isExtern);
  // Registration enters the parameters as locals with default facts, so a parameter has an entry
  // before its first use is recorded.
  EXPECT_EQ(f->locals.size(), 2u);
  EXPECT_EQ(*f->locals.find("a"), VarInfo{});
  EXPECT_EQ(f->localIntents, intents);
  EXPECT_EQ(f->line, 3);
  EXPECT_EQ(f->col, 5);

  registerExtern(res, "puts", {ExternTypeSpec{etCString, ""}}, ExternTypeSpec{etCInt, ""}, xkHeader,
                 "stdio.h", "puts", 9, 1);
  const FuncInfo* x = res.functions.find("puts");
  ASSERT_NE(x, nullptr);
  EXPECT_TRUE(x->isExtern);
  EXPECT_FALSE(x->returnPure);
  // An extern is described by types alone, so it has no parameter names. Its exported symbol and
  // header are kept as given, apart from the name it is registered under.
  EXPECT_TRUE(x->params.empty());
  EXPECT_EQ(x->externHeaderOrLib, "stdio.h");
  EXPECT_EQ(x->externSymbol, "puts");
  EXPECT_EQ(x->externRetType.kind, etCInt);

  // A second registration replaces the first, in place.
  registerFunction(res, "f", {"z"}, {nullptr}, {pmDefault}, {}, false, 4, 1);
  EXPECT_EQ(res.functions.find("f")->params, (std::vector<std::string>{"z"}));
  // Although puts was registered in between, f is still first: replacing an entry keeps its place
  // in the table's order.
  EXPECT_EQ(res.functions.begin()->first, "f");
}

TEST(AnalysisRecord, DisqualifyFollowsTheEntryKind) {
  AnalysisResult res;
  registerFunction(res, "f", {"p"}, {nullptr}, {pmDefault}, {}, false, 1, 1);
  // No use of s is recorded, yet disqualifying it below creates its global entry. The entry for
  // arr already has the array kind, and that kind decides which list receives the reason.
  VarRef s{"", "s"}, arr{"", "arr"};
  recordVarUse(res, arr, true, 1, 1);
  disqualifyRef(res, s, "printed directly (bare print argument)");
  disqualifyRef(res, arr, "elements are strings");
  disqualifyRef(res, returnVarRef("f"), "returns a string");
  EXPECT_FALSE(isNumericEligibleRef(res, s));
  EXPECT_EQ(res.globals.find("s")->reasons,
            (std::vector<std::string>{"printed directly (bare print argument)"}));
  EXPECT_FALSE(isNumericEligibleRef(res, arr));
  // For an array the reason concerns its elements, so the flag for the variable itself keeps its
  // default and only the value side is marked.
  EXPECT_TRUE(res.globals.find("arr")->numericEligible == VarInfo{}.numericEligible);
  EXPECT_EQ(res.globals.find("arr")->valueReasons,
            (std::vector<std::string>{"elements are strings"}));
  EXPECT_FALSE(isNumericEligibleRef(res, returnVarRef("f")));
  EXPECT_EQ(res.functions.find("f")->returnReasons, (std::vector<std::string>{"returns a string"}));

  VarRef p{"f", "p"};
  EXPECT_FALSE(isNumericEligibleRef(res, p));  // unjudged entries are not eligible
  res.functions.find("f")->locals.find("p")->numericEligible = true;
  EXPECT_TRUE(isNumericEligibleRef(res, p));
  // The two direct calls do not look at the entry's kind. One clears the flag of the variable and
  // the other the flag of its values, and each adds to its own list of reasons.
  disqualifyNumeric(res, p, "r1");
  disqualifyValueNumeric(res, p, "r2");
  const VarInfo& pi = *res.functions.find("f")->locals.find("p");
  EXPECT_FALSE(pi.numericEligible);
  EXPECT_FALSE(pi.valueNumericEligible);
  EXPECT_EQ(pi.reasons, (std::vector<std::string>{"r1"}));
  EXPECT_EQ(pi.valueReasons, (std::vector<std::string>{"r2"}));
}

TEST(AnalysisRecord, RepresentationQueriesCreateNothing) {
  AnalysisResult res;
  // A missing key answers rvBoxed, the general form, so callers may ask about names that were
  // never stored.
  EXPECT_EQ(scalarReprOf(res, VarRef{"", "x"}), rvBoxed);
  EXPECT_EQ(arrayElemReprOf(res, VarRef{"f", "a"}), rvBoxed);
  res.scalarRepr.put(fnVarKey("f", "n"), rvInt64);
  res.arrayElemRepr.put(fnVarKey("", "a"), rvFloat64);
  EXPECT_EQ(scalarReprOf(res, VarRef{"f", "n"}), rvInt64);
  // The int64 entry belongs to n in function f. The global n has another key and still answers
  // rvBoxed.
  EXPECT_EQ(scalarReprOf(res, VarRef{"", "n"}), rvBoxed);
  EXPECT_EQ(arrayElemReprOf(res, VarRef{"", "a"}), rvFloat64);
  EXPECT_TRUE(res.globals.empty());
  EXPECT_FALSE(isOverrideGuardEligible(res, "g"));
  res.overrideGuardEligible.insert("g");
  EXPECT_TRUE(isOverrideGuardEligible(res, "g"));
}

TEST(AnalysisRecord, ByRefParams) {
  AnalysisResult res;
  // Four parameters meet three modes. The position of a parameter in the name list selects its
  // mode, so d at index 3 has none and counts as not by reference.
  registerFunction(res, "f", {"a", "b", "c", "d"}, {}, {pmDefault, pmInout, pmAlias}, {}, false, 1,
                   1);
  struct Case {
    const char* fn;
    const char* param;
    bool expected;
  } cases[] = {
      {"f", "a", false},  // default mode
      {"f", "b", true},   // inout
      {"f", "c", true},   // alias
      {"f", "d", false},  // beyond the modes list
      {"f", "z", false},  // not a parameter
      {"g", "a", false},  // not registered
  };
  for (const Case& c : cases) EXPECT_EQ(isByRefParam(res, c.fn, c.param), c.expected) << c.param;
}

TEST(AnalysisRecord, HugeIntLiterals) {
  // The rule needs both a value of at least 2 to the power 53, which is 9007199254740992, and a
  // text spelled as an integer. One less fails on the value; 1e16 is large enough but has an
  // exponent, and an empty text gives no proof of an integer spelling.
  struct Case {
    double value;
    const char* text;
    bool expected;
  } cases[] = {
      {9007199254740992.0, "9007199254740992", true},
      {9007199254740991.0, "9007199254740991", false},
      {9007199254740992.0, "0x20000000000000", true},
      {1e16, "1e16", false},
      {2.0, "2.0", false},
      {1e16, "", false},
      {1e17, "1E17", false},
      {9.3e18, "0xE1000000000000000", true},  // hex digits include 'E'
  };
  for (const Case& c : cases)
    EXPECT_EQ(isHugeIntLiteral(newNumber(c.value, c.text, 1, 1).get()), c.expected) << c.text;
  NodeRef huge = newNumber(9007199254740992.0, "9007199254740992", 1, 1);
  // Plus and minus signs are looked through, however they are nested, because a signed literal is
  // still a literal. A logical not is no sign and ends the search.
  EXPECT_TRUE(isHugeIntLiteral(newUnary(uoNeg, huge, 1, 1).get()));
  EXPECT_TRUE(isHugeIntLiteral(newUnary(uoPos, newUnary(uoNeg, huge, 1, 1), 1, 1).get()));
  EXPECT_FALSE(isHugeIntLiteral(newUnary(uoNot, huge, 1, 1).get()));
  EXPECT_FALSE(isHugeIntLiteral(newVar("x", 1, 1).get()));
  EXPECT_FALSE(isHugeIntLiteral(nullptr));
}

TEST(AnalysisRecord, CollectionLoopsAreNeverMatched) {
  NodeRef block = newBlock({}, 1, 1);
  EXPECT_FALSE(matchCollectionLoop(block.get()).matched);
  // A null node is a valid argument and gives an unmatched result.
  EXPECT_FALSE(matchCollectionLoop(nullptr).matched);
}

TEST(AnalysisRecord, CopyIsDeepMoveAndResetEmpty) {
  AnalysisResult res;
  registerFunction(res, "f", {"p"}, {nullptr}, {pmDefault}, {}, false, 1, 1);
  recordVarUse(res, VarRef{"", "a"}, false, 1, 1);
  res.intParams["f"].insert(2);
  res.yieldAnalyzed = true;
  res.nativeMapsEnabled = true;
  res.yieldInfo.fnMayYield.put("<main>", true);
  addDiagnostic(res, "m", 1, 2);

  res.functions.find("f")->locals.find("p")->numericEligible = true;
  // The copy must share no tables with its source. The changes to the copy's flag and set below
  // would otherwise show in res, where p must stay eligible and the set must keep its single
  // element.
  AnalysisResult copy = res;
  disqualifyNumeric(copy, VarRef{"f", "p"}, "r");
  copy.intParams["f"].insert(3);
  EXPECT_TRUE(res.functions.find("f")->locals.find("p")->numericEligible);
  EXPECT_EQ(res.intParams.find("f")->size(), 1u);

  // A plain memberwise move would copy the bool fields and leave them set in the source. The
  // checks on yieldAnalyzed and nativeMapsEnabled therefore require the move to clear the source
  // as a whole, so it can be used again as a new record.
  AnalysisResult moved = std::move(res);
  EXPECT_EQ(moved.globals.size(), 1u);
  EXPECT_TRUE(moved.yieldAnalyzed);
  EXPECT_EQ(moved.errors.size(), 1u);
  EXPECT_TRUE(res.globals.empty());  // NOLINT: the moved-from record is empty
  EXPECT_TRUE(res.functions.empty());
  EXPECT_TRUE(res.errors.empty());
  EXPECT_FALSE(res.yieldAnalyzed);
  EXPECT_FALSE(res.nativeMapsEnabled);
  EXPECT_TRUE(res.yieldInfo.fnMayYield.empty());

  resetAnalysisResult(copy);
  EXPECT_TRUE(copy.functions.empty());
  EXPECT_TRUE(copy.intParams.empty());
  EXPECT_FALSE(copy.yieldAnalyzed);
  EXPECT_TRUE(copy.errors.empty());
}

// ---- Scope context -------------------------------------------------------

TEST(ScopeCtx, ResolvesGlobalsParamsAndLets) {
  ScopeCtx top = initScopeCtx();
  EXPECT_EQ(resolveVarRef(top, "x"), (VarRef{"", "x"}));
  EXPECT_EQ(lookupLexicalName(top, "x"), "x");

  // The duplicate becomes a function context by setting its name and parameters. A name that is
  // not a parameter, like c, falls through to the globals.
  ScopeCtx fn = dupScopeCtx(top);
  fn.funcName = "f";
  fn.params = {"a", "b"};
  EXPECT_EQ(resolveVarRef(fn, "a"), (VarRef{"f", "a"}));
  EXPECT_EQ(resolveVarRef(fn, "c"), (VarRef{"", "c"}));

  fn.lexical = newLexScope(1, nullptr);
  // A lexical binding is tried before the parameters. The let named a is stored under a unique
  // global name, so a now resolves to that global although the function has a parameter a; b has
  // no binding and stays a parameter.
  fn.lexical->bindings.put("a", "__ombrix_let_1");
  EXPECT_EQ(resolveVarRef(fn, "a"), (VarRef{"", "__ombrix_let_1"}));
  EXPECT_EQ(resolveVarRef(fn, "b"), (VarRef{"f", "b"}));
}

TEST(ScopeCtx, InnerScopesShadowOuterOnes) {
  ScopeCtx ctx = initScopeCtx();
  Ref<LexScope> outer = newLexScope(1, nullptr);
  outer->bindings.put("x", "x_outer");
  Ref<LexScope> inner = newLexScope(2, outer);
  inner->bindings.put("x", "x_inner");
  ctx.lexical = inner;
  EXPECT_EQ(lookupLexicalName(ctx, "x"), "x_inner");
  // Leaving a scope means stepping to its parent. Nothing in the outer scope had to be restored,
  // as the inner binding lived in its own table.
  ctx.lexical = ctx.lexical->parent;
  EXPECT_EQ(lookupLexicalName(ctx, "x"), "x_outer");
}

TEST(ScopeCtx, CopiesShareScopesAndSets) {
  ScopeCtx a = initScopeCtx();
  a.lexical = newLexScope(1, nullptr);
  a.activeVars = newSharedNameSet();
  // Duplicating a context copies its handles and not what they point to, so a binding added
  // through b is seen through a. Code that needs a separate scope must create a new one.
  ScopeCtx b = dupScopeCtx(a);
  b.lexical->bindings.put("y", "y1");
  b.activeVars->names.insert("v");
  EXPECT_EQ(lookupLexicalName(a, "y"), "y1");
  EXPECT_TRUE(a.activeVars->names.contains("v"));
  // One reference is held by each of the two contexts; the temporary that created the scope no
  // longer counts.
  EXPECT_EQ(a.lexical->refCount.load(), 2);
}

TEST(ScopeCtx, LongScopeChainsReleaseWithoutRecursion) {
  Ref<LexScope> s;
  // Moving s into its successor hands over ownership, so each inner link is held by one child only
  // and releasing the last scope releases the whole chain.
  for (int i = 0; i < 1000000; ++i) s = newLexScope(i, std::move(s));
  s->bindings.put("deep", "d");
  ScopeCtx ctx = initScopeCtx();
  ctx.lexical = s;
  EXPECT_EQ(lookupLexicalName(ctx, "deep"), "d");
  // The context holds a second reference to the innermost scope. It is dropped first, so that the
  // next reset is the one that frees the million scopes.
  ctx.lexical.reset();
  s.reset();  // a recursive release would overflow the stack here
  SUCCEED();
}

}  // namespace
}  // namespace ombrix
