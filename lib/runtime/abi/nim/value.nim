## Values and arrays of compiled programs: a Nim `AwkValue` holds the C++
## value's bytes and its hooks call the runtime, so numbers, CONVFMT and
## comparisons are the interpreter's and nothing Nim-refcounted crosses threads.
from std/os import parentDir, quoteShell, `/`

# The values' hooks and the writer's buffers are built for ARC/ORC: under the
# refc collector (Debian nim's default) the program builds and then corrupts
# its strings. Stop the build instead.
when not defined(gcOrc):
  {.error: "generated Nim programs need the ORC memory manager: build with nim c --mm:orc".}

# The archive one directory up, where both the build tree and an install
# keep it beside this module's lib/runtime.
const ombrixRtArchive = quoteShell(currentSourcePath().parentDir().parentDir() / "libombrix_rt.a")
when defined(ombrixJitUnit):
  {.passL: "@OMBRIX_NIM_JIT_PASSL@".}
elif appType == "lib":
  {.passL: ombrixRtArchive & " @OMBRIX_NIM_LIB_PASSL@".}
else:
  {.passL: ombrixRtArchive & " @OMBRIX_NIM_PASSL@".}

type
  NStr* {.bycopy.} = object
    ## A borrowed text of the runtime: valid until the next runtime call.
    p*: cstring
    n*: clong
  AwkValue* = object
    raw: array[5, uint64]
  AwkArray* = object
    p: pointer
  AwkNumArray* = object
    p: pointer
  AwkIntArray* = object
    p: pointer
  AwkFatalError* = object of CatchableError

proc ombrix_nv_size(): clong {.importc, cdecl.}
proc ombrix_nv_align(): clong {.importc, cdecl.}
proc ombrix_nv_destroy(v: pointer) {.importc, cdecl.}
proc ombrix_nv_copy(dst, src: pointer) {.importc, cdecl.}
proc ombrix_nv_move(dst, src: pointer) {.importc, cdecl.}
proc ombrix_nv_set_num(dst: pointer, x: cdouble) {.importc, cdecl.}
proc ombrix_nv_set_str(dst: pointer, p: cstring, n: clong) {.importc, cdecl.}
proc ombrix_nv_set_field(dst: pointer, p: cstring, n: clong) {.importc, cdecl.}
proc ombrix_nv_set_uninit(dst: pointer) {.importc, cdecl.}
proc ombrix_nv_is_uninit(v: pointer): cint {.importc, cdecl.}
proc ombrix_nv_num(v: pointer): cdouble {.importc, cdecl.}
proc ombrix_nv_str(v: pointer): NStr {.importc, cdecl.}
proc ombrix_nv_conv(v: pointer, f: cstring, n: clong): NStr {.importc, cdecl.}
proc ombrix_nv_format_num(x: cdouble, f: cstring, n: clong): NStr {.importc, cdecl.}
proc ombrix_nv_truth(v: pointer): cint {.importc, cdecl.}
proc ombrix_nv_compare(a, b: pointer, op: cint): cint {.importc, cdecl.}
proc ombrix_nv_concat(dst, a, b: pointer) {.importc, cdecl.}
proc ombrix_nv_append(dst: pointer, p: cstring, n: clong) {.importc, cdecl.}
proc ombrix_nv_append_needs_reown(v: pointer): cint {.importc, cdecl.}
proc ombrix_nv_kind(v: pointer): cint {.importc, cdecl.}
proc ombrix_nv_freeze(v: pointer) {.importc, cdecl.}
proc ombrix_na_new(): pointer {.importc, cdecl.}
proc ombrix_na_retain(a: pointer) {.importc, cdecl.}
proc ombrix_na_release(a: pointer) {.importc, cdecl.}
proc ombrix_na_get(a: pointer, k: cstring, n: clong, dst: pointer) {.importc, cdecl.}
proc ombrix_na_set(a: pointer, k: cstring, n: clong, v: pointer) {.importc, cdecl.}
proc ombrix_na_in(a: pointer, k: cstring, n: clong): cint {.importc, cdecl.}
proc ombrix_na_elem_ptr(a: pointer, k: cstring, n: clong): pointer {.importc, cdecl.}
proc ombrix_na_del(a: pointer, k: cstring, n: clong) {.importc, cdecl.}
proc ombrix_na_incr(a: pointer, k: cstring, n: clong, d: cdouble): cdouble {.importc, cdecl.}
proc ombrix_na_len(a: pointer): cdouble {.importc, cdecl.}
proc ombrix_na_argv(): pointer {.importc, cdecl.}
proc ombrix_nout_write(p: cstring, n: clong) {.importc, cdecl.}
proc ombrix_nout_flush() {.importc, cdecl.}

proc `$`*(s: NStr): string =
  ## The borrowed text copied into a Nim string.
  result = newString(int(s.n))
  if s.n > 0: copyMem(addr result[0], s.p, int(s.n))

template cptr(s: string): cstring =
  (if s.len == 0: cstring("") else: cast[cstring](unsafeAddr s[0]))

template valuesAddr*(a: openArray[AwkValue]): pointer =
  ## The first value's address for the runtime's (pointer, count) entries;
  ## nil when there is none.
  (if a.len == 0: nil else: unsafeAddr a[0])

# The hooks: every copy, move and end of a value is the runtime's.
proc `=destroy`*(v: var AwkValue) =
  if v.raw != default(array[5, uint64]): ombrix_nv_destroy(addr v)
proc `=copy`*(dst: var AwkValue, src: AwkValue) =
  ombrix_nv_copy(addr dst, unsafeAddr src)
proc `=sink`*(dst: var AwkValue, src: AwkValue) =
  ombrix_nv_move(addr dst, unsafeAddr src)

# The address of the program's CONVFMT (set by the generated specials): every
# conversion and comparison that reads CONVFMT hands its current text to the
# runtime first, so a change is seen at once and never cached past.
var cmpConvfmt* {.threadvar.}: ptr string
var convfmtSent {.threadvar.}: string
proc ombrix_set_convfmt_n(t: NStr) {.importc, cdecl.}
proc sendConvfmt*(now: string) =
  ## The runtime's CONVFMT made `now` (the runtime starts with "%.6g").
  if convfmtSent.len == 0: convfmtSent = "%.6g"
  if now != convfmtSent:
    convfmtSent = now
    ombrix_set_convfmt_n(NStr(p: cstring(convfmtSent), n: clong(convfmtSent.len)))
proc syncConvfmt*() {.inline.} =
  if cmpConvfmt != nil: sendConvfmt(cmpConvfmt[])

proc valueSizeMatches*(): bool =
  ## The layout both sides agree on (checked by the driver test).
  sizeof(AwkValue) == int(ombrix_nv_size()) and alignof(AwkValue) == int(ombrix_nv_align())

proc newAwkValue*(x: float64): AwkValue = ombrix_nv_set_num(addr result, x)
proc newAwkValue*(s: string): AwkValue = ombrix_nv_set_str(addr result, cptr(s), clong(s.len))
proc newAwkValueFromField*(s: string): AwkValue =
  ombrix_nv_set_field(addr result, cptr(s), clong(s.len))
proc newAwkValueUninit*(): AwkValue = ombrix_nv_set_uninit(addr result)
proc ombrixIsUninit*(v: AwkValue): bool = ombrix_nv_is_uninit(unsafeAddr v) != 0
proc newAwkValue*(v: AwkValue): AwkValue {.inline.} = v  ## already boxed
proc ombrix_nv_set_int(dst: pointer, x: clonglong) {.importc, cdecl.}
proc newAwkValue*(x: int64): AwkValue = ombrix_nv_set_int(addr result, clonglong(x))
# u64: digits past a double's and past int64 kept in the value.
proc ombrix_nv_set_u64(dst: pointer, x: culonglong) {.importc, cdecl.}
proc ombrix_nv_coerce_u64(dst, src: pointer) {.importc, cdecl.}
proc ombrix_nv_coerce_u64_checked(dst, src: pointer, t: cstring, warnOnly: cint, at: cstring) {.
    importc, cdecl.}
proc ombrix_nv_coerce_u64_let_checked(dst, src: pointer, t: cstring, warnOnly: cint,
                                      at: cstring) {.importc, cdecl.}
proc ombrix_nv_fit_u64(dst, src: pointer, f: cstring, l: cint, wrap: cint) {.importc, cdecl.}
proc newAwkValueU64*(x: uint64): AwkValue = ombrix_nv_set_u64(addr result, culonglong(x))
proc ombrixCoerceU64V*(v: AwkValue): AwkValue = ombrix_nv_coerce_u64(addr result, unsafeAddr v)
proc ombrix_nv_coerce_i64(dst, src: pointer) {.importc, cdecl.}
proc ombrixCoerceI64V*(v: AwkValue): AwkValue =
  ## i64 of a value: a whole integer text keeps its digits past 2^53.
  ombrix_nv_coerce_i64(addr result, unsafeAddr v)
proc ombrixCoerceU64Checked*(v: AwkValue, t: string, warnOnly: bool, at: string): AwkValue =
  ombrix_nv_coerce_u64_checked(addr result, unsafeAddr v, cstring(t), cint(ord(warnOnly)),
                               cstring(at))
proc ombrixCoerceU64LetChecked*(v: AwkValue, t: string, warnOnly: bool, at: string): AwkValue =
  ## A u64 let's value: a collection or a struct is reported as a loss too.
  ombrix_nv_coerce_u64_let_checked(addr result, unsafeAddr v, cstring(t), cint(ord(warnOnly)),
                                   cstring(at))
proc ombrix_nv_coerce_elem(dst, src: pointer, t: cstring, mode: cint, at: cstring) {.
    importc, cdecl.}
proc ombrixCoerceElem*(v: AwkValue, t: string, mode: int, at: string): AwkValue =
  ## A typed literal's int or i64 element: a wide integer text stays whole;
  ## mode 0 converts silently, 1 warns, 2 fails.
  ombrix_nv_coerce_elem(addr result, unsafeAddr v, cstring(t), cint(mode), cstring(at))
proc ombrixFitU64*(v: AwkValue, f: cstring, l: int, wrap: bool): AwkValue =
  ombrix_nv_fit_u64(addr result, unsafeAddr v, f, cint(l), cint(ord(wrap)))
proc rtClampInt(x: cdouble): clonglong {.importc: "ombrix_clamp_int", cdecl.}
proc ombrixClampInt*(x: float64): int64 {.inline.} =
  ## float64 to int64 as the runtime converts it: NaN 0, saturating at the ends.
  if x == x and x < 9223372036854775808.0 and x > -9223372036854775808.0: int64(x)
  else: int64(rtClampInt(x))

proc rtCoerceChecked(x: cdouble, t: cstring, warnOnly: cint, at: cstring): cdouble {.
    importc: "ombrix_coerce_checked", cdecl.}
## The declared type's value; a change warns or fails as the mode says.
proc ombrixCoerceChecked*(x: float64, t: string, warnOnly: bool, at: string): float64 =
  float64(rtCoerceChecked(cdouble(x), cstring(t), cint(ord(warnOnly)), cstring(at)))
proc toNum*(v: AwkValue): float64 = ombrix_nv_num(unsafeAddr v)
proc rtNumChecked(v: pointer, t: cstring, warnOnly: cint, at: cstring): cdouble {.
    importc: "ombrix_nv_num_checked", cdecl.}
## The number of a value bound to a declared number: a collection or a
## struct, which has none, warns or fails as the mode says.
proc ombrixNumChecked*(v: AwkValue, t: string, warnOnly: bool, at: string): float64 =
  float64(rtNumChecked(unsafeAddr v, cstring(t), cint(ord(warnOnly)), cstring(at)))
proc toStr*(v: AwkValue): string =
  syncConvfmt()
  $ombrix_nv_str(unsafeAddr v)
proc int64ToStr*(x: int64): string = toStr(newAwkValue(x))

## Declared integers: the runtime's checked arithmetic, its conversions into
## a declared width (type codes 1-6: i8 u8 i16 u16 i32 u32, 0 int64; mode 1
## wraps, 0 traps) and the overflow stop naming the source line.
proc ombrix_iadd_trap(a, b: clonglong, f: cstring, l: cint): clonglong {.importc, cdecl.}
proc ombrix_isub_trap(a, b: clonglong, f: cstring, l: cint): clonglong {.importc, cdecl.}
proc ombrix_imul_trap(a, b: clonglong, f: cstring, l: cint): clonglong {.importc, cdecl.}
proc ombrix_overflow_trap(f: cstring, l: cint) {.importc, cdecl, noreturn.}
proc ombrix_int_normalize(v: clonglong, t, m: cint, f: cstring, l: cint): clonglong {.
    importc, cdecl.}
proc ombrix_int_from_double(x: cdouble, t, m: cint, f: cstring, l: cint): clonglong {.
    importc, cdecl.}
proc ombrix_nv_int_from_value(v: pointer, t, m: cint, f: cstring, l: cint): clonglong {.
    importc, cdecl.}
proc ombrixIAdd*(a, b: int64, f: cstring, l: int): int64 {.inline.} =
  int64(ombrix_iadd_trap(clonglong(a), clonglong(b), f, cint(l)))
proc ombrixISub*(a, b: int64, f: cstring, l: int): int64 {.inline.} =
  int64(ombrix_isub_trap(clonglong(a), clonglong(b), f, cint(l)))
proc ombrixIMul*(a, b: int64, f: cstring, l: int): int64 {.inline.} =
  int64(ombrix_imul_trap(clonglong(a), clonglong(b), f, cint(l)))
proc ombrixIAddWrap*(a, b: int64): int64 {.inline.} = a +% b
proc ombrixISubWrap*(a, b: int64): int64 {.inline.} = a -% b
proc ombrixIMulWrap*(a, b: int64): int64 {.inline.} = a *% b
proc ombrixIntTrap*(f: cstring, l: int): int64 = ombrix_overflow_trap(f, cint(l))
## A long chain of + - * over declared integers as a loop over a table of
## its terms: link i applies ops[i] to the running value and
## terms[keys[i]], each link checked (or wrapping) as the nested operators
## would be; a nested text that long costs `nim c` its depth squared.
proc ombrixIChain*(acc: int64, terms: openArray[int64], keys: openArray[int32],
                   ops: string, wrap: bool, f: cstring, l: int): int64 =
  result = acc
  for i in 0 ..< ops.len:
    let t = terms[keys[i]]
    case ops[i]
    of '+': result = (if wrap: result +% t else: ombrixIAdd(result, t, f, l))
    of '-': result = (if wrap: result -% t else: ombrixISub(result, t, f, l))
    else: result = (if wrap: result *% t else: ombrixIMul(result, t, f, l))
proc ombrixIntNormalize*(v: int64, t, m: int, f: cstring, l: int): int64 {.inline.} =
  int64(ombrix_int_normalize(clonglong(v), cint(t), cint(m), f, cint(l)))
proc ombrixIntFromDouble*(x: float64, t, m: int, f: cstring, l: int): int64 =
  int64(ombrix_int_from_double(cdouble(x), cint(t), cint(m), f, cint(l)))
proc ombrixIntFromValue*(v: AwkValue, t, m: int, f: cstring, l: int): int64 =
  int64(ombrix_nv_int_from_value(unsafeAddr v, cint(t), cint(m), f, cint(l)))
proc ombrixLetCheckedI64*(v: AwkValue, t: string, warnOnly: bool, at: string, f: cstring,
                          l: int): int64 =
  ## An int or i64 let's value under a reporting mode: a whole integer text
  ## past 2^53 is its digits, which its float64 would round unseen; any
  ## other value is judged by its number, saturating past the range as the
  ## report names it.
  let x = ombrixNumChecked(v, t, warnOnly, at)
  if x >= 9007199254740992.0 or x <= -9007199254740992.0:
    let n = ombrixIntFromValue(v, 0, 1, f, l)
    if float64(n) == x: return n
  ombrixClampInt(ombrixCoerceChecked(x, t, warnOnly, at))
## A store through a reference parameter lent a declared integer: the value
## becomes the integer the lender keeps (width code 0-7, or -1 for a
## full-width let or global, which takes it as its plain store does),
## fitted as the store's mode says, or the store stops the program naming
## its line. Code -2: a plain variable was lent, kept as it is.
proc ombrixRefFit*(v: var AwkValue, code, m: int, f: cstring, l: int) {.inline.} =
  if code != -2:
    let r = ombrixIntFromValue(v, code, m, f, l)
    v = (if r >= -9007199254740992'i64 and r <= 9007199254740992'i64: newAwkValue(float64(r))
         else: newAwkValue(r))
## A value stored into a full-width integer parameter: digits exactly, a
## number truncated, saturating past either end (NaN 0).
proc ombrixIntSatFromValue*(v: AwkValue): int64 =
  let d = toNum(v)
  if d == d and d < 9223372036854775808.0 and d >= -9223372036854775808.0:
    ombrixIntFromValue(v, 0, 1, "source", 0)
  else: ombrixClampInt(d)
proc ombrix_nv_int_of_text(v: pointer): clonglong {.importc, cdecl.}
## A value a bool let or a declared integer takes as text: plain digits
## exactly (past int64, up to 2^64, their bits), else the number truncated,
## saturating (NaN 0).
proc ombrixIntOfText*(v: AwkValue): int64 = int64(ombrix_nv_int_of_text(unsafeAddr v))
proc ombrix_nv_int_of_operand(v: pointer, t: cint): clonglong {.importc, cdecl.}
## A -v or name=value text given to a declared integer of width code t:
## int64 as ombrixIntOfText takes it, a narrower width from its decimal
## digits (a '+' allowed) or else its number, checked at once.
proc ombrixIntOfOperand*(v: AwkValue, t: int): int64 =
  int64(ombrix_nv_int_of_operand(unsafeAddr v, cint(t)))
## The remainder by a divisor known not to be zero; low(int64) by -1 is 0.
proc ombrixIMod*(a, b: int64): int64 {.inline.} =
  if b == 0 or (a == low(int64) and b == -1): 0'i64 else: a mod b
## The remainder of integer arithmetic read as a value: a zero divisor sets
## `hit` (the value is NaN) and gives 0 to the steps after it.
proc ombrixIModNoting*(a, b: int64, hit: var bool): int64 {.inline.} =
  if b == 0: hit = true
  ombrixIMod(a, b)
## int(a / b) of two integers: the quotient, saturating where it is no int64.
proc ombrixIDiv*(a, b: int64): int64 {.inline.} =
  if b == 0 or (a == low(int64) and b == -1): ombrixClampInt(float64(a) / float64(b))
  else: a div b
proc toAwkBool*(v: AwkValue): bool = ombrix_nv_truth(unsafeAddr v) != 0
proc awkConcat*(a, b: AwkValue): AwkValue =
  syncConvfmt()
  ombrix_nv_concat(addr result, unsafeAddr a, unsafeAddr b)
proc compareOp(a, b: AwkValue, op: cint): bool {.inline.} =
  syncConvfmt()
  ombrix_nv_compare(unsafeAddr a, unsafeAddr b, op) != 0
proc awkLess*(a, b: AwkValue): bool = compareOp(a, b, 0)
proc awkLessEqual*(a, b: AwkValue): bool = compareOp(a, b, 1)
proc awkGreater*(a, b: AwkValue): bool = compareOp(a, b, 2)
proc awkGreaterEqual*(a, b: AwkValue): bool = compareOp(a, b, 3)
proc awkEqual*(a, b: AwkValue): bool = compareOp(a, b, 4)
proc awkNotEqual*(a, b: AwkValue): bool = compareOp(a, b, 5)
proc ombrix_nv_num_class(v: pointer): cint {.importc, cdecl.}
proc ombrixComparesNum*(v: AwkValue): bool =
  ## v and a number compare as numbers: v is a number, numeric text or unset.
  ombrix_nv_num_class(unsafeAddr v) >= 1
proc ombrixIsPureNum*(v: AwkValue): bool =
  ## v is a number with no text of its own: as a subscript, its number's key.
  ombrix_nv_num_class(unsafeAddr v) == 2
proc ombrix_nv_operator_truth(op: cint, a, b: pointer): cint {.importc, cdecl.}
proc ombrixOperatorTruth*(op: cint, a, b: AwkValue): bool =
  ## A comparison no operator implementation took (op as for compareOp).
  syncConvfmt()
  ombrix_nv_operator_truth(op, unsafeAddr a, unsafeAddr b) != 0

proc valueConv*(v: AwkValue, fmt: string): string =
  ## The value's text under a number format (CONVFMT or OFMT), read at each call.
  $ombrix_nv_conv(unsafeAddr v, cptr(fmt), clong(fmt.len))
proc formatNumber*(x: float64, fmt: string): string =
  ## A number's text under a format: integral values and specials by the
  ## fixed rule, the rest through the format.
  $ombrix_nv_format_num(x, cptr(fmt), clong(fmt.len))
proc holdsBox*(v: AwkValue): bool {.inline.} =
  ## The value holds a collection, struct, bytes or other box (word 3).
  v.raw[3] != 0'u64
proc ombrix_nv_cow_share(dst, v: pointer) {.importc, cdecl.}
proc cowShareValue*(v: AwkValue): AwkValue {.inline.} =
  ## The value for a new binding: a collection is shared copy-on-write;
  ## scalars hold no box and pass unchanged.
  if not holdsBox(v): v
  else: (ombrix_nv_cow_share(addr result, unsafeAddr v); result)
proc ombrix_nv_cow_return(dst, v: pointer) {.importc, cdecl.}
proc cowReturnValue*(v: AwkValue): AwkValue {.inline.} =
  ## A function's result that a holder outliving the call still binds: a
  ## collection leaves as a share of its own, unbound for the binding that
  ## takes it; scalars pass unchanged.
  if not holdsBox(v): v
  else: (ombrix_nv_cow_return(addr result, unsafeAddr v); result)
proc ombrix_nv_cow_unbind(v: pointer) {.importc, cdecl.}
proc cowLocalReturn*(v: AwkValue): AwkValue {.inline.} =
  ## A function's result its own let or parameter held: a collection leaves
  ## unbound, for the caller's binding alone.
  if holdsBox(v): ombrix_nv_cow_unbind(unsafeAddr v)
  v
proc ombrix_nv_cow_alias(v: pointer) {.importc, cdecl.}
proc cowAliasValue*(v: var AwkValue) {.inline.} =
  ## The variable bound to an alias parameter: a collection it holds
  ## leaves copy-on-write sharing; scalars are left as they are.
  if holdsBox(v): ombrix_nv_cow_alias(addr v)
proc appendStr*(v: var AwkValue, s: string) =
  ## A number or a field's text first becomes its CONVFMT text: the runtime
  ## reads the program's current CONVFMT.
  syncConvfmt()
  ombrix_nv_append(addr v, cptr(s), clong(s.len))
proc appendNeedsReown*(v: AwkValue): bool {.inline.} =
  ## The value must first become an owned string of its CONVFMT text.
  ombrix_nv_append_needs_reown(unsafeAddr v) != 0
proc tryAppendStr*(v: var AwkValue, s: string): bool =
  appendStr(v, s)
  true

const
  vekCollection = 1
  vekStruct = 2
  vekBytes = 4
  vekMappedFile = 12
proc valueKind(v: AwkValue): int = int(ombrix_nv_kind(unsafeAddr v))
proc isStruct*(v: AwkValue): bool = valueKind(v) == vekStruct
proc isBytes*(v: AwkValue): bool = valueKind(v) == vekBytes
proc ombrixItemNow*(v: AwkValue): AwkValue =
  ## A print item as the line will show it, taken when it is evaluated: the
  ## text of a struct or a collection, which a later item may change.
  if valueKind(v) == 0: v else: newAwkValue(toStr(v))
proc isCollectionValue*(v: AwkValue): bool = valueKind(v) == vekCollection
proc isMappedFileValue*(v: AwkValue): bool = valueKind(v) == vekMappedFile
proc freezeValue*(v: AwkValue) = ombrix_nv_freeze(unsafeAddr v)

proc formatNumberAs(fmt: string, x: float64): string = formatNumber(x, fmt)
var cmpNumFormatter*: proc (fmt: string, x: float64): string {.nimcall.} = formatNumberAs

# Arrays: the runtime's array object behind one pointer, one reference each.
template arrayHooks(T: typedesc) =
  proc `=destroy`*(a: var T) =
    if a.p != nil: ombrix_na_release(a.p)
  proc `=copy`*(dst: var T, src: T) =
    if dst.p == src.p: return
    if src.p != nil: ombrix_na_retain(src.p)
    if dst.p != nil: ombrix_na_release(dst.p)
    dst.p = src.p
  proc rawArray*(a: T): pointer = a.p
  proc incrBy*(a: T, key: string, delta: float64): float64 =
    ombrix_na_incr(a.p, cptr(key), clong(key.len), delta)
  proc contains*(a: T, key: string): bool = ombrix_na_in(a.p, cptr(key), clong(key.len)) != 0
  proc del*(a: T, key: string) = ombrix_na_del(a.p, cptr(key), clong(key.len))
  proc len*(a: T): int = int(ombrix_na_len(a.p))
  proc arrInKV*(a: T, k: AwkValue, key: string): bool = a.contains(key)
  proc elemNum*(a: T, key: string): float64 =
    var v: AwkValue
    ombrix_na_get(a.p, cptr(key), clong(key.len), addr v)
    ombrix_nv_num(addr v)
  # The element keyed by n bytes at k (a view of some text): no key is made.
  proc incrByView*(a: T, k: cstring, n: int, delta: float64): float64 =
    ombrix_na_incr(a.p, k, clong(n), delta)
  proc elemNumView*(a: T, k: cstring, n: int): float64 =
    var v: AwkValue
    ombrix_na_get(a.p, k, clong(n), addr v)
    ombrix_nv_num(addr v)
arrayHooks(AwkArray)

proc newAwkArray*(): AwkArray = AwkArray(p: ombrix_na_new())
# A copy the caller owns: a call's result is never a borrowed cursor.
proc ombrixOwn*[T](x: T): T {.inline.} = x
proc rawArrayOf*(a: AwkArray): pointer {.inline.} = a.p
proc runtimeArgv*(): AwkArray =
  ## The runtime's ARGV, which the main-input walk reads.
  AwkArray(p: ombrix_na_argv())

proc arrGet*(a: AwkArray, key: string): AwkValue =
  ombrix_na_get(a.p, cptr(key), clong(key.len), addr result)
proc arrSet*(a: AwkArray, key: string, v: AwkValue) =
  ombrix_na_set(a.p, cptr(key), clong(key.len), unsafeAddr v)
proc arrGetKV*(a: AwkArray, k: AwkValue, key: string): AwkValue = arrGet(a, key)
proc elemPtr*(a: AwkArray, key: string): ptr AwkValue =
  ## The element for the key, made when missing; good until the array changes.
  cast[ptr AwkValue](ombrix_na_elem_ptr(a.p, cptr(key), clong(key.len)))
proc arrElemPtrKV*(a: AwkArray, k: AwkValue, key: string): ptr AwkValue = elemPtr(a, key)
proc arrSetKV*(a: AwkArray, k: AwkValue, key: string, v: AwkValue): AwkValue =
  arrSet(a, key, v)
  v
# An integer store under an int subscript: the element is the int64 exactly.
# The subscript's text is its CONVFMT form, which past 2^53 would be a
# rounded number: there the integer's own digits name the element.
template intKeyText(k: int, key: string): string =
  (if k > -9007199254740992 and k < 9007199254740992: key else: $k)
proc arrSetKVIntI*(a: AwkArray, k: int, key: string, v: int64): int64 {.discardable.} =
  arrSet(a, intKeyText(k, key), newAwkValue(v))
  v
proc arrSetKVIntIPair*(a1, a2: AwkArray, k: int, key: string, v1, v2: int64) =
  ## Two stores under one subscript: v1 into a1, then v2 into a2.
  let t = intKeyText(k, key)
  arrSet(a1, t, newAwkValue(v1))
  arrSet(a2, t, newAwkValue(v2))
# Integer arrays: int64 lanes while every store is an integer a lane holds;
# the first store that is not turns the array into AWK elements, as the
# interpreter's integer arrays turn. The same operations as AwkArray's.
proc ombrix_nia_new(narrow: cint): pointer {.importc, cdecl.}
proc ombrix_nia_retain(a: pointer) {.importc, cdecl.}
proc ombrix_nia_release(a: pointer) {.importc, cdecl.}
proc ombrix_nia_get(a: pointer, k: cstring, n: clong, dst: pointer) {.importc, cdecl.}
proc ombrix_nia_get_num(a: pointer, k: cstring, n: clong): cdouble {.importc, cdecl.}
proc ombrix_nia_set(a: pointer, k: cstring, n: clong, v: pointer) {.importc, cdecl.}
proc ombrix_nia_set_int(a: pointer, k: cstring, n: clong, v: clonglong): clonglong {.importc, cdecl.}
proc ombrix_nia_set_num(a: pointer, k: cstring, n: clong, v: cdouble): cdouble {.importc, cdecl.}
proc ombrix_nia_set_int_pair(a1, a2: pointer, k: cstring, n: clong, v1, v2: clonglong) {.
    importc, cdecl.}
proc ombrix_nia_incr(a: pointer, k: cstring, n: clong, d: cdouble): cdouble {.importc, cdecl.}
proc ombrix_nia_in(a: pointer, k: cstring, n: clong): cint {.importc, cdecl.}
proc ombrix_nia_del(a: pointer, k: cstring, n: clong) {.importc, cdecl.}
proc ombrix_nia_clear(a: pointer) {.importc, cdecl.}
proc ombrix_nia_len(a: pointer): cdouble {.importc, cdecl.}
proc ombrix_nia_view(a: pointer): pointer {.importc, cdecl.}
proc ombrix_nia_elements(a: pointer): pointer {.importc, cdecl.}
proc ombrix_nia_set_int_i(a: pointer, k: clonglong, v: clonglong): clonglong {.importc, cdecl.}

proc `=destroy`*(a: var AwkIntArray) =
  if a.p != nil: ombrix_nia_release(a.p)
proc `=copy`*(dst: var AwkIntArray, src: AwkIntArray) =
  if dst.p == src.p: return
  if src.p != nil: ombrix_nia_retain(src.p)
  if dst.p != nil: ombrix_nia_release(dst.p)
  dst.p = src.p
proc newAwkIntArray*(byteLanes: bool): AwkIntArray =
  AwkIntArray(p: ombrix_nia_new(cint(ord(byteLanes))))
proc rawIntArray*(a: AwkIntArray): pointer {.inline.} = a.p
converter intArrayElements*(a: AwkIntArray): AwkArray =
  ## The array where an AWK array is taken (split, built-ins by name): it
  ## holds AWK elements from then on.
  AwkArray(p: ombrix_nia_elements(a.p))
type IntArrayView* = object
  ## The int64 dense part in place: slots 0 ..< len, valid until the next store.
  len*: int64
  base*: ptr UncheckedArray[int64]
proc intArrPackedView*(a: AwkIntArray): ptr IntArrayView {.inline.} =
  ## nil once the array holds AWK elements (or keeps byte lanes).
  cast[ptr IntArrayView](ombrix_nia_view(a.p))
proc arrGet*(a: AwkIntArray, key: string): AwkValue =
  ombrix_nia_get(a.p, cptr(key), clong(key.len), addr result)
proc arrSet*(a: AwkIntArray, key: string, v: AwkValue) =
  ombrix_nia_set(a.p, cptr(key), clong(key.len), unsafeAddr v)
proc arrGetKV*(a: AwkIntArray, k: AwkValue, key: string): AwkValue = arrGet(a, key)
proc arrSetKV*(a: AwkIntArray, k: AwkValue, key: string, v: AwkValue): AwkValue =
  arrSet(a, key, v)
  v
proc elemNum*(a: AwkIntArray, key: string): float64 =
  ombrix_nia_get_num(a.p, cptr(key), clong(key.len))
proc incrBy*(a: AwkIntArray, key: string, delta: float64): float64 =
  ombrix_nia_incr(a.p, cptr(key), clong(key.len), delta)
proc incrByView*(a: AwkIntArray, k: cstring, n: int, delta: float64): float64 =
  ombrix_nia_incr(a.p, k, clong(n), delta)
proc elemNumView*(a: AwkIntArray, k: cstring, n: int): float64 =
  ombrix_nia_get_num(a.p, k, clong(n))
proc contains*(a: AwkIntArray, key: string): bool =
  ombrix_nia_in(a.p, cptr(key), clong(key.len)) != 0
proc arrInKV*(a: AwkIntArray, k: AwkValue, key: string): bool = a.contains(key)
proc del*(a: AwkIntArray, key: string) = ombrix_nia_del(a.p, cptr(key), clong(key.len))
proc len*(a: AwkIntArray): int = int(ombrix_nia_len(a.p))
proc arrClear*(a: AwkIntArray) = ombrix_nia_clear(a.p)
template arrGetKVIntI*(a: AwkIntArray, k: int, key: string): AwkValue =
  ## a[k] under an int subscript: a dense slot read in place, any other key
  ## by its text (built only then). a and k are plain names.
  block:
    let vw = intArrPackedView(a)
    if vw != nil and k >= 0 and int64(k) < vw.len: newAwkValue(float64(vw.base[k]))
    else: arrGet(a, key)
template arrStepKVIntI*(a: AwkIntArray, k: int, key: string, delta: int64, post: bool): float64 =
  ## a[k] += delta (1 or -1) under an int subscript: a dense slot stepped in
  ## place, its lane staying below 2^53; any other element by its key's
  ## text, built only then. The new value, or with post the old one. a and
  ## k are plain names.
  block:
    let vw = intArrPackedView(a)
    if vw != nil and k >= 0 and int64(k) < vw.len and vw.base[k] > -9007199254740991'i64 and
        vw.base[k] < 9007199254740991'i64:
      let o = vw.base[k]
      vw.base[k] = o + delta
      float64(if post: o else: o + delta)
    else:
      let t = key
      let o = if post: elemNum(a, t) else: 0.0
      let n = incrBy(a, t, float64(delta))
      if post: o else: n
proc arrSetKVIntI*(a: AwkIntArray, k: int, key: string, v: int64): int64 {.discardable.} =
  let t = intKeyText(k, key)
  int64(ombrix_nia_set_int(a.p, cptr(t), clong(t.len), clonglong(v)))
proc arrSetKVIntIPair*(a1, a2: AwkIntArray, k: int, key: string, v1, v2: int64) =
  ## Two stores under one subscript: v1 into a1, then v2 into a2.
  let t = intKeyText(k, key)
  ombrix_nia_set_int_pair(a1.p, a2.p, cptr(t), clong(t.len), clonglong(v1), clonglong(v2))
proc arrSetKVNum*(a: AwkIntArray, k: AwkValue, key: string, x: float64): float64 =
  ombrix_nia_set_num(a.p, cptr(key), clong(key.len), x)
proc arrGetKVNum*(a: AwkIntArray, k: AwkValue, key: string): float64 = elemNum(a, key)
# Number arrays: float64 lanes while every store is a number a lane keeps as
# it is; the first store that is not (text, a numeric string, the
# uninitialised value, an integer past 2^53 with its digits) turns the array
# into AWK elements, so every read gives what an AWK array gives. The same
# operations as AwkArray's, and the dense part in place for reads and stores
# of present slots.
proc ombrix_nna_new(): pointer {.importc, cdecl.}
proc ombrix_nna_retain(a: pointer) {.importc, cdecl.}
proc ombrix_nna_release(a: pointer) {.importc, cdecl.}
proc ombrix_nna_get(a: pointer, k: cstring, n: clong, dst: pointer) {.importc, cdecl.}
proc ombrix_nna_get_i(a: pointer, k: clonglong, dst: pointer) {.importc, cdecl.}
proc ombrix_nna_get_num(a: pointer, k: cstring, n: clong): cdouble {.importc, cdecl.}
proc ombrix_nna_get_num_i(a: pointer, k: clonglong): cdouble {.importc, cdecl.}
proc ombrix_nna_set(a: pointer, k: cstring, n: clong, v: pointer) {.importc, cdecl.}
proc ombrix_nna_set_num(a: pointer, k: cstring, n: clong, v: cdouble): cdouble {.importc, cdecl.}
proc ombrix_nna_set_num_i(a: pointer, k: clonglong, v: cdouble): cdouble {.importc, cdecl.}
proc ombrix_nna_set_int_i(a: pointer, k: clonglong, v: clonglong): clonglong {.importc, cdecl.}
proc ombrix_nna_incr(a: pointer, k: cstring, n: clong, d: cdouble): cdouble {.importc, cdecl.}
proc ombrix_nna_in(a: pointer, k: cstring, n: clong): cint {.importc, cdecl.}
proc ombrix_nna_del(a: pointer, k: cstring, n: clong) {.importc, cdecl.}
proc ombrix_nna_clear(a: pointer) {.importc, cdecl.}
proc ombrix_nna_len(a: pointer): cdouble {.importc, cdecl.}
proc ombrix_nna_elements(a: pointer): pointer {.importc, cdecl.}
proc ombrix_nna_reserve(a: pointer, n: clonglong) {.importc, cdecl.}

proc `=destroy`*(a: var AwkNumArray) =
  if a.p != nil: ombrix_nna_release(a.p)
proc `=copy`*(dst: var AwkNumArray, src: AwkNumArray) =
  if dst.p == src.p: return
  if src.p != nil: ombrix_nna_retain(src.p)
  if dst.p != nil: ombrix_nna_release(dst.p)
  dst.p = src.p
proc newAwkNumArray*(): AwkNumArray = AwkNumArray(p: ombrix_nna_new())
proc rawNumArray*(a: AwkNumArray): pointer {.inline.} = a.p
converter numArrayElements*(a: AwkNumArray): AwkArray =
  ## The array where an AWK array is taken (split, built-ins by name, an
  ## AWK array parameter): it holds AWK elements from then on.
  AwkArray(p: ombrix_nna_elements(a.p))
type NumArrayView* = object
  ## The dense part: slots 0 ..< len; slot i is an element when present[i]
  ## is 1, holding base[i] when assigned[i] is 1 (else it reads as
  ## uninitialised). Code may store into a present slot (base[i], then
  ## assigned[i] = 1); every other change goes through the array, which
  ## keeps this record current. Empty once the array holds AWK elements.
  len*: int64
  base*: ptr UncheckedArray[float64]
  present*: ptr UncheckedArray[uint8]
  assigned*: ptr UncheckedArray[uint8]
proc numArrPackedView*(a: AwkNumArray): ptr NumArrayView {.inline.} =
  ## At a fixed address for the array's life: a loop may take it once.
  cast[ptr NumArrayView](a.p)
proc numArrPackedBase*(a: AwkNumArray): ptr UncheckedArray[float64] {.inline.} =
  numArrPackedView(a).base
proc numArrPackedLen*(a: AwkNumArray): int64 {.inline.} = numArrPackedView(a).len
proc numArrPackedSetBase*(a: AwkNumArray): ptr UncheckedArray[uint8] {.inline.} =
  numArrPackedView(a).present
proc numArrAssignedSetBase*(a: AwkNumArray): ptr UncheckedArray[uint8] {.inline.} =
  numArrPackedView(a).assigned
proc numArrPackedReserve*(a: AwkNumArray, n: float64) =
  ## Absent slots up to n (a loop's capacity), within the runtime's bound;
  ## a capacity that is no count (negative, NaN, past it) reserves nothing.
  if n >= 1.0 and n <= 200000000.0: ombrix_nna_reserve(a.p, clonglong(n))
proc arrGet*(a: AwkNumArray, key: string): AwkValue =
  ombrix_nna_get(a.p, cptr(key), clong(key.len), addr result)
proc arrSet*(a: AwkNumArray, key: string, v: AwkValue) =
  ombrix_nna_set(a.p, cptr(key), clong(key.len), unsafeAddr v)
proc arrGetKV*(a: AwkNumArray, k: AwkValue, key: string): AwkValue = arrGet(a, key)
proc arrSetKV*(a: AwkNumArray, k: AwkValue, key: string, v: AwkValue): AwkValue =
  arrSet(a, key, v)
  v
proc elemNum*(a: AwkNumArray, key: string): float64 =
  ombrix_nna_get_num(a.p, cptr(key), clong(key.len))
proc incrBy*(a: AwkNumArray, key: string, delta: float64): float64 =
  ombrix_nna_incr(a.p, cptr(key), clong(key.len), delta)
proc incrByView*(a: AwkNumArray, k: cstring, n: int, delta: float64): float64 =
  ombrix_nna_incr(a.p, k, clong(n), delta)
proc elemNumView*(a: AwkNumArray, k: cstring, n: int): float64 =
  ombrix_nna_get_num(a.p, k, clong(n))
proc contains*(a: AwkNumArray, key: string): bool =
  ombrix_nna_in(a.p, cptr(key), clong(key.len)) != 0
proc arrInKV*(a: AwkNumArray, k: AwkValue, key: string): bool = a.contains(key)
proc del*(a: AwkNumArray, key: string) = ombrix_nna_del(a.p, cptr(key), clong(key.len))
proc len*(a: AwkNumArray): int = int(ombrix_nna_len(a.p))
proc arrClear*(a: AwkNumArray) = ombrix_nna_clear(a.p)
proc arrGetKVNum*(a: AwkNumArray, k: AwkValue, key: string): float64 = elemNum(a, key)
proc arrSetKVNum*(a: AwkNumArray, k: AwkValue, key: string, x: float64): float64 {.discardable.} =
  ombrix_nna_set_num(a.p, cptr(key), clong(key.len), x)
# Under an integer subscript the element its digits name, no key text built.
proc numArrGetI*(a: AwkNumArray, k: int): float64 = ombrix_nna_get_num_i(a.p, clonglong(k))
proc numArrGetBoxedI*(a: AwkNumArray, k: int): AwkValue =
  ombrix_nna_get_i(a.p, clonglong(k), addr result)
proc numArrSetI*(a: AwkNumArray, k: int, x: float64): float64 {.discardable.} =
  ombrix_nna_set_num_i(a.p, clonglong(k), x)
proc numArrSetIntI*(a: AwkNumArray, k: int, v: int64): int64 {.discardable.} =
  int64(ombrix_nna_set_int_i(a.p, clonglong(k), clonglong(v)))
proc pureNumberOf*(v: AwkValue, x: var float64): bool {.inline.} =
  ## v is a number without text (its subscript text is its number's): x.
  ## Words 2 and 4 of the value: the number, then its flags (number valid,
  ## text not) and its kind (a scalar).
  if (v.raw[4] and 0xFF03'u64) == 2'u64:
    x = cast[float64](v.raw[2])
    true
  else: false
proc numSubIndex*(x: float64): int64 {.inline.} =
  ## The dense index a float subscript names (x integral, 0 <= x < 2^53,
  ## not -0), else -1: its key is then its CONVFMT text.
  if x >= 0.0 and x < 9007199254740992.0 and cast[int64](x) >= 0:
    let i = int64(x)
    if float64(i) == x: return i
  -1
# The same under a float64 subscript (a global held as a number): a whole
# number below 2^53 names the dense slot, any other its CONVFMT text (key,
# built only then). a and x are plain names.
template arrGetKVIntF*(a: AwkIntArray, x: float64, key: string): AwkValue =
  block:
    let vw = intArrPackedView(a)
    let i = numSubIndex(x)
    if vw != nil and i >= 0 and i < vw.len: newAwkValue(float64(vw.base[i]))
    else: arrGet(a, key)
template arrSetKVIntF*(a: AwkIntArray, x: float64, key: string, v: int64): int64 =
  block:
    let vw = intArrPackedView(a)
    let i = numSubIndex(x)
    if vw != nil and i >= 0 and i < vw.len and v > -9007199254740992'i64 and
        v < 9007199254740992'i64:
      vw.base[i] = v
      v
    elif i >= 0:
      int64(ombrix_nia_set_int_i(a.p, clonglong(i), clonglong(v)))
    else:
      let t = key
      int64(ombrix_nia_set_int(a.p, cptr(t), clong(t.len), clonglong(v)))
# a[k] under a number subscript: a present dense slot in place, any other
# key through the array (which makes the element, as a read does). The
# arguments are plain names; vw is the array's view (numArrPackedView).
template arrGetKVNumI*(vw: ptr NumArrayView, a: AwkNumArray, k: int): float64 =
  block:
    let w = vw
    if k >= 0 and int64(k) < w.len and w.present[k] != 0'u8: w.base[k]
    else: numArrGetI(a, k)
template arrGetKVNumF*(vw: ptr NumArrayView, a: AwkNumArray, x: float64, key: string): float64 =
  block:
    let w = vw
    let i = numSubIndex(x)
    if i >= 0 and i < w.len and w.present[i] != 0'u8: w.base[i]
    elif i >= 0: numArrGetI(a, int(i))
    else: elemNum(a, key)
template arrGetBoxedI*(vw: ptr NumArrayView, a: AwkNumArray, k: int): AwkValue =
  block:
    let w = vw
    if k >= 0 and int64(k) < w.len and w.present[k] != 0'u8:
      (if w.assigned[k] != 0'u8: newAwkValue(w.base[k]) else: newAwkValueUninit())
    else: numArrGetBoxedI(a, k)
template arrGetBoxedF*(vw: ptr NumArrayView, a: AwkNumArray, x: float64, key: string): AwkValue =
  block:
    let w = vw
    let i = numSubIndex(x)
    if i >= 0 and i < w.len and w.present[i] != 0'u8:
      (if w.assigned[i] != 0'u8: newAwkValue(w.base[i]) else: newAwkValueUninit())
    elif i >= 0: numArrGetBoxedI(a, int(i))
    else: arrGet(a, key)
template arrSetKVNumI*(vw: ptr NumArrayView, a: AwkNumArray, k: int, x: float64): float64 =
  block:
    let w = vw
    if k >= 0 and int64(k) < w.len and w.present[k] != 0'u8:
      w.base[k] = x
      w.assigned[k] = 1'u8
      x
    else:
      numArrSetI(a, k, x)
template arrSetKVNumF*(vw: ptr NumArrayView, a: AwkNumArray, s: float64, key: string,
                       x: float64): float64 =
  block:
    let w = vw
    let i = numSubIndex(s)
    if i >= 0 and i < w.len and w.present[i] != 0'u8:
      w.base[i] = x
      w.assigned[i] = 1'u8
      x
    elif i >= 0:
      numArrSetI(a, int(i), x)
    else:
      arrSetKVNum(a, newAwkValueUninit(), key, x)
# The same under a boxed subscript: a number without text takes the number
# forms, any other subscript its text (key, built only then).
template arrGetKVNumV*(vw: ptr NumArrayView, a: AwkNumArray, s: AwkValue, key: string): float64 =
  block:
    var sx: float64
    if pureNumberOf(s, sx): arrGetKVNumF(vw, a, sx, key) else: elemNum(a, key)
template arrGetBoxedV*(vw: ptr NumArrayView, a: AwkNumArray, s: AwkValue, key: string): AwkValue =
  block:
    var sx: float64
    if pureNumberOf(s, sx): arrGetBoxedF(vw, a, sx, key) else: arrGet(a, key)
template arrSetKVNumV*(vw: ptr NumArrayView, a: AwkNumArray, s: AwkValue, key: string,
                       x: float64): float64 =
  block:
    var sx: float64
    if pureNumberOf(s, sx): arrSetKVNumF(vw, a, sx, key, x)
    else: arrSetKVNum(a, newAwkValueUninit(), key, x)
template arrSetKVIntNumI*(vw: ptr NumArrayView, a: AwkNumArray, k: int, v: int64): int64 =
  ## An integer value: a lane keeps it up to 2^53, the array turns past it.
  block:
    if v >= -9007199254740992'i64 and v <= 9007199254740992'i64:
      discard arrSetKVNumI(vw, a, k, float64(v))
      v
    else:
      numArrSetIntI(a, k, v)
# Loops that reach an integer array's dense part through its base pointer,
# taken before the loop, over indices its dense length covers. `live` turns
# false once a store no lane holds has turned the array into AWK elements:
# from then on every access takes the array's own way.
type IntLanes* = ptr UncheckedArray[int64]
proc ombrix_nia_reserve(a: pointer, n: clonglong) {.importc, cdecl.}
proc intArrHoistBase*(a: AwkIntArray): IntLanes {.inline.} =
  let vw = intArrPackedView(a)
  if vw == nil: nil else: vw.base
proc intArrPackedLen*(a: AwkIntArray): int {.inline.} =
  let vw = intArrPackedView(a)
  if vw == nil: 0 else: int(vw.len)
proc intArrPackedReserve*(a: AwkIntArray, n: int) =
  ## The dense part made at least n slots long, each new slot a 0 element.
  ombrix_nia_reserve(a.p, clonglong(n))
proc ihGet*(a: AwkIntArray, live: bool, base: IntLanes, k: int): float64 {.inline.} =
  if live: float64(base[k]) else: elemNum(a, int64ToStr(int64(k)))
proc ihSetI*(a: AwkIntArray, live: var bool, base: IntLanes, k: int, v: int64): int64 {.
    inline, discardable.} =
  ## A lane keeps an integer exactly below 2^53; past it the runtime's store
  ## rounds it as the interpreter's does, or turns the array.
  if live and v > -9007199254740992'i64 and v < 9007199254740992'i64:
    base[k] = v
  else:
    discard arrSetKVIntI(a, k, int64ToStr(int64(k)), v)
    live = intArrPackedView(a) != nil
  v
proc ihSetF*(a: AwkIntArray, live: var bool, base: IntLanes, k: int, x: float64): float64 {.
    inline, discardable.} =
  if live and x > -9007199254740992.0 and x < 9007199254740992.0 and
      x == float64(int64(x)) and cast[uint64](x) != 0x8000000000000000'u64:
    base[k] = int64(x)
  else:
    let key = int64ToStr(int64(k))
    discard ombrix_nia_set_num(a.p, cptr(key), clong(key.len), x)
    live = live and intArrPackedView(a) != nil
  x
proc ihSetV*(a: AwkIntArray, live: var bool, k: int, v: AwkValue): AwkValue {.discardable.} =
  arrSet(a, int64ToStr(int64(k)), v)
  live = live and intArrPackedView(a) != nil
  v
# A counted reduction reads the packed part in place only when every slot
# it reads is an element (a read of any other would make one); an element
# never assigned reads as 0.
proc numArrAllPresent*(vw: ptr NumArrayView, n: int): bool =
  for i in 0 ..< n:
    if vw.present[i] == 0'u8: return false
  true
proc numArrSlot*(vw: ptr NumArrayView, i: int): float64 {.inline.} =
  if vw.assigned[i] != 0'u8: vw.base[i] else: 0.0

proc ombrixWrite*(s: string) =
  ## Standard output through the runtime's writer (a worker's lines go to
  ## its parent), in program order with everything else the program prints.
  ombrix_nout_write(cptr(s), clong(s.len))
proc ombrixFlush*() = ombrix_nout_flush()

# Start and end for a module that imports only this one: the runtime runs
# the body on a big stack with the command line, and every way out flushes
# the output, reports write failures and ends with the status's low 8 bits.
proc ombrix_nthr_main(argc: cint, argv: cstringArray, body: proc () {.cdecl.}) {.importc, cdecl.}
proc ombrix_nthr_exit(status: cint) {.importc, cdecl.}
proc ombrix_nthr_fatal(p: cstring, n: clong) {.importc, cdecl.}
proc ombrix_nthr_fail_after_output(p: cstring, n: clong) {.importc, cdecl.}
var valueCmdCount {.importc: "cmdCount".}: cint
var valueCmdLine {.importc: "cmdLine".}: cstringArray

proc ombrixRuntimeStart*(body: proc () {.cdecl.}) {.noreturn.} =
  ombrix_nthr_main(valueCmdCount, valueCmdLine, body)
  quit(0)
proc ombrixRuntimeExit*(status: int) {.noreturn.} =
  ombrix_nthr_exit(cint(status and 255))
  quit(status and 255)
proc ombrixRuntimeFatal*(msg: string) {.noreturn.} =
  ## The message on standard error ("ombrix: " once in front), status 2.
  ombrix_nthr_fatal(cstring(msg), clong(msg.len))
  quit(2)
proc ombrixOverloadOnly*(op: int): AwkValue =
  ## `&` (op 0) or `|` (op 1) that no operator implementation takes: a
  ## misused value, reported after the output printed before it.
  let msg = if op == 0: "'&' is not defined for operand; it is overload-only"
            else: "'|' is not defined for operand; it is overload-only"
  ombrix_nthr_fail_after_output(cstring(msg), clong(msg.len))
  quit(2)
