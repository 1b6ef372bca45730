# next, nextfile and getline inside user functions under WebAssembly,
# as --interp.
. "$(dirname "$0")/common.sh"
check_rows <<'CASES'
fn-next	function skip(x) { if (x % 2) next; return x } { print "even", skip($1) } END { print "end", NR }	n6
fn-next-loop	function chk(x, i) { if (x == 3 && i == 1) next; return x i } { s = ""; for (i = 0; i < 3; i++) s = s chk($1, i) " "; print s }	n6
fn-next-nested-args	function chk(x) { if (x == 3) next; return x } function id(y) { return y } { print id(chk($1)) + 0, "after" }	n6
fn-next-deep	function c(x) { if (x == 5) next; return x } function b(x) { return c(x) * 2 } function a(x) { return b(x) + b(x + 1) } { print a($1) }	n6
fn-next-cond	function odd(x) { if (x == 2) next; return x % 2 } { if (odd($1)) print "odd", $1; else print "even", $1 }	n6
fn-nextfile	function skip() { nextfile } BEGIN { ARGV[1] = "n6"; ARGV[2] = "words"; ARGC = 3 } FNR == 3 { skip() } { print FILENAME, FNR, $1 } END { print NR }	n6
fn-getline-exit	function rd() { while ((getline l) > 0) if (l == 4) exit 1; return l } NR == 1 { print "got", rd() } END { print "end", NR, l }	n6
CASES
finish
