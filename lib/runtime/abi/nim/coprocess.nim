## Coprocesses of compiled programs: the runtime's spawned processes.
const coprocessLinked* = true
import "value"

proc ombrix_nhatch_spawn(name: cstring, nameLen: clong, args: pointer, argc: clong, isFn: cint,
                         dst: pointer) {.importc, cdecl.}

proc dkHatchSpawn*(target: string, args: seq[AwkValue], isFn: bool): AwkValue =
  ## The task handle of a child process that runs the target.
  ombrix_nhatch_spawn(cstring(target), clong(target.len), valuesAddr(args), clong(args.len),
                      cint(ord(isFn)), addr result)
