## Struct types of compiled programs, registered with the runtime's registry,
## and struct values: construction and field reads and stores.
import "value"

proc ombrix_struct_def(s, f: cstring) {.importc, cdecl.}
proc ombrix_register_struct_final_field(s, f: cstring) {.importc, cdecl.}
proc ombrix_struct_field_types(s, f: cstring) {.importc, cdecl.}
proc ombrix_nc_struct(t: cstring, tlen: clong, args: pointer, n: clong, dst: pointer) {.
    importc, cdecl.}
proc ombrix_nc_field(v: pointer, f: cstring, flen: clong, dst: pointer) {.importc, cdecl.}
proc ombrix_nc_set_field(t: pointer, f: cstring, flen: clong, v: pointer) {.importc, cdecl.}
proc ombrix_nc_field_op(t: pointer, f: cstring, flen: clong, op: cstring, oplen: clong,
                        rhs, dst: pointer) {.importc, cdecl.}
proc ombrix_nc_field_ord(v: pointer, f: cstring, flen, hint: clong, dst: pointer) {.
    importc, cdecl.}
proc ombrix_nc_field_num(v: pointer, f: cstring, flen, hint: clong): cdouble {.importc, cdecl.}
proc ombrix_nc_field_int(v: pointer, f: cstring, flen, hint: clong): clonglong {.importc, cdecl.}
proc ombrix_nc_set_field_ord(t: pointer, f: cstring, flen, hint: clong, v: pointer) {.
    importc, cdecl.}
proc ombrix_nc_set_field_num(t: pointer, f: cstring, flen, hint: clong, x: cdouble) {.
    importc, cdecl.}
proc ombrix_nc_store_target(t: pointer, f: cstring, flen: clong) {.importc, cdecl.}
proc ombrix_nc_field_op_num(t: pointer, f: cstring, flen, hint: clong, op: cstring, oplen: clong,
                            x: cdouble): cdouble {.importc, cdecl.}
proc ombrix_nc_field_op_ord(t: pointer, f: cstring, flen, hint: clong, op: cstring, oplen: clong,
                            rhs, dst: pointer) {.importc, cdecl.}

proc unitJoined(items: seq[string]): string =
  # The registry takes a list as one text, items separated by 0x1F.
  for i, t in items:
    if i > 0: result.add('\x1f')
    result.add(t)

proc registerStructFields*(name: string, fields: seq[string]) =
  ombrix_struct_def(cstring(name), cstring(unitJoined(fields)))
proc registerStructFinalFields*(name: string, fields: seq[string]) =
  for f in fields: ombrix_register_struct_final_field(cstring(name), cstring(f))
proc registerStructFieldTypes*(name: string, types: seq[string]) =
  ombrix_struct_field_types(cstring(name), cstring(unitJoined(types)))

proc awkMakeStruct*(name: string, args: openArray[AwkValue]): AwkValue =
  ## A str field takes a number's text under CONVFMT, as every store does.
  syncConvfmt()
  ombrix_nc_struct(cstring(name), clong(name.len), valuesAddr(args), clong(args.len), addr result)
proc awkField*(v: AwkValue, field: string): AwkValue =
  ombrix_nc_field(unsafeAddr v, cstring(field), clong(field.len), addr result)
proc awkSetField*(target: AwkValue, field: string, v: AwkValue): AwkValue =
  syncConvfmt()
  ombrix_nc_set_field(unsafeAddr target, cstring(field), clong(field.len), unsafeAddr v)
  v
proc awkFieldOp*(target: AwkValue, field, op: string, rhs: AwkValue): AwkValue =
  ## "+=", "post++" and the other operators on a struct's field.
  syncConvfmt()
  ombrix_nc_field_op(unsafeAddr target, cstring(field), clong(field.len), cstring(op),
                     clong(op.len), unsafeAddr rhs, addr result)

proc ombrixFieldText*(s: string): string {.inline.} =
  ## A str field held in a variable of its own, read where the read stands:
  ## a later operand of the same expression that stores into the field
  ## does not change what this read gave.
  s
proc ombrixSlotNum*(x: float64): float64 {.inline.} =
  ## The same for a float field.
  x

## The same operations where the program's declarations give the field one
## slot position, `ord` (a struct with another field there is reached by
## name). They read, store and yield what the by-name ones do: a str slot
## takes a number's text under CONVFMT, an int slot its truncation.
proc awkFieldOrd*(v: AwkValue, field: string, ord: int): AwkValue =
  ombrix_nc_field_ord(unsafeAddr v, cstring(field), clong(field.len), clong(ord), addr result)
proc getStructFieldFloatV*(v: AwkValue, field: string, ord: int): float64 =
  ## The field's number, an int field's integer as one.
  float64(ombrix_nc_field_num(unsafeAddr v, cstring(field), clong(field.len), clong(ord)))
proc getStructFieldIntV*(v: AwkValue, field: string, ord: int): int64 =
  ## A signed int field's integer, all 64 bits of it.
  int64(ombrix_nc_field_int(unsafeAddr v, cstring(field), clong(field.len), clong(ord)))
proc getStructFieldStringV*(v: AwkValue, field: string, ord: int): string =
  toStr(awkFieldOrd(v, field, ord))
proc awkSetFieldOrd*(target: AwkValue, field: string, ord: int, v: AwkValue) =
  syncConvfmt()
  ombrix_nc_set_field_ord(unsafeAddr target, cstring(field), clong(field.len), clong(ord),
                          unsafeAddr v)
proc awkStoreTarget*(target: AwkValue, field: string) =
  ## Ends the run when a compound store's target is no struct.
  ombrix_nc_store_target(unsafeAddr target, cstring(field), clong(field.len))
proc setStructFieldFloatV*(target: AwkValue, field: string, ord: int, x: float64) =
  syncConvfmt()
  ombrix_nc_set_field_num(unsafeAddr target, cstring(field), clong(field.len), clong(ord),
                          cdouble(x))
proc setStructFieldStringV*(target: AwkValue, field: string, ord: int, s: string) =
  awkSetFieldOrd(target, field, ord, newAwkValue(s))
proc structFieldOpOrdV*(target: AwkValue, field: string, ord: int, op: string,
                        rhs: AwkValue): AwkValue =
  ## The same operators on an int field: the value the struct module
  ## yields, its whole integer past 2^53.
  ombrix_nc_field_op_ord(unsafeAddr target, cstring(field), clong(field.len), clong(ord),
                         cstring(op), clong(op.len), unsafeAddr rhs, addr result)
proc structFieldOpV*(target: AwkValue, field: string, ord: int, op: string, x: float64): float64 =
  ## "+=" and the other compound operators, "post++" and "post--": the
  ## number the struct module's operator yields.
  syncConvfmt()
  float64(ombrix_nc_field_op_num(unsafeAddr target, cstring(field), clong(field.len), clong(ord),
                                 cstring(op), clong(op.len), cdouble(x)))
