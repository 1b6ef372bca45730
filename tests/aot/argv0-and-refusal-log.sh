# The native program's ARGV[0] is the interpreter's; a program the emitter
# refuses runs interpreted, quietly, and the refusal is logged.
. "$(dirname "$0")/common.sh"
expect "ARGV[0]" "ombrix 2" "$("$BIN/ombrix" 'BEGIN { print ARGV[0], ARGC }' x 2>err)"
expect "stderr" "" "$(cat err)"
expect "forced ARGV[0]" "ombrix 1" "$(OMBRIX_AOT_FORCE=1 "$BIN/ombrix" 'BEGIN { print ARGV[0], ARGC }')"
expect "read-only NR" 5 "$(OMBRIX_AOT_FORCE=1 "$BIN/ombrix" --dialect dorrik 'BEGIN { NR = 5; print NR }' 2>err)"
expect "stderr" "" "$(cat err)"
expect "read-only NR offer" refused "$(last_outcome)"
expect "FILENAME store" 5 "$(OMBRIX_AOT_FORCE=1 "$BIN/ombrix" --dialect dorrik 'BEGIN { FILENAME = 5; print FILENAME }' 2>err)"
expect "stderr" "" "$(cat err)"
expect "FILENAME store offer" built "$(last_outcome)"
# A boxed function's self tail calls run faster interpreted: the default run
# refuses them and runs the program interpreted; a forced run builds them.
pad='function pad(n, s) { if (n == 0) return s; return pad(n - 1, s "x") }
BEGIN { for (i = 0; i < 3; i++) s = s pad(3, i); print s }'
expect "boxed tail calls, default" 0xxx1xxx2xxx "$("$BIN/ombrix" "$pad" 2>err)"
expect "stderr" "" "$(cat err)"
expect "boxed tail calls offer" refused "$(last_outcome)"
expect "boxed tail calls, forced" 0xxx1xxx2xxx "$(OMBRIX_AOT_FORCE=1 "$BIN/ombrix" "$pad")"
expect "boxed tail calls forced offer" built "$(last_outcome)"
# A refusal names the function as written, not the clone specialised for
# one call's argument types.
down='function down(n, s) { if (n == 0) return s; return down(n - 1, s "x") }
BEGIN { for (i = 0; i < 3; i++) t = t down(3, i); print t, down(2, "a") }'
expect "specialised tail calls" "0xxx1xxx2xxx axx" "$("$BIN/ombrix" "$down" 2>err)"
expect "stderr" "" "$(cat err)"
expect "specialised refusal names the function" \
    "a boxed function's self tail calls run faster interpreted: down" \
    "$(tail -1 "$OMBRIX_AOT_LOG" | cut -d' ' -f3-)"
# The DORRIK_ form of the log setting wins.
DORRIK_AOT_LOG="$work/log2" "$BIN/ombrix" 'BEGIN { print 1 }' >/dev/null
expect "DORRIK_AOT_LOG" declined "$(cut -d' ' -f1 "$work/log2")"
finish
