#!/bin/sh
# Typed lets built with --compile against --interp (output, errors and
# status alike): a bool let starts at its value's truth (in a function, a
# rule, a for's init; frozen, or frozen later), and a store of a number, of
# arithmetic or of a truth keeps what it stores; compound stores and steps
# compute on it as a number.
# typed-lets.sh BINDIR NIMCACHE
bin=$1 cache=$2
here=$(cd "$(dirname "$0")" && pwd)
O=$bin/ombrix
work=$(mktemp -d) || exit 99
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 99
printf '0\n12\nabc\n' >in.txt
fail=0
. "$here/compare-built"
check "" "" 'BEGIN { let b: bool = 7; let c: bool = 0.5; let d: bool = ""; let e: bool = "0"; let h: bool; print b, c, d, e, h, length(h); b = 0.5; print b; b += 2; print b; b++; print b; b = b * -3; print b; b = (b < 0); print b, !b }'
check "" "" 'function f(x) { let b: bool = x; if (b) return "t" b; return "f" b } BEGIN { print f(7), f(0), f(""), f("x") }'
check "" "in.txt" '{ let b: bool = $1; print b, b ? "yes" : "no" }'
check "" "" 'BEGIN { for (let b: bool = 3; b < 5 && n++ < 10; b++) print b }'
check "" "" 'BEGIN { let frozen b: bool = 7; print b; b = 1; print b }'
check "" "" 'BEGIN { let b: bool = 3; print b; freeze b; b++; print b }'
exit $fail
