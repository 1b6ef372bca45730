#!/bin/sh
# Patterns of one bracket expression, which a built program tests against a
# byte set: bytes at and above 128 as members and ranges, NUL and other
# control bytes met through negation, each program built with --compile and
# run against --interp.
# char-classes.sh BINDIR NIMCACHE
here=$(cd "$(dirname "$0")" && pwd)
. "$here/compare-built"
e=$(printf '\303\251') hi=$(printf '\376-\377') raw=$(printf '\376\001\377')
check "" "" "BEGIN { s = \"h${e}llo w${e}rld\"; n = gsub(/[${e}]/, \"E\", s); print n, s }"
check "" "" "BEGIN { s = \"h${e}llo\"; n = gsub(/[^a-z]/, \"?\", s); print n, s; print (s ~ /^[a-z?]+\$/) }"
check "" "" "BEGIN { s = sprintf(\"a%cb%c\", 0, 255); n = gsub(/[^ab]/, \"<&>\", s); print n, length(s); t = \"${raw}\"; print gsub(/[${hi}]/, \"#\", t), length(t) }"
check "" "" "BEGIN { s = sprintf(\"x%cy\", 0); print (s ~ /^[^z]+\$/), (s ~ /^[xy]*\$/), sub(/[^xy]/, \"\\\\&\", s), s }"
exit $fail
