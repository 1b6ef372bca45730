// Program images read back what a fresh run holds: narrowed capability
// grants as written (registered again on load), the warning lines as the
// storing run printed them, and the analysis switches the native build reads.
#include "tools/image/program_image.hpp"

#include <gtest/gtest.h>

#include <cstring>

#include "frontend/tree/node_ctors.hpp"
#include "runtime/system/capability.hpp"
#include "tools/image/image_error.hpp"
#include "tools/image/node_codec.hpp"

namespace ombrix {
namespace {

// A program of one module function whose scope holds `caps`.
NodeRef programWithGrant(uint32_t caps) {
  NodeRef fn = newFunctionDef("util.f", {}, newBlock({}, 1, 1), 1, 1);
  fn->fnCapabilities() = caps;
  fn->fnCapabilityScoped() = true;
  return newProgram({fn});
}

ProgramImage imageOf(NodeRef program) {
  ProgramImage image;
  image.program = std::move(program);
  return image;
}

// Header and checksum around a hand-made body, as serializeProgram frames one.
std::string framed(const CborRef& body) {
  std::string out(kImageHeaderSize, '\0');
  encodeValue(out, body.get());
  const uint64_t len = out.size() - kImageHeaderSize;
  std::memcpy(out.data(), "DIMG", 4);
  out[7] = char(kImageFormatVersion);
  std::memcpy(out.data() + 8, kImageCompilerId.data(), kImageCompilerId.size());
  imageSha256(std::string_view(out).substr(kImageHeaderSize),
              reinterpret_cast<uint8_t*>(out.data() + 40));
  for (int i = 0; i < 8; ++i) out[104 + i] = char((len >> (8 * (7 - i))) & 0xFF);
  return out;
}

uint32_t capsOfFirstItem(const ProgramImage& image) {
  return image.program->items().at(0)->fnCapabilities();
}

TEST(ProgramImage, NarrowedGrantIsStoredAsWrittenAndRegisteredAgain) {
  CapabilityNarrowing written;
  written.dirsNarrowed = true;
  written.dirs = {"data"};
  written.envNarrowed = true;
  written.envNames = {"HOME"};
  const uint32_t caps = capabilityNarrow(capFs | capEnv, written);
  ASSERT_NE(caps >> capNarrowingShift, 0u);

  ProgramImageRef back = deserializeProgramImage(serializeProgram(imageOf(programWithGrant(caps))));
  const uint32_t read = capsOfFirstItem(*back);
  EXPECT_EQ(read & capBitsMask, capFs | capEnv);
  CapabilityNarrowing again;
  ASSERT_TRUE(capabilityNarrowingWritten(read >> capNarrowingShift, again));
  EXPECT_EQ(again.dirs, written.dirs);  // unresolved: a hit resolves it where it runs
  EXPECT_EQ(again.envNames, written.envNames);
  EXPECT_TRUE(again.dirsNarrowed && again.envNarrowed);
}

TEST(ProgramImage, GrantWithoutNarrowingNeedsNoRecord) {
  ProgramImageRef back =
      deserializeProgramImage(serializeProgram(imageOf(programWithGrant(capFs | capNet))));
  EXPECT_EQ(capsOfFirstItem(*back), capFs | capNet);
}

TEST(ProgramImage, UnregisteredNarrowingIsNotStored) {
  const uint32_t unknown = (0xFFFEu << capNarrowingShift) | capFs;
  EXPECT_THROW(serializeProgram(imageOf(programWithGrant(unknown))), std::runtime_error);
}

TEST(ProgramImage, NarrowingTheBodyDoesNotListIsRefused) {
  const uint32_t caps = (7u << capNarrowingShift) | capFs;
  CborRef body = cborMap();
  cborPut(body, "ast", serializeNode(programWithGrant(caps).get()));
  cborPut(body, "dialect", cborUint(0));
  cborPut(body, "analysis", cborMap());
  try {
    deserializeProgramImage(framed(body));
    FAIL() << "an image naming an unlisted narrowing was read";
  } catch (const ImageCacheError& e) {
    EXPECT_NE(std::string(e.what()).find("Unknown capability narrowing: 7"), std::string::npos)
        << e.what();
  }
}

TEST(ProgramImage, NarrowingIdsAreMappedToTheirNewRegistration) {
  CapabilityNarrowing first;
  first.dirsNarrowed = true;
  first.dirs = {"/first"};
  CapabilityNarrowing second;
  second.dirsNarrowed = true;
  second.dirs = {"/second"};
  const uint32_t firstId = capabilityNarrow(capFs, first) >> capNarrowingShift;
  const uint32_t secondId = capabilityNarrow(capFs, second) >> capNarrowingShift;
  // A body written by a process where "/second" had the first one's id.
  CborRef entry = cborMap();
  cborPutInt(entry, "id", firstId);
  cborPutBool(entry, "dirs_narrowed", true);
  cborPut(entry, "dirs", cborArray({cborText("/second")}));
  CborRef body = cborMap();
  cborPut(body, "ast",
          serializeNode(programWithGrant((firstId << capNarrowingShift) | capFs).get()));
  cborPut(body, "dialect", cborUint(0));
  cborPut(body, "analysis", cborMap());
  cborPut(body, "narrowings", cborArray({entry}));
  ProgramImageRef back = deserializeProgramImage(framed(body));
  EXPECT_EQ(capsOfFirstItem(*back), (secondId << capNarrowingShift) | capFs);
}

TEST(ProgramImage, WarningLinesAsPrinted) {
  ProgramImage image = imageOf(newProgram({}));
  image.diagnostics = {ProgramDiagnostic{"type error: x", 4, 17, "warning"}};
  image.warningsShown = "ombrix: warning: type error: x\n";
  ProgramImageRef back = deserializeProgramImage(serializeProgram(image));
  EXPECT_EQ(back->warningsShown, image.warningsShown);
  ASSERT_EQ(back->diagnostics.size(), 1u);
  EXPECT_EQ(back->diagnostics[0].line, 4);
}

// The native build reads these two switches of the analysis, which a hit
// does not run again; both ways, so a stored "off" does not read as "on".
TEST(ProgramImage, NativeBuildSwitchesOfTheAnalysisReadBack) {
  for (const bool on : {true, false}) {
    ProgramImage image = imageOf(newProgram({}));
    image.analysis.nativeMapsEnabled = on;
    image.analysis.limbArrayIdiom = !on;
    ProgramImageRef back = deserializeProgramImage(serializeProgram(image));
    EXPECT_EQ(back->analysis.nativeMapsEnabled, on);
    EXPECT_EQ(back->analysis.limbArrayIdiom, !on);
  }
}

}  // namespace
}  // namespace ombrix
