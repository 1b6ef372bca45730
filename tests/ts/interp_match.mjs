// Programs whose TypeScript run on node must print what the interpreter
// prints, standard output and error merged in the order written, with the
// same status. interp_match.mjs OMBRIX TS_OMBRIX (the node wrapper).
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";

const [ombrix, tsOmbrix] = process.argv.slice(2);
const D = "4611686018427387904";
const G = 'function g() { print "side"; return 1 } ';
const cases = [
  // split by a regex value separates by its match, also where the pattern
  // is one character or a blank, which a text separator takes literally.
  'BEGIN { n = split("1.2.3", A, regex(".")); m = split("a b  c", B, regex(" ")); s = regex(" "); k = split(" x  y", C, s); print n, A[2] "|", m, B[3] "|", k, C[2] "|" C[3], split("1.2", D, "."), split("a  b", E, " ") }',
  // A hatch of a name that is no function: a coop task sends the empty
  // text, an inline one is finished with nothing queued, a thread worker
  // fails naming the function.
  'BEGIN { h = hatch inline nosuch(1); print "[" recv(h) "]", is_alive(h); c = hatch coop nosuch(); print "[" recv(c) "]" }',
  'BEGIN { h = hatch thread nosuch(1); r = recv(h) }',
  // An exit in a thread worker that a Close joins ends its call only.
  'function ex(x) { exit 3 } BEGIN { b = hatch thread ex(1); print Close(b), is_alive(b), exit_code(b) }',
  // A function of a struct's name that returns an integer takes the call.
  'struct P { x: int } function P(a): int { return 42 } function Q(a) { return 1 } struct Q { y: int } BEGIN { print P(3), Q(4) }',
  // A typed let that is a loop's whole body outlives the loop, unset
  // where the body never ran.
  'function f(i) { while (i < 4) let w: i8 = i++; return (w + 1) "/" w } BEGIN { print f(1), f(9) "|" }',
  'function f(i) { if (i) let w: str = i; return (w + 1) "/" w } BEGIN { print f(3), f(0) "|" }',
  // The callee is checked before its arguments run.
  G + 'BEGIN { x = 5; print "a"; print x.(g()) }',
  G + 'BEGIN { x = 5; print "a"; print x.(k: g()) }',
  G + 'BEGIN { x = 5; print "a"; print x(g()); h = lambda(v) { return v } }',
  G + 'BEGIN { print "a"; print y(k: g()); h = lambda(v) { return v } }',
  'function two(a, b) { return a "|" b "|" (b == 0) } BEGIN { t = two; print t.(), t.(1), t.(b: 0) }',
  // %c writes a code point's bytes, nothing outside them; integers go to
  // the integer conversions whole.
  'function f(n: int) { printf "%c|%c|%X|%o|%s\\n", n, -n, n, -n, n } BEGIN { f(9007199254740993); f(200) }',
  'BEGIN { printf "%c|%c|%c|%c|%d|%o\\n", 9007199254740993, 2097217, -3, 1114111, 09007199254740993, -9007199254740993 }',
  // Integer literals combine exactly, a negated one as a number.
  'BEGIN { printf "%d %d\\n", 9007199254740993 + 0, 3 * 3002399751580331; print 9007199254740993 + 0, (9007199254740993 + 0) "" }',
  'BEGIN { print (2 - 9007199254740995) - 1, 1 - -9007199254740993, 9007199254740993 + -0; print -9223372036854775807 - 5 }',
  // A lone literal whose double is 2^63 prints as that double; one below
  // it, a negated one and arithmetic over literals keep their digits.
  'BEGIN { x = 1; print 9223372036854775807, 9223372036854775296 "", (x ? 9223372036854775807 : 0); print 9223372036854775295, -9223372036854775807, 9223372036854775807 - 1, 9223372036854775807 + 0 }',
  // Stored, returned, declared and subscripting, literal arithmetic past
  // 2^53 keeps its digits; an argument, a comparison, a compound store and
  // a stored negation take the double.
  'function r() { return 9007199254740993 * 1 } function id(v) { return v } function loc(  q) { let w = 9007199254740993 + 0; q = 9007199254740993 + 0; return w " " q } BEGIN { print r(), loc(), id(9007199254740993 + 4) }',
  'BEGIN { a[1] = 9007199254740993 + 2; l = [0]; l[0] = 9007199254740993 + 0; $2 = 9007199254740993 + 0; k[9007199254740993 + 0] = 1; for (i in k) print i; print a[1], l[0], $2 }',
  'BEGIN { x = +9007199254740993; print x, +(9007199254740993 + 0); m = 5; m += 9007199254740993 + 0; n = -(9007199254740993 + 0); print m, n, (9007199254740993 + 0 > 9007199254740992) }',
  // A ?: among integer-literal arithmetic is its chosen branch in its
  // place: the arithmetic stays exact (the overflow error past 2^63); a
  // sign over a ?: reads it as a number.
  'BEGIN { x = 1; print (x ? 9007199254740993 + 0 : 0) + 0, (x ? 0 : 9007199254740993 + 0) + 9007199254740993, (x ? 9007199254740993 : 0) + 0 }',
  'BEGIN { x = 1; z = 0; print (x ? (z ? 1 : 9007199254740993 + 0) : 0) - 9007199254740992, (x ? 9007199254740993 * 1 : 0) % 10, -(1 + (x ? 9007199254740993 + 0 : 0)) }',
  'BEGIN { x = 1; y = (x ? 9007199254740993 + 0 : 0) + 0; print y, (y + 0 > 9007199254740992), (x ? 9007199254740993 + 0 : 0) + 0 + 0, (x ? 9007199254740993 + 0 : 0) + 0 + x }',
  'BEGIN { x = 1; print (x ? 9007199254740993 + 0 : x) + 0; print (x ? 9223372036854775807 + 0 : 0) + 1 }',
  // Alias, borrow and inout parameters are the caller's variable, down a
  // chain of calls, for a local of the caller and for a special variable.
  'function inc(alias p) { p++; p += 2 } function pass(alias q) { inc(q); return q } function loc(  v) { v = 10; inc(v); return v } BEGIN { x = 1; inc(x); print x, pass(x), x, loc() }',
  'function rd(borrow p) { return p + 0 } function io(inout p, inout e) { g = g "!"; p = p "?"; e = e "+" } BEGIN { print rd(NR), rd(); g = "g"; e = "e"; io(g, e); print g, e }',
  'function fact(alias acc, n) { if (n <= 1) return acc; acc = acc * n; return fact(acc, n - 1) } BEGIN { f = 1; print fact(f, 5), f }',
  // freeze of an alias, inout or borrow parameter freezes the caller's
  // variable for the rest of the run: a store through the parameter names
  // the parameter, one by the variable's name the variable; a variable
  // frozen before the call refuses stores through an alias, and a
  // parameter given on to one a freeze names is frozen with it.
  'function f(alias x) { freeze x; print x; x = 2 } BEGIN { y = 1; f(y); print y }',
  'function f(alias x) { freeze x; y = 5; print x } BEGIN { f(y); print "ok"; y = 1 }',
  'function f(inout x) { freeze x; print x } BEGIN { y = 1; f(y); y = 2; print y }',
  'function f(borrow x) { freeze x; print x } BEGIN { y = 1; f(y); y = 2; print y }',
  'function f(alias x) { x = 3 } BEGIN { let frozen y = 1; f(y); print y }',
  'function f(alias x) { x = 2; print x } BEGIN { f(y); print y; freeze y; f(y) }',
  'function g(alias z) { freeze z } function f(alias x) { g(x); print "in f"; x = 4 } BEGIN { y = 1; f(y) }',
  'function g(alias z) { freeze z } function f(x) { g(x); print "in f"; x = 4 } BEGIN { f(1) }',
  'function f(alias x) { freeze x } function h(   q) { q = 1; f(q); print "h"; q = 2 } BEGIN { h() }',
  'function f(alias x) { x = [1]; freeze x; enqueue(x, 2) } BEGIN { f(y) }',
  // Conditions, comparisons and concatenations under arithmetic keep int64.
  `function f(n: int) { return ((n * 4) "") + 0.5 } BEGIN { print f(3); print f(${D}) }`,
  `function f(n: int) { return (n * 4 > 0) + 0.5 } BEGIN { print f(3); print f(${D}) }`,
  `function f(n: int) { return ((n * 4) && 1) + 0.5 } BEGIN { print f(3); print f(${D}) }`,
  `function f(n: int) { return !(n * 4) + 0.5 } BEGIN { print f(3); print f(${D}) }`,
  // A for-in key stored into an integer parameter, and into a narrow let or
  // global: digits read exactly (past the signed range as unsigned bits),
  // else the number, which past 64 bits is an overflow for a 64-bit type
  // (the lowest integer under wrap) and saturates for a narrower one.
  'function f(k: int) { a[1e400]; print "in"; for (k in a) print k; print "no" } BEGIN { f(0) }',
  'function f(k: i64) { a["-1e19"]; for (k in a) print k } BEGIN { f(0) }',
  'function f(k: int) { a["9223372036854775808"]; a["+-5"]; a["18446744073709551615"]; a[" 12 "]; a["2.5"]; a["nan"]; for (k in a) s = s " " k; return s } BEGIN { print f(0) }',
  'function f(k: i32) { a["+18446744073709551615"]; for (k in a) print k; a["1e19"]; for (k in a) print k } BEGIN { f(0) }',
  'pragma overflow = wrap\nfunction f(k: i64, n: i32, u: u8, b: bool) { a["1e400"]; a["-1e19"]; a["9007199254740993"]; a["9223372036854775808"]; for (k in a) s = s " " k; for (n in a) s = s " " n; for (u in a) s = s " " u; for (b in a) s = s " " b; return s } BEGIN { print f(0, 0, 0, 0) }',
  'pragma overflow = wrap\nBEGIN { let n: i32 = 0; g: u8 = 0; a["1e400"]; a["9007199254740993"]; for (n in a) s = s " " n; for (g in a) s = s " " g; print s }',
  // Narrow stores: a text of digits read exactly, NaN 0, and under wrap a
  // number past 64 bits brought around from the range's ends.
  'pragma overflow = wrap\nfunction f(k: u8) { k = 2^70; return k } BEGIN { let n: i32 = 0; g: u8 = 0; split("9007199254740993 +18446744073709551615", p); n = p[1]; g = p[2]; print n, g; n = 2^70; g = -2^70; print n, g, f(0) }',
  'function f(k: u8) { k = log(-1); return k } BEGIN { let n: i32 = 5; g: i8 = 3; n = log(-1); g = -log(-1); print n, g, f(1) }',
  'BEGIN { let b: bool = 1; split("9223372036854775808 +-5 +18446744073709551615", p); for (i = 1; i <= 3; i++) { b = p[i]; print b } }',
  // A default arm before other arms: the arms after it are reached only
  // by running on from it, whatever the subject.
  ...["1", "2", "9"].map(
    (x) =>
      `BEGIN { x = ${x}\ncase x {\n1: print "one"\ndefault: print "d"\n2: print "two"; fallthrough\n3: print "three"\n} }`,
  ),
  'BEGIN { x = 3\ncase x {\ndefault: print "d"; fallthrough\n1: print "one"; fallthrough\n2: print "two"\n3: print "three"\n} }',
  // In a first-match case a guarded catch-all before other arms ends the
  // statement once its guard has held.
  'function f(v) { case v {\n_ if v > 1: print v, "big"\n2..3: print v, "never"\ndefault: print v, "d"\n} } BEGIN { f(1); f(2); f(5) }',
  // A range's count past 64 bits fails after what was printed before it.
  'BEGIN { r = 1..1e20; print r, get_path(r, 5); print length(r) }',
  // A static takes its start where it stands, the first time it is reached.
  'function f() { static n = g; n++; return n } BEGIN { g = 10; print f(), f() }',
  'function f(v) { print "in"; static n = v; return n } BEGIN { print f(3), f(4) }',
  // Under a type mode written in the source a declared number checks the
  // value it is given where it runs: once, at the let's place (a literal
  // when the program is read), for the 64-bit and float types too; integer
  // arithmetic is fitted as any store fits it (wrapping under warn,
  // trapping under fail), and without the pragma a store past the range
  // traps.
  'pragma types=warn\nBEGIN { w = 1e30; n = -1; q = log(-1); let y: i64 = w; let z: u64 = n; let f: f32 = w; let m: i8 = q; let s: u16 = "70000"; let l: i8 = -129; print y, z, f, m, s, l }',
  'pragma types=warn\nBEGIN { let a: i16 = 300; let x: i8 = a * 2 + 1; let y: u8 = 100 + 200; print x, y }',
  'pragma types=fail\nBEGIN { let a: i16 = 300; let x: i8 = a * 2 + 1; print x }',
  'pragma types=fail\nBEGIN { v = 12; let x: i32 = v; let y: int = v * 2; let z: f32 = v / 4; print x; print y; print z; let q: int = v / 5 }',
  'pragma types=fail\nfunction f(v) { let x: u16 = v * 2; return x } BEGIN { print f(3); print f(-1) }',
  'pragma types=coerce\nBEGIN { v = 3.5; let x: i8 = v + 300; let y: int = v; print x, y }',
  'BEGIN { v = 300; let x: i8 = v; print x }',
  // An element of a Dict of integers is its int64 in arithmetic and int(),
  // what the Dict holds as text; compared itself it is its double, and so
  // is arithmetic over it unless declared integers compare as steps.
  'BEGIN { let d: Dict[str, i64] = {"a": 9007199254740993}; print int(d["a"]), int(d["a"]) + 1, d["a"] + 1, d["a"] "", int(d["a"] + 2), int(d["b"]), "[" d["c"] "]", d["c"] + 1, -d["a"], d["a"] * 2 }',
  'BEGIN { let d: Dict[str, int] = {"a": 9007199254740993}; print (d["a"] > 9007199254740992), (d["a"] + 0 > 9007199254740992), (int(d["a"]) > 9007199254740992), (9007199254740992 < d["a"] - 0) }',
  'BEGIN { let d: Dict[str, int] = {"a": 9007199254740993}; let n: int = 9007199254740993; print (d["a"] > 9007199254740992), (d["a"] + 0 > 9007199254740992), (d["a"] == n), (int(d["a"]) > 9007199254740992), (9007199254740992 < d["a"]) }',
  'BEGIN { let d: Dict[str, int] = {"a": 9223372036854775807}; print d["a"]; print d["a"] + 1 }',
  // int() of a narrow integer keeps its width: past the range it stops; in
  // an untyped variable it is a number again. An error comes before the
  // lines printed ahead of it that are still buffered, as in the
  // interpreter.
  'BEGIN { let b: i8 = 100; print int(b) - 27; print int(b) + 100 }',
  'BEGIN { let b: i16 = 30000; print int(b + 0) * 2 }',
  'BEGIN { let b: u8 = 200; x = int(b); print x + 100; print int(b) + 56 }',
  'BEGIN { let a: i64 = 9223372036854775807; let b: i64 = 1; print a - b; print a + b }',
  // int() of steps over a declared integer: a literal past int64 makes the
  // whole a double, as interpreted, with no overflow.
  'BEGIN { let x: int = 5; print int(x + 99999999999999999999), int(x * -100000000000000000000), int(x * -3) }',
  // A declared int or bool result of NaN is 0.
  'function f(a): int { return log(-1) } function b(a): bool { return -log(-1) } BEGIN { print f(1), b(1) }',
  // A compound store into a field of a value that is no struct is refused
  // before its right side runs.
  'struct P { n: i64, f: float }\nfunction g() { print "side"; return 1 }\nBEGIN { x = 5; x.n += g() }',
  // A compound store's text operand counts as its number.
  'struct P { n: i64 }\nBEGIN { p = P(11); p.n -= "9223372036854775807"; print p.n; p.n = 11; p.n += "-9223372036854775807"; print p.n }',
  // A u64 field's constructor argument is converted from the value, not
  // its number: digits past a double's are kept, a number past the range
  // is reported as it is.
  'struct P { u: u64, w: uint }\nBEGIN { split("18446744073709551615 9223372036854775809", a); p = P(a[1], a[2] ""); p.u--; print p; q = P(a[1] + 0, 0) }',
  // However large ARGC is made, the run ends when its input does.
  ...["1e15", "2^53", "1e300", '"1e15"', "-1", "2.5"].map(
    (c) => `BEGIN { ARGC = ${c} } { print } END { print ARGC, NR; delete ARGV; ARGC = 1e15; while ((getline l) > 0) print l }`,
  ),
  // In kelso a declared int (or bool) result computed through + - * % is
  // its int64: exact past 2^53, the overflow error past 2^63, a remainder
  // by 0 giving 0; a variable of any declaration is read whole from its
  // value, a call of an integer function gives its int64, any other part
  // its number truncated (NaN 0), and a step over a narrow let or global
  // is fitted to its width.
  ...[
    "function f(a: int): int { return a + 2 } function g(a: i64, b: int): i64 { return a * 1 - b + 7 % 4 } function h(a: int) { return a + 2 } BEGIN { print f(9007199254740993), g(9007199254740993, 2), h(9007199254740993); x = f(9007199254740993) + 2; print x }",
    "function f(a: int, b: int): int { if (a > b) return a + b; return 2 + a } function t(a: int): bool { return a - 1 } BEGIN { print f(9007199254740993, 2), f(1, 9007199254740993), t(9007199254740993) }",
    "function g(a: int): int { return a + 2 } function f(a: int): int { return g(a) + 2 } BEGIN { print f(9007199254740993) }",
    "function f(a: int): int { return a * 3 } BEGIN { print f(-3074457345618258602); print f(4611686018427387904) }",
    'function f(a): int { return a + 0 } BEGIN { n = split("+9007199254740993 +18446744073709551615 +-5 18446744073709551615 -9223372036854775809 1e30 nan 0x1f", p); for (i = 1; i <= n; i++) print f(p[i]) }',
    'function h(x) { return x "" } function g(x): int { return x } function b(x): bool { return x } function f(a): int { return g(a) - h(a) + b(a) * 0 } BEGIN { print f(9007199254740993) }',
    'function h(x) { print "h" x; return x } function f(a): int { return h(1) + h(2) * h(3) % (a - a) } BEGIN { print f(1) }',
    "function f(a: int): int { a = a + 1; return a + 2 } function r(a): int { return (a ^ 0.5) + 1 } function m(a: int): int { return a % 0 + a % -1 } BEGIN { print f(9007199254740993), r(-3), m(-9223372036854775808) }",
    "function f(a: i32, b: u8): int { return a * 4294967296 + b - 9007199254740993 } BEGIN { print f(2147483647, 2); print f(-2147483648, 255) }",
    "g: u8 = 200\nfunction f(a): int { let x: u8 = 200; return x * a } function h(a): int { return x + a - g * 2 } BEGIN { print f(9007199254740993); print h(1) }",
    "function f(a): int { return a / 0 + 1 } BEGIN { print \"a\"; print f(3) }",
    "function f(a): int { return log(-1) } function b(a): bool { return -log(-1) } BEGIN { print f(1), b(1) }",
  ].map((program) => ({ dialect: "kelso", program })),
  // -v and operand values of the specials that keep text are input text,
  // which compares as a number where it looks like one; FILENAME takes a
  // store and a number as any of them does.
  {
    dialect: "posix",
    options: ["-v", "OFS=1.0", "-v", "CONVFMT=2"],
    program: 'BEGIN { x = OFS; OFS = "-"; print "v", (x == 1), (CONVFMT == 2), (CONVFMT < 10) } { print "operand", FILENAME, (FS == 3), (SUBSEP < 10), NF } END { print "end", FILENAME, (FILENAME == 5) }',
    operands: ["FS=3.0", "SUBSEP=9", "/dev/stdin", "FILENAME=5.0"],
    input: "1.0\n",
  },
  {
    dialect: "posix",
    program: 'NR == 1 { CONVFMT = "%.2f"; FILENAME = 3.14159; print FILENAME, FILENAME + 1 } { print FILENAME, (FILENAME < 4) } END { FS = 0.25; sub(/5/, "7", FS); print FS, (FS < 1) }',
    operands: ["/dev/stdin"],
    input: "a\nb\n",
  },
  // An operand naming a declared integer fits its text to the type, the
  // overflow error past a narrow range, an int saturated, as -v does; other
  // typed globals take the text as given.
  {
    dialect: "dorrik",
    program: "let k: i8 = 1; BEGIN { } { print k, k + 1 }",
    operands: ["k=100", "/dev/stdin", "k=300", "/dev/stdin"],
    input: "x\n",
  },
  {
    dialect: "dorrik",
    options: ["-v", "b=1e30"],
    program: 'let b: int = 5; let c: f64 = 1; let d: str = "s"; BEGIN { print b } { print b, c, c + 1, d }',
    operands: ["b=1e30", "c=abc", "d=7", "/dev/stdin"],
    input: "x\n",
  },
  // An operand or -v naming an array makes the name a scalar, whose array
  // uses then fail; once the name is an array, the operand itself fails.
  {
    dialect: "posix",
    program: 'BEGIN { print "b" } { a[$1] = 1 } END { print length(a) }',
    operands: ["a=5", "/dev/stdin"],
    input: "x\n",
  },
  { dialect: "posix", options: ["-v", "a=5"], program: 'function f(x) { x[1] = 1 } BEGIN { print "b"; f(a) }' },
  {
    dialect: "posix",
    program: 'BEGIN { x = (1 in a); print "b" } END { print "e" }',
    operands: ["a=5", "/dev/stdin"],
    input: "x\n",
  },
  // Under the wrap pragma a store past the 64-bit range gives the lowest
  // integer; a narrow compound store takes its operand as an integer of
  // its type first, then computes at its width.
  'pragma overflow = wrap\nBEGIN { x = 2^63; let s: i64 = 0; s += x * 5; print s; let t: i64 = 1; t += x; print t; t *= x; print t; let n: i32 = -1; n += x; print n; n *= x; print n; let u: u32 = 4294967295; u *= u; print u }',
  'function f(n: i16) { n += 0.5; return n } BEGIN { x = 2^63; let s: i32 = -1; s += 0.5; print s, f(-1); let t: i64 = 0; t += x }',
  // A narrow coercion of an int64 past 2^53 keeps its low bits and names
  // both integers whole.
  'struct M { a: i32 }\nBEGIN { let z: int = 9007199254740993; w = M(z); print w }',
  'pragma types=coerce\nstruct M { a: u8 }\nfunction f(n: i16) { return n }\nBEGIN { let z: int = 9007199254740993; print M(z), f(z); let y: i32 = z; print y; let l: List[u8] = [1]; l[0] = z; print l[0] }',
  {
    dialect: "posix",
    program: 'function f(x) { x[1] = 1 } END { print "e"; f(a) }',
    operands: ["a=5", "a=123", "/dev/stdin"],
    input: "x\n",
  },
];

function run(bin, mode, dialect, program, options = [], operands = [], input = "") {
  const args = ["--dialect", dialect, ...options, program, ...operands];
  const r = spawnSync("sh", ["-c", 'b=$0 m=$1; shift; exec "$b" $m "$@" 2>&1', bin, mode, ...args], {
    input,
  });
  // A sanitizer build announces once that it does not fully follow
  // swapcontext: the sanitizer's line, not the program's.
  const out = r.stdout.toString("latin1").replace(/^==\d+==WARNING: ASan doesn't fully support makecontext\/swapcontext.*\n/gm, "");
  return { out, status: r.status };
}

let failed = 0;
for (const c of cases) {
  const { dialect, program, options, operands, input } = typeof c === "string" ? { dialect: "dorrik", program: c } : c;
  const want = run(ombrix, "--interp", dialect, program, options, operands, input);
  const got = run(tsOmbrix, "", dialect, program, options, operands, input);
  try {
    assert.deepEqual(got, want);
  } catch {
    failed++;
    console.log("differs (" + dialect + "): " + program);
    console.log("-- interpreter (status " + want.status + "):\n" + want.out);
    console.log("-- node (status " + got.status + "):\n" + got.out);
  }
}
process.exit(failed ? 1 : 0);
