// Call specialisation: which functions may be cloned, the classes of
// expressions and their bounded fixed point, and which clones are made and
// which calls are pointed at them.
#include "frontend/infer/call_spec.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "frontend/lex/token.hpp"
#include "frontend/tree/ast_walk.hpp"
#include "frontend/tree/node_ctors.hpp"

namespace ombrix {

// Declared by hand, with no header behind it, so the parameter list must match the definition
// linked into the test; a changed list shows up as an unresolved symbol.
NodeRef parseSourceRaising(std::string_view source, Dialect dialect, std::string_view baseDir,
                           bool testMode, std::string_view fileName, bool toolMode);

namespace {

// A refused program leaves as an exception, which the test of reserved parameter names relies on.
NodeRef parse(const std::string& src, Dialect d = dlCommon2024) {
  return parseSourceRaising(src, d, ".", false, "", false);
}

// The pointer is borrowed from the tree, so the caller has to keep the program's NodeRef alive
// while using it. A program with no function gives null.
Node* firstFunction(const NodeRef& program) {
  for (const NodeRef& item : program->items())
    if (item->kind() == nkFunctionDef) return item.get();
  return nullptr;
}

// Of two definitions with one name the first wins. A missing name gives null, which the callers
// below dereference unchecked, so an absent clone ends the test run instead of failing one
// expectation.
Node* functionNamed(const NodeRef& program, const std::string& name) {
  for (const NodeRef& item : program->items())
    if (item->kind() == nkFunctionDef && item->fnName() == name) return item.get();
  return nullptr;
}

// The callee of every user call in top-level code, in source order.
std::vector<std::string> topLevelCalls(const NodeRef& program) {
  std::vector<std::string> names;
  for (const NodeRef& item : program->items()) {
    // Function definitions are skipped, and with them the clones that specialisation appends, so
    // the list holds just the calls written in rules.
    if (item->kind() == nkFunctionDef) continue;
    // Returning true keeps the walk going into a call's arguments; in pre-order an outer call is
    // listed before the calls nested in it.
    walkPreOrder(item.get(), [&](const Node* n) {
      if (n->kind() == nkCall && !n->callIsBuiltin()) names.push_back(n->callName());
      return true;
    });
  }
  return names;
}

// The callee of every user call in a function's body.
std::vector<std::string> callsIn(const Node* fn) {
  std::vector<std::string> names;
  walkPreOrder(fn->fnBody().get(), [&](const Node* n) {
    if (n->kind() == nkCall && !n->callIsBuiltin()) names.push_back(n->callName());
    return true;
  });
  return names;
}

std::vector<std::string> itemFunctionNames(const NodeRef& program) {
  std::vector<std::string> names;
  for (const NodeRef& item : program->items())
    if (item->kind() == nkFunctionDef) names.push_back(item->fnName());
  return names;
}

// The tree is rewritten in place: calls are renamed and clones are added to the items of the same
// program, which is why tests go on inspecting p afterwards. Each returned pair is the clone's
// name, then its base's name.
ClonePairs specialise(const NodeRef& program, const SpecNames& excluded = {}) {
  return specialiseCalls(program.get(), excluded);
}

using Pairs = ClonePairs;
using Names = std::vector<std::string>;

// Clears the switch on both sides of a test, so neither the caller's environment nor a test that
// sets it can change what the next one sees. Tests that call specialise belong in this fixture.
class CallSpec : public ::testing::Test {
 protected:
  void SetUp() override { unsetenv("OMBRIX_CALLSPEC_OFF"); }
  void TearDown() override { unsetenv("OMBRIX_CALLSPEC_OFF"); }
};

// ---- Eligibility ------------------------------------------------------------

TEST(SpecEligibility, SpecialParameterNamesBarAFunction) {
  for (std::string_view name : kSpecReservedParams) {
    // The parser refuses these five as parameters, as other AWKs do.
    if (name == "NF" || name == "FS" || name == "RS" || name == "CONVFMT" || name == "OFMT") {
      EXPECT_ANY_THROW(parse("function f(" + std::string(name) + ") { return 1 }")) << name;
      continue;
    }
    NodeRef p = parse("function f(" + std::string(name) + ") { return 1 }");
    EXPECT_FALSE(isSpecEligible(firstFunction(p))) << name;
  }
  // Not each built-in variable is reserved: ARGV and ENVIRON pass. The comparison is
  // case-sensitive, so nf is an ordinary name although NF is refused.
  for (const char* name : {"ARGV", "ENVIRON", "nf", "x"}) {
    NodeRef p = parse("function f(" + std::string(name) + ") { return 1 }");
    EXPECT_TRUE(isSpecEligible(firstFunction(p))) << name;
  }
}

TEST(SpecEligibility, EveryBlockerKindBarsTheBody) {
  // Iterates over the pass's own table, so a kind added there is tested here without a change to
  // this file.
  for (NodeKind k : kSpecBlockerKinds) {
    NodeRef p = parse("function f(a) { return a }");
    Node* f = firstFunction(p);
    // Nested one level down: the whole body is searched.
    f->fnBody() = newBlock(NodeList{newBlock(NodeList{newNode(k)}, 1, 1)}, 1, 1);
    EXPECT_TRUE(containsSpecBlocker(f->fnBody().get())) << nodeKindName(k);
    EXPECT_FALSE(isSpecEligible(f)) << nodeKindName(k);
  }
  NodeRef p = parse("function f(a) { return a }");
  Node* f = firstFunction(p);
  // The counterpart of the loop: a body built by hand around a harmless node stays eligible, so
  // the refusals above come from the node kind and not from the way the body was made.
  f->fnBody() = newBlock(NodeList{newNode(nkBreak)}, 1, 1);
  EXPECT_TRUE(isSpecEligible(f));
  EXPECT_FALSE(containsSpecBlocker(nullptr));
}

TEST(SpecEligibility, BlockersWrittenInSource) {
  const char* bodies[] = {
      "function f(a) { static n = 0; n++; return a }",
      "function f(a) { g = lambda(x) { return x }; return a }",
      "function f(a) { hatch coop g(1); return a }",
  };
  for (const char* src : bodies) {
    // g gives the hatch statement a function to call. It follows f, which is then picked by name.
    NodeRef p = parse(std::string(src) + " function g(x) { return x }", dlDorrik);
    EXPECT_FALSE(isSpecEligible(functionNamed(p, "f"))) << src;
  }
}

TEST(SpecEligibility, BodySizeBoundIs300Nodes) {
  for (int nodes : {299, 300, 301}) {
    NodeRef p = parse("function f(a) { return a }");
    Node* f = firstFunction(p);
    NodeList stmts;
    // The block itself is one node and each expression statement adds two, itself and its number.
    // For 299 the remaining 298 make 149 statements; for 300 the remaining 299 make 149 and leave
    // one over; for 301 they make 150.
    int left = nodes - 1;  // the block
    while (left >= 2) {
      stmts.push_back(newExprStmt(newNumber(1, "1", 1, 1)));
      left -= 2;
    }
    // An odd remainder is filled by a break, which counts as a single node and is not a blocker.
    if (left == 1) stmts.push_back(newNode(nkBreak));
    f->fnBody() = newBlock(std::move(stmts), 1, 1);
    // Checks the built size with the pass's own counter first; otherwise a wrong count here could
    // make the bound look right or wrong by accident.
    ASSERT_EQ(countNodes(f->fnBody().get()), nodes);
    // The bound is inclusive: 300 nodes still qualify and 301 do not.
    EXPECT_EQ(isSpecEligible(f), nodes <= 300) << nodes;
  }
  EXPECT_EQ(countNodes(nullptr), 0);
}

TEST(SpecEligibility, DeclarationsAndFlagsOfTheDefinition) {
  struct Case {
    const char* what;
    // Edits a freshly parsed, eligible definition in place, so each case differs from the accepted
    // function in one property.
    std::function<void(Node*)> change;
  };
  const Case cases[] = {
      {"no parameters", [](Node* f) { f->fnParams().clear(); }},
      {"no body", [](Node* f) { f->fnBody() = nullptr; }},
      {"macro", [](Node* f) { f->fnIsMacro() = true; }},
      {"overrides a built-in", [](Node* f) { f->fnOverrideBuiltin() = true; }},
      {"return type", [](Node* f) { f->fnRetType() = newTypeExpr("int", {}, 1, 1); }},
      {"namespace rename", [](Node* f) { f->fnNsRename() = {"ns"}; }},
      {"capabilities", [](Node* f) { f->fnCapabilities() = 1; }},
      {"capability scope", [](Node* f) { f->fnCapabilityScoped() = true; }},
      {"local intent", [](Node* f) { f->fnLocalIntents()["x"] = pmCopy; }},
      {"typed parameter", [](Node* f) { f->fnParamTypes() = {newTypeExpr("int", {}, 1, 1)}; }},
      {"inout parameter", [](Node* f) { f->fnParamModes() = {pmInout}; }},
      {"clone name", [](Node* f) { f->fnName() = "f__i64"; }},
  };
  for (const Case& c : cases) {
    NodeRef p = parse("function f(a) { return a }");
    Node* f = firstFunction(p);
    // Proves the starting point is eligible, so the refusal after the change can only be due to
    // that change.
    ASSERT_TRUE(isSpecEligible(f));
    c.change(f);
    EXPECT_FALSE(isSpecEligible(f)) << c.what;
  }
  NodeRef p = parse("function f(a) { return a }");
  Node* f = firstFunction(p);
  // The same fields with neutral contents do not bar: a default mode, a null type entry, and a
  // name whose suffix is not one a clone can have.
  f->fnParamModes() = {pmDefault};
  f->fnParamTypes() = {nullptr};
  f->fnName() = "f__box";
  EXPECT_TRUE(isSpecEligible(f));
  // The program node is not a function definition, so it is refused instead of being read as one.
  EXPECT_FALSE(isSpecEligible(p.get()));
}

TEST(SpecEligibility, CloneNames) {
  // A clone name is a non-empty base, two underscores, then one or more of i64, f64 and str joined
  // by single underscores. f___i64 counts because its base can be f_, and f__i64__str because its
  // base can be f__i64. __i64 has no base left, and box is never part of a clone's suffix.
  const std::pair<const char*, bool> cases[] = {
      {"sum__i64_i64", true}, {"a_b__str", true},  {"f__i64__str", true}, {"f__f64", true},
      {"f___i64", true},      {"f__box", false},   {"f__", false},        {"f__i64_", false},
      {"__i64", false},       {"f__i64_x", false}, {"f_i64", false},      {"f", false},
      {"f__I64", false},      {"f__i64__", false}, {"f__str_box", false}, {"", false},
  };
  for (const auto& [name, want] : cases) EXPECT_EQ(isSpecialisedName(name), want) << name;
}

TEST(SpecEligibility, ArrayParameters) {
  // Subscripting, looping over, deleting from, testing membership and being the target of split
  // make a parameter an array. Merely passing it to a user function does not, nor does using it as
  // a key, as in r[p].
  const std::pair<const char*, Names> cases[] = {
      {"function f(p, q) { return p[1] }", {"p"}},
      {"function f(p, q) { for (k in p) n++ }", {"p"}},
      {"function f(p, q) { delete p[k] }", {"p"}},
      {"function f(p, q) { return (k in p) }", {"p"}},
      {"function f(p, q) { return split(q, p) }", {"p"}},
      {"function f(p, q) { return g(p) } function g(x) { return x }", {}},
      {"function f(p, q) { p = 1; return p + q }", {}},
      {"function f(p, q) { return r[p] }", {}},
      {"function f(p, q) { if (q) return p[1] + q[2] }", {"p", "q"}},
  };
  for (const auto& [src, want] : cases) {
    NodeRef p = parse(src);
    Node* f = firstFunction(p);
    // Only names in this set can be reported, so r in r[p] is left out although it is subscripted.
    SpecNames params(f->fnParams().begin(), f->fnParams().end());
    SpecNames got = arrayParams(f->fnBody().get(), params);
    EXPECT_EQ(got, SpecNames(want.begin(), want.end())) << src;
  }
}

TEST(SpecEligibility, DeclaredNamesReachNestedBlocks) {
  NodeRef p = parse("function f(a) { if (a) { let x = 1; { let y = 2 } } return a }", dlDorrik);
  // Collects the names introduced by let at every depth of this body; the parameter a is not among
  // them because it is declared by the signature, not in the body.
  SpecNames got = declaredNames(firstFunction(p)->fnBody().get());
  EXPECT_TRUE(got.count("x"));
  EXPECT_TRUE(got.count("y"));
  EXPECT_FALSE(got.count("a"));
  EXPECT_TRUE(declaredNames(nullptr).empty());
}

// ---- Classes ------------------------------------------------------------------

TEST(SpecClasses, JoinAndArithmetic) {
  // Gives the order of rows and columns in both tables below, so the three must be changed
  // together.
  const SigClass all[] = {scUnk, scI64, scF64, scStr, scBox};
  // join[a][b]
  const SigClass join[5][5] = {
      {scUnk, scI64, scF64, scStr, scBox}, {scI64, scI64, scF64, scBox, scBox},
      {scF64, scF64, scF64, scBox, scBox}, {scStr, scBox, scBox, scStr, scBox},
      {scBox, scBox, scBox, scBox, scBox},
  };
  // Arithmetic differs from joining: an unknown operand keeps the result unknown, two integers
  // stay integer, and every other pair, strings and boxes included, gives float.
  const SigClass arith[5][5] = {
      {scUnk, scUnk, scUnk, scUnk, scUnk}, {scUnk, scI64, scF64, scF64, scF64},
      {scUnk, scF64, scF64, scF64, scF64}, {scUnk, scF64, scF64, scF64, scF64},
      {scUnk, scF64, scF64, scF64, scF64},
  };
  for (int a = 0; a < 5; ++a)
    for (int b = 0; b < 5; ++b) {
      EXPECT_EQ(joinClass(all[a], all[b]), join[a][b]) << a << " " << b;
      EXPECT_EQ(arithClass(all[a], all[b]), arith[a][b]) << a << " " << b;
    }
}

TEST(SpecClasses, KeysAndWidening) {
  EXPECT_EQ(sigKey({scI64, scStr}), "i64_str");
  EXPECT_EQ(sigKey({}), "");
  // An unknown class is spelled as box in a key, so the two cannot be told apart there.
  EXPECT_EQ(sigKey({scUnk, scBox, scF64}), "box_box_f64");
  EXPECT_EQ(instKey("f", {scI64}), "f|i64");
  // The bar stays even with no classes. This is the key of a function's base instance, looked up
  // below as r| or t|.
  EXPECT_EQ(instKey("f", {}), "f|");
  // One float turns the integers of a signature into floats and leaves strings alone, which cuts
  // down the number of distinct signatures. Without a float nothing changes.
  EXPECT_EQ(widenSig({scI64, scF64, scStr}), (Signature{scF64, scF64, scStr}));
  EXPECT_EQ(widenSig({scI64, scStr}), (Signature{scI64, scStr}));
}

// Runs the instance analysis of a whole program as specialiseCalls does and
// answers the classes it reached.
struct Analysed {
  NodeRef program;
  SpecCtx ctx;
  // Points into ctx.store, so an Analysed must not be copied and the pointer is good only as long
  // as the object lives.
  SpecInst* main = nullptr;
  std::deque<SpecInst> others;
  // Counts the last pass too, the one that finds nothing new.
  int passes = 0;

  // A smaller maxPasses stops the analysis early, which lets a test look at classes that have not
  // settled yet.
  explicit Analysed(const std::string& src, int maxPasses = kSpecMaxPasses) : program(parse(src)) {
    for (const NodeRef& item : program->items())
      if (isSpecEligible(item.get())) {
        // The names are gathered before the body is searched because arrayParams answers only for
        // names it is given.
        SpecNames params(item->fnParams().begin(), item->fnParams().end());
        ctx.elig.emplace(item->fnName(),
                         EligEntry{item.get(), arrayParams(item->fnBody().get(), params)});
        ctx.eligOrder.push_back(item->fnName());
      }
    // The instance for top-level code has to exist, under the empty key, before the first pass,
    // which takes it as an argument.
    main = &ctx.store.emplace_back();
    ctx.insts.push_back(main);
    ctx.instByKey.emplace("", main);
    // Every eligible function starts with a base instance whose signature is empty, so its body is
    // analysed even if no call has a usable signature.
    for (const std::string& name : ctx.eligOrder) ensureInst(ctx, name, {});
    while (passes < maxPasses) {
      ++passes;
      // Has to be cleared before each pass; left set, the loop would run to its limit even after
      // the classes had settled.
      ctx.changed = false;
      analysePass(program.get(), ctx, *main, others);
      if (!ctx.changed) break;
    }
  }
  SigClass global(const std::string& name) const { return varClass(ctx, *main, name); }
  // A missing instance answers unknown, the same as an instance whose return class is not found
  // yet; a test that must tell them apart looks in instByKey.
  SigClass ret(const std::string& key) const {
    auto it = ctx.instByKey.find(key);
    return it == ctx.instByKey.end() ? scUnk : it->second->ret;
  }
};

TEST(SpecClasses, ClassesOfTopLevelVariables) {
  struct Case {
    const char* src;
    const char* var;
    SigClass want;
  };
  // The literal's text decides, not its value: 1e3 is a float, and so is the 19-digit number,
  // though it would fit in 64 bits. Division and power give floats even for 7 / 7. An unknown
  // branch, as z in y ? z : 3, leaves the other branch's class standing. Assignments inside
  // functions count for globals too, so x = 1 in f and x = "a" in BEGIN meet in box.
  const Case cases[] = {
      {"BEGIN { x = 123 }", "x", scI64},
      {"BEGIN { x = 123456789012345678 }", "x", scI64},
      {"BEGIN { x = 1234567890123456789 }", "x", scF64},
      {"BEGIN { x = 1.5 }", "x", scF64},
      {"BEGIN { x = 1e3 }", "x", scF64},
      {"BEGIN { x = -4 }", "x", scI64},
      {"BEGIN { x = !y }", "x", scI64},
      {"BEGIN { x = 1; x = 2.5 }", "x", scF64},
      {"BEGIN { x = 1; x = \"a\" }", "x", scBox},
      {"BEGIN { y = x++ }", "y", scI64},
      {"BEGIN { n = 1; n += 1 }", "n", scI64},
      {"BEGIN { n = 1; n /= 2 }", "n", scF64},
      {"BEGIN { x = 7 / 7 }", "x", scF64},
      {"BEGIN { x = 2 ^ 2 }", "x", scF64},
      {"BEGIN { x = 1 < 2 }", "x", scI64},
      {"BEGIN { x = s \"a\" }", "x", scStr},
      {"BEGIN { s = s \"a\" }", "s", scStr},
      {"BEGIN { x = $1 }", "x", scBox},
      {"BEGIN { x = a[1] }", "x", scBox},
      {"BEGIN { x = NR }", "x", scBox},
      {"BEGIN { x = y ? 1 : 2.5 }", "x", scF64},
      {"BEGIN { x = y ? 1 : \"a\" }", "x", scBox},
      {"BEGIN { x = y ? z : 3 }", "x", scI64},
      {"BEGIN { x = length(s) }", "x", scI64},
      {"BEGIN { x = sqrt(2) }", "x", scF64},
      {"BEGIN { x = substr(s, 1) }", "x", scStr},
      {"BEGIN { x = srand() }", "x", scBox},
      {"BEGIN { x = (1 in a) }", "x", scI64},
      {"BEGIN { x = \"a\" ~ /a/ }", "x", scI64},
      {"BEGIN { for (k in a) print k }", "k", scBox},
      {"BEGIN { getline x }", "x", scBox},
      {"BEGIN { x = \"a\"; sub(/a/, \"b\", x) }", "x", scBox},
      {"BEGIN { print x }", "x", scUnk},
      {"function f(p) { x = 1 } BEGIN { x = \"a\" }", "x", scBox},
      {"BEGIN { y = x++ }", "x", scI64},
  };
  for (const Case& c : cases) EXPECT_EQ(Analysed(c.src).global(c.var), c.want) << c.src;
  // Literal texts the kelso lexer does not produce.
  Analysed a("BEGIN { }");
  // Plain digits with leading zeros are still an integer; a hex prefix or a trailing dot makes the
  // text a float.
  for (const char* text : {"0x1F", "1.", "007", ""}) {
    NodeRef n = newNumber(0, text, 1, 1);
    EXPECT_EQ(exprClass(a.ctx, *a.main, n.get()), std::string(text) == "007" ? scI64 : scF64)
        << text;
  }
}

TEST(SpecClasses, ReturnClassesJoinOverPaths) {
  Analysed a(
      "function r(p) { if (p) return 1; return 1.5 } "
      "function s(p) { if (p) return 1; return \"a\" } "
      "function t(p) { return p } "
      "BEGIN { x = r(1); y = s(1); z = t(1) }");
  EXPECT_EQ(a.ret("r|"), scF64);
  EXPECT_EQ(a.ret("s|"), scBox);
  // In the base instance the parameter is boxed, so returning it gives box; the call t(1) has an
  // instance of its own in which it is an integer.
  EXPECT_EQ(a.ret("t|"), scBox);
  EXPECT_EQ(a.ret("t|i64"), scI64);
  EXPECT_EQ(a.global("x"), scF64);
  EXPECT_EQ(a.global("z"), scI64);
}

TEST(SpecClasses, ASubscriptedParameterMakesNoSignature) {
  Analysed a("function g(p, q) { return p[1] + q } BEGIN { x = g(1, 2); y = g(\"a\", 2) }");
  const Node* call = nullptr;
  walkPreOrder(a.program.get(), [&](const Node* n) {
    // Keeps the first call, g(1, 2), whose arguments would both be integers if p were not
    // subscripted.
    if (!call && n->kind() == nkCall && n->callName() == "g") call = n;
    return true;
  });
  ASSERT_TRUE(call);
  EXPECT_FALSE(callSignature(a.ctx, *a.main, call, a.ctx.elig.at("g")).ok);
  EXPECT_EQ(a.ctx.instByKey.count("g|i64_i64"), 0u);
}

TEST(SpecClasses, ACallKnownOnlyLaterGetsItsClassInALaterPass) {
  // x's class needs h's instance, which f's instance makes: one pass finds
  // the call, the next its return class.
  const char* src =
      "function f(a) { return h(a) } function h(b) { return b * 2 } "
      "BEGIN { x = f(y); y = 3 }";
  Analysed once(src, 1);
  EXPECT_EQ(once.global("x"), scUnk);
  Analysed full(src);
  // y is an integer, so f and h are both reached with an integer and b * 2 stays one. Through h's
  // base instance, where b is boxed, the product would have been a float.
  EXPECT_EQ(full.global("x"), scI64);
  EXPECT_LE(full.passes, kSpecMaxPasses);
}

// A chain of copies that runs backwards through top-level code: each pass
// carries the class one step.
std::string copyChain(int links) {
  std::string src = "BEGIN { ";
  for (int i = 1; i < links; ++i)
    src += "a" + std::to_string(i) + " = a" + std::to_string(i + 1) + "; ";
  return src + "a" + std::to_string(links) + " = 1 }";
}

TEST(SpecClasses, TheFixedPointStopsAfterEightPasses) {
  Analysed eight(copyChain(8));
  EXPECT_EQ(eight.global("a1"), scI64);
  Analysed nine(copyChain(9));
  // The loop ended at its limit, not because the classes had settled: a2 is reached in the eighth
  // pass and a1 would need a ninth.
  EXPECT_EQ(nine.passes, kSpecMaxPasses);
  EXPECT_EQ(nine.global("a2"), scI64);
  EXPECT_EQ(nine.global("a1"), scUnk);
}

// ---- Specialisation -----------------------------------------------------------

TEST(SpecEligibility, ProgramsWithAnEligibleFunction) {
  EXPECT_TRUE(hasSpecEligibleFunction(parse("function f(a) { return a } BEGIN { }").get()));
  EXPECT_FALSE(hasSpecEligibleFunction(parse("function f() { return 1 } BEGIN { }").get()));
  EXPECT_FALSE(hasSpecEligibleFunction(parse("BEGIN { print 1 }").get()));
  EXPECT_FALSE(hasSpecEligibleFunction(nullptr));
}

TEST_F(CallSpec, TheSwitchTurnsItOff) {
  const char* src = "function f(a) { return a } BEGIN { print f(1), f(\"a\") }";
  // Even the value 0 switches specialisation off; it is not read as a boolean. The tree then keeps
  // f as its only function.
  setenv("OMBRIX_CALLSPEC_OFF", "0", 1);
  NodeRef off = parse(src);
  EXPECT_TRUE(specialise(off).empty());
  EXPECT_EQ(itemFunctionNames(off), (Names{"f"}));
  setenv("OMBRIX_CALLSPEC_OFF", "", 1);
  NodeRef on = parse(src);
  EXPECT_EQ(specialise(on), (Pairs{{"f__i64", "f"}, {"f__str", "f"}}));
  EXPECT_TRUE(specialiseCalls(nullptr, {}).empty());
  // A root that is not a program, like a null one, yields no clones.
  EXPECT_TRUE(specialiseCalls(firstFunction(on), {}).empty());
}

TEST_F(CallSpec, WhichClonesAreMade) {
  // Calls that all share one signature make no clone, as with f(1) and f(2). One call that differs
  // is enough, even a boxed one such as f($1), which gets no clone itself. f(1, 2.5) is widened to
  // two floats, and a call with fewer arguments than parameters is named after the arguments it
  // passes.
  const std::pair<const char*, Pairs> cases[] = {
      {"function f(a) { return a } BEGIN { print f(1), f(2) }", {}},
      {"function f(a) { return a } BEGIN { print f(1) } { print f($1) }", {{"f__i64", "f"}}},
      {"function f(a) { return a } BEGIN { print f(1), f(\"a\") }",
       {{"f__i64", "f"}, {"f__str", "f"}}},
      {"function f(a, b) { return a b } BEGIN { print f(1, 2.5), f(\"a\", \"b\") }",
       {{"f__f64_f64", "f"}, {"f__str_str", "f"}}},
      {"function f(a, b) { return a b } BEGIN { print f(1), f(\"x\") }",
       {{"f__i64", "f"}, {"f__str", "f"}}},
      // Named arguments, too many arguments and none are never concrete.
      {"function f(a) { return a } BEGIN { print f(a: 1), f(1, 2), f() }", {}},
      // Every function is declared with a return type: none is eligible.
      {"function f(a): int { return a } BEGIN { print f(1), f(\"a\") }", {}},
  };
  for (const auto& [src, want] : cases) {
    NodeRef p = parse(src, dlDorrik);
    EXPECT_EQ(specialise(p), want) << src;
  }
}

TEST_F(CallSpec, CallsArePointedAtTheirClones) {
  NodeRef p = parse(
      "function f(a) { return a } "
      "BEGIN { print f(1), f(\"a\"), f(2.5), f($1), f(a: 1) }",
      dlDorrik);
  EXPECT_EQ(specialise(p), (Pairs{{"f__i64", "f"}, {"f__str", "f"}, {"f__f64", "f"}}));
  // f($1) has a boxed argument and f(a: 1) a named one, so both keep calling the base, which
  // therefore has to stay in the program.
  EXPECT_EQ(topLevelCalls(p), (Names{"f__i64", "f__str", "f__f64", "f", "f"}));
  // The clones follow every item of the program, in the order made.
  EXPECT_EQ(itemFunctionNames(p), (Names{"f", "f__i64", "f__str", "f__f64"}));
  EXPECT_EQ(p->items().back()->fnName(), "f__f64");
  EXPECT_EQ(functionNamed(p, "f__i64")->fnCloneOf(), "f");
  EXPECT_EQ(functionNamed(p, "f")->fnCloneOf(), "");
}

TEST_F(CallSpec, RecursionStaysInsideTheClone) {
  NodeRef p = parse(
      "function fib(n) { return n < 2 ? n : fib(n - 1) + fib(n - 2) } BEGIN { print fib(20) }");
  // Inside the base body n is boxed, so n - 1 counts as a float signature.
  // Its two self-calls make the float signature the more frequent one.
  EXPECT_EQ(specialise(p), (Pairs{{"fib__f64", "fib"}, {"fib__i64", "fib"}}));
  EXPECT_EQ(topLevelCalls(p), (Names{"fib__i64"}));
  // In this clone n is an integer, so n - 1 and n - 2 are too, and the recursion never leaves it.
  EXPECT_EQ(callsIn(functionNamed(p, "fib__i64")), (Names{"fib__i64", "fib__i64"}));
  EXPECT_EQ(callsIn(functionNamed(p, "fib__f64")), (Names{"fib__f64", "fib__f64"}));
  // Even the base calls the float clone, because arithmetic on a boxed n gives a float class.
  EXPECT_EQ(callsIn(functionNamed(p, "fib")), (Names{"fib__f64", "fib__f64"}));
}

TEST_F(CallSpec, ABaseCallingOnItsParameterKeepsTheBaseName) {
  NodeRef p = parse(
      "function g(x) { return x } function h(y) { return g(y) } "
      "BEGIN { print g(1), g(\"a\"), h(1), h(\"b\") }");
  specialise(p);
  // Here the boxed parameter is passed on without arithmetic, so the signature stays boxed and no
  // clone fits, unlike in fib. In the clones of h the class of y is known and picks the matching
  // clone of g.
  EXPECT_EQ(callsIn(functionNamed(p, "h")), (Names{"g"}));
  EXPECT_EQ(callsIn(functionNamed(p, "h__i64")), (Names{"g__i64"}));
  EXPECT_EQ(callsIn(functionNamed(p, "h__str")), (Names{"g__str"}));
}

TEST_F(CallSpec, FourSignaturesPerFunctionMostUsedFirst) {
  NodeRef p = parse(
      "function f(a, b) { return a b } BEGIN { "
      "f(1, \"a\"); f(\"a\", 1); f(\"a\", \"a\"); f(1, 1); f(\"a\", 1.5); "
      "f(2.5, 1.5); f(2.5, 1.5); f(2.5, 1.5) }");
  // There are six signatures for four places. The float pair is used three times and comes first;
  // the others are used once each and are taken in source order, so the integer pair and the
  // string with a float are dropped and their calls keep the name f.
  EXPECT_EQ(
      specialise(p),
      (Pairs{{"f__f64_f64", "f"}, {"f__i64_str", "f"}, {"f__str_i64", "f"}, {"f__str_str", "f"}}));
  EXPECT_EQ(topLevelCalls(p), (Names{"f__i64_str", "f__str_i64", "f__str_str", "f", "f",
                                     "f__f64_f64", "f__f64_f64", "f__f64_f64"}));
}

TEST_F(CallSpec, SixtyFourSignaturesInTheWholeProgram) {
  std::string src;
  // Seventeen functions with four signatures each ask for 68 clones. The limit of 64 is used up by
  // f0 to f15, so f16 gets none and f15__str_str is the last.
  for (int i = 0; i < 17; ++i) src += "function f" + std::to_string(i) + "(a, b) { return a b }\n";
  src += "BEGIN {\n";
  for (int i = 0; i < 17; ++i) {
    const std::string f = "f" + std::to_string(i);
    src += f + "(1, 1); " + f + "(1, \"a\"); " + f + "(\"a\", 1); " + f + "(\"a\", \"a\")\n";
  }
  src += "}";
  NodeRef p = parse(src);
  ClonePairs pairs = specialise(p);
  EXPECT_EQ(pairs.size(), 64u);
  EXPECT_EQ(pairs.back(), (std::pair<std::string, std::string>{"f15__str_str", "f15"}));
  for (const auto& [clone, base] : pairs) EXPECT_NE(base, "f16");
}

TEST_F(CallSpec, AnExportedFunctionKeepsItsExportItsClonesHaveNone) {
  NodeRef p = parse("function f(a) { return a } BEGIN { print f(1), f(\"a\") }");
  // Sets the flag on the tree itself, before the clones are made, so a clone that took it over
  // from its base would be caught below.
  firstFunction(p)->exported() = true;
  specialise(p);
  EXPECT_TRUE(functionNamed(p, "f")->exported());
  EXPECT_FALSE(functionNamed(p, "f__i64")->exported());
  EXPECT_FALSE(functionNamed(p, "f__str")->exported());
}

TEST_F(CallSpec, ExcludedFunctionsAreLeftAlone) {
  NodeRef p = parse(
      "function f(a) { return a } function g(a) { return a } "
      "BEGIN { print f(1), f(\"a\"), g(1), g(\"a\") }");
  // An excluded function is neither cloned nor has its calls renamed, while g in the same program
  // is treated as usual.
  EXPECT_EQ(specialise(p, {"f"}), (Pairs{{"g__i64", "g"}, {"g__str", "g"}}));
  EXPECT_EQ(topLevelCalls(p), (Names{"f", "f", "g__i64", "g__str"}));
}

TEST_F(CallSpec, AUserFunctionNamedLikeACloneIsNeverATarget) {
  NodeRef p = parse(
      "function f(a) { return a + 1 } function f__i64(a) { return \"user\" } "
      "BEGIN { print f(1), f(\"a\"), f__i64(3) }");
  // No clone can take the user's name; only f__str is made.
  EXPECT_EQ(specialise(p), (Pairs{{"f__str", "f"}}));
  EXPECT_EQ(topLevelCalls(p), (Names{"f", "f__str", "f__i64"}));
}

TEST_F(CallSpec, NoCloneTakesANameTheProgramUses) {
  // Each addition uses one of the two clone names in another role: plain variable, array, loop
  // variable, parameter, and a called function that is not defined. Only the clone that would
  // clash is given up; the other is still made.
  const std::pair<const char*, Pairs> cases[] = {
      {"BEGIN { f__i64 = 5 }", {{"f__str", "f"}}},
      {"BEGIN { f__str[1] = 5 }", {{"f__i64", "f"}}},
      {"BEGIN { for (f__i64 in a) ; }", {{"f__str", "f"}}},
      {"function g(f__str) { return 1 }", {{"f__i64", "f"}}},
      {"BEGIN { f__str() }", {{"f__i64", "f"}}},
  };
  for (const auto& [extra, want] : cases) {
    NodeRef p =
        parse(std::string("function f(a) { return a } BEGIN { print f(1), f(\"a\") } ") + extra);
    EXPECT_EQ(specialise(p), want) << extra;
  }
}

TEST_F(CallSpec, ANameDefinedTwiceIsNotCloned) {
  NodeRef p = parse(
      "function f(a) { return a + 1 } function f(a) { return a + 2 } "
      "BEGIN { print f(1), f(\"a\") }");
  // Neither definition is cloned, since a call by name does not say which body a clone should
  // copy.
  EXPECT_TRUE(specialise(p).empty());
  EXPECT_EQ(topLevelCalls(p), (Names{"f", "f"}));
}

TEST_F(CallSpec, TheBoundOfEightPassesDecidesWhatIsConcrete) {
  // With nine links a1 is still unknown after the eighth pass, so f(a1) is
  // not concrete and stays a call of f; with eight it is an integer.
  for (int links : {8, 9}) {
    std::string src =
        "function f(a) { return a } " + copyChain(links) + " BEGIN { print f(a1), f(\"s\") }";
    NodeRef p = parse(src);
    specialise(p);
    // f("s") gets its clone in both programs; only the call that depends on the chain changes.
    EXPECT_EQ(topLevelCalls(p), (Names{links == 8 ? "f__i64" : "f", "f__str"})) << links;
  }
}

}  // namespace
}  // namespace ombrix
