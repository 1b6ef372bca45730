# The rows of the e2e case interp/peer-agreement, each built as a
# WebAssembly module and run under node's WASI against --interp.
. "$(dirname "$0")/common.sh"
while IFS='	' read -r name prog input; do
    printf '%b' "$input" >"$name.in"
    check_row "$name" "$prog" "$name.in"
done <"$here/../e2e/interp/peer-agreement/rows"
finish
