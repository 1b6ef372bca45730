# exit inside user functions under WebAssembly: the flag each call site
# tests unwinds to END with the status, as --interp.
. "$(dirname "$0")/common.sh"
check_rows <<'CASES'
fn-exit-begin	function f() { exit 3 } BEGIN { f(); print "no" } END { print "end" }	n6
fn-exit-nested	function g(x) { if (x > 2) exit x; return x } function f(x) { return g(x) + 1 } { print "r", f($1) } END { print "end", NR }	n6
fn-exit-recursive	function r(n) { if (n == 0) { print "bottom"; exit 9 } return r(n - 1) + 1 } BEGIN { print "start"; print r(40) } END { print "end" }	n6
fn-exit-in-end	function f() { exit 5 } END { print "e1"; f(); print "no" }	n6
fn-exit-while-cond	function more(x) { if (x > 4) exit 7; return x < 10 } BEGIN { while (more(n)) n++; print "no" } END { print "end", n }	n6
fn-exit-for-cond	function lim(i) { if (i == 3) exit; return 5 } BEGIN { for (i = 0; i < lim(i); i++) printf "%d ", i; print "no" } END { print "end" }	n6
fn-exit-in-pattern	function t(x) { if (x == 4) exit; return x > 2 } t($1) { print "big", $1 } END { print "end", NR }	n6
fn-exit-printf-arg	function sq(x) { if (x > 3) exit 2; return x * x } { printf "%d %s\n", sq($1), "x" } END { print "end" }	n6
fn-exit-string	function f(s) { if (s ~ /gam/) exit 4; return s "!" } { s = s f($1) "," ; print s } END { print "end", s }	words
fn-exit-concat-args	function a(x) { return x "a" } function b(x) { if (x == 2) exit 6; return x "b" } { print a(b($1)) a($1) }	n6
CASES
finish
