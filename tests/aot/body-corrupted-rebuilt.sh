# An executable entry changed in its body (same size, same ELF header) is
# no longer trusted: the run rebuilds it and prints the right output, before
# its record names the file by identity and after.
. "$(dirname "$0")/common.sh"
"$BIN/ombrix" "$SUM" n6 >/dev/null 2>&1
need_native
bin=$(ls "$aot"/*.bin)
# corrupt: 16 bytes in the middle of the body, the times put back.
corrupt() {
    cp -p "$bin" "$work/times"
    printf '\377\376\375\374\373\372\371\370\367\366\365\364\363\362\361\360' |
        dd of="$bin" bs=1 seek=$((size / 2)) conv=notrunc 2>/dev/null
    touch -r "$work/times" "$bin"
}
for when in "just after the store" "once recorded by identity"; do
    if [ "$when" = "once recorded by identity" ]; then
        sleep 1.1
        expect "$when: cached run" 21 "$("$BIN/ombrix" "$SUM" n6 2>&1)"
        expect "$when: offer" cached "$(last_outcome)"
        grep -q '^file [0-9]' "${bin%.bin}.sum" || fail "$when: the record names no file identity"
    fi
    good=$(cksum <"$bin")
    size=$(wc -c <"$bin")
    corrupt
    expect "$when: size kept" "$size" "$(wc -c <"$bin")"
    bad=$(cksum <"$bin")
    [ "$bad" != "$good" ] || fail "$when: the body was not changed"
    expect "$when: output" 21 "$("$BIN/ombrix" "$SUM" n6 2>err)"
    expect "$when: status" 0 "$?"
    expect "$when: stderr" "" "$(cat err)"
    expect "$when: offer" built "$(last_outcome)"
    [ "$(cksum <"$bin")" != "$bad" ] || fail "$when: the corrupted entry was kept"
    expect "$when: ELF again" "$(printf '\177ELF')" "$(head -c 4 "$bin")"
    expect "$when: next run" 21 "$("$BIN/ombrix" "$SUM" n6 2>&1)"
    expect "$when: next offer" cached "$(last_outcome)"
done
finish
