#!/bin/sh
# for-in keys, each program built with --compile and run against --interp:
# a key is input text (a numeric one compares with a number as a number),
# under the walk in place of a body that only reads the array and under the
# snapshot of one that changes it.
# for-in-keys.sh BINDIR NIMCACHE
here=$(cd "$(dirname "$0")" && pwd)
. "$here/compare-built"
for d in "--dialect posix" ""; do
    check "$d" "" 'BEGIN { a[10]; a[9]; a["x"]; a["1e1"]; for (k in a) print k, (k < 9.5 ? "lt" : "ge"), (k == 10 ? "eq" : "ne") }'
    check "$d" "" 'BEGIN { a[10]; a[9]; a["x"]; for (k in a) { delete a[k]; print k, (k < 9.5), k + 1 } }'
    check "$d" "" 'BEGIN { c["a"]; c["b"]; c["c"]; for (k in c) { delete c; n++ }; print n, length(c) }'
    check "$d" "" 'BEGIN { for (i = 1; i <= 40; i++) a[i * 7 % 41] = i; for (k in a) { s += k * a[k]; o = o k "," }; print s; print o }'
done
exit $fail
