# A failed write to standard output stops the module at once, with the
# status --interp gives: a reader that goes away (EPIPE) ends it as a SIGPIPE
# death does (141), the files written so far complete; a full device is
# reported, status 2. A module that wrote on into a closed pipe never ended.
. "$(dirname "$0")/common.sh"
exec 3>&1
# The status of "$@" writing into head -1, which leaves after one line.
into_head() {
    { { timeout 30 "$@"; echo $? >&4; } | head -1 >/dev/null; } 4>&1
}
build() { # name program
    "$BIN/ombrix" --target wasm32-wasi -o "$1.wasm" "$2" 2>err || { fail "$1: $(cat err)"; return 1; }
}
while IFS='	' read -r name prog; do
    build "$name" "$prog" || continue
    want=$(into_head "$BIN/ombrix" --interp "$prog")
    got=$(into_head node --no-warnings "$here/../tools/run_wasi.mjs" "$name.wasm")
    expect "$name status" "$want" "$got"
    expect "$name status is a SIGPIPE death's" 141 "$got"
done <<'CASES'
print-loop	BEGIN { while (1) print "y" }
printf-loop	BEGIN { while (1) printf "%d\n", 7 }
stdout-redirect-loop	BEGIN { while (1) printf "%s\n", "z" > "/dev/stdout" }
record-loop	BEGIN { while (1) { $0 = "a b"; $2 = "c"; print } }
CASES

# What went to a file before the reader left is all there.
if build kept 'BEGIN { print "kept" > "f1"; for (i = 0; i < 20000; i++) print "f", i > "f1"; while (1) print "y" }'; then
    got=$(into_head node --no-warnings "$here/../tools/run_wasi.mjs" kept.wasm)
    expect "kept status" 141 "$got"
    expect "kept file" "20001 f 19999" "$(wc -l <f1 | tr -d ' ') $(tail -1 f1)"
fi

# The reader is gone before the text is flushed at the end, after exit 3.
if build late 'BEGIN { print "late"; exit 3 }'; then
    want=$( { { sh -c 'sleep 1; exec "$@"' sh "$BIN/ombrix" --interp 'BEGIN { print "late"; exit 3 }'; echo $? >&4; } | true; } 4>&1 )
    got=$( { { sh -c 'sleep 1; exec "$@"' sh node --no-warnings "$here/../tools/run_wasi.mjs" late.wasm; echo $? >&4; } | true; } 4>&1 )
    expect "late status" "$want" "$got"
fi

# A full device: the interpreter's message and status, and an endless
# printing loop ends too.
if [ -w /dev/full ]; then
    prog='BEGIN { print "x"; print "y" }'
    if build full "$prog"; then
        "$BIN/ombrix" --interp "$prog" >/dev/full 2>want.err
        want=$?
        run_wasi full.wasm >/dev/full 2>got.err
        expect "full status" "$want" "$?"
        expect "full message" "$(cat want.err)" "$(cat got.err)"
    fi
    if build full-loop 'BEGIN { while (1) print "y" }'; then
        timeout 30 node --no-warnings "$here/../tools/run_wasi.mjs" full-loop.wasm >/dev/full 2>got.err
        expect "full-loop status" 2 "$?"
        expect "full-loop message" "ombrix: standard output: No space left on device" "$(cat got.err)"
    fi
fi

# One file for both streams: a fatal error is written before the output
# still held, a refused operand after it, a file that cannot be read (not
# fatal) before it, as under the interpreter.
while IFS='	' read -r name dialect prog; do
    check_merged "$name" "$prog" n6 --dialect "$dialect"
done <<'CASES'
merged-int-trap	dorrik	pragma overflow = trap { let k: i32 = 2147483647; k -= 1; print k; k += 1; print k; k += 1; print k }
merged-printf-args	kelso	{ print } END { printf "%d %d\n", 1 }
merged-field-range	kelso	{ print; if (NR == 3) x = $(20000000) }
merged-redirect	kelso	{ print } END { print "x" > "no/such/dir/f" }
CASES
operands='n6 nosuch n6'
check_merged merged-unreadable-file '{ print } END { print NR }' n6
operands='n6 t=3 n6'
check_merged merged-array-operand '{ t[NR] = NR * 2; print }' n6
operands=
finish
