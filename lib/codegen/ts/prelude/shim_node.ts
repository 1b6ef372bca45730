// ---- host I/O shim ($TARGET) -------------------------------------------------
// Writes are synchronous, so no exit loses output; a closed pipe ends the
// program quietly.
const rt_proc: any = (globalThis as any).process;
const rt_fs_name = "node:fs";
const rt_fs: any = await import(rt_fs_name);
const rt_Buffer: any = (globalThis as any).Buffer;
function rt_write_fd(fd: number, s: string): void {
  const b = rt_Buffer.from(s, "latin1");
  let off = 0;
  while (off < b.length) {
    try {
      off += rt_fs.writeSync(fd, b, off, b.length - off);
    } catch (e: any) {
      if (e && e.code === "EAGAIN") continue;
      if (e && e.code === "EPIPE") rt_proc.exit(rt_status_on_pipe);
      throw e;
    }
  }
}
let rt_status_on_pipe = 0;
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
  rt_flush();
  rt_proc.exit(code);
  throw new RtExit(code);
}
export function rt_environ(): Record<string, string> {
  return { ...rt_proc.env };
}
export function rt_argv(): string[] {
  return rt_proc.argv.slice(2);
}
