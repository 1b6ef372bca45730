## Coprocesses of compiled programs: the runtime's spawned processes.
const coprocessLinked* = true
import "value"

proc ombrix_nhatch_spawn(name: cstring, nameLen: clong, args: pointer, argc: clong, isFn: cint,
                         dst: pointer) {.importc, cdecl.}

proc dkHatchSpawn*(target: string, args: seq[AwkValue], isFn: bool): AwkValue =
  ## The task handle of a child process that runs the target.
  ombrix_nhatch_spawn(cstring(target), clong(target.len), valuesAddr(args), clong(args.len),
                      cint(ord(isFn)), addr result)
import "builtins"

## Child processes: the runtime's coprocess operations by the built-in's name.
proc dkNativeCoprocSpawn*(cmd: string): AwkValue = awkService("coproc_spawn", [newAwkValue(cmd)])
proc dkNativeCoprocRead*(a: AwkValue): AwkValue = awkService("coproc_read", [a])
proc dkNativeCoprocWrite*(a, b: AwkValue): AwkValue = awkService("coproc_write", [a, b])
proc dkNativeCoprocReadErr*(a: AwkValue): AwkValue = awkService("coproc_read_err", [a])
proc dkNativeCoprocWait*(a: AwkValue): AwkValue = awkService("dk_native_coproc_wait", [a])
proc dkNativeCoprocSpawnArgv*(a: AwkValue): AwkValue = awkService("dk_native_coproc_spawn_argv", [a])
proc dkNativeCoprocExecArgv*(a: AwkValue): AwkValue = awkService("dk_native_coproc_exec_argv", [a])
proc dkNativeCoprocSpawnArgvOpts*(a, b: AwkValue): AwkValue = awkNative("dk_native_coproc_spawn_argv_opts", [a, b])
proc dkNativeCoprocExecArgvOpts*(a, b: AwkValue): AwkValue = awkNative("dk_native_coproc_exec_argv_opts", [a, b])
proc dkNativeCoprocClose*(a: AwkValue): AwkValue = awkService("coproc_close", [a])
proc dkNativeCoprocKill*(a: AwkValue): AwkValue = awkService("coproc_kill", [a])
proc dkNativeCoprocReadDeadline*(a, b: AwkValue): AwkValue = awkNative("coproc_read_deadline", [a, b])
proc dkNativeCoprocReadAll*(a, b: AwkValue): AwkValue = awkNative("coproc_read_all", [a, b])
proc dkNativeCoprocTimedOut*(): AwkValue = awkService("coproc_timed_out", newSeq[AwkValue]())
proc dkNativePipeSafe*(a, b: AwkValue): AwkValue = awkService("pipe_safe", [a, b])
