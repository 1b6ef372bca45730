# Programs whose native build needs the unit's declaration sections: signal
# rules and their dispatcher, -v into globals, the recursion guard and
# hatches. Each row is forced through the native build under cc, clang and
# tcc and must print what --interp prints, with its status. Rows marked
# "native" must build; the others may still be refused by constructs other
# parts of the emitter lower (calls, loops), and then run interpreted.
. "$(dirname "$0")/common.sh"
cat >sig.drk <<'DRK'
:SIGUSR1: { print "got", SIGNAL; n++ }
:SIGUSR2: { print "two"; exit 4 }
BEGIN { "kill -USR1 $PPID" | getline x; print "after", n; "kill -USR2 $PPID" | getline y; print "not reached" }
END { print "end", n }
DRK
cat >sigall.drk <<'DRK'
:SIGNAL: { print "any", SIGNAL }
:SIGUSR2: { print "usr2" }
BEGIN { "kill -USR2 $PPID; kill -HUP $PPID" | getline x; print "done" }
DRK
cat >promote.drk <<'DRK'
:SIGUSR1: { print "got", SIGNAL; done = 1 } BEGIN { "echo $PPID" | getline pid; while (!done) { n++; if (n == 60) system("kill -USR1 " pid) }; print "after", n }
DRK
cat >guard.drk <<'DRK'
function down(n) { if (n == 3) exit 7; return down(n - 1) } BEGIN { down(10) } END { print "end" }
DRK
cat >range.drk <<'DRK'
namespace R { /on/,/off/ { print "in " $0 } { print "all " $0 } }
BEGIN { h = hatch thread R; send(h, "on"); print recv(h); print recv(h); send(h, "x"); print recv(h); print recv(h); send(h, "off"); print recv(h); Close(h) }
DRK
while IFS='	' read -r name must args; do
    for cc in $(row_compilers); do
        command -v "$cc" >/dev/null 2>&1 || continue
        export XDG_CACHE_HOME="$work/cache-$cc"
        # shellcheck disable=SC2086
        eval "set -- $args"
        "$BIN/ombrix" --interp "$@" </dev/null >want.out 2>want.err
        want=$?
        : >"$OMBRIX_AOT_LOG"
        OMBRIX_AOT_FORCE=1 OMBRIX_AOT_CC=$cc "$BIN/ombrix" "$@" </dev/null >got.out 2>got.err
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
done <<'CASES'
signals	native	--dialect dorrik -f sig.drk
catch-all	native	--dialect dorrik -f sigall.drk
uncatchable	native	--dialect dorrik ':SIGKILL: { print "no" } :SIGUSR1: { print "u" } BEGIN { "kill -USR1 $PPID" | getline x; print "runs" }'
v-keeps-text	native	--dialect dorrik -v n=010 'BEGIN { print n; n++; print n }'
v-escaped	native	-v 'q=a"b\\c' 'BEGIN { print q }'
signal-after-promotion	any	--dialect dorrik -f promote.drk
exit-in-guarded	any	--dialect dorrik -f guard.drk
hatch-range	native	--dialect dorrik -f range.drk
hatch	any	--dialect dorrik 'function sq(x) { return x*x } BEGIN { h = hatch thread sq(7); print recv(h) }'
CASES
finish
