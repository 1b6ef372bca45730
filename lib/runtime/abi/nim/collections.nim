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
proc ombrix_nc_elem_step_num(base, key: pointer, delta: cdouble, returnOld: cint): cdouble {.importc, cdecl.}
proc ombrix_nc_stored_key(base, key, dst: pointer) {.importc, cdecl.}
proc ombrix_nc_elem_update_int(base, keys: pointer, n: clong, op: cint, r: clonglong,
                               postfix: cint): clonglong {.importc, cdecl.}
proc ombrix_nc_has_elem(base, keys: pointer, n: clong): cint {.importc, cdecl.}
proc ombrix_nc_del_elem(base, keys: pointer, n: clong) {.importc, cdecl.}
proc ombrix_nc_is_coll(v: pointer): cint {.importc, cdecl.}
proc ombrix_nc_scalar_param(v: pointer) {.importc, cdecl.}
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
  ## collection takes the element and key types and the mode (a str element
  ## type turns numbers into their CONVFMT text).
  syncConvfmt()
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
proc awkElemUpdateInt*(base: AwkValue, keys: openArray[AwkValue], op: int, r: int64,
                       post: bool): int64 =
  ## base[keys] op= r on an element of a collection of int64s (op 0 add,
  ## 1 subtract, 2 multiply), saturating: the new value, or the old one.
  syncConvfmt()
  int64(ombrix_nc_elem_update_int(unsafeAddr base, valuesAddr(keys), clong(keys.len), cint(op),
                                  clonglong(r), cint(ord(post))))
proc awkStoredKey*(base: AwkValue, key: AwkValue): AwkValue =
  ## The key an update of base[key] reads and writes: the one its store
  ## converts it to (a Dict's key type).
  ombrix_nc_stored_key(unsafeAddr base, unsafeAddr key, addr result)
proc nativeDictStepNum*(m: AwkValue, key: AwkValue, delta: float64, returnOld: bool): float64 =
  ## m[key] += delta on an element of a typed map (or any collection, or a
  ## byte of a bytes value) in one call: the old number or the new one.
  syncConvfmt()
  float64(ombrix_nc_elem_step_num(unsafeAddr m, unsafeAddr key, delta, cint(ord(returnOld))))
proc awkHasElem*(base: AwkValue, keys: openArray[AwkValue]): bool =
  syncConvfmt()
  ombrix_nc_has_elem(unsafeAddr base, valuesAddr(keys), clong(keys.len)) != 0
proc awkDelElem*(base: AwkValue, keys: openArray[AwkValue]) =
  syncConvfmt()
  ombrix_nc_del_elem(unsafeAddr base, valuesAddr(keys), clong(keys.len))
proc holdsCollection*(v: AwkValue): bool = ombrix_nc_is_coll(unsafeAddr v) != 0
proc awkParamAsArray*(v: AwkValue) =
  ## A lambda's parameter used as an array: a scalar given, the unset
  ## value included, ends the run.
  ombrix_nc_scalar_param(unsafeAddr v)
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

import "builtins"

## The Option, Result and collection methods, each the runtime's operation of
## the built-in's name.
proc awkOptResUnwrap*(a: AwkValue): AwkValue = awkCollOp("unwrap", [a])
proc awkOptResUnwrapOr*(a, b: AwkValue): AwkValue = awkCollOp("unwrap_or", [a, b])
proc awkOptResIsSome*(a: AwkValue): AwkValue = awkCollOp("is_some", [a])
proc awkOptResIsNone*(a: AwkValue): AwkValue = awkCollOp("is_none", [a])
proc awkOptResIsOk*(a: AwkValue): AwkValue = awkCollOp("is_ok", [a])
proc awkOptResIsErr*(a: AwkValue): AwkValue = awkCollOp("is_err", [a])
proc awkOptResOkOr*(a, b: AwkValue): AwkValue = awkCollOp("ok_or", [a, b])
proc awkMapAot*(a, b: AwkValue): AwkValue = awkCollOp("map", [a, b])
proc awkOptResMapErrAot*(a, b: AwkValue): AwkValue = awkCollOp("map_err", [a, b])
proc awkOptResAndThenAot*(a, b: AwkValue): AwkValue = awkCollOp("and_then", [a, b])
proc awkReverse*(a: AwkValue): AwkValue = awkCollOp("reverse", [a])
proc awkSort*(a: AwkValue): AwkValue = awkCollOp("sort", [a])
proc awkDequeue*(a: AwkValue): AwkValue = awkCollOp("dequeue", [a])
proc awkPeekFront*(a: AwkValue): AwkValue = awkCollOp("peek_front", [a])
proc awkPeekBack*(a: AwkValue): AwkValue = awkCollOp("peek_back", [a])
proc awkPopFront*(a: AwkValue): AwkValue = awkCollOp("pop_front", [a])
proc awkPopBack*(a: AwkValue): AwkValue = awkCollOp("pop_back", [a])
proc awkPushFront*(a, b: AwkValue): AwkValue = awkCollOp("push_front", [a, b])
proc awkUnion*(a, b: AwkValue): AwkValue = awkCollOp("union", [a, b])
proc awkIntersection*(a, b: AwkValue): AwkValue = awkCollOp("intersection", [a, b])
proc awkDifference*(a, b: AwkValue): AwkValue = awkCollOp("difference", [a, b])
proc awkMerge*(a, b: AwkValue): AwkValue = awkCollOp("merge", [a, b])
proc awkExtend*(a, b: AwkValue): AwkValue = awkCollOp("extend", [a, b])
proc awkFilterAot*(a, b: AwkValue): AwkValue = awkCollOp("filter", [a, b])
proc awkIsSubset*(a, b: AwkValue): AwkValue = awkCollOp("is_subset", [a, b])
proc awkSlice*(a, b, c: AwkValue): AwkValue = awkCollOp("slice", [a, b, c])
proc awkReduceAot*(a, b, c: AwkValue): AwkValue = awkCollOp("reduce", [a, b, c])
proc awkEnqueue*(a, b: AwkValue): AwkValue = awkCollOp("enqueue", [a, b])
proc awkListPushNum*(l: AwkValue, x: float64): AwkValue =
  ## enqueue of a number onto a list.
  awkCollOp("enqueue", [l, newAwkValue(x)])
proc awkFindBytesAot*(hay, needle: AwkValue): AwkValue = awkCollOp("find", [hay, needle])
template awkFindBytesAot*(hay, needle: AwkValue, start: float64): AwkValue =
  ## A bytes value is searched from the start, which runs only then; any
  ## other value takes its callable.
  block:
    let h = hay
    let n = needle
    if isBytes(h): awkNative("_bytes_find_from", [h, n, newAwkValue(start)])
    else: awkCollOp("find", [h, n])

## Options given as a dictionary of keys and values.
type DictCollection* = ref object of RootObj
  keys, vals: seq[AwkValue]
proc newDictCollection*(keys, vals: seq[AwkValue]): DictCollection =
  DictCollection(keys: keys, vals: vals)
proc newAwkValue*(r: RootRef): AwkValue =
  ## The dictionary value of the options (an empty one for anything else).
  if r of DictCollection:
    let d = DictCollection(r)
    awkDictLit(d.keys, d.vals)
  else:
    awkDictLit(newSeq[AwkValue](), newSeq[AwkValue]())

# Typed Lists and Dicts: literals built into native storage, and the
# elements of a Dict with declared key and value types read and stored on
# native keys and values. The runtime takes its native way only where that
# is the general element's read or store exactly, and the general way else.
type
  NativeMapValueKind* = enum
    nmvkNone, nmvkInt, nmvkFloat, nmvkString
  NativeMapValue* = object
    ## One element of a typed collection literal.
    case kind*: NativeMapValueKind
    of nmvkInt: intValue*: int64
    of nmvkFloat: floatValue*: float64
    of nmvkString: stringValue*: string
    of nmvkNone: discard

proc ombrix_nc_typed_list_int(t: cstring, tn: clong, m: cstring, mn: clong, items: pointer,
                              n: clong, dst: pointer) {.importc, cdecl.}
proc ombrix_nc_typed_list_float(t: cstring, tn: clong, m: cstring, mn: clong, items: pointer,
                                n: clong, dst: pointer) {.importc, cdecl.}
proc ombrix_nc_typed_dict(intKeys: cint, t: cstring, tn: clong, m: cstring, mn: clong,
                          ikeys, skeys: pointer, kind: cint, ivals, fvals, svals: pointer,
                          n: clong, dst: pointer) {.importc, cdecl.}
proc ombrix_nc_dict_i_value(d: pointer, key: clonglong, dst: pointer) {.importc, cdecl.}
proc ombrix_nc_dict_s_value(d: pointer, key: cstring, kn: clong, dst: pointer) {.importc, cdecl.}
proc ombrix_nc_dict_i_num(d: pointer, key: clonglong): cdouble {.importc, cdecl.}
proc ombrix_nc_dict_s_num(d: pointer, key: cstring, kn: clong): cdouble {.importc, cdecl.}
proc ombrix_nc_dict_i_int(d: pointer, key: clonglong): clonglong {.importc, cdecl.}
proc ombrix_nc_dict_s_int(d: pointer, key: cstring, kn: clong): clonglong {.importc, cdecl.}
proc ombrix_nc_dict_i_str(d: pointer, key: clonglong): NStr {.importc, cdecl.}
proc ombrix_nc_dict_s_str(d: pointer, key: cstring, kn: clong): NStr {.importc, cdecl.}
proc ombrix_nc_dict_i_set_int(d: pointer, key: clonglong, x: clonglong) {.importc, cdecl.}
proc ombrix_nc_dict_s_set_int(d: pointer, key: cstring, kn: clong, x: clonglong) {.
    importc, cdecl.}
proc ombrix_nc_dict_i_set_num(d: pointer, key: clonglong, x: cdouble) {.importc, cdecl.}
proc ombrix_nc_dict_s_set_num(d: pointer, key: cstring, kn: clong, x: cdouble) {.importc, cdecl.}
proc ombrix_nc_dict_i_set_str(d: pointer, key: clonglong, s: cstring, sn: clong) {.
    importc, cdecl.}
proc ombrix_nc_dict_s_set_str(d: pointer, key: cstring, kn: clong, s: cstring, sn: clong) {.
    importc, cdecl.}
proc ombrix_nc_list_int(l: pointer, i: clonglong): clonglong {.importc, cdecl.}
proc ombrix_nc_list_num(l: pointer, i: clonglong): cdouble {.importc, cdecl.}
proc ombrix_nc_list_push_int(l: pointer, n: clonglong): cint {.importc, cdecl.}
proc ombrix_nc_list_push_num(l: pointer, x: cdouble): cint {.importc, cdecl.}
proc ombrix_nc_list_set_int(l: pointer, i, n: clonglong): cint {.importc, cdecl.}
proc ombrix_nc_list_set_num(l: pointer, i: clonglong, x: cdouble): cint {.importc, cdecl.}

template txt(s: string): cstring =
  (if s.len == 0: cstring("") else: cast[cstring](unsafeAddr s[0]))

proc newTypedIntListCollection*(elemType, mode: string, items: openArray[int64]): AwkValue =
  ombrix_nc_typed_list_int(txt(elemType), clong(elemType.len), txt(mode), clong(mode.len),
                           (if items.len == 0: nil else: unsafeAddr items[0]), clong(items.len),
                           addr result)
proc newTypedFloatListCollection*(elemType, mode: string, items: openArray[float64]): AwkValue =
  ombrix_nc_typed_list_float(txt(elemType), clong(elemType.len), txt(mode), clong(mode.len),
                             (if items.len == 0: nil else: unsafeAddr items[0]),
                             clong(items.len), addr result)

proc typedDict(intKeys: bool, valueType, mode: string, ikeys: seq[int64], skeys: seq[NStr],
               vals: openArray[NativeMapValue]): AwkValue =
  let n = min(if intKeys: ikeys.len else: skeys.len, vals.len)
  var kind = nmvkString
  var iv = newSeq[int64](n)
  var fv = newSeq[float64](n)
  var sv = newSeq[NStr](n)
  for i in 0 ..< n:
    kind = vals[i].kind
    case vals[i].kind
    of nmvkInt: iv[i] = vals[i].intValue
    of nmvkFloat: fv[i] = vals[i].floatValue
    of nmvkString: sv[i] = NStr(p: txt(vals[i].stringValue), n: clong(vals[i].stringValue.len))
    of nmvkNone: discard
  ombrix_nc_typed_dict(cint(ord(intKeys)), txt(valueType), clong(valueType.len), txt(mode),
                       clong(mode.len), (if ikeys.len == 0: nil else: unsafeAddr ikeys[0]),
                       (if skeys.len == 0: nil else: unsafeAddr skeys[0]), cint(ord(kind)),
                       (if n == 0: nil else: addr iv[0]), (if n == 0: nil else: addr fv[0]),
                       (if n == 0: nil else: addr sv[0]), clong(n), addr result)

const ckList* = 0
const ckSet* = 1

proc newTypedSequenceCollection*(kind: int, elemType, mode: string,
                                 items: openArray[NativeMapValue]): AwkValue =
  ## A List or Set of the typed elements; the declaration's tagging gives it
  ## its element type and mode.
  var vals = newSeq[AwkValue](items.len)
  for i in 0 ..< items.len:
    case items[i].kind
    of nmvkInt: vals[i] = newAwkValue(items[i].intValue)
    of nmvkFloat: vals[i] = newAwkValue(items[i].floatValue)
    of nmvkString: vals[i] = newAwkValue(items[i].stringValue)
    of nmvkNone: vals[i] = newAwkValue("")
  awkCollLit(kind, vals)

proc newTypedDictIntCollection*(valueType, mode: string, keys: openArray[int64],
                                vals: openArray[NativeMapValue]): AwkValue =
  typedDict(true, valueType, mode, @keys, @[], vals)
proc newTypedDictStringCollection*(valueType, mode: string, keys: openArray[string],
                                   vals: openArray[NativeMapValue]): AwkValue =
  var ks = newSeq[NStr](keys.len)
  for i in 0 ..< keys.len: ks[i] = NStr(p: txt(keys[i]), n: clong(keys[i].len))
  typedDict(false, valueType, mode, @[], ks, vals)

proc getDictIntValueV*(d: AwkValue, key: int64): AwkValue =
  ## The element as a value: the uninitialised value for an absent key.
  ombrix_nc_dict_i_value(unsafeAddr d, clonglong(key), addr result)
proc getDictStringValueV*(d: AwkValue, key: string): AwkValue =
  syncConvfmt()
  ombrix_nc_dict_s_value(unsafeAddr d, txt(key), clong(key.len), addr result)
proc getDictIntFloatNativeV*(d: AwkValue, key: int64): float64 {.inline.} =
  float64(ombrix_nc_dict_i_num(unsafeAddr d, clonglong(key)))
proc getDictStringFloatV*(d: AwkValue, key: string): float64 {.inline.} =
  float64(ombrix_nc_dict_s_num(unsafeAddr d, txt(key), clong(key.len)))
proc getDictIntNativeV*(d: AwkValue, key: int64): int64 {.inline.} =
  int64(ombrix_nc_dict_i_int(unsafeAddr d, clonglong(key)))
proc getDictStringIntV*(d: AwkValue, key: string): int64 {.inline.} =
  int64(ombrix_nc_dict_s_int(unsafeAddr d, txt(key), clong(key.len)))
proc getDictIntStringV*(d: AwkValue, key: int64): string =
  syncConvfmt()
  $ombrix_nc_dict_i_str(unsafeAddr d, clonglong(key))
proc getDictStringStringV*(d: AwkValue, key: string): string =
  syncConvfmt()
  $ombrix_nc_dict_s_str(unsafeAddr d, txt(key), clong(key.len))

proc setDictIntIntNativeV*(d: AwkValue, key: int64, x: int64) {.inline.} =
  ombrix_nc_dict_i_set_int(unsafeAddr d, clonglong(key), clonglong(x))
proc setDictStringIntNativeV*(d: AwkValue, key: string, x: int64) {.inline.} =
  ombrix_nc_dict_s_set_int(unsafeAddr d, txt(key), clong(key.len), clonglong(x))
proc setDictIntFloatNativeV*(d: AwkValue, key: int64, x: float64) {.inline.} =
  ombrix_nc_dict_i_set_num(unsafeAddr d, clonglong(key), cdouble(x))
proc setDictStringFloatV*(d: AwkValue, key: string, x: float64) {.inline.} =
  ombrix_nc_dict_s_set_num(unsafeAddr d, txt(key), clong(key.len), cdouble(x))
proc setDictIntStringV*(d: AwkValue, key: int64, s: string) =
  syncConvfmt()
  ombrix_nc_dict_i_set_str(unsafeAddr d, clonglong(key), txt(s), clong(s.len))
proc setDictStringStringV*(d: AwkValue, key: string, s: string) =
  syncConvfmt()
  ombrix_nc_dict_s_set_str(unsafeAddr d, txt(key), clong(key.len), txt(s), clong(s.len))

proc awkListGetInt*(l: AwkValue, i: int64): int64 {.inline.} =
  ## A typed List's element as an integer operand: an absent one's is 0.
  int64(ombrix_nc_list_int(unsafeAddr l, clonglong(i)))
proc awkListGetFloat*(l: AwkValue, i: int64): float64 {.inline.} =
  float64(ombrix_nc_list_num(unsafeAddr l, clonglong(i)))
proc awkListPushInt*(l: AwkValue, n: int64): AwkValue =
  ## enqueue of an int64: native where that is the general append exactly;
  ## the value is the one enqueued, as the general append gives it.
  if ombrix_nc_list_push_int(unsafeAddr l, clonglong(n)) != 0: newAwkValue(n)
  else: awkEnqueue(l, newAwkValue(n))
proc awkListPushFloat*(l: AwkValue, x: float64): AwkValue =
  if ombrix_nc_list_push_num(unsafeAddr l, cdouble(x)) != 0: newAwkValue(x)
  else: awkEnqueue(l, newAwkValue(x))
proc awkListSetIntV*(l: AwkValue, i, n: int64): AwkValue =
  ## set_path of an int64 at a position: native within the List or at its
  ## end, the general store else; the value is the one stored.
  if ombrix_nc_list_set_int(unsafeAddr l, clonglong(i), clonglong(n)) != 0: newAwkValue(n)
  else: awkCollOp("set_path", [l, newAwkValue(i), newAwkValue(n)])
proc awkListSetFloatV*(l: AwkValue, i: int64, x: float64): AwkValue =
  if ombrix_nc_list_set_num(unsafeAddr l, clonglong(i), cdouble(x)) != 0: newAwkValue(x)
  else: awkCollOp("set_path", [l, newAwkValue(i), newAwkValue(x)])
