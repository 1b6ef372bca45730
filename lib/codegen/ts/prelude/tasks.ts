// ---- hatched tasks, channels and select ------------------------------------
// A thread or inline hatch runs its call as a promise continuation. A
// program that hatches a coop task runs as coroutines that pass one turn
// around in the interpreter's order: a task runs until it waits, then the
// next one in spawn order (round robin) goes on, and when a task ends, the
// one spawned before it. Channels and task handles are handle texts:
// "coop:N" under the coroutines, else an in-memory queue ("fifo:N",
// "shm:N") that the program's thread tasks share.

// A thread task counts against the worker limit until its result is taken
// or its handle closed.
const RT_MAX_THREAD_WORKERS = 256;
let rt_thread_tasks = 0;
// Thread tasks still running: a coroutine waiting on one is not stuck.
let rt_thread_running = 0;
// A channel receive found that nothing could ever send to it.
let rt_recv_deadlock = false;
// Waits that only another task of the run could end: a thread task's
// result awaited, and receives with no time-out from channels (those kept
// in `rt_stuck_recvs`, to be woken). When the run's own code and every
// running thread task wait so, none can go on: the receives then answer as
// closed channels do, and the run ends as a deadlock.
let rt_stuck_waits = 0;
type RtStuckRecv = { broken: boolean; wake: () => void };
const rt_stuck_recvs = new Set<RtStuckRecv>();
function rt_stuck_check(): void {
  if (rt_co.active || rt_stuck_recvs.size === 0 || rt_stuck_waits < rt_thread_running + 1) return;
  rt_recv_deadlock = true;
  for (const r of rt_stuck_recvs) {
    r.broken = true;
    r.wake();
  }
}
// Depth of thread task bodies running now (their code up to its first
// wait): a coop channel there is the scheduler's of the code that hatched it.
let rt_thread_body = 0;
// Whether the code running now is a thread task's after a wait: a program
// whose tasks keep their own globals says so each time a task goes on.
let rt_thread_ctx = false;
export function rt_set_thread_ctx(inThread: boolean): void {
  rt_thread_ctx = inThread;
}
function rt_coop_foreign(op: string, h: AwkVal): void {
  if ((rt_thread_body === 0 && !rt_thread_ctx) || rt_handle(h)[0] !== "coop") return;
  const e = new RtError(
    op + ": channel '" + rt_str(h) + "' belongs to the coop scheduler of the thread that hatched this worker; a hatch thread worker cannot use it",
  );
  // The hatcher's mistake: its Close raises it too.
  (e as any).rtOwed = true;
  throw e;
}
// Thread tasks that failed and still hold their slot: with no result to
// deliver, they are not blocked at the end of the run.
let rt_thread_failed = 0;
// Thread tasks that hold their slot, so the end of the run can let those
// that have not started run first, as their threads would have.
const rt_thread_holders = new Set<RtTask>();
// Set by the driver: whether an error is the program's exit, or a next or
// nextfile.
let rt_is_exit: (e: unknown) => boolean = () => false;
let rt_is_next: (e: unknown) => boolean = () => false;
// The worker slots as the carrier hands them out, for the handle texts a
// deadlock report names: a slot comes back (the last freed first) once its
// worker has ended and its hatcher is done with it; each use raises its
// generation.
type RtWorkerSlot = { ended: boolean; done: boolean; free: boolean; gen: number };
const rt_slots: RtWorkerSlot[] = [];
const rt_free_slots: number[] = [];
// A thread task or actor takes a worker's slot and counts as running.
function rt_thread_slot_take(): RtWorkerSlot {
  if (rt_thread_tasks >= RT_MAX_THREAD_WORKERS)
    throw new RtError("thread carrier: exceeded MaxThreadWorkers (" + RT_MAX_THREAD_WORKERS + ")");
  rt_thread_tasks++;
  rt_thread_running++;
  for (let i = 0; i < rt_slots.length; i++) {
    const t = rt_slots[i];
    if (!t.free && t.ended && t.done) {
      t.free = true;
      rt_free_slots.push(i);
    }
  }
  const i = rt_free_slots.length > 0 ? (rt_free_slots.pop() as number) : rt_slots.length;
  if (i === rt_slots.length) rt_slots.push({ ended: false, done: false, free: false, gen: 0 });
  const t = rt_slots[i];
  t.ended = t.done = t.free = false;
  t.gen++;
  return t;
}
function rt_slot_handle(t: RtWorkerSlot): string {
  return "thread:" + rt_slots.indexOf(t) + "." + t.gen;
}
export function rt_set_exit_test(f: (e: unknown) => boolean): void {
  rt_is_exit = f;
}
export function rt_set_next_test(f: (e: unknown) => boolean): void {
  rt_is_next = f;
}
export class RtTask {
  result: Promise<{ ok: boolean; v: any }>;
  done = false;
  // When the result became available: a receive with a time-out that
  // waited past it still times out, as it would beside a real thread.
  doneAt = 0;
  thread: boolean;
  slot: RtWorkerSlot | null = null;
  // The handle's text, as a program prints or compares it.
  s = "";
  // The result has been received: later receives give the empty string.
  taken = false;
  // The carrier it was hatched on (thread stays true only while it holds a
  // worker's slot).
  carrier: string;
  // The body ended with an error (its exit code is then 1).
  failed = false;
  // That error came from a handle the hatcher gave it that it cannot use:
  // a Close that joins it raises it, as a receive would.
  owed: any = null;
  private settled = false;
  // Runs the body at once when it has not started yet: a Close that joins
  // the worker finds it ended, as a thread's join does.
  runNow: () => void = () => {};
  constructor(f: () => any, carrier: string, text = "") {
    this.thread = carrier === "thread";
    this.carrier = carrier;
    if (this.thread) {
      this.slot = rt_thread_slot_take();
      rt_thread_holders.add(this);
      this.s = rt_slot_handle(this.slot);
    } else this.s = text;
    const running = this.thread;
    let start: Promise<any>;
    if (carrier === "inline") {
      try {
        start = Promise.resolve(f());
      } catch (e) {
        start = Promise.reject(e);
      }
    } else {
      // The body runs once: on its turn, or at once when a Close comes
      // first, which then finds it ended unless it waits.
      let ran = false;
      let threw = false;
      let body: any = undefined;
      const run = (): void => {
        if (ran) return;
        ran = true;
        // A worker that a Close inside an actor's code runs at once prints
        // to the standard output, as its thread would, not to the actor's.
        const sink = rt_actor_sink;
        if (running) {
          rt_thread_body++;
          rt_actor_sink = null;
        }
        try {
          body = f();
        } catch (e) {
          threw = true;
          body = e;
        } finally {
          if (running) {
            rt_thread_body--;
            rt_actor_sink = sink;
          }
        }
      };
      this.runNow = () => {
        if (ran) return;
        run();
        if (threw || !(body instanceof Promise)) end(!threw, body);
      };
      start = Promise.resolve().then(() => {
        run();
        if (threw) throw body;
        return body;
      });
    }
    // An exit inside the task ends its call only: its result is unset.
    const end = (ok: boolean, v: any) => (ok || !rt_is_exit(v) ? settle(ok, v) : settle(true, ""));
    const settle = (ok: boolean, v: any) => {
      if (this.settled) return { ok, v };
      this.settled = true;
      this.done = true;
      this.failed = !ok;
      if (!ok && v instanceof RtError && (v as any).rtOwed === true) this.owed = v;
      this.doneAt = Date.now();
      if (running) rt_thread_running--;
      if (this.slot !== null) this.slot.ended = true;
      rt_stuck_check();
      if (!ok && this.thread) rt_thread_failed++;
      return { ok, v };
    };
    this.result = start.then(
      (v: any) => end(true, v),
      (e: any) => end(false, e),
    );
  }
  // The worker's slot is free again.
  release(): void {
    if (this.thread) {
      this.thread = false;
      rt_thread_tasks--;
      if (this.failed) rt_thread_failed--;
      rt_thread_holders.delete(this);
    }
    if (this.slot !== null) this.slot.done = true;
  }
}
export function rt_hatch(f: () => any, carrier: string): any {
  if (carrier === "coop") return rt_coop_spawn(f);
  if (carrier === "inline") return rt_inline_call(f, true);
  // A child's token is taken, as a child process would take it.
  if (carrier === "") {
    RT_COPROC.take();
    return rt_inline_call(f, false);
  }
  return new RtTask(f, carrier);
}
// hatch inline f(...): the call runs at once; each line it prints, then
// its result, are the messages its handle gives. A call that waits goes
// on as a task, printing where the program prints. A process hatch (no
// carrier) runs the same way on globals of its own: its child's standard
// output is its handle, so the lines it prints are the messages, and its
// result is none of them.
function rt_inline_call(f: () => any, withResult: boolean): any {
  const id = rt_take_id();
  const a: RtInlineActor = { run: null, out: [], closed: true, finished: true };
  let line = "";
  const outer = rt_actor_sink;
  rt_actor_sink = (s: string) => (line = rt_split_lines(line + s, (l) => a.out.push(l)));
  let r: any;
  try {
    r = f();
  } catch (e) {
    rt_actor_sink = outer;
    if (!rt_is_exit(e)) throw e;
    r = "";
  }
  rt_actor_sink = outer;
  if (r instanceof Promise) {
    for (const l of a.out) rt_out(l + "\n");
    if (line.length > 0) rt_out(line);
    return new RtTask(() => r, "inline", "inline:" + id);
  }
  if (line.length > 0) a.out.push(line);
  if (withResult) a.out.push(r);
  rt_inline_actors.set(id, a);
  return "inline:" + id;
}
export async function rt_tasks_settled(status: number): Promise<number> {
  // An actor still open at the end is closed, as the interpreter's shutdown
  // closes its workers: its END runs, and it is blocked only while a line it
  // printed waits to be taken.
  for (const a of rt_thread_actors.values()) {
    if (!a.slot) continue;
    rt_thread_actor_catch_up(a);
    if (!a.finished && a.failure === null) {
      a.closed = true;
      rt_thread_actor_finish(a);
    }
    if (!rt_thread_actor_held(a)) rt_thread_actor_release(a);
  }
  for (const t of rt_thread_holders) t.runNow();
  // The workers still waiting are joined, as the end of the run joins its
  // threads: a join waits as a receive of their results does, so receives
  // that nothing can end now answer as closed channels do. What they print
  // then follows the reports, which come after what the run printed.
  rt_flush();
  const reported = rt_recv_deadlock;
  const waiting: Promise<unknown>[] = [];
  for (const t of rt_thread_holders) if (!t.done) waiting.push(t.result);
  if (waiting.length > 0) {
    rt_stuck_waits++;
    rt_stuck_check();
    try {
      await Promise.all(waiting);
    } finally {
      rt_stuck_waits--;
    }
  }
  const blocked = rt_thread_tasks - rt_thread_failed;
  if (blocked > 0) {
    rt_write_err(
      "ombrix: deadlock: " + blocked + " hatchling(s) blocked on undelivered results (recv or Close their handles)\n",
    );
    status = 2;
  }
  if (!reported && rt_recv_deadlock) {
    rt_write_err(rt_recv_deadlock_report());
    status = 2;
  }
  return status;
}
// A function with inout parameters returns its result and their values.
export function rt_inout_result(r: any): any {
  return r instanceof Promise ? r.then((v: any) => v[0]) : r[0];
}
// A hatch of a name that is no function: as the interpreter's carriers
// take it, a child process fails naming it, a coop task sends the empty text, an inline task is finished
// with nothing queued, and a thread worker fails naming the function (the
// receive adds the carrier's report).
export function rt_hatch_ns(name: string, args: AwkVal[], carrier: string, isFn: boolean): any {
  if (carrier === "") return rt_failed_child(name);
  if (carrier === "coop") return rt_coop_spawn(() => "");
  if (carrier === "inline") {
    const id = rt_take_id();
    rt_inline_actors.set(id, { run: null, out: [], closed: true, finished: true });
    return "inline:" + id;
  }
  if (carrier === "thread")
    return new RtTask(() => {
      throw new RtError(
        "thread carrier: worker " + (isFn ? "function" : "namespace") + " '" + name + "' not found",
      );
    }, "thread");
  throw new RtError("dorrik: hatch " + name + " is not supported by --emit-ts");
}

// Hands each whole line of text to emit; returns the unfinished rest.
function rt_split_lines(text: string, emit: (line: string) => void): string {
  let from = 0;
  let nl: number;
  while ((nl = text.indexOf("\n", from)) >= 0) {
    emit(text.slice(from, nl));
    from = nl + 1;
  }
  return from === 0 ? text : text.slice(from);
}

function rt_ms_sleep(ms: number): Promise<void> {
  return new Promise<void>((res) => (globalThis as any).setTimeout(res, ms));
}

// ---- channels ---------------------------------------------------------------
// A queue read from `head`; waiters are woken by a send or a close.
type RtChan = { q: AwkVal[]; head: number; closed: boolean; waiters: (() => void)[] };
const rt_chans = new Map<number, RtChan>();
let rt_next_id = 0;
function rt_take_id(): number {
  if (rt_next_id === 0) rt_next_id = 1;
  return rt_next_id++;
}
function rt_chan_make(): number {
  const id = rt_take_id();
  rt_chans.set(id, { q: [], head: 0, closed: false, waiters: [] });
  return id;
}
function rt_chan_size(ch: RtChan): number {
  return ch.q.length - ch.head;
}
function rt_chan_push(ch: RtChan, v: AwkVal): void {
  ch.q.push(rt_share(v));
  rt_chan_wake(ch);
}
// A value for a channel that may be gone or closed: then it is dropped.
function rt_chan_offer(id: number, v: AwkVal): void {
  const ch = rt_chans.get(id);
  if (ch !== undefined && !ch.closed) rt_chan_push(ch, v);
}
function rt_chan_pop(ch: RtChan): AwkVal {
  const v = ch.q[ch.head];
  ch.q[ch.head++] = undefined;
  if (ch.head === ch.q.length) {
    ch.q.length = 0;
    ch.head = 0;
  } else if (ch.head > 1024 && ch.head * 2 > ch.q.length) {
    ch.q = ch.q.slice(ch.head);
    ch.head = 0;
  }
  return v;
}
function rt_chan_wake(ch: RtChan): void {
  const ws = ch.waiters;
  ch.waiters = [];
  for (const w of ws) w();
}

// A handle's kind and channel id: "coop", "fifo", "shm", or "" and -1,
// which no channel has, when the text names no channel of this run.
// Coprocesses live in the hosts with child processes (host_proc), which
// fill these in; a handle that is no task handle may be one's token.
let rt_own_token = 1;
export const RT_COPROC = {
  alive: (token: number): number => 0,
  code: (token: number): number => -1,
  kill: (token: number): AwkVal => 0,
  // Whether a line (or the end) of the child's output is there to read:
  // null when the token is no child's.
  readable: (token: number): boolean | null => null,
  // The next child's token (the hosts with child processes count their own).
  take: (): number => rt_own_token++,
  // Whether the token names a child not closed yet.
  live: (token: number): boolean => false,
  // The next line of the child's output without waiting: null while none is
  // there yet, false once its output has ended.
  line: (token: number): string | null | false => false,
  // Writes a line to the child's input: false when it takes none.
  send: (token: number, line: string): boolean => false,
  wait: (token: number): number => -1,
  close: (token: number): AwkVal => "",
};
// The token of a child not closed yet that a handle's text names, else 0:
// the channel built-ins reach the child through it, as through a channel.
function rt_coproc_token(h: AwkVal): number {
  if (h instanceof RtTask) return 0;
  const s = rt_str(h);
  if (!/^[0-9]{1,18}$/.test(s)) return 0;
  const t = Number(s);
  return RT_COPROC.live(t) ? t : 0;
}
// A receive from a child: its next output line, decoded. At the end of its
// output a child that failed makes the receive fail, so a crash never reads
// as an empty message. With a time-out (ms >= 0) a half-written line stays
// for the next receive.
async function rt_coproc_recv(t: number, ms: number): Promise<AwkVal> {
  const deadline = ms < 0 ? Infinity : Date.now() + ms;
  for (let pause = 1; ; pause = Math.min(pause * 2, 20)) {
    const line = RT_COPROC.line(t);
    if (typeof line === "string") return rt_chan_decode(line);
    if (line === false) break;
    const now = Date.now();
    if (now >= deadline) return "";
    // Under the coroutines the other tasks take their turns meanwhile.
    if (rt_co.active && !rt_co_others_stuck()) {
      if (!(await rt_co_wait_turn([]))) return "";
    } else await rt_ms_sleep(Math.min(pause, deadline - now));
  }
  const code = RT_COPROC.wait(t);
  if (code > 0) throw new RtError("recv: task " + t + " ended with status " + code + " before sending a value");
  return "";
}

// A process hatch of a name that is no function: its child starts, says so
// on standard error and ends with status 2 before it sends anything, as a
// hatched ombrix does. It counts as running until a wait on it (a receive,
// a Close) or the few milliseconds such a child lives.
type RtFailedChild = { born: number; joined: boolean; closed: boolean; code: number };
const rt_failed_children = new Map<number, RtFailedChild>();
const RT_FAILED_CHILD_MS = 10;
function rt_failed_child(name: string): number {
  const token = RT_COPROC.take();
  rt_err("ombrix: hatch: no function '" + name + "'\n");
  rt_failed_children.set(token, { born: Date.now(), joined: false, closed: false, code: 2 });
  return token;
}
function rt_failed_child_of(h: AwkVal): [number, RtFailedChild | undefined] {
  if (rt_failed_children.size === 0 || h instanceof RtTask) return [0, undefined];
  const s = rt_str(h);
  if (!/^[0-9]+$/.test(s)) return [0, undefined];
  const t = Number(s);
  return [t, rt_failed_children.get(t)];
}
function rt_failed_child_ended(c: RtFailedChild): boolean {
  if (!c.joined && Date.now() - c.born >= RT_FAILED_CHILD_MS) c.joined = true;
  return c.joined;
}
function rt_failed_child_recv(t: number, c: RtFailedChild): never {
  c.joined = true;
  throw new RtError("recv: task " + t + " ended with status 2 before sending a value");
}
// Whether a text names a channel file that no channel of this run stands
// for: a FIFO, or after "shm:" a ring file. The hosts with a file system
// fill it in. A receive from a text that names nothing finds a closed
// channel, as the interpreter's does.
export const RT_CHAN_FILE = {
  names: (text: string): boolean => false,
};
function rt_recv_unknown(op: string, h: AwkVal): AwkVal {
  const s = rt_str(h);
  if (rt_coproc_readable(h) === null && !RT_CHAN_FILE.names(s)) return "";
  throw new RtError("dorrik: " + op + " of " + s + " is not supported by --emit-ts");
}
function rt_handle(h: AwkVal): [string, number] {
  const s = rt_str(h);
  const colon = s.indexOf(":");
  if (colon < 0) return ["", -1];
  const kind = s.slice(0, colon);
  if (kind !== "coop" && kind !== "fifo" && kind !== "shm" && kind !== "thread" && kind !== "inline") return ["", -1];
  const digits = s.slice(colon + 1);
  if (!/^[0-9]+$/.test(digits)) return ["", -1];
  return [kind, Number(digits)];
}

// ---- the coroutine scheduler -------------------------------------------------
type RtCoro = { start: (() => void) | null; wake: (() => void) | null };
type RtCoopTask = { inId: number; outId: number; finished: boolean; exitCode: number; handleClosed: boolean };
const rt_co = {
  active: false,
  shutdown: false,
  deadlock: false,
  live: 0,
  blocked: 0,
  // Channels the blocked tasks wait on (-1: a wait for a turn only).
  waitingOn: [] as number[],
  list: [] as RtCoro[],
  cur: null as RtCoro | null,
  allDone: null as (() => void) | null,
  fatal: undefined as unknown,
  // The first task that failed, reported once every task has ended.
  crash: undefined as string | undefined,
};
// Task handles by their output channel, and where a send to one goes.
const rt_coop_tasks = new Map<number, RtCoopTask>();
const rt_actor_input = new Map<number, number>();

// The turn goes from `from` to the next coroutine: after one that ended,
// the one before it; else the one after it, the first after the last.
function rt_co_pass(from: RtCoro, finished: boolean): void {
  const list = rt_co.list;
  const i = list.indexOf(from);
  let next: RtCoro | undefined;
  if (finished) {
    list.splice(i, 1);
    next = i > 0 ? list[i - 1] : list[0];
  } else next = i + 1 < list.length ? list[i + 1] : list[0];
  if (next === undefined) {
    rt_co.cur = null;
    const done = rt_co.allDone;
    rt_co.allDone = null;
    if (done) done();
    return;
  }
  rt_co.cur = next;
  const start = next.start;
  if (start !== null) {
    next.start = null;
    start();
    return;
  }
  const wake = next.wake;
  next.wake = null;
  if (wake) wake();
}

async function rt_co_suspend(): Promise<void> {
  const me = rt_co.cur as RtCoro;
  // Only thread tasks can change anything: they get the host's time.
  if (rt_co.blocked >= rt_co.live && rt_thread_running > 0) await rt_ms_sleep(1);
  const turn = new Promise<void>((res) => (me.wake = res));
  rt_co_pass(me, false);
  await turn;
}

// Some waiter can go on: a channel it waits on holds a value or is closed.
function rt_co_waiter_can_go_on(): boolean {
  for (const id of rt_co.waitingOn) {
    if (id < 0) continue;
    const ch = rt_chans.get(id);
    if (ch === undefined || ch.closed || rt_chan_size(ch) > 0) return true;
  }
  return false;
}

// One step of a wait: false once the run winds down, or when every task
// waits and none can go on (a deadlock, reported at the end of the run).
async function rt_co_wait_step(): Promise<boolean> {
  if (rt_co.fatal !== undefined) throw rt_co.fatal;
  if (rt_co.shutdown) return false;
  if (rt_co.blocked < rt_co.live || rt_co_waiter_can_go_on() || rt_thread_running > 0) {
    await rt_co_suspend();
    if (rt_co.fatal !== undefined) throw rt_co.fatal;
    return true;
  }
  rt_co.deadlock = true;
  rt_co.shutdown = true;
  return false;
}

function rt_co_unwait(id: number): void {
  const w = rt_co.waitingOn;
  for (let i = w.length - 1; i >= 0; i--)
    if (w[i] === id) {
      w.splice(i, 1);
      return;
    }
}

// A wait for one turn, counted as blocked on the given channels.
async function rt_co_wait_turn(ids: number[]): Promise<boolean> {
  if (!rt_co.active || rt_co.shutdown) return false;
  rt_co.blocked++;
  rt_co.waitingOn.push(-1, ...ids);
  try {
    await rt_co_wait_step();
  } finally {
    rt_co.blocked--;
    rt_co_unwait(-1);
    for (const id of ids) rt_co_unwait(id);
  }
  return !rt_co.shutdown;
}

// A wait for one turn in a receive from the thread actor with handle id:
// counted as unable to run while that actor cannot answer.
async function rt_co_wait_turn_on_thread(id: number): Promise<boolean> {
  if (!rt_co.active || rt_co.shutdown) return false;
  const wid = -2 - id;
  rt_co.blocked++;
  rt_co.waitingOn.push(wid);
  try {
    await rt_co_wait_step();
  } finally {
    rt_co.blocked--;
    rt_co_unwait(wid);
  }
  return !rt_co.shutdown;
}

function rt_coop_evict(id: number): void {
  const ch = rt_chans.get(id);
  if (ch !== undefined && ch.closed && rt_chan_size(ch) === 0) {
    rt_chans.delete(id);
    const t = rt_coop_tasks.get(id);
    if (t !== undefined && t.finished && t.handleClosed) rt_coop_tasks.delete(id);
  }
}
function rt_coop_close(id: number, discard: boolean): void {
  const ch = rt_chans.get(id);
  if (ch === undefined) return;
  ch.closed = true;
  if (discard) {
    ch.q.length = 0;
    ch.head = 0;
  }
  rt_chan_wake(ch);
  rt_coop_evict(id);
}

// The value and whether the channel was closed (or unknown) instead.
async function rt_coop_recv(id: number): Promise<[boolean, AwkVal]> {
  let ch = rt_chans.get(id);
  if (ch === undefined) return [true, ""];
  if (rt_chan_size(ch) === 0) {
    rt_co.blocked++;
    rt_co.waitingOn.push(id);
    try {
      for (;;) {
        const go = await rt_co_wait_step();
        ch = rt_chans.get(id);
        if (ch !== undefined && rt_chan_size(ch) > 0) break;
        if (ch === undefined || ch.closed || !go || rt_co.shutdown) {
          rt_coop_evict(id);
          return [true, ""];
        }
      }
    } finally {
      rt_co.blocked--;
      rt_co_unwait(id);
    }
  }
  const v = rt_chan_pop(ch);
  rt_coop_evict(id);
  return [false, v];
}

function rt_coop_end_task(t: RtCoopTask): void {
  t.finished = true;
  rt_coop_close(t.inId, true);
  rt_actor_input.delete(t.outId);
  rt_coop_close(t.outId, false);
  rt_co.live--;
}

// hatch coop f(...): the task's handle is its output channel, where its
// result goes; sends to the handle go to its input.
function rt_coop_spawn(f: () => any): string {
  return rt_coop_spawn_body(async (t: RtCoopTask) => {
    rt_chan_offer(t.outId, rt_chan_pass(await f()));
  });
}
function rt_coop_spawn_body(body: (t: RtCoopTask) => Promise<void>): string {
  if (!rt_co.active) throw new RtError("hatch coop: the coroutine scheduler is not running");
  const inId = rt_chan_make();
  const outId = rt_chan_make();
  rt_take_id();
  const t: RtCoopTask = { inId, outId, finished: false, exitCode: 0, handleClosed: false };
  rt_coop_tasks.set(outId, t);
  rt_actor_input.set(outId, inId);
  rt_co.live++;
  const co: RtCoro = { start: null, wake: null };
  co.start = () => {
    const run = async () => {
      try {
        // A task that had not begun when the run ended does not begin.
        if (rt_co.fatal !== undefined) throw rt_co.fatal;
        await body(t);
      } catch (e) {
        // An exit ends the task with no result; any other failure ends it
        // with status 1, and a receive of its result gets the empty text.
        if (rt_is_exit(e)) rt_chan_offer(outId, "");
        else if (rt_is_hatch_deadlock(e) || rt_is_carrier_failure(e)) {
          // Met in a task's receive, the deadlock ends the whole run, and so
          // does a failure of the thread carrier (a worker's error).
          rt_co.fatal = e;
          rt_co.shutdown = true;
        } else if (e instanceof RangeError && /call stack/i.test(e.message)) {
          // A runaway recursion ends the whole run, as on the run's own code;
          // where the host cannot end it here, the others wind down and the
          // run's code fails with it when it ends.
          rt_write_err(rt_error_text(e));
          try {
            rt_exit(2);
          } catch (x) {
            rt_co.fatal = x;
            rt_co.shutdown = true;
          }
        } else {
          t.exitCode = 1;
          if (rt_co.crash === undefined) {
            // A next or nextfile has no rule of the task's to end.
            const msg = rt_is_next(e)
              ? "a next or nextfile left the hatched code"
              : e instanceof Error
                ? e.message
                : String(e);
            rt_co.crash = "coop carrier: worker failed: " + (msg === "" ? "worker execution failed" : msg);
          }
        }
      }
      rt_coop_end_task(t);
      rt_co_pass(co, true);
    };
    void run();
  };
  rt_co.list.push(co);
  return "coop:" + outId;
}

// The deadlock ends the whole run: under the coroutines no task may run on
// after it, so every wait ends in it too.
function rt_hatch_deadlock(waits: string): RtError {
  const e = new RtError("deadlock: every thread is blocked on a hatch handle: " + waits);
  if (rt_co.active) {
    rt_co.fatal = e;
    rt_co.shutdown = true;
  }
  return e;
}
function rt_is_carrier_failure(e: unknown): boolean {
  if (!(e instanceof RtError)) return false;
  const m = e.message.startsWith("ombrix: ") ? e.message.slice(8) : e.message;
  return m.startsWith("thread carrier:");
}
function rt_is_hatch_deadlock(e: unknown): boolean {
  return e instanceof RtError && e.message.startsWith("deadlock: every thread is blocked on a hatch handle: ");
}

// The report of a receive or select that could never complete: the coop
// deadlock's in a run whose code ran as a coroutine, else the threads'.
const RT_COOP_DEADLOCK = "ombrix: coop deadlock - every hatched worker is blocked on recv and no one can send\n";
let rt_co_ran = false;
function rt_recv_deadlock_report(): string {
  return rt_co_ran ? RT_COOP_DEADLOCK : "ombrix: deadlock - every thread is blocked on recv or select and no one can send\n";
}

// The end of a run in which a channel receive could never complete: the
// deadlock report after the output, status 2.
export function rt_recv_deadlock_end(status: number): number {
  if (!rt_recv_deadlock) return status;
  rt_flush();
  rt_write_err(rt_recv_deadlock_report());
  return 2;
}

// The run's own code is the first coroutine.
export function rt_coop_start(): void {
  rt_co_ran = true;
  rt_co.active = true;
  rt_co.live = 1;
  const main: RtCoro = { start: null, wake: null };
  rt_co.list.push(main);
  rt_co.cur = main;
}
// The run's code has ended: the other tasks run to their ends (a wait of
// theirs now ends at once), then the first failed task or a deadlock is
// reported with status 2. A failure of the thread carrier that ended the
// run's code ends theirs too.
export async function rt_coop_finish(status: number, reportDeadlock: boolean, failure?: unknown): Promise<number> {
  if (rt_co.fatal === undefined && (rt_is_carrier_failure(failure) || rt_is_hatch_deadlock(failure))) rt_co.fatal = failure;
  rt_co.shutdown = true;
  rt_co.live--;
  const done = new Promise<void>((res) => (rt_co.allDone = res));
  rt_co_pass(rt_co.cur as RtCoro, true);
  await done;
  rt_co.active = false;
  if (rt_co.fatal !== undefined) throw rt_co.fatal;
  // A failure of the run's own code goes on in its place.
  if (rt_co.crash !== undefined && reportDeadlock) throw new RtError(rt_co.crash);
  if (rt_co.deadlock && reportDeadlock) {
    rt_flush();
    rt_write_err(RT_COOP_DEADLOCK);
    return 2;
  }
  return status;
}

// ---- the channel and task built-ins -------------------------------------------
export function rt_channel(kind: AwkVal): string {
  const id = rt_chan_make();
  if (rt_co.active) return "coop:" + id;
  const k = rt_str(kind);
  return (k === "shm" || k === "shmfile" ? "shm:" : "fifo:") + id;
}

export function rt_send(h: AwkVal, v: AwkVal): AwkVal {
  rt_coop_foreign("send", h);
  const [child, fc] = rt_failed_child_of(h);
  if (fc !== undefined) {
    if (fc.closed) throw new RtError("send: channel '" + child + "' refused the message");
    fc.joined = true;
    throw new RtError("send: task " + child + " no longer takes input");
  }
  const [kind, id] = rt_handle(h);
  if (rt_actor_send(kind, id, v)) return "";
  const token = kind === "" ? rt_coproc_token(h) : 0;
  if (token > 0) {
    if (!RT_COPROC.send(token, rt_chan_encode(v))) throw new RtError("send: task " + token + " no longer takes input");
    return "";
  }
  if (kind === "coop") {
    // A task's input is an actor's mailbox: its records are the messages'
    // texts.
    const inId = rt_actor_input.get(id);
    if (inId !== undefined) rt_chan_offer(inId, rt_chan_encode(v));
    else rt_chan_offer(id, rt_chan_pass(v));
    return "";
  }
  const ch = rt_chans.get(id);
  if (ch === undefined || ch.closed) throw new RtError("send: channel '" + rt_str(h) + "' refused the message");
  const m = rt_chan_pass(v);
  // A FIFO carries lines: a text holding line feeds arrives as one message
  // per line.
  if (kind === "fifo" && typeof m === "string" && m.includes("\n")) {
    for (const line of m.split("\n")) rt_chan_push(ch, line);
  } else rt_chan_push(ch, m);
  return "";
}

// A fifo or shm channel: only another task of the run sends to it.
function rt_task_chan(h: AwkVal): boolean {
  const kind = rt_handle(h)[0];
  return kind === "fifo" || kind === "shm";
}

async function rt_mem_recv(h: AwkVal, ch: RtChan, ms: number, onClosed?: () => void): Promise<AwkVal> {
  const deadline = Date.now() + ms;
  const taskChan = rt_task_chan(h);
  while (rt_chan_size(ch) === 0 && !ch.closed) {
    // Only a running thread task can still send: without one the wait
    // would never end, and the host would leave it unfinished. A channel's
    // receive then answers as a closed one, and the run ends as a deadlock.
    if (ms < 0 && rt_thread_running === 0) {
      if (taskChan) {
        rt_recv_deadlock = true;
        return "";
      }
      throw new RtError("deadlock: recv on " + rt_str(h) + " waits for a message no running task can send");
    }
    if (ms < 0 && taskChan) {
      const r: RtStuckRecv = { broken: false, wake: () => {} };
      await new Promise<void>((res) => {
        ch.waiters.push(res);
        r.wake = res;
        rt_stuck_recvs.add(r);
        rt_stuck_waits++;
        rt_stuck_check();
      });
      rt_stuck_recvs.delete(r);
      rt_stuck_waits--;
      if (r.broken) {
        rt_recv_deadlock = true;
        return "";
      }
    } else if (ms < 0) await new Promise<void>((res) => ch.waiters.push(res));
    else {
      const left = deadline - Date.now();
      if (left <= 0) return "";
      let timer: any = null;
      await new Promise<void>((res) => {
        ch.waiters.push(res);
        timer = (globalThis as any).setTimeout(res, left);
      });
      (globalThis as any).clearTimeout(timer);
    }
  }
  if (rt_chan_size(ch) > 0) return rt_chan_pop(ch);
  if (ch.closed && onClosed !== undefined) onClosed();
  return "";
}

// What a receive from a failed thread worker raises: the carrier's report
// of the worker's error, naming the program once, reported after the output
// printed before it (as an I/O failure of the receive).
function rt_worker_failure(h: RtTask, e: any): any {
  return h.carrier === "thread" ? rt_carrier_failure(e) : e;
}
function rt_carrier_failure(e: any): any {
  // No rule of the worker's is there for it to end: the worker fails.
  if (rt_is_next(e)) e = new RtError("a next or nextfile left the hatched code");
  if (!(e instanceof RtError) || e instanceof RtExit) return e;
  const m = e.message.startsWith("ombrix: ") ? e.message.slice(8) : e.message;
  return new RtValueError("ombrix: thread carrier: worker failed: " + (m === "" ? "worker execution failed" : m));
}
export async function rt_recv(h: any): Promise<AwkVal> {
  rt_coop_foreign("recv", h);
  const [child, fc] = rt_failed_child_of(h);
  if (fc !== undefined) rt_failed_child_recv(child, fc);
  if (h instanceof RtTask) {
    const waits = h.thread && !h.done;
    if (waits) {
      rt_stuck_waits++;
      rt_stuck_check();
    }
    let r: { ok: boolean; v: any };
    try {
      r = await h.result;
    } finally {
      if (waits) rt_stuck_waits--;
    }
    h.release();
    if (!r.ok) throw rt_worker_failure(h, r.v);
    if (h.taken) return "";
    h.taken = true;
    // A thread worker's result crosses the carrier as a message.
    return h.carrier === "thread" ? rt_chan_pass(r.v) : r.v;
  }
  const [kind, id] = rt_handle(h);
  if (kind === "coop") return (await rt_coop_recv(id))[1];
  const token = kind === "" ? rt_coproc_token(h) : 0;
  if (token > 0) return rt_coproc_recv(token, -1);
  if (kind === "inline") {
    const a = rt_inline_actors.get(id);
    return a !== undefined && a.out.length > 0 ? (a.out.shift() as AwkVal) : "";
  }
  if (kind === "thread" && !rt_chans.has(id)) return "";
  const ch = rt_chans.get(id);
  if (ch === undefined) return rt_recv_unknown("recv", h);
  const a = kind === "thread" ? rt_thread_actors.get(id) : undefined;
  if (a === undefined) return rt_mem_recv(h, ch, -1);
  if (!a.finished) rt_thread_actor_catch_up(a);
  // Under the coroutines the other tasks take their turns while the actor
  // has nothing to hand over, as they do beside a worker thread; one of
  // them may send it the message it waits for.
  while (rt_co.active && !rt_co_others_stuck() && !rt_thread_actor_held(a) && !a.closed && !a.finished) {
    if (!(await rt_co_wait_turn_on_thread(id))) break;
    rt_thread_actor_catch_up(a);
  }
  if (a.failure !== null && rt_chan_size(ch) === 0) throw a.failure;
  if (!rt_thread_actor_held(a) && !a.closed && !a.finished && rt_thread_actor_alone())
    rt_thread_actors_recv_deadlock(a);
  let ended = false;
  const v = await rt_mem_recv(h, ch, -1, () => (ended = true));
  if (ended && a.failure !== null) throw a.failure;
  if (!ended) a.taken = true;
  rt_thread_actor_failed_end(a);
  a.worker.done = true;
  rt_thread_actor_pump(a);
  return v;
}

export async function rt_recv_timeout(h: any, msVal: number): Promise<AwkVal> {
  rt_coop_foreign("recv_timeout", h);
  const [child, fc] = rt_failed_child_of(h);
  if (fc !== undefined) rt_failed_child_recv(child, fc);
  const ms = Math.trunc(msVal);
  if (ms < 0) return rt_recv(h);
  const deadline = Date.now() + ms;
  if (h instanceof RtTask) {
    if (!h.done) {
      let timer: any = null;
      await Promise.race([
        h.result,
        new Promise<void>((res) => (timer = (globalThis as any).setTimeout(res, ms))),
      ]);
      (globalThis as any).clearTimeout(timer);
    }
    if (h.done && h.doneAt <= deadline) return rt_recv(h);
    return "";
  }
  const [kind, id] = rt_handle(h);
  if (kind === "inline") return rt_recv(h);
  const token = kind === "" ? rt_coproc_token(h) : 0;
  if (token > 0) return rt_coproc_recv(token, ms);
  if (kind === "coop") {
    for (;;) {
      const ch = rt_chans.get(id);
      if (ch !== undefined && rt_chan_size(ch) > 0) {
        const v = rt_chan_pop(ch);
        rt_coop_evict(id);
        return v;
      }
      if (ch === undefined || ch.closed || Date.now() >= deadline || !(await rt_co_wait_turn([]))) return "";
    }
  }
  const ch = rt_chans.get(id);
  if (ch === undefined) return rt_recv_unknown("recv_timeout", h);
  return rt_mem_recv(h, ch, ms);
}

// A receive would not wait: a value is there, or the channel is closed.
export function rt_can_recv(h: any): boolean {
  if (h instanceof RtTask) return h.done;
  rt_coop_foreign("CanRecv", h);
  if (rt_failed_child_of(h)[1] !== undefined) return true;
  const [kind, id] = rt_handle(h);
  // An inline actor's receive never waits.
  if (kind === "inline") return true;
  // A child's output has a line or has ended; a text that names nothing of
  // this run reads as a channel that is not there, which a receive finds
  // closed.
  if (kind === "") return rt_coproc_readable(h) !== false;
  const ch = rt_chans.get(id);
  // A handle that names no channel of this run receives at once, closed.
  if (ch === undefined) return true;
  return ch.closed || rt_chan_size(ch) > 0;
}
// Whether a child's output has a line or has ended: null when the handle
// is no child's token.
function rt_coproc_readable(h: AwkVal): boolean | null {
  const s = rt_str(h);
  return /^[0-9]{1,18}$/.test(s) ? RT_COPROC.readable(Number(s)) : null;
}
// A task that may still make a receive from its handle ready, beside the
// thread tasks: an inline task that waits, or a child still writing.
function rt_select_may_go_on(h: AwkVal): boolean {
  if (h instanceof RtTask) return !h.done;
  return rt_handle(h)[0] === "" && rt_coproc_readable(h) === false;
}
export function rt_can_send(h: any): boolean {
  if (h instanceof RtTask) return false;
  rt_coop_foreign("CanSend", h);
  const fc = rt_failed_child_of(h)[1];
  if (fc !== undefined) return !fc.closed;
  const [kind, id] = rt_handle(h);
  if (kind === "inline") {
    const a = rt_inline_actors.get(id);
    return a !== undefined && !a.finished && !a.closed;
  }
  if (kind === "thread") {
    const a = rt_thread_actors.get(id);
    return a !== undefined && !a.closed;
  }
  if (kind === "" && rt_coproc_token(h) > 0) return true;
  const ch = rt_chans.get(kind === "coop" ? (rt_actor_input.get(id) ?? id) : id);
  return ch !== undefined && !ch.closed;
}
// An inline task's capacity is -1; a thread's Close gives 1.
export function rt_capacity(h: any): number {
  if (h instanceof RtTask) return h.carrier === "inline" ? -1 : 0;
  const fc = rt_failed_child_of(h)[1];
  if (fc !== undefined) return fc.closed ? 0 : -1;
  const kind = rt_handle(h)[0];
  if (kind === "" && rt_coproc_token(h) > 0) return -1;
  return kind === "coop" || kind === "inline" ? -1 : kind === "shm" ? 65536 : 0;
}

// Whether Close(h) joins a thread worker that has not ended: the join then
// waits for its end (rt_task_join), so what the worker does after a wait
// comes before what follows the Close.
export function rt_close_joins(h: any): boolean {
  if (!(h instanceof RtTask) || h.carrier !== "thread") return false;
  if (!h.taken) h.runNow();
  return h.thread && !h.done;
}
export async function rt_task_join(h: RtTask): Promise<AwkVal> {
  rt_stuck_waits++;
  rt_stuck_check();
  try {
    await h.result;
  } finally {
    rt_stuck_waits--;
  }
  h.release();
  if (h.owed !== null && !h.taken) throw rt_worker_failure(h, h.owed);
  return 1;
}
export function rt_task_close(h: any): AwkVal {
  rt_coop_foreign("Close", h);
  if (h instanceof RtTask) {
    // A thread worker whose result nobody took is joined: it runs to its end.
    const joins = h.carrier === "thread" && !h.taken;
    if (joins) h.runNow();
    // A join of a worker still waiting waits as a receive of its result does.
    if (h.thread && !h.done) {
      rt_stuck_waits++;
      rt_stuck_check();
      rt_stuck_waits--;
    }
    h.release();
    if (joins && h.owed !== null) throw rt_worker_failure(h, h.owed);
    return h.carrier === "thread" ? 1 : "";
  }
  const fc = rt_failed_child_of(h)[1];
  if (fc !== undefined) {
    fc.joined = fc.closed = true;
    return "";
  }
  const [kind, id] = rt_handle(h);
  if (rt_actor_close(kind, id)) return kind === "thread" ? 1 : "";
  const token = kind === "" ? rt_coproc_token(h) : 0;
  if (token > 0) return RT_COPROC.close(token);
  if (kind === "coop") {
    const t = rt_coop_tasks.get(id);
    if (t !== undefined) t.handleClosed = true;
    const inId = rt_actor_input.get(id);
    if (inId !== undefined) {
      rt_coop_close(inId, false);
      rt_coop_close(id, true);
    } else rt_coop_close(id, t !== undefined);
    return "";
  }
  const ch = rt_chans.get(id);
  if (ch !== undefined) {
    ch.closed = true;
    rt_chan_wake(ch);
  }
  return "";
}

// Asking after or stopping anything but a coop, thread or inline task goes to
// the process side (a child process or channel, as the interpreter routes it),
// which a scope without the proc grant may not reach.
function rt_proc_ask(kind: string, procDenied: boolean): void {
  if (procDenied && (kind === "" || kind === "fifo" || kind === "shm")) rt_capability_denied("proc");
}

export function rt_is_alive(h: any, procDenied = false): number {
  if (h instanceof RtTask) return h.done ? 0 : 1;
  const fc = rt_failed_child_of(h)[1];
  if (fc !== undefined) return rt_failed_child_ended(fc) ? 0 : 1;
  const [kind, id] = rt_handle(h);
  rt_proc_ask(kind, procDenied);
  if (kind === "inline") {
    // An actor that ran `exit` is closed but alive until killed.
    const a = rt_inline_actors.get(id);
    return a !== undefined && !a.finished ? 1 : 0;
  }
  if (kind === "thread") {
    const a = rt_thread_actors.get(id);
    return a !== undefined && !a.finished ? 1 : 0;
  }
  if (kind === "") return RT_COPROC.alive(rt_num(h));
  if (kind !== "coop") return 0;
  const t = rt_coop_tasks.get(id);
  return t !== undefined && !t.finished ? 1 : 0;
}

// The handles Select looks at: one list argument stands for its elements.
export function rt_select_handles(args: AwkVal[]): AwkVal[] {
  if (args.length === 1 && args[0] instanceof RtColl) return (args[0] as RtColl).items.slice();
  return args;
}
// Select(handles): the 1-based position of the first that a receive would
// not wait on, waiting until there is one; 0 for none, or once the
// coroutines wind down.
export async function rt_select_ready(hs: AwkVal[]): Promise<number> {
  if (hs.length === 0) return 0;
  for (;;) {
    for (let i = 0; i < hs.length; i++) if (rt_can_recv(hs[i])) return i + 1;
    if (!(await rt_select_wait(hs))) return 0;
  }
}
// A select with no guard ready waits: a turn under the coroutines (counted
// as blocked on the coop channels it polls), a short sleep otherwise.
export async function rt_select_wait(hs: AwkVal[]): Promise<boolean> {
  if (rt_co.active) {
    const ids: number[] = [];
    for (const h of hs) {
      const [kind, id] = rt_handle(h);
      if (kind === "coop") ids.push(id);
    }
    return rt_co_wait_turn(ids);
  }
  // Only a running task can make a guard ready: without one the wait would
  // never end, and it ends as a receive from a channel nothing can send to
  // does: as a deadlock, reported at the end of the run.
  if (rt_thread_running === 0 && !hs.some(rt_select_may_go_on)) {
    rt_recv_deadlock = true;
    return false;
  }
  // Over thread tasks' results and channels alone, only another thread task
  // can make a guard ready: the wait counts as theirs do, so that a worker's
  // receive no one can end is ended (and its result then makes the select
  // ready) instead of waiting for ever.
  const stuck = hs.every((h) => (h instanceof RtTask ? h.thread && !h.done : rt_task_chan(h)));
  if (stuck) {
    rt_stuck_waits++;
    rt_stuck_check();
  }
  try {
    await rt_ms_sleep(5);
  } finally {
    if (stuck) rt_stuck_waits--;
  }
  return true;
}

// ---- actors -------------------------------------------------------------------
// A hatched actor namespace: its HATCH and BEGIN code, then each message
// as a record, then its END code, with globals and a record of its own;
// each line it prints is a message to whoever holds its handle.
type RtActorParts = { begin: () => void; record: () => boolean; end: () => void };
class RtActorRun {
  parts: RtActorParts;
  rec: any = Object.assign({}, new RtRecord());
  // Its special variables, fresh when it is hatched.
  rt: typeof RT = rt_fresh_specials();
  line = "";
  emit: (line: string) => void;
  constructor(parts: RtActorParts, emit: (line: string) => void) {
    this.parts = parts;
    this.emit = emit;
  }
  run<T>(f: () => T): T {
    const saved = Object.assign({}, RT_REC);
    const savedRt = Object.assign({}, RT);
    Object.assign(RT_REC, this.rec);
    Object.assign(RT, this.rt);
    const outer = rt_actor_sink;
    rt_actor_sink = (s: string) => (this.line = rt_split_lines(this.line + s, this.emit));
    try {
      return f();
    } finally {
      rt_actor_sink = outer;
      this.rec = Object.assign({}, RT_REC);
      Object.assign(RT_REC, saved);
      this.rt = Object.assign({}, RT);
      Object.assign(RT, savedRt);
    }
  }
  begin(): void {
    this.run(this.parts.begin);
  }
  // False once the actor ran exit.
  deliver(v: AwkVal): boolean {
    const text = rt_str(v);
    return this.run(() => {
      rt_split_record(text);
      return this.parts.record();
    });
  }
  end(): void {
    this.run(this.parts.end);
    this.flushRest();
  }
  flushRest(): void {
    if (this.line.length === 0) return;
    const l = this.line;
    this.line = "";
    this.emit(l);
  }
}

type RtInlineActor = { run: RtActorRun | null; out: AwkVal[]; closed: boolean; finished: boolean };
const rt_inline_actors = new Map<number, RtInlineActor>();
type RtThreadActor = {
  run: RtActorRun;
  outId: number;
  input: AwkVal[];
  closed: boolean;
  finished: boolean;
  busy: boolean;
  slot: boolean;
  begun: boolean;
  worker: RtWorkerSlot;
  // Its code failed: the carrier's report, which a receive (once the lines
  // it sent are taken) or a send raises.
  failure: any;
  // A rule ran exit: what it was sent after is never taken.
  stopped: boolean;
  // The hatcher took a line from it: a Close no longer drops its output.
  taken: boolean;
};
const rt_thread_actors = new Map<number, RtThreadActor>();

// Whether the actor waits at a print: a line it sent is not taken yet.
function rt_thread_actor_held(a: RtThreadActor): boolean {
  const out = rt_chans.get(a.outId);
  return out !== undefined && rt_chan_size(out) > 0;
}
// Runs the actor's BEGIN and then its input, one message at a time. A
// send is taken only while nothing the actor printed waits (a worker waits
// at each print until its line is taken), so this runs no further than a
// worker thread could.
function rt_thread_actor_catch_up(a: RtThreadActor): void {
  rt_thread_actor_failed_end(a);
  try {
    if (!a.begun) {
      a.begun = true;
      a.run.begin();
    }
    // A message sent before a Close was taken by the worker already: it
    // still runs.
    while (a.input.length > 0 && !a.stopped) {
      if (!a.run.deliver(a.input.shift())) a.stopped = a.closed = true;
    }
  } catch (e) {
    const f = rt_carrier_failure(e);
    if (f === e) throw e;
    rt_thread_actor_fail(a, f);
  }
}
// Its worker fails, END not run: its last partial line still goes out. A
// worker waits at each print until its line is taken, so it ends with the
// failure only once the lines it printed before are taken.
function rt_thread_actor_fail(a: RtThreadActor, f: any): void {
  a.failure = f;
  a.input.length = 0;
  a.closed = true;
  a.run.flushRest();
  rt_thread_actor_failed_end(a);
}
function rt_thread_actor_failed_end(a: RtThreadActor): void {
  if (a.failure === null || a.finished || rt_thread_actor_held(a)) return;
  a.finished = true;
  a.worker.ended = true;
  rt_thread_running--;
  const out = rt_chans.get(a.outId);
  if (out !== undefined) {
    out.closed = true;
    rt_chan_wake(out);
  }
  rt_stuck_check();
}
// A hand-off with an actor that no other running task could complete.
function rt_thread_actor_deadlock(a: RtThreadActor, waits: string, own: string): never {
  rt_flush();
  const h = rt_slot_handle(a.worker);
  throw rt_hatch_deadlock(
    "the main program waits in " + waits + " " + h + "; " + h + own,
  );
}
// A receive from an actor no running task can make answer. Under the
// coroutines other tasks may wait on actors too: the report names the
// lowest slot waited on and every idle actor, as the carrier does.
function rt_thread_actors_recv_deadlock(a: RtThreadActor): never {
  if (!rt_co.active || rt_thread_running === 1) rt_thread_actor_deadlock(a, "recv from", " waits for a message");
  rt_flush();
  const slot = (t: RtThreadActor) => rt_slots.indexOf(t.worker);
  let target = a;
  for (const id of rt_co.waitingOn) {
    const b = id < -1 ? rt_thread_actors.get(-2 - id) : undefined;
    if (b !== undefined && slot(b) < slot(target)) target = b;
  }
  const idle = [...rt_thread_actors.values()].filter(rt_thread_actor_idle).sort((x, y) => slot(x) - slot(y));
  throw rt_hatch_deadlock(
    "the main program waits in recv from " +
      rt_slot_handle(target.worker) +
      idle.map((t) => "; " + rt_slot_handle(t.worker) + " waits for a message").join(""),
  );
}
// It has taken all it was sent and offers nothing: only a send wakes it.
function rt_thread_actor_idle(a: RtThreadActor): boolean {
  return a.begun && !a.finished && !a.closed && a.input.length === 0 && !rt_thread_actor_held(a);
}
// Every running thread is an idle actor.
function rt_threads_all_idle(): boolean {
  let n = 0;
  for (const a of rt_thread_actors.values()) if (rt_thread_actor_idle(a)) n++;
  return n === rt_thread_running;
}
function rt_thread_actor_alone(): boolean {
  if (!rt_co.active) return rt_thread_running === 1;
  return (rt_thread_running === 1 || rt_threads_all_idle()) && rt_co_others_stuck();
}
// Every other coroutine waits on a channel that nothing queued can wake (a
// wait for a turn only may go on by itself), or on a thread actor while no
// thread can act: only the caller can run again.
function rt_co_others_stuck(): boolean {
  if (rt_co.shutdown || rt_co.blocked !== rt_co.live - 1 || rt_co.waitingOn.includes(-1)) return false;
  if (rt_co.waitingOn.some((id) => id < -1) && !rt_threads_all_idle()) return false;
  return !rt_co_waiter_can_go_on();
}

// Its END runs, what it was sent and has not taken dropped: its worker has
// ended.
function rt_thread_actor_finish(a: RtThreadActor): void {
  a.input.length = 0;
  a.finished = true;
  a.worker.ended = true;
  rt_thread_running--;
  try {
    a.run.end();
  } catch (e) {
    // Its END failed: its last partial line still goes out, then a
    // receive raises the failure.
    const f = rt_carrier_failure(e);
    if (f === e) throw e;
    a.failure = f;
    a.run.flushRest();
  }
}
// A Close before the hatcher took any line: it wants none. Its output is
// dropped, and the worker is joined: it runs what it was sent and its END
// now, so it has ended when the Close returns.
function rt_thread_actor_join(a: RtThreadActor): void {
  const out = rt_chans.get(a.outId);
  if (out !== undefined) {
    out.q.length = 0;
    out.head = 0;
    out.closed = true;
    rt_chan_wake(out);
  }
  a.closed = true;
  if (a.finished) return;
  rt_thread_actor_catch_up(a);
  if (!a.finished && a.failure === null) rt_thread_actor_finish(a);
}
// The hatcher is done with it: its slot is free again.
function rt_thread_actor_release(a: RtThreadActor): void {
  if (a.slot) {
    a.slot = false;
    rt_thread_tasks--;
  }
  a.worker.done = true;
}

// The thread carrier works through its input after the code that runs
// now, and ends (END, then its handle closed) once its input is closed.
function rt_thread_actor_pump(a: RtThreadActor): void {
  if (a.busy || a.finished) return;
  a.busy = true;
  void Promise.resolve().then(() => {
    a.busy = false;
    rt_thread_actor_catch_up(a);
    if (a.closed && !a.finished && a.failure === null) {
      rt_thread_actor_finish(a);
      const out = rt_chans.get(a.outId);
      if (out !== undefined) {
        out.closed = true;
        rt_chan_wake(out);
      }
    }
  });
}

export function rt_actor_spawn(make: () => RtActorParts, carrier: string): string {
  const parts = make();
  if (carrier === "inline") {
    const id = rt_take_id();
    const a: RtInlineActor = { run: null, out: [], closed: false, finished: false };
    const run = new RtActorRun(parts, (l) => a.out.push(l));
    a.run = run;
    rt_inline_actors.set(id, a);
    run.begin();
    return "inline:" + id;
  }
  if (carrier === "coop") {
    let run: RtActorRun | null = null;
    return rt_coop_spawn_body(async (t: RtCoopTask) => {
      run = new RtActorRun(parts, (l) => rt_chan_offer(t.outId, l));
      run.begin();
      for (;;) {
        const [closed, v] = await rt_coop_recv(t.inId);
        if (closed || !run.deliver(v)) break;
      }
      run.end();
    });
  }
  // A plain hatch names no carrier: its actor runs in a child process.
  if (carrier !== "thread") throw new RtError("dorrik: hatch of an actor on the " + (carrier || "process") + " carrier is not supported by --emit-ts");
  const worker = rt_thread_slot_take();
  const outId = rt_chan_make();
  const a: RtThreadActor = {
    run: new RtActorRun(parts, (l) => rt_chan_offer(outId, l)),
    outId,
    input: [],
    closed: false,
    finished: false,
    busy: false,
    slot: true,
    begun: false,
    worker,
    failure: null,
    stopped: false,
    taken: false,
  };
  rt_thread_actors.set(outId, a);
  rt_thread_actor_pump(a);
  return "thread:" + outId;
}

// The actor's side of the task built-ins: undefined when h is no actor.
function rt_actor_send(kind: string, id: number, v: AwkVal): boolean {
  if (kind === "inline") {
    const a = rt_inline_actors.get(id);
    if (a !== undefined && a.run !== null && !a.closed && !a.finished && !a.run.deliver(v)) a.closed = true;
    return true;
  }
  if (kind === "thread") {
    const a = rt_thread_actors.get(id);
    if (a !== undefined && (!a.closed || a.failure !== null)) {
      rt_thread_actor_catch_up(a);
      // A send to a worker that failed fails with its report.
      if (a.finished && a.failure !== null) throw a.failure;
      if (rt_thread_actor_held(a) && rt_thread_actor_alone())
        rt_thread_actor_deadlock(a, "send to", " waits to deliver a printed line");
      if (a.failure === null) {
        a.input.push(rt_chan_encode(v));
        rt_thread_actor_pump(a);
      }
    }
    return true;
  }
  return false;
}
function rt_actor_close(kind: string, id: number): boolean {
  if (kind === "inline") {
    // An actor that ran `exit` is already closed: kill and cancel leave it
    // as it is (no END, still alive).
    const a = rt_inline_actors.get(id);
    if (a !== undefined && !a.closed) {
      if (a.run !== null) a.run.end();
      a.closed = true;
      a.finished = true;
    }
    return true;
  }
  if (kind === "thread") {
    const a = rt_thread_actors.get(id);
    if (a === undefined) return true;
    rt_thread_actor_release(a);
    if (!a.taken) rt_thread_actor_join(a);
    else if (!a.closed) {
      a.closed = true;
      rt_thread_actor_pump(a);
    }
    return true;
  }
  return false;
}

// kill: an inline or thread actor is closed; a coop task ends at once,
// with status 143, its pending input dropped.
export function rt_kill(h: any, procDenied = false): AwkVal {
  if (h instanceof RtTask) return rt_task_close(h);
  const fc = rt_failed_child_of(h)[1];
  if (fc !== undefined) {
    // Killed (SIGKILL) before it could end of itself.
    if (!rt_failed_child_ended(fc)) fc.code = 137;
    fc.joined = true;
    return "";
  }
  const [kind, id] = rt_handle(h);
  rt_proc_ask(kind, procDenied);
  if (kind === "") return RT_COPROC.kill(rt_num(h));
  if (rt_actor_close(kind, id)) return "";
  if (kind === "coop") {
    const t = rt_coop_tasks.get(id);
    if (t === undefined || t.finished) return "";
    t.finished = true;
    t.exitCode = 143;
    rt_coop_close(t.inId, true);
    rt_coop_close(t.outId, false);
  }
  return "";
}

// try_send: 1 when the handle took the message, else 0.
export function rt_try_send(h: any, v: AwkVal): number {
  // An inline task takes the message at once, or drops it (closed, or a
  // function): the answer is always 1.
  if (h instanceof RtTask && h.carrier === "inline") return 1;
  if (!(h instanceof RtTask) && rt_handle(h)[0] === "inline") {
    rt_send(h, v);
    return 1;
  }
  if (!rt_can_send(h) || rt_failed_child_of(h)[1] !== undefined) return 0;
  // A child that takes no more input refuses the message.
  const token = rt_handle(h)[0] === "" ? rt_coproc_token(h) : 0;
  if (token > 0) return RT_COPROC.send(token, rt_chan_encode(v)) ? 1 : 0;
  rt_send(h, v);
  return 1;
}
// exit_code: the task's status once it ended, else -1 (an inline task: 0).
export function rt_exit_code(h: any, procDenied = false): number {
  if (h instanceof RtTask) return h.done ? (h.failed ? 1 : 0) : -1;
  const fc = rt_failed_child_of(h)[1];
  if (fc !== undefined) return rt_failed_child_ended(fc) ? fc.code : -1;
  const [kind, id] = rt_handle(h);
  rt_proc_ask(kind, procDenied);
  if (kind === "inline") return 0;
  if (kind === "thread") {
    const a = rt_thread_actors.get(id);
    return a !== undefined && a.finished ? (a.failure !== null ? 1 : 0) : -1;
  }
  if (kind === "") return RT_COPROC.code(rt_num(h));
  const t = kind === "coop" ? rt_coop_tasks.get(id) : undefined;
  return t !== undefined && t.finished ? t.exitCode : -1;
}
