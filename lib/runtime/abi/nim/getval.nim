## getval in compiled programs: the runtime's sources of values (the main
## input, files and commands) with a time-out and a byte count.
import "value"

type GvSource* = pointer

proc ombrix_nb_getval(mode: cint, src: pointer, timeout, count: cdouble, dst: pointer): cdouble {.
    importc, cdecl.}
proc awkGetvalInto*(mode: int, src: AwkValue, timeout, count: float64,
                    dst: var AwkValue): float64 =
  ## The status (1 read, 0 end, -1 no source, -2 timed out); dst the text read.
  ombrix_nb_getval(cint(mode), unsafeAddr src, cdouble(timeout), cdouble(count), addr dst)
