# The linker a build takes, as the log names it: the one OMBRIX_LINKER
# names when it links, the compiler's own for bfd or a linker that cannot
# link; the program builds and runs with each.
. "$(dirname "$0")/common.sh"
for row in "bfd default" "no-such-linker default" "lld lld" "mold mold"; do
    set -- $row
    case $1 in lld | mold) command -v "ld.$1" >/dev/null 2>&1 || continue ;; esac
    rm -rf "$aot"
    expect "$1: output" 21 "$(OMBRIX_LINKER=$1 "$BIN/ombrix" "$SUM" n6 2>err)"
    expect "$1: stderr" "" "$(cat err)"
    expect "$1: offer" built "$(last_outcome)"
    tail -1 "$OMBRIX_AOT_LOG" | grep -q " linker=$2\$" || fail "$1: want linker=$2: $(tail -1 "$OMBRIX_AOT_LOG")"
done
finish
