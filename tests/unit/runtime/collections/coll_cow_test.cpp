// Copy-on-write of collections: owner counts through binding, sharing,
// retaining and detaching writes, aliasing, what copies carry, and deep
// freezing with its scalar hook.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/collections/coll_inplace.hpp"
#include "runtime/collections/collections.hpp"
#include "runtime/value/runtime_error.hpp"
#include "runtime/value/structs.hpp"
#include "runtime/value/value_number.hpp"
#include "unit/runtime/collections/coll_test_util.hpp"

namespace ombrix {
namespace {

using namespace colltest;

// A write through a variable: the writable value replaces the variable's.
void appendThrough(AwkValue& var, AwkValue x) {
  // When the collection is shared, cowWritable returns a copy. Without the assignment the push
  // below would go into the collection the variable held before.
  var = cowWritable(var);
  C(var).list().listData.push_back(toCollectionVal(x));
}

// Owners are counted in a separate record, cowBuffer, and not in the collection itself. Holders
// that share content have different boxes pointing at one record; a new collection starts alone in
// its own.
TEST(Cow, FreshCollectionStartsWithItsOwnBuffer) {
  AwkValue l = L({N(1)});
  EXPECT_NE(asCowBuffer(C(l).cowBuffer.get()), nullptr);
  EXPECT_EQ(cowOwners(C(l)), 1);
  EXPECT_FALSE(C(l).cowShared || C(l).cowBound || C(l).cowAliased || C(l).jsonPure || C(l).frozen);
}

TEST(Cow, BindingTwiceGivesTwoOwnersAndOneCopyOnWrite) {
  // The first share of an unbound literal only binds it, so the count stays 1. The share after it
  // makes a second box on the same record and raises the count to 2.
  AwkValue a = cowShareValue(L({N(1), N(2)}));
  EXPECT_TRUE(C(a).cowBound);
  EXPECT_EQ(cowOwners(C(a)), 1);
  AwkValue b = cowShareValue(a);
  ASSERT_NE(a.extRef, b.extRef);
  EXPECT_EQ(C(a).cowBuffer.get(), C(b).cowBuffer.get());
  EXPECT_EQ(cowOwners(C(a)), 2);
  EXPECT_TRUE(C(a).cowShared && C(b).cowShared);
  EXPECT_EQ(text(b), "[1, 2]");

  // The copy counter is global and keeps running across tests, so only differences from a starting
  // value are compared.
  int64_t before = valueCowCopies.load();
  // The raw pointer stays valid after the write below because the first variable still holds this
  // record.
  RtObject* oldBuffer = C(a).cowBuffer.get();
  appendThrough(b, N(3));
  EXPECT_EQ(valueCowCopies.load() - before, 1);
  EXPECT_EQ(text(a), "[1, 2]");
  EXPECT_EQ(text(b), "[1, 2, 3]");
  // The writer left the old record, taking its count from 2 to 1, and continues on a new one.
  EXPECT_EQ(asCowBuffer(oldBuffer)->owners, 1);
  EXPECT_NE(C(b).cowBuffer.get(), oldBuffer);

  appendThrough(b, N(4));  // now private
  appendThrough(a, N(9));  // the source is alone again
  EXPECT_EQ(valueCowCopies.load() - before, 1);
  EXPECT_EQ(text(a), "[1, 2, 9]");
  EXPECT_EQ(text(b), "[1, 2, 3, 4]");
}

// A share gives the new holder a first level of its own, so the first write
// in place through either holder only leaves the owner record: no second
// copy.
TEST(Cow, InPlaceWriteAfterShareOnlyLeavesTheRecord) {
  AwkValue a = cowShareValue(L({N(1), N(2)}));
  AwkValue b = cowShareValue(a);
  RtObject* shared = C(a).cowBuffer.get();
  cowEnsureWritableInPlace(b);
  EXPECT_NE(C(b).cowBuffer.get(), shared);
  EXPECT_EQ(asCowBuffer(shared)->owners, 1);
  EXPECT_FALSE(C(b).cowShared);
  C(b).list().listData.push_back(toCollectionVal(N(3)));
  EXPECT_EQ(text(a), "[1, 2]");
  EXPECT_EQ(text(b), "[1, 2, 3]");
}

TEST(Cow, UnsharedWritesNeverCopyWhateverOwnersSay) {
  AwkValue a = L({N(1)});
  // The flag is what decides: with cowShared false, a count of 5 must not cause a copy.
  C(a).cowShared = false;
  asCowBuffer(C(a).cowBuffer.get())->owners = 5;
  int64_t before = valueCowCopies.load();
  AwkValue w = cowWritable(a);
  EXPECT_EQ(w.extRef, a.extRef);
  EXPECT_EQ(valueCowCopies.load(), before);
}

TEST(Cow, NestedLiteralIsSharedAtOnce) {
  AwkValue inner = L({N(1)});
  AwkValue outer = cowShareValue(L({inner}));
  DorrikinCollection* in = heldCollection(inner);
  EXPECT_TRUE(in->cowShared);
  // The two owners are the variable and the place in the outer list, so putting a collection into
  // a literal already counts as sharing it.
  EXPECT_EQ(cowOwners(*in), 2);
  int64_t before = valueCowCopies.load();
  // The child is reached through the outer list. Its first write has to copy, or the append would
  // show up in the inner variable.
  AwkValue child = newAwkValue(C(outer).list().listData[0].collVal.get());
  appendThrough(child, N(2));
  EXPECT_EQ(valueCowCopies.load() - before, 1);
  EXPECT_EQ(text(inner), "[1]");
}

TEST(Cow, ReferenceAndAliasedCollections) {
  // Collections made this way have reference semantics: sharing hands back the same box, and a
  // copy-on-write mutation is refused with an error instead of copying.
  Ref<DorrikinCollection> ref = newCollection(ckList);
  EXPECT_EQ(cowShareCollection(ref.get()).get(), ref.get());
  AwkValue rv = newAwkValue(ref.get());
  EXPECT_EQ(cowShareValue(rv).extRef, ref.get());
  EXPECT_EQ(errorOf([&] { cowWritable(rv); }),
            "ombrix: value+COW mutation received a reference collection");
  EXPECT_EQ(errorOf([&] { cowWritable(N(3)); }),
            "ombrix: value+COW mutation expects a value collection");

  // Aliasing turns a bound value into one that is shared by identity. Further shares return the
  // same box, so the append through the other variable is seen by both.
  AwkValue a = cowAliasValue(cowShareValue(L({N(1)})));
  EXPECT_TRUE(C(a).cowAliased);
  EXPECT_FALSE(C(a).cowBound);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(cowShareValue(a).extRef, a.extRef);
  AwkValue other = cowShareValue(a);
  appendThrough(other, N(2));
  EXPECT_EQ(text(a), "[1, 2]");
}

TEST(Cow, CopiesCarryTypingAndFrozenButNotJsonPure) {
  AwkValue a = cowShareValue(L({N(1)}));
  tagCollectionTyping(heldCollection(a), "i64", "", "warn");
  C(a).jsonPure = true;
  AwkValue b = cowShareValue(a);
  EXPECT_TRUE(C(b).jsonPure);  // sharing keeps it
  EXPECT_EQ(C(b).elemType.view(), "i64");
  // The collection still has two owners at this point, which is why the cowWritable call below
  // makes a copy at all.
  freezeCollectionDeep(heldCollection(a));
  AwkValue w = cowWritable(a);  // frozen collections are copied frozen
  ASSERT_NE(w.extRef, a.extRef);
  EXPECT_TRUE(C(w).frozen);
  // A copy made for writing drops jsonPure, while the typing and the frozen flag go with it.
  EXPECT_FALSE(C(w).jsonPure);
  EXPECT_EQ(C(w).elemMode.view(), "warn");
}

TEST(Cow, DirtyNativeDictCopiesWithEmptyBoxedForm) {
  Str keys[] = {Str("a"), Str("b")};
  NativeMapValue vals[] = {NativeMapValue::ofInt(1), NativeMapValue::ofInt(2)};
  AwkValue d = newAwkValue(newTypedDictStringCollection("int", "", keys, 2, vals, 2).get());
  AwkValue var = cowShareValue(d);
  AwkValue other = cowShareValue(var);
  AwkValue w = cowWritable(other);
  ASSERT_NE(w.extRef, var.extRef);
  EXPECT_TRUE(C(w).dict().dictDataDirty);
  // Only the native entries are copied. The boxed map stays empty and dirty, and the text below
  // must still come out complete.
  EXPECT_TRUE(C(w).dict().dictData.empty());
  EXPECT_EQ(text(w), text(var));
  EXPECT_EQ(text(w), "{\"a\": 1, \"b\": 2}");
}

TEST(Cow, QueueAndDictStorageCopies) {
  std::vector<AwkValue> xs{N(1), L({N(2)})};
  AwkValue q = cowShareValue(newAwkValue(newQueueCollection(xs.data(), 2).get()));
  AwkValue q2 = cowShareValue(q);
  // Two shares lie behind this value, so the write gets a queue of its own and the first holder
  // keeps two items.
  AwkValue w = cowWritable(q2);
  C(w).deque().dequeData.pushBack(toCollectionVal(N(3)));
  EXPECT_EQ(text(q), "[1, [2]]");
  EXPECT_EQ(text(w), "[1, [2], 3]");
}

TEST(Cow, StorageCopiesAgreeInBothModes) {
  int64_t items[] = {1, 2, 3};
  AwkValue native = newAwkValue(newTypedIntListCollection("i64", "", items, 3).get());
  std::vector<AwkValue> xs{N(1), S("b")};
  AwkValue set = newAwkValue(newSetCollection(xs.data(), 2).get());
  // Tagging converts the items already present: the number 1 becomes the text "1", as the last
  // check shows.
  awkTagCollectionNative(set, "str", "", "");
  for (const AwkValue& src : {native, set}) {
    // Both settings of the rebuild argument must produce the same content, for a native list as
    // well as for a converted set.
    for (bool rebuild : {false, true}) {
      Ref<DorrikinCollection> dst = newCollection(C(src).kind);
      cowCopyStorage(*dst, C(src), rebuild);
      EXPECT_EQ(text(newAwkValue(dst.get())), text(src)) << rebuild;
    }
  }
  EXPECT_EQ(text(set), "[\"1\", \"b\"]");
}

// The counter is at file scope because the hook receives nothing but the scalar. A test must reset
// it before use.
int hookCalls = 0;
void countingHook(const AwkValue&) { ++hookCalls; }

TEST(Freeze, DeepOnceWithTheScalarHook) {
  // The hook table is global, so the old hook is put back at the end; otherwise later freezes
  // would still call the counting one.
  auto saved = collectionHooks.freezeScalarHook;
  collectionHooks.freezeScalarHook = &countingHook;
  hookCalls = 0;
  AwkValue inner = L({S("x")});
  AwkValue l = L({N(1), inner});
  freezeCollectionDeep(heldCollection(l));
  EXPECT_TRUE(C(l).frozen && C(inner).frozen);
  // One call each for the number 1 and the text "x"; the nested list is frozen but not passed to
  // the hook.
  EXPECT_EQ(hookCalls, 2);
  freezeCollectionDeep(heldCollection(l));
  awkFreezeCollectionValue(l);
  // Freezing again stops at the frozen mark, so the scalars are not visited a second time.
  EXPECT_EQ(hookCalls, 2);
  awkFreezeCollectionValue(N(1));  // not a collection: nothing
  collectionHooks.freezeScalarHook = saved;
}

TEST(Freeze, NativeAndCyclicAndDeep) {
  int64_t items[] = {1, 2};
  AwkValue n = newAwkValue(newTypedIntListCollection("i64", "", items, 2).get());
  freezeCollectionDeep(heldCollection(n));
  // Freezing builds the boxed items of a native list, so it ends with two items and no longer
  // dirty.
  EXPECT_FALSE(C(n).list().listDataDirty);
  EXPECT_EQ(C(n).list().listData.size(), 2u);
  AwkValue self = L({N(1)});
  C(self).list().listData.push_back(
      CollectionVal::ofCollection(Ref<DorrikinCollection>(heldCollection(self))));
  // The list contains itself, so it must be marked before its items are followed or the walk would
  // not end.
  freezeCollectionDeep(heldCollection(self));
  EXPECT_TRUE(C(self).frozen);
  // Clearing the items removes the self reference that would otherwise keep the list alive.
  C(self).list().listData.clear();
  AwkValue head = L({N(0)});
  // A chain of 200000 levels checks that freezing does not depend on the depth of the call stack.
  for (int i = 0; i < 200000; ++i) head = L({head});
  awkFreezeCollectionValue(head);
  EXPECT_TRUE(C(head).frozen);
}

TEST(Freeze, Message) {
  // The caller's words are set in after "cannot", so they must read as a verb phrase such as
  // "enqueue onto".
  EXPECT_EQ(frozenCollectionMessage("enqueue onto"),
            "ombrix: cannot enqueue onto a frozen collection (value is immutable)");
  EXPECT_THROW(raiseFrozenCollection("modify"), ValueError);
}

}  // namespace
}  // namespace ombrix
