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
echo '{ n++ } END { print n }' >cnt.awk
"$BIN/ombrix" --target wasm32-wasi -o app.c -f cnt.awk
expect ".c status" 0 $?
expect ".c head" "#ifndef OMBRIX_WASI
#define OMBRIX_WASI 1
#endif" "$(head -3 app.c)"
"$BIN/ombrix" --target wasm32-wasi -o cnt.wasm -f cnt.awk || fail "cnt.wasm status"
expect "cnt" 6 "$(run_wasi cnt.wasm <n6)"
# Each row: name, program, input file; the module's output and status
# against the interpreter's.
while IFS='	' read -r name prog input; do
    "$BIN/ombrix" --target wasm32-wasi -o "$name.wasm" "$prog" 2>err || { fail "$name: $(cat err)"; continue; }
    "$BIN/ombrix" --interp "$prog" <"$input" >want 2>want.err
    want=$?
    run_wasi "$name.wasm" <"$input" >got 2>got.err
    got=$?
    cmp -s want got || fail "$name: output differs: $(diff want got | head -5)"
    expect "$name status" "$want" "$got"
done <<'CASES'
exit-runs-end	BEGIN { print "a"; exit 3 } END { print "end" }	n6
exit-in-end	END { print NR; exit 4; print "no" }	n6
fields	{ print $2, NF, $0; s = s $1 } END { print s, NR }	words
compare	$2 > 2 { print "big", $1 } $1 == "beta" { print "b" } END { print (NR < 10), ("10" < "9") }	words
numbers	{ x = x + $2 } END { print x, x / 7, -x, 1e20, 0.1 + 0.2 }	words
uninit	END { print u + 0, u "", (u == 0), (u == "") }	n6
fs-comma	BEGIN { FS = "," } { print $2 }	words
CASES
# The rows above that reach a built-in the WebAssembly runtime lacks fail
# with the emitter's message; so does any other runtime function.
"$BIN/ombrix" --target wasm32-wasi -o arr.wasm 'BEGIN { a["k"] = 1; for (k in a) print k }' 2>err
expect "runtime refusal status" 2 $?
case $(cat err) in
"ombrix: --target=wasm32-wasi: runtime function ombrix_"*" is not available in the WebAssembly runtime") ;;
*) fail "runtime refusal: $(cat err)" ;;
esac
"$BIN/ombrix" --dialect dorrik --target wasm32-wasi -o h.wasm 'function f() { return 1 } BEGIN { h = hatch thread f() }' 2>err
expect "hatch status" 2 $?
case $(cat err) in "ombrix: --target=wasm32-wasi: "*) ;; *) fail "hatch refusal: $(cat err)" ;; esac
"$BIN/ombrix" --target wasm32-wasi -o f.wasm 'function f() { exit 3 } BEGIN { print "no" }' 2>err
expect "function exit status" 2 $?
expect "function exit" "ombrix: --target=wasm32-wasi: exit, next or nextfile inside a function is not available in the WebAssembly build" "$(cat err)"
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
