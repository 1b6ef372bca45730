// The generator context: one per generation, shared by every section writer
// (the analysis copy, the options, the pre-passes' facts and the name tables).
#pragma once

#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "codegen/common/leftout_colls.hpp"
#include "codegen/nim/nim_gen.hpp"
#include "frontend/arrays/bounds_facts.hpp"

namespace ombrix {

// A JIT unit's slots: its fields and NF, its scalars held as float64
// globals (each with the flag its stores set), its arrays as buffers.
struct NimFieldJit {
  std::map<int64_t, int64_t> jitFieldSlot;
  int64_t jitNFSlot = -1;
  int64_t jitFieldStride = 0;
  std::map<std::string, int64_t> jitFloatSlot;
  std::set<std::string> jitIntSlot;
  std::map<std::string, int64_t> jitArrSlot;
  int64_t jitArrCount = 0;
  // Variable and element reads whose value is stored as it is (a plain
  // copy, a subscript): they give up on an element that holds no number,
  // and on a variable that holds text (unset, a strnum) until the unit
  // stores into it, which a copy would carry. Those variables carry a
  // flag, true while they hold a pure number.
  std::set<const Node*> jitCopyReads;
  std::set<std::string> jitPureTracked;
};

// A user function's parameter as its body names it.
struct NimLocal {
  std::string ident;
  bool isArray = false;
  // A numeric parameter of a function with a float signature: a float64.
  bool isFloat = false;
  // A declared integer parameter held as an int64: its type name.
  std::string intType;
  // A parameter declared with a type its argument converts to on entry
  // (held boxed): the type name.
  std::string boundType;
  // An array parameter held as an `AwkNumArray` (every call passes one).
  bool numArray = false;
  // An array parameter held as an `AwkIntArray` (every call passes one).
  bool intArray = false;
  // A reference parameter some call lends a declared integer: the width
  // code beside it (-2 for a plain variable), which every store through
  // the parameter fits.
  std::string refWidth;
};

// An integer array a loop reaches through its dense part's base pointer,
// taken before the loop, for the subscripts the hoist covers: those below a
// proven capacity, or the two pointers of a two-pointer loop. `live` names
// the flag that turns false once a store has turned the array into AWK
// elements.
struct RangeHoist {
  std::string base;
  std::string live;
  // A number array (`AwkNumArray`): `base` names its view, taken once (at a
  // fixed address for the array's life), its subscripts are whole numbers
  // inside the proven range, and `setBase`/`asgBase` name the presence and
  // assigned flags the guard checks.
  bool isNum = false;
  std::string setBase, asgBase;
  bool hasCap = false;
  LinForm cap;
  std::string loVar, hiVar;
};

// The bounds prover's facts and the hoists active where the text is being
// written: the range hoists by array, and the counted loop over one integer
// array (its array, base pointer, flag, loop variable and index text).
struct ArrayPerf {
  Ref<BoundsFacts> idxBounds;
  std::map<std::string, RangeHoist> rangeHoist;
  std::string hoistIntArr, hoistIntBaseVar, hoistIntLive, hoistIntIdxAwk, hoistIntIdxCode;
  // fnVarKey of every array passed by name to a user function, the
  // argument's in the caller and the parameter's in the callee: one array
  // that two names may reach.
  std::set<std::string> argAliasedArrays;
};

// The labels of the innermost loop: `break` leaves the first, `continue`
// the second (the block around the body).
struct NimLoopFrame {
  std::string breakLabel;
  std::string continueLabel;
};

struct CodegenCtx {
  AnalysisResult analysis;
  bool traceProbes = false;
  Dialect dialect = dlPosix2018;
  FfiMode ffiMode = fmDirect;
  NimFieldJit fieldJit;
  std::string curFunc;
  bool hasThreadHatch = false;
  // What a thread worker can run: "f:" and a function's name, "a:" and an
  // actor namespace's dotted path. A thread hatch of anything else gets a
  // worker that fails naming it.
  std::set<std::string> threadHatchTargets;
  bool hasInProcHatch = false;
  bool hasSignals = false;
  // Global arrays the integer-array facts hold as native int64 elements,
  // and per function the array parameters that take them whole.
  std::set<std::string> intArrays;
  std::map<std::string, std::set<std::string>> intArrayParams;
  // Global arrays of numbers held as `AwkNumArray`s (less the integer
  // arrays, asked at each use), and per function the array parameters
  // held so.
  std::set<std::string> numArrays;
  std::map<std::string, std::set<std::string>> numArrayParams;
  // While a function body is lowered: the arrays whose view it took once at
  // its top, by source name -> the Nim name of that view.
  std::map<std::string, std::string> numHoistView;
  ArrayPerf arrayPerf;
  bool fieldsActive = false;
  int64_t tmpCounter = 0;
  // While integer arithmetic is written for its value: the flag a remainder
  // by zero in it sets (the value is NaN then). Empty elsewhere.
  std::string remByZeroFlag;
  // Literal text -> "g_re" and its position, in first-occurrence order.
  std::vector<std::pair<std::string, std::string>> hoistedRegexes;
  std::unordered_map<std::string, std::string> identNames;
  std::unordered_map<std::string, std::string> identNormOwner;
  std::map<std::string, std::vector<std::string>> privateFnSrcs;
  std::map<std::string, std::vector<std::string>> structDefs;
  std::map<std::string, std::vector<std::string>> structFieldTypes;
  // Struct name -> its final fields.
  std::map<std::string, std::set<std::string>> structFinalFields;
  // The body being lowered: its struct variables held as one Nim variable
  // per field (variable -> struct name).
  std::map<std::string, std::string> nonEscapingStructs;
  std::map<std::string, int64_t> fnCallMaxArgs;
  std::vector<std::string> lambdaProcSigs;
  // Variable reads taken where they stand (nim_specials_order).
  std::set<const Node*> readSnapshots;
  // Lets that stand alone as the body of an if or a loop: declared before
  // that statement (the name belongs to the enclosing scope), stored in it.
  std::set<const Node*> bodyLets;
  // Those of them the statement being written has declared already, down
  // through the bodies nested in its own.
  std::set<const Node*> declaredBodyLets;
  std::vector<std::string> lambdaProcDefs;
  int64_t lambdaCounter = 0;
  // The names some frame that may call a function value binds.
  std::set<std::string> callerBoundNames;
  // Variables a `freeze` names: a store checks the flag beside each one
  // (set when the frozen value is a plain scalar). Module-level flags of
  // globals are declared through `extraDecls`, written before the procedures.
  std::set<std::string> frozenVars;
  // Some function freezes an inout parameter, which freezes the caller's
  // variable: every inout parameter then takes the caller's flag beside
  // the variable (a `var bool`), and every variable passed so has one.
  bool inoutFlags = false;
  // The reference parameters (function, position) some call lends a
  // declared integer, itself or through a reference parameter of its own:
  // each takes the lender's width code beside the variable.
  std::set<std::pair<std::string, size_t>> refWidthParams;
  std::set<std::string> declaredFrozenFlags;
  std::vector<std::string> extraDecls;
  // While a lambda's body is lowered: its parameters and captures are
  // `fnLocals`, which win over the program's lets of the same name except
  // for the lets the body declares itself.
  bool inLambda = false;
  std::set<std::string> lambdaLets;
  // The Nim locals of that lambda's parameters: each holds what it was given
  // as a scalar, so an array use of one is checked where it runs.
  std::set<std::string> lambdaParamIdents;
  bool suppressLineUpdates = false;
  // The function being lowered: its parameters by source name.
  std::map<std::string, NimLocal> fnLocals;
  std::vector<NimLoopFrame> loops;
  // Set while a function whose tail calls itself is lowered: the block its
  // body runs in, which such a call leaves to run the body again.
  std::string tailLabel;
  // Set while a function is lowered whose self call statements loop and
  // whose returns give values: the flag such a loop raises, after which
  // every return gives `tailDropResult`, the value of falling off the end.
  std::string tailDropFlag, tailDropResult;
  // Functions that reach each other through `return g(...)` share one
  // procedure (`ident`): a state per member, whose parameters the slots
  // carry from a jump to the member's entry. `curTailGroup` is the group of
  // the member being lowered (-1 outside one).
  struct TailGroup {
    std::vector<std::string> members;
    std::string ident;
    size_t slots = 0;
  };
  std::vector<TailGroup> tailGroups;
  std::map<std::string, size_t> tailGroupOf;
  int64_t curTailGroup = -1;
  // `with arena` blocks around the statement being lowered: a return there
  // leaves the region before the call it returns, so it stays a call.
  int64_t arenaDepth = 0;
  // Named functions used as values: the procedure a function value calls.
  std::map<std::string, std::string> fnValueProcs;
  // The program's function definitions by name.
  std::map<std::string, const Node*> fnDefs;
  // Which Dict, List or Set parameters a call leaving them out binds an
  // empty Dict, per function.
  LeftOutColls leftOutColls;
  // Functions with a declared integer result: the width it has.
  std::map<std::string, std::string> intResultFns;
  std::vector<std::string> fnParamOrder;
  // The declared integer result type of the function being lowered: its
  // returns convert to it, and it answers 0 when it ends without one.
  std::string curRetIntType;
  // Functions with a declared result type, by name.
  std::set<std::string> typedResults;
  // Functions with a declared u64 result: the location and wrap flag of the
  // overflow error their returns give outside the range.
  std::map<std::string, std::string> u64ResultFits;
  // Lets declared u64 or uint: values that take an append as a number
  // binding does, target first.
  std::set<std::string> u64Lets;
  // Globals declared u64 or uint: a later literal store keeps its digits.
  std::set<std::string> u64Globals;
  // Per user function, which parameters have a declared type.
  std::map<std::string, std::vector<bool>> typedParams;
  // Variables declared with a string ('s') or float ('f') type, by source
  // name: every store converts to that type ('x': declared both ways).
  std::map<std::string, char> typedScalars;
  // Those declared f32 (lets and typed globals): every store rounds.
  std::set<std::string> f32Scalars;
  // Declared integer lets held as int64, by source name: their type name.
  std::map<std::string, std::string> intLets;
  // Declared integer globals (`n: int = v`) held as int64, by source name:
  // their type name. Each has a flag that turns true at its first store:
  // until then it reads as the uninitialised value.
  std::map<std::string, std::string> intGlobals;
  // User functions whose procedures take their declared integer parameters
  // as int64 (the caller converts each argument as the parameter would) and
  // give a declared integer result as an int64: every call of them is a
  // plain call by name (no function value, hatch, tail group or mode).
  std::set<std::string> nativeSigFuncs;
  // Those of them (dorrik's) whose declared integer result is the int64.
  std::set<std::string> nativeResultFuncs;
  // Functions whose parameters the value analyses keep numbers and whose
  // result is a number on every way out: float64 parameters and result,
  // called only by name with every argument.
  std::set<std::string> floatSigFuncs;
  // User functions whose procedures return nothing (never a value, called
  // only as whole statements).
  std::set<std::string> voidFuncs;
  // Functions whose self call statements in tail position loop; once one
  // has looped, they return no value but the one of falling off the end.
  std::set<std::string> stmtTailLoopFuncs;
  // The program implements an operator for its structs: every operator that
  // may dispatch takes its left operand as a value first.
  bool hasOperatorImpls = false;
  // A narrowed capability grant (as the analysis registered it) -> the
  // module-level let that holds its registration in the program's process.
  std::map<uint32_t, std::string> grantIdents;
  // The program's file for overflow reports ("source" for a command-line text).
  std::string sourceName;
  // NR and FNR where the program may store text into them: the value
  // stored is kept beside the float64 counter and read back while the
  // counter still holds the number it gave (no record has moved it).
  std::set<std::string> keptCounters;
  // Those kept only for the text a -v or an operand gives: a record rule
  // never sees it (the record read has moved the counter), so its reads
  // stay plain numbers while `inRecordRules` is set.
  std::set<std::string> inputKeptCounters;
  // FS, OFS, ... where a store may give them a value other than a plain
  // text: their stores keep the value beside the text and their reads
  // give it back while it is held.
  std::set<std::string> heldTexts;
  bool inRecordRules = false;
  // Globals the program uses as arrays that a -v assignment made scalars:
  // each use as an array stops the run where it happens.
  std::set<std::string> optionScalars;
  // Globals the interpreter holds as float64 (the value analyses judged
  // them only ever numbers): a store gives one the number of its value,
  // unless a -v or name=value operand named it, which keeps it boxed; the
  // flag beside each says which, set when the program starts.
  std::map<std::string, std::string> floatHeldGlobals;
  // Globals held as float64 variables (the value analyses judged them only
  // ever numbers, never read unset), each with the override companions
  // `_ovr` and `_ovrstr` that keep the text a -v or name=value operand gave
  // it. `nativeFloatRefused` names those a use the native form has no
  // lowering for sent back to the boxed form (the generation runs again).
  std::set<std::string> nativeFloatGlobals;
  std::set<std::string> nativeFloatRefused;
  // The text the last -v assignment gave each of them (length() reads it).
  std::map<std::string, std::string> optionScalarText;
  // The key and value types a Dict declaration names, and the element type
  // of a List one, by scope: the function's name (empty at top level), the
  // byte 0x1F and the variable's name. A name declared two ways in one
  // scope has empty types.
  std::map<std::string, std::pair<std::string, std::string>> dictTypes;
  std::map<std::string, std::string> listTypes;
  // Some Dict declares integer values (with native maps on): arithmetic on
  // its elements is integer arithmetic.
  bool hasIntDicts = false;
  // Some struct declares a signed integer field (its reads are integer
  // operands); some call builds a struct by MakeStruct (whose slots take
  // other positions' kinds).
  bool hasIntFields = false;
  bool makesStructs = false;
  // Set by an expression statement around its assignment, whose value nobody
  // reads; the assignment clears it.
  bool assignValueDiscarded = false;
};

using Lines = std::vector<std::string>;

}  // namespace ombrix
