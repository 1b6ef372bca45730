# Junk written over the executable entry, or over the C entry, is a miss:
# the right output, status 0, and a sound entry again.
. "$(dirname "$0")/common.sh"
"$BIN/ombrix" "$SUM" n6 >/dev/null 2>&1
need_native
bin=$(ls "$aot"/*.bin)
echo junk >"$bin"
expect "over the executable" 21 "$("$BIN/ombrix" "$SUM" n6 2>err)"
expect "status" 0 "$?"
expect "stderr" "" "$(cat err)"
expect "offer" built "$(last_outcome)"
expect "ELF again" "$(printf '\177ELF')" "$(head -c 4 "$bin")"
c=$(ls "$aot"/c-*.c)
echo 'int main(void) { return 9; }' >"$c"
expect "over the C entry" 21 "$("$BIN/ombrix" "$SUM" n6 2>err)"
expect "status" 0 "$?"
expect "stderr" "" "$(cat err)"
head -1 "$c" | grep -q '^/\* ombrix aot entry ' || fail "the C entry was not written again"
finish
