// ---- The power of ^, **, ^= and **= ------------------------------------------
// The interpreter computes x ^ y with the x86-64 C library's pow, whose
// fused multiply-add variant runs there; the hosts' Math.pow is another
// algorithm (V8's, JavaScriptCore's), one unit in the last place off on up
// to one power in eight. Here is the C library's algorithm over its own
// tables (pow_data.ts), each fused step an error-free transformation in
// doubles (which JS numbers are: no step is contracted or widened), so
// every result has the C library's bits. The WebAssembly runtime's
// ombrix_num_pow is the same code in C.

// Bits through one shared view (the hosts are little-endian, as
// rt_nan_negative reads them too): word 1 is the high word.
const RT_POW_F = new Float64Array(1);
const RT_POW_W = new Uint32Array(RT_POW_F.buffer);
const RT_POW_SIGN_BIAS = 0x800 << 7;
const RT_POW_2P1009 = 2 ** 1009;
const RT_POW_2M1022 = 2 ** -1022;
const RT_POW_2P769 = 2 ** 769;
const RT_POW_2M767 = 2 ** -767;
const RT_POW_2P52 = 2 ** 52;
// t + (|t| * PHI + ETA) and t - (...) are t's neighbours, for any finite t.
const RT_POW_PHI = 2 ** -53 + 2 ** -105;
const RT_POW_ETA = 2 ** -1074;
// log(x)'s low part, beside the high part rt_pow_log returns.
let rt_pow_tail = 0;

// The exact error of the product p = a * b (Veltkamp's splitting).
function rt_pow_mul_err(a: number, b: number, p: number): number {
  const ta = 134217729.0 * a;
  const tb = 134217729.0 * b;
  const ah = ta - (ta - a);
  const bh = tb - (tb - b);
  const al = a - ah;
  const bl = b - bh;
  return ah * bh - p + ah * bl + al * bh + al * bl;
}

// a * b + c rounded once: the product and the sum split exactly, a * b + c
// = s + t + te with t the sum of their errors rounded and te its error.
// Mostly s + t is then far from a midpoint between doubles: s + t moved by
// t's neighbours on both sides rounds alike, and so does the exact sum,
// which lies between them. Where it does not, t rounded to odd (its
// neighbour towards te when inexact with an even last bit) makes the last
// rounding the only one. Exact while nothing overflows or underflows,
// which the magnitudes pow meets keep true.
function rt_pow_fma(a: number, b: number, c: number): number {
  const p = a * b;
  const pe = rt_pow_mul_err(a, b, p);
  const s = c + p;
  const v = s - c;
  const se = c - (s - v) + (p - v);
  const t = se + pe;
  const e = Math.abs(t) * RT_POW_PHI + RT_POW_ETA;
  const r = s + t;
  if (s + (t + e) === s + (t - e)) return r;
  return rt_pow_fma_odd(s, t, se, pe, e, r);
}
function rt_pow_fma_odd(s: number, t: number, se: number, pe: number, e: number, r: number): number {
  const w = t - se;
  const te = se - (t - w) + (pe - w);
  if (te === 0) return r;
  RT_POW_F[0] = t;
  if (RT_POW_W[0] & 1) return r;
  return s + (te > 0 ? t + e : t - e);
}

// log(x) as the result + rt_pow_tail, for x's words hx, lx (positive,
// normal, or a subnormal's normalised with an exponent below the range).
function rt_pow_log(hx: number, lx: number): number {
  const A = RT_POW_LOG_POLY;
  const tmp = (hx - 0x3fe69555) | 0;
  const i = (tmp >>> 13) & 127;
  const kd = tmp >> 20;
  RT_POW_W[1] = hx - (tmp & 0xfff00000);
  RT_POW_W[0] = lx;
  const z = RT_POW_F[0];
  const invc = RT_POW_LOG_INVC[i];
  const logc = RT_POW_LOG_LOGC[i];
  // z * invc lies within a factor 2 of 1, so p - 1 is exact.
  const p = z * invc;
  const r = p - 1.0 + rt_pow_mul_err(z, invc, p);
  // ln2hi has bits to spare for any k: kd * ln2hi is exact.
  const t1 = kd * RT_POW_LN2[0] + logc;
  const t2 = t1 + r;
  const lo1 = rt_pow_fma(kd, RT_POW_LN2[1], RT_POW_LOG_LOGCTAIL[i]);
  const lo2 = t1 - t2 + r;
  const ar = A[0] * r;
  const ar2 = r * ar;
  const ar3 = r * ar2;
  const hi = t2 + ar2;
  const lo3 = rt_pow_mul_err(ar, r, ar2);
  const lo4 = t2 - hi + ar2;
  const q6 = rt_pow_fma(r, A[6], A[5]);
  const q4 = rt_pow_fma(r, A[4], A[3]);
  const q = rt_pow_fma(ar2, rt_pow_fma(ar2, q6, q4), rt_pow_fma(r, A[2], A[1]));
  const lo = rt_pow_fma(ar3, q, lo1 + lo2 + lo3 + lo4);
  const y = hi + lo;
  rt_pow_tail = hi - y + lo;
  return y;
}

// scale * (1 + tmp) where scale's exponent (high word sHi) has wrapped:
// results near overflow, and near or in the subnormal range, rounded once.
// The C library fuses no operation on the subnormal side, whose product
// scale * tmp has a second use under the test.
function rt_pow_scaled(tmp: number, sHi: number, sLo: number, kLo: number): number {
  if ((kLo & 0x80000000) === 0) {
    RT_POW_W[1] = sHi - (1009 << 20);
    RT_POW_W[0] = sLo;
    const scale = RT_POW_F[0];
    return RT_POW_2P1009 * rt_pow_fma(scale, tmp, scale);
  }
  RT_POW_W[1] = sHi + (1022 << 20);
  RT_POW_W[0] = sLo;
  const negative = RT_POW_W[1] >>> 31 === 1;
  const scale = RT_POW_F[0];
  const st = scale * tmp;
  let y = scale + st;
  if (Math.abs(y) < 1.0) {
    const one = y < 0.0 ? -1.0 : 1.0;
    let lo = scale - y + st;
    const hi = one + y;
    lo = one - hi + y + lo;
    y = hi + lo - one;
    if (y === 0) y = negative ? -0.0 : 0.0;
  }
  return RT_POW_2M1022 * y;
}

// exp(x + xtail), negated when signBias is set.
function rt_pow_exp(x: number, xtail: number, signBias: number): number {
  RT_POW_F[0] = x;
  const hx = RT_POW_W[1];
  let abstop = (hx >>> 20) & 0x7ff;
  if (abstop - 0x3c9 < 0 || abstop - 0x3c9 >= 0x408 - 0x3c9) {
    if (abstop < 0x3c9) return signBias ? -1.0 : 1.0;
    if (abstop >= 0x409) {
      if (hx >>> 31) return (signBias ? -RT_POW_2M767 : RT_POW_2M767) * RT_POW_2M767;
      return (signBias ? -RT_POW_2P769 : RT_POW_2P769) * RT_POW_2P769;
    }
    abstop = 0;
  }
  const K = RT_POW_EXP_K;
  const C = RT_POW_EXP_POLY;
  const shift = K[1];
  let kd = rt_pow_fma(K[0], x, shift);
  RT_POW_F[0] = kd;
  const kLo = RT_POW_W[0];
  kd -= shift;
  let r = rt_pow_fma(kd, K[2], x);
  r = rt_pow_fma(kd, K[3], r) + xtail;
  const idx = kLo & 127;
  // (k + signBias) << 45 reaches the high word alone.
  const sHi = RT_POW_EXP_SBITS[2 * idx] + ((kLo + signBias) << 13);
  const sLo = RT_POW_EXP_SBITS[2 * idx + 1];
  const r2 = r * r;
  const c0 = rt_pow_fma(r, C[1], C[0]);
  const c2 = rt_pow_fma(r, C[3], C[2]);
  const tmp = rt_pow_fma(r2 * r2, c2, rt_pow_fma(r2, c0, RT_POW_EXP_TAIL[idx] + r));
  if (abstop === 0) return rt_pow_scaled(tmp, sHi, sLo, kLo);
  RT_POW_W[1] = sHi;
  RT_POW_W[0] = sLo;
  const scale = RT_POW_F[0];
  return rt_pow_fma(scale, tmp, scale);
}

// 0 when y (words hy, ly) is no integer, 1 when it is odd, 2 when even.
function rt_pow_int_kind(hy: number, ly: number): number {
  const e = (hy >>> 20) & 0x7ff;
  if (e < 0x3ff) return 0;
  if (e > 0x3ff + 52) return 2;
  // The bit of the units and the fraction's bits below it.
  const b = 0x3ff + 52 - e;
  if (b < 32) {
    if (b > 0 && ly << (32 - b) !== 0) return 0;
    return (ly >>> b) & 1 ? 1 : 2;
  }
  if (ly !== 0 || (b > 32 && hy << (64 - b) !== 0)) return 0;
  return (hy >>> (b - 32)) & 1 ? 1 : 2;
}

// x ^ y with the C library's bits, but for a NaN made of numbers, whose
// sign the caller sets.
export function rt_num_pow(x: number, y: number): number {
  RT_POW_F[0] = y;
  const hy = RT_POW_W[1];
  const ly = RT_POW_W[0];
  RT_POW_F[0] = x;
  let hx = RT_POW_W[1];
  let lx = RT_POW_W[0];
  let topx = hx >>> 20;
  const topy = (hy >>> 20) & 0x7ff;
  let signBias = 0;
  // x negative, zero, subnormal, infinite or NaN; y zero, tiny, huge,
  // infinite or NaN.
  if (topx - 1 >= 0x7fe || topx === 0 || topy - 0x3be >= 0x43e - 0x3be || topy < 0x3be) {
    if (y === 0 || x === 1) return 1.0;
    if (y !== y || y === Infinity || y === -Infinity) {
      if (x !== x) return x;
      if (y !== y) return y;
      if (x === -1) return 1.0;
      return Math.abs(x) < 1 === y > 0 ? 0.0 : Infinity;
    }
    const kind = rt_pow_int_kind(hy, ly);
    // The library squares a NaN x, and negates it when the sign bit is set
    // and y is odd: -nan ^ 3 is nan.
    if (x !== x) return hx >>> 31 && kind === 1 ? -x : x;
    if (x === 0 || x === Infinity || x === -Infinity) {
      const x2 = hx >>> 31 && kind === 1 ? -(x * x) : x * x;
      return y < 0 ? 1 / x2 : x2;
    }
    if (x < 0) {
      if (kind === 0) return NaN;
      if (kind === 1) signBias = RT_POW_SIGN_BIAS;
      hx &= 0x7fffffff;
      topx &= 0x7ff;
    }
    if (topy - 0x3be >= 0x43e - 0x3be || topy < 0x3be) {
      // Too large or too small an exponent to matter (and even: no sign).
      const absx = Math.abs(x);
      if (absx === 1) return 1.0;
      if (topy < 0x3be) return absx > 1 ? 1.0 + y : 1.0 - y;
      return absx > 1 === y > 0 ? RT_POW_2P769 * RT_POW_2P769 : RT_POW_2M767 * RT_POW_2M767;
    }
    if (topx === 0) {
      // A subnormal x, normalised, with an exponent below the range.
      RT_POW_F[0] = Math.abs(x) * RT_POW_2P52;
      hx = (RT_POW_W[1] - (52 << 20)) >>> 0;
      lx = RT_POW_W[0];
    }
  }
  return rt_pow_finish(rt_pow_log(hx, lx), y, signBias);
}

// exp(y * log(x)) from log(x) = hi + rt_pow_tail.
function rt_pow_finish(hi: number, y: number, signBias: number): number {
  const ehi = y * hi;
  const elo = rt_pow_fma(y, rt_pow_tail, rt_pow_mul_err(y, hi, ehi));
  return rt_pow_exp(ehi, elo, signBias);
}
