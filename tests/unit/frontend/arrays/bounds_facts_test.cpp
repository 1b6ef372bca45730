// The bounds prover through tables: linear-form arithmetic and its overflow
// edges, bounds of index expressions, byte arrays, and the certificates and
// loop caps the walk gives parsed programs, with the writes the walk must
// see (select blocks, getval, nested and conditional writes, calls,
// invocations, lambdas, continue) and the arrays a capped loop resizes.
#include "frontend/arrays/bounds_facts.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "frontend/analysis/analyzer.hpp"
#include "frontend/analysis/prepare.hpp"
#include "frontend/arrays/bounds_env.hpp"
#include "frontend/arrays/bounds_walk.hpp"
#include "frontend/arrays/byte_arrays.hpp"
#include "frontend/arrays/lin_form.hpp"
#include "frontend/registry/analysis_record.hpp"
#include "frontend/tree/ast_walk.hpp"
#include "frontend/tree/node.hpp"
#include "frontend/tree/node_ctors.hpp"

namespace ombrix {

// Tests the bounds prover in layers: linear-form arithmetic on hand-made values, bounds of parsed
// expressions under a hand-filled environment, and finally proveBounds and the two-pointer test on
// whole programs. Sources are parsed and prepared, and for proveBounds also analysed, before the
// facts are read. Those facts are keyed by node address, so the tree has to stay alive while they
// are queried. Results are rendered as short strings such as "0 <n | n", which lets table rows
// state them directly. Many rows expect "-" or "none", because withholding a fact that no longer
// holds matters as much as finding one.
NodeRef parseSourceRaising(std::string_view source, Dialect dialect, std::string_view baseDir,
                           bool testMode, std::string_view fileName, bool toolMode);

namespace {

// The empty function name makes this the key of a global. A parameter of the same name gets a
// different key and so a separate set of facts.
std::string key(const std::string& name) { return fnVarKey("", name); }

// Terms are given by plain name and turned into global keys, so form(3, {{"n", 1}}) stands for n+3
// with n a global.
LinForm form(int64_t c, std::unordered_map<std::string, int64_t> terms = {}) {
  std::unordered_map<std::string, int64_t> keyed;
  for (auto& [n, k] : terms) keyed.emplace(key(n), k);
  return LinForm{c, std::move(keyed)};
}

// "2n+m-3": terms by name, then the constant; "none" for no form.
std::string text(const LinForm& f) {
  std::vector<std::pair<std::string, int64_t>> ts;
  for (const auto& [k, c] : f.terms) {
    // Only the part after the separator is printed, so a parameter and a global of one name look
    // alike in the text. Tests that must tell them apart look at the keys.
    size_t p = k.find(kVarKeySep);
    ts.emplace_back(p == std::string::npos ? k : k.substr(p + 1), c);
  }
  // The terms come from an unordered map. Sorting by name makes the text stable, which is why n +
  // m - 2 * n reads "m-n".
  std::sort(ts.begin(), ts.end());
  std::string out;
  for (const auto& [n, c] : ts) {
    if (c < 0)
      out += "-";
    else if (!out.empty())
      out += "+";
    if (c != 1 && c != -1) out += std::to_string(c < 0 ? -c : c);
    out += n;
  }
  // A form without terms prints its constant even when that is 0. With terms present, a zero
  // constant is left out.
  if (ts.empty()) return std::to_string(f.c);
  if (f.c > 0) out += "+" + std::to_string(f.c);
  if (f.c < 0) out += std::to_string(f.c);
  return out;
}
std::string text(const OptLinForm& f) { return f ? text(*f) : "none"; }

// "lo <u1 <u2": the lower bound ("_" when none) and each upper; "-" for the
// empty bounds.
std::string text(bool hasLo, int64_t lo, const std::vector<LinForm>& uppers) {
  // A missing lower bound alone is not "-": with an upper bound n the text is "_ <n".
  if (!hasLo && uppers.empty()) return "-";
  std::string out = hasLo ? std::to_string(lo) : "_";
  for (const LinForm& u : uppers) out += " <" + text(u);
  return out;
}
std::string text(const VarBounds& b) { return text(b.hasLo, b.lo, b.uppers); }
std::string text(const IndexCert& c) {
  // nonNeg repeats what the lower bound already says, so each rendered certificate also checks
  // that the two agree.
  EXPECT_EQ(c.nonNeg, c.hasLo && c.lo >= 0);
  return text(c.hasLo, c.lo, c.uppers);
}

// Owns the prepared tree together with its analysis. Node pointers taken from program() are valid
// only as long as this object lives.
struct Prepared {
  PrepareResult prepared;
  AnalysisResult res;
  Node* program() { return prepared.program.get(); }
};

std::unique_ptr<Prepared> prepare(const std::string& src) {
  auto p = std::make_unique<Prepared>();
  NodeRef parsed = parseSourceRaising(src, dlDorrik, ".", false, "", false);
  prepareProgram(parsed.get(), dlDorrik, "", "", p->prepared);
  // Analysis runs on the prepared program rather than on the parsed tree, so the node addresses
  // seen later are those of the prepared one.
  analyze(p->program(), dlDorrik, p->res);
  return p;
}

// Nodes of the given kinds in source order.
std::vector<const Node*> nodesOf(const Node* root, std::initializer_list<NodeKind> kinds) {
  std::vector<const Node*> out;
  walkPreOrder(root, [&](const Node* n) {
    if (std::find(kinds.begin(), kinds.end(), n->kind()) != kinds.end()) out.push_back(n);
    return true;
  });
  // The sort is stable so that nodes sharing a position keep their pre-order, with an enclosing
  // node before the nodes inside it.
  std::stable_sort(out.begin(), out.end(), [](const Node* a, const Node* b) {
    return a->line != b->line ? a->line < b->line : a->col < b->col;
  });
  return out;
}

// The first assignment's value of "BEGIN { x = <expr> }".
struct Expr {
  // Keeps the tree alive for as long as e points into it.
  std::unique_ptr<Prepared> p;
  const Node* e = nullptr;
};
Expr exprOf(const std::string& src) {
  Expr x;
  x.p = prepare("BEGIN { x = " + src + " }");
  // Takes only the first assignment. Without one, e stays null, which the callers check before
  // using it.
  for (const Node* a : nodesOf(x.p->program(), {nkAssign})) {
    x.e = a->asgnValue().get();
    break;
  }
  return x;
}

class Bounds : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { initAnalyzer(); }
};

// ---- Record queries -------------------------------------------------------

TEST(BoundsQueries, CoverAndShift) {
  // An upper n+3 says that the index is below n+3. It covers a limit with the same terms and an
  // equal or larger constant: below n+3 implies below n+5, but not below n+2. Forms with other
  // terms cannot be compared, since nothing is known about n.
  std::vector<LinForm> uppers{form(3, {{"n", 1}})};
  EXPECT_TRUE(certsCover(uppers, form(3, {{"n", 1}})));
  EXPECT_TRUE(certsCover(uppers, form(5, {{"n", 1}})));
  EXPECT_FALSE(certsCover(uppers, form(2, {{"n", 1}})));
  EXPECT_FALSE(certsCover(uppers, form(3, {{"n", 2}})));
  EXPECT_FALSE(certsCover(uppers, form(3)));
  EXPECT_FALSE(certsCover({}, form(3)));
  EXPECT_FALSE(shiftLinForm(form(INT64_MAX), 1).has_value());
  EXPECT_EQ(shiftLinForm(form(INT64_MAX, {{"n", 1}}), -1), form(INT64_MAX - 1, {{"n", 1}}));
  BoundsFacts f;
  // An unknown node gets an empty certificate that proves nothing, so callers need no separate
  // lookup check.
  const IndexCert& none = f.certOf(nullptr);
  EXPECT_FALSE(none.nonNeg);
  EXPECT_FALSE(none.hasLo);
  EXPECT_TRUE(none.uppers.empty());
  EXPECT_FALSE(certsCover(none.uppers, form(0)));
  // For a loop with no record the cautious answer is that it may resize the array.
  EXPECT_TRUE(f.loopMayResize(nullptr, key("a")));
}

// ---- Linear forms ---------------------------------------------------------

TEST(LinForms, IntegerLiterals) {
  struct Case {
    double v;
    const char* text;
    std::optional<int64_t> want;
  };
  // The spelling counts as well as the value. "1e3" and "2.0" are whole numbers but are refused,
  // while the e in "0x1e" is a hex digit. With an empty spelling the value alone decides: -2^63
  // fits an int64 exactly, and 9223372036854774784 is the largest double below 2^63, which itself
  // no longer fits.
  const Case cases[] = {
      {10, "10", 10},
      {1000, "1e3", std::nullopt},
      {1000, "1E3", std::nullopt},
      {30, "0x1e", 30},
      {30, "0X1E", 30},
      {2, "2.0", std::nullopt},
      {2.5, "", std::nullopt},
      {9223372036854775808.0, "9223372036854775808", std::nullopt},
      {-9223372036854775808.0, "", INT64_MIN},
      {9223372036854774784.0, "", 9223372036854774784},
      {std::nan(""), "", std::nullopt},
  };
  for (const Case& c : cases) {
    NodeRef n = newNumber(c.v, c.text, 1, 1);
    EXPECT_EQ(intLiteralValue(n.get()), c.want) << c.text << " " << c.v;
  }
  EXPECT_EQ(intLiteralValue(newVar("n", 1, 1).get()), std::nullopt);
}

TEST_F(Bounds, LinFormOfExpressions) {
  struct Case {
    const char* src;
    const char* want;
  };
  // A product has a linear form only if one factor is constant, so (n + 1) * (m + 1) has none.
  // Terms that cancel disappear, which turns n - n into 0. NF and NR are refused even as plain
  // terms. In the overflow rows, n * 2^62 added to itself would need the coefficient 2^63.
  const Case cases[] = {
      {"2 * (n + 1)", "2n+2"},
      {"(n + 1) * 3", "3n+3"},
      {"(n + 1) * (m + 1)", "none"},
      {"-(n - 3)", "-n+3"},
      {"+n", "n"},
      {"n - n", "0"},
      {"n + m - 2 * n", "m-n"},
      {"NF + 1", "none"},
      {"NR + 1", "none"},
      {"!n", "none"},
      {"n / 2", "none"},
      {"1e3", "none"},
      {"n + 0.5", "none"},
      // overflow yields no form, never a wrapped one
      {"9223372036854774784 + 9223372036854774784", "none"},
      {"4611686018427387904 * n * 2", "none"},
      {"n * 4611686018427387904 + n * 4611686018427387904", "none"},
      {"-9223372036854775807 - 2", "none"},
  };
  for (const Case& c : cases) {
    Expr x = exprOf(c.src);
    ASSERT_NE(x.e, nullptr) << c.src;
    EXPECT_EQ(text(linFormOf(x.e, ScopeCtx{})), c.want) << c.src;
  }
  Expr x = exprOf("i + n");
  // An excluded variable rejects the whole form instead of being dropped from it, since i alone
  // would be a wrong value for i + n.
  EXPECT_EQ(text(linFormExcluding(x.e, ScopeCtx{}, {key("n")})), "none");
  EXPECT_EQ(text(linFormExcluding(x.e, ScopeCtx{}, {})), "i+n");
  // A parameter's term is keyed by its function.
  ScopeCtx fsc;
  fsc.funcName = "f";
  fsc.params = {"n"};
  OptLinForm f = linFormOf(x.e, fsc);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->terms.count(fnVarKey("f", "n")), 1u);
  // i is not among f's parameters, so it keeps its global key inside f too.
  EXPECT_EQ(f->terms.count(key("i")), 1u);
}

TEST(LinForms, ArithmeticAndOverflow) {
  const int64_t mx = INT64_MAX, mn = INT64_MIN;
  struct Case {
    const char* what;
    OptLinForm got;
    std::string want;
  };
  // The rows sit on both sides of the int64 edges, for the constant and for the coefficients.
  // (2^62-1) * 2 is 2^63-2 and fits, while 2^62 * 2 is one past the maximum. Negating INT64_MIN
  // has no result. A refusal does not prove that the product is out of range: -2^62 * 2 equals
  // INT64_MIN and still gives none.
  const Case cases[] = {
      {"(n+1) + (-n)", addLinForm(form(1, {{"n", 1}}), form(0, {{"n", -1}})), "1"},
      {"max + 1", addLinForm(form(mx), form(1)), "none"},
      {"min + -1", addLinForm(form(mn), form(-1)), "none"},
      {"max n + n", addLinForm(form(0, {{"n", mx}}), form(0, {{"n", 1}})), "none"},
      {"min n - n", subLinForm(form(0, {{"n", mn}}), form(0, {{"n", 1}})), "none"},
      {"0 - min", subLinForm(form(0), form(mn)), "none"},
      {"0 - (min n)", subLinForm(form(0), form(0, {{"n", mn}})), "none"},
      {"n - n", subLinForm(form(0, {{"n", 1}}), form(0, {{"n", 1}})), "0"},
      {"neg min", negLinForm(form(mn)), "none"},
      {"neg (min n)", negLinForm(form(0, {{"n", mn}})), "none"},
      {"neg (3 - n)", negLinForm(form(3, {{"n", -1}})), "n-3"},
      {"1 * min", scaleLinForm(form(1), mn), std::to_string(mn)},
      {"-1 * min", scaleLinForm(form(-1), mn), "none"},
      {"min * 1", scaleLinForm(form(mn), 1), std::to_string(mn)},
      {"min * 0", scaleLinForm(form(mn, {{"n", 5}}), 0), "0"},
      {"2^62 * 2", scaleLinForm(form(4611686018427387904), 2), "none"},
      {"(2^62-1) * 2", scaleLinForm(form(4611686018427387903), 2), "9223372036854775806"},
      {"-2^62 * 2", scaleLinForm(form(-4611686018427387904), 2), "none"},
      {"(2^62 n) * 2", scaleLinForm(form(1, {{"n", 4611686018427387904}}), 2), "none"},
      {"(n+1) * -3", scaleLinForm(form(1, {{"n", 1}}), -3), "-3n-3"},
      {"shift max 1", shiftLinForm(form(mx), 1), "none"},
      {"shift min -1", shiftLinForm(form(mn), -1), "none"},
  };
  for (const Case& c : cases) EXPECT_EQ(text(c.got), c.want) << c.what;
  // INT64_MAX / 2 is 2^62-1, the largest constant that can be doubled; the next one gives 2^63. On
  // the negative side INT64_MIN / 2 is the last that passes.
  EXPECT_TRUE(linFormScalable(form(mx / 2), 2));
  EXPECT_FALSE(linFormScalable(form(mx / 2 + 1), 2));
  EXPECT_TRUE(linFormScalable(form(mn / 2), 2));
  EXPECT_FALSE(linFormScalable(form(mn / 2 - 1), 2));
  EXPECT_FALSE(linFormScalable(form(0, {{"n", mn}}), 2));
  EXPECT_TRUE(linFormEqual(form(1, {{"n", 2}}), form(1, {{"n", 2}})));
  EXPECT_FALSE(linFormEqual(form(1, {{"n", 2}}), form(1, {{"n", 2}, {"m", 1}})));
  EXPECT_FALSE(linFormEqual(form(1, {{"n", 2}}), form(2, {{"n", 2}})));
  EXPECT_EQ(termKeys(form(0, {{"n", 1}})), std::vector<std::string>{key("n")});
}

// ---- Bounds of index expressions ------------------------------------------

TEST_F(Bounds, BoundsOfIndexExpressions) {
  BoundsEnv env;
  // i lies in 0 <= i < n. big has only a lower bound, 2^62, chosen so that doubling it overflows.
  // Names not entered here, such as j, are unknown.
  env[key("i")] = VarBounds{true, 0, {form(0, {{"n", 1}})}};
  env[key("big")] = VarBounds{true, INT64_MAX / 2 + 1, {}};
  struct Case {
    const char* src;
    const char* want;
  };
  // Uppers are exclusive, so the literal 5 reads "5 <6". Adding a constant shifts both sides, and
  // a positive factor scales both: i < n gives 2i < 2n. Factors of 0 and -1, negation and
  // subtracting i from a constant give no bounds at all. A sum needs bounds for both operands, so
  // i + i works and i + j does not.
  const Case cases[] = {
      {"5", "5 <6"},       {"9223372036854774784", "9223372036854774784 <9223372036854774785"},
      {"1.5", "-"},        {"i", "0 <n"},
      {"j", "-"},          {"i + 1", "1 <n+1"},
      {"1 + i", "1 <n+1"}, {"i - 1", "-1 <n-1"},
      {"1 - i", "-"},      {"2 * i", "0 <2n"},
      {"i * 2", "0 <2n"},  {"i * 0", "-"},
      {"i * -1", "-"},     {"i + i", "0 <2n"},
      {"i + j", "-"},      {"i / 2", "-"},
      {"-i", "-"},         {"i - (-9223372036854775808)", "-"},
      {"i + 1.5", "-"},    {"NF", "-"},
      {"NF * 2", "-"},     {"big * 2", "-"},
      {"big + big", "-"},  {"(i + 1) + 2", "3 <n+3"},
  };
  for (const Case& c : cases) {
    Expr x = exprOf(c.src);
    ASSERT_NE(x.e, nullptr) << c.src;
    EXPECT_EQ(text(boundsOf(x.e, ScopeCtx{}, env)), c.want) << c.src;
  }
  // Each level's overflow drops its bound, even where a later one would
  // bring it back in range.
  env[key("top")] = VarBounds{true, INT64_MAX - 1, {}};
  Expr back = exprOf("top + 2 - 2");
  EXPECT_EQ(text(boundsOf(back.e, ScopeCtx{}, env)), "-");
  // A long chain of shifts costs no native stack.
  NodeRef chain = newVar("i", 1, 1);
  // Each level adds 1 to both bounds, so 0 <= i < n becomes 200000 and n+200000.
  for (int k = 0; k < 200000; ++k) chain = newBinary(boAdd, chain, newNumber(1, "1", 1, 1));
  EXPECT_EQ(text(boundsOf(chain.get(), ScopeCtx{}, env)), "200000 <n+200000");
  // A coercion is seen through.
  Expr x = exprOf("i + 1");
  NodeRef co = newNode(nkCoerce);
  // The coercion points at a node of x's tree, so x has to stay alive until the check is done.
  co->coerceExpr() = NodeRef(const_cast<Node*>(x.e));
  EXPECT_EQ(text(certOf(co.get(), ScopeCtx{}, env)), "1 <n+1");
}

TEST(BoundsMeet, MeetAndJoin) {
  VarBounds a{true, 0, {form(0, {{"n", 1}}), form(10)}};
  VarBounds b{true, 2, {form(10)}};
  // The meet keeps what holds on both sides: the smaller lower bound, 0, and the one upper that
  // both share, 10. The upper n is known only to a and is dropped.
  EXPECT_EQ(text(meetBounds(a, b)), "0 <10");
  // One side has only a lower bound and the other only an upper, so nothing is common to both.
  EXPECT_EQ(text(meetBounds(VarBounds{true, 0, {}}, VarBounds{false, 0, {form(0, {{"n", 1}})}})),
            "-");
  // The repeated upper on the left comes out once.
  EXPECT_EQ(
      text(meetBounds(VarBounds{false, 0, {form(1), form(1)}}, VarBounds{false, 0, {form(1)}})),
      "_ <1");
  BoundsEnv l{{key("i"), a}, {key("j"), b}};
  BoundsEnv r{{key("i"), b}, {key("k"), b}};
  BoundsEnv j = joinBoundsEnvs(l, r);
  // Only i is known on both sides. A variable missing from an environment is unknown there, so j
  // and k do not survive the join.
  ASSERT_EQ(j.size(), 1u);
  EXPECT_EQ(text(j[key("i")]), "0 <10");
}

// ---- Byte arrays -----------------------------------------------------------

// The byte arrays of a program in which every array listed in ints has
// integer elements; names sorted, "f:p" for a parameter p of f.
std::string byteArrays(const std::string& src, std::vector<std::string> ints) {
  auto p = prepare(src);
  // Only the element types the case names: what inference found is dropped.
  p->res.arrayElemRepr = {};
  for (const std::string& n : ints) {
    size_t c = n.find(':');
    // "f:a" names parameter a of f, while a name without a colon is a global.
    std::string k = c == std::string::npos ? key(n) : fnVarKey(n.substr(0, c), n.substr(c + 1));
    p->res.arrayElemRepr.put(k, rvInt64);
  }
  std::vector<std::string> out;
  for (const std::string& k : collectByteArrays(p->program(), p->res)) {
    size_t s = k.find(kVarKeySep);
    // A global's key starts with the separator, since its function part is empty. In other keys
    // the separator is shown as a colon.
    out.push_back(s == 0 ? k.substr(1) : k.substr(0, s) + ":" + k.substr(s + 1));
  }
  std::sort(out.begin(), out.end());
  std::string joined;
  for (const std::string& o : out) joined += (joined.empty() ? "" : ",") + o;
  return joined;
}

TEST_F(Bounds, ByteArrays) {
  struct Case {
    const char* src;
    const char* want;
  };
  // An array qualifies only if each value stored in it is known to lie in 0..255: integer literals
  // in that range, comparisons, negations, and conditionals whose branches both qualify. One store
  // of 256 is enough to lose it. Updates such as += 1 or ++ could pass 255, and 5.0 is refused for
  // its spelling. An array that is only read is not reported.
  const Case cases[] = {
      {"BEGIN { a[i] = 255 }", "a"},
      {"BEGIN { a[i] = 255; a[j] = 256 }", ""},
      {"BEGIN { a[i] = -1 }", ""},
      {"BEGIN { a[i] = (x > y); a[j] = !x; a[k] = +7; a[m] = flag ? 1 : 0 }", "a"},
      {"BEGIN { a[i] = flag ? 1 : 300 }", ""},
      {"BEGIN { a[i] = 5.0 }", ""},
      {"BEGIN { a[i] = 1; a[i] += 1 }", ""},
      {"BEGIN { a[i] = 1; a[i]++ }", ""},
      {"BEGIN { a[i] = 1; getline a[i] }", ""},
      {"BEGIN { x = a[1] }", ""},
      // a parameter and a global of one name are two arrays
      {"function f(a) { a[1] = 300 } BEGIN { a[1] = 1 }", "a"},
      {"function f(a) { a[1] = 3 } BEGIN { b[1] = 1; f(b) }", "b,f:a"},
      // the runtime stores strings through these, which the literal
      // collection does not count as element writes
      {"BEGIN { a[i] = 1; sub(/1/, \"x\", a[i]) }", ""},
      {"BEGIN { a[i] = 1; split(\"x y\", a) }", ""},
      // a function storing 300 through its parameter reaches the caller's
      // array, and the reverse
      {"function f(p) { p[1] = 300 } BEGIN { b[1] = 1; f(b) }", ""},
      {"function f(p) { p[1] = 3 } BEGIN { b[1] = 300; f(b) }", ""},
      // an element handed to a call is stored to only through inout or alias
      {"function f(x) { return x } BEGIN { a[1] = 3; y = f(a[1]) }", "a"},
      {"function f(inout x) { x = 300 } BEGIN { a[1] = 3; f(a[1]) }", ""},
      {"BEGIN { a[1] = 3; n = split(a[1], parts) }", "a"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(byteArrays(c.src, {"a", "f:a", "f:p", "b"}), c.want) << c.src;
  // b stores just a 1, but it was not given integer elements, so it is left out.
  EXPECT_EQ(byteArrays("BEGIN { b[i] = 1 }", {"a"}), "");
  auto p = prepare("BEGIN { a[i] = 7 }");
  p->res.arrayElemRepr.put(key("a"), rvInt64);
  // The last argument of proveBounds turns the byte-array collection on. With false the set stays
  // empty, even for an array that qualifies.
  EXPECT_TRUE(proveBounds(p->program(), p->res, false)->u8Arrays.empty());
  EXPECT_EQ(proveBounds(p->program(), p->res, true)->u8Arrays.count(key("a")), 1u);
}

// ---- The walk --------------------------------------------------------------

// Each one-index subscript's certificate in source order ("x" for a
// subscript with no entry), then "|" and each loop's cap ("-" when none).
std::string walkOf(const std::string& src) {
  auto p = prepare(src);
  Ref<BoundsFacts> facts = proveBounds(p->program(), p->res, false);
  std::string out;
  for (const Node* s : nodesOf(p->program(), {nkIndex})) {
    if (!out.empty()) out += ", ";
    // "x" means that the subscript has no entry at all, "-" that it has one without bounds.
    out += facts->certs.count(s) ? text(facts->certOf(s)) : "x";
  }
  out += " |";
  for (const Node* l : nodesOf(p->program(), {nkWhile, nkDoWhile, nkForC})) {
    // A loop without a cap is absent from the map. The text for a plain counting loop is "0 <n |
    // n": the subscript's bounds, then the cap.
    auto it = facts->loopCap.find(l);
    out += " " + (it == facts->loopCap.end() ? std::string("-") : text(it->second));
  }
  return out;
}

struct WalkCase {
  const char* src;
  const char* want;
};

void runWalkCases(const WalkCase* begin, const WalkCase* end) {
  for (const WalkCase* c = begin; c != end; ++c) {
    std::string got;
    // An exception becomes the result of its own row, so that the remaining rows still run and the
    // message appears in the failure.
    try {
      got = walkOf(c->src);
    } catch (const std::exception& e) {
      got = std::string("error: ") + e.what();
    }
    EXPECT_EQ(got, c->want) << c->src;
  }
}

TEST_F(Bounds, StraightLineFacts) {
  // i++ keeps only the raised lower bound, giving "1", whereas i = i + 1 is evaluated as an
  // expression and gives "1 <2". Where two paths meet, only common facts stay: i = 0 or i = 1
  // leaves the lower bound 0 and no upper. Uppers need not be tight: with i below 3, i * 3 is
  // bounded by 9 although it is exactly 6. A let with an initialiser gives no fact, but a later
  // assignment does. Facts from BEGIN do not reach END.
  const WalkCase cases[] = {
      {"BEGIN { i = 0; print a[i] }", "0 <1 |"},
      {"BEGIN { i = 0; i++; print a[i] }", "1 |"},
      {"BEGIN { i = 5; i--; print a[i] }", "- |"},
      {"BEGIN { i = 0; i += 2; print a[i] }", "2 |"},
      {"BEGIN { i = 0; i += -1; print a[i] }", "- |"},
      {"BEGIN { i = 0; i -= 1; print a[i] }", "- |"},
      {"BEGIN { i = 0; i = i + 1; print a[i] }", "1 <2 |"},
      {"BEGIN { i = 1; a[i] = 2; a[i + 2] = 3; a[i - 1] = 4 }", "1 <2, 3 <4, 0 <1 |"},
      {"BEGIN { if (flag) i = 0; else i = 1; print a[i] }", "0 |"},
      {"BEGIN { if (flag) i = 0; print a[i] }", "- |"},
      {"BEGIN { i = 1; if (x) i = 5; a[i] = 1 }", "1 |"},
      {"BEGIN { i = 0; getline i; print a[i] }", "- |"},
      {"BEGIN { i = 0; sub(/x/, s, i); print a[i] }", "- |"},
      {"BEGIN { i = 0; print a[a[i]] }", "-, 0 <1 |"},
      {"BEGIN { i = 0; print a[b[i], j] }", "x, 0 <1 |"},
      {"BEGIN { i = 0 } END { print a[i] }", "- |"},
      {"BEGIN { let k = 0; print a[k]; k = 0; print a[k] }", "-, 0 <1 |"},
      {"function f(n, i) { i = 0; return a[i] } BEGIN { print a[i] }", "0 <1, - |"},
      {"BEGIN { i = 2; j = i * 3; print a[j] }", "6 <9 |"},
      {"BEGIN { i = 0; NF = 3; print a[NF] }", "- |"},
  };
  runWalkCases(std::begin(cases), std::end(cases));
}

// Writes the literal walk does not see; each of these was certified from
// facts that no longer held.
TEST_F(Bounds, HiddenWritesEndFacts) {
  // A write nested in a statement ends the facts for that whole statement, so even the subscript
  // in a[i++] has no bounds. A call removes facts about what its callees may write: f writing j
  // leaves i alone, and a write to an ordinary scalar parameter stays in the callee. An inout
  // parameter may refer to a global, so after h() writes the global g nothing is known about p,
  // while a callee that writes nothing keeps p's facts. Mutual recursion between callees is
  // followed too.
  const WalkCase cases[] = {
      // a write nested in a subscript, a condition or an argument
      {"BEGIN { i = 0; a[i++] = 1; print a[i] }", "-, - |"},
      {"BEGIN { i = 0; if ((i = 7) > 0) print a[i] }", "- |"},
      {"BEGIN { i = 0; print a[i], (i = -1) }", "- |"},
      {"BEGIN { i = 0; x = length(i = -1); print a[i] }", "- |"},
      {"BEGIN { i = 0; x = a[i] + (i = -1) }", "- |"},
      {"BEGIN { i = 0; while ((getline i) > 0) print a[i] }", "- | -"},
      {"BEGIN { i = 0; if (x) { getline i }; print a[i] }", "- |"},
      // getval and select binds and select blocks
      {"BEGIN { i = 0; r = getval(i, 0, 3); print a[i] }", "- |"},
      {"BEGIN { i = 0; select { default: { i = -1 } }; print a[i] }", "- |"},
      {"BEGIN { i = 0; c = chan(1); select { recv(c) as i: { print a[i] } }; print a[i] }",
       "-, - |"},
      // user calls writing globals or inout arguments, closure invocations
      {"function f() { i = -1 } BEGIN { i = 0; f(); print a[i] }", "- |"},
      {"function f(inout x) { x = -1 } function g(j) { j = 0; f(j); return a[j] }", "- |"},
      {"function f(x) { x = -1 } function g(j) { j = 0; f(j); return a[j] }", "0 <1 |"},
      {"function f(x) { __intent(x, \"inout\"); x = -1 } "
       "function g(j) { j = 0; f(j); return a[j] }",
       "- |"},
      {"function f(inout x) { x = -1 } function h() { g = -1 } "
       "function k(inout p) { p = 0; h(); return a[p] }",
       "- |"},
      {"function f() { i = -1 } BEGIN { i = 0; g = lambda() { f() }; g.(); print a[i] }", "- |"},
      {"function f() { j = -1 } BEGIN { i = 0; f(); print a[i] }", "0 <1 |"},
      {"function f() { g() } function g() { f(); i = -1 } BEGIN { i = 0; f(); print a[i] }", "- |"},
      {"function f(k) { let j = 0; if (k > 0) f(k - 1); return a[j] }", "- |"},
      {"function h() { return 1 } function k(inout p) { p = 0; h(); return a[p] }", "0 <1 |"},
      // a lambda body runs under none of the facts where it stands
      {"BEGIN { i = 0; g = lambda(i) { return a[i] }; print g.(-1) }", "- |"},
      {"BEGIN { g = lambda() { j = 0; return a[j] } }", "0 <1 |"},
  };
  runWalkCases(std::begin(cases), std::end(cases));
}

TEST_F(Bounds, LoopCaps) {
  // A cap is a limit that the counter stays below whenever the condition has passed, so i <= n
  // gives n+1. It needs a limit that the loop does not change and a counter that never steps down.
  // With n-- in the body the upper and the cap go but the lower bound stays. With i-- as the step
  // the condition still gives i < n inside the body, yet no cap.
  const WalkCase cases[] = {
      {"BEGIN { for (i = 0; i < n; i++) print a[i] }", "0 <n | n"},
      {"BEGIN { for (i = 0; i <= n; i++) print a[i] }", "0 <n+1 | n+1"},
      {"BEGIN { for (i = 0; i < n - 1; i++) print a[i] }", "0 <n-1 | n-1"},
      {"BEGIN { for (i = 0; i < n; i++) { print a[i + 1]; print a[2 * i] } }", "1 <n+1, 0 <2n | n"},
      {"BEGIN { for (i = 0; i < n; i++) { print a[i]; n-- } }", "0 | -"},
      {"BEGIN { for (i = 0; i < n; i++) { print a[i]; getline n } }", "0 | -"},
      {"BEGIN { for (i = 0; i < n; i++) { print a[i]; sub(/x/, s, n) } }", "0 | -"},
      {"BEGIN { for (i = 0; i < n; i += 2) print a[i] }", "0 <n | n"},
      {"BEGIN { s = 1; for (i = 0; i < n; i += s) print a[i] }", "0 <n | n"},
      {"BEGIN { s = 1; for (i = 0; i < n; i += s) { print a[i]; s = -1 } }", "_ <n | -"},
      {"BEGIN { for (i = 0; i < n; i--) print a[i] }", "_ <n | -"},
      {"BEGIN { for (i = 0; i < n; i++) { i -= 1; print a[i] } }", "- | -"},
      {"BEGIN { i = 0; while (i < n) { print a[i]; i++; print a[i] } }", "0 <n, 1 | n"},
      {"BEGIN { i = 0; while (i < n && a[i] != x) i++ }", "- | -"},
      {"BEGIN { i = 0; do { print a[i]; i++ } while (i < n) }", "- | -"},
      {"BEGIN { for (let i = 0; i < n; i++) print a[i] }", "_ <n | n"},
      {"BEGIN { let k = 0; k = 1; while (c < 3) { print a[k]; k = 2; c++ } }", "- | 3"},
      {"BEGIN { i = 0; j = 1; for (; j < 9; j++) i = 5; print a[i], a[j] }", "-, - | 9"},
      {"BEGIN { i = 0; j = 1; while (i < 3) i++; print a[j], a[i] }", "1 <2, - | 3"},
      {"BEGIN { for (i = 0; i < n; i++) for (j = i; j < n; j++) print a[j], a[i] }",
       "0 <n, 0 <n | n n"},
      {"BEGIN { i = 0; while (i < NR) { print a[i]; i++ } }", "0 | -"},
      // a user call writes what its callee writes, directly or through its
      // own callees; a closure invocation may write any global
      {"function f(x) { return x } BEGIN { for (i = 0; i < n; i++) a[i] = f(i) }", "0 <n | n"},
      {"function h() { n = 0 } function f(x) { h(); return x } "
       "BEGIN { for (i = 0; i < n; i++) a[i] = f(i) }",
       "0 | -"},
      {"function h() { i = 0 } function f(x) { h(); return x } "
       "BEGIN { for (i = 0; i < n; i++) a[i] = f(i) }",
       "- | -"},
      {"BEGIN { for (i = 0; i < n; i++) a[i] = g.(i) }", "- | -"},
      {"function f(x) { return x } function g(n, i) { for (i = 0; i < n; i++) a[i] = f(i) }",
       "0 <n | n"},
      {"function f(inout x) { x = 0 } function g(n, i) { for (i = 0; i < n; i++) f(n) }", " | -"},
      // a continue reaches the step with the facts of its own point
      {"BEGIN { for (i = 0; i < 9; i += a[j]) { j = 0; if (x) { j = -1; continue }; j = 0 } }",
       "- | -"},
      {"BEGIN { for (i = 0; i < 9; i += a[j]) { j = 0; if (x) { j = -1 }; j = 0 } }", "0 <1 | -"},
  };
  // Among the rows run here, a do-while gets no cap because its body runs before the first test,
  // and a condition joined with && gets none either. After a loop, variables it wrote lose their
  // facts while untouched ones keep them, as a[j] and a[i] show in the "1 <2, - | 3" row.
  runWalkCases(std::begin(cases), std::end(cases));
}

// The loop facts after a loop: nothing learnt in the body leaks out.
TEST_F(Bounds, AfterLoops) {
  // A variable written in the loop is forgotten, not merged: k is 2 before the loop and 5 in it,
  // yet not even the lower bound 2 remains. The variable of a for-in takes keys, so an earlier x =
  // 0 says nothing inside the body.
  const WalkCase cases[] = {
      {"BEGIN { i = 0; k = 2; for (j = 0; j < 3; j++) i = 9; print a[i], a[k] }", "-, 2 <3 | 3"},
      {"BEGIN { k = 2; for (x in b) { k = 5 }; print a[k] }", "- |"},
      {"BEGIN { k = 2; for (x in b) { print a[k] }; print a[k] }", "2 <3, 2 <3 |"},
      {"BEGIN { x = 0; for (x in b) { print a[x] } }", "- |"},
  };
  runWalkCases(std::begin(cases), std::end(cases));
}

// One length check before a capped loop stands only for arrays the loop
// does not shrink or replace.
TEST_F(Bounds, LoopResizes) {
  struct Case {
    const char* body;
    const char* resized;  // of a, b: those the loop may resize
  };
  // Deleting an element, deleting or splitting into an array and reading a line into an element
  // all count as resizing that array only. A call of a user function counts against both arrays,
  // even though f has an empty body. The built-in length does not.
  const Case cases[] = {
      {"x = a[i] + b[i]", ""},         {"x = a[i]; delete b[i]", "b"},
      {"x = a[i]; delete b", "b"},     {"x = a[i]; m = split(s, b)", "b"},
      {"x = a[i]; getline b[i]", "b"}, {"x = a[i]; f()", "a,b"},
      {"x = length(a) + b[i]", ""},
  };
  for (const Case& c : cases) {
    std::string src =
        std::string("function f() { } BEGIN { for (i = 0; i < n; i++) { ") + c.body + " } }";
    auto p = prepare(src);
    Ref<BoundsFacts> facts = proveBounds(p->program(), p->res, false);
    std::vector<const Node*> loops = nodesOf(p->program(), {nkForC});
    ASSERT_EQ(loops.size(), 1u);
    std::string got;
    // The fixed order a, b makes the text comparable with the table.
    for (const char* arr : {"a", "b"})
      if (facts->loopMayResize(loops[0], key(arr)))
        got += std::string(got.empty() ? "" : ",") + arr;
    EXPECT_EQ(got, c.resized) << c.body;
  }
}

// The two-pointer facts the walk records: none where a global may change
// beside the loop (hatched code) and none across a call; a recorded loop
// also says which arrays it may resize.
TEST_F(Bounds, TwoPointerFacts) {
  const char* loop = "while (lo < hi) { t = a[lo]; a[lo] = a[hi]; a[hi] = t; lo++; hi-- }";
  struct Case {
    std::string src;
    const char* want;
  };
  // Without the hatch the loop is recorded for globals and parameters alike. With a thread
  // running, the global lo and hi may change beside the loop and the fact is withheld. The same
  // names as parameters of g belong to that call alone, so the fact stays.
  const Case cases[] = {
      {std::string("BEGIN { lo = 0; hi = 9; ") + loop + " }", "lo,hi"},
      {std::string("function f(a, lo, hi) { ") + loop + " }", "lo,hi"},
      {std::string("function Echo() { } BEGIN { h = hatch thread Echo; lo = 0; hi = 9; ") + loop +
           " }",
       ""},
      {std::string("function Echo() { } function g(a, lo, hi) { h = hatch thread Echo; ") + loop +
           " }",
       "lo,hi"},
  };
  for (const Case& c : cases) {
    auto p = prepare(c.src);
    Ref<BoundsFacts> facts = proveBounds(p->program(), p->res, false);
    std::vector<const Node*> loops = nodesOf(p->program(), {nkWhile});
    ASSERT_EQ(loops.size(), 1u) << c.src;
    auto it = facts->twoPtr.find(loops[0]);
    std::string got = it == facts->twoPtr.end() ? "" : it->second.loVar + "," + it->second.hiVar;
    EXPECT_EQ(got, c.want) << c.src;
    if (!got.empty()) {
      // Swapping elements stores into a but does not count as resizing it.
      EXPECT_FALSE(facts->loopMayResize(loops[0], key("a")));
    }
  }
  auto p = prepare("BEGIN { lo = 0; hi = 9; while (lo < hi) { delete a[lo]; lo++; hi-- } }");
  Ref<BoundsFacts> facts = proveBounds(p->program(), p->res, false);
  std::vector<const Node*> loops = nodesOf(p->program(), {nkWhile});
  // Deleting an element leaves the shape of the loop intact, so the fact is still recorded. The
  // resize answer has to be asked separately before a length check made ahead of the loop is
  // relied on.
  ASSERT_EQ(facts->twoPtr.count(loops[0]), 1u);
  EXPECT_TRUE(facts->loopMayResize(loops[0], key("a")));
}

}  // namespace
}  // namespace ombrix

namespace ombrix {
namespace {

// The two-pointer verdict of the first while loop of the program: "lo,hi"
// or "" when the loop has not the shape.
std::string twoPtrOf(const std::string& src) {
  NodeRef p = parseSourceRaising(src, dlDorrik, ".", false, "", false);
  PrepareResult prepared;
  prepareProgram(p.get(), dlDorrik, "", "", prepared);
  std::vector<const Node*> work{prepared.program.get()};
  while (!work.empty()) {
    const Node* n = work.back();
    work.pop_back();
    // Optional children may be null and are skipped.
    if (!n) continue;
    if (n->kind() == nkWhile) {
      // The verdict depends only on the condition and the body. The values that lo and hi have
      // before the loop play no part.
      auto tp = twoPointerOf(n->whCond().get(), n->whBody().get());
      return tp ? tp->loVar + "," + tp->hiVar : "";
    }
    // A parent is visited before its children, so a row with a while inside its while is judged by
    // the outer loop.
    forEachChild(n, [&work](const Node* c) { work.push_back(c); });
  }
  return "no loop";
}

TEST(TwoPointer, Shapes) {
  struct Case {
    const char* body;
    const char* want;
  };
  // The shape needs a strict < between two different variables, with lo going up by exactly 1 and
  // hi down by exactly 1, written as ++ and -- or as += 1 and -= 1. hi = hi - 1 is not recognised.
  // An if may step lo in one branch and hi in the other, so that each pass moves one of them. A
  // further write to either variable, a nested loop around a step, or a call, even of length,
  // rejects the loop.
  const Case cases[] = {
      {"while (lo < hi) { t = a[lo]; a[lo] = a[hi]; a[hi] = t; lo++; hi-- }", "lo,hi"},
      {"while (lo < hi) { lo += 1; hi -= 1 }", "lo,hi"},
      {"while (lo < hi) { if (a[lo] > 0) lo++; else hi-- ; }", "lo,hi"},
      {"while (lo < hi) { lo += 2; hi-- }", ""},
      {"while (lo <= hi) { lo++; hi-- }", ""},
      {"while (lo < hi) { if (c) lo++; else lo++; hi-- }", ""},
      {"while (lo < hi) { while (c) { lo++ }; hi-- }", ""},
      {"while (lo < hi) { n = length(a); lo++; hi-- }", ""},
      {"while (i < i) { i++ }", ""},
      {"while (lo < hi) { lo--; hi-- }", ""},
      {"while (lo < hi) { lo++; hi = hi - 1 }", ""},
      {"while (lo < hi) { lo++; hi--; getline lo }", ""},
      {"while (lo < hi) { let lo = 3; lo++; hi-- }", ""},
      // a closure invocation may write either (the literal shape test sees
      // no call here), and a step inside a lambda body is no step of the loop
      {"while (lo < hi) { lo++; hi--; f.(1) }", ""},
      {"while (lo < hi) { lo++; hi--; r = getval(lo) }", ""},
      {"while (lo < hi) { lo++; hi--; select { recv(c) as hi: { } } }", ""},
      {"while (lo < hi) { lo++; hi--; g = lambda() { lo++ } }", ""},
  };
  for (const Case& c : cases) {
    std::string src = std::string("BEGIN { lo = 0; hi = 9; ") + c.body + " }";
    std::string got;
    try {
      got = twoPtrOf(src);
    } catch (const std::exception& e) {
      // A source that does not parse shows up as a mismatch in its own row, since no expected text
      // starts with "parse: ".
      got = std::string("parse: ") + e.what();
    }
    EXPECT_EQ(got, c.want) << src;
  }
}

}  // namespace
}  // namespace ombrix
