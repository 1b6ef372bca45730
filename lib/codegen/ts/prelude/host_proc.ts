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
export function rt_host_pipe_open(cmd: string): RtPipe {
  const dir: string = rt_pfs.mkdtempSync(rt_os.tmpdir() + "/ombrix-pipe-");
  const input = dir + "/in";
  const status = dir + "/status";
  const made = rt_cp.spawnSync("mkfifo", ["-m", "600", input, status], { stdio: "ignore" });
  if (made.status !== 0) {
    rt_pfs.rmSync(dir, { recursive: true, force: true });
    throw new RtError("ombrix: can't open pipe to " + cmd + " (mkfifo failed)");
  }
  const child = rt_cp.spawn("/bin/sh", ["-c", '/bin/sh -c "$1" <"$2"; echo $? >"$3"', "sh", cmd, input, status], {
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
