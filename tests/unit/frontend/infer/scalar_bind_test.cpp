// The binding rules: annotated-binding errors, frozen-type conflicts, soft
// observations, return types, statement rules and copy edges.
#include "frontend/infer/scalar_bind.hpp"

#include "frontend/infer/scalar_passes.hpp"
#include "infer_test_util.hpp"

namespace ombrix {
namespace {

using infertest::analysed;

// Keeps the diagnostics in order, so comparing the result with a literal list checks their count
// and sequence as well as their text.
std::vector<std::string> messages(const std::vector<Diagnostic>& ds) {
  std::vector<std::string> out;
  for (const Diagnostic& d : ds) out.push_back(d.msg);
  return out;
}

TEST(KelsoAnnotated, Messages) {
  // An int binding accepts the 1.5 at 2:9, since both are numeric; the first string write, at
  // 2:22, is the one reported, and the later "b" adds no second error. A float binding takes
  // integers and fields without complaint. For parameters and returns the declaration site is the
  // function's own position, 1:1, not that of the parameter.
  const struct {
    const char* src;
    std::vector<std::string> errors;
  } cases[] = {
      {"count: int = 0\nBEGIN { count = \"a\" }",
       {"kelso: annotated binding 'count' declared as int at line 1:1 has an incompatible string "
        "write at line 2:9"}},
      {"count: int = 0\nBEGIN { count = 1.5; count = \"a\"; count = \"b\" }",
       {"kelso: annotated binding 'count' declared as int at line 1:1 has an incompatible string "
        "write at line 2:22"}},
      {"x: float = 0\nBEGIN { x = 2; x = $1 }", {}},
      {"t: str = \"\"\nBEGIN { t++ }",
       {"kelso: annotated binding 't' declared as str at line 1:1 has an incompatible integer "
        "write at line 2:9"}},
      {"function f(p: str): int { p = 1; return \"s\" }\nBEGIN { f(\"a\") }",
       {"kelso: annotated binding 'p' (local to function 'f') declared as str at line 1:1 has an "
        "incompatible integer write at line 1:27",
        "kelso: annotated binding return of function 'f' declared as int at line 1:1 has an "
        "incompatible string write at line 1:34"}},
  };
  for (const auto& c : cases) {
    auto a = analysed(c.src);
    EXPECT_EQ(messages(a.res.errors), c.errors) << c.src;
    // A broken annotation belongs in errors only. Nothing may also land in inferenceConflicts, or
    // one mistake would be reported twice.
    EXPECT_TRUE(a.res.inferenceConflicts.empty()) << c.src;
  }
}

TEST(DorrikFrozen, OneConflictNamingBothSites) {
  // The first write freezes n as an integer at 1:9 and the string write at 1:16 conflicts. The
  // third write, an integer again, must not add a second conflict.
  auto a = analysed("BEGIN { n = 1; n = \"a\"; n = 2 }", dlDorrik);
  ASSERT_EQ(a.res.inferenceConflicts.size(), 1u);
  EXPECT_EQ(a.res.inferenceConflicts[0].msg,
            "dorrik: binding 'n' was inferred tyInt at line 1:9 but is used as tyStr at line "
            "1:16; the Dorrik dialect freezes a binding's type for its whole life (use two "
            "bindings, or --dialect kelso for AWK's dynamic coercion)");
  // An integer followed by a float is no conflict: the join of tyInt and tyFloat is tyFloat, so
  // the binding widens and is stored as a double.
  auto b = analysed("BEGIN { n = 1; n = 2.5 }", dlDorrik);
  EXPECT_TRUE(b.res.inferenceConflicts.empty());
  EXPECT_EQ(scalarReprOf(b.res, VarRef{"", "n"}), rvFloat64);
}

// A parameter typed by its arguments is frozen where the first argument
// stands, so the conflict names that site.
TEST(DorrikFrozen, ParameterTypedThroughItsArgumentNamesTheArgument) {
  auto a = analysed("function f(p) { p = \"s\"; return 0 }\nBEGIN { f(1) }", dlDorrik);
  ASSERT_EQ(a.res.inferenceConflicts.size(), 1u);
  // Matches only the part naming the two sites. The argument 1 stands at 2:11 and the assignment
  // to p at 1:17, so the freezing site is in the caller although the conflict arises in the body.
  EXPECT_NE(a.res.inferenceConflicts[0].msg.find(
                "binding 'p' (local to function 'f') was inferred tyInt at line 2:11 but is "
                "used as tyStr at line 1:17"),
            std::string::npos)
      << a.res.inferenceConflicts[0].msg;
}

// Calls bindScalarTy directly. The numbers are the line and column of the observation, and the
// last argument tells a hard write (true) from a soft observation (false).
TEST(BindScalarTy, SoftObservationsBoxSilently) {
  AnalysisResult res;
  ScalarCtx ctx(res);
  VarRef x{"", "x"};
  bindScalarTy(ctx, x, tyInt, 1, 1, true);
  // The same pair of types as two hard writes would be a dorrik conflict. As a soft observation
  // the string only joins with the integer, giving tyBoxed.
  bindScalarTy(ctx, x, tyStr, 2, 1, false);
  EXPECT_EQ(ctx.tyOf(x), tyBoxed);
  EXPECT_TRUE(res.inferenceConflicts.empty());
  VarRef y{"", "y"};
  // An unknown type carries no information, so it must not freeze the binding; otherwise the first
  // real type would be judged against nothing.
  bindScalarTy(ctx, y, tyUnknown, 1, 1, false);
  EXPECT_FALSE(ctx.frozenAt.contains(fnVarKey(y)));
  // Two field values join to tyConv and stay so; the integer that follows turns the binding into
  // tyBoxed, because a value that may be text or number has no common native type with an integer.
  bindScalarTy(ctx, y, tyConv, 1, 1, false);
  bindScalarTy(ctx, y, tyConv, 2, 1, false);
  EXPECT_EQ(ctx.tyOf(y), tyConv);
  bindScalarTy(ctx, y, tyInt, 3, 1, false);
  EXPECT_EQ(ctx.tyOf(y), tyBoxed);
}

TEST(ReturnTypes, Table) {
  // Return types join like writes: 1 with 1.5 is a float, 1 with a string is boxed, and a bare
  // return counts as a value that is no integer, so it boxes too. The u64 row has no return
  // statement and still gives tyFloat, so that type comes from the declaration. The last row needs
  // the integer to travel from h through g to f, although each callee is defined after its caller.
  const struct {
    const char* fn;
    ScalarTy want;
  } cases[] = {
      {"function f(x) { if (x) return 1; return 1.5 }", tyFloat},
      {"function f(x) { if (x) return 1; return \"s\" }", tyBoxed},
      {"function f(x) { if (x) return; return 1 }", tyBoxed},
      {"function f(x): i64 { return 1.5 }", tyFloat},
      {"function f(x): u64 { x = 1 }", tyFloat},
      {"function f(x) { x = 1 }", tyUnknown},
      {"function f(x) { return g(x) } function g(y) { return h(y) } function h(z) { return 3 }",
       tyInt},
  };
  for (const auto& c : cases) {
    auto a = analysed(std::string(c.fn) + " BEGIN { f(1) }", dlDorrik);
    // A new context over the finished analysis, so the result comes from inferReturnTypes alone
    // and not from types left by earlier passes.
    ScalarCtx ctx(a.res);
    inferReturnTypes(ctx, a.program.get());
    const ScalarTy* t = ctx.returnTy.find("f");
    // A function missing from the table and one recorded as tyUnknown count as the same answer.
    EXPECT_EQ(t ? *t : tyUnknown, c.want) << c.fn;
  }
}

// Runs the inference by hand and then one last round of the binding rules. Return types come first
// because typing a call needs them.
ScalarTy finalTy(const std::string& src, const std::string& name, Dialect d = dlDorrik) {
  auto a = analysed(src, d);
  ScalarCtx ctx(a.res);
  inferReturnTypes(ctx, a.program.get());
  runScalarInference(ctx, a.program.get());
  // From here an expression with an untyped operand gets a definite type instead of waiting for a
  // later pass.
  ctx.noDefer = true;
  // Edges gathered by earlier passes are dropped, so propagateCopyEdges works only on those that
  // the final applyBindingRules records.
  ctx.copyEdges.clear();
  applyBindingRules(ctx, a.program.get());
  propagateCopyEdges(ctx);
  return ctx.tyOf(VarRef{"", name});
}

TEST(BindingRules, Statements) {
  // An unset x stepped or increased by 1 is an integer, while /= and ^= give floats whatever their
  // operands. In "y = x; x = 1" the copy is seen before x has a type, so y becomes an integer only
  // through the copy edge; "a = b; b = c; c = 1" needs the same over two edges. The last row
  // checks that an array name never gets a scalar type.
  const struct {
    const char* src;
    const char* var;
    ScalarTy want;
  } cases[] = {
      {"BEGIN { x++ }", "x", tyInt},
      {"BEGIN { x += 1 }", "x", tyInt},
      {"BEGIN { x /= 2 }", "x", tyFloat},
      {"BEGIN { x ^= 2 }", "x", tyFloat},
      {"BEGIN { x %= 0 }", "x", tyFloat},
      {"BEGIN { x += \"s\" }", "x", tyFloat},
      {"BEGIN { getline v }", "v", tyConv},
      {"BEGIN { y = x; x = 1 }", "y", tyInt},
      {"BEGIN { a = b; b = c; c = 1 }", "a", tyInt},
      // Writes without an assignment node: their values are not typed.
      {"BEGIN { k = 1; arr[1] = 1; for (k in arr) n++ }", "k", tyBoxed},
      {"BEGIN { t = 1; sub(/a/, \"b\", t) }", "t", tyBoxed},
      {"BEGIN { t = 1; gsub(/a/, \"b\", t) }", "t", tyBoxed},
      {"BEGIN { a[1] = 1; x = 1 }", "a", tyUnknown},
  };
  for (const auto& c : cases) EXPECT_EQ(finalTy(c.src, c.var), c.want) << c.src;
}

TEST(BindingRules, InoutArgumentsAreDynamic) {
  // The string assigned to p is written back to t, whose only assignment in BEGIN is an integer.
  // Storing t as a native integer would lose that string, so it must be boxed.
  auto a = analysed("function f(inout p) { p = \"s\" } BEGIN { t = 1; f(t); print t }", dlDorrik);
  EXPECT_EQ(scalarReprOf(a.res, VarRef{"", "t"}), rvBoxed);
}

TEST(BindingRules, HugeLiteralIsUnsafeMagnitude) {
  // The literal is exactly 2^53. Doubles hold every integer up to it, but not 2^53 + 1, so the
  // limit itself already counts as unsafe.
  auto a = analysed("BEGIN { big = 9007199254740992; print big }", dlDorrik);
  EXPECT_TRUE(a.res.scalarUnsafeMagnitude.contains(fnVarKey("", "big")));
}

// Arithmetic of integer literals alone that may reach 2^53 (a literal, a
// step or the result) is exact only boxed, as the literal is, also as a ?:
// choice or under a sign; any other operand or operator leaves the binding
// alone.
TEST(BindingRules, HugeLiteralArithmeticIsUnsafeMagnitude) {
  // Each step counts, not just the result: 100000001 * 100000001 is 10000000200000001, above 2^53,
  // so subtracting it from itself is unsafe although the result is 0. By contrast 94906265 *
  // 94906265 is 9007199136250225, just below the limit. For a ?: inside arithmetic the larger arm
  // decides: 9007199254740000 + 1000 passes 2^53 though 3 + 1000 does not. An arm that is a
  // variable is allowed in a bare choice, but makes any arithmetic around it non-literal.
  const struct {
    const char* value;
    bool unsafe;
  } kCases[] = {
      {"9007199254740993 + 0", true},
      {"-9223372036854775807 - 1", true},
      {"3 * (2 + 3074457345618258600)", true},
      {"9007199254740993 % 10", true},
      {"2 + 3", false},
      {"9007199254740993 + x", false},
      {"9007199254740993 / 1", false},
      {"9007199254740993.0 + 0", false},
      {"1e16 + 0", false},
      {"100000000 * 100000000 * 100000000", true},
      {"100000001 * 100000001", true},
      {"100000001 * 100000001 - 100000001 * 100000001", true},
      {"94906265 * 94906265", false},
      {"(1 ? 9007199254740993 + 0 : 0)", true},
      {"(x ? x : 9007199254740993 + 0)", true},
      {"(x ? x : 100000001 * 100000001)", true},
      {"(x ? x : 9007199254740993 + 0) + 1", false},
      {"(x ? 3 : 4) * 5", false},
      {"(x ? 3 : 9007199254740000) + 1000", true},
      {"-(9007199254740993 + 0)", true},
      {"+(100000001 * 100000001)", true},
      {"-(3 + 4)", false},
  };
  for (const auto& c : kCases) {
    // x is an ordinary integer binding, so the rows that mention it test a non-literal operand and
    // not an unset one.
    auto a = analysed(std::string("BEGIN { x = 1; y = ") + c.value + "; print y, x }", dlDorrik);
    EXPECT_EQ(a.res.scalarUnsafeMagnitude.contains(fnVarKey("", "y")), c.unsafe) << c.value;
  }
}

// A copy of a binding of unsafe magnitude, through any chain of plain copies
// between globals, locals and lets, is of unsafe magnitude too; copies of
// doubles and of small integers are not.
TEST(BindingRules, CopiesCarryUnsafeMagnitude) {
  // The second row puts the copies before the large write, so the mark must not depend on
  // statement order. The local and global rows cross a function boundary both ways, and "t = t"
  // checks that a self copy does no harm. 9007199254740991 is 2^53 - 1 and stays unmarked, and "t
  // = w + 0" is arithmetic, not a plain copy, so the mark stops there.
  const struct {
    const char* src;
    const char* fn;
    const char* name;
    bool unsafe;
  } kCases[] = {
      {"BEGIN { w = 9007199254740993; t = w; u = t; print u }", "", "u", true},
      {"BEGIN { u = t; t = w; w = 9007199254740993; print u }", "", "u", true},
      {"BEGIN { y = 100000001 * 100000001; z = y; print z }", "", "z", true},
      {"BEGIN { let w = 9007199254740993; t = w; print t }", "", "t", true},
      {"function f(  w) { w = -9007199254740993; G = w } BEGIN { f(); print G }", "", "G", true},
      {"function f(  t) { t = P; print t } BEGIN { P = 9007199254740995; f() }", "f", "t", true},
      {"BEGIN { t = 1.5; w = 9007199254740993; t = w; t = t; print t }", "", "t", true},
      {"BEGIN { d = 0.25; e = d; e = e * 2; print e }", "", "e", false},
      {"BEGIN { a = 9007199254740991; b = a; print b }", "", "b", false},
      {"BEGIN { w = 9007199254740993; t = w + 0; print t }", "", "t", false},
  };
  for (const auto& c : kCases) {
    auto a = analysed(c.src, dlDorrik);
    EXPECT_EQ(a.res.scalarUnsafeMagnitude.contains(fnVarKey(c.fn, c.name)), c.unsafe) << c.src;
  }
}

// Integer arithmetic over a declared integer, stored whole into an untyped
// binding, is of unsafe magnitude: it keeps its int64 only boxed. Compound
// stores, divisions and arithmetic with an untyped operand compute in
// doubles and leave the target alone.
TEST(BindingRules, DeclaredIntArithmeticIsUnsafeMagnitude) {
  // The declared type decides, not the value: a * a is only 9 here but still marks t, because a
  // could hold any int64. The mark then follows the plain copy "u = t". Literals alone, as in 3 *
  // 4, do not mark, since 12 is known to be small. A let is recorded under its hidden name, so the
  // row for c has to spell that name.
  const struct {
    const char* src;
    const char* fn;
    const char* name;
    bool unsafe;
  } kCases[] = {
      {"BEGIN { let a: int = 3; t = a * a; print t }", "", "t", true},
      {"BEGIN { let a: int = 3; t = a % 10; print t }", "", "t", true},
      {"BEGIN { let a: int = 3; t = -a; u = t; print u }", "", "u", true},
      {"BEGIN { g: i32 = 3; t = (g > 1 ? g * 2 : 7); print t }", "", "t", true},
      {"function f(): int { return 5 } BEGIN { c = f() + 1; print c }", "", "c", true},
      {"function f(n: int,  y) { y = n * 4; return y } BEGIN { print f(2) }", "f", "y", true},
      {"BEGIN { let a: int = 3; let c = a * 2; print c }", "", "__ombrix_let_c_2", true},
      {"BEGIN { let a: int = 3; t = 0; t += a * a; print t }", "", "t", false},
      {"BEGIN { let a: int = 3; t = a / 2; print t }", "", "t", false},
      {"BEGIN { let a: int = 3; x = 2; t = a * x; print t }", "", "t", false},
      {"BEGIN { t = 3 * 4; print t }", "", "t", false},
  };
  for (const auto& c : kCases) {
    auto a = analysed(c.src, dlDorrik);
    EXPECT_EQ(a.res.scalarUnsafeMagnitude.contains(fnVarKey(c.fn, c.name)), c.unsafe) << c.src;
  }
}

// A declared integer copied into an untyped variable or element may hold any
// int64: the copy stays boxed, and untyped arithmetic or a step on it is no
// native integer (a float or boxed), so it never takes the overflow error.
TEST(BindingRules, UntypedCopiesOfDeclaredInts) {
  const struct {
    const char* src;
    const char* name;
    bool unsafe;
    // False covers both a double and a boxed value. It is separate from the unsafe mark: "t = c +
    // 0" is neither marked nor a native integer.
    bool int64;
  } kCases[] = {
      {"BEGIN { let m: int = 5; c = m; print c }", "c", true, false},
      {"BEGIN { let m: int = 5; c = m; t = c + 0; print t }", "t", false, false},
      {"BEGIN { let m: int = 5; b[1] = m; t = b[1] - 1; print t }", "t", false, false},
      {"BEGIN { let m: int = 5; b[1] = m; t = b[1]; print t }", "t", true, false},
      {"BEGIN { let m: int = 5; b[1] = m; t = b[1]++; print t }", "t", false, false},
      {"function f(): int { return 5 } BEGIN { g[1] = f(); t = g[1] * 2; print t }", "t", false,
       false},
      {"BEGIN { let m: int = 5; b[1] = 7; t = b[1] + 1; print t, m }", "t", false, true},
      {"BEGIN { let m: int = 5; c = 7; t = c + 1; print t, m }", "t", false, true},
  };
  for (const auto& c : kCases) {
    auto a = analysed(c.src, dlDorrik);
    EXPECT_EQ(a.res.scalarUnsafeMagnitude.contains(fnVarKey("", c.name)), c.unsafe) << c.src;
    EXPECT_EQ(scalarReprOf(a.res, VarRef{"", c.name}) == rvInt64, c.int64) << c.src;
  }
}

TEST(BindingRules, BoundedCompoundAssignments) {
  // Applies the binding rules once with bounded integers on, without return types or copy
  // propagation, so each result comes from the statements in the source alone.
  auto bounded = [](const std::string& src, const std::string& name) {
    auto a = analysed(src);
    ScalarCtx ctx(a.res);
    ctx.boundedInt = true;
    ctx.noDefer = true;
    applyBindingRules(ctx, a.program.get());
    return ctx.tyOf(VarRef{"", name});
  };
  // Under bounded integers a type must hold however often the statement runs. Doubling can grow
  // without limit, so x becomes a float, while a literal step of 1 keeps it an integer.
  EXPECT_EQ(bounded("BEGIN { x = 1; x *= 2 }", "x"), tyFloat);
  EXPECT_EQ(bounded("BEGIN { x = 1; x += 1 }", "x"), tyInt);
  // The same operator as above, but a step of 2000000 is too large for the bound, and on the next
  // row the step is a variable whose size is not known.
  EXPECT_EQ(bounded("BEGIN { x = 1; x += 2000000 }", "x"), tyFloat);
  EXPECT_EQ(bounded("BEGIN { x = 1; y = 2; x += y }", "x"), tyFloat);
  // A remainder of a negative number may be negative zero, as in -3 % 3, which an integer cannot
  // represent.
  EXPECT_EQ(bounded("BEGIN { x = -4; x %= 3 }", "x"), tyFloat);
}

}  // namespace
}  // namespace ombrix
