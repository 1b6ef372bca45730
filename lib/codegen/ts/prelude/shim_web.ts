// ---- host I/O shim (web) -----------------------------------------------------
let rt_pending = "";
let rt_sink: (s: string) => void = (s: string) => {
  rt_pending += s;
  let nl = rt_pending.indexOf("\n");
  while (nl >= 0) {
    console.log(rt_pending.slice(0, nl));
    rt_pending = rt_pending.slice(nl + 1);
    nl = rt_pending.indexOf("\n");
  }
};
let rt_err_sink: (s: string) => void = (s: string) => {
  console.error(s.endsWith("\n") ? s.slice(0, -1) : s);
};
let rt_input: AsyncIterable<Uint8Array | string> | null = null;
export function rt_set_output(sink: (s: string) => void): void {
  rt_sink = sink;
}
export function rt_set_error_output(sink: (s: string) => void): void {
  rt_err_sink = sink;
}
export function rt_set_input(src: string | ReadableStream<Uint8Array> | AsyncIterable<Uint8Array | string>): void {
  if (typeof src === "string") {
    rt_input = (async function* () {
      yield src;
    })();
  } else if ((src as any).getReader !== undefined) {
    const stream = src as ReadableStream<Uint8Array>;
    rt_input = (async function* () {
      const reader = stream.getReader();
      try {
        for (;;) {
          const r = await reader.read();
          if (r.done) return;
          yield r.value;
        }
      } finally {
        reader.releaseLock();
      }
    })();
  } else rt_input = src as AsyncIterable<Uint8Array | string>;
}
export function rt_write(s: string): void {
  rt_sink(s);
}
export function rt_write_err(s: string): void {
  rt_err_sink(s);
}
export function rt_host_stdin(): AsyncIterable<Uint8Array | string> {
  if (rt_input !== null) return rt_input;
  return (async function* (): AsyncGenerator<Uint8Array> {})();
}
export function rt_exit(code: number): never {
  rt_close_all();
  rt_flush();
  throw new RtExit(code);
}
export function rt_environ(): Record<string, string> {
  return {};
}
export function rt_argv(): string[] {
  return [];
}
// Files and commands: the emitter refuses them for this host.
function rt_host_none(): never {
  throw new RtError("dorrik: files and commands are not supported by --emit-ts for the web");
}
// An output whose name the emitter could not know: the reason it cannot
// be opened, which stops the run as a file that cannot be opened does.
export function rt_host_open(name: string, append: boolean): any {
  return "the web host has no files";
}
export function rt_host_write(fd: any, s: string): void {
  rt_host_none();
}
export function rt_host_write_file(name: string, fd: any, s: string): void {
  rt_host_none();
}
export function rt_host_close(fd: any): void {
  rt_host_none();
}
export function rt_host_read(name: string): string | null {
  return rt_host_none();
}
export function rt_host_read_chunks(name: string): [AsyncIterable<string>, () => void] | null {
  return rt_host_none();
}
export function rt_host_open_error(): string {
  return "";
}
export function rt_host_run(cmd: string, input: string | null, capture: boolean): [number, string] {
  return rt_host_none();
}
export function rt_host_pipe_open(cmd: string): any {
  return rt_host_none();
}
export function rt_host_pipe_write(p: any, s: string): void {
  rt_host_none();
}
export function rt_host_pipe_close(p: any): number {
  return rt_host_none();
}
// getval reads the input set by rt_set_input, a chunk at a time; the
// emitter refuses files and commands here.
type RtGvChunks = { it: AsyncIterator<Uint8Array | string> };
export function rt_host_gv_open(mode: string, name: string): RtGvChunks | null {
  return { it: rt_host_stdin()[Symbol.asyncIterator]() };
}
export function rt_host_gv_read_now(src: RtGvChunks, n: number): string | null | undefined {
  return undefined;
}
export async function rt_host_gv_read(src: RtGvChunks, n: number): Promise<string | null> {
  const r = await src.it.next();
  if (r.done) return "";
  if (typeof r.value === "string") return r.value;
  let s = "";
  for (let i = 0; i < r.value.length; i += 8192)
    s += String.fromCharCode(...r.value.subarray(i, Math.min(i + 8192, r.value.length)));
  return s;
}
export function rt_host_gv_close(src: RtGvChunks): void {}
