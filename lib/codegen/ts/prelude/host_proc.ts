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
