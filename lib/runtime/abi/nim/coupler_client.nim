## Extern calls through the coupler process: the arguments go as texts, the
## reply comes back as texts (the result, then each outhandle's value).
import std/strutils
import "value"
import "osutils"

type AwkCouplerError* = object of CatchableError

proc ombrix_ncoupler_call(fn: cstring, args: ptr NStr, n: clong): NStr {.importc, cdecl.}

proc couplerCall*(fn: string, args: seq[string]): seq[string] =
  ## The server's answer; a failed call ends the run with its message.
  var texts = newSeq[NStr](args.len)
  for i, a in args:
    texts[i] = NStr(p: cstring(a), n: clong(a.len))
  let reply = $ombrix_ncoupler_call(cstring(fn), (if texts.len > 0: addr texts[0] else: nil),
                                    clong(texts.len))
  reply.split('\x1f')

proc couplerFloat*(t: string): float64 =
  ## A numeric reply, as the interpreter reads it.
  try:
    let s = if t.len > 0 and t[0] == '+': t[1 .. ^1] else: t
    if s.len == 0: raise newException(ValueError, t)
    parseFloat(s)
  except ValueError:
    ombrixFatalExit("invalid float: " & t)
