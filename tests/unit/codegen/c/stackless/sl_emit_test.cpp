// The text the stackless back end writes: resume labels, continue labels,
// receive slots, the select epoch, state numbers around a hatch, C-safe
// names, frame sizes and the refusals that name a line.
#include <gtest/gtest.h>

#include <string>

#include "codegen/c/stackless/sl_lower.hpp"
#include "frontend/analysis/analyzer.hpp"
#include "frontend/analysis/yield_analysis.hpp"

namespace ombrix {

NodeRef parseSourceRaising(std::string_view source, Dialect dialect, std::string_view baseDir,
                           bool testMode, std::string_view fileName, bool toolMode);

namespace {

class SlEmit : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { initAnalyzer(); }

  std::string unit(const std::string& src) {
    program_ = parseSourceRaising(src, dlDorrik, ".", false, "", false);
    return generateStacklessC(program_.get(), analyzeYields(program_.get()));
  }
  // The refusal's message, "" when the program compiles.
  std::string refusal(const std::string& src) {
    try {
      unit(src);
    } catch (const StacklessError& e) {
      return e.what();
    }
    return "";
  }
  static bool has(const std::string& text, const std::string& piece) {
    return text.find(piece) != std::string::npos;
  }
  NodeRef program_;
};

TEST_F(SlEmit, UnitStartsWithTheRuntimeAndEndsWithMain) {
  std::string u = unit(
      "function p(c) { send(c, 5); send(c, 7) } BEGIN { c = Channel(); hatch coop p(c); a = "
      "recv(c); b = recv(c); print a + b, a * 2 }");
  EXPECT_EQ(u.rfind("/* ===== OMBrix stackless coroutine runtime (Layer B, --emit-c). C99 + POSIX "
                    "threads. ===== */\n",
                    0),
            0u);
  EXPECT_FALSE(has(u, "ombrix_rt_init"));
  EXPECT_TRUE(has(u, "    (void)fn_ombrix_main_spawn(s, 0, NULL);\n"));
  // Frames of every coroutine come before any step function.
  EXPECT_LT(u.find("} fn_p_frame_t;"),
            u.find("ombrix_coro_status_t fn_ombrix_main_step(void* _vf) {"));
  EXPECT_TRUE(has(u, "ombrix_chan_new(-1.0)"));
  EXPECT_TRUE(has(u, "(ombrix_sl_n(_f->v_a) + ombrix_sl_n(_f->v_b))"));
}

TEST_F(SlEmit, ResumeLabelsHaveFourSpacesAtAnyDepth) {
  std::string u = unit("BEGIN { c = Channel(); while (1) { if (1) { x = recv(c); break } } }");
  EXPECT_TRUE(has(u, "                /* fallthrough */\n    case 1: ;\n"));
}

TEST_F(SlEmit, DoWhileWithReceiveGetsTheFirstContinueLabel) {
  std::string u = unit(
      "BEGIN { c = Channel(); n = 0; do { n++; if (n < 3) continue; print n } while (recv(c) + "
      "1) }");
  EXPECT_TRUE(has(u, "goto ombrix_cont_1;"));
  EXPECT_TRUE(has(u, "\n    ombrix_cont_1: ;\n"));
}

TEST_F(SlEmit, TwoReceivesInOnePrintUseTwoSlots) {
  std::string u = unit("BEGIN { c = Channel(); print recv(c), recv(c) }");
  EXPECT_TRUE(has(u, "    double _yv0;\n    double _yv1;\n"));
  EXPECT_TRUE(has(u, "_f->_yv0 = _f->_xfer;"));
  EXPECT_TRUE(has(u, "_f->_yv1 = _f->_xfer;"));
  EXPECT_TRUE(has(u, "    case 2: ;\n"));
}

TEST_F(SlEmit, SelectEpochIsALong) {
  std::string u = unit("BEGIN { c = Channel()\nselect {\nrecv(c) as v: { print v }\n} }");
  EXPECT_TRUE(has(u, "    long _sel_epoch;\n"));
  EXPECT_TRUE(has(u, "_f->_sel_epoch = ombrix_sel_epoch();"));
  EXPECT_TRUE(has(u, "int _w = ombrix_sel_block(&_f->_hdr, _f->_sel_epoch);"));
}

TEST_F(SlEmit, AHatchTakesANumberButNoLabel) {
  std::string u = unit(
      "function p(c) { send(c, 1) } BEGIN { c = Channel(); x = recv(c); hatch coop p(c); y = "
      "recv(c); print x + y }");
  EXPECT_TRUE(has(u, "    case 1: ;\n"));
  EXPECT_FALSE(has(u, "    case 2: ;\n"));
  EXPECT_TRUE(has(u, "    case 3: ;\n"));
  EXPECT_TRUE(has(u, "_f->_xfer = fn_p_spawn(ombrix_sched_current(), 1, _hargs);"));
}

TEST_F(SlEmit, CSafeNames) {
  EXPECT_EQ(cSafeName("m.g"), "m_g");
  EXPECT_EQ(cSafeName("a-b9"), "a_b9");
  EXPECT_EQ(frameMemberName("@sel_epoch"), "_sel_epoch");
  EXPECT_EQ(frameMemberName("x.y"), "v_x_y");
  std::string t = emitFrameTypedef("m.g", {{"x", "double"}});
  EXPECT_TRUE(has(t, "typedef struct fn_m_g_frame_t {"));
  EXPECT_TRUE(has(t, "ombrix_coro_status_t fn_m_g_step(void* _vf);"));
}

TEST_F(SlEmit, FramesAreCappedAt256Bytes) {
  std::vector<SlSlot> vars;
  for (int i = 0; i < 27; ++i) vars.emplace_back("v" + std::to_string(i), "double");
  EXPECT_NO_THROW(emitFrameTypedef("f", vars));
  vars.emplace_back("v27", "double");
  try {
    emitFrameTypedef("f", vars);
    FAIL();
  } catch (const StacklessError& e) {
    EXPECT_STREQ(e.what(),
                 "stackless emit-C: frame of f needs at least 264 bytes; stackless frames are "
                 "capped at 256 B");
  }
}

TEST_F(SlEmit, SpawnFunctionChecksItsArguments) {
  std::string u = unit("function p(a, b) { print a } BEGIN { hatch coop p(1) }");
  EXPECT_TRUE(has(u, "    if (_argc > 2) ombrix_sl_fatal(\"hatch p: too many arguments\");\n"));
  EXPECT_TRUE(has(u, "    if (_argc > 1) _f->v_b = _argv[1];\n"));
  EXPECT_TRUE(has(u, "    (void)_argv;\n"));  // BEGIN's spawn takes none
}

TEST_F(SlEmit, Refusals) {
  struct Row {
    const char* src;
    const char* message;
  };
  const Row rows[] = {
      {"BEGIN { hatch coop f() } END { }",
       "stackless emit-C: only BEGIN rules are supported (the stackless program has no record "
       "loop) (line 1)"},
      {"BEGIN { c = Channel(); x = recv(c); if (x > 0) print \"y\" }",
       "stackless emit-C: a received value in a comparison: the interpreter compares it as a "
       "string (line 1)"},
      {"function down(n) { return n ? down(n - 1) + 1 : 0 } function p(n) { x = down(n); print x "
       "} BEGIN { hatch coop p(3) }",
       "stackless emit-C: call to user function `down` inside a stackless coroutine is not "
       "lowered by Layer B (line 1)"},
      {"BEGIN { hatch coop nowhere() }", "stackless emit-C: hatch of unknown function nowhere"},
      {"function p() { hatch coop p() } BEGIN { hatch coop p() }",
       "stackless emit-C: p hatches p: the interpreter runs a hatch inside a hatchling "
       "differently, so only the BEGIN code may spawn (line 1)"},
      {"BEGIN { c = Channel(); local q; print q; hatch coop f() } function f() { }",
       "stackless emit-C: `q` may be read uninitialized in ombrix_main (the interpreter prints "
       "\"\" for it, this lowering 0) (line 1)"},
      {"BEGIN { c = Channel(); Close(c); hatch coop f() } function f() { }",
       "stackless emit-C: Close() is not lowered: a recv on a closed channel yields 0 here but "
       "\"\" "
       "in the interpreter (line 1)"},
      {"BEGIN { x = 1; y = x++ + x; print y; hatch coop f() } function f() { }",
       "stackless emit-C: `x` is modified and used again in one expression, which C does not "
       "order; split the statement (line 1)"},
  };
  for (const Row& r : rows) EXPECT_EQ(refusal(r.src), r.message) << r.src;
}

TEST_F(SlEmit, OneProgramOneText) {
  const char* src =
      "function a(c) { x = recv(c); print x } function b(c) { send(c, 2) } BEGIN { c = "
      "Channel(); hatch coop a(c); hatch coop b(c) }";
  std::string first = unit(src);
  EXPECT_EQ(unit(src), first);
  // Discovery takes the last hatched name first.
  EXPECT_LT(first.find("fn_b_frame_t {"), first.find("fn_a_frame_t {"));
}

}  // namespace
}  // namespace ombrix
