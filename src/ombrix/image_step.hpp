// The pipeline's program-image steps: the image-cache fast path right after
// parsing, the store after the analyses (and the `image`/`build` output),
// the --roundtrip-image check, and the `cache` subcommand.
#pragma once

#include <string>

#include "pipeline.hpp"

namespace ombrix {

// On a usable hit runs the program from the image (or writes it for
// `image -o`) and ends the process; otherwise returns with the entry's
// path and key in the context.
void tryImageCache(PipelineContext& ctx);
// Stores the analysed program's image when the cache is on; for `image`
// writes the -o file and ends the process.
void storeProgramImage(PipelineContext& ctx);
// Builds the image twice, compares, and goes on with the program read back.
void runRoundtripImage(PipelineContext& ctx);
// `cache clear` and `cache gc`; ends the process.
[[noreturn]] void runCacheSubcommand(const std::string& word);
// The migration notes of an analysis, as the analysis step prints them.
void printMigrationNotes(const PipelineContext& ctx);

}  // namespace ombrix
