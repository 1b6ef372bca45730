# Arrays under WebAssembly as --interp: for-in order, deletion, keys that
# look numeric, multi-dimensional subscripts, counts keyed by a substring.
. "$(dirname "$0")/common.sh"
check_rows <<'CASES'
arrays	{ cnt[$1]++; last[NR] = $0 } END { for (k in cnt) print k, cnt[k]; delete cnt["beta"]; print ("beta" in cnt), ("alpha" in cnt); for (i = 1; i <= NR; i++) print i, last[i] }	words
array-order	BEGIN { a["z"]; a["b"]; a[3]; a[1]; a["a"]; a[10]; a[2]; a[5000] = 1; a[0]; for (k in a) printf "%s ", k; print ""; delete a["b"]; a["b"]; for (k in a) printf "%s ", k; print "" }	n6
array-keys	{ a[$1] = NR } END { for (k in a) print k, (k < 5), a[k] }	n6
multidim	BEGIN { m[1, 2] = "x"; m["a", "b"] = "y"; for (k in m) n++; print n, ((1, 2) in m), ((2, 1) in m), m[1, 2] }	n6
delete-all	BEGIN { a[1]; a[2]; delete a; for (k in a) print "left", k; a[3] = 1; for (k in a) print "new", k }	n6
nested-forin	BEGIN { a[1]; a[2]; b["x"]; b["y"]; for (i in a) for (j in b) print i, j }	n6
length-after-use	{ c[$1]++; if (length(c) > 1) print NR, length(c) } END { print length(c); for (k in w) n++; print length(w), n + 0 }	words
length-after-split	{ n = split($0, w); print n, length(w), w[n] } $1 in seen { print "again", length(seen) } { seen[$1] }	words
substr-keys	function f(t,   l) { l = t; c[substr(l, 2)] += 2 } { w[substr($0, 1, 3)]++; g = $0; w[substr(g, 1, 1)]++; f($0) } END { for (k in w) print "w", k, w[k]; for (k in c) print "c", k, c[k] }	words
substr-keyed-counts	function tail(t,  c) { c[substr(t, 2)]++; for (k in c) return k c[k] } { n = ++cnt[substr($0, 1, 2)]; g = $1; by[substr(g, 3)] += 2; print n, cnt[substr($1, 0)]++, tail($1) } END { for (k in cnt) print k, cnt[k]; for (k in by) print "by", k, by[k] }	words
CASES
# length before the first array use makes the name a scalar where the
# interpreter runs it: the build refuses, as the interpreter's order cannot
# be kept by arrays that exist from the start.
for prog in '{ n = length(a); a[1] = 2 }' 'function f(p) { return (1 in p) } { n = length(a); print f(a) }' \
    'NR == 1 { print length(a) } NR == 2 { a[1] = 1 }'; do
    "$BIN/ombrix" --target wasm32-wasi -o len.wasm "$prog" 2>err
    expect "length refusal status: $prog" 2 $?
    expect "length refusal: $prog" "ombrix: --target=wasm32-wasi: length('a') may run before 'a' is used as an array" "$(cat err)"
done
# ARGV and ENVIRON passed to parameters are the arrays themselves.
operands=nofile
check_row special-array-params 'function f(x) { return length(x) } function put(a, k, v) { a[k] = v } BEGIN { n = 0; for (k in ARGV) n++; print (f(ARGV) == n); put(ARGV, 1, "n6"); put(ENVIRON, "Q", 3); print ENVIRON["Q"] } END { print NR }' n6
operands=
finish
