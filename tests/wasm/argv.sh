# The operands under WebAssembly as --interp: the elements of ARGV present at
# integer subscripts 1 .. ARGC-1, read afresh as each file ends, however large
# ARGC is (as a number or as text); a negative one or one below 2 leaves
# none, so standard input is read; "07", 1.5 and -1 are no operand's
# subscript; elements added while input is read are seen, deleted ones are
# not, and the walk creates no element.
. "$(dirname "$0")/common.sh"
printf 'f1\nf2\n' >f
printf 'g1\n' >g
r='{ print FILENAME ": " $0 }'
operands=f
check_rows --dialect posix <<CASES
huge	BEGIN { ARGC = 1e15 } $r	n6
huge-text	BEGIN { ARGC = "1e15" } $r END { print ARGC }	n6
negative	BEGIN { ARGC = -1 } $r END { print ARGC }	n6
negative-huge	BEGIN { ARGC = -1e300 } $r	n6
sparse	BEGIN { ARGV[9] = "g"; ARGV[5] = ""; ARGV["07"] = "f"; ARGV[1.5] = "f"; ARGV[-1] = "f"; ARGC = 1e15 } $r	n6
far	BEGIN { ARGV[1e14] = "g"; ARGV[1e15] = "f"; ARGC = 1e15 } $r	n6
assign	BEGIN { ARGV["4"] = "x=7"; ARGV[6] = "g"; ARGC = 1e15 } $r END { print x }	n6
added-huge	BEGIN { ARGC = 1e15 } FNR == 1 && FILENAME == "f" { ARGV[12] = "g" } $r	n6
added	FNR == 1 && FILENAME == "f" { ARGV[ARGC++] = "g" } $r END { print ARGC }	n6
unopened	BEGIN { ARGV[7] = "nofile"; ARGC = 1e15 } END { print NR, FILENAME }	n6
no-element	BEGIN { ARGC = 6 } $r END { n = 0; for (k in ARGV) n++; print n }	n6
no-element-huge	BEGIN { ARGC = 1e15 } $r END { n = 0; for (k in ARGV) n++; print n }	n6
passed	BEGIN { ARGC = 5 } $r END { ARGV[3] = "g"; while ((getline l) > 0) print "late " l; ARGV[ARGC++] = "g"; while ((getline l) > 0) print "later " l }	n6
below-2^31	BEGIN { ARGC = 2^31 - 1 } $r END { print ARGC }	n6
at-2^31	BEGIN { ARGC = 2^31 } $r END { print ARGC }	n6
CASES
operands='f g'
check_rows --dialect posix <<CASES
two-53	BEGIN { ARGC = 2^53 } $r END { print ARGC }	n6
fraction	BEGIN { ARGC = 2.9 } $r END { print ARGC }	n6
deleted	BEGIN { delete ARGV[1]; ARGC = 1e15 } $r	n6
deleted-all	BEGIN { delete ARGV; ARGC = 1e15 } $r	n6
deleted-later	FNR == 1 && FILENAME == "f" { delete ARGV[2] } $r	n6
unopened-two	BEGIN { ARGV[7] = "nofile"; ARGC = 1e15 } END { print NR, FILENAME }	n6
CASES
operands=
check_rows --dialect posix <<CASES
stdin-huge	BEGIN { ARGC = 1e15 } $r END { print ARGC, NR }	n6
stdin-1e300	BEGIN { ARGC = 1e300 } $r END { print ARGC }	n6
stdin-assign	BEGIN { ARGV[3] = "x=1"; ARGC = 4 } $r END { print x }	n6
dash-huge	BEGIN { ARGV[1e9] = "-"; ARGV[2e9] = "f"; ARGC = 2^40 } $r	n6
CASES
finish
