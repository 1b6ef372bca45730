# Built-in calls forced through the native build: each row of
# builtin-calls/cases (name, outcome, expected stdout, ombrix arguments) runs
# under cc, clang and tcc and must print what --interp prints, with the same
# standard error and status, and what the row expects. Outcome "native"
# rows must log built or cached; "refused" rows must be refused and then
# run interpreted; "any" rows may be either while other parts of the
# emitter (user calls) are not lowered.
. "$(dirname "$0")/common.sh"
# A case sourcing this one names its own table in row_cases.
cases=${row_cases:-"$(dirname "$0")/builtin-calls/cases"}
case $cases in /*) ;; *) cases="$OLDPWD/$cases" ;; esac
printf 'ab\ncd\n' >in2
while IFS='	' read -r name must expect args; do
    case $name in '' | '#'*) continue ;; esac
    [ "$expect" = - ] && expect=
    want_out=$(printf '%b' "$expect")
    for cc in $(row_compilers); do
        command -v "$cc" >/dev/null 2>&1 || continue
        export XDG_CACHE_HOME="$work/cache-$cc"
        eval "set -- $args"
        "$BIN/ombrix" --interp "$@" <in2 >want.out 2>want.err
        want=$?
        : >"$OMBRIX_AOT_LOG"
        OMBRIX_AOT_FORCE=1 OMBRIX_AOT_CC=$cc "$BIN/ombrix" "$@" <in2 >got.out 2>got.err
        got=$?
        how=$(last_outcome)
        case $must:$how in
        native:built | native:cached | refused:refused | any:built | any:cached | any:refused) ;;
        *) fail "$cc $name: want $must, logged: $(cat "$OMBRIX_AOT_LOG")" ;;
        esac
        [ "$(cat want.out)" = "$want_out" ] || fail "$cc $name: --interp printed $(cat want.out)"
        cmp -s want.out got.out || fail "$cc $name ($how): stdout differs: $(diff want.out got.out | head -5)"
        cmp -s want.err got.err || fail "$cc $name ($how): stderr differs: $(diff want.err got.err | head -5)"
        expect "$cc $name ($how) status" "$want" "$got"
    done
done <"$cases"
finish
