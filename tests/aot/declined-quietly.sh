# A trivial program, auto-AOT switched off, and a compiler that does not
# exist: each prints what it should, builds nothing, and says nothing.
. "$(dirname "$0")/common.sh"
expect "trivial" 1 "$("$BIN/ombrix" 'BEGIN { print 1 }' 2>err)"
expect "trivial stderr" "" "$(cat err)"
expect "trivial offer" declined "$(last_outcome)"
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
