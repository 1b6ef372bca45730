## Number formatting and the format error of compiled programs: the
## runtime's formatter, so printf and CONVFMT texts are the interpreter's.
import "value"

type AwkFormatError* = object of CatchableError

proc formatOneNumber*(fmt: string, x: float64): string =
  ## One number under a format, exactly as CONVFMT and OFMT apply it.
  formatNumber(x, fmt)

proc ombrix_nb_sprintf(f: cstring, fn: clong, args: pointer, n: clong): NStr {.importc, cdecl.}

proc awkSprintf*(fmt: string, args: openArray[AwkValue]): string =
  ## printf's text: the interpreter's formatter over the values.
  syncConvfmt()
  let f = (if fmt.len == 0: cstring("") else: cast[cstring](unsafeAddr fmt[0]))
  $ombrix_nb_sprintf(f, clong(fmt.len), valuesAddr(args), clong(args.len))
