// Programs whose TypeScript run on node must print what the interpreter
// prints, standard output and error merged in the order written, with the
// same status. interp_match.mjs OMBRIX TS_OMBRIX (the node wrapper).
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";

const [ombrix, tsOmbrix] = process.argv.slice(2);
const D = "4611686018427387904";
const G = 'function g() { print "side"; return 1 } ';
const cases = [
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
  // Conditions, comparisons and concatenations under arithmetic keep int64.
  `function f(n: int) { return ((n * 4) "") + 0.5 } BEGIN { print f(3); print f(${D}) }`,
  `function f(n: int) { return (n * 4 > 0) + 0.5 } BEGIN { print f(3); print f(${D}) }`,
  `function f(n: int) { return ((n * 4) && 1) + 0.5 } BEGIN { print f(3); print f(${D}) }`,
  `function f(n: int) { return !(n * 4) + 0.5 } BEGIN { print f(3); print f(${D}) }`,
];

function run(bin, mode, program) {
  const r = spawnSync("sh", ["-c", 'exec "$0" $1 --dialect dorrik "$2" 2>&1', bin, mode, program], {
    input: "",
  });
  return { out: r.stdout.toString("latin1"), status: r.status };
}

let failed = 0;
for (const program of cases) {
  const want = run(ombrix, "--interp", program);
  const got = run(tsOmbrix, "", program);
  try {
    assert.deepEqual(got, want);
  } catch {
    failed++;
    console.log("differs: " + program);
    console.log("-- interpreter (status " + want.status + "):\n" + want.out);
    console.log("-- node (status " + got.status + "):\n" + got.out);
  }
}
process.exit(failed ? 1 : 0);
