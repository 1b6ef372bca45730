#!/bin/sh
# Calls with named arguments whose values are calls, built with --compile
# against --interp (output, errors and status alike): the arguments run in
# the order written whatever they bind, through a function, a function
# value, a tail call; a name that is no function and no variable fails as
# it is called, before any argument runs.
# named-calls.sh BINDIR NIMCACHE
here=$(cd "$(dirname "$0")" && pwd)
. "$here/compare-built"
G='function g(t) { print "run " t; return t } '
check "" "" "$G"'function y(j, k) { return j "-" k } BEGIN { print y(k: g(1), j: g(2)); print y(g(3), k: g(4)); print y(k: y(k: g(5), j: g(6))) }'
check "" "" "$G"'BEGIN { f = lambda(j, k) { return j "-" k }; print f(k: g(1), j: g(2)) }'
check "" "" "$G"'function c(n, acc) { if (n == 0) return acc; return c(acc: g(acc n), n: g(n - 1)) } BEGIN { print c(2, "") }'
check "" "" "$G"'BEGIN { print "a"; print y(k: g(1)); h = lambda(v) { return v } }'
check "" "" "$G"'function f(a) { return a } BEGIN { print "a"; f(y(g(1))); h = lambda(v) { return v } }'
exit $fail
