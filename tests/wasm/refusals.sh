# What the WebAssembly runtime lacks is refused at the build with a message
# and status 2: a runtime function it does not define, output to a command,
# thread hatches.
. "$(dirname "$0")/common.sh"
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
finish
