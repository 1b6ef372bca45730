// map, filter, reduce and find with plain-function callbacks over List
// snapshots, and the Option/Result tests, unwraps and transforms with their
// refusals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/collections/coll_hof.hpp"
#include "runtime/collections/coll_inplace.hpp"
#include "runtime/collections/collections.hpp"
#include "runtime/value/runtime_error.hpp"
#include "runtime/value/structs.hpp"
#include "runtime/value/value_number.hpp"
#include "runtime/value/value_text.hpp"
#include "unit/runtime/collections/coll_test_util.hpp"

namespace ombrix {
namespace {

using namespace colltest;

// The constructor of the static object runs before main and so before the first test, which lets
// the tests build collections and structs without a setup step of their own.
struct ModuleInit {
  ModuleInit() {
    initCollectionsModule();
    initStructModule();
  }
} moduleInit;

// Callbacks as the interpreter passes them: a function pointer and an
// environment, here a call counter.
struct Env {
  // The count shows whether, and how often, a callback ran; result is what the constant callback
  // answers, so a test sets it before the call.
  int calls = 0;
  AwkValue result;
};
AwkValue doubling(void* env, const AwkValue* a, size_t) {
  ++static_cast<Env*>(env)->calls;
  return N(toNum(a[0]) * 2);
}
AwkValue adding(void* env, const AwkValue* a, size_t n) {
  ++static_cast<Env*>(env)->calls;
  // Reduce has to pass two arguments, the accumulated value first and the element second.
  EXPECT_EQ(n, 2u);
  return N(toNum(a[0]) + toNum(a[1]));
}
// Joining text depends on the order of its arguments, so this callback shows a reduce that swaps
// them or walks backwards, which a sum would hide.
AwkValue concatenating(void*, const AwkValue* a, size_t) {
  return newAwkValue(std::string(toStr(a[0]).view()) + std::string(toStr(a[1]).view()));
}
AwkValue aboveOne(void* env, const AwkValue* a, size_t) {
  ++static_cast<Env*>(env)->calls;
  return N(toNum(a[0]) > 1);
}
AwkValue constant(void* env, const AwkValue*, size_t) {
  ++static_cast<Env*>(env)->calls;
  return static_cast<Env*>(env)->result;
}
// Shows that an error raised in a callback leaves the walk with its message unchanged.
AwkValue throwing(void*, const AwkValue*, size_t) { throw ValueError("ombrix: boom"); }

struct Fixture {
  Env env;
  // The callback keeps a pointer to env, so the fixture has to outlive each call made with it.
  CollCallback cb(AwkValue (*fn)(void*, const AwkValue*, size_t)) { return {fn, &env}; }
};

TEST(Map, ListsAndOptionResultContents) {
  Fixture f;
  EXPECT_EQ(text(awkMap(L({N(1), N(2)}), f.cb(doubling))), "[2, 4]");
  EXPECT_EQ(text(awkMap(awkSome(N(2)), f.cb(doubling))), text(awkSome(N(4))));
  EXPECT_EQ(text(awkMap(awkOk(N(2)), f.cb(doubling))), text(awkOk(N(4))));
  // The name of the struct is checked besides its text, so that the result is known to be an Ok
  // again and not just to print like one.
  EXPECT_EQ(structTypeName(awkMap(awkOk(N(2)), f.cb(doubling))).view(), "Ok");
  // Cleared because the maps above did call back. Err, None and an empty List follow, and for
  // these the callback must not run.
  f.env.calls = 0;
  EXPECT_EQ(text(awkMap(awkErr(S("x")), f.cb(doubling))), text(awkErr(S("x"))));
  EXPECT_EQ(structTypeName(awkMap(awkNone(), f.cb(doubling))).view(), "None");
  EXPECT_EQ(text(awkMap(L({}), f.cb(doubling))), "[]");
  EXPECT_EQ(f.env.calls, 0);

  AwkValue typed = L({N(1), N(2), N(3)});
  tagCollectionTypingNative(heldCollection(typed), "i64", "", "");
  // Without this check the test could pass on boxed elements and say nothing about native storage.
  ASSERT_EQ(heldCollection(typed)->list().listNativeValueKind, nmvkInt);
  EXPECT_EQ(text(awkMap(typed, f.cb(doubling))), "[2, 4, 6]");
}

TEST(Map, RefusalsOfTheHigherOrderFunctions) {
  Fixture f;
  // The struct named Point shows that being a struct is not enough for map; Some, None, Ok and Err
  // are accepted by their names.
  std::vector<AwkValue> wrong = {St({N(1)}), awkValueDict(nullptr, 0, nullptr, 0), N(3),
                                 newStructValue("Point", nullptr, 0, nullptr, 0)};
  for (const AwkValue& w : wrong) {
    EXPECT_EQ(errorOf([&] { awkMap(w, f.cb(doubling)); }), "ombrix: map expects a List");
    EXPECT_EQ(errorOf([&] { awkFilter(w, f.cb(doubling)); }), "ombrix: filter expects a List");
    EXPECT_EQ(errorOf([&] { awkReduce(w, N(0), f.cb(adding)); }), "ombrix: reduce expects a List");
    EXPECT_EQ(errorOf([&] { awkFind(w, f.cb(doubling)); }), "ombrix: find expects a List");
  }
  EXPECT_EQ(errorOf([&] { awkMap(L({N(1)}), f.cb(throwing)); }), "ombrix: boom");
}

TEST(Filter, KeepsElementsWithATrueAnswer) {
  Fixture f;
  AwkValue inner = L({});
  AwkValue l = L({N(1), inner});
  // The text "0" counts as true, so both elements stay, while the number 0 further down drops them
  // all.
  f.env.result = S("0");
  AwkValue kept = awkFilter(l, f.cb(constant));
  EXPECT_EQ(text(kept), "[1, []]");
  // The kept element refers to the same inner collection. Filter passes elements on without
  // copying what they contain.
  EXPECT_EQ(heldCollection(kept)->list().listData[1].collVal.get(), heldCollection(inner));
  f.env.result = N(0);
  EXPECT_EQ(text(awkFilter(l, f.cb(constant))), "[]");
}

TEST(ReduceAndFind, OrderAndEarlyStop) {
  Fixture f;
  EXPECT_EQ(text(awkReduce(L({N(1), N(2), N(3)}), N(0), f.cb(adding))), "6");
  // An empty List gives back the initial value as it is, here a text that the adding callback
  // would have turned into a number.
  EXPECT_EQ(text(awkReduce(L({}), S("init"), f.cb(adding))), "init");
  EXPECT_EQ(text(awkReduce(L({S("b"), S("c")}), S("a"), f.cb(concatenating))), "abc");
  f.env.calls = 0;
  AwkValue found = awkFind(L({N(1), N(2), N(3)}), f.cb(aboveOne));
  EXPECT_EQ(text(found), text(awkSome(N(2))));
  // 1 fails and 2 matches, so the walk ends after two calls and 3 is never tried.
  EXPECT_EQ(f.env.calls, 2);
  EXPECT_EQ(structTypeName(awkFind(L({N(0)}), f.cb(aboveOne))).view(), "None");
}

TEST(Map, WalksASnapshot) {
  AwkValue l = L({N(1), N(2)});
  // The callback changes the List being walked; the walk visits its snapshot.
  struct Grow {
    // Here env points to the List being mapped and not to an Env, so each call appends a 9 to that
    // List.
    static AwkValue fn(void* env, const AwkValue* a, size_t) {
      awkEnqueue(*static_cast<AwkValue*>(env), N(9));
      return a[0];
    }
  };
  AwkValue r = awkMap(l, CollCallback{&Grow::fn, &l});
  // Two calls give two results, while the List itself has grown to four. A walk over the live List
  // would meet its own appended elements.
  EXPECT_EQ(text(r), "[1, 2]");
  EXPECT_EQ(text(l), "[1, 2, 9, 9]");
}

TEST(OptionResult, Tests) {
  // A struct made by hand under the name Some, with no fields, still counts as Some: the test goes
  // by the name and not by the contents.
  AwkValue own = newStructValue("Some", nullptr, 0, nullptr, 0);
  struct Row {
    AwkValue v;
    int some, none, ok, err;
  };
  for (const Row& r : std::vector<Row>{{awkSome(N(1)), 1, 0, 0, 0},
                                       {awkNone(), 0, 1, 0, 0},
                                       {awkOk(N(1)), 0, 0, 1, 0},
                                       {awkErr(N(1)), 0, 0, 0, 1},
                                       {N(5), 0, 0, 0, 0},
                                       {own, 1, 0, 0, 0}}) {
    EXPECT_EQ(toNum(awkOptResIsSome(r.v)), r.some) << text(r.v);
    EXPECT_EQ(toNum(awkOptResIsNone(r.v)), r.none) << text(r.v);
    EXPECT_EQ(toNum(awkOptResIsOk(r.v)), r.ok) << text(r.v);
    EXPECT_EQ(toNum(awkOptResIsErr(r.v)), r.err) << text(r.v);
  }
}

TEST(OptionResult, UnwrapsAndTheirFailures) {
  EXPECT_EQ(text(awkOptResUnwrap(awkSome(N(3)))), "3");
  EXPECT_EQ(text(awkOptResUnwrap(awkOk(S("v")))), "v");
  // The content of the Err becomes part of the message, whether it is text or a number.
  EXPECT_EQ(errorOf([] { awkOptResUnwrap(awkErr(S("boom"))); }),
            "ombrix: unwrap called on Err: boom");
  EXPECT_EQ(errorOf([] { awkOptResUnwrap(awkErr(N(3))); }), "ombrix: unwrap called on Err: 3");
  EXPECT_EQ(errorOf([] { awkOptResUnwrap(awkNone()); }), "ombrix: unwrap called on None");
  // The type matters besides the message, since code that catches AwkFatalError has to see this
  // failure.
  try {
    awkOptResUnwrap(awkNone());
  } catch (const AwkFatalError&) {
  } catch (...) {
    ADD_FAILURE() << "unwrap of None raises AwkFatalError";
  }
  for (const char* op : {"unwrap", "unwrap_or", "ok_or", "and_then", "map_err"}) {
    Env env;
    CollCallback cb{&doubling, &env};
    // The five operations share one wording and differ in the name at its start, so the expected
    // text is built from that name.
    std::string want =
        std::string("ombrix: ") + op + " expects an Option (Some/None) or Result (Ok/Err) value";
    std::string got = errorOf([&] {
      std::string o = op;
      if (o == "unwrap")
        awkOptResUnwrap(N(5));
      else if (o == "unwrap_or")
        awkOptResUnwrapOr(N(5), N(7));
      else if (o == "ok_or")
        awkOptResOkOr(N(5), S("e"));
      else if (o == "and_then")
        awkOptResAndThen(N(5), cb);
      else
        awkOptResMapErr(N(5), cb);
    });
    EXPECT_EQ(got, want);
  }
  EXPECT_EQ(text(awkOptResUnwrapOr(awkNone(), N(7))), "7");
  // The content of an Err is dropped in favour of the default, just as for None.
  EXPECT_EQ(text(awkOptResUnwrapOr(awkErr(S("e")), N(7))), "7");
  EXPECT_EQ(text(awkOptResUnwrapOr(awkOk(N(1)), N(7))), "1");
}

TEST(OptionResult, Transforms) {
  Fixture f;
  EXPECT_EQ(text(awkOptResOkOr(awkSome(N(1)), S("e"))), text(awkOk(N(1))));
  EXPECT_EQ(structTypeName(awkOptResOkOr(awkSome(N(1)), S("e"))).view(), "Ok");
  AwkValue err = awkOptResOkOr(awkNone(), S("e"));
  EXPECT_EQ(structTypeName(err).view(), "Err");
  EXPECT_EQ(text(structGetField(err, "error")), "e");
  // An Err already has a reason, so it keeps its own "x" and the offered "e" goes unused.
  EXPECT_EQ(text(structGetField(awkOptResOkOr(awkErr(S("x")), S("e")), "error")), "x");

  f.env.result = N(5);
  // The callback's answer is returned as it is. A plain 5 comes back as a scalar and is not
  // wrapped in a Some.
  AwkValue five = awkOptResAndThen(awkSome(N(1)), f.cb(constant));
  EXPECT_EQ(five.extKind, vekScalar);
  EXPECT_EQ(text(five), "5");
  EXPECT_EQ(structTypeName(awkOptResAndThen(awkNone(), f.cb(constant))).view(), "None");

  f.env.result = S("y");
  // Unlike and_then, map_err wraps the answer again: "y" becomes the error field of a new Err.
  AwkValue mapped = awkOptResMapErr(awkErr(S("x")), f.cb(constant));
  EXPECT_EQ(structTypeName(mapped).view(), "Err");
  EXPECT_EQ(text(structGetField(mapped, "error")), "y");
  // An Ok passes through without a call; the count starts at zero here because the Err above did
  // call back.
  f.env.calls = 0;
  EXPECT_EQ(structTypeName(awkOptResMapErr(awkOk(N(1)), f.cb(constant))).view(), "Ok");
  EXPECT_EQ(f.env.calls, 0);
}

}  // namespace
}  // namespace ombrix
