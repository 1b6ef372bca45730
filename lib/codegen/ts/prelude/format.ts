// ---- Edge 5: POSIX printf / CONVFMT / OFMT -----------------------------------
// C's conversions over the exact binary value of a double: ties round to
// even as glibc does, NaN prints "-nan", infinities "inf".

// The exact decimal digits of a finite double's magnitude: [digits, exponent]
// with value = 0.digits * 10^exponent, digits without leading zeros.
function rt_exact_digits(x: number): [string, number] {
  x = Math.abs(x);
  if (x === 0) return ["0", 1];
  const buf = new DataView(new ArrayBuffer(8));
  buf.setFloat64(0, x);
  const hi = buf.getUint32(0);
  const lo = buf.getUint32(4);
  const bexp = (hi >>> 20) & 0x7ff;
  let mant = (BigInt(hi & 0xfffff) << 32n) | BigInt(lo);
  let e2: number;
  if (bexp === 0) e2 = -1074;
  else {
    mant |= 1n << 52n;
    e2 = bexp - 1075;
  }
  let digits: string;
  let point: number;
  if (e2 >= 0) {
    digits = (mant << BigInt(e2)).toString();
    point = digits.length;
  } else {
    // mant / 2^-e2 = mant * 5^-e2 / 10^-e2
    digits = (mant * 5n ** BigInt(-e2)).toString();
    point = digits.length + e2;
  }
  const z = digits.match(/0*$/)![0].length;
  if (z > 0 && z < digits.length) digits = digits.slice(0, digits.length - z);
  return [digits, point];
}

// Rounds the digit string to n digits (n >= 0) half to even; returns the
// digits and whether the exponent grew by one.
function rt_round_digits(d: string, n: number): [string, boolean] {
  if (d.length <= n) return [d + "0".repeat(n - d.length), false];
  let keep = d.slice(0, n);
  const rest = d.slice(n);
  let up = false;
  if (rest[0] > "5") up = true;
  else if (rest[0] === "5") {
    if (/[1-9]/.test(rest.slice(1))) up = true;
    else up = n > 0 ? (keep.charCodeAt(n - 1) - 48) % 2 === 1 : false;
  }
  if (!up) return [keep, false];
  if (n === 0) return ["1", true];
  const r = (BigInt(keep) + 1n).toString();
  if (r.length > n) return [r.slice(0, n), true];
  return [r.padStart(n, "0"), false];
}

function rt_fmt_f_abs(x: number, prec: number, alt: boolean): string {
  const [d, p] = rt_exact_digits(x);
  // digits kept: p integer digits plus prec decimals
  const n = p + prec;
  let intPart: string;
  let frac: string;
  if (n < 0) {
    intPart = "0";
    frac = "0".repeat(prec);
  } else {
    let [r, grew] = rt_round_digits(d, n);
    let pp = p;
    if (grew) {
      r = r + "0";
      pp++;
    }
    if (r.length === 0) r = "0";
    const all = pp > 0 ? r : "0".repeat(-pp) + r;
    const ip = pp > 0 ? pp : 0;
    intPart = ip > 0 ? all.slice(0, ip) : "0";
    frac = all.slice(ip).padEnd(prec, "0").slice(0, prec);
    intPart = intPart.replace(/^0+(?=\d)/, "");
  }
  return prec > 0 || alt ? intPart + "." + frac : intPart;
}

function rt_fmt_e_abs(x: number, prec: number, alt: boolean, upper: boolean): string {
  let mant: string;
  let exp: number;
  if (x === 0) {
    mant = "0".repeat(prec + 1);
    exp = 0;
  } else {
    const [d, p] = rt_exact_digits(x);
    let [r, grew] = rt_round_digits(d, prec + 1);
    exp = p - 1 + (grew ? 1 : 0);
    mant = r;
  }
  let s = mant[0];
  if (prec > 0 || alt) s += ".";
  s += mant.slice(1);
  const ae = Math.abs(exp);
  s += (upper ? "E" : "e") + (exp < 0 ? "-" : "+") + (ae < 10 ? "0" : "") + ae;
  return s;
}

export function rt_fmt_g(x: number, prec: number, alt: boolean, upper: boolean): string {
  if (Number.isNaN(x)) return "-nan";
  if (!Number.isFinite(x)) return x < 0 ? "-inf" : "inf";
  const neg = x < 0 || Object.is(x, -0);
  return (neg ? "-" : "") + rt_fmt_g_abs(Math.abs(x), prec, alt, upper);
}

function rt_fmt_g_abs(x: number, prec: number, alt: boolean, upper: boolean): string {
  const P = prec === 0 ? 1 : prec;
  let X: number;
  if (x === 0) X = 0;
  else {
    const [d, p] = rt_exact_digits(x);
    const [, grew] = rt_round_digits(d, P);
    X = p - 1 + (grew ? 1 : 0);
  }
  let s: string;
  if (P > X && X >= -4) s = rt_fmt_f_abs(x, P - 1 - X, alt);
  else s = rt_fmt_e_abs(x, P - 1, alt, upper);
  if (!alt) {
    const ei = s.search(/[eE]/);
    let m = ei >= 0 ? s.slice(0, ei) : s;
    const tail = ei >= 0 ? s.slice(ei) : "";
    if (m.indexOf(".") >= 0) m = m.replace(/0+$/, "").replace(/\.$/, "");
    s = m + tail;
  }
  return s;
}

// C's integer conversion of a printf argument: truncation, and the most
// negative 64-bit value when the number does not fit.
function rt_to_i64(x: number): bigint {
  if (Number.isNaN(x) || x >= 9223372036854775808 || x < -9223372036854775808) return -9223372036854775808n;
  return BigInt(Math.trunc(x));
}

// The integer an integer conversion prints: an exact integer's own (an
// int's, a literal's or a u64's digits), else the number's C conversion.
function rt_printf_int(a: AwkVal): bigint {
  if (typeof a === "bigint") return a;
  if (a instanceof RtExactInt) return BigInt(a.s);
  // An integer literal past int64 that an unsigned 64-bit integer holds
  // prints its digits; a wider one is a number like any other.
  if (a instanceof RtWideLit && /^[0-9]+$/.test(a.s)) {
    const b = BigInt(a.s);
    if (b < 1n << 64n) return b;
  }
  return rt_to_i64(rt_num(a));
}

/** A width or precision from an argument: NaN and values past the int
 * range count as none (`none`), the rest are cut to a million. */
function rt_star_count(x: number, none: number): number {
  if (Number.isNaN(x) || x <= -2147483649 || x >= 2147483648) return none;
  return Math.max(-1000000, Math.min(1000000, Math.trunc(x)));
}

function rt_pad(body: string, sign: string, width: number, left: boolean, zero: boolean): string {
  const len = sign.length + body.length;
  if (len >= width) return sign + body;
  if (left) return sign + body + " ".repeat(width - len);
  if (zero) return sign + "0".repeat(width - len) + body;
  return " ".repeat(width - len) + sign + body;
}

// The UTF-8 bytes of a code point, one char per byte.
function rt_utf8_char(c: number): string {
  if (c < 0x80) return String.fromCharCode(c);
  if (c < 0x800) return String.fromCharCode(0xc0 | (c >> 6), 0x80 | (c & 63));
  if (c < 0x10000) return String.fromCharCode(0xe0 | (c >> 12), 0x80 | ((c >> 6) & 63), 0x80 | (c & 63));
  return String.fromCharCode(0xf0 | (c >> 18), 0x80 | ((c >> 12) & 63), 0x80 | ((c >> 6) & 63), 0x80 | (c & 63));
}

// The values come as arguments, not in an array: an engine may keep an
// array literal of numbers unboxed and then gives every NaN stored in it the
// same sign bit, which "%f" would then print wrong.
export function rt_sprintf(fmt: string, ...args: AwkVal[]): string {
  let out = "";
  let ai = 0;
  const n = fmt.length;
  let i = 0;
  const next = (): AwkVal => {
    if (ai >= args.length) throw new RtAbortError("not enough args in printf(" + fmt + ")");
    return args[ai++];
  };
  while (i < n) {
    const c = fmt[i];
    if (c !== "%") {
      const j = fmt.indexOf("%", i);
      const end = j < 0 ? n : j;
      out += fmt.slice(i, end);
      i = end;
      continue;
    }
    const start = i;
    i++;
    if (i >= n) {
      out += "%";
      break;
    }
    if (fmt[i] === "%") {
      out += "%";
      i++;
      continue;
    }
    let left = false, plus = false, space = false, alt = false, zero = false;
    for (; i < n; i++) {
      const f = fmt[i];
      if (f === "-") left = true;
      else if (f === "+") plus = true;
      else if (f === " ") space = true;
      else if (f === "#") alt = true;
      else if (f === "0") zero = true;
      else break;
    }
    let width = 0;
    let widthStar = false, precStar = false;
    if (fmt[i] === "*") {
      widthStar = true;
      i++;
    } else {
      while (i < n && fmt[i] >= "0" && fmt[i] <= "9") width = width * 10 + (fmt.charCodeAt(i++) - 48);
      width = Math.min(width, 1000000);
    }
    let prec = -1;
    if (fmt[i] === ".") {
      i++;
      prec = 0;
      if (fmt[i] === "*") {
        precStar = true;
        i++;
      } else {
        while (i < n && fmt[i] >= "0" && fmt[i] <= "9") prec = prec * 10 + (fmt.charCodeAt(i++) - 48);
        prec = Math.min(prec, 1000000);
      }
    }
    // A '$' where the conversion would stand is refused (positional forms).
    // No length modifiers: %ld is the text %l followed by d.
    if (fmt[i] === "$") throw new RtAbortError("'$' not permitted in awk formats");
    if (i >= n) {
      out += fmt.slice(start);
      break;
    }
    const conv = fmt[i++];
    // A '*' takes its argument only for a conversion: "%*l" is text.
    if ((widthStar || precStar) && "diouxXcseEfFgG%".includes(conv)) {
      if (widthStar) {
        width = rt_star_count(rt_num(next()), 0);
        if (width < 0) {
          left = true;
          width = -width;
        }
      }
      if (precStar) {
        prec = rt_star_count(rt_num(next()), -1);
        if (prec < 0) prec = -1;
      }
    }
    switch (conv) {
      case "d":
      case "i": {
        const a = next();
        const v = rt_printf_int(a);
        const neg = v < 0n;
        let body = (neg ? -v : v).toString();
        if (prec >= 0) body = prec === 0 && v === 0n ? "" : body.padStart(prec, "0");
        const sign = neg ? "-" : plus ? "+" : space ? " " : "";
        out += rt_pad(body, sign, width, left, zero && prec < 0);
        break;
      }
      case "o":
      case "x":
      case "X":
      case "u": {
        const a = next();
        let v = rt_printf_int(a);
        if (v < 0n) v += 1n << 64n;
        const radix = conv === "o" ? 8 : conv === "u" ? 10 : 16;
        let body = v.toString(radix);
        if (conv === "X") body = body.toUpperCase();
        if (prec >= 0) body = prec === 0 && v === 0n ? "" : body.padStart(prec, "0");
        let pre = "";
        // # puts 0x before a nonzero hexadecimal, and makes an octal's
        // first digit 0 (so a zero with precision 0 still writes 0).
        if (alt && v !== 0n && conv === "x") pre = "0x";
        else if (alt && v !== 0n && conv === "X") pre = "0X";
        else if (alt && conv === "o" && body[0] !== "0") body = "0" + body;
        out += rt_pad(body, pre, width, left, zero && prec < 0);
        break;
      }
      case "c": {
        const a = next();
        let ch: string;
        // A number-looking field writes its character as a number does.
        if (typeof a === "number" || typeof a === "bigint" || (a instanceof RtStrNum && a.n !== null)) {
          // A number outside the code points, or not one, writes nothing.
          const x = Math.trunc(typeof a === "bigint" ? Number(a) : rt_num(a));
          ch = x >= 0 && x <= 0x10ffff ? rt_utf8_char(x) : "";
        } else {
          const s = rt_str(a);
          ch = s.length > 0 ? s[0] : "";
        }
        out += rt_pad(ch, "", width, left, false);
        break;
      }
      case "s": {
        let s = rt_str(next());
        if (prec >= 0 && s.length > prec) s = s.slice(0, prec);
        out += rt_pad(s, "", width, left, false);
        break;
      }
      case "e":
      case "E":
      case "f":
      case "F":
      case "g":
      case "G": {
        const x = rt_num(next());
        const p = prec < 0 ? 6 : prec;
        const upper = conv === "E" || conv === "G" || conv === "F";
        const neg = x < 0 || Object.is(x, -0) || (Number.isNaN(x) && rt_nan_negative(x));
        const ax = Math.abs(x);
        let body: string;
        let finite = true;
        if (Number.isNaN(x)) {
          body = upper ? "NAN" : "nan";
          finite = false;
        } else if (!Number.isFinite(x)) {
          body = upper ? "INF" : "inf";
          finite = false;
        } else if (conv === "f" || conv === "F") body = rt_fmt_f_abs(ax, p, alt);
        else if (conv === "e" || conv === "E") body = rt_fmt_e_abs(ax, p, alt, upper);
        else body = rt_fmt_g_abs(ax, p, alt, upper);
        const sign = neg ? "-" : plus ? "+" : space ? " " : "";
        out += rt_pad(body, sign, width, left, zero && finite);
        break;
      }
      case "%":
        // Flags, width and precision do not apply to a literal percent.
        out += "%";
        break;
      default:
        out += fmt.slice(start, i);
    }
  }
  return out;
}
