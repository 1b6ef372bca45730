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
export function rt_mmap_checked(path: AwkVal, cap: AwkVal, check: (p: AwkVal) => AwkVal): RtMapped {
  return rt_mmap(path, cap, false, check);
}
export function rt_mmap(path: AwkVal, cap: AwkVal, denied: boolean, check?: (p: AwkVal) => AwkVal): RtMapped {
  const c = rt_str(cap);
  if (c !== "fs") throw new RtAbortError('ombrix: mmap: capability must be "fs" (the filesystem capability), got "' + c + '"');
  const p = rt_str(path);
  if (denied) rt_capability_denied("fs");
  if (check !== undefined) check(p);
  // An error's text ends at a NUL byte: the message shows it as \0.
  const fail = (why: string): never => {
    throw new RtAbortError('ombrix: mmap: cannot map "' + p.replace(/\0/g, "\\0") + '": ' + why);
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

// A grant narrowed to directories: each resolved where the run starts; a
// path is allowed when, resolved the same way, it lies inside one of them.
// Links are resolved in the longest prefix that exists, so a link inside a
// granted directory cannot lead outside it.
function rt_normalise_path(path: string): string {
  const joined = path.startsWith("/") ? path : rt_proc_cwd() + "/" + path;
  const parts: string[] = [];
  for (const part of joined.split("/")) {
    if (part === "" || part === ".") continue;
    if (part === "..") parts.pop();
    else parts.push(part);
  }
  return "/" + parts.join("/");
}
function rt_proc_cwd(): string {
  const g: any = globalThis as any;
  return g.Deno ? g.Deno.cwd() : g.process.cwd();
}
function rt_resolve_path(path: string): string {
  const norm = rt_normalise_path(path);
  let prefix = norm;
  let tail = "";
  for (;;) {
    try {
      const real: string = rt_pfs.realpathSync(rt_fs_path(prefix), { encoding: "buffer" }).toString("latin1");
      return tail === "" ? real : (real === "/" ? "" : real) + "/" + tail;
    } catch (e: any) {}
    if (prefix === "/") return norm;
    const slash = prefix.lastIndexOf("/");
    const last = prefix.slice(slash + 1);
    tail = tail === "" ? last : last + "/" + tail;
    prefix = slash === 0 ? "/" : prefix.slice(0, slash);
  }
}
export function rt_grant_dirs(dirs: string[]): string[] {
  return dirs.map(rt_resolve_path);
}
export function rt_grant_path(dirs: string[], path: AwkVal): AwkVal {
  const p = rt_str(path);
  const r = rt_resolve_path(p);
  for (const d of dirs) if (d === "/" || r === d || r.startsWith(d + "/")) return path;
  throw new RtAbortError('ombrix: capability denied: fs "' + p + '" (outside the granted directories)');
}
// An empty path names no file: only the capability itself is asked for.
export function rt_grant_nonempty(path: AwkVal, check: (p: AwkVal) => AwkVal): AwkVal {
  return rt_str(path) === "" ? path : check(path);
}

// ---- descriptor built-ins (bun, node, deno) ------------------------------
// dk_native_io_*: raw reads and writes of descriptors, with their own last
// error. The hosts have no lseek, so a descriptor opened here keeps its
// offset beside it (reads and writes name it; append mode writes at the
// end); others read and write where the system's offset stands.
let rt_io_last_error = "";
const rt_io_offsets: Map<number, { pos: number; append: boolean }> = new Map();
function rt_io_fd(v: AwkVal): number {
  const n = Math.trunc(rt_num(v));
  return Number.isNaN(n) ? 0 : n >= 2147483648 || n < -2147483648 ? -1 : n;
}
function rt_io_bad(): number {
  rt_io_last_error = "invalid file descriptor";
  return -1;
}
function rt_io_fail(e: any): number {
  rt_io_last_error = rt_fs_errtext(e);
  return -1;
}
export function rt_dk_native_io_last_error(): AwkVal {
  return rt_io_last_error;
}
export function rt_dk_native_io_write(fdv: AwkVal, data: AwkVal): number {
  const fd = rt_io_fd(fdv);
  if (fd < 0) return rt_io_bad();
  const s = rt_str(data);
  if (s.length === 0) return 0;
  // What print buffered goes out before a direct write.
  if (fd === 1) rt_flush();
  const at = rt_io_offsets.get(fd);
  try {
    const n: number = rt_pfs.writeSync(fd, rt_pbuf.from(s, "latin1"), 0, s.length, at && !at.append ? at.pos : null);
    if (at) at.pos = at.append ? rt_pfs.fstatSync(fd).size : at.pos + n;
    rt_io_last_error = "";
    return n;
  } catch (e: any) {
    return rt_io_fail(e);
  }
}
export function rt_dk_native_io_write_stdout(data: AwkVal): number {
  return rt_dk_native_io_write(1, data);
}
export function rt_dk_native_io_write_stderr(data: AwkVal): number {
  return rt_dk_native_io_write(2, data);
}
export function rt_dk_native_io_read(fdv: AwkVal, nv: AwkVal): AwkVal {
  const fd = rt_io_fd(fdv);
  if (fd < 0) {
    rt_io_bad();
    return "";
  }
  let n = Math.trunc(rt_num(nv));
  if (!(n >= 1)) n = 4096;
  const buf = rt_pbuf.alloc(n);
  const at = rt_io_offsets.get(fd);
  try {
    const r: number = rt_pfs.readSync(fd, buf, 0, n, at ? at.pos : null);
    if (at) at.pos += r;
    rt_io_last_error = "";
    return buf.toString("latin1", 0, r);
  } catch (e: any) {
    rt_io_fail(e);
    return "";
  }
}
export function rt_dk_native_io_seek(fdv: AwkVal, offset: AwkVal, whence: AwkVal): number {
  const fd = rt_io_fd(fdv);
  if (fd < 0) return rt_io_bad();
  const w = rt_str(whence).toLowerCase();
  const wn = Math.trunc(rt_num(whence));
  const from = w === "seek_set" || w === "set" ? 0 : w === "seek_cur" || w === "cur" ? 1 : w === "seek_end" || w === "end" ? 2 : wn === 1 || wn === 2 ? wn : 0;
  const at = rt_io_offsets.get(fd);
  if (at === undefined) {
    rt_io_last_error = "Illegal seek";
    return -1;
  }
  let base = 0;
  try {
    base = from === 0 ? 0 : from === 1 ? at.pos : rt_pfs.fstatSync(fd).size;
  } catch (e: any) {
    return rt_io_fail(e);
  }
  const pos = base + Math.trunc(rt_num(offset));
  if (!(pos >= 0)) {
    rt_io_last_error = "Invalid argument";
    return -1;
  }
  at.pos = pos;
  rt_io_last_error = "";
  return pos;
}
export function rt_dk_native_io_flush(fdv: AwkVal): number {
  const fd = rt_io_fd(fdv);
  if (fd < 0) return rt_io_bad();
  if (fd === 1 || fd === 2) {
    if (fd === 1) rt_flush();
    rt_io_last_error = "";
    return 0;
  }
  try {
    rt_pfs.fsyncSync(fd);
    rt_io_last_error = "";
    return 0;
  } catch (e: any) {
    return rt_io_fail(e);
  }
}
const RT_IO_FLAGS: Record<string, string> = {
  "r+": "r+", "r+b": "r+", "rb+": "r+", w: "w", wb: "w", "w+": "w+", "w+b": "w+", "wb+": "w+",
  a: "a", ab: "a", "a+": "a+", "a+b": "a+", "ab+": "a+",
};
export function rt_dk_native_io_open(pathv: AwkVal, modev: AwkVal, check?: (p: AwkVal) => AwkVal): number {
  const p = rt_str(pathv);
  if (p.length === 0) {
    rt_io_last_error = "empty path";
    return -1;
  }
  if (check !== undefined) check(p);
  const flags = RT_IO_FLAGS[rt_str(modev).toLowerCase()] ?? "r";
  try {
    const fd: number = rt_pfs.openSync(rt_fs_path(p), flags, 0o666);
    rt_io_offsets.set(fd, { pos: flags[0] === "a" ? rt_pfs.fstatSync(fd).size : 0, append: flags[0] === "a" });
    rt_io_last_error = "";
    return fd;
  } catch (e: any) {
    return rt_io_fail(e);
  }
}
export function rt_dk_native_io_close(fdv: AwkVal): number {
  const fd = rt_io_fd(fdv);
  if (fd < 0) return rt_io_bad();
  if (fd <= 2) {
    if (fd === 1) rt_flush();
    rt_io_last_error = "";
    return 0;
  }
  try {
    rt_pfs.closeSync(fd);
    rt_io_offsets.delete(fd);
    rt_io_last_error = "";
    return 0;
  } catch (e: any) {
    return rt_io_fail(e);
  }
}
export function rt_dk_native_io_isatty(fdv: AwkVal): number {
  const fd = rt_io_fd(fdv);
  if (fd < 0) return rt_io_bad();
  try {
    if (rt_tty.isatty(fd)) {
      rt_io_last_error = "";
      return 1;
    }
    // Not a terminal, or not open at all: only the second is a failure.
    rt_pfs.fstatSync(fd);
    rt_io_last_error = "";
    return 0;
  } catch (e: any) {
    return rt_io_fail(e);
  }
}
const rt_tty_name = "node:tty";
const rt_tty: any = await import(rt_tty_name);

// ---- the temporary-path registry --------------------------------------------
// Newest first; remove and cleanup take a whole tree and unregister what
// lay below it. Status queries: -1 or 0 for a path that is empty, holds a
// NUL byte or names nothing.
const rt_temp_registry: string[] = [];
function rt_temp_path(v: AwkVal): string | null {
  const p = rt_str(v);
  return p.length === 0 || p.includes("\0") ? null : p;
}
function rt_temp_remove_tree(p: string): boolean {
  let st: any;
  try {
    st = rt_pfs.lstatSync(rt_fs_path(p));
  } catch (e: any) {
    return false;
  }
  try {
    if (!st.isDirectory()) {
      rt_pfs.unlinkSync(rt_fs_path(p));
      return true;
    }
    let ok = true;
    for (const name of rt_pfs.readdirSync(rt_fs_path(p), { encoding: "buffer" }))
      if (!rt_temp_remove_tree(p + "/" + name.toString("latin1"))) ok = false;
    if (!ok) return false;
    rt_pfs.rmdirSync(rt_fs_path(p));
    return true;
  } catch (e: any) {
    return false;
  }
}
function rt_temp_unregister_tree(root: string): void {
  for (let i = rt_temp_registry.length - 1; i >= 0; i--) {
    const q = rt_temp_registry[i];
    if (q === root || q.startsWith(root + "/")) rt_temp_registry.splice(i, 1);
  }
}
export function rt__tempfile_get_mode(v: AwkVal): number {
  const p = rt_temp_path(v);
  if (p === null) return -1;
  try {
    return rt_pfs.statSync(rt_fs_path(p)).mode & 0o777;
  } catch (e: any) {
    return -1;
  }
}
export function rt__tempfile_exists(v: AwkVal): number {
  const p = rt_temp_path(v);
  if (p === null) return 0;
  try {
    rt_pfs.statSync(rt_fs_path(p));
    return 1;
  } catch (e: any) {
    return 0;
  }
}
export function rt__tempfile_register(v: AwkVal): number {
  const p = rt_temp_path(v);
  if (p === null) return 0;
  if (!rt_temp_registry.includes(p)) rt_temp_registry.unshift(p);
  return 1;
}
export function rt__tempfile_unregister(v: AwkVal): number {
  const p = rt_temp_path(v);
  const i = p === null ? -1 : rt_temp_registry.indexOf(p);
  if (i < 0) return 0;
  rt_temp_registry.splice(i, 1);
  return 1;
}
export function rt__tempfile_remove(v: AwkVal): number {
  const p = rt_temp_path(v);
  if (p === null || !rt_temp_remove_tree(p)) return 0;
  rt_temp_unregister_tree(p);
  return 1;
}
// What cannot be removed stays registered.
export function rt__tempfile_cleanup_all(): number {
  const waiting = rt_temp_registry.splice(0, rt_temp_registry.length);
  const failed: string[] = [];
  let count = 0;
  while (waiting.length > 0) {
    const p = waiting.shift() as string;
    if (!rt_temp_remove_tree(p)) {
      failed.push(p);
      continue;
    }
    for (let i = waiting.length - 1; i >= 0; i--) if (waiting[i] === p || waiting[i].startsWith(p + "/")) waiting.splice(i, 1);
    count++;
  }
  rt_temp_registry.push(...failed.reverse());
  return count;
}
