# Shared by the WebAssembly cases (sourced; $1 is the binary directory): a
# fresh working directory from mkdtemp, the input files, and the row check
# that runs a module under node's WASI against --interp.
BIN=$(cd "$1" && pwd) || exit 2
here=$(cd "$(dirname "$0")" && pwd) || exit 2
work=$(mktemp -d) || exit 2
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 2
unset WASI_CC WASI_SDK_PATH OMBRIX_NO_WASI_SDK DORRIK_NO_WASI_SDK
[ -f /usr/lib/wasm32-wasi/libc.a ] && command -v clang >/dev/null && command -v node >/dev/null ||
    { echo "skipped: no clang with wasi-libc, or no node"; exit 77; }
run_wasi() { node --no-warnings "$here/../tools/run_wasi.mjs" "$@"; }
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
expect() { [ "$2" = "$3" ] || fail "$1: want '$2', got '$3'"; }
finish() {
    [ "$failures" -eq 0 ] || exit 1
    exit 0
}
seq 6 >n6
printf 'alpha 1 x\nbeta 22\n\ngamma 3 z w\n' >words
printf 'a:b\nc:d\n\ne::f\ng\n' >para
echo '{ n++ } END { print n }' >cnt.awk
mkdir ddir
# One row: name, program, input file; the module's output, errors and status
# against the interpreter's. Arguments after the row's are ombrix options;
# $operands (split at blanks) are the command-line operands of both runs.
operands=
built=
check_row() {
    name=$1 prog=$2 input=$3
    shift 3
    # A caller that built the module itself (to judge a refusal) sets built.
    if [ -z "$built" ]; then
        "$BIN/ombrix" "$@" --target wasm32-wasi -o "$name.wasm" "$prog" 2>err || { fail "$name: $(cat err)"; return; }
    fi
    # shellcheck disable=SC2086
    "$BIN/ombrix" "$@" --interp "$prog" $operands <"$input" >want 2>want.err
    want=$?
    # shellcheck disable=SC2086
    run_wasi "$name.wasm" $operands <"$input" >got 2>run.err
    got=$?
    # What the program's text gives (a literal's loss warning) the build
    # reports, before the run's own messages.
    cat err run.err >got.err
    cmp -s want got || fail "$name: output differs: $(diff want got | head -5)"
    cmp -s want.err got.err || fail "$name: errors differ: $(diff want.err got.err | head -5)"
    expect "$name status" "$want" "$got"
}
# The same row with standard output and standard error going to one file:
# a fatal error comes before what the program printed and is still held,
# in the module as under the interpreter.
check_merged() {
    name=$1 prog=$2 input=$3
    shift 3
    "$BIN/ombrix" "$@" --target wasm32-wasi -o "$name.wasm" "$prog" 2>err || { fail "$name: $(cat err)"; return; }
    # shellcheck disable=SC2086
    "$BIN/ombrix" "$@" --interp "$prog" $operands <"$input" >want 2>&1
    want=$?
    # shellcheck disable=SC2086
    run_wasi "$name.wasm" $operands <"$input" >got 2>&1
    got=$?
    cmp -s want got || fail "$name: merged streams differ: $(diff want got | head -5)"
    expect "$name status" "$want" "$got"
}
# Rows on standard input, one a line, fields parted by tabs; the arguments
# are ombrix options for every row.
check_rows() {
    while IFS='	' read -r name prog input; do check_row "$name" "$prog" "$input" "$@"; done
}
