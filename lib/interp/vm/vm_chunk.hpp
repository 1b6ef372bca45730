// The bytecode VM's shared records: the instruction `VmInstr` and its
// opcodes, the constant and stack cell `VmCell`, and the reference-counted
// compiled unit `VmChunk`. The compilers write them; the runner, the slot
// binder, the promotion hooks and the JIT read them in-process.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "frontend/tree/node.hpp"
#include "runtime/value/awk_value.hpp"
#include "runtime/value/str.hpp"

namespace ombrix {

enum VmOp : uint8_t {
  opConst,
  opLoadVar,
  opStoreVar,
  opCompoundVar,
  opBinaryNum,
  opConcat,
  opNeg,
  opPos,
  opNot,
  opCompare,
  opJump,
  opJumpIfFalsy,
  opJumpIfTruthy,
  opPop,
  opPrint,
  opLoadArr,
  opStoreArr,
  opPostVar,
  opCallSelf,
  opReturn,
  opLoadField,
  opStoreField,
  opLoadNF,
  opStoreNF,
  opCallBuiltin,
  opMatch,
  opPrintf,
  opForInInit,
  opForInNext,
  opForInStoreVar,
  opForInPop,
  opJoinKey,
  opCompoundArr,
  opPostArr,
  opInArr,
  opNext,
  opNextfile,
  opExit,
  opDeleteArr,
  opDeleteKey,
  opGetline,
  opCallOther,
  opLoadArrNumByVar,
  opCompoundVarNumFast,
  opConstNum,
  opLoadVarNum,
  opBinaryNumFast,
  opNegNum,
  opCompareNumFast,
  opJumpIfNumCmpFalsy,
  opJumpIfCmpFalsy,
  opStoreVarNum,
  opAppendVarStr,
  opAppendArrStr,
  opNativeIntCompound,
  opNativeIntPost,
  opEvalNode,
  opLoadIntParam,
  opLoadIntParamI,
  opLoadIntParamNum,
  opConstInt,
  opIntArith,
  opClampInt,
  opAssignIntParam,
  opIncrIntParam,
  opLoadArrIntParam,
  opStoreArrIntParam,
  opAssignIntParamArr,
  opAssignIntParamArrK,
  opStoreArrIntParamVar,
  opCopyArrIntParam,
  opJumpIfIntParamCmpFalsy,
  opJumpIfIntParamConstCmpFalsy,
  opEvalInt,
  opLoopReturn,
  opHalt,
  // Past opHalt, so every opcode before it keeps its number.
  opStoreNativeIntVal,
};
static_assert(opHalt == 75 && opStoreNativeIntVal == 76, "77 opcodes");

enum VmSlotKind : uint8_t { kSlotPlain = 0, kSlotNativeInt = 1, kSlotNativeFloat = 2 };

enum VmCellKind : uint8_t { vcInt = 0, vcFloat = 1, vcStr = 2, vcVal = 3 };

// A plain record owning no memory: chunks are copied and read as arrays.
struct VmInstr {
  int64_t target = 0;
  int64_t redirTarget = 0;
  int32_t aux = 0;
  VmOp op = opConst;
  BinOp binOp = boAdd;
  BinOp cmpOp = boAdd;
  AssignOp asgnOp = aoAssign;
  RedirectKind redirect = rkNone;
  bool voidCtx = false;
};
static_assert(std::is_trivially_copyable_v<VmInstr>, "the JIT reads chunks as plain memory");

struct VmCell {
  VmCellKind kind = vcInt;
  int64_t intVal = 0;
  double floatVal = 0;
  Str strVal;
  AwkValue val;

  VmCell() = default;
  VmCell(const VmCell&) = default;
  VmCell& operator=(const VmCell&) = default;
  VmCell(VmCell&& o) noexcept { *this = std::move(o); }
  VmCell& operator=(VmCell&& o) noexcept;
};

struct VmChunk {
  std::atomic<int64_t> refCount{0};
  std::vector<VmInstr> code;
  std::vector<std::string> varNames;
  std::vector<std::string> arrNames;
  std::vector<NodeRef> consts;
  std::vector<VmCell> constCells;
  std::vector<std::string> selfParams;
  std::vector<std::string> nativeHandled;
  NodeRef fnNode;
  bool loopReturns = false;
  // The runner's needs, found while compiling: the deepest value and
  // number stacks any path reaches.
  int64_t maxStack = 0;
  int64_t maxNumStack = 0;
  // The first variable node of each variable slot: the slot binds the cell
  // that node resolves to.
  std::vector<Node*> varNodes;
  // Function chunks: variable slots 0 to paramSlots-1 are the parameters
  // (their varNodes are nil), bound from the call's pool row.
  int64_t paramSlots = 0;
  // Function chunks: per parameter, whether the body uses it only as an
  // array (its array slot binds the parameter's cell; its variable slot
  // binds that cell unread); empty when none is.
  std::vector<uint8_t> arrayParams;
  // Per variable slot, a VmSlotKind: the name is held as a native integer
  // (its name is in nativeHandled; only such slots bind native-integer
  // cells) or as a native float (only such slots bind native-float cells).
  std::vector<uint8_t> varNative;
  // One element node per array slot, naming the array: the slot binds the
  // cell that node resolves to (its parameter position or global is cached
  // on the node, as for the tree walker's element reads).
  std::vector<NodeRef> arrNodes;
  // The deepest nesting of for-in loops in the chunk.
  int64_t maxForIn = 0;
  // The tree walker's own value of each literal in consts (others empty),
  // so a constant load copies exactly what evaluating the literal gives.
  std::vector<AwkValue> constVals;
  // The numeric value of each number literal in consts (0 elsewhere).
  std::vector<double> constNums;

  void retain() noexcept { refCount.fetch_add(1, std::memory_order_relaxed); }
  void release() noexcept {
    if (refCount.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
  }
};

using VmChunkRef = Ref<VmChunk>;

struct ChunkCompiler;

// opCallSelf's aux: the arguments stay in the call node for the
// interpreter's binder; any other value means they were compiled, with bit
// k set when argument k is on the number stack.
inline constexpr int32_t kSelfArgsUnbound = -1;
inline constexpr int32_t kMaxSelfArgs = 29;
// Set in opCallSelf's aux when every argument is an int64 on the number
// stack, bound to the function's integer parameters.
inline constexpr int32_t kSelfIntArgs = int32_t(1) << 29;
// Set in opCallSelf's aux when the result goes on the number stack.
inline constexpr int32_t kSelfResultNum = int32_t(1) << 30;

// opReturn's aux when the returned expression (the constant redirTarget) is
// computed by the tree walker as the call's frame wants it: a number, an
// integer or a value.
inline constexpr int32_t kReturnByCaller = 3;

// opLoadField's aux: 0, the field number is the value on the stack; 1, it
// is the target; kFieldNumAt and kFieldNumOfTop, the field's number (not its
// value) goes on the number stack, its field number the target or the
// number popped from there. Negative: the value reads test no more.
inline constexpr int32_t kFieldNumAt = -1;
inline constexpr int32_t kFieldNumOfTop = -2;

VmChunkRef newChunk();
int64_t emit(ChunkCompiler& c, const VmInstr& instr);
void patchTarget(ChunkCompiler& c, int64_t index, int64_t destination);
VmCell constCellOf(const Node* node);
std::string_view opcodeName(unsigned op) noexcept;
std::string_view vmCellKindName(unsigned kind) noexcept;
void copyChunkRef(VmChunkRef& slot, VmChunk* chunk) noexcept;
void destroyChunkRef(VmChunk* chunk) noexcept;
// Sizes constCells to consts and fills each from its literal.
void finishChunk(VmChunk& chunk);

}  // namespace ombrix
