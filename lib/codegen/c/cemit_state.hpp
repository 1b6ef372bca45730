// The C emitter's one process-wide state: run flags, the tables built from
// the program before any C is written, and the working fields the emitters
// set and restore around one rule, function or loop. One generation runs at
// a time (generateC holds a lock); every run starts from the fresh value.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "codegen/c/cemit_types.hpp"
#include "codegen/common/leftout_colls.hpp"
#include "frontend/arrays/bounds_facts.hpp"
#include "frontend/arrays/lin_form.hpp"
#include "frontend/lex/token.hpp"
#include "frontend/registry/analysis_record.hpp"
#include "frontend/tree/node.hpp"

namespace ombrix {

// (function name, array name); an empty function name is a global array.
// Kept as one key "fn\x1Farr" so the sets walk in insertion order.
std::string fnArrKey(std::string_view fn, std::string_view arr);

// A typed array whose data pointer a loop hoisted.
struct HoistedPointer {
  std::string loopVar;  // the subscript variable the pointer covers
  std::string baseVar;  // C name of the element pointer
  std::string lenVar;   // C name of the length
};

// A counted loop's range fact on one array.
struct RangeHoist {
  bool hasCap = false;
  LinForm cap;
  std::string loVar;
  std::string hiVar;
};

// The fields a run of statements reads at once (c_field_batch.hpp): the
// ones it may read, and those read so far, in the order of their slots.
struct FieldNumBatch {
  bool open = false;
  std::string name;  // C name of the array of numbers
  std::vector<int> fields;
  std::vector<int> used;
};

struct RegionJump {
  const Node* jump = nullptr;
  std::string regionVar;
};

struct CEmitState {
  // Run flags.
  bool reactor = false;
  bool hasSignalRules = false;
  bool mainGetline = false;  // some getline may read the main input, past an operand
  bool inSignalDispatcher = false;
  Dialect dialect = dlDorrik;
  bool hasThreadHatch = false;
  bool hasAnyHatch = false;  // a method call may then be a call to a hatchling
  // The names code calling function values binds (lambdaCallerBoundNames).
  std::set<std::string> lambdaCallerBound;
  // The program's actor namespaces by dotted path: a thread hatch of a name
  // that is neither one of them nor a function gets a worker that fails.
  NameSet actorNamespaces;
  NameSet nulSpecials;    // text specials that a store may leave a NUL byte in
  NameSet valueSpecials;  // text specials that a store may leave a number or input text in
  std::vector<uint32_t> capNarrowings;  // narrowed grants the unit pushes
  bool nativeGlobalsOff = false;        // text from outside (operands, -v) may reach the globals
  NameSet unsetShownLocals;             // fnVarKey of locals whose unset value could show
  NameSet counterTextLocals;            // fnVarKey of locals a function copies NR or FNR into
  NameSet unsetPassedParams;            // of those, parameters a call passes an unset variable
  NameSet unsetShownGlobals;            // numeric globals whose unset value could show
  NameSet unsetIntGlobals;              // declared integer globals whose unset value could show
  NameSet refSlotIntGlobals;            // declared integer globals a reference keeps in their slot
  NameSet lambdaNames;                  // every name a lambda body or parameter list holds
  // Arrays subscripted by an integer literal the interpreter keeps exactly
  // (from 2^53 up): they stay boxed, a native key would round it.
  NameSet exactKeyArrays;
  NameSet borrowedNames;    // every variable named as a borrow parameter's argument
  NameSet exactIntVars;     // fnVarKey of variables that may hold an exact int64
  NameSet exactIntReturns;  // functions whose result may be an exact int64
  NameSet awkIntParams;     // fnVarKey of declared integer parameters the body stores into
                            // outside dorrik: AWK values there, never C integers
  NameSet convertedParams;  // fnVarKey of parameters a call binds to a value C converts
  NameSet cliAssignNames;   // the names -v assigns
  // Globals the interpreter holds as numbers unless a name=value operand
  // names them, kept boxed here: stores of integer arithmetic test a flag
  // set at start (index i: _awk_opnamed_i).
  std::vector<std::string> operandFlagGlobals;
  // Tables built before emission.
  OrderedTable<std::vector<std::string>> structFields;
  OrderedTable<std::vector<std::string>> structFieldTypes;
  // MakeStruct can build a struct from a subset of its type's fields, whose
  // slots take the kinds of other positions: a declared field type then
  // tells nothing of what a read finds.
  bool reflectedStructs = false;
  OrderedTable<std::pair<std::string, std::string>> dictTypes;  // scope key -> (key, value)
  OrderedTable<std::string> listTypes;
  NameSet floatBindingKeys;  // fnVarKey of every declared float
  NameSet f32BindingKeys;    // those declared f32: every store rounds
  // How many stores each variable name takes in the program (a typed
  // global's declaration among them), counted once before emission.
  std::unordered_map<std::string, uint32_t> storeCounts;
  NameSet strTypedLets;
  // byte lets: each instance converts plain stores to their
  // number only until getline, for-in or sub has put a text into it.
  NameSet textFloatLets;
  // Lets declared u64 or uint: values that take an append as a number
  // binding does, target first.
  NameSet u64Lets;
  // Globals declared u64 or uint: a later literal store keeps its digits.
  NameSet u64Globals;
  NameSet boolLets;  // lets declared bool: held as integers, stores saturate
  // Globals held as long long because the analysis found them integers, not
  // declared so: as operands they type nothing, the interpreter computing
  // over them in doubles.
  NameSet inferredIntGlobals;
  // Set while an expression the interpreter reads as a number is emitted
  // (an operand of arithmetic that is no integer, a store into a native
  // double, a compound store): integer arithmetic there is in doubles.
  bool intArithAsDoubles = false;
  FieldNumBatch fieldBatch;
  OrderedTable<NodeRef> privateFuncDefs;  // name 0x1F file -> definition
  OrderedTable<std::vector<std::string>> privateFuncFiles;
  OrderedTable<std::string> structLocals;  // scalar-replaced struct locals of the body
  OrderedTable<int64_t> maxCallArgs;
  // Self tail calls of the function being emitted, lowered to a jump.
  std::string tailCallFn;
  bool tcoActive = false;
  // The members of the tail-call group whose body is being emitted: a tail
  // call of one of them is a jump to its entry in the group's function.
  std::vector<std::string> tailGroup;
  // Closures.
  int64_t lambdaCounter = 0;
  std::vector<std::string> lambdaProcSigs;
  std::vector<std::string> lambdaProcDefs;
  // One global slot more, the scratch value getline into an element or an
  // integer and sub on an integer go through.
  bool getlineScratchSlot = false;
  std::string sourceName;
  OrderedTable<std::string> dynlibExterns;  // extern name -> C callee text
  NameSet forcedBoxed;                      // names captured by the lambda being emitted
  // The slots of the parameters of the lambda being emitted: each holds the
  // value it was given as a scalar, which no subscript makes an array.
  OrderedTable<int> lambdaParamSlots;
  // Which Dict, List or Set parameters a call leaving them out binds an
  // empty Dict, per function.
  LeftOutColls leftOutColls;
  // Boxed globals a loop holds in C doubles while it runs, and the body
  // whose every run sets the flag that tells the loop stored into them.
  NameSet promotedGlobals;
  const Node* promotedFlagBody = nullptr;
  std::string promotedFlag;
  // Boxed globals the record loop holds in C doubles (each with a flag set
  // by every store), and the same names while the record rules are written.
  NameSet recordPromoted;
  NameSet recordPromotedActive;
  // Integer-array verdicts (fnArrKey pairs).
  NameSet rawReadArrays;
  NameSet rawWriteArrays;
  NameSet argAliasedArrays;
  NameSet uniformIntAliasArrays;
  NameSet uniformU8AliasArrays;
  // The global arrays stored as native integer arrays (the interpreter's
  // choice for the same run).
  NameSet intArrayGlobals;
  // Native functions: returning a number, and without a valued return.
  NameSet nativePureFuncs;
  NameSet nativeOtherFuncs;
  // Boxed functions with a declared integer or bool result: each call
  // yields that type's integer, 0 where the body gives no value.
  NameSet boxedIntResultFuncs;
  // The body being emitted.
  NameSet bodyRawReads;
  NameSet bodyRawWrites;
  NameSet hoistedArrays;
  std::string hoistIndexVar;
  Ref<BoundsFacts> boundsFacts;
  OrderedTable<HoistedPointer> hoistedPointers;
  int64_t pointerTempCounter = 0;
  OrderedTable<int64_t> knownConsts;
  int64_t keyTempCounter = 0;
  SlotMap globalScalarSlots;  // copies of the run's varSlots and arrSlots
  SlotMap globalArraySlots;
  bool usesArenas = false;
  int64_t regionCounter = 0;
  bool usesAutovec = false;  // a 4-lane vector loop was emitted
  int64_t autovecCounter = 0;
  std::vector<RegionJump> regionJumps;
  // Counted-loop lowering: the arrays and variable reserved for its body,
  // and its range facts.
  NameSet reservedLoopArrays;
  std::string reservedLoopVar;
  OrderedTable<RangeHoist> rangeHoists;
  // Variable name -> 1 for an integer >= 0, 2 for an integer >= 1.
  OrderedTable<int> nonNegVars;
  int64_t twoPtrCounter = 0;
  // Closure prototypes beside lambdaProcDefs ("int name(int* _args, ...);").
  std::vector<std::string> closureProtos;
  // Numbers fresh temporaries; never reset, so names stay unique per process.
  int64_t tempCounter = 0;
  // fnVarKey of the scalars declared to hold a collection: their elements
  // are no bytes.
  NameSet collectionVars;
  // Names a freeze statement names, and frozen lets: their stores test the
  // variable's frozen flag first. frozenLetFlags holds the lets whose flag
  // is declared.
  NameSet freezeNames;
  NameSet frozenLetFlags;
  // Names bound to a reference parameter, or such parameters, where a freeze
  // may reach the variable through another name: their freeze and stores go
  // through the frozen state the runtime keeps per slot as well.
  NameSet refFrozenNames;
  NodeRef programRoot;  // the program being emitted
};

// The process-wide record.
CEmitState& cemitState();
// Replaces the record by the fresh value (tempCounter carries over).
void cemitFreshState();
bool pairStoreOff();

// Puts a field back when the scope ends: the per-body and per-loop fields
// are installed for one body and restored after it, on refusals too.
template <class T>
class StateRestore {
 public:
  StateRestore(T& field, T value) : field_(field), saved_(std::move(field)) {
    field_ = std::move(value);
  }
  explicit StateRestore(T& field) : field_(field), saved_(field) {}
  ~StateRestore() { field_ = std::move(saved_); }
  StateRestore(const StateRestore&) = delete;
  StateRestore& operator=(const StateRestore&) = delete;

 private:
  T& field_;
  T saved_;
};
template <class T, class V>
StateRestore(T&, V) -> StateRestore<T>;

}  // namespace ombrix
