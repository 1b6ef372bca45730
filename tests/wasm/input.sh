# Input under WebAssembly as --interp: getline into a variable, from a
# file and from standard input (which a close leaves open), raw getval
# from standard input and files, ARGV and ARGC set in BEGIN, ENVIRON, and
# -v values.
. "$(dirname "$0")/common.sh"
check_rows <<'CASES'
getline-var	NR == 1 { while ((getline line) > 0) n++; print "rest", n, line, NR }	n6
argv	BEGIN { ARGV[1] = "words"; ARGC = 2 } { print NR, $1 } END { print (ARGV[0] != ""), ("1" in ARGV), ARGC }	n6
argv0	BEGIN { print ARGV[0], ARGC }	n6
environ	BEGIN { print ("PATH" in ENVIRON), ("OMBRIX_NO_SUCH_VARIABLE" in ENVIRON) }	n6
files	BEGIN { while ((getline l < "words") > 0) print "read", l; print (getline l < "no-such-file") }	n6
getline-dir	BEGIN { r = (getline l < "ddir"); print "dir:", r; r = (getline l < "ddir"); print "again:", r }	n6
getval	BEGIN { RS = ""; while ((r = getval(x, 0, 3)) > 0) printf "%d[%s] ", r, x; print r, (getval(y) < "no-such-file"); while ((getval(l) < "words") > 0) printf "[%s]", l; print ""; RS = ";x"; print (getval(l, 0, 0) < "-") }	n6
close-stdin	BEGIN { getline x < "-"; r = close("-"); getline y < "-"; print x, r, y } { print "main", $0 }	n6
close-dev-stdin	BEGIN { getline x < "/dev/stdin"; r = close("/dev/stdin"); getline y < "/dev/stdin"; print x, r, y } { print "main", $0 }	n6
CASES
# Operands that cannot be opened: a directory and a missing file, each
# reported with why, the others still read.
operands="ddir words no-such-file n6"
check_row operand-unopened '{ n++ } END { print n, FILENAME }' n6
# The text an operand or -v gives NR or FNR is what they read as until a
# record moves them; numeric reads take the count, which counts on.
operands="n6 NR=9x FNR=3y"
check_row counter-text 'function g(  l, m) { l = NR; m = l; return m } END { print NR, FNR, NR + 1, g(), length(FNR); a[FNR]; for (k in a) print k }' n6
operands="words NR=10 FNR=5 n6"
check_row counter-operand '{ printf "%s %s ", NR, FNR } END { print NR, FNR }' n6
operands=
check_row counter-text-v 'BEGIN { print NR, NR + 1 } END { print NR }' n6 -v NR=9x
# -v values: the first text a program builds also grows the value table.
check_row cli-assign-concat 'BEGIN { print x; print "[" y "]" }' n6 -v 'x=a\nb' -v y==
finish
