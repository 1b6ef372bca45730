# The traced build: ombrix-trace (and ombrix --trace) build programs whose
# executables carry the trace probes as USDT notes, and which print what
# the untraced one prints, trace lines only when the trace switch asks for
# them (readelf -n lists the notes as stapsdt). Its help differs from ombrix's in one line.
. "$(dirname "$0")/common.sh"
[ -x "$BIN/ombrix-trace" ] || { fail "no $BIN/ombrix-trace"; finish; }
"$BIN/ombrix" --help >help.plain
"$BIN/ombrix-trace" --help >help.traced
expect "help status" 0 $?
expect "help lines that differ" "17c17" "$(diff help.plain help.traced | head -1)"
expect "traced line 17" "                Traced build (-d:ombrixTrace, ombrix-trace): compiled (nim-AOT / emit-C) and DTrace probes are active by default" \
    "$(sed -n 17p help.traced)"
expect "lines" 35 "$(wc -l <help.traced)"
PROG='function sq(x) { return x * x } { s += sq($1) } END { print s }'
want=$(OMBRIX_NO_AUTOAOT=1 "$BIN/ombrix" --interp "$PROG" n6)
expect "interpreted" 91 "$want"
# entry OUT: the executable the last offer built or found
entry() { echo "$aot/$(tail -1 "$OMBRIX_AOT_LOG" | awk '{ print $3 }')"; }
# The probes of the program's own provider (the C++ runtime linked in has
# its own, libstdcxx, in every executable).
stapsdt() { readelf -n "$1" | grep -A2 'stapsdt' | grep -c 'Provider: ombrix'; }
expect "plain run" "$want" "$("$BIN/ombrix" "$PROG" n6 2>err)"
need_native
expect "plain stderr" "" "$(cat err)"
expect "plain probes" 0 "$(stapsdt "$(entry)")"
expect "traced run" "$want" "$("$BIN/ombrix-trace" "$PROG" n6 2>err)"
expect "traced outcome" built "$(last_outcome)"
expect "traced stderr" "" "$(cat err)"
traced=$(entry)
[ "$(stapsdt "$traced")" -gt 0 ] || fail "no stapsdt notes in the traced executable"
readelf -n "$traced" | grep -q 'Name: function__entry' || fail "no function-entry probe"
readelf -n "$traced" | grep -q 'Name: rule__fire' || fail "no rule-fire probe"
expect "executables" 2 "$(count '\.bin$')"
# A second traced run finds its own entry; the plain one finds its own.
expect "traced again" "$want" "$("$BIN/ombrix-trace" "$PROG" n6 2>/dev/null)"
expect "traced again outcome" cached "$(last_outcome)"
expect "traced entry" "$traced" "$(entry)"
expect "plain again" "$want" "$("$BIN/ombrix" "$PROG" n6 2>/dev/null)"
[ "$(entry)" != "$traced" ] || fail "plain and traced runs share an executable"
# The trace switch asks for the lines, of the traced build's executable too.
expect "switch run" "$want" "$("$BIN/ombrix" --trace "$PROG" n6 2>err)"
[ "$(stapsdt "$(entry)")" -gt 0 ] || fail "no stapsdt notes under --trace"
expect "switch trace lines" "[TRACE] -> sq (<input>:1)" "$(grep -m1 'TRACE' err)"
expect "traced build, switch on" "$want" "$(OMBRIX_TRACE=1 "$BIN/ombrix-trace" "$PROG" n6 2>err)"
expect "traced build trace lines" "[TRACE] -> sq (<input>:1)" "$(grep -m1 'TRACE' err)"
finish
