// The pipeline after parsing: the context every step reads and fills, the
// steps from planning to the analysis errors, and the actions in their fixed
// order ending with the default action.
#pragma once

#include <array>
#include <cstdint>
#include <set>
#include <string>

#include "cli_options.hpp"
#include "frontend/analysis/prepare.hpp"
#include "frontend/modules/source_reads.hpp"
#include "frontend/registry/analysis_record.hpp"
#include "frontend/tree/node.hpp"
#include "sources.hpp"

namespace ombrix {

enum FixedMode : uint8_t { fmNone = 0, fmCompiler = 1, fmInterpreter = 2, fmRepl = 3 };

struct PipelineContext {
  CliOptions opts;
  FixedMode mode = fmNone;
  std::string programText;
  std::string baseDir;
  std::string programFile;
  PragmaTable pragmas;
  NodeRef program;
  NodeRef pristineProgram;
  AnalysisResult analysis;
  bool rawArgs = false;
  int64_t tallyLines = 0;
  std::string imageCachePath;
  std::array<uint8_t, 32> freshnessKey{};
  bool cowClean = false;
  bool useImageCache = false;
  bool cowAdvisory = false;
  // The canonical paths the image key covers (filled by the fast path), the
  // source files the front end read (or, on a hit, that the image records),
  // and whether the program came from the image.
  std::set<std::string> scannedSources;
  std::vector<SourceFileRead> sourceFiles;
  bool imageHit = false;
  // Where each program file starts in programText, for messages that name
  // a file and a line within it.
  SourceSegments sourceSegments;
};

void planPipeline(PipelineContext& ctx);
void prepareForAnalysis(PipelineContext& ctx);
// Builds the sandbox reactor of each library used in contained or secure
// mode that is missing or older than its source.
void buildContainedLibraries(const PragmaTable& pragmas);
void applyRawArgsPragma(PipelineContext& ctx);
// A hatched child parses the program its parent has already parsed and
// warned about: the warnings are the parent's to show, once.
bool isHatchedChild();
void runAnalysis(PipelineContext& ctx);
// The line runAnalysis shows for a compile warning.
std::string compileWarningText(const CompileWarning& w);
void checkCowMutation(PipelineContext& ctx);
void reportAnalysisErrors(const PipelineContext& ctx);
// With several program files, each node of one of them gets that file and
// its line within it (the parse and the analyses count lines of the joined
// text): messages name the right place, and each file's file-private
// functions are its own. Runs once the analyses have reported.
void placeInProgramFiles(PipelineContext& ctx);
// The actions of steps 19 to 28; returns only when the last one returns.
void runActions(PipelineContext& ctx);

bool needsPristineProgram(const PipelineContext& ctx);
bool hasFunctionNamed(const Node* program, std::string_view name);

}  // namespace ombrix
