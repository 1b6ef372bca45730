// ---- host I/O shim ($TARGET) -------------------------------------------------
// Writes are synchronous, so no exit loses output; a closed pipe ends the
// program quietly with the status a SIGPIPE death gives, and any other
// failure to write standard output is reported and fails the run.
const rt_proc: any = (globalThis as any).process;
const rt_fs_name = "node:fs";
const rt_fs: any = await import(rt_fs_name);
const rt_Buffer: any = (globalThis as any).Buffer;
const RT_WRITE_ERRNO: Record<string, string> = {
  ENOSPC: "No space left on device",
  EIO: "Input/output error",
  EBADF: "Bad file descriptor",
  EFBIG: "File too large",
  EDQUOT: "Disk quota exceeded",
};
function rt_write_fd(fd: number, s: string): void {
  const b = rt_Buffer.from(s, "latin1");
  let off = 0;
  while (off < b.length) {
    try {
      off += rt_fs.writeSync(fd, b, off, b.length - off);
    } catch (e: any) {
      if (e && e.code === "EAGAIN") continue;
      if (e && e.code === "EPIPE") {
        rt_host_leave_all();
        rt_proc.exit(141);
      }
      if (fd === 1 && e && typeof e.code === "string") {
        const why = RT_WRITE_ERRNO[e.code] ?? e.code;
        try {
          rt_fs.writeSync(2, "ombrix: standard output: " + why + "\n");
        } catch {}
        rt_host_leave_all();
        rt_proc.exit(2);
      }
      throw e;
    }
  }
}
export function rt_write(s: string): void {
  rt_write_fd(1, s);
}
export function rt_write_err(s: string): void {
  rt_write_fd(2, s);
}
export async function* rt_host_stdin(): AsyncGenerator<Uint8Array> {
  const buf = rt_Buffer.alloc(65536);
  for (;;) {
    let n: number;
    try {
      n = rt_fs.readSync(0, buf, 0, buf.length, null);
    } catch (e: any) {
      if (e && e.code === "EAGAIN") {
        await new Promise((r) => setTimeout(r, 5));
        continue;
      }
      if (e && e.code === "EOF") return;
      throw e;
    }
    if (n <= 0) return;
    yield new Uint8Array(buf.subarray(0, n));
  }
}
export function rt_exit(code: number): never {
  rt_close_all();
  rt_host_leave_all();
  rt_flush();
  rt_proc.exit(rt_final_status(code));
  throw new RtExit(code);
}
export function rt_environ(): Record<string, string> {
  return { ...rt_proc.env };
}
export function rt_argv(): string[] {
  return rt_proc.argv.slice(2);
}
