// Which lambdas and functions are written async, and which calls of
// function values are awaited: a lambda waits when its own body does (not a
// lambda inside it), and once some function value waits every call of one
// may, so the frames that make one are async too.
#include <gtest/gtest.h>

#include <string>

#include "codegen/ts/generate_ts.hpp"
#include "frontend/analysis/analyzer.hpp"
#include "frontend/registry/analysis_record.hpp"

namespace ombrix {

NodeRef parseSourceRaising(std::string_view source, Dialect dialect, std::string_view baseDir,
                           bool testMode, std::string_view fileName, bool toolMode);

namespace {

// The module, or (program set) the part after the prelude.
std::string emit(const std::string& src, bool program = true) {
  NodeRef tree = parseSourceRaising(src, dlDorrik, ".", false, "", false);
  AnalysisResult analysis;
  analyze(tree.get(), dlDorrik, analysis);
  std::string text = generateTs(tree.get(), "node", "", analysis, {}, dlDorrik);
  if (!program) return text;
  const std::string preludeEnd = "RT.ARGV.set(\"0\", \"ombrix\");\n";
  size_t at = text.find(preludeEnd);
  return at == std::string::npos ? text : text.substr(at + preludeEnd.size());
}

size_t count(const std::string& text, const std::string& piece) {
  size_t n = 0;
  for (size_t p = text.find(piece); p != std::string::npos; p = text.find(piece, p + 1)) n++;
  return n;
}

struct Row {
  const char* program;
  size_t asyncLambdas, syncLambdas;
  // Whether the function g is written async.
  bool gAsync;
  size_t awaitedInvokes, plainInvokes;
};

TEST(TsLambda, AsyncLambdasAndAwaitedCalls) {
  initAnalyzer();
  const Row rows[] = {
      {"BEGIN { f = lambda() { return 1 }; print f.() }", 0, 1, false, 0, 1},
      {"BEGIN { f = lambda() { getline x; return x }; print f.() }", 1, 0, false, 1, 0},
      {"BEGIN { c = Channel(); f = lambda() { return recv(c) } }", 1, 0, false, 0, 0},
      // Defining a lambda that waits is no wait of the function's own.
      {"function g() { f = lambda() { getline x }; return 1 } BEGIN { g() }", 1, 0, false, 0, 0},
      {"function g(h) { return h.() } BEGIN { print g(lambda() { getline x; return x }) }", 1, 0,
       true, 1, 0},
      // A call through a name that is no function is a call of its value.
      {"function g(h) { return h(1) } BEGIN { print g(lambda(v) { getline x; return v x }) }", 1, 0,
       true, 1, 0},
      // Only the inner one waits; the outer one only makes it.
      {"BEGIN { o = lambda() { return lambda() { getline v; return v } }; print o.().() }", 1, 1,
       false, 2, 0},
      // Once a value may wait, a lambda that calls one may too.
      {"BEGIN { w = lambda() { getline x }; c = lambda(f) { return f.() }; c.(w) }", 2, 0, false, 2,
       0},
      {"function g() { getline x; return x } BEGIN { f = lambda() { return g() }; print f.() }", 1,
       0, true, 1, 0},
      // A waiting function taken as a value.
      {"function g() { getline x; return x } BEGIN { f = g; print f.() }", 0, 0, true, 1, 0},
      // The coroutine analysis finds that g may yield (it calls a value),
      // so g is async though no value here waits.
      {"function g(h) { return h.() } BEGIN { print g(lambda() { return 2 }) }", 0, 1, true, 0, 1},
      {"function g(n) { return n + 1 } BEGIN { print g(1) }", 0, 0, false, 0, 0},
  };
  for (const Row& r : rows) {
    std::string t = emit(r.program);
    SCOPED_TRACE(r.program);
    EXPECT_EQ(count(t, "rt_fn_async(async ("), r.asyncLambdas);
    EXPECT_EQ(count(t, "new RtFn((__a"), r.syncLambdas);
    EXPECT_EQ(count(t, "async function f_g("), r.gAsync ? 1u : 0u);
    EXPECT_EQ(count(t, "await rt_invoke("), r.awaitedInvokes);
    EXPECT_EQ(count(t, "rt_invoke(") - count(t, "await rt_invoke("), r.plainInvokes);
  }
}

// The built-ins that call the function they are given wait for it where a
// function value may wait, and the module carries their waiting forms only
// then.
TEST(TsLambda, CallingBuiltinsWaitOnlyWhenValuesMay) {
  initAnalyzer();
  std::string plain = emit("BEGIN { print map([1, 2], lambda(x) { return x * 2 }) }", false);
  EXPECT_EQ(count(plain, "(rt_map("), 1u);
  EXPECT_EQ(count(plain, "rt_map_async"), 0u);
  EXPECT_EQ(count(plain, "function rt_fn_async"), 0u);
  std::string waits = emit(
      "function g(xs) { return filter(xs, lambda(x) { return x > 1 }) }\n"
      "BEGIN { print map([1, 2], lambda(x) { getline d; return x d }); print g([1, 2]) }",
      false);
  EXPECT_EQ(count(waits, "await rt_map_async("), 1u);
  EXPECT_EQ(count(waits, "await rt_filter_async("), 1u);
  EXPECT_EQ(count(waits, "async function f_g("), 1u);
  EXPECT_EQ(count(waits, "export function rt_fn_async"), 1u);
}

}  // namespace
}  // namespace ombrix
