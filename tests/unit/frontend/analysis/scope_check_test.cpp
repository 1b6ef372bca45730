// The scope and name checker: scalar and array uses, call checks and the
// kinds carried through calls (on parsed programs), and let renaming,
// function locals and statics (on built trees, until the grammar has them).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/analysis/scope_check.hpp"
#include "frontend/registry/builtin_registry.hpp"
#include "frontend/tree/ast_dump.hpp"
#include "frontend/tree/node_ctors.hpp"

namespace ombrix {

// parse_entry.hpp cannot be included beside the analysis record for now (two
// different NameSet types in one namespace), so its entry point is declared
// here as that header declares it.
NodeRef parseSourceRaising(std::string_view source, Dialect dialect, std::string_view baseDir,
                           bool testMode, std::string_view fileName, bool toolMode);

namespace {

// Parses with the base directory ".", test and tool mode off and no file name, so only the text
// and the dialect vary between cases. Tests hold the returned NodeRef in a local for as long as
// they use raw pointers taken from it with get().
NodeRef parse(const std::string& src, Dialect d = dlCommon2024) {
  return parseSourceRaising(src, d, ".", false, "", false);
}

// Keeps only the message texts, in the order they were reported, so a comparison with the result
// is exact in wording, number and order. Positions are dropped here; tests that care about them
// read r.errors directly.
std::vector<std::string> messages(const AnalysisResult& r) {
  std::vector<std::string> out;
  for (const Diagnostic& d : r.errors) out.push_back(d.msg);
  return out;
}

// Starts from an empty AnalysisResult each time, so nothing carries over between calls. The tree
// is a different matter: checkScopes rewrites it in place (renamed lets, lowered locals and
// statics), which is why tests look at their nodes after the call. The dialect must be the one the
// program was parsed with.
AnalysisResult check(Node* program, Dialect d = dlCommon2024) {
  AnalysisResult r;
  checkScopes(program, d, r);
  return r;
}

// Gives the same dialect to the parser and the checker, which a test calling parse and check by
// itself has to see to.
std::vector<std::string> errorsOf(const std::string& src, Dialect d = dlCommon2024) {
  NodeRef p = parse(src, d);
  return messages(check(p.get(), d));
}

// Builders for trees the grammar cannot write yet.
NodeRef var(const std::string& n, int64_t line = 1, int64_t col = 1) {
  return newVar(n, line, col);
}
// The text handed over beside the value is cut to a whole number: 3 gives "3", while 1.5 would
// give "1". Use it with whole numbers only, as the tests here do.
NodeRef num(double v) { return newNumber(v, std::to_string(static_cast<int>(v)), 1, 1); }
// A null init builds a let without an initializer, and a null type one without an annotation. Only
// isFinal is offered as a switch; the two flags before it are fixed at false.
NodeRef let(const std::string& n, NodeRef init, int64_t line = 1, int64_t col = 1,
            TypeExprRef type = nullptr, bool isFinal = false) {
  return newDeclaration(nkLet, n, std::move(init), line, col, std::move(type), false, false,
                        isFinal);
}
// Serves nkLocal and nkStatic, which take neither a type nor a final flag here. Passing nullptr as
// init gives a bare declaration, which the checker lowers differently from one with a value.
NodeRef decl(NodeKind k, const std::string& n, NodeRef init, int64_t line = 1, int64_t col = 1) {
  return newDeclaration(k, n, std::move(init), line, col);
}
NodeRef block(NodeList stmts) { return newBlock(std::move(stmts), 1, 1); }
// A statement that does nothing but read the name. The position goes on the variable node, and it
// is the line an out-of-scope message is expected to carry.
NodeRef use(const std::string& n, int64_t line = 1, int64_t col = 1) {
  return newExprStmt(var(n, line, col));
}
NodeRef assign(const std::string& n, NodeRef value) {
  return newExprStmt(newAssign(aoAssign, var(n), std::move(value)));
}
NodeRef beginRule(NodeRef action) {
  return newRule(newPatBegin(1, 1, true), std::move(action), 1, 1);
}
NodeRef program(NodeList items) { return newProgram(std::move(items)); }
// Parameters are untyped here; a test that needs parameter types calls newFunctionDef directly
// with its extra type list.
NodeRef func(const std::string& n, StrList params, NodeRef body) {
  return newFunctionDef(n, std::move(params), std::move(body), 1, 1);
}
TypeExprRef type(const std::string& n) { return newTypeExpr(n, {}, 1, 1); }

class ScopeCheck : public ::testing::Test {
 protected:
  // Runs once, before the first test of the suite, so the tests share the built-in tables but no
  // analysis result.
  static void SetUpTestSuite() { initBuiltinTables(); }
};

// ---- Parsed programs --------------------------------------------------------

struct ErrorCase {
  const char* src;
  // The complete list of messages in report order. An empty list states that the program must pass
  // without any.
  std::vector<std::string> expected;
};

// Kinds come from how a name is used: a subscript, the second argument of split, delete and `in`
// make it an array, an assignment makes it a scalar. A clash is reported once per name, so the
// four uses in `a = 1; a[1] = 2; a[2] = 3; a = 4` give a single message. A clash through a call is
// reported on both sides: with g = 1 and f(g), where f indexes x, both 'g' and 'x' are named.
TEST_F(ScopeCheck, ReportsNameAndKindProblemsOfParsedPrograms) {
  const std::string both = " is used as both a scalar and an array";
  // Definition order does not matter: a rule may call a function defined after it. The counts of
  // arguments are treated differently for the two sorts of call, since f(1, 2) on a one-parameter
  // function passes while a built-in outside its range is an error. A parameter named like a
  // function hides that function, so g(f) may compute f + 1.
  const ErrorCase cases[] = {
      {"BEGIN { split(s, a); a[1] }", {}},
      {"BEGIN { n = split(s, parts); for (k in parts) print parts[k] }", {}},
      {"BEGIN { split(s, a[1]) }",
       {"split() argument 2 must be a bare array name, not an expression"}},
      {"BEGIN { a = 1; a[1] = 2; a[2] = 3; a = 4 }", {"'a'" + both}},
      {"BEGIN { split(s, a); a = 1 }", {"'a'" + both}},
      {"BEGIN { delete a; a = 1 }", {"'a'" + both}},
      {"BEGIN { if (1 in a) a = 2 }", {"'a'" + both}},
      {"BEGIN { length(x); x[1] }", {}},
      {"function f(x) { return x[1] } BEGIN { f(g); g[2] }", {}},
      {"BEGIN { f(g); g[2] } function f(x) { return x[1] }", {}},
      {"function f(x) { return x[1] } BEGIN { g = 1; f(g) }",
       {"'g'" + both, "'x' (local to function 'f')" + both}},
      {"function f(x) { x[1] = 1; x = 2 }", {"'x' (local to function 'f')" + both}},
      {"BEGIN { f(1) }", {"calling undefined function 'f'"}},
      {"BEGIN { g(1) } function g(x) { return x }", {}},
      {"function f() { return 1 } BEGIN { x = f }", {"can't use function 'f' as a variable"}},
      {"function f() { return 1 } function g(a) { return a } BEGIN { g(f) }",
       {"can't use function 'f' as argument"}},
      {"function f() { return 1 } function g(f) { return f + 1 }", {}},
      {"function f(a) { return a } BEGIN { f(1, 2) }", {}},
      {"BEGIN { substr(\"abc\") }", {"substr() expects 2..3 argument(s), got 1"}},
  };
  // EXPECT rather than ASSERT lets the remaining rows run after a failure, and the source text
  // printed with it tells which row failed.
  for (const ErrorCase& c : cases) EXPECT_EQ(errorsOf(c.src), c.expected) << c.src;
}

// Matching must go by name, not by place. In f(p: a, x: 1) the variable a stands first but is
// bound to p, which f indexes, so a becomes an array and a[1] agrees. In the second row a is
// already a scalar when it is bound to p, so the caller's 'a' and the callee's 'p' are both
// reported.
TEST_F(ScopeCheck, ANamedArgumentTakesTheKindOfTheParameterItNames) {
  const std::string both = " is used as both a scalar and an array";
  const ErrorCase cases[] = {
      {"function f(x, p) { p[1] = 2; return x } BEGIN { f(p: a, x: 1); a[1] }", {}},
      {"function f(x, p) { p[1] = 2; return x } BEGIN { a = 1; f(x: 2, p: a) }",
       {"'a'" + both, "'p' (local to function 'f')" + both}},
  };
  for (const ErrorCase& c : cases) EXPECT_EQ(errorsOf(c.src, dlDorrik), c.expected) << c.src;
}

// The calls stand in a HATCH rule, in a rule without a pattern and in one with a pattern, so each
// form of rule must be reached. The counts fall on both sides of the range: four arguments are one
// too many for substr, one is too few for index.
TEST_F(ScopeCheck, ChecksBuiltinCallsInAnActorsOwnRules) {
  const ErrorCase cases[] = {
      {"namespace A {\n  HATCH { print substr(\"a\", 1, 2, 3) }\n}",
       {"substr() expects 2..3 argument(s), got 4"}},
      {"namespace A {\n  { print index($0) }\n}", {"index() expects 2 argument(s), got 1"}},
      {"namespace A {\n  length($0) > 2 { split($0, a[1]) }\n}",
       {"split() argument 2 must be a bare array name, not an expression"}},
      // Names stay the actor's own: a global of the program is not its array.
      {"namespace A {\n  HATCH { n = split($0, g) }\n}\nBEGIN { g = 1 }", {}},
  };
  for (const ErrorCase& c : cases) EXPECT_EQ(errorsOf(c.src, dlDorrik), c.expected) << c.src;
}

// Covers one accepted and one rejected program, each under a different POSIX dialect. The first
// needs the array kind to travel from f's parameter x back to g, where it agrees with g[2].
TEST_F(ScopeCheck, RunsInThePosixDialect) {
  EXPECT_EQ(errorsOf("function f(x) { return x[1] } BEGIN { f(g); g[2] }", dlPosix2024),
            std::vector<std::string>{});
  EXPECT_EQ(errorsOf("BEGIN { a = 1; a[1] = 2 }", dlPosix2018),
            std::vector<std::string>{"'a' is used as both a scalar and an array"});
}

TEST_F(ScopeCheck, ReportsTheConflictAtTheLaterUse) {
  NodeRef p = parse("BEGIN {\n  a = 1\n  a[1] = 2\n}");
  AnalysisResult r = check(p.get());
  // ASSERT stops the test here, since reading errors[0] from an empty list would be undefined
  // behaviour.
  ASSERT_EQ(r.errors.size(), 1u);
  EXPECT_EQ(r.errors[0].line, 3);
  // The name keeps its table entry after a clash; the entry is marked vkConflict instead of
  // holding either of the two kinds.
  EXPECT_EQ(r.globals.find("a")->kind, vkConflict);
}

// The fact travels against the source order: q[1] makes q an array, then g(p) makes p one, then
// f(arr) makes arr one. A single pass from top to bottom would meet f(arr) before knowing anything
// about p, so kinds have to be carried on until they reach the first caller.
TEST_F(ScopeCheck, CarriesArrayKindsThroughChainsOfCalls) {
  // f passes its parameter to g, which indexes it; f comes first.
  NodeRef p = parse("BEGIN { f(arr) } function f(p) { g(p) } function g(q) { return q[1] }");
  AnalysisResult r = check(p.get());
  EXPECT_TRUE(r.errors.empty());
  EXPECT_EQ(r.globals.find("arr")->kind, vkArray);
  EXPECT_EQ(r.functions.find("f")->locals.find("p")->kind, vkArray);
}

// The opposite direction to the chain above: s = 1 fixes the kind in the caller, and the callee's
// p is expected to end up with the same one.
TEST_F(ScopeCheck, CarriesScalarKindsFromCallerToCallee) {
  NodeRef p = parse("function f(p) { return p } BEGIN { s = 1; f(s) }");
  AnalysisResult r = check(p.get());
  EXPECT_EQ(r.functions.find("f")->locals.find("p")->kind, vkScalar);
}

// f has one parameter, so the second argument has nothing to take a kind from. find gives a null
// pointer for a name without an entry, which tells "never recorded" from any recorded kind.
TEST_F(ScopeCheck, ExtraArgumentsGetNoEntry) {
  NodeRef p = parse("function f(a) { return a } BEGIN { f(1, extra) }");
  AnalysisResult r = check(p.get());
  EXPECT_EQ(r.globals.find("extra"), nullptr);
}

// split settles both of its arguments: the text s is read as a scalar and a is filled as an array.
// length accepts either kind, so it must leave b undecided; recording a guess would clash with a
// later use of the other kind.
TEST_F(ScopeCheck, SplitRecordsAnArrayAndLengthRecordsNothing) {
  NodeRef p = parse("BEGIN { split(s, a); n = length(b) }");
  AnalysisResult r = check(p.get());
  EXPECT_EQ(r.globals.find("a")->kind, vkArray);
  EXPECT_EQ(r.globals.find("s")->kind, vkScalar);
  EXPECT_EQ(r.globals.find("b"), nullptr);
}

// The same two uses, x = f and g(f), are errors in the default dialect. Here they are accepted,
// and f must not slip into the globals as an ordinary variable instead.
TEST_F(ScopeCheck, FunctionNamesAreReferencesInTheDorrikDialect) {
  NodeRef p =
      parse("function f() { return 1 } function g(a) { return a } BEGIN { x = f; g(f) }", dlDorrik);
  AnalysisResult r = check(p.get(), dlDorrik);
  EXPECT_TRUE(r.errors.empty());
  EXPECT_EQ(r.globals.find("f"), nullptr);
  // The assignment's value and the call's argument are both flagged.
  Node* action = p->items().back()->ruleAction().get();
  // The rule follows both functions, so items().back() is the BEGIN rule. Its statement 0 is x = f
  // and its statement 1 is g(f); a change to the source text above has to keep these places.
  Node* x = action->blkStmts()[0]->esExpr()->asgnValue().get();
  Node* arg = action->blkStmts()[1]->esExpr()->callArgs()[0].get();
  EXPECT_TRUE(x->varIsFuncRef());
  EXPECT_TRUE(arg->varIsFuncRef());
}

// The positional 1 binds x first. After that y: 2 fills the free parameter, z: 2 matches none, and
// x: 2 binds x a second time, so each of the last two calls gives exactly one message.
TEST_F(ScopeCheck, ChecksNamedArgumentsAgainstTheCallee) {
  const ErrorCase cases[] = {
      {"function g(x, y) { return x } BEGIN { g(1, y: 2) }", {}},
      {"function g(x, y) { return x } BEGIN { g(1, z: 2) }",
       {"call to 'g': call has no parameter named 'z'"}},
      {"function g(x, y) { return x } BEGIN { g(1, x: 2) }",
       {"call to 'g': parameter 'x' is bound more than once"}},
  };
  for (const ErrorCase& c : cases) EXPECT_EQ(errorsOf(c.src, dlDorrik), c.expected) << c.src;
}

TEST_F(ScopeCheck, ExternArgumentsAreScalarsAndStructsAreConstructors) {
  // The definition carries two names, "cabs" and "abs". The program calls it by the first, and the
  // functions table is keyed by the first as well.
  NodeRef ext = newExternDef("cabs", {ExternTypeSpec{etCInt, ""}}, ExternTypeSpec{etCInt, ""},
                             xkHeader, "stdlib.h", "abs", 1, 1);
  NodeRef st = newStructDef("P", {"x"}, 1, 1);
  NodeRef p = program({ext, st,
                       beginRule(block({
                           newExprStmt(newCall("cabs", {var("v")}, false, 1, 1)),
                           newExprStmt(newCall("P", {var("w")}, false, 1, 1)),
                       }))});
  AnalysisResult r = check(p.get());
  // An empty list shows that both calls were resolved: neither the extern nor the struct name is
  // taken for an undefined function.
  EXPECT_TRUE(r.errors.empty());
  EXPECT_TRUE(r.functions.find("cabs")->isExtern);
  EXPECT_EQ(r.globals.find("v")->kind, vkScalar);
  EXPECT_EQ(r.globals.find("w"), nullptr);  // nothing resolves a constructor argument
}

// Two steps treat the actor differently. Let renaming goes into its rules, so the declaration gets
// its hidden name, but recording of variables does not: neither q nor the hidden name becomes a
// global of the program.
TEST_F(ScopeCheck, RulesOfNamespaceActorsAreRenamedButNotWalked) {
  NodeRef l = let("x", num(1));
  NodeRef actor = newNamespaceActor({"ns"}, {beginRule(block({l, use("q")}))}, 1, 1);
  NodeRef p = program({actor});
  AnalysisResult r = check(p.get());
  EXPECT_EQ(l->declName(), "__ombrix_let_x_1");
  EXPECT_TRUE(r.globals.empty());
}

// The let belongs to the whole loop, so the condition, the step and the body all follow the
// renaming. Only the read after the loop, at 9:1, falls outside it and gives the one expected
// message.
TEST_F(ScopeCheck, ForLoopLetsAreScopedToTheLoop) {
  NodeRef i = let("i", num(0));
  NodeRef loop =
      newForC(i, newBinary(boLt, var("i"), num(3)), newPostIncr(var("i")), block({use("i")}), 1, 1);
  NodeRef p = program({beginRule(block({loop, use("i", 9, 1)}))});
  AnalysisResult r = check(p.get());
  EXPECT_EQ(messages(r), std::vector<std::string>{"variable 'i' is out of scope"});
  // After the check the loop lists its own let, and by the very node that was built above rather
  // than by a copy.
  EXPECT_TRUE(loop->fcHasLet());
  ASSERT_EQ(loop->fcLetDecls().size(), 1u);
  EXPECT_EQ(loop->fcLetDecls()[0].get(), i.get());
  EXPECT_EQ(dumpAst(loop->fcCond()), "(< __ombrix_let_i_1 3)");
}

TEST_F(ScopeCheck, RegistersFunctionsWithTheirParameters) {
  NodeRef p = parse("function f(a, b) { return a }");
  AnalysisResult r = check(p.get());
  // This points into r, so r has to stay alive while f is read.
  const FuncInfo* f = r.functions.find("f");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->params, (std::vector<std::string>{"a", "b"}));
  // b is never used in the body. Its entry therefore has to come from the parameter list and not
  // from a use.
  EXPECT_NE(f->locals.find("b"), nullptr);
}

TEST_F(ScopeCheck, EmptyProgramGivesEmptyTables) {
  NodeRef p = program({});
  AnalysisResult r = check(p.get());
  EXPECT_TRUE(r.globals.empty());
  EXPECT_TRUE(r.functions.empty());
  EXPECT_TRUE(r.errors.empty());
}

// Each step puts the whole chain so far on the left of a new node, so the tree ends up 299999
// concatenations deep on that side. Recursion into the left operand would need a stack frame for
// each level; walks over concatenations must loop there instead. The names run from v0 to v6
// because of i % 7, hence 7 globals.
TEST_F(ScopeCheck, LongConcatenationChainsDoNotExhaustTheStack) {
  NodeRef chain = var("v0");
  for (int i = 1; i < 300000; ++i) chain = newConcat(chain, var("v" + std::to_string(i % 7)));
  NodeRef p = program({beginRule(block({newExprStmt(chain)}))});
  AnalysisResult r = check(p.get());
  EXPECT_TRUE(r.errors.empty());
  EXPECT_EQ(r.globals.size(), 7u);
}

// ---- Let renaming -----------------------------------------------------------

TEST_F(ScopeCheck, LetsGetHiddenNamesAndTheirUsesFollow) {
  // A hidden name is built from a prefix, the source name and a number, here __ombrix_let_x_1.
  // Declaration and uses have to change together, as later lookups go by name alone: the globals
  // know the hidden name, and nothing is left under "x".
  NodeRef l = let("x", num(1));
  NodeRef u = var("x");
  NodeRef p = program({beginRule(block({l, newExprStmt(u)}))});
  AnalysisResult r = check(p.get());
  EXPECT_TRUE(r.errors.empty());
  EXPECT_EQ(l->declName(), "__ombrix_let_x_1");
  EXPECT_EQ(u->varName(), "__ombrix_let_x_1");
  EXPECT_NE(l->declScopeId(), 0);
  EXPECT_TRUE(r.lexicalLets.contains("__ombrix_let_x_1"));
  EXPECT_EQ(r.globals.find("__ombrix_let_x_1")->kind, vkScalar);
  EXPECT_EQ(r.globals.find("x"), nullptr);
}

// The program already reads a variable called __ombrix_let_x_1. Reusing that name would merge the
// let with it, so the number moves on to 2.
TEST_F(ScopeCheck, HiddenNamesSkipNamesTheProgramUses) {
  NodeRef l = let("x", num(1));
  NodeRef p = program({beginRule(block({use("__ombrix_let_x_1"), l}))});
  check(p.get());
  EXPECT_EQ(l->declName(), "__ombrix_let_x_2");
}

TEST_F(ScopeCheck, TwoLetsInOneScopeReportTheSecond) {
  NodeRef first = let("y", num(1), 2, 3);
  NodeRef second = let("y", num(2), 4, 5);
  NodeRef after = var("y");
  NodeRef p = program({beginRule(block({first, second, newExprStmt(after)}))});
  AnalysisResult r = check(p.get());
  ASSERT_EQ(messages(r),
            std::vector<std::string>{"Redeclaration of variable 'y' in the same scope"});
  EXPECT_EQ(r.errors[0].line, 4);
  EXPECT_NE(first->declName(), second->declName());
  EXPECT_EQ(after->varName(), second->declName());
}

// The inner let opens in a block of its own, so it is no redeclaration, unlike two lets side by
// side in one block.
TEST_F(ScopeCheck, ShadowingAnOuterLetIsAllowed) {
  NodeRef p = program({beginRule(block({let("x", num(1)), block({let("x", num(2))})}))});
  EXPECT_TRUE(check(p.get()).errors.empty());
}

// Once its block has ended, a let's name is reported rather than silently read as a global of the
// same name.
TEST_F(ScopeCheck, UsesAfterTheLetsScopeAreOutOfScope) {
  // { let x } x  reports; { let x } { x } does not (each block starts clean).
  NodeRef p = program({beginRule(block({block({let("x", num(1))}), use("x", 7, 2)}))});
  AnalysisResult r = check(p.get());
  ASSERT_EQ(messages(r), std::vector<std::string>{"variable 'x' is out of scope"});
  EXPECT_EQ(r.errors[0].line, 7);
  NodeRef q = program({beginRule(block({block({let("x", num(1))}), block({use("x")})}))});
  EXPECT_TRUE(check(q.get()).errors.empty());
}

TEST_F(ScopeCheck, ASpecialVariableIsTheSpecialAgainAfterItsLet) {
  // Specials always exist: { let NR } NR reads NR itself, at the top of a
  // rule or a function and below a nested block; the let inside still shadows.
  for (const char* name : {"NR", "NF", "FNR", "FS", "OFS", "ORS", "RS", "SUBSEP", "CONVFMT", "OFMT",
                           "RSTART", "RLENGTH", "FILENAME", "ARGC", "ARGV", "ENVIRON"}) {
    // Adds the name to failure messages, as all the special variables run through the same lines.
    SCOPED_TRACE(name);
    NodeRef inside = var(name);
    NodeRef after = var(name);
    NodeRef inFunc = var(name);
    // The rule's let is one block down and the function's two blocks down, while the reads after
    // them are at the top. Leaving either depth has to bring back the special variable.
    NodeRef p = program(
        {beginRule(block({block({let(name, num(5)), newExprStmt(inside)}), newExprStmt(after)})),
         func("f", {}, block({block({block({let(name, num(1))})}), newExprStmt(inFunc)}))});
    EXPECT_TRUE(check(p.get()).errors.empty());
    EXPECT_NE(inside->varName(), name);
    EXPECT_FALSE(inside->varIsBuiltinScalar());  // the let is read as a plain variable
    EXPECT_EQ(after->varName(), name);
    // The list mixes scalars with the arrays ARGV and ENVIRON, so the expected flag is asked for
    // by name instead of being fixed at true.
    EXPECT_EQ(after->varIsBuiltinScalar(), isBuiltinScalarName(name));
    EXPECT_EQ(inFunc->varName(), name);
  }
}

// Two ways for x to exist apart from the let. In the first program it is read before the block, so
// the read after it means that same variable. In the second the assignment x = 2 after the block
// creates it anew, and the next read is in order.
TEST_F(ScopeCheck, AnEarlierUseOrALaterAssignmentKeepsTheNameAlive) {
  NodeRef before = program({beginRule(block({use("x"), block({let("x", num(1))}), use("x")}))});
  EXPECT_TRUE(check(before.get()).errors.empty());
  NodeRef revived =
      program({beginRule(block({block({let("x", num(1))}), assign("x", num(2)), use("x")}))});
  EXPECT_TRUE(check(revived.get()).errors.empty());
}

// A parameter lives for the whole body, so after the block x is the parameter again and not an
// ended let.
TEST_F(ScopeCheck, ALetNeverKillsAParameter) {
  NodeRef p = program({func("f", {"x"}, block({block({let("x", num(1))}), use("x")}))});
  EXPECT_TRUE(check(p.get()).errors.empty());
}

// In let x = x the initializer has to be renamed before the new x is bound. In the other order it
// would read the variable that is just being declared.
TEST_F(ScopeCheck, TheInitializerReadsTheOuterBinding) {
  NodeRef outer = let("x", num(1));
  NodeRef initUse = var("x");
  NodeRef inner = let("x", initUse);
  NodeRef p = program({beginRule(block({outer, block({inner})}))});
  check(p.get());
  EXPECT_EQ(initUse->varName(), outer->declName());
}

// An increment and a compound assignment both count as writes. Each write is reported, even with
// the same text, and the message shows the name z from the source and not its hidden name.
TEST_F(ScopeCheck, FinalBindingsCannotBeReassigned) {
  NodeRef p = program({beginRule(
      block({let("z", num(1), 1, 1, nullptr, true), newExprStmt(newPostIncr(var("z", 2, 1))),
             newExprStmt(newAssign(aoAdd, var("z", 3, 1), num(1)))}))});
  EXPECT_EQ(messages(check(p.get())),
            (std::vector<std::string>{"cannot reassign 'final' binding 'z'",
                                      "cannot reassign 'final' binding 'z'"}));
}

// The body's x must stay "x". Were it renamed after the outer let, it would no longer refer to the
// lambda's parameter and would read the outer variable.
TEST_F(ScopeCheck, LambdaParametersShadowOuterLets) {
  NodeRef inside = var("x");
  NodeRef lam = newLambda({"x"}, {nullptr}, block({newReturn(inside, 1, 1)}), 1, 1);
  NodeRef p = program({beginRule(block({let("x", num(1)), assign("f", lam)}))});
  check(p.get());
  EXPECT_EQ(inside->varName(), "x");
}

// The call names "nowhere", not the variable f that holds the lambda, so it is the mere presence
// of a lambda in the program that turns the check off. Without one, calling an undefined function
// is reported.
TEST_F(ScopeCheck, AnyLambdaSilencesUndefinedCalls) {
  NodeRef lam = newLambda({}, {}, block({}), 1, 1);
  NodeRef p = program(
      {beginRule(block({assign("f", lam), newExprStmt(newCall("nowhere", {}, false, 1, 1))}))});
  EXPECT_TRUE(check(p.get()).errors.empty());
}

// Only the unquoted x belongs to the code around the quote, so it follows the let. The quoted x
// stays as written, although it stands inside the let's scope.
TEST_F(ScopeCheck, QuotedCodeKeepsItsNamesButUnquotesAreRenamed) {
  NodeRef quoted = var("x");
  NodeRef unquoted = var("x");
  NodeRef q = newQuote(newConcat(quoted, newUnquote(unquoted, 1, 1)), false, 1, 1);
  NodeRef l = let("x", num(1));
  NodeRef p = program({beginRule(block({l, newExprStmt(q)}))});
  check(p.get());
  EXPECT_EQ(quoted->varName(), "x");
  EXPECT_EQ(unquoted->varName(), l->declName());
}

TEST_F(ScopeCheck, TypedBindingsEnterTheNativeTables) {
  NodeRef i32 = let("a", num(1), 1, 1, type("i32"));
  NodeRef u64 = let("b", num(1), 1, 1, type("u64"));
  NodeRef f64 = let("c", num(1), 1, 1, type("f64"));
  NodeRef typedAssign = newAssign(aoAssign, var("n"), num(3));
  // asgnDeclType() gives access to the node's own field, which lets the test add an annotation to
  // an assignment that was built without one.
  typedAssign->asgnDeclType() = type("int");
  NodeRef body = block({newExprStmt(typedAssign)});
  NodeRef p = program({beginRule(block({i32, u64, f64})), func("g", {}, body)});
  AnalysisResult r = check(p.get());
  // i32 enters the integer set together with its type name, and f64 the float set. u64 enters
  // neither of these two. The float set is keyed by function and variable, with "" standing for
  // code outside functions. The assignment to n is inside g, but n is not a parameter there, so it
  // counts as a global.
  EXPECT_TRUE(r.nativeIntLets.contains(i32->declName()));
  EXPECT_EQ(*r.nativeIntTypes.find(i32->declName()), "i32");
  EXPECT_FALSE(r.nativeIntLets.contains(u64->declName()));
  EXPECT_FALSE(r.nativeFloatBindings.contains(fnVarKey("", u64->declName())));
  EXPECT_TRUE(r.nativeFloatBindings.contains(fnVarKey("", f64->declName())));
  EXPECT_TRUE(r.nativeIntGlobals.contains("n"));
}

// A global annotated twice is held as its later annotation says.
TEST_F(ScopeCheck, LaterAnnotationDecidesTheNativeTable) {
  // Builds the statement name: ty = 1. The annotation sits on an assignment and not on a let, so
  // the name is a plain global and is looked up unchanged in the tables.
  auto typed = [&](const char* name, const char* ty) {
    NodeRef a = newAssign(aoAssign, var(name), num(1));
    a->asgnDeclType() = type(ty);
    return newExprStmt(a);
  };
  NodeRef p = program({beginRule(block({typed("z", "int"), typed("z", "float"), typed("w", "f64"),
                                        typed("w", "i8"), typed("s", "int"), typed("s", "str")}))});
  AnalysisResult r = check(p.get());
  EXPECT_FALSE(r.nativeIntGlobals.contains("z"));
  EXPECT_FALSE(r.nativeIntTypes.find("z"));
  EXPECT_TRUE(r.nativeFloatBindings.contains(fnVarKey("", "z")));
  EXPECT_TRUE(r.nativeIntGlobals.contains("w"));
  EXPECT_EQ(*r.nativeIntTypes.find("w"), "i8");
  EXPECT_FALSE(r.nativeFloatBindings.contains(fnVarKey("", "w")));
  // The type str belongs in neither table, so the second annotation of s has nothing to add and
  // only removes. If annotations merely added entries, s would still be held as the int of its
  // first one.
  EXPECT_FALSE(r.nativeIntGlobals.contains("s"));
  EXPECT_FALSE(r.nativeFloatBindings.contains(fnVarKey("", "s")));
}

// Both names get the same subscript. d is declared as a Dict, so the subscript reads a value held
// in a scalar; e has no type and becomes an array as usual. d is looked up under its hidden name
// because it is a let.
TEST_F(ScopeCheck, ValueTypesAreIndexedAsScalars) {
  NodeRef d = let("d", nullptr, 1, 1, newTypeExpr("Dict", {type("str"), type("int")}, 1, 1));
  NodeRef idx = newExprStmt(newIndex("d", {num(1)}, 1, 1));
  NodeRef p = program({beginRule(block({d, idx, newExprStmt(newIndex("e", {num(1)}, 1, 1))}))});
  AnalysisResult r = check(p.get());
  EXPECT_TRUE(r.errors.empty());
  EXPECT_EQ(r.globals.find(d->declName())->kind, vkScalar);
  EXPECT_EQ(r.globals.find("e")->kind, vkArray);
}

// A typed assignment written in a body declares the type before the
// subscript is met; without it a bytes name indexed is a kind conflict.
TEST_F(ScopeCheck, ParsedTypedAssignmentsMakeIndexingAScalarUse) {
  const std::string both = " is used as both a scalar and an array";
  // Builds the advice that is appended to the clash message, with the variable's own name in the
  // suggested declaration. It is a function because several rows need it for different names.
  auto held = [](const std::string& name) {
    return "; a collection or bytes value that reaches a variable by a plain assignment is not "
           "subscripted through it: declare its type (`let " +
           name + ": List = ...`, or Dict, Set, bytes)";
  };
  // Order decides. A typed assignment before b[1] makes the subscript a scalar use; after it, b is
  // already an array and the plain message appears. The advice is expected where the untyped value
  // comes from bytes(), another variable, _db_query or a user function, and not for length or a
  // concatenation.
  const ErrorCase cases[] = {
      {"BEGIN { b: bytes = bytes(\"abc\"); print b[1] }", {}},
      {"function g() { return 1 } function f() { d: Dict = g(); return d[\"k\"] }", {}},
      {"BEGIN { b = bytes(\"abc\"); print b[1] }", {"'b'" + both + held("b")}},
      {"BEGIN { print b[1]; b: bytes = bytes(\"abc\") }", {"'b'" + both}},
      {"BEGIN { print bytes(\"abc\")[1] }", {}},
      // A value passed on by a plain assignment: the message names the
      // declaration that keeps it a collection or bytes value.
      {"BEGIN { x = [1, 2]; y = x; print y[0] }", {"'y'" + both + held("y")}},
      {"BEGIN { rows = _db_query(1, \"q\"); print rows[0] }", {"'rows'" + both + held("rows")}},
      {"function f(a) { return a } BEGIN { y = f(1); for (k in y) ; }", {"'y'" + both + held("y")}},
      {"BEGIN { x = [1, 2]; let y: List = x; print y[0] }", {}},
      // A number or a string is no such value.
      {"BEGIN { n = length(\"x\"); n[1] = 2 }", {"'n'" + both}},
      {"BEGIN { s = \"a\" \"b\"; print s[1] }", {"'s'" + both}},
  };
  for (const ErrorCase& c : cases) EXPECT_EQ(errorsOf(c.src, dlDorrik), c.expected) << c.src;
  // Outside dorrik no value is a collection: the message is the plain one.
  EXPECT_EQ(errorsOf("BEGIN { y = x; y[1] = 2 }", dlPosix2024),
            std::vector<std::string>{"'y'" + both});
  // The rows above only show that no message appears. This also checks the recorded kind, which
  // must be scalar in spite of the subscript.
  NodeRef p = parse("BEGIN { b: bytes = bytes(\"abc\"); print b[1] }", dlDorrik);
  EXPECT_EQ(check(p.get(), dlDorrik).globals.find("b")->kind, vkScalar);
}

// Collections are values: a name typed as one, or bound to a collection
// literal, is read by subscripts, for-in, `in` and delete as a scalar.
TEST_F(ScopeCheck, CollectionsAreIndexedWalkedAndTestedAsScalars) {
  const std::string both = " is used as both a scalar and an array";
  // A literal bound with `=` is enough to make the name a collection, without any annotation. `l
  // += [1]` does not do so, which leaves l[0] an array use beside a scalar one. The binding also
  // has to come before the subscript, as it does for typed assignments.
  const ErrorCase cases[] = {
      {"BEGIN { let l: List = [1, 2]; print l[0] }", {}},
      {"BEGIN { let l = [1, 2]; print l[1] }", {}},
      {"BEGIN { l = [1, 2]; l[0] = 9; print l[0] }", {}},
      {"BEGIN { d = {\"a\": 1}; print d[\"a\"] }", {}},
      {"BEGIN { let s = @Set[1]; print (1 in s) }", {}},
      {"BEGIN { let d: Dict[str, int] = {\"a\": 1}; for (k in d) print k; print (\"a\" in d); "
       "delete d[\"a\"] }",
       {}},
      {"BEGIN { l += [1]; print l[0] }", {"'l'" + both}},  // not a plain binding
      {"BEGIN { print l[0]; l = [1] }", {"'l'" + both}},   // typed after the subscript
      {"BEGIN { n = 1; print n[0] }", {"'n'" + both}},
  };
  for (const ErrorCase& c : cases) EXPECT_EQ(errorsOf(c.src, dlDorrik), c.expected) << c.src;
}

// The type comes in through the last argument of newFunctionDef. The body indexes d without
// assigning it, so only the parameter's type can make this a scalar use.
TEST_F(ScopeCheck, AValueTypedParameterIsIndexedAsAScalar) {
  TypeExprRef dict = newTypeExpr("Dict", {type("str"), type("int")}, 1, 1);
  NodeRef body = block({newExprStmt(newIndex("d", {num(1)}, 1, 1))});
  NodeRef p = program({newFunctionDef("f", {"d"}, body, 1, 1, {dict})});
  AnalysisResult r = check(p.get());
  EXPECT_TRUE(r.errors.empty());
  EXPECT_EQ(r.functions.find("f")->locals.find("d")->kind, vkScalar);
}

// ---- Function locals and statics --------------------------------------------

TEST_F(ScopeCheck, LocalsBecomeParametersInOrderOfFirstDeclaration) {
  // The four declarations meet each case: t is new, a is already a parameter, u is new, and the
  // second t is a repeat. Only t and u are added, after the real parameter, so that a call's first
  // argument still binds a.
  NodeRef fn = func("f", {"a"},
                    block({decl(nkLocal, "t", num(1)), decl(nkLocal, "a", nullptr),
                           decl(nkLocal, "u", nullptr), decl(nkLocal, "t", nullptr), use("t")}));
  NodeRef p = program({fn});
  AnalysisResult r = check(p.get());
  EXPECT_TRUE(r.errors.empty());
  EXPECT_EQ(fn->fnParams(), (StrList{"a", "t", "u"}));
  // A local with a value turns into an assignment in its old place and one without into an empty
  // block, so the number of statements stays the same.
  EXPECT_EQ(dumpAst(fn->fnBody()), "(block (= t 1) (block) (block) (block) t)");
  EXPECT_NE(r.functions.find("f")->locals.find("t"), nullptr);
  EXPECT_EQ(r.globals.find("t"), nullptr);
}

// After the message the declaration is still lowered to t = 1. With no function to own it, t
// becomes a global scalar.
TEST_F(ScopeCheck, ALocalOutsideAFunctionIsReportedAndAssignsAGlobal) {
  NodeRef p = program({beginRule(block({decl(nkLocal, "t", num(1))}))});
  AnalysisResult r = check(p.get());
  EXPECT_EQ(messages(r),
            std::vector<std::string>{"local declarations are only valid inside functions"});
  EXPECT_EQ(r.globals.find("t")->kind, vkScalar);
}

// Each static becomes a hidden global with a guard. The guard is unset on the first call, so the
// initializer runs and the guard is set to 1; later calls skip it. One counter numbers both names:
// a takes 1 and 2, b takes 3 and 4. The second `static a` adds no guard, and its value 9 is
// dropped. The initializer may read p because the hoisted code is still inside f.
TEST_F(ScopeCheck, StaticsAreHoistedBehindGuards) {
  NodeRef fn = func("f", {"p"},
                    block({decl(nkStatic, "a", var("p")), decl(nkStatic, "b", num(2)),
                           decl(nkStatic, "a", num(9)), newExprStmt(newPostIncr(var("a")))}));
  NodeRef p = program({fn});
  AnalysisResult r = check(p.get());
  EXPECT_TRUE(r.errors.empty());
  EXPECT_EQ(dumpAst(fn->fnBody()),
            "(block"
            " (if (! __ombrix_static_guard_a_2) (block (= __ombrix_static_a_1 p)"
            " (= __ombrix_static_guard_a_2 1)))"
            " (if (! __ombrix_static_guard_b_4) (block (= __ombrix_static_b_3 2)"
            " (= __ombrix_static_guard_b_4 1)))"
            " (block) (block) (block) (post++ __ombrix_static_a_1))");
  // The value has to outlast the call, which is why it is held as a global and not added to the
  // parameters as a local is.
  EXPECT_EQ(r.globals.find("__ombrix_static_a_1")->kind, vkScalar);
}

// The counter runs on from function to function: f uses 1 for n and 2 for its guard, so g's n gets
// 3. h declares no static, and its n stays the plain global.
TEST_F(ScopeCheck, StaticsOfTwoFunctionsAreApart) {
  NodeRef f = func("f", {}, block({decl(nkStatic, "n", num(0)), use("n")}));
  NodeRef g = func("g", {}, block({decl(nkStatic, "n", num(0)), use("n")}));
  NodeRef h = func("h", {}, block({use("n")}));
  NodeRef p = program({f, g, h});
  check(p.get());
  EXPECT_EQ(dumpAst(f->fnBody()->blkStmts().back()), "__ombrix_static_n_1");
  EXPECT_EQ(dumpAst(g->fnBody()->blkStmts().back()), "__ombrix_static_n_3");
  EXPECT_EQ(dumpAst(h->fnBody()->blkStmts().back()), "n");
}

// Unlike a misplaced local, nothing of the declaration survives: an empty block takes its place
// and the value 1 is gone.
TEST_F(ScopeCheck, AStaticOutsideAFunctionIsReportedAndDropped) {
  NodeRef action = block({decl(nkStatic, "s", num(1))});
  NodeRef p = program({beginRule(action)});
  EXPECT_EQ(messages(check(p.get())),
            std::vector<std::string>{"static declarations are only valid inside functions"});
  EXPECT_EQ(dumpAst(action), "(block (block))");
}

// The variable still takes number 1 although nothing is assigned to it, so the guard is number 2
// as it would be with an initializer.
TEST_F(ScopeCheck, AStaticWithoutInitializerOnlySetsItsGuard) {
  NodeRef fn = func("f", {}, block({decl(nkStatic, "s", nullptr)}));
  NodeRef p = program({fn});
  check(p.get());
  EXPECT_EQ(dumpAst(fn->fnBody()),
            "(block (if (! __ombrix_static_guard_s_2) (block (= __ombrix_static_guard_s_2 1)))"
            " (block))");
}

// A lambda's locals and statics are its own: not the enclosing function's,
// and lowered in the lambda as a function's are (the static keeps its
// initializer behind a guard).
TEST_F(ScopeCheck, DeclarationsInsideLambdasAreTheLambdasOwn) {
  // t becomes a parameter of the lambda and f gains none. The static comes second in the source,
  // yet its guarded initializer is moved to the front of the lambda's body, ahead of t = 1; an
  // empty block stays where it was.
  NodeRef lamBody = block({decl(nkLocal, "t", num(1)), decl(nkStatic, "s", num(1))});
  NodeRef lam = newLambda({}, {}, lamBody, 1, 1);
  NodeRef fn = func("f", {}, block({assign("g", lam)}));
  NodeRef p = program({fn});
  AnalysisResult r = check(p.get());
  EXPECT_TRUE(r.errors.empty());
  EXPECT_TRUE(fn->fnParams().empty());
  EXPECT_EQ(lam->lamParams(), StrList{"t"});
  EXPECT_EQ(dumpAst(lamBody),
            "(block (if (! __ombrix_static_guard_s_2) (block (= __ombrix_static_s_1 1) "
            "(= __ombrix_static_guard_s_2 1))) (= t 1) (block))");
}

}  // namespace
}  // namespace ombrix
