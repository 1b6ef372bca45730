# A forced build (OMBRIX_AOT_FORCE=1) compiles what a default run leaves to
# the interpreter; its C entry is never the one a default run takes.
. "$(dirname "$0")/common.sh"
seq 3 >n3
prog='function f(n, acc) { if (n == 0) return acc; return f(n - 1, acc $0) } { print f(3, "") }'
want=$(printf '111\n222\n333')
expect "forced" "$want" "$(OMBRIX_AOT_FORCE=1 "$BIN/ombrix" "$prog" n3)"
need_native
expect "default after forced" "$want" "$("$BIN/ombrix" "$prog" n3)"
expect "default after forced offer" refused "$(last_outcome)"
expect "forced again" "$want" "$(DORRIK_AOT_FORCE=1 "$BIN/ombrix" "$prog" n3)"
expect "forced again offer" cached "$(last_outcome)"
finish
