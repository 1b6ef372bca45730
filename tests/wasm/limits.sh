# Where the WebAssembly build cannot do what --interp does it stops with a
# clear message, status 2, after the output so far: recursion past the
# host's stacks. RS as a regular expression, set at the start or between
# records, reads as in --interp.
. "$(dirname "$0")/common.sh"
printf 'p1 a\np1 b\n\np2 c\nx;y;z\n' >rs
seq 1 3000 | tr '\n' ';' >semis
check_rows <<'CASES'
rs-regex	BEGIN { RS = "[;\n]" } { print NR ": [" $0 "]" }	rs
rs-regex-mid	NR == 1 { RS = "[;\n]" } { print NR ": [" $0 "]" }	rs
rs-lines	BEGIN { RS = "\n\n" } { print NR ": [" $0 "]" }	rs
rs-changes	NR == 2 { RS = "\n\n+" } NR == 3 { RS = ";" } { print NR ": [" $0 "]" }	rs
rs-getline	BEGIN { RS = "x;|\n" } NR == 2 { while ((getline l) > 0) print "gl", l } { print NR ": [" $0 "]" }	rs
rs-chunks	BEGIN { RS = ";+" } { s += $1 } END { print NR, s }	semis
recursion	function r(n) { return n == 0 ? 0 : 1 + r(n - 1) } BEGIN { print r(5000) }	n6
recursion-concat	function e(n, loc) { loc = n "y"; if (n == 0) return loc; return e(n - 1) loc } BEGIN { print length(e(1500)) }	n6
recursion-locals	function r(n, a, b, s, t) { s = a b; t = sprintf("%s-%d", s, n); if (n == 0) return length(t); return 1 + r(n - 1, substr(t, 1, 3), b) + (t ~ /a/) } BEGIN { print r(200, "a", "b") }	n6
CASES
too_deep() { # name program input
    "$BIN/ombrix" --target wasm32-wasi -o "$1.wasm" "$2" 2>err || { fail "$1: $(cat err)"; return; }
    run_wasi "$1.wasm" <"$3" >got 2>got.err
    expect "$1 status" 2 $?
    expect "$1 output" "start" "$(cat got)"
    expect "$1 message" "ombrix: function calls nested too deeply (stack overflow)" "$(cat got.err)"
}
too_deep deep 'function r(n) { return n == 0 ? 0 : 1 + r(n - 1) } BEGIN { print "start"; print r(100000) }' n6
too_deep deep-locals 'function r(n, a, b, s, t) { s = a b; t = sprintf("%s-%d", s, n); if (n == 0) return length(t); return 1 + r(n - 1, substr(t, 1, 3), b) + (t ~ /a/) } BEGIN { print "start"; print r(3000, "a", "b") }' n6
finish
