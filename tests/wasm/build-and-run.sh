# --target wasm32-wasi: modules built with the machine's WebAssembly C
# compiler run under node's WASI and print what --interp prints, with its
# status; the .c output, the stand-alone bundle and the refusals.
BIN=$(cd "$1" && pwd) || exit 2
here=$(cd "$(dirname "$0")" && pwd) || exit 2
work=$(mktemp -d) || exit 2
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 2
unset WASI_CC WASI_SDK_PATH OMBRIX_NO_WASI_SDK DORRIK_NO_WASI_SDK
[ -f /usr/lib/wasm32-wasi/libc.a ] && command -v clang >/dev/null && command -v node >/dev/null ||
    { echo "skipped: no clang with wasi-libc, or no node"; exit 77; }
run_wasi() { node --no-warnings "$here/../tools/run_wasi.mjs" "$@"; }
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
expect() { [ "$2" = "$3" ] || fail "$1: want '$2', got '$3'"; }
seq 6 >n6
printf 'alpha 1 x\nbeta 22\n\ngamma 3 z w\n' >words
printf 'a:b\nc:d\n\ne::f\ng\n' >para
echo '{ n++ } END { print n }' >cnt.awk
"$BIN/ombrix" --target wasm32-wasi -o app.c -f cnt.awk
expect ".c status" 0 $?
expect ".c head" "#ifndef OMBRIX_WASI
#define OMBRIX_WASI 1
#endif" "$(head -3 app.c)"
"$BIN/ombrix" --target wasm32-wasi -o cnt.wasm -f cnt.awk || fail "cnt.wasm status"
expect "cnt" 6 "$(run_wasi cnt.wasm <n6)"
# Each row: name, program, input file; the module's output and status
# against the interpreter's. Arguments after the row's are ombrix options.
check_row() {
    name=$1 prog=$2 input=$3
    shift 3
    "$BIN/ombrix" "$@" --target wasm32-wasi -o "$name.wasm" "$prog" 2>err || { fail "$name: $(cat err)"; return; }
    "$BIN/ombrix" "$@" --interp "$prog" <"$input" >want 2>want.err
    want=$?
    run_wasi "$name.wasm" <"$input" >got 2>got.err
    got=$?
    cmp -s want got || fail "$name: output differs: $(diff want got | head -5)"
    cmp -s want.err got.err || fail "$name: errors differ: $(diff want.err got.err | head -5)"
    expect "$name status" "$want" "$got"
}
while IFS='	' read -r name prog input; do check_row "$name" "$prog" "$input"; done <<'CASES'
exit-runs-end	BEGIN { print "a"; exit 3 } END { print "end" }	n6
exit-in-end	END { print NR; exit 4; print "no" }	n6
fields	{ print $2, NF, $0; s = s $1 } END { print s, NR }	words
compare	$2 > 2 { print "big", $1 } $1 == "beta" { print "b" } END { print (NR < 10), ("10" < "9") }	words
numbers	{ x = x + $2 } END { print x, x / 7, -x, 1e20, 0.1 + 0.2 }	words
uninit	END { print u + 0, u "", (u == 0), (u == "") }	n6
fs-comma	BEGIN { FS = "," } { print $2 }	words
printf	{ printf "%s-%d %5.2f|%-6s|%c|%x|%5%|%.2e\n", $1, NR, $2 / 3, $1, 65, NR * 255, NR * 1234.5 } END { printf "done %d\n", NR }	words
printf-plain	BEGIN { printf "plain\n"; printf "%s %s %s %c%c\n", "a", 1.5, 2e3, "xyz", 256 }	n6
printf-short	BEGIN { printf "%d %d\n", 1 }	n6
regex-rules	/a/ { print "a:", $0 } $1 ~ /^b/ { print "b-start" } $0 !~ /[0-9]/ { print "no digit", NR } /^$/ { print "empty", NR }	words
regex-dynamic	BEGIN { re = "^g.*a$" } $1 ~ re { print "dyn", $1 } $1 ~ "ph" { print "ph" } $0 ~ "[[:digit:]]{2}" { print "two digits" }	words
regex-escapes	{ print ($0 ~ /\./), ($0 ~ /a\+/), ($0 ~ /[\]x]/), ($0 ~ /\//), ($0 ~ /x{2}/), ($0 ~ /^[^a-c]/) }	words
regex-invalid	BEGIN { r = "a("; if ("x" ~ r) print "m" }	n6
arrays	{ cnt[$1]++; last[NR] = $0 } END { for (k in cnt) print k, cnt[k]; delete cnt["beta"]; print ("beta" in cnt), ("alpha" in cnt); for (i = 1; i <= NR; i++) print i, last[i] }	words
array-order	BEGIN { a["z"]; a["b"]; a[3]; a[1]; a["a"]; a[10]; a[2]; a[5000] = 1; a[0]; for (k in a) printf "%s ", k; print ""; delete a["b"]; a["b"]; for (k in a) printf "%s ", k; print "" }	n6
array-keys	{ a[$1] = NR } END { for (k in a) print k, (k < 5), a[k] }	n6
multidim	BEGIN { m[1, 2] = "x"; m["a", "b"] = "y"; for (k in m) n++; print n, ((1, 2) in m), ((2, 1) in m), m[1, 2] }	n6
delete-all	BEGIN { a[1]; a[2]; delete a; for (k in a) print "left", k; a[3] = 1; for (k in a) print "new", k }	n6
nested-forin	BEGIN { a[1]; a[2]; b["x"]; b["y"]; for (i in a) for (j in b) print i, j }	n6
fields-store	{ $2 = "X"; print; print NF } END { $0 = "p q r"; print $2; $5 = "e"; print; print NF; NF = 2; print; $1 = 3.25; print $1 + 1 }	words
convfmt	BEGIN { CONVFMT = "%.2f"; OFMT = "%.3f"; x = 3.14159; y = x ""; print x, y; a[x] = 1; for (k in a) print k; print 17, 1e6, 0.1 }	n6
getline-var	NR == 1 { while ((getline line) > 0) n++; print "rest", n, line, NR }	n6
separators	BEGIN { OFS = "-"; ORS = "|\n" } { print $1, $2 } END { print NR }	words
stderr	BEGIN { print "to err" > "/dev/stderr"; printf "x%s\n", 1 > "/dev/stderr"; print "out" }	n6
argv	BEGIN { ARGV[1] = "words"; ARGC = 2 } { print NR, $1 } END { print (ARGV[0] != ""), ("1" in ARGV), ARGC }	n6
environ	BEGIN { print ("PATH" in ENVIRON), ("OMBRIX_NO_SUCH_VARIABLE" in ENVIRON) }	n6
files	BEGIN { while ((getline l < "words") > 0) print "read", l; print (getline l < "no-such-file") }	n6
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
fn-next	function skip(x) { if (x % 2) next; return x } { print "even", skip($1) } END { print "end", NR }	n6
fn-next-loop	function chk(x, i) { if (x == 3 && i == 1) next; return x i } { s = ""; for (i = 0; i < 3; i++) s = s chk($1, i) " "; print s }	n6
fn-next-nested-args	function chk(x) { if (x == 3) next; return x } function id(y) { return y } { print id(chk($1)) + 0, "after" }	n6
fn-next-deep	function c(x) { if (x == 5) next; return x } function b(x) { return c(x) * 2 } function a(x) { return b(x) + b(x + 1) } { print a($1) }	n6
fn-next-cond	function odd(x) { if (x == 2) next; return x % 2 } { if (odd($1)) print "odd", $1; else print "even", $1 }	n6
fn-nextfile	function skip() { nextfile } BEGIN { ARGV[1] = "n6"; ARGV[2] = "words"; ARGC = 3 } FNR == 3 { skip() } { print FILENAME, FNR, $1 } END { print NR }	n6
fn-getline-exit	function rd() { while ((getline l) > 0) if (l == 4) exit 1; return l } NR == 1 { print "got", rd() } END { print "end", NR, l }	n6
CASES
# -v values: the first text a program builds also grows the value table.
check_row cli-assign-concat 'BEGIN { print x; print "[" y "]" }' n6 -v 'x=a\nb' -v y==
# POSIX mode: a newline ends a field in paragraph mode whatever FS is; a
# multi-character RS stops the run.
while IFS='	' read -r name prog input; do check_row "$name" "$prog" "$input" --posix; done <<'CASES'
posix-para-regex-fs	BEGIN { RS = ""; FS = ":+" } { print NF; for (i = 1; i <= NF; i++) print i, $i }	para
posix-para-char-fs	BEGIN { RS = ""; FS = ":" } { print NF, $3 }	para
posix-multichar-rs	BEGIN { RS = ";;"; print "start" } { print }	para
posix-fn-exit	function f(x) { if (x ~ /e/) exit 3; return NF } BEGIN { RS = "" } { print f($0) }	para
CASES
# Dorrik programs: declared integers bind, wrap and trap as the interpreter's.
while IFS='	' read -r name prog input; do check_row "$name" "$prog" "$input" --dialect dorrik; done <<'CASES'
drk-print	BEGIN { print "hi", 1 + 2 } { n += $1 } END { print n }	n6
drk-int-params	function f(n: i8) { return n } function u(n: u8) { return n } BEGIN { print f(300), f(-129), f("12"), u(-1), u(256) }	n6
drk-int-fields	function h(n: u8) { return n } function w(n: u32) { return n } { print h($1 * 100), w(-$1) }	n6
drk-int-wide	function f(n: int) { return n } { print f($1 "00000000000000000"), f(-$1 "00000000000000000") }	n6
drk-int-exact	BEGIN { let x: int = 9007199254740993; print x; print x ""; y = x; print y + 1, (x > 5) }	n6
drk-int-saturate	function w(n: i32): i32 { return n } function f(n: i8, m: int) { return n } BEGIN { print w(-2147483649), w(2147483648), f(300, 2), f(1e30, 1), f("x", 0) }	n6
drk-int-trap	BEGIN { let x: int = 9223372036854775807; print "a"; x++; print x }	n6
drk-exit-in-fn	function stop(c: int) { if (c > 3) exit c; return c } { print stop($1) } END { print "end" }	n6
CASES
# A program that reaches a runtime function the WebAssembly runtime lacks
# fails with the build's message.
"$BIN/ombrix" --target wasm32-wasi -o arr.wasm 'BEGIN { "date" | getline d }' 2>err
expect "runtime refusal status" 2 $?
case $(cat err) in
"ombrix: --target=wasm32-wasi: runtime function ombrix_"*" is not available in the WebAssembly runtime") ;;
*) fail "runtime refusal: $(cat err)" ;;
esac
"$BIN/ombrix" --target wasm32-wasi -o p.wasm 'BEGIN { printf "x" | "cat" }' 2>err
expect "pipe status" 2 $?
expect "pipe" "ombrix: --target=wasm32-wasi: output to a command is not available in the WebAssembly build" "$(cat err)"
"$BIN/ombrix" --dialect dorrik --target wasm32-wasi -o h.wasm 'function f() { return 1 } BEGIN { h = hatch thread f() }' 2>err
expect "hatch status" 2 $?
case $(cat err) in "ombrix: --target=wasm32-wasi: "*) ;; *) fail "hatch refusal: $(cat err)" ;; esac
# No compiler wanted: the bundle and its script, which builds the module.
OMBRIX_NO_WASI_SDK=yes "$BIN/ombrix" --target wasm32-wasi -o b.wasm -f cnt.awk 2>err
expect "bundle status" 0 $?
expect "bundle message" "ombrix: no WASI sysroot detected on PATH; emitted standalone C bundle 'b.wasm.c' and build script 'b.wasm.build.sh'" "$(cat err)"
[ -x b.wasm.build.sh ] || fail "the script is not executable"
WASI_CC='clang --target=wasm32-wasi' ./b.wasm.build.sh 2>build.err || fail "script: $(head -3 build.err)"
expect "bundle cnt" 6 "$(run_wasi b.wasm <n6)"
# Exports of a reactor module: BEGIN runs once, before the first call.
cat >lib.awk <<'AWK'
function add(a, b) { return a + b }
function twice(s) { return s s }
BEGIN { base = 100 }
function based(x) { return base + x }
AWK
WASI_CC='clang --target=wasm32-wasi -mexec-model=reactor' "$BIN/ombrix" --target wasm32-wasi \
    --wasm-export add=plus --wasm-export based -o lib.wasm -f lib.awk 2>err || fail "reactor build: $(cat err)"
expect "plus" 5 "$(run_wasi --reactor lib.wasm plus 2 3)"
expect "based" 101.5 "$(run_wasi --reactor lib.wasm based 1.5)"
# The default output name: the program file's name with .wasm.
"$BIN/ombrix" --target wasm32-wasi -f cnt.awk && [ -f cnt.wasm ] || fail "default output name"
[ "$failures" -eq 0 ]
