// ---- files and commands: redirected output, getline sources, system -----
// Output to a file or a command is buffered per output; a command runs
// beside the program from its first print on and writes where the
// program's standard output goes. The host shim gives the synchronous
// primitives (rt_host_open, rt_host_write, rt_host_close, rt_host_read,
// rt_host_run, rt_host_pipe_open, rt_host_pipe_write, rt_host_pipe_close).

// A device file ("/dev/...") takes each write at once, as in the
// interpreter, so a full device stops the run at the first print to it.
type RtOutput = { name: string; kind: string; fd: any; buf: string; status?: number; each?: boolean };
// A command's input that could not be written is reported once; a run
// that ends with status 0 then ends with 2.
let rt_output_failed = false;
// A failure the run reports and goes on from (an input file that cannot
// be opened) ends it with 2 as well.
export function rt_note_failure(): void {
  rt_output_failed = true;
}
export function rt_final_status(code: number): number {
  return code === 0 && rt_output_failed ? 2 : code;
}
const rt_outputs: RtOutput[] = [];

// A module's code calling for what its `use` did not grant ends the run
// (after its operands are computed, which the arguments after the first
// carry).
export function rt_capability_denied(what: string, ...operands: unknown[]): never {
  throw new RtAbortError("ombrix: capability denied: " + what + " (no granted capability)");
}

function rt_output_for(mode: string, name: string): RtOutput {
  for (const o of rt_outputs) if (o.name === name) return o;
  let o: RtOutput;
  // "-" names a file here, as in the interpreter (only getline reads it as standard input).
  if (mode !== "|" && name === "/dev/stdout") o = { name, kind: "stdout", fd: null, buf: "" };
  else if (mode !== "|" && name === "/dev/stderr") o = { name, kind: "stderr", fd: null, buf: "" };
  else if (mode === "|") {
    // What the program printed so far comes before anything the command writes.
    rt_flush();
    o = { name, kind: "pipe", fd: rt_host_pipe_open(name), buf: "" };
  } else {
    const opened = rt_host_open(name, mode === ">>");
    if (typeof opened === "string") throw new RtAbortError("ombrix: can't redirect to " + name + " (" + opened + ")");
    o = { name, kind: "file", fd: opened, buf: "", each: name.startsWith("/dev/") };
  }
  rt_outputs.push(o);
  return o;
}

// print and printf with > FILE, >> FILE or | COMMAND.
export function rt_write_to(mode: string, name: string, s: string): void {
  const o = rt_output_for(mode, name);
  if (o.kind === "stdout") rt_out(s);
  else if (o.kind === "stderr") rt_err(s);
  else {
    o.buf += s;
    if (o.each === true || o.buf.length >= 65536) rt_output_flush(o);
  }
}

function rt_output_flush(o: RtOutput): void {
  if (o.kind === "file" && o.buf.length > 0) {
    const text = o.buf;
    o.buf = "";
    rt_host_write_file(o.name, o.fd, text);
  } else if (o.kind === "pipe" && o.buf.length > 0) {
    const text = o.buf;
    o.buf = "";
    if (o.status !== undefined) return;
    try {
      rt_host_pipe_write(o.fd, text);
    } catch (e: any) {
      if (!(e && e.code === "EPIPE")) throw e;
      // The command stopped reading. One that died of a closed standard
      // output (ours too) ends the run as a SIGPIPE death does; for any
      // other, what is printed to it from now on is dropped quietly and
      // the run goes on (close gives the command's status).
      o.status = rt_host_pipe_close(o.fd);
      if (o.status === 141) rt_exit(141);
    }
  } else if (o.kind === "stdout") rt_flush();
}

// Closes one output; the status is the command's for a pipe, else 0.
function rt_output_close(o: RtOutput): number {
  if (o.kind === "file") {
    rt_output_flush(o);
    rt_host_close(o.fd);
    return 0;
  }
  if (o.kind === "pipe") {
    rt_output_flush(o);
    return o.status !== undefined ? o.status : rt_host_pipe_close(o.fd);
  }
  if (o.kind === "stdout") rt_flush();
  return 0;
}

// mode: "<" for a file, "|" for a command; a file and a command of one name
// are two inputs, as in the interpreter.
type RtInput = { name: string; mode: string; it: AsyncIterator<string>; status: number; done?: () => void };
const rt_inputs: RtInput[] = [];

async function* rt_one_chunk(s: string): AsyncGenerator<string> {
  if (s.length > 0) yield s;
}

// getline < FILE ("<") and COMMAND | getline ("|"): [status, record]; the
// status is 1 for a record, 0 at the end, -1 when the file cannot be read.
export async function rt_getline_from(mode: string, name: string): Promise<[number, string]> {
  let src: RtInput | undefined;
  for (const i of rt_inputs) if (i.name === name && i.mode === mode) src = i;
  if (src === undefined) {
    let text: string | null;
    let status = 0;
    if (mode === "|") {
      rt_flush();
      for (const f of rt_outputs) rt_output_flush(f);
      const r = rt_host_run(name, null, true);
      status = r[0];
      text = r[1];
    } else {
      // Standard input reads on where the main input left it.
      if (name === "-" || name === "/dev/stdin") {
        src = { name, mode, it: rt_stdin_reader(), status };
        rt_inputs.push(src);
        const r = await src.it.next();
        return r.done ? [0, ""] : [1, r.value];
      }
      // What the program wrote to its files so far is there to be read.
      for (const f of rt_outputs) if (f.kind === "file") rt_output_flush(f);
      // A file is read as it goes, so that a FIFO's lines arrive as they
      // are written.
      const file = rt_host_read_chunks(name);
      if (file === null) return [-1, ""];
      src = { name, mode, it: rt_records_from_chunks(file[0])[Symbol.asyncIterator](), status, done: file[1] };
      rt_inputs.push(src);
      text = null;
    }
    if (text !== null) {
      src = { name, mode, it: rt_records_from_chunks(rt_one_chunk(text))[Symbol.asyncIterator](), status };
      rt_inputs.push(src);
    }
  }
  const r = await (src as RtInput).it.next();
  if (r.done) return [0, ""];
  return [1, r.value];
}

// dk_native_os_exit: the run ends at once, with the low eight bits of the
// code, once the buffered output is written.
export function rt_os_exit(code: number): number {
  return rt_exit(rt_byte_of(code));
}
// close of a value: a mapped file is unmapped, anything else names a stream.
export function rt_close_value(v: AwkVal): number {
  return v instanceof RtMapped ? rt_mapped_close(v) : rt_close(rt_str(v));
}
// close(NAME): one stream of that name, in the interpreter's order (input
// file, input command, output), so a name read and written is closed by two
// calls; -1 when none is open.
export function rt_close(name: string): number {
  for (const mode of ["<", "|"])
    for (let i = 0; i < rt_inputs.length; i++) {
      if (rt_inputs[i].name !== name || rt_inputs[i].mode !== mode) continue;
      const status = rt_inputs[i].status;
      const done = rt_inputs[i].done;
      if (done !== undefined) done();
      rt_inputs.splice(i, 1);
      return status;
    }
  for (let i = 0; i < rt_outputs.length; i++) {
    if (rt_outputs[i].name !== name) continue;
    const o = rt_outputs[i];
    rt_outputs.splice(i, 1);
    return rt_output_close(o);
  }
  return -1;
}

// fflush(): every open output and standard output.
export function rt_flush_all(): void {
  for (const o of rt_outputs) rt_output_flush(o);
  rt_flush();
}

export function rt_system(cmd: string): number {
  rt_flush_all();
  return rt_host_run(cmd, null, false)[0];
}

// At the end of the run: files and commands are closed in the order they
// were opened, before standard output is flushed.
export function rt_close_all(): void {
  rt_gv_close_all();
  while (rt_outputs.length > 0) {
    const o = rt_outputs.shift() as RtOutput;
    try {
      rt_output_close(o);
    } catch (e) {
      // A failing close at exit must not hide the program's own status,
      // nor pass for success: it is reported and a status 0 becomes 2.
      if (e instanceof RtError) {
        rt_output_failed = true;
        rt_report_failure(e);
      }
    }
  }
}

// fflush(NAME): as the interpreter does, every output is flushed, whatever
// the name.
export function rt_fflush(name: string): number {
  rt_flush_all();
  return 0;
}

// getval: raw reads of standard input (mode ""), a file ("<") or a command
// ("|"), kept open by name for the whole run. Nothing is read ahead: a
// delimited read takes one byte at a time, so what it does not return stays
// for later reads. A timed read that gave up leaves its read pending; the
// next read of that source takes what it brings first, so no byte is lost.
type RtGvSource = { src: any; pending: Promise<string | null> | null; carry: string };
const rt_gv_main: RtGvSource[] = [];
const rt_gv_files: Map<string, RtGvSource> = new Map();
const rt_gv_cmds: Map<string, RtGvSource> = new Map();

function rt_gv_source(mode: string, name: string): RtGvSource | null {
  if (mode === "") {
    if (rt_gv_main.length === 0) rt_gv_main.push({ src: rt_host_gv_open("", ""), pending: null, carry: "" });
    return rt_gv_main[0];
  }
  const table = mode === "|" ? rt_gv_cmds : rt_gv_files;
  let s = table.get(name);
  if (s === undefined) {
    if (mode === "|") rt_flush_all();
    const src = rt_host_gv_open(mode, name);
    if (src === null) return null;
    s = { src, pending: null, carry: "" };
    table.set(name, s);
  }
  return s;
}

// One read of up to n bytes: "" at the end, null on a failure, -2 when
// nothing came within the timeout (seconds; none when not positive).
async function rt_gv_take(s: RtGvSource, n: number, timeout: number): Promise<string | null | number> {
  if (s.carry.length > 0) {
    const got = s.carry.slice(0, n);
    s.carry = s.carry.slice(got.length);
    return got;
  }
  if (s.pending === null && !(timeout > 0)) {
    const r = rt_host_gv_read_now(s.src, n);
    if (r !== undefined) return r;
  }
  if (s.pending === null) s.pending = rt_host_gv_read(s.src, n);
  if (timeout > 0) {
    let timer: any = null;
    const expired = new Promise<boolean>((resolve) => {
      timer = setTimeout(() => resolve(true), Math.min(Math.trunc(timeout * 1000), 2147483647));
    });
    const late = await Promise.race([s.pending.then(() => false), expired]);
    clearTimeout(timer);
    if (late) return -2;
  }
  const r = await s.pending;
  s.pending = null;
  if (r === null || r.length <= n) return r;
  s.carry = r.slice(n);
  return r.slice(0, n);
}

// [status, text]: 1 with what was read, 0 at the end, -1 on a failure or a
// source that cannot be opened, -2 on a timeout.
export async function rt_getval(
  mode: string,
  name: string | undefined,
  timeout: number | undefined,
  count: number | undefined,
): Promise<[number, string]> {
  const s = rt_gv_source(mode, name === undefined ? "" : name);
  if (s === null) return [-1, ""];
  const tmo = timeout === undefined || Number.isNaN(timeout) ? 0 : timeout;
  const n = count === undefined || Number.isNaN(count) ? 0 : Math.trunc(count);
  if (n >= 1) {
    const r = await rt_gv_take(s, n, tmo);
    if (typeof r === "number") return [r, ""];
    if (r === null) return [-1, ""];
    return [r.length === 0 ? 0 : 1, r];
  }
  const delim = RT.RS.length === 0 ? "\n" : RT.RS[0];
  let got = "";
  let first = true;
  for (;;) {
    const r = await rt_gv_take(s, 1, first ? tmo : 0);
    if (typeof r === "number") return [r, ""];
    if (r === null) return [-1, got];
    if (r.length === 0) return [first ? 0 : 1, got];
    first = false;
    if (r === delim) return [1, got];
    got += r;
  }
}

// At the end of the run every getval source is let go.
function rt_gv_close_all(): void {
  for (const table of [rt_gv_files, rt_gv_cmds]) {
    for (const s of table.values()) rt_host_gv_close(s.src);
    table.clear();
  }
}

