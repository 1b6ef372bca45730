// The emitter's type model, the type queries and the signatures the
// pre-pass infers, over small parsed programs.
#include "codegen/ts/ts_types.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "codegen/ts/ts_emitter.hpp"
#include "codegen/ts/ts_names.hpp"
#include "codegen/ts/ts_sig.hpp"
#include "codegen/ts/ts_walk.hpp"
#include "frontend/analysis/analyzer.hpp"
#include "frontend/registry/analysis_record.hpp"

namespace ombrix {

// Declared by hand, so the signature has to match the definition exactly or the test will not
// link. It stands outside the unnamed namespace for the same reason: inside, it would name a
// different, local function.
NodeRef parseSourceRaising(std::string_view source, Dialect dialect, std::string_view baseDir,
                           bool testMode, std::string_view fileName, bool toolMode);

namespace {

// Fixture that takes a source text through parser, analyzer and pre-pass and keeps the results for
// the queries. GoogleTest builds a new object for each test, so no facts carry over from one to
// the next. A test calls prepass first; sig and beginExprs read what it stored.
class TsTypes : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { initAnalyzer(); }

  // The pre-pass's facts of a program.
  TsEmitter& prepass(const std::string& src, Dialect dialect = dlDorrik) {
    // The order matters: the analysis needs the tree, the emitter is built from the filled
    // analysis, and its program and dialect are set before tsPrepass reads the emitter. The
    // returned reference points into em, so a second call in the same test would leave the first
    // one dangling.
    program = parseSourceRaising(src, dialect, ".", false, "", false);
    analyze(program.get(), dialect, analysis);
    em = std::make_unique<TsEmitter>(analysis);
    em->program = program.get();
    em->dialect = dialect;
    tsPrepass(*em);
    return *em;
  }
  const TsFnSig& sig(const std::string& fn) { return em->infos.at(fn); }
  // The expressions of the BEGIN action, in order.
  std::vector<const Node*> beginExprs() {
    // Only expression statements are collected, assignments among them; a print or a loop is
    // skipped, so positions in the result can differ from positions in the action. The pointers
    // are borrowed from the program and last as long as it does.
    std::vector<const Node*> out;
    for (const NodeRef& item : program->items())
      if (item->kind() == nkRule && item->rulePattern() &&
          item->rulePattern()->kind() == nkPatBegin)
        for (const NodeRef& st : item->ruleAction()->blkStmts())
          if (st->kind() == nkExprStmt) out.push_back(st->esExpr().get());
    return out;
  }
  // Builds a type expression without the parser: type("List", {type("str")}) stands for List[str],
  // and leaving params out gives the bare name.
  static TypeExprRef type(const std::string& name, std::vector<TypeExprRef> params = {}) {
    TypeExprRef t = makeRef<TypeExpr>();
    t->name = name;
    t->params = std::move(params);
    return t;
  }

  // The emitter keeps a raw pointer to the program. Members are destroyed in reverse order, so
  // declaring em last makes it go before the tree and the analysis it was built from.
  NodeRef program;
  AnalysisResult analysis;
  std::unique_ptr<TsEmitter> em;
};

// Equal types stay as they are, and differing scalars such as a number and a string meet in tyVal.
// A bigint does not mix with a number that way: the pair goes to tyAny, as do a list and an array.
TEST_F(TsTypes, JoinKeepsScalarsBoxedAndTheRestAny) {
  struct Case {
    TsTy a, b, joined;
  } cases[] = {
      {tyNum, tyNum, tyNum}, {tyNum, tyStr, tyVal},  {tyBool, tyVal, tyVal},
      {tyNum, tyBig, tyAny}, {tyList, tyArr, tyAny}, {tyStruct, tyStruct, tyStruct},
  };
  for (const Case& c : cases) EXPECT_EQ(joinTy(c.a, c.b), c.joined) << int(c.a) << " " << int(c.b);
}

TEST_F(TsTypes, TypeNamesAndTheirTexts) {
  // P and Shape must be declared for their names to give tyStruct; the undeclared Nope falls to
  // tyAny. Case counts as well: number is tyVal but Number is unknown.
  TsEmitter& st = prepass("struct P { x: int }\nenum Shape { P, Q }\nBEGIN { }");
  struct Case {
    const char* name;
    TsTy ty;
  } cases[] = {
      {"number", tyVal}, {"dyn", tyVal},     {"f64", tyNum},  {"byte", tyNum},
      {"string", tyStr}, {"bool", tyBool},   {"u64", tyBig},  {"uint", tyBig},
      {"Dict", tyArr},   {"Deque", tyList},  {"Set", tySet},  {"Result", tyStruct},
      {"func", tyFn},    {"bytes", tyBytes}, {"P", tyStruct}, {"Shape", tyStruct},
      {"Number", tyAny}, {"Nope", tyAny},
  };
  for (const Case& c : cases) EXPECT_EQ(tyOfTypeName(st, c.name), c.ty) << c.name;
  EXPECT_TRUE(st.payloadEnums.count("Shape"));

  // The value type decides how a Dict is written: with f64 it is a Map, with number or no
  // parameters it is the runtime's array. An element text that is itself generic is put in
  // parentheses before the brackets, as in (Map<string, number>)[].
  struct TextCase {
    TypeExprRef t;
    const char* text;
  } texts[] = {
      {type("Dict", {type("str"), type("number")}), "RtAwkArray"},
      {type("Dict", {type("str"), type("f64")}), "Map<string, number>"},
      {type("Dict"), "RtAwkArray"},
      {type("List", {type("Dict", {type("str"), type("f64")})}), "(Map<string, number>)[]"},
      {type("List", {type("str")}), "string[]"},
      {type("List"), "AwkVal[]"},
      {type("Set", {type("int")}), "Set<bigint>"},
      {type("Set"), "Set<AwkVal>"},
      {type("P"), "TsStruct"},
      {type("dyn"), "AwkVal"},
      {type("whatever"), "any"},
  };
  for (const TextCase& c : texts) EXPECT_EQ(tsTypeText(st, c.t.get()), c.text) << c.text;
}

// An empty tsType asks for the kind's default text. For arrays and sets a given text picks the
// constructor, so tyArr gives new RtAwkArray() by default but new Map<string, number>() for that
// Map type. Structs and functions have no natural zero and get undefined cast to any.
TEST_F(TsTypes, ZeroValues) {
  struct Case {
    TsTy ty;
    const char* tsType;
    const char* zero;
  } cases[] = {
      {tyNum, "", "0"},
      {tyStr, "", "\"\""},
      {tyBool, "", "false"},
      {tyBig, "", "0n"},
      {tyArr, "", "new RtAwkArray()"},
      {tyArr, "RtAwkArray", "new RtAwkArray()"},
      {tyArr, "Map<string, number>", "new Map<string, number>()"},
      {tyList, "string[]", "[]"},
      {tySet, "", "new Set<AwkVal>()"},
      {tySet, "Set<string>", "new Set<string>()"},
      {tyStruct, "", "(undefined as any)"},
      {tyFn, "", "(undefined as any)"},
      {tyBytes, "", "new Uint8Array(0)"},
      {tyVal, "", "undefined"},
      {tyAny, "", "undefined"},
  };
  for (const Case& c : cases) EXPECT_EQ(tsZeroValue(c.ty, c.tsType), c.zero) << c.zero;
  // tsTyName gives a C string, so EXPECT_STREQ is used to compare characters and not addresses.
  EXPECT_STREQ(tsTyName(tyList), "AwkVal[]");
  EXPECT_STREQ(tsTyName(tyFn), "TsFn");
}

// With x a bigint, a whole literal on either side keeps tyBig, while 1.5, a division and the
// negated literal in x - -1 give tyNum. The expected list follows the order of the statements in
// BEGIN, so the two must be edited together.
TEST_F(TsTypes, IntegerArithmeticStaysBigintOnlyWithIntegers) {
  TsEmitter& st = prepass(
      "function v() { return }\n"
      "BEGIN { x + 1; x + 1.5; x / 2; 1 + x; x - -1; -x; x++; x < 1; \"a\" \"b\"; v(); nope(); "
      "y = [1]; length(x); substr(x, 1) }");
  // Nothing in the program declares x as an integer, so its type is entered by hand after the
  // pre-pass and before the queries.
  st.preTys["x"] = tyBig;
  // y, a global assigned a list, is untyped.
  TsTy expected[] = {tyBig,  tyNum, tyNum, tyBig, tyNum, tyBig, tyBig,
                     tyBool, tyStr, tyVal, tyAny, tyAny, tyNum, tyStr};
  std::vector<const Node*> es = beginExprs();
  // Stops the test on a length mismatch, since the loop below would otherwise index past the end
  // of expected.
  ASSERT_EQ(es.size(), std::size(expected));
  for (size_t i = 0; i < es.size(); i++) EXPECT_EQ(exprTy(st, es[i]), expected[i]) << i;
  // An absent expression is typed as a boxed value, not as an error.
  EXPECT_EQ(exprTy(st, nullptr), tyVal);
}

// A struct without fields is a value under its own name, so Unit is tyStruct, whereas P, which has
// fields, gives tyVal like an ordinary name. An unknown field or an unknown struct gives tyAny.
TEST_F(TsTypes, VariableTypes) {
  TsEmitter& st = prepass(
      "struct Unit { }\nstruct P { x: int, s: str }\n"
      "function f(a) { a[1] = 1 }\nBEGIN { arr[1] = 1; f(arr); l = [1, 2]; p.x; q.x }");
  EXPECT_EQ(varTy(st, "NR"), tyNum);
  EXPECT_EQ(varTy(st, "ENVIRON"), tyArr);
  EXPECT_EQ(varTy(st, "f"), tyFn);
  EXPECT_EQ(varTy(st, "Unit"), tyStruct);
  EXPECT_EQ(varTy(st, "P"), tyVal);
  EXPECT_EQ(varTy(st, "arr"), tyArr);
  EXPECT_EQ(varTy(st, "other"), tyVal);
  EXPECT_EQ(structFieldTy(st, "P", "x"), tyBig);
  EXPECT_EQ(structFieldTy(st, "P", "s"), tyStr);
  EXPECT_EQ(structFieldTy(st, "P", "z"), tyAny);
  EXPECT_EQ(structFieldTy(st, "Q", "x"), tyAny);
  EXPECT_TRUE(isArrayGlobal(st, "arr"));
  // l holds a list, which does not count as an AWK array.
  EXPECT_FALSE(isArrayGlobal(st, "l"));
  // A field's type is known where the variable is known to hold the struct.
  std::vector<const Node*> es = beginExprs();
  // p.x and q.x are the last two expressions, so they are taken from the end. The check also keeps
  // the unsigned es.size() - 2 from wrapping round.
  ASSERT_GE(es.size(), 2u);
  // The tag says that p holds a P, so p.x takes the declared int of field x and is tyBig. q has no
  // tag, and q.x stays tyAny.
  st.knownTags["p"] = "P";
  EXPECT_EQ(exprTy(st, es[es.size() - 2]), tyBig);
  EXPECT_EQ(exprTy(st, es.back()), tyAny);
}

// A parameter's type comes from its declaration, its uses and the arguments passed. nums gets a
// number and a string and is boxed; listed never uses its parameter but is handed a list, so it is
// any; typed is called with one argument, yet its second parameter keeps its declared Map.
TEST_F(TsTypes, ParameterTypes) {
  prepass(
      "function nums(a) { return a }\n"
      "function arr(a) { return a[1] }\n"
      "function listed(a) { return 0 }\n"
      "function invoked(a) { return a(1) }\n"
      "function field(a) { return a.x }\n"
      "function typed(i: int, d: Dict[str, f64]) { return 0 }\n"
      "BEGIN { nums(1); nums(\"x\"); b[1] = 1; arr(b); listed([1, 2]); "
      "invoked(lambda(x) { return x }); field(1); typed(1) }");
  struct Case {
    const char* fn;
    size_t param;
    TsTy ty;
    const char* text;
  } cases[] = {
      {"nums", 0, tyVal, "AwkVal"},
      {"arr", 0, tyArr, "RtAwkArray"},
      {"listed", 0, tyAny, "any"},
      {"invoked", 0, tyAny, "any"},
      {"field", 0, tyAny, "any"},
      {"typed", 0, tyBig, "bigint"},
      {"typed", 1, tyArr, "Map<string, number>"},
  };
  for (const Case& c : cases) {
    const TsFnSig& s = sig(c.fn);
    // Guards the two subscripts below, which read the type and its text at the same parameter
    // position.
    ASSERT_LT(c.param, s.paramTys.size()) << c.fn;
    EXPECT_EQ(s.paramTys[c.param], c.ty) << c.fn;
    EXPECT_EQ(s.paramTs[c.param], c.text) << c.fn;
  }
}

// maybe can run off its end, so its number becomes a boxed value, and mixed returns a number or a
// list, so it is any. The return in inner belongs to the lambda and leaves the function itself
// void. A declared result wins over what is returned, as declared shows.
TEST_F(TsTypes, ResultTypes) {
  prepass(
      "function one() { return 1 }\n"
      "function maybe(x) { if (x) return 1 }\n"
      "function mixed(x) { if (x) return 1; return [1] }\n"
      "function none() { print 1 }\n"
      "function inner() { g = lambda() { return 1 } }\n"
      "function declared(): str { return 1 }\n"
      "function io(inout a, b, inout c) { a = 1 }\n"
      "BEGIN { }");
  struct Case {
    const char* fn;
    TsTy ty;
    const char* text;
    bool isVoid;
  } cases[] = {
      {"one", tyNum, "number", false}, {"maybe", tyVal, "AwkVal", false},
      {"mixed", tyAny, "any", false},  {"none", tyVal, "void", true},
      {"inner", tyVal, "void", true},  {"declared", tyStr, "string", false},
  };
  for (const Case& c : cases) {
    const TsFnSig& s = sig(c.fn);
    EXPECT_EQ(s.retTy, c.ty) << c.fn;
    EXPECT_EQ(s.retTs, c.text) << c.fn;
    // retTy alone can't tell a void function from one giving a boxed value, as both are tyVal;
    // this flag and the text can.
    EXPECT_EQ(s.retVoid, c.isVoid) << c.fn;
  }
  // Positions count from zero over all parameters, so a and c of io(inout a, b, inout c) are 0 and
  // 2.
  EXPECT_EQ(sig("io").inout, (std::vector<size_t>{0, 2}));
  // A call of a function that returns nothing is a boxed value.
  EXPECT_TRUE(sig("one").inout.empty());
}

// BEGIN hands a list to f1, and each call passes the same parameter on. The type reaches f2 and f3
// but stops there, so f4 is still tyVal; a deeper or shallower search would break one of these
// four lines.
TEST_F(TsTypes, NonScalarsReachThreeLevelsOfCalls) {
  prepass(
      "function f1(a) { f2(a) }\nfunction f2(a) { f3(a) }\n"
      "function f3(a) { f4(a) }\nfunction f4(a) { print 1 }\n"
      "BEGIN { f1([1, 2]) }");
  EXPECT_EQ(sig("f1").paramTys[0], tyAny);
  EXPECT_EQ(sig("f2").paramTys[0], tyAny);
  EXPECT_EQ(sig("f3").paramTys[0], tyAny);
  EXPECT_EQ(sig("f4").paramTys[0], tyVal);
}

TEST_F(TsTypes, PrivateFunctionKeys) {
  // Each private name maps to the sources that define it. A name with several sources is keyed by
  // the asking file, even c.drk, which is not among them; a name with one source uses that source
  // whoever asks; a name not in the map is its own key.
  TsPrivSrcs priv = {{"_h", {"a.drk", "b.drk"}}, {"_one", {"a.drk"}}};
  // The literal is split because a hex escape takes in each hex digit after it, and the a of a.drk
  // would become part of it.
  EXPECT_EQ(fnKeyOf("_h", "a.drk", priv),
            "_h\x1f"
            "a.drk");
  EXPECT_EQ(fnKeyOf("_h", "b.drk", priv),
            "_h\x1f"
            "b.drk");
  EXPECT_EQ(fnKeyOf("_h", "c.drk", priv),
            "_h\x1f"
            "c.drk");
  EXPECT_EQ(fnKeyOf("_one", "c.drk", priv),
            "_one\x1f"
            "a.drk");
  EXPECT_EQ(fnKeyOf("g", "a.drk", priv), "g");
}

// A byte that can't stand in an identifier is written as its hex code between underscores, so the
// hyphen of my-var gives my_x2D_var and a two-byte letter gives two such groups. Reserved and
// built-in names get an underscore at the end, a leading digit gets one in front, and case
// matters: Class is left alone.
TEST_F(TsTypes, Identifiers) {
  struct Case {
    const char* name;
    const char* ident;
  } cases[] = {
      {"count_2", "count_2"}, {"my-var", "my_x2D_var"}, {"2x", "_2x"}, {"class", "class_"},
      {"Map", "Map_"},        {"Class", "Class"},       {"", "_"},     {"a\xc3\xa9", "a_xC3__xA9_"},
      {"$x", "$x"},           {"require", "require_"},
  };
  for (const Case& c : cases) EXPECT_EQ(tsIdentOf(c.name), c.ident) << c.name;
  // The hash is pinned as exact hex text, and the empty name has one as well.
  EXPECT_EQ(nameHash(""), "cbf29ce484222325");
  EXPECT_EQ(nameHash("a"), "af63dc4c8601ec8c");
}

TEST_F(TsTypes, VariableWrites) {
  TsEmitter& st = prepass(
      "function set(inout p) { p = 1 }\n"
      "BEGIN { sub(/a/, \"b\", x); x++; print x; set(x); x = \"s\"; for (x in arr) { } }");
  // Finds the first rule's statements, passing over the function before it. The explicit return
  // type keeps this a reference into the program; without it the lambda would return a copy of the
  // list.
  const NodeList& stmts = [&]() -> const NodeList& {
    for (const NodeRef& item : program->items())
      if (item->kind() == nkRule) return item->ruleAction()->blkStmts();
    throw std::runtime_error("no rule");
  }();
  // stmt is the position in the BEGIN action. sub stores a string, x++ a number, and a for-in loop
  // stores keys, which are strings. An inout argument may come back as something else, so set(x)
  // counts as a write of tyVal.
  struct Case {
    size_t stmt;
    bool writes;
    std::vector<TsTy> tys;
  } cases[] = {
      {0, true, {tyStr}}, {1, true, {tyNum}}, {2, false, {}},
      {3, true, {tyVal}}, {4, true, {tyStr}}, {5, true, {tyStr}},
  };
  for (const Case& c : cases) {
    // Starts empty for each case, so it holds the writes of that one statement alone.
    std::vector<TsTy> tys;
    EXPECT_EQ(scanVarWrites(st, NodeList{stmts[c.stmt]}, "x", tys), c.writes) << c.stmt;
    EXPECT_EQ(tys, c.tys) << c.stmt;
  }
  // Reading is enough for a mention: print x was found above to write nothing.
  EXPECT_TRUE(mentionsVar(stmts[2].get(), "x"));
  EXPECT_FALSE(mentionsVar(stmts[2].get(), "y"));
  // An empty list doesn't end in a jump, so control runs on past it.
  EXPECT_FALSE(endsInJump({}));
}

TEST_F(TsTypes, GlobalsHoldingNonScalarsAreAny) {
  TsEmitter& st = prepass(
      "struct P { x: int }\n"
      "function f(q) { loc = [1]; q.x; return 0 }\n"
      "BEGIN { l = [1, 2]; n = 1; s = \"a\"; p = P(1); g = lambda() { return 1 }; "
      "h.x; k.(1); let m = [3]; m = [4]; f(l) }");
  // The whole map is compared, so what is absent counts too: n and s hold plain scalars, m is a
  // let and q a parameter. loc is listed because assigning an undeclared name inside a function
  // makes a global, while h and k are there just for being used as a struct and as a function.
  EXPECT_EQ(
      st.globalTys,
      (std::map<std::string, TsTy>{
          {"g", tyAny}, {"h", tyAny}, {"k", tyAny}, {"l", tyAny}, {"loc", tyAny}, {"p", tyAny}}));
  EXPECT_EQ(varTy(st, "l"), tyAny);
  // A global without an entry in the map falls back to a boxed value.
  EXPECT_EQ(varTy(st, "n"), tyVal);
  // A list global passed on makes the parameter untyped.
  EXPECT_EQ(sig("f").paramTys[0], tyAny);
}

TEST_F(TsTypes, ScopedWalkKeysLocalsByTheirFunction) {
  TsEmitter& st = prepass(
      "function f(p) { local a = 1; local b = 2; a; b; p; g; { let c = 1; c }; c; "
      "h = lambda(d) { return d }; d }\n"
      "function k() { local u, v; u; v }\n"
      "BEGIN { let e = 1; e; z }");
  // A key is the owner, a tab and the name. Globals have an empty owner, names local to a rule's
  // action have @main, and a lambda's parameter goes under the function around it, so d is f's
  // inside the lambda and global after it.
  std::vector<std::string> keys;
  walkScoped(st.program, st.privSrcs, [&](const TsWalkState& ws, const Node* n) {
    // The key is taken during the visit, because ws describes the scopes around the node being
    // visited. The list below therefore checks the order of the walk as well as the scoping.
    if (n->kind() == nkVar) keys.push_back(varKeyOf(ws, n->varName()));
  });
  // The front end stores each local's initial value and names a let apart;
  // "local u, v" is a block of its own whose names are the function's.
  EXPECT_EQ(keys, (std::vector<std::string>{"f\ta", "f\tb", "f\ta", "f\tb", "f\tp", "\tg",
                                            "f\t__ombrix_let_c_1", "\tc", "\th", "f\td", "\td",
                                            "k\tu", "k\tv", "@main\t__ombrix_let_e_2", "\tz"}));
}

TEST_F(TsTypes, ArraysByTheirKeys) {
  // Globals and parameters as the front end judged them; the names a block
  // declares (here lambda parameters) by their uses: an array use and no
  // scalar write, or a parameter that holds an array given it.
  TsEmitter& st = prepass(
      "function first(x) { return x[1] }\n"
      "function fill(a) { a[\"k\"] = 1 }\n"
      "function inc(s) { return s + 1 }\n"
      "BEGIN { arr[1] = 1; print first(arr); split(\"a b\", parts); for (k in d) print k\n"
      "  if (1 in seen) print 1; delete gone[1]; n = 1; print inc(n); sub(/a/, \"b\", t)\n"
      "  f = lambda(m) { return m[1] }; g = lambda(w) { w = 2; return w[1] }\n"
      "  h = lambda(q) { fill(q); return 0 }; e = lambda(r) { return inc(r) } }");
  // Among the lambda parameters, m is only indexed and counts as an array, while w is also
  // assigned 2 and does not. q is never indexed itself but goes to fill, whose parameter is an
  // array; r goes to inc, whose parameter is a scalar. The last row shows that a global's key
  // needs its leading tab.
  struct Case {
    const char* key;
    bool array;
  } cases[] = {
      {"\tarr", true},    {"first\tx", true},  {"fill\ta", true},   {"\tparts", true},
      {"\td", true},      {"\tseen", true},    {"\tgone", true},    {"@main\tm", true},
      {"@main\tq", true}, {"\tn", false},      {"inc\ts", false},   {"\tt", false},
      {"\tk", false},     {"@main\tw", false}, {"@main\tr", false}, {"arr", false},
  };
  for (const Case& c : cases) EXPECT_EQ(st.arrays.count(c.key) != 0, c.array) << c.key;
  // This query takes the plain name, unlike the set above, whose keys carry the owner and a tab.
  EXPECT_TRUE(isArrayGlobal(st, "parts"));
  EXPECT_FALSE(isArrayGlobal(st, "n"));
  // An array parameter is typed as one.
  EXPECT_EQ(sig("fill").paramTys[0], tyArr);
  EXPECT_EQ(sig("inc").paramTys[0], tyVal);
}

TEST_F(TsTypes, ScopedWalkKeysBoundNames) {
  // A select's bound name lives in its guard's block; a for-in variable
  // that no scope declares is the global; a nested lambda reaches the
  // outer one's parameter.
  TsEmitter& st = prepass(
      "function f(c) { select { recv(c) as m: { print m } }; print m; for (k in c) print k }\n"
      "BEGIN { o = lambda(u) { i = lambda(z) { return z u }; return i.(1) }; print u }");
  std::vector<std::string> keys;
  walkScoped(st.program, st.privSrcs, [&](const TsWalkState& ws, const Node* n) {
    if (n->kind() == nkVar) keys.push_back(varKeyOf(ws, n->varName()));
  });
  // The for-in loop adds just the k of its print: its own variable and array are not visited as
  // variable nodes, so f's c appears once, from the recv. The last u stands outside both lambdas
  // and is the global.
  EXPECT_EQ(keys, (std::vector<std::string>{"f\tc", "f\tm", "\tm", "\tk", "\to", "\ti", "@main\tz",
                                            "@main\tu", "\ti", "\tu"}));
}

// A function yields its body and a for-in loop its body alone, so code that needs the parameters,
// the loop variable or the array has to read them from the node itself.
TEST_F(TsTypes, ChildrenAsTheEmitterWalksThem) {
  TsEmitter& st = prepass("function f(a) { for (k in a) print k; return a[1] }\nBEGIN { f(x) }");
  const Node* fn = st.fns.at("f");
  std::vector<const Node*> body = tsChildren(fn);
  ASSERT_EQ(body.size(), 1u);
  EXPECT_EQ(body[0], fn->fnBody().get());
  const Node* forIn = fn->fnBody()->blkStmts()[0].get();
  ASSERT_EQ(forIn->kind(), nkForIn);
  EXPECT_EQ(tsChildren(forIn), (std::vector<const Node*>{forIn->fiBody().get()}));
  // A null node has no children, so a walk may pass on an absent part without testing it first.
  EXPECT_TRUE(tsChildren(nullptr).empty());
}

}  // namespace
}  // namespace ombrix
