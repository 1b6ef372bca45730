// Deep copies of collections: new objects at every depth, typing and native
// storage kept, frozen and copy-on-write state not, other boxes shared, cycles
// copied as cycles, and the parameter copy that counts as already bound.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/collections/collections.hpp"
#include "runtime/value/value_number.hpp"
#include "unit/runtime/collections/coll_test_util.hpp"

namespace ombrix {
namespace {

using namespace colltest;

// Cloning is checked from both sides: the copy must have the right content and state, and a write
// to it must not show in the source. Some tests read flags and storage directly, because equal
// text alone would not reveal a shared box or a lost native form. The later tests cover shapes
// that a plain recursive walk handles badly: cycles, very deep chains and many siblings.
TEST(Clone, FrozenSourceGivesAWritableCopy) {
  AwkValue l = L({N(1)});
  freezeCollectionDeep(heldCollection(l));
  AwkValue c = awkCloneCollection(l);
  EXPECT_FALSE(C(c).frozen);
  C(c).list().listData.push_back(CollectionVal::ofScalar(N(2)));
  EXPECT_EQ(text(l), "[1]");
  EXPECT_EQ(text(c), "[1, 2]");
  // The copy has an owner record of its own and does not join the one of the source.
  EXPECT_EQ(cowOwners(C(c)), 1);
  EXPECT_FALSE(C(c).cowBound || C(c).cowShared || C(c).jsonPure);
}

TEST(Clone, NativeStorageAndTypingAreKept) {
  int64_t items[] = {3, 4};
  AwkValue l = newAwkValue(newTypedIntListCollection("i64", "warn", items, 2).get());
  // This builds the boxed items of the source beside its native ones. The copy must still carry
  // only the native form, with the boxed list empty and marked dirty.
  ensureSequenceDataSynced(heldCollection(l));
  AwkValue c = awkCloneCollection(l);
  EXPECT_EQ(C(c).elemType.view(), "i64");
  EXPECT_EQ(C(c).elemMode.view(), "warn");
  EXPECT_EQ(C(c).list().listNativeValueKind, nmvkInt);
  EXPECT_TRUE(C(c).list().listDataDirty);
  EXPECT_TRUE(C(c).list().listData.empty());
  EXPECT_EQ(text(c), "[3, 4]");

  Str keys[] = {Str("b"), Str("a")};
  NativeMapValue vals[] = {NativeMapValue::ofString(Str("x")), NativeMapValue::ofString(Str("y"))};
  AwkValue d = newAwkValue(newTypedDictStringCollection("str", "", keys, 2, vals, 2).get());
  AwkValue dc = awkCloneCollection(d);
  EXPECT_EQ(C(dc).keyType.view(), "str");
  EXPECT_TRUE(C(dc).dict().dictDataDirty);
  EXPECT_EQ(C(dc).dict().dictStrNativeData.size(), 2u);
  // Keys keep insertion order: "b" was added before "a" and is not sorted behind it.
  EXPECT_EQ(text(dc), "{\"b\": \"x\", \"a\": \"y\"}");
  EXPECT_EQ(text(awkCloneCollection(D({S("z"), S("a")}, {N(1), N(2)}))), "{\"z\": 1, \"a\": 2}");
}

TEST(Clone, NestedCollectionsAreNewAndOtherBoxesShared) {
  AwkValue inner = L({N(1)});
  Ref<DorrikinCollection> structBox = newCollection(ckList);  // any box stands for a struct
  AwkValue st = newAwkValueStruct(structBox.get());
  std::vector<AwkValue> qs{inner, st};
  AwkValue q = newAwkValue(newDequeCollection(qs.data(), 2).get());
  AwkValue c = awkCloneCollection(L({inner, st, q}));
  const auto& d = C(c).list().listData;
  EXPECT_NE(d[0].collVal.get(), inner.extRef);
  // Only collections are copied; the struct's box is the same object in source and copy.
  EXPECT_EQ(d[1].scalarVal.extRef, structBox.get());
  d[0].collVal->list().listData.push_back(CollectionVal::ofScalar(N(2)));
  EXPECT_EQ(text(inner), "[1]");
  const CollDeque& cq = d[2].collVal->deque().dequeData;
  // The inner list is also reached through the deque, whose items must be cloned just as those of
  // a list.
  EXPECT_NE(cq[0].collVal.get(), inner.extRef);
  EXPECT_EQ(d[2].collVal->kind, ckDeque);
}

TEST(Clone, PlainValuesComeBackUnchanged) {
  AwkValue boxless;
  // This value claims to be a collection but holds no box, so the clone has to test the box before
  // using it.
  boxless.extKind = vekCollection;
  for (const AwkValue& v : {N(5), S("s"), boxless}) {
    AwkValue r = awkCloneCollection(v);
    EXPECT_EQ(r.flags, v.flags);
    EXPECT_EQ(r.extKind, v.extKind);
    EXPECT_EQ(text(r), text(v));
    EXPECT_EQ(text(awkIntentCopy(v, true)), text(v));
  }
  EXPECT_EQ(cloneCollection(nullptr), nullptr);
}

TEST(Clone, IntentCopyCountsAsBound) {
  AwkValue l = L({N(1)});
  AwkValue bound = awkIntentCopy(l, true);
  EXPECT_NE(bound.extRef, l.extRef);
  // The copy is already bound with one owner, so it needs no first share to bind it. With false it
  // stays unbound, as a new literal is.
  EXPECT_TRUE(C(bound).cowBound);
  EXPECT_EQ(cowOwners(C(bound)), 1);
  AwkValue loose = awkIntentCopy(l, false);
  EXPECT_FALSE(C(loose).cowBound);
}

TEST(Clone, ACycleIsCopiedAsACycle) {
  AwkValue l = L({N(1)});
  DorrikinCollection* c = heldCollection(l);
  c->list().listData.push_back(CollectionVal::ofCollection(Ref<DorrikinCollection>(c)));
  AwkValue copy = awkCloneCollection(l);
  DorrikinCollection* cc = heldCollection(copy);
  ASSERT_NE(cc, c);
  // The self reference must lead to the copy, not back to the source. That takes a record of each
  // copy before its items are visited.
  EXPECT_EQ(cc->list().listData[1].collVal.get(), cc);
  EXPECT_EQ(text(copy), "[1, [...]]");
  // Each list holds a counted reference to itself, so its count would never reach zero; clearing
  // the items breaks the cycle and lets both be freed.
  c->list().listData.clear();
  cc->list().listData.clear();
}

TEST(Clone, LongChainsAndManyNestedCollections) {
  AwkValue head = L({N(0)});
  // Each pass wraps the chain once more, leaving 300000 lists around [0]. One call level per list
  // could exhaust the stack, both when cloning and when freeing.
  for (int i = 0; i < 300000; ++i) head = L({head, N(i)});
  AwkValue copy = awkCloneCollection(head);
  DorrikinCollection* a = heldCollection(head);
  DorrikinCollection* b = heldCollection(copy);
  for (int depth = 0; depth < 300000; ++depth) {
    ASSERT_NE(a, b);
    ASSERT_EQ(cowOwners(*b), depth == 0 ? 1 : 2);  // each nested copy is held by its parent
    a = a->list().listData[0].collVal.get();
    b = b->list().listData[0].collVal.get();
  }
  EXPECT_EQ(text(newAwkValue(b)), "[0]");
  std::vector<AwkValue> wide;
  // Width instead of depth: each of the 100 siblings must get its own copy, in the same place, up
  // to the last one checked below.
  for (int i = 0; i < 100; ++i) wide.push_back(L({N(i)}));
  AwkValue w = awkCloneCollection(L(wide));
  EXPECT_EQ(text(w), text(L(wide)));
  EXPECT_NE(C(w).list().listData[99].collVal.get(), wide[99].extRef);
}

}  // namespace
}  // namespace ombrix
