# Two processes started at once on an empty cache both print the right
# output and leave what one run leaves.
. "$(dirname "$0")/common.sh"
"$BIN/ombrix" "$SUM" n6 >out1 2>err1 &
"$BIN/ombrix" "$SUM" n6 >out2 2>err2 &
wait
need_native
expect "first" 21 "$(cat out1)"
expect "second" 21 "$(cat out2)"
expect "stderr" "" "$(cat err1 err2)"
expect "C entries" 1 "$(count '^c-.*\.c$')"
expect "executables" 1 "$(count '\.bin$')"
expect "leftovers" 0 "$(count '^(t-|\.tmp-)')"
expect "third" 21 "$("$BIN/ombrix" "$SUM" n6)"
expect "third offer" cached "$(last_outcome)"
finish
