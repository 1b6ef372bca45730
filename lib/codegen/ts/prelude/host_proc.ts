// ---- files and commands (bun, node, deno) ---------------------------------
// Synchronous, through the hosts' node-compatible modules; a failure to
// open a file is the error's text.
const rt_pfs_name = "node:fs";
const rt_pfs: any = await import(rt_pfs_name);
const rt_buf_name = "node:buffer";
const rt_pbuf: any = (await import(rt_buf_name)).Buffer;
const rt_cp_name = "node:child_process";
const rt_cp: any = await import(rt_cp_name);
const rt_os_name = "node:os";
const rt_os: any = await import(rt_os_name);
const RT_ERRNO_TEXT: Record<string, string> = {
  ENOENT: "No such file or directory",
  EACCES: "Permission denied",
  EISDIR: "Is a directory",
  ENOTDIR: "Not a directory",
  EEXIST: "File exists",
  EROFS: "Read-only file system",
  ENOSPC: "No space left on device",
  EMFILE: "Too many open files",
  EPERM: "Operation not permitted",
  EIO: "Input/output error",
  EBADF: "Bad file descriptor",
  EFBIG: "File too large",
  EDQUOT: "Disk quota exceeded",
};
function rt_errno_text(e: any): string {
  const code = e && e.code ? String(e.code) : "";
  return RT_ERRNO_TEXT[code] !== undefined ? RT_ERRNO_TEXT[code] : code !== "" ? code : String(e);
}
export function rt_host_open(name: string, append: boolean): any {
  try {
    return rt_pfs.openSync(name, append ? "a" : "w");
  } catch (e: any) {
    return rt_errno_text(e);
  }
}
export function rt_host_write(fd: any, s: string): void {
  const b = rt_pbuf.from(s, "latin1");
  let off = 0;
  while (off < b.length) off += rt_pfs.writeSync(fd, b, off, b.length - off);
}
// A file that takes no more text ends the run with the interpreter's
// report; a closed pipe behind a file's name is the caller's to judge.
export function rt_host_write_file(name: string, fd: any, s: string): void {
  try {
    rt_host_write(fd, s);
  } catch (e: any) {
    if (e && e.code === "EPIPE") throw e;
    throw new RtAbortError("ombrix: " + name + ": " + rt_errno_text(e));
  }
}
export function rt_host_close(fd: any): void {
  rt_pfs.closeSync(fd);
}
export function rt_host_read(name: string): string | null {
  try {
    return rt_pfs.readFileSync(name).toString("latin1");
  } catch (e: any) {
    return null;
  }
}
// Why the last rt_host_read_chunks gave null, as the C library words it.
let rt_host_open_why: string = "";
export function rt_host_open_error(): string {
  return rt_host_open_why;
}
// getline < FILE: the file's chunks as they are read, and what closes it;
// null when it cannot be opened or is a directory.
export function rt_host_read_chunks(name: string): [AsyncIterable<string>, () => void] | null {
  let fd: number;
  try {
    fd = rt_pfs.openSync(rt_pbuf.from(name, "latin1"), "r");
  } catch (e: any) {
    rt_host_open_why = rt_errno_text(e);
    return null;
  }
  let open = true;
  const close = (): void => {
    if (!open) return;
    open = false;
    try {
      rt_pfs.closeSync(fd);
    } catch (e: any) {}
  };
  try {
    if (rt_pfs.fstatSync(fd).isDirectory()) {
      close();
      rt_host_open_why = rt_errno_text({ code: "EISDIR" });
      return null;
    }
  } catch (e: any) {}
  async function* chunks(): AsyncGenerator<string> {
    const buf = rt_pbuf.alloc(65536);
    while (open) {
      let n: number;
      try {
        n = rt_pfs.readSync(fd, buf, 0, buf.length, null);
      } catch (e: any) {
        if (e && e.code === "EINTR") continue;
        if (e && e.code === "EAGAIN") {
          await new Promise((r) => setTimeout(r, 5));
          continue;
        }
        break;
      }
      if (n <= 0) break;
      yield buf.toString("latin1", 0, n);
    }
    close();
  }
  return [chunks(), close];
}
// Runs a command through /bin/sh: [status, captured standard output]. Its
// standard input is the given text, else the program's own.
export function rt_host_run(cmd: string, input: string | null, capture: boolean): [number, string] {
  const r = rt_cp.spawnSync("/bin/sh", ["-c", cmd], {
    input: input === null ? undefined : rt_pbuf.from(input, "latin1"),
    stdio: [input === null ? "inherit" : "pipe", capture ? "pipe" : "inherit", "inherit"],
    maxBuffer: 1 << 30,
  });
  let status = -1;
  if (typeof r.status === "number") status = r.status;
  else if (r.signal) status = 128 + (rt_os.constants.signals[r.signal] ?? 0);
  const out = capture && r.stdout ? r.stdout.toString("latin1") : "";
  return [status, out];
}
// print | COMMAND: the command runs beside the program, reading a FIFO
// that the program writes as it prints; a second FIFO hands back its exit
// status when its input is closed. Both live in a directory of their own.
type RtPipe = { fd: number; dir: string; status: string };
// The directories of the commands not closed yet, for an exit that cannot
// close them.
const rt_pipe_dirs = new Set<string>();
export function rt_host_pipe_open(cmd: string): RtPipe {
  const dir: string = rt_pfs.mkdtempSync(rt_os.tmpdir() + "/ombrix-pipe-");
  rt_pipe_dirs.add(dir);
  const input = dir + "/in";
  const status = dir + "/status";
  const made = rt_cp.spawnSync("mkfifo", ["-m", "600", input, status], { stdio: "ignore" });
  if (made.status !== 0) {
    rt_pfs.rmSync(dir, { recursive: true, force: true });
    rt_pipe_dirs.delete(dir);
    throw new RtAbortError("ombrix: can't open pipe to " + cmd + " (mkfifo failed)");
  }
  const child = rt_cp.spawn("/bin/sh", ["-c", '/bin/sh -c "$1" <"$2"; { echo $? >"$3"; } 2>/dev/null', "sh", cmd, input, status], {
    stdio: ["ignore", "inherit", "inherit"],
  });
  if (typeof child.unref === "function") child.unref();
  // Waits until the command's shell has opened its end.
  const fd: number = rt_pfs.openSync(input, "w");
  return { fd, dir, status };
}
export function rt_host_pipe_write(p: RtPipe, s: string): void {
  const b = rt_pbuf.from(s, "latin1");
  let off = 0;
  while (off < b.length) {
    try {
      off += rt_pfs.writeSync(p.fd, b, off, b.length - off);
    } catch (e: any) {
      if (e && e.code === "EAGAIN") continue;
      throw e;
    }
  }
}
// Closes the command's input and waits for its exit status.
export function rt_host_pipe_close(p: RtPipe): number {
  rt_pfs.closeSync(p.fd);
  let text = "";
  try {
    text = rt_pfs.readFileSync(p.status).toString("latin1");
  } finally {
    rt_pfs.rmSync(p.dir, { recursive: true, force: true });
    rt_pipe_dirs.delete(p.dir);
  }
  const n = parseInt(text, 10);
  return Number.isNaN(n) ? -1 : n;
}
// getval sources: a descriptor read with no buffering of ours. A command
// writes into a FIFO of its own directory, gone once both ends are open.
type RtGvFd = { fd: number; own: boolean };
export function rt_host_gv_open(mode: string, name: string): RtGvFd | null {
  if (mode === "" || (mode === "<" && name === "-")) return { fd: 0, own: false };
  if (mode === "<") {
    try {
      return { fd: rt_pfs.openSync(name, "r"), own: true };
    } catch (e: any) {
      return null;
    }
  }
  const dir: string = rt_pfs.mkdtempSync(rt_os.tmpdir() + "/ombrix-getval-");
  const out = dir + "/out";
  try {
    const made = rt_cp.spawnSync("mkfifo", ["-m", "600", out], { stdio: "ignore" });
    if (made.status !== 0) return null;
    const child = rt_cp.spawn("/bin/sh", ["-c", 'exec /bin/sh -c "$1" >"$2"', "sh", name, out], {
      stdio: ["inherit", "ignore", "inherit"],
    });
    if (typeof child.unref === "function") child.unref();
    return { fd: rt_pfs.openSync(out, "r"), own: true };
  } catch (e: any) {
    return null;
  } finally {
    rt_pfs.rmSync(dir, { recursive: true, force: true });
  }
}
// One read of up to n bytes now: "" at the end, null on a failure,
// undefined when the descriptor has nothing yet and must not block.
export function rt_host_gv_read_now(src: RtGvFd, n: number): string | null | undefined {
  const buf = rt_pbuf.alloc(Math.min(n, 1 << 24));
  for (;;) {
    try {
      const got: number = rt_pfs.readSync(src.fd, buf, 0, buf.length, null);
      return buf.toString("latin1", 0, got);
    } catch (e: any) {
      if (e && e.code === "EAGAIN") return undefined;
      if (e && e.code === "EINTR") continue;
      if (e && e.code === "EOF") return "";
      return null;
    }
  }
}
// The same read, waited for without holding up the event loop.
export function rt_host_gv_read(src: RtGvFd, n: number): Promise<string | null> {
  const buf = rt_pbuf.alloc(Math.min(n, 1 << 24));
  return new Promise((resolve) => {
    const attempt = () => {
      rt_pfs.read(src.fd, buf, 0, buf.length, null, (e: any, got: number) => {
        if (e && (e.code === "EAGAIN" || e.code === "EINTR")) setTimeout(attempt, 5);
        else if (e && e.code === "EOF") resolve("");
        else if (e) resolve(null);
        else resolve(buf.toString("latin1", 0, got));
      });
    };
    attempt();
  });
}
export function rt_host_gv_close(src: RtGvFd): void {
  if (!src.own) return;
  try {
    rt_pfs.closeSync(src.fd);
  } catch (e: any) {}
}

// ---- coprocesses -------------------------------------------------------------
// A coprocess runs under a small shell of its own: the shell starts the
// child with its standard streams on FIFOs of a private directory (those
// the spawn asks for), notes the child's pid, waits for it (quietly: a
// child ended by a signal is reported by its status, not by the shell) and
// leaves its exit status in a file. Opening each FIFO waits for the child's
// side, so the ends meet in order; the output FIFOs are then read through
// non-blocking descriptors, which a read with a deadline needs. Tokens count
// from 1 and are never reused.
type RtCoSide = { fd: number; buf: string; eof: boolean };
type RtCoproc = { dir: string; pid: number; code: number; inFd: number; out: RtCoSide; err: RtCoSide };
const rt_coprocs = new Map<number, RtCoproc>();
const rt_coproc_closed = new Map<number, number>();
let rt_coproc_next = 1;
let rt_coproc_timed_out = 0;
const rt_co_sleeper = new Int32Array(new SharedArrayBuffer(4));
function rt_co_sleep(ms: number): void {
  Atomics.wait(rt_co_sleeper, 0, 0, ms);
}
function rt_sh_quote(s: string): string {
  return "'" + s.replace(/'/g, "'\\''") + "'";
}
// argv[0] as exec would find it: a name with a slash as it is, else the
// first executable file of that name along PATH.
function rt_co_find(cmd: string): boolean {
  const tries = cmd.includes("/") ? [cmd] : (rt_proc_env("PATH") ?? "/usr/bin:/bin").split(":").map((d) => (d === "" ? "." : d) + (d.endsWith("/") ? "" : "/") + cmd);
  for (const t of tries) {
    try {
      const st = rt_pfs.statSync(t);
      if (st.isFile() && (Number(st.mode) & 0o111) !== 0) return true;
    } catch (e: any) {}
  }
  return false;
}
function rt_proc_env(name: string): string | undefined {
  const env = rt_environ();
  return env[name];
}
type RtCoOpts = { cwd: string; env: [string, string][]; pipes: [boolean, boolean, boolean] };
// The argument vector of a List, or of a Dict keyed from 0 or 1 on; null
// for anything else, for a NUL byte or an empty program name.
function rt_co_argv(v: AwkVal): string[] | null {
  if (!(v instanceof RtColl)) return null;
  let vals: AwkVal[];
  if (v.kind === "List") vals = v.items;
  else if (v.isDict) {
    const m = v.map;
    const base = m.has("0") ? 0 : m.has("1") ? 1 : -1;
    if (base < 0) return null;
    vals = [];
    for (let i = 0; i < m.size; i++) {
      if (!m.has(String(base + i))) return null;
      vals.push(m.get(String(base + i)));
    }
  } else return null;
  const out: string[] = [];
  for (const x of vals) {
    if (x instanceof RtColl || x instanceof RtStruct) return null;
    const s = rt_str(x);
    if (s.includes("\0")) return null;
    out.push(s);
  }
  return out.length > 0 && out[0] !== "" ? out : null;
}
function rt_co_opts(v: AwkVal): RtCoOpts | null {
  const o: RtCoOpts = { cwd: "", env: [], pipes: [false, false, false] };
  if (!(v instanceof RtColl)) return null;
  if (!v.isDict) return v.kind === "List" && v.size === 0 ? o : null;
  for (const [k, x] of v.map) {
    if (k === "env") {
      if (!(x instanceof RtColl) || !x.isDict) return null;
      for (const [ek, ev] of x.map) {
        if (ek === "" || ek.includes("=") || ek.includes("\0")) return null;
        if (ev instanceof RtColl || ev instanceof RtStruct) return null;
        const s = rt_str(ev);
        if (s.includes("\0")) return null;
        o.env.push([ek, s]);
      }
      continue;
    }
    if (x instanceof RtColl || x instanceof RtStruct) return null;
    if (k === "cwd") {
      const s = rt_str(x);
      if (s.includes("\0")) return null;
      o.cwd = s;
    } else if (k === "stdin" || k === "stdout" || k === "stderr") {
      o.pipes[k === "stdin" ? 0 : k === "stdout" ? 1 : 2] = rt_num(x) > 0;
    } else return null;
  }
  return o;
}
function rt_co_env(o: RtCoOpts): Record<string, string> {
  const env = rt_environ();
  for (const [k, v] of o.env) env[k] = v;
  return env;
}
// Runs argv to its end: its exit code, 128 + a signal, -1 when it cannot start.
function rt_co_run(argv: string[], o: RtCoOpts): number {
  if (!rt_co_find(argv[0])) return -1;
  const r = rt_cp.spawnSync(argv[0], argv.slice(1), {
    stdio: "inherit",
    env: rt_co_env(o),
    cwd: o.cwd === "" ? undefined : o.cwd,
  });
  if (r.error) return -1;
  if (typeof r.status === "number") return r.status;
  if (r.signal) return 128 + (rt_os.constants.signals[r.signal] ?? 0);
  return -1;
}
function rt_co_start(argv: string[], o: RtCoOpts): number {
  if (!rt_co_find(argv[0])) return 0;
  const dir: string = rt_pfs.mkdtempSync(rt_os.tmpdir() + "/ombrix-coproc-");
  const names = ["in", "out", "err"];
  const fifos = names.filter((_, i) => o.pipes[i]).map((n) => dir + "/" + n);
  if (fifos.length > 0 && rt_cp.spawnSync("mkfifo", ["-m", "600", ...fifos], { stdio: "ignore" }).status !== 0) {
    rt_pfs.rmSync(dir, { recursive: true, force: true });
    return 0;
  }
  const redir = ["<", ">", "2>"].map((r, i) => (o.pipes[i] ? " " + r + rt_sh_quote(dir + "/" + names[i]) : "")).join("");
  const q = rt_sh_quote(dir);
  const script = '"$@"' + redir + " &\necho $! >" + q + "/pid.t && mv " + q + "/pid.t " + q + "/pid\nwait $! 2>/dev/null\n{ echo $? >" + q + "/status.t && mv " + q + "/status.t " + q + "/status; } 2>/dev/null\n";
  const child = rt_cp.spawn("/bin/sh", ["-c", script, "sh", ...argv], {
    stdio: ["inherit", "inherit", "inherit"],
    env: rt_co_env(o),
    cwd: o.cwd === "" ? undefined : o.cwd,
  });
  if (typeof child.unref === "function") child.unref();
  const side = (i: number): RtCoSide => ({ fd: -1, buf: "", eof: !o.pipes[i] });
  const e: RtCoproc = { dir, pid: -1, code: -1, inFd: -1, out: side(1), err: side(2) };
  // In the order the child's shell opens them.
  if (o.pipes[0]) e.inFd = rt_pfs.openSync(dir + "/in", "w");
  for (const [i, s] of [[1, e.out], [2, e.err]] as [number, RtCoSide][]) {
    if (!o.pipes[i]) continue;
    const path = dir + "/" + names[i];
    const held: number = rt_pfs.openSync(path, "r");
    s.fd = rt_pfs.openSync(path, rt_pfs.constants.O_RDONLY | rt_pfs.constants.O_NONBLOCK);
    rt_pfs.closeSync(held);
  }
  for (let i = 0; i < 5000 && e.pid < 0; i++) {
    const t = rt_host_read(dir + "/pid");
    if (t !== null) e.pid = parseInt(t, 10);
    else rt_co_sleep(1);
  }
  const token = RT_COPROC.take();
  rt_coprocs.set(token, e);
  return token;
}
// Reads what is there now: true when something came, false at the end (or
// nothing yet: `e.eof` tells which).
function rt_co_fill(s: RtCoSide): boolean | null {
  if (s.eof || s.fd < 0) return false;
  const buf = rt_pbuf.alloc(65536);
  for (;;) {
    try {
      const n: number = rt_pfs.readSync(s.fd, buf, 0, buf.length, null);
      if (n > 0) {
        s.buf += buf.toString("latin1", 0, n);
        return true;
      }
      s.eof = true;
      return false;
    } catch (e: any) {
      if (e && e.code === "EINTR") continue;
      if (e && e.code === "EAGAIN") return null;
      s.eof = true;
      return false;
    }
  }
}
// Fills, waiting for input until the deadline (Infinity: no limit).
function rt_co_fill_wait(s: RtCoSide, deadline: number): boolean {
  for (let pause = 1; ; pause = Math.min(pause * 2, 20)) {
    const r = rt_co_fill(s);
    if (r !== null) return r;
    if (Date.now() >= deadline) return false;
    rt_co_sleep(Math.min(pause, Math.max(1, deadline - Date.now())));
  }
}
// The first whole line held, taken off the buffer, else null; `rest`
// takes whatever is held, an unended last line.
function rt_co_take_line(s: RtCoSide, rest: boolean): string | null {
  const nl = s.buf.indexOf("\n");
  if (nl < 0 && !rest) return null;
  const line = nl < 0 ? s.buf : s.buf.slice(0, nl);
  s.buf = nl < 0 ? "" : s.buf.slice(nl + 1);
  return line;
}
function rt_co_line(s: RtCoSide): string {
  for (;;) {
    const line = rt_co_take_line(s, false);
    if (line !== null) return line;
    if (!rt_co_fill_wait(s, Infinity)) return rt_co_take_line(s, true) as string;
  }
}
function rt_co_entry(token: AwkVal): [number, RtCoproc | undefined] {
  const d = rt_num(token);
  const t = d >= -9.2e18 && d <= 9.2e18 ? Math.trunc(d) : 0;
  return [t, rt_coprocs.get(t)];
}
function rt_co_poll(token: number, e: RtCoproc): boolean {
  if (e.code >= 0) return true;
  const t = rt_host_read(e.dir + "/status");
  if (t === null) return false;
  const n = parseInt(t, 10);
  e.code = Number.isNaN(n) ? -1 : n;
  if (e.code >= 0) rt_coproc_closed.set(token, e.code);
  return true;
}
function rt_co_wait(token: number, e: RtCoproc): number {
  for (let pause = 1; !rt_co_poll(token, e); pause = Math.min(pause * 2, 20)) rt_co_sleep(pause);
  return e.code;
}
function rt_co_close_fd(fd: number): void {
  if (fd < 0) return;
  try {
    rt_pfs.closeSync(fd);
  } catch (e: any) {}
}
function rt_co_signal(h: AwkVal, sig: string): AwkVal {
  const [t, e] = rt_co_entry(h);
  if (e === undefined) return 0;
  if (!rt_co_poll(t, e) && e.pid > 0) {
    try {
      rt_proc_kill(e.pid, sig);
    } catch (x: any) {}
  }
  return "";
}
function rt_proc_kill(pid: number, sig: string): void {
  const p: any = (globalThis as any).process;
  if (p && typeof p.kill === "function") p.kill(pid, sig);
  else (globalThis as any).Deno.kill(pid, sig);
}
// The interpreter's tests: a FIFO, or a ring file of its exact size.
const RT_SHM_FILE_SIZE = 512 + 65536;
RT_CHAN_FILE.names = (text: string): boolean => {
  const shm = text.startsWith("shm:");
  try {
    const st = rt_pfs.statSync(rt_pbuf.from(shm ? text.slice(4) : text, "latin1"));
    return shm ? st.isFile() && st.size === RT_SHM_FILE_SIZE : st.isFIFO();
  } catch (e) {
    return false;
  }
};
RT_COPROC.alive = (token: number): number => {
  const [t, e] = rt_co_entry(token);
  return e === undefined ? 0 : rt_co_poll(t, e) ? 0 : 1;
};
RT_COPROC.code = (token: number): number => {
  const [t, e] = rt_co_entry(token);
  if (e !== undefined) return rt_co_poll(t, e) ? e.code : -1;
  return rt_coproc_closed.get(t) ?? -1;
};
RT_COPROC.kill = (token: number): AwkVal => rt_co_signal(token, "SIGTERM");
RT_COPROC.take = (): number => rt_coproc_next++;
RT_COPROC.readable = (token: number): boolean | null => {
  const e = rt_co_entry(token)[1];
  if (e === undefined) return null;
  const s = e.out;
  if (s.buf.indexOf("\n") >= 0) return true;
  if (s.fd < 0 || s.eof) return s.buf.length > 0;
  rt_co_fill(s);
  return s.buf.indexOf("\n") >= 0 || s.eof;
};
RT_COPROC.live = (token: number): boolean => rt_coprocs.has(token);
RT_COPROC.line = (token: number): string | null | false => {
  const e = rt_coprocs.get(token);
  if (e === undefined) return false;
  const s = e.out;
  for (;;) {
    const line = rt_co_take_line(s, false);
    if (line !== null) return line;
    if (s.eof || s.fd < 0) return s.buf.length === 0 ? false : (rt_co_take_line(s, true) as string);
    if (rt_co_fill(s) === null) return null;
  }
};
RT_COPROC.send = (token: number, line: string): boolean => {
  const e = rt_coprocs.get(token);
  if (e === undefined || e.inFd < 0) return false;
  try {
    rt_host_write(e.inFd, line + "\n");
    return true;
  } catch (x: any) {
    return false;
  }
};
RT_COPROC.wait = (token: number): number => rt_coproc_wait(token);
RT_COPROC.close = (token: number): AwkVal => rt_coproc_close(token);

export function rt_coproc_spawn(cmd: AwkVal): number {
  const t = rt_co_start(["/bin/sh", "-c", rt_str(cmd)], { cwd: "", env: [], pipes: [true, true, true] });
  if (t === 0) throw new RtError("ombrix: coproc_spawn: cannot start /bin/sh");
  return t;
}
export function rt_coproc_spawn_argv(argv: AwkVal): number {
  const a = rt_co_argv(argv);
  return a === null ? 0 : rt_co_start(a, { cwd: "", env: [], pipes: [false, false, false] });
}
export function rt_coproc_spawn_argv_opts(argv: AwkVal, opts: AwkVal): number {
  const a = rt_co_argv(argv);
  const o = a === null ? null : rt_co_opts(opts);
  return a === null || o === null ? 0 : rt_co_start(a, o);
}
export function rt_coproc_exec_argv(argv: AwkVal): number {
  const a = rt_co_argv(argv);
  return a === null ? -1 : rt_co_run(a, { cwd: "", env: [], pipes: [false, false, false] });
}
export function rt_coproc_exec_argv_opts(argv: AwkVal, opts: AwkVal): number {
  const a = rt_co_argv(argv);
  const o = a === null ? null : rt_co_opts(opts);
  if (a === null || o === null || o.pipes.some((p) => p)) return -1;
  return rt_co_run(a, o);
}
export function rt_coproc_write(token: AwkVal, text: AwkVal): AwkVal {
  const [, e] = rt_co_entry(token);
  if (e === undefined || e.inFd < 0) return 0;
  try {
    rt_host_write(e.inFd, rt_str(text) + "\n");
  } catch (x: any) {
    throw new RtError("ombrix: coproc_write: " + rt_errno_text(x));
  }
  return "";
}
export function rt_coproc_read(token: AwkVal): string {
  const [, e] = rt_co_entry(token);
  return e === undefined ? "" : rt_co_line(e.out);
}
export function rt_coproc_read_err(token: AwkVal): string {
  const [, e] = rt_co_entry(token);
  return e === undefined ? "" : rt_co_line(e.err);
}
// An HTTP message is whole at its Content-Length, or at the last chunk.
function rt_http_whole(acc: string): number {
  const he = acc.indexOf("\r\n\r\n");
  if (he < 0) return -1;
  let length = -1;
  let chunked = false;
  for (const line of acc.slice(0, he).split("\r\n")) {
    const colon = line.indexOf(":");
    if (colon <= 0) continue;
    const name = line.slice(0, colon).trim().toLowerCase();
    const value = line.slice(colon + 1).trim();
    // Leading zeros and all, up to the largest 64-bit integer.
    if (name === "content-length") length = /^[0-9]+$/.test(value) && BigInt(value) <= 0x7fffffffffffffffn ? Number(value) : -1;
    // Another last coding leaves the framing as an earlier line set it.
    else if (name === "transfer-encoding" && value.slice(value.lastIndexOf(",") + 1).trim().toLowerCase() === "chunked") chunked = true;
  }
  const body = he + 4;
  if (length >= 0) return acc.length >= body + length ? body + length : -1;
  if (!chunked) return -2;
  for (let p = body; ; ) {
    const e = acc.indexOf("\r\n", p);
    if (e < 0) return -1;
    let size = acc.slice(p, e).trim();
    if (size.includes(";")) size = size.slice(0, size.indexOf(";")).trim();
    // A size past 64 bits can never arrive whole.
    if (!/^[0-9a-fA-F]+$/.test(size)) return -1;
    const big = BigInt("0x" + size);
    if (big > BigInt(acc.length)) return -1;
    const n = Number(big);
    if (n === 0) return acc.length;
    p = e + 2 + n + 2;
    if (p > acc.length) return -1;
  }
}
export function rt_coproc_read_all(token: AwkVal, ms: number): string {
  const [, e] = rt_co_entry(token);
  if (e === undefined) return "";
  const s = e.out;
  const deadline = Date.now() + (ms < 1 ? 30000 : ms);
  for (;;) {
    const whole = rt_http_whole(s.buf);
    if (whole >= 0) {
      const msg = s.buf.slice(0, whole);
      s.buf = s.buf.slice(whole);
      return msg;
    }
    if (Date.now() >= deadline || s.fd < 0) return "";
    if (!rt_co_fill_wait(s, Math.min(deadline, Date.now() + 200)) && s.eof) {
      // Without a length the message ends with the output.
      if (whole === -2) {
        const msg = s.buf;
        s.buf = "";
        return msg;
      }
      return "";
    }
  }
}
export function rt_coproc_read_deadline(token: AwkVal, ms: number): string {
  rt_coproc_timed_out = 0;
  const [, e] = rt_co_entry(token);
  if (e === undefined) return "";
  const deadline = Date.now() + (ms < 1 ? 30000 : ms);
  for (;;) {
    if (Date.now() >= deadline) {
      rt_coproc_timed_out = 1;
      break;
    }
    if (e.out.fd < 0 || e.out.eof) break;
    rt_co_fill_wait(e.out, Math.min(deadline, Date.now() + 200));
  }
  const acc = e.out.buf;
  e.out.buf = "";
  return acc;
}
export function rt_coproc_timed_out_(): number {
  return rt_coproc_timed_out;
}
export function rt_coproc_wait(token: AwkVal): number {
  const [t, e] = rt_co_entry(token);
  if (t < 1) return -1;
  if (e === undefined) return rt_coproc_closed.get(t) ?? -1;
  return rt_co_wait(t, e);
}
export function rt_coproc_close(token: AwkVal): AwkVal {
  const [t, e] = rt_co_entry(token);
  if (e === undefined) return "";
  rt_co_close_fd(e.inFd);
  e.inFd = -1;
  for (let i = 0; i < 250 && !rt_co_poll(t, e); i++) rt_co_sleep(20);
  if (!rt_co_poll(t, e)) {
    if (e.pid > 0) {
      try {
        rt_proc_kill(e.pid, "SIGKILL");
      } catch (x: any) {}
    }
    rt_co_wait(t, e);
  }
  rt_co_close_fd(e.out.fd);
  rt_co_close_fd(e.err.fd);
  rt_pfs.rmSync(e.dir, { recursive: true, force: true });
  rt_coprocs.delete(t);
  return "";
}
// At the end of the run: the coprocesses still open lose their ends (as
// the process's own exit would close them) and run on to their own end;
// their directories go, and those of commands an exit could not close.
// Their shells' status writes then go nowhere, quietly.
export function rt_host_leave_all(): void {
  const dirs = [...rt_pipe_dirs];
  for (const e of rt_coprocs.values()) {
    rt_co_close_fd(e.inFd);
    rt_co_close_fd(e.out.fd);
    rt_co_close_fd(e.err.fd);
    dirs.push(e.dir);
  }
  rt_coprocs.clear();
  rt_pipe_dirs.clear();
  for (const dir of dirs) {
    // A shell may write its status file meanwhile.
    for (let i = 0; i < 50; i++) {
      try {
        rt_pfs.rmSync(dir, { recursive: true, force: true });
        break;
      } catch (x: any) {
        rt_co_sleep(1);
      }
    }
  }
}
export function rt_coproc_force_kill(h: AwkVal): AwkVal {
  return rt_co_signal(h, "SIGKILL");
}

// dk_native_os_kill(pid, signal): 0, or -1 when the signal has no number or
// the host refuses. A signal is a number or a name, with or without SIG.
export function rt_dk_native_os_kill(pid: AwkVal, sig: AwkVal): number {
  const t = rt_str(sig).trim();
  let n: number;
  if (/^-?[0-9]+$/.test(t)) n = Number(t);
  else if (typeof sig === "number" || rt_looks_numeric(t)) n = Math.trunc(rt_num(sig));
  else {
    const name = t.toUpperCase().startsWith("SIG") ? t.toUpperCase() : "SIG" + t.toUpperCase();
    const found = rt_os.constants.signals[name];
    if (found === undefined) return -1;
    n = found;
  }
  const p = Math.trunc(rt_num(pid));
  if (!(p >= -2147483648 && p <= 2147483647) || !(n >= -2147483648 && n <= 2147483647)) return -1;
  try {
    (globalThis as any).process.kill(p, n);
    return 0;
  } catch (e: any) {
    return -1;
  }
}

// ---- digests, HMAC, constant-time comparison and random bytes ---------------
// Through the hosts' node-compatible crypto module. A datum is a bytes
// value's bytes or a value's text, one byte per char.
const rt_crypto_name = "node:crypto";
const rt_crypto: any = await import(rt_crypto_name);
function rt_crypto_in(v: AwkVal): any {
  return v instanceof RtBytes ? rt_pbuf.from(v.u) : rt_pbuf.from(rt_str(v), "latin1");
}
// A count: NaN and what lies past 64 bits are the lowest integer.
function rt_crypto_int(v: AwkVal): number {
  const x = rt_num(v);
  if (Number.isNaN(x) || x >= 9223372036854775808 || x < -9223372036854775808) return -9223372036854775808;
  return Math.trunc(x);
}
export function rt_crypto_digest(alg: string, v: AwkVal, hex: boolean): AwkVal {
  const d = rt_crypto.createHash(alg).update(rt_crypto_in(v)).digest();
  return hex ? d.toString("hex") : new RtBytes(new Uint8Array(d));
}
export function rt_crypto_hmac(key: AwkVal, msg: AwkVal, hex: boolean): AwkVal {
  const d = rt_crypto.createHmac("sha256", rt_crypto_in(key)).update(rt_crypto_in(msg)).digest();
  return hex ? d.toString("hex") : new RtBytes(new Uint8Array(d));
}
// The SHA-256 of a file's contents in hex; "" when it cannot be read.
export function rt_crypto_sha256_file(path: AwkVal): string {
  const p = rt_str(path);
  if (p === "" || p.includes("\0")) return "";
  try {
    return rt_crypto.createHash("sha256").update(rt_pfs.readFileSync(rt_pbuf.from(p, "latin1"))).digest("hex");
  } catch (e: any) {
    return "";
  }
}
export function rt_crypto_bytes_hex(v: AwkVal, n: AwkVal): string {
  const b = rt_crypto_in(v);
  const k = rt_crypto_int(n);
  if (k < 1 || b.length === 0) return "";
  return b.subarray(0, Math.min(k, b.length)).toString("hex");
}
export function rt_crypto_ct_equal(a: AwkVal, b: AwkVal): number {
  const x = rt_crypto_in(a);
  const y = rt_crypto_in(b);
  if (x.length !== y.length) return 0;
  if (x.length === 0) return 1;
  return rt_crypto.timingSafeEqual(x, y) ? 1 : 0;
}
export function rt_crypto_random_hex(n: AwkVal): string {
  const k = rt_crypto_int(n);
  return k < 1 ? "" : rt_crypto.randomBytes(k).toString("hex");
}
export function rt_crypto_random_bytes(n: AwkVal): RtBytes {
  const k = rt_crypto_int(n);
  return new RtBytes(k < 1 ? new Uint8Array(0) : new Uint8Array(rt_crypto.randomBytes(k)));
}
