# Exports of a reactor module: BEGIN runs once, before the first call.
. "$(dirname "$0")/common.sh"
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
# A global that only BEGIN uses is still at file scope, where the first
# export call runs BEGIN.
printf 'function add(a, b) { return a + b }\nBEGIN { seen = 100; print seen }\n' >begin.awk
WASI_CC='clang --target=wasm32-wasi -mexec-model=reactor' "$BIN/ombrix" --target wasm32-wasi \
    --wasm-export add -o begin.wasm -f begin.awk 2>err || fail "BEGIN-only global: $(cat err)"
expect "BEGIN before add" "$(printf '100\n5')" "$(run_wasi --reactor begin.wasm add 2 3)"
# Declared integers cross as i64, BigInts on the JavaScript side, exactly
# past 2^53; a namespaced function is exported by its dotted name.
cat >lib.drk <<'DRK'
export function add(a: int, b: int): int { return a + b }
export function greet(s: str): str { return "hi " s }
namespace geo { export function dist(a: int): int { return a * 2 } }
DRK
cc14=clang-14
command -v $cc14 >/dev/null || cc14=clang
WASI_CC="$cc14 --target=wasm32-wasi -mexec-model=reactor" "$BIN/ombrix" --dialect dorrik \
    --target wasm32-wasi --wasm-export add=plus --wasm-export geo.dist -o drk.wasm -f lib.drk 2>err ||
    fail "dorrik reactor build: $(cat err)"
expect "plus 2n 3n" 5n "$(run_wasi --reactor drk.wasm plus 2n 3n)"
expect "plus past 2^53" 9007199254740993n "$(run_wasi --reactor drk.wasm plus 9007199254740993n 0n)"
expect "plus int64 min" -9223372036854775808n "$(run_wasi --reactor drk.wasm plus -9223372036854775808n 0n)"
expect "geo.dist" 6n "$(run_wasi --reactor drk.wasm dist 3n)"
finish
