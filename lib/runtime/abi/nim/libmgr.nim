## Libraries a program requires: checked at start-up by the runtime's loader.
proc ombrix_lib_require(name, lib: cstring) {.importc, cdecl.}

proc ombrixRequireLib*(name, lib: string): bool =
  ## Reports the missing library and ends the program when it cannot load.
  ombrix_lib_require(cstring(name), cstring(lib))
  true

proc ombrixLibMissing*(name, lib: string) =
  ombrix_lib_require(cstring(name), cstring(lib))

proc ombrix_lib_sym(alias, candidates, symbol: cstring): pointer {.importc, cdecl.}

proc ombrixLibSym*(alias, candidates, symbol: string): pointer =
  ## The symbol of a declared library; a missing library or symbol ends the run.
  ombrix_lib_sym(cstring(alias), cstring(candidates), cstring(symbol))
