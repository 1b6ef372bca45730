## Built-ins of compiled programs: ENVIRON from the process environment, the
## math, process and stream built-ins, deletion and the for-in key walk.
import std/os
import "value"

proc populateEnviron*(arr: AwkArray) =
  for k, v in envPairs():
    arrSet(arr, k, newAwkValueFromField(v))

proc ombrix_nb_math(op: cint, x, y: cdouble): cdouble {.importc, cdecl.}
proc ombrix_nb_system(cmd: pointer): cdouble {.importc, cdecl.}
proc ombrix_nb_close(name: pointer): cdouble {.importc, cdecl.}
proc ombrix_nb_fflush(name: pointer): cdouble {.importc, cdecl.}
proc ombrix_nb_clear(a: pointer) {.importc, cdecl.}
proc ombrix_nb_keys_new(a: pointer, n: ptr clong): pointer {.importc, cdecl.}
proc ombrix_nb_keys_at(k: pointer, i: clong, dst: pointer) {.importc, cdecl.}
proc ombrix_nb_keys_free(k: pointer) {.importc, cdecl.}
proc ombrix_nb_keys_next(a: pointer, cursor: ptr clong, dst: pointer): cint {.importc, cdecl.}
proc ombrix_bi_rand(): cdouble {.importc, cdecl.}
proc ombrix_bi_srand_noarg(): cdouble {.importc, cdecl.}
proc ombrix_bi_srand(seed: cdouble): cdouble {.importc, cdecl.}
# The bit operations on the operands' 64-bit patterns, as the interpreter's.
proc ombrixBitAnd*(a, b: float64): float64 {.importc, cdecl.}
proc ombrixBitOr*(a, b: float64): float64 {.importc, cdecl.}
proc ombrixBitXor*(a, b: float64): float64 {.importc, cdecl.}
proc ombrixBitLShift*(a, n: float64): float64 {.importc, cdecl.}
proc ombrixBitRShift*(a, n: float64): float64 {.importc, cdecl.}
proc ombrixBitCompl*(x: float64, width: cint): float64 {.importc, cdecl.}

proc awkInt*(x: float64): float64 = ombrix_nb_math(0, x, 0.0)
# int(a / b) of two integers whose divisor is known only when it runs:
# exact, but by 0 (an infinity or NaN) and by -1 (-2^63 / -1 is 2^63) the
# float64 quotient decides, as for a literal 0 or -1.
proc ombrixIQuotValue*(a, b: int64): AwkValue =
  # A zero quotient takes its sign from the division: int(-1 / 3) is -0.
  if b == 0 or b == -1 or a div b == 0: newAwkValue(awkInt(float64(a) / float64(b)))
  else: newAwkValue(a div b)
proc awkSin*(x: float64): float64 = ombrix_nb_math(1, x, 0.0)
proc awkCos*(x: float64): float64 = ombrix_nb_math(2, x, 0.0)
proc awkAtan2*(y, x: float64): float64 = ombrix_nb_math(3, y, x)
proc awkExp*(x: float64): float64 = ombrix_nb_math(4, x, 0.0)
proc awkLog*(x: float64): float64 = ombrix_nb_math(5, x, 0.0)
proc awkSqrt*(x: float64): float64 = ombrix_nb_math(6, x, 0.0)
proc awkRand*(): float64 = ombrix_bi_rand()
proc awkSrand*(): float64 = ombrix_bi_srand_noarg()
proc awkSrand*(seed: float64): float64 = ombrix_bi_srand(seed)

proc awkSystem*(cmd: AwkValue): float64 =
  ## system(cmd), everything written so far flushed first.
  syncConvfmt()
  ombrix_nb_system(unsafeAddr cmd)
proc awkCloseValue*(name: AwkValue): float64 =
  syncConvfmt()
  ombrix_nb_close(unsafeAddr name)
proc awkFflush*(): float64 = ombrix_nb_fflush(nil)
proc awkFflush*(name: AwkValue): float64 =
  syncConvfmt()
  ombrix_nb_fflush(unsafeAddr name)
proc arrClear*(a: AwkArray) =
  ## delete a: every element.
  ombrix_nb_clear(rawArrayOf(a))

type KeyWalk* = object
  ## The keys of an array when a for-in loop starts, in the runtime's order.
  p: pointer
  n: int
proc `=destroy`*(k: var KeyWalk) =
  if k.p != nil: ombrix_nb_keys_free(k.p)
proc `=copy`*(dst: var KeyWalk, src: KeyWalk) {.error.}
proc arrKeys*(a: AwkArray): KeyWalk =
  var n: clong
  result.p = ombrix_nb_keys_new(rawArrayOf(a), addr n)
  result.n = int(n)
proc ombrix_nia_keys_new(a: pointer, n: ptr clong): pointer {.importc, cdecl.}
proc arrKeys*(a: AwkIntArray): KeyWalk =
  var n: clong
  result.p = ombrix_nia_keys_new(rawIntArray(a), addr n)
  result.n = int(n)
proc ombrix_nna_keys_new(a: pointer, n: ptr clong): pointer {.importc, cdecl.}
proc arrKeys*(a: AwkNumArray): KeyWalk =
  var n: clong
  result.p = ombrix_nna_keys_new(rawNumArray(a), addr n)
  result.n = int(n)
proc len*(k: KeyWalk): int {.inline.} = k.n
proc keyAt*(k: KeyWalk, i: int): AwkValue = ombrix_nb_keys_at(k.p, clong(i), addr result)
iterator keysLive*(a: AwkArray): AwkValue =
  ## The keys of an array walked in place, in the same order as arrKeys:
  ## only for a loop whose body cannot change the array.
  var cursor: clong = 0
  var key: AwkValue
  while ombrix_nb_keys_next(rawArrayOf(a), addr cursor, addr key) != 0:
    yield key
iterator keysLive*(a: AwkNumArray): AwkValue =
  ## The same walk over a number array, which stays one.
  let keys = arrKeys(a)
  for i in 0 ..< keys.len: yield keyAt(keys, i)

proc ombrix_nb_service(name: cstring, n: clong, args: pointer, dst: pointer) {.importc, cdecl.}
proc awkService*(name: string, args: openArray[AwkValue]): AwkValue =
  ## The runtime's value service of the built-in's name on the values.
  syncConvfmt()
  ombrix_nb_service(cstring(name), clong(name.len), valuesAddr(args), addr result)

proc ombrix_nb_native(name: cstring, n: clong, args: pointer, count: clong, dst: pointer) {.importc, cdecl.}
proc awkNative*(name: string, args: openArray[AwkValue]): AwkValue =
  ## The runtime's built-in of the name on however many values the call gave.
  syncConvfmt()
  ombrix_nb_native(cstring(name), clong(name.len), valuesAddr(args), clong(args.len), addr result)

proc ombrix_nb_vec_array(op: cint, arr: pointer, args: pointer, dst: pointer) {.importc, cdecl.}
proc awkVecLoadArray*(elem, lanes: AwkValue, arr: AwkArray, offset: AwkValue): AwkValue =
  ## _vec_load from the array the call names.
  let args = [elem, lanes, offset]
  ombrix_nb_vec_array(0, rawArrayOf(arr), valuesAddr(args), addr result)
proc awkVecStoreArray*(arr: AwkArray, v, offset: AwkValue): AwkValue =
  ## _vec_store into the array the call names.
  let args = [v, offset]
  ombrix_nb_vec_array(1, rawArrayOf(arr), valuesAddr(args), addr result)

proc ombrix_nb_stack_check() {.importc, cdecl.}
proc ombrixStackCheck*() {.inline.} =
  ## At a user function's entry: too deep a recursion stops the run.
  ombrix_nb_stack_check()
