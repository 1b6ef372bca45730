#!/bin/sh
# A field as a place ($i++, $i += v, sub's target, $i = v), each program
# built with --compile and run against --interp: the number is taken once
# as a store takes it, NaN naming $0 and a number past int64 saturating
# into the error that names 9223372036854775807; a read of $i names the
# smallest int64 instead.
# field-places.sh BINDIR NIMCACHE
here=$(cd "$(dirname "$0")" && pwd)
. "$here/compare-built"
printf 'a b\n' >rec
check "--dialect posix" rec '{ i = log(-1); $i++; print; j = 2; $j += 1; sub(/1/, "x", $j); print; $i = "c d"; print NF, $2 }'
for s in '$i++' '$i += 1' 'sub(/a/, "b", $i)' '$i = "x"' 'print $i'; do
    check "--dialect posix" rec "{ i = 1e30; $s; print \"after\" }"
done
exit $fail
