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

proc ombrix_nb_printf_write(f: cstring, fn: clong, args: pointer, n: clong) {.importc, cdecl.}

proc writeFormatted*(fmt: string, args: openArray[AwkValue]) =
  ## printf of a literal format to standard output: the runtime formats the
  ## whole text into one buffer it keeps and writes it.
  syncConvfmt()
  let f = (if fmt.len == 0: cstring("") else: cast[cstring](unsafeAddr fmt[0]))
  ombrix_nb_printf_write(f, clong(fmt.len), (if args.len == 0: nil else: valuesAddr(args)),
                         clong(args.len))

# One conversion of a literal format, parsed when the program was generated;
# the runtime's formatter makes each text, so it is awkSprintf's.
proc ombrix_nb_fmt_one(cf: cstring, cn: clong, v: pointer, w, p: clonglong): NStr {.importc, cdecl.}
proc ombrix_nb_fmt_star(x: cdouble, isPrec: cint): clonglong {.importc, cdecl.}
proc ombrix_nb_fmt_num(cf: cstring, cn: clong, x: cdouble, w, p: clonglong): NStr {.importc, cdecl.}
proc ombrix_nb_fmt_str(cf: cstring, cn: clong, s: cstring, n: clong, w, p: clonglong): NStr {.
    importc, cdecl.}

const NoArg* = low(int64)  ## no width or precision given

proc fmtOne(cf: string, v: AwkValue, w, p: int64): string =
  # Integer and %c conversions read no CONVFMT: nothing to hand over first.
  $ombrix_nb_fmt_one(cstring(cf), clong(cf.len), unsafeAddr v, clonglong(w), clonglong(p))
proc formatOneFloat*(cf: string, x: float64, w, p: int64): string =
  $ombrix_nb_fmt_num(cstring(cf), clong(cf.len), x, clonglong(w), clonglong(p))
proc intConvArg*(v: AwkValue, conv: char): AwkValue {.inline.} =
  ## The value an integer conversion reads: the formatter takes the integer
  ## from it, an integer value's exact digits included.
  v
proc formatOneInt*(cf: string, v: AwkValue, w, p: int64): string = fmtOne(cf, v, w, p)
proc formatOneString*(cf: string, s: string, w, p: int64): string =
  # A plain %s is the text as it stands.
  if w == NoArg and p == NoArg and cf == "%s": return s
  let sp = (if s.len == 0: cstring("") else: cast[cstring](unsafeAddr s[0]))
  $ombrix_nb_fmt_str(cstring(cf), clong(cf.len), sp, clong(s.len), clonglong(w), clonglong(p))
proc formatOneChar*(v: AwkValue, flags: string, w: int64): string =
  fmtOne("%" & flags & (if w == NoArg: "" else: "*") & "c", v, w, NoArg)
proc starWidth*(x: float64): int64 = int64(ombrix_nb_fmt_star(x, 0))
proc starPrec*(x: float64): int64 = int64(ombrix_nb_fmt_star(x, 1))
proc writeCharCode*(x: float64) =
  ## printf "%c" of a number, through the runtime's writer.
  ombrixWrite(formatOneChar(newAwkValue(x), "", NoArg))
proc writeOneCharDirect*(v: AwkValue) = ombrixWrite(formatOneChar(v, "", NoArg))
