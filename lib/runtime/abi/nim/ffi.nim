## Foreign functions of compiled programs: C integers converted as the
## interpreter converts them, handles of C pointers, and the symbols that
## extern procedures look up at their first call.
import "value"

type AwkFfiError* = object of CatchableError

proc ombrix_ffi_cint(x: cdouble): cint {.importc, cdecl.}
proc ombrix_nffi_new_handle(tag: cstring, p: pointer, dst: pointer) {.importc, cdecl.}
proc ombrix_nffi_resolve_handle(tag: cstring, v: pointer): pointer {.importc, cdecl.}
proc ombrix_extern_sym(sym: cstring): pointer {.importc, cdecl.}
proc ombrix_resident_sym(sym: cstring): pointer {.importc, cdecl.}
proc ombrix_dynlib_sym(files, sym: cstring): pointer {.importc, cdecl.}
proc ombrix_nffi_gui_call(sym: cstring, args: pointer, n: clong, dst: pointer) {.importc, cdecl.}

proc ffiCInt*(x: float64): cint {.inline.} =
  ## NaN 0; otherwise saturated to int64 and its low 32 bits kept.
  ombrix_ffi_cint(cdouble(x))

proc ffiNewHandle*(tag: string, p: pointer): AwkValue =
  ## A new handle value ("tag#n") holding the pointer.
  ombrix_nffi_new_handle(cstring(tag), p, addr result)

proc ffiResolveHandle*(tag: string, v: AwkValue): pointer =
  ## The pointer a live handle of the tag holds; the run ends otherwise.
  ombrix_nffi_resolve_handle(cstring(tag), unsafeAddr v)

proc ombrixExternSym*(sym: string): pointer =
  ## A header extern's symbol in the program; "could not import" ends the run.
  ombrix_extern_sym(cstring(sym))

proc ombrixResidentSym*(sym: string): pointer =
  ## A symbol of the runtime's own headers, else as ombrixExternSym.
  ombrix_resident_sym(cstring(sym))

proc ffiGuiCall*(sym: string, args: openArray[AwkValue]): AwkValue =
  ## A GUI function of the runtime's own headers, its arguments converted
  ## by the runtime's table as the interpreter converts them.
  let p = (if args.len > 0: unsafeAddr args[0] else: nil)
  ombrix_nffi_gui_call(cstring(sym), p, clong(args.len), addr result)

proc ombrixDynlibSym*(files, sym: string): pointer =
  ## A symbol of the first of the files that opens; "could not load" or
  ## "could not import" ends the run.
  ombrix_dynlib_sym(cstring(files), cstring(sym))
