// Hatch workers in the Nim module: one procedure per hatched actor and
// function, numbered in that order, the thread form of each, the entry
// procedure, and the hatch expressions (a thread, a child process) with
// their refusals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nim_gen_fixture.hpp"

namespace ombrix {

namespace {

class NimHatch : public NimGenFixture {
 protected:
  // The lines of the procedure that starts with `head`, up to its empty line.
  static std::string procText(const std::string& text, const std::string& head) {
    size_t at = text.find(head);
    if (at == std::string::npos) return "";
    size_t end = text.find("\n\n", at);
    return text.substr(at, end == std::string::npos ? std::string::npos : end - at);
  }
  static void expectInOrder(const std::string& text, const std::vector<std::string>& fragments) {
    size_t at = 0;
    for (const std::string& f : fragments) {
      size_t found = text.find(f, at);
      EXPECT_NE(found, std::string::npos) << "missing (in order): " << f << "\n" << text;
      if (found != std::string::npos) at = found + f.size();
    }
  }
};

TEST_F(NimHatch, AProgramWithoutHatchesStillHasTheEntry) {
  std::string text = generate("BEGIN { print 1 }");
  EXPECT_EQ(procText(text, "proc ombrixHatchEntry("),
            "proc ombrixHatchEntry(target: string, ombrixArgs: seq[AwkValue], isFn: bool): int "
            "{.nimcall.} =\n  case target\n  else: return 2");
  EXPECT_EQ(text.find("ombrixHatchWorker"), std::string::npos);
}

TEST_F(NimHatch, ActorsComeFirstThenFunctionsInItemOrder) {
  std::string text = generate(
      "namespace A { HATCH { print \"a\" } }\n"
      "namespace Unused { HATCH { print \"u\" } }\n"
      "namespace B { { print } }\n"
      "function f(x, arr) { arr[1] = x; return x }\n"
      "BEGIN { f(1); h = hatch thread f(2); a = hatch thread A; b = hatch thread B }");
  expectInOrder(text,
                {"proc ombrixHatchWorker0(", "proc ombrixHatchWorker1(", "proc ombrixHatchWorker2(",
                 "proc ombrixHatchEntry(", "  of \"A\":", "    if isFn != false: return 2",
                 "    return ombrixHatchWorker0(ombrixArgs)",
                 "  of \"B\":", "  of \"f\":", "    if isFn != true: return 2",
                 "    return ombrixHatchWorker2(ombrixArgs)", "  else: return 2"});
  EXPECT_EQ(text.find("ombrixHatchWorker3"), std::string::npos);
  // A thread actor with only BEGIN rules still takes its messages until its
  // input closes, as the interpreter's actor does.
  EXPECT_NE(procText(text, "proc ombrixHatchWorker0(").find("while ombrixReadHatchRecord():"),
            std::string::npos);
  expectInOrder(procText(text, "proc ombrixHatchWorker1("),
                {"  result = awkExitCode\n  ombrixInitThreadState()\n  defer: "
                 "ombrixDropThreadState()\n  try:\n    try:\n",
                 "      while ombrixReadHatchRecord():\n", "        stdout.flushFile()\n",
                 "    except AwkExitSignal:\n      discard\n    ombrixHatchFlush()\n",
                 "  except CatchableError:\n    ombrixHatchFlush()\n    result = 2"});
  // A missing argument is the uninitialised value; an array starts empty,
  // and a value given for it fails the worker. An exit inside the call ends
  // the call only: the result stays unset and the exit status is the one
  // before it; a next or nextfile fails the worker.
  EXPECT_EQ(procText(text, "proc ombrixHatchWorker2("),
            "proc ombrixHatchWorker2(ombrixArgs: seq[AwkValue]): int =\n"
            "  ombrixInitThreadState()\n"
            "  defer: ombrixDropThreadState()\n"
            "  if ombrixArgs.len > 1:\n"
            "    return threadWorkerArrayArgFail()\n"
            "  ombrixThreadFnWorker = true\n"
            "  var ombrixThreadFnRet = ombrixUninit()\n"
            "  let ombrixThreadSavedExit = awkExitCode\n"
            "  try:\n"
            "    ombrixThreadFnRet = newAwkValue(fn_f((if ombrixArgs.len > 0: ombrixArgs[0] else: "
            "ombrixUninit()), newAwkArray()))\n"
            "  except AwkExitSignal:\n"
            "    awkExitCode = ombrixThreadSavedExit\n"
            "  except AwkNextSignal:\n"
            "    ombrixHatchFlush()\n"
            "    return threadWorkerLeftByNext()\n"
            "  ombrixHatchFlush()\n"
            "  when compileOption(\"threads\"):\n"
            "    if gCurrentWorkerSlot1 > 0:\n"
            "      threadWorkerEmit(gCurrentWorkerSlot1 - 1, "
            "toStr(awkChannelEncode(ombrixThreadFnRet)))\n"
            "  result = 0");
  EXPECT_NE(text.find("dkHatchSpawnThread(\"f\", @[newAwkValue((2.0'f64))], true, "
                      "ombrixHatchEntry)"),
            std::string::npos);
  EXPECT_NE(text.find("dkHatchSpawnThread(\"A\", @[], false, ombrixHatchEntry)"),
            std::string::npos);
}

TEST_F(NimHatch, ARecordLoopWithNextRangesAndEndActions) {
  std::string w = procText(generate("namespace N {\n"
                                    "  /x/ { next }\n"
                                    "  /a/, /b/ { print \"in\" }\n"
                                    "  END { print \"e1\" }\n"
                                    "  END { print \"e2\" }\n"
                                    "}\n"
                                    "BEGIN { h = hatch thread N }"),
                           "proc ombrixHatchWorker0(");
  // The range flag is the worker's own: every start begins with it closed.
  expectInOrder(w, {"  var awkRangeActive_", " = false\n", "      while ombrixReadHatchRecord():\n",
                    "        try:\n", "        except AwkNextSignal:\n          discard\n",
                    "        stdout.flushFile()\n", "    except AwkExitSignal:\n",
                    // An exit in one END action ends those after it.
                    "    try:\n", "e1", "e2", "    except AwkExitSignal:\n      discard\n"});
}

TEST_F(NimHatch, InProcessHatchesOtherThanThreadsAreRefused) {
  const std::string f = "function f() { return 1 }\n";
  struct Case {
    std::string src;
    const char* message;
  } cases[] = {
      {f + "BEGIN { h = hatch inline f() }",
       "hatch inline is interp-only for now (nim-AOT has no embedded interpreter); run with "
       "--interp, or use 'detached' for a compiled build"},
      {f + "BEGIN { h = hatch f() }", ""},
      {f + "BEGIN { h = hatch detached f() }", ""},
      {f + "BEGIN { h = hatch thread f() }", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(refusal(c.src), c.message) << c.src;
}

// A hatched process is the toolchain run on the program's files: the
// runtime starts it, and the module has no worker for it.
TEST_F(NimHatch, AProcessHatchStartsAChildAndHasNoWorker) {
  std::string text = generate(
      "function f(x) { return x }\n"
      "namespace A { { print } }\n"
      "BEGIN { h = hatch f(2); a = hatch detached A }");
  EXPECT_NE(text.find("dkHatchSpawn(\"f\", @[newAwkValue((2.0'f64))], true)"), std::string::npos);
  EXPECT_NE(text.find("dkHatchSpawn(\"A\", @[], false)"), std::string::npos);
  EXPECT_EQ(text.find("proc ombrixHatchWorker"), std::string::npos);
  EXPECT_EQ(text.find("dkHatchSpawnThread"), std::string::npos);
}

TEST_F(NimHatch, ActorOnlyVariablesAndHatchArgumentsAreThreadLocalGlobals) {
  std::string text = generate(
      "namespace R { HATCH { while ((getline line < \"-\") > 0) c++; print c + 0 } }\n"
      "BEGIN { h = hatch thread R }");
  for (const char* decl : {"{.threadvar.}: AwkValue", "ombrixSpecialsSent {.threadvar.}",
                           "ombrixCountsSeen {.threadvar.}"})
    EXPECT_NE(text.find(decl), std::string::npos) << decl;
  EXPECT_NE(text.find("proc ombrixHatchEntry(target: string, ombrixArgs: seq[AwkValue], isFn: "
                      "bool): int {.nimcall.}\n"),
            std::string::npos);
}

}  // namespace
}  // namespace ombrix
