# A trivial program, auto-AOT switched off, and a compiler that does not
# exist: each prints what it should, builds nothing, and says nothing.
. "$(dirname "$0")/common.sh"
expect "trivial" 1 "$("$BIN/ombrix" 'BEGIN { print 1 }' 2>err)"
expect "trivial stderr" "" "$(cat err)"
expect "trivial offer" declined "$(last_outcome)"
# What counts as trivial: BEGIN and END actions without loops, run without
# operands, even when they recurse.
while IFS='|' read -r want prog ops; do
    # shellcheck disable=SC2086
    "$BIN/ombrix" "$prog" $ops >/dev/null 2>&1 </dev/null
    got=$(last_outcome)
    if [ "$got" = declined ]; then
        case $(tail -1 "$OMBRIX_AOT_LOG") in
        *"trivial program"*) got=trivial ;;
        esac
    else
        got=offered
    fi
    expect "$prog $ops" "$want" "$got"
done <<'PROGS'
trivial|BEGIN { print 1 } END { print 2 }
trivial|function f(n) { return n < 1 ? 0 : f(n - 1) } BEGIN { print f(3) }
offered|BEGIN { print 1 }|n6
offered|BEGIN { while (i < 2) i++; print i }
offered|END { for (k in a) n++; print n }
offered|{ print }
offered|NR == 1
offered|{ for (i = 1; i <= NF; i++) n++ } END { print n }|n6
offered|function f(x) { return x + 1 } { s += f($1) } END { print s }|n6
offered|BEGIN { for (i = 0; i < 3; i++) s += i; print s }|n6
PROGS
# Forced, those run natively all the same.
OMBRIX_AOT_FORCE=1 "$BIN/ombrix" 'BEGIN { while (i < 2) i++; print i }' >/dev/null 2>&1
[ "$(last_outcome)" != declined ] || fail "forced: a BEGIN loop was declined"
expect "off" 21 "$(OMBRIX_NO_AUTOAOT=1 "$BIN/ombrix" "$SUM" n6 2>err)"
expect "off stderr" "" "$(cat err)"
expect "off offer" declined "$(last_outcome)"
# Any other value leaves it on.
for v in 0 yes ""; do
    OMBRIX_NO_AUTOAOT=$v "$BIN/ombrix" "$SUM" n6 >/dev/null 2>&1
    [ "$(last_outcome)" != declined ] || fail "OMBRIX_NO_AUTOAOT=$v switched auto-AOT off"
done
# The DORRIK_ form, set at all, hides the OMBRIX_ one.
DORRIK_NO_AUTOAOT= OMBRIX_NO_AUTOAOT=1 "$BIN/ombrix" "$SUM" n6 >/dev/null 2>&1
[ "$(last_outcome)" != declined ] || fail "an empty DORRIK_NO_AUTOAOT did not hide OMBRIX_NO_AUTOAOT"
rm -rf "$XDG_CACHE_HOME"
expect "no compiler" 21 "$(OMBRIX_AOT_CC=/nonexistent/cc "$BIN/ombrix" "$SUM" n6 2>err)"
expect "no compiler stderr" "" "$(cat err)"
case $(last_outcome) in failed | refused) ;; *) fail "no compiler: logged $(last_outcome)" ;; esac
expect "executables" 0 "$(count '\.bin$')"
grep -v -E '^(cached|built|declined|refused|failed) ' "$OMBRIX_AOT_LOG" && fail "a log line of another form"
finish
