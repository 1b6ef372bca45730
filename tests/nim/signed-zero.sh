#!/bin/sh
# Zero and its sign, each program built with --compile and run against
# --interp in both dialects: a sign over integer-literal arithmetic that
# comes to 0 is the integer 0 where a value is wanted (printf's %f, %g, %e,
# a store, an element), the float's negative zero where a number is (an
# arithmetic operand, a dorrik float global); a sign over the literal 0, a
# variable or a product keeps its negative zero.
# signed-zero.sh BINDIR NIMCACHE
here=$(cd "$(dirname "$0")" && pwd)
. "$here/compare-built"
for d in "--dialect posix" ""; do
    check "$d" "" 'BEGIN { printf "%f|%d|%g|%e\n", -(1 - 1), -(1 - 1), -(1 - 1), -(1 - 1); print -(1 - 1), -(1 - 1) "" }'
    check "$d" "" 'BEGIN { x = 0; printf "%f %f %g %f %f\n", -(0), -x, -(x - x), -0.0, -(2 * 3 - 6) }'
    check "$d" "" 'BEGIN { printf "%f %f %f %f %f\n", 0 * -1, -1 % 1, +(0 * -1), -(-1 % 1), -(-0 * 1) }'
    check "$d" "" 'BEGIN { printf "%f %f %f\n", -(1 - 1) / 1, -(1 - 1) + 0, 1 / -(1 - 1) }'
    check "$d" "" 'BEGIN { y = -(1 - 1); z = 0 * -1; a[1] = -(2 - 2); printf "%f %f %f %s\n", y, z, a[1], y "" }'
    check "$d" "" 'function f(a) { return -(a - a) } BEGIN { s = sprintf("%f", -(3 - 3)); printf "%s %f\n", s, f(1) }'
done
expect "" 'BEGIN { printf "%f %f %g\n", -(1 - 1), -(0), +(0 * -1) }' '0.000000 -0.000000 0
status 0'
exit $fail
