// The text the stackless back end writes: resume labels, continue labels,
// receive slots, the select epoch, state numbers around a hatch, C-safe
// names, frame sizes and the refusals that name a line.
#include <gtest/gtest.h>

#include <string>

#include "codegen/c/stackless/sl_lower.hpp"
#include "frontend/analysis/analyzer.hpp"
#include "frontend/analysis/yield_analysis.hpp"

namespace ombrix {

// Compiles small programs with the stackless back end and examines the C text or the refusal. Each
// hatched function, and the BEGIN code as a whole, becomes a frame struct plus a step function
// that switches on a saved state number, so whatever must outlive a suspension is a frame member.
// The fixture's unit() parses, runs analyzeYields and passes both results to generateStacklessC;
// refusal() wraps it and returns the message of a StacklessError. Other tests call the naming,
// sizing and typedef helpers directly. Pieces are matched as plain substrings, so indentation and
// line breaks are part of what is checked.
NodeRef parseSourceRaising(std::string_view source, Dialect dialect, std::string_view baseDir,
                           bool testMode, std::string_view fileName, bool toolMode);

namespace {

class SlEmit : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { initAnalyzer(); }

  // Each call replaces program_ and returns an independent string, so one test may compile several
  // programs and still compare the earlier texts.
  std::string unit(const std::string& src) {
    program_ = parseSourceRaising(src, dlDorrik, ".", false, "", false);
    return generateStacklessC(program_.get(), analyzeYields(program_.get()));
  }
  // The refusal's message, "" when the program compiles.
  std::string refusal(const std::string& src) {
    // Only StacklessError counts as a refusal; a parse error, for example, leaves this function
    // and fails the test.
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
  // Owns the tree while the analysis and the generator work on the raw pointer taken from it.
  NodeRef program_;
};

TEST_F(SlEmit, UnitStartsWithTheRuntimeAndEndsWithMain) {
  std::string u = unit(
      "function p(c) { send(c, 5); send(c, 7) } BEGIN { c = Channel(); hatch coop p(c); a = "
      "recv(c); b = recv(c); print a + b, a * 2 }");
  // rfind with position 0 can match only at the very start, so this tests a prefix without
  // searching the whole unit.
  EXPECT_EQ(u.rfind("/* ===== OMBrix stackless coroutine runtime (Layer B, --emit-c). C99 + POSIX "
                    "threads. ===== */\n",
                    0),
            0u);
  EXPECT_FALSE(has(u, "ombrix_rt_init"));
  // The BEGIN coroutine is spawned like any other, but with no arguments.
  EXPECT_TRUE(has(u, "    (void)fn_ombrix_main_spawn(s, 0, NULL);\n"));
  // Frames of every coroutine come before any step function.
  EXPECT_LT(u.find("} fn_p_frame_t;"),
            u.find("ombrix_coro_status_t fn_ombrix_main_step(void* _vf) {"));
  EXPECT_TRUE(has(u, "ombrix_chan_new(-1.0)"));
  // Both operands came from recv, so each is converted by ombrix_sl_n before the addition.
  EXPECT_TRUE(has(u, "(ombrix_sl_n(_f->v_a) + ombrix_sl_n(_f->v_b))"));
}

TEST_F(SlEmit, ResumeLabelsHaveFourSpacesAtAnyDepth) {
  std::string u = unit("BEGIN { c = Channel(); while (1) { if (1) { x = recv(c); break } } }");
  // The receive sits inside a while and an if, sixteen spaces deep, yet its case label returns to
  // four. C lets a switch jump to a label in a nested block, which is how a resumed step re-enters
  // the middle of a loop.
  EXPECT_TRUE(has(u, "                /* fallthrough */\n    case 1: ;\n"));
}

TEST_F(SlEmit, DoWhileWithReceiveGetsTheFirstContinueLabel) {
  std::string u = unit(
      "BEGIN { c = Channel(); n = 0; do { n++; if (n < 3) continue; print n } while (recv(c) + "
      "1) }");
  // The condition contains a receive, which becomes statements at the end of the loop body. A
  // plain C continue would skip them, so continue jumps to a label placed just before. With n at 1
  // the print is skipped but the receive still runs.
  EXPECT_TRUE(has(u, "goto ombrix_cont_1;"));
  EXPECT_TRUE(has(u, "\n    ombrix_cont_1: ;\n"));
}

TEST_F(SlEmit, TwoReceivesInOnePrintUseTwoSlots) {
  std::string u = unit("BEGIN { c = Channel(); print recv(c), recv(c) }");
  // _xfer holds only the latest transfer. The first value has to survive the suspension of the
  // second receive, so each is copied to a slot of its own in the frame.
  EXPECT_TRUE(has(u, "    double _yv0;\n    double _yv1;\n"));
  EXPECT_TRUE(has(u, "_f->_yv0 = _f->_xfer;"));
  EXPECT_TRUE(has(u, "_f->_yv1 = _f->_xfer;"));
  EXPECT_TRUE(has(u, "    case 2: ;\n"));
}

TEST_F(SlEmit, SelectEpochIsALong) {
  std::string u = unit("BEGIN { c = Channel()\nselect {\nrecv(c) as v: { print v }\n} }");
  // The epoch is a frame member and not a C local because a local would lose its value when the
  // step function returns. The value stored here is the one later given to ombrix_sel_block.
  EXPECT_TRUE(has(u, "    long _sel_epoch;\n"));
  EXPECT_TRUE(has(u, "_f->_sel_epoch = ombrix_sel_epoch();"));
  EXPECT_TRUE(has(u, "int _w = ombrix_sel_block(&_f->_hdr, _f->_sel_epoch);"));
}

TEST_F(SlEmit, AHatchTakesANumberButNoLabel) {
  std::string u = unit(
      "function p(c) { send(c, 1) } BEGIN { c = Channel(); x = recv(c); hatch coop p(c); y = "
      "recv(c); print x + y }");
  // State numbers are given in source order to receives and hatches alike: recv is 1, hatch is 2,
  // recv is 3. Spawning does not suspend, so number 2 never becomes a label.
  EXPECT_TRUE(has(u, "    case 1: ;\n"));
  EXPECT_FALSE(has(u, "    case 2: ;\n"));
  EXPECT_TRUE(has(u, "    case 3: ;\n"));
  // The count passed must equal the number of values stored in _hargs, here one.
  EXPECT_TRUE(has(u, "_f->_xfer = fn_p_spawn(ombrix_sched_current(), 1, _hargs);"));
}

TEST_F(SlEmit, CSafeNames) {
  EXPECT_EQ(cSafeName("m.g"), "m_g");
  EXPECT_EQ(cSafeName("a-b9"), "a_b9");
  // A leading @ marks a member of the back end's own and becomes an underscore; program variables
  // get v_ instead, so a user's sel_epoch would be v_sel_epoch and could not clash with it.
  EXPECT_EQ(frameMemberName("@sel_epoch"), "_sel_epoch");
  EXPECT_EQ(frameMemberName("x.y"), "v_x_y");
  std::string t = emitFrameTypedef("m.g", {{"x", "double"}});
  EXPECT_TRUE(has(t, "typedef struct fn_m_g_frame_t {"));
  // The text for a frame also declares its step function, so the prototype is there before the
  // body.
  EXPECT_TRUE(has(t, "ombrix_coro_status_t fn_m_g_step(void* _vf);"));
}

TEST_F(SlEmit, FramesAreCappedAt256Bytes) {
  std::vector<SlSlot> vars;
  // 27 doubles take 216 bytes. The message below gives 264 for 28 of them, which leaves 40 for the
  // rest of the frame, so 27 land exactly on 256 and the cap itself is still allowed.
  for (int i = 0; i < 27; ++i) vars.emplace_back("v" + std::to_string(i), "double");
  EXPECT_NO_THROW(emitFrameTypedef("f", vars));
  vars.emplace_back("v27", "double");
  // Written as try and catch because the message matters as well as the throw; FAIL() reports the
  // case where nothing is thrown.
  try {
    emitFrameTypedef("f", vars);
    FAIL();
  } catch (const StacklessError& e) {
    EXPECT_STREQ(e.what(),
                 "stackless emit-C: frame of f needs at least 264 bytes; stackless frames are "
                 "capped at 256 B");
  }
}

TEST_F(SlEmit, SpawnFunctionBindsAsACallBinds) {
  std::string u = unit("function p(a, b) { print a } BEGIN { hatch coop p(1, 2, 3) }");
  // Arguments past the last parameter are ignored, never a failure.
  EXPECT_FALSE(has(u, "too many arguments"));
  // Each parameter is stored only if the spawn passed that many arguments, so a short argument
  // list never reads beyond _argv. A read of a parameter left out that way is refused at compile
  // time, as the refusal table shows.
  EXPECT_TRUE(has(u, "    if (_argc > 1) _f->v_b = _argv[1];\n"));
  // p has two parameters, so the third argument is never looked at.
  EXPECT_FALSE(has(u, "_argv[2]"));
  EXPECT_TRUE(has(u, "    (void)_argv;\n"));  // BEGIN's spawn takes none
}

// Many rows are valid programs that this lowering would run differently from the interpreter:
// frame variables are numbers here, so a value the interpreter treats as "" or as a string has no
// faithful form. Refusing them keeps the two in agreement.
TEST_F(SlEmit, Refusals) {
  // The message is compared whole, prefix and line suffix included. A few refusals, such as an
  // unknown hatch or a duplicate parameter, carry no line.
  struct Row {
    const char* src;
    const char* message;
  };
  // Some rows depend on flow. In `z = y; y = x; x = recv(c)` the received value is in x after the
  // first pass, in y during the second and in z during the third, so tracking that walked the body
  // once would miss it. In `0 && (q = 1)` the right side may not run, so q does not count as set.
  // With p(1) and p(1, 2) both hatched, the single call without b is enough to refuse reading it.
  // A g set in BEGIN does not set the g that p reads.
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
      // Every rule but BEGIN fails at its own line, even after a valid BEGIN.
      {"BEGIN { hatch coop f() }\n{ print }\nfunction f() { }",
       "stackless emit-C: only BEGIN rules are supported (the stackless program has no record "
       "loop) (line 2)"},
      {"BEGIN { hatch coop f() }\n/x/ { print }\nfunction f() { }",
       "stackless emit-C: only BEGIN rules are supported (the stackless program has no record "
       "loop) (line 2)"},
      {"namespace Echo { { print $0 } }\nBEGIN { hatch coop f() } function f() { }",
       "stackless emit-C: nkNamespaceActor is not supported at top level (line 1)"},
      // The unknown hatch is found before any per-coroutine check.
      {"function p() { hatch coop q() } BEGIN { hatch coop p(); hatch coop nowhere() }",
       "stackless emit-C: hatch of unknown function nowhere"},
      {"function p(a, a) { print a } BEGIN { hatch coop p(1, 2) }",
       "stackless emit-C: bad or duplicate frame variable `a` in p"},
      {"function p(a) { let a = 2; print a } BEGIN { hatch coop p(1) }",
       "stackless emit-C: `a` is declared twice in p (a shadowing let would share one frame "
       "slot) (line 1)"},
      // Received values that the interpreter would test as strings.
      {"BEGIN { c = Channel(); while (1) { z = y; y = x; x = recv(c); while (z) { } }; hatch "
       "coop f() } function f() { }",
       "stackless emit-C: a received value as a `while` condition (line 1)"},
      {"BEGIN { c = Channel()\nselect { recv(c) as m: { if (m) print 1 } }\nhatch coop f() } "
       "function f() { }",
       "stackless emit-C: a received value as an `if` condition (line 2)"},
      {"BEGIN { c = Channel(); x = recv(c) && 1; hatch coop f() } function f() { }",
       "stackless emit-C: a received value in a `&&`/`||` operand: the interpreter tests it as a "
       "string (line 1)"},
      {"BEGIN { c = Channel(); x = recv(c) ? 1 : 2; hatch coop f() } function f() { }",
       "stackless emit-C: a received value as a `?:` condition (line 1)"},
      {"BEGIN { c = Channel(); x = 1 ? recv(c) : 2; hatch coop f() } function f() { }",
       "stackless emit-C: recv() inside a short-circuit (&&, ||) or ternary branch cannot be "
       "hoisted; assign it to a variable first (line 1)"},
      {"BEGIN { c = Channel(); c = recv(c); hatch coop f() } function f() { }",
       "stackless emit-C: a received value used as a channel (line 1)"},
      {"BEGIN { c = Channel(); x = recv(c); x++; hatch coop f() } function f() { }",
       "stackless emit-C: ++/-- on `x`, which holds received values (line 1)"},
      {"BEGIN { c = Channel(); x = recv(c); x += 2; hatch coop f() } function f() { }",
       "stackless emit-C: compound assignment to `x`, which holds received values (line 1)"},
      {"BEGIN { c = Channel(3); hatch coop f() } function f() { }",
       "stackless emit-C: Channel(kind, capacity) is not lowered: the interpreter's coop channel "
       "is unbounded (line 1)"},
      {"BEGIN { c = Channel(); x = CanRecv(c); hatch coop f() } function f() { }",
       "stackless emit-C: CanRecv() is not lowered: only plain coop channels are represented "
       "(line 1)"},
      {"function f() { } BEGIN { h = hatch coop f() }",
       "stackless emit-C: a hatch handle (the actor's result channel) is not represented; spawn "
       "with a bare `hatch coop f(...)` (line 1)"},
      // Reads that the interpreter would print as "": assignments on one
      // side of && or in one branch of an if, a parameter no hatch passes,
      // and copies of such a variable.
      {"BEGIN { 0 && (q = 1); print q; hatch coop f() } function f() { }",
       "stackless emit-C: `q` may be read uninitialized in ombrix_main (the interpreter prints "
       "\"\" for it, this lowering 0) (line 1)"},
      {"BEGIN { if (1) { q = 1 }; print q; hatch coop f() } function f() { }",
       "stackless emit-C: `q` may be read uninitialized in ombrix_main (the interpreter prints "
       "\"\" for it, this lowering 0) (line 1)"},
      {"function p(a, b) { print a, b } BEGIN { hatch coop p(1); hatch coop p(1, 2) }",
       "stackless emit-C: `b` may be read uninitialized in p (the interpreter prints \"\" for "
       "it, this lowering 0) (line 1)"},
      {"BEGIN { z = y; print z; hatch coop f() } function f() { }",
       "stackless emit-C: `y` may be read uninitialized in ombrix_main (the interpreter prints "
       "\"\" for it, this lowering 0) (line 1)"},
      {"BEGIN { z = 1 ? y : 2; print z; hatch coop f() } function f() { }",
       "stackless emit-C: `y` may be read uninitialized in ombrix_main (the interpreter prints "
       "\"\" for it, this lowering 0) (line 1)"},
      {"function p(c, a) { b = a; send(c, b) } BEGIN { hatch coop p(Channel()) }",
       "stackless emit-C: `a` may be read uninitialized in p (the interpreter prints \"\" for "
       "it, this lowering 0) (line 1)"},
      {"function p(c) { print g } BEGIN { g = 1; hatch coop p(1) }",
       "stackless emit-C: `g` may be read uninitialized in p (the interpreter prints \"\" for "
       "it, this lowering 0) (line 1)"},
      // What the statements and expressions do not lower.
      {"BEGIN { x = NR + 1; hatch coop f() } function f() { }",
       "stackless emit-C: `NR` is not a frame variable of ombrix_main (globals and builtin "
       "variables are not lowered by Layer B) (line 1)"},
      {"BEGIN { x = length(\"ab\"); hatch coop f() } function f() { }",
       "stackless emit-C: builtin `length` is not lowered in a stackless coroutine (line 1)"},
      {"BEGIN { x = \"s\"; hatch coop f() } function f() { }",
       "stackless emit-C: string values are not lowered in a stackless frame (strings may only "
       "be print operands) (line 1)"},
      {"BEGIN { x = 1 \"s\"; hatch coop f() } function f() { }",
       "stackless emit-C: string concatenation is only lowered as a print operand (line 1)"},
      {"BEGIN { print 1 > \"/dev/null\"; hatch coop f() } function f() { }",
       "stackless emit-C: print redirection is not lowered in a stackless coroutine (line 1)"},
      {"BEGIN { print; hatch coop f() } function f() { }",
       "stackless emit-C: bare print ($0) is not available in a stackless coroutine (line 1)"},
      {"BEGIN { printf \"x\"; hatch coop f() } function f() { }",
       "stackless emit-C: statement nkPrintf is not lowered in a stackless coroutine (line 1)"},
      {"BEGIN { c = Channel()\nselect { default: { print 1 } }\nhatch coop f() } function f() "
       "{ }",
       "stackless emit-C: select needs at least one recv/send guard (line 2)"},
      {"BEGIN { c = Channel(); x = recv(c++); hatch coop f() } function f() { }",
       "stackless emit-C: the channel argument of recv() must be side-effect free (line 1)"},
      {"BEGIN { c = Channel(); x = recv(c) + (c = 2); hatch coop f() } function f() { }",
       "stackless emit-C: `c` is modified in the same statement as recv(c); split the statement "
       "(line 1)"},
  };
  // A row whose program is accepted yields "" and so fails; the source is printed to tell which
  // row it was.
  for (const Row& r : rows) EXPECT_EQ(refusal(r.src), r.message) << r.src;
}

TEST_F(SlEmit, OneProgramOneText) {
  // a is hatched before b, yet b's frame must come first in the unit. The order follows the
  // discovery of hatches and neither the definitions nor the calls.
  const char* src =
      "function a(c) { x = recv(c); print x } function b(c) { send(c, 2) } BEGIN { c = "
      "Channel(); hatch coop a(c); hatch coop b(c) }";
  std::string first = unit(src);
  // The second run parses a new tree, so the text may not depend on addresses or on state left
  // behind by the first run.
  EXPECT_EQ(unit(src), first);
  // Discovery takes the last hatched name first.
  EXPECT_LT(first.find("fn_b_frame_t {"), first.find("fn_a_frame_t {"));
}

// Programs the back end accepts, each with pieces its unit must hold.
TEST_F(SlEmit, StatementTexts) {
  struct Row {
    const char* src;
    // Each piece has to occur somewhere in the unit. The order between pieces is not tested, but a
    // piece of several lines fixes the order within itself.
    std::vector<const char*> pieces;
  };
  // Loops differ by where the receive is. In a while condition it moves to the top of a for (;;)
  // with a break test, so a plain continue reaches it again. In a for step it moves behind the
  // body, so continue needs a goto to the label before it. Conversion follows the value: recv
  // results go through ombrix_sl_n, but y = -recv(c) is already a number, so !y reads v_y
  // directly. Select guards form an else-if chain, so the first ready one in source order wins.
  const Row rows[] = {
      {"BEGIN { c = Channel(); x = recv(c) + recv(c); hatch coop f() } function f() { }",
       {"    case 2: ;\n        _f->_yv1 = _f->_xfer;\n"
        "        (void)(_f->v_x = (ombrix_sl_n(_f->_yv0) + ombrix_sl_n(_f->_yv1)));\n"}},
      {"BEGIN { c = Channel(); y = -recv(c); z = !y; w = (y < 2); hatch coop f() } function f() "
       "{ }",
       {"(_f->v_y = ombrix_sl_neg(ombrix_sl_n(_f->_yv0)))", "(_f->v_z = (_f->v_y == 0))",
        "(_f->v_w = (_f->v_y < 2.0))"}},
      {"BEGIN { y = 1 / 0; y ^= 2; y %= 0; hatch coop f() } function f() { }",
       {"(_f->v_y = ombrix_sl_div(1.0, 0.0))", "(_f->v_y = pow(_f->v_y, 2.0))",
        "(_f->v_y = ombrix_sl_mod(_f->v_y, 0.0))"}},
      // A receive in a while condition runs again on every pass.
      {"BEGIN { c = Channel(); while (recv(c) + 0) { continue }; hatch coop f() } function f() "
       "{ }",
       {"        for (;;) {\n            _f->_hdr._coro_state = 1;\n",
        "            if (!(((ombrix_sl_n(_f->_yv0) + 0.0)) != 0)) break;\n"
        "            continue;\n"}},
      // A receive in a for condition keeps the step in the header; one in
      // the step moves it after the body and its continue label.
      {"BEGIN { c = Channel(); for (j = 0; recv(c) + 1; j++) { }; hatch coop f() } function "
       "f() { }",
       {"        for (;; (void)(_f->v_j++)) {\n"}},
      {"BEGIN { c = Channel(); for (i = 0; i < 3; i += recv(c)) { continue }; hatch coop f() } "
       "function f() { }",
       {"        for (;; ) {\n", "            goto ombrix_cont_1;\n    ombrix_cont_1: ;\n"}},
      {"BEGIN { for (;;) break; hatch coop f() } function f() { }",
       {"        for (; ; ) {\n            break;\n        }\n"}},
      {"BEGIN { print \"a\" \"b\" 3, 4; hatch coop f() } function f() { }",
       {"        flockfile(stdout);\n        fputs(\"a\", stdout);\n        fputs(\"b\", "
        "stdout);\n        ombrix_sl_print_num(stdout, 3.0);\n        fputs(\" \", "
        "stdout);\n        ombrix_sl_print_num(stdout, 4.0);\n        fputc('\\n', "
        "stdout);\n        funlockfile(stdout);\n"}},
      {"function g(a, b) { return } BEGIN { x = 2; hatch coop f(); hatch coop g(1, x) } "
       "function f() { }",
       {"        _f->_xfer = fn_f_spawn(ombrix_sched_current(), 0, NULL);\n",
        "        {\n            ombrix_msg_t _hargs[2];\n            _hargs[0] = "
        "ombrix_sl_wire(1.0);\n            _hargs[1] = ombrix_sl_wire(_f->v_x);\n"
        "            _f->_xfer = fn_g_spawn(ombrix_sched_current(), 2, _hargs);\n        }\n",
        // A return without a value stores nothing, and the trailer follows.
        "    case 0:\n        _f->_hdr._coro_state = -1;\n        return OMBRIX_CORO_DONE;\n"
        "        break;\n    default:\n"}},
      // Parameters of a hatched coroutine, and their copies, crossed as text:
      // arithmetic reads them through ombrix_sl_n; BEGIN's globals did not.
      {"function g(c, a) { b = a; send(c, a + 1); send(c, b * 2) } BEGIN { x = 1; y = x + 1; "
       "hatch coop g(Channel(), 2) }",
       {"ombrix_sl_wire((ombrix_sl_n(_f->v_a) + 1.0))",
        "ombrix_sl_wire((ombrix_sl_n(_f->v_b) * 2.0))", "(_f->v_y = (_f->v_x + 1.0))"}},
      // A coroutine without suspension points has case 0 as its only label.
      {"function f() { } BEGIN { hatch coop f() }",
       {"    switch (_f->_hdr._coro_state) {\n    case 0:\n        break;\n    default:\n"
        "        ombrix_sl_fatal(\"fn_f: resumed in an invalid state\");\n"}},
      // Globals of BEGIN are its frame members in byte order.
      {"function f() { } BEGIN { zeta = 1; Alpha = 3; beta = 2; hatch coop f() }",
       {"    double v_Alpha;\n    double v_beta;\n    double v_zeta;\n"}},
      // A select's guards in source order, the epoch read before them.
      {"BEGIN { c = Channel(); d = Channel()\nselect {\nsend(c, 1): { print 1 }\nrecv(d) as "
       "v: { print v }\n}\nhatch coop f() } function f() { }",
       {"        _f->_hdr._coro_state = 1;\n        /* fallthrough */\n    case 1: ;\n"
        "        if (ombrix_sel_resume(&_f->_hdr)) {\n"
        "            _f->_sel_epoch = ombrix_sel_epoch();\n"
        "            if (ombrix_chan_try_send(_f->v_c, ombrix_sl_wire(1.0)) != 0) {\n",
        "            } else if (ombrix_chan_try_recv(_f->v_d, &_f->_xfer) != 0) {\n"
        "                _f->v_v = _f->_xfer;\n"}},
  };
  for (const Row& r : rows) {
    std::string u = unit(r.src);
    // EXPECT_TRUE lets the remaining pieces and rows run after a miss, and the output names both
    // the program and the piece.
    for (const char* piece : r.pieces) EXPECT_TRUE(has(u, piece)) << r.src << "\nwants:\n" << piece;
  }
}

TEST_F(SlEmit, BeginCoroutine) {
  // Two BEGIN rules are one coroutine; one without an action adds nothing.
  std::string u = unit(
      "function p(c) { send(c, 1) } BEGIN { c = Channel() }\nBEGIN { hatch coop p(c); hatch "
      "coop p(c); print recv(c) }");
  // The block of the second rule opens right after the last statement of the first, inside the
  // same step function, so c is one shared frame member and needs no passing between rules.
  EXPECT_TRUE(has(u, "(void)(_f->v_c = ombrix_chan_new(-1.0));\n        {\n"));
  // Hatched twice, emitted once; a function never hatched is not emitted.
  size_t first = u.find("typedef struct fn_p_frame_t {");
  // This must be an ASSERT: if nothing were found, first + 1 would wrap round to 0 and the next
  // search would start from the beginning of the unit.
  ASSERT_NE(first, std::string::npos);
  EXPECT_EQ(u.find("typedef struct fn_p_frame_t {", first + 1), std::string::npos);
  // Only functions reached by a hatch are emitted, so q leaves no trace, not even a declaration.
  EXPECT_FALSE(has(unit("function q() { } function p() { } BEGIN { hatch coop p() }"), "fn_q_"));
  // A user function named like the BEGIN coroutine moves BEGIN aside.
  u = unit(
      "function ombrix_main(c) { send(c, 3) } BEGIN { c = Channel(); hatch coop "
      "ombrix_main(c); print recv(c) }");
  // BEGIN's coroutine gets a trailing underscore and the user's function keeps the plain name,
  // since both would otherwise define fn_ombrix_main_spawn.
  EXPECT_TRUE(has(u, "    (void)fn_ombrix_main__spawn(s, 0, NULL);\n"));
  EXPECT_TRUE(has(u, "typedef struct fn_ombrix_main_frame_t {"));
  // Declarations of structs and enums stay out of the way.
  EXPECT_EQ(refusal("struct P { x: int }\nenum Color { Red, Green }\nfunction f() { } BEGIN { "
                    "hatch coop f() }"),
            "");
  // An assignment on the left of && counts; a local with a value prints.
  EXPECT_EQ(refusal("BEGIN { (q = 1) && 0; print q; hatch coop f() } function f() { }"), "");
  // A local with an initial value counts as set; the refusal table has the same read on a bare
  // `local q`.
  EXPECT_EQ(refusal("function f() { local m = 2; print m } BEGIN { hatch coop f() }"), "");
  // Both branches assign q, so it is set whichever one runs. The same program without the else is
  // refused.
  EXPECT_EQ(refusal("BEGIN { if (1) { q = 1 } else { q = 2 }; print q; hatch coop f() } "
                    "function f() { }"),
            "");
}

TEST_F(SlEmit, FrameTypeSpellings) {
  // Spaces around and between the words are accepted; the tab cases below show that no other blank
  // is.
  EXPECT_TRUE(isCTypeSpelling(" unsigned long "));
  // A spelling can be valid and still have size 0, so the two functions answer different questions
  // and one cannot replace the other.
  EXPECT_EQ(cTypeSize("unsigned long"), 0);
  EXPECT_EQ(cTypeSize("int32_t"), 4);
  EXPECT_EQ(cTypeSize("long"), 8);
  EXPECT_FALSE(isCTypeSpelling("unsigned\tlong"));
  // Blanks alone do not name a type.
  EXPECT_FALSE(isCTypeSpelling(" \t "));
  try {
    // emitFrameTypedef applies the same spelling rule to each variable's type, so a bad type is
    // stopped here instead of being written into the C struct.
    emitFrameTypedef("f", {{"x", "unsigned\tlong"}});
    FAIL();
  } catch (const StacklessError& e) {
    EXPECT_STREQ(e.what(), "stackless emit-C: bad C type `unsigned\tlong` for frame variable `x`");
  }
  try {
    // The names differ in the program, but the dot becomes an underscore and both turn into v_x_y.
    // A C struct cannot have two members of one name, so the pair is refused, and the message
    // names the later variable.
    emitFrameTypedef("f", {{"x.y", "double"}, {"x_y", "double"}});
    FAIL();
  } catch (const StacklessError& e) {
    EXPECT_STREQ(e.what(),
                 "stackless emit-C: frame variables `x_y` and another variable have the same C "
                 "member `v_x_y`");
  }
}

}  // namespace
}  // namespace ombrix
