# POSIX mode: a newline ends a field in paragraph mode whatever FS is; a
# multi-character RS stops the run; the special variables that keep text.
. "$(dirname "$0")/common.sh"
check_rows --posix <<'CASES'
posix-para-regex-fs	BEGIN { RS = ""; FS = ":+" } { print NF; for (i = 1; i <= NF; i++) print i, $i }	para
posix-para-char-fs	BEGIN { RS = ""; FS = ":" } { print NF, $3 }	para
posix-multichar-rs	BEGIN { RS = ";;"; print "start" } { print }	para
posix-fn-exit	function f(x) { if (x ~ /e/) exit 3; return NF } BEGIN { RS = "" } { print f($0) }	para
CASES
# A number or an input text stored into a special variable that keeps text
# reads back as stored: the rows of the e2e case.
tsv="$here/../e2e/posix/text_special_values"
check_row posix-text-special-values "$(cat "$tsv/prog.awk")" "$tsv/input" --posix
operands=
echo x >x
check_row posix-text-special-v '{ print "-v OFS " OFS " " (OFS == 0.5) " " (OFS < 1) }' x --posix -v OFS=0.50
finish
