// The scheduler every stackless module carries, stored indented by two
// spaces; "$1" stands for the deadlock message.
namespace ombrix::nimsl {

// A const object at namespace scope has internal linkage by default, so this declaration ahead of
// the definition is what gives the text external linkage; without it, a use from another
// translation unit would fail at link time. Code that fills in "$1" must leave the text's other
// dollar signs alone, since they are Nim's stringify operator, as in `$outId`. The message lands
// inside a Nim string literal, so a quote or backslash in it has to arrive already escaped for
// Nim.
extern const char* const kStacklessSchedulerText;
// Deadlock detection rests on counters: blocked counts coroutines waiting in a receive or select,
// readyWaits the waits whose channel can go on. Code that fills, empties or closes a channel must
// therefore adjust readyWaits by its waiters. With live 2 and one coroutine waiting on an empty
// open channel (blocked 1), a receive by the other on a second empty channel gives blocked 2 and
// readyWaits 0: deadlock and shutdown are set and that receive yields "". Had it first sent to the
// waiter's channel, readyWaits would be 1 and it would just suspend. The idle count in
// ombrixSlSchedule catches walks without progress that this test misses.
const char* const kStacklessSchedulerText =
    R"SCHED(  # ---- OMBrix stackless coop scheduler (lib/codegen/codegen_stackless.nim) ----
  # One circular walk over the live coroutines in creation order, each resumed
  # once per turn; a finished coroutine hands the walk back to its predecessor
  # and the last wraps to the head, as the interpreter's coop carrier does. A
  # coroutine blocked in a receive that still cannot succeed is skipped instead
  # of being resumed only to suspend again. Output, which receiver gets which
  # message and where a deadlock is found agree with the interpreter, with a
  # heap frame per coroutine instead of a stack, on one thread.
  import std/[deques, tables, sets, strutils]

  const
    OmbrixSlPrefix = "coop:"
    OmbrixSlRunnable = 0'i8
    OmbrixSlInRecv = 1'i8
    OmbrixSlInSelect = 2'i8

  type
    OmbrixStepResult* = enum
      srBlocked, srCall, srYield, srDone
    OmbrixStacklessTask* = ref object of RootObj
      parent*: OmbrixStacklessTask
      callee*: OmbrixStacklessTask
      retVal*: AwkValue
      calleeRet*: AwkValue
      root: OmbrixStacklessTask
      top: OmbrixStacklessTask
      prev, next: OmbrixStacklessTask
      wait: int8
      waitCh: int
      waitSel: seq[int]
      inCh, outCh: int
      finished: bool
    OmbrixSlChan = ref object
      q: Deque[AwkValue]
      closed: bool
      waiters: int
    OmbrixSlSched = object
      chans: Table[int, OmbrixSlChan]
      actorIn: Table[int, int]
      handles: HashSet[int]
      main, head, tail: OmbrixStacklessTask
      nextId: int
      live, blocked: int
      readyWaits: int
      shutdown, deadlock: bool
      progress: int
      # The first coroutine that failed, reported once every one has ended.
      crash: string
      crashed: bool

  # Named in the machinery's own form: a user global `sl` is `g_sl`, which
  # Nim would take for `gSl`.
  var ombrixSlState: OmbrixSlSched

  method step*(t: OmbrixStacklessTask): OmbrixStepResult {.base.} = srDone

  proc ombrixSlBool*(b: bool): AwkValue =
    if b: newAwkValue(1.0'f64) else: newAwkValue(0.0'f64)

  proc ombrixSlSet*(x: var AwkValue, v: AwkValue): AwkValue =
    x = v
    x

  proc ombrixSlStep*(x: var AwkValue, d: float64, post: bool): AwkValue =
    let old = toNum(x)
    x = newAwkValue(old + d)
    if post: newAwkValue(old) else: x

  proc ombrixSlArg*(v: AwkValue): AwkValue = newAwkValueFromField(toStr(v))

  proc ombrixSlKeepFirst*(v: AwkValue, dropped: openArray[AwkValue]): AwkValue = v

  proc ombrixSlPrint*(parts: varargs[AwkValue]) =
    var line = ""
    for i, p in parts:
      if i > 0: line.add ' '
      line.add toStr(p)
    line.add '\n'
    ombrixWrite(line)

  proc ombrixSlId(): int =
    if ombrixSlState.nextId == 0: ombrixSlState.nextId = 1
    result = ombrixSlState.nextId
    inc ombrixSlState.nextId

  proc ombrixSlNewChanId(): int =
    result = ombrixSlId()
    ombrixSlState.chans[result] = OmbrixSlChan(q: initDeque[AwkValue](), closed: false)

  proc ombrixSlChanId(h: AwkValue): int =
    let s = toStr(h)
    if not s.startsWith(OmbrixSlPrefix): return -1
    try:
      result = parseInt(s[OmbrixSlPrefix.len .. ^1])
    except ValueError:
      result = -1

  proc ombrixSlEvict(id: int) =
    let c = ombrixSlState.chans.getOrDefault(id)
    if c != nil and c.closed and c.q.len == 0: ombrixSlState.chans.del(id)

  proc ombrixSlPush(id: int, v: AwkValue) =
    let c = ombrixSlState.chans.getOrDefault(id)
    if c == nil or c.closed: return
    if c.q.len == 0: ombrixSlState.readyWaits += c.waiters
    c.q.addLast(newAwkValue(toStr(v)))
    inc ombrixSlState.progress

  proc ombrixSlCloseId(id: int, drop: bool) =
    let c = ombrixSlState.chans.getOrDefault(id)
    if c == nil: return
    if not c.closed and c.q.len == 0: ombrixSlState.readyWaits += c.waiters
    c.closed = true
    inc ombrixSlState.progress
    if drop: c.q.clear()
    ombrixSlEvict(id)

  proc ombrixSlChannelNew*(): AwkValue =
    newAwkValue(OmbrixSlPrefix & $ombrixSlNewChanId())

  proc ombrixSlSend*(h, v: AwkValue): AwkValue =
    let id = ombrixSlChanId(h)
    # Text that names no coop channel names no channel that can take it.
    if id < 0: raise newException(ValueError, "send: channel '" & toStr(h) & "' refused the message")
    ombrixSlPush(ombrixSlState.actorIn.getOrDefault(id, id), v)
    newAwkValue("")

  proc ombrixSlClose*(h: AwkValue): AwkValue =
    let id = ombrixSlChanId(h)
    if ombrixSlState.actorIn.hasKey(id):
      ombrixSlCloseId(ombrixSlState.actorIn[id], false)
      ombrixSlCloseId(id, true)
    elif id in ombrixSlState.handles:
      ombrixSlCloseId(id, true)
    else:
      ombrixSlCloseId(id, false)
    newAwkValue(1.0'f64)

  # A waiter can go on when a channel it waits on holds a message, was
  # closed or is gone; a message in a channel no one waits on keeps no one
  # going, as in the interpreter's carrier. readyWaits counts the waits
  # (a receive's channel, each receive guard of a select) on a channel that
  # can go on, kept as waits begin and end and as channels fill, empty and
  # close, so the deadlock test costs no walk over the coroutines.
  proc ombrixSlCountWait(id: int, d: int) =
    let c = ombrixSlState.chans.getOrDefault(id)
    if c != nil: c.waiters += d
    if c == nil or c.closed or c.q.len > 0: ombrixSlState.readyWaits += d

  # A take that empties an open channel leaves its waiters without a way on.
  proc ombrixSlTaken(c: OmbrixSlChan) =
    if c.q.len == 0 and not c.closed: ombrixSlState.readyWaits -= c.waiters

  proc ombrixSlUnwait(r: OmbrixStacklessTask) =
    if r.wait == OmbrixSlInRecv:
      ombrixSlCountWait(r.waitCh, -1)
    elif r.wait == OmbrixSlInSelect:
      for id in r.waitSel: ombrixSlCountWait(id, -1)

  proc ombrixSlUncount(r: OmbrixStacklessTask) =
    ombrixSlUnwait(r)
    if r.wait == OmbrixSlInRecv: dec ombrixSlState.blocked
    r.wait = OmbrixSlRunnable

  # A wait can go on when its channel holds a message, is closed or is gone.
  proc ombrixSlCanGoOn(id: int): bool =
    let c = ombrixSlState.chans.getOrDefault(id)
    c == nil or c.closed or c.q.len > 0

  proc ombrixSlDeadlocked(): bool =
    ombrixSlState.blocked >= ombrixSlState.live and ombrixSlState.readyWaits == 0

  proc ombrixSlRecv*(t: OmbrixStacklessTask, h: AwkValue, dst: var AwkValue): bool =
    let r = t.root
    let id = ombrixSlChanId(h)
    let c = ombrixSlState.chans.getOrDefault(id)
    if c == nil:
      ombrixSlUncount(r)
      dst = newAwkValue("")
      inc ombrixSlState.progress
      return true
    if c.q.len > 0:
      inc ombrixSlState.progress
      ombrixSlUncount(r)
      dst = c.q.popFirst()
      ombrixSlTaken(c)
      ombrixSlEvict(id)
      return true
    if r.wait != OmbrixSlInRecv:
      ombrixSlUnwait(r)
      r.wait = OmbrixSlInRecv
      inc ombrixSlState.blocked
      r.waitCh = id
      ombrixSlCountWait(id, 1)
    elif r.waitCh != id:
      ombrixSlCountWait(r.waitCh, -1)
      r.waitCh = id
      ombrixSlCountWait(id, 1)
    if c.closed or ombrixSlState.shutdown:
      inc ombrixSlState.progress
      ombrixSlUncount(r)
      dst = newAwkValue("")
      ombrixSlEvict(id)
      return true
    if ombrixSlDeadlocked():
      ombrixSlState.deadlock = true
      ombrixSlState.shutdown = true
      ombrixSlUncount(r)
      dst = newAwkValue("")
      return true
    false

  # A receive would not wait: a message is queued, or the channel is closed
  # (or drained and gone), whose receive answers "" at once, so a select
  # over it takes the guard instead of waiting for ever.
  proc ombrixSlCanRecv*(h: AwkValue): bool = ombrixSlCanGoOn(ombrixSlChanId(h))

  proc ombrixSlCanSend*(h: AwkValue): bool =
    let c = ombrixSlState.chans.getOrDefault(ombrixSlChanId(h))
    c != nil and not c.closed

  proc ombrixSlTakeSel*(h: AwkValue): AwkValue =
    let id = ombrixSlChanId(h)
    let c = ombrixSlState.chans.getOrDefault(id)
    inc ombrixSlState.progress
    if c == nil or c.q.len == 0: return newAwkValue("")
    result = c.q.popFirst()
    ombrixSlTaken(c)
    ombrixSlEvict(id)

  proc ombrixSlSelectWait*(t: OmbrixStacklessTask, recvChans: openArray[AwkValue]): bool =
    if ombrixSlState.shutdown: return false
    t.root.waitSel.setLen(0)
    for h in recvChans: t.root.waitSel.add ombrixSlChanId(h)
    inc ombrixSlState.blocked
    if ombrixSlDeadlocked():
      ombrixSlState.deadlock = true
      ombrixSlState.shutdown = true
      dec ombrixSlState.blocked
      return false
    t.root.wait = OmbrixSlInSelect
    for id in t.root.waitSel: ombrixSlCountWait(id, 1)
    true

  proc ombrixSlSelectResume*(t: OmbrixStacklessTask): bool =
    let r = t.root
    if r.wait == OmbrixSlInSelect:
      ombrixSlUnwait(r)
      r.wait = OmbrixSlRunnable
      dec ombrixSlState.blocked
      return not ombrixSlState.shutdown
    true

  proc ombrixSlSpawn(t: OmbrixStacklessTask) =
    t.root = t
    t.top = t
    t.prev = ombrixSlState.tail
    t.next = nil
    inc ombrixSlState.progress
    if ombrixSlState.tail == nil: ombrixSlState.head = t else: ombrixSlState.tail.next = t
    ombrixSlState.tail = t
    inc ombrixSlState.live

  proc ombrixSlHatch*(t: OmbrixStacklessTask): AwkValue =
    let inId = ombrixSlNewChanId()
    let outId = ombrixSlNewChanId()
    discard ombrixSlId()
    ombrixSlState.actorIn[outId] = inId
    ombrixSlState.handles.incl outId
    t.inCh = inId
    t.outCh = outId
    ombrixSlSpawn(t)
    newAwkValue(OmbrixSlPrefix & $outId)

  proc ombrixSlFinish(t: OmbrixStacklessTask, crashed: bool) =
    t.finished = true
    # Its waits, if any, no longer keep anyone going.
    ombrixSlUnwait(t)
    t.wait = OmbrixSlRunnable
    inc ombrixSlState.progress
    if t == ombrixSlState.main:
      ombrixSlState.shutdown = true
    elif t.outCh != 0:
      ombrixSlCloseId(t.inCh, true)
      ombrixSlState.actorIn.del(t.outCh)
      if not crashed: ombrixSlPush(t.outCh, t.retVal)
      ombrixSlCloseId(t.outCh, false)
    dec ombrixSlState.live

  proc ombrixSlTurn(r: OmbrixStacklessTask) =
    var cur = r.top
    while true:
      var res: OmbrixStepResult
      if r == ombrixSlState.main:
        res = cur.step()
      else:
        try:
          res = cur.step()
        except CatchableError as e:
          if not ombrixSlState.crashed:
            ombrixSlState.crashed = true
            ombrixSlState.crash = "coop carrier: worker failed: " &
              (if e.msg.len == 0: "worker execution failed" else: e.msg)
          ombrixSlFinish(r, true)
          return
      case res
      of srBlocked, srYield:
        r.top = cur
        return
      of srCall:
        let callee = cur.callee
        cur.callee = nil
        callee.parent = cur
        callee.root = r
        cur = callee
      of srDone:
        if cur.parent == nil:
          ombrixSlFinish(r, false)
          return
        let parent = cur.parent
        parent.calleeRet = cur.retVal
        cur.parent = nil
        cur = parent

  proc ombrixSlUnlink(t: OmbrixStacklessTask) =
    if t.prev == nil: ombrixSlState.head = t.next else: t.prev.next = t.next
    if t.next == nil: ombrixSlState.tail = t.prev else: t.next.prev = t.prev
    t.prev = nil
    t.next = nil

  proc ombrixSlTurnWorthy(t: OmbrixStacklessTask): bool =
    if t.wait != OmbrixSlInRecv: return true
    ombrixSlCanGoOn(t.waitCh) or ombrixSlState.shutdown or ombrixSlDeadlocked()

  proc ombrixSlSchedule(main: OmbrixStacklessTask): int =
    ombrixSlState.main = main
    ombrixSlSpawn(main)
    var n = ombrixSlState.head
    # A whole walk in which no coroutine got anywhere (each skipped, or
    # back in the same receive or select wait) can only repeat: every one
    # waits for a message that no one can send, though a reply no one
    # reads may still be queued. That is the deadlock too.
    var idle = 0
    while n != nil:
      var wasIdle = true
      if ombrixSlTurnWorthy(n):
        let before = ombrixSlState.progress
        ombrixSlTurn(n)
        wasIdle = ombrixSlState.progress == before
      if wasIdle: inc idle else: idle = 0
      if idle >= ombrixSlState.live and not ombrixSlState.shutdown:
        ombrixSlState.deadlock = true
        ombrixSlState.shutdown = true
        idle = 0
      var nxt: OmbrixStacklessTask
      if n.finished:
        nxt = if n.prev != nil: n.prev else: n.next
        ombrixSlUnlink(n)
      else:
        nxt = if n.next != nil: n.next else: ombrixSlState.head
      n = nxt
    ombrixFlush()
    if ombrixSlState.crashed: raise newException(ValueError, ombrixSlState.crash)
    if ombrixSlState.deadlock:
      stderr.write("$1\n")
      stderr.flushFile()
      return 2
    0

  var ombrixSlMainTask: OmbrixStacklessTask

  proc ombrixSlBody() {.cdecl.} =
    var status = 0
    try:
      status = ombrixSlSchedule(ombrixSlMainTask)
    except CatchableError as e:
      ombrixRuntimeFatal(e.msg)
    ombrixRuntimeExit(status)

  proc ombrixSlRun*(main: OmbrixStacklessTask): int =
    # The runtime's start-up (big stack, command line) and its exit (output
    # flushed and write failures reported): the status leaves through it.
    ombrixSlMainTask = main
    ombrixRuntimeStart(ombrixSlBody)
    0
  # ---- end stackless scheduler ----
)SCHED";

}  // namespace ombrix::nimsl
