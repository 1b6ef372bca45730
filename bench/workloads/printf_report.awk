# input: table
# A printf report line per record.
{ printf "%-8s %10.2f %6d %s\n", $1, $3, $2, toupper($4) }
