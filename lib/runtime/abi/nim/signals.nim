## Signals of compiled programs: the runtime's recording handler; actions
## run at the program's safe points. Numbers this Nim's posix module lacks.
const
  SIGWINCH* = cint(28)
  SIGIO* = cint(29) ## std/posix has SIGPOLL, the same number
  SIGPWR* = cint(30)

proc ombrix_bi_signal_ignored(name: cstring): cdouble {.importc, cdecl.}
proc ombrix_bi_signal_force(name: cstring): cdouble {.importc, cdecl.}

type
  SigInfo* = object
    ## The last delivery of a signal.
    pid*, uid*, code*, status*: float64
  NText {.bycopy.} = object
    p: cstring
    n: clong

proc ombrix_nsig_install(num: cint) {.importc, cdecl.}
proc ombrix_nsig_catch_all_count(): cint {.importc, cdecl.}
proc ombrix_nsig_catch_all_at(i: cint): cint {.importc, cdecl.}
proc ombrix_nsig_pending(): cint {.importc, cdecl.}
proc ombrix_nsig_rules_here(): cint {.importc, cdecl.}
proc ombrix_nsig_name(num: cint): NText {.importc, cdecl.}
proc ombrix_nsig_info(num: cint, dst: ptr array[4, cdouble]) {.importc, cdecl.}
proc ombrix_nsig_error_text(which: cint): NText {.importc, cdecl.}
proc ombrix_nsig_set_error_text(which: cint, p: cstring, n: clong) {.importc, cdecl.}

proc textOf(t: NText): string =
  result = newString(int(t.n))
  if t.n > 0: copyMem(addr result[0], t.p, int(t.n))

proc ombrix_nsig_active(): cint {.importc, cdecl.}
proc ombrix_nsig_set_active(num: cint) {.importc, cdecl.}
proc activeSignal*(): cint =
  ## The signal whose action runs now (the runtime's own record, which its
  ## raise consults); 0 outside actions.
  ombrix_nsig_active()
proc setActiveSignal*(num: cint) = ombrix_nsig_set_active(num)

proc installSignal*(num: cint) =
  ## The runtime's recording handler: the signal is only marked pending.
  ombrix_nsig_install(num)
proc catchAllSignals*(): seq[cint] =
  for i in 0 ..< int(ombrix_nsig_catch_all_count()): result.add(ombrix_nsig_catch_all_at(cint(i)))
proc checkPendingSignal*(): cint =
  ## The lowest pending signal, its mark cleared; -1 when none is pending.
  ombrix_nsig_pending()
proc signalRulesHere*(): bool =
  ## True on the thread that installed the handlers, the one that runs rules.
  ombrix_nsig_rules_here() != 0
proc signalNameByNum*(num: cint): string = textOf(ombrix_nsig_name(num))
proc getSiginfo*(num: cint): SigInfo =
  var r: array[4, cdouble]
  ombrix_nsig_info(num, addr r)
  SigInfo(pid: r[0], uid: r[1], code: r[2], status: r[3])
proc getIoLastErrorRaw*(): string = textOf(ombrix_nsig_error_text(0))
proc setIoLastErrorRaw*(s: string) = ombrix_nsig_set_error_text(0, cstring(s), clong(s.len))
proc getFsLastErrorRaw*(): string = textOf(ombrix_nsig_error_text(1))
proc setFsLastErrorRaw*(s: string) = ombrix_nsig_set_error_text(1, cstring(s), clong(s.len))

proc signalIgnored*(name: string): float64 = ombrix_bi_signal_ignored(cstring(name))
proc signalForce*(name: string): float64 = ombrix_bi_signal_force(cstring(name))
