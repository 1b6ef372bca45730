/beta/, /delta/ { print "in", NR, $1 }
NR == 1, NR == 1 { print "one", $1 }
$2 ~ /^[0-9]+$/ && $2 > 5 { print "big", $1 }
!/a$/ { print "not a", $1 }
