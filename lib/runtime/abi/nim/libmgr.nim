## Libraries a program requires: checked at start-up by the runtime's loader.
proc ombrix_lib_require(name, lib: cstring) {.importc, cdecl.}

proc ombrixRequireLib*(name, lib: string): bool =
  ## Reports the missing library and ends the program when it cannot load.
  ombrix_lib_require(cstring(name), cstring(lib))
  true

proc ombrixLibMissing*(name, lib: string) =
  ombrix_lib_require(cstring(name), cstring(lib))
