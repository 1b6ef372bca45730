
// ---- key agreement, AEAD, key derivation, signatures and RSA -----------------
// The results are the interpreter's: the same status codes, dictionaries
// with their members in the same order, None and empty bytes where it gives
// them. Where every host's crypto module agrees (X25519, PBKDF2, Ed25519,
// RSA) it does the work; ChaCha20-Poly1305 and ECDSA with RFC 6979 nonces
// (which some hosts lack) are written out here. Keys are given whole or as
// the "pub" or "priv" member of a key-pair dictionary.
function rt_cx_bytes(b: any): RtBytes {
  return new RtBytes(new Uint8Array(b));
}
function rt_cx_rc(rc: number): RtColl {
  return rt_dict([["rc", rc]]);
}
// A byte key: a Dict's plain member with at least one byte, else the value.
function rt_cx_key(v: AwkVal, member: string): any {
  if (v instanceof RtColl && v.isDict) {
    const m = v.map.get(member);
    if (m !== undefined && !(m instanceof RtColl) && !(m instanceof RtStruct)) {
      const b = rt_crypto_in(m);
      if (b.length) return b;
    }
  }
  return rt_crypto_in(v);
}
// A text key: a Dict's plain member (even when empty), else the value's text.
function rt_cx_pem(v: AwkVal, member: string): string {
  if (v instanceof RtColl && v.isDict) {
    const m = v.map.get(member);
    if (m !== undefined && !(m instanceof RtColl) && !(m instanceof RtStruct)) return rt_str(m);
  }
  return rt_str(v);
}
function rt_cx_none(): AwkVal {
  return rt_make_struct("None", []);
}
function rt_cx_empty(): RtBytes {
  return new RtBytes(new Uint8Array(0));
}

// X25519: {rc, shared}; rc 1, or 0 when the agreement gives all zeros (a
// small-order peer key), -4 for keys that are not 32 bytes.
const rt_cx_x25519_priv = "302e020100300506032b656e04220420";
const rt_cx_x25519_pub = "302a300506032b656e032100";
export function rt_crypto_x25519(priv: AwkVal, peer: AwkVal): RtColl {
  const k = rt_crypto_in(priv);
  const p = rt_crypto_in(peer);
  if (k.length !== 32 || p.length !== 32) return rt_cx_rc(-4);
  let shared: Uint8Array = new Uint8Array(32);
  let rc = 0;
  try {
    const mine = rt_crypto.createPrivateKey({ key: rt_pbuf.concat([rt_pbuf.from(rt_cx_x25519_priv, "hex"), k]), format: "der", type: "pkcs8" });
    const theirs = rt_crypto.createPublicKey({ key: rt_pbuf.concat([rt_pbuf.from(rt_cx_x25519_pub, "hex"), p]), format: "der", type: "spki" });
    try {
      shared = new Uint8Array(rt_crypto.diffieHellman({ privateKey: mine, publicKey: theirs }));
      rc = shared.some((b: number) => b !== 0) ? 1 : 0;
    } catch (e: any) {
      shared = new Uint8Array(32);
    }
  } catch (e: any) {
    rc = -3;
  }
  return rt_dict([["rc", rc], ["shared", new RtBytes(shared)]]);
}

// PBKDF2-HMAC-SHA-256; empty bytes for a count or length out of range.
export function rt_crypto_pbkdf2_hmac_sha256(pw: AwkVal, salt: AwkVal, iter: AwkVal, len: AwkVal): RtBytes {
  const it = rt_crypto_int(iter);
  const n = rt_crypto_int(len);
  if (it < 1 || it > 2147483647 || n < 1 || n > 2147483647) return rt_cx_empty();
  try {
    return rt_cx_bytes(rt_crypto.pbkdf2Sync(rt_crypto_in(pw), rt_crypto_in(salt), it, n, "sha256"));
  } catch (e: any) {
    return rt_cx_empty();
  }
}

// ChaCha20-Poly1305 (the IETF form: 96-bit nonce, 32-bit block counter).
function rt_cx_chacha_block(key: Uint32Array, counter: number, nonce: Uint32Array, out: Uint8Array): void {
  const s = new Uint32Array(16);
  s[0] = 0x61707865;
  s[1] = 0x3320646e;
  s[2] = 0x79622d32;
  s[3] = 0x6b206574;
  for (let i = 0; i < 8; i++) s[4 + i] = key[i];
  s[12] = counter >>> 0;
  s[13] = nonce[0];
  s[14] = nonce[1];
  s[15] = nonce[2];
  const x = new Uint32Array(s);
  const rotl = (v: number, c: number): number => ((v << c) | (v >>> (32 - c))) >>> 0;
  const qr = (a: number, b: number, c: number, d: number): void => {
    x[a] = (x[a] + x[b]) >>> 0;
    x[d] = rotl(x[d] ^ x[a], 16);
    x[c] = (x[c] + x[d]) >>> 0;
    x[b] = rotl(x[b] ^ x[c], 12);
    x[a] = (x[a] + x[b]) >>> 0;
    x[d] = rotl(x[d] ^ x[a], 8);
    x[c] = (x[c] + x[d]) >>> 0;
    x[b] = rotl(x[b] ^ x[c], 7);
  };
  for (let i = 0; i < 10; i++) {
    qr(0, 4, 8, 12);
    qr(1, 5, 9, 13);
    qr(2, 6, 10, 14);
    qr(3, 7, 11, 15);
    qr(0, 5, 10, 15);
    qr(1, 6, 11, 12);
    qr(2, 7, 8, 13);
    qr(3, 4, 9, 14);
  }
  for (let i = 0; i < 16; i++) {
    const v = (x[i] + s[i]) >>> 0;
    out[4 * i] = v & 0xff;
    out[4 * i + 1] = (v >>> 8) & 0xff;
    out[4 * i + 2] = (v >>> 16) & 0xff;
    out[4 * i + 3] = v >>> 24;
  }
}
function rt_cx_words(b: Uint8Array): Uint32Array {
  const w = new Uint32Array(b.length / 4);
  for (let i = 0; i < w.length; i++) w[i] = (b[4 * i] | (b[4 * i + 1] << 8) | (b[4 * i + 2] << 16) | (b[4 * i + 3] << 24)) >>> 0;
  return w;
}
function rt_cx_le(b: Uint8Array): bigint {
  let n = 0n;
  for (let i = b.length - 1; i >= 0; i--) n = (n << 8n) | BigInt(b[i]);
  return n;
}
// The keystream from block counter 1 over `data`.
function rt_cx_chacha_xor(key: Uint32Array, nonce: Uint32Array, data: Uint8Array): Uint8Array {
  const out = new Uint8Array(data.length);
  const ks = new Uint8Array(64);
  for (let off = 0, ctr = 1; off < data.length; off += 64, ctr++) {
    rt_cx_chacha_block(key, ctr, nonce, ks);
    const n = Math.min(64, data.length - off);
    for (let i = 0; i < n; i++) out[off + i] = data[off + i] ^ ks[i];
  }
  return out;
}
function rt_cx_poly1305_tag(key: Uint32Array, nonce: Uint32Array, aad: Uint8Array, ct: Uint8Array): Uint8Array {
  const otk = new Uint8Array(64);
  rt_cx_chacha_block(key, 0, nonce, otk);
  const r = rt_cx_le(otk.subarray(0, 16)) & 0x0ffffffc0ffffffc0ffffffc0fffffffn;
  const s = rt_cx_le(otk.subarray(16, 32));
  const p = (1n << 130n) - 5n;
  let acc = 0n;
  const absorb = (m: Uint8Array): void => {
    for (let off = 0; off < m.length; off += 16) {
      const blk = m.subarray(off, Math.min(off + 16, m.length));
      acc = ((acc + rt_cx_le(blk) + (1n << BigInt(8 * blk.length))) * r) % p;
    }
  };
  const padded = (m: Uint8Array): Uint8Array => {
    const u = new Uint8Array(Math.ceil(m.length / 16) * 16);
    u.set(m);
    return u;
  };
  const lens = new Uint8Array(16);
  new DataView(lens.buffer).setBigUint64(0, BigInt(aad.length), true);
  new DataView(lens.buffer).setBigUint64(8, BigInt(ct.length), true);
  absorb(padded(aad));
  absorb(padded(ct));
  absorb(lens);
  let t = (acc + s) & ((1n << 128n) - 1n);
  const tag = new Uint8Array(16);
  for (let i = 0; i < 16; i++, t >>= 8n) tag[i] = Number(t & 0xffn);
  return tag;
}
// {rc 0, ct, tag}; {rc -4} for a key not of 32 bytes or a nonce not of 12.
export function rt_crypto_chacha20poly1305_seal(key: AwkVal, nonce: AwkVal, pt: AwkVal, aad: AwkVal): RtColl {
  const k = rt_crypto_in(key);
  const iv = rt_crypto_in(nonce);
  if (k.length !== 32 || iv.length !== 12) return rt_cx_rc(-4);
  const kw = rt_cx_words(new Uint8Array(k));
  const nw = rt_cx_words(new Uint8Array(iv));
  const ct = rt_cx_chacha_xor(kw, nw, new Uint8Array(rt_crypto_in(pt)));
  const tag = rt_cx_poly1305_tag(kw, nw, new Uint8Array(rt_crypto_in(aad)), ct);
  return rt_dict([["rc", 0], ["ct", new RtBytes(ct)], ["tag", new RtBytes(tag)]]);
}
// {rc 0, pt}; a failed tag check gives rc -3 and no plaintext at all.
export function rt_crypto_chacha20poly1305_open(key: AwkVal, nonce: AwkVal, ct: AwkVal, aad: AwkVal, tag: AwkVal): RtColl {
  const k = rt_crypto_in(key);
  const iv = rt_crypto_in(nonce);
  const t = rt_crypto_in(tag);
  if (k.length !== 32 || iv.length !== 12 || t.length !== 16) return rt_cx_rc(-4);
  const kw = rt_cx_words(new Uint8Array(k));
  const nw = rt_cx_words(new Uint8Array(iv));
  const c = new Uint8Array(rt_crypto_in(ct));
  const want = rt_cx_poly1305_tag(kw, nw, new Uint8Array(rt_crypto_in(aad)), c);
  if (!rt_crypto.timingSafeEqual(rt_pbuf.from(want), t)) return rt_dict([["rc", -3], ["pt", rt_cx_empty()]]);
  return rt_dict([["rc", 0], ["pt", new RtBytes(rt_cx_chacha_xor(kw, nw, c))]]);
}

// Ed25519: a key pair is {pub (32 bytes), priv (seed || pub, 64 bytes)}.
const rt_cx_ed_priv = "302e020100300506032b657004220420";
const rt_cx_ed_pub = "302a300506032b6570032100";
function rt_cx_ed_key(seed: any): any {
  return rt_crypto.createPrivateKey({ key: rt_pbuf.concat([rt_pbuf.from(rt_cx_ed_priv, "hex"), seed]), format: "der", type: "pkcs8" });
}
export function rt_crypto_ed25519_keypair(seed: AwkVal): AwkVal {
  let s = rt_crypto_in(seed);
  if (s.length !== 0 && s.length !== 32) return rt_cx_none();
  if (s.length === 0) s = rt_crypto.randomBytes(32);
  try {
    const der = rt_crypto.createPublicKey(rt_cx_ed_key(s)).export({ format: "der", type: "spki" });
    const pub = der.subarray(der.length - 32);
    return rt_dict([["pub", rt_cx_bytes(pub)], ["priv", rt_cx_bytes(rt_pbuf.concat([s, pub]))]]);
  } catch (e: any) {
    return rt_cx_none();
  }
}
export function rt_crypto_ed25519_sign(key: AwkVal, msg: AwkVal): RtBytes {
  const k = rt_cx_key(key, "priv");
  if (k.length !== 32 && k.length !== 64) return rt_cx_empty();
  try {
    return rt_cx_bytes(rt_crypto.sign(null, rt_crypto_in(msg), rt_cx_ed_key(k.subarray(0, 32))));
  } catch (e: any) {
    return rt_cx_empty();
  }
}
export function rt_crypto_ed25519_verify(pub: AwkVal, msg: AwkVal, sig: AwkVal): number {
  const p = rt_cx_key(pub, "pub");
  const s = rt_crypto_in(sig);
  if (p.length !== 32 || s.length !== 64) return 0;
  try {
    const key = rt_crypto.createPublicKey({ key: rt_pbuf.concat([rt_pbuf.from(rt_cx_ed_pub, "hex"), p]), format: "der", type: "spki" });
    return rt_crypto.verify(null, rt_crypto_in(msg), key, s) ? 1 : 0;
  } catch (e: any) {
    return 0;
  }
}

// ECDSA over P-256 (curve 0) and secp256k1 (curve 1) in affine bigint
// arithmetic: SHA-256 of the message, RFC 6979 nonces, s in the low half; a
// public key is X || Y (64 bytes) or its 33-byte compressed form.
type RtCxCurve = { p: bigint; a: bigint; b: bigint; n: bigint; gx: bigint; gy: bigint };
type RtCxPoint = [bigint, bigint] | null;
const rt_cx_curves: RtCxCurve[] = [
  {
    p: 0xffffffff00000001000000000000000000000000ffffffffffffffffffffffffn,
    a: 0xffffffff00000001000000000000000000000000fffffffffffffffffffffffcn,
    b: 0x5ac635d8aa3a93e7b3ebbd55769886bc651d06b0cc53b0f63bce3c3e27d2604bn,
    n: 0xffffffff00000000ffffffffffffffffbce6faada7179e84f3b9cac2fc632551n,
    gx: 0x6b17d1f2e12c4247f8bce6e563a440f277037d812deb33a0f4a13945d898c296n,
    gy: 0x4fe342e2fe1a7f9b8ee7eb4a7c0f9e162bce33576b315ececbb6406837bf51f5n,
  },
  {
    p: 0xfffffffffffffffffffffffffffffffffffffffffffffffffffffffefffffc2fn,
    a: 0n,
    b: 7n,
    n: 0xfffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364141n,
    gx: 0x79be667ef9dcbbac55a06295ce870b07029bfcdb2dce28d959f2815b16f81798n,
    gy: 0x483ada7726a3c4655da4fbfc0e1108a8fd17b448a68554199c47d08ffb10d4b8n,
  },
];
function rt_cx_curve(v: AwkVal): RtCxCurve | null {
  const c = rt_crypto_int(v);
  return c === 0 || c === 1 ? rt_cx_curves[c] : null;
}
function rt_cx_mod(x: bigint, m: bigint): bigint {
  const r = x % m;
  return r < 0n ? r + m : r;
}
function rt_cx_inv(x: bigint, m: bigint): bigint {
  let [a, b, u, v] = [rt_cx_mod(x, m), m, 1n, 0n];
  while (a !== 0n) {
    const q = b / a;
    [a, b] = [b - q * a, a];
    [u, v] = [v - q * u, u];
  }
  return rt_cx_mod(v, m);
}
function rt_cx_pow(x: bigint, e: bigint, m: bigint): bigint {
  let r = 1n;
  x = rt_cx_mod(x, m);
  for (; e > 0n; e >>= 1n, x = (x * x) % m) if (e & 1n) r = (r * x) % m;
  return r;
}
function rt_cx_add(c: RtCxCurve, P: RtCxPoint, Q: RtCxPoint): RtCxPoint {
  if (P === null) return Q;
  if (Q === null) return P;
  const p = c.p;
  let l: bigint;
  if (P[0] === Q[0]) {
    if (rt_cx_mod(P[1] + Q[1], p) === 0n) return null;
    l = rt_cx_mod((3n * P[0] * P[0] + c.a) * rt_cx_inv(2n * P[1], p), p);
  } else {
    l = rt_cx_mod((Q[1] - P[1]) * rt_cx_inv(Q[0] - P[0], p), p);
  }
  const x = rt_cx_mod(l * l - P[0] - Q[0], p);
  return [x, rt_cx_mod(l * (P[0] - x) - P[1], p)];
}
function rt_cx_mul(c: RtCxCurve, k: bigint, P: RtCxPoint): RtCxPoint {
  let R: RtCxPoint = null;
  for (let i = BigInt(k.toString(2).length - 1); i >= 0n; i--) {
    R = rt_cx_add(c, R, R);
    if ((k >> i) & 1n) R = rt_cx_add(c, R, P);
  }
  return R;
}
function rt_cx_be(b: Uint8Array): bigint {
  let n = 0n;
  for (const x of b) n = (n << 8n) | BigInt(x);
  return n;
}
function rt_cx_be32(n: bigint): Uint8Array {
  const u = new Uint8Array(32);
  for (let i = 31; i >= 0; i--, n >>= 8n) u[i] = Number(n & 0xffn);
  return u;
}
function rt_cx_on_curve(c: RtCxCurve, x: bigint, y: bigint): boolean {
  return x < c.p && y < c.p && rt_cx_mod(y * y - x * x * x - c.a * x - c.b, c.p) === 0n;
}
function rt_cx_raw(P: [bigint, bigint]): Uint8Array {
  const u = new Uint8Array(64);
  u.set(rt_cx_be32(P[0]));
  u.set(rt_cx_be32(P[1]), 32);
  return u;
}
function rt_cx_decompress(c: RtCxCurve, z: Uint8Array): [bigint, bigint] | null {
  if (z.length !== 33 || (z[0] !== 2 && z[0] !== 3)) return null;
  const x = rt_cx_be(z.subarray(1));
  if (x >= c.p) return null;
  const y2 = rt_cx_mod(x * x * x + c.a * x + c.b, c.p);
  let y = rt_cx_pow(y2, (c.p + 1n) / 4n, c.p);
  if ((y * y) % c.p !== y2) return null;
  if ((y & 1n) !== BigInt(z[0] & 1)) {
    if (y === 0n) return null;
    y = c.p - y;
  }
  return [x, y];
}
function rt_cx_point(c: RtCxCurve, pub: Uint8Array): [bigint, bigint] | null {
  if (pub.length === 33) return rt_cx_decompress(c, pub);
  if (pub.length !== 64) return null;
  const x = rt_cx_be(pub.subarray(0, 32));
  const y = rt_cx_be(pub.subarray(32));
  return rt_cx_on_curve(c, x, y) ? [x, y] : null;
}
function rt_cx_public(c: RtCxCurve, d: bigint): Uint8Array | null {
  if (d === 0n || d >= c.n) return null;
  const Q = rt_cx_mul(c, d, [c.gx, c.gy]);
  return Q === null ? null : rt_cx_raw(Q);
}
export function rt_crypto_ecdsa_keypair(curve: AwkVal, priv: AwkVal): AwkVal {
  const c = rt_cx_curve(curve);
  const given = rt_crypto_in(priv);
  if (c === null || (given.length !== 0 && given.length !== 32)) return rt_cx_none();
  for (let tries = 0; tries < 64; tries++) {
    const sk = given.length ? new Uint8Array(given) : new Uint8Array(rt_crypto.randomBytes(32));
    const pub = rt_cx_public(c, rt_cx_be(sk));
    if (pub !== null) return rt_dict([["pub", new RtBytes(pub)], ["priv", new RtBytes(sk)]]);
    if (given.length) break;
  }
  return rt_cx_none();
}
export function rt_crypto_ecdsa_sign(curve: AwkVal, key: AwkVal, msg: AwkVal): RtBytes {
  const c = rt_cx_curve(curve);
  const k = rt_cx_key(key, "priv");
  if (c === null || k.length !== 32) return rt_cx_empty();
  const d = rt_cx_be(k);
  if (d === 0n || d >= c.n) return rt_cx_empty();
  const e = new Uint8Array(rt_crypto.createHash("sha256").update(rt_crypto_in(msg)).digest());
  let z = rt_cx_be(e);
  if (z >= c.n) z -= c.n;
  // RFC 6979 section 3.2 over HMAC-SHA-256.
  const hmac = (key: Uint8Array, ...parts: Uint8Array[]): Uint8Array => {
    const h = rt_crypto.createHmac("sha256", key);
    for (const p of parts) h.update(p);
    return new Uint8Array(h.digest());
  };
  const x = new Uint8Array(k);
  const h1 = rt_cx_be32(z);
  let K: Uint8Array = new Uint8Array(32);
  let V: Uint8Array = new Uint8Array(32).fill(1);
  for (const sep of [0, 1]) {
    K = hmac(K, V, Uint8Array.of(sep), x, h1);
    V = hmac(K, V);
  }
  for (let tries = 0; tries < 64; tries++) {
    if (tries > 0) {
      K = hmac(K, V, Uint8Array.of(0));
      V = hmac(K, V);
    }
    V = hmac(K, V);
    const kk = rt_cx_be(V);
    if (kk === 0n || kk >= c.n) continue;
    const R = rt_cx_mul(c, kk, [c.gx, c.gy]);
    if (R === null) continue;
    const r = R[0] % c.n;
    if (r === 0n) continue;
    let s = rt_cx_mod(rt_cx_inv(kk, c.n) * (z + r * d), c.n);
    if (s === 0n) continue;
    if (s > c.n >> 1n) s = c.n - s;
    const sig = new Uint8Array(64);
    sig.set(rt_cx_be32(r));
    sig.set(rt_cx_be32(s), 32);
    return new RtBytes(sig);
  }
  return rt_cx_empty();
}
export function rt_crypto_ecdsa_verify(curve: AwkVal, pub: AwkVal, msg: AwkVal, sig: AwkVal): number {
  const c = rt_cx_curve(curve);
  const p = new Uint8Array(rt_cx_key(pub, "pub"));
  const s = new Uint8Array(rt_crypto_in(sig));
  if (c === null || s.length !== 64 || (p.length !== 33 && p.length !== 64)) return 0;
  const Q = rt_cx_point(c, p);
  if (Q === null) return 0;
  const r = rt_cx_be(s.subarray(0, 32));
  const ss = rt_cx_be(s.subarray(32));
  if (r === 0n || ss === 0n || r >= c.n || ss >= c.n) return 0;
  const z = rt_cx_be(new Uint8Array(rt_crypto.createHash("sha256").update(rt_crypto_in(msg)).digest())) % c.n;
  const w = rt_cx_inv(ss, c.n);
  const X = rt_cx_add(c, rt_cx_mul(c, (z * w) % c.n, [c.gx, c.gy]), rt_cx_mul(c, (r * w) % c.n, Q));
  return X !== null && X[0] % c.n === r ? 1 : 0;
}
export function rt_crypto_ecdsa_compress(curve: AwkVal, pub: AwkVal): RtBytes {
  const p = rt_cx_key(pub, "pub");
  if (rt_cx_curve(curve) === null || p.length !== 64) return rt_cx_empty();
  const out = new Uint8Array(33);
  out[0] = 2 | (p[63] & 1);
  out.set(p.subarray(0, 32), 1);
  return new RtBytes(out);
}
export function rt_crypto_ecdsa_decompress(curve: AwkVal, z: AwkVal): RtBytes {
  const c = rt_cx_curve(curve);
  const P = c === null ? null : rt_cx_decompress(c, new Uint8Array(rt_crypto_in(z)));
  return P === null ? rt_cx_empty() : new RtBytes(rt_cx_raw(P));
}

// RSA: PEM texts in, PKCS#1 v1.5 signatures; status -2 for a text that is
// not a key of the kind asked for, -4 for a size outside 1024 to 8192 bits,
// -5 for a hash name other than sha256 (or ""), sha384, sha512 and sha1.
function rt_cx_rsa_hash(alg: AwkVal): string | null {
  const a = rt_str(alg);
  return a === "" ? "sha256" : a === "sha256" || a === "sha384" || a === "sha512" || a === "sha1" ? a : null;
}
// Odd n, and e odd with 1 < e < n.
function rt_cx_rsa_sane(key: any): boolean {
  if (key.asymmetricKeyType !== "rsa") return false;
  const j = key.export({ format: "jwk" });
  const n = rt_cx_be(new Uint8Array(rt_pbuf.from(j.n, "base64url")));
  const e = rt_cx_be(new Uint8Array(rt_pbuf.from(j.e, "base64url")));
  return (n & 1n) === 1n && (e & 1n) === 1n && e > 1n && e < n;
}
function rt_cx_rsa_priv(pem: string): any {
  if (pem === "" || pem.includes("\0")) return null;
  try {
    const k = rt_crypto.createPrivateKey({ key: rt_pbuf.from(pem, "latin1"), format: "pem" });
    return rt_cx_rsa_sane(k) ? k : null;
  } catch (e: any) {
    return null;
  }
}
// A "PUBLIC KEY" block anywhere in the text, else a first block that is an
// "RSA PUBLIC KEY"; a private key is no public key here.
function rt_cx_rsa_pub(pem: string): any {
  if (pem === "" || pem.includes("\0")) return null;
  let block = "";
  const spki = /-----BEGIN PUBLIC KEY-----[\s\S]*?-----END PUBLIC KEY-----/.exec(pem);
  if (spki) block = spki[0];
  else {
    const first = /-----BEGIN ([^-]*)-----[\s\S]*?-----END \1-----/.exec(pem);
    if (first && first[1] === "RSA PUBLIC KEY") block = first[0];
  }
  if (block === "") return null;
  try {
    const k = rt_crypto.createPublicKey({ key: rt_pbuf.from(block, "latin1"), format: "pem" });
    return rt_cx_rsa_sane(k) ? k : null;
  } catch (e: any) {
    return null;
  }
}
function rt_cx_rsa_bits(key: any): number {
  return key.asymmetricKeyDetails.modulusLength;
}
function rt_cx_rsa_bits_ok(key: any): boolean {
  const b = rt_cx_rsa_bits(key);
  return b >= 1024 && b <= 8192;
}
function rt_cx_rsa_pems(key: any): [string, string] {
  return [
    rt_pbuf.from(key.export({ type: "pkcs1", format: "pem" })).toString("latin1"),
    rt_pbuf.from(rt_crypto.createPublicKey(key).export({ type: "spki", format: "pem" })).toString("latin1"),
  ];
}
export function rt_crypto_rsa_generate(bits: AwkVal): RtColl {
  const b = rt_crypto_int(bits);
  if (b < 1024 || b > 8192) return rt_cx_rc(-4);
  try {
    const { privateKey } = rt_crypto.generateKeyPairSync("rsa", { modulusLength: b, publicExponent: 65537 });
    const [priv, pub] = rt_cx_rsa_pems(privateKey);
    return rt_dict([["rc", 0], ["priv", priv], ["pub", pub], ["bits", b]]);
  } catch (e: any) {
    return rt_cx_rc(-3);
  }
}
export function rt_crypto_rsa_import_priv(pem: AwkVal): RtColl {
  const key = rt_cx_rsa_priv(rt_str(pem));
  if (key === null) return rt_cx_rc(-2);
  if (!rt_cx_rsa_bits_ok(key)) return rt_cx_rc(-4);
  const [priv, pub] = rt_cx_rsa_pems(key);
  return rt_dict([["rc", 0], ["priv", priv], ["pub", pub], ["bits", rt_cx_rsa_bits(key)]]);
}
export function rt_crypto_rsa_import_pub(pem: AwkVal): RtColl {
  const key = rt_cx_rsa_pub(rt_str(pem));
  if (key === null) return rt_cx_rc(-2);
  if (!rt_cx_rsa_bits_ok(key)) return rt_cx_rc(-4);
  const pub = rt_pbuf.from(key.export({ type: "spki", format: "pem" })).toString("latin1");
  return rt_dict([["rc", 0], ["pub", pub], ["bits", rt_cx_rsa_bits(key)]]);
}
export function rt_crypto_rsa_sign(key: AwkVal, msg: AwkVal, alg: AwkVal): RtColl {
  const h = rt_cx_rsa_hash(alg);
  if (h === null) return rt_cx_rc(-5);
  const k = rt_cx_rsa_priv(rt_cx_pem(key, "priv"));
  if (k === null) return rt_cx_rc(-2);
  if (!rt_cx_rsa_bits_ok(k)) return rt_cx_rc(-4);
  try {
    const sig = rt_crypto.sign(h, rt_crypto_in(msg), { key: k, padding: rt_crypto.constants.RSA_PKCS1_PADDING });
    return rt_dict([["rc", 0], ["sig", rt_cx_bytes(sig)]]);
  } catch (e: any) {
    return rt_cx_rc(-3);
  }
}
export function rt_crypto_rsa_verify(pub: AwkVal, msg: AwkVal, sig: AwkVal, alg: AwkVal): number {
  const h = rt_cx_rsa_hash(alg);
  if (h === null) return -5;
  const k = rt_cx_rsa_pub(rt_cx_pem(pub, "pub"));
  if (k === null) return -2;
  if (!rt_cx_rsa_bits_ok(k)) return -4;
  const s = rt_crypto_in(sig);
  if (s.length === 0) return 0;
  try {
    return rt_crypto.verify(h, rt_crypto_in(msg), { key: k, padding: rt_crypto.constants.RSA_PKCS1_PADDING }, s) ? 1 : 0;
  } catch (e: any) {
    return 0;
  }
}

// bcrypt ($2a$, $2b$ and $2y$, which hash alike but for one case of $2a$,
// below): Blowfish's initial state is the fraction of pi, made once on
// first use; at most 72 password bytes count, and a NUL among them is
// refused, as the interpreter refuses it.
const rt_bf_alphabet = "./ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
let rt_bf_init: Uint32Array | null = null;
// The first 1042 words of pi's fraction (18 for P, 4 x 256 for S), by
// Machin's formula in fixed point with 64 guard bits.
function rt_bf_pi_words(): Uint32Array {
  if (rt_bf_init !== null) return rt_bf_init;
  const bits = 1042n * 32n + 64n;
  const one = 1n << bits;
  const atanInv = (x: bigint): bigint => {
    const x2 = x * x;
    let term = one / x;
    let sum = term;
    for (let k = 3n, neg = true; term !== 0n; k += 2n, neg = !neg) {
      term /= x2;
      sum += neg ? -(term / k) : term / k;
    }
    return sum;
  };
  let frac = (16n * atanInv(5n) - 4n * atanInv(239n) - 3n * one) >> 64n;
  const w = new Uint32Array(1042);
  for (let i = 1041; i >= 0; i--, frac >>= 32n) w[i] = Number(frac & 0xffffffffn);
  rt_bf_init = w;
  return w;
}
function rt_bf_encode(b: Uint8Array): string {
  let s = "";
  for (let i = 0; i < b.length; ) {
    let c1 = b[i++];
    s += rt_bf_alphabet[c1 >> 2];
    c1 = (c1 & 3) << 4;
    if (i >= b.length) {
      s += rt_bf_alphabet[c1];
      break;
    }
    let c2 = b[i++];
    s += rt_bf_alphabet[c1 | (c2 >> 4)];
    c1 = (c2 & 0x0f) << 2;
    if (i >= b.length) {
      s += rt_bf_alphabet[c1];
      break;
    }
    c2 = b[i++];
    s += rt_bf_alphabet[c1 | (c2 >> 6)] + rt_bf_alphabet[c2 & 0x3f];
  }
  return s;
}
// 16 salt bytes of 22 characters (the last one's low bits unused).
function rt_bf_decode16(s: string): Uint8Array {
  const out = new Uint8Array(16);
  const c = (i: number): number => rt_bf_alphabet.indexOf(s[i]);
  for (let i = 0, o = 0; o < 16; i += 4) {
    const c1 = c(i), c2 = c(i + 1);
    out[o++] = (c1 << 2) | ((c2 & 0x30) >> 4);
    if (o >= 16) break;
    const c3 = c(i + 2);
    out[o++] = ((c2 & 0x0f) << 4) | ((c3 & 0x3c) >> 2);
    const c4 = c(i + 3);
    out[o++] = ((c3 & 3) << 6) | c4;
  }
  return out;
}
// The bcrypt text of a key (at most 72 bytes, no NUL), a cost of 4 to 31,
// 16 salt bytes and the minor letter.
function rt_bf_crypt(key: Uint8Array, cost: number, salt: Uint8Array, minor: string): string {
  const st = new Uint32Array(rt_bf_pi_words());
  const P = st.subarray(0, 18);
  const S = st.subarray(18);
  const lr = new Uint32Array(2);
  const enc = (): void => {
    let l = lr[0], r = lr[1];
    for (let i = 0; i < 16; i++) {
      l = (l ^ P[i]) >>> 0;
      const f = ((((S[l >>> 24] + S[256 + ((l >>> 16) & 0xff)]) >>> 0) ^ S[512 + ((l >>> 8) & 0xff)]) + S[768 + (l & 0xff)]) >>> 0;
      r = (r ^ f) >>> 0;
      const t = l;
      l = r;
      r = t;
    }
    lr[0] = (r ^ P[17]) >>> 0;
    lr[1] = (l ^ P[16]) >>> 0;
  };
  // The key cycles with its terminating NUL.
  const k = new Uint8Array(key.length + 1);
  k.set(key);
  const words = (b: Uint8Array, n: number): Uint32Array => {
    const w = new Uint32Array(n);
    for (let i = 0, j = 0; i < n; i++) for (let m = 0; m < 4; m++, j = (j + 1) % b.length) w[i] = ((w[i] << 8) | b[j]) >>> 0;
    return w;
  };
  const kw = words(k, 18);
  const sw = words(salt, 4);
  // $2a$ keeps apart from the old sign-extending hashes the keys those
  // read alike: a high byte past the first of a word where extending its
  // sign changes no word flips bit 16 of the first P word, in the first
  // expansion only.
  const first = kw.slice();
  if (minor === "a") {
    let sign = 0, diff = 0;
    for (let i = 0, j = 0; i < 18; i++) {
      let ext = 0;
      for (let m = 0; m < 4; m++, j = (j + 1) % k.length) {
        const b = k[j];
        ext = ((ext << 8) | (b & 0x80 ? b | 0xffffff00 : b)) >>> 0;
        if (m > 0) sign |= ext & 0x80;
      }
      diff = (diff | (kw[i] ^ ext)) >>> 0;
    }
    diff = (((diff | (diff >>> 16)) & 0xffff) + 0xffff) >>> 0;
    first[0] = (first[0] ^ ((sign << 9) & ~diff & 0x10000)) >>> 0;
  }
  const expand = (withSalt: boolean, keyWords: Uint32Array): void => {
    for (let i = 0; i < 18; i++) P[i] = (P[i] ^ keyWords[i]) >>> 0;
    lr[0] = lr[1] = 0;
    for (let i = 0, j = 0; i < st.length; i += 2) {
      if (withSalt) {
        lr[0] ^= sw[j];
        lr[1] ^= sw[j + 1];
        j ^= 2;
      }
      enc();
      st[i] = lr[0];
      st[i + 1] = lr[1];
    }
  };
  expand(true, first);
  // The salt as a key: its 16 bytes cycle the same way, without a NUL.
  const saltKey = words(salt, 18);
  for (let n = 2 ** cost; n > 0; n--) {
    expand(false, kw);
    expand(false, saltKey);
  }
  const ct = words(new Uint8Array(Array.from("OrpheanBeholderScryDoubt", (ch: string) => ch.charCodeAt(0))), 6);
  for (let i = 0; i < 6; i += 2) {
    lr[0] = ct[i];
    lr[1] = ct[i + 1];
    for (let n = 0; n < 64; n++) enc();
    ct[i] = lr[0];
    ct[i + 1] = lr[1];
  }
  const out = new Uint8Array(24);
  for (let i = 0; i < 6; i++) for (let m = 0; m < 4; m++) out[4 * i + m] = (ct[i] >>> (24 - 8 * m)) & 0xff;
  const c = String(cost).padStart(2, "0");
  return "$2" + minor + "$" + c + "$" + rt_bf_encode(salt) + rt_bf_encode(out.subarray(0, 23));
}
function rt_bf_key(pw: AwkVal, builtin: string): Uint8Array {
  const b = new Uint8Array(rt_crypto_in(pw));
  const key = b.subarray(0, Math.min(b.length, 72));
  if (key.includes(0)) throw new RtError("ombrix: " + builtin + ": the password holds a NUL byte, which bcrypt cannot hash");
  return key;
}
export function rt_crypto_bcrypt_hash(pw: AwkVal, cost: AwkVal): string {
  const c = rt_crypto_int(cost);
  if (c < 4 || c > 31) return "";
  const key = rt_bf_key(pw, "_crypto_bcrypt_hash");
  return rt_bf_crypt(key, c, new Uint8Array(rt_crypto.randomBytes(16)), "b");
}
export function rt_crypto_bcrypt_verify(pw: AwkVal, hash: AwkVal): number {
  const h = rt_str(hash);
  if (h.length !== 60) return 0;
  const key = rt_bf_key(pw, "_crypto_bcrypt_verify");
  if (!/^\$2[aby]\$[0-9][0-9]\$[./A-Za-z0-9]{22}/.test(h)) return 0;
  const cost = Number(h.substring(4, 6));
  if (cost < 4 || cost > 31) return 0;
  return rt_bf_crypt(key, cost, rt_bf_decode16(h.substring(7, 29)), h[2]) === h ? 1 : 0;
}
