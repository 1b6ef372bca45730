// The pipeline steps and the action order. Later subsystems (program
// preparation and analysis, lint, images, the emitters) are reached through
// the steps here; where one is not built yet its action says so and fails
// instead of pretending to succeed.
#include "pipeline.hpp"

#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <unordered_set>

#include "default_action.hpp"
#include "emit_abi.hpp"
#include "emit_c.hpp"
#include "emit_ts.hpp"
#include "frontend/analysis/analyzer.hpp"
#include "frontend/analysis/joined_lines.hpp"
#include "frontend/analysis/private_fns.hpp"
#include "frontend/checks/directive_expand.hpp"
#include "frontend/infer/analysis_switches.hpp"
#include "frontend/tree/ast_walk.hpp"
#include "image_step.hpp"
#include "interp/comptime/fold_pass.hpp"
#include "interp_run.hpp"
#include "lint_action.hpp"
#include "mutate_action.hpp"
#include "parse_call.hpp"
#include "runtime/system/os_utils.hpp"
#include "sources.hpp"
#include "tools/tally/tally_source.hpp"
#include "wasm_build.hpp"

namespace ombrix {

namespace {

bool isDorrikDialect(Dialect d) { return d == dlDorrik || d == dlDorrikin; }

bool endsWith(std::string_view s, std::string_view p) {
  return s.size() >= p.size() && s.substr(s.size() - p.size()) == p;
}

// With several program files the joined text's line numbers mean nothing
// to the user: the message names the file and the line within it. An error
// inside an included file or used module already has that file's position.
std::string messageInFile(const PipelineContext& ctx, const ParsedProgram& pr) {
  if (!pr.errorFile.empty()) return pr.errorFile + ": " + pr.message;
  if (ctx.opts.progFiles.size() < 2) return pr.message;
  int64_t fileLine = pr.line;
  std::string file = fileOfLine(ctx.sourceSegments, pr.line, fileLine);
  std::string msg = pr.message;
  const std::string joined =
      " at line " + std::to_string(pr.line) + ", column " + std::to_string(pr.col);
  size_t at = msg.rfind(joined);
  if (at != std::string::npos)
    msg.replace(at, joined.size(),
                " at line " + std::to_string(fileLine) + ", column " + std::to_string(pr.col));
  return file.empty() ? msg : file + ": " + msg;
}

void writeCompileWarning(const CompileWarning& w) { writeStderrQuiet(compileWarningText(w)); }

// The file placeInProgramFiles will give a node of the joined text.
std::string writtenProgramFile(const PipelineContext& ctx, const Node* n) {
  int64_t fileLine = n->line;
  if (n->srcFile != ctx.programFile || fileLine < 1) return n->srcFile;
  std::string file = fileOfLine(ctx.sourceSegments, fileLine, fileLine);
  return file.empty() ? n->srcFile : file;
}

// The test tool's text stands in front of the program: its code is named as
// the tool's own, and the program's takes back the lines of its file, so
// every later message, warning and report names the user's lines.
void separateTallyPrelude(Node* program, int64_t toolLines) {
  if (!program || program->kind() != nkProgram || program->items().empty()) return;
  const std::string joined = program->items().front()->srcFile;
  std::unordered_set<const Node*> seen;  // a node can hang in two places
  walkPreOrder(program, [&](Node* n) {
    if (!seen.insert(n).second) return false;
    if (n->kind() == nkProgram || n->srcFile != joined) return true;
    if (n->line > toolLines)
      n->line -= toolLines;
    else
      n->srcFile = kTallySourceName;
    return true;
  });
}

// Runs a compile-time stage; its failures end the run as reported here.
template <class Stage>
void runComptimeStage(Stage&& stage) {
  try {
    stage();
  } catch (const ComptimeError& e) {
    writeStderrQuiet("ombrix: " + placedMessage(e.what()) + "\n");
    ombrixExitProcess(1);
  } catch (const std::bad_alloc&) {
    exitOutOfMemory();
  } catch (const std::exception& e) {
    // Errors of `when` conditions are not wrapped: the general report.
    std::string m = e.what();
    writeStderrQuiet((m.rfind("ombrix:", 0) == 0 ? m : "ombrix: " + placedMessage(m)) + "\n");
    ombrixExitProcess(2);
  }
}

}  // namespace

std::string compileWarningText(const CompileWarning& w) {
  return diagnosticLine("warning", w.msg, w.line, w.col);
}

bool needsPristineProgram(const PipelineContext& ctx) {
  const CliOptions& o = ctx.opts;
  if (o.test) return false;
  return ctx.cowAdvisory || o.lint || o.emitAbi || o.emitLib ||
         (isDorrikDialect(o.dialect) && o.cowMutation == 2);
}

bool hasFunctionNamed(const Node* program, std::string_view name) {
  if (program == nullptr || program->kind() != nkProgram) return false;
  for (const NodeRef& item : program->items())
    if (item && item->kind() == nkFunctionDef && item->fnName() == name) return true;
  return false;
}

void planPipeline(PipelineContext& ctx) {
  const CliOptions& o = ctx.opts;
  ctx.cowAdvisory = o.cowMutation == 1 && !o.lint && isDorrikDialect(o.dialect);
  bool stdinProgram = false;
  for (const std::string& f : o.progFiles) stdinProgram = stdinProgram || f == "-";
  // The analysis settings enter the image's key. Turning call
  // specialisation off keeps the cache out, and so does asking an analysis
  // to explain itself: a run from an image would not.
  const char* callspecOff = std::getenv("OMBRIX_CALLSPEC_OFF");
  const bool analysisDebug = analysisSwitchesKey().find("_DEBUG=") != std::string::npos;
  ctx.useImageCache =
      !stdinProgram && !o.noCache && !o.lint && !o.fix && !(callspecOff && *callspecOff) &&
      !analysisDebug && !o.emitAbi && !o.emitLib && !o.emitC && !o.emitCReactor && !o.emitTs &&
      o.target.empty() && o.wasmExports.empty() && !isProfileActive(o.profile.profile) &&
      !o.mutate && !o.roundtripImage && !(isDorrikDialect(o.dialect) && o.cowMutation == 2) &&
      ctx.mode != fmCompiler && !o.compile && (o.test || o.imageBuild || o.outFile.empty());
}

void prepareForAnalysis(PipelineContext& ctx) {
  const CliOptions& o = ctx.opts;
  if (!o.progFiles.empty()) {
    ctx.programFile = o.progFiles[0];
    ctx.baseDir = parentDirectory(ctx.programFile);
  }
  // A `when` whose branches declare structs or enums is decided on a first
  // parse, whose tables hold every branch's declarations; the second reads
  // only the branches taken.
  WhenChoices undecided;
  auto parse = [&](WhenChoices* choices) {
    ParsedProgram pr = parseProgramText(ctx.programText, o.dialect, ctx.baseDir, o.test,
                                        ctx.programFile, true, choices);
    if (pr.ok && ctx.tallyLines > 0) separateTallyPrelude(pr.program.get(), ctx.tallyLines);
    return pr;
  };
  ParsedProgram pr = parse(&undecided);
  if (o.test && pr.ok && !hasFunctionNamed(pr.program.get(), "tally_run")) {
    // The test tool goes in front of the program; its lines are counted so
    // that mutation testing can name the user's own lines.
    ctx.tallyLines = tallyPreludeLines();
    ctx.programText = std::string(tallySource()) + "\n" + ctx.programText;
    // The tool is written in dorrik (lambdas, collections, dk_try): in
    // another dialect its own text is what fails, which says nothing useful.
    pr = parse(&undecided);
    if (!pr.ok && pr.errorFile.empty() && pr.line >= 1 && pr.line <= ctx.tallyLines) {
      writeStderrQuiet(
          "ombrix: --test: the built-in test tool runs in the dorrik dialect only (use `ombrix "
          "test` or `--dialect dorrik`)\n");
      ombrixExitProcess(2);
    }
  }
  auto stopOnParseError = [&] {
    if (pr.ok) return;
    std::string line = "ombrix: " + messageInFile(ctx, pr);
    if ((o.fix || o.lint) && !isDorrikDialect(o.dialect) &&
        (ctx.programText.find(":>") != std::string::npos || endsWith(ctx.programFile, ".drk")))
      line += " (note: this file appears to use Dorrik extensions; try passing `--dialect dorrik`)";
    writeStderrQuiet(line + "\n");
    ombrixExitProcess(1);
  };
  stopOnParseError();
  // The modes that only check a program run compile-time code without
  // capabilities.
  FragmentPolicy policy;
  policy.readOnly = o.lint || o.fix || o.doc || o.format || o.highlight;
  if (undecided.needsSecondParse) {
    WhenChoices chosen;
    runComptimeStage(
        [&] { chosen = decideTypeDeclaringWhens(pr.program.get(), o.dialect, policy); });
    decideCompileIfs(pr.program.get(), o.dialect, ctx.programFile, chosen);
    pr = parse(&chosen);
    stopOnParseError();
  }
  if (needsPristineProgram(ctx)) ctx.pristineProgram = copyTree(pr.program.get());
  std::string fileName = ctx.programFile.substr(ctx.programFile.rfind('/') + 1);
  PrepareResult prep;
  // Compile-time folding, before anything analyses the program; a `when`
  // that chooses between trait or impl declarations is decided before the
  // front-end checks, which would otherwise see every branch's.
  runComptimeStage([&] { resolveDeclaringWhens(pr.program.get(), o.dialect, policy); });
  prepareProgram(pr.program.get(), o.dialect, fileName, ctx.baseDir, prep);
  if (!prep.ok) {
    writeStderrQuiet("ombrix: " + placedMessage(prep.error) + "\n");
    ombrixExitProcess(1);
  }
  runComptimeStage([&] { comptimeFold(prep.program.get(), o.dialect, policy); });
  ctx.pragmas = std::move(prep.pragmas);
  ctx.program = std::move(prep.program);
}

void applyRawArgsPragma(PipelineContext& ctx) {
  CliOptions& o = ctx.opts;
  if (!o.rawArgs && hasRawArgsPragma(ctx.pragmas)) {
    o.rawArgs = true;
    o.fs.clear();
    o.assigns.clear();
    o.operands = o.restArgs;
  }
  ctx.rawArgs = o.rawArgs;
}

bool isHatchedChild() {
  const char* fn = std::getenv("DK_HATCH_FN");
  const char* ns = std::getenv("DK_HATCH_NAMESPACE");
  return (fn && *fn) || (ns && *ns);
}

void runAnalysis(PipelineContext& ctx) {
  Node* prog = ctx.program.get();
  const bool showWarnings = !isHatchedChild();
  for (const CompileWarning& w : prog->compileWarnings()) {
    if (showWarnings) writeCompileWarning(w);
    prog->diagnostics().push_back(ProgramDiagnostic{w.msg, w.line, w.col, "warning"});
  }
  const size_t warnedBefore = prog->compileWarnings().size();
  speculativeSpecialisation = !(ctx.opts.lint || ctx.opts.fix);
  // Filled in place: the analysis replaces every field of the record, and a
  // move of it costs a reset of each of its tables.
  AnalysisResult& analysis = ctx.analysis;
  {
    // Several program files are one text until placeInProgramFiles names
    // each node's file: their private functions are told apart by line.
    std::optional<WrittenFilesScope> files;
    if (ctx.opts.progFiles.size() >= 2)
      files.emplace([&ctx](const Node* n) { return writtenProgramFile(ctx, n); });
    analyze(prog, ctx.opts.dialect, analysis);
  }
  // Warnings the analysis adds (a function shadowing a built-in) are shown
  // too; the pass that adds one records its diagnostic itself.
  const std::vector<CompileWarning>& warnings = prog->compileWarnings();
  if (showWarnings) {
    for (size_t i = warnedBefore; i < warnings.size(); ++i) writeCompileWarning(warnings[i]);
    printMigrationNotes(ctx);
  }
  auto types = ctx.pragmas.find("types");
  std::string typeMode = types == ctx.pragmas.end() ? "fail" : types->second;
  if (isDorrikDialect(ctx.opts.dialect) && (typeMode == "fail" || typeMode == "strict"))
    analysis.errors.insert(analysis.errors.end(), analysis.inferenceConflicts.begin(),
                           analysis.inferenceConflicts.end());
  auto raw = ctx.pragmas.find("rawarrays");
  if (raw != ctx.pragmas.end() && !raw->second.empty()) {
    std::string words = raw->second;
    for (char& c : words)
      if (c == ',') c = ' ';
    size_t i = 0;
    while (i < words.size()) {
      while (i < words.size() && (words[i] == ' ' || (words[i] >= 9 && words[i] <= 13))) i++;
      size_t j = i;
      while (j < words.size() && !(words[j] == ' ' || (words[j] >= 9 && words[j] <= 13))) j++;
      if (j > i) analysis.declaredRawArrays.insert(std::string_view(words).substr(i, j - i));
      i = j;
    }
  }
}

void checkCowMutation(PipelineContext& ctx) { checkCowMutationPolicy(ctx); }

void reportAnalysisErrors(const PipelineContext& ctx) {
  const AnalysisResult& analysis = ctx.analysis;
  for (const Diagnostic& d : analysis.errors) {
    // Code of another file (an included file, a used module, the coprocess
    // prelude) is named with its own line; with several program files, the
    // joined text's lines are turned into the files and their lines, as for
    // parse errors.
    std::string file;
    std::string msg = d.msg;
    int64_t line = d.line;
    if (!d.file.empty() && d.file != ctx.programFile) {
      file = d.file;
    } else {
      file = fileOfJoinedLine(d.line, line);
      msg = placeJoinedLines(msg, file);
    }
    writeStderrQuiet("ombrix: " + (file.empty() ? std::string() : file + ": ") + msg + " (line " +
                     std::to_string(line) + ", col " + std::to_string(d.col) + ")\n");
  }
  if (!analysis.errors.empty()) ombrixExitProcess(1);
}

void placeInProgramFiles(PipelineContext& ctx) {
  if (ctx.opts.progFiles.size() < 2 || !ctx.program) return;
  walkPreOrder(ctx.program.get(), [&ctx](Node* n) {
    // Code of an included file, a used module or the test tool has its own
    // file already.
    if (n->srcFile != ctx.programFile) return true;
    int64_t fileLine = n->line;
    if (fileLine < 1) return true;
    std::string file = fileOfLine(ctx.sourceSegments, n->line, fileLine);
    if (file.empty()) return true;
    n->srcFile = std::move(file);
    n->line = fileLine;
    return true;
  });
}

void runActions(PipelineContext& ctx) {
  const CliOptions& o = ctx.opts;
  if (o.roundtripImage) runRoundtripImage(ctx);
  if (o.mutate) runMutateAction(ctx);
  if (o.interp) runInterpreted(ctx.program, ctx.analysis, ctx.opts, ctx.rawArgs);
  if (o.lint) applyFixes(ctx);
  if (o.emitAbi) emitAbiAction(ctx);
  if (o.emitLib) emitLibAction(ctx);
  if (o.emitC || o.emitCReactor) emitCAction(ctx);
  if (!o.target.empty()) wasmBuildAction(ctx);
  if (o.emitTs) emitTsAction(ctx);
  compileOrRun(ctx);
}

}  // namespace ombrix
