// The program's run phases with the rule dispatch, signal handling, and
// `main` or the JIT unit's exported entry.
#include "codegen/nim/nim_jit_unit.hpp"
#include "codegen/nim/nim_lower.hpp"
#include "codegen/nim/nim_scan.hpp"
#include "codegen/nim/nim_sections.hpp"
#include "codegen/nim/nim_structs.hpp"
#include "codegen/nim/nim_text.hpp"
#include "frontend/tree/ast_queries.hpp"
#include "runtime/system/capability.hpp"
#include "runtime/system/signals.hpp"

namespace ombrix {

namespace {

void push(Lines& out, size_t level, const std::string& text) {
  out.push_back(indentStr(level) + text);
}

void append(Lines& out, const Lines& more) { out.insert(out.end(), more.begin(), more.end()); }

std::string defaultPrint(const CodegenCtx& ctx) {
  return ctx.hasThreadHatch ? "ombrixHatchPrint(toStr(ombrixGetField(0)) & awkORS)"
                            : "ombrixPrintRecord()";
}

// The action's lines at the level, or the default print of a rule without one.
void actionOrPrint(CodegenCtx& ctx, const Node* rule, size_t level, Lines& out) {
  if (rule->ruleAction())
    append(out, genStmtOrDiscard(ctx, rule->ruleAction().get(), level, false));
  else
    push(out, level, defaultPrint(ctx));
}

std::string traceLine(const Node* rule, const char* phase) {
  const std::string& f = rule->srcFile.empty() ? std::string("<input>") : rule->srcFile;
  return std::string("if ombrixTraceEnabled(): stderr.writeLine(") +
         nimStrLit(std::string("[TRACE] rule ") + phase + " NR=") + " & $int(awkNR) & " +
         nimStrLit(" (") + " & " + nimStrLit(f) + " & " +
         nimStrLit(":" + std::to_string(rule->line) + ")") + ")";
}

// A BEGIN or END action; one from a module runs under the grant its `use`
// names, left on every way out.
void genPhaseAction(CodegenCtx& ctx, const Node* rule, Lines& out, size_t level) {
  if (!rule->ruleAction()) return;
  if (!rule->ruleCapabilityScoped()) {
    genStmt(ctx, rule->ruleAction().get(), out, level, false);
    return;
  }
  push(out, level, "capabilityPush(" + grantMaskText(ctx, rule, rule->ruleCapabilities()) + ")");
  push(out, level, "try:");
  append(out, genStmtOrDiscard(ctx, rule->ruleAction().get(), level + 1, false));
  push(out, level, "finally:");
  push(out, level + 1, "capabilityPop()");
}

std::vector<const Node*> rulesOf(const Node* program, NodeKind pattern) {
  std::vector<const Node*> rules;
  for (const NodeRef& item : program->items())
    if (item->kind() == nkRule && item->rulePattern() && item->rulePattern()->kind() == pattern)
      rules.push_back(item.get());
  return rules;
}

// "awk" + name = V for the specials, else the global takes the value as
// input text (it compares as a number when it looks like one).
std::string genVAssign(CodegenCtx& ctx, const std::string& name, const std::string& value) {
  std::string v = nimStrLit(value);
  static const char* const kStrings[] = {"FS",   "RS",     "OFS",     "ORS",
                                         "OFMT", "SUBSEP", "CONVFMT", "FILENAME"};
  static const char* const kNumbers[] = {"NR", "FNR", "ARGC", "RSTART", "RLENGTH"};
  for (const char* n : kStrings)
    if (name == n)
      return ctx.heldTexts.contains(name) ? heldTextStore(name, "newAwkValueFromField(" + v + ")")
                                          : specialVarIdent(name) + " = " + v;
  for (const char* n : kNumbers)
    if (name == n) return numberSpecialInputStore(ctx, name, v);
  if (name == "NF")
    return ctx.fieldsActive ? "ombrixSetNF(int(toNum(newAwkValueFromField(" + v + "))))"
                            : "discard";
  // They are arrays before the program starts: the run ends where the
  // interpreter's does, before anything else runs.
  if (name == "ARGV" || name == "ENVIRON")
    return "ombrixFatal(" + nimStrLit("can't assign to " + name + "; it's an array") + ")";
  // The interpreter makes the name a scalar, and the program's first use of
  // it as an array fails there (ombrixScalarAsArray): the value itself is
  // never read.
  if (ctx.optionScalars.contains(name)) return "discard";
  // A name the program never mentions has no variable to take the value.
  if (!ctx.analysis.globals.contains(name) || ctx.analysis.lexicalLets.contains(name))
    return "discard";
  if (ctx.intGlobals.contains(name))
    return intGlobalInputStore(ctx, name, "newAwkValueFromField(" + v + ")");
  if (ctx.nativeFloatGlobals.contains(name)) return nativeFloatInputStore(ctx, name, v);
  return globalIdent(ctx, name) + " = newAwkValueFromField(" + v + ")";
}

// The struct variables a phase's actions hold field by field, found over
// the actions as one body.
std::map<std::string, std::string> phaseScalarStructs(const CodegenCtx& ctx,
                                                      const std::vector<const Node*>& rules) {
  NodeRef all = makeRef<Node>(nkBlock);
  for (const Node* rule : rules)
    if (rule->ruleAction()) all->blkStmts().push_back(rule->ruleAction());
  return findScalarStructLocals(ctx, all.get(), {});
}

// The procedure running a phase's rules in order after `body`'s lines, each
// traced as it starts, as the interpreter does.
Lines genPhaseProc(CodegenCtx& ctx, const Node* program, NodeKind kind, const char* name,
                   const char* traceName, Lines body = {}) {
  const std::vector<const Node*> rules = rulesOf(program, kind);
  ScalarStructScope structs(ctx, phaseScalarStructs(ctx, rules));
  append(body, scalarStructDecls(ctx, 1));
  for (const Node* rule : rules) {
    if (ctx.traceProbes) push(body, 1, traceLine(rule, traceName));
    genPhaseAction(ctx, rule, body, 1);
  }
  if (body.empty()) push(body, 1, "discard");
  Lines out{std::string("proc ") + name + "() ="};
  append(out, body);
  return out;
}

Lines genRunMain(CodegenCtx& ctx, const Node* program, const std::vector<std::string>& flags) {
  Lines out{"proc runMain() ="};
  std::vector<const Node*> mains;
  for (const NodeRef& item : program->items()) {
    const Node* pat = item->kind() == nkRule ? item->rulePattern().get() : nullptr;
    if (item->kind() == nkRule && !(pat && (pat->kind() == nkPatBegin || pat->kind() == nkPatEnd ||
                                            pat->kind() == nkPatSignal)))
      mains.push_back(item.get());
  }
  ScalarStructScope structs(ctx, phaseScalarStructs(ctx, mains));
  append(out, scalarStructDecls(ctx, 1));
  size_t level = 2;
  if (ctx.hasSignals) {
    push(out, 1, "while true:");
    push(out, 2, "ombrixCheckSignals()");
    push(out, 2, "if not ombrixReadRecord(): break");
  } else {
    push(out, 1, "while ombrixReadRecord():");
  }
  const bool next = programUsesNext(program);
  if (next) {
    push(out, 2, "try:");
    level = 3;
  }
  ctx.inRecordRules = true;
  Lines dispatch = genRuleDispatch(ctx, program, flags, level);
  ctx.inRecordRules = false;
  if (dispatch.empty()) push(dispatch, level, "discard");
  append(out, dispatch);
  if (next) {
    push(out, 2, "except AwkNextSignal:");
    push(out, 3, "discard");
  }
  return out;
}

}  // namespace

Lines genRuleDispatch(CodegenCtx& ctx, const Node* program, const std::vector<std::string>& flags,
                      size_t b) {
  Lines out;
  size_t k = 0;
  for (const NodeRef& item : program->items()) {
    const Node* rule = item.get();
    if (rule->kind() != nkRule) continue;
    const Node* pat = rule->rulePattern().get();
    NodeKind kind = pat ? pat->kind() : nkPatAlways;
    switch (kind) {
      case nkPatBegin:
      case nkPatEnd:
      case nkPatSignal:
        break;
      case nkPatAlways:
        actionOrPrint(ctx, rule, b, out);
        break;
      case nkPatExpr:
        push(out, b, "if " + genMatchExpr(ctx, pat->peExpr().get()) + ":");
        actionOrPrint(ctx, rule, b + 1, out);
        break;
      case nkPatRange: {
        const std::string& f = flags.at(k++);
        std::string from = genMatchExpr(ctx, pat->prFrom().get());
        push(out, b, "var " + f + "Run = false");
        push(out, b, "if not " + f + ":");
        push(out, b + 1, "if " + from + ":");
        push(out, b + 2, f + "Run = true");
        push(out, b + 2, "if " + genMatchExpr(ctx, pat->prTo().get()) + ":");
        push(out, b + 3, f + " = false");
        push(out, b + 2, "else:");
        push(out, b + 3, f + " = true");
        push(out, b, "else:");
        push(out, b + 1, f + "Run = true");
        push(out, b + 1, "if " + genMatchExpr(ctx, pat->prTo().get()) + ":");
        push(out, b + 2, f + " = false");
        push(out, b, "if " + f + "Run:");
        actionOrPrint(ctx, rule, b + 1, out);
        break;
      }
      default:
        throw CodegenError("unexpected pattern kind " + std::string(nodeKindName(kind)));
    }
  }
  return out;
}

std::string signalExprText(const std::string& name) {
  static const char* const kPlain[] = {
      "SIGHUP",  "SIGINT",  "SIGQUIT", "SIGABRT",   "SIGALRM", "SIGTERM",  "SIGUSR1",
      "SIGUSR2", "SIGPIPE", "SIGCHLD", "SIGCONT",   "SIGTSTP", "SIGTTIN",  "SIGTTOU",
      "SIGURG",  "SIGXCPU", "SIGXFSZ", "SIGVTALRM", "SIGPROF", "SIGWINCH", "SIGIO"};
  for (const char* n : kPlain)
    if (name == n)
      return "(when defined(macosx) or defined(bsd): platSig" + name.substr(3) + " else: " + name +
             ")";
  if (name == "SIGPWR") return "(when declared(SIGPWR): SIGPWR else: cint(-1))";
  if (name == "SIGINFO")
    return "(when (defined(bsd) or defined(macosx)): platSigINFO else: cint(-1))";
  if (name == "SIGPOLL")
    return "(when declared(SIGPOLL) and not (defined(bsd) or defined(macosx)): SIGPOLL else: (when "
           "defined(macosx) or defined(bsd): platSigIO else: SIGIO))";
  return name;
}

namespace {

// SIGNAL and SIGINFO set for the signal held in the Nim variable v.
void genSignalVarUpdate(CodegenCtx& ctx, const std::string& v, size_t level, Lines& out) {
  const std::string s = globalIdent(ctx, "SIGNAL");
  const std::string i = globalIdent(ctx, "SIGINFO");
  push(out, level, s + " = newAwkValueFromField(signalNameByNum(" + v + "))");
  for (const char* k : {"pid", "uid", "code", "status"})
    push(out, level,
         "discard ombrixArrAsn(" + i + ", " + nimStrLit(k) + ", newAwkValue(getSiginfo(" + v +
             ")." + k + "))");
}

}  // namespace

void genSignalSection(CodegenCtx& ctx, const Node* program, Lines& out) {
  // One entry per signal, the later rule winning; SIGIO and SIGPOLL are one.
  std::vector<std::pair<std::string, const Node*>> entries;
  const Node* catchAll = nullptr;
  bool hasCatchAll = false;
  Lines warnings;
  for (const NodeRef& item : program->items()) {
    const Node* rule = item.get();
    if (rule->kind() != nkRule || !rule->rulePattern() ||
        rule->rulePattern()->kind() != nkPatSignal)
      continue;
    const std::string& written = rule->rulePattern()->sigName();
    if (written == "SIGNAL") {
      catchAll = rule->ruleAction().get();
      hasCatchAll = true;
      continue;
    }
    // The interpreter warns at start-up and installs nothing for it.
    const int32_t num = signalNumByName(written);
    if (num <= 0 || !isCatchableSignal(num)) {
      warnings.push_back("awkStderrLine(" +
                         nimStrLit("ombrix: unknown or uncatchable signal '" + written + "'") +
                         ")");
      continue;
    }
    // A rule may name its signal as INT, int or 2; the Nim text needs the
    // full name. A full name is kept as written: SIGPOLL and SIGIO are one
    // number here but not on every platform.
    bool full = written.size() > 3 && written.compare(0, 3, "SIG") == 0;
    for (char c : written)
      if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) full = false;
    const std::string name = full ? written : signalNameByNum(num);
    auto same = [&](const std::string& other) {
      auto io = [](const std::string& n) { return n == "SIGIO" || n == "SIGPOLL"; };
      return other == name || (io(other) && io(name));
    };
    bool found = false;
    for (auto& e : entries)
      if (same(e.first)) {
        e = {name, rule->ruleAction().get()};
        found = true;
      }
    if (!found) entries.emplace_back(name, rule->ruleAction().get());
  }
  out.push_back("proc ombrixInstallSignals() =");
  for (const std::string& w : warnings) push(out, 1, w);
  for (const auto& e : entries) push(out, 1, "installSignal(" + signalExprText(e.first) + ")");
  if (hasCatchAll) {
    push(out, 1, "for ombrixInstSig in catchAllSignals():");
    push(out, 2, "installSignal(ombrixInstSig)");
  }
  if (entries.empty() && !hasCatchAll && warnings.empty()) push(out, 1, "discard");
  out.push_back("");
  // Only the thread that installed the handlers takes pending signals: a
  // hatched thread's safe points leave them to it.
  out.push_back("var ombrixInSignalHandler = false");
  out.push_back("proc ombrixCheckSignals() =");
  for (const char* l :
       {"if ombrixInSignalHandler or not signalRulesHere(): return", "ombrixInSignalHandler = true",
        "let ombrixSavedIoErr = getIoLastErrorRaw()", "let ombrixSavedFsErr = getFsLastErrorRaw()",
        "let ombrixPrevSig = activeSignal()", "try:"})
    push(out, 1, l);
  push(out, 2, "while true:");
  push(out, 3, "let ombrixSig = checkPendingSignal()");
  push(out, 3, "if ombrixSig < 0: break");
  push(out, 3, "setActiveSignal(ombrixSig)");
  push(out, 3, "case ombrixSig");
  for (const auto& e : entries) {
    push(out, 3, "of " + signalExprText(e.first) + ":");
    genSignalVarUpdate(ctx, "ombrixSig", 4, out);
    append(out, genStmtOrDiscard(ctx, e.second, 4, false));
  }
  push(out, 3, "else:");
  if (hasCatchAll) {
    genSignalVarUpdate(ctx, "ombrixSig", 4, out);
    append(out, genStmtOrDiscard(ctx, catchAll, 4, false));
  } else {
    push(out, 4, "discard");
  }
  push(out, 1, "finally:");
  for (const char* l : {"setActiveSignal(ombrixPrevSig)", "setIoLastErrorRaw(ombrixSavedIoErr)",
                        "setFsLastErrorRaw(ombrixSavedFsErr)", "ombrixInSignalHandler = false"})
    push(out, 2, l);
}

void genRunPhases(CodegenCtx& ctx, const Node* program,
                  const std::vector<std::pair<std::string, std::string>>& assigns,
                  const std::vector<std::string>& flags, Lines& out) {
  Lines assignLines;
  // The -v assignments first, in command-line order: a later one wins.
  for (const auto& [name, value] : assigns) push(assignLines, 1, genVAssign(ctx, name, value));
  append(out, genPhaseProc(ctx, program, nkPatBegin, "runBegin", "BEGIN", std::move(assignLines)));
  out.push_back("");
  append(out, genRunMain(ctx, program, flags));
  out.push_back("");
  append(out, genPhaseProc(ctx, program, nkPatEnd, "runEnd", "END"));
  out.push_back("");
  out.push_back("proc ombrixCloseAll() =");
  out.push_back("  ombrixCloseStreams()");
  out.push_back("");
}

namespace {

// The head of the main block: the process prepared, the command line and
// the environment read, the structs registered and the libraries checked,
// before any rule runs.
void genMainPreamble(CodegenCtx& ctx, const Node* program, const std::string& fs,
                     const std::vector<std::string>& progFiles, const Lines& finalLines,
                     const Lines& fieldLines, Lines& out) {
  // The body runs under the runtime's start-up (big stack, command line);
  // every way out goes through the runtime's exit.
  out.push_back("when isMainModule:");
  push(out, 1, "proc ombrixMain() {.cdecl.} =");
  const size_t b = 2;
  if (ctx.hasThreadHatch) push(out, b, "ombrixInitThreadState()");
  if (!fs.empty()) push(out, b, "awkFS = " + nimStrLit(fs));
  push(out, b, "ombrixPopulateArgv()");
  for (const std::string& line : floatHeldFlagInits(ctx)) push(out, b, line);
  // The thread state above fills ENVIRON itself.
  if (usesEnviron(program) && !ctx.hasThreadHatch)
    push(out, b, "builtins.populateEnviron(awkENVIRON)");
  if (!progFiles.empty()) {
    push(out, b,
         "if getEnv(\"DK_PROGRAM_SOURCE_COUNT\", \"\").len == 0 and getEnv(\"DK_PROGRAM_SOURCE\", "
         "\"\").len == 0:");
    push(
        out, b + 1,
        "putEnv(\"DK_PROGRAM_SOURCE_COUNT\", " + nimStrLit(std::to_string(progFiles.size())) + ")");
    for (size_t i = 0; i < progFiles.size(); ++i)
      push(out, b + 1,
           "putEnv(\"DK_PROGRAM_SOURCE_" + std::to_string(i + 1) + "\", " +
               nimStrLit(progFiles[i]) + ")");
    push(out, b + 1, "putEnv(\"DK_PROGRAM_SOURCE\", " + nimStrLit(progFiles[0]) + ")");
  }
  push(out, b, "ombrixApplyVelkVAssignments()");
  for (const std::string& l : finalLines) push(out, b, l);
  for (const std::string& l : fieldLines) push(out, b, l);
  for (const LibraryDecl& lib : program->libraries()) {
    if (lib.load != llRequire) continue;
    std::string args = nimStrLit(lib.name) + ", " + nimStrLit(lib.lib);
    push(out, b, "if not ombrixRequireLib(" + args + "):");
    push(out, b + 1, "ombrixLibMissing(" + args + ")");
  }
}

}  // namespace

void genMain(CodegenCtx& ctx, const Node* program, bool hasRecordLoop, const std::string& fs,
             const std::vector<std::string>& progFiles, const Lines& finalLines,
             const Lines& fieldLines, Lines& out) {
  genMainPreamble(ctx, program, fs, progFiles, finalLines, fieldLines, out);
  const size_t b = 2;
  push(out, b, "try:");
  push(out, b + 1, "try:");
  if (ctx.hasSignals) push(out, b + 2, "ombrixInstallSignals()");
  push(out, b + 2, "runBegin()");
  if (ctx.hasSignals) push(out, b + 2, "ombrixCheckSignals()");
  if (hasRecordLoop) push(out, b + 2, "runMain()");
  push(out, b + 1, "except AwkExitSignal:");
  push(out, b + 2, "discard");
  push(out, b + 1, "try:");
  push(out, b + 2, "runEnd()");
  push(out, b + 1, "except AwkExitSignal:");
  push(out, b + 2, "discard");
  // The runtime's error types, then any other: each is the interpreter's report.
  std::vector<const char*> handlers = {"printf.AwkFormatError", "fields.AwkFieldError",
                                       "value.AwkFatalError"};
  if (containsNodeKind(program, {nkExternDef})) {
    handlers.push_back("ffi.AwkFfiError");
    handlers.push_back("coupler_client.AwkCouplerError");
  }
  handlers.push_back("CatchableError");
  // A next or nextfile outside the record loop ends the run without END,
  // with the status so far, as the interpreter's run ends.
  push(out, b, "except AwkNextSignal:");
  push(out, b + 1, "discard");
  for (const char* h : handlers) {
    push(out, b, std::string("except ") + h + " as e:");
    push(out, b + 1, "ombrixFatal(e.msg)");
  }
  if (ctx.hasThreadHatch) {
    push(out, b, "let ombrixHatchRc = dkHatchThreadShutdown()");
    push(out, b, "ombrixCloseAll()");
    push(out, b, "ombrixExitProcess(if ombrixHatchRc != 0: ombrixHatchRc else: awkExitCode)");
  } else {
    push(out, b, "ombrixCloseAll()");
    push(out, b, "ombrixExitProcess(awkExitCode)");
  }
  push(out, 1, "ombrixRunMain(ombrixMain)");
}

void genJitEntry(CodegenCtx& ctx, const std::vector<std::string>& varNames, Lines& out) {
  push(out, 0,
       "proc ombrixJitEntry(ombrixJitVals: ptr UncheckedArray[float64], ombrixJitFieldsArg: ptr "
       "UncheckedArray[float64], ombrixJitArrPtrsArg: ptr UncheckedArray[ptr "
       "UncheckedArray[float64]], ombrixJitArrLensArg: ptr UncheckedArray[cint], ombrixJitCount: "
       "int): cint {.exportc: \"ombrixJitEntry\", cdecl, dynlib.} =");
  const int64_t nArr = ctx.fieldJit.jitArrCount;
  const std::string N = std::to_string(nArr);
  const std::string n = std::to_string(varNames.size());
  auto meta = [&](int word) {
    return "ombrixJitArrLensArg[" + N + " + " + std::to_string(kJitArrMetaWords) + " * k + " +
           std::to_string(word) + "]";
  };
  // Any failure of the body gives the run up: the interpreter runs the code
  // itself, from the values it handed over.
  push(out, 1, "try:");
  const size_t b = 2;
  if (nArr > 0) {
    push(out, b, "for k in 0 ..< " + N + ":");
    push(out, b + 1, "ombrixJitArrs[k].vals = ombrixJitArrPtrsArg[k]");
    push(out, b + 1,
         "ombrixJitArrs[k].kinds = cast[ptr UncheckedArray[uint8]](ombrixJitArrPtrsArg[" + N +
             " + k])");
    push(out, b + 1, "ombrixJitArrs[k].cap = int(ombrixJitArrLensArg[k])");
    push(out, b + 1, "ombrixJitArrs[k].len = int(" + meta(kJitArrMetaLen) + ")");
    push(out, b + 1, "ombrixJitArrs[k].growths = int(" + meta(kJitArrMetaGrowths) + ")");
    push(out, b + 1, "ombrixJitArrs[k].live = int(" + meta(kJitArrMetaLive) + ")");
    push(out, b + 1, "ombrixJitArrs[k].grows = 0");
    push(out, b + 1, "ombrixJitArrs[k].needs = 0");
    push(out, b + 1, "ombrixJitArrs[k].mode = int(" + meta(kJitArrMetaMode) + ")");
  }
  for (size_t j = 0; j < varNames.size(); ++j) {
    const std::string J = std::to_string(j);
    push(out, b, "ombrixJitF" + J + " = ombrixJitVals[" + J + "]");
    if (ctx.fieldJit.jitPureTracked.contains(varNames[j]))
      push(out, b, "ombrixJitP" + J + " = ombrixJitVals[" + n + " + " + J + "] != 0.0");
    push(out, b, "ombrixJitD" + J + " = false");
  }
  if (ctx.fieldJit.jitFieldStride > 0) {
    push(out, b, "ombrixJitFields = ombrixJitFieldsArg");
    push(out, b, "for ombrixJitLoopI in 0 ..< ombrixJitCount:");
    push(out, b + 1, "ombrixJitRecIdx = ombrixJitLoopI");
    push(out, b + 1, "runBegin()");
  } else {
    push(out, b, "for ombrixJitI in 0 ..< ombrixJitCount:");
    push(out, b + 1, "runBegin()");
  }
  for (size_t j = 0; j < varNames.size(); ++j) {
    const std::string J = std::to_string(j);
    push(out, b, "ombrixJitVals[" + J + "] = ombrixJitF" + J);
    push(out, b, "ombrixJitVals[" + n + " + " + J + "] = (if ombrixJitD" + J + ": 1.0 else: 0.0)");
  }
  if (nArr > 0) {
    push(out, b, "for k in 0 ..< " + N + ":");
    push(out, b + 1, meta(kJitArrMetaLen) + " = cint(ombrixJitArrs[k].len)");
    push(out, b + 1, meta(kJitArrMetaLive) + " = cint(ombrixJitArrs[k].live)");
    push(out, b + 1, meta(kJitArrMetaOut) + " = cint(ombrixJitArrs[k].grows)");
    push(out, 1, "except OmbrixJitRoom:");
    push(out, 2, "for k in 0 ..< " + N + ":");
    push(out, 3, meta(kJitArrMetaLive) + " = cint(ombrixJitArrs[k].live)");
    push(out, 3, meta(kJitArrMetaOut) + " = cint(ombrixJitArrs[k].needs)");
    push(out, 2, "return cint(" + std::to_string(kJitUnitNeedsRoom) + ")");
  }
  push(out, 1, "except CatchableError, Defect:");
  push(out, 2, "return cint(1)");
  push(out, 1, "return cint(0)");
}

}  // namespace ombrix
