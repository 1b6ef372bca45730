# A program whose runs can never compile a pattern is linked without the
# regex engine (a smaller executable); every run that may meet one, through
# its own code, a separator longer than a byte from -F, -v, an operand or
# ARGV, takes the engine in and splits and matches as the interpreter does.
. "$(dirname "$0")/common.sh"
printf 'a::b:c\nxa::y\n' >f
# engine (yes/no) | program | expected output | arguments after the program
while IFS='|' read -r engine prog want args; do
    rm -rf "$XDG_CACHE_HOME"
    : >"$OMBRIX_AOT_LOG"
    # shellcheck disable=SC2086
    got=$(eval "\"\$BIN/ombrix\" $args" 2>err | tr '\n' ' ')
    expect "$prog $args: output" "$want" "$got"
    expect "$prog $args: stderr" "" "$(cat err)"
    # shellcheck disable=SC2086
    interp=$(eval "\"\$BIN/ombrix\" --interp $args" 2>&1 | tr '\n' ' ')
    expect "$prog $args: --interp" "$want" "$interp"
    case $(last_outcome) in
    built | cached) ;;
    *)
        fail "$prog $args: not built natively: $(tail -1 "$OMBRIX_AOT_LOG")"
        continue
        ;;
    esac
    bin=$(ls "$aot"/*.bin)
    has=no
    if [ -n "$OMBRIX_TEST_SANITIZE" ]; then
        # Sanitizer builds link RE2 shared (beside the sanitizer runtime),
        # as needed, and their instrumented code has no size to hold to.
        readelf -d "$bin" | grep -q 'NEEDED.*libre2' && has=yes
    else
        grep -q 'N3re28CompilerE' "$bin" && has=yes
    fi
    expect "$prog $args: engine linked" "$engine" "$has"
    if [ "$has" = no ] && [ -z "$OMBRIX_TEST_SANITIZE" ] && [ "$(wc -c <"$bin")" -gt 1048576 ]; then
        fail "$prog $args: $(wc -c <"$bin") bytes without the engine"
    fi
done <<'ROWS'
no|{ print $1 }|a::b:c xa::y |'{ print $1 }' f
no|{ s += NF } END|2 |'{ s += NF } END { print s }' f
no|-F: { print $3 }|b y |-F: '{ print $3 }' f
yes|-F ':+' { print $2 }|b y |-F ':+' '{ print $2 }' f
yes|-v FS=':+' { print $2 }|b y |-v 'FS=:+' '{ print $2 }' f
yes|operand FS=:+|b y |'{ print $2 }' 'FS=:+' f
yes|FS set in BEGIN|b y |'BEGIN { FS = ":+" } { print $2 }' f
yes|FS from ARGV|b y |'BEGIN { ARGV[1] = "FS=:+"; ARGV[2] = "f"; ARGC = 3 } { print $2 }' x
yes|-v RS=':+'|a b c y |-v 'RS=:+' '{ print $1 }' f
yes|regex rule|xa::y |'/x+a/ { print }' f
yes|split by a pattern|3 2 |'{ print split($0, p, ":+") }' f
yes|dynamic regex|a::b:c |'{ if ($0 ~ ("^" "a")) print }' f
ROWS
finish
