// ---- byte strings ------------------------------------------------------------
// A bytes value is a view (RtBytes) on storage that its slices share: each
// holds a Uint8Array over one ArrayBuffer, so a slice is a subarray and
// writing through it writes its source. Freezing belongs to the storage,
// so freezing a slice freezes what it views. Copies of one value share the
// view itself: assigning a slice replaces the view's contents for all of
// them. A mapped file (RtMapped) hands out views of its frozen contents
// until it is closed.
const RT_FROZEN_STORAGE = new WeakSet<object>();
// The storage of mapped files: bytes() hands out their views as they are.
const RT_MAPPED_STORAGE = new WeakSet<object>();
export class RtBytes {
  u: Uint8Array;
  constructor(u: Uint8Array) {
    this.u = u;
  }
}
export class RtMapped {
  u: Uint8Array | null;
  constructor(u: Uint8Array) {
    this.u = u;
    RT_FROZEN_STORAGE.add(u.buffer);
    RT_MAPPED_STORAGE.add(u.buffer);
  }
}

function rt_bytes_of_text(s: string): RtBytes {
  const u = new Uint8Array(s.length);
  for (let i = 0; i < s.length; i++) u[i] = s.charCodeAt(i) & 0xff;
  return new RtBytes(u);
}
function rt_bytes_text(b: RtBytes): string {
  let s = "";
  for (let i = 0; i < b.u.length; i += 8192) s += String.fromCharCode.apply(null, Array.from(b.u.subarray(i, i + 8192)));
  return s;
}
function rt_bytes_copy(u: Uint8Array): RtBytes {
  return new RtBytes(new Uint8Array(u));
}
function rt_need_bytes(v: AwkVal): RtBytes {
  if (!(v instanceof RtBytes)) throw new RtAbortError("ombrix: type error: expected bytes value");
  return v;
}

// The 64-bit integer a double truncates to, saturated (NaN is 0), and its
// decimal text, exact past 2^53.
function rt_trunc_i64(x: number): number {
  if (Number.isNaN(x)) return 0;
  if (x >= 9223372036854775807) return 9223372036854775807;
  if (x <= -9223372036854775808) return -9223372036854775808;
  return Math.trunc(x);
}
function rt_i64_text(x: number): string {
  if (x >= 9223372036854775807) return "9223372036854775807";
  if (x <= -9223372036854775808) return "-9223372036854775808";
  return Math.abs(x) < 9007199254740992 ? String(x === 0 ? 0 : x) : BigInt(x).toString();
}
// The byte stored for a number: its saturated integer part, low 8 bits.
function rt_byte_of(x: number): number {
  if (Number.isNaN(x)) return 0;
  if (x >= 9223372036854775807) return 255;
  if (x <= -9223372036854775808) return 0;
  return ((Math.trunc(x) % 256) + 256) % 256;
}

// bytes(v): a fresh copy of a bytes value or of a value's text; a mapped
// file's bytes, and a view of them, stay where they are.
export function rt_bytes(v: AwkVal): RtBytes {
  if (v instanceof RtMapped) return rt_mapped_bytes(v);
  if (v instanceof RtBytes) return RT_MAPPED_STORAGE.has(v.u.buffer) ? v : rt_bytes_copy(v.u);
  return rt_bytes_of_text(rt_str(v));
}
// Bytes(v): a frozen copy.
export function rt_bytes_frozen(v: AwkVal): RtBytes {
  const b = v instanceof RtBytes ? rt_bytes_copy(v.u) : rt_bytes_of_text(rt_str(v));
  RT_FROZEN_STORAGE.add(b.u.buffer);
  return b;
}
// A store into a variable declared bytes: a bytes value as it is (the
// declaration itself copies), anything else its text's bytes.
export function rt_bytes_keep(v: AwkVal): RtBytes {
  return v instanceof RtBytes ? v : rt_bytes_of_text(rt_str(v));
}
export function rt_to_str(v: AwkVal): string {
  if (!(v instanceof RtBytes)) throw new RtAbortError("ombrix: to_str expects a bytes value");
  return rt_bytes_text(v);
}
export function rt_bytes_freeze(v: AwkVal): void {
  if (v instanceof RtBytes) RT_FROZEN_STORAGE.add(v.u.buffer);
}
export function rt_bytes_frozen_value(v: AwkVal): AwkVal {
  rt_bytes_freeze(v);
  return v;
}
function rt_bytes_writable(b: RtBytes): void {
  if (RT_FROZEN_STORAGE.has(b.u.buffer)) throw new RtAbortError("ombrix: cannot modify a frozen bytes value (value is immutable)");
}
function rt_bytes_index(i: number, len: number): void {
  if (i < 0 || i >= len) throw new RtAbortError("ombrix: bytes index " + rt_i64_text(i) + " out of range (length " + len + ")");
}
function rt_bytes_range(lo: number, hi: number, len: number): void {
  if (lo < 0 || lo > hi || hi > len)
    throw new RtAbortError("ombrix: bytes slice [" + rt_i64_text(lo) + ":" + rt_i64_text(hi) + "] out of range (length " + len + ")");
}

// b[i], b[i] = x, b[lo:hi] and b[lo:hi] = r.
export function rt_bytes_get(v: AwkVal, index: number): number {
  const b = rt_need_bytes(v);
  const i = rt_trunc_i64(index);
  rt_bytes_index(i, b.u.length);
  return b.u[i];
}
export function rt_bytes_set(v: AwkVal, index: number, x: number): number {
  const b = rt_need_bytes(v);
  rt_bytes_writable(b);
  const i = rt_trunc_i64(index);
  rt_bytes_index(i, b.u.length);
  const c = rt_byte_of(x);
  b.u[i] = c;
  return c;
}
export function rt_bytes_slice(v: AwkVal, lo: number, hi: number): RtBytes {
  const b = rt_need_bytes(v);
  const l = rt_trunc_i64(lo);
  const h = rt_trunc_i64(hi);
  rt_bytes_range(l, h, b.u.length);
  return new RtBytes(b.u.subarray(l, h));
}
export function rt_bytes_set_slice(v: AwkVal, lo: number, hi: number, r: AwkVal): AwkVal {
  const b = rt_need_bytes(v);
  rt_bytes_writable(b);
  const l = rt_trunc_i64(lo);
  const h = rt_trunc_i64(hi);
  rt_bytes_range(l, h, b.u.length);
  const with_ = rt_bytes_keep(r).u;
  const out = new Uint8Array(l + with_.length + (b.u.length - h));
  out.set(b.u.subarray(0, l), 0);
  out.set(with_, l);
  out.set(b.u.subarray(h), l + with_.length);
  b.u = out;
  return v;
}

function rt_bytes_seq(h: Uint8Array, start: number, n: Uint8Array): number {
  const m = n.length;
  if (m === 0) return start;
  const last = h.length - m;
  for (let i = h.indexOf(n[0], start); i >= 0 && i <= last; i = h.indexOf(n[0], i + 1)) {
    let k = 1;
    while (k < m && h[i + k] === n[k]) k++;
    if (k === m) return i;
  }
  return -1;
}
// find(b, needle[, start]): the offset of a byte sequence, a text or one
// byte (a number) at or after start; -1 when there is none.
export function rt_bytes_find(v: AwkVal, needle: AwkVal, start: number): number {
  const h = rt_need_bytes(v).u;
  const s = rt_trunc_i64(start);
  if (s < 0 || s > h.length) throw new RtAbortError("ombrix: bytes find start " + rt_i64_text(s) + " out of range (length " + h.length + ")");
  if (needle instanceof RtBytes) return rt_bytes_seq(h, s, needle.u);
  if (typeof needle === "string" || needle instanceof RtStrNum) return rt_bytes_seq(h, s, rt_bytes_of_text(rt_str(needle)).u);
  const c = rt_trunc_i64(rt_num(needle));
  if (c < 0 || c > 255) throw new RtAbortError("ombrix: bytes find byte " + rt_i64_text(c) + " out of range (0..255)");
  return h.indexOf(c, s);
}

// bytes_parse_int and bytes_parse_dec1 (which counts tenths): an optional
// sign and decimal digits, exact to 64 bits.
function rt_bytes_parse(v: AwkVal, ctx: string, tenths: boolean): AwkVal {
  const b = rt_need_bytes(v);
  const text = rt_bytes_text(b);
  const m = (tenths ? /^([-+]?)([0-9]+)\.([0-9])$/ : /^([-+]?)([0-9]+)$/).exec(text);
  if (m === null) {
    // Digits that overflow before the text turns out malformed fail as
    // overflow, as a left-to-right reading finds them.
    const lead = /^([-+]?)([0-9]+)/.exec(text);
    if (lead !== null && rt_parse_out_of_range(lead[2])) rt_parse_overflow(ctx, text);
    throw new RtAbortError("ombrix: " + ctx + ': malformed number in bytes "' + text + '"');
  }
  const digits = tenths ? m[2] + m[3] : m[2];
  if (rt_parse_out_of_range(tenths ? m[2] : digits)) rt_parse_overflow(ctx, text);
  if (tenths && rt_parse_out_of_range(digits)) rt_parse_overflow(ctx, text);
  const x = BigInt(m[1] === "-" ? "-" + digits : digits);
  return x >= -9007199254740992n && x <= 9007199254740992n ? Number(x) : x;
}
// Both signs share the limit 2^63 - 1.
function rt_parse_out_of_range(digits: string): boolean {
  return BigInt(digits) > 9223372036854775807n;
}
function rt_parse_overflow(ctx: string, text: string): never {
  throw new RtAbortError("ombrix: " + ctx + ': integer overflow in bytes "' + text + '"');
}
export function rt_bytes_parse_int(v: AwkVal): AwkVal {
  return rt_bytes_parse(v, "bytes_parse_int", false);
}
export function rt_bytes_parse_dec1(v: AwkVal): AwkVal {
  return rt_bytes_parse(v, "bytes_parse_dec1", true);
}

// A mapped file's bytes; closing it (once: 0, then -1) ends them.
export function rt_mapped_bytes(m: RtMapped): RtBytes {
  if (m.u === null) throw new RtAbortError("ombrix: mmap: MappedFile is closed");
  return new RtBytes(m.u);
}
export function rt_mapped_close(m: RtMapped): number {
  if (m.u === null) return -1;
  m.u = null;
  return 0;
}
