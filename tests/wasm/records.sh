# Records, fields, comparisons, numbers and separators built for wasm32-wasi
# print what --interp prints, with its status.
. "$(dirname "$0")/common.sh"
check_rows <<'CASES'
exit-runs-end	BEGIN { print "a"; exit 3 } END { print "end" }	n6
exit-in-end	END { print NR; exit 4; print "no" }	n6
fields	{ print $2, NF, $0; s = s $1 } END { print s, NR }	words
field-past-limit	NR == 2 { print "x"; print $10000001 }	words
compare	$2 > 2 { print "big", $1 } $1 == "beta" { print "b" } END { print (NR < 10), ("10" < "9") }	words
numbers	{ x = x + $2 } END { print x, x / 7, -x, 1e20, 0.1 + 0.2 }	words
uninit	END { print u + 0, u "", (u == 0), (u == "") }	n6
fs-comma	BEGIN { FS = "," } { print $2 }	words
fields-store	{ $2 = "X"; print; print NF } END { $0 = "p q r"; print $2; $5 = "e"; print; print NF; NF = 2; print; $1 = 3.25; print $1 + 1 }	words
convfmt	BEGIN { CONVFMT = "%.2f"; OFMT = "%.3f"; x = 3.14159; y = x ""; print x, y; a[x] = 1; for (k in a) print k; print 17, 1e6, 0.1 }	n6
separators	BEGIN { OFS = "-"; ORS = "|\n" } { print $1, $2 } END { print NR }	words
CASES
finish
