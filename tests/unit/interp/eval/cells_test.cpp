// Tests of variable cells: the scalar word, values in and out, native
// bindings, kind promotion, variable lookup and the parameter pool rows.
#include "interp/eval/cells.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

#include "unit/interp/interp_test_util.hpp"

namespace ombrix {
namespace {

using testing::enterCall;
using testing::interpOf;
using testing::interpOfItems;
using testing::leaveCall;

// Text and number are set side by side with no check that they agree, so a test can pair "042"
// with 42 and see whether the spelling survives a store.
AwkValue strnum(std::string_view s, double x) {
  AwkValue v;
  v.strVal = Str(s);
  v.numVal = x;
  v.flags = flagStrValid | flagNumValid | flagClassified;
  return v;
}

// The returned reference owns the cell. It is already of scalar kind but holds no value yet, so it
// can go straight to cellSetValue.
CellRef scalarCell() {
  CellRef c = newUnsetCell();
  promoteToScalar(*c);
  return c;
}

TEST(CellWord, DecodesEveryTag) {
  struct Case {
    uint64_t word;
    // Expected flags as a plain number: 10 is a classified number without text, 11 adds valid text
    // to that, and 7 is the uninitialised value, valid both as "" and as 0 and marked as a string.
    uint8_t flags;
    double num;  // NaN: expect NaN
    // Null means the word yields no valid text, and the text check is skipped.
    const char* str;
  };
  const double inf = std::numeric_limits<double>::infinity();
  // An integer word carries a 47-bit signed payload under 0x7FF9. Bit 46 is the sign, so a payload
  // of 1 << 46 decodes to -2^46 = -70368744177664, while 42 decodes to 42. The tag 2, tag 3 and
  // sign-bit rows read as uninitialised instead of as odd NaNs, and 0x7FF8000000000000 stays a
  // real NaN.
  const Case cases[] = {
      {std::bit_cast<uint64_t>(2.5), 10, 2.5, nullptr},
      {0x7FF0000000000000ull, 10, inf, nullptr},
      {0x7FF9000000000000ull | (uint64_t(1) << 46), 11, -70368744177664.0, "-70368744177664"},
      {0x7FF9000000000000ull | 42, 11, 42, "42"},
      {0x7FFE000000000001ull, 10, 1, nullptr},
      {0x7FFE000000000000ull, 10, 0, nullptr},
      {0x7FFA000000000000ull, 7, 0, ""},  // tag 2
      {0x7FFB000000000000ull, 7, 0, ""},  // tag 3
      {0xFFF9000000000000ull, 7, 0, ""},  // sign bit set
      {0x7FF8000000000000ull, 10, std::nan(""), nullptr},
  };
  for (const Case& c : cases) {
    Cell cell;
    cell.kind = ckScalar;
    // The word is written directly instead of through cellSetValue, so that patterns a store might
    // not produce can be decoded too.
    cell.word = c.word;
    AwkValue v = cellGetValue(cell);
    EXPECT_EQ(v.flags, c.flags) << std::hex << c.word;
    // NaN compares unequal even to itself, so it needs its own check.
    if (std::isnan(c.num))
      EXPECT_TRUE(std::isnan(v.numVal));
    else
      EXPECT_EQ(v.numVal, c.num) << std::hex << c.word;
    if (c.str) {
      EXPECT_EQ(v.strVal.view(), c.str);
    }
  }
}

// A negative NaN can't be stored as its own bits, because it has the sign bit set and such words
// are not read as plain numbers (0xFFF9000000000000 decodes as uninitialised). The sign moves to
// the lowest payload bit, and reading puts it back.
TEST(CellWord, NegativeNaNKeepsItsSign) {
  Cell cell;
  cell.kind = ckScalar;
  cellSetValue(cell, newAwkValueNum(-std::nan("")));
  EXPECT_EQ(cell.word, 0x7FF8000000000001ull);
  EXPECT_TRUE(std::signbit(cellGetValue(cell).numVal));
}

// A value stays in the word when it is a bare number, or when its text is exactly the decimal
// spelling of an integer from -2^46 to 2^46 - 1. Otherwise the text needs a box: "042" kept as the
// integer 42 would come back as "42", and "-0" as "0". An unclassified field is boxed even when it
// reads "42", since an integer word comes back classified.
TEST(CellSetValue, UnboxedOrBoxedByValueShape) {
  struct Case {
    AwkValue v;
    bool boxed;
  };
  const Case cases[] = {
      {newAwkValueNum(3.5), false},
      {strnum("42", 42), false},
      {strnum("70368744177663", 70368744177663.0), false},
      {strnum("-70368744177664", -70368744177664.0), false},
      {strnum("70368744177664", 70368744177664.0), true},  // 2^46
      {strnum("042", 42), true},
      {strnum("+5", 5), true},
      {strnum("-0", 0), true},
      {newAwkValueFromField("42"), true},  // not yet classified
      {newAwkValue("abc"), true},
  };
  for (const Case& c : cases) {
    CellRef cell = scalarCell();
    cellSetValue(*cell, c.v);
    EXPECT_EQ(bool(cell->scalarBox), c.boxed) << c.v.strVal.view() << " " << c.v.numVal;
    // Boxed or not, the value must come back with the same flags. Text and number are compared
    // only where the flags of the stored value call them valid.
    AwkValue back = cellGetValue(*cell);
    EXPECT_EQ(back.flags, c.v.flags);
    if (c.v.flags & flagStrValid) {
      EXPECT_EQ(back.strVal.view(), c.v.strVal.view());
    }
    if (c.v.flags & flagNumValid) {
      EXPECT_EQ(back.numVal, c.v.numVal);
    }
  }
}

TEST(CellSetValue, BoxIsReusedAndDroppedForNumbers) {
  CellRef c = scalarCell();
  cellSetValue(*c, newAwkValue("one"));
  ScalarBox* box = c->scalarBox.get();
  cellSetValue(*c, newAwkValue("two"));
  // A second text store writes into the existing box instead of allocating a new one.
  EXPECT_EQ(c->scalarBox.get(), box);
  // The word holds the box tag in its high bits and the low 48 bits of the box's address, so it
  // must be kept in step with scalarBox.
  EXPECT_EQ(c->word, kWordBox | (reinterpret_cast<uintptr_t>(box) & 0xFFFFFFFFFFFFull));
  EXPECT_EQ(cellGetValue(*c).strVal.view(), "two");
  // A bare number fits in the word, so the box is released and the number is read without it.
  cellSetValue(*c, newAwkValueNum(7));
  EXPECT_FALSE(c->scalarBox);
  EXPECT_EQ(cellGetNum(*c), 7);
}

// Integer text wraps to 64 bits: "18446744073709551615" is 2^64 - 1 and is stored as -1. A number
// too large is clamped to the int64_t maximum instead, a fraction is cut off (3.7 gives 3), and
// text without a number or a NaN gives 0.
TEST(CellSetValue, NativeIntBindingParsesText) {
  struct Case {
    AwkValue v;
    int64_t want;
  };
  const Case cases[] = {
      {newAwkValue("18446744073709551615"), -1},
      {newAwkValue("3.7"), 3},
      {newAwkValue("abc"), 0},
      {newAwkValue("-12"), -12},
      {newAwkValueNum(1e300), std::numeric_limits<int64_t>::max()},
      {newAwkValueNum(std::nan("")), 0},
  };
  for (const Case& c : cases) {
    CellRef cell = scalarCell();
    cell->isNativeInt = true;
    cellSetValue(*cell, c.v);
    EXPECT_EQ(cell->nativeInt, c.want) << c.v.strVal.view();
    // Reading goes through a double, so the expected integer is converted as well; the int64_t
    // maximum rounds to 2^63 on both sides.
    EXPECT_EQ(cellGetValue(*cell).numVal, double(c.want));
  }
}

// Unlike a native integer, which turns text into a number, a native float binding gives way: a
// text store clears isNativeFloat and the cell goes on as an ordinary scalar holding the text.
TEST(CellSetValue, NativeFloatStopsOnText) {
  CellRef c = scalarCell();
  c->isNativeFloat = true;
  cellSetValue(*c, newAwkValueNum(1.25));
  EXPECT_TRUE(c->isNativeFloat && c->nativeFloatSet);
  EXPECT_EQ(c->nativeFloat, 1.25);
  cellSetValue(*c, newAwkValue("txt"));
  EXPECT_FALSE(c->isNativeFloat);
  EXPECT_EQ(cellGetValue(*c).strVal.view(), "txt");
}

TEST(CellKinds, NeverAssignedReadsUninitialised) {
  CellRef c = newUnsetCell();
  promoteToScalar(*c);
  AwkValue v = cellGetValue(*c);
  // Being valid as both string and number lets an uninitialised variable act as "" or 0, depending
  // on the context.
  EXPECT_EQ(v.flags, flagStrValid | flagNumValid | flagIsStr);
  EXPECT_TRUE(v.strVal.empty());
  EXPECT_EQ(v.numVal, 0);
}

TEST(CellKinds, PromotionErrors) {
  CellRef frozen = newUnsetCell();
  frozen->frozen = true;
  // The exception is caught by hand because the test compares the exact message; FAIL() covers the
  // case where nothing is thrown.
  try {
    promoteToArray(*frozen);
    FAIL();
  } catch (const ValueError& e) {
    EXPECT_STREQ(e.what(), "ombrix: cannot reassign frozen scalar (slot is immutable)");
  }
  promoteToArrayUnchecked(*frozen);  // the by-name form ignores freezing
  EXPECT_EQ(frozen->kind, ckArray);

  // This cell was promoted but never assigned, and it still refuses to become an array: the kind
  // decides, not whether a value is present.
  CellRef scalar = scalarCell();
  try {
    promoteToArray(*scalar);
    FAIL();
  } catch (const ValueError& e) {
    EXPECT_STREQ(e.what(), "can't assign to a scalar; it's used as an array");
  }
  CellRef arr = newUnsetCell();
  promoteToArray(*arr);
  EXPECT_EQ(arr->kind, ckArray);
  // Promotion must also create the array itself, or later uses would follow a null pointer.
  ASSERT_TRUE(arr->arr);
  try {
    promoteToScalar(*arr);
    FAIL();
  } catch (const ValueError& e) {
    EXPECT_STREQ(e.what(), "can't read array value in scalar context");
  }
}

TEST(CellKinds, KindNames) {
  EXPECT_EQ(cellKindName(ckUnset), "ckUnset");
  EXPECT_EQ(cellKindName(ckCollection), "ckCollection");
  // A number that names no kind gives empty text.
  EXPECT_EQ(cellKindName(5), "");
}

TEST(CellLifetime, SinkReleasesTheOldCell) {
  CellRef keep = newUnsetCell();
  CellRef slot = keep;
  EXPECT_EQ(keep->refCount.load(), 2);
  // detach() hands the cell's one reference to the raw pointer, so someone must take it over.
  Cell* fresh = newUnsetCell().detach();
  // The slot adopts that reference without adding another, so fresh stays at 1, and it gives up
  // its hold on the old cell, which drops from 2 to 1. An extra count here would leak the new
  // cell.
  sinkCellRef(slot, fresh);
  EXPECT_EQ(keep->refCount.load(), 1);
  EXPECT_EQ(slot.get(), fresh);
  EXPECT_EQ(fresh->refCount.load(), 1);
}

TEST(IntInfer, OnlyZeroTurnsItOff) {
  const std::pair<const char*, bool> cases[] = {
      {"0", false}, {"00", true}, {"false", true}, {"", true}, {"1", true}};
  for (auto [text, want] : cases) {
    setenv("DORRIK_INT_INFER", text, 1);
    // The environment is read anew at each call, so changes inside the loop take effect at once.
    // Just the exact text "0" disables inference; "00" and the empty text do not.
    EXPECT_EQ(intInferEnabled(), want) << text;
  }
  // Without this, later tests in the same process would see the last value set. With the variable
  // absent, inference is on.
  unsetenv("DORRIK_INT_INFER");
  EXPECT_TRUE(intInferEnabled());
}

// ---- lookup ----------------------------------------------------------------

NodeRef fnDef(std::string_view name, StrList params) {
  // The body is an empty block because the tests enter and leave the call by hand and need just
  // the name and parameters.
  return newFunctionDef(name, std::move(params), newBlock({}, 1, 1), 1, 1);
}

TEST(Lookup, ParameterShadowsGlobalInsideItsFunction) {
  NodeRef f = fnDef("f", {"a", "b"});
  InterpRef in = interpOfItems({f});
  NodeRef outside = newVar("b", 1, 1);
  Cell* global = resolveVarCell(*in, outside.get());
  // -1 records on the node that the name is not a parameter.
  EXPECT_EQ(outside->varSlot(), -1);
  EXPECT_EQ(in->globals.find("b")->get(), global);

  int64_t row = enterCall(*in, f.get());
  NodeRef inside = newVar("b", 2, 1);
  Cell* param = resolveVarCell(*in, inside.get());
  // The slot is the parameter's index plus one: "b" has index 1, so its slot is 2 and its cell is
  // entry 1 of the call's pool row.
  EXPECT_EQ(inside->varSlot(), 2);
  EXPECT_EQ(param, in->cellPool[size_t(row)][1].get());
  EXPECT_NE(param, global);
  // The top-level node stays cached as not a parameter.
  EXPECT_EQ(resolveVarCell(*in, outside.get()), global);
  leaveCall(*in);
}

TEST(Lookup, LetShadowsGlobalUntilItsScopeEnds) {
  InterpRef in = interpOfItems({});
  Cell* global = globalOrLetCell(*in, "x");
  in->letScopes.emplace_back();
  CellRef let = newUnsetCell();
  in->letScopes.back().put("x", let);
  NodeRef inside = newVar("x", 1, 1);
  EXPECT_EQ(globalOrLetCellOfVar(*in, inside.get()), let.get());
  // Let distances count from 1 at the innermost scope.
  EXPECT_EQ(inside->letSlot(), 1);
  in->letScopes.pop_back();
  // A new node is used because the first one has already cached a let distance.
  NodeRef after = newVar("x", 2, 1);
  EXPECT_EQ(globalOrLetCellOfVar(*in, after.get()), global);
}

TEST(Lookup, LetCachedDistanceIsRecheckedAgainstTheScope) {
  InterpRef in = interpOfItems({});
  in->letScopes.emplace_back();
  CellRef outer = newUnsetCell();
  in->letScopes.back().put("y", outer);
  in->letScopes.emplace_back();
  NodeRef v = newVar("y", 1, 1);
  EXPECT_EQ(letCellOfVarBorrowed(*in, v.get()), outer.get());
  // The binding sits one scope further out than the innermost, hence 2.
  EXPECT_EQ(v->letSlot(), 2);
  in->letScopes.pop_back();  // now the binding is innermost: re-searched
  EXPECT_EQ(letCellOfVarBorrowed(*in, v.get()), outer.get());
  // Popping the inner scope made the cached 2 stale; the lookup finds the binding again and stores
  // the new distance.
  EXPECT_EQ(v->letSlot(), 1);
}

TEST(Lookup, ArgvAndEnvironAreNeverShadowed) {
  InterpRef in = interpOfItems({});
  in->letScopes.emplace_back();
  // A let of this name really is in scope, yet lookups by node and by name must both pass it by.
  in->letScopes.back().put("ARGV", newUnsetCell());
  NodeRef v = newVar("ARGV", 1, 1);
  EXPECT_EQ(globalOrLetCellOfVar(*in, v.get()), in->argvCell.get());
  EXPECT_EQ(lookupCell(*in, "ENVIRON").get(), in->environCell.get());
  EXPECT_EQ(globalOrLetCellRef(*in, "ARGV").get(), in->argvCell.get());
}

// Lookup by name tries let scopes before parameters, while lookup by node tries parameters first.
// Callers can't swap one for the other where a let and a parameter share a name.
TEST(Lookup, NameAndNodeOrdersDifferForALetNamedLikeAParameter) {
  NodeRef f = fnDef("f", {"p"});
  InterpRef in = interpOfItems({f});
  int64_t row = enterCall(*in, f.get());
  in->letScopes.emplace_back();
  CellRef let = newUnsetCell();
  in->letScopes.back().put("p", let);
  EXPECT_EQ(lookupCell(*in, "p").get(), let.get());
  NodeRef v = newVar("p", 1, 1);
  EXPECT_EQ(resolveVarCellRef(*in, v.get()).get(), in->cellPool[size_t(row)][0].get());
  in->letScopes.pop_back();
  // With the let gone, the lookup by name falls through to the parameter.
  EXPECT_EQ(lookupCell(*in, "p").get(), in->cellPool[size_t(row)][0].get());
  leaveCall(*in);
}

TEST(Lookup, ManyNodesResolveToTheirOwnGlobals) {
  InterpRef in = interpOfItems({});
  std::vector<NodeRef> nodes;
  // 3000 nodes share 700 names, so different nodes must reach the same global, and the second
  // round repeats each lookup on a node already resolved. An answer cached for the wrong node
  // would show up as a foreign cell.
  for (int i = 0; i < 3000; ++i) nodes.push_back(newVar("v" + std::to_string(i % 700), 1, 1));
  for (int round = 0; round < 2; ++round)
    for (int i = 0; i < 3000; ++i) {
      Cell* got = resolveVarCell(*in, nodes[size_t(i)].get());
      ASSERT_EQ(got, in->globals.find("v" + std::to_string(i % 700))->get());
    }
  NodeRef env = newIndex("ENVIRON", {}, 1, 1);
  EXPECT_EQ(resolveArrayCell(*in, env.get()), in->environCell.get());
  // With a let scope open the cached answer is not used.
  in->letScopes.emplace_back();
  CellRef let = newUnsetCell();
  in->letScopes.back().put("v1", let);
  NodeRef fresh = newVar("v1", 2, 1);
  EXPECT_EQ(resolveVarCell(*in, fresh.get()), let.get());
}

TEST(Lookup, FirstReadCreatesAnUnsetGlobal) {
  InterpRef in = interpOfItems({});
  EXPECT_EQ(in->globals.find("fresh"), nullptr);
  // A lookup by name is not a pure query: it adds the missing global to the table, still without a
  // kind, so that its first use can make it a scalar or an array.
  CellRef c = lookupCell(*in, "fresh");
  EXPECT_EQ(c->kind, ckUnset);
  EXPECT_EQ(in->globals.find("fresh")->get(), c.get());
  EXPECT_EQ(c->refCount.load(), 2);  // the table and us
}

TEST(Lookup, NativeIntArrayNamesCreateIntegerArrays) {
  InterpRef in = interpOfItems({});
  // The name must be registered before the first lookup, since that is when the cell is created
  // with its kind.
  in->nativeIntArrays.insert("counts");
  CellRef c = lookupCell(*in, "counts");
  EXPECT_EQ(c->kind, ckIntArray);
  ASSERT_TRUE(c->intArr);
  promoteToArray(*c);  // left as it is
  EXPECT_EQ(c->kind, ckIntArray);
  NodeRef v = newVar("counts", 1, 1);
  EXPECT_EQ(resolveVarCell(*in, v.get()), c.get());
}

TEST(Lookup, PromoteByNameMakesAnArrayOrRefusesAScalar) {
  InterpRef in = interpOfItems({});
  CellRef a = promoteToArrayByName(*in, "arr");
  EXPECT_EQ(a->kind, ckArray);
  CellRef s = lookupCell(*in, "s");
  promoteToScalar(*s);
  // Ignoring the frozen mark does not extend to kinds: a scalar is still refused.
  EXPECT_THROW(promoteToArrayByName(*in, "s"), ValueError);
}

TEST(NativeBindings, GlobalIsNotNativeWhereAParameterHidesIt) {
  NodeRef f = fnDef("f", {"n"});
  InterpRef in = interpOfItems({f});
  in->nativeIntGlobals.insert("n");
  // NF is refused below although it is in the set.
  in->nativeIntGlobals.insert("NF");
  EXPECT_TRUE(isNativeIntGlobal(*in, "n"));
  EXPECT_FALSE(isNativeIntGlobal(*in, "NF"));
  EXPECT_FALSE(isNativeIntGlobal(*in, "m"));
  enterCall(*in, f.get());
  // Inside f the name means the parameter, so treating it as the native global would touch the
  // wrong cell.
  EXPECT_FALSE(isNativeIntGlobal(*in, "n"));
  leaveCall(*in);
  // In this mode the answer is false even at top level, where the same name was native before.
  in->comptimeMode = true;
  EXPECT_FALSE(isNativeIntGlobal(*in, "n"));
}

TEST(NativeBindings, FloatVarByGlobalLetAndParameterKeys) {
  NodeRef f = fnDef("f", {"q"});
  InterpRef in = interpOfItems({f});
  in->nativeFloatGlobals.insert("g");
  // The key joins function and variable name, so q counts as a native float while f is being
  // called and not at top level.
  in->nativeFloatBindings.insert(fnVarKey("f", "q"));
  NodeRef g = newVar("g", 1, 1), q = newVar("q", 1, 1), nf = newVar("NF", 1, 1);
  EXPECT_TRUE(isNativeFloatVar(*in, g.get()));
  EXPECT_FALSE(isNativeFloatVar(*in, q.get()));
  EXPECT_FALSE(isNativeFloatVar(*in, nf.get()));
  enterCall(*in, f.get());
  EXPECT_TRUE(isNativeFloatVar(*in, q.get()));
  leaveCall(*in);
}

// The name in nativeIntLets is not enough; the let must also be in scope, with a cell that has
// isNativeInt set.
TEST(NativeBindings, IntLetNeedsANativeCell) {
  InterpRef in = interpOfItems({});
  in->nativeIntLets.insert("k");
  NodeRef k = newVar("k", 1, 1);
  EXPECT_FALSE(isNativeIntLet(*in, k.get()));
  in->letScopes.emplace_back();
  CellRef c = newUnsetCell();
  promoteToScalar(*c);
  c->isNativeInt = true;
  in->letScopes.back().put("k", c);
  EXPECT_TRUE(isNativeIntLet(*in, k.get()));
}

// ---- pool rows ------------------------------------------------------------------

TEST(PoolRows, OwnedCellsAreReusedAtTheSameDepth) {
  InterpRef in = interpOfItems({});
  int64_t row = acquirePoolRow(*in);
  sizePoolRow(*in, row, 2);
  poolSetScalar(*in, row, 0, newAwkValueNum(1));
  Cell* first = in->cellPool[size_t(row)][0].get();
  releasePoolRow(*in);
  // Release keeps the row and its cells, so the next call at this depth gets them back without
  // allocating. Stale contents stay until a slot is set again.
  EXPECT_EQ(acquirePoolRow(*in), row);
  poolSetScalar(*in, row, 0, newAwkValue("again"));
  EXPECT_EQ(in->cellPool[size_t(row)][0].get(), first);
  EXPECT_EQ(cellGetValue(*first).strVal.view(), "again");
}

TEST(PoolRows, DisownedSlotIsReplacedNotModified) {
  InterpRef in = interpOfItems({});
  CellRef callers = lookupCell(*in, "arr");
  promoteToArray(*callers);
  int64_t row = acquirePoolRow(*in);
  sizePoolRow(*in, row, 1);
  // The slot now refers to the caller's own array and is marked as not owned.
  poolBindShared(*in, row, 0, callers.get());
  poolSetScalar(*in, row, 0, newAwkValueNum(5));
  // Storing into the shared cell would destroy the caller's array, so the slot gets a new cell of
  // its own and is marked owned again.
  EXPECT_NE(in->cellPool[size_t(row)][0].get(), callers.get());
  EXPECT_EQ(callers->kind, ckArray);
  EXPECT_EQ(in->cellPoolOwned[size_t(row)][0], 1);
}

TEST(PoolRows, IntSlotsAndByValueRebinding) {
  InterpRef in = interpOfItems({});
  int64_t row = acquirePoolRow(*in);
  // 2^50 is outside the 47-bit range of integer words, so the word holds the bits of the double
  // instead; -3 below fits and uses the integer form.
  poolSetInt(*in, row, 0, int64_t(1) << 50);
  Cell* c = in->cellPool[size_t(row)][0].get();
  EXPECT_TRUE(c->isNativeInt);
  EXPECT_EQ(c->nativeType.view(), "i64");
  EXPECT_EQ(c->word, std::bit_cast<uint64_t>(double(int64_t(1) << 50)));
  poolSetInt(*in, row, 0, -3);
  EXPECT_EQ(c->word, wordOfSmallInt(-3));
  c->frozen = true;
  // The cell is reused for a plain argument, so the native type and the frozen mark of its earlier
  // use must be cleared, or they would affect the new value.
  poolSetByValue(*in, row, 0, newAwkValue("plain"));
  EXPECT_EQ(in->cellPool[size_t(row)][0].get(), c);
  EXPECT_FALSE(c->isNativeInt);
  EXPECT_FALSE(c->frozen);
  EXPECT_TRUE(c->nativeType.empty());
  EXPECT_EQ(cellGetValue(*c).strVal.view(), "plain");
}

// The shape tests read the type text's words: the store's own "i64" and
// an empty text must pass them, or every store after the first takes the
// slow route; a text held another way only fails them.
TEST(PoolRows, StoredShapesPassTheirOwnTests) {
  InterpRef in = interpOfItems({});
  int64_t row = acquirePoolRow(*in);
  poolSetInt(*in, row, 0, 7);
  poolSetFloat(*in, row, 1, 2.5);
  Cell* ic = in->cellPool[size_t(row)][0].get();
  Cell* fc = in->cellPool[size_t(row)][1].get();
  EXPECT_TRUE(isPoolIntShape(*ic));
  EXPECT_TRUE(isPoolFloatShape(*fc));
  EXPECT_FALSE(isPoolIntShape(*fc));
  EXPECT_FALSE(isPoolFloatShape(*ic));
  EXPECT_TRUE(strWordsAre(Str("i64"), kPoolIntTypeWord0, kPoolIntTypeWord1));
  EXPECT_TRUE(strWordsAre(Str(), 0, 0));
  EXPECT_TRUE(strWordsAre(Str(std::string_view()), 0, 0));
  EXPECT_FALSE(strWordsAre(Str("i32"), kPoolIntTypeWord0, kPoolIntTypeWord1));
  poolSetInt(*in, row, 0, 9);
  EXPECT_EQ(ic->nativeInt, 9);
  EXPECT_EQ(in->cellPool[size_t(row)][0].get(), ic);
  // A type text that fails the shape test must not break the store: the next poolSetInt still
  // writes 10 and puts the expected type back.
  ic->nativeType = Str("i32");
  EXPECT_FALSE(isPoolIntShape(*ic));
  poolSetInt(*in, row, 0, 10);
  EXPECT_TRUE(isPoolIntShape(*ic));
  EXPECT_EQ(ic->nativeInt, 10);
}

TEST(PoolRows, ResetUnsetEmptiesOwnedCellsInPlace) {
  InterpRef in = interpOfItems({});
  int64_t row = acquirePoolRow(*in);
  poolResetUnset(*in, row, 0);
  Cell* c = in->cellPool[size_t(row)][0].get();
  promoteToArray(*c);
  c->frozen = true;
  poolResetUnset(*in, row, 0);
  // The same cell is kept, but its kind, frozen mark and array are all cleared.
  EXPECT_EQ(in->cellPool[size_t(row)][0].get(), c);
  EXPECT_EQ(c->kind, ckUnset);
  EXPECT_FALSE(c->frozen);
  EXPECT_FALSE(c->arr);
  poolDisown(*in, row, 0);
  EXPECT_EQ(in->cellPoolOwned[size_t(row)][0], 0);
  reserveIntPoolRow(*in, row, 4);
  // The reserved size is a minimum; the row may be larger.
  EXPECT_GE(in->intCellPool[size_t(row)].size(), 4u);
}

}  // namespace
}  // namespace ombrix

namespace ombrix {
namespace {

// The facts kept on a node answer for top-level evaluation and for
// evaluation inside the node's function separately.
TEST(NativeBindings, NodeFactsPerCallContext) {
  // The parameter shares its name with a global that is registered as both native integer and
  // native float, so one node has different correct answers inside and outside f.
  NodeRef f = fnDef("f", {"n"});
  InterpRef in = interpOfItems({f});
  in->nativeIntGlobals.insert("n");
  in->nativeFloatGlobals.insert("n");
  NodeRef n = newVar("n", 1, 1);
  uint8_t top = varFactsOutsideLets(*in, n.get());
  EXPECT_TRUE(top & vfNativeIntGlobal);
  EXPECT_TRUE(top & vfNativeFloat);
  enterCall(*in, f.get());
  uint8_t inside = varFactsOutsideLets(*in, n.get());
  EXPECT_FALSE(inside & vfNativeIntGlobal);
  EXPECT_FALSE(inside & vfNativeFloat);
  leaveCall(*in);
  // The facts found during the call must not overwrite those for top level.
  EXPECT_EQ(varFactsOutsideLets(*in, n.get()), top);
}

// cellSetNum must leave the cell just as cellSetValue does with a bare number. The cells start out
// holding "12" as text and number and are native integers, so the inputs also cover truncation
// (2.5), clamping (1e300) and NaN.
TEST(CellSetNum, SameCellAsSettingANumberValue) {
  const double xs[] = {0.0, -0.0, 2.5, 1e300, std::nan("")};
  for (double x : xs) {
    CellRef a = newScalarCell(strnum("12", 12), false);
    CellRef b = newScalarCell(strnum("12", 12), false);
    a->isNativeInt = b->isNativeInt = true;
    cellSetValue(*a, newAwkValueNum(x));
    cellSetNum(*b, x);
    // Words are compared as bits, which tells -0.0 from 0.0 and works for NaN.
    EXPECT_EQ(a->word, b->word);
    EXPECT_EQ(a->nativeInt, b->nativeInt);
    EXPECT_EQ(bool(a->scalarBox), bool(b->scalarBox));
  }
}

}  // namespace
}  // namespace ombrix

namespace ombrix {
namespace {

TEST(NativeBindings, PlainReadsLeaveSpecialVariablesToTheGeneralPath) {
  InterpRef in = interpOfItems({});
  NodeRef nr = newVar("NR", 1, 1), x = newVar("x", 1, 1), g = newVar("g", 1, 1);
  in->nativeFloatGlobals.insert("g");
  in->globals.put("x", newScalarCell(strnum("12", 12), false));
  EXPECT_TRUE(varFactsOutsideLets(*in, nr.get()) & vfNotPlain);
  EXPECT_FALSE(varFactsOutsideLets(*in, x.get()) & vfNotPlain);
  AwkValue v;
  // False means that the caller must take the general path; it is not an error.
  EXPECT_FALSE(readPlainVarOutsideLets(*in, nr.get(), v));
  EXPECT_FALSE(readPlainVarOutsideLets(*in, g.get(), v));  // a native float
  ASSERT_TRUE(readPlainVarOutsideLets(*in, x.get(), v));
  EXPECT_EQ(v.strVal.view(), "12");
  // The scope is empty and x is not in it, but one open scope is enough to refuse the plain read.
  in->letScopes.emplace_back();
  EXPECT_FALSE(readPlainVarOutsideLets(*in, x.get(), v));  // a let may shadow it
}

}  // namespace
}  // namespace ombrix
