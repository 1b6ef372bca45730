# The rows of the e2e case tiers/typed-values (every rows-* file: name,
# dialect, program, input, printf %b escapes), each built as a WebAssembly
# module and run under node's WASI against --interp. A row the build
# refuses must be refused with a message tests/tiers/wasm-refusals lists
# (whole, or a listed text it holds). A second argument names one rows file
# (rows-calls: calls), so that the files run as cases of their own.
. "$(dirname "$0")/common.sh"
refusals="$here/../tiers/wasm-refusals"
files="$here"/../e2e/tiers/typed-values/rows-${2:-*}
built=1
for rows in $files; do
    while IFS='	' read -r name dialect prog input; do
        case $name in '' | '#'*) continue ;; esac
        prog=$(printf '%b' "$prog")
        printf '%b' "$input" >"$name.in"
        if ! "$BIN/ombrix" --dialect "$dialect" --target wasm32-wasi -o "$name.wasm" "$prog" 2>err; then
            # The build's warnings come first; a program the interpreter
            # rejects with the same error before it runs is not refused.
            grep -v '^ombrix: warning: ' err >err.first
            ! "$BIN/ombrix" --dialect "$dialect" --interp "$prog" <"$name.in" >/dev/null 2>ierr &&
                [ "$(grep -v '^ombrix: warning: ' ierr | head -1)" = "$(head -1 err.first)" ] && continue
            why=$(head -1 err.first | sed 's/ (line [0-9]*)$//; s/ at line [0-9]*.*$//')
            # A listed message matches as the differential run matches it:
            # whole, or as the part before the name it ends with.
            awk -v w="$why" '!/^#/ && ($0 == w || (length($0) > 12 && index(w, $0))) { f = 1 } END { exit !f }' "$refusals" ||
                fail "$name: refused with a message tiers/wasm-refusals does not list: $why"
            continue
        fi
        check_row "$name" "$prog" "$name.in" --dialect "$dialect"
    done <"$rows"
done
finish
