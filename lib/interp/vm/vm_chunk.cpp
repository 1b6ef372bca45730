// Chunks, instructions and constant cells: making, filling, patching and
// naming them. Literals become cells once, when a chunk is finished, so a
// constant load at run time is a copy.
#include "interp/vm/vm_chunk.hpp"

#include <cmath>
#include <stdexcept>

#include "interp/vm/vm_compile.hpp"

namespace ombrix {

namespace {

constexpr std::string_view kOpNames[] = {
    "opConst",
    "opLoadVar",
    "opStoreVar",
    "opCompoundVar",
    "opBinaryNum",
    "opConcat",
    "opNeg",
    "opPos",
    "opNot",
    "opCompare",
    "opJump",
    "opJumpIfFalsy",
    "opJumpIfTruthy",
    "opPop",
    "opPrint",
    "opLoadArr",
    "opStoreArr",
    "opPostVar",
    "opCallSelf",
    "opReturn",
    "opLoadField",
    "opStoreField",
    "opLoadNF",
    "opStoreNF",
    "opCallBuiltin",
    "opMatch",
    "opPrintf",
    "opForInInit",
    "opForInNext",
    "opForInStoreVar",
    "opForInPop",
    "opJoinKey",
    "opCompoundArr",
    "opPostArr",
    "opInArr",
    "opNext",
    "opNextfile",
    "opExit",
    "opDeleteArr",
    "opDeleteKey",
    "opGetline",
    "opCallOther",
    "opLoadArrNumByVar",
    "opCompoundVarNumFast",
    "opConstNum",
    "opLoadVarNum",
    "opBinaryNumFast",
    "opNegNum",
    "opCompareNumFast",
    "opJumpIfNumCmpFalsy",
    "opJumpIfCmpFalsy",
    "opStoreVarNum",
    "opAppendVarStr",
    "opAppendArrStr",
    "opNativeIntCompound",
    "opNativeIntPost",
    "opEvalNode",
    "opLoadIntParam",
    "opLoadIntParamI",
    "opLoadIntParamNum",
    "opConstInt",
    "opIntArith",
    "opClampInt",
    "opAssignIntParam",
    "opIncrIntParam",
    "opLoadArrIntParam",
    "opStoreArrIntParam",
    "opAssignIntParamArr",
    "opAssignIntParamArrK",
    "opStoreArrIntParamVar",
    "opCopyArrIntParam",
    "opJumpIfIntParamCmpFalsy",
    "opJumpIfIntParamConstCmpFalsy",
    "opEvalInt",
    "opLoopReturn",
    "opHalt",
    "opStoreNativeIntVal",
};
static_assert(sizeof(kOpNames) / sizeof(kOpNames[0]) == 77, "one name per opcode");

constexpr std::string_view kCellKindNames[] = {"vcInt", "vcFloat", "vcStr", "vcVal"};

}  // namespace

VmCell& VmCell::operator=(VmCell&& o) noexcept {
  if (this == &o) return *this;
  kind = o.kind;
  intVal = o.intVal;
  floatVal = o.floatVal;
  strVal = std::move(o.strVal);
  val = std::move(o.val);
  // A moved-from cell reads as the integer 0.
  o.kind = vcInt;
  o.intVal = 0;
  o.floatVal = 0;
  o.strVal = Str();
  o.val = AwkValue();
  return *this;
}

VmChunkRef newChunk() { return VmChunkRef(new VmChunk()); }

int64_t emit(ChunkCompiler& c, const VmInstr& instr) {
  c.chunk->code.push_back(instr);
  return int64_t(c.chunk->code.size()) - 1;
}

void patchTarget(ChunkCompiler& c, int64_t index, int64_t destination) {
  if (index < 0 || index >= int64_t(c.chunk->code.size()))
    throw std::out_of_range("patchTarget: index outside the chunk's code");
  c.chunk->code[size_t(index)].target = destination;
}

VmCell constCellOf(const Node* node) {
  VmCell cell;
  if (node && node->kind() == nkNumber) {
    double x = node->numVal();
    double t = std::trunc(x);
    if (t == x && std::fabs(t) < 9007199254740992.0) {
      cell.kind = vcInt;
      cell.intVal = int64_t(t);
    } else {
      cell.kind = vcFloat;
      cell.floatVal = x;
    }
    return cell;
  }
  cell.kind = vcVal;
  if (node && node->kind() == nkString)
    cell.val = newAwkValue(std::string_view(node->strVal()));
  else {
    cell.val.strVal = Str();
    cell.val.numVal = 0;
    cell.val.flags = flagStrValid | flagNumValid | flagIsStr;
  }
  return cell;
}

std::string_view opcodeName(unsigned op) noexcept { return op < 77 ? kOpNames[op] : ""; }

std::string_view vmCellKindName(unsigned kind) noexcept {
  return kind < 4 ? kCellKindNames[kind] : "";
}

void copyChunkRef(VmChunkRef& slot, VmChunk* chunk) noexcept { slot = VmChunkRef(chunk); }

void destroyChunkRef(VmChunk* chunk) noexcept {
  if (chunk) chunk->release();
}

void finishChunk(VmChunk& chunk) {
  chunk.constCells.clear();
  chunk.constCells.reserve(chunk.consts.size());
  for (const NodeRef& n : chunk.consts) chunk.constCells.push_back(constCellOf(n.get()));
}

}  // namespace ombrix
