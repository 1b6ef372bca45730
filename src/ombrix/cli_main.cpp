// The fixed order of the main procedure: stack limit, option parsing, the
// modes that end at once, reading the sources, the early output modes, then
// the pipeline steps and the actions.
#include "cli_main.hpp"

#include <cstdio>
#include <utility>

#include "frontend/analysis/joined_lines.hpp"
#include "frontend/analysis/yield_analysis.hpp"
#include "frontend/parse/parse_entry.hpp"
#include "image_step.hpp"
#include "interp/comptime/fold_pass.hpp"
#include "parse_call.hpp"
#include "parse_step.hpp"
#include "repl_start.hpp"
#include "runtime/system/os_utils.hpp"
#include "runtime/system/platform.hpp"
#include "sources.hpp"
#include "tools/cqa/cqa_main.hpp"
#include "tools/lsp/lsp_server.hpp"
#include "usage.hpp"

namespace ombrix {

namespace {

const char* const kFixedModeWords[4] = {"automatic", "AOT/compiler", "interpreter", "REPL"};

// The tools this program runs (the language server, the lint of a program
// parsed again) decide a `when` that declares types as a run does, with no
// capabilities.
WhenChoices decideWhensReadOnly(Node* program, Dialect dialect) {
  FragmentPolicy policy;
  policy.readOnly = true;
  return decideTypeDeclaringWhens(program, dialect, policy);
}

std::string executableName() {
  std::string p = executablePath();
  size_t slash = p.rfind('/');
  return slash == std::string::npos ? p : p.substr(slash + 1);
}

}  // namespace

void applyFixedMode(CliOptions& o, FixedMode mode) {
  if (mode == fmNone) return;
  if ((o.repl || o.interp) && !(mode == fmInterpreter && (o.test || o.actor))) {
    writeStderrQuiet(executableName() + " always runs in " + kFixedModeWords[mode] +
                     " mode; --interp and --repl are not valid here\n");
    ombrixExitProcess(2);
  }
  if (mode == fmRepl) {
    o.interp = false;
    o.repl = true;
    return;
  }
  if (!o.theme.empty() || !o.editMode.empty() || !o.dumpMode.empty()) {
    writeStderrQuiet(executableName() + " always runs in " + kFixedModeWords[mode] +
                     " mode; --theme, --edit-mode, and --dump-mode are not valid here\n");
    ombrixExitProcess(2);
  }
  o.repl = false;
  o.interp = mode == fmInterpreter;
}

void cliMain(const std::vector<std::string>& args, FixedMode mode) {
  if (!args.empty() && args[0] == "cqa") cqaMain({args.begin() + 1, args.end()});
  setWhenDecider(decideWhensReadOnly);
  CliOptions opts = parseCommandLine(args);
  applyFixedMode(opts, mode);
  if (opts.help) {
    bool ok = printUsage(stdout);
    ombrixExitProcess(ok ? 0 : 2);
  }
  if (opts.lsp) ombrixExitProcess(lspRunProgram(args));
  if (opts.repl) startRepl(opts);
  if (opts.progFiles.empty() && opts.progText.empty()) {
    printUsage(stderr);
    ombrixExitProcess(1);
  }
  setDefaultProfile(opts.profile.profile);
  stacklessMode = opts.stackless == 1 ? smForce : opts.stackless == 2 ? smOff : smAuto;
  std::string source;
  SourceSegments segments;
  try {
    source = readProgramSources(opts, &segments);
  } catch (const BundleError& e) {
    writeStderrQuiet(std::string("ombrix: ") + e.what() + "\n");
    ombrixExitProcess(1);
  }
  if (opts.bundle) writeBundle(opts, source);
  parseProgramOrExit(opts, source);

  PipelineContext ctx;
  // The options are not read here again: moved, not copied.
  ctx.opts = std::move(opts);
  ctx.mode = mode;
  ctx.programText = std::move(source);
  ctx.sourceSegments = std::move(segments);
  // Until placeInProgramFiles, positions are lines of the joined text.
  if (ctx.opts.progFiles.size() >= 2)
    setJoinedLineMap([segments = ctx.sourceSegments](int64_t line, int64_t& fileLine) {
      return fileOfLine(segments, line, fileLine);
    });
  planPipeline(ctx);
  tryImageCache(ctx);
  prepareForAnalysis(ctx);
  if (!((ctx.opts.emitC && !ctx.opts.emitCReactor) || ctx.opts.emitTs || ctx.opts.lint ||
        ctx.opts.emitAbi || ctx.opts.emitLib))
    buildContainedLibraries(ctx.pragmas);
  applyRawArgsPragma(ctx);
  runAnalysis(ctx);
  checkCowMutation(ctx);
  reportAnalysisErrors(ctx);
  placeInProgramFiles(ctx);
  // The image keeps the warnings as shown; the diagnostics still have the
  // joined text's lines, the tree no longer.
  storeProgramImage(ctx);
  setJoinedLineMap({});
  runActions(ctx);
}

}  // namespace ombrix
