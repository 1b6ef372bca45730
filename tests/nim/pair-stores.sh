#!/bin/sh
# Neighbouring stores into two int64-element arrays under one subscript:
# fused into one call by default, stored one by one with
# OMBRIX_PAIRSTORE_OFF set or DORRIK_INT_INFER=0; each build prints what
# --interp prints.
# pair-stores.sh BINDIR NIMCACHE
here=$(cd "$(dirname "$0")" && pwd)
. "$here/compare-built"
P='BEGIN { let i: int = 0; let s: int = 0; for (i = 0; i < 5; i++) { a[i] = i; b[i] = 7 }; for (i = 0; i < 5; i++) s += a[i] * b[i]; print s }'
printf '%s\n' "$P" >pair.drk
# count SWITCHES...: the fused calls in the Nim the switches give.
count() {
    env "$@" "$O" --dialect dorrik -o pair.nim -f pair.drk && grep -c 'arrSetKVIntIPair(' pair.nim
}
for sw in "" OMBRIX_PAIRSTORE_OFF=1 DORRIK_INT_INFER=0; do
    want=1
    [ -n "$sw" ] && want=0
    # shellcheck disable=SC2086
    got=$(count $sw)
    if [ "$got" != "$want" ]; then
        echo "fused calls with '$sw': $got, want $want"
        fail=1
    fi
    # shellcheck disable=SC2086
    [ -n "$sw" ] && export $sw
    check "" "" "$P"
    check "" "" 'BEGIN { let i: int = 0; for (i = 1; i <= 3; i++) { a[i] = 9007199254740993; b[i] = i }; for (k in a) n++; print n, a[2], b[3], (2 in b) }'
    [ -n "$sw" ] && unset "${sw%%=*}"
done
exit $fail
