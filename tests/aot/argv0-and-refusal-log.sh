# The native program's ARGV[0] is the interpreter's; a program the emitter
# refuses runs interpreted, quietly, and the refusal is logged.
. "$(dirname "$0")/common.sh"
expect "ARGV[0]" "ombrix 2" "$("$BIN/ombrix" 'BEGIN { print ARGV[0], ARGC }' x 2>err)"
expect "stderr" "" "$(cat err)"
expect "forced ARGV[0]" "ombrix 1" "$(OMBRIX_AOT_FORCE=1 "$BIN/ombrix" 'BEGIN { print ARGV[0], ARGC }')"
expect "read-only NR" 5 "$(OMBRIX_AOT_FORCE=1 "$BIN/ombrix" --dialect dorrik 'BEGIN { NR = 5; print NR }' 2>err)"
expect "stderr" "" "$(cat err)"
expect "read-only NR offer" refused "$(last_outcome)"
# The DORRIK_ form of the log setting wins.
DORRIK_AOT_LOG="$work/log2" "$BIN/ombrix" 'BEGIN { print 1 }' >/dev/null
expect "DORRIK_AOT_LOG" declined "$(cut -d' ' -f1 "$work/log2")"
finish
