// ---- Edge 6: streaming records & fields ($0, $i, NF, NR, FNR) ---------------
// Input chunks become byte strings (one char per byte); records are cut by
// RS as the interpreter cuts them, fields split lazily by the FS in effect
// when the record was read.

function rt_bytes_to_str(b: Uint8Array): string {
  let s = "";
  for (let i = 0; i < b.length; i += 8192) s += String.fromCharCode.apply(null, Array.from(b.subarray(i, i + 8192)));
  return s;
}

export function rt_str_to_bytes(s: string): Uint8Array {
  const b = new Uint8Array(s.length);
  for (let i = 0; i < s.length; i++) b[i] = s.charCodeAt(i);
  return b;
}

// ERE to a JavaScript expression over byte strings.
const RT_CLASSES: Record<string, string> = {
  alpha: "A-Za-z",
  digit: "0-9",
  alnum: "0-9A-Za-z",
  upper: "A-Z",
  lower: "a-z",
  space: " \\t\\n\\r\\f\\v",
  blank: " \\t",
  punct: "!-\\/:-@\\[-`{-~",
  print: " -~",
  graph: "!-~",
  cntrl: "\\x00-\\x1f\\x7f",
  xdigit: "0-9A-Fa-f",
  word: "0-9A-Za-z_",
};

export function rt_ere_to_regexp(src: string): string {
  let out = "";
  const n = src.length;
  let i = 0;
  // Where the last atom starts in `out`, and whether a repetition follows it:
  // a repetition of a repetition (`x++`, `x*?`) repeats the whole, as in an
  // ERE, where JS would read a lazy quantifier or refuse the pattern.
  let atom = -1;
  let repeated = false;
  const groups: number[] = [];
  const repeat = (q: string): void => {
    if (repeated && atom >= 0) out = out.slice(0, atom) + "(?:" + out.slice(atom) + ")";
    out += q;
    repeated = true;
  };
  while (i < n) {
    const c = src[i];
    if (c === "\\") {
      const d = src[i + 1];
      i += 2;
      // A pattern may not end in a lone backslash: the interpreter refuses it.
      if (d === undefined) throw new RtError("invalid regex: " + src);
      atom = out.length;
      repeated = false;
      if (d >= "0" && d <= "7") {
        // An octal escape, as in strings: \0, \00 and \000 are the NUL byte.
        let v = d.charCodeAt(0) - 48;
        for (let k = 0; k < 2 && i < n && src[i] >= "0" && src[i] <= "7"; k++, i++)
          v = v * 8 + src.charCodeAt(i) - 48;
        out += "\\x" + (v & 255).toString(16).padStart(2, "0");
      } else if (d === "/" || d === '"') out += d;
      else if (d === "<") out += "\\b(?=\\w)";
      else if (d === ">") out += "\\b(?<=\\w)";
      // Only f, n, r, t and v are letter escapes; any other letter stands
      // for itself (\y, \d, \s and \w are no classes or anchors).
      else if (/[0-9A-Za-z]/.test(d) && "ntrfv".indexOf(d) < 0) out += d;
      else out += "\\" + d;
      continue;
    }
    if (c === "*" || c === "+" || c === "?") {
      repeat(c);
      i++;
      continue;
    }
    if (c === "(") {
      groups.push(out.length);
      repeated = false;
      out += c;
      i++;
      continue;
    }
    if (c === ")") {
      atom = groups.length > 0 ? (groups.pop() as number) : out.length;
      repeated = false;
      out += c;
      i++;
      continue;
    }
    if (c === "|") {
      atom = -1;
      repeated = false;
      out += c;
      i++;
      continue;
    }
    if (c !== "{") {
      atom = out.length;
      repeated = false;
    }
    if (c === "[") {
      let j = i + 1;
      let cls = "[";
      if (src[j] === "^") {
        cls += "^";
        j++;
      }
      if (src[j] === "]") {
        cls += "\\]";
        j++;
      }
      let closed = false;
      while (j < n) {
        const e = src[j];
        if (e === "]") {
          closed = true;
          j++;
          break;
        }
        if (e === "[" && src[j + 1] === ":") {
          const k = src.indexOf(":]", j + 2);
          if (k > 0) {
            const name = src.slice(j + 2, k);
            if (RT_CLASSES[name] !== undefined) {
              cls += RT_CLASSES[name];
              j = k + 2;
              continue;
            }
          }
        }
        // A member: one character, or an escape standing for its character,
        // as in the interpreter: a letter other than f, n, r, t and v is the
        // letter itself, and up to three octal digits name a byte (none
        // when it would be NUL). A member, a minus and another member
        // (not the closing bracket) are a range.
        const [x, afterX] = rt_ere_class_member(src, j);
        if (src[afterX] === "-" && afterX + 1 < n && src[afterX + 1] !== "]" && !(src[afterX + 1] === "[" && src[afterX + 2] === ":")) {
          const [y, afterY] = rt_ere_class_member(src, afterX + 1);
          // A reversed range matches nothing rather than failing.
          if (y >= x) cls += rt_ere_class_char(x) + "-" + rt_ere_class_char(y);
          j = afterY;
          continue;
        }
        cls += rt_ere_class_char(x);
        j = afterX;
      }
      if (!closed) throw new RtError("invalid regex: " + src);
      // A set left empty by dropped ranges: only NUL, or all bytes but NUL.
      if (cls === "[") cls = "[^\\x01-\\xff";
      else if (cls === "[^") cls = "[\\x01-\\xff";
      out += cls + "]";
      i = j;
      continue;
    }
    if (c === "{") {
      const m = /^\{([0-9]+)(,([0-9]*))?\}/.exec(src.slice(i));
      if (m && out.length > 0) {
        repeat(m[0]);
        i += m[0].length;
      } else {
        atom = out.length;
        repeated = false;
        out += "\\{";
        i++;
      }
      continue;
    }
    if (c === "}") {
      out += "\\}";
      i++;
      continue;
    }
    if (c === ".") {
      // Any character but NUL, as the interpreter's regexes read `.`.
      out += "[^\\x00]";
      i++;
      continue;
    }
    out += c;
    i++;
  }
  return out;
}

// A character inside a JS class, written so that it stands for itself.
function rt_ere_class_char(c: string): string {
  return /[0-9A-Za-z]/.test(c) ? c : "\\x" + c.charCodeAt(0).toString(16).padStart(2, "0");
}
// The character of the class member at src[j], and the index after it.
function rt_ere_class_member(src: string, j: number): [string, number] {
  const n = src.length;
  if (src[j] !== "\\" || j + 1 >= n) return [src[j], j + 1];
  const d = src[j + 1];
  let v = 0;
  let k = j + 1;
  while (k < j + 4 && k < n && src[k] >= "0" && src[k] <= "7") v = v * 8 + src.charCodeAt(k++) - 48;
  if (k > j + 1 && v % 256 !== 0) return [String.fromCharCode(v % 256), k];
  const ctl = "fnrtv".indexOf(d);
  if (ctl >= 0) return ["\f\n\r\t\v"[ctl], j + 2];
  return [d, j + 2];
}

// The end of the bracket expression at src[pos] === "[", or -1 when it is
// never closed (a backslash escapes the next byte; [: :], [. .] and [= =]
// run to their own close).
function rt_ere_bracket_end(src: string, pos: number): number {
  const n = src.length;
  let i = pos + 1;
  if (src[i] === "^") i++;
  if (src[i] === "]") i++;
  while (i < n) {
    const c = src[i];
    if (c === "\\" && i + 1 < n) {
      i += 2;
    } else if (c === "[" && (src[i + 1] === "." || src[i + 1] === ":" || src[i + 1] === "=")) {
      const k = src.indexOf(src[i + 1] + "]", i + 2);
      if (k < 0) return -1;
      i = k + 2;
    } else if (c === "]") {
      return i + 1;
    } else {
      i++;
    }
  }
  return -1;
}

// The interpreter's size limits on a pattern as written, with its messages:
// the length, the group depth, each interval count, the product of nested
// counts and the optional copies the intervals expand to.
function rt_regex_limits(src: string): void {
  const n = src.length;
  if (n > 65536)
    throw new RtError("regex pattern rejected: length " + n + " exceeds RegexMaxPatternLen 65536");
  const top = 2 ** 62;
  const add = (a: number, b: number): number => Math.min(a + b, top);
  const mul = (a: number, b: number): number => Math.min(a * b, top);
  type Level = { largest: number; mult: number; atom: boolean; optDone: number; optLast: number };
  const fresh = (): Level => ({ largest: 1, mult: 1, atom: false, optDone: 0, optLast: 0 });
  const levels: Level[] = [fresh()];
  const newAtom = (l: Level): void => {
    l.optDone = add(l.optDone, l.optLast);
    l.optLast = 0;
    l.atom = true;
    l.mult = 1;
  };
  const checkExpansion = (): void => {
    let total = 0;
    for (const l of levels) total = add(total, add(l.optDone, l.optLast));
    if (total > 10000)
      throw new RtError("regex interval expansion rejected: " + total +
                        " optional copies exceed RegexMaxIntervalExpansion 10000");
  };
  let i = 0;
  while (i < n) {
    const c = src[i];
    const l = levels[levels.length - 1];
    if (c === "(") {
      if (levels.length > 1000)
        throw new RtError("regex group nesting rejected: depth exceeds RegexMaxGroupDepth 1000");
      levels.push(fresh());
      i++;
    } else if (c === ")") {
      if (levels.length > 1) {
        const inner = levels.pop() as Level;
        const outer = levels[levels.length - 1];
        newAtom(outer);
        outer.optLast = add(inner.optDone, inner.optLast);
        outer.mult = inner.largest;
      } else {
        l.atom = false;
      }
      i++;
    } else if (c === "+") {
      if (l.atom) l.optLast = mul(l.optLast, 2);
      i++;
    } else if (c === "*" || c === "?") {
      i++;
    } else if (c === "|") {
      newAtom(l);
      l.atom = false;
      i++;
    } else if (c === "[") {
      const e = rt_ere_bracket_end(src, i);
      if (e < 0) break;
      newAtom(l);
      i = e;
    } else if (c === "\\") {
      newAtom(l);
      i += i + 1 < n ? 2 : 1;
    } else if (c === "{") {
      // {m}, {m,} or {m,n}, the counts saturating at 1001.
      let j = i + 1;
      const count = (): number => {
        let v = 0;
        const from = j;
        while (j < n && src[j] >= "0" && src[j] <= "9") v = Math.min(1001, v * 10 + src.charCodeAt(j++) - 48);
        return j > from ? v : -1;
      };
      const lower = count();
      let upper = -1;
      let open = false;
      let ok = lower >= 0 && j < n;
      if (ok && src[j] === ",") {
        j++;
        if (j < n && src[j] === "}") open = true;
        else upper = count();
        ok = (open || upper >= 0) && j < n;
      }
      ok = ok && src[j] === "}";
      if (!ok) {
        newAtom(l);
        i++;
        continue;
      }
      const hasUpper = upper >= 0;
      if (lower > 1000 || upper > 1000)
        throw new RtError("regex interval rejected: magnitude exceeds RegexMaxInterval 1000");
      const w = hasUpper && upper >= lower ? upper : lower;
      const o = l.atom ? l.mult : 1;
      let prod = 0;
      if (w !== 0 && o !== 0) {
        if (w * o > 100000)
          throw new RtError("regex interval product rejected: nested magnitude product " +
                            "exceeds RegexMaxIntervalProduct 100000");
        prod = w * o;
      }
      if (l.atom) {
        l.optLast = add(mul(l.optLast, w + (open ? 1 : 0)), hasUpper && upper > lower ? upper - lower : 0);
      }
      l.largest = Math.max(l.largest, prod);
      l.mult = prod;
      l.atom = true;
      i = j + 1;
    } else {
      newAtom(l);
      i++;
    }
  }
  checkExpansion();
}

// A pattern that JavaScript refuses is one the interpreter refuses too,
// with its message and status.
function rt_new_regexp(src: string, flags: string): RegExp {
  rt_regex_limits(src);
  const text = rt_ere_to_regexp(src);
  try {
    return new RegExp(text, flags);
  } catch (e) {
    throw new RtError("invalid regex: " + src);
  }
}

const rt_re_cache: Map<string, RegExp> = new Map<string, RegExp>();
export function rt_re(src: string): RegExp {
  let r = rt_re_cache.get(src);
  if (r === undefined) {
    r = rt_new_regexp(src, "s");
    rt_re_cache.set(src, r);
  }
  return r;
}
// regex(s): the pattern compiled now, so that a bad one fails where the
// value is made.
export function rt_regex(src: string): RtRegexVal {
  rt_re(src);
  return new RtRegexVal(src);
}
function rt_re_g(src: string): RegExp {
  const key = "\x00g" + src;
  let r = rt_re_cache.get(key);
  if (r === undefined) {
    r = rt_new_regexp(src, "gs");
    rt_re_cache.set(key, r);
  }
  return r;
}

// A repetition of a group that holds an alternation or another repetition,
// as in (a|aa)*b, takes the host's backtracking engine exponential time on
// a text it does not match. Such an ERE runs on a Thompson automaton instead,
// in time linear in the text, matching leftmost-longest. Its instructions:
// a character test, a fork (x, y in order), a jump, ^, $ and the match.
type RtNfaOp = { op: 0; test: RegExp } | { op: 1; x: number; y: number } | { op: 2; x: number } | { op: 3 | 4 | 5 };
type RtEreNode =
  | { k: "atom"; re: RegExp }
  | { k: "bol" | "eol" | "empty" }
  | { k: "cat" | "alt"; parts: RtEreNode[] }
  | { k: "rep"; sub: RtEreNode; min: number; max: number };

// The ERE's tree, and whether it has a risky repetition; null for what the
// automaton does not take (word boundaries, unbalanced groups, huge counts).
function rt_ere_tree(src: string): [RtEreNode, boolean] | null {
  let i = 0;
  let risky = false;
  const n = src.length;
  const complex = (t: RtEreNode): boolean => t.k === "alt" || t.k === "rep" || (t.k === "cat" && t.parts.some(complex));
  const alt = (): RtEreNode | null => {
    const parts: RtEreNode[] = [];
    for (;;) {
      const c = cat();
      if (c === null) return null;
      parts.push(c);
      if (src[i] !== "|") break;
      i++;
    }
    if (parts.length === 1) return parts[0];
    // The host's engine takes the first alternative that matches where
    // an ERE takes the longest: an alternation runs on the automaton.
    risky = true;
    return { k: "alt", parts };
  };
  const cat = (): RtEreNode | null => {
    const parts: RtEreNode[] = [];
    while (i < n && src[i] !== "|" && src[i] !== ")") {
      let a = atom();
      if (a === null) return null;
      for (;;) {
        let min = -1;
        let max = -1;
        const c = src[i];
        if (c === "*") [min, max] = [0, Infinity];
        else if (c === "+") [min, max] = [1, Infinity];
        else if (c === "?") [min, max] = [0, 1];
        else if (c === "{") {
          const m = /^\{([0-9]+)(,([0-9]*))?\}/.exec(src.slice(i));
          if (!m) break;
          min = Number(m[1]);
          max = m[2] === undefined ? min : m[3] === "" ? Infinity : Number(m[3]);
          if (min > 255 || (max !== Infinity && max > 255) || max < min) return null;
          i += m[0].length - 1;
        } else break;
        i++;
        if (complex(a)) risky = true;
        a = { k: "rep", sub: a, min, max };
      }
      parts.push(a);
    }
    return parts.length === 1 ? parts[0] : { k: parts.length === 0 ? "empty" : "cat", parts } as RtEreNode;
  };
  const atom = (): RtEreNode | null => {
    const c = src[i];
    if (c === "(") {
      i++;
      const a = alt();
      if (a === null || src[i] !== ")") return null;
      i++;
      return a;
    }
    if (c === "^") {
      i++;
      return { k: "bol" };
    }
    if (c === "$") {
      i++;
      return { k: "eol" };
    }
    const from = i;
    if (c === "\\") {
      const d = src[i + 1];
      if (d === undefined || "y<>B".indexOf(d) >= 0) return null;
      i += 2;
      if (d >= "0" && d <= "7") for (let k = 0; k < 2 && i < n && src[i] >= "0" && src[i] <= "7"; k++) i++;
    } else if (c === "[") {
      let j = i + 1;
      if (src[j] === "^") j++;
      if (src[j] === "]") j++;
      while (j < n && src[j] !== "]") {
        if (src[j] === "[" && src[j + 1] === ":") {
          const k = src.indexOf(":]", j + 2);
          j = k > 0 ? k + 2 : j + 1;
        } else j += src[j] === "\\" ? 2 : 1;
      }
      if (j >= n) return null;
      i = j + 1;
    } else if (c === "*" || c === "+" || c === "?" || c === "{") {
      return null;
    } else i++;
    return { k: "atom", re: new RegExp("^(?:" + rt_ere_to_regexp(src.slice(from, i)) + ")$", "s") };
  };
  const t = alt();
  if (t === null || i !== n) return null;
  return [t, risky];
}

function rt_nfa_emit(t: RtEreNode, prog: RtNfaOp[]): void {
  switch (t.k) {
    case "atom":
      prog.push({ op: 0, test: t.re });
      return;
    case "bol":
      prog.push({ op: 3 });
      return;
    case "eol":
      prog.push({ op: 4 });
      return;
    case "empty":
      return;
    case "cat":
      for (const p of t.parts) rt_nfa_emit(p, prog);
      return;
    case "alt": {
      const jumps: RtNfaOp[] = [];
      for (let k = 0; k < t.parts.length; k++) {
        const fork: RtNfaOp = { op: 1, x: prog.length + 1, y: 0 };
        const last = k === t.parts.length - 1;
        if (!last) prog.push(fork);
        rt_nfa_emit(t.parts[k], prog);
        if (!last) {
          const j: RtNfaOp = { op: 2, x: 0 };
          prog.push(j);
          jumps.push(j);
          fork.y = prog.length;
        }
      }
      for (const j of jumps) (j as { x: number }).x = prog.length;
      return;
    }
    case "rep": {
      for (let k = 0; k < t.min; k++) rt_nfa_emit(t.sub, prog);
      if (t.max === Infinity) {
        const fork: RtNfaOp = { op: 1, x: prog.length + 1, y: 0 };
        const top = prog.length;
        prog.push(fork);
        rt_nfa_emit(t.sub, prog);
        prog.push({ op: 2, x: top });
        fork.y = prog.length;
        return;
      }
      const forks: RtNfaOp[] = [];
      for (let k = t.min; k < t.max; k++) {
        const fork: RtNfaOp = { op: 1, x: prog.length + 1, y: 0 };
        prog.push(fork);
        forks.push(fork);
        rt_nfa_emit(t.sub, prog);
      }
      for (const f of forks) (f as { y: number }).y = prog.length;
      return;
    }
  }
}

const rt_nfa_cache: Map<string, RtNfaOp[] | null> = new Map<string, RtNfaOp[] | null>();
function rt_nfa(src: string): RtNfaOp[] | null {
  let p = rt_nfa_cache.get(src);
  if (p === undefined) {
    p = null;
    try {
      const t = rt_ere_tree(src);
      if (t !== null && t[1]) {
        p = [];
        rt_nfa_emit(t[0], p);
        p.push({ op: 5 });
      }
    } catch {
      p = null;
    }
    rt_nfa_cache.set(src, p);
  }
  return p;
}

// The leftmost-longest match as [start, end], or null. Threads are kept
// earliest start first, one per instruction.
function rt_nfa_exec(prog: RtNfaOp[], s: string, from = 0): [number, number] | null {
  const n = s.length;
  let cur: number[] = [];
  let curStart: number[] = [];
  let next: number[] = [];
  let nextStart: number[] = [];
  const seen = new Int32Array(prog.length).fill(-1);
  let best: [number, number] | null = null;
  const add = (list: number[], starts: number[], pc: number, start: number, at: number, mark: number): void => {
    const stack: number[] = [pc];
    while (stack.length > 0) {
      const q = stack.pop() as number;
      if (seen[q] === mark) continue;
      seen[q] = mark;
      const o = prog[q];
      if (o.op === 1) {
        stack.push(o.y, o.x);
      } else if (o.op === 2) {
        stack.push(o.x);
      } else if (o.op === 3) {
        if (at === 0) stack.push(q + 1);
      } else if (o.op === 4) {
        if (at === n) stack.push(q + 1);
      } else {
        list.push(q);
        starts.push(start);
      }
    }
  };
  let mark = 0;
  for (let at = from; at <= n; at++) {
    if (best === null) add(cur, curStart, 0, at, at, mark);
    mark++;
    next.length = 0;
    nextStart.length = 0;
    const ch = at < n ? s[at] : "";
    for (let k = 0; k < cur.length; k++) {
      const o = prog[cur[k]];
      const st = curStart[k];
      if (best !== null && st > best[0]) continue;
      if (o.op === 5) {
        if (best === null || st < best[0] || at > best[1]) best = [st, at];
      } else if (o.op === 0 && at < n && o.test.test(ch)) {
        add(next, nextStart, cur[k] + 1, st, at + 1, mark);
      }
    }
    [cur, next] = [next, cur];
    [curStart, nextStart] = [nextStart, curStart];
    if (cur.length === 0 && best !== null) break;
  }
  return best;
}

// Where an ERE first matches, for match() and ~: [index, length], or null.
export function rt_re_find(s: string, re: string): [number, number] | null {
  const p = rt_nfa(re);
  if (p !== null) {
    const m = rt_nfa_exec(p, s);
    return m === null ? null : [m[0], m[1] - m[0]];
  }
  const m = rt_re(re).exec(s);
  return m === null ? null : [m.index, m[0].length];
}

// The leftmost-longest match at or after `from` as [start, end], or null.
export function rt_re_find_from(s: string, re: string, from: number): [number, number] | null {
  const p = rt_nfa(re);
  if (p !== null) return rt_nfa_exec(p, s, from);
  const g = rt_re_g(re);
  g.lastIndex = from;
  const m = g.exec(s);
  return m === null ? null : [m.index, m.index + m[0].length];
}

export function rt_match_re(s: string, re: string): boolean {
  if (rt_nfa(re) !== null) return rt_re_find(s, re) !== null;
  return rt_re(re).test(s);
}

// Splits a text at every non-empty match of an ERE.
function rt_split_re(s: string, re: string): string[] {
  const out: string[] = [];
  let pos = 0;
  let from = 0;
  while (from <= s.length) {
    const m = rt_re_find_from(s, re, from);
    if (m === null) break;
    if (m[1] === m[0]) {
      from = m[0] + 1;
      continue;
    }
    out.push(s.slice(pos, m[0]));
    pos = from = m[1];
  }
  out.push(s.slice(pos));
  return out;
}

// Splits a text by a field separator as the record does: a blank for runs
// of blanks, the empty text between characters, any other single character
// literally, longer texts as EREs.
// Set at start-up in the 2024 POSIX dialect: in paragraph mode a
// regular-expression FS also splits at newlines.
let rt_strict_paragraph_split: boolean = false;
export function rt_set_strict_paragraph_split(on: boolean): void {
  rt_strict_paragraph_split = on;
}
function rt_split_text(s: string, fs: string, paragraph: boolean): string[] {
  if (fs === " ") {
    const t = s.replace(/^[ \t\n]+|[ \t\n]+$/g, "");
    return t === "" ? [] : t.split(/[ \t\n]+/);
  }
  if (s === "") return [];
  // An empty separator parts every character.
  if (fs === "") return s.split("");
  const parts = fs.length === 1 ? s.split(fs) : rt_split_re(s, fs);
  if (paragraph && (fs.length === 1 || rt_strict_paragraph_split)) {
    const out: string[] = [];
    for (const p of parts) for (const q of p.split("\n")) out.push(q);
    return out;
  }
  return parts;
}

const RT_MAX_FIELD = 10000000;
// A field past NF: empty text, which compares as text.
const RT_NO_FIELD: AwkVal = new RtStrNum("", null);

// A field number: truncated; negative (NaN and numbers past the 64-bit
// range as the most negative 64-bit value) is an error.
function rt_field_index(x: number): number {
  if (Number.isNaN(x) || x >= 9223372036854775808 || x < -9223372036854775808)
    throw new RtAbortError("trying to access out of range field -9223372036854775808");
  const i = Math.trunc(x);
  if (i < 0) throw new RtAbortError("trying to access out of range field " + BigInt(i));
  return i === 0 ? 0 : i;
}

// A store's field number, and a count stored into NF: the integer part
// saturated into 64 bits, NaN 0, as the interpreter takes them.
function rt_field_store_index(x: number): number {
  const i = Number.isNaN(x) ? 0 : Math.trunc(x);
  if (i < 0 || i > RT_MAX_FIELD) {
    const n = i >= 9223372036854775808 ? "9223372036854775807" : i <= -9223372036854775808 ? "-9223372036854775808" : String(BigInt(i));
    throw new RtAbortError("trying to access out of range field " + n);
  }
  return i === 0 ? 0 : i;
}

export class RtRecord {
  FILENAME = "";
  private nr = 0;
  private fnr = 0;
  // A value assigned to NR or FNR reads back as it was given, text
  // included, until the next record moves the counter.
  private nrVal: AwkVal = undefined;
  private fnrVal: AwkVal = undefined;
  get NR(): number {
    return this.nr;
  }
  set NR(n: number) {
    this.nr = n;
    this.nrVal = undefined;
  }
  get FNR(): number {
    return this.fnr;
  }
  set FNR(n: number) {
    this.fnr = n;
    this.fnrVal = undefined;
  }
  // FNR back at zero for the next input: a value given at zero still reads
  // back, since the counter has not moved from its number.
  rewindFnr(): void {
    if (this.fnrVal === undefined || this.fnr !== 0) this.FNR = 0;
  }
  counter(fnr: boolean): AwkVal {
    const v = fnr ? this.fnrVal : this.nrVal;
    return v !== undefined ? v : fnr ? this.fnr : this.nr;
  }
  setCounter(fnr: boolean, v: AwkVal): AwkVal {
    const n = rt_num(v);
    if (fnr) {
      this.fnr = n;
      this.fnrVal = v;
    } else {
      this.nr = n;
      this.nrVal = v;
    }
    return v;
  }
  private text = "";
  private fields: string[] = [];
  // The numbers and strings stored into fields since the record was split:
  // a field keeps its number (printed through OFMT), the record its CONVFMT
  // text; a string stays a string ("0" is true, "10" compares as text).
  private stored: (number | string | undefined)[] = [];
  // The CONVFMT the stored numbers' texts in fields were made with: a
  // rebuild under another one makes them again, as the join at that moment
  // converts them, and a store under the same one converts its number alone.
  private storedConv = "";
  // A store into $0 keeps the value's type (string, number, unset) until
  // the next record, getline into $0 or rebuild; text holds its text.
  private typed = false;
  private typedVal: AwkVal = undefined;
  private split = true;
  private splitFs = " ";
  private nf = 0;
  private paragraph = false;
  private ensure(): void {
    if (this.split) return;
    this.fields = rt_split_text(this.text, this.splitFs, this.paragraph);
    this.nf = this.fields.length;
    if (this.stored.length > 0) this.stored = [];
    this.split = true;
  }
  setRecord(s: string): void {
    this.text = s;
    this.typed = false;
    this.split = false;
    this.splitFs = RT.FS;
    this.paragraph = RT.RS === "";
  }
  get0(): string {
    return this.text;
  }
  // $0 as an expression reads it.
  value0(): AwkVal {
    return this.typed ? this.typedVal : rt_strnum(this.text);
  }
  get NF(): number {
    this.ensure();
    return this.nf;
  }
  field(x: number): AwkVal {
    const i = rt_field_index(x);
    if (i === 0) return this.value0();
    if (i > RT_MAX_FIELD) throw new RtAbortError("trying to access out of range field " + BigInt(i));
    this.ensure();
    if (i > this.nf) return RT_NO_FIELD;
    const v = this.stored[i - 1];
    return v !== undefined ? v : rt_strnum(this.fields[i - 1]);
  }
  // $0 joined with the OFS and CONVFMT of the store; fields holds exactly
  // NF texts.
  private rebuild(): void {
    this.typed = false;
    const conv = RT.CONVFMT;
    if (conv !== this.storedConv) {
      this.storedConv = conv;
      const st = this.stored;
      for (let k = 0; k < st.length; k++) {
        const v = st[k];
        if (typeof v === "number") this.fields[k] = rt_num_text(v, conv);
      }
    }
    this.text = this.fields.join(RT.OFS);
  }
  // The value a compound store, an increment or sub reads from the field
  // it then stores: its number taken as the store takes it.
  placeField(x: number): AwkVal {
    return this.field(rt_field_store_index(x));
  }
  setField(x: number, v: AwkVal): void {
    const i = rt_field_store_index(x);
    if (i === 0) {
      this.setRecord(rt_str(v));
      // A field's text reads back the same from the record.
      if (typeof v === "number" || typeof v === "string" || v === undefined) {
        this.typed = true;
        this.typedVal = v;
      }
      return;
    }
    this.ensure();
    while (this.nf < i) this.fields[this.nf++] = "";
    this.fields[i - 1] = rt_str(v);
    if (typeof v === "number" || typeof v === "string") this.stored[i - 1] = v;
    else if (this.stored.length >= i) this.stored[i - 1] = undefined;
    this.rebuild();
  }
  setNF(n: number): void {
    this.ensure();
    n = rt_field_store_index(n);
    while (this.nf < n) this.fields[this.nf++] = "";
    this.nf = n;
    this.fields.length = n;
    if (this.stored.length > n) this.stored.length = n;
    this.rebuild();
  }
}
export const RT_REC: RtRecord = new RtRecord();

export function rt_split_record(s: string): void {
  RT_REC.NR++;
  RT_REC.FNR++;
  RT_REC.setRecord(s);
}

// Set at start-up in the POSIX dialects: a multi-character RS is refused at
// the first record read under it.
let rt_strict_single_char_rs: boolean = false;
export function rt_set_strict_single_char_rs(on: boolean): void {
  rt_strict_single_char_rs = on;
}
function rt_reject_multi_char_rs(rs: string): never {
  throw new RtAbortError(
    'ombrix: multi-character RS ("' +
      rs +
      '") is a gawk/mawk regex-RS extension, not POSIX (PROJECT.md Section 3); use a single-character RS, or RS="" for paragraph mode',
  );
}

// Records from chunks of bytes (or text): RS read afresh for every record.
export async function* rt_records_from_chunks(chunks: AsyncIterable<string | Uint8Array>): AsyncGenerator<string> {
  let buf = "";
  let done = false;
  const it = chunks[Symbol.asyncIterator]();
  const more = async (): Promise<boolean> => {
    if (done) return false;
    const r = await it.next();
    if (r.done) {
      done = true;
      return false;
    }
    buf += typeof r.value === "string" ? r.value : rt_bytes_to_str(r.value);
    return true;
  };
  let pos = 0;
  for (;;) {
    const rs = RT.RS;
    if (rs.length >= 2 && rt_strict_single_char_rs) rt_reject_multi_char_rs(rs);
    if (rs === "") {
      // paragraph mode: newlines before a record are skipped, records end at
      // a blank line; a CR before a newline is dropped, so CRLF text parts
      // as LF text does.
      for (;;) {
        while (pos < buf.length && (buf[pos] === "\n" || (buf[pos] === "\r" && buf[pos + 1] === "\n"))) pos++;
        if ((pos < buf.length && !(buf[pos] === "\r" && pos + 1 === buf.length)) || !(await more())) break;
      }
      if (pos >= buf.length) return;
      for (;;) {
        const m = /\r?\n(?:\r?\n)+/g;
        m.lastIndex = pos;
        const r = m.exec(buf);
        if (r && (r.index + r[0].length < buf.length || done)) {
          const rec = buf.slice(pos, r.index);
          pos = r.index + r[0].length;
          yield rec.replace(/\r\n/g, "\n");
          break;
        }
        if (!(await more())) {
          let rec = buf.slice(pos);
          pos = buf.length;
          rec = rec.replace(/(?:\r?\n)+$/, "").replace(/\r\n/g, "\n");
          yield rec;
          return;
        }
      }
    } else if (rs.length === 1) {
      let j = buf.indexOf(rs, pos);
      while (j < 0) {
        if (!(await more())) break;
        j = buf.indexOf(rs, pos);
      }
      if (j < 0) {
        if (pos >= buf.length) return;
        const rec = buf.slice(pos);
        pos = buf.length;
        yield rec;
        continue;
      }
      let end = j;
      if (rs === "\n" && end > pos && buf[end - 1] === "\r") end--;
      const rec = buf.slice(pos, end);
      pos = j + 1;
      if (pos > 65536) {
        buf = buf.slice(pos);
        pos = 0;
      }
      yield rec;
    } else {
      const re = rt_re_g(rs);
      for (;;) {
        re.lastIndex = pos;
        const r = re.exec(buf);
        if (r && r[0].length > 0 && (r.index + r[0].length < buf.length || done)) {
          const rec = buf.slice(pos, r.index);
          pos = r.index + r[0].length;
          yield rec;
          break;
        }
        const wasDone = done;
        if (!(await more())) {
          // A match that reaches the end of the input separates too.
          if (!wasDone && r && r[0].length > 0) continue;
          if (pos >= buf.length) return;
          const rec = buf.slice(pos);
          pos = buf.length;
          yield rec;
          break;
        }
      }
    }
    if (done && pos >= buf.length) return;
  }
}

// An assignment operand's value as the interpreter takes it: the escape
// sequences of a string literal processed, and a backslash before any other
// byte dropped.
export function rt_operand_text(s: string): string {
  if (s.indexOf("\\") < 0) return s;
  const esc: Record<string, string> = { n: "\n", t: "\t", r: "\r", "\\": "\\", '"': '"', "/": "/", a: "\x07", b: "\b", f: "\f", v: "\v" };
  let out = "";
  for (let i = 0; i < s.length; i++) {
    const c = s[i];
    if (c !== "\\" || i + 1 >= s.length) {
      out += c;
      continue;
    }
    const d = s[++i];
    if (d >= "0" && d <= "7") {
      let j = i;
      while (j < s.length && j < i + 3 && s[j] >= "0" && s[j] <= "7") j++;
      out += String.fromCharCode(parseInt(s.slice(i, j), 8) & 255);
      i = j - 1;
    } else if (esc[d] !== undefined) out += esc[d];
    else out += d;
  }
  return out;
}

// What stores an assignment operand (name=value) into the program's
// variable; the module sets it to a function that knows its globals.
let rt_operand_assign: (name: string, value: string) => void = () => {};
export function rt_set_operand_assign(f: (name: string, value: string) => void): void {
  rt_operand_assign = f;
}

// The main input: the ARGV operands from 1 to ARGC - 1 as the record loop
// reaches them (ARGV and ARGC as BEGIN left them), each file with FILENAME
// set and FNR from 0, an assignment operand stored when it is reached,
// standard input where no operand names a file. A file that cannot be
// opened is reported and skipped, and the run then ends with status 2.
// Standard input has one record reader, which the main input ("-",
// /dev/stdin or no file operand) and getline < "-" share, so that each
// reads on where the other stopped.
let rt_stdin_source: AsyncIterable<string | Uint8Array> | null = null;
let rt_stdin_records: AsyncIterator<string> | null = null;
export function rt_stdin_reader(): AsyncIterator<string> {
  if (rt_stdin_records === null) {
    const src: AsyncIterable<string | Uint8Array> = rt_stdin_source ?? rt_one_chunk("");
    rt_stdin_records = rt_records_from_chunks(src)[Symbol.asyncIterator]();
  }
  return rt_stdin_records;
}
// nextfile ends the file being read: the main input goes on with the next
// operand (standard input stays where it stands, for "-" or getline < "-").
let rt_file_skip: boolean = false;
export function rt_next_file(): void {
  rt_file_skip = true;
}
async function* rt_until_next_file(it: AsyncIterator<string>): AsyncGenerator<string> {
  rt_file_skip = false;
  for (;;) {
    const r = await it.next();
    if (r.done) return;
    yield r.value;
    if (rt_file_skip) {
      rt_file_skip = false;
      return;
    }
  }
}

export function rt_main_records(stdin: AsyncIterable<string | Uint8Array>): AsyncGenerator<string> {
  rt_stdin_source = stdin;
  rt_stdin_records = null;
  rt_operand_next = 1;
  return rt_main_operands(true);
}
// The next ARGV index the main input takes: operands added once it ended
// (ARGV[ARGC++] = f in END) are read by a later getline from there.
let rt_operand_next = 1;
export function rt_main_resumed(): AsyncIterator<string> | null {
  return rt_operand_next < Math.trunc(RT.ARGC) ? rt_main_operands(false) : null;
}
async function* rt_main_operands(first: boolean): AsyncGenerator<string> {
  let named = !first;
  // ARGC counts whole operands: a fraction stored into it is cut toward zero.
  for (let i = rt_operand_next; i < Math.trunc(RT.ARGC); i++) {
    let k = String(i);
    if (!RT.ARGV.has(k)) {
      // Past a gap the next operand is the least index ARGV still holds, so
      // that a huge ARGC over a few elements is not walked step by step.
      let next = Infinity;
      for (const key of RT.ARGV.keys()) {
        if (!/^[1-9][0-9]*$/.test(key)) continue;
        const n = Number(key);
        if (n > i && n < next) next = n;
      }
      if (!(next < Math.trunc(RT.ARGC))) break;
      i = next;
      k = String(i);
    }
    rt_operand_next = i + 1;
    const a = rt_str(RT.ARGV.get(k));
    if (a === "") continue;
    const eq = /^[A-Za-z_][A-Za-z0-9_]*=/.exec(a);
    if (eq) {
      rt_operand_assign(eq[0].slice(0, -1), rt_operand_text(a.slice(eq[0].length)));
      continue;
    }
    named = true;
    RT_REC.FILENAME = a;
    RT.FILENAME_HELD = a;
    RT_REC.rewindFnr();
    if (a === "-" || a === "/dev/stdin") {
      yield* rt_until_next_file(rt_stdin_reader());
      continue;
    }
    const file = rt_host_read_chunks(a);
    if (file === null) {
      const why = rt_host_open_error();
      rt_write_err("ombrix: can't open file " + a + (why !== "" ? ": " + why : "") + "\n");
      rt_note_failure();
      continue;
    }
    try {
      yield* rt_until_next_file(rt_records_from_chunks(file[0])[Symbol.asyncIterator]());
    } finally {
      file[1]();
    }
  }
  // Every index below ARGC has been passed, gaps included.
  rt_operand_next = Math.max(rt_operand_next, Math.trunc(RT.ARGC));
  if (!named) {
    RT_REC.FILENAME = "";
    RT.FILENAME_HELD = "";
    RT_REC.rewindFnr();
    yield* rt_until_next_file(rt_stdin_reader());
  }
}
