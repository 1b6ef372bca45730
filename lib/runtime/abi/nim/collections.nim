## Collections of compiled programs: literals, the runtime's collection,
## Option and Result built-ins by name, element reads and stores of values
## that hold a collection, deep freezing, and lambdas as function values.
import "value"

proc ombrix_nc_coll(kind: cint, elems: pointer, n: clong, dst: pointer) {.importc, cdecl.}
proc ombrix_nc_dict(keys, vals: pointer, n: clong, dst: pointer) {.importc, cdecl.}
proc ombrix_nc_op(name: cstring, nameLen: clong, args: pointer, n: clong, dst: pointer) {.
    importc, cdecl.}
proc ombrix_nc_elem(base, keys: pointer, n: clong, dst: pointer) {.importc, cdecl.}
proc ombrix_nc_set_elem(base, keys: pointer, n: clong, v, dst: pointer) {.importc, cdecl.}
proc ombrix_nc_has_elem(base, keys: pointer, n: clong): cint {.importc, cdecl.}
proc ombrix_nc_del_elem(base, keys: pointer, n: clong) {.importc, cdecl.}
proc ombrix_nc_is_coll(v: pointer): cint {.importc, cdecl.}
proc ombrix_nc_loop_keys(v, dst: pointer) {.importc, cdecl.}
proc ombrix_nc_closure(fn: pointer, caps: pointer, n: clong, params: cstring, paramsLen: clong,
                       dst: pointer) {.importc, cdecl.}
proc ombrix_nc_invoke(fn, args: pointer, n: clong, dst: pointer) {.importc, cdecl.}
proc ombrix_nc_check_callable(fn: pointer, msg: cstring, msgLen: clong) {.importc, cdecl.}
proc ombrix_nc_invoke_named(fn, args: pointer, n: clong, names: cstring, namesLen: clong,
                            dst: pointer) {.importc, cdecl.}
proc ombrix_nc_coerce(t: cstring, n: clong, x: cdouble): cdouble {.importc, cdecl.}
proc ombrix_nc_tag(v: pointer, e: cstring, en: clong, k: cstring, kn: clong, m: cstring,
                   mn: clong, native: cint, dst: pointer) {.importc, cdecl.}
proc ombrix_nc_intent_copy(v: pointer, bound: cint, dst: pointer) {.importc, cdecl.}

proc awkCoerce*(t: string, x: float64): float64 =
  ## u8(x), f32(x) and the other typed conversions: the declared type's value.
  float64(ombrix_nc_coerce(cstring(t), clong(t.len), cdouble(x)))

proc awkTagDeclared*(v: AwkValue, elem, key, mode: string, native: bool): AwkValue =
  ## The value a declaration typed with a collection type binds: a
  ## collection takes the element and key types and the mode.
  ombrix_nc_tag(unsafeAddr v, cstring(elem), clong(elem.len), cstring(key), clong(key.len),
                cstring(mode), clong(mode.len), cint(ord(native)), addr result)
proc awkIntentCopy*(v: AwkValue, bound: bool): AwkValue =
  ## What a `copy` parameter binds: a collection copied deeply.
  ombrix_nc_intent_copy(unsafeAddr v, cint(ord(bound)), addr result)
proc isCollection*(v: AwkValue): bool = isCollectionValue(v)
proc freezeValueDeep*(v: AwkValue) = freezeValue(v)

proc awkCollLit*(kind: int, elems: openArray[AwkValue]): AwkValue =
  ## A list (0), set (1), queue (2) or deque (3) of the values in order.
  ombrix_nc_coll(cint(kind), valuesAddr(elems), clong(elems.len), addr result)
proc awkDictLit*(keys, vals: openArray[AwkValue]): AwkValue =
  ombrix_nc_dict(valuesAddr(keys), valuesAddr(vals), clong(min(keys.len, vals.len)), addr result)
proc awkCollOp*(name: string, args: openArray[AwkValue]): AwkValue =
  ## The runtime's collection built-in of that name on the values.
  syncConvfmt()
  ombrix_nc_op(cstring(name), clong(name.len), valuesAddr(args), clong(args.len), addr result)
proc awkElem*(base: AwkValue, keys: openArray[AwkValue]): AwkValue =
  syncConvfmt()
  ombrix_nc_elem(unsafeAddr base, valuesAddr(keys), clong(keys.len), addr result)
proc awkSetElem*(base: AwkValue, keys: openArray[AwkValue], v: AwkValue): AwkValue =
  syncConvfmt()
  ombrix_nc_set_elem(unsafeAddr base, valuesAddr(keys), clong(keys.len), unsafeAddr v, addr result)
proc awkHasElem*(base: AwkValue, keys: openArray[AwkValue]): bool =
  syncConvfmt()
  ombrix_nc_has_elem(unsafeAddr base, valuesAddr(keys), clong(keys.len)) != 0
proc awkDelElem*(base: AwkValue, keys: openArray[AwkValue]) =
  syncConvfmt()
  ombrix_nc_del_elem(unsafeAddr base, valuesAddr(keys), clong(keys.len))
proc holdsCollection*(v: AwkValue): bool = ombrix_nc_is_coll(unsafeAddr v) != 0
proc awkLoopKeys*(v: AwkValue): AwkValue =
  ## What a for-in over the collection walks, as a list.
  ombrix_nc_loop_keys(unsafeAddr v, addr result)

type NimLambdaProc* = proc (args: ptr UncheckedArray[AwkValue], n: clong,
                           caps: ptr UncheckedArray[AwkValue], ncaps: clong,
                           given: ptr UncheckedArray[uint8], dst: ptr AwkValue) {.cdecl.}
proc awkClosure*(fn: NimLambdaProc, caps: openArray[AwkValue], params: string): AwkValue =
  ## A function value: the procedure, copies of the captured values and the
  ## parameters' names (each ended by a comma), which named arguments bind.
  ombrix_nc_closure(cast[pointer](fn), valuesAddr(caps), clong(caps.len), cstring(params),
                    clong(params.len), addr result)
proc awkCheckCallable*(fn: AwkValue, msg: string) =
  ## A call of a value that is no function ends the run with the message,
  ## before its arguments run.
  ombrix_nc_check_callable(unsafeAddr fn, cstring(msg), clong(msg.len))
proc awkInvoke*(fn: AwkValue, args: openArray[AwkValue]): AwkValue =
  ombrix_nc_invoke(unsafeAddr fn, valuesAddr(args), clong(args.len), addr result)
proc awkInvokeNamed*(fn: AwkValue, args: openArray[AwkValue], names: string): AwkValue =
  ## A call with named arguments: each argument's name (empty for a
  ## positional one), each ended by a comma.
  ombrix_nc_invoke_named(unsafeAddr fn, valuesAddr(args), clong(args.len), cstring(names),
                         clong(names.len), addr result)
proc lambdaGiven*(n: clong, given: ptr UncheckedArray[uint8], i: int): bool {.inline.} =
  ## The call passed the i-th argument.
  i < int(n) and (given == nil or given[i] != 0)
proc lambdaArg*(args: ptr UncheckedArray[AwkValue], n: clong, i: int): AwkValue =
  ## The i-th argument a call passed, or the uninitialised value.
  if i < int(n): args[i] else: newAwkValueUninit()
