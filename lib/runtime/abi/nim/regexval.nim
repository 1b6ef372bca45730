## Regular expressions of compiled programs: the runtime's compiled AWK
## EREs (its engine and cache), so a pattern matches as under the interpreter.
import "value"
type
  NErr {.bycopy.} = object
    p: cstring
    n: clong
  AwkRegex* = object
    p: pointer
  AwkRegexError* = object of CatchableError

proc ombrix_nre_compile(p: cstring, n: clong, err: ptr NErr): pointer {.importc, cdecl.}
proc ombrix_nre_match(re: pointer, p: cstring, n: clong): cint {.importc, cdecl.}
proc ombrix_nre_release(re: pointer) {.importc, cdecl.}

proc `=destroy`*(r: var AwkRegex) =
  if r.p != nil: ombrix_nre_release(r.p)
proc `=copy`*(dst: var AwkRegex, src: AwkRegex) {.error.}

template cptr(s: string): cstring =
  (if s.len == 0: cstring("") else: cast[cstring](unsafeAddr s[0]))

proc compileAwkEre*(pattern: string): AwkRegex =
  ## Raises AwkRegexError with the runtime's text ("invalid regex: ...").
  var err: NErr
  let p = ombrix_nre_compile(cptr(pattern), clong(pattern.len), addr err)
  if p == nil:
    var msg = newString(int(err.n))
    if err.n > 0: copyMem(addr msg[0], err.p, int(err.n))
    raise newException(AwkRegexError, msg)
  AwkRegex(p: p)

proc rawRegex*(r: AwkRegex): pointer {.inline.} = r.p

proc matchRegex*(r: AwkRegex, s: string): bool =
  ombrix_nre_match(r.p, cptr(s), clong(s.len)) != 0

proc ombrix_nrec_current_text(): NErr {.importc, cdecl.}

proc matchCurrentRecord*(r: AwkRegex): bool =
  ## A regular expression alone as a pattern: matched against $0 in place.
  let t = ombrix_nrec_current_text()
  ombrix_nre_match(r.p, t.p, t.n) != 0

proc ombrix_nb_regex(v: pointer): pointer {.importc, cdecl.}
proc ombrix_nb_re_test(re: pointer, v: pointer): cint {.importc, cdecl.}

proc awkRegexOf*(v: AwkValue): pointer =
  ## The regex a value's text names, from the runtime's cache (borrowed).
  syncConvfmt()
  ombrix_nb_regex(unsafeAddr v)
proc ombrixMatchAnchoredCharClass*(s: set[char], negate, plus: bool,
                                   subject: string): bool =
  ## ^[class]*$ or ^[class]+$: every byte in the class, at least one for +.
  if plus and subject.len == 0: return false
  for c in subject:
    if (c in s) == negate: return false
  true
proc awkReTest*(re: pointer, v: AwkValue): bool =
  ## Whether the value's text matches.
  syncConvfmt()
  ombrix_nb_re_test(re, unsafeAddr v) != 0

proc ombrix_nb_make_regex(p: cstring, n: clong, dst: pointer) {.importc, cdecl.}
proc ombrixMakeRegex*(s: string): AwkValue =
  ## regex(text): the text's regex value, compiled as the interpreter does.
  ombrix_nb_make_regex(cptr(s), clong(s.len), addr result)
