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
finish
