# Dorrik programs: declared integers bind, wrap, trap and divide as the
# interpreter's; global arrays proven to hold integers, which native builds
# keep in integer storage that loops index directly, read and store the
# same elements here; for-in keys and sub's results stored into declared
# integers convert as a field's text does; regex() checks its pattern when
# the value is made, stopping there as the interpreter does.
. "$(dirname "$0")/common.sh"
check_rows --dialect dorrik <<'CASES'
drk-print	BEGIN { print "hi", 1 + 2 } { n += $1 } END { print n }	n6
drk-int-params	function f(n: i8) { return n } function u(n: u8) { return n } BEGIN { print f(300), f(-129), f("12"), u(-1), u(256) }	n6
drk-int-fields	function h(n: u8) { return n } function w(n: u32) { return n } { print h($1 * 100), w(-$1) }	n6
drk-int-wide	function f(n: int) { return n } { print f($1 "00000000000000000"), f(-$1 "00000000000000000") }	n6
drk-int-exact	BEGIN { let x: int = 9007199254740993; print x; print x ""; y = x; print y + 1, (x > 5) }	n6
drk-int-saturate	function w(n: i32): i32 { return n } function f(n: i8, m: int) { return n } BEGIN { print w(-2147483649), w(2147483648), f(300, 2), f(1e30, 1), f("x", 0) }	n6
drk-int-trap	BEGIN { let x: int = 9223372036854775807; print "a"; x++; print x }	n6
drk-named-array-args	function f(x, p) { p[1] = 2; return x } function pass(n, into) { if (n > 0) return pass(into: into, n: n - 1); into["k"] = 7; return f(p: into, x: n) } BEGIN { print f(p: a, x: 1), a[1]; print pass(into: g, n: 2), g["k"], g[1] }	n6
drk-int-quotient	function q(a: int, b: int) { return int(a / b) } BEGIN { let a: int = 9223372036854775807; let b: int = 2; let m: int = -1; let z: int = 0; print int(a / b), int(a / m), int(a / z), q(a, 2), q(7, 0), int(a / -3); let r: int = int(a / b); print r }	n6
drk-int-quotient-stored	BEGIN { let a: int = 9223372036854775807; let b: int = 2; x = int(a / 2); print x; y = int(a / b); print y; print int(a / b) }	n6
drk-exit-in-fn	function stop(c: int) { if (c > 3) exit c; return c } { print stop($1) } END { print "end" }	n6
drk-inout-global	function f(x, inout p) { p = p + x } BEGIN { v = 1; f(2, v); print v } { f($1, v) } END { print v }	n6
drk-inout-local	function f(inout p) { sub(/a/, "X", p); p = p "-" v } function g(  l) { l = "bab"; f(l); f(l); return l } BEGIN { v = 7; print g() }	n6
drk-inout-element	function f(x, inout p) { p = p + x; A[p] = x } BEGIN { A["k"] = 5; w = A["k"]; f(3, w); A["k"] = w; print A["k"], A[8] }	n6
drk-inout-chain	function d(n, inout p) { if (n > 0) { p = p n; d(n - 1, p) } } function e(inout q,  l) { l = q; d(3, l); q = l "|" q } BEGIN { s = "x"; e(s); print s }	n6
drk-inout-tail	function cnt(n, inout acc) { if (n == 0) return acc; acc = acc + n; return cnt(n - 1, acc) } function al(alias z) { z = z * 2 } function opt(x, inout p) { p = x; return p + 1 } BEGIN { s = 0; print cnt(4, s), s; m = 3; al(m); print m, opt(5) }	n6
drk-int-exact-printf	function f(n: int) { printf "%d %i %x %o %u|%5d|%-18d|\n", n, n * 2 + 1, n, n, -n, n, -n; m = n; printf "%d %s %d\n", m, sprintf("%d", n), n "" } BEGIN { f(9007199254740993); printf "%d %d\n", 9007199254740993, "9007199254740993" } { printf "%d\n", $1 "0000000000000001" }	n6
drk-regex-number	BEGIN { let d: float = 1.5; d = regex("2.5"); r = regex("12"); print d, regex("3") + 1, -r, r * 2, (r < 2), r ? "t" : "f", regex("") ? "t" : "f"; printf "%s|%d|%c\n", r, r, r }	n6
drk-regex-into-int	BEGIN { let i: int = 0; i = regex("7"); let j: int = regex("8"); w = regex("2.5"); v = w + 0; print i, j + 1, (w == 2.5), (w < 3), (w == 0), v }	n6
drk-regex-invalid	BEGIN { print "made"; q = regex("a(b"); print "not here" }	n6
drk-regex-interval	{ print NR; if (NR == 3) q = regex("a{" 1000 + NR - 2 "}"); r = regex("a{2,1000}b"); print ("xaab" ~ r) }	n6
drk-u64-printf	BEGIN { let x: u64 = 18446744073709551615; let y: u64 = 9223372036854775808; printf "%d %i %u %x %+d\n", x, y, x, y, x; z = x; printf "%d %s\n", z, sprintf("%d", y) }	n6
drk-int-quotient-saturates	function f(n: int) { n /= 0; return n } function p(n: int) { n ^= 70; return n } BEGIN { let s: int = 7; s /= 0; let t: int = -7; t /= 0; let z: int = 0; z /= 0; g: int = 2; g ^= 70; print s, t, z, g, f(7), f(-7), p(2) }	n6
drk-int-quotient-saturates-wrap	pragma overflow=wrap; function f(n: int) { n /= 0; return n } BEGIN { let s: int = 7; s /= 0; let b: i8 = 7; b /= 0; print s, b, f(-7) }	n6
drk-int-quotient-narrow	BEGIN { let b: i8 = 7; print "a"; b /= 0; print b }	n6
drk-int-remainder-exact	function f(n: int, d) { n %= d; return n } BEGIN { let z: i64 = 9007199254740993; y = 1000; z %= y; g: int = 9007199254740993; g %= 10; print z, g, (g %= 2), f(9007199254740993, 1000), f(7, 0) }	n6
drk-bit-builtins	BEGIN { a = 12; print and(a, 10), or(a, "x"), xor(-1, 0), lshift(1, 63), lshift(1, 64), lshift(1, -1), lshift(3, "x"), rshift(-8, 1), rshift(16, 2.9), compl(0), compl(5), and(1e300, -1), or(-1e300, 0) }	n6
drk-i64-of-integer-text	{ print i64($1 "0000000000000001"), i64("-9007199254740993"), i64("12.7"), i64("x"); let a: i64 = 9007199254740993; print i64(a), i64(a + 2) }	n6
drk-i64-saturates	{ x = 1e30; print i64("99999999999999999999"), i64($1 "0000000000000000000"), i64(x), i64(2^63), i64(-log(0)), i64(-x) ""; y = i64(x); print y, length(y) }	n6
drk-int-huge-compare	BEGIN { let a: int = 9007199254740993; let b: int = 9007199254740992; for (i = 0; i < 3; i++) s += i; print (9007199254740993 > 9007199254740992), (-9007199254740993 < -9007199254740992), (-a < -9007199254740992), (a > 9007199254740992), (0 - a < -9007199254740992), a + 0, -a; print (a == b), (a - 1 == b), (-a < -b), (9007199254740993 + 0 > 9007199254740992), (9007199254740993 % 9007199254740994 > 9007199254740992); for (k = 0; k < 300; k++) { if (-a < -b) n++; if (-9007199254740993 < -9007199254740992) m++ } print n, m + 0 }	n6
drk-int-array	BEGIN { for (i = 0; i < 10; i++) a[i] = i; for (i = 0; i < 10; i++) s += a[i]; print s; for (i = 1; i < 100; i++) a[i] = a[i - 1] + i; for (i = 0; i < 100; i++) { t += a[i] * (i + 1); if (a[i] % 2) c++ } print t, c }	n6
drk-int-array-loops	function fill(n,  i) { for (i = 0; i < n; i++) G[i] = 3 * i } BEGIN { n = 10; fill(n); for (i = 0; i < n; i++) { b[i] = G[i] * 2 - 1; c[(i * 7) % n] = i } lo = 0; hi = n - 1; while (lo < hi) { t = b[lo]; b[lo] = b[hi]; b[hi] = t; lo++; hi-- } for (i = 0; i < n; i++) { b[i] %= 7; b[i] *= 3; w += (b[i] * 100 + c[i] * 10 + G[i]) * (i + 1) } print w; for (i = 2; i <= 200; i++) p[i] = 1; for (i = 2; i * i <= 200; i++) if (p[i]) for (j = i * i; j <= 200; j += i) p[j] = 0; for (i = 2; i <= 200; i++) m += p[i]; print m; for (i = 0; i < 20; i += 2) g[i] = i; for (i = 0; i < 20; i++) z += g[i] * i; print z; for (i = 0; i < 5; i++) for (j = 0; j < 5; j++) q[i * 5 + j] = i + j; for (i = 0; i < 25; i++) y += q[i] * q[24 - i]; print y }	n6
drk-int-array-wide	BEGIN { for (i = 0; i < 4; i++) a[i] = 4503599627370496 + i * 3; for (i = 0; i < 4; i++) s += a[i] - 4503599627370496; for (i = 0; i < 10; i++) b[i] = 9007199254740990; for (i = 0; i < 10; i++) b[i] += i; for (i = 0; i < 10; i++) t += b[i] - 9007199254740990; for (i = 0; i < 10; i++) c[i] = -i * 1000000007; for (i = 0; i < 10; i++) { c[i] %= 97; u += c[i] } print s, t, u }	n6
drk-num-array	BEGIN { for (i = 0; i < 10; i++) a[i] = i * 0.5; for (i = 0; i < 10; i++) s += a[i]; print s; for (i = 0; i < 10; i++) { a[i] /= 4; a[i] += 1 } for (i = 0; i < 10; i++) printf "%s ", a[i]; print ""; for (i = 0; i < 5; i++) b[i] = i; b[2] = 2.5; b[3] = "x"; for (i = 0; i < 5; i++) printf "%s|", b[i]; print b[2] + b[4] }	n6
drk-int-from-text	BEGIN { A["9007199254740993"]; A["-12"]; A["1_0"]; A["+4"]; A["2.9"]; let k: int = 0; for (k in A) print k, k + 1; let n: int = 123; sub(/2/, "9", n); print n, n + 1; B[1]; B[300]; let b: i8 = 0; for (b in B) print b }	n6
CASES
# name=value operands store into declared integers between files, a
# narrow one checked.
operands='b=100 c=-128 n6 b=1e30 c=1_0 n6 c=128 n6'
check_row drk-int-operands 'b: int = 5; c: i8 = 1; END { print b, c } FNR == 1 { print b, c }' n6 --dialect dorrik
operands=
# -v into a declared integer global: its value, and a narrow one's width
# checked at once, as the interpreter stores it.
check_row drk-int-v-assign 'k: int = 1; END { for (i = 0; i < 3; i++) k += i; print k + 1 }' n6 --dialect dorrik -v k=9007199254740993
check_row drk-int-v-narrow 'k: i8 = 1; BEGIN { print k }' n6 --dialect dorrik -v k=300
# Integers past 2^53 compare exactly beside a declared integer, as numbers
# between literals alone, under kelso too.
check_row kelso-int-huge-compare 'BEGIN { let a: int = 9007199254740993; print (9007199254740993 > 9007199254740992), (-9007199254740993 < -9007199254740992), (-a < -9007199254740992), (0 - a < -9007199254740992), (9007199254740993 % 9007199254740994 > 9007199254740992) }' n6 --dialect kelso
# An operand naming an array fails, before the first file or after one.
operands='t=3 n6'
check_row drk-array-operand '{ t[NR] = NR * 2 } END { print t[1] + t[2] }' n6 --dialect dorrik
operands='n6 t=3 n6'
check_row drk-array-operand-later '{ t[NR] = NR * 2 } END { print t[1] + t[2] }' n6 --dialect dorrik
operands=
finish
