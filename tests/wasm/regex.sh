# Regular expressions of rules and of match operators (ERE through the
# C library's regcomp), literal and dynamic, under WebAssembly as --interp.
. "$(dirname "$0")/common.sh"
check_rows <<'CASES'
regex-rules	/a/ { print "a:", $0 } $1 ~ /^b/ { print "b-start" } $0 !~ /[0-9]/ { print "no digit", NR } /^$/ { print "empty", NR }	words
regex-dynamic	BEGIN { re = "^g.*a$" } $1 ~ re { print "dyn", $1 } $1 ~ "ph" { print "ph" } $0 ~ "[[:digit:]]{2}" { print "two digits" }	words
regex-escapes	{ print ($0 ~ /\./), ($0 ~ /a\+/), ($0 ~ /[\]x]/), ($0 ~ /\//), ($0 ~ /x{2}/), ($0 ~ /^[^a-c]/) }	words
regex-bracket-escapes	{ x = $0 "]\\."; print match(x, /[\]]/), match(x, /[\.]/), match(x, /[\\]/), match(x, "[\\.]"), match($0, /a\8/), gsub(/[\ \"-\/\\:;\[\]\@\?\.\,\$]/, "", x), x }	words
regex-invalid	BEGIN { r = "a("; if ("x" ~ r) print "m" }	n6
regex-interval-expansion	BEGIN { for (i = 0; i < 300; i++) p = p "a{1,1000}"; print "start"; print ("x" ~ p) }	n6
regex-interval-expansion-under	BEGIN { for (i = 0; i < 100; i++) p = p "a{1,100}"; p = p "a{1,100}"; print ("xaay" ~ p), match("xaaay", p), RLENGTH }	n6
regex-interval-expansion-nested	BEGIN { print "start"; print ("x" ~ "(a{1,200}){1,100}") }	n6
regex-interval-product	BEGIN { print "start"; print ("x" ~ "(a{101}){1000}") }	n6
regex-interval-past-255	BEGIN { s = "xx"; for (i = 0; i < 400; i++) s = s "a"; print (s ~ /a{1000}/), (s ~ /^xxa{400}$/), ("b" ~ /a{0}{1000}/), match(s, /a{256,300}/), RLENGTH, match(s, "(aa){150,}"), RLENGTH, (s ~ /^x{2}[ab]{260,}$/), ("abc" ~ /(a{100}){1000}/) }	n6
regex-invalid-after-subject	function f() { print "called" } BEGIN { print (f() ~ "\\") }	n6
regex-invalid-after-match-subject	function f() { print "called" } BEGIN { print match(f(), "a(") }	n6
CASES
finish
