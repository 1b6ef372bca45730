// ---- JSON: the lenient reader, the general writer, the native parser and printer ----
// Text is bytes: \u escapes become UTF-8 bytes, every other byte stands for
// itself. The reader absorbs irregular text into a value; only a malformed
// Unicode escape is an error, which the program may catch.

const RT_JSON_MAX_DEPTH = 512;

class RtJsonReader {
  readonly text: string;
  pos: number = 0;
  depth: number = 0;
  tooDeep: boolean = false;
  // The first byte where a container stopped early.
  strayAt: number = -1;
  // Bare words and unclosed containers are malformed, not read as they are.
  strict: boolean = false;
  // Numbers keep their text (as strnums) where the number would not.
  keepNumberText: boolean = false;
  constructor(text: string) {
    this.text = text;
  }
}

function rt_json_ws(c: string): boolean {
  return c === " " || c === "\t" || c === "\n" || c === "\r";
}
function rt_json_skip_ws(r: RtJsonReader): void {
  while (r.pos < r.text.length && rt_json_ws(r.text[r.pos])) r.pos++;
}
function rt_json_hex_digit(c: string): number {
  const k = c.charCodeAt(0);
  if (k >= 48 && k <= 57) return k - 48;
  if (k >= 97 && k <= 102) return k - 87;
  if (k >= 65 && k <= 70) return k - 55;
  return -1;
}
// Four bytes as a number by the general hexadecimal reading: a prefix 0x,
// 0X or # skipped, underscores ignored, at least one digit; -1 otherwise.
function rt_json_hex4(four: string): number {
  let i = 0;
  if (four.length >= 2 && four[0] === "0" && (four[1] === "x" || four[1] === "X")) i = 2;
  else if (four.length > 0 && four[0] === "#") i = 1;
  let v = 0;
  let digits = 0;
  for (; i < four.length; i++) {
    if (four[i] === "_") continue;
    const d = rt_json_hex_digit(four[i]);
    if (d < 0) return -1;
    v = v * 16 + d;
    digits++;
  }
  return digits > 0 ? v : -1;
}
function rt_json_malformed(what: string): never {
  throw new RtValueError("ombrix: malformed JSON: " + what);
}
// The byte a letter escape stands for, or "" for any other letter.
function rt_json_letter(e: string): string {
  switch (e) {
    case "b":
      return "\b";
    case "f":
      return "\f";
    case "n":
      return "\n";
    case "r":
      return "\r";
    case "t":
      return "\t";
  }
  return "";
}
// r.pos on the 'u'; leaves it after the escape and its partner.
function rt_json_unicode(r: RtJsonReader): string {
  const t = r.text;
  if (r.pos + 5 > t.length) rt_json_malformed("incomplete Unicode escape");
  const hi = rt_json_hex4(t.substr(r.pos + 1, 4));
  if (hi < 0) rt_json_malformed("invalid Unicode escape");
  r.pos += 5;
  if (hi >= 0xdc00 && hi <= 0xdfff) rt_json_malformed("unpaired Unicode surrogate");
  let cp = hi;
  if (hi >= 0xd800 && hi <= 0xdbff) {
    if (r.pos + 6 > t.length || t[r.pos] !== "\\" || t[r.pos + 1] !== "u") rt_json_malformed("unpaired Unicode surrogate");
    const lo = rt_json_hex4(t.substr(r.pos + 2, 4));
    if (lo < 0) rt_json_malformed("invalid Unicode escape");
    if (lo < 0xdc00 || lo > 0xdfff) rt_json_malformed("unpaired Unicode surrogate");
    r.pos += 6;
    cp = 0x10000 + (hi - 0xd800) * 0x400 + (lo - 0xdc00);
  }
  return rt_utf8_char(cp);
}
// r.pos on the opening quote; leaves it after the closing one. An
// unterminated string is what was read.
function rt_json_string(r: RtJsonReader): string {
  const t = r.text;
  let i = r.pos + 1;
  let out = "";
  for (;;) {
    let j = i;
    while (j < t.length && t[j] !== '"' && t[j] !== "\\") j++;
    out += t.slice(i, j);
    i = j;
    if (i >= t.length) break;
    if (t[i] === '"') {
      i++;
      break;
    }
    if (i + 1 >= t.length) {
      i = t.length;
      break;
    }
    const e = t[i + 1];
    const b = rt_json_letter(e);
    if (b !== "") {
      out += b;
      i += 2;
      continue;
    }
    if (e === "u") {
      r.pos = i + 1;
      out += rt_json_unicode(r);
      i = r.pos;
      continue;
    }
    out += e;
    i += 2;
  }
  r.pos = i;
  return out;
}
function rt_json_word(r: RtJsonReader): AwkVal {
  const t = r.text;
  const start = r.pos;
  let i = start;
  while (i < t.length) {
    const c = t[i];
    if (rt_json_ws(c) || c === "," || c === "]" || c === "}") break;
    i++;
  }
  r.pos = i;
  const tok = t.slice(start, i);
  if (tok === "true") return 1;
  if (tok === "false") return 0;
  if (tok === "null") return "";
  if (rt_is_json_number(tok)) {
    // A short plain integer is the text its number is written as anyway.
    const digits = tok[0] === "-" ? tok.slice(1) : tok;
    if (r.keepNumberText && (digits.length > 15 || tok === "-0" || !/^[0-9]+$/.test(digits))) return rt_strnum(tok);
    return Number(tok);
  }
  if (r.strict && r.strayAt < 0) r.strayAt = start;
  return tok;
}
function rt_json_ends(r: RtJsonReader): boolean {
  if (r.pos < r.text.length) return false;
  if (r.strict && r.strayAt < 0) r.strayAt = r.pos;
  return true;
}
function rt_json_array(r: RtJsonReader): AwkVal {
  const t = r.text;
  r.pos++;
  rt_json_skip_ws(r);
  const items: AwkVal[] = [];
  if (r.pos < t.length && t[r.pos] === "]") r.pos++;
  else if (!rt_json_ends(r))
    for (;;) {
      items.push(rt_json_value(r));
      rt_json_skip_ws(r);
      if (rt_json_ends(r)) break;
      const c = t[r.pos];
      if (c === ",") {
        r.pos++;
        if (rt_json_ends(r)) break;
        continue;
      }
      if (c === "]") {
        r.pos++;
        break;
      }
      if (r.strayAt < 0) r.strayAt = r.pos;
      break;
    }
  return new RtColl("List", new RtCollBox(items, null));
}
function rt_json_object(r: RtJsonReader): AwkVal {
  const t = r.text;
  r.pos++;
  rt_json_skip_ws(r);
  // A repeated key keeps its first place and takes the last value.
  const m = new Map<string, AwkVal>();
  if (r.pos < t.length && t[r.pos] === "}") r.pos++;
  else
    for (;;) {
      rt_json_skip_ws(r);
      if (rt_json_ends(r)) break;
      if (t[r.pos] !== '"') {
        if (r.strayAt < 0) r.strayAt = r.pos;
        break;
      }
      const key = rt_json_string(r);
      rt_json_skip_ws(r);
      if (r.pos < t.length && t[r.pos] === ":") r.pos++;
      else if (r.strict && r.strayAt < 0) r.strayAt = r.pos;
      rt_json_skip_ws(r);
      m.set(key, rt_json_value(r));
      rt_json_skip_ws(r);
      if (rt_json_ends(r)) break;
      const ch = t[r.pos];
      if (ch === ",") {
        r.pos++;
        continue;
      }
      if (ch === "}") {
        r.pos++;
        break;
      }
      if (r.strayAt < 0) r.strayAt = r.pos;
      break;
    }
  return new RtColl("Dict", new RtCollBox([], m));
}
function rt_json_value(r: RtJsonReader): AwkVal {
  rt_json_skip_ws(r);
  const t = r.text;
  if (r.pos >= t.length) return "";
  const c = t[r.pos];
  if (c === '"') return rt_json_string(r);
  if (c === "{" || c === "[") {
    if (r.depth + 1 > RT_JSON_MAX_DEPTH) {
      r.tooDeep = true;
      r.pos = t.length;
      return "";
    }
    r.depth++;
    const v = c === "{" ? rt_json_object(r) : rt_json_array(r);
    r.depth--;
    return v;
  }
  return rt_json_word(r);
}
// JsonParse: text after the first complete value is ignored; what the
// reader had to leave is said on standard error.
export function rt_JsonParse(v: AwkVal): AwkVal {
  const r = new RtJsonReader(rt_str(v));
  const out = rt_json_value(r);
  if (r.tooDeep) rt_err("ombrix: warning: JSON nested deeper than 512 levels: the rest of the text is ignored\n");
  else if (r.strayAt >= 0) rt_err("ombrix: warning: malformed JSON at byte " + (r.strayAt + 1) + ": the rest of the text is ignored\n");
  return out;
}

export function rt_is_json_number(s: string): boolean {
  return /^-?(?:0|[1-9][0-9]*)(?:\.[0-9]+)?(?:[eE][-+]?[0-9]+)?$/.test(s);
}

// A finite double with the shortest digits that read back to it, laid out
// as %g with the precision set to the digit count; integral values up to
// 2^53 - 1 as plain integers, -0 included.
export function rt_json_shortest(x: number): string {
  if (Number.isInteger(x) && Math.abs(x) <= 9007199254740991) return Object.is(x, -0) ? "-0" : String(x);
  const e = x.toExponential();
  const neg = e[0] === "-";
  const at = e.indexOf("e");
  const digits = e.slice(neg ? 1 : 0, at).replace(".", "");
  const k = digits.length;
  const n = Number(e.slice(at + 1)) + 1;
  let body: string;
  if (n < -3 || n > k) {
    const ex = n - 1;
    const mag = String(Math.abs(ex));
    body = digits[0] + (k > 1 ? "." + digits.slice(1) : "") + "e" + (ex < 0 ? "-" : "+") + (mag.length < 2 ? "0" : "") + mag;
  } else if (n <= 0) body = "0." + "0".repeat(-n) + digits;
  else if (n === k) body = digits;
  else body = digits.slice(0, n) + "." + digits.slice(n);
  return (neg ? "-" : "") + body;
}

const RT_JSON_HEX = "0123456789abcdef";
export function rt_json_escape(s: string): string {
  let out = '"';
  for (let i = 0; i < s.length; i++) {
    const c = s.charCodeAt(i);
    if (c === 0x22) out += '\\"';
    else if (c === 0x5c) out += "\\\\";
    else if (c >= 0x20) out += s[i];
    else if (c === 0x08) out += "\\b";
    else if (c === 0x09) out += "\\t";
    else if (c === 0x0a) out += "\\n";
    else if (c === 0x0c) out += "\\f";
    else if (c === 0x0d) out += "\\r";
    else out += "\\u00" + RT_JSON_HEX[c >> 4] + RT_JSON_HEX[c & 15];
  }
  return out + '"';
}

// A collection as a JSON array (in order) or object (in insertion order),
// each element written by `elem`.
function rt_json_coll(c: RtColl, elem: (v: AwkVal) => string): string {
  if (!c.isDict) return "[" + c.items.map(elem).join(",") + "]";
  const parts: string[] = [];
  for (const [k, v] of c.map) parts.push(rt_json_escape(k) + ":" + elem(v));
  return "{" + parts.join(",") + "}";
}

// JsonStringify: text that is a JSON number is written bare; a computed
// fraction keeps the digits that tell it apart; structs are objects.
export function rt_JsonStringify(v: AwkVal): string {
  if (v instanceof RtColl) return rt_json_coll(v, rt_JsonStringify);
  if (v instanceof RtStruct) {
    const parts: string[] = [];
    for (let i = 0; i < v.f.length; i++) parts.push(rt_json_escape(v.type.fields[i]) + ":" + rt_JsonStringify(v.f[i]));
    return "{" + parts.join(",") + "}";
  }
  if (typeof v === "number" && Number.isFinite(v) && !Number.isInteger(v)) return rt_json_shortest(v);
  const text = rt_str(v);
  return rt_is_json_number(text) ? text : rt_json_escape(text);
}

// The native parser: RFC 8259 text only; anything else declines.
class RtJsonDecline extends Error {}
let rt_json_decline_type: RtStructType | null = null;
let rt_json_null_type: RtStructType | null = null;
function rt_json_declined(): RtStruct {
  if (rt_json_decline_type === null) rt_json_decline_type = new RtStructType("__JsonNativeDecline", [], [], [], false);
  return new RtStruct(rt_json_decline_type, []);
}
function rt_json_null(): RtStruct {
  if (rt_json_null_type === null) rt_json_null_type = new RtStructType("JsonNull", [], [], [], false);
  return new RtStruct(rt_json_null_type, []);
}
function rt_np_decline(): never {
  throw new RtJsonDecline();
}

class RtNpParser {
  readonly text: string;
  pos: number = 0;
  depth: number = 0;
  maxDepth: number = 512;
  numbersAsText: boolean = false;
  rejectDuplicateKeys: boolean = false;
  strictSurrogates: boolean = false;
  constructor(text: string) {
    this.text = text;
  }
}
function rt_np_ws(p: RtNpParser): void {
  while (p.pos < p.text.length && rt_json_ws(p.text[p.pos])) p.pos++;
}
function rt_np_hex4(t: string, at: number): number {
  let v = 0;
  for (let k = 0; k < 4; k++) {
    const d = rt_json_hex_digit(t[at + k]);
    if (d < 0) return -1;
    v = v * 16 + d;
  }
  return v;
}
function rt_np_string(p: RtNpParser): string {
  const t = p.text;
  let i = p.pos + 1;
  let out = "";
  for (;;) {
    let j = i;
    while (j < t.length && t.charCodeAt(j) >= 0x20 && t[j] !== '"' && t[j] !== "\\") j++;
    out += t.slice(i, j);
    i = j;
    if (i >= t.length) rt_np_decline();
    if (t[i] === '"') {
      p.pos = i + 1;
      return out;
    }
    // A raw control byte.
    if (t[i] !== "\\" || i + 1 >= t.length) rt_np_decline();
    const e = t[i + 1];
    i += 2;
    const b = rt_json_letter(e);
    if (b !== "") {
      out += b;
      continue;
    }
    if (e === '"' || e === "/" || e === "\\") {
      out += e;
      continue;
    }
    if (e !== "u" || i + 4 > t.length) rt_np_decline();
    const v = rt_np_hex4(t, i);
    if (v < 0) rt_np_decline();
    i += 4;
    let cp = v;
    if (v >= 0xd800 && v <= 0xdfff) {
      let lo = -1;
      if (v <= 0xdbff && i + 6 <= t.length && t[i] === "\\" && t[i + 1] === "u") lo = rt_np_hex4(t, i + 2);
      if (lo >= 0xdc00 && lo <= 0xdfff) {
        cp = 0x10000 + (v - 0xd800) * 0x400 + (lo - 0xdc00);
        i += 6;
      } else {
        if (p.strictSurrogates) rt_np_decline();
        cp = 0xfffd;
      }
    }
    out += rt_utf8_char(cp);
  }
}
function rt_np_number(p: RtNpParser): AwkVal {
  const m = /^-?(?:0|[1-9][0-9]*)(?:\.[0-9]+)?(?:[eE][-+]?[0-9]+)?/.exec(p.text.slice(p.pos));
  if (m === null) rt_np_decline();
  const tok = m[0];
  p.pos += tok.length;
  // A leading zero followed by a digit.
  if (p.pos < p.text.length && p.text[p.pos] >= "0" && p.text[p.pos] <= "9") rt_np_decline();
  if (p.numbersAsText) return tok;
  return Number(tok) + 0;
}
function rt_np_value(p: RtNpParser): AwkVal {
  rt_np_ws(p);
  const t = p.text;
  if (p.pos >= t.length) rt_np_decline();
  const c = t[p.pos];
  if (c === '"') return rt_np_string(p);
  if (c === "[" || c === "{") {
    if (++p.depth > p.maxDepth) rt_np_decline();
    p.pos++;
    rt_np_ws(p);
    const close = c === "[" ? "]" : "}";
    const items: AwkVal[] = [];
    const m = new Map<string, AwkVal>();
    if (p.pos < t.length && t[p.pos] === close) p.pos++;
    else
      for (;;) {
        rt_np_ws(p);
        if (c === "[") items.push(rt_np_value(p));
        else {
          if (p.pos >= t.length || t[p.pos] !== '"') rt_np_decline();
          const key = rt_np_string(p);
          rt_np_ws(p);
          if (p.pos >= t.length || t[p.pos] !== ":") rt_np_decline();
          p.pos++;
          const v = rt_np_value(p);
          // A repeated key keeps its first place and takes the last value.
          if (p.rejectDuplicateKeys && m.has(key)) rt_np_decline();
          m.set(key, v);
        }
        rt_np_ws(p);
        if (p.pos >= t.length) rt_np_decline();
        const ch = t[p.pos];
        if (ch === ",") {
          p.pos++;
          rt_np_ws(p);
          if (p.pos < t.length && t[p.pos] === close) rt_np_decline();
          continue;
        }
        if (ch === close) {
          p.pos++;
          break;
        }
        rt_np_decline();
      }
    p.depth--;
    return c === "[" ? new RtColl("List", new RtCollBox(items, null)) : new RtColl("Dict", new RtCollBox([], m));
  }
  for (const [w, v] of [["false", 0], ["true", 1]] as [string, number][])
    if (t.startsWith(w, p.pos)) {
      p.pos += w.length;
      return v;
    }
  if (t.startsWith("null", p.pos)) {
    p.pos += 4;
    return rt_json_null();
  }
  if (c === "-" || (c >= "0" && c <= "9")) return rt_np_number(p);
  rt_np_decline();
}
function rt_np_option(v: AwkVal): boolean {
  const x = rt_num(v);
  return x !== 0 || Number.isNaN(x);
}
// _json_native_parse(text, depth, numbersAsText, rejectDuplicateKeys,
// strictSurrogates): the value, or the decline struct.
export function rt__json_native_parse(text: AwkVal, depth: AwkVal, asText: AwkVal, noDups: AwkVal, strictSur: AwkVal): AwkVal {
  const p = new RtNpParser(rt_str(text));
  const d = rt_num(depth);
  // Deeper documents decline whatever depth was asked for.
  p.maxDepth = Math.min(d >= 1 && d < 9.2e18 ? Math.trunc(d) : 512, 4096);
  p.numbersAsText = rt_np_option(asText);
  p.rejectDuplicateKeys = rt_np_option(noDups);
  p.strictSurrogates = rt_np_option(strictSur);
  try {
    rt_np_ws(p);
    if (p.pos >= p.text.length) return rt_json_declined();
    const out = rt_np_value(p);
    rt_np_ws(p);
    return p.pos < p.text.length ? rt_json_declined() : out;
  } catch (e) {
    if (e instanceof RtJsonDecline) return rt_json_declined();
    throw e;
  }
}

function rt_np_num(x: number): string {
  if (!Number.isFinite(x)) rt_np_decline();
  return rt_json_shortest(x);
}
function rt_np_value_text(v: AwkVal): string {
  if (typeof v === "number") return rt_np_num(v);
  if (typeof v === "bigint") return v.toString();
  if (v instanceof RtStruct) {
    const name = v.type.name;
    if (name === "None" || name === "JsonNull") return "null";
    if (name === "JsonBool") return rt_bool(rt_fget(v, "val")) ? "true" : "false";
    rt_np_decline();
  }
  if (v instanceof RtColl) {
    if (v.kind !== "List" && v.kind !== "Dict") rt_np_decline();
    return rt_json_coll(v, rt_np_value_text);
  }
  if (v instanceof RtBytes || v instanceof RtMapped) rt_np_decline();
  // A function value is a number (0) to this printer, not its display text.
  if (v instanceof RtFn) return "0";
  // Only the enums named f64 and str have a JSON form: a number or a string.
  if (v instanceof RtEnumVal) {
    if (v.type === "f64") return rt_np_num(rt_num(v));
    if (v.type === "str") return rt_json_escape(rt_str(v));
    rt_np_decline();
  }
  if (v instanceof RtStrNum && v.n !== null) return rt_np_num(v.n);
  return rt_json_escape(rt_str(v));
}
// _json_native_stringify: the shortest round-trip numbers, null and the
// booleans of their structs; anything without a JSON form declines.
export function rt__json_native_stringify(v: AwkVal): AwkVal {
  try {
    return rt_np_value_text(v);
  } catch (e) {
    if (e instanceof RtJsonDecline) return rt_json_declined();
    throw e;
  }
}

// ---- the channel codec -----------------------------------------------------
// A value that crosses a channel, a task or an actor's mailbox travels as
// one text: a struct or collection as the byte 0x01 and typed JSON (every
// struct carries "__t", its type name), anything else as its string form.
// What arrives is what that text decodes to, so it prints, compares and
// types as it does beside the interpreter.
const RT_CHAN_MARK = "\x01";
// A scalar inside typed JSON that is written as a JSON string whatever its
// text: a string, a byte string, a strnum that does not look numeric.
function rt_typed_is_text(v: AwkVal): boolean {
  return typeof v === "string" || v === undefined || v instanceof RtBytes || (v instanceof RtStrNum && v.n === null);
}
function rt_typed_json(v: AwkVal): string {
  if (v instanceof RtStruct) {
    let out = '{"__t":' + rt_json_escape(v.type.name);
    for (let i = 0; i < v.f.length; i++) out += "," + rt_json_escape(v.type.fields[i]) + ":" + rt_typed_json(v.f[i]);
    return out + "}";
  }
  if (v instanceof RtColl) return rt_json_coll(v, rt_typed_json);
  if (rt_typed_is_text(v)) return rt_json_escape(rt_str(v));
  return rt_JsonStringify(v);
}
// The message text: what an actor's record holds.
export function rt_chan_encode(v: AwkVal): string {
  if (v instanceof RtColl || v instanceof RtStruct) return RT_CHAN_MARK + rt_typed_json(v);
  const s = rt_str(v);
  // A string that begins with the mark travels as a typed JSON string, so it
  // is never taken for a struct or a collection.
  return s.length > 0 && s[0] === RT_CHAN_MARK ? RT_CHAN_MARK + rt_json_escape(s) : s;
}
// A number read back from its JSON text: a plain number when that text is
// the number's own, else a strnum that keeps it (a "3.0", an integer past
// 2^53).
function rt_typed_number(t: string): AwkVal {
  const n = Number(t);
  const own = Number.isFinite(n) && !Number.isInteger(n) ? rt_json_shortest(n) : rt_str(n);
  return own === t ? n : rt_strnum(t);
}
// A value inside a struct or collection as it comes back from typed JSON:
// structs rebuilt by type name, every other collection as a List or a Dict
// (a Dict holding "__t" as a struct), strings as strings, numbers from
// their written digits.
function rt_typed_revive(v: AwkVal): AwkVal {
  if (v instanceof RtStruct) return rt_struct_of(v.type.name, v.type.fields.slice(), v.f.map(rt_typed_revive));
  if (v instanceof RtColl) {
    if (!v.isDict) return new RtColl("List", new RtCollBox(v.items.map(rt_typed_revive), null));
    const m = v.map;
    if (!m.has("__t")) {
      const out = new Map<string, AwkVal>();
      for (const [k, x] of m) out.set(k, rt_typed_revive(x));
      return new RtColl("Dict", new RtCollBox([], out));
    }
    const tag = rt_typed_revive(m.get("__t"));
    const ns: string[] = [];
    const vs: AwkVal[] = [];
    for (const [k, x] of m) {
      if (k === "__t") continue;
      ns.push(k);
      vs.push(rt_typed_revive(x));
    }
    return rt_struct_of(tag instanceof RtColl || tag instanceof RtStruct ? "" : rt_str(tag), ns, vs);
  }
  if (rt_typed_is_text(v)) return rt_str(v);
  if (typeof v === "number" && Number.isFinite(v) && !Number.isInteger(v)) return v;
  const t = rt_str(v);
  return rt_is_json_number(t) ? rt_typed_number(t) : t;
}
// A message text as it arrives through a child process: a typed one is
// read back strictly, since a damaged one is the receiver's error to
// handle, never a silent {}.
export function rt_chan_decode(text: string): AwkVal {
  if (text.length === 0 || text[0] !== RT_CHAN_MARK) return text;
  const r = new RtJsonReader(text.slice(1));
  r.strict = r.keepNumberText = true;
  rt_json_skip_ws(r);
  if (rt_json_ends(r)) throw new RtValueError("malformed channel message: malformed JSON: empty document");
  const v = rt_json_value(r);
  if (r.tooDeep) throw new RtValueError("malformed channel message: malformed JSON: nested deeper than 512 levels");
  if (r.strayAt < 0) {
    rt_json_skip_ws(r);
    if (r.pos < r.text.length) r.strayAt = r.pos;
  }
  if (r.strayAt >= 0) throw new RtValueError("malformed channel message: malformed JSON at byte " + (r.strayAt + 1));
  return rt_typed_revive(v);
}
// What a receiver gets for v: the decoding of rt_chan_encode(v), made
// without the text. A scalar arrives as a string of its string form.
export function rt_chan_pass(v: AwkVal): AwkVal {
  if (v instanceof RtColl || v instanceof RtStruct) return rt_typed_revive(v);
  return rt_str(v);
}
