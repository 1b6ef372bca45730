NR == 1 { while ((getline line) > 0) { c++; last = line } }
END { print c, last, NR; print "to stderr" > "/dev/stderr"; printf "no newline" }
