# What the WebAssembly runtime lacks is refused at the build with a message
# and status 2: a runtime function it does not define, output to a command,
# thread hatches, next or nextfile in BEGIN or END, bytes values.
. "$(dirname "$0")/common.sh"
"$BIN/ombrix" --target wasm32-wasi -o arr.wasm 'BEGIN { "date" | getline d }' 2>err
expect "runtime refusal status" 2 $?
case $(cat err) in
"ombrix: --target=wasm32-wasi: runtime function ombrix_"*" is not available in the WebAssembly runtime") ;;
*) fail "runtime refusal: $(cat err)" ;;
esac
for prog in 'BEGIN { printf "x" | "cat" }' '{ print | "sort" }' 'BEGIN { print "a", "b" | "cat" }'; do
    "$BIN/ombrix" --target wasm32-wasi -o p.wasm "$prog" 2>err
    expect "pipe status: $prog" 2 $?
    expect "pipe: $prog" "ombrix: --target=wasm32-wasi: output to a command is not available in the WebAssembly build" "$(cat err)"
done
# WASI has no processes: system and getline from a command stay refused.
for prog in 'BEGIN { system("true") }' 'BEGIN { while (("ls" | getline l) > 0) n++ }'; do
    "$BIN/ombrix" --target wasm32-wasi -o s.wasm "$prog" 2>err
    expect "process status: $prog" 2 $?
    case $(cat err) in
    "ombrix: --target=wasm32-wasi: runtime function ombrix_"*" is not available in the WebAssembly runtime") ;;
    *) fail "process refusal: $prog: $(cat err)" ;;
    esac
done
# next or nextfile written in BEGIN or END has no jump there (one in a
# function called from there ends the run as interpreted).
for stmt in next nextfile; do
    "$BIN/ombrix" --target wasm32-wasi -o n.wasm "BEGIN { print 1; $stmt } END { print 2 }" 2>err
    expect "$stmt status" 2 $?
    expect "$stmt refusal" "ombrix: --target=wasm32-wasi: '$stmt' statement is not allowed in BEGIN or END block" "$(cat err)"
done
"$BIN/ombrix" --dialect dorrik --target wasm32-wasi -o h.wasm 'function f() { return 1 } BEGIN { h = hatch thread f() }' 2>err
expect "hatch status" 2 $?
case $(cat err) in "ombrix: --target=wasm32-wasi: "*) ;; *) fail "hatch refusal: $(cat err)" ;; esac
# A typed List's integers read by get_path (exact past 2^53 in the other
# tiers) need the collections the runtime lacks.
"$BIN/ombrix" --dialect dorrik --target wasm32-wasi -o l.wasm 'BEGIN { let a: i64 = 9007199254740993; let l: List[i64] = []; enqueue(l, a); print get_path(l, 0), get_path(l, 0) - 1, (get_path(l, 0) == 9007199254740992) }' 2>err
expect "typed List status" 2 $?
expect "typed List refusal" "ombrix: --target=wasm32-wasi: runtime function ombrix_coll_list_int is not available in the WebAssembly runtime" "$(cat err)"
grep -qxF "$(cat err)" "$here/../tiers/wasm-refusals" || fail "typed List refusal not in tiers/wasm-refusals"
# Operator implementations need the runtime's struct test, which the
# WebAssembly runtime lacks: integer arithmetic beside one (exact in the
# other tiers) is refused with the program.
"$BIN/ombrix" --dialect dorrik --target wasm32-wasi -o o.wasm 'function __trait_dispatch_add(x, y) { return "X" } BEGIN { let a: int = 9007199254740993; print a + 0, -a, (a > 9007199254740992) }' 2>err
expect "operator implementation status" 2 $?
expect "operator implementation refusal" "ombrix: --target=wasm32-wasi: runtime function ombrix_is_struct is not available in the WebAssembly runtime" "$(cat err)"
grep -qxF "$(cat err)" "$here/../tiers/wasm-refusals" || fail "operator implementation refusal not in tiers/wasm-refusals"
# Nor are struct values: an integer field read in arithmetic (exact past
# 2^53 in the other tiers) is refused with the program.
printf 'struct P { f: i64 }\nfunction g(p) { return p.f + 1 }\nBEGIN { print g(P(9007199254740993)) }\n' >s.dk
"$BIN/ombrix" --dialect dorrik --target wasm32-wasi -o s.wasm -f s.dk 2>err
expect "integer field status" 2 $?
expect "integer field refusal" "ombrix: --target=wasm32-wasi: runtime function ombrix_struct_get_int_ordinal is not available in the WebAssembly runtime" "$(cat err)"
grep -qxF "$(cat err)" "$here/../tiers/wasm-refusals" || fail "integer field refusal not in tiers/wasm-refusals"
# Bytes values are not in the WebAssembly runtime either.
"$BIN/ombrix" --dialect dorrik --target wasm32-wasi -o b.wasm 'BEGIN { let b: bytes = "hello"; b[0] = 72; print b[1:3], b }' 2>err
expect "bytes status" 2 $?
expect "bytes refusal" "ombrix: --target=wasm32-wasi: runtime function ombrix_bytes_new_vh is not available in the WebAssembly runtime" "$(cat err)"
grep -qxF "$(cat err)" "$here/../tiers/wasm-refusals" || fail "bytes refusal not in tiers/wasm-refusals"
# Signal rules need the runtime's signal dispatch, which WASI lacks: a
# program of signal rules and BEGIN (which reads its input) is refused.
"$BIN/ombrix" --dialect dorrik --target wasm32-wasi -o g.wasm ':SIGUSR1: { print "sig" } BEGIN { print "b" }' 2>err
expect "signal rule status" 2 $?
expect "signal rule refusal" "ombrix: --target=wasm32-wasi: runtime function ombrix_sig_enter is not available in the WebAssembly runtime" "$(cat err)"
grep -qxF "$(cat err)" "$here/../tiers/wasm-refusals" || fail "signal rule refusal not in tiers/wasm-refusals"
[ ! -e g.wasm ] || fail "signal rule build left a module"
# A build made with tracing on (OMBRIX_TRACE=1) is refused, never left to
# fail at the link; the same program builds with tracing off.
printf 'function sq(x) { return x / (x - 2) }\nfunction r(n) { if (n == 0) return sq(2); return r(n - 1) + 1 }\nBEGIN { print "a"; print r(2) }\n' >q.dk
OMBRIX_TRACE=1 "$BIN/ombrix" --dialect dorrik --target wasm32-wasi -o t.wasm -f q.dk 2>err
expect "traced build status" 2 $?
expect "traced build refusal" "ombrix: --target=wasm32-wasi: runtime function ombrix_trace_depth is not available in the WebAssembly runtime" "$(cat err)"
grep -qxF "$(cat err)" "$here/../tiers/wasm-refusals" || fail "traced build refusal not in tiers/wasm-refusals"
[ ! -e t.wasm ] || fail "traced build left a module"
OMBRIX_TRACE=0 "$BIN/ombrix" --dialect dorrik --target wasm32-wasi -o u.wasm -f q.dk 2>err
expect "untraced build status" 0 $?
finish
