# What the key covers: an edited included file or used module, and an
# analysis switch, make a new build; operands alone do not.
. "$(dirname "$0")/common.sh"
printf '{ s += $1 }\n' >inc.awk
prog='@include "inc.awk"
END { print s }'
expect "include" 21 "$("$BIN/ombrix" "$prog" n6)"
need_native
printf '{ s += 2 * $1 }\n' >inc.awk
expect "edited include" 42 "$("$BIN/ombrix" "$prog" n6)"
expect "edited include offer" built "$(last_outcome)"
# A file the parser reads (not inlined into the program text).
printf '{ s += $1 }\n' >rule.drk
dprog=':>inc "rule.drk"
END { print s }'
expect ":>inc" 21 "$("$BIN/ombrix" --dialect dorrik "$dprog" n6 2>&1)"
printf '{ s += 3 * $1 }\n' >rule.drk
expect "edited :>inc" 63 "$("$BIN/ombrix" --dialect dorrik "$dprog" n6 2>&1)"
mkdir lib
printf 'function f(x) { return x }\n' >lib/m.drk
printf 'use "lib/m" trusted\n{ s += m.f($1) } END { print s }\n' >main.drk
expect "module" 21 "$("$BIN/ombrix" --dialect dorrik -f main.drk n6 2>&1)"
printf 'function f(x) { return 3 * x }\n' >lib/m.drk
expect "edited module" 63 "$("$BIN/ombrix" --dialect dorrik -f main.drk n6 2>&1)"
"$BIN/ombrix" "$SUM" n6 >/dev/null
c=$(count '^c-.*\.c$')
b=$(count '\.bin$')
expect "operands only" 42 "$("$BIN/ombrix" "$SUM" n6 n6)"
expect "operands only offer" cached "$(last_outcome)"
expect "operands only C entries" "$c" "$(count '^c-.*\.c$')"
expect "operands only executables" "$b" "$(count '\.bin$')"
expect "int inference off" 21 "$(DORRIK_INT_INFER=0 "$BIN/ombrix" "$SUM" n6)"
expect "int inference off C entries" $((c + 1)) "$(count '^c-.*\.c$')"
expect "-v" 21 "$("$BIN/ombrix" -v x=1 "$SUM" n6)"
expect "-v C entries" $((c + 2)) "$(count '^c-.*\.c$')"
finish
