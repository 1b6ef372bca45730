// ---- Vec values: immutable fixed-width integer lanes -----------------------
// A lane holds its bits as a bigint of its kind (signed or unsigned, of its
// width); arithmetic wraps to the width, as the lane kernels do. Lanes read
// back as numbers that keep their exact text past 2^53.
const RT_VEC_ELEMS: string[] = ["i8", "i16", "i32", "i64", "u8", "u16", "u32", "u64"];
const RT_VEC_BIN: string[] = ["+", "-", "*", "/", "%", "&", "|", "^", "<<", ">>"];
const RT_VEC_CMP: string[] = ["==", "!=", "<", "<=", ">", ">="];

export class RtVec {
  readonly elem: number;
  readonly lanes: bigint[];
  constructor(elem: number, lanes: bigint[]) {
    this.elem = elem;
    this.lanes = lanes;
  }
  get bits(): number {
    return 8 << (this.elem & 3);
  }
  get signed(): boolean {
    return this.elem < 4;
  }
  // x wrapped to a lane of this kind.
  wrap(x: bigint): bigint {
    return this.signed ? BigInt.asIntN(this.bits, x) : BigInt.asUintN(this.bits, x);
  }
}
function rt_vec_fatal(msg: string): never {
  throw new RtFatalError(msg);
}
export function rt_vec_type_name(v: RtVec): string {
  return "Vec[" + RT_VEC_ELEMS[v.elem] + ", " + v.lanes.length + "]";
}
export function rt_vec_text(v: RtVec): string {
  return rt_vec_type_name(v) + "(" + v.lanes.map((x) => x.toString()).join(", ") + ")";
}
function rt_vec_shape_error(name: string, lanes: number): string {
  const elem = RT_VEC_ELEMS.indexOf(name);
  if (elem < 0) return "Vec element type must be one of " + RT_VEC_ELEMS.join(", ") + " (got '" + name + "')";
  if (lanes < 1 || !Number.isInteger(Math.log2(lanes))) return "Vec lane count must be a power of two (got " + lanes + ")";
  const width = 1 << (elem & 3);
  if (lanes > 64 / width) return "Vec[" + name + ", " + lanes + "] is " + lanes * width * 8 + " bits; the widest Vec is 512 bits";
  return "";
}
function rt_vec_int(v: AwkVal, what: string): number {
  if (v instanceof RtColl || v instanceof RtStruct || v instanceof RtFn || v instanceof RtVec || v instanceof RtBytes || v instanceof RtMapped)
    rt_vec_fatal(what + " must be an integer");
  const n = rt_num(v);
  if (Number.isNaN(n) || Math.abs(n) > 1e15) rt_vec_fatal(what + " must be an integer");
  return Math.trunc(n);
}
// The bits a scalar puts in a lane: its integer part, exact past 2^53 where
// its text says more than its double.
function rt_vec_bits_of(x: AwkVal): bigint {
  if (x instanceof RtVec) rt_vec_fatal("Vec lane value must be a number, got a Vec");
  if (x instanceof RtColl || x instanceof RtStruct || x instanceof RtFn || x instanceof RtBytes || x instanceof RtMapped)
    rt_vec_fatal("Vec lane value must be a number, got a non-scalar value");
  if (typeof x === "bigint") return x;
  const n = rt_num(x);
  if (!Number.isFinite(n)) rt_vec_fatal("Vec lane value is not finite");
  if (Math.abs(n) < 9007199254740992) return BigInt(Math.trunc(n));
  const t = rt_str(x).replace(/^[ \t\n\r\f\v]+|[ \t\n\r\f\v]+$/g, "");
  if (/^-[0-9]+$/.test(t)) {
    const b = BigInt(t);
    if (b >= -9223372036854775808n) return b;
  } else if (/^[0-9]+$/.test(t)) {
    const b = BigInt(t);
    if (b <= 18446744073709551615n) return b;
  }
  if (n >= -9223372036854775808 && n < 9223372036854775808) return BigInt(Math.trunc(n));
  if (n >= 0 && n < 18446744073709551616) return BigInt(n);
  rt_vec_fatal("Vec lane value " + t + " is outside the 64-bit range");
}
function rt_vec_need(v: AwkVal, what: string): RtVec {
  if (v instanceof RtVec) return v;
  rt_vec_fatal(what + " expects a Vec, got the scalar " + rt_str(v));
}
function rt_vec_lane_index(v: RtVec, iv: AwkVal, what: string): number {
  const i = rt_vec_int(iv, what + " lane index");
  if (i < 0 || i >= v.lanes.length)
    rt_vec_fatal(what + ": lane index " + i + " out of range for " + rt_vec_type_name(v) + " (0.." + (v.lanes.length - 1) + ")");
  return i;
}
// A lane's value: a number, with its exact text past 2^53.
function rt_vec_scalar(x: bigint): AwkVal {
  if (x >= -9007199254740992n && x <= 9007199254740992n) return Number(x);
  return new RtStrNum(x.toString(), Number(x));
}
function rt_vec_shape(name: AwkVal, lanes: AwkVal): [number, number] {
  const n = rt_str(name);
  const k = rt_vec_int(lanes, "Vec lane count");
  const err = rt_vec_shape_error(n, k);
  if (err !== "") rt_vec_fatal(err);
  return [RT_VEC_ELEMS.indexOf(n), k];
}
function rt_vec_filled(elem: number, lanes: number, bits: bigint): RtVec {
  const proto = new RtVec(elem, []);
  const x = proto.wrap(bits);
  return new RtVec(elem, new Array<bigint>(lanes).fill(x));
}
export function rt__vec_splat(name: AwkVal, lanes: AwkVal, x: AwkVal): RtVec {
  const [elem, k] = rt_vec_shape(name, lanes);
  return rt_vec_filled(elem, k, rt_vec_bits_of(x));
}
export function rt__vec_expect(name: AwkVal, lanes: AwkVal, v: AwkVal): AwkVal {
  const expected = "Vec[" + rt_str(name) + ", " + rt_vec_int(lanes, "Vec lane count") + "]";
  if (!(v instanceof RtVec)) rt_vec_fatal("expected a " + expected + ", got the scalar " + rt_str(v));
  const actual = rt_vec_type_name(v);
  if (actual !== expected) rt_vec_fatal("expected a " + expected + ", got a " + actual);
  return v;
}
export function rt__vec_with(v: AwkVal, i: AwkVal, x: AwkVal): RtVec {
  const box = rt_vec_need(v, "with_lane");
  const k = rt_vec_lane_index(box, i, "with_lane");
  const lanes = box.lanes.slice();
  lanes[k] = box.wrap(rt_vec_bits_of(x));
  return new RtVec(box.elem, lanes);
}
export function rt__vec_lane(v: AwkVal, i: AwkVal): AwkVal {
  const box = rt_vec_need(v, "lane");
  return rt_vec_scalar(box.lanes[rt_vec_lane_index(box, i, "lane")]);
}
export function rt__vec_lanes(v: AwkVal): number {
  return rt_vec_need(v, "lanes").lanes.length;
}
// Two operands of one shape; a scalar beside a Vec is splatted to its shape.
function rt_vec_pair(a: AwkVal, b: AwkVal, what: string): [RtVec, RtVec] {
  if (a instanceof RtVec && b instanceof RtVec) {
    if (a.elem !== b.elem || a.lanes.length !== b.lanes.length)
      rt_vec_fatal(what + ": mismatched operands " + rt_vec_type_name(a) + " and " + rt_vec_type_name(b));
    return [a, b];
  }
  if (b instanceof RtVec) return [rt_vec_filled(b.elem, b.lanes.length, rt_vec_bits_of(a)), b];
  if (a instanceof RtVec) return [a, rt_vec_filled(a.elem, a.lanes.length, rt_vec_bits_of(b))];
  rt_vec_fatal(what + " needs at least one Vec operand");
}
export function rt__vec_bin(opv: AwkVal, a: AwkVal, b: AwkVal): RtVec {
  const op = rt_vec_int(opv, "Vec operator");
  if (op < 0 || op > 9) rt_vec_fatal("unknown Vec operator " + op);
  const [A, B] = rt_vec_pair(a, b, "Vec '" + RT_VEC_BIN[op] + "'");
  if ((op === 3 || op === 4) && B.lanes.some((y) => y === 0n)) rt_vec_fatal("Vec division by zero");
  const mask = BigInt(A.bits - 1);
  const out = A.lanes.map((x, i) => {
    const y = B.lanes[i];
    switch (op) {
      case 0:
        return x + y;
      case 1:
        return x - y;
      case 2:
        return x * y;
      case 3:
      case 4: {
        // The lowest value over -1 gives itself (and 0), as the kernels do.
        const d = A.signed && y === -1n && x === A.wrap(1n << BigInt(A.bits - 1)) ? 1n : y;
        return op === 3 ? x / d : x % d;
      }
      case 5:
        return x & y;
      case 6:
        return x | y;
      case 7:
        return x ^ y;
      case 8:
        return x << (BigInt.asUintN(A.bits, y) & mask);
      default:
        // Arithmetic for signed lanes, logical for unsigned.
        return x >> (BigInt.asUintN(A.bits, y) & mask);
    }
  });
  return new RtVec(A.elem, out.map((x) => A.wrap(x)));
}
// The mask takes the signed kind of the lane width: true lanes read -1.
export function rt__vec_cmp(opv: AwkVal, a: AwkVal, b: AwkVal): RtVec {
  const op = rt_vec_int(opv, "Vec comparison");
  if (op < 0 || op > 5) rt_vec_fatal("unknown Vec comparison " + op);
  const [A, B] = rt_vec_pair(a, b, "Vec '" + RT_VEC_CMP[op] + "'");
  const out = A.lanes.map((x, i) => {
    const y = B.lanes[i];
    const t = op === 0 ? x === y : op === 1 ? x !== y : op === 2 ? x < y : op === 3 ? x <= y : op === 4 ? x > y : x >= y;
    return t ? -1n : 0n;
  });
  return new RtVec(A.elem & 3, out);
}
export function rt__vec_un(opv: AwkVal, v: AwkVal): RtVec {
  const op = rt_vec_int(opv, "Vec unary operator");
  if (op !== 0 && op !== 1) rt_vec_fatal("unknown Vec unary operator " + op);
  const box = rt_vec_need(v, op === 0 ? "Vec unary '-'" : "compl");
  return new RtVec(box.elem, box.lanes.map((x) => box.wrap(op === 0 ? -x : ~x)));
}
export function rt__vec_select(mask: AwkVal, a: AwkVal, b: AwkVal): RtVec {
  const M = rt_vec_need(mask, "select mask");
  const [A, B] = rt_vec_pair(a, b, "select");
  if (M.lanes.length !== A.lanes.length || M.bits !== A.bits)
    rt_vec_fatal("select: mask " + rt_vec_type_name(M) + " does not match operands " + rt_vec_type_name(A));
  return new RtVec(A.elem, A.lanes.map((x, i) => (M.lanes[i] !== 0n ? x : B.lanes[i])));
}
// 0 sum (wrapping), 1 min, 2 max, 3 any lane set, 4 every lane set.
export function rt__vec_reduce(opv: AwkVal, v: AwkVal): AwkVal {
  const op = rt_vec_int(opv, "Vec reduction");
  if (op < 0 || op > 4) rt_vec_fatal("unknown Vec reduction " + op);
  const box = rt_vec_need(v, "reduce");
  const l = box.lanes;
  if (op === 3) return l.some((x) => x !== 0n) ? 1 : 0;
  if (op === 4) return l.every((x) => x !== 0n) ? 1 : 0;
  let r = l[0];
  for (let i = 1; i < l.length; i++) r = op === 0 ? box.wrap(r + l[i]) : op === 1 ? (l[i] < r ? l[i] : r) : l[i] > r ? l[i] : r;
  return rt_vec_scalar(r);
}
function rt_vec_slice_text(off: number, n: number): string {
  return "[" + off + ".." + (off + n) + ")";
}
function rt_vec_unusable(dir: string, x: AwkVal): never {
  const m = dir + " expects a bytes, List, or array view, got ";
  if (x instanceof RtColl) rt_vec_fatal(m + x.kind);
  if (x instanceof RtVec) rt_vec_fatal(m + rt_vec_type_name(x));
  rt_vec_fatal(m + "scalar " + rt_str(x));
}
// _vec_load(elem, lanes, source, offset): from a bytes value (lanes in
// little-endian order, as the lane kernels copy them), a List or an AWK array.
export function rt__vec_load(name: AwkVal, lanes: AwkVal, src: AwkVal | RtAwkArray, offset: AwkVal): RtVec {
  const [elem, k] = rt_vec_shape(name, lanes);
  const off = rt_vec_int(offset, "load offset");
  const proto = new RtVec(elem, []);
  if (src instanceof RtBytes) {
    const u = src.u;
    const w = 1 << (elem & 3);
    if (off < 0 || off + k * w > u.length)
      rt_vec_fatal("load: offset " + off + ".." + (off + k * w) + " out of range for bytes of length " + u.length);
    const out: bigint[] = [];
    for (let j = 0; j < k; j++) {
      let x = 0n;
      for (let b = w - 1; b >= 0; b--) x = (x << 8n) | BigInt(u[off + j * w + b]);
      out.push(proto.wrap(x));
    }
    return new RtVec(elem, out);
  }
  if (src instanceof RtAwkArray) {
    const arr = src;
    rt_vec_array_keys("load", arr, off, k);
    return new RtVec(elem, Array.from({ length: k }, (_x, j) => proto.wrap(rt_vec_bits_of(arr.ref(rt_key(off + j))))));
  }
  if (!(src instanceof RtColl) || src.kind !== "List") rt_vec_unusable("load", src);
  const items = src.items;
  if (off < 0 || off + k > items.length)
    rt_vec_fatal("load: slice " + rt_vec_slice_text(off, k) + " out of range for List of length " + items.length);
  return new RtVec(
    elem,
    items.slice(off, off + k).map((x) => {
      if (x instanceof RtColl) rt_vec_fatal("Vec lane value must be a number, got a collection");
      return proto.wrap(rt_vec_bits_of(x));
    }),
  );
}
function rt_vec_array_keys(dir: string, a: RtAwkArray, off: number, lanes: number): void {
  const head = dir + ": slice " + rt_vec_slice_text(off, lanes) + " out of range for array";
  if (off < 0) rt_vec_fatal(head);
  for (let j = 0; j < lanes; j++) if (!a.has(rt_key(off + j))) rt_vec_fatal(head + " (missing index " + (off + j) + ")");
}
// _vec_store(target, vec, offset): into a bytes value, a List (its element
// type converts) or an AWK array; every check runs before the first lane moves.
export function rt__vec_store(dst: AwkVal | RtAwkArray, v: AwkVal, offset: AwkVal): AwkVal {
  const box = rt_vec_need(v, "store");
  const off = rt_vec_int(offset, "store offset");
  const k = box.lanes.length;
  if (dst instanceof RtBytes) {
    rt_bytes_writable(dst);
    const u = dst.u;
    const w = box.bits / 8;
    if (off < 0 || off + k * w > u.length)
      rt_vec_fatal("store: offset " + off + ".." + (off + k * w) + " out of range for bytes of length " + u.length);
    for (let j = 0; j < k; j++) {
      let x = BigInt.asUintN(box.bits, box.lanes[j]);
      for (let b = 0; b < w; b++) {
        u[off + j * w + b] = Number(x & 0xffn);
        x >>= 8n;
      }
    }
    return v;
  }
  if (dst instanceof RtAwkArray) {
    rt_vec_array_keys("store", dst, off, k);
    for (let j = 0; j < k; j++) dst.set(rt_key(off + j), rt_vec_scalar(box.lanes[j]));
    return v;
  }
  if (!(dst instanceof RtColl) || dst.kind !== "List") rt_vec_unusable("store", dst);
  dst.checkWritable("modify");
  const len = dst.items.length;
  if (off < 0 || off + k > len) rt_vec_fatal("store: slice " + rt_vec_slice_text(off, k) + " out of range for List of length " + len);
  // A u64 List keeps each lane's 64 bits as they are, read unsigned.
  const bits = dst.typing()[0] === "u64" || dst.typing()[0] === "uint";
  for (let j = 0; j < k; j++) {
    if (bits) rt_cset(dst, off + j, rt_u64_value(BigInt.asUintN(64, box.lanes[j])), true);
    else rt_cset(dst, off + j, rt_vec_scalar(box.lanes[j]));
  }
  return v;
}
