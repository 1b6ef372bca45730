// In-place operations at the ends of collections: enqueue, push, dequeue, pop
// and peek by kind, frozen refusals, refused stores, native list storage and
// copy-on-write detaching counted by the copy counter.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "runtime/collections/coll_inplace.hpp"
#include "runtime/collections/collections.hpp"
#include "runtime/value/runtime_error.hpp"
#include "runtime/value/value_number.hpp"
#include "unit/runtime/collections/coll_test_util.hpp"

namespace ombrix {
namespace {

using namespace colltest;

// The flag goes on the collection object that the value refers to, not on the value, so any other
// value that refers to the same object sees the freeze as well.
AwkValue frozen(AwkValue v) {
  C(v).frozen = true;
  return v;
}

// Each kind starts as [1, 2]. Enqueue puts 3 at the back and push puts 0 at the front, each
// answering the stored element. The removals then take 0 and 1 from the front and 3 and 2 from the
// back, which empties the collection just before the last three calls.
TEST(InPlace, EndsOfQueuesDequesAndLists) {
  for (auto make : {Q, Dq, L}) {
    AwkValue c = make({N(1), N(2)});
    EXPECT_EQ(text(awkEnqueue(c, N(3))), "3");
    EXPECT_EQ(text(awkPushFront(c, N(0))), "0");
    EXPECT_EQ(text(c), "[0, 1, 2, 3]");
    EXPECT_EQ(text(awkPeekFront(c)), "0");
    EXPECT_EQ(text(awkPeekBack(c)), "3");
    EXPECT_EQ(text(awkDequeue(c)), "0");
    EXPECT_EQ(text(awkPopFront(c)), "1");
    EXPECT_EQ(text(awkPopBack(c)), "3");
    EXPECT_EQ(text(awkPopBack(c)), "2");
    // Nothing is left here, and removing or peeking on an empty collection answers the empty
    // string instead of raising an error.
    EXPECT_TRUE(isEmptyString(awkDequeue(c)));
    EXPECT_TRUE(isEmptyString(awkPopBack(c)));
    EXPECT_TRUE(isEmptyString(awkPeekFront(c)));
  }
}

TEST(InPlace, FrozenCollectionsRefuseEveryWriterWithItsVerb) {
  struct Row {
    const char* what;
    std::function<AwkValue(const AwkValue&)> op;
    // Carries its own preposition, because the expected message is built as "cannot ", this text,
    // then " a frozen collection". The two front removals share one verb, so pop_front is also
    // reported as "dequeue from".
    const char* verb;
  };
  std::vector<Row> rows = {
      {"enqueue", [](const AwkValue& c) { return awkEnqueue(c, N(1)); }, "enqueue onto"},
      {"push_front", [](const AwkValue& c) { return awkPushFront(c, N(1)); }, "push onto"},
      {"dequeue", [](const AwkValue& c) { return awkDequeue(c); }, "dequeue from"},
      {"pop_front", [](const AwkValue& c) { return awkPopFront(c); }, "dequeue from"},
      {"pop_back", [](const AwkValue& c) { return awkPopBack(c); }, "pop from"},
  };
  for (const Row& r : rows)
    for (auto make : {Q, Dq, L}) {
      // Starting empty is deliberate for the three removals: on an unfrozen empty collection they
      // return quietly, so an error here shows that the freeze is tested before emptiness.
      AwkValue c = frozen(make({}));
      EXPECT_EQ(errorOf([&] { r.op(c); }), std::string("ombrix: cannot ") + r.verb +
                                               " a frozen collection (value is immutable)")
          << r.what;
    }
  // Frozen before the kind: a Dict would take nothing, yet reports the freeze.
  EXPECT_EQ(errorOf([] { awkEnqueue(frozen(Dict()), N(1)); }),
            "ombrix: cannot enqueue onto a frozen collection (value is immutable)");
  // Peeks are reads.
  EXPECT_TRUE(isEmptyString(awkPeekFront(frozen(Q({})))));
}

TEST(InPlace, FrozenEmptyQueueDequeueMessage) {
  AwkValue q = frozen(Q({}));
  EXPECT_EQ(errorOf([&] { awkDequeue(q); }),
            "ombrix: cannot dequeue from a frozen collection (value is immutable)");
  // The same call on an unfrozen empty queue is no error, so the refusal above comes from the flag
  // alone.
  EXPECT_TRUE(isEmptyString(awkDequeue(Q({}))));
}

TEST(InPlace, StoresThatCannotPlaceTheElementAreRefused) {
  struct Row {
    std::function<void()> op;
    const char* message;
  };
  // Three reasons for refusal are covered: the target is a plain number, its kind has no end to
  // store at, or it is a Set in its reference form.
  std::vector<Row> rows = {
      {[] { awkEnqueue(N(3), N(1)); },
       "ombrix: cannot enqueue onto a value that holds no collection"},
      {[] { awkPushFront(N(3), N(1)); },
       "ombrix: cannot push onto a value that holds no collection"},
      {[] { awkEnqueue(Dict(), N(1)); }, "ombrix: cannot enqueue onto a Dict"},
      {[] {
         // A Set taken straight from newCollection is what the message calls a reference Set. One
         // built with St does accept enqueue, as SetEnqueueAddsOnlyNewElements shows.
         AwkValue s = newAwkValue(newCollection(ckSet).get());
         awkEnqueue(s, N(1));
       },
       "ombrix: cannot enqueue onto a reference Set"},
  };
  // A store has to report an element it cannot place, since the value would otherwise be lost. The
  // removals below lose nothing and so answer the empty string.
  for (const Row& r : rows) EXPECT_EQ(errorOf(r.op), r.message);
  // Removals and peeks of non-collections are no errors.
  EXPECT_TRUE(isEmptyString(awkDequeue(N(3))));
  EXPECT_TRUE(isEmptyString(awkPopBack(Dict())));
  EXPECT_TRUE(isEmptyString(awkPeekBack(St({N(1)}))));
}

// A Set has no front to push to, though it does take enqueue. The text is compared after each
// refusal to show that the error came before any change.
TEST(InPlace, PushFrontOnSetOrDictRefusesAndChangesNothing) {
  AwkValue s = St({N(2)});
  EXPECT_EQ(errorOf([&] { awkPushFront(s, N(5)); }), "ombrix: cannot push onto a Set");
  EXPECT_EQ(text(s), "[2]");
  AwkValue d = Dict();
  EXPECT_EQ(errorOf([&] { awkPushFront(d, S("x")); }), "ombrix: cannot push onto a Dict");
  EXPECT_EQ(text(d), "{}");
  // Frozen before the kind, as for enqueue.
  EXPECT_EQ(errorOf([] { awkPushFront(frozen(St({N(1)})), N(1)); }),
            "ombrix: cannot push onto a frozen collection (value is immutable)");
}

TEST(InPlace, SetEnqueueAddsOnlyNewElements) {
  AwkValue s = St({N(2)});
  // The answer is the value handed in even when the Set already holds it, so the return value does
  // not tell whether anything was added.
  EXPECT_EQ(text(awkEnqueue(s, N(2))), "2");
  EXPECT_EQ(text(s), "[2]");
  awkEnqueue(s, S("x"));
  EXPECT_EQ(text(s), "[2, \"x\"]");

  // The f64 tag moves the empty Set to native float storage, so the adds below go through the
  // native duplicate test and not the boxed one.
  AwkValue f = St({});
  tagCollectionTypingNative(&C(f), "f64", "", "");
  ASSERT_EQ(C(f).set().setNativeValueKind, nmvkFloat);
  awkEnqueue(f, N(NAN));
  awkEnqueue(f, N(NAN));
  awkEnqueue(f, N(0.0));
  awkEnqueue(f, N(-0.0));
  // Four adds leave three elements, so exactly one of them was taken for an element already
  // present.
  EXPECT_EQ(collectionCount(C(f)), 3);
}

TEST(InPlace, NativeListStorageAcrossOperations) {
  AwkValue l = L({N(1), N(2)});
  tagCollectionTypingNative(&C(l), "int", "", "");
  ASSERT_EQ(C(l).list().listNativeValueKind, nmvkInt);
  // The text "3.7" is converted by the int element type before it is stored, so the answer is the
  // stored 3 and the list can stay native.
  EXPECT_EQ(text(awkEnqueue(l, S("3.7"))), "3");
  EXPECT_EQ(C(l).list().listNativeValueKind, nmvkInt);
  EXPECT_EQ(text(awkPeekBack(l)), "3");
  EXPECT_EQ(C(l).list().listNativeValueKind, nmvkInt);
  EXPECT_FALSE(C(l).list().listDataDirty);
  // Pushing at the front gives up the int array and boxes the list. The elements and their order
  // must survive the change: [1, 2, 3] becomes [0, 1, 2, 3].
  awkPushFront(l, N(0));
  EXPECT_EQ(C(l).list().listNativeValueKind, nmvkNone);
  EXPECT_EQ(text(l), "[0, 1, 2, 3]");

  // Even a dequeue that finds nothing turns a native list into a boxed one, so the storage kind
  // may change although the contents do not.
  AwkValue e = L({});
  tagCollectionTypingNative(&C(e), "int", "", "");
  ASSERT_EQ(C(e).list().listNativeValueKind, nmvkInt);
  EXPECT_TRUE(isEmptyString(awkDequeue(e)));
  EXPECT_EQ(C(e).list().listNativeValueKind, nmvkNone);
}

// Peek and dequeue hand out the nested collection itself, not a copy. Enqueuing 2 through the
// peeked value therefore shows up inside the outer list.
TEST(InPlace, NestedCollectionsComeBackAsTheSameObject) {
  AwkValue inner = L({N(1)});
  AwkValue outer = L({inner});
  AwkValue peeked = awkPeekFront(outer);
  EXPECT_EQ(peeked.extRef, inner.extRef);
  awkEnqueue(peeked, N(2));
  EXPECT_EQ(text(outer), "[[1, 2]]");
  AwkValue fresh = L({N(1)});
  AwkValue q = Q({fresh});
  EXPECT_EQ(awkDequeue(q).extRef, fresh.extRef);
}

// Both values start on one buffer with two owners. The first write through b must copy that
// buffer, and the second finds b as sole owner and copies nothing.
TEST(InPlace, EnqueueThroughASharedBindingDetachesOnce) {
  AwkValue a = cowShareValue(L({N(1)}));
  AwkValue b = cowShareValue(a);
  ASSERT_EQ(cowOwners(C(a)), 2);
  DorrikinCollection* bObj = &C(b);
  // The counter is global and other tests raise it too, so the checks compare differences from
  // this reading.
  int64_t before = toNum(awkValueCowCopies());
  awkEnqueue(b, N(1));
  EXPECT_EQ(toNum(awkValueCowCopies()) - before, 1);
  EXPECT_EQ(text(a), "[1]");
  EXPECT_EQ(text(b), "[1, 1]");
  // Detaching swaps the storage under the collection object and leaves the object in place, so
  // pointers to b's collection stay valid across the write.
  EXPECT_EQ(&C(b), bObj);
  EXPECT_EQ(cowOwners(C(a)), 1);
  EXPECT_EQ(cowOwners(C(b)), 1);
  // After the detach the shared mark is cleared but the bound mark stays: b is still a
  // copy-on-write binding, just not one that shares its buffer now.
  EXPECT_FALSE(C(b).cowShared);
  EXPECT_TRUE(C(b).cowBound);
  awkEnqueue(b, N(2));
  EXPECT_EQ(toNum(awkValueCowCopies()) - before, 1);
  EXPECT_EQ(text(a), "[1]");
  valueCowCopiesReset();
  EXPECT_EQ(text(awkValueCowCopies()), "0");
}

// Plain assignment makes b refer to the same object as a. The alias mark means that writes are
// meant to be seen by both, so no copy is made or counted.
TEST(InPlace, AliasedCollectionsChangeInPlaceWithoutCopying) {
  AwkValue a = cowAliasValue(L({N(1)}));
  AwkValue b = a;
  int64_t before = valueCowCopies.load();
  awkEnqueue(b, N(2));
  EXPECT_EQ(valueCowCopies.load(), before);
  EXPECT_EQ(text(a), "[1, 2]");
}

// Dequeuing from an empty queue changes nothing and so must keep the jsonPure mark. The enqueue
// does change the contents and has to clear it.
TEST(InPlace, ChangelessWritersLeaveJsonPure) {
  AwkValue q = Q({});
  C(q).jsonPure = true;
  awkDequeue(q);
  EXPECT_TRUE(C(q).jsonPure);
  awkEnqueue(q, N(1));
  EXPECT_FALSE(C(q).jsonPure);
}

// The element does not fit u8, and strict mode makes that an error. The conversion must run before
// the copy-on-write detach, or a failed store would still cost a copy and raise the counter.
TEST(InPlace, StrictCoercionFailsBeforeAnyChange) {
  AwkValue l = cowShareValue(L({N(1)}));
  AwkValue other = cowShareValue(l);
  tagCollectionTyping(&C(other), "u8", "", "strict");
  int64_t before = valueCowCopies.load();
  // errorOf answers "(no error)" when nothing is thrown, so this asks for some error without
  // fixing its wording.
  EXPECT_NE(errorOf([&] { awkEnqueue(other, N(300)); }), "(no error)");
  EXPECT_EQ(valueCowCopies.load(), before);
  EXPECT_EQ(text(other), "[1]");
}

}  // namespace
}  // namespace ombrix
