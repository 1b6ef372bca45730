// The fixed prelude of every module: value conversion, appends, assignment
// as an expression, increments, the record state over the runtime's record,
// the special variables' hand-over and the stream procedures. Everything a
// text calls is a runtime procedure: no number or field logic lives here.
#include "codegen/nim/nim_sections.hpp"
#include "codegen/nim/nim_text.hpp"

namespace ombrix {

namespace {

// Value helpers that the later prelude texts call, so this text has to come first. It reads
// awkCONVFMT, awkFS and the other specials, which must be declared above it because Nim resolves
// names top down. Integer struct fields try exact int64 arithmetic first: with c at high(int64),
// adding 1 fails the range test, c stays untouched, and ombrixIntFieldFloat redoes the sum in
// float64 and clamps the stored field. A remainder by -1 is answered as 0 without dividing, and
// one by 0 falls through to fmod, which yields NaN. emitPrelude searches for the
// ombrixSpecialsSent declaration, so keep its spelling in step.
const char* const kValuePrelude =
    R"NIM(proc ombrixUninit(): AwkValue {.inline.} = newAwkValueUninit()

proc ombrixConv(v: AwkValue, fmt: string): string =
  ## The value's text under a number format, read at each call.
  valueConv(v, fmt)

proc ombrixNumStr(n: float64, fmt: string): string = formatNumber(n, fmt)

proc ombrixHoldText(text: var string, held: var bool, kept: var AwkValue, v: AwkValue) =
  ## A store into a special keeping text: the text through CONVFMT as it is
  ## before the store; a number, or a text that compares as one, kept too.
  text = ombrixConv(v, awkCONVFMT)
  held = v.ombrixComparesNum
  if held: kept = v
  else: reset(kept)

proc ombrixHoldNum(text: var string, held: var bool, kept: var AwkValue, x: float64) =
  text = ombrixNumStr(x, awkCONVFMT)
  held = true
  kept = newAwkValue(x)

proc ombrixFmod(a, b: float64): float64 {.importc: "fmod", header: "<math.h>".}

proc ombrixSlotInt(v: AwkValue): int64 =
  ## A value an int struct field stores: an integer text whole, else the
  ## number truncated, saturating at the int64 ends (NaN 0).
  ## (Digits below 2^63 whose double reaches it are read whole; digits
  ## past it, which read as their unsigned bits, saturate.)
  let d = toNum(v)
  if d == d and d >= -9223372036854775808.0 and d <= 9223372036854775808.0:
    let i = ombrixIntOfText(v)
    if d > 0.0 and i < 0: high(int64) else: i
  else: ombrixClampInt(d)

proc ombrixIntFieldStep(c: var int64, k: int64, op: char): bool =
  ## c op= k in integers, true when the result fits (c is left as it was
  ## when it does not).
  case op
  of '+':
    if not ((k > 0 and c > high(int64) - k) or (k < 0 and c < low(int64) - k)):
      c = c + k
      return true
  of '-':
    if not ((k < 0 and c > high(int64) + k) or (k > 0 and c < low(int64) + k)):
      c = c - k
      return true
  of '*':
    let p = c *% k
    if c == 0 or (p div c == k and not (c == -1 and k == low(int64))):
      c = p
      return true
  else:
    if k == -1:
      c = 0
      return true
    elif k != 0:
      c = c mod k
      return true
  false

proc ombrixIntFieldFloat(c: var int64, r: float64, op: char): AwkValue =
  let x = float64(c)
  let f = case op
    of '+': x + r
    of '-': x - r
    of '*': x * r
    else: ombrixFmod(x, r)
  c = ombrixClampInt(f)
  newAwkValue(f)

proc ombrixIntFieldOp(c: var int64, r: float64, op: char): AwkValue =
  ## An int struct field's compound store or step: in integers while the
  ## right side is one and the result fits (the value is the integer), else
  ## in float64 (the value is that number, the field its integer part).
  if r == r and r > -9223372036854775808.0 and r < 9223372036854775808.0 and
      float64(int64(r)) == r and ombrixIntFieldStep(c, int64(r), op):
    return newAwkValue(c)
  ombrixIntFieldFloat(c, r, op)

proc ombrixIntFieldOp(c: var int64, k: int64, op: char): AwkValue =
  ## The same with an integer right side (a literal past 2^53, whole).
  if ombrixIntFieldStep(c, k, op): return newAwkValue(c)
  ombrixIntFieldFloat(c, float64(k), op)

proc ombrixGt[A, B](a: A, b: B): bool {.inline.} =
  ## a > b with a evaluated first: Nim's `>` is `<` with the operands turned.
  b < a

proc ombrixFChain(acc: float64, terms: openArray[float64], keys: openArray[int32],
                  ops: string): float64 =
  ## A long chain of arithmetic over names and numbers as a loop over a
  ## table of its terms: link i applies ops[i] to the running value and
  ## terms[keys[i]].
  result = acc
  for i in 0 ..< ops.len:
    let t = terms[keys[i]]
    case ops[i]
    of '+': result = result + t
    of '-': result = result - t
    of '*': result = result * t
    of '/': result = result / t
    of '%': result = ombrixFmod(result, t)
    else: result = pow(result, t)

proc awkOwn(v: AwkValue): AwkValue {.inline.} =
  ## A copy of the value as it is now, for an argument a later one may change.
  v

proc ombrixAppendInPlace(v: var AwkValue, suffix: string) = appendStr(v, suffix)

proc ombrixAppendStr(dst: var AwkValue, suffix: string) {.inline.} = appendStr(dst, suffix)

template ombrixAsn[T](dst: var T, src: T): T =
  dst = src
  dst

proc ombrixPreIncr(dst: var float64): float64 {.inline.} =
  dst = dst + 1.0
  dst
proc ombrixPostIncr(dst: var float64): float64 {.inline.} =
  result = dst
  dst = dst + 1.0
proc ombrixPreDecr(dst: var float64): float64 {.inline.} =
  dst = dst - 1.0
  dst
proc ombrixPostDecr(dst: var float64): float64 {.inline.} =
  result = dst
  dst = dst - 1.0

proc ombrixPreIncrV(dst: var AwkValue): float64 {.inline.} =
  result = toNum(dst) + 1.0
  dst = newAwkValue(result)
proc ombrixPostIncrV(dst: var AwkValue): float64 {.inline.} =
  result = toNum(dst)
  dst = newAwkValue(result + 1.0)
proc ombrixPreDecrV(dst: var AwkValue): float64 {.inline.} =
  result = toNum(dst) - 1.0
  dst = newAwkValue(result)
proc ombrixPostDecrV(dst: var AwkValue): float64 {.inline.} =
  result = toNum(dst)
  dst = newAwkValue(result - 1.0)

# The post forms return the element's old value: new minus delta would
# round past 2^53.
proc ombrixArrPreIncr[A: AwkArray | AwkNumArray | AwkIntArray](arr: A, key: string): float64 =
  incrBy(arr, key, 1.0)
proc ombrixArrPostIncr[A: AwkArray | AwkNumArray | AwkIntArray](arr: A, key: string): float64 =
  result = elemNum(arr, key)
  discard incrBy(arr, key, 1.0)
proc ombrixArrPreDecr[A: AwkArray | AwkNumArray | AwkIntArray](arr: A, key: string): float64 =
  incrBy(arr, key, -1.0)
proc ombrixArrPostDecr[A: AwkArray | AwkNumArray | AwkIntArray](arr: A, key: string): float64 =
  result = elemNum(arr, key)
  discard incrBy(arr, key, -1.0)

# a[substr(s, m[, n])] += delta: the element keyed by the selected bytes
# of s's own text, no key made (a number's text is made as the key is).
proc ombrixArrIncrSubstrView[A: AwkArray | AwkNumArray | AwkIntArray](arr: A, s: AwkValue,
    m, n: float64, hasLen: bool, delta: float64, post: bool): float64 =
  var at: cstring
  let k = substrView(s, m, n, hasLen, at)
  if k >= 0:
    let old = if post: elemNumView(arr, at, k) else: 0.0
    let nv = incrByView(arr, at, k, delta)
    return if post: old else: nv
  let key = substrText(s, m, n, hasLen)
  let old = if post: elemNum(arr, key) else: 0.0
  let nv = incrBy(arr, key, delta)
  if post: old else: nv

proc ombrixArrAsn(arr: AwkArray, key: string, v: AwkValue): AwkValue {.discardable.} =
  arrSet(arr, key, v)
  v

proc ombrixArrCompound(arr: AwkArray, key: string, n: float64): float64 {.discardable.} =
  arrSet(arr, key, newAwkValue(n))
  n

proc ombrixArrAsnNum[A: AwkNumArray | AwkIntArray](arr: A, key: string, v: float64): float64 {.discardable.} =
  arrSetKVNum(arr, newAwkValueUninit(), key, v)

proc ombrixArrCompoundNum[A: AwkNumArray | AwkIntArray](arr: A, key: string, n: float64): float64 {.discardable.} =
  arrSetKVNum(arr, newAwkValueUninit(), key, n)

proc ombrixArrPreIncrNum(arr: AwkNumArray, key: string): float64 = incrBy(arr, key, 1.0)
proc ombrixArrPostIncrNum(arr: AwkNumArray, key: string): float64 =
  result = elemNum(arr, key)
  discard incrBy(arr, key, 1.0)
proc ombrixArrPreDecrNum(arr: AwkNumArray, key: string): float64 = incrBy(arr, key, -1.0)
proc ombrixArrPostDecrNum(arr: AwkNumArray, key: string): float64 =
  result = elemNum(arr, key)
  discard incrBy(arr, key, -1.0)

proc ombrixFreezeTarget(v: AwkValue) =
  if isCollection(v) or isStruct(v) or isBytes(v):
    freezeValueDeep(v)
  else:
    raise newException(ValueError, "ombrix: scalar freeze is unsupported in compiled backends (use 'final' or run under --interp)")

# The special variables live in this module; the runtime reads its own copy,
# handed over before each runtime step that reads one.
var ombrixSpecialsSent: SpecialTexts
proc ombrixSyncSpecials() =
  if not ombrixSpecialsSent.started: applyDialectSwitches(ombrixStrictParagraphNewlineSplit)
  syncSpecials(ombrixSpecialsSent, awkFS, awkRS, awkOFS, awkORS, awkSUBSEP, awkCONVFMT, awkOFMT, awkARGC)
proc ombrixSyncInput() {.inline.} =
  if ombrixSpecialsSent.started: syncInput(ombrixSpecialsSent, awkFS, awkRS, awkARGC)
  else: ombrixSyncSpecials()
proc ombrixSyncOutput() {.inline.} =
  if ombrixSpecialsSent.started: syncOutput(ombrixSpecialsSent, awkORS)
  else: ombrixSyncSpecials()
)NIM";

// Record state for modules with active fields. Stores hand the specials over before calling the
// runtime, because a store can leave $0 to be rebuilt with OFS. Overloads split on the index type:
// an int index below 0 reads as an empty text and its store does nothing, while a float64 index
// goes to the runtime to be converted. The literal 0.0 in ombrixMatchRecord therefore picks the
// float64 overload on purpose. Steps read, then store: with 5 in $2, ombrixFieldPostIncr(2)
// returns 5 and stores 6. threadLocalRecordState matches the three var lines at the top whole, so
// an edit there must be repeated in its table.
const char* const kFullRecordState = R"NIM(var awkRF: RecordFields
var awkRecordText: string = ""
var awkRecordDirty: bool = false

proc ombrixGetField(i: int): AwkValue =
  if i < 0: newAwkValue("") else: currentField(i)

proc ombrixFieldSpan(i: int, p: var pointer, n: var int): bool {.inline.} =
  i > 0 and fieldSpan(awkRF, i, p, n)

proc ombrixFieldNum(i: int): float64 = toNum(ombrixGetField(i))

# Elements keyed by field i's text.
proc ombrixFkKey(i: int): string = ombrixConv(ombrixGetField(i), awkCONVFMT)
# The same by a number's value, as an expression reads $x: the key is the
# field's text, taken without making a value of it.
proc ombrixFkIn[A: AwkArray | AwkNumArray | AwkIntArray](arr: A, x: float64): bool =
  ombrixSyncSpecials()
  contains(arr, awkFieldKeyAt(x))
proc ombrixFkGet(arr: AwkArray, x: float64): AwkValue =
  ombrixSyncSpecials()
  arrGet(arr, awkFieldKeyAt(x))
proc ombrixFkGet[A: AwkNumArray | AwkIntArray](arr: A, x: float64): float64 =
  ombrixSyncSpecials()
  elemNum(arr, awkFieldKeyAt(x))
proc ombrixFkGetBoxed[A: AwkNumArray | AwkIntArray](arr: A, x: float64): AwkValue =
  ombrixSyncSpecials()
  arrGet(arr, awkFieldKeyAt(x))
proc ombrixFkSet(arr: AwkArray, i: int, v: AwkValue): AwkValue {.discardable.} =
  arrSet(arr, ombrixFkKey(i), v)
  v
proc ombrixFkSetNum[A: AwkNumArray | AwkIntArray](arr: A, i: int, v: float64): float64 {.discardable.} =
  arrSetKVNum(arr, newAwkValueUninit(), ombrixFkKey(i), v)
proc ombrixFkIncr[A: AwkArray | AwkNumArray | AwkIntArray](arr: A, i: int, delta: float64): float64 =
  incrBy(arr, ombrixFkKey(i), delta)

proc ombrixRebuildRecord() =
  ## The runtime rebuilds $0 with OFS when it is next read.
  ombrixSyncSpecials()

proc ombrixSetRecord(text: sink string) =
  ombrixSyncSpecials()
  storeRecord(text)

proc ombrixSetRecordSwap(buf: var string) =
  ombrixSyncSpecials()
  storeRecord(buf)

proc ombrixSetField(i: int, v: AwkValue) =
  if i == 0:
    # The runtime keeps v's type for reads of $0.
    ombrixSyncSpecials()
    awkFieldStore(0.0, v)
  elif i > 0:
    ombrixSyncSpecials()
    storeField(i, v)

proc ombrixSetNF(n: int) =
  ombrixSyncSpecials()
  storeNF(n)

proc ombrixFieldPreIncr(i: int): float64 =
  result = ombrixFieldNum(i) + 1.0
  ombrixSetField(i, newAwkValue(result))
proc ombrixFieldPostIncr(i: int): float64 =
  result = ombrixFieldNum(i)
  ombrixSetField(i, newAwkValue(result + 1.0))
proc ombrixFieldPreDecr(i: int): float64 =
  result = ombrixFieldNum(i) - 1.0
  ombrixSetField(i, newAwkValue(result))
proc ombrixFieldPostDecr(i: int): float64 =
  result = ombrixFieldNum(i)
  ombrixSetField(i, newAwkValue(result - 1.0))

proc ombrixFieldAsn(i: int, v: AwkValue): AwkValue {.discardable.} =
  ombrixSetField(i, v)
  v

proc ombrixFieldCompound(i: int, n: float64): float64 {.discardable.} =
  ombrixSetField(i, newAwkValue(n))
  n

proc ombrixPrintRecord() =
  # A record a store left to rebuild is joined with OFS as it is now.
  ombrixSyncSpecials()
  printCurrentRecord()

# Fields by a number's value: the runtime converts the number as the
# interpreter does ($NaN, $1e30 name no field; a store saturates).
proc ombrixGetField(x: float64): AwkValue =
  ombrixSyncSpecials()
  awkFieldAt(x)

proc ombrixFieldNum(x: float64): float64 =
  ## toNum(ombrixGetField(x)) without the value.
  ombrixSyncSpecials()
  awkFieldNumAt(x)

proc ombrixSetFieldValue(x: float64, v: AwkValue) =
  ombrixSyncSpecials()
  awkFieldStore(x, v)

# A field as a place ($i++, $i += v, sub's target): its number taken once as
# a store takes it, NaN being $0, so that the read and the write name one
# field; past int64 it saturates, and the store reports the field it names.
proc ombrixFieldPlace(x: float64): float64 =
  if x != x: return 0.0
  if x >= 9223372036854775808.0: ombrixSetFieldValue(x, newAwkValue(""))
  x

proc ombrixNF(): float64 =
  ombrixSyncSpecials()
  awkNF()

proc ombrixSetNFValue(n: float64) =
  ombrixSyncSpecials()
  awkStoreNF(n)

proc ombrixMatchRecord(re: pointer): bool =
  ## A regex alone as a value: matched against $0.
  awkReTest(re, ombrixGetField(0.0))

proc ombrixRecordText(): string =
  ## `print $0` alone: the record as it stands, whatever type a store gave it.
  ombrixSyncSpecials()
  currentRecordText()
)NIM";

const char* const kMinimalRecordState = R"NIM(var awkRecordText: string = ""
proc ombrixSetRecord(text: sink string) =
  awkRecordText = text
proc ombrixSetRecordSwap(buf: var string) =
  swap(awkRecordText, buf)
)NIM";

// Closing by name, emitted in both record modes. It calls ombrixSyncSpecials, so it has to follow
// the value prelude. The int result is whatever closeStream returns, passed on unchanged, and
// ombrixCloseValue differs only in turning its argument into a text first.
const char* const kStreamTables = R"NIM(proc ombrixClose(name: string): int =
  ## close(name): the runtime's one table of files and commands.
  ombrixSyncSpecials()
  closeStream(name)

proc ombrixCloseValue(v: AwkValue): int = ombrixClose(toStr(v))
)NIM";

}  // namespace

// Returns the record state with its module variables made per thread. It works on whole lines: a
// line is replaced only when it equals a table entry exactly, so indentation, a trailing space or
// a changed initializer leaves that variable shared between threads with no error raised. It
// accepts both record states; the minimal one contains just the awkRecordText line, and the
// entries that find no match do nothing.
std::string threadLocalRecordState(const std::string& text) {
  // Each pair holds a full source line and its replacement. The initializers are dropped because
  // Nim does not accept one on a threadvar; nothing is lost, since a thread's copy starts zeroed,
  // which is the empty string and false, the same values as before.
  static const std::pair<const char*, const char*> kRewrites[] = {
      {"var awkRF: RecordFields", "var awkRF {.threadvar.}: RecordFields"},
      {"var awkRecordText: string = \"\"", "var awkRecordText {.threadvar.}: string"},
      {"var awkRecordDirty: bool = false", "var awkRecordDirty {.threadvar.}: bool"},
  };
  std::string out;
  std::string line;
  size_t pos = 0;
  // The test is <= rather than < so that the piece after the last newline is handled too, even
  // when it is empty. For "a\nb\n" the passes see "a", "b" and then "" at pos 4, equal to the
  // size. An empty text still gets one pass.
  while (pos <= text.size()) {
    size_t nl = text.find('\n', pos);
    // The two cases keep npos out of the subtraction: with no newline left, the rest of the text
    // is taken as the line.
    line = text.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
    // No replacement equals another entry's left side, so going on through the table after a hit
    // cannot rewrite a line twice.
    for (const auto& [from, to] : kRewrites)
      if (line == from) line = to;
    out += line;
    // Added after the final piece as well, so a text ending in a newline comes back with one extra
    // blank line: "a\n" becomes "a\n\n". Nim ignores it at module level.
    out += '\n';
    // This is the exit the loop takes: pos moves past a newline that was found, so it never
    // exceeds the size.
    if (nl == std::string::npos) break;
    pos = nl + 1;
  }
  return out;
}

// Appends the prelude to out in dependency order: range flags, dialect settings, value helpers,
// record state, streams. Nim needs a name declared before its use, so the value helpers must
// follow the constant they read, and the record state and stream texts must follow
// ombrixSyncSpecials. Each fixed text goes in as a single entry with newlines inside it, so an
// entry of out is not always one line of Nim. Existing entries are kept, and the specials'
// declarations have to be among what precedes this text.
void emitPrelude(CodegenCtx& ctx, Dialect dialect, const std::vector<std::string>& rangeFlags,
                 Lines& out) {
  // One module-level flag per name, starting false. The names are written as given, so they must
  // be valid, distinct Nim identifiers; an empty list adds nothing.
  for (const std::string& f : rangeFlags) out.push_back("var " + f + ": bool = false");
  out.push_back("");
  // A compile-time constant, true for dlPosix2024 alone. ombrixSyncSpecials passes it to
  // applyDialectSwitches as long as nothing has been handed over, so it must stand above the value
  // prelude.
  out.push_back(std::string("const ombrixStrictParagraphNewlineSplit = ") +
                (dialect == dlPosix2024 ? "true" : "false"));
  // An assignment, not a declaration: it runs with the module's top-level statements and needs the
  // name to exist already. Unlike the constant above, it is also true for dlPosix2018, so that
  // dialect gets false and true, dlPosix2024 gets true twice, and the others get false twice.
  out.push_back(std::string("gStrictSingleCharRs = ") +
                (dialect == dlPosix2018 || dialect == dlPosix2024 ? "true" : "false"));
  out.push_back("");
  // A copy, because the thread case below edits the text while the constant stays as it is for the
  // next module.
  std::string values = kValuePrelude;
  // What was handed to the runtime is per thread, as the runtime's copy is.
  if (ctx.hasThreadHatch) {
    // Must match the declaration in kValuePrelude character for character. If it is not found,
    // find returns npos and replace throws std::out_of_range, so a mismatch stops generation
    // instead of leaving the variable shared.
    const std::string sent = "var ombrixSpecialsSent: SpecialTexts";
    values.replace(values.find(sent), sent.size(),
                   "var ombrixSpecialsSent {.threadvar.}: SpecialTexts");
  }
  out.push_back(values);
  out.push_back("");
  // Exactly one of the two states is emitted; both declare awkRecordText and the record setters,
  // so emitting both would define those names twice.
  std::string state = ctx.fieldsActive ? kFullRecordState : kMinimalRecordState;
  // The same flag governs this rewrite and the one on ombrixSpecialsSent, so the record variables
  // and the hand-over state become per thread together.
  out.push_back(ctx.hasThreadHatch ? threadLocalRecordState(state) : state);
  out.push_back("");
  out.push_back(kStreamTables);
  out.push_back("");
}

}  // namespace ombrix
