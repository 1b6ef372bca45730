## Start and end of a compiled program: the runtime runs the body on a big
## stack and every exit goes through it (output flushed, pending failures
## reported, streams closed, the status's low 8 bits).
proc ombrix_nthr_main(argc: cint, argv: cstringArray, body: proc () {.cdecl.}) {.importc, cdecl.}
proc ombrix_nthr_exit(status: cint) {.importc, cdecl.}
proc ombrix_nthr_fatal(p: cstring, n: clong) {.importc, cdecl, raises: [], tags: [].}
proc ombrix_nthr_fail_after_output(p: cstring, n: clong) {.importc, cdecl.}

var ombrixCmdCount {.importc: "cmdCount".}: cint
var ombrixCmdLine {.importc: "cmdLine".}: cstringArray

proc ombrixOutOfMem() {.nimcall, tags: [], raises: [], gcsafe.} =
  ## Nim's allocator gave up: the interpreter's report and status, after
  ## the output written so far.
  const msg = "out of memory"
  ombrix_nthr_fatal(cstring(msg), clong(msg.len))

proc ombrixRunMain*(body: proc () {.cdecl.}) {.noreturn.} =
  ## The process's one start-up; never returns.
  outOfMemHook = ombrixOutOfMem
  ombrix_nthr_main(ombrixCmdCount, ombrixCmdLine, body)
  quit(0)

proc ombrixExitProcess*(status: int) {.noreturn.} =
  ombrix_nthr_exit(cint(status and 255))
  quit(status and 255)

proc ombrixFatalExit*(msg: string) {.noreturn.} =
  ## The message on standard error ("ombrix: " once in front), status 2.
  ombrix_nthr_fatal(cstring(msg), clong(msg.len))
  quit(2)

proc ombrixFailAfterOutput*(msg: string) {.noreturn.} =
  ## The message after the output written so far, status 2.
  ombrix_nthr_fail_after_output(cstring(msg), clong(msg.len))
  quit(2)

proc ombrix_nthr_set_assign_hook(hook: proc (n: cstring, nl: clong, v: cstring, vl: clong) {.cdecl.}) {.importc, cdecl.}

proc setAssignHook*(hook: proc (n: cstring, nl: clong, v: cstring, vl: clong) {.cdecl.}) =
  ## Operand and -v assignments of the main-input walk call the hook.
  ombrix_nthr_set_assign_hook(hook)

proc textOf*(p: cstring, n: clong): string =
  result = newString(int(n))
  if n > 0: copyMem(addr result[0], p, int(n))
