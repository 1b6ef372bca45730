# POSIX mode: a newline ends a field in paragraph mode whatever FS is; a
# multi-character RS stops the run.
. "$(dirname "$0")/common.sh"
check_rows --posix <<'CASES'
posix-para-regex-fs	BEGIN { RS = ""; FS = ":+" } { print NF; for (i = 1; i <= NF; i++) print i, $i }	para
posix-para-char-fs	BEGIN { RS = ""; FS = ":" } { print NF, $3 }	para
posix-multichar-rs	BEGIN { RS = ";;"; print "start" } { print }	para
posix-fn-exit	function f(x) { if (x ~ /e/) exit 3; return NF } BEGIN { RS = "" } { print f($0) }	para
CASES
finish
