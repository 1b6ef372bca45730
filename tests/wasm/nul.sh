# NUL bytes in texts under WebAssembly as --interp: made by sprintf and %c,
# carried through concatenation, substr, fields, arrays, sub and gsub and
# the special variables, read from the input and printed; a negated bracket
# matches a NUL byte, '.' does not.
. "$(dirname "$0")/common.sh"
printf 'a\0b c\nd\0\0e f\0g\n\0\n' >nul
check_rows <<'CASES'
sprintf-c	BEGIN { s = sprintf("%c%c|", "-2", 0); print s, length(s); t = s s; print t, length(t), index(t, "|") }	n6
concat-substr	BEGIN { z = sprintf("%c", 0); t = "a" z "b"; print t, length(t), (substr(t, 2, 1) == z), index(t, "b"); print substr(t, 2), toupper(t) }	n6
compare	BEGIN { s = sprintf("a%cb", 0); print (s == "a"), (s > "a"), (s < "a\1"), (s ? "t" : "f"); n = sprintf("1%c", 0); print n + 1, (n < 2) }	n6
fields	BEGIN { $0 = sprintf("x%cy z", 0); print NF, length($1), $1; $2 = sprintf("%c", 0); print; print length($0) }	n6
printf-s	BEGIN { z = sprintf("%c", 0); printf "%s|%3s|%-3s|%c|%.1s|\n", z, z, z, z, "a" z; printf z "x\n" }	n6
arrays	BEGIN { z = sprintf("%c", 0); a[z] = 1; a["x" z] = 2; a["x"] = 3; for (k in a) print length(k), a[k]; print (("x" z) in a) }	n6
sub-gsub	BEGIN { s = sprintf("a%cb%cb", 0, 0); print gsub(/b/, "c", s), s, length(s); sub(/a/, "&&", s); print s; r = sprintf("<%c>", 0); gsub(/c/, r, s); print s, length(s) }	n6
functions	function f(x) { return x sprintf("%c", 0) } BEGIN { y = f("q"); print y, length(y); y = y "z"; print length(y); split(y, p, ""); print length(p[2]) }	n6
specials	BEGIN { OFS = sprintf("%c", 0); ORS = OFS "\n"; SUBSEP = OFS; a[1, 2] = 1; for (k in a) print length(k); print "p", "q"; x = OFS; print length(x) }	n6
number-text-c	BEGIN { CONVFMT = "%c"; x = 0.5; s = x ""; print length(s); a[x] = 1; for (k in a) print length(k); OFMT = "%c"; print 0.5, 1 }	n6
file-round-trip	BEGIN { z = sprintf("%c", 0); printf "%s|\n", z > "out"; print z "q" > "out"; close("out"); while ((getline l < "out") > 0) print length(l), l }	n6
input	{ print length($0), NF, length($1); print; $1 = $1; print }	nul
input-split	{ n = split($0, a, "\0"); print n, length(a[1]); s = $0; gsub(/b/, "X", s); print s }	nul
input-fs	BEGIN { FS = "\0" } { print NF, $2 } /g/ { print "g at", index($0, "g") }	nul
input-rs	BEGIN { RS = "\0" } { print NR ": " $0 }	nul
input-match	match($0, /e+/) { print RSTART, RLENGTH } { a[$1]++ } END { for (k in a) print length(k), a[k] }	nul
regex-nul	{ s = $0; print gsub(/[^a-z ]/, "#", s), s; t = $0; print gsub(/./, "x", t), t; u = $0; print gsub(/[[:cntrl:]]/, "C", u), u; v = $0; print gsub(/[^\001-\177]/, "H", v), v }	nul
regex-nul-anchors	{ print ($0 ~ /^a[^q]b/), ($0 ~ /g$/), ($0 ~ /^d[^z]*e/), ($0 ~ /a.b/), match($0, /[^a-c ]+/), RSTART, RLENGTH; print split($0, p, /[^a-z]/) }	nul
regex-nul-fs-rs	BEGIN { FS = "[^a-z]"; RS = "[^a-z \n]" } { printf "%d:%d", NR, NF; for (i = 1; i <= NF; i++) printf "[%s]", $i; print "" }	nul
CASES
finish
