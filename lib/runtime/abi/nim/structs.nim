## Struct types of compiled programs, registered with the runtime's registry.
proc ombrix_register_struct_final_field(s, f: cstring) {.importc, cdecl.}
proc ombrix_struct_field_types(s, f: cstring) {.importc, cdecl.}

proc registerStructFinalFields*(name: string, fields: seq[string]) =
  for f in fields: ombrix_register_struct_final_field(cstring(name), cstring(f))
proc registerStructFieldTypes*(name: string, types: seq[string]) =
  var joined = ""
  for i, t in types:
    if i > 0: joined.add(',')
    joined.add(t)
  ombrix_struct_field_types(cstring(name), cstring(joined))
