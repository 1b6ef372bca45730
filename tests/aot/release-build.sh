# A --release run builds natively, with a linker that links its -flto
# objects (the log names it), and the next --release run takes that
# executable from the cache.
. "$(dirname "$0")/common.sh"
[ -n "$OMBRIX_TEST_SAN_CC" ] && { echo "skipped: sanitizer build"; exit 77; }
expect "first run" 21 "$("$BIN/ombrix" --release "$SUM" n6 2>err)"
expect "stderr" "" "$(cat err)"
expect "offer" built "$(last_outcome)"
tail -1 "$OMBRIX_AOT_LOG" | grep -q ' linker=[a-z]' || fail "no linker named: $(tail -1 "$OMBRIX_AOT_LOG")"
expect "second run" 21 "$("$BIN/ombrix" --release "$SUM" n6 2>&1)"
expect "offer" cached "$(last_outcome)"
expect "executables" 1 "$(count '\.bin$')"
# A linker that cannot read gcc's -flto objects is not taken for them.
if command -v ld.lld >/dev/null 2>&1 && [ "$(basename "$(readlink -f "$(command -v cc)")")" != clang ]; then
    rm -rf "$aot"
    expect "lld asked for" 21 "$(OMBRIX_LINKER=lld "$BIN/ombrix" --release "$SUM" n6 2>&1)"
    expect "offer" built "$(last_outcome)"
    tail -1 "$OMBRIX_AOT_LOG" | grep -q ' linker=default: no linker of lld links .*-flto' ||
        fail "lld taken for -flto objects, or no reason given: $(tail -1 "$OMBRIX_AOT_LOG")"
fi
finish
