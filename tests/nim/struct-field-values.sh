#!/bin/sh
# Struct fields held as variables of their own, each program built with
# --compile and run against --interp: what a store, a compound operator
# and a step yield as a value (the value given, the float result, the old
# or new number), on int, float, str and untyped fields, and reads beside
# stores in one expression.
# struct-field-values.sh BINDIR NIMCACHE
here=$(cd "$(dirname "$0")" && pwd)
. "$here/compare-built"
defs='struct P { n: int, f: float, s: str, a: any }'
check "" "" "$defs
function f(k,   p) { p = P(k, 0.5, \"7\", \"x\"); print (p.n = 3.9), p.n, (p.n += 0.5), p.n, (p.n %= 2), p.n; return p.n }
BEGIN { print f(2) }"
check "" "" "$defs
function f(k,   p) { p = P(k, 0.5, \"7\", \"x\"); print (p.s += 1.5), p.s, (p.s = 12), p.s, p.s++, ++p.s, p.s; print (p.a += 1), p.a--, p.a; return p.s }
BEGIN { print f(2) }"
check "" "" "$defs
BEGIN { let p = P(2, 0.5, \"a\", 1); x = (p.f = \"3x\") + (p.f *= 2); print x, p.f, (p.n = 2^70), p.n, (p.n = -1e308), p.n }"
# A read stays what it was when a later operand stores into the field.
check "" "" "$defs
function g(x) { return x }
function f(k,   p) { p = P(k, 0.5, \"7\", \"x\"); print p.a + (p.a = 6), p.f + (p.f = 1), p.n + (p.n = 2), p.s \"\" (p.s = \"z\") p.s; print g(p.a) g(p.a = 8) p.a, p.f * (p.f *= 3), p.f; return p.s }
BEGIN { print f(2) }"
# Main rules and END: a let built per record.
printf '3 a\n-1 b\n7.5 c\n' >in.txt
check "" "in.txt" "$defs
\$1 > 0 { let p = P(\$1, \$1 / 2, \$2, \$0); p.n *= 3; p.s = p.s p.s; print p.n, p.f, p.s, p.a }
{ let q = P(NR, 0, \"\", 0); q.f += \$1; t += q.f }
END { let r = P(NR, t, \"end\", 0); r.s++; print r.n, r.f, r.s }"
exit $fail
