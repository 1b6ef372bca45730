## The thread carrier of compiled programs: the runtime's hatch threads. A
## thread hatch hands the program's entry to the runtime through one
## C-callable trampoline; a worker reads its slot, its input and sends its
## output through the runtime.
import "value"

type OmbrixHatchEntry* = proc (target: string, ombrixArgs: seq[AwkValue], isFn: bool): int {.nimcall.}

proc ombrix_hatch_thread_shutdown(): cint {.importc, cdecl.}
proc ombrix_nthread_spawn(name: cstring, nameLen: clong, args: pointer, argc: clong, isFn: cint,
                          entry: pointer, dst: pointer) {.importc, cdecl.}
proc ombrix_nthread_spawn_missing(name: cstring, nameLen: clong, isFn: cint,
                                  dst: pointer) {.importc, cdecl.}
proc ombrix_nthread_slot1(): cint {.importc, cdecl.}
proc ombrix_nthread_emit(slot: cint, p: cstring, n: clong) {.importc, cdecl.}
proc ombrix_nthread_recv_input(slot: cint, text: ptr NStr): cint {.importc, cdecl.}
proc ombrix_thread_flush_output() {.importc, cdecl.}
proc ombrix_hatch_scalar_array_arg(): cint {.importc, cdecl.}
proc ombrix_hatch_left_by_next(): cint {.importc, cdecl.}
proc ombrix_nchannel_encode(v: pointer, dst: pointer) {.importc, cdecl.}

# The program's one entry, set before its first spawn; every worker reads it.
var ombrixHatchEntryProc: OmbrixHatchEntry

proc ombrixHatchTrampoline(name: cstring, nameLen: clong, args: ptr UncheckedArray[AwkValue],
                           argc: clong, isFn: cint): cint {.cdecl.} =
  var target = newString(int(nameLen))
  if nameLen > 0: copyMem(addr target[0], name, int(nameLen))
  var vals = newSeq[AwkValue](int(argc))
  for i in 0 ..< int(argc): vals[i] = args[i]
  # Nothing may unwind into the runtime's frames.
  try:
    cint(ombrixHatchEntryProc(target, vals, isFn != 0))
  except CatchableError:
    cint(2)

proc dkHatchSpawnThread*(target: string, args: seq[AwkValue], isFn: bool,
                         entry: OmbrixHatchEntry): AwkValue =
  ## The handle of a new worker thread that runs the target.
  # Written once, before the first worker starts: workers only read it.
  if ombrixHatchEntryProc.isNil: ombrixHatchEntryProc = entry
  ombrix_nthread_spawn(cstring(target), clong(target.len),
                       valuesAddr(args), clong(args.len),
                       cint(ord(isFn)), cast[pointer](ombrixHatchTrampoline), addr result)

proc dkHatchSpawnThreadMissing*(target: string, isFn: bool): AwkValue =
  ## The handle of a worker for a name the program does not define: it
  ## fails naming it, as the hatcher's receive reports.
  ombrix_nthread_spawn_missing(cstring(target), clong(target.len), cint(ord(isFn)), addr result)

template gCurrentWorkerSlot1*(): int =
  ## The calling worker's slot plus one; 0 outside worker threads.
  int(ombrix_nthread_slot1())

proc threadWorkerEmit*(slot: int, text: string) =
  ## A function worker's result to the slot's output queue; waits until the
  ## hatcher takes it.
  ombrix_nthread_emit(cint(slot), cstring(text), clong(text.len))

proc threadWorkerRecvInput*(slot: int): (bool, string) =
  ## (closed, text): the slot's next input.
  var t: NStr
  let got = ombrix_nthread_recv_input(cint(slot), addr t)
  (got == 0, $t)

proc threadWorkerFlush*() =
  ## A namespace worker's pending output goes to its hatcher.
  ombrix_thread_flush_output()

proc awkChannelEncode*(v: AwkValue): AwkValue =
  ## The value as a channel carries it.
  ombrix_nchannel_encode(unsafeAddr v, addr result)

proc threadWorkerArrayArgFail*(): int =
  ## A worker's array parameter given a value: the worker fails with the
  ## binding's error; its status.
  int(ombrix_hatch_scalar_array_arg())

proc threadWorkerLeftByNext*(): int =
  ## A next or nextfile that left the worker's start-up code or hatched
  ## function: the worker fails; its status.
  int(ombrix_hatch_left_by_next())

proc dkHatchThreadShutdown*(): int =
  ## Ends the carrier; 2 when hatchlings were left blocked, else 0.
  int(ombrix_hatch_thread_shutdown())
