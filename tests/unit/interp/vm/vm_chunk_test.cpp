// Chunks, instructions and constant cells: opcode and kind names, literal
// cells, patching, and the plain layout the JIT reads.
#include "interp/vm/vm_chunk.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

#include "frontend/tree/node_ctors.hpp"
#include "interp/vm/vm_compile.hpp"

namespace ombrix {
namespace {

// Checks the parts a chunk is made of without running one. Names are looked up by number, with
// empty text past the last one, and literal nodes go through constCellOf to see which kind of cell
// they become. The last test builds a small chunk by hand, where finishChunk has to follow any
// change to consts because it derives constCells from them.
TEST(VmChunk, OpcodeAndKindNames) {
  EXPECT_EQ(opcodeName(0), "opConst");
  EXPECT_EQ(opcodeName(56), "opEvalNode");
  EXPECT_EQ(opcodeName(75), "opHalt");
  EXPECT_EQ(opcodeName(76), "opStoreNativeIntVal");
  EXPECT_EQ(opcodeName(77), "");
  EXPECT_EQ(opcodeName(255), "");
  EXPECT_EQ(vmCellKindName(0), "vcInt");
  EXPECT_EQ(vmCellKindName(3), "vcVal");
  EXPECT_EQ(vmCellKindName(4), "");
}

// Whole numbers become integer cells up to 2^53 - 1; 2^53 itself is already a float cell. Negative
// zero counts as integer 0.
TEST(VmChunk, NumberLiteralCells) {
  struct Case {
    double x;
    VmCellKind kind;
  } cases[] = {
      {3, vcInt},
      {-0.0, vcInt},
      {0.5, vcFloat},
      {9007199254740991.0, vcInt},
      {9007199254740992.0, vcFloat},
      {1e300, vcFloat},
  };
  for (const Case& c : cases) {
    VmCell cell = constCellOf(newNumber(c.x, "", 1, 1).get());
    EXPECT_EQ(cell.kind, c.kind) << c.x;
    if (c.kind == vcInt) {
      EXPECT_EQ(double(cell.intVal), c.x == 0 ? 0.0 : c.x);
    }
    if (c.kind == vcFloat) {
      EXPECT_EQ(cell.floatVal, c.x);
    }
  }
}

TEST(VmChunk, StringAndOtherCells) {
  VmCell s = constCellOf(newString("12", 1, 1).get());
  EXPECT_EQ(s.kind, vcVal);
  EXPECT_EQ(std::string(s.val.strVal.view()), "12");
  EXPECT_TRUE(s.val.flags & flagIsStr);
  VmCell empty = constCellOf(newString("", 1, 1).get());
  EXPECT_EQ(empty.kind, vcVal);
  // An empty literal has no valid number flag, whereas the cell for a null node below carries both
  // the text and number flags.
  EXPECT_FALSE(empty.val.flags & flagNumValid);
  VmCell none = constCellOf(nullptr);
  EXPECT_EQ(none.kind, vcVal);
  EXPECT_EQ(none.val.flags, flagStrValid | flagNumValid | flagIsStr);
}

TEST(VmChunk, MovedCellReadsAsIntegerZero) {
  VmCell a = constCellOf(newString("text", 1, 1).get());
  VmCell b = std::move(a);
  EXPECT_EQ(b.kind, vcVal);
  // Moving resets the source to a plain integer cell, so reading it afterwards is defined.
  EXPECT_EQ(a.kind, vcInt);
  EXPECT_EQ(a.intVal, 0);
}

TEST(VmChunk, EmitPatchAndFinish) {
  ChunkCompiler c;
  c.chunk = newChunk();
  VmInstr jump;
  jump.op = opJump;
  EXPECT_EQ(emit(c, jump), 0);
  VmInstr halt;
  halt.op = opHalt;
  EXPECT_EQ(emit(c, halt), 1);
  // emit returned the indexes 0 and 1, so this aims the jump at the halt. Index 2 below is past
  // the end and throws.
  patchTarget(c, 0, 1);
  EXPECT_EQ(c.chunk->code[0].target, 1);
  EXPECT_THROW(patchTarget(c, 2, 0), std::out_of_range);
  finishChunk(*c.chunk);
  EXPECT_TRUE(c.chunk->constCells.empty());
  c.chunk->consts.push_back(newNumber(2, "2", 1, 1));
  finishChunk(*c.chunk);
  ASSERT_EQ(c.chunk->constCells.size(), 1u);
  EXPECT_EQ(c.chunk->constCells[0].intVal, 2);
}

}  // namespace
}  // namespace ombrix
