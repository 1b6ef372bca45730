# Counted integer loops that the native build may run four lanes at a time:
# each row is forced through the native build under cc, clang and tcc and
# must print what --interp prints, with its status. Rows marked "native"
# must build; the others may still be refused by constructs other parts of
# the emitter lower, and then run interpreted.
. "$(dirname "$0")/common.sh"
# The fault's sum: 150 * 262143^3 per iteration, past int64 at the fourth.
fault() {
    echo "BEGIN { let s: i64 = 0; let x: i64 = 262143; for (let i: i64 = 0; i < $1; i++) s += (x+x+x+x+x)*(x+x+x+x+x)*(x+x+x+x+x+x); print s }"
}
fault3=$(fault 3) fault4=$(fault 4)
run='function run(n: i64) { let s: i64 = 0; for (let i: i64 = 0; i < n; i++) a[i] = i; for (let j: i64 = 0; j < n; j++) s += a[j] * 2; return s }'
while IFS='	' read -r name must prog; do
    for cc in $(row_compilers); do
        command -v "$cc" >/dev/null 2>&1 || continue
        export XDG_CACHE_HOME="$work/cache-$cc"
        "$BIN/ombrix" --dialect dorrik --interp "$prog" </dev/null >want.out 2>want.err
        want=$?
        : >"$OMBRIX_AOT_LOG"
        OMBRIX_AOT_FORCE=1 OMBRIX_AOT_CC=$cc "$BIN/ombrix" --dialect dorrik "$prog" </dev/null >got.out 2>got.err
        got=$?
        how=$(last_outcome)
        case $how in
        built | cached) ;;
        refused) [ "$must" = native ] && fail "$cc $name: refused: $(cat "$OMBRIX_AOT_LOG")" ;;
        *) fail "$cc $name: $(cat "$OMBRIX_AOT_LOG")" ;;
        esac
        cmp -s want.out got.out || fail "$cc $name ($how): stdout differs: $(diff want.out got.out | head -5)"
        cmp -s want.err got.err || fail "$cc $name ($how): stderr differs: $(diff want.err got.err | head -5)"
        expect "$cc $name ($how) status" "$want" "$got"
    done
done <<CASES
index-sum	native	BEGIN { let s: i64 = 0; let n: i64 = 10; for (let i: i64 = 0; i < n; i++) s += i; print s }
doubled-sums	native	BEGIN { for (let m: i64 = 0; m < 6; m++) { let n: i64 = 0; if (m == 1) n = 1; if (m == 2) n = 3; if (m == 3) n = 4; if (m == 4) n = 5; if (m == 5) n = 1003; let s: i64 = 0; let t: i64 = 0; for (let j: i64 = 0; j < n; j++) { s += j; t += j } printf "%d ", s + t }; print "" }
sum-of-squares	native	BEGIN { let s: i64 = 0; for (let i: i64 = 0; i < 10; i++) s += i * i; print s }
doubled-counts	maybe	BEGIN { for (let m: i64 = 0; m < 6; m++) { let n: i64 = 0; if (m == 1) n = 1; if (m == 2) n = 3; if (m == 3) n = 4; if (m == 4) n = 5; if (m == 5) n = 1003; let s: i64 = 0; for (let j: i64 = 0; j < n; j++) s += j * 2; printf "%d ", s }; print "" }
fault-three	native	$fault3
fault-four	native	$fault4
run-function	native	$run BEGIN { printf "%d %d %d %d %d ", run(0), run(1), run(3), run(4), run(5); print run(1003) }
CASES
# What the interpreter prints for them, so that the rows above prove the
# numbers and not only the agreement.
check() {
    "$BIN/ombrix" --dialect dorrik --interp "$2" >out 2>err
    st=$?
    expect "$1" "$3" "$(cat out err) status $st"
}
check doubled-sums 'BEGIN { for (let m: i64 = 0; m < 6; m++) { let n: i64 = 0; if (m == 1) n = 1; if (m == 2) n = 3; if (m == 3) n = 4; if (m == 4) n = 5; if (m == 5) n = 1003; let s: i64 = 0; let t: i64 = 0; for (let j: i64 = 0; j < n; j++) { s += j; t += j } printf "%d ", s + t }; print "" }' "0 0 6 12 20 1005006  status 0"
check sum-of-squares 'BEGIN { let s: i64 = 0; for (let i: i64 = 0; i < 10; i++) s += i * i; print s }' "285 status 0"
check fault-three "$fault3" "8106386558327193150 status 0"
check fault-four "$fault4" "dorrik: source:1: integer overflow status 2"
check run-function "$run BEGIN { printf \"%d %d %d %d %d \", run(0), run(1), run(3), run(4), run(5); print run(1003) }" "0 0 6 12 20 1005006 status 0"
finish
