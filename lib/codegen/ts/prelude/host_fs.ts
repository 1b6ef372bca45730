// ---- file-system built-ins (bun, node, deno) -------------------------------
// Each records success ("") or the failure's text as the last error, which
// dk_native_fs_last_error gives. Paths are bytes: one char per byte, handed
// to the host as a Latin-1 buffer so no name is re-encoded. A path holding
// a NUL byte would name a shorter one, so it is refused as invalid.
let rt_fs_last_error = "";
const RT_FS_ERRNO_TEXT: Record<string, string> = {
  ENOTEMPTY: "Directory not empty",
  EXDEV: "Invalid cross-device link",
  ELOOP: "Too many levels of symbolic links",
  ENAMETOOLONG: "File name too long",
  EINVAL: "Invalid argument",
  EBUSY: "Device or resource busy",
  EBADF: "Bad file descriptor",
  EIO: "Input/output error",
  EAGAIN: "Resource temporarily unavailable",
  EWOULDBLOCK: "Resource temporarily unavailable",
  ENOTSUP: "Operation not supported",
  EOPNOTSUPP: "Operation not supported",
  EMLINK: "Too many links",
  ETXTBSY: "Text file busy",
  EFBIG: "File too large",
  EDQUOT: "Disk quota exceeded",
};
function rt_fs_errtext(e: any): string {
  const code = e && e.code ? String(e.code) : "";
  if (RT_FS_ERRNO_TEXT[code] !== undefined) return RT_FS_ERRNO_TEXT[code];
  if (code === "ERR_INVALID_ARG_VALUE" || code === "ERR_INVALID_ARG_TYPE") return "Invalid argument";
  return rt_errno_text(e);
}
function rt_fs_fail(e: any): number {
  rt_fs_last_error = rt_fs_errtext(e);
  return -1;
}
function rt_fs_path(s: string): any {
  return rt_pbuf.from(s, "latin1");
}
// The path of an operation, or null (with the failure recorded).
function rt_fs_open_path(v: AwkVal): any {
  const p = rt_str(v);
  if (p.length === 0) {
    rt_fs_last_error = "empty path";
    return null;
  }
  if (p.includes("\0")) {
    rt_fs_last_error = "Invalid argument";
    return null;
  }
  return rt_fs_path(p);
}
// Most operations: one host call on a path, 0 or -1.
function rt_fs_on_path(v: AwkVal, call: (p: any) => void): number {
  const p = rt_fs_open_path(v);
  if (p === null) return -1;
  try {
    call(p);
  } catch (e: any) {
    return rt_fs_fail(e);
  }
  rt_fs_last_error = "";
  return 0;
}
function rt_fs_with_path(e: any, path: string): string {
  return rt_fs_errtext(e) + "\nAdditional info: " + path;
}
function rt_fs_int(v: AwkVal): number {
  const n = rt_num(v);
  return Number.isNaN(n) ? 0 : Math.trunc(n);
}

// A permission mode in its three spellings: octal text with a leading 0,
// the usual modes written as decimal digits (755), and plain numbers.
export function rt_fs_mode(v: AwkVal): number {
  const s = rt_str(v);
  if (/^0[0-7]*$/.test(s)) return parseInt(s, 8) & 0o7777;
  const n = rt_fs_int(v);
  if (n >= 4096) {
    const digits = String(n);
    return /^[0-7]+$/.test(digits) ? parseInt(digits, 8) & 0o7777 : n & 0o7777;
  }
  if ([600, 640, 644, 664, 666, 700, 750, 755, 775, 777].includes(n)) return parseInt(String(n), 8);
  return n & 0o7777;
}

export function rt_dk_native_fs_last_error(): AwkVal {
  return rt_fs_last_error;
}
export function rt_dk_native_fs_exists(v: AwkVal): number {
  const p = rt_str(v);
  if (p.length === 0 || p.includes("\0")) return 0;
  try {
    rt_pfs.lstatSync(rt_fs_path(p));
    return 1;
  } catch (e: any) {
    return 0;
  }
}
export function rt_dk_native_fs_is_dir(v: AwkVal): number {
  const p = rt_str(v);
  if (p.length === 0 || p.includes("\0")) return 0;
  try {
    return rt_pfs.statSync(rt_fs_path(p)).isDirectory() ? 1 : 0;
  } catch (e: any) {
    return 0;
  }
}
function rt_fs_type(st: any): string {
  if (st.isFile()) return "file";
  if (st.isDirectory()) return "dir";
  if (st.isFIFO()) return "fifo";
  if (st.isSymbolicLink()) return "symlink";
  if (st.isSocket()) return "socket";
  if (st.isCharacterDevice()) return "char";
  if (st.isBlockDevice()) return "block";
  return "other";
}
export function rt_dk_native_fs_stat(v: AwkVal): AwkVal {
  const p = rt_fs_open_path(v);
  if (p === null) return "";
  let st: any;
  try {
    st = rt_pfs.statSync(p);
  } catch (e: any) {
    rt_fs_fail(e);
    return "";
  }
  rt_fs_last_error = "";
  const type = rt_fs_type(st);
  const b = (x: boolean) => (x ? 1 : 0);
  return rt_dict([
    ["size", st.size],
    ["mode", st.mode & 0o7777],
    ["mtime", Math.floor(st.mtimeMs / 1000)],
    ["is_dir", b(st.isDirectory())],
    ["ino", st.ino],
    ["dev", st.dev],
    ["uid", st.uid],
    ["gid", st.gid],
    ["type", type],
    ["kind", type],
    ["raw_mode", st.mode],
    ["is_file", b(st.isFile())],
    ["is_fifo", b(st.isFIFO())],
    ["is_symlink", b(st.isSymbolicLink())],
    ["is_socket", b(st.isSocket())],
    ["is_chardev", b(st.isCharacterDevice())],
    ["is_blockdev", b(st.isBlockDevice())],
  ]);
}
// The names in a directory, one a line, in the order the host lists them.
export function rt_dk_native_fs_read_dir(v: AwkVal): AwkVal {
  const p = rt_fs_open_path(v);
  if (p === null) return -1;
  let names: string[];
  try {
    names = rt_pfs.readdirSync(p, { encoding: "latin1" });
  } catch (e: any) {
    return rt_fs_fail(e);
  }
  rt_fs_last_error = "";
  return names.join("\n");
}
export function rt_dk_native_fs_file_size(v: AwkVal): number {
  const p = rt_fs_open_path(v);
  if (p === null) return -1;
  try {
    const size: number = rt_pfs.statSync(p).size;
    rt_fs_last_error = "";
    return size;
  } catch (e: any) {
    return rt_fs_fail(e);
  }
}
// Both paths of a rename or copy, or null (the failure recorded).
function rt_fs_pair(from: AwkVal, to: AwkVal): [string, string] | null {
  const a = rt_str(from);
  const b = rt_str(to);
  if (a.length === 0 || b.length === 0) {
    rt_fs_last_error = "empty path";
    return null;
  }
  if (a.includes("\0") || b.includes("\0")) {
    rt_fs_last_error = "Invalid argument";
    return null;
  }
  return [a, b];
}
// Copies from to to; the failure's text names the source when it cannot be
// opened, else the target. The target gets mode when it is not negative.
function rt_fs_copy(from: string, to: string, mode: number): string | null {
  let fin: number;
  try {
    fin = rt_pfs.openSync(rt_fs_path(from), "r");
  } catch (e: any) {
    return rt_fs_with_path(e, from);
  }
  let fout = -1;
  try {
    try {
      const s = rt_pfs.fstatSync(fin);
      const d = rt_pfs.statSync(rt_fs_path(to));
      // A target that is the source itself would be emptied before it is read.
      if (s.dev === d.dev && s.ino === d.ino) return rt_fs_with_path({ code: "EINVAL" }, to);
    } catch (e: any) {}
    try {
      fout = rt_pfs.openSync(rt_fs_path(to), "w", 0o666);
      const buf = rt_pbuf.alloc(16384);
      for (;;) {
        const n: number = rt_pfs.readSync(fin, buf, 0, buf.length, null);
        if (n === 0) break;
        let off = 0;
        while (off < n) off += rt_pfs.writeSync(fout, buf, off, n - off);
      }
      if (mode >= 0) rt_pfs.fchmodSync(fout, mode);
      const closing = fout;
      fout = -1;
      rt_pfs.closeSync(closing);
    } catch (e: any) {
      return rt_fs_with_path(e, to);
    }
    return null;
  } finally {
    if (fout >= 0) rt_pfs.closeSync(fout);
    rt_pfs.closeSync(fin);
  }
}
// A rename across file systems copies the file, keeping its permissions,
// and removes the original.
export function rt_dk_native_fs_rename(from: AwkVal, to: AwkVal): number {
  const pair = rt_fs_pair(from, to);
  if (pair === null) return -1;
  const [a, b] = pair;
  try {
    rt_pfs.renameSync(rt_fs_path(a), rt_fs_path(b));
    rt_fs_last_error = "";
    return 0;
  } catch (e: any) {
    if (!(e && e.code === "EXDEV")) return rt_fs_fail(e);
  }
  let mode: number;
  try {
    mode = rt_pfs.statSync(rt_fs_path(a)).mode & 0o7777;
  } catch (e: any) {
    rt_fs_last_error = rt_fs_with_path(e, a);
    return -1;
  }
  const err = rt_fs_copy(a, b, mode);
  if (err !== null) {
    rt_fs_last_error = err;
    return -1;
  }
  try {
    rt_pfs.unlinkSync(rt_fs_path(a));
  } catch (e: any) {
    rt_fs_last_error = rt_fs_with_path(e, a);
    return -1;
  }
  rt_fs_last_error = "";
  return 0;
}
export function rt_dk_native_fs_copy_file(from: AwkVal, to: AwkVal): number {
  const pair = rt_fs_pair(from, to);
  if (pair === null) return -1;
  const err = rt_fs_copy(pair[0], pair[1], -1);
  if (err !== null) {
    rt_fs_last_error = err;
    return -1;
  }
  rt_fs_last_error = "";
  return 0;
}
export function rt_dk_native_fs_chmod(v: AwkVal, mode: AwkVal): number {
  const m = rt_fs_mode(mode);
  return rt_fs_on_path(v, (p) => rt_pfs.chmodSync(p, m));
}
export function rt_dk_native_fs_readlink(v: AwkVal): AwkVal {
  const p = rt_fs_open_path(v);
  if (p === null) return -1;
  try {
    const t: string = rt_pfs.readlinkSync(p, { encoding: "latin1" });
    rt_fs_last_error = "";
    return t;
  } catch (e: any) {
    return rt_fs_fail(e);
  }
}
export function rt_dk_native_fs_symlink(target: AwkVal, path: AwkVal): number {
  const t = rt_str(target);
  const p = rt_str(path);
  if (t.length === 0 || p.length === 0) {
    rt_fs_last_error = "target and path cannot be empty";
    return -1;
  }
  if (t.includes("\0") || p.includes("\0")) {
    rt_fs_last_error = "Invalid argument";
    return -1;
  }
  try {
    rt_pfs.symlinkSync(rt_fs_path(t), rt_fs_path(p));
  } catch (e: any) {
    return rt_fs_fail(e);
  }
  rt_fs_last_error = "";
  return 0;
}
export function rt_dk_native_fs_chown(v: AwkVal, uid: AwkVal, gid: AwkVal): number {
  const u = Math.max(rt_fs_int(uid), -1);
  const g = Math.max(rt_fs_int(gid), -1);
  return rt_fs_on_path(v, (p) => rt_pfs.chownSync(p, u, g));
}
export function rt_dk_native_fs_access(v: AwkVal, mode: AwkVal): number {
  const m = rt_fs_int(mode);
  return rt_fs_on_path(v, (p) => rt_pfs.accessSync(p, m));
}
export function rt_dk_native_fs_utime(v: AwkVal, mtime: AwkVal, atime: AwkVal): number {
  const m = rt_fs_int(mtime);
  const a = rt_fs_int(atime);
  return rt_fs_on_path(v, (p) => rt_pfs.utimesSync(p, a, m));
}
export function rt_dk_native_fs_touch(v: AwkVal): number {
  return rt_fs_on_path(v, (p) => {
    const now = Date.now() / 1000;
    rt_pfs.utimesSync(p, now, now);
  });
}
export function rt_dk_native_fs_umask(mask: AwkVal): number {
  const old: number = rt_proc_umask(rt_fs_int(mask) & 0o777);
  rt_fs_last_error = "";
  return old;
}
function rt_proc_umask(m: number): number {
  const p: any = (globalThis as any).process;
  if (p && typeof p.umask === "function") return p.umask(m);
  const d: any = (globalThis as any).Deno;
  return d.umask(m);
}
// The hosts make no FIFO themselves: mkfifo(1) does, and its complaint
// gives the failure's text.
export function rt_dk_native_fs_mkfifo(v: AwkVal, mode: AwkVal): number {
  const p = rt_fs_open_path(v);
  if (p === null) return -1;
  const m = rt_fs_mode(mode);
  const r = rt_cp.spawnSync("mkfifo", ["-m", m.toString(8), "--", p.toString("latin1")], {
    stdio: ["ignore", "ignore", "pipe"],
  });
  if (r.status !== 0) {
    const why = r.stderr ? r.stderr.toString("latin1").trim() : "";
    const at = why.lastIndexOf(": ");
    rt_fs_last_error = at >= 0 ? why.slice(at + 2) : why !== "" ? why : "Operation not permitted";
    return -1;
  }
  // mkfifo(1) applies the mode after the umask; the system call does not
  // bypass it, so the FIFO gets the mode the umask leaves.
  try {
    const um = rt_proc_umask(0);
    rt_proc_umask(um);
    rt_pfs.chmodSync(p, m & ~um);
  } catch (e: any) {}
  rt_fs_last_error = "";
  return 0;
}
// flock(1) locks the descriptor it inherits; the lock belongs to the open
// file, so it stays after the command ends.
export function rt_dk_native_fs_flock(fd: AwkVal, op: AwkVal): number {
  const f = rt_fs_int(fd);
  if (f < 0) {
    rt_fs_last_error = "invalid file descriptor";
    return -1;
  }
  const o = rt_fs_int(op);
  const args: string[] = [];
  if (o & 8) args.push("-u");
  else if (o & 1) args.push("-s");
  else args.push("-x");
  if (o & 4) args.push("-n");
  const stdio: any[] = [];
  for (let i = 0; i <= Math.max(f, 2); i++) stdio.push(i === f ? f : i === 2 ? "pipe" : "ignore");
  const r = rt_cp.spawnSync("flock", [...args, "-E", "11", String(f)], { stdio });
  if (r.status === 0) {
    rt_fs_last_error = "";
    return 0;
  }
  rt_fs_last_error = r.status === 11 ? "Resource temporarily unavailable" : "Bad file descriptor";
  return -1;
}
export function rt_dk_native_fs_remove_file(v: AwkVal): number {
  return rt_fs_on_path(v, (p) => rt_pfs.unlinkSync(p));
}
// Removes a tree depth first without following links; what is already gone
// counts as removed.
function rt_fs_remove_tree(path: string): string | null {
  let st: any;
  try {
    st = rt_pfs.lstatSync(rt_fs_path(path));
  } catch (e: any) {
    return e && e.code === "ENOENT" ? null : rt_fs_with_path(e, path);
  }
  try {
    if (!st.isDirectory()) {
      rt_pfs.unlinkSync(rt_fs_path(path));
      return null;
    }
  } catch (e: any) {
    return e && e.code === "ENOENT" ? null : rt_fs_with_path(e, path);
  }
  let names: string[];
  try {
    names = rt_pfs.readdirSync(rt_fs_path(path), { encoding: "latin1" });
  } catch (e: any) {
    return rt_fs_with_path(e, path);
  }
  for (const n of names) {
    const err = rt_fs_remove_tree(path + "/" + n);
    if (err !== null) return err;
  }
  try {
    rt_pfs.rmdirSync(rt_fs_path(path));
  } catch (e: any) {
    if (!(e && e.code === "ENOENT")) return rt_fs_with_path(e, path);
  }
  return null;
}
export function rt_dk_native_fs_remove_dir(v: AwkVal, recursive?: AwkVal): number {
  if (recursive === undefined || rt_num(recursive) === 0) return rt_fs_on_path(v, (p) => rt_pfs.rmdirSync(p));
  const p = rt_fs_open_path(v);
  if (p === null) return -1;
  const err = rt_fs_remove_tree(rt_str(v));
  if (err !== null) {
    rt_fs_last_error = err;
    return -1;
  }
  rt_fs_last_error = "";
  return 0;
}
// Each prefix that ends before a "/", then the whole path, in order.
export function rt_dk_native_fs_mkdir_p(v: AwkVal): number {
  const p = rt_fs_open_path(v);
  if (p === null) return -1;
  const s = rt_str(v);
  for (let end = 0; end <= s.length; end++) {
    if (end < s.length && s[end] !== "/") continue;
    if (end === 0 || s[end - 1] === "/") continue;
    const prefix = s.slice(0, end);
    let st: any = null;
    try {
      st = rt_pfs.statSync(rt_fs_path(prefix));
    } catch (e: any) {}
    if (st !== null) {
      if (st.isDirectory()) continue;
      rt_fs_last_error = "Failed to create '" + prefix + "'";
      return -1;
    }
    try {
      rt_pfs.mkdirSync(rt_fs_path(prefix), 0o777);
    } catch (e: any) {
      let dir = false;
      try {
        dir = e && e.code === "EEXIST" && rt_pfs.statSync(rt_fs_path(prefix)).isDirectory();
      } catch (e2: any) {}
      if (dir) continue;
      rt_fs_last_error = rt_fs_with_path(e, prefix);
      return -1;
    }
  }
  rt_fs_last_error = "";
  return 0;
}

// Temporary paths: the caller picks the name; the file is made only when
// no file of that name exists (O_EXCL), readable by its owner alone.
export function rt__tempfile_mkstemp(v: AwkVal): number {
  const p = rt_str(v);
  if (p.length === 0 || p.includes("\0")) return 0;
  try {
    rt_pfs.closeSync(rt_pfs.openSync(rt_fs_path(p), "wx+", 0o600));
    return 1;
  } catch (e: any) {
    return 0;
  }
}
export function rt__tempfile_mkdtemp(v: AwkVal): number {
  const p = rt_str(v);
  if (p.length === 0 || p.includes("\0")) return 0;
  try {
    rt_pfs.mkdirSync(rt_fs_path(p), 0o700);
    return 1;
  } catch (e: any) {
    return 0;
  }
}

// mmap(path, "fs"): a regular file's contents, read once and frozen (the
// hosts map nothing, and a private read-only mapping shows what a read at
// the same moment does). The capability word is checked before the path.
export function rt_mmap(path: AwkVal, cap: AwkVal, denied: boolean): RtMapped {
  const c = rt_str(cap);
  if (c !== "fs") throw new RtError('ombrix: mmap: capability must be "fs" (the filesystem capability), got "' + c + '"');
  const p = rt_str(path);
  if (denied) rt_capability_denied("fs");
  // An error's text ends at a NUL byte: the message shows it as \0.
  const fail = (why: string): never => {
    throw new RtError('ombrix: mmap: cannot map "' + p.replace(/\0/g, "\\0") + '": ' + why);
  };
  if (p.includes("\0")) fail("path contains a NUL byte");
  let fd: number;
  try {
    fd = rt_pfs.openSync(rt_fs_path(p), "r");
  } catch (e: any) {
    return fail(rt_fs_errtext(e));
  }
  try {
    if (!rt_pfs.fstatSync(fd).isFile()) fail("not a regular file");
    return new RtMapped(new Uint8Array(rt_pfs.readFileSync(fd)));
  } catch (e: any) {
    if (e instanceof RtError) throw e;
    return fail(rt_fs_errtext(e));
  } finally {
    rt_pfs.closeSync(fd);
  }
}
