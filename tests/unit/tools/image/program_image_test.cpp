// Program images read back what a fresh run holds: narrowed capability
// grants as written (registered again on load), the warning lines as the
// storing run printed them, and the analysis switches the native build reads.
#include "tools/image/program_image.hpp"

#include <gtest/gtest.h>

#include <cstring>

#include "frontend/analysis/prepare.hpp"
#include "frontend/tree/node_ctors.hpp"
#include "runtime/system/capability.hpp"
#include "tools/image/image_error.hpp"
#include "tools/image/node_codec.hpp"

namespace ombrix {

NodeRef parseSourceRaising(std::string_view source, Dialect dialect, std::string_view baseDir,
                           bool testMode, std::string_view fileName, bool toolMode);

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

// The declared arity is read back as written, also 0 beside the locals
// that lowering `?` added as parameters.
TEST(ProgramImage, DeclaredArityReadsBackExactly) {
  NodeRef program = parseSourceRaising(
      "function g(): Option[int] { return Some(1) }\n"
      "function f(): Option[int] { x = g()?; return Some(x) }\n"
      "function h(a, b): Option[int] { y = g()?; return Some(a + y) }\n"
      "BEGIN { print f() }\n",
      dlDorrik, ".", false, "", false);
  PrepareResult prepared;
  prepareProgram(program.get(), dlDorrik, "", "", prepared);
  ASSERT_TRUE(prepared.ok) << prepared.error;
  ProgramImageRef back = deserializeProgramImage(serializeProgram(imageOf(program)));
  size_t checked = 0;
  for (size_t i = 0; i < program->items().size(); ++i) {
    const Node* fn = program->items()[i].get();
    if (fn->kind() != nkFunctionDef) continue;
    const Node* read = back->program->items().at(i).get();
    EXPECT_EQ(read->fnDeclaredArity(), fn->fnDeclaredArity()) << fn->fnName();
    EXPECT_EQ(read->fnParams(), fn->fnParams()) << fn->fnName();
    if (fn->fnName() == "f") {
      EXPECT_EQ(fn->fnDeclaredArity(), 0);
      EXPECT_FALSE(fn->fnParams().empty());
    }
    ++checked;
  }
  EXPECT_EQ(checked, 3u);
}

// The first node map nested anywhere below v (depth first), and the slot
// that holds it.
CborRef* firstNodeSlotBelow(CborValue* v) {
  std::vector<CborValue*> work{v};
  while (!work.empty()) {
    CborValue* c = work.back();
    work.pop_back();
    auto visit = [&work](CborRef& slot) -> CborRef* {
      if (!slot) return nullptr;
      if (slot->kind == cvkMap && cborGet(slot.get(), "k")) return &slot;
      work.push_back(slot.get());
      return nullptr;
    };
    for (CborPair& pr : c->mapVal)
      if (CborRef* hit = visit(pr.value)) return hit;
    for (CborRef& e : c->arrVal)
      if (CborRef* hit = visit(e)) return hit;
  }
  return nullptr;
}

CborRef nodeRef(int64_t id) {
  CborRef r = cborMap();
  cborPutInt(r, "ref", id);
  return r;
}

std::string corruptReason(const CborRef& ast) {
  CborRef body = cborMap();
  cborPut(body, "ast", ast);
  cborPut(body, "dialect", cborUint(0));
  cborPut(body, "analysis", cborMap());
  try {
    deserializeProgramImage(framed(body));
  } catch (const ImageCacheError& e) {
    return e.what();
  }
  return "read";
}

// A reference back to a node still being read would loop every walk of
// the tree; one to a node never given is dangling. Both are corrupt images.
TEST(ProgramImage, CyclicOrDanglingReferencesAreCorrupt) {
  NodeRef fn = newFunctionDef("f", {}, newBlock({newExprStmt(newVar("x", 2, 3))}, 1, 1), 1, 1);
  NodeRef program = newProgram({fn});

  CborRef toRoot = serializeNode(program.get());
  cborPutInt(toRoot, "share", 0);
  CborRef* deep = firstNodeSlotBelow(firstNodeSlotBelow(toRoot.get())->get());
  ASSERT_NE(deep, nullptr);
  *deep = nodeRef(0);
  EXPECT_NE(corruptReason(toRoot).find("cycle"), std::string::npos) << corruptReason(toRoot);

  CborRef toSelf = serializeNode(program.get());
  CborRef* self = firstNodeSlotBelow(toSelf.get());
  cborPutInt(*self, "share", 4);
  CborRef* inner = firstNodeSlotBelow(self->get());
  ASSERT_NE(inner, nullptr);
  *inner = nodeRef(4);
  EXPECT_NE(corruptReason(toSelf).find("cycle"), std::string::npos) << corruptReason(toSelf);

  CborRef dangling = serializeNode(program.get());
  *firstNodeSlotBelow(dangling.get()) = nodeRef(9);
  EXPECT_NE(corruptReason(dangling).find("Unknown shared node reference: 9"), std::string::npos)
      << corruptReason(dangling);
}

// Sharing alone is no cycle: one node reached from two places reads back
// as one node.
TEST(ProgramImage, SharedNodeIsNoCycle) {
  NodeRef shared = newVar("x", 2, 3);
  NodeRef fn = newFunctionDef(
      "f", {}, newBlock({newExprStmt(shared), newExprStmt(newBinary(boAdd, shared, shared))}, 1, 1),
      1, 1);
  ProgramImageRef back = deserializeProgramImage(serializeProgram(imageOf(newProgram({fn}))));
  const NodeList& stmts = back->program->items().at(0)->fnBody()->blkStmts();
  ASSERT_EQ(stmts.size(), 2u);
  const Node* sum = stmts[1]->esExpr().get();
  EXPECT_EQ(stmts[0]->esExpr().get(), sum->binL().get());
  EXPECT_EQ(sum->binL().get(), sum->binR().get());
}

}  // namespace
}  // namespace ombrix
