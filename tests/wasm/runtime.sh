# The WebAssembly runtime on its own: runtime-calls.c makes the calls that
# emitted code makes for runtime-calls.awk (printf, regular expressions,
# string built-ins, split, sub and gsub, arrays and for-in, CONVFMT, OFMT,
# rand); built for wasm32-wasi and run under node it prints what the
# interpreter prints for the program. Built natively with the address and
# undefined-behaviour sanitizers where the C compiler has them, it must
# print the same and report nothing.
BIN=$(cd "$1" && pwd) || exit 2
here=$(cd "$(dirname "$0")" && pwd) || exit 2
rt="$BIN/../lib/runtime"
work=$(mktemp -d) || exit 2
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 2
[ -f /usr/lib/wasm32-wasi/libc.a ] && command -v clang >/dev/null && command -v node >/dev/null ||
    { echo "skipped: no clang with wasi-libc, or no node"; exit 77; }
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
"$BIN/ombrix" --interp -f "$here/runtime-calls.awk" >want || fail "interp status $?"
clang --target=wasm32-wasi -O2 -DOMBRIX_WASI=1 -I"$rt" "$here/runtime-calls.c" "$rt/ombrix_rt_single.c" \
    -o calls.wasm 2>build.err || fail "wasm build: $(head -5 build.err)"
node --no-warnings "$here/../tools/run_wasi.mjs" calls.wasm >got 2>got.err || fail "wasm status $?: $(head -3 got.err)"
cmp -s want got || fail "wasm output differs: $(diff want got | head -10)"
if cc -fsanitize=address,undefined -g -DOMBRIX_WASI=1 -I"$rt" "$here/runtime-calls.c" \
    "$rt/ombrix_rt_single.c" -o calls -lm 2>/dev/null; then
    ASAN_OPTIONS=detect_leaks=0 ./calls >got.native 2>native.err || fail "native status $?: $(head -5 native.err)"
    [ -s native.err ] && fail "sanitizers: $(head -5 native.err)"
    cmp -s want got.native || fail "native output differs: $(diff want got.native | head -10)"
fi
[ "$failures" -eq 0 ]
