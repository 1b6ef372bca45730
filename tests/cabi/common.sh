# Shared by the C-ABI cases (sourced; $1 is the binary directory): a fresh
# working directory, the library program lib.drk, and checks.
BIN=$(cd "$1" && pwd) || exit 2
here=$(cd "$(dirname "$0")" && pwd) || exit 2
ARCHIVE="$BIN/../lib/libombrix_rt.a"
work=$(mktemp -d) || exit 2
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 2
D="$BIN/ombrix --dialect dorrik"
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
expect() {
    [ "$2" = "$3" ] || fail "$1: want '$2', got '$3'"
}
finish() {
    [ "$failures" -eq 0 ] || exit 1
    exit 0
}
# A library built with a sanitizer needs the sanitizer's runtime loaded
# before it: a C host is built with the same flags, and python3 gets the
# runtime preloaded (the interpreter's own allocations are not checked).
host_cc() {
    # shellcheck disable=SC2086
    cc $OMBRIX_TEST_SAN_FLAGS "$@"
}
san_runtime() {
    case ${OMBRIX_TEST_SAN_CC:-cc}:$OMBRIX_TEST_SANITIZE in
    clang:address) clang -print-file-name=libclang_rt.asan-x86_64.so ;;
    clang:thread) clang -print-file-name=libclang_rt.tsan-x86_64.so ;;
    *:address) cc -print-file-name=libasan.so ;;
    *:thread) cc -print-file-name=libtsan.so ;;
    esac
}
host_python() {
    if [ -n "$OMBRIX_TEST_SANITIZE" ]; then
        LD_PRELOAD=$(san_runtime) ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" python3 "$@"
    else
        python3 "$@"
    fi
}
# A shared library of a unit: the archive, then the shared C++ runtime and
# RE2 (the static RE2 is not position-independent).
build_lib() { # UNIT NAME
    # shellcheck disable=SC2086
    cc -shared -fPIC "$1" "$ARCHIVE" $OMBRIX_LIB_LINK_LINE -o "lib$2.so" 2>build.err ||
        { fail "cc -shared $1: $(head -3 build.err)"; return 1; }
}
cat >lib.drk <<'DRK'
export function add(a: int, b: int): int { return a + b }
export function greet(s: str): str { return "hi " s }
namespace geo { export function dist(a: int): int { return a * 2 } }
DRK
