// ---- host I/O shim (deno) ----------------------------------------------------
const rt_deno: any = (globalThis as any).Deno;
function rt_write_fd(f: any, s: string): void {
  const b = rt_str_to_bytes(s);
  let off = 0;
  while (off < b.length) {
    try {
      off += f.writeSync(b.subarray(off));
    } catch (e: any) {
      if (e && e.name === "BrokenPipe") {
        rt_host_leave_all();
        rt_deno.exit(141);
      }
      if (f === rt_deno.stdout && e instanceof Error) {
        const m = /No space left on device|Input\/output error|Bad file descriptor|File too large/.exec(e.message);
        try {
          rt_deno.stderr.writeSync(rt_str_to_bytes("ombrix: standard output: " + (m ? m[0] : e.message) + "\n"));
        } catch {}
        rt_host_leave_all();
        rt_deno.exit(2);
      }
      throw e;
    }
  }
}
export function rt_write(s: string): void {
  rt_write_fd(rt_deno.stdout, s);
}
export function rt_write_err(s: string): void {
  rt_write_fd(rt_deno.stderr, s);
}
export function rt_host_stdin(): AsyncIterable<Uint8Array> {
  return rt_deno.stdin.readable;
}
export function rt_exit(code: number): never {
  rt_close_all();
  rt_host_leave_all();
  rt_flush();
  rt_deno.exit(rt_final_status(code));
  throw new RtExit(code);
}
export function rt_environ(): Record<string, string> {
  return rt_deno.env.toObject();
}
export function rt_argv(): string[] {
  return [...rt_deno.args];
}
