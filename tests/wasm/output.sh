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
finish
