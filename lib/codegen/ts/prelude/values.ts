// ---- Edge 1: STRNUM comparison & coercion (RepVerdict == rvBoxed) ----------
// Text is bytes: one char (0-255) per byte. A value is a number, a string, a
// strnum (text from input that may compare as a number) or undefined (the
// uninitialised value, both "" and 0).
export class RtStrNum {
  readonly s: string;
  readonly n: number | null; // the number when the text looks numeric
  constructor(s: string, n: number | null) {
    this.s = s;
    this.n = n;
  }
}
// An integer past 2^53 held exactly (an integer literal's, a u64's value):
// a strnum whose digits are the integer, which printf's integer
// conversions print whole.
export class RtExactInt extends RtStrNum {}
export class RtU64 extends RtExactInt {}
// An integer literal past int64: its digits, which a 64-bit element
// saturates silently, as it does the literal's double.
export class RtWideLit extends RtStrNum {}
// A regex value: its pattern is its text; it is never a number and reads
// as 0.
export class RtRegexVal extends RtStrNum {
  constructor(pattern: string) {
    super(pattern, null);
  }
}
// A collection (RtColl), a struct (RtStruct) or a function (RtFn) is a
// value too: its number is 0, its truth false, its text the printed form.
// A variable declared int or i64 holds a bigint: exact to 64 bits. A byte
// string (RtBytes), a mapped file (RtMapped) and a vector of integer lanes
// (RtVec) are values of their own.
// A range (RtRange) prints as its bounds and counts as 0.
export type AwkVal = number | string | RtStrNum | undefined | RtColl | RtStruct | RtFn | bigint | RtBytes | RtMapped | RtVec | RtRange;

// Decimal text alone looks numeric: hexadecimal, inf and nan compare as text.
const RT_NUM_RE = /^[ \t\n\r\f\v]*[-+]?(?:[0-9]+\.?[0-9]*|\.[0-9]+)(?:[eE][-+]?[0-9]+)?[ \t\n\r\f\v]*$/;
const RT_LEAD_RE = /^[ \t\n\r\f\v]*([-+]?(?:[0-9]+\.?[0-9]*|\.[0-9]+)(?:[eE][-+]?[0-9]+)?)/;
// A signed inf or nan is a number only as the whole text ("-nan0" reads as 0).
const RT_LEAD_SPECIAL_RE = /^[ \t\n\r\f\v]*([-+])(inf|nan)[ \t\n\r\f\v]*$/i;

// A NaN's sign as the interpreter shows it in a format: its sign bit, as
// the processor's invalid operations set it ("-nan"). The hosts' own NaNs
// (a maths function's, a text's) have the bit clear where the C library's
// have it set, so those are given the processor's NaN here; negating flips
// the bit everywhere.
const RT_NAN_BITS = new Float64Array(1);
const RT_NAN_WORDS = new Uint32Array(RT_NAN_BITS.buffer);
export function rt_nan_negative(x: number): boolean {
  RT_NAN_BITS[0] = x;
  return RT_NAN_WORDS[1] >>> 31 === 1;
}
// Made by negation at run time: a NaN read back from a typed array loses
// its sign on some hosts.
const RT_NAN_POS: number = rt_nan_negative(NaN) ? -NaN : NaN;
export const RT_NAN_NEG: number = -RT_NAN_POS;
// An array of values that keeps each NaN's sign bit. An engine may hold an
// array of numbers unboxed and then gives every NaN that a literal or an
// index store puts in it one sign; the arguments of a call stay boxed, and
// an array that has held something other than a number stays boxed too.
export function rt_vals(...v: AwkVal[]): AwkVal[] {
  return v;
}
export function rt_boxed(a: AwkVal[]): AwkVal[] {
  a.push(undefined);
  a.pop();
  return a;
}
// A maths function of x giving r: a NaN the function made is the C
// library's "-nan"; a NaN operand passes through as it is.
export function rt_math1(f: (x: number) => number, x: number): number {
  const r = f(x);
  return r === r ? r : x === x ? RT_NAN_NEG : x;
}

// The leading number of a text; hexadecimal and unsigned inf or nan read as 0.
export function rt_parse_num(s: string): number {
  const m = RT_LEAD_RE.exec(s);
  if (m) return Number(m[1]);
  const sp = RT_LEAD_SPECIAL_RE.exec(s);
  if (sp) {
    if (sp[2].toLowerCase() === "nan") return sp[1] === "-" ? RT_NAN_NEG : RT_NAN_POS;
    return sp[1] === "-" ? -Infinity : Infinity;
  }
  return 0;
}

function rt_looks_numeric(s: string): boolean {
  return RT_NUM_RE.test(s);
}

export function rt_wide_lit(s: string): RtWideLit {
  return new RtWideLit(s, rt_parse_num(s));
}
export function rt_exact_int(s: string): RtExactInt {
  return new RtExactInt(s, rt_parse_num(s));
}
export function rt_strnum(s: string): RtStrNum {
  return new RtStrNum(s, rt_looks_numeric(s) ? rt_parse_num(s) : null);
}

export function rt_num(v: AwkVal): number {
  if (typeof v === "number") return v;
  if (v === undefined) return 0;
  if (typeof v === "string") return rt_parse_num(v);
  if (typeof v === "bigint") return Number(v);
  if (v instanceof RtRegexVal) return 0;
  if (v instanceof RtStrNum) return v.n !== null ? v.n : rt_parse_num(v.s);
  if (v instanceof RtBytes) return rt_parse_num(rt_bytes_text(v));
  return 0;
}

// Number text under a format: integral values as integers, NaN and the
// infinities in the runtime's words, everything else through the format.
export function rt_num_text(x: number, fmt: string): string {
  if (Number.isNaN(x)) return "-nan";
  if (x === Infinity) return "+inf";
  if (x === -Infinity) return "-inf";
  if (Number.isInteger(x)) {
    if (Math.abs(x) < 9.2e18) return Math.abs(x) < 9007199254740992 ? String(x === 0 ? 0 : x) : BigInt(x).toString();
    return rt_sprintf("%.30g", x);
  }
  if (fmt === "%.6g") return rt_fmt_g(x, 6, false, false);
  return rt_sprintf(fmt, x);
}

export function rt_str(v: AwkVal): string {
  if (typeof v === "string") return v;
  if (typeof v === "number") return rt_num_text(v, RT.CONVFMT);
  if (v === undefined) return "";
  if (typeof v === "bigint") return v.toString();
  if (v instanceof RtColl) return rt_coll_text(v);
  if (v instanceof RtStruct) return rt_struct_text(v);
  if (v instanceof RtFn) return "function";
  if (v instanceof RtBytes) return rt_bytes_text(v);
  if (v instanceof RtMapped) return "<MappedFile>";
  if (v instanceof RtVec) return rt_vec_text(v);
  if (v instanceof RtRange) return rt_range_text(v);
  return v.s;
}

// A print item as it is evaluated: its text, except a number, which is
// formatted when the line is joined under the OFMT then in force.
export function rt_print_item(v: AwkVal): AwkVal {
  return typeof v === "number" ? v : rt_ostr(v);
}

// The output form: numbers through OFMT.
export function rt_ostr(v: AwkVal): string {
  if (typeof v === "bigint") return v.toString();
  if (typeof v === "number") return rt_num_text(v, RT.OFMT);
  return rt_str(v);
}

export function rt_bool(v: AwkVal): boolean {
  if (typeof v === "number") return v !== 0;
  if (typeof v === "string") return v !== "";
  if (v === undefined) return false;
  if (typeof v === "bigint") return v !== 0n;
  if (v instanceof RtStrNum) return v.n !== null ? v.n !== 0 : v.s !== "";
  if (v instanceof RtRange) return true;
  // A bytes value counts as the number its text reads as; a mapped file as
  // its never-empty placeholder text.
  if (v instanceof RtBytes) return rt_parse_num(rt_bytes_text(v)) !== 0;
  return v instanceof RtMapped;
}

function rt_is_numeric(v: AwkVal): boolean {
  return typeof v === "number" || typeof v === "bigint" || v === undefined || (v instanceof RtStrNum && v.n !== null);
}

// A store into a special that keeps text: the runtime's text through the
// CONVFMT in force before the store; the value read back is a number, or a
// text that compares as one, as given, else that text.
type RtTextSpecial = "FS" | "OFS" | "ORS" | "RS" | "SUBSEP" | "CONVFMT" | "OFMT";
export function rt_hold(name: RtTextSpecial | "FILENAME", v: AwkVal): AwkVal {
  const t = rt_str(v);
  const held = rt_is_numeric(v) ? v : t;
  if (name === "FILENAME") {
    RT_REC.FILENAME = t;
    RT.FILENAME_HELD = held;
  } else {
    RT[name] = t;
    RT[`${name}_HELD` as const] = held;
  }
  return v;
}

// Comparison as AWK compares: numbers when both sides are numeric, else text.
export function rt_cmp(a: AwkVal, b: AwkVal): number {
  if (a instanceof RtRange) a = 0;
  if (b instanceof RtRange) b = 0;
  if (typeof a === "bigint" && typeof b === "bigint") return a < b ? -1 : a > b ? 1 : 0;
  if (rt_is_numeric(a) && rt_is_numeric(b)) {
    const x = rt_num(a);
    const y = rt_num(b);
    if (x < y) return -1;
    if (x > y) return 1;
    if (x === y) return 0;
    // NaN is unordered: every comparison but != is false.
    return NaN;
  }
  const s = rt_str(a);
  const t = rt_str(b);
  return s < t ? -1 : s > t ? 1 : 0;
}

// Arithmetic as the interpreter does it: a zero divisor gives an infinity
// or NaN, never an error.
// A NaN the operation made is the C library's "-nan"; a NaN operand
// passes through as it is.
function rt_nan_of(r: number, a: number, b: number): number {
  return r === r ? r : a !== a ? a : b !== b ? b : RT_NAN_NEG;
}
// A power of a NaN is the NaN the C library's pow gives, whose sign may
// differ from the operand's.
export function rt_pow(a: number, b: number): number {
  const r = rt_num_pow(a, b);
  return r === r || a !== a || b !== b ? r : RT_NAN_NEG;
}
export function rt_mod(a: number, b: number): number {
  return rt_nan_of(a % b, a, b);
}
