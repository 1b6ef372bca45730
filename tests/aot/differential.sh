# The differential set (fields, printf, arrays, functions, ranges, exit
# paths, infinities and NaNs, literals past 2^53, loops, getline, pipes,
# ARGV edits) built through the driver with OMBRIX_AOT_CC set to cc, clang and tcc (those
# installed) must print what --interp prints, byte for byte, with the same
# errors and status; and the C of each, built once with cc under UBSan,
# must run without a report. OMBRIX_RT_LINK_LINE is the link line after the
# archive. Skips while the emitter builds none of the set.
. "$(dirname "$0")/common.sh"
set_dir=$(cd "$(dirname "$0")/differential" && pwd)
archive="$BIN/../lib/libombrix_rt.a"
native=0
# An instrumented archive links only with the compiler that built it.
compilers="cc clang tcc"
[ -n "$OMBRIX_TEST_SAN_CC" ] && compilers=$OMBRIX_TEST_SAN_CC
for cc in $compilers; do
    command -v "$cc" >/dev/null 2>&1 || continue
    export XDG_CACHE_HOME="$work/cache-$cc"
    for prog in "$set_dir"/*.awk; do
        name=$(basename "$prog" .awk)
        "$BIN/ombrix" --interp -f "$prog" "$set_dir/input" >want.out 2>want.err
        want=$?
        : >"$OMBRIX_AOT_LOG"
        OMBRIX_AOT_FORCE=1 OMBRIX_AOT_CC=$cc "$BIN/ombrix" -f "$prog" "$set_dir/input" >got.out 2>got.err
        got=$?
        how=$(last_outcome)
        case $how in built | cached) native=$((native + 1)) ;; refused) ;; *) fail "$cc $name: $(cat "$OMBRIX_AOT_LOG")" ;; esac
        cmp -s want.out got.out || fail "$cc $name ($how): stdout differs: $(diff want.out got.out | head -5)"
        cmp -s want.err got.err || fail "$cc $name ($how): stderr differs: $(diff want.err got.err | head -5)"
        [ "$want" = "$got" ] || fail "$cc $name ($how): status $got, want $want"
    done
done
# The emitted C under the undefined-behaviour sanitizer.
for prog in "$set_dir"/*.awk; do
    name=$(basename "$prog" .awk)
    "$BIN/ombrix" --emit-c -f "$prog" >"$name.c" 2>/dev/null || continue
    # shellcheck disable=SC2086
    if ! "${OMBRIX_TEST_SAN_CC:-cc}" -w -fsanitize=undefined -fno-sanitize-recover=undefined "$name.c" "$archive" \
        $OMBRIX_RT_LINK_LINE -o "$name.ubsan" 2>ubsan.err; then
        fail "$name: the emitted C does not build: $(head -3 ubsan.err)"
        continue
    fi
    "$BIN/ombrix" --interp -f "$prog" "$set_dir/input" >want.out 2>want.err
    want=$?
    "./$name.ubsan" "$set_dir/input" >got.out 2>got.err
    got=$?
    grep -q 'runtime error' got.err && fail "$name: UBSan: $(grep -m1 'runtime error' got.err)"
    cmp -s want.out got.out || fail "$name (UBSan build): stdout differs"
    [ "$want" = "$got" ] || fail "$name (UBSan build): status $got, want $want"
    native=$((native + 1))
done
[ "$native" -gt 0 ] || { [ "$failures" -eq 0 ] && { echo "skipped: the emitter builds none of the set"; exit 77; }; }
finish
