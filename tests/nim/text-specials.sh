#!/bin/sh
# Values stored into the specials that keep text (FS, OFS, ORS, RS, SUBSEP,
# CONVFMT, OFMT, FILENAME) by -v and by name=value operands, which are input
# text comparing as a number where they look like one, each program built
# with --compile and run against --interp.
# text-specials.sh BINDIR NIMCACHE
here=$(cd "$(dirname "$0")" && pwd)
. "$here/compare-built"
printf '1.0\n' >f
for d in "--dialect posix" ""; do
    check "$d -v OFS=1.0 -v CONVFMT=2" "FS=3.0 SUBSEP=9 f FILENAME=5.0" 'BEGIN { x = OFS; OFS = "-"; print "v", (x == 1), (CONVFMT == 2), (CONVFMT < 10) } { print "operand", FILENAME, (FS == 3), (SUBSEP < 10), NF } END { print "end", FILENAME, (FILENAME == 5) }'
    check "$d" "f f" 'NR == 1 { CONVFMT = "%.2f"; FILENAME = 3.14159; print FILENAME, FILENAME + 1 } { print FILENAME, (FILENAME < 4) } END { FS = 0.25; sub(/5/, "7", FS); print FS, (FS < 1) }'
done
exit $fail
