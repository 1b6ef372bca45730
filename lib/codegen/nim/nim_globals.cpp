// Module-level declarations: the program's globals (boxed: one form the
// lowering and the operand assignment agree on), the operand-assignment
// procedure, the ARGV and record-reading procedures over the runtime's
// main-input walk, and the hoisted regular expressions.
#include <set>

#include "codegen/nim/nim_hatch.hpp"
#include "codegen/nim/nim_lower.hpp"
#include "codegen/nim/nim_scan.hpp"
#include "codegen/nim/nim_sections.hpp"
#include "codegen/nim/nim_text.hpp"
#include "frontend/tree/ast_queries.hpp"
#include "frontend/tree/ast_walk.hpp"

namespace ombrix {

namespace {

bool declaredGlobal(const CodegenCtx& ctx, const std::string& name) {
  return !isNimSpecialVar(name) && !ctx.analysis.lexicalLets.contains(name);
}

std::string varDeclLine(const CodegenCtx& ctx, const std::string& ident, const std::string& type,
                        const std::string& init) {
  if (ctx.hasThreadHatch) return "var " + ident + " {.threadvar.}: " + type;
  return "var " + ident + ": " + type + " = " + init;
}

const char* const kStringSpecials[] = {"FS",   "RS",     "OFS",     "ORS",
                                       "OFMT", "SUBSEP", "CONVFMT", "FILENAME"};
const char* const kNumberSpecials[] = {"NR", "FNR", "ARGC", "RSTART", "RLENGTH"};

std::string varValueAssignBody(CodegenCtx& ctx, const std::string& name) {
  for (const char* n : kStringSpecials)
    if (name == n)
      return ctx.heldTexts.contains(name) ? heldTextStore(name, "newAwkValueFromField(rawValue)")
                                          : specialVarIdent(name) + " = rawValue";
  for (const char* n : kNumberSpecials)
    if (name == n) {
      std::string store = numberSpecialInputStore(ctx, name, "rawValue");
      // An operand between files: the input's own counts go on from it.
      if (name == "NR" || name == "FNR") store += "; setRecordCounts(awkNR, awkFNR)";
      return store;
    }
  if (name == "NF") return "ombrixSetNF(int(toNum(newAwkValueFromField(rawValue))))";
  if (ctx.intGlobals.contains(name))
    return intGlobalInputStore(ctx, name, "newAwkValueFromField(rawValue)");
  if (ctx.nativeFloatGlobals.contains(name)) return nativeFloatInputStore(ctx, name, "rawValue");
  return globalIdent(ctx, name) + " = newAwkValueFromField(rawValue)";
}

void genVarValueAssignProc(CodegenCtx& ctx, Lines& out) {
  out.push_back("proc ombrixVarValueAssign(name, rawValue: string) =");
  std::vector<std::string> names = {"NR",  "FNR", "RSTART", "RLENGTH", "ARGC", "FS",      "OFS",
                                    "ORS", "RS",  "SUBSEP", "CONVFMT", "OFMT", "FILENAME"};
  if (ctx.fieldsActive) names.push_back("NF");
  // ENVIRON and ARGV are arrays from the start, whether the program uses them or not
  // (length(ARGV) alone leaves the analysis without their kind).
  for (const auto& [name, info] : ctx.analysis.globals)
    if (info.kind != vkArray && name != "ENVIRON" && name != "ARGV" &&
        !ctx.analysis.lexicalLets.contains(name))
      names.push_back(name);
  for (const char* name : {"ENVIRON", "ARGV"}) {
    out.push_back(std::string(name[0] == 'E' ? "  if name == " : "  elif name == ") +
                  nimStrLit(name) + ":");
    out.push_back("    ombrixFailAfterOutput(" +
                  nimStrLit("can't assign to " + std::string(name) + "; it's an array") + ")");
  }
  for (const std::string& n : names) {
    out.push_back("  elif name == " + nimStrLit(n) + ":");
    out.push_back("    " + varValueAssignBody(ctx, n));
  }
  // A name=value operand naming an array ends the run as the interpreter's
  // assignment does, after the output printed before it.
  for (const auto& [name, info] : ctx.analysis.globals) {
    if (info.kind != vkArray || !declaredGlobal(ctx, name) || name == "ENVIRON" || name == "ARGV")
      continue;
    std::string id = globalIdent(ctx, name);
    out.push_back("  elif name == " + nimStrLit(name) + ":");
    out.push_back("    if len(" + id +
                  ") == 0: ombrixFailAfterOutput(\"can't assign to a scalar; it's used as an "
                  "array\")");
    out.push_back("    else: ombrixFailAfterOutput(" +
                  nimStrLit("can't assign to " + name + "; it's an array") + ")");
  }
  out.push_back("  else: discard");
}

const char* const kArgvPrelude =
    R"NIM(# ARGV, ARGC and the main input are the runtime's: its walk over the
# operands opens files, applies var=value operands (through the hook below)
# and falls back to standard input as the interpreter does.
var awkLineBuf {.threadvar.}: string
var ombrixCountsSeen: (float64, float64)
# The runtime's FILENAME as last taken: a store the program made to FILENAME
# stands until the runtime opens another source.
var ombrixFilenameSeen: string
var ombrixInputStarted: bool

proc ombrixAssignHook(n: cstring, nl: clong, v: cstring, vl: clong) {.cdecl.} =
  ombrixVarValueAssign(textOf(n, nl), textOf(v, vl))
  # The runtime took an FS=... operand itself: what was last handed over no
  # longer says what it holds, so the next step hands over every special.
  ombrixSpecialsSent.started = false

proc ombrixPopulateArgv() =
  awkARGV = runtimeArgv()
  awkARGC = runtimeArgc()
  setAssignHook(ombrixAssignHook)

# FILENAME follows the runtime when a source opens: at the first read, where
# a record came with FNR restarted from a count the program left, or where the
# runtime's name moved on since it was last taken (FNR set to 0 by the program
# says nothing).
proc ombrixFollowFilename(got: bool, fnrBefore: float64) =
  if not ombrixInputStarted or (got and awkFNR == 1.0 and fnrBefore != 0.0):
    ombrixInputStarted = true
    if not sameAsMainFilename(awkFILENAME):
      awkFILENAME = mainFilename()
      ombrixHeldFILENAME = false
    if not sameAsMainFilename(ombrixFilenameSeen): ombrixFilenameSeen = awkFILENAME
  elif not sameAsMainFilename(ombrixFilenameSeen):
    ombrixFilenameSeen = mainFilename()
    # A FILENAME=... operand the hook took already holds the name, as input text.
    if not sameAsMainFilename(awkFILENAME):
      awkFILENAME = ombrixFilenameSeen
      ombrixHeldFILENAME = false

proc ombrixReadRecord(): bool =
  ombrixSyncInput()
  if ombrixCountsSeen != (awkNR, awkFNR): setRecordCounts(awkNR, awkFNR)
  result = readMainRecord()
  let fnrBefore = awkFNR
  awkNR = mainNR()
  awkFNR = mainFNR()
  ombrixCountsSeen = (awkNR, awkFNR)
  # A source opens only before its first record or at the end.
  if awkFNR == 1.0 or not result or not ombrixInputStarted:
    ombrixFollowFilename(result, fnrBefore)

# getline: the main input counts NR and FNR as the record loop does.
proc ombrixGetlineSync(mode: int) =
  ombrixSyncInput()
  if mode == 0 and ombrixCountsSeen != (awkNR, awkFNR): setRecordCounts(awkNR, awkFNR)

proc ombrixGetlineDone(mode: int, got: bool) =
  if mode != 0: return
  let fnrBefore = awkFNR
  awkNR = mainNR()
  awkFNR = mainFNR()
  ombrixCountsSeen = (awkNR, awkFNR)
  ombrixFollowFilename(got, fnrBefore)

proc ombrixGetlineRecord(mode: int, src: AwkValue): float64 =
  ombrixGetlineSync(mode)
  result = awkGetlineRecord(mode, src)
  ombrixGetlineDone(mode, result > 0.0)

proc ombrixGetlineVar(mode: int, src: AwkValue, dst: var AwkValue): float64 =
  ombrixGetlineSync(mode)
  result = awkGetlineInto(mode, src, dst)
  ombrixGetlineDone(mode, result > 0.0)

proc ombrixNextFile() {.noreturn.} =
  nextMainFile()
  raise newException(AwkNextSignal, "nextfile")

proc ombrixApplyVelkVAssignments() =
  applyVelkAssignments()
)NIM";

// A thread worker's records come from its input queue and its output goes
// to its hatcher; the runtime's writer keeps a record worker's unsent part
// of a line, so every print of the worker meets in one buffer, in order.
const char* const kHatchThreadPrelude =
    R"NIM(var ombrixThreadOutput {.threadvar.}: string
var ombrixThreadFnWorker {.threadvar.}: bool
proc ombrixReadHatchRecord(): bool =
  when compileOption("threads"):
    if gCurrentWorkerSlot1 > 0:
      let (closed, text) = threadWorkerRecvInput(gCurrentWorkerSlot1 - 1)
      if closed: return false
      # A worker counts the records it is sent, as its own small program.
      awkNR += 1.0
      awkFNR += 1.0
      ombrixSetRecord(text)
      return true
  ombrixReadRecord()

proc ombrixHatchFlush() =
  when compileOption("threads"):
    if gCurrentWorkerSlot1 > 0 and not ombrixThreadFnWorker: threadWorkerFlush()

proc ombrixHatchPrint(text: string) =
  ombrixWrite(text)
)NIM";

}  // namespace

void genGlobalsSection(CodegenCtx& ctx, const Node* program, bool rawArgs, Lines& out) {
  Lines init;
  for (const auto& [name, info] : ctx.analysis.globals) {
    // A special's name used only as an array names an array of its own,
    // apart from the special (ARGV and ENVIRON are the specials' own).
    const bool specialArray = isNimSpecialVar(name) && info.kind == vkArray && name != "ARGV" &&
                              name != "ENVIRON" && !ctx.analysis.lexicalLets.contains(name);
    if (!declaredGlobal(ctx, name) && !specialArray) continue;
    std::string id = globalIdent(ctx, name);
    if (info.kind == vkArray && (isIntArray(ctx, name) || isU8Array(ctx, name))) {
      // Never with a thread hatch: the facts hold no integer array there.
      out.push_back("var " + id + " = newAwkIntArray(" + (isU8Array(ctx, name) ? "true" : "false") +
                    ")");
    } else if (info.kind == vkArray && isNumArray(ctx, name)) {
      // Never with a thread hatch either.
      out.push_back("var " + id + " = newAwkNumArray()");
    } else if (info.kind == vkArray) {
      out.push_back(ctx.hasThreadHatch ? "var " + id + " {.threadvar.}: AwkArray"
                                       : "var " + id + " = newAwkArray()");
      init.push_back("  " + id + " = newAwkArray()");
    } else if (ctx.nativeFloatGlobals.contains(name)) {
      // The number, and the text a -v or operand assignment gave it; it
      // starts as the uninitialised value (`_ovr` up, the set flag down).
      out.push_back("var " + id + ": float64 = 0.0");
      out.push_back("var " + id + "_ovr: bool = true");
      out.push_back("var " + id + "_ovrstr: string = \"\"");
      out.push_back("var " + setFlagIdent(ctx, name) + ": bool = false");
    } else if (ctx.intGlobals.contains(name)) {
      std::string set = setFlagIdent(ctx, name);
      out.push_back(varDeclLine(ctx, id, "int64", "0'i64"));
      out.push_back(varDeclLine(ctx, set, "bool", "false"));
      init.push_back("  " + id + " = 0'i64");
      init.push_back("  " + set + " = false");
    } else {
      out.push_back(varDeclLine(ctx, id, "AwkValue", "ombrixUninit()"));
      init.push_back("  " + id + " = ombrixUninit()");
    }
  }
  // Variables that only actor namespaces use, and the hatch arguments
  // their workers receive: boxed globals of their own.
  std::set<std::string> seen;
  auto declareBoxed = [&](const std::string& id) {
    out.push_back(varDeclLine(ctx, id, "AwkValue", "ombrixUninit()"));
    init.push_back("  " + id + " = ombrixUninit()");
  };
  for (const NodeRef& item : program->items()) {
    if (item->kind() != nkNamespaceActor) continue;
    walkPreOrder(item.get(), [&](const Node* n) {
      // A for-in's key variable is stored by name, as a reference is read.
      if (n->kind() != nkVar && n->kind() != nkForIn) return true;
      const std::string& v = n->kind() == nkVar ? n->varName() : n->fiVar();
      const VarInfo* g = ctx.analysis.globals.find(v);
      if (seen.contains(v) || hatchArgNumber(v) > 0 || isNimSpecialVar(v) || v == "ENVIRON" ||
          (g && g->kind == vkArray))
        return true;
      if (v.find("case_value") == std::string::npos && g && !ctx.analysis.lexicalLets.contains(v))
        return true;
      seen.insert(v);
      declareBoxed(globalIdent(ctx, v));
      return true;
    });
  }
  // One the main program uses too is declared with the globals above.
  for (int64_t i : hatchArgNumbers(program)) {
    const std::string name = "_dk_hatch_arg_" + std::to_string(i);
    if (!ctx.analysis.globals.contains(name) || !declaredGlobal(ctx, name))
      declareBoxed(hatchArgIdent(ctx, i));
  }
  if (ctx.hasSignals) {
    if (!ctx.analysis.globals.contains("SIGNAL")) declareBoxed(globalIdent(ctx, "SIGNAL"));
    if (!ctx.analysis.globals.contains("SIGINFO")) {
      // A thread variable is made by each thread's state, the main one's too.
      std::string id = globalIdent(ctx, "SIGINFO");
      out.push_back(ctx.hasThreadHatch ? "var " + id + " {.threadvar.}: AwkArray"
                                       : "var " + id + " = newAwkArray()");
      init.push_back("  " + id + " = newAwkArray()");
    }
  }
  if (ctx.hasThreadHatch) {
    // A worker starts as a new program without operands: ARGV holds only
    // ARGV[0] (the main thread fills its own from the command line next).
    out.push_back("proc ombrixInitThreadState() =");
    for (const char* l :
         {"  awkNR = 0.0", "  awkFNR = 0.0", "  awkRSTART = 0.0", "  awkRLENGTH = 0.0",
          "  awkFS = \" \"", "  awkOFS = \" \"", "  awkORS = \"\\n\"", "  awkRS = \"\\n\"",
          "  awkSUBSEP = \"\\x1c\"", "  awkCONVFMT = \"%.6g\"", "  cmpConvfmt = addr awkCONVFMT",
          "  awkOFMT = \"%.6g\"", "  awkFILENAME = \"\"", "  awkARGC = 1.0",
          "  awkARGV = newAwkArray()", "  arrSet(awkARGV, \"0\", newAwkValueFromField(\"ombrix\"))",
          "  awkENVIRON = newAwkArray()"})
      out.push_back(l);
    for (const std::string& n : ctx.heldTexts) out.push_back("  " + heldTextFlag(n) + " = false");
    // Each thread reads ENVIRON from the process environment as it starts,
    // as a run does: a worker never sees the hatching code's stores.
    if (usesEnviron(program)) out.push_back("  builtins.populateEnviron(awkENVIRON)");
    if (ctx.fieldsActive) out.push_back("  awkRF = currentRecordFields()");
    for (const std::string& l : init) out.push_back(l);
    out.push_back("");
    // A worker's thread variables are never destroyed by the thread's end:
    // the worker releases what its state holds before it returns.
    out.push_back("proc ombrixDropThreadState() =");
    out.push_back("  reset(awkARGV)");
    out.push_back("  reset(awkENVIRON)");
    for (const std::string& n : ctx.heldTexts) out.push_back("  reset(" + heldTextValue(n) + ")");
    for (const std::string& l : init)
      out.push_back("  reset(" + l.substr(2, l.find(" = ") - 2) + ")");
    out.push_back("");
  }
  out.push_back("");
  genVarValueAssignProc(ctx, out);
  out.push_back("");
  out.push_back(std::string("const ombrixRawArgs = ") + (rawArgs ? "true" : "false"));
  if (rawArgs) {
    // The runtime's input walk reads every operand as a file name.
    out.push_back("proc ombrix_set_raw_args(on: cint) {.importc, cdecl.}");
    out.push_back("ombrix_set_raw_args(1)");
  }
  out.push_back("");
}

void genArgvPrelude(CodegenCtx& ctx, const Node* program, Lines& out) {
  std::string text = kArgvPrelude;
  if (ctx.fieldsActive)
    text.replace(text.find("  setAssignHook"), 0, "  awkRF = currentRecordFields()\n");
  if (ctx.hasThreadHatch) {
    const std::string seen = "var ombrixCountsSeen: (float64, float64)";
    text.replace(text.find(seen), seen.size(),
                 "var ombrixCountsSeen {.threadvar.}: (float64, float64)");
  }
  out.push_back(text);
  out.push_back("");
  if (ctx.hasThreadHatch) {
    out.push_back(kHatchThreadPrelude);
    out.push_back("");
  } else if (containsNodeKind(program, {nkHatch})) {
    out.push_back("proc ombrixReadHatchRecord(): bool = ombrixReadRecord()");
    out.push_back("");
  }
}

// Each hoisted regex compiled once at load; a bad pattern stops the run
// naming its line. The externs follow, as the matching code and the
// extern calls both name what is declared here.
void genRegexAndExternDecls(CodegenCtx& ctx, const Node* program,
                            const std::vector<std::pair<std::string, int64_t>>& regexes,
                            Lines& out) {
  for (size_t i = 0; i < regexes.size() && i < ctx.hoistedRegexes.size(); ++i) {
    const std::string& id = ctx.hoistedRegexes[i].second;
    out.push_back("var " + id + ": AwkRegex");
    out.push_back("try:");
    out.push_back("  " + id + " = compileAwkEre(" + nimStrLit(regexes[i].first) + ")");
    out.push_back("except CatchableError as e:");
    out.push_back("  ombrixCurrentLine = " + std::to_string(regexes[i].second));
    out.push_back("  ombrixFatal(e.msg)");
  }
  if (!regexes.empty()) out.push_back("");
  genExternDecls(ctx, program, out);
}

}  // namespace ombrix
