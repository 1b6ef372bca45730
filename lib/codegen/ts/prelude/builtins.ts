// ---- builtins the emitted statements / driver call by name ------------------

// Standard output is buffered here and handed to the host in large pieces;
// every way out of the program flushes it first.
let rt_out_buf = "";
// While an actor's code runs, what it prints goes to its handle instead.
let rt_actor_sink: ((s: string) => void) | null = null;
export function rt_out(s: string): void {
  if (rt_actor_sink !== null) {
    rt_actor_sink(s);
    return;
  }
  rt_out_buf += s;
  if (rt_out_buf.length >= 65536) rt_flush();
}
export function rt_flush(): void {
  if (rt_out_buf.length === 0) return;
  const s = rt_out_buf;
  rt_out_buf = "";
  rt_write(s);
}
export function rt_err(s: string): void {
  rt_flush();
  rt_write_err(s);
}

export function rt_print(parts: string[]): void {
  rt_out(parts.join(RT.OFS) + RT.ORS);
}

export function rt_length(s: string): number {
  return s.length;
}

function rt_pos_int(x: number): number {
  if (Number.isNaN(x)) return -Infinity;
  return Math.trunc(x);
}

export function rt_substr(s: string, m: number, n?: number): string {
  const len = s.length;
  let start = rt_pos_int(m);
  if (start < 1) start = 1;
  if (start > len + 1) start = len + 1;
  const room = len + 1 - start;
  let count = n === undefined ? room : rt_pos_int(n);
  if (count <= 0) return "";
  if (count > room) count = room;
  return s.substr(start - 1, count);
}

export function rt_index(s: string, t: string): number {
  return s.indexOf(t) + 1;
}

function rt_case(s: string, upper: boolean): string {
  let out = "";
  for (let i = 0; i < s.length; i++) {
    const c = s.charCodeAt(i);
    if (upper && c >= 97 && c <= 122) out += String.fromCharCode(c - 32);
    else if (!upper && c >= 65 && c <= 90) out += String.fromCharCode(c + 32);
    else out += s[i];
  }
  return out;
}
export function rt_toupper(s: string): string {
  return rt_case(s, true);
}
export function rt_tolower(s: string): string {
  return rt_case(s, false);
}

export function rt_match(s: string, re: string): number {
  const m = rt_re_find(s, re);
  if (m === null) {
    RT.RSTART = 0;
    RT.RLENGTH = -1;
    return 0;
  }
  RT.RSTART = m[0] + 1;
  RT.RLENGTH = m[1];
  return RT.RSTART;
}

export function rt_split(s: string, a: RtAwkArray, fs?: string, isRe?: boolean): number {
  a.clear();
  const sep = fs === undefined ? RT.FS : fs;
  const parts = s === "" ? [] : isRe && sep !== " " ? rt_split_re(s, sep) : rt_split_text(s, sep, false);
  for (let i = 0; i < parts.length; i++) a.set(String(i + 1), rt_strnum(parts[i]));
  return parts.length;
}

// The replacement text of sub and gsub: & is the match, \& a literal &, \\ a backslash.
function rt_repl(r: string, m: string): string {
  if (r.indexOf("&") < 0 && r.indexOf("\\") < 0) return r;
  let out = "";
  for (let i = 0; i < r.length; i++) {
    const c = r[i];
    if (c === "\\" && (r[i + 1] === "&" || r[i + 1] === "\\")) {
      out += r[i + 1];
      i++;
    } else if (c === "&") out += m;
    else out += c;
  }
  return out;
}

// sub and gsub: the new text and the number of replacements.
export function rt_gsub(re: string, repl: string, s: string, global: boolean): [string, number] {
  const r = rt_re(re);
  let out = "";
  let pos = 0;
  let count = 0;
  const g = new RegExp(r.source, "gs");
  let lastEnd = -1;
  while (pos <= s.length) {
    g.lastIndex = pos;
    const m = g.exec(s);
    if (!m) break;
    if (m[0].length === 0 && m.index === lastEnd) {
      // no empty match right after a match
      out += s.slice(pos, m.index + 1);
      pos = m.index + 1;
      continue;
    }
    out += s.slice(pos, m.index) + rt_repl(repl, m[0]);
    count++;
    if (m[0].length === 0) {
      if (m.index < s.length) out += s[m.index];
      pos = m.index + 1;
    } else {
      pos = m.index + m[0].length;
      lastEnd = pos;
    }
    if (!global) break;
  }
  if (count === 0) return [s, 0];
  if (pos < s.length) out += s.slice(pos);
  return [out, count];
}

export function rt_int(x: number): number {
  return Math.trunc(x);
}

export function rt_fatal(msg: string): never {
  throw new RtError(msg);
}

// The report of the error that ends the run: a rejected value's after
// the output printed so far, any other at once.
export function rt_report_failure(e: unknown): void {
  if (e instanceof RtValueError) rt_flush();
  rt_write_err(rt_error_text(e));
}

// The text of a run-time error as the interpreter reports it.
export function rt_error_text(e: unknown): string {
  let msg = e instanceof Error ? e.message : String(e);
  // The engines' stack overflow, in the interpreter's words.
  if (e instanceof RangeError && /call stack/i.test(msg)) msg = "function calls nested too deeply (stack overflow)";
  if (!/^(ombrix|dorrik): /.test(msg)) msg = "ombrix: " + msg;
  return msg.endsWith("\n") ? msg : msg + "\n";
}

// rand and srand: the interpreter's xorshift64* sequence, so a seeded
// program draws the same numbers; the seed is process-wide.
let rt_rand_state: bigint = 1n;
let rt_rand_seed: number = 1;
const RT_U64: bigint = (1n << 64n) - 1n;
function rt_state_for_seed(seed: number): bigint {
  let n: bigint;
  if (Number.isNaN(seed)) n = 0n;
  else if (seed >= 9223372036854775808) n = (1n << 63n) - 1n;
  else if (seed <= -9223372036854775808) n = -(1n << 63n);
  else n = BigInt(Math.trunc(seed));
  const s = n & RT_U64;
  return s === 0n ? 0xdeadbeefn : s;
}
export function rt_rand(): number {
  let x = rt_rand_state;
  x ^= x >> 12n;
  x = (x ^ (x << 25n)) & RT_U64;
  x ^= x >> 27n;
  rt_rand_state = x;
  const r = ((x * 0x2545f4914f6cdd1dn) & RT_U64) >> 11n;
  return Number(r) * 2 ** -53;
}
export function rt_srand(seed?: number): number {
  const previous = rt_rand_seed;
  rt_rand_seed = seed === undefined ? Date.now() / 1000 : seed;
  rt_rand_state = rt_state_for_seed(rt_rand_seed);
  return previous;
}

// A value stored in an int: its integer part; past the 64-bit range (or
// NaN) the run stops as the interpreter's does.
// 64-bit integers: a store converts to a bigint (the integer part, which
// must lie in range) and + - * and negation trap past the range.
const RT_I64_MIN: bigint = -(1n << 63n);
const RT_I64_MAX: bigint = (1n << 63n) - 1n;
function rt_i64_check(r: bigint, where: string): bigint {
  if (r < RT_I64_MIN || r > RT_I64_MAX) throw new RtError("dorrik: " + where + ": integer overflow");
  return r;
}
export function rt_i64_store(v: AwkVal, where: string): bigint {
  if (typeof v === "bigint") return v;
  if (v instanceof RtStrNum && /^[ \t\n]*[-+]?[0-9]+[ \t\n]*$/.test(v.s)) return rt_i64_check(BigInt(v.s.trim()), where);
  return BigInt(rt_to_int(rt_num(v), where));
}
function rt_i64_of(v: AwkVal, past: (x: number) => bigint): bigint {
  if (typeof v === "bigint") return v;
  if (v instanceof RtStrNum && /^[ \t\n]*[-+]?[0-9]+[ \t\n]*$/.test(v.s)) {
    const b = BigInt(v.s.trim());
    if (b >= RT_I64_MIN && b <= RT_I64_MAX) return b;
  }
  const x = Math.trunc(rt_num(v));
  if (x >= -9223372036854775808 && x < 9223372036854775808) return BigInt(x);
  return past(x);
}
// A parameter: past the range (or NaN) the lowest integer.
export function rt_i64_param(v: AwkVal): bigint {
  return rt_i64_of(v, () => RT_I64_MIN);
}
// A result: saturated at the range's ends.
export function rt_i64_sat(v: AwkVal): bigint {
  return rt_i64_of(v, (x) => (x > 0 ? RT_I64_MAX : RT_I64_MIN));
}
// A store into an int parameter: saturated at the range's ends, NaN 0.
export function rt_i64_param_store(v: AwkVal): bigint {
  return rt_i64_of(v, (x) => (Number.isNaN(x) ? 0n : x > 0 ? RT_I64_MAX : RT_I64_MIN));
}
export function rt_i64_add(a: bigint, b: bigint, where: string): bigint {
  return rt_i64_check(a + b, where);
}
export function rt_i64_sub(a: bigint, b: bigint, where: string): bigint {
  return rt_i64_check(a - b, where);
}
export function rt_i64_mul(a: bigint, b: bigint, where: string): bigint {
  return rt_i64_check(a * b, where);
}
// int(a / b) of two integers: truncated; by zero (or MIN / -1) the float
// quotient's integer part, saturated, NaN 0.
export function rt_i64_quot(a: bigint, b: bigint): bigint {
  if (b !== 0n && !(a === RT_I64_MIN && b === -1n)) return a / b;
  const q = Number(a) / Number(b);
  return Number.isNaN(q) ? 0n : rt_i64_sat(q);
}
export function rt_i64_neg(a: bigint, where: string): bigint {
  return rt_i64_check(-a, where);
}
export function rt_to_int(x: number, where: string): number {
  const t = Math.trunc(x);
  if (!(t >= -9223372036854775808 && t < 9223372036854775808)) throw new RtError("dorrik: " + where + ": integer overflow");
  return t;
}
// Under the overflow pragma a store past the range keeps the low 64 bits
// of the integer part (NaN 0).
export function rt_i64_store_wrap(v: AwkVal): bigint {
  if (typeof v === "bigint") return v;
  if (v instanceof RtStrNum && /^[ \t\n]*[-+]?[0-9]+[ \t\n]*$/.test(v.s)) return BigInt.asIntN(64, BigInt(v.s.trim()));
  const t = Math.trunc(rt_num(v));
  return Number.isFinite(t) ? BigInt.asIntN(64, BigInt(t)) : 0n;
}
// The integer part brought around into a narrow range [lo, hi].
export function rt_wrap_width(x: number, lo: number, hi: number): number {
  const t = Math.trunc(x);
  if (!Number.isFinite(t)) return 0;
  const span = hi - lo + 1;
  return ((((t - lo) % span) + span) % span) + lo;
}
export function rt_overload_only(op: string, a: AwkVal, b: AwkVal): AwkVal {
  throw new RtValueError("ombrix: '" + op + "' is not defined for operand; it is overload-only");
}
// A binary operator with a struct on the left: the program's implementation
// when it has one (a comparison reads the sign of its result, an equality
// its truth), else numbers, AWK ordering and value equality.
export function rt_struct_op(op: string, l: AwkVal, r: AwkVal, impl: ((a: AwkVal, b: AwkVal) => AwkVal) | null): AwkVal {
  const truth = (b: boolean): number => (b ? 1 : 0);
  if (impl !== null) {
    const v = impl(l, r);
    switch (op) {
      case "<":
        return truth(rt_num(v) < 0);
      case "<=":
        return truth(rt_num(v) <= 0);
      case ">":
        return truth(rt_num(v) > 0);
      case ">=":
        return truth(rt_num(v) >= 0);
      case "==":
        return truth(rt_num(v) !== 0);
      case "!=":
        return truth(!(rt_num(v) !== 0));
      default:
        return v;
    }
  }
  switch (op) {
    case "+":
      return rt_num(l) + rt_num(r);
    case "-":
      return rt_num(l) - rt_num(r);
    case "*":
      return rt_num(l) * rt_num(r);
    case "/":
      return rt_num(l) / rt_num(r);
    case "%":
      return rt_num(l) % rt_num(r);
    case "<":
      return truth(rt_cmp(l, r) < 0);
    case "<=":
      return truth(!(rt_cmp(r, l) < 0));
    case ">":
      return truth(rt_cmp(r, l) < 0);
    case ">=":
      return truth(!(rt_cmp(l, r) < 0));
    case "==":
      return truth(rt_equal(l, r));
    case "!=":
      return truth(!rt_equal(l, r));
    default:
      return rt_overload_only(op, l, r);
  }
}
// u8(x) and its kin: the low bits of the integer part saturated to 64 bits.
export function rt_conv_width(x: number, bits: number, signed: boolean): number {
  const b = rt_i64_sat(Number.isNaN(x) ? 0 : x);
  return Number(signed ? BigInt.asIntN(bits, b) : BigInt.asUintN(bits, b));
}
// A value stored in a narrow integer type: its integer part, which must
// lie in the type's range.
export function rt_to_width(x: number, lo: number, hi: number, where: string): number {
  const t = Math.trunc(x);
  if (!(t >= lo && t <= hi)) throw new RtError("dorrik: " + where + ": integer overflow");
  return t;
}
