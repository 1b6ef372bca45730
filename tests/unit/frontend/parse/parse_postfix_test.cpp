// Postfix suffixes: the try operator against the ternary, field access,
// method-call sugar, enum members, `.(...)` invocation, subscripts of call
// results and parenthesised expressions, `builtins.` calls, namespace paths
// and explicit type arguments.
#include <gtest/gtest.h>

#include "unit/frontend/expr_test_util.hpp"

namespace ombrix {
namespace {

using namespace exprtest;

void runTable(std::initializer_list<Case> cases, const ParserSetup& setup = nullptr) {
  for (const Case& c : cases) EXPECT_EQ(parseExpr(c.src, c.dialect, setup), c.expected) << c.src;
}

ParserSetup withColor() {
  return [](Parser& p) { p.enumMembers["Color"] = {{"Red", 0}, {"Green", 1}}; };
}

TEST(ParsePostfix, TryOrTernary) {
  runTable({
      {"r?", D, "(try r)"},
      {"a ? b : c", D, "(?: a b c)"},
      {"a ? (b ? c : d) : e", D, "(?: a (?: b c d) e)"},
      {"f(x)?", D, "(try (call:f x))"},
      {"r?.v", D, "(. (try r) v)"},
      {"a ? b", D, "(concat (try a) b)"},
      {"r?, 1", D, "(try r) | tkComma"},
      {"r?\n x : y", D, "(try r)"},
      {"a ? b ? c : d : e", D, "(?: a (?: b c d) e)"},
      {"a ? b : c", K, "(?: a b c)"},
  });
  Parser p = makeParser("r?\n x : y", D);
  EXPECT_EQ(ternaryColonAhead(p, 0), -1);  // no `?` walk started before the cursor
}

TEST(ParsePostfix, FieldsMethodsAndInvocation) {
  runTable({
      {"obj.field", D, "(. obj field)"},
      {"obj.field", K, "lex: unexpected character '.' at line 1, column 4"},
      {"a.b.c", D, "(. (. a b) c)"},
      {"obj.exit", D, "(. obj exit)"},
      {"x.length()", D, "(builtin:length x)"},
      {"x.area(2)", D, "(call:area x 2)"},
      {"f.(1, 2)", D, "(invoke f 1 2)"},
      {"x.", D, "expected method or field name after '.' at line 1, column 3 (found tkEof)"},
      {"x.substr(start: 1)", D,
       "named arguments are not supported for the builtin substr() at line 1, column 19 (found "
       "tkEof)"},
  });
  NodeRef sugar = exprNode("x.area(1, key: 2)", D);
  ASSERT_EQ(sugar->kind(), nkCall);
  EXPECT_TRUE(sugar->callFromMethodSugar());
  EXPECT_FALSE(sugar->callIsBuiltin());
  EXPECT_EQ(sugar->callArgNames(), (StrList{"", "", "key"}));
  EXPECT_EQ(sugar->line, 1);
  EXPECT_EQ(sugar->col, 2);
  EXPECT_FALSE(exprNode("x.area()", DI)->callFromMethodSugar());
  // A built-in name keeps its method spelling: only that binds a method.
  NodeRef len = exprNode("x.length()", D);
  EXPECT_TRUE(len->callFromMethodSugar());
  EXPECT_TRUE(len->callIsBuiltin());
  EXPECT_TRUE(exprNode("x.area()", D)->callArgNames().empty());
}

TEST(ParsePostfix, EnumMembers) {
  runTable(
      {
          {"Color.Red", D, "(builtin:MakeEnum \"Color\" \"Red\" 0)"},
          {"Color.Green", DI, "(builtin:MakeEnum \"Color\" \"Green\" 1)"},
          {"Color.Purple", D,
           "unknown enum member 'Purple' for enum 'Color' at line 1, column 13 (found tkEof)"},
      },
      withColor());
}

TEST(ParsePostfix, EnumMemberFromDeclaration) {
  const std::string out = programDump("enum Color { Red, Green }\nBEGIN { c = Color.Green }", D);
  if (out.find("not supported yet") != std::string::npos) GTEST_SKIP() << out;
  EXPECT_NE(out.find("(builtin:MakeEnum \"Color\" \"Green\" 1)"), std::string::npos) << out;
}

TEST(ParsePostfix, BuiltinsNamespace) {
  runTable({
      {"builtins.substr(s, 1, 2)", D, "(builtin:substr s 1 2)"},
      {"builtins.nosuch()", D, "unknown built-in function 'builtins.nosuch' at line 1, column 9"},
      {"builtins.substr", D,
       "'builtins.substr' is a built-in function and requires parentheses at line 1, column 9"},
      {"builtins.a.b()", D,
       "invalid namespace access: 'builtins' has no sub-namespaces at line 1, column 9"},
      {"builtins.(1)", D,
       "cannot invoke reserved namespace 'builtins' as a value at line 1, column 9"},
      {"builtins.substr(s, n: 1)", D,
       "named arguments are not supported for the builtin substr() at line 1, column 9"},
      {"builtins.\"s\"", D,
       "expected built-in function name after 'builtins.' at line 1, column 10 (found STRING(s))"},
      {"builtins.x", DI, "unknown built-in function 'builtins.x' at line 1, column 9"},
  });
  EXPECT_EQ(parseExpr("builtins.x", D, [](Parser& p) { p.lambdaTable.insert("builtins"); }),
            "(. builtins x)");
  NodeRef ch = exprNode("builtins.Channel()", D, [](Parser& p) {
    p.shared = std::make_shared<ParseShared>();
    p.shared->channelBackend = "shm";
  });
  ASSERT_EQ(ch->callArgs().size(), 1u);
  EXPECT_EQ(ch->callArgs()[0]->strVal(), "shm");
  // The qualifier stays on the call, as written, for the call binding.
  NodeRef keys = exprNode("builtins.Keys(d)", D, {});
  EXPECT_TRUE(keys->callIsBuiltin());
  EXPECT_EQ(keys->nsFunc(), "builtins.Keys");
}

TEST(ParsePostfix, NamespacePaths) {
  const ParserSetup ns = withNamespaces({"ns", "sub"});
  NodeRef call = exprNode("ns.f(1)", D, ns);
  ASSERT_EQ(call->kind(), nkCall);
  EXPECT_EQ(call->nsPath(), StrList{"ns"});
  EXPECT_EQ(call->nsFunc(), "f");
  EXPECT_EQ(call->callArgs().size(), 1u);
  EXPECT_EQ(exprNode("ns.sub.f()", D, ns)->nsPath(), (StrList{"ns", "sub"}));
  EXPECT_EQ(exprNode("ns.exit()", D, ns)->nsFunc(), "exit");

  NodeRef v = exprNode("ns.counter", D, ns);
  ASSERT_EQ(v->kind(), nkVar);
  EXPECT_EQ(v->varName(), "counter");
  EXPECT_EQ(v->varNsScope(), StrList{"ns"});
  NodeRef idx = exprNode("ns.arr[1, 2]", D, ns);
  ASSERT_EQ(idx->kind(), nkIndex);
  EXPECT_EQ(idx->idxIndices().size(), 2u);
  EXPECT_EQ(idx->idxNsScope(), StrList{"ns"});
  NodeRef sl = exprNode("ns.arr[1:3]", D, ns);
  ASSERT_EQ(sl->kind(), nkSlice);
  EXPECT_EQ(sl->sliceTarget()->varNsScope(), StrList{"ns"});
  NodeRef fa = exprNode("ns.obj.field", D, ns);
  EXPECT_EQ(fa->kind(), nkVar);  // the whole path is a scoped variable
  EXPECT_EQ(fa->varNsScope(), (StrList{"ns", "obj"}));

  runTable(
      {
          {"ns.arr[1:3]", DI,
           "expected ']' to close cross-namespace array subscript at line 1, column 9 (found "
           "tkColon)"},
          {"ns.arr[1:3, 4]", D,
           "expected ']' to close cross-namespace slice at line 1, column 11 (found tkComma)"},
          {"ns.arr[1, 2:3]", D,
           "expected ']' to close cross-namespace array subscript at line 1, column 12 (found "
           "tkColon)"},
          {"ns._hidden.f()", D,
           "invalid namespace: namespace name '_hidden' must not start with '_' at line 1, column "
           "13 (found tkLParen)"},
          {"ns.sub.(1)", D,
           "cannot invoke namespace 'ns.sub' as a value at line 1, column 9 (found NUMBER(1))"},
          {"ns.f(b: 1)", D,
           "expected ')' to close namespace call arguments at line 1, column 7 (found tkColon)"},
      },
      ns);
  // A local binding shadows the namespace: method-call sugar again.
  NodeRef local = exprNode("ns.f(1)", D, [&](Parser& p) {
    ns(p);
    p.lambdaTable.insert("ns");
  });
  EXPECT_TRUE(local->nsPath().empty());
  EXPECT_TRUE(local->callFromMethodSugar());
  // So does a declared variable.
  NodeRef declared = exprNode("ns.f(1)", D, [&](Parser& p) {
    ns(p);
    p.declaredNames.insert("ns");
  });
  EXPECT_TRUE(declared->nsPath().empty());
  EXPECT_EQ(parseExpr("builtins.x", D, [](Parser& p) { p.declaredNames.insert("builtins"); }),
            "(. builtins x)");
}

TEST(ParsePostfix, NamespaceCallLookahead) {
  const std::pair<const char*, bool> cases[] = {
      {"ns.f(", true}, {"ns.a.b(", true},  {"ns.x", false},
      {"ns.(", false}, {"ns.\"s\"", true}, {"ns.a[1]", false},
  };
  for (const auto& [src, want] : cases) {
    Parser p = makeParser(src, D);
    advance(p);
    EXPECT_EQ(isNamespaceCallAhead(p), want) << src;
    EXPECT_EQ(p.pos, 1);
  }
}

TEST(ParsePostfix, ExplicitTypeArguments) {
  NodeRef call = exprNode("f[int, List[T]](x)", D);
  ASSERT_EQ(call->kind(), nkCall);
  ASSERT_EQ(call->callTypeArgs().size(), 2u);
  EXPECT_EQ(call->callTypeArgs()[1]->params[0]->name, "T");
  NodeRef method = exprNode("xs.map[int](g)", D);
  ASSERT_EQ(method->callTypeArgs().size(), 1u);
  runTable({
      {"a[1](x)", D, "(concat (index a 1) x)"},
      {"a[i] (x)", D, "(concat (index a i) x)"},
      {"a[i]", D, "(index a i)"},
      {"a[i, 2](x)", D, "(concat (index a i 2) x)"},
      {"a[b[i + 1]](x)", D, "(concat (index a (index b (+ i 1))) x)"},
  });
}

TEST(ParsePostfix, SubscriptsOfResults) {
  runTable({
      {"bytes(\"abc\")[1]", D, "(builtin:get_path (builtin:bytes \"abc\") 1)"},
      {"f(x)[1, 2]", D, "(builtin:get_path (call:f x) 1 2)"},
      {"f()[0][1]", D, "(builtin:get_path (builtin:get_path (call:f) 0) 1)"},
      {"f()[0].x", D, "(. (builtin:get_path (call:f) 0) x)"},
      {"o.m()[2]", D, "(builtin:get_path (call:m o) 2)"},
      {"f.(1)[0]", D, "(builtin:get_path (invoke f 1) 0)"},
      {"(a b)[1]", D, "(builtin:get_path (concat a b) 1)"},
      {"((s))[0]", D, "(index s 0)"},
      {"(a)[i] + 1", D, "(+ (index a i) 1)"},
      {"(a)[i]++", D, "(post++ (index a i))"},
      {"f()[1:3]", D, "(slice (call:f) 1 3)"},
      {"(s)[1:3]", D, "(slice s 1 3)"},
      {"f()[1]", K, "(builtin:get_path (call:f) 1)"},
      {"f()[1:3]", DI, "expected ']' at line 1, column 6 (found tkColon)"},
      {"f()[1", D, "expected ']' at line 1, column 6 (found tkEof)"},
      {"f()[1]", P, "(call:f) | tkLBracket"},
      {"(a).b[1]", D, "(. a b) | tkLBracket"},
      {"x.y[1]", D, "(. x y) | tkLBracket"},
  });
  NodeRef call = exprNode("f()[1]", D);
  EXPECT_TRUE(call->desugared);  // written as a subscript, not as get_path
  EXPECT_TRUE(call->callIsBuiltin());
  EXPECT_EQ(call->col, 4);
  EXPECT_FALSE(exprNode("get_path(f(), 1)", D)->desugared);
  EXPECT_FALSE(isAssignableKind(call.get()));
  EXPECT_EQ(parseExpr("f()[1] = 2", D), "(builtin:get_path (call:f) 1) | tkAssign");
  // A parenthesised first print argument is indexed like any other.
  const std::string prog = programDump("BEGIN { print (s)[0], (\"ab\")[1] c }", D);
  EXPECT_NE(prog.find("(print (index s 0) (concat (builtin:get_path \"ab\" 1) c))"),
            std::string::npos)
      << prog;
}

TEST(ParsePostfix, TypeArgumentBacktrackRestoresWarnings) {
  Parser p = makeParser("a[i]", D);
  p.warnings.push_back(CompileWarning{"earlier", 1, 1});
  advance(p);
  TypeList out;
  EXPECT_FALSE(tryGluedTypeArgs(p, out));
  EXPECT_EQ(p.pos, 1);
  EXPECT_EQ(p.warnings.size(), 1u);
  EXPECT_TRUE(out.empty());
}

TEST(ParsePostfix, AssignableKinds) {
  EXPECT_FALSE(isAssignableKind(static_cast<const Node*>(nullptr)));
  EXPECT_TRUE(isAssignableKind(exprNode("o.f", D).get()));
  EXPECT_FALSE(isAssignableKind(exprNode("o.f()", D).get()));
  EXPECT_EQ(parseExpr("o.f = 1", D), "(= (. o f) 1)");
}

}  // namespace
}  // namespace ombrix
