#!/bin/sh
# Integer arithmetic of declared integers stored into untyped variables,
# negated, passed and returned (substr's positions too), each program
# built with --compile and run against --interp (output, errors and
# status alike): a global the value analyses
# hold as a number takes the number, computed in float64 all the way down;
# one held boxed (also where a -v or name=value operand names it) the exact
# integer, its overflow error kept; an operator's result passed to a plain
# parameter is its number, any other argument and every result its value.
# int-stores.sh BINDIR NIMCACHE
here=$(cd "$(dirname "$0")" && pwd)
. "$here/compare-built"
printf 'x\n' >in.txt
G='g: int = 9223372036854775800'
check "" "" "BEGIN { $G; s = g * 3; t = -g; u = g - 1; v = int(g / 3); print s, t, u, v }"
check "" "" "BEGIN { $G; s = g + 100; print s }"
check "-v t=1" "" "BEGIN { $G; t = -g; print t }"
check "" "t=1 in.txt" "END { $G; t = -g; print t }"
check "" "in.txt" "END { $G; t = -g; print t }"
check "" "" "BEGIN { $G; print (s = g - 1); print (t = -g); print s, t; w = -g; print (w = -g) }"
check "" "" "BEGIN { $G; s = 1 ? -g : 0; u = 1 ? g - 1 : 0; print s, u }"
check "" "" "function f(x) { return x } function i(y) { return y } BEGIN { $G; print f(g - 1), f(-g), f(g * 3), f(1 ? g - 1 : 0), f((g - 1) \"\"), f(i(g - 1)) }"
check "" "" "function f(x: int) { return x } BEGIN { $G; print f(g - 1) }"
check "" "" "function h() { return g - 1 } function h2() { return -g } function h3() { return g * 3 } BEGIN { $G; v = h(); print h(), v, h2(); print h3() }"
check "" "" "function f(p) { p = -g; return p } function k(p) { p = g * 3; return p } BEGIN { $G; print f(1); print k(1) }"
check "" "" "function f(n: int) { s = n + 9007199254740993; t = s; return t } BEGIN { g: int = 1; print f(0), s }"
check "" "" "function f(n: int) { s = n * 4611686018427387904; return s } BEGIN { print f(4) }"
check "" "" "BEGIN { $G; a[1] = g - 1; a[2] = -g; \$1 = g - 1; print a[1], a[2], \$0 }"
check "" "" "BEGIN { let x: int = 9223372036854775800; s = x - 1; t = -x; print s, t; print (x - 1), (-x) }"
check "" "" "BEGIN { $G; for (k = 0; k < 100; k++) { s = -g; t = g - 1 }; print s, t }"
# The negation of integer arithmetic, at the top of a rule and in blocks.
check "" "" "function h() { s = -(g - 1); return s } BEGIN { $G; print h(), s; if (1) { t = -(g * 1) }; u = -(g - 1); v = -(-(g - 1)); print t, u, v }"
check "" "in.txt" "{ $G; s = -(g - 1); while (k++ < 3) q = -(g - 1); a[1] = -(g - 1); print s, q, a[1], (w = -(g - 1)), w }"
check "" "" "BEGIN { let x: int = 9223372036854775800; s = -(x - 1); print s; if (1) { t = -(x * 1) }; print t }"
# substr's positions from integer arithmetic: the exact int64's number.
check "" "" "BEGIN { let x: int = 9007199254740993; print substr(\"abcdef\", 2, x - 9007199254740990), substr(\"abcdef\", -(x - 9007199254740995)) }"
check "" "" "function f(n: int) { return substr(\"abcdef\", -n + 9007199254740995) substr(\"abc\", n * 2048) } BEGIN { $G; print substr(\"abcdef\", 2, g - 9007199254740992); print f(9007199254740993) }"
# The width arithmetic computes at: its first declared integer's, a
# full-width one too.
check "" "" "BEGIN { let a: int = 5; let b: i16 = 30000; print a + b + b; print b + a + b }"
# A chain of 20,000 declared integers where a number is wanted.
chain=$(awk 'BEGIN { s = "a"; for (i = 2; i <= 20000; i++) s = s (i % 3 ? " + b" : " - a"); print s }')
check "" "" "a: int = 1; b: int = 2; BEGIN { print ($chain) / 2; x = 0.5; x += $chain; print x }"
# Beside an operator implementation declared integers' arithmetic keeps
# its digits (no struct reaches it), while a minus standing alone as a value
# negates its operand's number; a typed parameter takes the integer.
I='struct P { x: int }
impl Sub for P { function sub(self, o) { return P(self.x - o.x) } }
function t(v: int) { return v }
function u(v) { return v }'
check "" "" "$I
BEGIN { let k: int = 9007199254740993; let m: int = -k; print m, 1 - k, k - 1, 1 - -k, (-k) * 1, -k, -(k * 2), int(-k); a[1] = -k; x = -k; print a[1], x, t(-k), u(-k), t(0 - k) }"
exit $fail
