// Writing and reading image files: the header, the body map and the order of
// checks that refuses a foreign or damaged file before any body byte is
// decoded.
#include "tools/image/program_image.hpp"

#include <cstring>
#include <stdexcept>

#include "runtime/crypto/sha256.hpp"
#include "runtime/system/capability.hpp"
#include "tools/image/analysis_codec.hpp"
#include "tools/image/image_error.hpp"
#include "tools/image/node_codec.hpp"

namespace ombrix {

namespace {

// Stores the low `bytes` bytes of x at `at`, highest first: 300 in 4 bytes becomes 00 00 01 2C. It
// overwrites and never grows the string, so `out` must already reach at + bytes.
void putBigEndian(std::string& out, size_t at, uint64_t x, int bytes) {
  for (int i = 0; i < bytes; ++i) out[at + size_t(i)] = char((x >> (8 * (bytes - 1 - i))) & 0xFF);
}

// The inverse of putBigEndian; the caller must have checked that at + bytes lies inside `in`.
uint64_t bigEndianAt(std::string_view in, size_t at, int bytes) {
  uint64_t x = 0;
  // The uint8_t cast matters where char is signed: a byte of 0x80 or more would otherwise
  // sign-extend and set the high bits of x. Bytes 01 2C give 1, then (1 << 8) | 44 = 300.
  for (int i = 0; i < bytes; ++i) x = (x << 8) | uint8_t(in[at + size_t(i)]);
  return x;
}

// Picks by precedence: the image's own list when it has entries, else the list on the program
// node. The result is a reference into the image, its tree or the static empty list, so it must
// not outlive the image.
const std::vector<ProgramDiagnostic>& diagnosticsToWrite(const ProgramImage& image) {
  static const std::vector<ProgramDiagnostic> none;
  if (!image.diagnostics.empty()) return image.diagnostics;
  if (image.program && image.program->kind() == nkProgram) return image.program->diagnostics();
  return none;
}

CborRef serializeSources(const std::vector<SourceFileRead>& files) {
  std::vector<CborRef> out;
  for (const SourceFileRead& f : files) {
    CborRef m = cborMap();
    cborPutStr(m, "path", f.path);
    cborPut(m, "sha256",
            cborBytes(std::string_view(reinterpret_cast<const char*>(f.sha256.data()), 32)));
    out.push_back(m);
  }
  return cborArray(std::move(out));
}

// Lenient where deserializeNarrowings is strict: a missing or non-array value gives an empty list,
// and elements that are not maps are skipped.
std::vector<SourceFileRead> deserializeSources(const CborValue* v) {
  std::vector<SourceFileRead> out;
  if (!v || v->kind != cvkArray) return out;
  for (const CborRef& e : v->arrVal) {
    if (!e || e->kind != cvkMap) continue;
    const CborValue* d = cborGet(e.get(), "sha256");
    SourceFileRead f;
    f.path = cborGetStr(e.get(), "path", "");
    // The size test guards the fixed 32-byte copy; a digest of another length is not copied,
    // though the entry is still kept with its path.
    if (d && d->kind == cvkBytes && d->sVal.size() == 32)
      std::memcpy(f.sha256.data(), d->sVal.data(), 32);
    out.push_back(std::move(f));
  }
  return out;
}

CborRef textArray(const std::vector<std::string>& items) {
  std::vector<CborRef> out;
  out.reserve(items.size());
  for (const std::string& x : items) out.push_back(cborText(x));
  return cborArray(std::move(out));
}

// The narrowed grants the tree's capability sets name, as written: a hit
// narrows them again, so relative directories and links resolve where and
// when it runs, as a fresh run's would.
CborRef serializeNarrowings(const std::vector<uint32_t>& ids) {
  std::vector<CborRef> out;
  for (uint32_t id : ids) {
    CapabilityNarrowing n;
    // An id without a written form stops the whole serialization, since the tree would otherwise
    // name a grant that no reader could rebuild.
    if (!capabilityNarrowingWritten(id, n))
      throw std::runtime_error("narrowed capability grant " + std::to_string(id) +
                               " has no written form");
    CborRef m = cborMap();
    cborPutInt(m, "id", id);
    // The flag is stored apart from the names, so a grant narrowed to an empty list stays distinct
    // from one that is not narrowed at all. The directories below follow the same rule.
    if (n.envNarrowed) cborPutBool(m, "env_narrowed", true);
    if (!n.envNames.empty()) cborPut(m, "env_names", textArray(n.envNames));
    if (n.dirsNarrowed) cborPutBool(m, "dirs_narrowed", true);
    if (!n.dirs.empty()) cborPut(m, "dirs", textArray(n.dirs));
    out.push_back(m);
  }
  return cborArray(std::move(out));
}

// Rebuilds each stored grant in this process and maps the id used in the file to the id given
// here. An absent value is normal, because serializeProgram leaves the key out when the tree names
// no grants; a value of the wrong shape throws.
NarrowingIdMap deserializeNarrowings(const CborValue* v) {
  NarrowingIdMap ids;
  if (!v) return ids;
  if (v->kind != cvkArray) throw ImageCacheError("Expected array for narrowings");
  for (const CborRef& e : v->arrVal) {
    if (!e || e->kind != cvkMap) throw ImageCacheError("Expected map for a narrowing");
    // A missing id reads as 0, which the range check below refuses, as ids start at 1.
    const int64_t id = cborGetInt(e.get(), "id", 0);
    if (id <= 0 || id > int64_t(capBitsMask)) throwNotIn(id, 1, capBitsMask);
    CapabilityNarrowing n;
    n.envNarrowed = cborGetBool(e.get(), "env_narrowed", false);
    n.envNames = cborGetStrSeq(e.get(), "env_names");
    n.dirsNarrowed = cborGetBool(e.get(), "dirs_narrowed", false);
    n.dirs = cborGetStrSeq(e.get(), "dirs");
    // The shift drops the capability bits below the narrowing id, so the map holds plain ids on
    // both sides.
    ids[uint32_t(id)] = capabilityNarrow(0, n) >> capNarrowingShift;
  }
  return ids;
}

}  // namespace

// serializeProgram and deserializeProgramImage both hash through here, so the stored and the
// recomputed digest come from the same code.
void imageSha256(std::string_view bytes, uint8_t out[32]) {
  ombrix_sha256_ctx ctx;
  ombrix_sha256_init(&ctx);
  ombrix_sha256_update(&ctx, bytes.data(), bytes.size());
  ombrix_sha256_final(&ctx, out);
}

CborRef serializePragmas(const PragmaTable& pragmas) {
  CborRef m = cborMap();
  for (const auto& [name, value] : pragmas) cborPutStr(m, name, value);
  return m;
}

// Pairs whose key or value is not text are skipped without an error; a missing table gives an
// empty one.
PragmaTable deserializePragmas(const CborValue* v) {
  PragmaTable out;
  if (!v || v->kind != cvkMap) return out;
  for (const CborPair& p : v->mapVal)
    if (p.key && p.key->kind == cvkText && p.value && p.value->kind == cvkText)
      out[p.key->sVal] = p.value->sVal;
  return out;
}

std::string serializeProgram(const ProgramImage& image) {
  if (!image.program)
    throw std::invalid_argument("serializeProgram: image and program must not be nil");
  CborRef body = cborMap();
  // Filled by serializeNode while it writes the tree, so the narrowings can only be written after
  // the "ast" entry. Optional keys here and below are left out when empty or zero, and the reader
  // supplies the matching default.
  std::vector<uint32_t> narrowingIds;
  cborPut(body, "ast", serializeNode(image.program.get(), &narrowingIds));
  if (!narrowingIds.empty()) cborPut(body, "narrowings", serializeNarrowings(narrowingIds));
  cborPut(body, "dialect", cborUint(image.dialect));
  if (image.capabilities != 0) cborPut(body, "capabilities", cborUint(image.capabilities));
  if (!image.pragmas.empty()) cborPut(body, "pragmas", serializePragmas(image.pragmas));
  // The source record rides in the analysis map: the body keeps its keys.
  CborRef analysis = serializeAnalysis(image.analysis);
  if (!image.sourceFiles.empty())
    cborPut(analysis, "source_files", serializeSources(image.sourceFiles));
  cborPut(body, "analysis", analysis);
  const std::vector<ProgramDiagnostic>& diags = diagnosticsToWrite(image);
  if (!diags.empty()) cborPut(body, "diagnostics", serializeProgramDiagnostics(diags));
  if (!image.warningsShown.empty()) cborPutStr(body, "warnings_shown", image.warningsShown);
  if (image.cowClean) cborPutBool(body, "cowclean", true);

  // The header's room is reserved first and the body appended behind it, because the body's length
  // and digest are known only after encoding. The fields then go in at fixed offsets: magic 0,
  // version 4, writer 8, digest 40, freshness key 72, length 104, ending at 112.
  std::string out(kImageHeaderSize, '\0');
  encodeValue(out, body.get());
  const size_t bodyLen = out.size() - kImageHeaderSize;
  std::memcpy(out.data(), "DIMG", 4);
  putBigEndian(out, 4, image.formatVersion ? image.formatVersion : kImageFormatVersion, 4);
  std::string_view id =
      image.compilerId.empty() ? kImageCompilerId : std::string_view(image.compilerId);
  // An id shorter than 32 bytes leaves the rest of the field as the zero bytes of the initial
  // fill, which is how the reader finds its end.
  std::memcpy(out.data() + 8, id.data(), std::min<size_t>(id.size(), 32));
  // The digest is computed from the encoded body and covers only that; image.contentHash is not
  // consulted when writing.
  imageSha256(std::string_view(out).substr(kImageHeaderSize, bodyLen),
              reinterpret_cast<uint8_t*>(out.data() + 40));
  std::memcpy(out.data() + 72, image.freshnessKey.data(), 32);
  putBigEndian(out, 104, bodyLen, 8);
  return out;
}

ProgramImageRef deserializeProgramImage(std::string_view in) {
  const size_t n = in.size();
  if (n < kImageHeaderSize)
    throw ImageCacheError("Truncated program image: length " + std::to_string(n) + " < 112");
  if (std::memcmp(in.data(), "DIMG", 4) != 0)
    throw ImageMagicError("Invalid program image magic (expected DIMG)");
  const uint64_t version = bigEndianAt(in, 4, 4);
  if (version != kImageFormatVersion)
    throw ImageVersionError("Image format version mismatch: expected 8, got " +
                            std::to_string(version));
  std::string_view idField = in.substr(8, 32);
  // find gives npos when the id fills all 32 bytes, and min then keeps the whole field.
  std::string id(idField.substr(0, std::min(idField.find('\0'), idField.size())));
  if (id != kImageCompilerId)
    throw ImageVersionError("Compiler version mismatch: expected ombrix-0.1.0, got " + id);
  auto image = std::make_unique<ProgramImage>();
  std::memcpy(image->contentHash.data(), in.data() + 40, 32);
  std::memcpy(image->freshnessKey.data(), in.data() + 72, 32);
  const uint64_t bodyLen = bigEndianAt(in, 104, 8);
  // These two limits keep the sum with the header size below from wrapping, so the comparison with
  // n is a true one.
  if (bodyLen >= (uint64_t(1) << 63)) throwValueOutOfRange();
  if (bodyLen > uint64_t(INT64_MAX) - kImageHeaderSize)
    throw std::overflow_error("over- or underflow");
  // The match must be exact, so both a cut file and one with extra bytes are refused: a body of
  // 300 bytes needs n = 412.
  if (bodyLen + kImageHeaderSize != n)
    throw ImageCacheError("Image body length mismatch: expected " +
                          std::to_string(bodyLen + kImageHeaderSize) + ", got " +
                          std::to_string(n));
  uint8_t digest[32];
  imageSha256(in.substr(kImageHeaderSize), digest);
  if (std::memcmp(digest, image->contentHash.data(), 32) != 0)
    throw ImageHashError("Image content hash mismatch (corrupted image body)");
  CborRef body = decodeCanonical(in.substr(kImageHeaderSize));
  if (!body || body->kind != cvkMap) throw ImageCacheError("Expected map for image body");
  const CborValue* b = body.get();
  // Must come before the tree, whose stored grant ids are translated through this map while its
  // nodes are decoded.
  const NarrowingIdMap narrowingIds = deserializeNarrowings(cborGet(b, "narrowings"));
  image->program = deserializeNode(cborGet(b, "ast"), &narrowingIds);
  int64_t dialect = cborGetInt(b, "dialect", 0);
  // A dialect number outside 0 to 4 falls back to 0 instead of failing.
  image->dialect = dialect >= 0 && dialect <= 4 ? Dialect(dialect) : Dialect(0);
  image->capabilities = uint32_t(uint64_t(cborGetInt(b, "capabilities", 0)) & 0xFFFFFFFFu);
  image->pragmas = deserializePragmas(cborGet(b, "pragmas"));
  deserializeAnalysis(cborGet(b, "analysis"), image->analysis);
  image->diagnostics = deserializeProgramDiagnostics(cborGet(b, "diagnostics"));
  Node* prog = image->program.get();
  if (prog && prog->kind() == nkProgram) {
    // Fills whichever side is empty from the other, so the image and its program node both carry
    // the diagnostics if either was stored with them. Two non-empty lists are left as they are.
    if (image->diagnostics.empty()) image->diagnostics = prog->diagnostics();
    if (prog->diagnostics().empty()) prog->diagnostics() = image->diagnostics;
  }
  image->warningsShown = cborGetStr(b, "warnings_shown", "");
  image->cowClean = cborGetBool(b, "cowclean", false);
  // Read from inside the analysis map, where serializeProgram nests it.
  image->sourceFiles = deserializeSources(cborGet(cborGet(b, "analysis"), "source_files"));
  image->compilerId = id;
  image->formatVersion = kImageFormatVersion;
  return image;
}

std::string buildProgramImage(const NodeRef& program, const AnalysisResult& analysis,
                              Dialect dialect, const ImageKey& freshnessKey, uint32_t capabilities,
                              const PragmaTable& pragmas,
                              const std::vector<ProgramDiagnostic>& diagnostics) {
  ProgramImage image;
  image.program = program;
  image.analysis = analysis;
  image.dialect = dialect;
  image.pragmas = pragmas;
  image.capabilities = capabilities;
  image.freshnessKey = freshnessKey;
  // A non-empty argument wins over the diagnostics held by the program node.
  if (!diagnostics.empty())
    image.diagnostics = diagnostics;
  else if (program && program->kind() == nkProgram)
    image.diagnostics = program->diagnostics();
  return serializeProgram(image);
}

RoundtripResult roundtripImage(const NodeRef& program, const AnalysisResult& analysis,
                               Dialect dialect, const PragmaTable& pragmas) {
  RoundtripResult r;
  const ImageKey zero{};
  // Both builds get identical arguments, so any difference in the bytes comes from the encoding
  // itself. A mismatch returns early with same still false and no program; a decoding error leaves
  // as an exception.
  std::string first = buildProgramImage(program, analysis, dialect, zero, 0, pragmas, {});
  std::string second = buildProgramImage(program, analysis, dialect, zero, 0, pragmas, {});
  if (first != second) return r;
  ProgramImageRef image = deserializeProgramImage(first);
  r.same = true;
  r.program = std::move(image->program);
  r.analysis = std::move(image->analysis);
  return r;
}

}  // namespace ombrix
