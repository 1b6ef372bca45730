#!/bin/sh
# Parameters bound to the caller's variable, each program built with
# --compile and run against --interp (output, errors and status alike):
# a borrow reads the variable as the call changes it, an alias and an
# inout store into it, a borrowed value is bound where no argument before
# it has effects, a borrowed array is the caller's, and a freeze of the
# parameter's name elsewhere leaves it writable.
# param-modes.sh BINDIR NIMCACHE
bin=$1 cache=$2
here=$(cd "$(dirname "$0")" && pwd)
O=$bin/ombrix
work=$(mktemp -d) || exit 99
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 99
fail=0
. "$here/compare-built"
check "" "" 'function peek(borrow p) { g = 5; return p } BEGIN { g = 1; print peek(g), g, peek(g + 1) }'
check "" "" 'function f(borrow p, alias q) { q = q "+"; return p } BEGIN { s = "a"; print f(s, s), s }'
check "" "" 'function f(k, borrow p) { return k p } BEGIN { x = 2; print f(x, x * 3), f("n", "m" x) }'
check "" "" 'function f(borrow a) { a2[1] = 1; return length(a) } BEGIN { a2[0] = 0; print f(a2) }'
check "" "" 'function f(alias p) { p++; if (p < 5) return f(p); return p } BEGIN { n = 1; print f(n), n }'
# A freeze of the name elsewhere leaves an inout parameter of it writable.
check "" "" 'function f(inout p) { p = p + 1 } BEGIN { p = 1; freeze p; x = 1; f(x); print x, p; p = 2 }'
check "" "" 'function f(inout p) { p = p "!" } function g(q) { freeze q; return q } BEGIN { print g(3); y = "a"; f(y); f(y); print y }'
exit $fail
