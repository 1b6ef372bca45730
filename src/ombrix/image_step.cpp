// The image steps of the pipeline. A hit hands the image's program and
// analysis to the same actions a fresh run reaches, so the default run
// still offers the program to the native build first; the analysis is
// never run again on the image's tree.
#include "image_step.hpp"

#include <set>
#include <string_view>
#include <tuple>

#include "frontend/analysis/joined_lines.hpp"
#include "frontend/infer/analysis_switches.hpp"
#include "interp/comptime/comptime.hpp"
#include "runtime/system/os_utils.hpp"
#include "sources.hpp"
#include "tools/image/cache/cache_keys.hpp"
#include "tools/image/cache/cache_maint.hpp"
#include "tools/image/cache/cache_store.hpp"

namespace ombrix {

namespace {

[[noreturn]] void writeImageOutput(const std::string& outFile, const std::string& bytes) {
  std::string reason = writeFileAtomically(outFile, bytes);
  if (!reason.empty()) {
    writeStderrQuiet("ombrix: can't write '" + outFile + "': " + reason + "\n");
    ombrixExitProcess(2);
  }
  ombrixExitProcess(0);
}

// Why the run's image may not be stored: a hit would skip reading a file
// the key does not cover, or compile-time code that looked outside.
std::string storeRefusal(const PipelineContext& ctx) {
  for (const SourceFileRead& f : ctx.sourceFiles)
    if (!ctx.scannedSources.count(f.path)) return "unscanned input: " + f.path;
  if (comptimeReachedOutside()) return "compile-time input";
  return "";
}

// The lines the front end printed for the program's diagnostics, in order:
// a compile warning with its place, a type check's warning as it came.
std::string warningsShown(const Node* program) {
  std::string out;
  if (!program || program->kind() != nkProgram) return out;
  std::set<std::tuple<std::string_view, int64_t, int64_t>> compile;
  for (const CompileWarning& w : program->compileWarnings()) compile.emplace(w.msg, w.line, w.col);
  for (const ProgramDiagnostic& d : program->diagnostics()) {
    if (compile.count({d.message, d.line, d.col}))
      out += compileWarningText(CompileWarning{d.message, d.line, d.col});
    else
      out += diagnosticLine(d.severity, d.message, d.line);
  }
  return out;
}

}  // namespace

void printMigrationNotes(const PipelineContext& ctx) {
  for (const Diagnostic& d : ctx.analysis.inferenceConflicts) {
    int64_t line = d.line;
    std::string file = fileOfJoinedLine(d.line, line);
    std::string msg = placeJoinedLines(d.msg, file);
    if (file.empty()) file = ctx.programFile.empty() ? std::string("dorrik") : ctx.programFile;
    writeStderrQuiet(file + ":" + std::to_string(line) + ":" + std::to_string(d.col) +
                     ": migration: " + msg + "\n");
  }
}

void tryImageCache(PipelineContext& ctx) {
  if (!ctx.useImageCache) return;
  const CliOptions& o = ctx.opts;
  SourceKey source =
      imageCacheKey(o.progFiles, o.progText, o.dialect, o.test, analysisSwitchesKey());
  ctx.scannedSources = std::move(source.scanned);
  ctx.freshnessKey = imageFreshnessKey(source.digest, o.dialect, 0, compilerDigest());
  ctx.imageCachePath = imageCachePath(ctx.freshnessKey);
  LoadedImage loaded = imageCacheLoad(ctx.imageCachePath, ctx.freshnessKey, o.dialect);
  if (!loaded.image) return;
  if (ctx.cowAdvisory && !loaded.image->cowClean) {
    imageCacheLog("MISS", ctx.imageCachePath, "cow advisory not certified clean");
    return;
  }
  ProgramImage& image = *loaded.image;
  if (!isHatchedChild()) printImageDiagnostics(image);
  ctx.program = std::move(image.program);
  ctx.analysis = std::move(image.analysis);
  ctx.pragmas = std::move(image.pragmas);
  ctx.sourceFiles = std::move(image.sourceFiles);
  ctx.imageHit = true;
  if (!o.progFiles.empty()) {
    ctx.programFile = o.progFiles[0];
    ctx.baseDir = parentDirectory(ctx.programFile);
  }
  printMigrationNotes(ctx);
  // The image's tree holds each file's own lines.
  setJoinedLineMap({});
  buildContainedLibraries(ctx.pragmas);
  applyRawArgsPragma(ctx);
  if (o.imageBuild) {
    if (o.outFile.empty()) ombrixExitProcess(0);
    writeImageOutput(o.outFile, loaded.bytes);
  }
  runActions(ctx);
}

void storeProgramImage(PipelineContext& ctx) {
  const CliOptions& o = ctx.opts;
  if (!ctx.useImageCache && !o.imageBuild) return;
  ctx.sourceFiles = sourceFilesRead();
  ProgramImage image;
  image.program = ctx.program;
  image.analysis = ctx.analysis;
  image.dialect = o.dialect;
  image.pragmas = ctx.pragmas;
  image.freshnessKey = ctx.freshnessKey;
  image.diagnostics = ctx.program->diagnostics();
  image.warningsShown = warningsShown(ctx.program.get());
  image.cowClean = ctx.cowClean;
  image.sourceFiles = ctx.sourceFiles;
  std::string bytes;
  std::string failure;
  try {
    bytes = serializeProgram(image);
  } catch (const std::exception& e) {
    failure = e.what();
  }
  if (ctx.useImageCache) {
    if (failure.empty()) failure = storeRefusal(ctx);
    if (failure.empty())
      failure = imageCacheStore(ctx.imageCachePath, bytes);
    else
      imageCacheLog("STORE_FAIL", ctx.imageCachePath, failure);
  }
  if (!o.imageBuild) return;
  // Without -o the cache is the subcommand's only output: an image that did
  // not reach it is a failed build, never a quiet success.
  if (o.outFile.empty()) {
    if (ctx.useImageCache && failure.empty()) ombrixExitProcess(0);
    writeStderrQuiet("ombrix: can't store the image in the cache: " +
                     (ctx.useImageCache ? failure : std::string("the cache is off for this run")) +
                     "\n");
    ombrixExitProcess(2);
  }
  if (bytes.empty()) {
    writeStderrQuiet("ombrix: can't write '" + o.outFile + "': " + failure + "\n");
    ombrixExitProcess(2);
  }
  writeImageOutput(o.outFile, bytes);
}

void runRoundtripImage(PipelineContext& ctx) {
  RoundtripResult r = roundtripImage(ctx.program, ctx.analysis, ctx.opts.dialect, ctx.pragmas);
  if (!r.same) {
    writeStderrQuiet(
        "ombrix: image determinism assertion failed: serializeProgram produced divergent bytes\n");
    ombrixExitProcess(1);
  }
  ctx.program = std::move(r.program);
  ctx.analysis = std::move(r.analysis);
}

void runCacheSubcommand(const std::string& word) {
  if (word == "clear")
    cacheClear();
  else
    cacheGc(604800.0);
  ombrixExitProcess(0);
}

}  // namespace ombrix
