#!/bin/sh
# Parameters bound to the caller's variable, each program built with
# --compile and run against --interp (output, errors and status alike):
# a borrow reads the variable as the call changes it, an alias and an
# inout store into it, a borrowed value is bound where no argument before
# it has effects, a borrowed array is the caller's, a freeze of the
# parameter's name elsewhere leaves it writable, and one of an inout
# parameter freezes the caller's variable.
# param-modes.sh BINDIR NIMCACHE
here=$(cd "$(dirname "$0")" && pwd)
. "$here/compare-built"
check "" "" 'function peek(borrow p) { g = 5; return p } BEGIN { g = 1; print peek(g), g, peek(g + 1) }'
check "" "" 'function f(borrow p, alias q) { q = q "+"; return p } BEGIN { s = "a"; print f(s, s), s }'
check "" "" 'function f(k, borrow p) { return k p } BEGIN { x = 2; print f(x, x * 3), f("n", "m" x) }'
check "" "" 'function f(borrow a) { a2[1] = 1; return length(a) } BEGIN { a2[0] = 0; print f(a2) }'
check "" "" 'function f(alias p) { p++; if (p < 5) return f(p); return p } BEGIN { n = 1; print f(n), n }'
# An argument a later one changes through an inout parameter is read
# first: a global, and a local the function's own call changes.
check "" "" 'function inc(inout v) { v++; return v } function f(a, b) { return a "-" b } BEGIN { x = 1; print f(x, inc(x)), x }'
check "" "" 'function inc(inout v) { v++; return v } function h(p) { let y = p; return y "|" inc(y) "|" y } BEGIN { print h(4) }'
# A freeze of the name elsewhere leaves an inout parameter of it writable.
check "" "" 'function f(inout p) { p = p + 1 } BEGIN { p = 1; freeze p; x = 1; f(x); print x, p; p = 2 }'
check "" "" 'function f(inout p) { p = p "!" } function g(q) { freeze q; return q } BEGIN { print g(3); y = "a"; f(y); f(y); print y }'
# A freeze of an inout parameter freezes the caller's variable: a store
# there, through another inout parameter or in the function itself fails,
# naming the variable stored into; each variable keeps its own flag.
check "" "" 'function f(inout x) { x = 2; freeze x; print "frozen"; x = 3 } BEGIN { v = 1; f(v) }'
check "" "" 'function f(inout x) { freeze x } BEGIN { v = "s"; w = 1; f(v); f(v); w = 2; print v, w; v = v "t" }'
check "" "" 'function f(inout x) { freeze x } function g(inout y) { y = 9 } BEGIN { v = 1; f(v); g(v) }'
check "" "" 'function f(inout x) { freeze x } function h(inout a) { f(a); print "in h"; a = 3 } BEGIN { q = 1; h(q) }'
check "" "" 'function f(inout x) { freeze x } function h(  l) { l = 1; f(l); l = 2 } BEGIN { h() }'
check "" "" 'function f(inout x) { if (x > 1) freeze x } BEGIN { f(); a = 1; f(a); a = 5; print a; f(a); print "x"; a++ }'
exit $fail
