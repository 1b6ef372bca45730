## String functions of compiled programs: the runtime's, reached through the values.
import "value"

const strfuncsLinked* = true

proc ombrix_nb_match(v: pointer, re: pointer, rs, rl: ptr cdouble): cdouble {.importc, cdecl.}
proc ombrix_nb_sub(re: pointer, repl: pointer, target: pointer, global: cint): cdouble {.importc, cdecl.}
proc ombrix_nb_split(subj: pointer, a: pointer, sep: pointer, re: pointer, fs: cstring,
                     fsn: clong): cdouble {.importc, cdecl.}
proc ombrix_nb_length(v: pointer): cdouble {.importc, cdecl.}
proc ombrix_nb_substr(dst: pointer, v: pointer, m: cdouble, hasLen: cint, n: cdouble) {.importc, cdecl.}
proc ombrix_nb_index(v: pointer, t: pointer): cdouble {.importc, cdecl.}
proc ombrix_nb_case(dst: pointer, v: pointer, upper: cint) {.importc, cdecl.}

proc awkMatch*(v: AwkValue, re: pointer, rstart, rlength: var float64): float64 =
  ## match(s, re): the start (0 for none); RSTART and RLENGTH through the two.
  syncConvfmt()
  ombrix_nb_match(unsafeAddr v, re, addr rstart, addr rlength)
proc awkSubValue*(re: pointer, repl: AwkValue, target: var AwkValue, global: bool): float64 =
  ## sub or gsub on the value; the number of replacements.
  syncConvfmt()
  ombrix_nb_sub(re, unsafeAddr repl, addr target, cint(global))
proc ombrix_nb_sub_class(set: pointer, negate: cint, repl: pointer, target: pointer,
                         global: cint): cdouble {.importc, cdecl.}

# A pattern of one bracket expression arrives as its byte set: a Nim
# set[char] is the 256-bit map the runtime reads (bit b of byte b div 8).
proc ombrixSubCharClass*(s: set[char], negate: bool, repl: AwkValue,
                         target: var AwkValue): float64 =
  syncConvfmt()
  var bits = s
  ombrix_nb_sub_class(addr bits, cint(negate), unsafeAddr repl, addr target, 0)
proc ombrixGsubCharClass*(s: set[char], negate: bool, repl: AwkValue,
                          target: var AwkValue): float64 =
  syncConvfmt()
  var bits = s
  ombrix_nb_sub_class(addr bits, cint(negate), unsafeAddr repl, addr target, 1)
proc awkSplitFs*(subject: AwkValue, a: AwkArray, fs: string): float64 =
  syncConvfmt()
  ombrix_nb_split(unsafeAddr subject, rawArrayOf(a), nil, nil, cstring(fs), clong(fs.len))
proc awkSplitSep*(subject: AwkValue, a: AwkArray, sep: AwkValue): float64 =
  syncConvfmt()
  ombrix_nb_split(unsafeAddr subject, rawArrayOf(a), unsafeAddr sep, nil, nil, 0)
proc awkSplitRe*(subject: AwkValue, a: AwkArray, re: pointer): float64 =
  syncConvfmt()
  ombrix_nb_split(unsafeAddr subject, rawArrayOf(a), nil, re, nil, 0)
proc awkLength*(v: AwkValue): float64 =
  syncConvfmt()
  ombrix_nb_length(unsafeAddr v)
proc awkSubstr*(v: AwkValue, m: float64): AwkValue =
  syncConvfmt()
  ombrix_nb_substr(addr result, unsafeAddr v, m, 0, 0.0)
proc awkSubstr*(v: AwkValue, m, n: float64): AwkValue =
  syncConvfmt()
  ombrix_nb_substr(addr result, unsafeAddr v, m, 1, n)
proc ombrix_nout_print_substr(v: pointer, m: cdouble, hasLen: cint, n: cdouble, sep: cstring,
                              sepn: clong) {.importc, cdecl.}
proc ombrixPrintSubstrBoxed*(v: AwkValue, m, n: float64, hasLen: bool, sep: string) =
  ## print substr(v, m[, n]): the selected bytes and the separator written
  ## straight to standard output.
  syncConvfmt()
  ombrix_nout_print_substr(unsafeAddr v, m, cint(ord(hasLen)), n, cstring(sep), clong(sep.len))
proc ombrixPrintSubstrPlain*(s: string, m, n: float64, hasLen: bool, sep: string) =
  ombrixPrintSubstrBoxed(newAwkValue(s), m, n, hasLen, sep)
proc ombrix_nb_byte_at(v: pointer, pos: cdouble): clong {.importc, cdecl.}
proc ombrix_nb_substr_view(v: pointer, m: cdouble, hasLen: cint, n: cdouble,
                           at: ptr cstring): clong {.importc, cdecl.}
proc substrView*(v: AwkValue, m, n: float64, hasLen: bool, at: var cstring): int =
  ## The bytes substr(v, m[, n]) selects, in v's own text: their count, at
  ## the first; -1 when v holds a number, whose text would have to be made.
  int(ombrix_nb_substr_view(unsafeAddr v, m, cint(ord(hasLen)), n, addr at))
proc substrText*(v: AwkValue, m, n: float64, hasLen: bool): string =
  ## The text substr(v, m[, n]) gives.
  var r: AwkValue
  syncConvfmt()
  ombrix_nb_substr(addr r, unsafeAddr v, m, cint(ord(hasLen)), n)
  toStr(r)
proc ombrix_index_byte_in_lit(p: cstring, n: clong, b: cint): cdouble {.importc, cdecl.}
proc byteAtOfValue*(v: AwkValue, pos: float64): int =
  ## The byte substr(v, pos, 1) gives, -1 where it gives "".
  syncConvfmt()
  int(ombrix_nb_byte_at(unsafeAddr v, pos))
proc ombrixByteKey*(b: int): string =
  ## That byte as a subscript: the one-byte text, "" for -1.
  if b < 0: "" else: $char(b)
proc ombrixIndexByteInLit*(lit: string, b: int): int =
  ## index(lit, the one-byte text): 1 for "", as an empty needle is found.
  int(ombrix_index_byte_in_lit(cstring(lit), clong(lit.len), cint(b)))
proc awkIndex*(v, t: AwkValue): float64 =
  syncConvfmt()
  ombrix_nb_index(unsafeAddr v, unsafeAddr t)
proc awkToUpper*(v: AwkValue): AwkValue =
  syncConvfmt()
  ombrix_nb_case(addr result, unsafeAddr v, 1)
proc awkToLower*(v: AwkValue): AwkValue =
  syncConvfmt()
  ombrix_nb_case(addr result, unsafeAddr v, 0)
proc ombrix_nb_str_scan(op: cint, v: pointer, t: cstring, tn: clong, a, b: cdouble): cdouble {.importc, cdecl.}
proc awkStrStartsWithValue*(v: AwkValue, t: string): float64 =
  syncConvfmt()
  ombrix_nb_str_scan(0, unsafeAddr v, cstring(t), clong(t.len), 0, 0)
proc awkStrEndsWithValue*(v: AwkValue, t: string): float64 =
  syncConvfmt()
  ombrix_nb_str_scan(1, unsafeAddr v, cstring(t), clong(t.len), 0, 0)
proc awkStrPrefixAtValue*(v: AwkValue, t: string, pos: float64): float64 =
  syncConvfmt()
  ombrix_nb_str_scan(2, unsafeAddr v, cstring(t), clong(t.len), pos, 0)
proc awkStrIndexFromValue*(v: AwkValue, t: string, start: float64): float64 =
  syncConvfmt()
  ombrix_nb_str_scan(3, unsafeAddr v, cstring(t), clong(t.len), start, 0)
proc awkStrScanClassValue*(v: AwkValue, start, cls: float64): float64 =
  syncConvfmt()
  ombrix_nb_str_scan(4, unsafeAddr v, cstring(""), 0, start, cls)
