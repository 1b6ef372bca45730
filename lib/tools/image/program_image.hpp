// The program image: one parsed and analysed program in a self-checking file
// (a 112-byte header naming the format, the writer, the body's SHA-256, the
// freshness key and the body length, then the canonical CBOR body).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/analysis/prepare.hpp"
#include "frontend/lex/token.hpp"
#include "frontend/modules/source_reads.hpp"
#include "frontend/registry/analysis_record.hpp"
#include "frontend/tree/node.hpp"
#include "tools/image/cbor.hpp"

namespace ombrix {

inline constexpr size_t kImageHeaderSize = 112;
inline constexpr uint32_t kImageFormatVersion = 8;
inline constexpr std::string_view kImageCompilerId = "ombrix-0.1.0";

using ImageKey = std::array<uint8_t, 32>;

struct ProgramImage {
  NodeRef program;
  AnalysisResult analysis;
  Dialect dialect = dlPosix2018;
  PragmaTable pragmas;
  uint32_t capabilities = 0;
  std::string compilerId{kImageCompilerId};
  uint32_t formatVersion = kImageFormatVersion;
  ImageKey freshnessKey{};
  ImageKey contentHash{};
  std::vector<ProgramDiagnostic> diagnostics;
  // The diagnostics' lines as the run that stored the image printed them;
  // a hit shows these, so its standard error is the fresh run's.
  std::string warningsShown;
  bool cowClean = false;
  // Every source file the front end read for the program, with its digest.
  std::vector<SourceFileRead> sourceFiles;
};

using ProgramImageRef = std::unique_ptr<ProgramImage>;

// SHA-256 by the runtime's own code, never through a library loaded on
// first use: a program that needs no cryptography loads none for its image.
void imageSha256(std::string_view bytes, uint8_t out[32]);

// Header and body bytes of an image; fails on a nil image or program.
std::string serializeProgram(const ProgramImage& image);
// Every check in order, then the body; the first failure is raised.
ProgramImageRef deserializeProgramImage(std::string_view bytes);

std::string buildProgramImage(const NodeRef& program, const AnalysisResult& analysis,
                              Dialect dialect, const ImageKey& freshnessKey, uint32_t capabilities,
                              const PragmaTable& pragmas,
                              const std::vector<ProgramDiagnostic>& diagnostics);

CborRef serializePragmas(const PragmaTable& pragmas);
PragmaTable deserializePragmas(const CborValue* value);

// The image check of --roundtrip-image: builds the image twice and compares;
// on a match decodes the first and gives back its program and analysis.
struct RoundtripResult {
  bool same = false;
  NodeRef program;
  AnalysisResult analysis;
};
RoundtripResult roundtripImage(const NodeRef& program, const AnalysisResult& analysis,
                               Dialect dialect, const PragmaTable& pragmas);

}  // namespace ombrix
