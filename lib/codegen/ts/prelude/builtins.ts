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
  const parts = s === "" ? [] : isRe && sep !== "" ? rt_split_re(s, sep) : rt_split_text(s, sep, false);
  for (let i = 0; i < parts.length; i++) a.set(String(i + 1), rt_strnum(parts[i]));
  return parts.length;
}

// split by a separator value: a regex value separates by its match, even
// when its pattern is one character or a blank.
export function rt_split_sep(s: string, a: RtAwkArray, sep: AwkVal): number {
  return rt_split(s, a, rt_str(sep), sep instanceof RtRegexVal);
}

// The replacement text of sub and gsub, as the interpreter reads it: & is
// the match; a run of backslashes before & gives half of them, then a
// literal & when the run is odd or the match when it is even; any other
// backslash stays as written.
function rt_repl(r: string, m: string): string {
  if (r.indexOf("&") < 0) return r;
  let out = "";
  let i = 0;
  while (i < r.length) {
    const c = r[i];
    if (c === "&") {
      out += m;
      i++;
    } else if (c === "\\") {
      let k = i;
      while (k < r.length && r[k] === "\\") k++;
      if (k < r.length && r[k] === "&") {
        const slashes = k - i;
        out += "\\".repeat(slashes >> 1) + (slashes % 2 ? "&" : m);
        i = k + 1;
      } else {
        out += r.slice(i, k);
        i = k;
      }
    } else {
      out += c;
      i++;
    }
  }
  return out;
}

// sub and gsub: the new text and the number of replacements.
export function rt_gsub(re: string, repl: string, s: string, global: boolean): [string, number] {
  let out = "";
  let pos = 0;
  let count = 0;
  let lastEnd = -1;
  while (pos <= s.length) {
    const m = rt_re_find_from(s, re, pos);
    if (m === null) break;
    const [start, end] = m;
    if (end === start && start === lastEnd) {
      // no empty match right after a match
      out += s.slice(pos, start + 1);
      pos = start + 1;
      continue;
    }
    out += s.slice(pos, start) + rt_repl(repl, s.slice(start, end));
    count++;
    if (end === start) {
      if (start < s.length) out += s[start];
      pos = start + 1;
    } else {
      pos = end;
      lastEnd = pos;
    }
    if (!global) break;
  }
  if (count === 0) return [s, 0];
  if (pos < s.length) out += s.slice(pos);
  return [out, count];
}

// NaN has no integer part: int gives 0 for it, as the interpreter does.
export function rt_int(x: number): number {
  return Number.isNaN(x) ? 0 : Math.trunc(x);
}

export function rt_fatal(msg: string): never {
  throw new RtError(msg);
}

// The report of the error that ends the run: after the output printed so
// far, unless the run reports it where it stops.
export function rt_report_failure(e: unknown): void {
  if (!(e instanceof RtAbortError)) rt_flush();
  rt_write_err(rt_error_text(e));
}

// The text of a run-time error as the interpreter reports it.
export function rt_error_text(e: unknown): string {
  let msg = e instanceof Error ? e.message : String(e);
  // The engines' stack overflow, in the interpreter's words.
  if (e instanceof RangeError && /call stack/i.test(msg)) msg = "function calls nested too deeply (stack overflow)";
  // bun's exhausted heap, in the interpreter's words too.
  if (e instanceof RangeError && /^out of memory$/i.test(msg)) msg = "out of memory";
  if (!(e instanceof RtFatalError) && !/^(ombrix|dorrik): /.test(msg)) msg = "ombrix: " + msg;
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
  if (r < RT_I64_MIN || r > RT_I64_MAX) throw new RtAbortError("dorrik: " + where + ": integer overflow");
  return r;
}
// The int64 a strnum's text spells, blanks around it allowed, else null.
function rt_strnum_i64(v: AwkVal): bigint | null {
  if (!(v instanceof RtStrNum) || v instanceof RtRegexVal || !/^[ \t\n]*[-+]?[0-9]+[ \t\n]*$/.test(v.s)) return null;
  const b = BigInt(v.s.trim());
  return b >= RT_I64_MIN && b <= RT_I64_MAX ? b : null;
}
export function rt_i64_store(v: AwkVal, where: string): bigint {
  if (typeof v === "bigint") return v;
  // A text of digits is read exactly, past the signed range up to 2^64 - 1
  // as the bits of an unsigned integer, as the interpreter reads it.
  const n = rt_int_digits(v);
  if (n !== undefined) return n;
  const b = rt_strnum_i64(v);
  if (b !== null) return b;
  // Past the range the text is judged by its number, as the interpreter's
  // cell reads it: -9223372036854775809 is the double -2^63, which fits.
  return BigInt(rt_to_int(rt_num(v), where));
}
function rt_i64_of(v: AwkVal, past: (x: number) => bigint): bigint {
  if (typeof v === "bigint") return v;
  const b = rt_strnum_i64(v);
  if (b !== null) return b;
  const x = Math.trunc(rt_num(v));
  if (x >= -9223372036854775808 && x < 9223372036854775808) return BigInt(x);
  return past(x);
}
// A parameter: a text of digits exactly (past the signed range up to
// 2^64 - 1, the bits of an unsigned integer); a number past the range (or
// NaN) the lowest integer.
export function rt_i64_param(v: AwkVal): bigint {
  if (typeof v === "bigint") return v;
  const n = rt_int_digits(v);
  return n !== undefined ? n : rt_i64_of(v, () => RT_I64_MIN);
}
// A result, or a store into an int parameter: saturated at the range's
// ends; NaN, which has no integer part, gives 0 as the interpreter's
// truncation does.
export function rt_i64_sat(v: AwkVal): bigint {
  return rt_i64_of(v, (x) => (Number.isNaN(x) ? 0n : x > 0 ? RT_I64_MAX : RT_I64_MIN));
}
// An integer collection's element read by path beside an int64: present it
// compares exactly, absent it is "" and compares by value.
export function rt_ielem_cmp(a: AwkVal, b: AwkVal): number {
  if (a === "" || b === "") return rt_cmp(a, b);
  const x = typeof a === "bigint" ? a : rt_i64_sat(a);
  const y = typeof b === "bigint" ? b : rt_i64_sat(b);
  return x < y ? -1 : x > y ? 1 : 0;
}
// A number's integer part, saturated at the range's ends, NaN 0.
export function rt_i64_trunc(x: number): bigint {
  if (Number.isNaN(x)) return 0n;
  if (x >= 9223372036854775808) return RT_I64_MAX;
  if (x <= -9223372036854775808) return RT_I64_MIN;
  return BigInt(Math.trunc(x));
}
// A value's text as an integer: decimal digits after one optional sign,
// exactly, past the signed range up to 2^64 - 1 as the bits of an unsigned
// integer; undefined for any other text and for a number.
function rt_int_digits(v: AwkVal): bigint | undefined {
  // A regex value's text is its pattern, not its number.
  const s = v instanceof RtRegexVal ? "" : v instanceof RtStrNum ? v.s : typeof v === "string" ? v : "";
  if (!/^([+]|-)?[0-9]+$/.test(s)) return undefined;
  const b = BigInt(s[0] === "+" ? s.slice(1) : s);
  if (b >= RT_I64_MIN && b <= RT_I64_MAX) return b;
  return s[0] !== "-" && b <= RT_U64 ? BigInt.asIntN(64, b) : undefined;
}
// A variable read in integer context: its text's integer (rt_int_digits),
// else its number truncated and saturated.
export function rt_i64_exact(v: AwkVal): bigint {
  if (typeof v === "bigint") return v;
  const n = rt_int_digits(v);
  return n !== undefined ? n : rt_i64_trunc(rt_num(v));
}
// c[k] op= r on an element of a collection of int64s (op 0 add, 1
// subtract, 2 multiply): exact, and saturating at the bounds as the
// element store of a number past them does. The new value, or with post
// the old one.
export function rt_celem_update_i64(c: AwkVal, k: AwkVal, op: number, r: bigint, post: boolean): bigint {
  k = rt_ckey(c, k);
  const o = rt_i64_sat(rt_cget(c, k));
  const x = op === 0 ? o + r : op === 1 ? o - r : o * r;
  const nv = x > RT_I64_MAX ? RT_I64_MAX : x < RT_I64_MIN ? RT_I64_MIN : x;
  rt_cset(c, k, nv);
  return post ? o : nv;
}
// A for-in key into an int or i64 variable, or any store into a bool let:
// its digits read as a signed
// integer, or as the bits of an unsigned one; else its number truncated and
// saturated, NaN 0.
export function rt_i64_key(v: AwkVal): bigint {
  if (typeof v === "bigint") return v;
  const s = v instanceof RtRegexVal ? "" : v instanceof RtStrNum ? v.s : typeof v === "string" ? v : "";
  if (/^[-+]?[0-9]+$/.test(s)) {
    const b = BigInt(s);
    if (b >= RT_I64_MIN && b <= RT_I64_MAX) return b;
    if (/^[0-9]+$/.test(s) && b <= 18446744073709551615n) return BigInt.asIntN(64, b);
  }
  return rt_i64_sat(v);
}
// A value stored into a declared integer of `bits` bits (0: the whole 64)
// by a store that is no assignment, such as a for-in key into a typed
// parameter: a whole text of digits is read exactly (past the signed range
// as the bits of an unsigned integer), anything else by its number, NaN 0,
// which past the 64-bit range fails for a 64-bit type (wrapping: the lowest
// integer) and saturates for the others; then it is fitted to the width,
// failing past it or keeping its low bits.
export function rt_int_fit(v: AwkVal, bits: number, signed: boolean, full: boolean, wrap: boolean, where: string): bigint {
  let n = typeof v === "bigint" ? v : rt_int_digits(v);
  if (n === undefined) {
    const x = Math.trunc(rt_num(v));
    if (Number.isNaN(x)) return 0n;
    const past = x >= 9223372036854775808 || x < -9223372036854775808;
    if (past && full) {
      if (!wrap) throw new RtAbortError("dorrik: " + where + ": integer overflow");
      return RT_I64_MIN;
    }
    n = !past ? BigInt(x) : x > 0 ? RT_I64_MAX : RT_I64_MIN;
  }
  if (bits === 0) return n;
  const lo = signed ? -(1n << BigInt(bits - 1)) : 0n;
  const hi = signed ? (1n << BigInt(bits - 1)) - 1n : (1n << BigInt(bits)) - 1n;
  if (n >= lo && n <= hi) return n;
  if (!wrap) throw new RtAbortError("dorrik: " + where + ": integer overflow");
  return signed ? BigInt.asIntN(bits, n) : BigInt.asUintN(bits, n);
}
// A store into a bool let keeps the integer part, yet its value is what was
// stored: the value waits here while the integer is taken.
let rt_stored: AwkVal = undefined;
export function rt_stash(v: AwkVal): AwkVal {
  rt_stored = v;
  return v;
}
export function rt_unstash(): AwkVal {
  return rt_stored;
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
// int(a / b) of two integers whose divisor is known only when it runs:
// exact, but by 0 (an infinity or NaN) and by -1 (-2^63 / -1 is 2^63) the
// doubles decide, as for a literal 0 or -1.
export function rt_i64_quot_val(a: bigint, b: bigint): AwkVal {
  // A zero quotient takes its sign from the division: int(-1 / 3) is -0.
  if (b !== 0n && b !== -1n && a / b !== 0n) return a / b;
  return rt_int(Number(a) / Number(b));
}
// a % b of two integers: exact, NaN by zero.
export function rt_i64_mod(a: bigint, b: bigint): AwkVal {
  if (b === 0n) return RT_NAN_NEG;
  // The lowest integer by -1 has no int64 remainder: it is the doubles', -0.
  if (b === -1n && a === RT_I64_MIN) return -0;
  return a % b;
}
// The step a remainder of integers is in a comparison: by zero 0.
export function rt_i64_rem_step(a: bigint, b: bigint): bigint {
  return b === 0n ? 0n : a % b;
}
export function rt_i64_neg(a: bigint, where: string): bigint {
  return rt_i64_check(-a, where);
}
// The sign over a remainder of integers: the integer negated exactly (no
// negative zero), a remainder by zero's NaN as a number.
export function rt_i64_neg_val(v: AwkVal, where: string): AwkVal {
  return typeof v === "bigint" ? rt_i64_neg(v, where) : -rt_num(v);
}
export function rt_to_int(x: number, where: string): number {
  // NaN (a remainder by zero, log of a negative) holds no integer: 0.
  if (Number.isNaN(x)) return 0;
  const t = Math.trunc(x);
  if (!(t >= -9223372036854775808 && t < 9223372036854775808)) throw new RtAbortError("dorrik: " + where + ": integer overflow");
  return t;
}
// Under the overflow pragma a store of a text of digits up to 2^64 - 1
// keeps its 64 bits (an unsigned one as its two's complement); a number past
// the signed range, as any value past those, gives the lowest integer, and
// NaN 0, as the interpreter converts.
export function rt_i64_store_wrap(v: AwkVal): bigint {
  if (typeof v === "bigint") return v;
  if (v instanceof RtStrNum && !(v instanceof RtRegexVal) && /^[ \t\n]*[-+]?[0-9]+[ \t\n]*$/.test(v.s)) {
    const b = BigInt(v.s.trim());
    if (b >= RT_I64_MIN && b <= 18446744073709551615n) return BigInt.asIntN(64, b);
  }
  const t = Math.trunc(rt_num(v));
  if (Number.isNaN(t)) return 0n;
  if (t >= 9223372036854775808 || t < -9223372036854775808) return RT_I64_MIN;
  return BigInt(t);
}
// The integer part brought around into a narrow range [lo, hi]: NaN is 0,
// past the 64-bit range the ends of that range are brought around, and the
// low bits of a large value are taken exactly.
export function rt_wrap_width(x: number, lo: number, hi: number): number {
  const t = Math.trunc(x);
  if (t >= lo && t <= hi) return t;
  if (Number.isNaN(t)) return 0;
  const span = hi - lo + 1;
  if (Math.abs(t) < 2 ** 52) return ((((t - lo) % span) + span) % span) + lo;
  const n = t >= 9223372036854775808 ? RT_I64_MAX : t < -9223372036854775808 ? RT_I64_MIN : BigInt(t);
  const b = BigInt(span);
  return Number(((((n - BigInt(lo)) % b) + b) % b) + BigInt(lo));
}
// a + b, a - b, a * b or a % b (by op 0 to 3) of two integers of a narrow
// type, fitted to its range [lo, hi]: trapping past it, or keeping the low
// bits under the overflow pragma; a remainder by zero is 0. Products past
// 2^53 take their low 32 bits from Math.imul, exact for widths up to 32.
export function rt_narrow_op(a: number, b: number, op: number, lo: number, hi: number, wrap: boolean, where: string): number {
  let r = op === 0 ? a + b : op === 1 ? a - b : op === 2 ? a * b : b === 0 ? 0 : a % b;
  if (r >= lo && r <= hi) return r + 0;
  if (!wrap) throw new RtAbortError("dorrik: " + where + ": integer overflow");
  if (op === 2 && !(Math.abs(r) <= 9007199254740992)) r = Math.imul(a, b);
  return rt_wrap_width(r, lo, hi);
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
  if (Number.isNaN(t)) return 0;
  if (!(t >= lo && t <= hi)) throw new RtAbortError("dorrik: " + where + ": integer overflow");
  return t;
}

// compl: the bits of the integer part (saturated to 64 bits, NaN 0)
// inverted, kept to the width the operand was declared with (64 for none).
export function rt_compl(x: number, width: number): number {
  const a = Number.isNaN(x) ? 0n : x >= 9223372036854775808 ? RT_I64_MAX : x <= -9223372036854775808 ? RT_I64_MIN : BigInt(Math.trunc(x));
  const c = BigInt.asUintN(64, ~a);
  if (width === 8 || width === 16 || width === 32) return Number(c & ((1n << BigInt(width)) - 1n));
  return Number(BigInt.asIntN(64, c));
}

// and, or, xor, lshift, rshift: on the integer parts of the operands
// saturated to 64 bits (NaN 0). A shift count outside 0..63 gives 0, a NaN
// count shifts by none; rshift brings in zeros. The 64 bits are read back as
// a signed integer.
function rt_bits_of(x: number): bigint {
  return Number.isNaN(x) ? 0n : x >= 9223372036854775808 ? RT_I64_MAX : x <= -9223372036854775808 ? RT_I64_MIN : BigInt(Math.trunc(x));
}
export function rt_and(x: number, y: number): number {
  return Number(rt_bits_of(x) & rt_bits_of(y));
}
export function rt_or(x: number, y: number): number {
  return Number(rt_bits_of(x) | rt_bits_of(y));
}
export function rt_xor(x: number, y: number): number {
  return Number(rt_bits_of(x) ^ rt_bits_of(y));
}
function rt_shift_count(y: number): number {
  if (Number.isNaN(y)) return 0;
  const c = Math.trunc(y);
  return c >= 0 && c <= 63 ? c : -1;
}
export function rt_lshift(x: number, y: number): number {
  const c = rt_shift_count(y);
  return c < 0 ? 0 : Number(BigInt.asIntN(64, rt_bits_of(x) << BigInt(c)));
}
export function rt_rshift(x: number, y: number): number {
  const c = rt_shift_count(y);
  return c < 0 ? 0 : Number(BigInt.asIntN(64, BigInt.asUintN(64, rt_bits_of(x)) >> BigInt(c)));
}

// ---- Big numbers: small positive handles naming bigints ------------------
// Freed handles are reused last freed first; a freed handle is not live,
// and a second free of one is ignored.
const rt_bn_slots: { n: bigint; freed: boolean }[] = [];
const rt_bn_free_stack: number[] = [];
// A handle or word as the interpreter reads it.
function rt_bn_arg(x: number): number {
  if (Number.isNaN(x)) return 0;
  return Math.trunc(Math.max(-9223372036854775808, Math.min(9223372036854775807, x)));
}
function rt_bn_word(x: number): bigint {
  return rt_i64_sat(x);
}
function rt_bn_live(h: number): { n: bigint; freed: boolean } | null {
  const k = rt_bn_arg(h);
  if (k < 1 || k > rt_bn_slots.length) return null;
  const s = rt_bn_slots[k - 1];
  return s.freed ? null : s;
}
function rt_bn_create(v: bigint): number {
  const i = rt_bn_free_stack.pop();
  if (i !== undefined) {
    rt_bn_slots[i] = { n: v, freed: false };
    return i + 1;
  }
  rt_bn_slots.push({ n: v, freed: false });
  return rt_bn_slots.length;
}
export function rt_bn_new(v?: number): number {
  return rt_bn_create(v === undefined ? 0n : rt_bn_word(v));
}
// An optional "-", then the digits up to the first other byte; no digits
// leave 0.
export function rt_bn_from_str(text: string): number {
  const m = /^(-?)([0-9]+)/.exec(text);
  return rt_bn_create(m === null ? 0n : BigInt(m[1] + m[2]));
}
export function rt_bn_to_str(h: number): string {
  const s = rt_bn_live(h);
  return s === null ? "0" : s.n.toString();
}
export function rt_bn_free(h: number): number {
  const k = rt_bn_arg(h);
  if (k >= 1 && k <= rt_bn_slots.length && !rt_bn_slots[k - 1].freed) {
    rt_bn_slots[k - 1].freed = true;
    rt_bn_free_stack.push(k - 1);
  }
  return 0;
}
// A handle that is not live is an error rather than "equal".
export function rt_bn_cmp(a: number, b: number): number {
  const x = rt_bn_live(a);
  const y = rt_bn_live(b);
  if (x === null || y === null) throw new RtValueError("ombrix: bn_cmp: invalid big-number handle " + rt_bn_arg(x === null ? a : b));
  return x.n < y.n ? -1 : x.n > y.n ? 1 : 0;
}
// The low 64-bit word of the magnitude with the sign applied (all ones past
// 64 bits), exact; 0 when not live.
export function rt_bn_get_int64(h: number): AwkVal {
  const s = rt_bn_live(h);
  if (s === null) return 0;
  const mag = s.n < 0n ? -s.n : s.n;
  const w = mag > 0xffffffffffffffffn ? 0xffffffffffffffffn : mag;
  const r = BigInt.asIntN(64, s.n < 0n ? -w : w);
  return r >= -9007199254740992n && r <= 9007199254740992n ? Number(r) : r;
}
// The arithmetic answers its result handle, or -1 when a handle is not live.
function rt_bn_set(h: number, f: (x: bigint) => bigint): number {
  const s = rt_bn_live(h);
  if (s === null) return -1;
  s.n = f(s.n);
  return rt_bn_arg(h);
}
export function rt_bn_set_int(h: number, v: number): number {
  return rt_bn_set(h, () => rt_bn_word(v));
}
export function rt_bn_copy(dst: number, src: number): number {
  const s = rt_bn_live(src);
  return s === null || rt_bn_live(dst) === null ? -1 : rt_bn_set(dst, () => s.n);
}
function rt_bn_op3(r: number, a: number, b: number, f: (x: bigint, y: bigint) => bigint): number {
  const x = rt_bn_live(a);
  const y = rt_bn_live(b);
  return x === null || y === null || rt_bn_live(r) === null ? -1 : rt_bn_set(r, () => f(x.n, y.n));
}
export function rt_bn_add(r: number, a: number, b: number): number {
  return rt_bn_op3(r, a, b, (x, y) => x + y);
}
export function rt_bn_sub(r: number, a: number, b: number): number {
  return rt_bn_op3(r, a, b, (x, y) => x - y);
}
export function rt_bn_mul(r: number, a: number, b: number): number {
  return rt_bn_op3(r, a, b, (x, y) => x * y);
}
// q = a / b truncated, rem = a mod b with the sign of a; q and rem need
// not be live. -1 when a or b is not live or b is zero.
export function rt_bn_div(q: number, rem: number, a: number, b: number): number {
  const x = rt_bn_live(a);
  const y = rt_bn_live(b);
  if (x === null || y === null || y.n === 0n) return -1;
  const qv = x.n / y.n;
  const rv = x.n % y.n;
  rt_bn_set(rem, () => rv);
  rt_bn_set(q, () => qv);
  return rt_bn_arg(q);
}
export function rt_bn_add_word(h: number, w: number): number {
  return rt_bn_set(h, (x) => x + rt_bn_word(w));
}
export function rt_bn_sub_word(h: number, w: number): number {
  return rt_bn_set(h, (x) => x - rt_bn_word(w));
}
export function rt_bn_mul_word(h: number, w: number): number {
  return rt_bn_set(h, (x) => x * rt_bn_word(w));
}
// h = h / w (truncated) for w > 0, answering the remainder of the magnitude.
export function rt_bn_div_word(h: number, w: number): number {
  const d = rt_bn_word(w);
  const s = rt_bn_live(h);
  if (s === null || d <= 0n) return -1;
  const mag = s.n < 0n ? -s.n : s.n;
  s.n = s.n / d;
  return Number(mag % d);
}
export function rt_bn_lshift(r: number, a: number, n: number): number {
  const x = rt_bn_live(a);
  const k = rt_bn_arg(n);
  if (x === null || rt_bn_live(r) === null || k < 0 || k > 2147483647) return -1;
  return rt_bn_set(r, () => x.n << BigInt(k));
}
export function rt_bn_exp_word(h: number, base: number, exp: number): number {
  const e = rt_bn_word(exp);
  if (rt_bn_live(h) === null || e < 0n) return -1;
  return rt_bn_set(h, () => rt_bn_word(base) ** e);
}

// ---- UTF-8 runes over byte text --------------------------------------------
// Each ill-formed subpart is one unit, as the Unicode Standard's table of
// well-formed sequences defines them.
// [code point (0xFFFD when ill-formed), length in bytes, well-formed].
function rt_utf8_decode(s: string, i: number): [number, number, boolean] {
  const c = s.charCodeAt(i);
  if (c < 0x80) return [c, 1, true];
  if (c < 0xc2 || c > 0xf4) return [0xfffd, 1, false];
  let total: number;
  let cp: number;
  let lo = 0x80;
  let hi = 0xbf;
  if (c < 0xe0) {
    total = 2;
    cp = c & 0x1f;
  } else if (c < 0xf0) {
    total = 3;
    cp = c & 0x0f;
    if (c === 0xe0) lo = 0xa0;
    if (c === 0xed) hi = 0x9f;
  } else {
    total = 4;
    cp = c & 0x07;
    if (c === 0xf0) lo = 0x90;
    if (c === 0xf4) hi = 0x8f;
  }
  const n = s.length;
  if (i + 1 >= n || s.charCodeAt(i + 1) < lo || s.charCodeAt(i + 1) > hi) return [0xfffd, 1, false];
  cp = (cp << 6) | (s.charCodeAt(i + 1) & 0x3f);
  for (let k = 2; k < total; k++) {
    if (i + k >= n || (s.charCodeAt(i + k) & 0xc0) !== 0x80) return [0xfffd, k, false];
    cp = (cp << 6) | (s.charCodeAt(i + k) & 0x3f);
  }
  return [cp, total, true];
}
function rt_utf8_unit(s: string, i: number): number {
  return s.charCodeAt(i) < 0x80 ? 1 : rt_utf8_decode(s, i)[1];
}
export function rt__utf8_invalid_at(v: AwkVal): number {
  const s = rt_str(v);
  for (let i = 0; i < s.length; ) {
    const [, len, ok] = rt_utf8_decode(s, i);
    if (!ok) return i + 1;
    i += len;
  }
  return 0;
}
export function rt__utf8_valid(v: AwkVal): number {
  return rt__utf8_invalid_at(v) === 0 ? 1 : 0;
}
function rt_utf8_len(s: string): number {
  let count = 0;
  for (let i = 0; i < s.length; i += rt_utf8_unit(s, i)) count++;
  return count;
}
export function rt__utf8_rune_len(v: AwkVal): number {
  return rt_utf8_len(rt_str(v));
}
// The unit of s in which t is first found, from 1; 0 when it is not.
export function rt__utf8_rune_index(sv: AwkVal, tv: AwkVal): number {
  const s = rt_str(sv);
  const at = s.indexOf(rt_str(tv));
  if (at < 0) return 0;
  let unit = 0;
  for (let i = 0; ; ) {
    unit++;
    const next = i + (i < s.length ? rt_utf8_unit(s, i) : 1);
    if (at < next || next >= s.length) return unit;
    i = next;
  }
}
function rt_utf8_byte_pos(len: number, x: number): number {
  if (Number.isNaN(x) || x < 1 || x >= len + 1) return -1;
  return Math.trunc(x) - 1;
}
export function rt__utf8_rune_width(sv: AwkVal, pos: AwkVal): number {
  const s = rt_str(sv);
  const i = rt_utf8_byte_pos(s.length, rt_num(pos));
  return i < 0 ? 0 : rt_utf8_unit(s, i);
}
export function rt__utf8_rune_code(sv: AwkVal, pos: AwkVal): number {
  const s = rt_str(sv);
  const i = rt_utf8_byte_pos(s.length, rt_num(pos));
  return i < 0 ? -1 : rt_utf8_decode(s, i)[0];
}
export function rt__utf8_sanitize(v: AwkVal): string {
  const s = rt_str(v);
  let out = "";
  for (let i = 0; i < s.length; ) {
    const [, len, ok] = rt_utf8_decode(s, i);
    out += ok ? s.slice(i, i + len) : "\xef\xbf\xbd";
    i += len;
  }
  return out;
}
export function rt__utf8_chr(v: AwkVal): string {
  const x = rt_num(v);
  let c = 0xfffd;
  if (x >= 0 && x < 0x110000) {
    c = Math.trunc(x);
    if (c >= 0xd800 && c <= 0xdfff) c = 0xfffd;
  }
  return rt_utf8_char(c);
}
// Positions: truncated toward zero, saturated, NaN lowest.
function rt_utf8_pos(x: number): number {
  return Number.isNaN(x) ? -Infinity : Math.trunc(x);
}
function rt_utf8_offset(s: string, i: number, k: number): number {
  while (k-- > 0 && i < s.length) i += rt_utf8_unit(s, i);
  return Math.min(i, s.length);
}
export function rt__utf8_rune_substr(sv: AwkVal, m: AwkVal, n: AwkVal): string {
  const s = rt_str(sv);
  const r = rt_utf8_len(s);
  const start = Math.min(Math.max(rt_utf8_pos(rt_num(m)), 1), r + 1);
  let count = rt_utf8_pos(rt_num(n));
  if (count < 0) return "";
  count = Math.min(count, r + 1 - start);
  if (count === 0) return "";
  const b = rt_utf8_offset(s, 0, start - 1);
  return s.slice(b, rt_utf8_offset(s, b, count));
}
const RT_CASE_LANGS: Record<string, string> = { tr: "tr", TR: "tr", az: "az", AZ: "az", lt: "lt", LT: "lt" };
// Case folding code point by code point (no context: a final sigma folds as
// any sigma). Upper then lower case gives the fold except where the folding
// data says otherwise: Cherokee folds to its capitals, capital sharp s to
// ss, and the Turkic dotted and dotless I.
function rt_case_fold(t: string, turkic: boolean): string {
  let out = "";
  for (const ch of t) {
    const cp = ch.codePointAt(0) as number;
    if (turkic && cp === 0x49) out += "\u0131";
    else if (turkic && cp === 0x130) out += "i";
    else if (cp >= 0x13f8 && cp <= 0x13fd) out += String.fromCodePoint(cp - 8);
    else if (cp >= 0xab70 && cp <= 0xabbf) out += String.fromCodePoint(cp - 0xab70 + 0x13a0);
    else if (cp === 0x1e9e) out += "ss";
    else if (cp >= 0x13a0 && cp <= 0x13f5) out += ch;
    else out += ch.toUpperCase().toLowerCase();
  }
  return out;
}
// _utf8_case(text, op, lang): op 1 lower, 2 fold, anything else upper; the
// Turkic and Lithuanian rules under their language codes. Ill-formed bytes
// stay as they are.
export function rt__utf8_case(sv: AwkVal, opv: AwkVal, langv: AwkVal): string {
  const s = rt_str(sv);
  const op = rt_num(opv);
  // A language is its two-letter code all in lower or all in upper case.
  const l = rt_str(langv);
  const lang = RT_CASE_LANGS[l] ?? "";
  const map = (t: string): string => {
    if (op === 1) return lang ? t.toLocaleLowerCase(lang) : t.toLowerCase();
    if (op === 2) return rt_case_fold(t, lang === "tr" || lang === "az");
    return lang ? t.toLocaleUpperCase(lang) : t.toUpperCase();
  };
  let out = "";
  let run = "";
  const flush = (): void => {
    if (run !== "") out += rt_utf8_encode(map(run));
    run = "";
  };
  for (let i = 0; i < s.length; ) {
    const [cp, len, ok] = rt_utf8_decode(s, i);
    if (ok) run += String.fromCodePoint(cp);
    else {
      flush();
      out += s.slice(i, i + len);
    }
    i += len;
  }
  flush();
  return out;
}
// A JS string's code points as UTF-8 bytes, one char per byte.
function rt_utf8_encode(t: string): string {
  let out = "";
  for (const ch of t) out += rt_utf8_char(ch.codePointAt(0) as number);
  return out;
}
