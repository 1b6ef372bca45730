## Signals of compiled programs: the runtime's recording handler; actions
## run at the program's safe points. Numbers this Nim's posix module lacks.
const
  SIGWINCH* = cint(28)
  SIGIO* = cint(29)
  SIGPOLL* = cint(29)
  SIGPWR* = cint(30)

proc ombrix_bi_signal_ignored(name: cstring): cdouble {.importc, cdecl.}
proc ombrix_bi_signal_force(name: cstring): cdouble {.importc, cdecl.}

var gActiveSignal* {.threadvar.}: cint

proc signalIgnored*(name: string): float64 = ombrix_bi_signal_ignored(cstring(name))
proc signalForce*(name: string): float64 = ombrix_bi_signal_force(cstring(name))
