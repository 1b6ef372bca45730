// The shapes the compiler gives record constructs: which opcodes a loop or
// action compiles to, and what stays whole on the tree walker.
#include "interp/vm/vm_compile.hpp"

#include <gtest/gtest.h>

#include <string>

#include "../interp_test_util.hpp"
#include "frontend/tree/ast_walk.hpp"

namespace ombrix {
namespace {

Node* firstOfKind(Interp& in, NodeKind k) {
  Node* found = nullptr;
  walkPreOrder(in.program.get(), [&](Node* n) {
    if (!found && n->kind() == k) found = n;
    return !found;
  });
  return found;
}

std::string shape(const VmChunk& ch) {
  std::string s;
  for (const VmInstr& i : ch.code) {
    if (!s.empty()) s += ' ';
    s += opcodeName(i.op);
  }
  return s;
}

// The body of a while loop whose condition is `i < 9`, compiled as a loop
// chunk; only the part between the fused test and the back jump is shown.
std::string bodyShape(const std::string& body) {
  InterpRef in = testing::interpOf("BEGIN { while (i < 9) { " + body + " } }");
  VmChunkRef ch = compileLoopChunk(*in, firstOfKind(*in, nkWhile));
  if (!ch) return "declined";
  std::string s = shape(*ch);
  const std::string head = "opLoadVarNum opConstNum opJumpIfNumCmpFalsy ";
  const std::string tail = " opJump opHalt";
  if (s.rfind(head, 0) == 0 && s.size() > head.size() + tail.size() &&
      s.compare(s.size() - tail.size(), tail.size(), tail) == 0)
    return s.substr(head.size(), s.size() - head.size() - tail.size());
  return s;
}

TEST(VmCompile, RecordConstructShapes) {
  struct Row {
    const char* body;
    const char* code;
  };
  const Row rows[] = {
      {"x = $3", "opLoadField opStoreVar opPop"},
      {"x = $i", "opLoadVar opLoadField opStoreVar opPop"},
      {"$2 = x", "opLoadVar opConst opStoreField opPop"},
      {"n = NF", "opLoadNF opStoreVar opPop"},
      {"a[i] = x", "opLoadVar opLoadVar opStoreArr"},
      {"a[i, j] += 2", "opLoadVar opLoadVar opJoinKey opConst opCompoundArr"},
      {"a[i]++", "opLoadVar opPostArr"},
      {"++a[i]", "opLoadVar opConst opCompoundArr"},
      {"a[i] = a[i] \"x\"", "opConst opLoadVar opAppendArrStr"},
      {"s = s \"x\" i", "opConst opLoadVar opConcat opAppendVarStr"},
      {"x = (i in a)", "opLoadVar opInArr opStoreVar opPop"},
      {"delete a[i]", "opLoadVar opDeleteKey"},
      {"delete a", "opDeleteArr"},
      {"x = i \"-\" j", "opLoadVar opConst opConcat opLoadVar opConcat opStoreVar opPop"},
      {"x = length(s)", "opCallBuiltin opStoreVar opPop"},
      {"print i + 1, x", "opLoadVar opConst opBinaryNum opLoadVar opPrint"},
      // The tree walker's print reads literal fields straight from the record.
      {"print $1, x", "opEvalNode"},
      // The right side of && is a condition, with the tree walker's rules.
      {"x = i && j",
       "opLoadVar opJumpIfFalsy opMatch opJumpIfFalsy opConst opJump opConst "
       "opStoreVar opPop"},
      // The substring-key increment keeps the tree walker's slice road.
      {"a[substr(s, 1, 2)]++", "opEvalNode"},
  };
  for (const Row& r : rows) EXPECT_EQ(bodyShape(r.body), r.code) << r.body;
}

TEST(VmCompile, ForInLoopShape) {
  InterpRef in = testing::interpOf("BEGIN { for (k in a) { if (k == 3) break; n++ } }");
  VmChunkRef ch = compileLoopChunk(*in, firstOfKind(*in, nkForIn));
  ASSERT_TRUE(ch);
  EXPECT_EQ(shape(*ch),
            "opForInInit opForInNext opForInStoreVar opLoadVarNum opConstNum opJumpIfNumCmpFalsy "
            "opJump opPostVar opJump opForInPop opHalt");
  // break and exhaustion both land on opForInPop.
  EXPECT_EQ(ch->code[1].target, 9);
  EXPECT_EQ(ch->code[6].target, 9);
  EXPECT_EQ(ch->maxForIn, 1);
}

TEST(VmCompile, NamesUsedBothWaysAndSpecialArraysDecline) {
  EXPECT_EQ(bodyShape("x = a[i]; a = 1"), "declined");
  EXPECT_EQ(bodyShape("x = ENVIRON[i]"), "opEvalNode opStoreVar opPop");
}

}  // namespace
}  // namespace ombrix
