# ARGV edited in BEGIN: an emptied operand is skipped, an added
# assignment takes effect between files, the file read twice.
BEGIN { f = ARGV[1]; ARGV[1] = ""; ARGV[ARGC++] = "x=7"; ARGV[ARGC++] = f; n = ARGC }
FNR == 1 { print "file", FNR, NR, x, n }
END { print NR, x, ARGC; ARGV[1] = "ignored"; print length(ARGV) }
