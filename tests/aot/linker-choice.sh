# The linker a build takes, as the log names it: the one OMBRIX_LINKER
# names when it links, the compiler's own for bfd or a linker that cannot
# link; the program builds and runs with each.
. "$(dirname "$0")/common.sh"
# A linker asked for that does not link is named with the reason.
for row in "bfd default" "no-such-linker default: no linker of no-such-linker links" "lld lld" "mold mold"; do
    set -- $row
    case $1 in lld | mold) command -v "ld.$1" >/dev/null 2>&1 || continue ;; esac
    rm -rf "$aot"
    expect "$1: output" 21 "$(OMBRIX_LINKER=$1 "$BIN/ombrix" "$SUM" n6 2>err)"
    expect "$1: stderr" "" "$(cat err)"
    expect "$1: offer" built "$(last_outcome)"
    want=${row#* }
    case $want in *:*) pattern=" linker=$want " ;; *) pattern=" linker=$want\$" ;; esac
    tail -1 "$OMBRIX_AOT_LOG" | grep -q "$pattern" || fail "$1: want linker=$want: $(tail -1 "$OMBRIX_AOT_LOG")"
done
finish
