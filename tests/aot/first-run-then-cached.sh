# A first run builds one C entry and one executable; the second finds them,
# prints the same, and leaves the executable as it was.
. "$(dirname "$0")/common.sh"
expect "first run" 21 "$("$BIN/ombrix" "$SUM" n6 2>err)"
need_native
expect "stderr" "" "$(cat err)"
expect "C entries" 1 "$(count '^c-.*\.c$')"
expect "executables" 1 "$(count '\.bin$')"
bin=$(ls "$aot"/*.bin)
before=$(stat -c '%i %s %Y' "$bin")
cp "$bin" "$work/copy"
expect "second run" 21 "$("$BIN/ombrix" "$SUM" n6 2>err)"
expect "stderr" "" "$(cat err)"
expect "second offer" cached "$(last_outcome)"
expect "executable" "$before" "$(stat -c '%i %s %Y' "$bin")"
cmp -s "$bin" "$work/copy" || fail "the executable changed"
expect "C entries" 1 "$(count '^c-.*\.c$')"
expect "executables" 1 "$(count '\.bin$')"
finish
