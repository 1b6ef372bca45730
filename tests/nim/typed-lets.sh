#!/bin/sh
# Typed lets built with --compile against --interp (output, errors and
# status alike): a bool let starts at its value's truth (in a function, a
# rule, a for's init; frozen); a later store into one (which keeps its
# number's integer part) is refused with its reason.
# typed-lets.sh BINDIR NIMCACHE
here=$(cd "$(dirname "$0")" && pwd)
. "$here/compare-built"
printf '0\n12\nabc\n' >in.txt
# refused PROGRAM: the build stops with the bool-let store reason.
refused() {
    printf '%s\n' "$1" >p.drk
    if "$O" --dialect dorrik --compile --nimcache "$cache" -f p.drk -o prog 2>build.err ||
        ! grep -q 'cannot lower a store into a bool let' build.err; then
        echo "not refused as a bool-let store: $1"
        head -3 build.err
        fail=1
    fi
}
check "" "" 'BEGIN { let b: bool = 7; let c: bool = 0.5; let d: bool = ""; let e: bool = "0"; let h: bool; print b, c, d, e, h, length(h) }'
for p in 'BEGIN { let b: bool = 7; b = 0.5; print b }' 'BEGIN { let b: bool = 7; b += 2; print b }' \
    'BEGIN { let b: bool = 7; b++; print b }' 'BEGIN { let b: bool = 1; print (b = 2.5) }'; do
    refused "$p"
done
check "" "" 'function f(x) { let b: bool = x; if (b) return "t" b; return "f" b } BEGIN { print f(7), f(0), f(""), f("x") }'
check "" "in.txt" '{ let b: bool = $1; print b, b ? "yes" : "no" }'
check "" "" 'BEGIN { for (let b: bool = 3; n++ < 3;) print b }'
check "" "" 'BEGIN { let frozen b: bool = 7; print b }'
check "" "" 'BEGIN { let b: bool = 3; freeze b; print b }'
exit $fail
