# Shared by the native build cache cases (sourced; $1 is the binary
# directory): a fresh cache home and working directory, n6 (the lines 1 to 6),
# the log of offers, and checks. A case that needs a program built natively
# skips (status 77) while the emitter refuses that program.
BIN=$(cd "$1" && pwd) || exit 2
work=$(mktemp -d) || exit 2
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 2
export XDG_CACHE_HOME="$work/cache"
export OMBRIX_AOT_LOG="$work/log"
unset DORRIK_AOT_LOG DORRIK_NO_AUTOAOT OMBRIX_NO_AUTOAOT DORRIK_AOT_FORCE OMBRIX_AOT_FORCE \
    DORRIK_AOT_CC OMBRIX_AOT_CC EMITC_CC DORRIK_AOT_FAST OMBRIX_AOT_FAST
aot="$XDG_CACHE_HOME/ombrix/aot"
seq 6 >n6
SUM='{ s += $1 } END { print s }'
failures=0

fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# expect WHAT WANT GOT
expect() {
    [ "$2" = "$3" ] || fail "$1: want '$2', got '$3'"
}

count() { ls "$aot" 2>/dev/null | grep -c -E "$1"; }

last_outcome() { tail -1 "$OMBRIX_AOT_LOG" 2>/dev/null | cut -d' ' -f1; }

# Skips the case unless the last offer was built or found.
need_native() {
    case $(last_outcome) in
    built | cached) ;;
    *)
        echo "skipped: not built natively: $(tail -1 "$OMBRIX_AOT_LOG" 2>/dev/null)"
        exit 77
        ;;
    esac
}

# The C compilers a case builds its rows with. An instrumented runtime
# archive links only with the compiler that built it (OMBRIX_TEST_SAN_CC;
# tcc's objects are linked by cc), so the other rows are left out there.
row_compilers() {
    case $OMBRIX_TEST_SAN_CC in
    "") echo "cc clang tcc" ;;
    cc) echo "cc tcc" ;;
    *) echo "$OMBRIX_TEST_SAN_CC" ;;
    esac
}
if [ -n "$OMBRIX_TEST_SAN_CC" ]; then
    echo "note: $OMBRIX_TEST_SANITIZE sanitizer build: rows built with $(row_compilers) only"
fi

# AddressSanitizer builds announce once per process that they do not fully
# follow swapcontext; the line is the sanitizer's, not the program's.
drop_asan_notes() {
    for f in "$@"; do
        grep -v "^==[0-9]*==WARNING: ASan doesn't fully support makecontext/swapcontext" "$f" >"$f.kept"
        mv "$f.kept" "$f"
    done
}

# They also note, with their own addresses, when a stack overflow report
# unwinds from the program's large stack; the rest of standard error is
# still the program's.
drop_asan_unwind_notes() {
    [ "$OMBRIX_TEST_SANITIZE" = address ] || return 0
    for f in "$@"; do
        grep -v "^==[0-9]*==WARNING: ASan is ignoring requested __asan_handle_no_return: " "$f" >"$f.kept"
        mv "$f.kept" "$f"
    done
}

finish() {
    [ "$failures" -eq 0 ] || exit 1
    exit 0
}
