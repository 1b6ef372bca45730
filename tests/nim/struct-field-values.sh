#!/bin/sh
# Struct fields held as variables of their own, each program built with
# --compile and run against --interp: what a store, a compound operator
# and a step yield as a value (the value given, the float result, the old
# or new number), on int, float, str and untyped fields.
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
exit $fail
